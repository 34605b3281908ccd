/*
 * Checks how a camera turns its settings into matrices, frustum planes and slot bits, against
 * numbers worked out by hand. The fixture creates the cameras, keeps them in a list and frees them
 * when the test ends. The field of view and clip setters mark the projection as out of date and a
 * later update rebuilds it, so tests look at the flag on both sides of that step. The frustum
 * tests share one camera whose planes and corners are computed in SetUp.
 */
#include "render/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/core/viewport.h"
#include "render/render_fixture.h"
#include "render/resources/surface.h"

namespace EMBER_TEST_FILE {

namespace {

class Cameras : public RenderUp {
 protected:
  void SetUp() override {
    RenderUp::SetUp();
    // A fatal failure in the base SetUp ends that function alone, so it has to be checked before
    // this one goes on.
    if (HasFatalFailure()) return;
    hx_cameraIdReset();
    target_.width = 640;
    target_.height = 480;
  }
  void TearDown() override {
    for (HX_CAMERA* c : cameras_) HX_cameraFree(c);
    RenderUp::TearDown();
  }
  // The default angle is pi/2, so 1/tan(fov/2) is 1 and the expected matrix terms stay simple.
  // Slot 0 gives a camera without a slot. cameras_ owns the result, so a test ends a camera early
  // through drop.
  HX_CAMERA* make(float fov = 1.5707964f, int32_t slot = 0) {
    HX_CAMERA* c = HX_cameraCreate(fov, 0.0f, 1.0f, 100.0f, slot);
    cameras_.push_back(c);
    return c;
  }
  void drop(HX_CAMERA* c) {
    // Off the list first, or TearDown would free it a second time.
    std::erase(cameras_, c);
    HX_cameraFree(c);
  }

  HX_SURFACE target_ = {};  // a 640 x 480 target without device objects
  std::vector<HX_CAMERA*> cameras_;
};

TEST_F(Cameras, CreationDefaults) {
  HX_CAMERA* c = make();
  EXPECT_EQ(HX_CAMERA_PROJECTION_DIRTY, c->flags);
  EXPECT_EQ(-1, c->slotBit);
  EXPECT_EQ(0, c->fogOn);
  EXPECT_EQ(1.0f, c->fogStart);
  EXPECT_EQ(100.0f, c->fogEnd);
  EXPECT_EQ(1, c->clearDepth);
  EXPECT_EQ(1, c->clearColourOn);
  EXPECT_EQ(nullptr, c->target);
  EXPECT_EQ(nullptr, c->viewport);
  EXPECT_EQ(1, MTX_isIdentity(&c->world));
}

struct ProjectionCase {
  const char* name;
  bool viewport;
  int16_t x, y, w, h;
  float m00, m11;
  bool empty;
};
class Projection : public Cameras, public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(Projection, BuiltFromTheClippedViewport) {
  const ProjectionCase& p = GetParam();
  HX_CAMERA* c = make();
  c->target = &target_;
  HX_VIEWPORT* vp = p.viewport ? HX_viewportCreate(0, p.x, p.y, p.w, p.h) : nullptr;
  HX_cameraSetViewport(c, vp);
  HX_cameraSetFov(c, 1.5707964f);
  const MTX* m = HX_cameraGetProjection(c);
  EXPECT_FLOAT_EQ(p.m00, m->m[0][0]);
  EXPECT_FLOAT_EQ(p.m11, m->m[1][1]);
  if (p.empty) {
    EXPECT_TRUE(c->flags & HX_CAMERA_VIEWPORT_EMPTY);
    EXPECT_TRUE(c->flags & HX_CAMERA_PROJECTION_DIRTY);  // rebuilt on every call
    EXPECT_EQ(1, MTX_isIdentity(m));
    // The dirty flag is still set, so the next update writes the identity over this value.
    c->projection.m[0][0] = 5.0f;
    HX_cameraUpdateProjection(c);
    EXPECT_EQ(1.0f, c->projection.m[0][0]);
  } else {
    EXPECT_FALSE(c->flags & (HX_CAMERA_VIEWPORT_EMPTY | HX_CAMERA_PROJECTION_DIRTY));
    EXPECT_FLOAT_EQ(100.0f / 99.0f, m->m[2][2]);
    EXPECT_EQ(1.0f, m->m[2][3]);
    EXPECT_FLOAT_EQ(-100.0f / 99.0f, m->m[3][2]);
    EXPECT_EQ(0.0f, m->m[3][3]);
    EXPECT_EQ(0.0f, m->m[0][1]);
  }
  HX_cameraSetViewport(c, nullptr);
}

// m11 is visible width over visible height. leftCut keeps 320 - 100 = 220 columns beside 240 rows;
// bottomCut starts at row 400 of 480, so 80 rows remain and the ratio is 4. offLeft ends at column
// -100 and offBelow starts at row 500, so nothing is visible and the identity is expected.
INSTANTIATE_TEST_SUITE_P(
    Table, Projection,
    ::testing::Values(ProjectionCase{"whole", false, 0, 0, 0, 0, 1.0f, 1.3333334f, false},
                      ProjectionCase{"leftCut", true, -100, 0, 320, 240, 1.0f, 220.0f / 240.0f, false},
                      ProjectionCase{"bottomCut", true, 0, 400, 320, 240, 1.0f, 320.0f / 80.0f, false},
                      ProjectionCase{"offLeft", true, -400, 0, 300, 100, 1.0f, 1.0f, true},
                      ProjectionCase{"offBelow", true, 0, 500, 100, 100, 1.0f, 1.0f, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cameras, SettingsThatMarkTheProjectionAndThoseThatDoNot) {
  HX_CAMERA* c = make();
  HX_cameraUpdateProjection(c);
  ASSERT_FALSE(c->flags & HX_CAMERA_PROJECTION_DIRTY);
  HX_cameraSetPosition(c, 1, 2, 3);
  HX_cameraFogOn(c);
  EXPECT_FALSE(c->flags & HX_CAMERA_PROJECTION_DIRTY);
  EXPECT_EQ(3.0f, c->world.m[3][2]);
  for (auto set : {+[](HX_CAMERA* k) { HX_cameraSetFov(k, 1.0f); }, +[](HX_CAMERA* k) { HX_cameraSetClipNear(k, 2.0f); },
                   +[](HX_CAMERA* k) { HX_cameraSetClipFar(k, 50.0f); }}) {
    // Clears the flag raised by the setter before, so each setter must raise it by itself.
    HX_cameraUpdateProjection(c);
    set(c);
    EXPECT_TRUE(c->flags & HX_CAMERA_PROJECTION_DIRTY);
  }
  HX_cameraSetClearColor(c, -1.0f, 0.5f, 2.0f);
  EXPECT_EQ(0.0f, c->clearColour[0]);
  EXPECT_EQ(0.5f, c->clearColour[1]);
  EXPECT_EQ(1.0f, c->clearColour[2]);
}

TEST_F(Cameras, ViewportsCountTheirCameras) {
  HX_VIEWPORT* a = HX_viewportCreate(0, 0, 0, 10, 10);
  HX_VIEWPORT* b = HX_viewportCreate(0, 0, 0, 10, 10);
  HX_CAMERA* c = make();
  HX_cameraSetViewport(c, a);
  HX_cameraSetViewport(make(), a);
  EXPECT_EQ(2, a->refCount);
  HX_cameraSetViewport(c, b);
  EXPECT_EQ(1, a->refCount);
  EXPECT_EQ(1, b->refCount);
  drop(c);
  EXPECT_EQ(0, b->refCount);
}

// A slot is two bits wide, so positions run 0, 2 and so on up to 28. With all fifteen taken, a
// further request gets position 0 instead of failing, and two cameras then share those bits.
TEST_F(Cameras, FifteenSlotsThenTheSixteenthSharesSlotZero) {
  std::vector<HX_CAMERA*> slotted;
  for (int i = 0; i < 15; i++) {
    slotted.push_back(make(1.0f, 1));
    EXPECT_EQ(2 * i, slotted.back()->slotBit);
  }
  EXPECT_EQ(0, make(1.0f, 1)->slotBit);
  EXPECT_EQ(-1, make(1.0f, 0)->slotBit);
  drop(slotted[3]);
  EXPECT_EQ(6, make(1.0f, 1)->slotBit);  // the freed slot is taken again
  EXPECT_EQ(3u << 28, hx_cameraMaskBits(slotted[14], 3));
  EXPECT_EQ(1u, hx_cameraMaskBits(slotted[0], 1));
}

// A camera at the origin looking along +Z (identity world matrix).
class Frustum : public Cameras {
 protected:
  void SetUp() override {
    Cameras::SetUp();
    if (HasFatalFailure()) return;
    c_ = make();
    c_->target = &target_;
    HX_cameraUpdateFrustum(c_);
    HX_cameraUpdateFrustumCorners(c_);
  }
  HX_CAMERA* c_ = nullptr;
};

// At z = 50 the frustum reaches 50 to each side and 50 / 1.3333 = 37.5 up and down, so x = 80 and
// y = 60 are outside. Codes combine: at z = 150 the limits are 150 and 112.5, so the last point is
// outside left, top and far, 32 + 1 + 4.
TEST_F(Frustum, OutcodesNamePlanesThePointIsOutsideOf) {
  const struct {
    VEC3 p;
    uint32_t code;
  } cases[] = {{{0, 0, 50}, 0},       {{0, 0, 0.5f}, 8},     {{0, 0, 150}, 4},     {{80, 0, 50}, 16},
               {{-80, 0, 50}, 32},    {{0, 60, 50}, 1},      {{0, -60, 50}, 2},    {{-200, 150, 150}, 32 | 1 | 4}};
  for (const auto& c : cases) EXPECT_EQ(c.code, hx_cameraOutcode(c_, &c.p)) << c.p.x << "," << c.p.y << "," << c.p.z;
}

TEST_F(Frustum, SphereTest) {
  const struct {
    VEC3 centre;
    float r;
    int32_t want;
  } cases[] = {
      {{0, 0, 50}, 1.0f, 1},     // inside
      {{0, 0, 3.0f}, 2.0f, 2},   // the near plane (z = 1) at distance -r: touching counts as intersecting
      {{0, 0, -5}, 2.0f, 0},     // behind the near plane by more than r
      {{200, 0, 50}, 5.0f, 0},   // beyond the right plane
      {{0, 0, 99.5f}, 1.0f, 2},  // across the far plane
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, HX_cameraSphereTest(&c.centre, c.r, c_)) << c.centre.z;
}

TEST_F(Frustum, ACameraOverlapsItselfAndNotOneBehindIt) {
  EXPECT_EQ(1, HX_cameraFrustumsOverlap(c_, c_));
  HX_CAMERA* behind = make();
  behind->target = &target_;
  HX_cameraSetPosition(behind, 0, 0, -1000);
  MTX_rotationXYZ(0.0f, 3.14159265f, 0.0f, &behind->world);
  // Turned by pi, this camera covers z from about -1001 to -1100, far from the 1 to 100 of c_. The
  // position is set after the rotation, so it holds whatever that call leaves in the row.
  behind->world.m[3][2] = -1000.0f;
  HX_cameraUpdateFrustumCorners(behind);
  EXPECT_EQ(0, HX_cameraFrustumsOverlap(c_, behind));
}

TEST_F(Frustum, ProjectPointDividesByZExceptOnTheEyePlane) {
  HX_cameraUpdateView(c_);
  VEC3 out;
  const VEC3 ahead = {2.0f, 3.0f, 9.0f};
  HX_cameraProjectPoint(c_, &ahead, &out);
  const float m22 = 100.0f / 99.0f;
  const float z = (9.0f + 1.0f) * m22 - m22;  // view z plus near, through the projection
  EXPECT_FLOAT_EQ(z, out.z);
  EXPECT_FLOAT_EQ(-2.0f / z, out.x);  // the view mirrors x
  EXPECT_FLOAT_EQ(3.0f * 1.3333334f / z, out.y);
  // At z = 0 the sum above is exactly 0, so x and y come back undivided: -2 and 3 * 1.3333 = 4.
  const VEC3 onEye = {2.0f, 3.0f, 0.0f};
  HX_cameraProjectPoint(c_, &onEye, &out);
  EXPECT_EQ(0.0f, out.z);
  EXPECT_FLOAT_EQ(-2.0f, out.x);
  EXPECT_FLOAT_EQ(4.0f, out.y);
}

TEST_F(Cameras, ASlotlessCameraHasNoMaskBits) {
  HX_CAMERA* c = make(1.0f, 0);
  EXPECT_EQ(0u, hx_cameraMaskBits(c, 3));
  EXPECT_EQ(0u, hx_cameraMaskBits(nullptr, 3));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
