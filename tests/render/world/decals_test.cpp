/*
 * Tests decals from the request to the removal: finding the surface under a projected box,
 * clipping its triangles, fading, and keeping within the memory budget. Most tests use the
 * fixture's floors for something to hit, down for a request and build to turn it into a decal at
 * once; others call the geometry helpers directly or fill the decal list by hand. hx_procDecals
 * drives the same work frame by frame from the game clock, which setNow sets. The helpers write
 * triangles to the shared hx_decalOutput, whose count a test resets before each clip.
 */
#include "render/world/decals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "render/core/frameclock.h"
#include "render/device/options.h"
#include "render/world_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Distinct, aligned, non-null addresses that are only stored and compared, never followed.
HX_TEXTURE* fakeTexture(uintptr_t n) { return reinterpret_cast<HX_TEXTURE*>(n * 16); }

int g_callbacks = 0;
void countCallback(HX_DECAL*) { g_callbacks++; }

class Decals : public WorldUp {
 protected:
  void SetUp() override {
    WorldUp::SetUp();
    if (HasFatalFailure()) return;
    // Nothing is zeroed here, so hx_worldInitLists has to run before any other call on the lists.
    lists_.reset(new HX_WORLD_LISTS);
    hx_worldInitLists(lists_.get());
    hx_worldSetDecalBudget(lists_.get(), 0x19000);
    HX_setDecalsEnabled(1);
    setNow(1000);
  }
  void TearDown() override {
    hx_worldFreeLists(lists_.get());
    lists_.reset();
    WorldUp::TearDown();
  }
  static void setNow(uint32_t ms) { HX_FRAMECLOCK.clocks[HX_CLOCK_GAME].ms = ms; }

  // Flat floors of two triangles over -10 .. 10 in x and z, one object each,
  // at the heights given; their surface entries are made.
  HX_MODEL* floors(const std::vector<float>& heights, const std::string& name = "floors") {
    HxdDesc d = cubes({});
    for (float y : heights) {
      HxdObject o;
      // The index order 0, 2, 1 makes the first triangle face up: (0, 0, 20) x (20, 0, 0) = (0,
      // 400, 0). The second is wound the same way.
      o.levels = {{SMD_meshBatch("crate", {{-10, y, -10}, {10, y, -10}, {-10, y, 10}, {10, y, 10}}, {0, 2, 1, 1, 2, 3})}};
      // A box of some thickness, so that a ray can cross its faces.
      o.levels[0][0].box = SMD_box(-10, y - 0.5f, -10, 10, y + 0.5f, 10);
      d.objects.push_back(o);
    }
    writeHxd(name, d);
    HX_MODEL* m = loadSync(name);
    hx_decalBuildSurface(lists_.get(), m);
    return m;
  }
  // A request straight down from (x, 5, z), 2 x 2, fades 0.5 and 0.5.
  static HX_DECAL_DESC down(float x = 0, float z = 0) {
    HX_DECAL_DESC d{};
    MTX_identity(&d.matrix);
    d.matrix.m[1][1] = 0;
    d.matrix.m[1][2] = 1;  // y axis along +z
    d.matrix.m[2][1] = -1;
    d.matrix.m[2][2] = 0;  // projected downwards
    d.matrix.m[3][0] = x;
    d.matrix.m[3][1] = 5;
    d.matrix.m[3][2] = z;
    d.width = d.height = 2;
    d.nearFade = d.farFade = 0.5f;
    // The ray runs from y = 5 to y = -5, so a floor at height h is hit (5 - h) / 10 of the way
    // along.
    d.rayLength = 10;
    d.texture = fakeTexture(1);
    d.start = 1000;
    d.deadline = 2000;
    d.life = 5000;
    d.fadeRate = 1;
    return d;
  }
  // Queues the request and builds it at once.
  void build(const HX_DECAL_DESC& d, uint32_t now = 1000) {
    ASSERT_EQ(1, hx_worldAddDecalRequest(lists_.get(), &d));
    // The planes are refreshed before building, which reads them to find what the request's box
    // touches. The new request is the last in the queue, hence the index.
    hx_decalRefreshPlanes(lists_.get());
    hx_decalBuild(lists_.get(), lists_->requestCount - 1, now);
  }
  HX_WORLD_LISTS& L() { return *lists_; }
  std::unique_ptr<HX_WORLD_LISTS> lists_;
};

TEST_F(Decals, ASegmentHitsABoxOnlyThroughAFace) {
  float corners[8][3], planes[6][4];
  MTX m;
  MTX_identity(&m);
  // The arguments after the matrix are depth, width and height; the box starts at the matrix
  // origin and extends along its z axis.
  hx_decalBoxCorners(corners, &m, 2, 2, 2);  // x and y in -1 .. 1, z in 0 .. 2
  hx_decalBoxPlanes(planes, corners);
  struct Case {
    VEC3 start, end;
    int hits;
  } cases[] = {
      {{0, 0, -5}, {0, 0, 5}, 1},     // through two faces
      {{0, 0, 0.5f}, {0, 0, 1.5f}, 0},  // wholly inside
      {{0, 0, 1}, {0, 0, 5}, 1},      // from inside out
      {{5, 0, -5}, {5, 0, 5}, 0},     // beside it
      {{-5, 5, 1}, {5, 5, 1}, 0},     // above it
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.hits, hx_segmentHitsBox(corners, planes, &c.start, &c.end))
        << c.start.x << " " << c.start.y << " " << c.start.z;
  // The box's planes point out of it.
  const VEC3 outside[6] = {{0, 0, 3}, {0, 0, -1}, {-2, 0, 1}, {2, 0, 1}, {0, -2, 1}, {0, 2, 1}};
  for (int i = 0; i < 6; ++i) {
    const VEC3& p = outside[i];
    EXPECT_GT(planes[i][0] * p.x + planes[i][1] * p.y + planes[i][2] * p.z + planes[i][3], 0) << "plane " << i;
  }
}

TEST_F(Decals, TheNearerBatchTakesTheDecalAndSetsItsTime) {
  floors({0, 2});
  build(down());
  ASSERT_EQ(1u, L().decalCount);
  const HX_DECAL& d = L().decals[0];
  // The ray enters the upper floor's bounding box at y = 2.5, but the hit is at 2, on the
  // triangles: the box only selects candidates.
  EXPECT_NEAR(2.0f, d.hit[1], 1e-4f);
  // The hit lies 0.3 of the way along the ray: it appears 0.3 of the way to the deadline.
  EXPECT_EQ(1300u, d.appear);
  EXPECT_EQ(0, d.started);
  EXPECT_EQ(0u, L().requestCount);
  EXPECT_GT(L().used, 0u);
  EXPECT_EQ(L().used, d.bytes);
  // The centre lies 0.01 off the surface, on the side the ray came from.
  EXPECT_NEAR(2.01f, d.centre[1], 1e-3f);
}

TEST_F(Decals, ARequestThatHitsNothingLeavesNothing) {
  floors({0});
  build(down(50, 50));  // beside the floor
  HX_DECAL_DESC inside = down();
  // The ray runs from y = 0.2 to 0.1 within a box from -0.5 to 0.5, so it crosses no face and the
  // floor is not considered.
  inside.matrix.m[3][1] = 0.2f;  // starts and ends inside the floor's box
  inside.rayLength = 0.1f;
  build(inside);
  EXPECT_EQ(0u, L().decalCount);
  EXPECT_EQ(0u, L().used);
  EXPECT_EQ(0u, L().requestCount);
  // A failed build gives back its geometry as well as its budget, and the request is used up all
  // the same.
  EXPECT_EQ(0u, hx_immPersistentCount(0));
}

TEST_F(Decals, TrianglesAreClippedToTheBox) {
  float corners[8][3], planes[6][4];
  MTX m;
  MTX_identity(&m);
  hx_decalBoxCorners(corners, &m, 2, 2, 2);
  hx_decalBoxPlanes(planes, corners);
  MTX tex;
  hx_decalTextureMatrix(&tex, &m, 2, 2);
  // Clipping works on triangles, one plane after another. With one corner out, the remaining quad
  // makes two. With corners out of two planes, the cut at x = 1 leaves two triangles, and the cut
  // at y = 1 turns one of them into two and the other into one, three in all.
  struct Case {
    const char* what;
    VEC3 p[3];
    uint32_t triangles;
  } cases[] = {
      {"inside", {{-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0, 0.5f, 1}}, 1},
      {"one corner out", {{-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, {0, 3, 1}}, 2},
      {"two corners out of one plane", {{-0.5f, -0.5f, 1}, {3, -0.5f, 1}, {3, 0.5f, 1}}, 1},
      {"corners out of two planes", {{-0.5f, -0.5f, 1}, {3, -0.5f, 1}, {-0.5f, 3, 1}}, 3},
      {"outside", {{2, 2, 1}, {3, 2, 1}, {2, 3, 1}}, 0},
  };
  const VEC3 n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  for (const Case& c : cases) {
    hx_decalOutput.count = 0;
    hx_decalClipTriangle(c.p, n, planes, &tex, 1, 1);
    EXPECT_EQ(c.triangles, hx_decalOutput.count) << c.what;
    for (uint32_t t = 0; t < hx_decalOutput.count; ++t)
      for (const VEC3& p : hx_decalOutput.position[t]) {
        EXPECT_LE(std::fabs(p.x), 1.0001f) << c.what;
        EXPECT_LE(std::fabs(p.y), 1.0001f) << c.what;
      }
  }
  hx_decalOutput.count = 0;
  hx_decalClipTriangle(cases[0].p, n, planes, &tex, 1, 1);
  // Compared exactly: a triangle wholly inside passes through without its corners being computed
  // anew.
  for (int j = 0; j < 3; ++j) EXPECT_EQ(cases[0].p[j].x, hx_decalOutput.position[0][j].x);
}

TEST_F(Decals, ClippedPiecesOfAnyTriangleStayInsideTheBox) {
  float corners[8][3], planes[6][4];
  MTX m;
  MTX_identity(&m);
  hx_decalBoxCorners(corners, &m, 2, 2, 2);
  hx_decalBoxPlanes(planes, corners);
  MTX tex;
  hx_decalTextureMatrix(&tex, &m, 2, 2);
  const VEC3 n[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  // Large triangles through the box, cut by several planes.
  uint32_t seed = 12345, clipped = 0;
  // A fixed seed makes every run test the same triangles. Dropping 8 bits leaves 24, which a float
  // holds exactly, so the result lies from -20 up to but not including 20.
  auto rnd = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f * 40.0f - 20.0f;
  };
  for (int i = 0; i < 5000; ++i) {
    // Adding 1 to z centres the triangles on the box, which spans 0 to 2 there. Braced lists are
    // evaluated left to right, so the order of the random numbers is fixed.
    const VEC3 p[3] = {{rnd(), rnd(), rnd() + 1}, {rnd(), rnd(), rnd() + 1}, {rnd(), rnd(), rnd() + 1}};
    hx_decalOutput.count = 0;
    hx_decalOutput.overflows = 0;
    hx_decalClipTriangle(p, n, planes, &tex, 1, 1);
    // The output has to have room for the pieces of any single triangle, even one cut by all six
    // planes.
    EXPECT_EQ(0u, hx_decalOutput.overflows);
    if (hx_decalOutput.count) clipped++;
    for (uint32_t t = 0; t < hx_decalOutput.count; ++t)
      for (const VEC3& q : hx_decalOutput.position[t]) {
        ASSERT_LE(std::fabs(q.x), 1.001f);
        ASSERT_LE(std::fabs(q.y), 1.001f);
        ASSERT_GE(q.z, -0.001f);
        ASSERT_LE(q.z, 2.001f);
      }
  }
  // Guards the test itself: if nearly all triangles missed the box, the checks above would pass
  // without testing anything.
  EXPECT_GT(clipped, 100u);
}

TEST_F(Decals, AlphaIsOneAtTheHitDepthAndZeroOnTheFaces) {
  MTX m;
  MTX_identity(&m);
  struct Case {
    float z, a, b, alpha;
  } cases[] = {{1, 1, 2, 1}, {0, 1, 2, 0}, {3, 1, 2, 0}, {0.5f, 1, 2, 0.5f}, {2, 1, 2, 0.5f},
               // A side without fade depth is opaque: no division by zero.
               {0, 0, 2, 1}, {1, 1, 0, 1}, {0, 0, 0, 1}, {-5, 1, 1, 0}, {9, 1, 1, 0}};
  // The box runs from 0 to a + b with the hit at depth a. Alpha rises as z / a before it and falls
  // as (a + b - z) / b behind it, so with a = 1 and b = 2 a depth of 0.5 gives 0.5 and a depth of
  // 2 gives (3 - 2) / 2 = 0.5. Outside the box it stops at 0.
  for (const Case& c : cases) {
    const VEC3 p = {0.25f, -0.25f, c.z};
    float u = 0, v = 0, alpha = -1;
    hx_decalVertexUv(&p, &m, &u, &v, &alpha, c.a, c.b);
    EXPECT_FLOAT_EQ(c.alpha, alpha) << c.z << " " << c.a << " " << c.b;
    EXPECT_FLOAT_EQ(0.75f, u);
    EXPECT_FLOAT_EQ(0.25f, v);
  }
}

TEST_F(Decals, ATurnedFrameMapsItsBoxCornersToTheTextureCorners) {
  for (float degrees : {0.0f, 30.0f, 90.0f, 137.0f}) {
    const float r = degrees * 3.14159265f / 180.0f, c = std::cos(r), s = std::sin(r);
    MTX box;
    MTX_identity(&box);
    // Turned about the projection axis (z).
    box.m[0][0] = c;
    box.m[0][1] = s;
    box.m[1][0] = -s;
    box.m[1][1] = c;
    box.m[3][0] = 3;
    box.m[3][1] = -2;
    box.m[3][2] = 7;
    const float w = 4, h = 2, a = 0.5f, b = 1.5f;
    float corners[8][3];
    hx_decalBoxCorners(corners, &box, a + b, w, h);
    MTX tex;
    hx_decalTextureMatrix(&tex, &box, w, h);
    // U alternates between neighbouring corners and v changes every two; corners 4 to 7 repeat the
    // first four on the opposite face.
    const float expectU[8] = {0, 1, 0, 1, 0, 1, 0, 1}, expectV[8] = {1, 1, 0, 0, 1, 1, 0, 0};
    for (int k = 0; k < 8; ++k) {
      const VEC3 p = {corners[k][0], corners[k][1], corners[k][2]};
      float u, v, alpha;
      hx_decalVertexUv(&p, &tex, &u, &v, &alpha, a, b);
      EXPECT_NEAR(expectU[k], u, 1e-4f) << degrees << " corner " << k;
      EXPECT_NEAR(expectV[k], v, 1e-4f) << degrees << " corner " << k;
      // The corners lie at depth 0 or at a + b = 2, where both fades end at 0.
      EXPECT_NEAR(0.0f, alpha, 1e-4f) << degrees << " corner " << k;
    }
  }
}

TEST_F(Decals, EvictionTakesTheSmallestLifeAndTheEarlierOnTies) {
  const uint32_t lives[] = {300, 100, 100, 50};
  for (uint32_t i = 0; i < 4; ++i) {
    HX_DECAL& d = L().decals[L().decalCount++];
    d = HX_DECAL{};
    d.life = lives[i];
    d.started = 1;
    d.bytes = 100;
    // The owner serves as a label from 1 to 4, so the test can see which entries are left.
    d.owner = reinterpret_cast<void*>(uintptr_t{i + 1});
    L().used += 100;
  }
  L().decals[3].lock = 1;  // locked: never evicted
  hx_worldSetDecalBudget(&L(), 400);
  // All 400 bytes are in use, so one decal has to go. The locked one has the smallest life, 50,
  // but is passed over, and owner 2 leaves; the later entries move down, which puts owner 3 at
  // index 1.
  ASSERT_EQ(1, hx_worldDecalMakeRoom(&L(), 100));
  ASSERT_EQ(3u, L().decalCount);
  EXPECT_EQ(reinterpret_cast<void*>(3), L().decals[1].owner);  // the earlier 100 went
  // 300 bytes are in use and 200 are wanted, so evicting the other life of 100 is enough: 200 +
  // 200 = 400.
  ASSERT_EQ(1, hx_worldDecalMakeRoom(&L(), 200));
  EXPECT_EQ(2u, L().decalCount);
  // The request fails, yet the decal with life 300 has been evicted on the way; only the locked
  // 100 bytes remain.
  EXPECT_EQ(0, hx_worldDecalMakeRoom(&L(), 400));  // only the locked one is left
  EXPECT_EQ(1u, L().decalCount);
  EXPECT_EQ(100u, L().used);
}

TEST_F(Decals, TexturesFollowTheAppearingAndVanishingFrames) {
  HX_TEXTURE* in[3] = {fakeTexture(10), fakeTexture(11), fakeTexture(12)};
  HX_TEXTURE* out[2] = {fakeTexture(20), fakeTexture(21)};
  HX_DECAL d{};
  d.texture = fakeTexture(1);
  d.inCount = 3;
  d.inFrames = in;
  d.outCount = 2;
  d.outFrames = out;
  d.inDuration = 300;
  d.hold = 100;
  d.outDuration = 200;
  struct Case {
    uint32_t t;
    HX_TEXTURE* texture;
  } cases[] = {{0, in[0]}, {150, in[1]}, {299, in[2]}, {300, d.texture}, {399, d.texture},
               {400, out[0]}, {550, out[1]}, {9999, out[1]}};
  // Three appearing frames share 300 ms, so t = 150 falls in the second. The steady texture holds
  // from 300 to 399. The vanishing frames start at 400 with 100 ms each, so 550 gives the second,
  // and any later time stays on it.
  for (const Case& c : cases) EXPECT_EQ(c.texture, hx_decalTexture(&d, c.t)) << c.t;
  d.inCount = 0;  // no appearing frames: the steady texture from the start
  EXPECT_EQ(d.texture, hx_decalTexture(&d, 0));
  d.inCount = 3;
  d.inDuration = 2;  // shorter than the frame count: the phase's last frame
  d.outDuration = 1;
  EXPECT_EQ(in[2], hx_decalTexture(&d, 1));
  // With the shorter phase the vanishing part starts at 2 + 100 = 102 and lasts 1 ms, so 200 is
  // already past its end.
  EXPECT_EQ(out[1], hx_decalTexture(&d, 200));
}

TEST_F(Decals, TheProcessStartsFadesAndRemovesDecals) {
  floors({0});
  HX_DECAL_DESC r = down();
  r.deadline = 1000;  // appears at once
  r.life = 0;
  // With no life to wait out and so high a rate, a single millisecond takes alpha from 1 to 0.
  r.fadeRate = 1000000;
  r.callback = countCallback;
  g_callbacks = 0;
  build(r);
  ASSERT_EQ(1u, L().decalCount);
  HX_DECAL& d = L().decals[0];
  setNow(1000);
  hx_procDecals(nullptr, &L());  // the first update: no fade
  EXPECT_EQ(1, d.started);
  EXPECT_FLOAT_EQ(1.0f, d.alpha);
  EXPECT_EQ(1, d.geometry->armed);
  EXPECT_EQ(fakeTexture(1), d.geometry->state.stages[0].texture);
  EXPECT_EQ(1, g_callbacks);  // once, in the first update that starts it
  // Cleared by the test, so that finding the flag set again proves the next update armed the
  // decal.
  d.geometry->armed = 0;
  setNow(1001);
  hx_procDecals(nullptr, &L());  // drawn once more at alpha 0
  ASSERT_EQ(1u, L().decalCount);
  EXPECT_EQ(1, g_callbacks);
  EXPECT_FLOAT_EQ(0.0f, d.alpha);
  EXPECT_EQ(1, d.geometry->armed);
  // Removal waits for the update after the one that reached alpha 0, so the decal gets a last draw
  // at 0 before its memory goes.
  setNow(1002);
  hx_procDecals(nullptr, &L());
  EXPECT_EQ(0u, L().decalCount);
  EXPECT_EQ(0u, L().used);
}

TEST_F(Decals, ALockedDecalNeitherAgesNorDraws) {
  floors({0});
  HX_DECAL_DESC r = down();
  r.owner = reinterpret_cast<void*>(7);
  r.deadline = 1000;
  r.life = 0;
  build(r);
  // The first update starts the decal at the clock value from SetUp, 1000; the lock then holds it
  // while 500 ms pass.
  hx_procDecals(nullptr, &L());
  HX_DECAL& d = L().decals[0];
  d.geometry->armed = 0;
  hx_worldLockDecals(&L(), r.owner);
  setNow(1500);
  hx_procDecals(nullptr, &L());
  EXPECT_FLOAT_EQ(1.0f, d.alpha);
  EXPECT_EQ(0, d.geometry->armed);
  EXPECT_EQ(1, hx_worldDecalMakeRoom(&L(), 0));
  // With no budget at all, even one byte would need the eviction of the locked decal, so the call
  // has to fail and leave it in place.
  hx_worldSetDecalBudget(&L(), 0);
  EXPECT_EQ(0, hx_worldDecalMakeRoom(&L(), 1));  // never evicted
  hx_worldSetDecalBudget(&L(), 0x19000);
  hx_worldUnlockDecals(&L(), r.owner);
  setNow(1501);
  hx_procDecals(nullptr, &L());
  EXPECT_LT(d.alpha, 1.0f);
  EXPECT_EQ(1, d.geometry->armed);
  hx_worldRemoveDecals(&L(), r.owner);
  EXPECT_EQ(0u, L().decalCount);
  EXPECT_EQ(0u, L().used);
}

TEST_F(Decals, RequestsWaitWhileSplatsAreOffAndPileUpToThirtyTwo) {
  floors({0});
  HX_setDecalsEnabled(0);
  // The address is that of a temporary that ends with the statement, so the queue has to hold
  // copies. The last 8 of the 40 requests are refused.
  for (int i = 0; i < 40; ++i) hx_worldAddDecalRequest(&L(), &static_cast<const HX_DECAL_DESC&>(down()));
  hx_procDecals(nullptr, &L());
  EXPECT_EQ(32u, L().requestCount);
  EXPECT_EQ(0u, L().decalCount);
  // The setting is global and not part of the fixture, so it is turned back on.
  HX_setDecalsEnabled(1);
}

TEST_F(Decals, OverdueRequestsBuildAtOnceOthersOneAFrame) {
  floors({0});
  HX_DECAL_DESC later = down();
  later.deadline = 5000;
  // The deadline of 5000 is well ahead of the clock at 1000, so only one of the two is built in
  // this frame.
  for (int i = 0; i < 2; ++i) hx_worldAddDecalRequest(&L(), &later);
  hx_procDecals(nullptr, &L());
  EXPECT_EQ(1u, L().decalCount);
  EXPECT_EQ(1u, L().requestCount);
  // Clears waiting requests along with the decals; otherwise the leftover one would add to the
  // counts below.
  hx_worldClearDecals(&L());
  HX_DECAL_DESC overdue = down();
  overdue.deadline = 900;
  // At index 0 the first request is built and the second moves down to 0. The loop goes on to
  // index 1, where the third now stands and is built, and the fourth moves to 1. The second and
  // fourth remain for the next frame.
  for (int i = 0; i < 4; ++i) hx_worldAddDecalRequest(&L(), &overdue);
  hx_procDecals(nullptr, &L());
  // Each built request's successor moves into its place and waits a frame.
  EXPECT_EQ(2u, L().decalCount);
  EXPECT_EQ(2u, L().requestCount);
}

TEST_F(Decals, AFullListRefusesTheNextDecalLeavingNothingBehind) {
  floors({0});
  build(down());
  ASSERT_EQ(1u, L().decalCount);
  const uint32_t used = L().used;
  const uint32_t batches = hx_immPersistentCount(0);
  // The list is full by count while the budget still has room, since the blank entries take no
  // bytes, so the refusal comes from the number of decals alone.
  L().decalCount = HX_DECALS;  // the rest stand for built decals
  for (uint32_t i = 1; i < HX_DECALS; ++i) L().decals[i] = HX_DECAL{};
  build(down());
  EXPECT_EQ(uint32_t{HX_DECALS}, L().decalCount);
  EXPECT_EQ(used, L().used);
  EXPECT_EQ(batches, hx_immPersistentCount(0));
  EXPECT_EQ(0u, L().requestCount);
  // Back to the one real decal, so that the cleanup does not go through the blank entries.
  L().decalCount = 1;
}

TEST_F(Decals, SurfacesComeAndGoWithTheirModel) {
  HX_MODEL* a = floors({0, 1}, "a");
  // A name of its own keeps the second model from overwriting the file of the first.
  HX_MODEL* b = floors({2}, "b");
  EXPECT_EQ(2u, L().highest);
  // Freed last first, the bound drops from 2 to 1 and then to 0, and the first slot can be used
  // again.
  hx_decalFreeSurface(&L(), b);
  EXPECT_EQ(1u, L().highest);
  hx_decalFreeSurface(&L(), a);
  EXPECT_EQ(0u, L().highest);
  EXPECT_EQ(0, L().surfaces[0].inUse);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
