// The player's weapon code through the game's fx record filled by the
// effects: a sword swing samples "sword_trail_1", the swing's end releases
// it, and its strip is drawn into the "FX" context.
#include <gtest/gtest.h>

#include "fx/hooks/gamehooks.h"
#include "fx/sfx/sfx.h"
#include "fx/sfx/trails.h"
#include "game/player_fixture.h"
#include "render/draw/imm.h"
#include "render/resources/model.h"
#include "render/scene/context.h"
#include "render/scene/mtxlink.h"
#include "world/anim/animator.h"

namespace EMBER_TEST_FILE {

namespace {

class PlayerTrails : public PlayerUp {
 protected:
  void SetUp() override {
    PlayerUp::SetUp();
    if (HasFatalFailure()) return;
    HX_contextInit();
    HX_immInit(16, 0x10000, 0x1000, 0, 0, 0, 64);
    fx_ = HX_contextCreate("FX");
    SFX_trailInit();
    FX_installGameHooks();
    p_ = spawn();
    ASSERT_NE(p_, nullptr);
    ext(p_)->tracked[0].valid = 1;
    trail_ = SFX_findTrail("sword_trail_1");
    ASSERT_NE(trail_, nullptr);
  }
  void TearDown() override {
    SFX_shutdown();
    sfx_trailPoolRelease();
    HX_immShutdown();
    HX_contextShutdown();
    PlayerUp::TearDown();
  }
  // The sword's link: its world matrix is what the trail samples.
  const MTX& bone() {
    const GameTrackedPoint& main = ext(p_)->tracked[0];
    return MODEL_getLink(ext(p_)->model, static_cast<uint32_t>(main.link))->world;
  }
  void endSwing() {
    const int32_t b = ANM_findBone(ext(p_)->model->animator, "COLL:cpBipDorran Sword");
    HitVolumeSet* set = ext(p_)->hitVolumes;
    for (int32_t i = 0; i < set->capacity; i++)
      if (set->volumes[i].bone == b) set->volumes[i].attackVar = -1;
  }
  int32_t fx_ = -1;
  EntityRec* p_ = nullptr;
  SfxTrail* trail_ = nullptr;
};

TEST_F(PlayerTrails, ASwingSamplesTheSwordTrailAndItsEndReleasesIt) {
  for (int32_t frame = 1; frame <= 3; ++frame) {
    PLAYER_updateWeaponTrails(p_);
    EXPECT_EQ(1, g_gameHooks.fx.SFX_trailTestFlag(trail_, SFX_TRAIL_SAMPLING));
    EXPECT_EQ(frame, trail_->count);  // a still bone: one step per sample
  }
  // The sword's blade offsets in the bone's frame.
  VEC3 tip;
  const VEC3 offset = {0, 0, 1.3f};
  MTX_transformPoint(&offset, &bone(), &tip);
  EXPECT_FLOAT_EQ(tip.x, trail_->head->b.x);
  EXPECT_FLOAT_EQ(tip.z, trail_->head->b.z);

  HX_immSwapBuffers();
  SFX_frame();
  ASSERT_EQ(1u, hx_immTemporaryCount(0));
  HX_IMM* strip = hx_immTemporaryBatch(0, 0);
  EXPECT_EQ(fx_, strip->contextId);
  EXPECT_EQ(HX_IMM_TRISTRIP, strip->kind);
  EXPECT_EQ(6u, strip->written);

  endSwing();
  PLAYER_updateWeaponTrails(p_);
  EXPECT_EQ(0, trail_->count);  // the release takes up to 15 of the oldest at a time
  EXPECT_EQ(1, g_gameHooks.fx.SFX_trailTestFlag(trail_, SFX_TRAIL_SAMPLING));
  PLAYER_updateWeaponTrails(p_);
  EXPECT_EQ(0, g_gameHooks.fx.SFX_trailTestFlag(trail_, SFX_TRAIL_SAMPLING));
  HX_immSwapBuffers();
  SFX_frame();
  EXPECT_EQ(0u, hx_immTemporaryCount(0));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
