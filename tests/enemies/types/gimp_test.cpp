// The Gimp: who may grab it, the pull that floats it before its holder,
// the holder that goes away, and the brain that keeps it from sliding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "enemies/core/states.h"
#include "enemies/types/fetter_fixture.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "render/resources/model.h"

namespace EMBER_TEST_FILE {

namespace {

using GimpGrab = FetterUp;

TEST_F(GimpGrab, WhoMayGrabAGimp) {
  struct Case {
    const char* name;
    std::function<void(EntityRec* g, EntityRec* other)> set;
    bool byFetter;  // grabbed by the first Fetter
    bool byNobody;  // without a grabber given
  };
  const Case cases[] = {
      {"free", [](EntityRec*, EntityRec*) {}, true, true},
      {"inactive", [](EntityRec* g, EntityRec*) { ENEMY_data(g)->activity &= ~ENEMY_ACT_ACTIVE; }, false, false},
      {"hurt", [](EntityRec* g, EntityRec*) { ENEMY_data(g)->requests |= ENEMY_RQ_HURT; }, false, false},
      {"dying", [](EntityRec* g, EntityRec*) { ENEMY_data(g)->requests |= ENEMY_RQ_DIE; }, false, false},
      {"killing move", [](EntityRec* g, EntityRec*) { ENEMY_data(g)->requests |= ENEMY_RQ_KILLING_MOVE; }, false,
       false},
      {"attacking", [](EntityRec* g, EntityRec*) { ENEMY_data(g)->requests |= ENEMY_RQ_ATTACK; }, false, false},
      {"off", [](EntityRec* g, EntityRec*) { ENEMY_data(g)->status |= ENEMY_ST_OFF; }, false, false},
      {"dead", [](EntityRec* g, EntityRec*) { GAME_ext(g)->gameFlags |= GAMEFLAG_DEAD; }, false, false},
      {"not a Gimp", [](EntityRec* g, EntityRec*) { ENEMY_data(g)->type = ENEMY_TYPE_SWORDMAN; }, false, false},
      {"held by another Fetter", [](EntityRec* g, EntityRec* other) { ENEMY_refSet(&ENEMY_data(g)->holder, other); },
       false, true},
      {"another Fetter that is gone",
       [](EntityRec* g, EntityRec* other) {
         ENEMY_refSet(&ENEMY_data(g)->holder, other);
         ENEMY_data(g)->holder.serial += 1;
       },
       true, true},
  };
  for (const Case& c : cases) {
    EntityRec* f = fetter("f", {0, 0, 0});
    EntityRec* other = fetter("f2", {5, 0, 0});
    EntityRec* g = gimp("g", {0, -3, 0});
    ASSERT_TRUE(f && other && g);
    c.set(g, other);
    EXPECT_EQ(c.byFetter, GIMP_canBeGrabbed(g, f) == 1) << c.name;
    EXPECT_EQ(c.byNobody, GIMP_canBeGrabbed(g, nullptr) == 1) << c.name;
    ENEMY_data(g)->type = ENEMY_TYPE_GIMP;
    killAll();
  }
  EXPECT_EQ(0, GIMP_canBeGrabbed(nullptr, nullptr));
}

TEST_F(GimpGrab, AGimpHeldByTheWraithCannotBeSucked) {
  EntityRec* f = fetter("f", {0, 0, 0});
  EntityRec* g = gimp("g", {0, -3, 0});
  // The wraiths are the magic of the entity named "player".
  MSG_send(ET_NEW, "player", "PlayerClass", static_cast<const char*>(nullptr));
  EntityRec* p = ENTITY_findGlobal("player");
  ASSERT_TRUE(f && g && p);
  PlayerMagicFx* own = nullptr;
  if (!MAGIC_record(p))
    data(p)->magicFx = own = static_cast<PlayerMagicFx*>(MEM_alloc(sizeof(PlayerMagicFx), MEM_ZERO_FILL));
  PlayerMagicFx* m = MAGIC_record(p);
  ASSERT_NE(m, nullptr);
  m->wraiths[0].active = 1;
  m->wraiths[0].target = g;
  EXPECT_EQ(0, GIMP_canBeGrabbed(g, f));
  rec(f)->suckDelay = 0.0f;
  think(f, 3);
  EXPECT_EQ(FETTER_MODE_NONE, rec(f)->mode);
  EXPECT_FALSE(block(g)->status & ENEMY_ST_HELD);
  m->wraiths[0] = MagicWraith();
  EXPECT_EQ(1, GIMP_canBeGrabbed(g, f));
  if (own) {
    data(p)->magicFx = nullptr;
    MEM_free(own);
  }
}

TEST_F(GimpGrab, APulledGimpKeepsItsHeightSnapsAndTurns) {
  EntityRec* f = fetter("f", {0, 0, 0});
  EntityRec* g = gimp("g", {3, -4, 1.5f});
  ASSERT_TRUE(f && g);
  GIMP_setGrabbedBy(g, f);
  EXPECT_EQ(g_enemy.baseTable.states[ENEMY_STATE_HELD], block(g)->state);
  EXPECT_TRUE(block(g)->status & (ENEMY_ST_HELD | ENEMY_ST_PULLED));
  EXPECT_EQ(GIMP_pullStep, g_enemySteps.pullStep);
  // Toward the point 4 units in front of the Fetter, (0, -4), by the gap
  // times the frame time; the height stays. The held Gimp's think runs it.
  g_clockTiming.step = 1.0f / 30.0f;
  ENEMY_think(g);
  VEC3 at;
  ASSERT_TRUE(ENEMY_position(g, &at));
  EXPECT_NEAR(3.0f - 3.0f / 30.0f, at.x, 1e-4f);
  EXPECT_NEAR(-4.0f, at.y, 1e-4f);
  EXPECT_FLOAT_EQ(1.5f, at.z);
  // Half a turn a second: a thirtieth of pi a frame, pi in a second.
  const MTX& m = MODEL_getRootLink(ext(g)->model)->local;
  EXPECT_NEAR(3.14159265f / 30.0f, std::fabs(std::atan2(m.m[0][1], m.m[0][0])), 1e-4f);
  for (int i = 0; i < 29; ++i) GIMP_pullStep(g);
  EXPECT_NEAR(-1.0f, m.m[0][0], 1e-3f);
  // Within 0.1 of the point at its height it snaps onto it.
  ECOLL_setModelPosition(g, {0.06f, -4.05f, 0.0f});
  GIMP_pullStep(g);
  ASSERT_TRUE(ENEMY_position(g, &at));
  EXPECT_FLOAT_EQ(0.0f, at.x);
  EXPECT_FLOAT_EQ(-4.0f, at.y);
  // Let go by the Fetter, the next step lets go of a live Gimp into its
  // lock stance (and on to idle without a lock).
  GIMP_setGrabbedBy(g, nullptr);
  EXPECT_TRUE(block(g)->status & ENEMY_ST_PULLED);
  GIMP_pullStep(g);
  EXPECT_FALSE(block(g)->status & (ENEMY_ST_PULLED | ENEMY_ST_HELD));
  EXPECT_FALSE(block(g)->requests & ENEMY_RQ_DIE);
  EXPECT_NE(gimpTable_.states[ENEMY_STATE_HELD], block(g)->state);
  EXPECT_NE(gimpTable_.states[ENEMY_STATE_DYING], block(g)->state);
}

TEST_F(GimpGrab, AHolderThatIsGoneLetsTheGimpGo) {
  BLOCKLIST_setPoisonFree(gameList_->blocks, 1);
  EntityRec* f = fetter("f", {0, 0, 0});
  EntityRec* g = gimp("g", {0, -3, 0});
  ASSERT_TRUE(f && g);
  GIMP_setGrabbedBy(g, f);
  MSG_send(ET_KILL, f);
  upkeep();
  ASSERT_EQ(nullptr, ENTITY_findGlobal("f"));
  GIMP_pullStep(g);
  EXPECT_FALSE(block(g)->status & (ENEMY_ST_PULLED | ENEMY_ST_HELD));
  EXPECT_EQ(nullptr, block(g)->holder.entity);
  BLOCKLIST_setPoisonFree(gameList_->blocks, 0);
}

TEST_F(GimpGrab, AGimpOnlySlidesInItsHurtState) {
  EntityRec* g = gimp("g", {0, 0, 0});
  ASSERT_NE(g, nullptr);
  struct Case {
    int32_t slot;
    bool slides;
  };
  const Case cases[] = {{ENEMY_STATE_IDLE, false}, {ENEMY_STATE_LOCKED, false}, {ENEMY_STATE_HURT, true}};
  for (const Case& c : cases) {
    block(g)->state = gimpTable_.states[c.slot];
    ext(g)->pushSpeed = 0.5f;
    ext(g)->gameFlags |= ENEMY_GF_HURT;
    GIMP_brain(g);
    EXPECT_EQ(c.slides, ext(g)->pushSpeed == 0.5f) << c.slot;
    EXPECT_EQ(c.slides, (ext(g)->gameFlags & ENEMY_GF_HURT) != 0) << c.slot;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
