/*
 * Exercises the character contact code by building small scenes of one-volume models and reading
 * back where the characters end up and which flags, callbacks and messages result. A frame has a
 * fixed order: a move stores the start position and places the entity, the entity is added to the
 * frame list, the contacts are resolved, and closing the frame empties the list. Tests that
 * inspect state between resolving and closing make those calls one by one instead of through the
 * fixture's shortcut. Trigger contacts run apart from that list, along a segment the test writes
 * straight into the entity. Obstacles are left in the scene until their volume record is freed, so
 * the table-driven tests free records at the end of each case.
 */
#include "game/combat/contact.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/combat_fixture.h"
#include "shell/msg/msg.h"
#include "world/collision/wcoll.h"

namespace EMBER_TEST_FILE {

namespace {

// Entity type codes, which decide how an obstacle treats a character. They are passed to spawn()
// or written to cls.typeCode by bare().
constexpr int32_t kTrigger = 5, kPickup = 10, kContext = 11, kGate = 15,
                  kCollidable = 16;

// Filled by recordTouch through an entity's touched callback. It is shared by the tests, so it is
// cleared in SetUp and again before each case that counts its entries.
std::vector<EcollTouch> g_touches;
// Stores a copy of the struct, so the entry stays readable after the callback has returned.
void recordTouch(const EcollTouch* t) { g_touches.push_back(*t); }

// Fixture for the contact tests. Lengths follow from its two models: walkers touch at 1.0 between
// centres (0.5 + 0.5), and the rock has a radius of 1.
class Contacts : public CombatUp {
 protected:
  void SetUp() override {
    CombatUp::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the models would be written on a half-built fixture.
    if (HasFatalFailure()) return;
    // A character: one plain body cylinder of radius 0.5.
    writeCharacter("walker", {{"COLL:body", {0, 0, 0}, 2, 0.5f, 2.0f, 0.0f, {}}});
    // An obstacle: one plain sphere of radius 1 standing on the ground.
    writeCharacter("rock", {{"COLL:rock", {0, 0, 0}, 1, 1.0f, 0.0f, 0.0f, {}}});
    g_touches.clear();
  }
  void TearDown() override {
    // Runs while the base fixture is still up, the reverse of the order in SetUp.
    ECOLL_contactShutdown();
    CombatUp::TearDown();
  }

  // Reads the translation row of the root link's local matrix, so a push made by the resolve shows
  // here at once.
  static VEC3 at(CombatEntity* e) {
    const MTX& m = MODEL_getRootLink(e->ext->model)->local;
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
  }
  // Starts the entity's movement of the frame at its place and moves it.
  static void move(CombatEntity* e, float dx, float dy) {
    // The old place must be read before placeTo overwrites it: previousPosition is the start of
    // the sweep and the new place its end. A move of (0, 0) therefore gives a sweep of no length,
    // used where an entity stands still for a frame.
    const VEC3 p = at(e);
    e->ext->previousPosition = p;
    placeTo(e, p.x + dx, p.y + dy);
  }
  // Puts the entity somewhere without touching previousPosition. A caller that resolves afterwards
  // must set previousPosition itself or follow with move(), or the sweep would start from the old
  // place.
  static void placeTo(CombatEntity* e, float x, float y) {
    placeAt(e, x, y);
    HX_mtxLinkUpdate(MODEL_getRootLink(e->ext->model));
    // Comes after the link update because the volumes have to follow the new matrix.
    ECOLL_updateVolumes(e->rec);
  }
  // Runs one whole frame. Only the entities passed in are resolved; an obstacle is found without
  // being listed.
  static void frame(const std::vector<CombatEntity*>& listed) {
    for (CombatEntity* e : listed) ECOLL_addToFrame(e->rec);
    ECOLL_resolveFrame();
    ECOLL_closeFrame();
  }
  // Measured in the ground plane, with z left out.
  static float distance(CombatEntity* a, CombatEntity* b) {
    const VEC3 p = at(a), q = at(b);
    return std::hypot(p.x - q.x, p.y - q.y);
  }
  // A one-sphere record of radius 1 owned by the entity, at x along x.
  static HitVolumeSet* sphereRecord(CombatEntity* owner, float x = 0.0f) {
    CollVolume sphere;
    COLL_volumeInit(&sphere, COLL_SPHERE);
    sphere.dims = {1.0f, 0, 0};
    MTX m;
    MTX_identity(&m);
    // Row 3 of the matrix is the translation, so this shifts the sphere along x. The caller frees
    // the returned set with ECOLL_freeRecord.
    m.m[3][0] = x;
    return ECOLL_createTriggerRecord(owner->rec, &sphere, &m);
  }
  // An entity without a model, e.g. a trigger.
  CombatEntity* bare(int32_t type) {
    // The record and the extension are constructed inside the entity's own storage, the record
    // first because GAME_ext finds the extension from it. entities_ owns the entity through a
    // unique_ptr, so the returned pointer stays valid when the vector grows. No hit volume set
    // exists until sphereRecord makes one.
    auto e = std::make_unique<CombatEntity>();
    e->cls.typeCode = type;
    e->rec = new (e->storage) EntityRec();
    e->rec->cls = &e->cls;
    e->rec->location = reinterpret_cast<LocationBlock*>(&location_);
    e->ext = new (GAME_ext(e->rec)) GameEntityExt();
    entities_.push_back(std::move(e));
    return entities_.back().get();
  }
};

TEST_F(Contacts, CharactersWalkingIntoEachOtherSlideApartWithoutOverlapping) {
  CombatEntity* a = spawn("walker", kPlayer, -3.0f, 0.0f);
  CombatEntity* b = spawn("walker", kPlayer, 3.0f, 0.3f);
  ASSERT_TRUE(a && b);
  // The walkers close by 0.6 a frame from 6 apart along x, so unhindered they would be 0.6 apart
  // after the ninth frame. The starting offset of 0.3 in y gives the contact a side to slide to: a
  // goes down and b goes up.
  for (int i = 0; i < 20; ++i) {
    move(a, 0.3f, 0.0f);
    move(b, -0.3f, 0.0f);
    frame({a, b});
    EXPECT_GE(distance(a, b), 1.0f - 0.01f) << "frame " << i;
  }
  // The contact tangent took them past each other sideways.
  EXPECT_LT(at(a).y, 0.0f);
  EXPECT_GT(at(b).y, 0.3f);
  EXPECT_EQ(ECOLL_frameList(), nullptr);
}

TEST_F(Contacts, AnEnemyRunIntoIsKnockedAsideAndAPlayerIsNot) {
  CombatEntity* enemy = spawn("walker", kEnemy, -1.5f, 0.0f);
  CombatEntity* player = spawn("walker", kPlayer, 1.5f, 0.0f);
  ASSERT_TRUE(enemy && player);
  // The moves end at x -0.5 and 0.5, exactly 1.0 apart, which is the sum of the radii; touching is
  // expected to count as a contact.
  move(enemy, 1.0f, 0.0f);
  move(player, -1.0f, 0.0f);
  for (CombatEntity* e : {enemy, player}) ECOLL_addToFrame(e->rec);
  ECOLL_resolveFrame();
  EXPECT_FLOAT_EQ(enemy->ext->knockbackTime, 0.5f);
  EXPECT_LT(enemy->ext->knockbackVelocity.x, 0.0f);  // away from the player
  EXPECT_FLOAT_EQ(player->ext->knockbackTime, 0.0f);
  EXPECT_GE(distance(enemy, player), 0.99f);
  EXPECT_LT(enemy->ext->slideBudget, ECOLL_SLIDE_BUDGET);
  EXPECT_LT(player->ext->slideBudget, ECOLL_SLIDE_BUDGET);
  ECOLL_closeFrame();
}

TEST_F(Contacts, SpawnedOverlappingOnlyEnemiesMayPassThrough) {
  struct Case {
    int32_t first, second;
    bool firstMarked, secondMarked;
  } cases[] = {
      {kEnemy, kEnemy, true, true},
      {kPlayer, kEnemy, false, true},
      {kEnemy, kPlayer, true, false},
  };
  // The centres start 0.4 apart, well inside the 1.0 at which walkers touch. The overlap mark
  // belongs to each entity and not to the pair, so in a mixed pair the enemy alone carries it.
  for (const Case& c : cases) {
    CombatEntity* a = spawn("walker", c.first, 0.0f, 0.0f);
    CombatEntity* b = spawn("walker", c.second, 0.4f, 0.0f);
    ASSERT_TRUE(a && b);
    move(a, 0.0f, 0.0f);
    move(b, 0.0f, 0.0f);
    for (CombatEntity* e : {a, b}) ECOLL_addToFrame(e->rec);
    ECOLL_resolveFrame();
    EXPECT_EQ((a->ext->gameFlags & ECOLL_FLAG_OVERLAP) != 0, c.firstMarked) << c.first << " " << c.second;
    EXPECT_EQ((b->ext->gameFlags & ECOLL_FLAG_OVERLAP) != 0, c.secondMarked) << c.first << " " << c.second;
    EXPECT_NE(a->ext->gameFlags & ECOLL_FLAG_TOUCHED, 0u);
    ECOLL_closeFrame();
    // Still touching: the mark stays.
    EXPECT_EQ((b->ext->gameFlags & ECOLL_FLAG_OVERLAP) != 0, c.secondMarked);
    // Without this the next case's pair, spawned at the same spot, would also meet these two.
    ECOLL_freeRecord(a->ext->hitVolumes, 0);
    ECOLL_freeRecord(b->ext->hitVolumes, 0);
  }
}

TEST_F(Contacts, OverlappingEnemiesPassThroughUntilTheySeparate) {
  CombatEntity* a = spawn("walker", kEnemy, 0.0f, 0.0f);
  CombatEntity* b = spawn("walker", kEnemy, 0.4f, 0.0f);
  ASSERT_TRUE(a && b);
  move(a, 0.0f, 0.0f);
  move(b, 0.0f, 0.0f);
  frame({a, b});
  // Walking through each other: no push while marked.
  move(b, -0.6f, 0.0f);
  // b goes from 0.4 to -0.2, still overlapping a at 0, and must arrive exactly there.
  frame({a, b});
  EXPECT_NEAR(at(b).x, -0.2f, 1e-5f);
  EXPECT_NE(b->ext->gameFlags & ECOLL_FLAG_OVERLAP, 0u);
  // Apart: the marks go at the end of the frame.
  move(b, -3.0f, 0.0f);
  // b ends at -3.2, clear of a, yet keeps its mark because the contact at the start of the sweep
  // counts for this frame. The standing frame that follows is the first without a touch.
  frame({a, b});
  // Still touching at the start of that frame: marked until the next one.
  EXPECT_NE(b->ext->gameFlags & ECOLL_FLAG_OVERLAP, 0u);
  move(b, 0.0f, 0.0f);
  frame({a, b});
  EXPECT_EQ(a->ext->gameFlags & ECOLL_FLAG_OVERLAP, 0u);
  EXPECT_EQ(b->ext->gameFlags & ECOLL_FLAG_OVERLAP, 0u);
  // Walking into each other again now pushes.
  move(b, 2.5f, 0.0f);
  // b heads from -3.2 to -0.7, which would leave 0.7 between the centres, so a distance of 0.99
  // proves the push.
  frame({a, b});
  EXPECT_GE(distance(a, b), 0.99f);
}

TEST_F(Contacts, CollidableModelWithEnemiesOnlyStopsEnemiesAndLetsPlayersThrough) {
  struct Case {
    int32_t type;
    int32_t enemiesOnly;
    bool stopped;
  } cases[] = {
      {kEnemy, 1, true},
      {kPlayer, 1, false},
      {kPlayer, 0, true},
  };
  for (const Case& c : cases) {
    CombatEntity* rock = spawn("rock", kCollidable, 0.0f, 0.0f);
    CombatEntity* walker = spawn("walker", c.type, -3.0f, 0.0f);
    ASSERT_TRUE(rock && walker);
    rock->ext->collidableActive = 1;
    rock->ext->collidableEnemiesOnly = c.enemiesOnly;
    move(walker, 4.0f, 0.0f);
    frame({walker});
    // A free walk ends at -3 + 4 = 1, so x below -0.9 tells a stopped walker from one let through.
    EXPECT_EQ(at(walker).x < -0.9f, c.stopped) << c.type << " at " << at(walker).x;
    ECOLL_freeRecord(rock->ext->hitVolumes, 0);
    ECOLL_freeRecord(walker->ext->hitVolumes, 0);
  }
}

std::vector<EntityRec*> g_drolm;
// Argument 0 is the obstacle's record, as the comparison with rock->rec shows. The message is
// declared immediate, so the list can be checked as soon as frame() returns.
int onDrolm(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_drolm.push_back(static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

TEST_F(Contacts, ObjectsBreakablesAndGatesStopCharacters) {
  constexpr int32_t kBoss = 3, kObject = 4, kBreakable = 13;
  MSG_declare(MSG_DROLM_TEMP, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
  MSG_addHandler(onDrolm, MSG_DROLM_TEMP, 0);
  // The message is expected for an object met by a boss and the touched callback for a breakable
  // met by a player; the other pairs stop the walker silently.
  struct Case {
    int32_t obstacle, walker;
    bool message, touched;
  } cases[] = {
      {kObject, kBoss, true, false},
      {kObject, kEnemy, false, false},
      {kBreakable, kPlayer, false, true},
      {kGate, kPlayer, false, false},
  };
  for (const Case& c : cases) {
    g_drolm.clear();
    g_touches.clear();
    CombatEntity* rock = spawn("rock", c.obstacle, 0.0f, 0.0f);
    CombatEntity* walker = spawn("walker", c.walker, -3.0f, 0.0f);
    ASSERT_TRUE(rock && walker);
    rock->ext->touched = recordTouch;
    move(walker, 4.0f, 0.0f);
    frame({walker});
    EXPECT_LT(at(walker).x, -0.9f) << c.obstacle << " " << c.walker;
    EXPECT_EQ(g_drolm, c.message ? std::vector<EntityRec*>{rock->rec} : std::vector<EntityRec*>{});
    ASSERT_EQ(g_touches.size(), c.touched ? 1u : 0u);
    if (c.touched) {
      // found is the set that was hit and query is the set of the character that moved.
      EXPECT_EQ(g_touches[0].found, rock->ext->hitVolumes);
      EXPECT_EQ(g_touches[0].query, walker->ext->hitVolumes);
    }
    // Collision off on the obstacle lets everyone through.
    placeTo(walker, -3.0f, 0.0f);
    // The flag is set on the obstacle alone, and the same walk now ends at 1.0.
    rock->ext->gameFlags |= ECOLL_FLAG_COLLISION_OFF;
    move(walker, 4.0f, 0.0f);
    frame({walker});
    EXPECT_NEAR(at(walker).x, 1.0f, 1e-5f) << c.obstacle;
    ECOLL_freeRecord(rock->ext->hitVolumes, 0);
    ECOLL_freeRecord(walker->ext->hitVolumes, 0);
  }
  MSG_removeHandler(onDrolm, MSG_DROLM_TEMP);
  MSG_undeclare(MSG_DROLM_TEMP);
}

TEST_F(Contacts, InactiveCollidableModelStopsNobody) {
  CombatEntity* rock = spawn("rock", kCollidable, 0.0f, 0.0f);
  CombatEntity* walker = spawn("walker", kEnemy, -3.0f, 0.0f);
  ASSERT_TRUE(rock && walker);
  // collidableActive is not set here, unlike in the enemies-only test, and that alone lets the
  // walker through.
  move(walker, 4.0f, 0.0f);
  frame({walker});
  EXPECT_NEAR(at(walker).x, 1.0f, 1e-5f);
}

TEST_F(Contacts, CollisionShapeMadeAsATriggerRecordStopsCharacters) {
  // The set found in the list is the one swept, whatever set the owner
  // holds otherwise.
  CombatEntity* shape = bare(kCollidable);
  shape->ext->collidableActive = 1;
  HitVolumeSet* set = sphereRecord(shape);
  ASSERT_NE(set, nullptr);
  CombatEntity* walker = spawn("walker", kEnemy, -3.0f, 0.0f);
  ASSERT_TRUE(walker);
  move(walker, 4.0f, 0.0f);
  frame({walker});
  EXPECT_LT(at(walker).x, -0.9f);
  ECOLL_freeRecord(set, 0);
}

// Holds the current case's answer. The slot takes a plain function pointer, so the lambda below
// cannot capture the case and reads this global instead.
EcollCollidable g_helperWords = {};
// Does nothing when called; a contact callback being present on the set is what marks it as a
// helper's.
void helperTouch(const EcollTouch*) {}

TEST_F(Contacts, AHelpersCollisionRecordIsSolidByTheWordsItsSlotAnswers) {
  // A set with its own contact callback belongs to a helper, which has no
  // extension: the slot answers on, hollow and enemies only.
  struct Case {
    bool slot;
    EcollCollidable words;
    int32_t walker;
    bool stopped;
  } cases[] = {
      {false, {1, 0, 0}, kEnemy, false},
      {true, {0, 0, 0}, kEnemy, false},
      {true, {1, 0, 0}, kPlayer, true},
      {true, {1, 0, 1}, kEnemy, true},
      {true, {1, 0, 1}, kPlayer, false},
  };
  for (const Case& c : cases) {
    CombatEntity* helper = bare(kCollidable);
    HitVolumeSet* set = sphereRecord(helper);
    ASSERT_NE(set, nullptr);
    set->contact = helperTouch;
    g_helperWords = c.words;
    const EcollHelperCollidableFn words = [](EntityRec*) { return g_helperWords; };
    // With a null slot the record is not solid, even though the first case's words say active.
    ECOLL_setHelperCollidable(c.slot ? words : nullptr);
    CombatEntity* walker = spawn("walker", c.walker, -3.0f, 0.0f);
    ASSERT_TRUE(walker);
    move(walker, 4.0f, 0.0f);
    frame({walker});
    EXPECT_EQ(at(walker).x < -0.9f, c.stopped) << c.slot << " " << c.words.active << " " << c.walker;
    set->owner = nullptr;
    ECOLL_freeRecord(set, 0);
    ECOLL_freeRecord(walker->ext->hitVolumes, 0);
  }
  ECOLL_setHelperCollidable(nullptr);
}

TEST_F(Contacts, EightPushesExhaustTheBudgetAndTheNextContactPutsBack) {
  CombatEntity* rock = spawn("rock", kCollidable, 0.0f, 0.0f);
  CombatEntity* walker = spawn("walker", kPlayer, -3.0f, 0.0f);
  ASSERT_TRUE(rock && walker);
  rock->ext->collidableActive = 1;
  ECOLL_addToFrame(walker->rec);
  EXPECT_FLOAT_EQ(walker->ext->slideBudget, 0.8f);
  // addToFrame set the budget to 0.8 and the frame stays open, so all eight resolves draw on that
  // one budget, 0.1 each on average. The later comparison with exactly 0 leaves no room for a
  // float remainder.
  for (int push = 0; push < 8; ++push) {
    // Inside the rock again: pushed out.
    placeTo(walker, 0.5f, 0.0f);
    walker->ext->previousPosition = at(walker);
    ECOLL_resolveFrame();
    EXPECT_GT(at(walker).x, 0.9f) << push;
  }
  EXPECT_EQ(walker->ext->slideBudget, 0.0f);
  // Later checks are relative to this value, so they do not depend on what the pushes did to the
  // count.
  const int32_t putBacks = walker->ext->putBackCount;
  placeTo(walker, -3.0f, 0.0f);
  move(walker, 4.0f, 0.0f);
  ECOLL_resolveFrame();
  // With the budget at 0 the walker is not pushed clear but returned to its previousPosition, the
  // -3 from which move() started.
  EXPECT_FLOAT_EQ(at(walker).x, -3.0f);
  EXPECT_EQ(walker->ext->putBackCount, putBacks + 1);
  EXPECT_NE(walker->ext->collideFrameFlags & ECOLL_FRAME_PUT_BACK, 0u);
  ECOLL_closeFrame();
  // A new frame after a put-back keeps the count; the one after clears it.
  ECOLL_addToFrame(walker->rec);
  EXPECT_EQ(walker->ext->putBackCount, putBacks + 1);
  EXPECT_FLOAT_EQ(walker->ext->slideBudget, 0.8f);
  ECOLL_closeFrame();
  // Neither of these two frames is resolved, so no new put-back can occur; the count thus runs
  // over consecutive frames with a put-back.
  ECOLL_addToFrame(walker->rec);
  EXPECT_EQ(walker->ext->putBackCount, 0);
}

// The speed limit lies between the two cases. At 5 the knock-back is dropped without moving the
// enemy. At 10 the enemy still moves 10 / 30 * 0.6 = 0.2 in the frame that uses up its time.
TEST_F(Contacts, KnockBackBelowTheSpeedLimitEndsAtOnce) {
  struct Case {
    float speed;
    float time;     // after the frame
    float movedBy;  // speed x step x 0.6
  } cases[] = {
      {5.0f, 0.0f, 0.0f},
      {10.0f, 0.5f - 1.0f, 10.0f / 30.0f * 0.6f},
  };
  for (const Case& c : cases) {
    CombatEntity* e = spawn("walker", kEnemy, 0.0f, 0.0f);
    ASSERT_TRUE(e);
    e->ext->previousPosition = at(e);
    e->ext->knockbackTime = 0.5f;
    e->ext->knockbackVelocity = {c.speed, 0, 0};
    frame({e});
    // The time falls from 0.5 by 1.0 in the frame, which would give -0.5; it is expected to stop
    // at 0.
    EXPECT_FLOAT_EQ(e->ext->knockbackTime, std::max(c.time, 0.0f)) << c.speed;
    EXPECT_NEAR(at(e).x, c.movedBy, 1e-5f) << c.speed;
    ECOLL_freeRecord(e->ext->hitVolumes, 0);
  }
}

TEST_F(Contacts, RemovingAnEntityTakesItOutWhereverItStands) {
  CombatEntity* a = spawn("walker", kPlayer, -6.0f, 0.0f);
  CombatEntity* b = spawn("walker", kEnemy, 0.0f, 0.0f);
  CombatEntity* c = spawn("walker", kEnemy, 6.0f, 0.0f);
  ASSERT_TRUE(a && b && c);
  for (CombatEntity* e : {a, b, c}) ECOLL_addToFrame(e->rec);
  ECOLL_addToFrame(c->rec);  // twice in a frame: listed once
  // Follows frameNext from the head, so the vector shows the list order: the entity added last
  // comes first.
  auto listed = [] {
    std::vector<EntityRec*> v;
    for (EntityRec* e = ECOLL_frameList(); e; e = GAME_ext(e)->frameNext) v.push_back(e);
    return v;
  };
  EXPECT_EQ(listed(), (std::vector<EntityRec*>{c->rec, b->rec, a->rec}));
  ECOLL_removeFromFrame(c->rec);  // the head
  EXPECT_EQ(listed(), (std::vector<EntityRec*>{b->rec, a->rec}));
  ECOLL_removeFromFrame(a->rec);  // the tail
  EXPECT_EQ(listed(), (std::vector<EntityRec*>{b->rec}));
  // c was already taken out, so a second removal must leave the list intact. b is still listed
  // when TearDown shuts the contact code down.
  ECOLL_removeFromFrame(c->rec);  // not listed: nothing
  EXPECT_EQ(listed(), (std::vector<EntityRec*>{b->rec}));
}

TEST_F(Contacts, EntityWithoutSetInAListIsNotAdded) {
  // bare() makes no hit volume set, so there is nothing to sweep and the list stays empty.
  CombatEntity* t = bare(kPlayer);
  ECOLL_addToFrame(t->rec);
  EXPECT_EQ(ECOLL_frameList(), nullptr);
}

TEST_F(Contacts, SeventeenthContactOfAQueryIsDropped) {
  CombatEntity* walker = spawn("walker", kPlayer, -3.0f, 0.0f);
  ASSERT_TRUE(walker);
  for (int i = 0; i < 17; ++i) {
    CombatEntity* rock = spawn("rock", kCollidable, 0.0f, 0.0f);
    ASSERT_TRUE(rock);
    rock->ext->collidableActive = 1;
  }
  // The sweep from -3 to 3 crosses all 17 rocks, which share one spot. Contacts are collected
  // without a resolve, so the walker is not pushed before they are counted.
  move(walker, 6.0f, 0.0f);
  ECOLL_addToFrame(walker->rec);
  EXPECT_EQ(ECOLL_collectContacts(walker->rec, 0), 16);
  ECOLL_closeFrame();
}

TEST_F(Contacts, PassesRunWhileContactsRemain) {
  CombatEntity* gate = spawn("rock", kGate, 0.0f, 0.0f);
  CombatEntity* walker = spawn("walker", kPlayer, -4.0f, 0.0f);
  ASSERT_TRUE(gate && walker);
  EXPECT_EQ(ECOLL_collectContacts(walker->rec, 1), 0);  // no buffer before the first frame
  // Far from the gate: one pass finds nothing and ends the resolve.
  move(walker, 0.5f, 0.0f);
  ECOLL_addToFrame(walker->rec);
  ECOLL_resolveFrame();
  EXPECT_EQ(ECOLL_lastPassCount(), 1);
  ECOLL_closeFrame();
  // Inside the gate with no budget left: pushed out in the first pass, the
  // second finds nothing.
  placeTo(walker, -0.5f, 0.0f);
  walker->ext->previousPosition = at(walker);
  ECOLL_addToFrame(walker->rec);
  // Set after addToFrame, which would refill it. A collidable model puts a walker with no budget
  // back, but a gate still pushes it out.
  walker->ext->slideBudget = 0.0f;
  EXPECT_EQ(ECOLL_collectContacts(walker->rec, 1), 1);
  ECOLL_resolveFrame();
  EXPECT_EQ(ECOLL_lastPassCount(), 2);
  EXPECT_LE(at(walker).x, -0.99f);
  // Checked before closeFrame, so the flag must already be clear once the resolve ends.
  EXPECT_EQ(walker->ext->collideFrameFlags & ECOLL_FRAME_LISTED, 0u);
  ECOLL_closeFrame();
}

TEST_F(Contacts, SixteenPassesThatStillFindContactsAreFollowedByTheGatePass) {
  // Inside two overlapping gates: each push out of one lands inside the
  // other, so every pass finds a contact.
  CombatEntity* left = spawn("rock", kGate, -0.6f, 0.0f);
  // Along x the two gates cover -1.6 to 0.4 and -0.4 to 1.6. A walker pushed just out of one, to
  // 0.4 or -0.4, is still 0.2 from the centre of the other.
  CombatEntity* right = spawn("rock", kGate, 0.6f, 0.0f);
  CombatEntity* walker = spawn("walker", kPlayer, 0.0f, 0.0f);
  ASSERT_TRUE(left && right && walker);
  walker->ext->previousPosition = at(walker);
  ECOLL_addToFrame(walker->rec);
  ECOLL_resolveFrame();
  // The extra pass over the gates is included in the count.
  EXPECT_EQ(ECOLL_lastPassCount(), ECOLL_MAX_PASSES + 1);
  EXPECT_GE(ECOLL_collectContacts(walker->rec, 1), 1);  // still inside
  EXPECT_EQ(walker->ext->collideFrameFlags & ECOLL_FRAME_LISTED, 0u);
  ECOLL_closeFrame();
}

TEST_F(Contacts, TriggersPickupsAndContextModelsAreTold) {
  struct Case {
    int32_t triggerType;
    int32_t characterType;
    std::vector<int32_t> codes;
  } cases[] = {
      {kTrigger, kPlayer, {ECOLL_TOUCH}},
      {kTrigger, kEnemy, {ECOLL_TOUCH}},
      {kPickup, kPlayer, {ECOLL_TOUCH}},
      {kPickup, kEnemy, {}},
      {kContext, kPlayer, {ECOLL_CONTEXT}},
      {kContext, kEnemy, {}},
  };
  for (const Case& c : cases) {
    g_touches.clear();
    CombatEntity* t = bare(c.triggerType);
    HitVolumeSet* set = sphereRecord(t, 1.5f);  // the nodes touch
    ASSERT_NE(set, nullptr);
    // Creating the record already puts its node in a list, with no frame opened.
    EXPECT_TRUE(set->node.inList);
    t->ext->touched = recordTouch;
    CombatEntity* k = spawn("walker", c.characterType, 0.0f, 0.0f);
    ASSERT_TRUE(k);
    WorldCollideState state = {};
    k->ext->worldCollide = &state;
    // The trigger test runs from triggerStart to previousPosition, not to where the model stands.
    // From 0 to 2.5 along x it crosses the sphere, which spans 0.5 to 2.5.
    k->ext->triggerStart = {0, 0, 0};
    k->ext->previousPosition = {2.5f, 0, 0};
    ECOLL_triggerContacts(k->rec);
    std::vector<int32_t> codes;
    for (const EcollTouch& touch : g_touches) {
      codes.push_back(touch.code);
      EXPECT_EQ(touch.found, set);
      EXPECT_EQ(touch.query, k->ext->hitVolumes);
      EXPECT_NE(touch.shape, nullptr);
    }
    EXPECT_EQ(codes, c.codes) << c.triggerType << " " << c.characterType;
    if (c.triggerType == kContext && c.characterType == kPlayer) {
      // A context model touched by a player also raises the lift, by a quarter of the frame's
      // step; the other pairs leave it at 0.
      EXPECT_FLOAT_EQ(state.result.lift, g_clockTiming.step * 0.25f);
    } else {
      EXPECT_EQ(state.result.lift, 0.0f);
    }
    // A character whose segment misses, or that is marked out of triggers,
    // tells nobody.
    g_touches.clear();
    // The segment now runs along y at x = 0 and comes no nearer than 1.5 to the sphere's centre.
    k->ext->previousPosition = {0, 3, 0};
    ECOLL_triggerContacts(k->rec);
    // The crossing segment is restored before the flag is set, so only the flag can keep this
    // second call silent.
    k->ext->previousPosition = {2.5f, 0, 0};
    k->ext->gameFlags |= ECOLL_FLAG_COLLISION_OFF;
    ECOLL_triggerContacts(k->rec);
    EXPECT_TRUE(g_touches.empty());
    ECOLL_freeRecord(set, 0);
    ECOLL_freeRecord(k->ext->hitVolumes, 0);
  }
}

TEST_F(Contacts, FloorLiftIsCappedAt005) {
  CombatEntity* t = bare(kContext);
  HitVolumeSet* set = sphereRecord(t);
  ASSERT_NE(set, nullptr);
  t->ext->touched = recordTouch;
  CombatEntity* k = spawn("walker", kPlayer, 0.0f, 0.0f);
  ASSERT_TRUE(k);
  WorldCollideState state = {};
  // A quarter of a 1/30 step adds about 0.0083, which would give 0.0573 and go past the cap.
  state.result.lift = 0.049f;
  k->ext->worldCollide = &state;
  k->ext->triggerStart = {-2, 0, 0};
  k->ext->previousPosition = {0, 0, 0};
  ECOLL_triggerContacts(k->rec);
  EXPECT_FLOAT_EQ(state.result.lift, WCOLL_MAX_LIFT);
  ECOLL_freeRecord(set, 0);
}

TEST_F(Contacts, CloseFrameSavesMatricesAndClearsOverlapUnlessStillTouching) {
  CombatEntity* e = spawn("walker", kEnemy, 1.0f, 2.0f);
  ASSERT_TRUE(e);
  e->ext->gameFlags |= ECOLL_FLAG_OVERLAP;
  // A copy, because closing the frame moves savedMatrix into previousMatrix[0] and then stores the
  // current matrix in its place.
  MTX before = e->ext->savedMatrix;
  e->ext->previousPosition = at(e);
  ECOLL_addToFrame(e->rec);
  ECOLL_resolveFrame();
  ECOLL_closeFrame();
  EXPECT_EQ(std::memcmp(&e->ext->previousMatrix[0], &before, sizeof before), 0);
  EXPECT_FLOAT_EQ(e->ext->savedMatrix.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(e->ext->savedMatrix.m[3][1], 2.0f);
  // The mark was set by hand and nothing else stands near, so the first close already clears it.
  EXPECT_EQ(e->ext->gameFlags & ECOLL_FLAG_OVERLAP, 0u);
  EXPECT_EQ(ECOLL_frameList(), nullptr);
}

TEST(ContactVectors, ScaleDotAndMulAdd) {
  const VEC3 a = {1, 2, 3}, b = {-2, 0.5f, 4};
  VEC3 out;
  IV_vecScale(&out, &a, 2.0f);
  EXPECT_EQ(out.x, 2.0f);
  EXPECT_EQ(out.z, 6.0f);
  EXPECT_FLOAT_EQ(IV_vecDot(&a, &b), -2.0f + 1.0f + 12.0f);
  // Computes a + b * 0.5, for example 2 + 0.5 * 0.5 = 2.25 for y.
  IV_vecMulAdd(&out, &a, &b, 0.5f);
  EXPECT_FLOAT_EQ(out.x, 0.0f);
  EXPECT_FLOAT_EQ(out.y, 2.25f);
  EXPECT_FLOAT_EQ(out.z, 5.0f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
