// Nearest points on segments.
#include "shell/core/segment.h"

#include <gtest/gtest.h>

namespace EMBER_TEST_FILE {

namespace {

// The parameter is the point's own, not clamped; the point found is.
TEST(Segment, ClosestPointOnSegment) {
  const VEC3 a = {0, 0, 0}, b = {10, 0, 0};
  struct Case {
    VEC3 p;
    float t;
    VEC3 out;
  };
  const Case cases[] = {{{5, 3, 0}, 0.5f, {5, 0, 0}},     {{-4, 1, 1}, -0.4f, {0, 0, 0}},
                        {{0, 2, 0}, 0.0f, {0, 0, 0}},     {{10, -1, 0}, 1.0f, {10, 0, 0}},
                        {{25, 0, 0}, 2.5f, {10, 0, 0}},   {{2.5f, 0, 7}, 0.25f, {2.5f, 0, 0}}};
  for (const Case& c : cases) {
    VEC3 out = {9, 9, 9};
    EXPECT_FLOAT_EQ(c.t, VEC_closestPointOnSegment(&c.p, &a, &b, &out)) << c.p.x;
    EXPECT_FLOAT_EQ(c.out.x, out.x) << c.p.x;
    EXPECT_EQ(0.0f, out.y);
  }
  // A segment of length 0: its start and 0.
  const VEC3 p = {3, 4, 5};
  VEC3 out;
  EXPECT_EQ(0.0f, VEC_closestPointOnSegment(&p, &b, &b, &out));
  EXPECT_EQ(10.0f, out.x);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
