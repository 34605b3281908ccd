// TCB key tracks: curves built from padded keys, the segment search with its
// ease, and the tables a file's first use builds.
#include <cmath>
#include <vector>

#include "world/anim/tcb.h"
#include "world/anim_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::key;

TcbKey vkey(float t, float x, float y, float z, AnimTcbParams p = AnimTcbParams{}) {
  TcbKey k = {};
  k.time = t;
  k.v[0] = x;
  k.v[1] = y;
  k.v[2] = z;
  k.params = p;
  return k;
}

TcbKey qkey(float t, QUAT q, AnimTcbParams p = AnimTcbParams{}) {
  TcbKey k = {};
  k.time = t;
  k.v[0] = q.x;
  k.v[1] = q.y;
  k.v[2] = q.z;
  k.v[3] = q.w;
  k.params = p;
  return k;
}

// Two real keys padded as the table build pads them: copies of the end keys
// one step outside.
std::vector<TcbKey> padded(TcbKey a, TcbKey b, float step) {
  TcbKey front = a, back = b;
  front.time -= step;
  back.time += step;
  return {front, a, b, back};
}

struct Vec {
  std::vector<uint8_t> storage;
  const TcbVecCurve* curve;
  explicit Vec(const std::vector<TcbKey>& keys) : storage(TCB_vectorBytes(static_cast<int32_t>(keys.size()) - 2)) {
    uint8_t* end = TCB_buildVector(static_cast<int32_t>(keys.size()), keys.data(), storage.data());
    EXPECT_EQ(end, storage.data() + storage.size());
    curve = reinterpret_cast<const TcbVecCurve*>(storage.data());
  }
  VEC3 at(float t) const {
    VEC3 v;
    TCB_evalVector(curve, t, &v);
    return v;
  }
};

TEST(Tcb, TwoKeysGiveOneSegmentWithTangentsAlongIt) {
  Vec c(padded(vkey(0, 1, 1, 1), vkey(10, 5, 3, 1), 11));
  ASSERT_EQ(c.curve->segmentCount, 1);
  const TcbVecSegment& s = c.curve->segments[0];
  // D = (4, 2, 0): both tangents are multiples of it.
  EXPECT_FLOAT_EQ(s.c1[0], 2 * s.c1[1]);
  EXPECT_FLOAT_EQ(s.c1[2], 0);
  EXPECT_GT(s.c1[0], 0);
  const float d2x = s.c1[0] + 2 * s.c2[0] + 3 * s.c3[0], d2y = s.c1[1] + 2 * s.c2[1] + 3 * s.c3[1];
  EXPECT_NEAR(d2x, 2 * d2y, 1e-5);
  EXPECT_GT(d2x, 0);
  // Every point lies on the line between the keys.
  for (float t : {1.f, 3.f, 5.f, 9.f}) {
    const VEC3 v = c.at(t);
    EXPECT_NEAR(v.x - 1, 2 * (v.y - 1), 1e-5) << t;
    EXPECT_FLOAT_EQ(v.z, 1);
  }
  EXPECT_EQ(c.curve->arcLength[0], 0);
  EXPECT_NEAR(c.curve->totalLength, std::sqrt(20.0f), 1e-4);
}

TEST(Tcb, TensionOneGivesTheSmoothstep) {
  const AnimTcbParams tight = {1, 0, 0, 0, 0};
  Vec c(padded(vkey(0, 0, 0, 0, tight), vkey(10, 10, -20, 5, tight), 11));
  for (float u : {0.f, 0.1f, 0.25f, 0.5f, 0.8f, 1.f}) {
    const float s = u * u * (3 - 2 * u);
    const VEC3 v = c.at(10 * u);
    EXPECT_NEAR(v.x, 10 * s, 1e-4) << u;
    EXPECT_NEAR(v.y, -20 * s, 1e-4) << u;
    EXPECT_NEAR(v.z, 5 * s, 1e-4) << u;
  }
  // 5-point quadrature is exact for the smoothstep's speed.
  EXPECT_NEAR(c.curve->totalLength, std::sqrt(525.0f), 1e-3);
}

TEST(Tcb, Ease) {
  struct Case {
    float e1, e2, u, s;
  } cases[] = {
      {0, 0, 0.3f, 0.3f},          {0, 0, 0.9f, 0.9f},
      {0.5f, 0.5f, 0.2f, 0.08f},   {0.5f, 0.5f, 0.4f, 0.32f},
      {0.5f, 0.5f, 0.5f, 0.5f},    {0.5f, 0.5f, 0.9f, 0.98f},
      {1, 1, 0.2f, 0.08f},         // divided by their sum: 0.5 and 0.5
      {0.25f, 0, 0.1f, 0.0228571f}, // u^2 m / e1 with m = 1 / 1.75
      {0.25f, 0, 0.5f, 0.4285714f}, // m (2u - e1)
      {0, 0.25f, 0.9f, 0.9771429f}, // 1 - (1 - u)^2 m / e2
  };
  for (const Case& c : cases) EXPECT_NEAR(TCB_ease(c.u, c.e1, c.e2), c.s, 1e-5) << c.e1 << " " << c.e2 << " " << c.u;
}

TEST(Tcb, SegmentSearchAndEndValues) {
  const AnimTcbParams eased = {0, 0, 0, 0.5f, 0.5f};
  std::vector<TcbKey> keys = {vkey(-5, 0, 0, 0), vkey(0, 0, 0, 0, eased), vkey(10, 10, 0, 0, eased),
                              vkey(20, 30, 0, 0, eased), vkey(25, 30, 0, 0)};
  Vec c(keys);
  ASSERT_EQ(c.curve->segmentCount, 2);
  struct Case {
    float t;
    int32_t segment;
    float s;
  } cases[] = {{-3, 0, 0}, {0, 0, 0}, {2.5f, 0, 0.125f}, {10, 1, 0}, {12, 1, 0.08f}, {20, 1, 1}, {99, 1, 1},
               {NAN, 1, 1}};
  for (const Case& k : cases) {
    int32_t seg = -1;
    float s = -1;
    TCB_findSegment(c.curve, k.t, &seg, &s);
    EXPECT_EQ(seg, k.segment) << k.t;
    EXPECT_NEAR(s, k.s, 1e-5) << k.t;
  }
  EXPECT_FLOAT_EQ(c.at(-100).x, 0);
  EXPECT_FLOAT_EQ(c.at(100).x, 30);
  EXPECT_FLOAT_EQ(c.at(10).x, 10);
  EXPECT_EQ(c.curve->arcLength[2], c.curve->totalLength);
  EXPECT_GT(c.curve->arcLength[2], c.curve->arcLength[1]);
}

TEST(Tcb, RotationTurnsTheShortWay) {
  QUAT a, b;
  QUAT_identity(&a);
  QUAT_fromAxisAngle(&b, 1.5707964f, 0, 0, 1);
  QUAT_negate(&b);  // the same rotation, on the far side of a
  std::vector<TcbKey> keys = padded(qkey(0, a), qkey(10, b), 0.1f);
  std::vector<uint8_t> storage(TCB_rotationBytes(2));
  TCB_buildRotation(4, keys.data(), storage.data());
  const TcbRotCurve* c = reinterpret_cast<const TcbRotCurve*>(storage.data());
  ASSERT_EQ(c->segmentCount, 1);
  EXPECT_GT(QUAT_dot(&c->segments[0].q1, &c->segments[0].q2), 0);
  for (float u : {0.f, 0.25f, 0.5f, 0.75f, 1.f}) {
    QUAT q;
    TCB_evalRotation(c, 10 * u, &q);
    QUAT_normalise(&q);
    // A turn about z that grows from 0 to 90 degrees, never past them.
    float ax, ay, az;
    QUAT_toEuler(&q, &ax, &ay, &az);
    EXPECT_NEAR(ax, 0, 1e-4);
    EXPECT_NEAR(ay, 0, 1e-4);
    EXPECT_GE(az, -1e-4) << u;
    EXPECT_LE(az, 1.5707964f + 1e-4) << u;
    if (u == 0.5f) {
      EXPECT_NEAR(az, 0.7853982f, 0.05);
    }
  }
  QUAT end;
  TCB_evalRotation(c, 50, &end);
  EXPECT_NEAR(std::fabs(QUAT_dot(&end, &b)), 1, 1e-5);
}

TEST(Tcb, TooFewKeysAreFatal) {
  std::vector<TcbKey> keys = {vkey(0, 0, 0, 0), vkey(1, 0, 0, 0), vkey(2, 0, 0, 0)};
  std::vector<uint8_t> storage(256);
  EXPECT_EXIT(TCB_buildVector(3, keys.data(), storage.data()), testing::ExitedWithCode(1), "numKeys < 4 \\(3\\)");
  EXPECT_EXIT(TCB_buildRotation(2, keys.data(), storage.data()), testing::ExitedWithCode(1), "numKeys < 4 \\(2\\)");
}

// ---- Tables of a file -------------------------------------------------------

TEST_F(AnimTest, FirstUseBuildsTheTablesOfTheTcbBones) {
  AnwAnim a = animtest::chain(3, 20);
  a.bones[1].posFormat = 1;
  a.bones[1].pos = {key(0, 0), key(10, 10), key(20, 0)};
  a.bones[2].rotFormat = 1;
  QUAT q;
  QUAT_fromAxisAngle(&q, 1.0f, 1, 0, 0);
  a.bones[2].rot = {key(0, 0, 0, 0, 1), key(20, q.x, q.y, q.z, q.w)};
  write("tcb.ANI", a);
  AnimCacheEntry* e = ANM_cacheAcquire("tcb.ANI", 0);
  ASSERT_NE(e, nullptr) << ANM_lastRefusal();
  ASSERT_NE(e->tcb[TCB_POSITION], nullptr);
  ASSERT_NE(e->tcb[TCB_ROTATION], nullptr);
  EXPECT_EQ(e->tcb[TCB_SCALE], nullptr);  // no bone uses it

  const TcbBoneEntry* pos = e->tcb[TCB_POSITION];
  EXPECT_EQ(pos[0].curve, nullptr);
  EXPECT_EQ(pos[2].curve, nullptr);
  EXPECT_EQ(pos[1].keyCount, 5);
  EXPECT_EQ(pos[1].keys, nullptr);  // the padded keys are gone after the build
  EXPECT_EQ(static_cast<const void*>(pos[1].curve), static_cast<const void*>(pos + 3));
  const TcbVecCurve* curve = static_cast<const TcbVecCurve*>(pos[1].curve);
  ASSERT_EQ(curve->segmentCount, 2);
  // Padding: a step of (length + 1) / (k - 1) in front, past length + 1 behind.
  VEC3 v;
  TCB_evalVector(curve, 10, &v);
  EXPECT_FLOAT_EQ(v.x, 10);
  TCB_evalVector(curve, 5, &v);
  EXPECT_GT(v.x, 5);  // a spline through 0, 10, 0 bulges above the chord
  TCB_evalVector(curve, 20, &v);
  EXPECT_FLOAT_EQ(v.x, 0);

  const TcbRotCurve* rot = static_cast<const TcbRotCurve*>(e->tcb[TCB_ROTATION][2].curve);
  ASSERT_NE(rot, nullptr);
  EXPECT_EQ(e->tcb[TCB_ROTATION][2].keyCount, 4);
  QUAT r;
  TCB_evalRotation(rot, 20, &r);
  EXPECT_NEAR(QUAT_dot(&r, &q), 1, 1e-5);
  ANM_cacheDrop(e->hash);
}

TEST_F(AnimTest, OneKeyTcbTrackIsFatalAtFirstUse) {
  AnwAnim a = animtest::chain(2);
  a.bones[1].posFormat = 1;  // one key
  write("one.ANI", a);
  EXPECT_EXIT(ANM_cacheAcquire("one.ANI", 0), testing::ExitedWithCode(1), "numKeys < 4 \\(3\\)");
  // A linear-only node never builds the table.
  AnimCacheEntry* e = ANM_cacheAcquire("one.ANI", ANM_NODE_LINEAR_ONLY);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->tcb[TCB_POSITION], nullptr);
  EXPECT_EQ(e->header->posFormat[1], 0);
  ANM_cacheDrop(e->hash);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
