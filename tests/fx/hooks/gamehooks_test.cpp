// The effects' slots of the game's fx record.
#include <gtest/gtest.h>

#include "fx/hooks/gamehooks.h"
#include "fx/particles/records.h"
#include "fx/psy_fixture.h"
#include "world/collision/shapeset.h"
#include "game/hooks/hooks.h"

namespace EMBER_TEST_FILE {

namespace {

class FxHooks : public PsyUp {
 protected:
  void TearDown() override {
    GAME_clearHooks();
    PsyUp::TearDown();
  }
};

TEST_F(FxHooks, TheRecordReachesTheParticleGroupsAndKeepsOtherSlots) {
  // Static so that the lambda below can name it without a capture; only a captureless lambda
  // converts to the plain function pointer the slot holds.
  static int gone = 0;
  gone = 0;
  GameUiHooks ui = {};
  ui.UI_gotoScreen = [](const char*) -> void* { return &gone; };
  // Set before the effects install theirs, so the check after the install shows that filling the
  // fx slots leaves the ui slots alone.
  GAME_setUiHooks(&ui);
  FX_installGameHooks();
  EXPECT_EQ(&gone, g_gameHooks.ui.UI_gotoScreen("x"));

  *PART_groupList() = load(psyOneGroup("Spawn", {psySystem("s", 2)}));
  const GameFxHooks& fx = g_gameHooks.fx;
  void* group = fx.PART_findGroup("spawn");
  ASSERT_EQ(*PART_groupList(), group);
  MTX m = {};
  EXPECT_EQ(group, fx.PART_addRefMatrix(group, &m));
  fx.PART_setGroupStatus(group, 1);
  int32_t status = 0;
  EXPECT_EQ(1, fx.PART_getGroupStatusById(0, &status));
  EXPECT_EQ(1, status);
  // Taking away the group's only matrix also drops its status from 1 to 0, with no status call in
  // between.
  fx.PART_removeRefMatrix(&m);
  EXPECT_EQ(1, fx.PART_getGroupStatusById(0, &status));
  EXPECT_EQ(0, status);
  fx.PART_pause(1);
  EXPECT_EQ(1, PART_isPaused());
  fx.PART_pause(0);

  const VEC3 in = {3, 0, 4};
  VEC3 out = {};
  // The slot returns the length from before scaling: sqrt(9 + 0 + 16) = 5, so z becomes 4 / 5 =
  // 0.8.
  EXPECT_FLOAT_EQ(5.0f, fx.VEC_normalize(&in, &out));
  EXPECT_FLOAT_EQ(0.8f, out.z);
}

// A boss's slots: a collider on its hit volume and a pull toward its bone,
// both taken back by the boss before it goes.
TEST_F(FxHooks, CollidersAndEntityLinksGoThroughTheRecordAndComeBack) {
  FX_installGameHooks();
  *PART_groupList() = load(psyOneGroup("Spawn", {psySystem("s", 2)}));
  PartSystem* s = (*PART_groupList())->systems;
  const GameFxHooks& fx = g_gameHooks.fx;
  // A group's collider list is its first system's.
  EXPECT_EQ(s, fx.PART_groupColliders(*PART_groupList()));
  EXPECT_EQ(nullptr, fx.PART_groupColliders(nullptr));
  CollShape shape = {};
  COLL_volumeInit(&shape.volume, COLL_SPHERE);
  // The collider keeps the address of the shape's volume, not a copy, so the shape has to outlive
  // it or be removed first.
  fx.PART_addCollider(s, &shape, 1, 3, 0.5f, 0);
  ASSERT_NE(nullptr, s->colliders);
  EXPECT_EQ(&shape.volume, s->colliders->volume);
  EXPECT_EQ(1u, s->colliders->kill);
  EXPECT_EQ(3, s->colliders->period);
  EXPECT_FLOAT_EQ(0.5f, s->colliders->lookAhead);
  // Set by hand because no particles are simulated here; the slot only has to read it back.
  s->colliders->hit = 1;
  EXPECT_EQ(1, fx.PART_getColliderHits(s, &shape));
  EXPECT_EQ(1, fx.PART_removeCollider(s, &shape));
  EXPECT_EQ(0, fx.PART_getColliderHits(s, &shape));

  VEC3 bone = {1, 2, 3};
  fx.PART_setEntityLink(s, &bone, 0.005f, 10, 0, 0, 1, 0.3f);
  ASSERT_NE(nullptr, s->force);
  EXPECT_EQ(&bone, s->force->attract->target);
  EXPECT_EQ(1u, s->force->attract->kill);
  EXPECT_FLOAT_EQ(0.3f, s->force->attract->killRadius);
  // Clearing empties the target but leaves the force and its attract record in place, which the
  // next check reads through.
  EXPECT_EQ(1, fx.PART_clearEntityLink(s, &bone));
  EXPECT_EQ(nullptr, s->force->attract->target);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
