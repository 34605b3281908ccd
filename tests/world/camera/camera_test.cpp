// The camera base: cuts, blends with their cosine ease and reversal, the
// update driven by GCAM_UPDATE, the camera list, and the look-at matrix with
// its inverse.
#include "world/camera/camera.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "world/camera_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// A target with a fixed view, counting its view and attach calls.
struct FixedTarget {
  // Has to stay the first member: the callbacks below get just the address of base and cast it
  // back to the whole FixedTarget.
  CameraTarget base;
  CameraView view;
  int views;
  int attaches;
};

void fixedView(CameraTarget* t, Camera*, CameraView* out) {
  auto* f = reinterpret_cast<FixedTarget*>(t);
  ++f->views;
  *out = f->view;
}

void fixedAttach(CameraTarget* t, Camera*) { ++reinterpret_cast<FixedTarget*>(t)->attaches; }

// Returning by value works because the callbacks find the object from their argument. Take the
// address of base only once the result sits in its final variable.
FixedTarget fixed(VEC3 position, VEC3 lookAt, float fov, float roll) {
  FixedTarget f = {};
  f.base.attach = fixedAttach;
  f.base.view = fixedView;
  f.base.script = -1;
  f.view = {position, lookAt, fov, roll};
  return f;
}

// Takes the dot product of each pair of rows in the upper 3x3 block: 1 for a row with itself, 0
// for two different rows. A mirrored frame passes too, so handedness needs its own check.
bool orthonormal(const MTX& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float d = 0;
      for (int k = 0; k < 3; ++k) d += m.m[i][k] * m.m[j][k];
      if (std::fabs(d - (i == j ? 1.0f : 0.0f)) > 1e-5f) return false;
    }
  return true;
}

MTX filled(float v) {
  MTX m;
  for (auto& row : m.m)
    for (float& x : row) x = v;
  return m;
}

class CameraBase : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    // A failed ASSERT in the base SetUp leaves just that function, so without this check the
    // set-up would run on without its base.
    if (HasFatalFailure()) return;
    // A and B differ in x, field of view and roll but look the same way, so half way between them
    // lie x = 5, fov = 0.75 and roll = 0.1.
    a = fixed({0, 0, 0}, {0, 10, 0}, 0.5f, 0.0f);
    b = fixed({10, 0, 0}, {10, 10, 0}, 1.0f, 0.2f);
    cam = newCamera(&a.base);
    ASSERT_NE(nullptr, cam);
  }

  FixedTarget a, b;
  Camera* cam = nullptr;
};

TEST_F(CameraBase, ThirtyFrameBlendIsHalfWayAtItsMiddle) {
  EXPECT_EQ(0, CAM_update(cam));
  EXPECT_FLOAT_EQ(0.0f, cam->view.position.x);
  CAM_blendTo(cam, &b.base, 30.0f);
  EXPECT_EQ(&b.base, cam->target);
  EXPECT_EQ(&a.base, cam->previous);
  EXPECT_EQ(1, b.attaches);
  EXPECT_FLOAT_EQ(1.0f / 30.0f, cam->blendRate);

  // Fifteen steps of 1/30 bring blend to 0.5, where the cosine ease (1 - cos(pi * 0.5)) / 2 is 0.5
  // as well: x = 0 + 10 * 0.5 = 5.
  for (int i = 0; i < 15; ++i) CAM_update(cam);
  // Both views look along +y: the blended look-at point is one unit ahead.
  EXPECT_EQ(0.5f, cam->blend);
  EXPECT_EQ(5.0f, cam->view.position.x);
  EXPECT_EQ(0.75f, cam->view.fov);
  EXPECT_EQ(0.1f, cam->view.roll);
  EXPECT_NEAR(5.0f, cam->view.lookAt.x, 1e-5f);
  EXPECT_NEAR(1.0f, cam->view.lookAt.y, 1e-5f);
  // The renderer camera follows the blended view.
  MTX expected;
  ASSERT_EQ(0, CAM_lookAt(&cam->view.position, &cam->view.lookAt, cam->view.roll, &expected));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(expected.m[r][c], camtest::g_render->world.m[r][c]);
  EXPECT_FLOAT_EQ(0.75f, camtest::g_render->fov);

  // Thirty steps of the float 1/30 (0.033333335) sum to 1.0000004, past 1:
  // the blend ends on the update that completes its thirty frames.
  int updates = 15;
  // A blendRate of 0 means that no blend is running. The limit of 40 ends the loop even if the
  // rate stays positive.
  while (cam->blendRate > 0.0f && updates < 40) {
    CAM_update(cam);
    ++updates;
  }
  EXPECT_EQ(30, updates);
  EXPECT_EQ(nullptr, cam->previous);
  EXPECT_EQ(0.0f, cam->blend);
  EXPECT_EQ(10.0f, cam->view.position.x);
  EXPECT_EQ(1.0f, camtest::g_render->fov);
}

// Blending back to the previous target swaps the two pointers and attaches nothing, since A is
// still in use. At blend 0.5 the part left, 1 - 0.5, is 0.5 again, so x stays at 5.
TEST_F(CameraBase, TurningBackHalfWayKeepsThePositionWithTheTargetsSwapped) {
  CAM_update(cam);
  CAM_blendTo(cam, &b.base, 30.0f);
  for (int i = 0; i < 15; ++i) CAM_update(cam);
  const int attachesA = a.attaches;
  CAM_blendTo(cam, &a.base, 30.0f);
  EXPECT_EQ(&a.base, cam->target);
  EXPECT_EQ(&b.base, cam->previous);
  EXPECT_EQ(0.5f, cam->blend);
  EXPECT_EQ(attachesA, a.attaches);
  // The next step goes on from the middle towards A.
  CAM_update(cam);
  // Blend is now 0.5 + 1/30 = 0.533, eased to about 0.552, so x is about 10 - 5.52 = 4.48. A blend
  // begun afresh from B would still be near 10.
  EXPECT_GT(cam->view.position.x, 4.0f);
  EXPECT_LT(cam->view.position.x, 5.0f);
}

// Switches that take effect at once or not at all.
struct SwitchCase {
  const char* name;
  bool startWithTarget;
  bool toCurrent;
  float time;
  int attaches;    // of the target switched to
};

class CameraSwitch : public CameraBase, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(CameraSwitch, TakesEffectAtOnceOrNotAtAll) {
  const SwitchCase& s = GetParam();
  if (!s.startWithTarget) cam->target = nullptr;
  FixedTarget* to = s.toCurrent ? &a : &b;
  const int before = to->attaches;
  CAM_blendTo(cam, &to->base, s.time);
  EXPECT_EQ(&to->base, cam->target);
  // The three cases end in the same idle state and differ in the attach count. A time of 0 gives
  // no usable rate 1 / time, so it has to act as a cut.
  EXPECT_EQ(nullptr, cam->previous);
  EXPECT_EQ(0.0f, cam->blendRate);
  EXPECT_EQ(0.0f, cam->blend);
  EXPECT_EQ(s.attaches, to->attaches - before);
}

INSTANTIATE_TEST_SUITE_P(Blends, CameraSwitch,
                         ::testing::Values(SwitchCase{"TimeZeroCuts", true, false, 0.0f, 1},
                                           SwitchCase{"ToTheCurrentTargetDoesNothing", true, true, 30.0f, 0},
                                           SwitchCase{"WithoutATargetTakesItAtOnce", false, false, 30.0f, 1}),
                         [](const ::testing::TestParamInfo<SwitchCase>& i) { return std::string(i.param.name); });

TEST_F(CameraBase, CutToTheCurrentTargetCallsNothing) {
  CAM_cutTo(cam, &a.base);
  EXPECT_EQ(0, a.attaches);
  CAM_blendTo(cam, &b.base, 30.0f);
  // Once the blend to B has begun, A is the previous target and no longer the current one. Cutting
  // to it is therefore a real cut, which drops the blend and attaches A, unlike a reversed blend.
  CAM_cutTo(cam, &a.base);
  EXPECT_EQ(&a.base, cam->target);
  EXPECT_EQ(nullptr, cam->previous);
  EXPECT_EQ(0.0f, cam->blendRate);
  EXPECT_EQ(1, a.attaches);
}

TEST_F(CameraBase, ForgottenTargetsLeaveEveryCamera) {
  // B is now going to be the target of two cameras, so forgetting it has to reach both, while A
  // stays as cam's previous target.
  Camera* other = newCamera(&b.base);
  CAM_blendTo(cam, &b.base, 30.0f);
  CAM_forgetTarget(&b.base);
  EXPECT_EQ(nullptr, cam->target);
  EXPECT_EQ(&a.base, cam->previous);
  EXPECT_EQ(nullptr, other->target);
  // A camera without a target does nothing in its update.
  const MTX before = camtest::g_render->world;
  const int views = a.views;
  EXPECT_EQ(0, CAM_update(other));
  EXPECT_EQ(views, a.views);
  EXPECT_EQ(0, std::memcmp(&before, &camtest::g_render->world, sizeof before));
}

// Whoever keeps targets elsewhere hears of each forgotten one.
std::vector<CameraTarget*> g_forgotten;

TEST_F(CameraBase, TheForgetHookHearsOfEveryForgottenTarget) {
  // The list sits at namespace scope because the hook captures nothing. It outlives the test, so
  // it has to be emptied first.
  g_forgotten.clear();
  CAM_setForgetHook([](CameraTarget* t) { g_forgotten.push_back(t); });
  CAM_forgetTarget(&b.base);
  CAM_forgetTarget(nullptr);
  CAM_forgetTarget(&a.base);
  // Taking the hook away keeps it from running in later tests. The null target and the last call
  // add nothing, which leaves B, then A.
  CAM_setForgetHook(nullptr);
  CAM_forgetTarget(&b.base);
  EXPECT_EQ(g_forgotten, (std::vector<CameraTarget*>{&b.base, &a.base}));
}

TEST_F(CameraBase, ViewWithoutDirectionKeepsTheRendererMatrix) {
  // A row of unit length cannot hold a 2, so a 2 still in the matrix shows that no new frame was
  // written over it.
  camtest::g_render->world = filled(2.0f);
  a.view.lookAt = a.view.position;
  // No matrix can be built from this view, yet outside a blend the update returns 0 and still
  // passes on the field of view.
  EXPECT_EQ(0, CAM_update(cam));
  EXPECT_EQ(2.0f, camtest::g_render->world.m[1][1]);
  EXPECT_FLOAT_EQ(0.5f, camtest::g_render->fov);
  // During a blend the whole update stops.
  CAM_blendTo(cam, &b.base, 30.0f);
  EXPECT_EQ(-1, CAM_update(cam));
  EXPECT_EQ(2.0f, camtest::g_render->world.m[1][1]);
  // The camera's matrix copy was still taken.
  EXPECT_EQ(2.0f, cam->matrix.m[1][1]);
}

TEST_F(CameraBase, CamerasListNewestFirstAndUpdateOnTheMessage) {
  EXPECT_EQ(cam, CAM_getList());
  ASSERT_NE(nullptr, MSG_find(GCAM_UPDATE));
  HX_CAMERA* projection = CAM_defaultProjection();
  ASSERT_NE(nullptr, projection);
  EXPECT_FLOAT_EQ(CAM_DEFAULT_FOV, projection->fov);
  EXPECT_EQ(1.0f, projection->clipNear);
  EXPECT_EQ(1000.0f, projection->clipFar);
  EXPECT_EQ(-1, projection->slotBit);

  Camera* second = newCamera(&b.base);
  EXPECT_EQ(second, CAM_getList());
  EXPECT_EQ(cam, second->next);
  EXPECT_EQ(projection, CAM_defaultProjection());

  // The renderer reaches the current camera and its renderer camera.
  EXPECT_EQ(second, HX_getHooks()->cameraList());
  EXPECT_EQ(camtest::g_render, HX_getHooks()->cameraRenderCamera(second));

  // One message updates both cameras, and neither target had been asked for its view before, so
  // each count is exactly 1.
  MSG_send(GCAM_UPDATE);
  EXPECT_EQ(1, a.views);
  EXPECT_EQ(1, b.views);

  CAM_freeAll();
  EXPECT_EQ(nullptr, CAM_getList());
  EXPECT_EQ(nullptr, CAM_defaultProjection());
  EXPECT_EQ(nullptr, MSG_find(GCAM_UPDATE));
  EXPECT_EQ(nullptr, HX_getHooks()->cameraList());
}

// ---- The look-at matrix ------------------------------------------------------

struct LookAtCase {
  const char* name;
  VEC3 position, lookAt;
  float roll;
};

class LookAt : public ::testing::TestWithParam<LookAtCase> {};

TEST_P(LookAt, GivesAnOrthonormalFrameAlongTheView) {
  const LookAtCase& c = GetParam();
  MTX m = filled(9.0f);
  ASSERT_EQ(0, CAM_lookAt(&c.position, &c.lookAt, c.roll, &m));
  EXPECT_TRUE(orthonormal(m));
  VEC3 d = {c.lookAt.x - c.position.x, c.lookAt.y - c.position.y, c.lookAt.z - c.position.z};
  VEC_normalize(&d, &d);
  EXPECT_NEAR(d.x, m.m[2][0], 1e-6f);
  EXPECT_NEAR(d.y, m.m[2][1], 1e-6f);
  EXPECT_NEAR(d.z, m.m[2][2], 1e-6f);
  EXPECT_EQ(c.position.x, m.m[3][0]);
  EXPECT_EQ(c.position.y, m.m[3][1]);
  EXPECT_EQ(c.position.z, m.m[3][2]);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(0.0f, m.m[r][3]);
  EXPECT_EQ(1.0f, m.m[3][3]);
  // A right-handed frame: row 1 = row 2 x row 0.
  const VEC3 x = {m.m[0][0], m.m[0][1], m.m[0][2]}, z = {m.m[2][0], m.m[2][1], m.m[2][2]};
  VEC3 y;
  // In the Ahead case z = (0, 1, 0) and x = (-1, 0, 0) give y = (0, 0, 1).
  VEC_cross(&y, &z, &x);
  EXPECT_NEAR(y.x, m.m[1][0], 1e-6f);
  EXPECT_NEAR(y.y, m.m[1][1], 1e-6f);
  EXPECT_NEAR(y.z, m.m[1][2], 1e-6f);
}

// The two vertical views run along the world's z axis, from which up is taken. The cross product
// of view and up is zero there, so the frame needs another reference axis.
INSTANTIATE_TEST_SUITE_P(
    Views, LookAt,
    ::testing::Values(LookAtCase{"Ahead", {0, 0, 3}, {0, 5, 3}, 0.0f},
                      LookAtCase{"Rolled", {1, 2, 3}, {4, -2, 1}, 0.7f},
                      LookAtCase{"StraightUp", {1, 1, 1}, {1, 1, 9}, 0.0f},
                      LookAtCase{"StraightDownRolled", {1, 1, 9}, {1, 1, 1}, 0.4f}),
    [](const ::testing::TestParamInfo<LookAtCase>& i) { return std::string(i.param.name); });

TEST(LookAtFrame, UpIsTheWorldsZAndLevelViewsHaveNoTilt) {
  const VEC3 p = {0, 0, 3}, at = {0, 5, 3};
  MTX m;
  ASSERT_EQ(0, CAM_lookAt(&p, &at, 0.0f, &m));
  // Row 2 is the view direction +y and row 1 is +z, so row 0 = row 1 x row 2 = (-1, 0, 0), which
  // points to the viewer's left.
  EXPECT_FLOAT_EQ(-1.0f, m.m[0][0]);
  EXPECT_FLOAT_EQ(1.0f, m.m[1][2]);
  EXPECT_FLOAT_EQ(1.0f, m.m[2][1]);
}

TEST(LookAtFrame, LookAtPointOnThePositionFailsAndWritesNothing) {
  const VEC3 p = {1, 2, 3};
  MTX m = filled(7.0f);
  EXPECT_EQ(-1, CAM_lookAt(&p, &p, 0.0f, &m));
  const VEC3 near = {1.0f, 2.0f, 3.0f + 1e-8f};
  EXPECT_EQ(-1, CAM_lookAt(&p, &near, 0.0f, &m));
  const MTX seven = filled(7.0f);
  EXPECT_EQ(0, std::memcmp(&m, &seven, sizeof m));
}

struct RollCase {
  float roll;
  float expected;
};

class MatrixToLookAt : public ::testing::TestWithParam<RollCase> {};

TEST_P(MatrixToLookAt, GivesTheRollWithoutItsSign) {
  // The view runs along (3, 6, -1), of length 6.78, so the look-at point read back has x near 3 +
  // 3 / 6.78 = 3.44 and not 6: the matrix does not hold the distance.
  const VEC3 p = {3, -2, 1}, at = {6, 4, 0};
  MTX m;
  ASSERT_EQ(0, CAM_lookAt(&p, &at, GetParam().roll, &m));
  VEC3 position, lookAt;
  float roll = -9.0f;
  EXPECT_EQ(0, CAM_matrixToLookAt(&m, &position, &lookAt, &roll));
  EXPECT_NEAR(GetParam().expected, roll, 2e-4f);
  EXPECT_EQ(3.0f, position.x);
  EXPECT_EQ(-2.0f, position.y);
  // The look-at point is one unit along the view.
  EXPECT_NEAR(1.0f, VEC_distance(&position, &lookAt), 1e-6f);
  EXPECT_NEAR(m.m[2][0], lookAt.x - position.x, 1e-6f);
}

// Rolls of 0.3 and -0.3 both read back as 0.3, so a negative roll does not survive the round trip;
// 3.0 lies below pi and comes back unchanged.
INSTANTIATE_TEST_SUITE_P(Rolls, MatrixToLookAt,
                         ::testing::Values(RollCase{0.3f, 0.3f}, RollCase{-0.3f, 0.3f}, RollCase{0.0f, 0.0f},
                                           RollCase{3.0f, 3.0f}));

TEST(MatrixToLookAtFrame, LookingStraightUpReadsNoRoll) {
  const VEC3 p = {0, 0, 0}, at = {0, 0, 5};
  MTX m;
  ASSERT_EQ(0, CAM_lookAt(&p, &at, 0.5f, &m));
  VEC3 position, lookAt;
  float roll = -9.0f;
  EXPECT_EQ(0, CAM_matrixToLookAt(&m, &position, &lookAt, &roll));
  // A vertical view has no level direction to measure a roll against, so the 0.5 is lost. The
  // starting value -9 shows that 0 was really written.
  EXPECT_EQ(0.0f, roll);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
