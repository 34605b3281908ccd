/*
 * Builds hit volumes from small characters written by the fixture, poses them, and checks the
 * volumes, the best-hit search, the delivery of hits and the camera framing test. Volumes follow
 * the animation, so a test spawns, places and poses an entity before it asks for a hit. Delivered
 * hits pass through two handlers that copy them into globals, since the record does not outlive
 * its message. The second half uses its own fixture, with a camera and a game entity list, to see
 * when players are pulled back into view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/combat_fixture.h"
#include "game/main/gamestate.h"
#include "render/scene/camera.h"
#include "world/camera/camera.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "world/collision/spatial.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr int32_t kBoss = 3, kObject = 4, kBreakable = 13;

// The hits delivered: attacker type, victim type, damage (from both
// messages).
struct Delivered {
  // Type codes, not pointers, so a row of expected hits can be written before its entities exist.
  int32_t attacker, victim;
  float damage, infoDamage;
};
std::vector<Delivered> g_hits;
// Written by onInfo and read by the onDamaged call that follows it. The pairing works because the
// info message is sent first and both are delivered at once.
float g_attackValue = 0;

int onInfo(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_attackValue = MSG_argFloat(args, 1);
  return 0;
}
int onDamaged(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  auto* victim = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  auto* r = static_cast<FightDamageRecord*>(MSG_argPtr(args, 1));
  // Copies what the tests need while the record still exists; the pointer must not be kept.
  g_hits.push_back({r->attacker->cls->typeCode, victim->cls->typeCode, r->damage, g_attackValue});
  return 0;
}
// A neutral factor for enemies, so the damage stays attack times vulnerability, as it does for the
// player's factor of 1.
float unitModifier(EntityRec*) { return 1.0f; }

// Base for the volume tests. The hit messages are not declared in SetUp; a test that wants
// deliveries calls declareHits itself.
class HitVolumes : public CombatUp {
 protected:
  void SetUp() override {
    CombatUp::SetUp();
    if (HasFatalFailure()) return;
    writeCharacter("hero", heroBones());
    // The list is global, so hits from an earlier test would otherwise still be in it.
    g_hits.clear();
  }
  void TearDown() override {
    // Handlers go before their messages. This runs after each test, including those that did not
    // call declareHits.
    MSG_removeHandler(onDamaged, "FMESS_DAMAGED");
    MSG_removeHandler(onInfo, "FMESS_DAMAGED_INFO");
    MSG_undeclare("FMESS_DAMAGED");
    MSG_undeclare("FMESS_DAMAGED_INFO");
    CombatUp::TearDown();
  }
  // The two hit messages, immediate; the record is freed after delivery.
  static void declareHits() {
    MSG_declare("FMESS_DAMAGED_INFO", nullptr,
                MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_FLOAT, MSG_PARAM_POINTER, 0), MSG_IMMEDIATE);
    MSG_declare("FMESS_DAMAGED", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_BLOCK, 0, 0), MSG_IMMEDIATE);
    // Raw handlers receive the argument words themselves and pick them out by position, so the
    // indices in onInfo and onDamaged must match the signatures above.
    MSG_addHandler(onInfo, "FMESS_DAMAGED_INFO", MSG_HANDLER_RAW);
    MSG_addHandler(onDamaged, "FMESS_DAMAGED", MSG_HANDLER_RAW);
  }
};

TEST_F(HitVolumes, AFighterBuildsItsBodyVolumeAndHidesVulnerabilityOnlyNodes) {
  CombatEntity* hero = spawn("hero", kPlayer);
  ASSERT_NE(hero, nullptr);
  HitVolumeSet* set = hero->ext->hitVolumes;
  ASSERT_NE(set, nullptr);
  // Room for the four nodes of the character plus the body volume. Four places are used, because
  // the head gets no volume of its own.
  EXPECT_EQ(set->capacity, 5);
  EXPECT_EQ(set->count, 4);
  EXPECT_EQ(hero->ext->collisionAnim, hero->ext->model->animator->root);
  // The head (variable 12 only) is kept aside for the body volume.
  EXPECT_EQ(set->hiddenCount, 1);
  // Volume 0: the body, a box of a x a/2 x b from the last plain cylinder.
  EXPECT_EQ(volume(hero, 0).flags, HITVOL_VULNERABLE);
  EXPECT_EQ(volume(hero, 0).node, -1);
  EXPECT_EQ(set->bodyNode.shape, 0);
  EXPECT_FLOAT_EQ(set->bodyNode.a, 0.5f);
  EXPECT_FLOAT_EQ(set->bodyNode.b, 0.25f);
  EXPECT_FLOAT_EQ(set->bodyNode.c, 2.0f);
  EXPECT_FLOAT_EQ(hero->ext->bodyRadius, 0.5f);
  // The body takes the head's vulnerability.
  EXPECT_FLOAT_EQ(volume(hero, 0).vulnerability, 1.0f);
  struct Row {
    int32_t index;
    uint32_t flags;
    int32_t node;
    float height, radius;
  };
  const Row rows[] = {
      {1, HITVOL_PLAIN, 0, 1.0f, std::sqrt(0.25f + 1.0f)},
      {2, HITVOL_ATTACK, 2, 0.1f, std::sqrt(0.01f + 0.25f + 0.01f)},
      {3, HITVOL_PLAIN | HITVOL_BASE, 3, 0.05f, std::sqrt(0.25f + 0.25f + 0.0025f)},
  };
  // Volume and node numbers drift apart: the body takes volume 0 and node 1, the head, is hidden,
  // so volume 1 is node 0 while volumes 2 and 3 match their nodes. The bound radius is the half
  // diagonal, for the sword sqrt(0.1² + 0.5² + 0.1²).
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    EXPECT_EQ(volume(hero, r.index).flags, r.flags);
    EXPECT_EQ(volume(hero, r.index).node, r.node);
    EXPECT_FLOAT_EQ(volume(hero, r.index).centreHeight, r.height);
    EXPECT_FLOAT_EQ(volume(hero, r.index).boundRadius, r.radius);
  }
  EXPECT_EQ(volume(hero, 4).bone, -1);
  EXPECT_EQ(volume(hero, 4).flags, HITVOL_UNUSED);
  // The sword's box follows its bone.
  CollShape* sword = COLL_findShape(set->shapes, 3);
  ASSERT_NE(sword, nullptr);
  EXPECT_EQ(sword->volume.kind, COLL_OBOX);
  // Row 3 of a matrix holds the translation.
  EXPECT_FLOAT_EQ(sword->matrix.m[3][1], -0.5f);
  EXPECT_FLOAT_EQ(sword->volume.ext.y, 0.5f);
  // In the list at the model's position.
  EXPECT_EQ(set->node.inList, 1);
  EXPECT_EQ(set->node.owner, set);
}

TEST_F(HitVolumes, AnObjectBuildsEveryNodeAndHasNoBodyVolume) {
  CombatEntity* thing = spawn("hero", kObject);
  ASSERT_NE(thing, nullptr);
  HitVolumeSet* set = thing->ext->hitVolumes;
  // The same four nodes also give four volumes here, but by another count: no body is added and
  // the head is kept, so volume and node numbers agree.
  EXPECT_EQ(set->count, 4);
  EXPECT_EQ(set->hiddenCount, 0);
  EXPECT_EQ(volume(thing, 0).node, 0);
  EXPECT_EQ(volume(thing, 1).flags, HITVOL_VULNERABLE);
  EXPECT_FLOAT_EQ(volume(thing, 1).vulnerability, 1.0f);
  EXPECT_EQ(volume(thing, 4).flags, HITVOL_UNUSED);
}

TEST_F(HitVolumes, SeventeenVulnerabilityOnlyNodesKeepSixteen) {
  // A bone gives its name, position, shape (0 box, 1 sphere, 2 cylinder), sizes and animated
  // variables with their keys. Variable 12 is vulnerability and 13 is attack.
  std::vector<CombatBone> bones = {{"COLL:body", {0, 0, 0}, 2, 0.5f, 2.0f, 0, {}}};
  for (int i = 0; i < 17; ++i)
    bones.push_back({"COLL:spot" + std::to_string(i), {0, 0, 0.1f * i}, 1, 0.1f, 0, 0,
                     {{12, {{{0, i == 16 ? 5.0f : 0.0f}}}}}});
  writeCharacter("many", bones);
  CombatEntity* e = spawn("many", kEnemy);
  ASSERT_NE(e, nullptr);
  HitVolumeSet* set = e->ext->hitVolumes;
  EXPECT_EQ(set->hiddenCount, ECOLL_MAX_HIDDEN);
  EXPECT_EQ(set->count, 2);  // the body volume and the cylinder
  // Only the 17th spot is above 0, and it was dropped.
  EXPECT_FLOAT_EQ(volume(e, 0).vulnerability, 0.0f);
}

TEST_F(HitVolumes, UpdateMovesVolumesWithVelocitiesUnlessReset) {
  CombatEntity* hero = spawn("hero", kPlayer);
  ASSERT_NE(hero, nullptr);
  placeAt(hero, 1.0f, 0);
  pose(hero, 0);
  // One unit in a frame at 30 frames per second.
  EXPECT_FLOAT_EQ(volume(hero, 2).velocity.x, 30.0f);
  EXPECT_FLOAT_EQ(COLL_findShape(hero->ext->hitVolumes->shapes, 3)->matrix.m[3][0], 1.0f);
  // Tells the next update to treat the move as a jump. The hero goes from 1 to 3, yet the velocity
  // is 0; without the reset a placement would look like a fast swing.
  hero->ext->volumesReset = 1;
  placeAt(hero, 3.0f, 0);
  pose(hero, 0);
  EXPECT_FLOAT_EQ(volume(hero, 2).velocity.x, 0.0f);
  EXPECT_FLOAT_EQ(hero->ext->hitVolumes->node.position.x, 3.0f);
  // The node's radius covers the volumes and the move since the last frame.
  hero->ext->previousPosition = {13.0f, 0, 0};
  HX_OBJECT_INSTANCE* body = hero->ext->model->objects[0];
  // Marks the object so that the update hands it the node's bounding sphere.
  body->flags |= 8;
  hero->ext->referenceLink = "COLL:head";
  pose(hero, 0);
  const float radius = hero->ext->hitVolumes->node.radius;
  EXPECT_GE(radius, 13.0f);
  // The node follows the reference link; flagged objects get the sphere
  // around it, relative to the model.
  EXPECT_FLOAT_EQ(hero->ext->hitVolumes->node.position.z, 1.0f);
  float sphere[4];
  HX_instanceGetBoundSphere(body, sphere);
  // The sphere is relative to the model, so x is 0 although the hero stands at 3. The 1.0 in z is
  // the height of the head link.
  EXPECT_FLOAT_EQ(sphere[0], 0.0f);
  EXPECT_FLOAT_EQ(sphere[2], 1.0f);
  EXPECT_FLOAT_EQ(sphere[3], radius);
}

TEST_F(HitVolumes, ARefusedNonFiniteMoveRestoresTheSavedMatrix) {
  CombatEntity* hero = spawn("hero", kPlayer);
  ASSERT_NE(hero, nullptr);
  // A saved position unlike the origin, so a restore can be told from a matrix that was merely
  // cleared.
  MTX_translation(4.0f, 5.0f, 0, &hero->ext->savedMatrix);
  placeAt(hero, NAN, 0);
  pose(hero, 0);
  const MTX& m = MODEL_getRootLink(hero->ext->model)->local;
  EXPECT_FLOAT_EQ(m.m[3][0], 4.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 5.0f);
}

TEST_F(HitVolumes, TrackedPointsFollowTheirLinks) {
  CombatEntity* hero = spawn("hero", kPlayer);
  ASSERT_NE(hero, nullptr);
  GameTrackedPoint& t = hero->ext->tracked[0];
  t.link = volume(hero, 2).bone;  // the sword
  t.offset = {0, 0, 1.0f};
  // Set beforehand, so the 0 checked later must have been written by the update.
  hero->ext->tracked[1].valid = 1;
  pose(hero, 0);
  EXPECT_EQ(t.valid, 1);
  // The bone is at height 1 and the offset adds 1, which gives 2.0. The second point uses 0.7 of
  // the offset: 1 + 0.7 = 1.7.
  EXPECT_FLOAT_EQ(t.point.z, 2.0f);
  EXPECT_FLOAT_EQ(t.point07.z, 1.7f);
  EXPECT_EQ(hero->ext->tracked[1].valid, 0);  // no link
  placeAt(hero, 2.0f, 0);
  pose(hero, 0);
  EXPECT_FLOAT_EQ(t.movement.x, 2.0f);
  // After the update the previous point already equals the current one, ready for the next frame.
  // The movement was worked out before that, from 0 to 2.
  EXPECT_FLOAT_EQ(t.previous.x, 2.0f);
}

TEST_F(HitVolumes, FirstAttackTime) {
  CombatEntity* hero = spawn("hero", kPlayer);
  ASSERT_NE(hero, nullptr);
  float t = -1;
  EXPECT_EQ(ECOLL_firstAttackTime(hero->rec, 2, &t), 1);
  // The time of the sword's first attack key above zero, which is why other tests pose at 5 to get
  // a live blade.
  EXPECT_FLOAT_EQ(t, 5.0f);
  EXPECT_EQ(ECOLL_firstAttackTime(hero->rec, 1, &t), 0);  // no attack variable
  EXPECT_EQ(ECOLL_firstAttackTime(hero->rec, -1, &t), 0);
  hero->ext->collisionAnim = nullptr;
  // Without a collision animation there are no keys to search, so even the sword reports 0.
  EXPECT_EQ(ECOLL_firstAttackTime(hero->rec, 2, &t), 0);
}

TEST_F(HitVolumes, AnAttackKeyOfZeroNeverScoresEvenOverlapping) {
  CombatEntity* a = spawn("hero", kPlayer);
  CombatEntity* b = spawn("hero", kObject);
  ASSERT_TRUE(a && b);
  // Stops the move from spawning to posing from being swept as motion, so the overlap alone
  // decides.
  a->ext->volumesReset = b->ext->volumesReset = 1;
  pose(a, 0);
  pose(b, 0);
  // At time 0 the sword's attack value is 0. The volumes overlap, but a score of 0 is no hit.
  EXPECT_EQ(ECOLL_bestHit(a->ext->hitVolumes, b->ext->hitVolumes), nullptr);
  pose(a, 5);
  // Distinct values, so the checks below show that each one lands in its own field of the record.
  a->ext->state = 7;
  a->ext->hitKind = 2;
  a->ext->deathKind = 3;
  FightDamageRecord* r = ECOLL_bestHit(a->ext->hitVolumes, b->ext->hitVolumes);
  ASSERT_NE(r, nullptr);
  // attack 2 x vulnerability 1 (the object's head) x the player's factor 1
  EXPECT_FLOAT_EQ(r->damage, 2.0f);
  EXPECT_EQ(r->attackerVolume, 2);
  EXPECT_EQ(r->attacker, a->rec);
  EXPECT_EQ(r->attackerSerial, a->rec->serial);
  EXPECT_EQ(r->targetSerial, b->rec->serial);
  EXPECT_EQ(r->attackerState, 7);
  EXPECT_EQ(r->hitKind, 2);
  EXPECT_EQ(r->deathKind, 3);
  EXPECT_EQ(r->flags, 0u);
  EXPECT_EQ(r->weaponLevel, 0);
  // The victim's bones nearest the sword's box: its head on the box's edge,
  // before its own sword inside the box.
  EXPECT_EQ(r->victimLink, MODEL_findLink(b->ext->model, "COLL:head"));
  // The search returns a record that the caller owns. Here no message takes it over, so the test
  // frees it.
  MEM_free(r);
}

TEST_F(HitVolumes, EqualScoresGoToTheLowerAttackerThenVictimVolume) {
  // Two identical blades and two identical targets in one place.
  writeCharacter("twin", {
                             {"COLL:bladeA", {0, 0, 0}, 0, 1, 1, 1, {{13, {{{0, 2}}}}}},
                             {"COLL:bladeB", {0, 0, 0}, 0, 1, 1, 1, {{13, {{{0, 2}}}}}},
                             {"COLL:spotA", {0, 0, 0}, 0, 1, 1, 1, {{12, {{{0, 1}}}}}},
                             {"COLL:spotB", {0, 0, 0}, 0, 1, 1, 1, {{12, {{{0, 1}}}}}},
                         });
  // Neither type adds a body volume, so indices follow the bones: blades 0 and 1, spots 2 and 3.
  // The four blade and spot pairs each score 2 x 1, and the tie goes to pair 0 and 2.
  CombatEntity* a = spawn("twin", kObject);
  CombatEntity* b = spawn("twin", kBreakable);
  ASSERT_TRUE(a && b);
  FightDamageRecord* r = ECOLL_bestHit(a->ext->hitVolumes, b->ext->hitVolumes);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->attackerVolume, 0);
  EXPECT_EQ(r->victimVolume, 2);
  MEM_free(r);
}

// A sphere's and a cylinder's shape records have no box axes or extents:
// the hit sweep takes the boxes around them, whatever those unused words
// hold (here a large value, as a record made on the stack may leave).
TEST_F(HitVolumes, SpheresAndCylindersHitByTheBoxesAroundThem) {
  writeCharacter("orb", {
                            {"COLL:orb", {0, 0, 1.0f}, 1, 0.3f, 0, 0, {{13, {{{0, 2}}}}}},
                            {"COLL:post", {0, 0, 0}, 2, 0.3f, 1.0f, 0, {{12, {{{0, 1}}}}}},
                        });
  struct Case {
    float victimX;
    bool hit;
  } cases[] = {{0.5f, true}, {0.62f, false}, {3.0f, false}};
  // Both boxes reach 0.3 from their centres, so they meet up to a distance of 0.6: a victim at 0.5
  // is hit and one at 0.62 is just missed.
  for (const Case& c : cases) {
    CombatEntity* a = spawn("orb", kPlayer);
    CombatEntity* b = spawn("orb", kBreakable, c.victimX, 0);
    ASSERT_TRUE(a && b);
    for (CombatEntity* e : {a, b}) {
      e->ext->volumesReset = 1;
      pose(e, 0);
      for (int32_t i = 0; i < e->ext->hitVolumes->count; ++i) {
        CollShape* shape = COLL_findShape(e->ext->hitVolumes->shapes, i + 1);
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(shape->volume.kind, COLL_OBOX);
        // Fills the unused words after the pose, since an update could write the shapes again.
        shape->volume.axisY = shape->volume.axisZ = shape->volume.ext = {1e30f, 1e30f, 1e30f};
      }
    }
    FightDamageRecord* r = ECOLL_bestHit(a->ext->hitVolumes, b->ext->hitVolumes);
    EXPECT_EQ(r != nullptr, c.hit) << "victim at x " << c.victimX;
    if (r) {
      EXPECT_FLOAT_EQ(r->damage, 2.0f);
    }
    // Also reached without a hit, when r is null.
    MEM_free(r);
  }
}

TEST_F(HitVolumes, WhoMayHitWhom) {
  declareHits();
  GameEnemyHooks enemies;
  enemies.ENEMY_getDamageModifier = unitModifier;
  GAME_setEnemyHooks(&enemies);
  struct Row {
    int32_t tester, neighbour;
    std::vector<std::pair<int32_t, int32_t>> hits;  // attacker type, victim type
  };
  // Each row lists the hits in order of delivery, and the comparison depends on that order. One
  // test on the first entity can yield hits both ways: with a player and an object, the object's
  // hit comes first.
  const Row rows[] = {
      {kPlayer, kPlayer, {}},
      {kEnemy, kEnemy, {}},
      {kEnemy, kBoss, {}},
      {kBoss, kEnemy, {}},
      {kPlayer, kEnemy, {{kPlayer, kEnemy}}},
      {kPlayer, kObject, {{kObject, kPlayer}, {kPlayer, kObject}}},
      {kEnemy, kObject, {{kObject, kEnemy}}},
      {kBoss, kObject, {{kBoss, kObject}}},
      {kBoss, kBreakable, {{kBoss, kBreakable}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.tester) + " by " + std::to_string(row.neighbour));
    g_hits.clear();
    CombatEntity* e = spawn("hero", row.tester);
    CombatEntity* n = spawn("hero", row.neighbour);
    ASSERT_TRUE(e && n);
    e->ext->volumesReset = n->ext->volumesReset = 1;
    pose(e, 5);
    pose(n, 5);
    ECOLL_hitTest(e->rec);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const Delivered& d : g_hits) {
      got.push_back({d.attacker, d.victim});
      // Attack 2 x vulnerability 1 x factor 1, the same in both messages.
      EXPECT_FLOAT_EQ(d.damage, 2.0f);
      EXPECT_FLOAT_EQ(d.infoDamage, 2.0f);
    }
    EXPECT_EQ(got, row.hits);
    // Takes both volume sets out of the spatial list and frees the models before the entities go,
    // so the next pair does not meet these as neighbours.
    for (CombatEntity* x : {e, n}) {
      ECOLL_freeRecord(x->ext->hitVolumes, 0);
      IV_entityFreeModel(x->rec);
    }
    entities_.clear();
  }
}

TEST_F(HitVolumes, NotHittableAndCollisionOffStopHits) {
  declareHits();
  CombatEntity* e = spawn("hero", kPlayer);
  CombatEntity* n = spawn("hero", kObject);
  ASSERT_TRUE(e && n);
  e->ext->volumesReset = n->ext->volumesReset = 1;
  pose(e, 5);
  pose(n, 5);
  // A player and an object would normally hit each other, so the empty list shows that the flag
  // stops both directions.
  e->ext->notHittable = n->ext->notHittable = 1;
  ECOLL_hitTest(e->rec);
  EXPECT_TRUE(g_hits.empty());
  e->ext->notHittable = n->ext->notHittable = 0;
  // Set on the neighbour alone, and still neither direction scores.
  n->ext->gameFlags |= GAMEFLAG_INTANGIBLE;
  ECOLL_hitTest(e->rec);
  EXPECT_TRUE(g_hits.empty());
}

TEST_F(HitVolumes, ADamageHookThatZeroesTheDamageStopsBothMessages) {
  declareHits();
  CombatEntity* e = spawn("hero", kPlayer);
  CombatEntity* n = spawn("hero", kEnemy);
  ASSERT_TRUE(e && n);
  e->ext->volumesReset = n->ext->volumesReset = 1;
  pose(e, 5);
  pose(n, 5);
  static int calls;
  calls = 0;
  e->ext->damageHook = [](EntityRec*, EntityRec*, FightDamageRecord* hit) {
    ++calls;
    hit->damage = 0;
  };
  // A value no hit produces. If it is unchanged afterwards, the info message was not sent either.
  g_attackValue = -1;
  ECOLL_hitTest(e->rec);
  // The hook did run, so the silence comes from the zeroed damage and not from a missed overlap.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(g_hits.empty());
  EXPECT_FLOAT_EQ(g_attackValue, -1.0f);
}

TEST_F(HitVolumes, RemoveAndReinsertTheSpatialNode) {
  CombatEntity* hero = spawn("hero", kPlayer, 2.0f, 0);
  ASSERT_NE(hero, nullptr);
  HitVolumeSet* set = hero->ext->hitVolumes;
  ECOLL_spatialRemove(set);
  EXPECT_EQ(set->node.inList, 0);
  EXPECT_EQ(list_->count, 0);
  ECOLL_spatialMove(set);
  EXPECT_EQ(set->node.inList, 1);
  // The node went back at the model's present place, not at a default one.
  EXPECT_FLOAT_EQ(set->node.position.x, 2.0f);
  ECOLL_spatialMove(set);  // already in: nothing
  EXPECT_EQ(list_->count, 1);
  ECOLL_freeRecord(set, 0);
  // Freeing the set also takes its node out of the list and clears the entity's pointer, so no
  // separate removal is needed first.
  EXPECT_EQ(hero->ext->hitVolumes, nullptr);
  EXPECT_EQ(list_->count, 0);
}

}  // namespace

namespace {

HX_CAMERA* g_renderCamera = nullptr;
// The camera code asks for the render camera through a plain function, so the camera has to be a
// global. It must exist before CAM_new.
HX_CAMERA* renderCamera() { return g_renderCamera; }
CameraTarget* noTarget(EntityRec*) { return nullptr; }

// Players in the game list and a camera at (0, -10, 1) looking along +y.
class Framing : public CombatUp {
 protected:
  void SetUp() override {
    CombatUp::SetUp();
    if (HasFatalFailure()) return;
    writeCharacter("hero", heroBones());
    g_renderCamera = HX_cameraCreate(CAM_DEFAULT_FOV, 0.0f, 1.0f, 1000.0f, 0);
    ASSERT_NE(CAM_new(renderCamera, noTarget, 0, nullptr), nullptr);
    IV_globals.entityList = &list_;
  }
  void TearDown() override {
    IV_globals.entityList = nullptr;
    // The world cameras go before the render camera they obtain through the callback.
    CAM_freeAll();
    HX_cameraFree(g_renderCamera);
    g_renderCamera = nullptr;
    CombatUp::TearDown();
  }
  // A framed player now at x and a frame ago at previousX.
  CombatEntity* player(float x, float previousX) {
    CombatEntity* p = spawn("hero", 1, x, 0);
    if (!p) return nullptr;
    p->ext->gameFlags |= GAMEFLAG_FRAMED;
    p->ext->previousPosition = {previousX, 0, 0};
    // Bit 0 starts set, so a test can see whether the framing test cleared it.
    p->ext->collideFrameFlags = 1;
    // Links the player in at the head, so the one made last is visited first.
    p->rec->next = list_.first;
    list_.first = p->rec;
    return p;
  }
  static float modelX(CombatEntity* p) { return MODEL_getRootLink(p->ext->model)->local.m[3][0]; }

  // Hides the base fixture's list_, which is the spatial list. In this class the name means the
  // game's entity list.
  EntityList list_ = {};
  const CameraView view_ = {{0, -10.0f, 1.0f}, {0, 0, 1.0f}, 1.2f, 0};
};

TEST(FramingFov, IsNarrowedAndClamped) {
  // The margin 0.13962634 is taken off and the result is clamped. 0.2 would leave about 0.06 and
  // is raised to the lower bound, 3.5 would leave about 3.36 and is lowered to 3.0019665, and 1.0
  // is just narrowed.
  const float rows[][2] = {{0.2f, 0.13962634f}, {3.5f, 3.0019665f}, {1.0f, 1.0f - 0.13962634f}};
  for (const auto& r : rows) EXPECT_FLOAT_EQ(ECOLL_framingFov(r[0]), r[1]) << r[0];
}

TEST_F(Framing, NoPlayersOrAllInView) {
  EXPECT_EQ(ECOLL_cameraFramingTest(&view_), 0);
  CombatEntity* p = player(0, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ECOLL_cameraFramingTest(&view_), 0);
  // A player the camera does not frame is not looked at.
  p->ext->gameFlags &= ~GAMEFLAG_FRAMED;
  // Far outside the view, so a result of 0 can come only from the cleared flag.
  placeAt(p, 100.0f, 0);
  EXPECT_EQ(ECOLL_cameraFramingTest(&view_), 0);
}

TEST_F(Framing, APlayerLeavingTheViewIsPulledBack) {
  CombatEntity* p = player(30.0f, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ECOLL_cameraFramingTest(&view_), 1);
  // The player went from 0 to 30 in one frame and is put somewhere between the two. The exact spot
  // depends on the view, so only the range is checked.
  EXPECT_LT(modelX(p), 30.0f);
  EXPECT_GT(modelX(p), 0.0f);
  EXPECT_EQ(p->ext->collideFrameFlags & 1u, 1u);
  // Now in view where it was put.
  p->ext->previousPosition = {modelX(p), 0, 0};
  EXPECT_EQ(ECOLL_cameraFramingTest(&view_), 0);
}

TEST_F(Framing, APlayerOutOfViewBothFramesIsReported) {
  CombatEntity* in = player(0, 0);
  CombatEntity* out = player(100.0f, 100.0f);
  ASSERT_TRUE(in && out);
  // Out of view now and a frame ago, there is no visible place to pull the player back to, so the
  // result is 2 and nobody is moved.
  EXPECT_EQ(ECOLL_cameraFramingTest(&view_), 2);
  // The bit is cleared for the player in view as well, so this outcome affects the whole group.
  EXPECT_EQ(in->ext->collideFrameFlags & 1u, 0u);
  EXPECT_EQ(out->ext->collideFrameFlags & 1u, 0u);
  EXPECT_FLOAT_EQ(modelX(out), 100.0f);  // not moved
}

}  // namespace

}  // namespace EMBER_TEST_FILE
