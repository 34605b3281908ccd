// The particle maths kit: whole-degree sine, the random generator, rounding
// and curves.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/particles/curve.h"
#include "fx/particles/maths.h"
#include "fx/psy_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using PartMaths = PartMemUp;

TEST_F(PartMaths, SineRoundsToTheNearestWholeDegree) {
  struct Case {
    float angle;
    int32_t degrees;
    float expected;
  };
  const Case cases[] = {
      {359.6f, 1, 0.0f},                              // entry 360
      {-0.4f, 1, 0.0f},                               // wraps to 359.6
      {0.5f, 1, std::sin(0.017453292f)},              // rounds up to 1 degree
      {0.49f, 1, 0.0f},                               //
      {90.0f, 1, 1.0f},                               //
      {-90.0f, 1, -1.0f},                             //
      {725.0f, 1, std::sin(5 * 0.017453292f)},        // two turns and 5 degrees
      {3.1415927f / 2.0f, 0, 1.0f},                   // radians
      {NAN, 1, 0.0f},                                 // not a number: entry 0
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.expected, PART_sin(c.angle, c.degrees)) << c.angle;
  // Far outside a turn the reduction still ends.
  EXPECT_LE(std::fabs(PART_sin(1.0e30f, 1)), 1.0f);
  EXPECT_FLOAT_EQ(1.0f, PART_cos(0.0f, 1));
  EXPECT_NEAR(0.0f, PART_cos(90.0f, 1), 1e-6f);
  EXPECT_NEAR(-1.0f, PART_cos(3.1415927f, 0), 1e-6f);
}

// The generator as it is described: a ring of 17 words seeded from 87, two
// indices walking down from 0 and 10, 300 steps thrown away.
TEST_F(PartMaths, RandomWordsFollowTheLaggedGenerator) {
  auto rotl = [](uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
  uint32_t ring[17];
  ring[0] = 87;
  for (int k = 0; k < 16; ++k) ring[k + 1] = rotl(ring[k], 5) + 97;
  int i = 0, j = 10;
  auto next = [&]() {
    const uint32_t x = rotl(ring[i], 3) + rotl(ring[j], 5);
    ring[i] = x;
    i = (i + 16) % 17;
    j = (j + 16) % 17;
    return x;
  };
  for (int k = 0; k < 300; ++k) next();
  for (int k = 0; k < 20; ++k) EXPECT_EQ(next(), PART_randomWord()) << k;
  // Every draw is one step.
  const uint32_t w = next();
  EXPECT_FLOAT_EQ(static_cast<float>(w) * 2.3283064e-10f, PART_random01());
  EXPECT_FLOAT_EQ(2.0f + static_cast<float>(next()) * (4.0f * 2.3283064e-10f), PART_randomRange(2.0f, 6.0f));
  for (int k = 0; k < 1000; ++k) {
    ASSERT_EQ(3, PART_randomInt(3, 3));
    const int32_t b = PART_randomInt(0, 1);
    ASSERT_TRUE(b == 0 || b == 1);
    const float u = PART_random01();
    ASSERT_TRUE(u >= 0.0f && u <= 1.0f);
  }
}

TEST_F(PartMaths, RoundToIntTruncatesTowardZeroFirst) {
  const std::pair<float, int32_t> cases[] = {{2.5f, 3}, {2.49f, 2}, {-2.5f, -2}, {-2.6f, -2}, {0.0f, 0}, {7.0f, 7}};
  for (auto [x, expected] : cases) EXPECT_EQ(expected, PART_roundToInt(x)) << x;
}

TEST_F(PartMaths, BasisTablesAreWeightsThatSumToOne) {
  for (int32_t k = 0; k < PART_BASIS_ROWS; ++k) {
    const float* b = PART_bsplineRow(k);
    const float* c = PART_catmullRomRow(k);
    EXPECT_NEAR(1.0f, b[0] + b[1] + b[2] + b[3], 1e-5f) << k;
    EXPECT_NEAR(1.0f, c[0] + c[1] + c[2] + c[3], 1e-5f) << k;
  }
  // Catmull-Rom runs from P1 at t = 0 to P2 at t = 1.
  EXPECT_FLOAT_EQ(1.0f, PART_catmullRomRow(0)[1]);
  EXPECT_FLOAT_EQ(1.0f, PART_catmullRomRow(64)[2]);
  EXPECT_NEAR(4.0f * 0.1666666f, PART_bsplineRow(0)[1], 1e-7f);
}

class PartCurves : public PartMemUp {
 protected:
  PartFCurve* curve(uint32_t type, float rangeEnd, std::initializer_list<std::array<float, 3>> points) {
    auto* c = static_cast<PartFCurve*>(PART_memAlloc(sizeof(PartFCurve)));
    c->type = type;
    c->rangeEnd = rangeEnd;
    int32_t index = 0;
    for (const auto& p : points) EXPECT_EQ(1, PART_FCurveAddPoint(c, p[0], p[1], p[2], index++));
    return c;
  }
  std::pair<float, float> eval(const PartFCurve* c, float x) {
    float v1 = -100.0f, v2 = -100.0f;
    PART_FCurveEval(c, 0, x, &v1, &v2);
    return {v1, v2};
  }
};

// Inputs outside the range read the nearest end: callers cap their inputs
// at 1 whatever the range end.
TEST_F(PartCurves, LinearCurveInterpolatesAndClampsItsInput) {
  const PartFCurve* c = curve(PART_CURVE_LINEAR, 10.0f, {{0, 1, 10}, {10, 3, 30}});
  const std::tuple<float, float, float> cases[] = {
      {5.0f, 2.0f, 20.0f}, {0.0f, 1.0f, 10.0f}, {10.0f, 3.0f, 30.0f}, {10.5f, 3.0f, 30.0f}, {-1.0f, 1.0f, 10.0f},
      {2.5f, 1.5f, 15.0f}};
  for (auto [x, v1, v2] : cases) {
    const auto got = eval(c, x);
    EXPECT_FLOAT_EQ(v1, got.first) << x;
    EXPECT_FLOAT_EQ(v2, got.second) << x;
  }
  // The linear flag set: left alone.
  float v1 = 7.0f, v2 = 8.0f;
  PART_FCurveEval(c, 1, 5.0f, &v1, &v2);
  EXPECT_EQ(7.0f, v1);
  EXPECT_EQ(8.0f, v2);
}

TEST_F(PartCurves, LinearCurveWithAGapBeforeItsFirstKeyLeavesTheOutputs) {
  const PartFCurve* c = curve(PART_CURVE_LINEAR, 10.0f, {{2, 1, 0}, {10, 3, 0}});
  EXPECT_FLOAT_EQ(-100.0f, eval(c, 1.0f).first);
}

TEST_F(PartCurves, CatmullRomCurveHitsItsKeys) {
  const PartFCurve* c = curve(PART_CURVE_CATMULLROM, 1.0f, {{0, 0.5f, 1}, {0.25f, 2, 0}, {0.5f, 1, 4}, {1, 0, 2}});
  for (const auto& [x, v1, v2] : {std::array<float, 3>{0, 0.5f, 1}, {0.25f, 2, 0}, {0.5f, 1, 4}, {1, 0, 2}}) {
    const auto got = eval(c, x);
    EXPECT_NEAR(v1, got.first, 1e-5f) << x;
    EXPECT_NEAR(v2, got.second, 1e-5f) << x;
  }
  // Between keys the values lie between the neighbours' (a gentle curve).
  const float mid = eval(c, 0.375f).first;
  EXPECT_GT(mid, 1.0f);
  EXPECT_LT(mid, 2.2f);
}

TEST_F(PartCurves, DecreasingKeysLeaveTheOutputsOffTheSteps) {
  const PartFCurve* c = curve(PART_CURVE_CATMULLROM, 1.0f, {{1, 1, 1}, {0.5f, 2, 2}, {0, 3, 3}});
  EXPECT_FLOAT_EQ(-100.0f, eval(c, 0.3f).first);
  EXPECT_NEAR(1.0f, eval(c, 1.0f).first, 1e-6f);  // exactly the first step's key
}

TEST_F(PartCurves, BSplineStartsAndEndsAtItsEndPoints) {
  const PartFCurve* c = curve(PART_CURVE_BSPLINE, 1.0f, {{0, 1, 0}, {0.5f, 5, 0}, {1, 2, 0}});
  EXPECT_NEAR(1.0f, eval(c, 0.0f).first, 1e-4f);
  EXPECT_NEAR(2.0f, eval(c, 0.999f).first, 1e-2f);
  const float mid = eval(c, 0.5f).first;
  EXPECT_GT(mid, 2.0f);
  EXPECT_LT(mid, 5.0f);
}

TEST_F(PartCurves, PointsJoinAfterTheirPredecessor) {
  auto* c = static_cast<PartFCurve*>(PART_memAlloc(sizeof(PartFCurve)));
  ASSERT_EQ(1, PART_FCurveAddPoint(c, 0, 0, 0, 0));
  ASSERT_EQ(1, PART_FCurveAddPoint(c, 2, 0, 0, 1));
  ASSERT_EQ(1, PART_FCurveAddPoint(c, 1, 0, 0, 1));  // between: the one behind moves up
  std::vector<std::pair<float, int32_t>> got;
  for (const PartCurvePoint* p : psytest::listOf(c->first)) got.push_back({p->x, p->index});
  EXPECT_EQ((std::vector<std::pair<float, int32_t>>{{0, 0}, {1, 1}, {2, 2}}), got);
  EXPECT_EQ(3, c->count);
  EXPECT_EQ(c->first->next, c->first->next->next->prev);
}

// Indices come from files: the extremes neither overflow nor link wrongly.
TEST_F(PartCurves, ExtremeIndicesWrapWithoutOverflow) {
  auto* c = static_cast<PartFCurve*>(PART_memAlloc(sizeof(PartFCurve)));
  ASSERT_EQ(1, PART_FCurveAddPoint(c, 0, 0, 0, INT32_MAX));
  ASSERT_EQ(1, PART_FCurveAddPoint(c, 1, 0, 0, INT32_MIN));  // no predecessor: the only point
  ASSERT_EQ(1, PART_FCurveAddPoint(c, 2, 0, 0, INT32_MIN + 1));
  ASSERT_EQ(1, PART_FCurveAddPoint(c, 3, 0, 0, INT32_MIN + 1));  // between: the one behind moves up
  std::vector<int32_t> got;
  for (const PartCurvePoint* p : psytest::listOf(c->first)) got.push_back(p->index);
  EXPECT_EQ((std::vector<int32_t>{INT32_MIN, INT32_MIN + 1, INT32_MIN + 2}), got);
}

// Points stored 0, 2, 1: point 2 finds no predecessor and becomes the only
// point; point 1's walk then meets the end of the list before the count.
TEST_F(PartCurves, APointOutOfOrderIsABrokenFile) {
  auto* c = static_cast<PartFCurve*>(PART_memAlloc(sizeof(PartFCurve)));
  ASSERT_EQ(1, PART_FCurveAddPoint(c, 0, 0, 0, 0));
  ASSERT_EQ(1, PART_FCurveAddPoint(c, 2, 0, 0, 2));
  ASSERT_EQ(2, c->first->index);
  ASSERT_EQ(nullptr, c->first->next);
  EXPECT_EXIT(PART_FCurveAddPoint(c, 1, 0, 0, 1), testing::ExitedWithCode(1),
              "PARTICLE: fail in PART_FCurveAddPoint,\nPARTICLE: almost certainly a bad file format thing");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
