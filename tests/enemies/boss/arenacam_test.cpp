// The arena camera over a fake game camera: framing without bosses, the
// outer circle, the kinds' adjustments, easing and the cut.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/boss_fixture.h"
#include "enemies/boss/registry.h"
#include "render/scene/camera.h"
#include "world/camera/camera.h"

namespace EMBER_TEST_FILE {

namespace {

HX_CAMERA g_acCamera;

void acAdjust(EntityRec*, VEC3* offset, float* fov, float* blend) {
  *offset = {0.0f, 5.0f, -3.0f};
  *fov = 1.0f;
  *blend = 0.5f;
}
void acPitch(EntityRec*, EntityRec*, float, float, float, float* pitch) { *pitch = 0.3f; }

class BossArenaCam : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    if (HasFatalFailure()) return;
    g_acCamera = HX_CAMERA();
    MTX_identity(&g_acCamera.world);
    g_acCamera.fov = 0.5f;
    GameFrontHooks front = g_gameHooks.front;
    front.GCAM_getRenderCamera = []() -> HX_CAMERA* { return &g_acCamera; };
    GAME_setFrontHooks(&front);
  }
  bool compute(VEC3* dir, VEC3* pos, float* pitch, float blend = 0.2f) {
    return BOSS_arenaCamCompute(dir, pos, pitch, &blend) == 1;
  }
};

TEST_F(BossArenaCam, WithoutABossListedItFramesThePlayerAgainstTheArenaCentre) {
  VEC3 dir, pos;
  float pitch;
  EXPECT_FALSE(compute(&dir, &pos, &pitch));
  ASSERT_NE(player({0, -10, 0}), nullptr);
  BOSS_setArenaCentre(0, 0, 0);
  ASSERT_TRUE(compute(&dir, &pos, &pitch));
  EXPECT_NEAR(dir.x, 0.0f, 1e-6f);
  EXPECT_NEAR(dir.y, 1.0f, 1e-6f);
  // The offset in the camera's axes; at least 1.0 above the player.
  EXPECT_NEAR(pos.x, 0.0f, 1e-5f);
  EXPECT_NEAR(pos.y, -7.75f, 1e-5f);
  EXPECT_NEAR(pos.z, 1.0f, 1e-5f);
  EXPECT_NEAR(pitch, -0.10472f, 1e-6f);
  EXPECT_FLOAT_EQ(g_acCamera.fov, 0.5f);
}

TEST_F(BossArenaCam, APlayerFarBeyondTheOuterRadiusPutsTheCameraOnTheCircleRaisedBeyondTheGain) {
  struct Case {
    float y;
    bool onCircle;
  };
  for (const Case& c : {Case{-60.0f, true}, Case{-25.0f, false}}) {
    SCOPED_TRACE(c.y);
    EntityRec* p = player({0, c.y, 0});
    ASSERT_NE(p, nullptr);
    VEC3 dir, pos;
    float pitch;
    ASSERT_TRUE(compute(&dir, &pos, &pitch));
    const float r0 = -(c.y + 2.25f);
    const float t = (r0 - 20.0f) / 9.5f;
    EXPECT_NEAR(std::fabs(pos.y), c.onCircle ? 29.5f : r0, 1e-4f);
    EXPECT_NEAR(pos.z, 1.0f + 0.5f * t, 1e-4f);
    EXPECT_NEAR(pitch, -0.10472f + 0.401426f * t, 1e-5f);
    if (c.onCircle) {
      EXPECT_GT(pos.z - 1.0f, 0.5f);
    }
    killAll();
  }
}

TEST_F(BossArenaCam, TheKindsRegisteredAdjustmentsChangeOffsetFieldOfViewBlendAndPitch) {
  BOSS_setArenaCamCallbacks(acAdjust, acPitch);
  ASSERT_NE(player({0, -10, 0}), nullptr);
  EntityRec* diemos = boss("d", {0, 5, 0});
  ASSERT_NE(diemos, nullptr);
  bd(diemos)->identity = BOSS_ID_DIEMOS;
  BOSS_addActive(diemos);
  VEC3 dir, pos;
  float pitch;
  ASSERT_TRUE(compute(&dir, &pos, &pitch));
  EXPECT_NEAR(pos.y, -5.0f, 1e-5f);
  EXPECT_FLOAT_EQ(BOSS_arenaCamSettings()->fov, 1.0f);
  // The field of view moves by blend 0.5 x 60 x 1/30: all the way.
  EXPECT_NEAR(g_acCamera.fov, 1.0f, 1e-6f);
  EXPECT_NEAR(pitch, -0.10472f, 1e-6f);
  // A Phobos-type boss first in the list sets the pitch.
  EntityRec* phobos = boss("p", {0, 8, 0});
  ASSERT_NE(phobos, nullptr);
  bd(phobos)->identity = BOSS_ID_PHOBOS;
  BOSS_removeActive(diemos);
  BOSS_addActive(phobos);
  ASSERT_TRUE(compute(&dir, &pos, &pitch));
  EXPECT_FLOAT_EQ(pitch, 0.3f);
}

TEST_F(BossArenaCam, YawPitchAndPositionEaseAtTheirRates) {
  ASSERT_NE(player({-10, 0, 0}), nullptr);
  BOSS_setArenaCentre(0, 0, 0);
  VEC3 dir, pos;
  float pitch;
  ASSERT_TRUE(compute(&dir, &pos, &pitch));
  ArenaCamState* st = BOSS_arenaCamState();
  st->position = {0, 0, 0};
  st->pitch = 0.0f;
  BOSS_arenaCamUpdate();
  // One frame at 1/30 s: k = 0.2 x 60 / 30 = 0.4, kp = 0.025 x 2 = 0.05.
  EXPECT_NEAR(st->position.x, pos.x * 0.4f, 1e-5f);
  EXPECT_NEAR(st->position.y, pos.y * 0.4f, 1e-5f);
  EXPECT_NEAR(st->position.z, pos.z * 0.4f, 1e-5f);
  EXPECT_NEAR(st->pitch, pitch * 0.05f, 1e-6f);
  // From facing -y (yaw pi) toward +x (yaw 3 pi / 2): 40% of the quarter turn.
  const float yaw = 3.14159265f + 0.4f * 1.5707963f;
  const VEC3 last = BOSS_arenaCamSettings()->lastDir;
  EXPECT_NEAR(last.x, -std::sin(yaw), 1e-5f);
  EXPECT_NEAR(last.y, std::cos(yaw), 1e-5f);
  EXPECT_NEAR(g_acCamera.world.m[3][0], st->position.x, 1e-6f);
}

TEST_F(BossArenaCam, CutToArenaCamPlacesTheCameraAtOnce) {
  ASSERT_NE(player({-10, 0, 0}), nullptr);
  VEC3 dir, pos;
  float pitch;
  ASSERT_TRUE(compute(&dir, &pos, &pitch));
  const int32_t handle = SE_findCommand("boss.cutToArenaCam");
  ASSERT_GE(handle, 0);
  SE_getCommand(handle)->func(nullptr, 0);
  const MTX& m = g_acCamera.world;
  EXPECT_NEAR(m.m[3][0], pos.x, 1e-6f);
  EXPECT_NEAR(m.m[3][1], pos.y, 1e-6f);
  EXPECT_NEAR(m.m[3][2], pos.z, 1e-6f);
  // The side row stays horizontal (up x direction); the view row is the
  // direction pitched.
  EXPECT_NEAR(m.m[0][0], -dir.y, 1e-6f);
  EXPECT_NEAR(m.m[0][1], dir.x, 1e-6f);
  EXPECT_NEAR(m.m[2][0] * dir.x + m.m[2][1] * dir.y, std::cos(pitch), 1e-5f);
  EXPECT_NEAR(std::fabs(m.m[2][2]), std::fabs(std::sin(pitch)), 1e-5f);
  EXPECT_EQ(BOSS_arenaCamState()->position.x, pos.x);
  EXPECT_EQ(BOSS_arenaCamState()->pitch, pitch);
  EXPECT_EQ(BOSS_arenaCamSettings()->lastDir.x, dir.x);
}

// Eased or cut, the arena camera's matrix is the frame the game camera's
// look-at gives for the same eye and view row: a turn, not a mirror (a
// mirrored camera shows the arena flipped and its frustum culls every
// figure in front of it).
TEST_F(BossArenaCam, EasedOrCutTheCameraIsTheLookAtFrameOfItsViewNeverAMirror) {
  struct Case {
    const char* what;
    VEC3 player;
    bool cut;
  };
  for (const Case& c : {Case{"toward +y, cut", {0, -10, 0}, true}, Case{"toward +x, cut", {-10, 0, 0}, true},
                        Case{"toward -x -y, cut", {6, 8, 0}, true}, Case{"toward +y, eased", {0, -10, 0}, false},
                        Case{"toward +x, eased", {-10, 0, 0}, false}}) {
    SCOPED_TRACE(c.what);
    BOSS_arenaCamReset();
    BOSS_setArenaCentre(0, 0, 0);
    ASSERT_NE(player(c.player), nullptr);
    if (c.cut) {
      BOSS_arenaCamCut();
    } else {
      for (int i = 0; i < 3; ++i) BOSS_arenaCamUpdate();
    }
    const MTX& m = g_acCamera.world;
    const VEC3 eye = {m.m[3][0], m.m[3][1], m.m[3][2]};
    const VEC3 ahead = {eye.x + m.m[2][0], eye.y + m.m[2][1], eye.z + m.m[2][2]};
    MTX look;
    ASSERT_EQ(CAM_lookAt(&eye, &ahead, 0.0f, &look), 0);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.m[r][k], look.m[r][k], 1e-5f) << "row " << r << " column " << k;
    killAll();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
