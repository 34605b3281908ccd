// Gauges: the bar's and the radial gauge's points for fills and angles, the
// tip, the matrix, the colour of corner 0 and segment counts the game wrote
// out of range.
#include "ui/objects/gauge.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/objects/objects_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using UiGauge = UiObjects;

// Compares within a small tolerance, since ring points come from sines and cosines; `what` names
// the point in a failure.
void gaugeNear(const uiobj::Vertex& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(x, v.x, 1e-3f) << what;
  EXPECT_NEAR(y, v.y, 1e-3f) << what;
  EXPECT_NEAR(z, v.z, 1e-3f) << what;
}

TEST_F(UiGauge, ABarFillsFromItsStartCorner) {
  struct Case {
    float fill, end;
  };
  // The end is x + width * fill: 10 + 100 * 0.5 = 60. An empty bar still draws all its points,
  // with both ends at x = 10.
  const Case cases[] = {{0.0f, 10.0f}, {0.5f, 60.0f}, {1.0f, 110.0f}};
  for (const Case& c : cases) {
    UiObject* o = make("bar_");
    UiBarData* d = UI_createBar(o, 4, 10, 20, 100, 8, c.fill, 0.5f, 0.25f, 1, 1, 3);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(12, o->type);
    const std::vector<uiobj::Batch> b = drawn(o);
    ASSERT_EQ(1u, b.size()) << c.fill;
    EXPECT_EQ(HX_IMM_TRISTRIP, b[0].kind);
    // 4 segments have 5 edges, each a top and a bottom point, so the last edge is at 8 and 9.
    ASSERT_EQ(10u, b[0].v.size());
    gaugeNear(b[0].v[0], 10, 20, 3, "first top");
    gaugeNear(b[0].v[1], 10, 28, 3, "first bottom");
    gaugeNear(b[0].v[8], c.end, 20, 3, "last top");
    gaugeNear(b[0].v[9], c.end, 28, 3, "last bottom");
    const float colour[4] = {0.5f, 0.25f, 1, 1};
    for (const uiobj::Vertex& v : b[0].v) EXPECT_EQ(uiobj::packed(colour), v.colour);
    drop(o);
  }
}

TEST_F(UiGauge, AFullRingClosesAndTheTipFollowsTheFill) {
  UiObject* o = make("ring");
  UiRadialBarData* d = UI_createRadialBar(o, 0, 360, 8, 10, 20, 1, 1, 1, 1, 1, 0, nullptr);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(10, o->type);
  std::vector<uiobj::Batch> b = drawn(o);
  ASSERT_EQ(1u, b.size());
  // 8 segments give 9 edges of an inner and an outer point. The last edge repeats the first, which
  // closes the ring.
  ASSERT_EQ(18u, b[0].v.size());
  gaugeNear(b[0].v[0], 0, 10, 0, "first inner");
  gaugeNear(b[0].v[1], 0, 20, 0, "first outer");
  gaugeNear(b[0].v[16], 0, 10, 0, "last inner");
  gaugeNear(b[0].v[17], 0, 20, 0, "last outer");
  EXPECT_NEAR(0.0f, d->tip.x, 1e-3f);
  // The tip lies midway between the radii, (10 + 20) / 2 = 15, on the last edge.
  EXPECT_NEAR(15.0f, d->tip.y, 1e-3f);
  // A quarter: the last edge lies at 90 degrees, (-sin, cos) x radius.
  d->fill = 0.25f;
  // Points and tip are worked out anew at each draw, so a changed field shows only after one.
  b = drawn(o);
  gaugeNear(b[0].v[16], -10, 0, 0, "quarter inner");
  EXPECT_NEAR(-15.0f, d->tip.x, 1e-3f);
  EXPECT_NEAR(0.0f, d->tip.y, 1e-3f);
  // The matrix moves every point.
  MTX m;
  MTX_translation(320, 240, 5, &m);
  d->matrix = m;
  b = drawn(o);
  // (0, 10, 0) moved by (320, 240, 5). The tip goes through the matrix too: -15 + 320 = 305.
  gaugeNear(b[0].v[0], 320, 250, 5, "moved first inner");
  EXPECT_NEAR(305.0f, d->tip.x, 1e-3f);
}

// The count is the game's to write: every draw keeps the points inside the
// 64-point buffer and never divides by zero.
TEST_F(UiGauge, SegmentCountsOutOfRangeAreHeldToOneToThirtyOne) {
  struct Case {
    int32_t segments;
    size_t vertices;
  };
  // The count is 2 * (segments + 1): 31 fills the buffer with 64, 40 is held to 31, and 0 and -3
  // become 1, giving 4.
  const Case cases[] = {{40, 64}, {31, 64}, {0, 4}, {-3, 4}, {1, 4}};
  for (const Case& c : cases) {
    UiObject* ring = make("ring");
    UiRadialBarData* r = UI_createRadialBar(ring, 0, 180, 4, 10, 20, 1, 1, 1, 1, 1, 0, nullptr);
    // Written after creation, so the limit has to be applied by the draw.
    r->segments = c.segments;
    std::vector<uiobj::Batch> b = drawn(ring);
    ASSERT_EQ(1u, b.size()) << c.segments;
    EXPECT_EQ(c.vertices, b[0].v.size()) << c.segments;
    for (const uiobj::Vertex& v : b[0].v) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << c.segments;
    // The second to last point is the inner one of the last edge. The sweep is spread over the
    // held count, so the ring reaches 180 degrees, (0, -10), whatever was asked for.
    gaugeNear(b[0].v[c.vertices - 2], 0, -10, 0, "half ring ends at 180 degrees");
    UiObject* bar = make("bar_");
    UiBarData* d = UI_createBar(bar, 4, 0, 0, 100, 8, 1, 1, 1, 1, 1, 0);
    d->segments = c.segments;
    b = drawn(bar);
    EXPECT_EQ(c.vertices, b[0].v.size()) << c.segments;
    gaugeNear(b[0].v[c.vertices - 2], 100, 0, 0, "bar end");
    drop(ring);
    drop(bar);
  }
}

TEST_F(UiGauge, TheDepthFlagAndPriorityReachTheBatch) {
  UiObject* o = make("bar_");
  UI_createBar(o, 2, 0, 0, 10, 10, 1, 1, 1, 1, 1, 0);
  // Both are set after the bar was made, and the draw takes them from the object; the priority
  // becomes the batch's key.
  UI_setObjectDepthTest(o, 0);
  UI_setObjectPriority(o, 77);
  const std::vector<uiobj::Batch> b = drawn(o);
  EXPECT_EQ(0, b[0].zTest);
  EXPECT_EQ(77, b[0].key);
  EXPECT_EQ(8, b[0].blend);
  EXPECT_EQ(1, b[0].stageOp);
  EXPECT_EQ(nullptr, b[0].texture);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
