// Appearance: size, scale, spin and colour from a particle's speed, age and
// size.
#include <gtest/gtest.h>

#include "fx/particles/curve.h"
#include "fx/particles/look.h"
#include "fx/particles/memory.h"
#include "fx/psy_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// A linear curve over 0 .. 1 from `at0` to `at1`, with a constant.
PartFCurve* curve(float at0, float at1, float constant = 0) {
  // Pool memory reads as zero, so the fields not set here, such as the point count, start at 0.
  // The pool owns the curve and nothing frees it singly.
  auto* c = static_cast<PartFCurve*>(PART_memAlloc(sizeof(PartFCurve)));
  c->rangeEnd = 1;
  c->constant = constant;
  // The last argument is the point's index; a point needs its predecessor in the list, so index 0
  // goes in before 1.
  PART_FCurveAddPoint(c, 0, at0, 0, 0);
  PART_FCurveAddPoint(c, 1, at1, 0, 1);
  return c;
}

// Links system, render and sprite by hand, with no library loaded. gtest builds a new fixture for
// each test, so every curve pointer starts null and a test sets just the curves it needs.
class Look : public PartMemUp {
 protected:
  void SetUp() override {
    PartMemUp::SetUp();
    sprite_.width = 4;
    sprite_.height = 8;
    sprite_.fullSpeed = 2;
    render_.type = 2;
    render_.sprite = &sprite_;
    system_.render = &render_;
    system_.baseSize = 1;
    system_.life = 10;
    particle_.size = 1;
  }
  // The colours go in and out through rgba_, while sizes and spin are written into sprite_ and
  // particle_.
  void look() { PART_particleLook(&system_, &particle_, &rgba_[0], &rgba_[1], &rgba_[2], &rgba_[3]); }

  PartSprite sprite_ = {};
  PartRender render_ = {};
  PartSystem system_ = {};
  PartParticle particle_ = {};
  float rgba_[4] = {0.5f, 0.5f, 0.5f, 0.5f};
};

TEST_F(Look, SizeCurvesScaleOneSideAndKeepTheAreaOnTheOther) {
  struct Case {
    uint32_t mode, keepArea;
    VEC3 vel;
    float width, height;
  };
  const Case cases[] = {
      {1, 0, {4, 0, 0}, 4 * 3, 8},        // twice the full-input speed reads the curve at 1
      {1, 0, {1, 0, 0}, 4 * 2, 8},        // half of it at 0.5
      {1, 1, {4, 0, 0}, 4 * 3, 8 / 3.0f},  // keep-area
      {5, 1, {4, 0, 0}, 4 / 3.0f, 8 * 3},  // the other side
      {4, 1, {4, 0, 0}, 4, 8},            // mode 4: factor 1
  };
  // Reads as 1 + 2 * ratio. Speed 4 over fullSpeed 2 is capped at 1 and gives factor 3; speed 1
  // gives ratio 0.5 and factor 2.
  sprite_.size = curve(1, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // look() scales the sides in place, so without this reset the second case would start from
    // width 12.
    sprite_.width = 4;
    sprite_.height = 8;
    sprite_.sizeMode = c.mode;
    sprite_.keepArea = c.keepArea;
    particle_.vel = c.vel;
    look();
    EXPECT_FLOAT_EQ(c.width, sprite_.width);
    EXPECT_FLOAT_EQ(c.height, sprite_.height);
  }
}

TEST_F(Look, AConstantTwoDoublesTheWidthAndHalvesTheHeight) {
  // The factor is 2 at any ratio, so the resting particle will do. Either way the area stays 32: 8
  // * 4 in mode 1, 2 * 16 in mode 5.
  sprite_.size = curve(2, 2);
  sprite_.keepArea = 1;
  for (uint32_t mode : {1u, 5u}) {
    sprite_.width = 4;
    sprite_.height = 8;
    sprite_.sizeMode = mode;
    look();
    EXPECT_FLOAT_EQ(mode == 1 ? 8 : 2, sprite_.width);
    EXPECT_FLOAT_EQ(mode == 1 ? 4 : 16, sprite_.height);
  }
}

// A missing divisor is no input: the curve is read at 0.
TEST_F(Look, AZeroFullSpeedOrBaseSizeGivesTheRatioZero) {
  struct Case {
    uint32_t mode;
    float fullSpeed, baseSize;
  };
  // Tells the outcomes apart: 5 is a read at 0, 7 a read at 1, and a side left unscaled stays 1.
  sprite_.size = curve(5, 7);
  for (const Case& c : {Case{1, 0, 1}, Case{3, 2, 0}, Case{7, 2, 0}}) {
    SCOPED_TRACE(c.mode);
    sprite_.width = sprite_.height = 1;
    sprite_.sizeMode = c.mode;
    sprite_.fullSpeed = c.fullSpeed;
    system_.baseSize = c.baseSize;
    particle_.vel = {1, 0, 0};
    look();
    EXPECT_FLOAT_EQ(5, c.mode < 5 ? sprite_.width : sprite_.height);
  }
}

TEST_F(Look, ScaleCurvesScaleBothSides) {
  // Age 5 of life 10 reads the curve at 0.5, so both sides double.
  sprite_.scale = curve(1, 3);
  sprite_.scaleMode = 2;  // age
  particle_.age = 5;
  look();
  EXPECT_FLOAT_EQ(8, sprite_.width);
  EXPECT_FLOAT_EQ(16, sprite_.height);
  system_.life = -1;  // no age ratio without a life: factor 1
  look();
  // The width was not reset, so 8 is the first call's result left alone; a second doubling would
  // give 16.
  EXPECT_FLOAT_EQ(8, sprite_.width);
}

TEST_F(Look, ColoursComeFromConstantsOrCurvesAndAreCapped) {
  // Each constant differs from its curve's values, so mode 0 can't pass by reading the curve. Red
  // 1.3 is capped to 1 and green -1 to 0; blue at ratio 0.5 is 0.5 + 0.5 * 0.5 = 0.75.
  sprite_.red = curve(1.3f, 1.3f, 0.1f);
  sprite_.green = curve(-1, -1, 0.2f);
  sprite_.blue = curve(0.5f, 1, 0.3f);
  sprite_.alpha = curve(0, 0, 0.4f);
  particle_.vel = {1, 0, 0};  // speed ratio 0.5
  particle_.age = 5;
  struct Case {
    uint32_t mode;
    int32_t life;
    float want[4];
  };
  const Case cases[] = {
      {0, 10, {0.1f, 0.2f, 0.3f, 0.4f}},
      {1, 10, {1, 0, 0.75f, 0}},
      {2, 10, {1, 0, 0.75f, 0}},
      {2, -1, {1, 1, 1, 1}},  // endless life: white
      {3, 10, {1, 0, 1, 0}},  // size ratio 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    sprite_.colourMode = c.mode;
    system_.life = c.life;
    look();
    for (int32_t k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(c.want[k], rgba_[k]) << k;
  }
}

TEST_F(Look, AMissingColourCurveLeavesTheCallersValue) {
  sprite_.colourMode = 1;
  sprite_.red = curve(0.25f, 0.25f);
  look();
  EXPECT_FLOAT_EQ(0.25f, rgba_[0]);
  EXPECT_FLOAT_EQ(0.5f, rgba_[1]);
}

TEST_F(Look, SpinFollowsSpeedAgeOrSize) {
  struct Case {
    uint32_t mode, bySpeed;
    float want;
  };
  // Mode 2 gives 4 * 0.5 = 2 and mode 3 gives 4 * 3 = 12, from the age itself and not its share of
  // life. Mode 4 gives 4 * (1 - 0.25) = 3, or 4 * 0.25 = 1 when bySpeed is 2.
  particle_.baseSpin = 4;
  particle_.vel = {1, 0, 0};  // half the full-input speed
  particle_.age = 3;
  particle_.size = 0.25f;
  const Case cases[] = {
      {2, 0, 2}, {2, 2, 2}, {3, 0, 12}, {3, 2, 12}, {4, 0, 3}, {4, 2, 1}, {4, 1, -1}, {1, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << "/" << c.bySpeed);
    // No computed result here is negative, so -1 afterwards means the spin was not written.
    particle_.spin = -1;
    sprite_.spinMode = c.mode;
    sprite_.spinBySpeed = c.bySpeed;
    look();
    EXPECT_FLOAT_EQ(c.want, particle_.spin);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
