// The effects' slots of the game's fx record.
#include <gtest/gtest.h>

#include "fx/hooks/gamehooks.h"
#include "fx/psy_fixture.h"
#include "game/hooks/hooks.h"

namespace {

class FxHooks : public PsyUp {
 protected:
  void TearDown() override {
    GAME_clearHooks();
    PsyUp::TearDown();
  }
};

TEST_F(FxHooks, TheRecordReachesTheParticleGroupsAndKeepsOtherSlots) {
  static int trails = 0;
  GameFxHooks fake = {};
  fake.SFX_findTrail = [](const char*) -> void* { return &trails; };
  GAME_setFxHooks(&fake);
  FX_installGameHooks();
  EXPECT_EQ(&trails, g_gameHooks.fx.SFX_findTrail("x"));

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
  fx.PART_removeRefMatrix(&m);
  EXPECT_EQ(1, fx.PART_getGroupStatusById(0, &status));
  EXPECT_EQ(0, status);
  fx.PART_pause(1);
  EXPECT_EQ(1, PART_isPaused());
  fx.PART_pause(0);

  const VEC3 in = {3, 0, 4};
  VEC3 out = {};
  EXPECT_FLOAT_EQ(5.0f, fx.VEC_normalize(&in, &out));
  EXPECT_FLOAT_EQ(0.8f, out.z);
}

}  // namespace
