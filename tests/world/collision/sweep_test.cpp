/*
 * Runs the swept collision functions on hand-worked cases: a segment against a sphere, cylinder or
 * box, two moving spheres, two oriented boxes, and also a point-to-box distance. For the sweeps
 * that fill a SweepResult, a test builds the volumes, makes the call and hands the result to
 * expectResult with the Want it should match. The distance and box-box tests compare plain return
 * values instead. Contact times are fractions of the segment or step, 0 at its start and 1 at its
 * end. A volume refers to its matrix by pointer, so the MTX must stay in scope until the call is
 * done.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "world/collision/sweep.h"
#include "world/volumes.h"

namespace EMBER_TEST_FILE {

using namespace vols;

namespace {

// The normal need not have unit length: a level segment meeting the cylinder of radius 2 expects
// (-2, 0, 0).
struct Contact {
  float time;
  VEC3 point;
  VEC3 normal;
};

// Contacts are listed in the order the sweep reports them, which is not always the order of their
// times. With startInside at 0 the push is not compared, so an empty push there claims nothing.
struct Want {
  int32_t startInside;
  VEC3 push;
  std::vector<Contact> contacts;
};

void expectVec(VEC3 want, VEC3 got, const std::string& what) {
  EXPECT_NEAR(want.x, got.x, 1e-5f) << what;
  EXPECT_NEAR(want.y, got.y, 1e-5f) << what;
  EXPECT_NEAR(want.z, got.z, 1e-5f) << what;
}

void expectResult(const Want& want, const SweepResult& r, const std::string& name) {
  EXPECT_EQ(want.startInside, r.startInside) << name;
  if (want.startInside) expectVec(want.push, r.push, name + " push");
  // The assertion leaves this helper when the counts differ, so the loop below never reads
  // contacts past r.count. Only the helper returns; the calling test goes on with its next case.
  ASSERT_EQ(static_cast<int32_t>(want.contacts.size()), r.count) << name;
  for (size_t i = 0; i < want.contacts.size(); ++i) {
    const std::string at = name + " contact " + std::to_string(i);
    EXPECT_NEAR(want.contacts[i].time, r.contact[i].time, 1e-5f) << at;
    expectVec(want.contacts[i].point, r.contact[i].point, at + " point");
    expectVec(want.contacts[i].normal, r.contact[i].normal, at + " normal");
  }
}

TEST(CollSweepSegmentSphere, ContactsTimesPointsAndNormals) {
  MTX moved;
  MTX_translation(10, 0, 0, &moved);
  CollVolume placedSphere = sphere({0, 0, 0}, 1);
  // Copying the volume into the table copies only this pointer, so moved has to outlive the loop
  // over the cases.
  placedSphere.matrix = &moved;
  struct Case {
    const char* name;
    CollVolume seg, sph;
    // Worked case for a start inside: from x = 0.5 in a unit sphere the push is 0.5 along +x to
    // the surface. The way out is at x = 1, after 0.5 of 2.5 units, so the time is 0.2, and its
    // normal points back inwards as (-1, 0, 0).
    Want want;
  } cases[] = {
      {"through: two contacts", segment({-3, 0, 0}, {3, 0, 0}), sphere({0, 0, 0}, 1),
       {0, {}, {{1.0f / 3, {-1, 0, 0}, {-1, 0, 0}}, {2.0f / 3, {1, 0, 0}, {1, 0, 0}}}}},
      {"ends inside: one contact", segment({-3, 0, 0}, {0, 0, 0}), sphere({0, 0, 0}, 1),
       {0, {}, {{2.0f / 3, {-1, 0, 0}, {-1, 0, 0}}}}},
      {"starts inside: push and the way out", segment({0.5f, 0, 0}, {3, 0, 0}), sphere({0, 0, 0}, 1),
       {1, {0.5f, 0, 0}, {{0.2f, {1, 0, 0}, {-1, 0, 0}}}}},
      {"starts at the centre: push along x", segment({0, 0, 0}, {0, 0, 0}), sphere({0, 0, 0}, 2),
       {1, {2, 0, 0}, {}}},
      {"tangent", segment({-2, 1, 0}, {2, 1, 0}), sphere({0, 0, 0}, 1), {0, {}, {{0.5f, {0, 1, 0}, {0, 1, 0}}}}},
      {"beside", segment({-3, 2, 0}, {3, 2, 0}), sphere({0, 0, 0}, 1), {0, {}, {}}},
      {"stops short", segment({-3, 0, 0}, {-1.5f, 0, 0}), sphere({0, 0, 0}, 1), {0, {}, {}}},
      {"sphere placed by its matrix", segment({7, 0, 0}, {13, 0, 0}), placedSphere,
       {0, {}, {{1.0f / 3, {9, 0, 0}, {-1, 0, 0}}, {2.0f / 3, {11, 0, 0}, {1, 0, 0}}}}},
  };
  for (const Case& c : cases) {
    SweepResult r;
    COLL_sweepSegmentSphere(&c.seg, &c.sph, &r);
    expectResult(c.want, r, c.name);
  }
}

TEST(CollSweepSegmentCylinder, CasesByVerticalMotion) {
  // Centred on its position: caps at z = +-1 for height 2.
  const CollVolume cyl = cylinder({0, 0, 0}, 2, 1);
  // The radius of 2 makes the unnormalised side normals visible; with radius 1 they would have
  // unit length anyway.
  const CollVolume wide = cylinder({0, 0, 0}, 2, 2);
  const CollVolume flat = cylinder({0, 0, 0}, 1, 1);  // caps at +-0.5
  struct Case {
    const char* name;
    CollVolume seg, cyl;
    // In the rising case the segment climbs 0.9 and meets the cap at 0.5 after 0.5 / 0.9 = 0.556,
    // yet enters the side at x = -1 already at time 0.5. The later cap contact is expected first,
    // so code wanting the earliest contact must compare times and not take entry 0.
    Want want;
  } cases[] = {
      // Moving 2 down counts as parallel to the axis: the start is within the
      // radius, so the top cap is met although the point there lies outside.
      {"2 down while sideways: parallel", segment({0.5f, 0, 2}, {3, 0, 0}), cyl,
       {0, {}, {{0.5f, {1.75f, 0, 1}, {0, 0, 1}}}}},
      {"parallel from outside the radius", segment({1.5f, 0, 2}, {1.5f, 0, -2}), cyl, {0, {}, {}}},
      {"parallel straight through", segment({0, 0, 2}, {0, 0, -2}), cyl,
       {0, {}, {{0.25f, {0, 0, 1}, {0, 0, 1}}, {0.75f, {0, 0, -1}, {0, 0, -1}}}}},
      // Level: the side normals are not normalised.
      {"level through", segment({-4, 0, 0}, {4, 0, 0}), wide,
       {0, {}, {{0.25f, {-2, 0, 0}, {-2, 0, 0}}, {0.75f, {2, 0, 0}, {2, 0, 0}}}}},
      {"level above the top", segment({-4, 0, 1.5f}, {4, 0, 1.5f}), wide, {0, {}, {}}},
      {"level grazing", segment({-4, 2, 0}, {4, 2, 0}), wide, {0, {}, {{0.5f, {0, 2, 0}, {0, 2, 0}}}}},
      // Rising through the top after entering at the side: found top first.
      {"candidates in the order found", segment({-2, 0, 0}, {0, 0, 0.9f}), flat,
       {0, {}, {{0.5f / 0.9f, {-2 + 1.0f / 0.9f, 0, 0.5f}, {0, 0, 1}}, {0.5f, {-1, 0, 0.45f}, {-1, 0, 0}}}}},
      {"sloping past", segment({-2, 3, -0.5f}, {2, 3, 0.5f}), cyl, {0, {}, {}}},
  };
  for (const Case& c : cases) {
    SweepResult r;
    COLL_sweepSegmentCylinder(&c.seg, &c.cyl, &r);
    expectResult(c.want, r, c.name);
  }
}

TEST(CollSweepSegmentCylinder, ContactsComeBackThroughTheMatrix) {
  // Lying along x: its axis in the world is the matrix's third row.
  MTX lay, move, m;
  MTX_rotationXYZ(0, static_cast<float>(M_PI / 2), 0, &lay);
  MTX_translation(5, 0, 0, &move);
  // The rotation comes first and the move second, which leaves the centre at (5, 0, 0); the other
  // order would turn the move as well.
  MTX_multiply(&lay, &move, &m);
  CollVolume cyl = cylinder({0, 0, 0}, 2, 1);
  cyl.matrix = &m;
  VEC3 axis;
  const VEC3 up = {0, 0, 1};
  // Taking the axis from the matrix keeps the expected values independent of which way a positive
  // angle turns.
  MTX_transformVector(&up, &m, &axis);
  // The segment runs 6 units from 3 axes before the centre to 3 axes behind it. The caps lie 1
  // from the centre, so they are met after 2 and 4 units, at times 1/3 and 2/3.
  const CollVolume seg = segment({5 + 3 * axis.x, 0, 3 * axis.z}, {5 - 3 * axis.x, 0, -3 * axis.z});
  SweepResult r;
  COLL_sweepSegmentCylinder(&seg, &cyl, &r);
  expectResult({0, {}, {{1.0f / 3, {5 + axis.x, 0, axis.z}, axis}, {2.0f / 3, {5 - axis.x, 0, -axis.z},
                                                                         {-axis.x, -axis.y, -axis.z}}}},
               r, "along the laid axis");
}

TEST(CollSweepSegmentBox, FacesAndTheStartInsidePush) {
  // Half width 1, half depth 1, height 2: centred at z = 1.
  const CollVolume b = obox({0, 0, 0}, 1, 1, 2);
  struct Case {
    const char* name;
    CollVolume seg;
    // The push holds the way to the nearer face on all three axes, not only the shortest. The
    // start (-0.9, 0.5, 1.25) is (-0.9, 0.5, 0.25) from the centre, giving -0.1, 0.5 and 0.75. No
    // contact is expected with it although the segment leaves the box, unlike the sphere sweep.
    Want want;
  } cases[] = {
      {"through along x", segment({-3, 0, 1}, {3, 0, 1}),
       {0, {}, {{1.0f / 3, {-1, 0, 1}, {-1, 0, 0}}, {2.0f / 3, {1, 0, 1}, {1, 0, 0}}}}},
      {"down onto the top", segment({0.5f, 0, 3}, {0.5f, 0, 1}), {0, {}, {{0.5f, {0.5f, 0, 2}, {0, 0, 1}}}}},
      {"starts inside at x = -0.9", segment({-0.9f, 0.5f, 1.25f}, {3, 0, 1}), {1, {-0.1f, 0.5f, 0.75f}, {}}},
      {"along an edge is not strictly inside", segment({-3, 1, 1}, {3, 1, 1}), {0, {}, {}}},
      {"beside", segment({-3, 2, 1}, {3, 2, 1}), {0, {}, {}}},
  };
  for (const Case& c : cases) {
    SweepResult r;
    COLL_sweepSegmentBox(&c.seg, &b, &r);
    expectResult(c.want, r, c.name);
  }
}

TEST(CollSweepSegmentBox, TheBoxFrameAndMatrixPlaceItAndTurnThePush) {
  // Axes turned a quarter about z (x along y), then moved by the matrix.
  CollVolume b = obox({0, 0, 0}, 1, 2, 2);
  // Both axes change together so that the frame stays right-handed with z still up.
  b.axisX = {0, 1, 0};
  b.axisY = {-1, 0, 0};
  MTX move;
  MTX_translation(10, 0, 0, &move);
  b.matrix = &move;
  SweepResult r;
  // A zero-length segment is enough here, because the push depends on the start point alone.
  const CollVolume in = segment({10, -0.9f, 1}, {10, -0.9f, 1});
  COLL_sweepSegmentBox(&in, &b, &r);
  // Local start (-0.9, 0, 0): pushes -0.1, -2 and -1 along the three axes,
  // turned into the world.
  expectResult({1, {2, -0.1f, -1}, {}}, r, "push turned by the box's axes");
  const CollVolume through = segment({7, 0, 1}, {13, 0, 1});  // along the box's depth of 2
  // The result still holds startInside = 1 from the call before, so expecting 0 also shows that a
  // sweep resets a reused record.
  COLL_sweepSegmentBox(&through, &b, &r);
  expectResult({0, {}, {{1.0f / 6, {8, 0, 1}, {-1, 0, 0}}, {5.0f / 6, {12, 0, 1}, {1, 0, 0}}}}, r, "through");
}

TEST(CollSweepSpheres, StartsInsideOrMeetsOnTheWay) {
  struct Case {
    const char* name;
    // Start and end centres of the two spheres; all radii are 1, so they touch when the centres
    // are 2 apart. When both move, the gap shrinks from 10 to 0 and reaches 2 at 0.8, with A at x
    // = -1 and the contact on its surface at x = 0. The push moves A away from B, and the normal
    // points from A towards B.
    VEC3 a0, a1, b0, b1;
    Want want;
  } cases[] = {
      {"overlapping at the start: flag, push, no times", {0, 0, 0}, {5, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 0},
       {1, {-0.5f, 0, 0}, {}}},
      {"same centre", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, {2, 0, 0}, {}}},
      {"B passes through A", {0, 0, 0}, {0, 0, 0}, {5, 0, 0}, {-5, 0, 0},
       {0, {}, {{0.3f, {1, 0, 0}, {1, 0, 0}}, {0.7f, {-1, 0, 0}, {-1, 0, 0}}}}},
      {"both move: they meet once within the step", {-5, 0, 0}, {0, 0, 0}, {5, 0, 0}, {0, 0, 0},
       {0, {}, {{0.8f, {0, 0, 0}, {1, 0, 0}}}}},
      {"first contact after the step", {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {5, 0, 0}, {0, {}, {}}},
      {"no relative motion", {0, 0, 0}, {1, 0, 0}, {5, 0, 0}, {6, 0, 0}, {0, {}, {}}},
      {"passing by", {0, 0, 0}, {0, 0, 0}, {5, 3, 0}, {-5, 3, 0}, {0, {}, {}}},
  };
  for (const Case& c : cases) {
    const CollVolume a = sphere(c.a0, 1), ae = sphere(c.a1, 1), b = sphere(c.b0, 1), be = sphere(c.b1, 1);
    SweepResult r;
    COLL_sweepSpheres(&a, &ae, &b, &be, &r);
    expectResult(c.want, r, c.name);
  }
}

TEST(CollPointBoxDistance, SquaredExcessAndTheClosestLocalPoint) {
  // Centred on its position, reaching the full height both ways.
  CollVolume b = obox({1, 0, 0}, 1, 2, 3);
  b.axisX = {0, 1, 0};
  b.axisY = {-1, 0, 0};
  struct Case {
    VEC3 p;
    // The result is the sum of the squared excesses per axis. For (4, 0, -5) the offset from the
    // box is -3 along its second axis and -5 along its third, 1 and 2 beyond the extents, so 1 + 4
    // = 5.
    float want;
    VEC3 closest;
  } cases[] = {
      {{1, 0, 0}, 0.0f, {0, 0, 0}},
      {{1, 3, 0}, 4.0f, {1, 0, 0}},    // beyond the half width along y
      {{4, 0, -5}, 5.0f, {0, -2, -3}},  // beyond the depth (x) and below
  };
  for (const Case& c : cases) {
    VEC3 closest;
    EXPECT_FLOAT_EQ(c.want, COLL_pointBoxDistance(&c.p, &b, &closest));
    expectVec(c.closest, closest, "closest");
    // The closest point is an optional output: null must be accepted and give the same distance.
    EXPECT_FLOAT_EQ(c.want, COLL_pointBoxDistance(&c.p, &b, nullptr));
  }
}

TEST(CollBoxBoxSweep, SeparatingAxesOverTheStep) {
  // Unit boxes (half 0.5, height 1) on the same floor; B moves past A's
  // corner along x + y = const in one step of 0.5 s.
  const CollVolume a = obox({0, 0, 0}, 0.5f, 0.5f, 1);
  const VEC3 still = {0, 0, 0};
  struct Case {
    const char* name;
    // Over 0.5 s the first B goes from (2.2, 0) to (0, 2.2), keeping x + y = 2.2. Each box reaches
    // 1 along x + y, so 2.2 is apart, while 2 just touches and counts as a hit.
    VEC3 b0, vB;
    int want;
  } cases[] = {
      // Every face axis sees the swept boxes overlap; only the cross product
      // of the velocity with z separates them.
      {"separated only on a velocity cross axis", {2.2f, 0, 0}, {-4.4f, 4.4f, 0}, 0},
      {"touching on that axis", {2, 0, 0}, {-4, 4, 0}, 1},
      {"crossing through", {3, 0, 0}, {-12, 0, 0}, 1},
      {"apart on a face axis all the step", {3, 0, 0}, {2, 0, 0}, 0},
      {"still and touching", {1, 0, 0}, {0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    const CollVolume b = obox(c.b0, 0.5f, 0.5f, 1);
    EXPECT_EQ(c.want, COLL_boxBoxSweep(0.5f, &a, &still, &b, &c.vB)) << c.name;
    // Holding B still and moving A with the opposite velocity is the same relative motion, so the
    // answer must not change.
    const VEC3 back = {-c.vB.x, -c.vB.y, -c.vB.z};
    EXPECT_EQ(c.want, COLL_boxBoxSweep(0.5f, &b, &still, &a, &back)) << c.name << " (from B)";
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
