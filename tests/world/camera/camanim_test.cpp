// Camera path animations read from writer-made camera files, their script
// library, the key paths and the geometry of the view volume.
#include "world/camera/camanim.h"

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "world/anim/animnode.h"
#include "world/camera/camscript.h"
#include "world/camera_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using animtest::key;

// A root bone (or a child of `parent`) with position keys {time, x, y, z}.
AnwBone track(const char* name, std::vector<std::array<float, 4>> positions, int32_t parent = -1) {
  AnwBone b;
  b.name = name;
  b.parent = parent;
  for (const auto& p : positions) b.pos.push_back(key(p[0], p[1], p[2], p[3]));
  b.rot.push_back(AnwKey());
  b.scale.push_back(key(0, 1, 1, 1));
  return b;
}

AnwVar var(int32_t bone, int32_t id, float value) {
  AnwVar v;
  v.bone = bone;
  v.id = id;
  v.keys.push_back({0.0f, value, 0.0f, 0.0f});
  return v;
}

// One camera (bone 0) with field of view, roll, target bone 1 and parameter
// 0; bone 2 a lens under the camera, bone 3 a prop under no camera; a
// sphere on the lens and a box on the prop.
AnwAnim oneCamera() {
  AnwAnim a;
  a.length = 40;
  a.bones.push_back(track("cam", {{0, 0, -10, 0}, {20, 0, -5, 0}, {40, 0, 0, 0}}));
  a.bones.push_back(track("tgt", {{0, 5, 0, 0}, {10, 5, 10, 0}, {20, 5, 20, 0}, {30, 5, 30, 0}}));
  a.bones.push_back(track("lens", {{0, 0, 0, 1}}, 0));
  a.bones.push_back(track("prop", {{0, 7, 7, 7}}));
  a.vars = {var(0, CAMANIM_VAR_FOV, 0.6f), var(0, CAMANIM_VAR_ROLL, 0.1f), var(0, CAMANIM_VAR_TARGET, 1.0f),
            var(0, CAMANIM_VAR_PARAM0, 3.5f)};
  AnwColl sphere;
  sphere.bone = 2;
  sphere.shape = 1;
  sphere.a = 2;
  AnwColl box;
  box.bone = 3;
  box.shape = 0;
  box.a = box.b = box.c = 1;
  a.coll = {sphere, box};
  return a;
}

// Two cameras whose target tracks have 2 and 5 keys.
AnwAnim twoCameras() {
  AnwAnim a;
  a.length = 20;
  a.bones.push_back(track("camA", {{0, 0, -10, 0}}));
  a.bones.push_back(track("camB", {{0, 50, -10, 0}, {20, 50, -5, 0}}));
  a.bones.push_back(track("tA", {{0, 0, 0, 0}, {10, 0, 10, 0}}));
  a.bones.push_back(
      track("tB", {{0, 50, 0, 0}, {5, 50, 5, 0}, {10, 50, 10, 0}, {15, 50, 15, 0}, {20, 50, 20, 0}}));
  a.vars = {var(0, CAMANIM_VAR_FOV, 0.5f), var(0, CAMANIM_VAR_TARGET, 2.0f), var(1, CAMANIM_VAR_FOV, 0.9f),
            var(1, CAMANIM_VAR_ROLL, 0.2f), var(1, CAMANIM_VAR_TARGET, 3.0f)};
  return a;
}

class CamAnimTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    if (HasFatalFailure()) return;
    write("cam.ani", oneCamera());
    write("two.ani", twoCameras());
  }

  void TearDown() override {
    if (anim) CAMANIM_free(anim);
    CameraTest::TearDown();
  }

  CamAnim* load(const char* name) {
    anim = CAMANIM_new(name);
    return anim;
  }

  CamAnim* anim = nullptr;
};

TEST_F(CamAnimTest, CameraBoneVariablesAndTarget) {
  ASSERT_NE(nullptr, load("cam.ani"));
  ASSERT_EQ(1, anim->cameraCount);
  const CamAnimCamera& c = anim->cameras[0];
  EXPECT_EQ(0, c.bone);
  EXPECT_EQ(1, c.targetBone);
  EXPECT_FLOAT_EQ(0.6f, CAMANIM_getFov(anim));
  EXPECT_FLOAT_EQ(0.1f, CAMANIM_getRoll(anim));
  EXPECT_FLOAT_EQ(3.5f, CAMANIM_getParam(anim, 0));
  for (int32_t column : {1, 9, 10, -1}) EXPECT_EQ(0.0f, CAMANIM_getParam(anim, column)) << column;
  EXPECT_EQ(40.0f, CAMANIM_getLength(anim, 0));
  EXPECT_EQ(30.0f, CAMANIM_getLength(anim, 1));
  EXPECT_EQ(0.0f, CAMANIM_getLength(anim, 4));

  EXPECT_EQ(0, CAMANIM_setFrame(anim, 0, 20.0f));
  VEC3 p, t;
  CAMANIM_getPos(anim, &p);
  CAMANIM_getTargetPos(anim, &t);
  EXPECT_FLOAT_EQ(-5.0f, p.y);
  EXPECT_FLOAT_EQ(5.0f, t.x);
  EXPECT_FLOAT_EQ(20.0f, t.y);
  MTX m, expected;
  ASSERT_EQ(0, CAMANIM_cameraMatrix(anim, &m));
  ASSERT_EQ(0, CAM_lookAt(&p, &t, 0.1f, &expected));
  EXPECT_EQ(0, std::memcmp(&expected, &m, sizeof m));
  // A camera index the file does not have changes nothing.
  EXPECT_EQ(-1, CAMANIM_setFrame(anim, 1, 0.0f));
  EXPECT_EQ(20.0f, anim->frame);
}

TEST_F(CamAnimTest, CameraWithoutFovVariableUsesTheDefault) {
  AnwAnim a = oneCamera();
  a.vars.erase(a.vars.begin());
  write("nofov.ani", a);
  ASSERT_NE(nullptr, load("nofov.ani"));
  EXPECT_EQ(CAM_DEFAULT_FOV, CAMANIM_getFov(anim));
  EXPECT_FLOAT_EQ(0.1f, CAMANIM_getRoll(anim));
}

TEST_F(CamAnimTest, ClosestTargetOnAKeyIsThatKeysFrame) {
  ASSERT_NE(nullptr, load("cam.ani"));
  CamAnimPlace place = {-1, -1};
  const VEC3 third = {5, 20, 0};
  EXPECT_EQ(0.0f, CAMANIM_findClosestTarget(anim, &third, &place));
  EXPECT_EQ(0, place.camera);
  EXPECT_EQ(20.0f, place.frame);
  // Beside the track between keys 1 and 2.
  const VEC3 beside = {8, 15, 0};
  EXPECT_FLOAT_EQ(3.0f, CAMANIM_findClosestTarget(anim, &beside, &place));
  EXPECT_FLOAT_EQ(15.0f, place.frame);
}

TEST_F(CamAnimTest, EachCameraWalksItsOwnTargetTrack) {
  ASSERT_NE(nullptr, load("two.ani"));
  ASSERT_EQ(2, anim->cameraCount);
  EXPECT_EQ(2, anim->cameras[0].targetKeyCount);
  EXPECT_EQ(5, anim->cameras[1].targetKeyCount);
  CamAnimPlace place;
  const VEC3 lastOfB = {50, 20, 0};
  EXPECT_EQ(0.0f, CAMANIM_findClosestTarget(anim, &lastOfB, &place));
  EXPECT_EQ(1, place.camera);
  EXPECT_EQ(20.0f, place.frame);
  const VEC3 endOfA = {0, 12, 0};
  EXPECT_FLOAT_EQ(2.0f, CAMANIM_findClosestTarget(anim, &endOfA, &place));
  EXPECT_EQ(0, place.camera);
  EXPECT_EQ(10.0f, place.frame);
  // Selecting the second camera reads its variables.
  EXPECT_EQ(0, CAMANIM_setFrame(anim, 1, 5.0f));
  EXPECT_FLOAT_EQ(0.9f, CAMANIM_getFov(anim));
  EXPECT_FLOAT_EQ(0.2f, CAMANIM_getRoll(anim));
  // Without a roll variable a camera with a target has no matrix.
  EXPECT_EQ(0, CAMANIM_setFrame(anim, 0, 0.0f));
  MTX m;
  EXPECT_EQ(-1, CAMANIM_cameraMatrix(anim, &m));
}

// The walk over every target segment of every camera, keeping the last
// place of the smallest distance in walk order.
float camAnimWalkAll(const CamAnim* a, const VEC3* point, CamAnimPlace* out) {
  float best = 3.4028235e38f;
  *out = {0, 0.0f};
  for (int32_t i = 0; i < a->cameraCount; ++i) {
    const CamAnimCamera& c = a->cameras[i];
    for (int32_t k = 0; k < c.targetKeyCount; ++k) {
      const AnimPosKey& r = c.targetKeys[k > 0 ? k - 1 : 0];
      const AnimPosKey& s = c.targetKeys[k];
      float d2 = 0.0f;
      const float t = CAM_closestOnSegment(point, &r, &s, &d2);
      if (best >= d2 && !(s.time < r.time)) {
        *out = {i, r.time + (s.time - r.time) * t};
        best = d2;
      }
    }
  }
  return std::sqrt(best);
}

// Two cameras with the given target tracks ({time, x, y, z} keys).
AnwAnim camAnimTwoTracks(const std::vector<std::array<float, 4>>& a, const std::vector<std::array<float, 4>>& b) {
  AnwAnim anim;
  anim.length = 100;
  anim.bones = {track("camA", {{0, 0, -10, 0}}), track("camB", {{0, 5, -10, 0}}), track("tA", a), track("tB", b)};
  anim.vars = {var(0, CAMANIM_VAR_FOV, 0.5f), var(0, CAMANIM_VAR_TARGET, 2.0f), var(1, CAMANIM_VAR_FOV, 0.9f),
               var(1, CAMANIM_VAR_TARGET, 3.0f)};
  return anim;
}

// The search passes over runs of segments that cannot hold the nearest
// place; its answer must stay that of the walk over every segment, ties and
// backward key times included.
TEST_F(CamAnimTest, NearestPlaceMatchesTheWalkOverEverySegment) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> coord(-60.0f, 60.0f), step(-4.0f, 4.0f);
  // A wandering track of n keys; every `back`-th key steps back in time.
  auto wander = [&](int32_t n, int32_t back) {
    std::vector<std::array<float, 4>> keys;
    std::array<float, 4> k = {0, coord(rng), coord(rng), coord(rng) / 4};
    for (int32_t i = 0; i < n; ++i) {
      keys.push_back(k);
      k[0] += (back > 0 && i % back == back - 1) ? -2.0f : 1.0f;
      for (int j = 1; j < 4; ++j) k[j] += step(rng);
    }
    return keys;
  };
  // Back and forth between two places: every segment is as near as any.
  auto shuttle = [](int32_t n) {
    std::vector<std::array<float, 4>> keys;
    for (int32_t i = 0; i < n; ++i) keys.push_back({float(i), i % 2 ? 10.0f : -10.0f, 4.0f, 0.0f});
    return keys;
  };
  // Keys on a circle of radius 5 around the origin, around several times.
  auto ring = [](int32_t n) {
    const float xy[][2] = {{5, 0}, {3, 4}, {0, 5}, {-4, 3}, {-5, 0}, {-3, -4}, {0, -5}, {4, -3}};
    std::vector<std::array<float, 4>> keys;
    for (int32_t i = 0; i < n; ++i) keys.push_back({float(i), xy[i % 8][0], xy[i % 8][1], 0.0f});
    return keys;
  };
  // A far first key, then keys near the origin going back in time (none of
  // them can be chosen), then keys farther out going forward in time from
  // an earlier time and coming closer.
  auto rewind = [](int32_t n) {
    std::vector<std::array<float, 4>> keys = {{0, 50, 50, 0}};
    for (int32_t i = 1; i < n; ++i) keys.push_back({-float(i), 0.5f * float(i), 1.0f, 0.0f});
    for (int32_t i = 0; i < n; ++i) keys.push_back({-1000.0f + float(i), 20.0f + 2.0f * float(n - 1 - i), 20.0f, 0.0f});
    return keys;
  };
  const struct {
    const char* name;
    std::vector<std::array<float, 4>> a, b;
  } cases[] = {
      {"one key each", wander(1, 0), wander(1, 0)},
      {"short and long", wander(3, 0), wander(70, 0)},
      {"long with backward times", wander(65, 5), wander(17, 3)},
      {"exactly full runs", wander(CAMANIM_BLOCK_SEGMENTS * 4, 0), wander(CAMANIM_BLOCK_SEGMENTS, 0)},
      {"shuttles", shuttle(40), shuttle(9)},
      {"rings", ring(33), ring(24)},
      {"a ring then a copy of it", ring(16), ring(16)},
      {"a backward run nearest", rewind(2 * CAMANIM_BLOCK_SEGMENTS + 2), wander(5, 0)},
  };
  int32_t file = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "walk" + std::to_string(file++) + ".ani";
    write(name.c_str(), camAnimTwoTracks(c.a, c.b));
    if (anim) CAMANIM_free(anim);
    ASSERT_NE(nullptr, load(name.c_str()));
    ASSERT_EQ(2, anim->cameraCount);
    std::vector<VEC3> points = {{0, 0, 0}, {0, 4, 0}, {0, 4, 3}, {1e6f, 0, 0}};
    for (const auto& k : c.a) points.push_back({k[1], k[2], k[3]});
    for (const auto& k : c.b) points.push_back({k[1] + 0.5f, k[2], k[3]});
    for (int i = 0; i < 300; ++i) points.push_back({coord(rng), coord(rng), coord(rng) / 4});
    for (const VEC3& p : points) {
      CamAnimPlace got = {-1, -1}, want = {-2, -2};
      const float d = CAMANIM_findClosestTarget(anim, &p, &got);
      ASSERT_EQ(camAnimWalkAll(anim, &p, &want), d) << p.x << " " << p.y << " " << p.z;
      ASSERT_EQ(want.camera, got.camera) << p.x << " " << p.y << " " << p.z;
      ASSERT_EQ(want.frame, got.frame) << p.x << " " << p.y << " " << p.z;
    }
  }
  // The ties go to the last segment in walk order: between the shuttles,
  // every segment but the first of each is 4 from the origin and the last
  // of the second camera wins; of two copies of a ring, the second camera.
  const struct {
    AnwAnim file;
    float distance;
    float frame;
  } ties[] = {{camAnimTwoTracks(shuttle(40), shuttle(9)), 4.0f, 7.5f},
              {camAnimTwoTracks(ring(16), ring(16)), -1.0f, -1.0f}};
  for (const auto& t : ties) {
    write("tie.ani", t.file);
    CAMANIM_free(anim);
    ASSERT_NE(nullptr, load("tie.ani"));
    CamAnimPlace place = {-1, -1};
    const VEC3 origin = {0, 0, 0};
    const float d = CAMANIM_findClosestTarget(anim, &origin, &place);
    EXPECT_EQ(1, place.camera);
    if (t.distance >= 0.0f) {
      EXPECT_EQ(t.distance, d);
      EXPECT_EQ(t.frame, place.frame);
    }
  }
}

class TargetIndex : public CamAnimTest, public ::testing::WithParamInterface<float> {};

TEST_P(TargetIndex, OutsideTheBonesMeansNoTarget) {
  AnwAnim a = oneCamera();
  a.vars[2].keys[0][1] = GetParam();
  write("bad.ani", a);
  ASSERT_NE(nullptr, load("bad.ani"));
  const CamAnimCamera& c = anim->cameras[0];
  EXPECT_EQ(-1, c.targetBone);
  EXPECT_EQ(0, c.targetKeyCount);
  EXPECT_EQ(nullptr, c.targetPath);
  VEC3 t = {9, 9, 9};
  CAMANIM_getTargetPos(anim, &t);
  EXPECT_EQ(0.0f, t.x);
  CamAnimPlace place = {7, 7};
  const VEC3 origin = {0, 0, 0};
  EXPECT_FLOAT_EQ(std::sqrt(3.4028235e38f), CAMANIM_findClosestTarget(anim, &origin, &place));
  EXPECT_EQ(0, place.camera);
  EXPECT_EQ(0.0f, place.frame);
  // Without a target the camera bone's own matrix.
  MTX m;
  ASSERT_EQ(0, CAMANIM_cameraMatrix(anim, &m));
  EXPECT_FLOAT_EQ(-10.0f, m.m[3][1]);
}

INSTANTIATE_TEST_SUITE_P(Values, TargetIndex, ::testing::Values(4.0f, 17.5f, -1.0f, -300.0f, 1e30f, NAN));

TEST_F(CamAnimTest, CollisionNodesBecomeVolumesRelativeToTheirCamera) {
  ASSERT_NE(nullptr, load("cam.ani"));
  ASSERT_EQ(2, anim->collCount);
  const CamCollTarget& lens = anim->coll[0];
  EXPECT_STREQ("lens", lens.bone);
  EXPECT_EQ(COLL_SPHERE, lens.volume.kind);
  EXPECT_EQ(2.0f, lens.volume.dims.x);
  EXPECT_EQ(&lens.matrix, lens.volume.matrix);
  const CamCollTarget& prop = anim->coll[1];
  EXPECT_STREQ("prop", prop.bone);
  EXPECT_EQ(COLL_NONE, prop.volume.kind);
  // The new animation is left on its first camera at frame 0.
  EXPECT_EQ(0, anim->current);
  EXPECT_EQ(0.0f, anim->frame);
}

TEST_F(CamAnimTest, MissingFileGivesNone) { EXPECT_EQ(nullptr, load("nosuch.ani")); }

TEST_F(CamAnimTest, ScriptLibrary) {
  Camera* cam = newCamera();  // registers the library
  ASSERT_NE(nullptr, cam);
  const int liveBefore = ANM_liveNodeCount();
  ASSERT_EQ(0, run("a = CameraAnim.New('cam.ani')\n"
                   "b = CameraAnim.New('two.ani')"));
  EXPECT_EQ(liveBefore + 2, ANM_liveNodeCount());
  EXPECT_FLOAT_EQ(0.6f, number("CameraAnim.GetFov(a)"));
  EXPECT_FLOAT_EQ(0.1f, number("CameraAnim.GetRoll(a)"));
  EXPECT_FLOAT_EQ(3.5f, number("CameraAnim.GetParam(a, 0)"));
  EXPECT_EQ(0.0f, number("CameraAnim.GetParam(a, 1)"));
  EXPECT_EQ(40.0f, number("CameraAnim.GetLength(a)"));
  EXPECT_EQ(20.0f, number("CameraAnim.GetLength(b, 1)"));
  EXPECT_EQ(0.0f, number("CameraAnim.GetLength(b, 2)"));
  ASSERT_EQ(0, run("CameraAnim.SetFrame(a, 0, 20)\n"
                   "p = CameraAnim.GetPos(a)\n"
                   "t = CameraAnim.GetTargetPos(a)\n"
                   "cam, frame = CameraAnim.FindClosestTarget(a, vector(5, 20, 0))\n"
                   "CameraAnim.draw_line(1, 2, 3)"));
  EXPECT_FLOAT_EQ(-5.0f, number("p.y"));
  EXPECT_FLOAT_EQ(20.0f, number("t.y"));
  EXPECT_EQ(0.0f, number("cam"));
  EXPECT_EQ(20.0f, number("frame"));
  // SetFrame with fewer than three arguments does nothing; camera 1 of the
  // two-camera file is its second.
  ASSERT_EQ(0, run("CameraAnim.SetFrame(b, 1)"));
  EXPECT_FLOAT_EQ(0.5f, number("CameraAnim.GetFov(b)"));
  ASSERT_EQ(0, run("CameraAnim.SetFrame(b, 1, 0)"));
  EXPECT_FLOAT_EQ(0.9f, number("CameraAnim.GetFov(b)"));

  // Collecting the values frees their animations.
  ASSERT_EQ(0, run("a = nil b = nil"));
  SCRIPT_collectGarbage();
  EXPECT_EQ(liveBefore, ANM_liveNodeCount());
}

struct LibErrorCase {
  const char* code;
  const char* text;
};

class CameraAnimErrors : public CamAnimTest, public ::testing::WithParamInterface<LibErrorCase> {};

TEST_P(CameraAnimErrors, Raise) {
  ASSERT_NE(nullptr, newCamera());
  EXPECT_NE(0, run(GetParam().code));
  EXPECT_NE(std::string::npos, lastReport().find(GetParam().text)) << lastReport();
}

INSTANTIATE_TEST_SUITE_P(
    Library, CameraAnimErrors,
    ::testing::Values(LibErrorCase{"CameraAnim.New('nosuch.ani')", "failed to open anim"},
                      LibErrorCase{"CameraAnim.GetFov({})", "invalid arguments"},
                      LibErrorCase{"CameraAnim.GetPos(nil)", "invalid arguments"},
                      LibErrorCase{"CameraAnim.SetFrame(1, 0, 0)", "invalid arguments"},
                      LibErrorCase{"CameraAnim.FindClosestTarget(vector(1, 2, 3))", "invalid arguments"}));

// ---- Paths and geometry ----------------------------------------------------------

AnimPosKey posKey(float time, float x, float y = 0, float z = 0) { return AnimPosKey{time, {x, y, z}}; }

TEST_F(CameraTest, PathSegmentsSortByTheirMidpointsX) {
  const AnimPosKey keys[3] = {posKey(0, 5), posKey(10, 1), posKey(20, 3)};
  CamPath* p = CAM_newPath(keys, 3);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(3, p->count);
  const struct {
    int a, b;
    float midX;
  } expected[3] = {{1, 2, 2}, {0, 1, 3}, {2, 2, 3}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&keys[expected[i].a], p->segments[i].a) << i;
    EXPECT_EQ(&keys[expected[i].b], p->segments[i].b) << i;
    EXPECT_EQ(expected[i].midX, p->segments[i].mid.x) << i;
  }
  EXPECT_FLOAT_EQ(2.0f, p->halfLength);
  MEM_free(p);
}

struct ClosestCase {
  VEC3 p;
  float t, distanceSquared;
};

class ClosestOnSegment : public ::testing::TestWithParam<ClosestCase> {};

TEST_P(ClosestOnSegment, ClampsToTheKeys) {
  const AnimPosKey a = posKey(0, 0), b = posKey(10, 10);
  float d2 = -1;
  EXPECT_FLOAT_EQ(GetParam().t, CAM_closestOnSegment(&GetParam().p, &a, &b, &d2));
  EXPECT_FLOAT_EQ(GetParam().distanceSquared, d2);
}

INSTANTIATE_TEST_SUITE_P(Points, ClosestOnSegment,
                         ::testing::Values(ClosestCase{{-3, 4, 0}, 0.0f, 25.0f}, ClosestCase{{14, 0, 3}, 1.0f, 25.0f},
                                           ClosestCase{{2.5f, 2, 0}, 0.25f, 4.0f},
                                           ClosestCase{{10, 0, 0}, 1.0f, 0.0f}));

struct PlaneCase {
  const char* name;
  VEC3 a, b;
  int crossed;
  VEC3 point;
};

class SegmentPlane : public ::testing::TestWithParam<PlaneCase> {};

// The plane z = 2 (n = (0, 0, 1), d = -2).
TEST_P(SegmentPlane, CrossesOnlyMovingAlongTheNormal) {
  const PlaneCase& c = GetParam();
  const VEC3 n = {0, 0, 1};
  VEC3 normal = {9, 9, 9}, point = {9, 9, 9};
  EXPECT_EQ(c.crossed, CAM_segmentPlane(&n, -2.0f, &c.a, &c.b, &normal, &point));
  if (c.crossed) {
    EXPECT_EQ(1.0f, normal.z);
    EXPECT_FLOAT_EQ(c.point.x, point.x);
    EXPECT_FLOAT_EQ(c.point.z, point.z);
  } else {
    EXPECT_EQ(9.0f, point.x);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Segments, SegmentPlane,
    ::testing::Values(PlaneCase{"Along", {0, 0, 0}, {4, 0, 4}, 1, {2, 0, 2}},
                      PlaneCase{"EndingOnThePlane", {0, 0, 0}, {0, 0, 2}, 1, {0, 0, 2}},
                      PlaneCase{"InThePlane", {0, 0, 2}, {5, 0, 2}, 0, {}},
                      PlaneCase{"AgainstTheNormal", {0, 0, 4}, {0, 0, 0}, 0, {}},
                      PlaneCase{"ShortOfIt", {0, 0, 0}, {0, 0, 1}, 0, {}},
                      PlaneCase{"StartingOnIt", {0, 0, 2}, {0, 0, 5}, 0, {}}),
    [](const ::testing::TestParamInfo<PlaneCase>& i) { return std::string(i.param.name); });

struct VolumeCase {
  const char* name;
  VEC3 centre;
  float radius;
  int inside;
};

class ViewVolume : public CameraTest, public ::testing::WithParamInterface<VolumeCase> {};

// A view from the origin along +y with the default field of view.
TEST_P(ViewVolume, SpheresInsideOutsideAndAcross) {
  ASSERT_NE(nullptr, newCamera());
  const CameraView view = {{0, 0, 0}, {0, 1, 0}, CAM_DEFAULT_FOV, 0.0f};
  EXPECT_EQ(GetParam().inside, CAM_viewVolumeTest(&view, 1.0f, 100.0f, &GetParam().centre, GetParam().radius));
}

INSTANTIATE_TEST_SUITE_P(Spheres, ViewVolume,
                         ::testing::Values(VolumeCase{"Inside", {0, 50, 0}, 2, 1},
                                           VolumeCase{"Behind", {0, -10, 0}, 2, 0},
                                           VolumeCase{"BeyondFar", {0, 150, 0}, 2, 0},
                                           VolumeCase{"FarToTheSide", {200, 50, 0}, 2, 0},
                                           VolumeCase{"AcrossTheFarPlane", {0, 100, 0}, 5, 0},
                                           VolumeCase{"AcrossASide", {20, 50, 0}, 5, 0}),
                         [](const ::testing::TestParamInfo<VolumeCase>& i) { return std::string(i.param.name); });

TEST_F(CameraTest, ViewVolumeClipFindsTheCrossedPlane) {
  const CameraView view = {{0, 0, 0}, {0, 1, 0}, CAM_DEFAULT_FOV, 0.0f};
  const VEC3 start = {0, 50, 0}, beyond = {0, 150, 0}, still = {0, 60, 0};
  VEC3 normal, point;
  // Without a camera there is no view volume.
  EXPECT_EQ(0, CAM_viewVolumeClip(&view, 1.0f, 100.0f, &start, &beyond, &normal, &point));
  ASSERT_NE(nullptr, newCamera());
  ASSERT_EQ(1, CAM_viewVolumeClip(&view, 1.0f, 100.0f, &start, &beyond, &normal, &point));
  EXPECT_NEAR(1.0f, normal.y, 1e-6f);
  EXPECT_NEAR(100.0f, point.y, 1e-3f);
  EXPECT_EQ(0, CAM_viewVolumeClip(&view, 1.0f, 100.0f, &start, &still, &normal, &point));
  // The projection keeps the view's field of view and clips.
  HX_CAMERA* p = CAM_defaultProjection();
  EXPECT_EQ(100.0f, p->clipFar);
  EXPECT_FLOAT_EQ(CAM_DEFAULT_FOV, p->fov);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
