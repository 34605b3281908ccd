/*
 * Checks the collision volume records from setting up to testing: the defaults per kind, the world
 * copy made through a matrix, the upright bounding box, and the contact tests between pairs and
 * for single rays. A miss is -1 and 0 is a valid hit, so results must be judged by sign and not by
 * truth. What a hit value measures depends on the pair. COLL_volumeDistance tests the volumes
 * where their matrices place them, whereas COLL_volumeTest takes a sphere as it is stored. The
 * placement and bounding box tests share the fixture's matrix m.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "world/volumes.h"
#include "world/collision/volume.h"

namespace EMBER_TEST_FILE {

using namespace vols;

namespace {

constexpr float G = 7.0f;  // a word the initialisation must not touch

// The comparison allows only a few units in the last place, so an expected 0 hardly forgives any
// rounding. Values that pass through the turned matrix are therefore expected from asPoint and
// asVector, which round through the same matrix.
void expectVec(VEC3 want, VEC3 got, const char* what) {
  EXPECT_FLOAT_EQ(want.x, got.x) << what;
  EXPECT_FLOAT_EQ(want.y, got.y) << what;
  EXPECT_FLOAT_EQ(want.z, got.z) << what;
}

// Views the record as 15 consecutive floats starting at pos. The kinds share the words after pos:
// a sphere uses only word 3, an oriented box all of them.
const float* words(const CollVolume& v) { return &v.pos.x; }

VEC3 sub(VEC3 a, VEC3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

TEST(CollVolumeInit, SetsTheDefaultsOfEveryKindAndNothingElse) {
  struct Case {
    int32_t kind;
    // G marks a word that must keep its old value. For COLL_NONE and COLL_RECT that is the whole
    // row, so a rectangle has no usable bounds until the caller fills them in.
    float w[15];
  } cases[] = {
      {COLL_NONE, {G, G, G, G, G, G, G, G, G, G, G, G, G, G, G}},
      {COLL_POINT, {0, 0, 0, G, G, G, G, G, G, G, G, G, G, G, G}},
      {COLL_SEGMENT, {0, 0, 0, 1, 0, 0, G, G, G, G, G, G, G, G, G}},
      {COLL_RAY, {0, 0, 0, 1, 0, 0, G, G, G, G, G, G, G, G, G}},
      {COLL_SPHERE, {0, 0, 0, 1, G, G, G, G, G, G, G, G, G, G, G}},
      {COLL_BOX, {0, 0, 0, 1, 1, 1, G, G, G, G, G, G, G, G, G}},
      {COLL_RECT, {G, G, G, G, G, G, G, G, G, G, G, G, G, G, G}},
      {COLL_CYLINDER, {0, 0, 0, 1, 1, G, G, G, G, G, G, G, G, G, G}},
      {COLL_FRUSTUM, {0, 0, 0, 1, 1, 1, G, G, G, G, G, G, G, G, G}},
      {COLL_OBOX, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}},
  };
  MTX m;
  MTX_identity(&m);
  for (const Case& c : cases) {
    CollVolume v;
    float* w = &v.pos.x;
    for (int i = 0; i < 15; ++i) w[i] = G;
    // Only the pointer matters here: it starts out non-null so that the null check below proves
    // the initialisation cleared it.
    v.matrix = &m;
    COLL_volumeInit(&v, c.kind);
    EXPECT_EQ(c.kind, v.kind);
    EXPECT_EQ(nullptr, v.matrix) << "kind " << c.kind;
    for (int i = 0; i < 15; ++i) EXPECT_EQ(c.w[i], words(v)[i]) << "kind " << c.kind << " word " << i;
  }
}

// The matrix lives in the fixture because the volumes keep its address. Googletest builds a new
// fixture for each test, so SetUp fills m afresh every time.
class CollVolumeToWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    // Scale 2, a quarter turn about z, then a move: only the parts that are
    // points or directions may follow it.
    MTX s, r, sr;
    MTX_scaling(2, 2, 2, &s);
    MTX_rotationXYZ(0, 0, static_cast<float>(M_PI / 2), &r);
    MTX_multiply(&s, &r, &sr);
    MTX t;
    MTX_translation(10, 20, 30, &t);
    // The move is multiplied in last, so it is neither scaled nor turned and stays exactly (10,
    // 20, 30). The expectations for the box, which is only moved, rely on that.
    MTX_multiply(&sr, &t, &m);
  }
  VEC3 asPoint(VEC3 p) {
    VEC3 o;
    MTX_transformPoint(&p, &m, &o);
    return o;
  }
  // Leaves out the move, as a direction has no position. The axes of a placed oriented box are
  // compared with this result as it comes, not with unit vectors.
  VEC3 asVector(VEC3 p) {
    VEC3 o;
    MTX_transformVector(&p, &m, &o);
    return o;
  }
  CollVolume placed(CollVolume v) {
    v.matrix = &m;
    CollVolume out;
    COLL_volumeToWorld(&v, &out);
    // The world copy keeps its matrix pointer although its position is already placed. Handing the
    // copy to COLL_volumeToWorld again would therefore apply the matrix twice.
    EXPECT_EQ(&m, out.matrix);
    return out;
  }
  MTX m;
};

TEST_F(CollVolumeToWorld, PlacesPointsAndDirectionsButNeverScalesOrTurnsSizes) {
  CollVolume p = placed(point(1, 2, 3));
  expectVec(asPoint({1, 2, 3}), p.pos, "point");

  CollVolume s = placed(segment({1, 0, 0}, {0, 1, 0}));
  expectVec(asPoint({1, 0, 0}), s.pos, "segment start");
  expectVec(asPoint({0, 1, 0}), s.end, "segment end");

  CollVolume r = placed(ray({1, 0, 0}, {1, 0, 0}));
  expectVec(asPoint({1, 0, 0}), r.pos, "ray origin");
  expectVec(asVector({1, 0, 0}), r.dir, "ray direction, not moved");

  CollVolume sp = placed(sphere({0, 1, 0}, 1.5f));
  expectVec(asPoint({0, 1, 0}), sp.pos, "sphere centre");
  EXPECT_EQ(1.5f, sp.dims.x) << "radius unchanged";

  // An axis-aligned box cannot represent a turn, so both corners just get the translation: (1, 2,
  // 3) becomes (11, 22, 33).
  CollVolume b = placed(box({0, 0, 0}, {1, 2, 3}));
  expectVec({10, 20, 30}, b.pos, "box minimum only moved");
  expectVec({11, 22, 33}, b.max, "box maximum only moved");

  CollVolume re = rect(0, 0, 1, 2);
  CollVolume rw = placed(re);
  // The comparison covers the 15 words from pos on and leaves out the matrix, which placed sets on
  // its own copy. A rectangle is not moved here; the pair test applies its matrix itself, as
  // PairTable shows.
  EXPECT_EQ(0, std::memcmp(&re.pos, &rw.pos, 15 * sizeof(float))) << "rect copied unchanged";

  CollVolume c = placed(cylinder({1, 0, 0}, 3, 0.5f));
  expectVec(asPoint({1, 0, 0}), c.pos, "cylinder base");
  expectVec({3, 0.5f, 0}, c.dims, "cylinder height and radius unchanged");

  CollVolume f = placed(frustum({0, 0, 1}, 2, 1, 0.5f));
  expectVec(asPoint({0, 0, 1}), f.pos, "frustum base");
  expectVec({2, 1, 0.5f}, f.dims, "frustum sizes unchanged");

  CollVolume o = placed(obox({1, 1, 0}, 0.5f, 0.25f, 2));
  expectVec(asPoint({1, 1, 0}), o.pos, "obox position");
  expectVec(asVector({1, 0, 0}), o.axisX, "obox first axis");
  expectVec(asVector({0, 1, 0}), o.axisY, "obox second axis");
  expectVec(asVector({0, 0, 1}), o.axisZ, "obox third axis");
  expectVec({0.5f, 0.25f, 2}, o.ext, "obox extents unchanged");
}

TEST_F(CollVolumeToWorld, WithoutAMatrixCopiesEverything) {
  CollVolume v = obox({1, 2, 3}, 1, 2, 3);
  v.axisX = {0, 1, 0};
  CollVolume out;
  COLL_volumeToWorld(&v, &out);
  // The compared bytes end with the matrix pointer, so anything behind it, such as tail padding,
  // cannot fail the test.
  EXPECT_EQ(0, std::memcmp(&v, &out, offsetof(CollVolume, matrix) + sizeof(MTX*)));
}

// The sweep of the combat code tests boxes: every shape with extent gets the
// upright box around its world copy. The words a kind does not use are
// filled with a large value first, as a record made on the stack may hold
// them: none of them may reach the box.
TEST_F(CollVolumeToWorld, TheBoundingBoxOfEachKindHoldsItsWorldCopy) {
  struct Case {
    const char* what;
    CollVolume v;
    // The base is the centre of the bottom face, and ext holds half width, half depth and full
    // height. The sphere of radius 1.5 thus has its base 1.5 below the centre and ext (1.5, 1.5,
    // 3). The box moved to x 10 to 11, y 20 to 22 and z 30 to 33 gives base (10.5, 21, 30) and ext
    // (0.5, 1, 3).
    VEC3 base, ext;
  };
  // The fixture's matrix scales by 2, turns a quarter about z and moves to
  // (10, 20, 30): sizes stay, positions move.
  const Case cases[] = {
      {"sphere", sphere({0, 1, 0}, 1.5f), sub(asPoint({0, 1, 0}), {0, 0, 1.5f}), {1.5f, 1.5f, 3}},
      {"cylinder", cylinder({1, 0, 0}, 3, 0.5f), asPoint({1, 0, 0}), {0.5f, 0.5f, 3}},
      {"frustum", frustum({0, 0, 1}, 2, 1, 0.5f), asPoint({0, 0, 1}), {1, 1, 2}},
      {"box", box({0, 0, 0}, {1, 2, 3}), {10.5f, 21, 30}, {0.5f, 1, 3}},
  };
  for (const Case& c : cases) {
    CollVolume v = c.v;
    // A sphere has only dims.x as its radius, so the other two words of dims count as unused and
    // are filled too.
    if (v.kind == COLL_SPHERE) v.dims.y = v.dims.z = 1e30f;
    if (v.kind != COLL_OBOX) v.axisY = v.axisZ = v.ext = {1e30f, 1e30f, 1e30f};
    v.matrix = &m;
    CollVolume out;
    // Stops the test on failure, because out is uninitialised and a return of 0 leaves it
    // unwritten.
    ASSERT_EQ(COLL_volumeBoundingBox(&v, &out), 1) << c.what;
    EXPECT_EQ(out.kind, COLL_OBOX) << c.what;
    // The box is already in world space; a matrix left on it would place it a second time.
    EXPECT_EQ(out.matrix, nullptr) << c.what;
    expectVec(c.base, out.pos, c.what);
    expectVec({1, 0, 0}, out.axisX, c.what);
    expectVec({0, 1, 0}, out.axisY, c.what);
    expectVec({0, 0, 1}, out.axisZ, c.what);
    expectVec(c.ext, out.ext, c.what);
  }
  // An oriented box is its own world copy, turned with its matrix.
  CollVolume o = obox({1, 1, 0}, 0.5f, 0.25f, 2);
  o.matrix = &m;
  CollVolume out;
  ASSERT_EQ(COLL_volumeBoundingBox(&o, &out), 1);
  expectVec(asPoint({1, 1, 0}), out.pos, "obox");
  expectVec(asVector({1, 0, 0}), out.axisX, "obox first axis");
  expectVec({0.5f, 0.25f, 2}, out.ext, "obox extents");
  EXPECT_EQ(out.matrix, nullptr);
  // Kinds without extent give no box and leave out as it was.
  for (const CollVolume& v : {vols::make(COLL_NONE), point(1, 2, 3), segment({0, 0, 0}, {1, 0, 0}),
                              ray({0, 0, 0}, {1, 0, 0}), rect(0, 0, 1, 1)}) {
    // A recognisable box is put into the output first, so that any write to it shows up in the
    // comparison.
    CollVolume before = obox({5, 5, 5}, 1, 1, 1), kept = before;
    EXPECT_EQ(COLL_volumeBoundingBox(&v, &kept), 0) << v.kind;
    EXPECT_EQ(0, std::memcmp(&before, &kept, sizeof before)) << v.kind;
  }
}

TEST(CollVolumeDistance, TestsTheVolumesWhereTheirMatricesPlaceThem) {
  MTX t;
  MTX_translation(10, 0, 0, &t);
  CollVolume a = sphere({0, 0, 0}, 1);
  a.matrix = &t;
  CollVolume b = point(10.5f, 0, 0);
  // The value is the distance from the sphere's centre, now at x = 10, to the point at 10.5.
  // Without the matrix the centre is 10.5 away, beyond the radius of 1, hence the miss below.
  EXPECT_FLOAT_EQ(0.5f, COLL_volumeDistance(&a, &b));
  EXPECT_EQ(-1.0f, COLL_volumeTest(&a, &b)) << "the raw test sees the sphere at the origin";
}

struct PairCase {
  const char* name;
  CollVolume a, b;
  // The expected value has a different meaning per pair. Sphere against sphere or point gives the
  // distance from the centre, and sphere against segment the way along the segment: from x = -3 to
  // the surface at -1 is 2. Two cylinders give the squared distance between their axes, so 3 apart
  // is 9. Touching counts as a hit.
  float want;
};

// Every pair of the table is tested in both argument orders: the pair is
// ordered by kind before it is tested.
TEST(CollVolumeTest, PairTable) {
  MTX lift;  // places a rectangle at height 1
  MTX_translation(0, 0, 1, &lift);
  CollVolume liftedRect = rect(0, 0, 2, 2);
  // A rectangle's matrix is honoured even by the raw test. Lifted to z = 1, it is hit by the
  // segment falling from 2 to 0.5 but missed by the one from 0.5 to -1, which crosses only the
  // unplaced plane z = 0.
  liftedRect.matrix = &lift;
  // Several misses overlap on each axis taken alone and need the true shape. The sphere at (1.9,
  // 0, 2.9) is 0.9 out and 0.9 above the cylinder's rim, about 1.27 away with radius 1. The
  // segment passing the oriented box's corner keeps x + y = 2.5 where the corner reaches only 2.
  const std::vector<PairCase> cases = {
      {"sphere-point", sphere({0, 0, 0}, 2), point(1, 0, 0), 1.0f},
      {"sphere-point outside", sphere({0, 0, 0}, 2), point(2.5f, 0, 0), -1.0f},
      {"sphere-point on the surface", sphere({0, 0, 0}, 2), point(0, 2, 0), 2.0f},
      {"sphere-segment", sphere({0, 0, 0}, 1), segment({-3, 0, 0}, {3, 0, 0}), 2.0f},
      {"sphere-segment end inside", sphere({0, 0, 0}, 1), segment({0.5f, 0, 0}, {3, 0, 0}), 0.0f},
      {"sphere-segment short", sphere({0, 0, 0}, 1), segment({-3, 0, 0}, {-1.5f, 0, 0}), -1.0f},
      {"sphere-sphere", sphere({0, 0, 0}, 1), sphere({2.5f, 0, 0}, 2), 2.5f},
      {"sphere-sphere apart", sphere({0, 0, 0}, 1), sphere({3.5f, 0, 0}, 2), -1.0f},
      {"box-point", box({0, 0, 0}, {1, 1, 1}), point(1, 0.5f, 0), 0.0f},
      {"box-point outside", box({0, 0, 0}, {1, 1, 1}), point(1.01f, 0.5f, 0), -1.0f},
      {"box-ray", box({0, 0, 0}, {1, 1, 1}), ray({-2, 0.5f, 0.5f}, {1, 0, 0}), 2.0f},
      {"box-ray from inside", box({0, 0, 0}, {1, 1, 1}), ray({0.5f, 0.5f, 0.5f}, {1, 0, 0}), 0.0f},
      {"box-ray away", box({0, 0, 0}, {1, 1, 1}), ray({-2, 0.5f, 0.5f}, {-1, 0, 0}), -1.0f},
      {"box-sphere", box({0, 0, 0}, {1, 1, 1}), sphere({1.5f, 0.5f, 0.5f}, 1), 0.5f},
      {"rect-segment upward", rect(0, 0, 2, 2), segment({1, 1, -1}, {1, 1, 1}), 1.0f},
      {"rect-segment downward is a hit", rect(0, 0, 2, 2), segment({1, 1, 1}, {1, 1, -1}), 0.0f},
      {"rect-segment beside", rect(0, 0, 2, 2), segment({3, 1, 1}, {3, 1, -1}), -1.0f},
      {"rect-segment through its matrix", liftedRect, segment({1, 1, 2}, {1, 1, 0.5f}), 0.0f},
      {"rect-segment under the placed rect", liftedRect, segment({1, 1, 0.5f}, {1, 1, -1}), -1.0f},
      {"cylinder-ray", cylinder({0, 0, 0}, 2, 1), ray({-3, 0, 1}, {1, 0, 0}), 2.0f},
      {"cylinder-ray from inside", cylinder({0, 0, 0}, 2, 1), ray({0, 0, 1}, {1, 0, 0}), 0.0f},
      {"cylinder-ray over the top", cylinder({0, 0, 0}, 2, 1), ray({-3, 0, 2.5f}, {1, 0, 0}), -1.0f},
      {"cylinder-sphere", cylinder({0, 0, 0}, 2, 1), sphere({2, 0, 1}, 1.5f), std::sqrt(5.0f)},
      {"cylinder-sphere beyond the rim", cylinder({0, 0, 0}, 2, 1), sphere({1.9f, 0, 2.9f}, 1), -1.0f},
      {"cylinder-cylinder radii 1 and 2 at 3", cylinder({0, 0, 0}, 1, 1), cylinder({3, 0, 0}, 1, 2), 9.0f},
      {"cylinder-cylinder stacked", cylinder({0, 0, 0}, 1, 1), cylinder({0, 0, 1.5f}, 1, 1), -1.0f},
      {"cylinder-cylinder standing on it", cylinder({0, 0, 0}, 1, 1), cylinder({1, 0, 1}, 1, 1), 1.0f},
      {"frustum-ray", frustum({0, 0, 0}, 2, 2, 1), ray({-5, 0, 0}, {1, 0, 0}), 3.0f},
      {"frustum-ray from inside", frustum({0, 0, 0}, 2, 2, 1), ray({1.2f, 0, 1}, {1, 0, 0}), 0.0f},
      {"frustum-ray beside the narrow top", frustum({0, 0, 0}, 2, 2, 1), ray({1.8f, 0, 1.9f}, {0, 1, 0}), -1.0f},
      {"frustum-sphere above", frustum({0, 0, 0}, 2, 2, 1), sphere({0, 0, 3}, 1.5f), 3.0f},
      {"frustum-sphere off the slant", frustum({0, 0, 0}, 2, 2, 1), sphere({2.2f, 0, 2.2f}, 0.5f), -1.0f},
      {"obox-point", obox({0, 0, 0}, 1, 1, 2), point(0.5f, -1, 2), 0.0f},
      {"obox-point below its base", obox({0, 0, 0}, 1, 1, 2), point(0.5f, 0, -0.1f), -1.0f},
      {"obox-segment", obox({0, 0, 0}, 1, 1, 2), segment({-3, 0, 1}, {3, 0, 1}), 0.0f},
      {"obox-segment passing a corner", obox({0, 0, 0}, 1, 1, 2), segment({0, 2.5f, 1}, {2.5f, 0, 1}), -1.0f},
      {"obox-sphere", obox({0, 0, 0}, 1, 1, 2), sphere({2, 0, 1}, 1.5f), 1.0f},
      {"obox-obox", obox({0, 0, 0}, 1, 1, 2), obox({1.5f, 1.5f, 1.5f}, 1, 1, 2), 0.0f},
      {"obox-obox apart", obox({0, 0, 0}, 1, 1, 2), obox({0, 0, 2.5f}, 1, 1, 2), -1.0f},
      // Pairs the table does not list give -1 however the volumes overlap.
      {"none-sphere", vols::make(COLL_NONE), sphere({0, 0, 0}, 1), -1.0f},
      {"point-point", point(0, 0, 0), point(0, 0, 0), -1.0f},
      {"segment-segment", segment({-1, 0, 0}, {1, 0, 0}), segment({0, -1, 0}, {0, 1, 0}), -1.0f},
      {"ray-point", ray({0, 0, 0}, {1, 0, 0}), point(0, 0, 0), -1.0f},
      {"sphere-ray", sphere({0, 0, 0}, 1), ray({0, 0, 0}, {1, 0, 0}), -1.0f},
      {"box-segment", box({0, 0, 0}, {1, 1, 1}), segment({0.5f, 0.5f, 0.5f}, {2, 2, 2}), -1.0f},
      {"box-box", box({0, 0, 0}, {1, 1, 1}), box({0, 0, 0}, {1, 1, 1}), -1.0f},
      {"rect-point", rect(0, 0, 1, 1), point(0.5f, 0.5f, 0), -1.0f},
      {"cylinder-point", cylinder({0, 0, 0}, 1, 1), point(0, 0, 0.5f), -1.0f},
      {"cylinder-segment", cylinder({0, 0, 0}, 1, 1), segment({-2, 0, 0.5f}, {2, 0, 0.5f}), -1.0f},
      {"frustum-point", frustum({0, 0, 0}, 1, 1, 1), point(0, 0, 0.5f), -1.0f},
      {"frustum-frustum", frustum({0, 0, 0}, 1, 1, 1), frustum({0, 0, 0}, 1, 1, 1), -1.0f},
      {"obox-ray", obox({0, 0, 0}, 1, 1, 1), ray({0, 0, 0.5f}, {1, 0, 0}), -1.0f},
      {"obox-box", obox({0, 0, 0}, 1, 1, 1), box({0, 0, 0}, {1, 1, 1}), -1.0f},
      {"obox-cylinder", obox({0, 0, 0}, 1, 1, 1), cylinder({0, 0, 0}, 1, 1), -1.0f},
  };
  for (const PairCase& c : cases) {
    EXPECT_NEAR(c.want, COLL_volumeTest(&c.a, &c.b), 1e-5f) << c.name;
    // Swapping the arguments must not change the value either, so for a pair of different kinds
    // the result always belongs to the same volume's point of view.
    EXPECT_NEAR(c.want, COLL_volumeTest(&c.b, &c.a), 1e-5f) << c.name << " (swapped)";
  }
}

TEST(CollVolumeTest, ASphereAtHalfAUnitFromABoxGivesTheSquareFromTheOrientedTest) {
  // The oriented-box test answers the squared distance, the axis-aligned one
  // the distance itself.
  const CollVolume s = sphere({1.5f, 0, 1}, 0.5f);
  // Both boxes fill the same space, x and y from -1 to 1 and z from 0 to 2. The sphere's centre is
  // 0.5 from the face x = 1, equal to its radius, so this is also the limit at which contact still
  // counts.
  const CollVolume ob = obox({0, 0, 0}, 1, 1, 2);
  const CollVolume ab = box({-1, -1, 0}, {1, 1, 2});
  EXPECT_FLOAT_EQ(0.25f, COLL_volumeTest(&ob, &s));
  EXPECT_FLOAT_EQ(0.5f, COLL_volumeTest(&ab, &s));
}

TEST(CollVolumeTest, AnOrientedBoxIsTestedInTheFrameOfItsMatrix) {
  // A box 4 long along x, turned a quarter about z and moved to (10, 0, 0):
  // it now reaches along y.
  MTX r, t, m;
  MTX_rotationXYZ(0, 0, static_cast<float>(M_PI / 2), &r);
  MTX_translation(10, 0, 0, &t);
  MTX_multiply(&r, &t, &m);
  // The extents are half sizes in x and y, so 2 here makes the box 4 long.
  CollVolume b = obox({0, 0, 0}, 2, 0.5f, 1);
  b.matrix = &m;
  // Both points are 1.8 from the centre. After the turn the box reaches 2 along y but only 0.5
  // along x, so the first is inside and the second is not.
  const CollVolume along = point(10, 1.8f, 0.5f), across = point(11.8f, 0, 0.5f);
  EXPECT_EQ(0.0f, COLL_volumeDistance(&b, &along));
  EXPECT_EQ(-1.0f, COLL_volumeDistance(&b, &across));
  // The centre is 0.9 from the box's centre, 0.4 beyond the half width of 0.5. That is less than
  // the radius, and the oriented test answers with the square, 0.16.
  const CollVolume touching = sphere({10.9f, 0, 0.5f}, 0.5f);
  EXPECT_NEAR(0.16f, COLL_volumeDistance(&b, &touching), 1e-5f);
}

// Without length there is no direction to normalise, and dividing by the length would give NaN.
// The inside case expects 0, the way along the segment, and not the 0.5 from the centre.
TEST(CollVolumeTest, AZeroLengthSegmentAgainstASphere) {
  const CollVolume s = sphere({0, 0, 0}, 1);
  const CollVolume inside = segment({0.5f, 0, 0}, {0.5f, 0, 0});
  const CollVolume outside = segment({1.5f, 0, 0}, {1.5f, 0, 0});
  EXPECT_EQ(0.0f, COLL_volumeTest(&s, &inside));
  EXPECT_EQ(-1.0f, COLL_volumeTest(&s, &outside));
}

TEST(CollPrimitives, RaysAlongTheAxisOfACylinderOrFrustumMeetTheCap) {
  // Straight down onto the top: no horizontal motion leaves the side
  // equation without roots, so the cap answers.
  const CollVolume cyl = cylinder({0, 0, 0}, 2, 1);
  // Equal radii at base and top make this frustum the same solid as the cylinder, so one expected
  // value serves both functions.
  const CollVolume cone = frustum({0, 0, 0}, 2, 1, 1);
  struct Case {
    const char* name;
    CollVolume ray;
    // With a unit direction the result is the distance travelled: from z = 5 down to the top at z
    // = 2 is 3, and from z = -4 up to the base at z = 0 is 4.
    float want;
  } cases[] = {
      {"down onto the top", ray({0.5f, 0, 5}, {0, 0, -1}), 3.0f},
      {"up into the base", ray({0.5f, 0, -4}, {0, 0, 1}), 4.0f},
      {"down beside it", ray({1.5f, 0, 5}, {0, 0, -1}), -1.0f},
      {"up away from the top", ray({0.5f, 0, 5}, {0, 0, 1}), -1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.want, COLL_rayCylinder(&c.ray, &cyl)) << c.name;
    EXPECT_FLOAT_EQ(c.want, COLL_rayFrustum(&c.ray, &cone)) << c.name << " (frustum)";
  }
}

TEST(CollPrimitives, ARayLeavingACylinderBehindItsOriginMissesIt) {
  // From above the top, climbing away: the side is met only behind the
  // origin, which is no contact.
  const CollVolume cyl = cylinder({0, 0, 0}, 2, 1);
  // Followed backwards, this ray meets the side x = -1 at -1.67, where z is 1.67 and so within the
  // height. Only the sign of that distance rules it out. Forwards it reaches x = 1 at z = 4.33,
  // above the top.
  const CollVolume r = ray({0, 0, 3}, {0.6f, 0, 0.8f});
  EXPECT_EQ(-1.0f, COLL_rayCylinder(&r, &cyl));
  // Falling 0.8 per unit, it drops from 3 to the top at 2 after 1.25 units, where x = 0.75 is
  // still within the radius.
  const CollVolume down = ray({0, 0, 3}, {0.6f, 0, -0.8f});
  EXPECT_FLOAT_EQ(1.25f, COLL_rayCylinder(&down, &cyl)) << "through the top";
}

TEST(CollPrimitives, ARayAlongABoxFaceStaysExact) {
  // The ray runs in the plane y = 1 of the box's face: an axis it does not
  // move along bounds nothing.
  const CollVolume b = box({0, 0, 0}, {1, 1, 1});
  // For y the direction is 0 and the origin lies on the bound, so a plain division would be 0 / 0
  // and give NaN.
  const CollVolume onFace = ray({-1, 1, 0.5f}, {1, 0, 0});
  EXPECT_FLOAT_EQ(1.0f, COLL_rayBox(&onFace, &b));
  // An axis without motion still has to reject an origin outside its bounds, as y = 1.5 is here.
  const CollVolume beside = ray({-1, 1.5f, 0.5f}, {1, 0, 0});
  EXPECT_EQ(-1.0f, COLL_rayBox(&beside, &b));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
