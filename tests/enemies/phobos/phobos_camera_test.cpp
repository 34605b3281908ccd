// The arena camera's Phobos adjustment: the field of view by distance,
// player state and override, and the pitch by the lift and override
// inside the arena limit.
#include <gtest/gtest.h>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/registry.h"
#include "enemies/phobos/phobos_fixture.h"
#include "render/scene/camera.h"

namespace EMBER_TEST_FILE {

namespace {

// At namespace scope because the camera hook below is a lambda without captures, which can name
// this object but not a fixture member.
HX_CAMERA g_phobosCamera;

class PhobosCamera : public PhobosUp {
 protected:
  void SetUp() override {
    PhobosUp::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on in a half-built world.
    if (HasFatalFailure()) return;
    // The object outlives each test; the reset keeps one test's field of view out of the next.
    g_phobosCamera = HX_CAMERA();
    g_gameHooks.front.GCAM_getRenderCamera = []() -> HX_CAMERA* { return &g_phobosCamera; };
    player_ = player({0, 0, 0});
    ASSERT_NE(player_, nullptr);
  }
  EntityRec* player_ = nullptr;
};

// Radians per degree: the cases are written in degrees, the camera answers in radians (45 degrees
// is about 0.7854).
constexpr float kDeg = 0.017453292f;

TEST_F(PhobosCamera, TheFieldOfViewFollowsDistanceStateAndOverride) {
  struct Case {
    float distance2;
    int32_t state;
    float fovOverride;
    float degrees;
    int32_t special;
  };
  // Without an override the angle is distance2 / 300 + 44, held within 44 to 45: 150 gives 44.5,
  // 900 stays at 45 and -5 at 44. States 12 and 13 give 45 even at 150. A non-zero override beats
  // both, yet the special-state flag still follows the state, as in the row with 13 and 38.
  const Case cases[] = {
      {0.0f, 0, 0.0f, 44.0f, 0},    {150.0f, 0, 0.0f, 44.5f, 0},  {300.0f, 0, 0.0f, 45.0f, 0},
      {900.0f, 0, 0.0f, 45.0f, 0},  {-5.0f, 0, 0.0f, 44.0f, 0},   {150.0f, 12, 0.0f, 45.0f, 1},
      {150.0f, 13, 0.0f, 45.0f, 1}, {150.0f, 13, 38.0f, 38.0f, 1}, {150.0f, 0, 40.0f, 40.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance2 << " state " << c.state << " override " << c.fovOverride);
    ext(player_)->state = c.state;
    PHOBOS_globals()->cameraFovOverride = c.fovOverride;
    float pitch = 0.1f;
    PHOBOS_cameraAdjust(nullptr, player_, c.distance2, 1.0f, 5.0f, &pitch);
    EXPECT_NEAR(HX_cameraGetFov(&g_phobosCamera), c.degrees * kDeg, 1e-5f);
    EXPECT_EQ(PHOBOS_globals()->playerInSpecialState, c.special);
  }
}

TEST_F(PhobosCamera, ThePitchTakesTheLiftOrTheOverrideInsideTheLimit) {
  struct Case {
    // Measured against the limit of 5.0f passed in the call, so 6.0f is the one row outside it.
    float horizontal;
    float distance2;
    int32_t state;
    float lift;
    float pitchOverride;
    float in;
    float out;
  };
  // With a lift of 0.2 the target pitch is -0.2, and the result is the lower of that and the
  // incoming pitch: 0.1 drops to -0.2, -0.5 stays. An override of 0 means none. The limit is
  // stronger than the override: in the last row 0.4 is set and the pitch still keeps its 0.1.
  const Case cases[] = {
      {1.0f, 10.0f, 0, 0.2f, 0.0f, 0.1f, -0.2f},   // lifted
      {1.0f, 10.0f, 0, 0.2f, 0.0f, -0.5f, -0.5f},  // already lower
      {1.0f, 10.0f, 0, 0.2f, 0.0f, 0.3f, 0.3f},    // at or above 0.2: kept
      {1.0f, 40.0f, 0, 0.2f, 0.0f, 0.1f, 0.0f},    // far: 0
      {1.0f, 10.0f, 12, 0.2f, 0.0f, 0.1f, 0.0f},   // special state: 0
      {1.0f, 10.0f, 0, 0.0f, 0.0f, 0.1f, 0.0f},    // no lift: 0
      {1.0f, 10.0f, 0, 0.2f, 0.4f, 0.1f, 0.4f},    // the override
      {6.0f, 10.0f, 0, 0.2f, 0.4f, 0.1f, 0.1f},    // beyond the limit: kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "h " << c.horizontal << " d " << c.distance2 << " state " << c.state << " lift "
                                    << c.lift << " override " << c.pitchOverride << " in " << c.in);
    // Each row writes every input again, because the player and the module record are shared by
    // the whole loop and a value left over from the row before would decide the result.
    ext(player_)->state = c.state;
    PHOBOS_globals()->cameraLift = c.lift;
    PHOBOS_globals()->cameraPitchOverride = c.pitchOverride;
    float pitch = c.in;
    PHOBOS_cameraAdjust(nullptr, player_, c.distance2, c.horizontal, 5.0f, &pitch);
    EXPECT_FLOAT_EQ(pitch, c.out);
  }
}

TEST_F(PhobosCamera, TheClassSetUpGivesTheArenaCameraTheAdjustment) {
  // A Phobos active and the player away: the arena camera sets the view by
  // the squared distance between them.
  BOSS_setArenaCentre(0, 0, 0);
  // Ten units apart makes a squared distance of 100 and an angle of about 44.33 degrees, which
  // lies between the two ends, so the clamp cannot hide a wrong distance.
  EntityRec* e = phobos(1, {0, 10, 0});
  ASSERT_NE(e, nullptr);
  BOSS_addActive(e);
  ASSERT_EQ(BOSS_activeAt(0), e);
  VEC3 a, b;
  ASSERT_TRUE(BOSS_position(e, &a));
  ASSERT_TRUE(BOSS_position(player_, &b));
  // Taken from the positions the framework reports, not from the places passed at creation, so the
  // expected angle holds even if the two differ.
  const float d = (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
  VEC3 dir, pos;
  float pitch = 0.0f, blend = 0.1f;
  ASSERT_EQ(1, BOSS_arenaCamCompute(&dir, &pos, &pitch, &blend));
  EXPECT_NEAR(HX_cameraGetFov(&g_phobosCamera), (d / 300.0f + 44.0f) * kDeg, 1e-4f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
