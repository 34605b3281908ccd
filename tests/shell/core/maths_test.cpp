/*
 * Checks the matrix, vector and quaternion functions against answers worked by hand, and against
 * one another where a general rotation has no short answer. Points are row vectors multiplied on
 * the left, so row 3 holds the translation and the first factor of a product acts first. Expected
 * matrices are written as sixteen numbers in row order, and outputs are often filled with a marker
 * beforehand to show elements left unwritten. A tolerance of 0 asks for equal values, used where
 * the arithmetic is exact or elements are copied. Several tests also pass one object as both input
 * and output, which those functions have to allow.
 */
#include "shell/core/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace EMBER_TEST_FILE {

namespace {

const float kPi = 3.14159265f;
const float kR2 = 0.70710678f;  // sin 45 degrees
// An absolute bound, not a relative one. Floats near 16 lie about 1.9e-6 apart, so 1e-5 leaves
// room for a few roundings at that size; much larger values would need a wider one.
const float kTol = 1e-5f;

// The list must hold sixteen floats: the copy takes sizeof m bytes whatever the list's length, and
// would read past the end of a shorter one. Number 4 * r + c lands in element (r, c), so the last
// four are row 3.
MTX rows(std::initializer_list<float> v) {
  MTX m;
  std::memcpy(&m, std::data(v), sizeof m);
  return m;
}

// A matrix filled with a marker, to see which elements a function writes.
MTX filled(float f) {
  MTX m;
  for (auto& row : m.m) {
    for (auto& e : row) {
      e = f;
    }
  }
  return m;
}

// A rotation about (1, 2, 3) with a translation: a general rigid transform.
MTX rigid() {
  MTX rot;
  // (1, 2, 3) divided by sqrt(14), so its length is already 1.
  const VEC3 axis{0.26726124f, 0.53452248f, 0.80178373f};
  MTX id;
  MTX_identity(&id);
  MTX_rotateAxis(&rot, &id, &axis, 0.7f);
  // Set after the turn, because MTX_rotateAxis writes the whole output and takes row 3 from its
  // source, here the identity.
  rot.m[3][0] = 4.0f;
  rot.m[3][1] = -2.0f;
  rot.m[3][2] = 7.5f;
  return rot;
}

// EXPECT rather than ASSERT, so one run reports each element that is off. A NaN fails too: its
// difference compares false with any tolerance, 0 included.
void expectMtx(const MTX& got, const MTX& want, float tol = kTol) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(got.m[r][c], want.m[r][c], tol) << "element (" << r << ", " << c << ")";
    }
  }
}

// For results whose row 3 or column 3 is meant to differ from the other matrix, or was not set.
void expect3x3(const MTX& got, const MTX& want, float tol = kTol) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got.m[r][c], want.m[r][c], tol) << "element (" << r << ", " << c << ")";
    }
  }
}

void expectVec(const VEC3& got, const VEC3& want, float tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
}

// Compares signs as well, so q and -q, though the same rotation, do not match; a test that may get
// either has to choose the sign first.
void expectQuat(const QUAT& got, const QUAT& want, float tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.z, want.z, tol);
  EXPECT_NEAR(got.w, want.w, tol);
}

MTX identity() {
  MTX m;
  MTX_identity(&m);
  return m;
}

// ---- Matrix builders --------------------------------------------------------

TEST(MathsMatrix, BuildersGiveTheirDefiningRows) {
  expectMtx(identity(), rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0.0f);
  // An element that the builder fails to write keeps the 9 and fails the comparison.
  MTX t = filled(9.0f);
  MTX_translation(1, 2, 3, &t);
  expectMtx(t, rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}), 0.0f);
  MTX s = filled(9.0f);
  MTX_scaling(2, 3, 4, &s);
  expectMtx(s, rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}), 0.0f);
}

TEST(MathsMatrix, IsIdentityComparesAllSixteenExactly) {
  const MTX id = identity();
  EXPECT_EQ(MTX_isIdentity(&id), 1);
  for (int i = 0; i < 16; ++i) {
    MTX m = identity();
    // On the diagonal this moves 1 to the next float, 1 + 2^-23, since 1e-7 is more than half that
    // step; elsewhere 0 becomes 1e-7. A comparison with even a small tolerance would miss both.
    m.m[i / 4][i % 4] += 1e-7f;
    EXPECT_EQ(MTX_isIdentity(&m), 0) << "element " << i;
  }
}

// Three angles in radians, a point, and where the combined turn takes it.
struct RotationCase {
  float ax, ay, az;
  VEC3 point, want;
};

TEST(MathsMatrix, RotationXYZTurnsAboutXThenYThenZ) {
  const float h = kPi / 2;
  const RotationCase cases[] = {
      {h, 0, 0, {0, 1, 0}, {0, 0, 1}},
      {0, h, 0, {0, 0, 1}, {1, 0, 0}},
      {0, 0, h, {1, 0, 0}, {0, 1, 0}},
      // (0, 1, 0) about X to (0, 0, 1), then about Y to (1, 0, 0).
      {h, h, 0, {0, 1, 0}, {1, 0, 0}},
      // (1, 0, 0) about Y to (0, 0, -1), then about Z stays.
      {0, h, h, {1, 0, 0}, {0, 0, -1}},
      // (0, 0, 1) about X to (0, -1, 0), then about Z to (1, 0, 0).
      {h, 0, h, {0, 0, 1}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    MTX m = filled(9.0f);
    MTX_rotationXYZ(c.ax, c.ay, c.az, &m);
    VEC3 out;
    MTX_transformPoint(&c.point, &m, &out);
    expectVec(out, c.want);
    // Row 3 and column 3 involve no sine or cosine, so they are compared exactly, unlike the
    // turned point.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(m.m[i][3], 0.0f);
      EXPECT_EQ(m.m[3][i], 0.0f);
    }
    EXPECT_EQ(m.m[3][3], 1.0f);
  }
}

TEST(MathsMatrix, RotationXYZAnglesReadBackTheAnglesOfRotationXYZ) {
  // Away from +-90 degrees about Y, where only the sum of the other two is
  // kept; the translation of the matrix is not read.
  const float angles[][3] = {
      {0, 0, 0}, {0.5f, 0, 0}, {0, -1.2f, 0}, {0, 0, 2.9f}, {0.4f, -0.9f, 1.7f}, {-2.8f, 1.4f, -0.3f},
  };
  // X and Z stay within +-pi and Y within +-pi/2, because each rotation has a second set of angles
  // outside: (0, 2, 0) is the same turn as (pi, pi - 2, pi), and the matrix cannot tell which was
  // given.
  for (const auto& a : angles) {
    MTX m;
    MTX_rotationXYZ(a[0], a[1], a[2], &m);
    m.m[3][0] = 7.0f;
    float x, y, z;
    MTX_rotationXYZAngles(&m, &x, &y, &z);
    // Looser than kTol for the sake of 1.4 about Y. The sine is nearly flat there, so an error in
    // it grows by 1 / cos(1.4), about 6 times, in the angle.
    EXPECT_NEAR(x, a[0], 1e-4f);
    EXPECT_NEAR(y, a[1], 1e-4f);
    EXPECT_NEAR(z, a[2], 1e-4f);
  }
}

TEST(MathsMatrix, RotationXYZIsTheProductOfTheSingleAxisTurns) {
  const float angles[][3] = {{0.3f, -1.1f, 2.0f}, {-2.5f, 0.4f, 0.9f}, {1.0f, 1.0f, 1.0f}};
  for (const auto& a : angles) {
    MTX direct, turned = identity();
    MTX_rotationXYZ(a[0], a[1], a[2], &direct);
    // Z comes first and X last because each of these calls puts its turn in front of what the
    // matrix already does. The last one added therefore acts first on a point, which gives X, then
    // Y, then Z.
    MTX_rotateZ(&turned, a[2], &turned);
    MTX_rotateY(&turned, a[1], &turned);
    MTX_rotateX(&turned, a[0], &turned);
    expectMtx(direct, turned);
  }
}

// ---- Products -----------------------------------------------------------

TEST(MathsMatrix, MultiplyHandComputed) {
  // Each row of the result is a mix of b's rows. Row 0 of a is (1, 2, 0, 0), so it gives (0, 1, 0,
  // 0) + 2 * (-1, 0, 0, 0) = (-2, 1, 0, 0); row 3 gives 3 * (0, 1, 0, 0) + (0, 0, 5, 1) = (0, 3,
  // 5, 1).
  const MTX a = rows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1});
  const MTX b = rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 5, 1});
  const MTX want = rows({-2, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 0, 3, 5, 1});
  MTX out;
  MTX_multiply(&a, &b, &out);
  expectMtx(out, want, 0.0f);
  // Output may be either input.
  MTX a2 = a, b2 = b;
  MTX_multiply(&a2, &b, &a2);
  MTX_multiply(&a, &b2, &b2);
  expectMtx(a2, want, 0.0f);
  expectMtx(b2, want, 0.0f);
}

TEST(MathsMatrix, MultiplyAppliesTheFirstMatrixFirst) {
  MTX t, s, ts, st;
  MTX_translation(1, 2, 3, &t);
  MTX_scaling(2, 2, 2, &s);
  MTX_multiply(&t, &s, &ts);
  MTX_multiply(&s, &t, &st);
  const VEC3 p{1, 1, 1};
  VEC3 out;
  MTX_transformPoint(&p, &ts, &out);  // moved to (2, 3, 4), then doubled
  expectVec(out, {4, 6, 8}, 0.0f);
  MTX_transformPoint(&p, &st, &out);  // doubled, then moved
  expectVec(out, {3, 4, 5}, 0.0f);
}

TEST(MathsMatrix, MultiplyRotationKeepsTheFirstMatrixsColumnAndRowThree) {
  const MTX a = rows({1, 2, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 3, 4, 5, 6});
  // The entries of b outside its 3x3 run from 10 to 13 and from 20 to 40, numbers found nowhere in
  // the expected result, so any that took part would show.
  const MTX b = rows({0, 1, 0, 10, -1, 0, 0, 11, 0, 0, 2, 12, 20, 30, 40, 13});
  MTX out = a;
  MTX_multiplyRotation(&out, &b, &out);
  expectMtx(out, rows({-2, 1, 0, 7, -1, 0, 0, 8, 0, 0, 2, 9, 3, 4, 5, 6}), 0.0f);
}

// ---- Turning and scaling a matrix -----------------------------------------

struct TurnCase {
  // Takes the source, the angle in radians and the output, which may be the source.
  void (*turn)(const MTX*, float, MTX*);
  MTX want;  // the source turned by a quarter turn
};

TEST(MathsMatrix, RotateXYZCombineTheOtherTwoAxisRows) {
  const MTX src = rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const TurnCase cases[] = {
      // rows 1, 2 -> row 2, -row 1
      {MTX_rotateX, rows({1, 2, 3, 4, 9, 10, 11, 12, -5, -6, -7, -8, 13, 14, 15, 16})},
      // rows 0, 2 -> -row 2, row 0
      {MTX_rotateY, rows({-9, -10, -11, -12, 5, 6, 7, 8, 1, 2, 3, 4, 13, 14, 15, 16})},
      // rows 0, 1 -> row 1, -row 0
      {MTX_rotateZ, rows({5, 6, 7, 8, -1, -2, -3, -4, 9, 10, 11, 12, 13, 14, 15, 16})},
  };
  for (const auto& c : cases) {
    MTX out;
    // The cosine of the float nearest a quarter turn is about -4.4e-8, not 0, so a trace of the
    // replaced row stays behind and the comparison needs its tolerance. Column 3 turns along with
    // the rest of a row: the 8 of row 1 gives way to 12 under the X turn.
    c.turn(&src, kPi / 2, &out);
    expectMtx(out, c.want);
    MTX same = src;
    c.turn(&same, kPi / 2, &same);
    expectMtx(same, c.want);
  }
}

TEST(MathsMatrix, ScaleUniformAndScaleAxesTouchOnlyTheThreeByThree) {
  const MTX src = rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  MTX out;
  MTX_scaleUniform(&src, 2, &out);
  expectMtx(out, rows({2, 4, 6, 4, 10, 12, 14, 8, 18, 20, 22, 12, 13, 14, 15, 16}), 0.0f);
  // The factors belong to columns: row 0 goes from (1, 2, 3) to (2, 6, -3), where scaling by rows
  // would give (2, 4, 6). The translation stays (13, 14, 15), which a product with a scaling
  // matrix would have changed as well.
  MTX_scaleAxes(&src, 2, 3, -1, &out);
  expectMtx(out, rows({2, 6, -3, 4, 10, 18, -7, 8, 18, 30, -11, 12, 13, 14, 15, 16}), 0.0f);
}

TEST(MathsMatrix, TransposeSwapsAllSixteen) {
  const MTX src = rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const MTX want = rows({1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16});
  MTX out;
  MTX_transpose(&src, &out);
  expectMtx(out, want, 0.0f);
  out = src;
  // In place, elements have to change places in pairs: writing the 5 over the 2 before the 2 is
  // saved would lose it.
  MTX_transpose(&out, &out);
  expectMtx(out, want, 0.0f);
}

// ---- Transforming row vectors ---------------------------------------------

struct TransformCase {
  // One input with two answers, since a vector ignores row 3 and a point has it added.
  VEC3 v;
  VEC3 wantVector, wantPoint;
};

TEST(MathsMatrix, TransformVectorAndPointTable) {
  // Axes X' = (0, 1, 0), Y' = (-2, 0, 0), Z' = (0, 0, 3); origin (10, 20, 30).
  const MTX m = rows({0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1});
  const TransformCase cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {10, 20, 30}},
      {{1, 0, 0}, {0, 1, 0}, {10, 21, 30}},
      {{0, 1, 0}, {-2, 0, 0}, {8, 20, 30}},
      {{0, 0, 1}, {0, 0, 3}, {10, 20, 33}},
      {{1, 2, 3}, {-4, 1, 9}, {6, 21, 39}},
  };
  // For (1, 2, 3) the sum is 1 * (0, 1, 0) + 2 * (-2, 0, 0) + 3 * (0, 0, 3) = (-4, 1, 9), and
  // adding the origin gives (6, 21, 39). These are small whole numbers, so the floats are exact.
  for (const auto& c : cases) {
    VEC3 out;
    MTX_transformVector(&c.v, &m, &out);
    expectVec(out, c.wantVector, 0.0f);
    MTX_transformPoint(&c.v, &m, &out);
    expectVec(out, c.wantPoint, 0.0f);
    // In place, as the particle code calls them.
    VEC3 same = c.v;
    // The new x is -4 for (1, 2, 3), but the new y still needs the old x of 1, so the function
    // must read its input before it writes.
    MTX_transformVector(&same, &m, &same);
    expectVec(same, c.wantVector, 0.0f);
    same = c.v;
    MTX_transformPoint(&same, &m, &same);
    expectVec(same, c.wantPoint, 0.0f);
  }
}

// ---- Inverses ---------------------------------------------------------------

TEST(MathsInverse, InverseTimesMatrixIsIdentity) {
  MTX shear = identity();
  shear.m[1][0] = 0.5f;
  shear.m[2][1] = -2.0f;
  shear.m[3][0] = 3.0f;
  MTX scaled;
  MTX_scaling(2.0f, 4.0f, 0.5f, &scaled);
  scaled.m[3][1] = -6.0f;
  // The determinants are 1 for the identity, the rigid transform, the shear and the translation
  // added below, and 4 for the scaled one, far above the limit at which MTX_inverse gives up.
  std::vector<MTX> cases = {identity(), rigid(), shear, scaled};
  MTX t;
  MTX_translation(1, -2, 3, &t);
  cases.push_back(t);
  for (const MTX& m : cases) {
    MTX inv = filled(9.0f), product;
    // ASSERT, because after a refused inverse the products below would be made from the marker.
    ASSERT_EQ(MTX_inverse(&m, &inv), 1);
    MTX_multiply(&inv, &m, &product);
    expectMtx(product, identity());
    MTX_multiply(&m, &inv, &product);
    expectMtx(product, identity());
  }
}

TEST(MathsInverse, HandComputedInverses) {
  const MTX id = identity();
  MTX out;
  ASSERT_EQ(MTX_inverse(&id, &out), 1);
  EXPECT_EQ(MTX_isIdentity(&out), 1);

  // Scale (2, 4, 0.5), then move by (1, 2, 3).
  const MTX m = rows({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 1, 2, 3, 1});
  ASSERT_EQ(MTX_inverse(&m, &out), 1);
  // The 3x3 inverts to (0.5, 0.25, 2), and the translation is moved back through it: -(1 * 0.5, 2
  // * 0.25, 3 * 2) = (-0.5, -0.5, -6). The scales are powers of two, so nothing is rounded.
  expectMtx(out, rows({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, -0.5f, -0.5f, -6, 1}), 0.0f);

  // Column 3 of the source is ignored; the result's is (0, 0, 0, 1).
  MTX odd = m;
  odd.m[0][3] = 5.0f;
  odd.m[3][3] = 7.0f;
  ASSERT_EQ(MTX_inverse(&odd, &odd), 1);
  expectMtx(odd, out, 0.0f);
}

TEST(MathsInverse, SingularMatricesReturnZeroAndLeaveOutAlone) {
  const float eps = 1.1920929e-7f;  // 2^-23
  MTX detTiny, detEps, zero = filled(0.0f), flat;
  // The limit is on the determinant, not on whether an inverse exists: this scaling has one on
  // paper, but is refused for its size.
  MTX_scaling(1e-4f, 1e-4f, 1.0f, &detTiny);  // determinant 1e-8
  MTX_scaling(eps, 1.0f, 1.0f, &detEps);      // exactly at the limit
  flat = rows({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1});  // two parallel axes
  for (const MTX* m : {&detTiny, &detEps, &zero, &flat}) {
    MTX out = filled(9.0f);
    // The caller has to check the result, since after a 0 the output still holds whatever was
    // there before.
    EXPECT_EQ(MTX_inverse(m, &out), 0);
    expectMtx(out, filled(9.0f), 0.0f);
  }
  MTX justAbove;
  // Twice the limit, 2^-22, is accepted, while the limit itself is refused above; the inverse then
  // holds 2^22 = 4194304.
  MTX_scaling(2 * eps, 1.0f, 1.0f, &justAbove);
  MTX out;
  EXPECT_EQ(MTX_inverse(&justAbove, &out), 1);
  EXPECT_FLOAT_EQ(out.m[0][0], 1.0f / (2 * eps));
}

TEST(MathsInverse, RigidInverseMatchesTheGeneralOneAndCopiesColumnThree) {
  const MTX m = rigid();
  MTX general, fast;
  ASSERT_EQ(MTX_inverse(&m, &general), 1);
  MTX_inverseRigid(&m, &fast);
  expectMtx(fast, general);

  // Column 3 is where the two inverses part: MTX_inverse gives (0, 0, 0, 1), the rigid one keeps
  // the source's, here (0.25, 0, -1, 2). The 3x3 and the translation must come out as if it had
  // not been changed.
  MTX odd = m;
  odd.m[0][3] = 0.25f;
  odd.m[2][3] = -1.0f;
  odd.m[3][3] = 2.0f;
  MTX_inverseRigid(&odd, &odd);
  expect3x3(odd, general);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(odd.m[3][c], general.m[3][c], kTol);
  }
  EXPECT_EQ(odd.m[0][3], 0.25f);
  EXPECT_EQ(odd.m[1][3], 0.0f);
  EXPECT_EQ(odd.m[2][3], -1.0f);
  EXPECT_EQ(odd.m[3][3], 2.0f);
}

TEST(MathsInverse, ScaledInverseUndoesOrthogonalColumnsOfKnownLengths) {
  // Rotation times scaling(2, 3, 4): columns orthogonal, squared lengths
  // 4, 9 and 16.
  MTX scale, m;
  MTX_scaling(2, 3, 4, &scale);
  const MTX rot = rigid();
  MTX_multiply(&rot, &scale, &m);
  // The squared lengths of the columns, not the lengths. With orthogonal columns the inverse is
  // the transpose with each row divided by its squared length: the column of length 2 becomes a
  // row of length 2, and 2 / 4 gives the 1 / 2 needed.
  const VEC3 s{4, 9, 16};
  MTX inv, product;
  MTX_inverseScaled(&m, &s, &inv);
  MTX_multiply(&m, &inv, &product);
  expectMtx(product, identity());
  MTX same = m;
  MTX_inverseScaled(&same, &s, &same);
  expectMtx(same, inv, 0.0f);

  // Hand case: scaling(2, 4, 1) moved by (2, 4, 6), s = (4, 16, 1); column 3
  // and element 15 come from the source.
  MTX h = rows({2, 0, 0, 0.5f, 0, 4, 0, 0, 0, 0, 1, 0, 2, 4, 6, 3});
  const VEC3 hs{4, 16, 1};
  MTX_inverseScaled(&h, &hs, &h);
  // 2 / 4 = 0.5 and 4 / 16 = 0.25 on the diagonal, then the translation -(2 * 0.5, 4 * 0.25, 6 *
  // 1) = (-1, -1, -6).
  expectMtx(h, rows({0.5f, 0, 0, 0.5f, 0, 0.25f, 0, 0, 0, 0, 1, 0, -1, -1, -6, 3}), 0.0f);
}

// ---- Axis rotation and blends -----------------------------------------------

struct AxisCase {
  // Of length 1 in each case; the angle below is in radians.
  VEC3 axis;
  float angle;
  VEC3 point, want;
};

TEST(MathsMatrix, RotateAxisUsesTheQuaternionMatrix) {
  const float h = kPi / 2;
  // The quaternion matrix turns row vectors the opposite way to MTX_rotationXYZ.
  const AxisCase cases[] = {
      {{0, 0, 1}, h, {1, 0, 0}, {0, -1, 0}},
      {{1, 0, 0}, h, {0, 1, 0}, {0, 0, -1}},
      {{0, 1, 0}, h, {0, 0, 1}, {-1, 0, 0}},
      {{0, 0, 1}, kPi, {1, 2, 3}, {-1, -2, 3}},
      {{0, 0, 1}, 0, {1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    MTX m = identity();
    m.m[0][3] = 0.5f;  // column 3 and row 3 are copied from m
    m.m[3][0] = 10.0f;
    MTX out;
    MTX_rotateAxis(&out, &m, &c.axis, c.angle);
    VEC3 p;
    // Transformed as a vector, because the 10 carried over in row 3 would shift a point.
    MTX_transformVector(&c.point, &out, &p);
    expectVec(p, c.want);
    EXPECT_EQ(out.m[0][3], 0.5f);
    EXPECT_EQ(out.m[3][0], 10.0f);
    EXPECT_EQ(out.m[3][3], 1.0f);
  }
  // The source's own 3x3 is applied first.
  MTX m;
  MTX_scaling(2, 1, 1, &m);
  const VEC3 z{0, 0, 1};
  // X is first stretched to (2, 0, 0), then turned to (0, -2, 0). In the other order it would turn
  // to (0, -1, 0), which the scaling leaves alone.
  MTX_rotateAxis(&m, &m, &z, h);
  const VEC3 x{1, 0, 0};
  VEC3 p;
  MTX_transformVector(&x, &m, &p);
  expectVec(p, {0, -2, 0});
}

TEST(MathsMatrix, InterpolateSlerpsTheRotationAndBlendsTheTranslation) {
  const MTX id = identity();
  MTX a, b, out;
  MTX_translation(0, 0, 2, &a);
  const VEC3 z{0, 0, 1};
  MTX_rotateAxis(&b, &id, &z, kPi / 2);
  b.m[3][0] = 10.0f;
  b.m[3][2] = 4.0f;

  MTX_interpolate(&out, &a, &b, 0.0f);
  expectMtx(out, a);
  MTX_interpolate(&out, &a, &b, 1.0f);
  expectMtx(out, b);
  MTX_interpolate(&out, &a, &b, 0.5f);
  const float c = std::cos(kPi / 4), s = std::sin(kPi / 4);
  // Halfway along the arc row 0 is (0.707, -0.707), still of length 1; averaging the rows would
  // give (0.5, -0.5). The translation is a plain average of (0, 0, 2) and (10, 0, 4).
  expectMtx(out, rows({c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 5, 0, 3, 1}));
}

// The mode and the three axis rows expected from it; 2 and 7 share one answer.
struct LerpOrthoCase {
  int mode;
  VEC3 x, y, z;
};

TEST(MathsMatrix, LerpOrthonormalRebuildsAroundTheKeptAxis) {
  // From the identity to a quarter turn about Z: halfway the axis rows are
  // X = (0.5, 0.5, 0), Y = (-0.5, 0.5, 0), Z = (0, 0, 1).
  const MTX a = rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  const MTX b = rows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 8, -2, 1});
  const LerpOrthoCase cases[] = {
      {0, {kR2, kR2, 0}, {-0.5f, 0.5f, 0}, {0, 0, kR2}},
      {1, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, {0, 0, 1}},
      {2, {kR2, kR2, 0}, {-kR2, kR2, 0}, {0, 0, 1}},
      {7, {kR2, kR2, 0}, {-kR2, kR2, 0}, {0, 0, 1}},
  };
  // In mode 0, X is normalised to (0.707, 0.707, 0), Z = X x Y is (0, 0, 0.707) and Y = Z x X is
  // (-0.5, 0.5, 0). Rows are not normalised after a cross product, so modes 0 and 1 give some
  // shorter than 1 here, while 2 and 7 give three unit rows.
  for (const auto& c : cases) {
    MTX out = filled(9.0f);
    MTX_lerpOrthonormal(&out, &a, &b, 0.5f, c.mode);
    // The 9s stand for column 3, which the function leaves as it was. The translation is half of
    // (4, 8, -2).
    MTX want = rows({c.x.x, c.x.y, c.x.z, 9, c.y.x, c.y.y, c.y.z, 9, c.z.x, c.z.y, c.z.z, 9, 2, 4, -1, 9});
    expectMtx(out, want);
  }
  // A kept axis that blends to zero stays zero, and so do the crossed ones.
  const MTX flip = rows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  MTX out;
  MTX_lerpOrthonormal(&out, &a, &flip, 0.5f, 0);
  // Just the 3x3, since column 3 of out was never set and the function does not write it.
  expect3x3(out, filled(0.0f), 0.0f);
}

// ---- Vectors ----------------------------------------------------------------

TEST(MathsVector, LengthsAndDistances) {
  // Chosen for whole-number roots: b - a is (3, 4, 0), of length 5, and v has 9 + 16 + 144 = 169 =
  // 13 * 13. The results can therefore be compared exactly.
  const VEC3 a{1, 2, 3}, b{4, 6, 3}, v{3, 4, 12}, zero{0, 0, 0};
  EXPECT_EQ(VEC_distance(&a, &b), 5.0f);
  EXPECT_EQ(VEC_distanceSquared(&a, &b), 25.0f);
  EXPECT_EQ(VEC_length(&v), 13.0f);
  EXPECT_EQ(VEC_lengthSquared(&v), 169.0f);
  EXPECT_EQ(VEC_length(&zero), 0.0f);
}

struct FastCase {
  VEC3 v;
  float want;
};

// The estimate is the largest size plus 11/32 of one of the others and 1/4 of the last: (3, 4, 0)
// gives 4 + 3 * 0.34375 = 5.03125 where the true length is 5, and (1, 1, 1) gives 1.59375 against
// 1.732. The two smaller sizes are not ranked: 11/32 goes to the 1 in (1, 2, 3), but to the 3, not
// the 0, in (3, 4, 0).
TEST(MathsVector, LengthFastTable) {
  const FastCase cases[] = {
      {{3, 4, 0}, 5.03125f},          // lo 3e6, mid 0, top 4e6
      {{0, 0, 0}, 0.0f},
      {{-2, 0, 0}, 2.0f},
      {{0, 0, -7}, 7.0f},
      {{1, 1, 1}, 1.59375f},          // 0.34375 + 0.25 + 1
      {{1, 2, 3}, 3.84375f},          // 0.34375 + 2 / 4 + 3
      {{5000, 0, 0}, 5000.0f},        // beyond 32-bit millionths
      {{3000, 4000, 0}, 5031.25f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(VEC_lengthFast(&c.v), c.want) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
  const VEC3 huge{INFINITY, NAN, 1e30f};
  // Which number comes out is left open; infinity and NaN just must not pass through to the
  // caller.
  EXPECT_TRUE(std::isfinite(VEC_lengthFast(&huge)));
}

TEST(MathsVector, ComponentOperations) {
  const VEC3 a{1, -2, 3}, b{4, 8, -6};
  VEC3 out;
  VEC_negate(&out, &a);
  expectVec(out, {-1, 2, -3}, 0.0f);
  VEC_mulComponents(&out, &a, &b);
  expectVec(out, {4, -16, -18}, 0.0f);
  VEC_divComponents(&out, &b, &a);
  expectVec(out, {4, -4, -2}, 0.0f);
  // The weight is not clamped: 2 runs past b by the whole distance from a, so x goes 1, 4, 7.
  const float ts[] = {0.0f, 1.0f, 0.25f, 2.0f};
  const VEC3 wants[] = {{1, -2, 3}, {4, 8, -6}, {1.75f, 0.5f, 0.75f}, {7, 18, -15}};
  for (int i = 0; i < 4; ++i) {
    VEC_lerp(&out, &a, &b, ts[i]);
    expectVec(out, wants[i], 0.0f);
  }
}

TEST(MathsVector, CrossProductTable) {
  const VEC3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  // Each pair in cyclic order gives the third axis, and swapping the pair flips the sign.
  const VEC3* in[][3] = {{&x, &y, &z}, {&y, &z, &x}, {&z, &x, &y}};
  for (const auto& c : in) {
    VEC3 out;
    VEC_cross(&out, c[0], c[1]);
    expectVec(out, *c[2], 0.0f);
    VEC_cross(&out, c[1], c[0]);
    expectVec(out, {-c[2]->x, -c[2]->y, -c[2]->z}, 0.0f);
  }
  VEC3 a{1, 2, 3};
  const VEC3 b{4, 5, 6};
  // In place, x becomes 2 * 6 - 3 * 5 = -3, while y and z still need the old x of 1.
  VEC_cross(&a, &a, &b);
  expectVec(a, {-3, 6, -3}, 0.0f);
}

TEST(MathsVector, NormalizeAndSetLength) {
  VEC3 v{0, 3, 4}, out{9, 9, 9};
  EXPECT_EQ(VEC_normalize(&out, &v), 5.0f);
  expectVec(out, {0, 0.6f, 0.8f});
  EXPECT_EQ(VEC_normalize(&v, &v), 5.0f);
  expectVec(v, {0, 0.6f, 0.8f});
  const VEC3 zero{0, 0, 0};
  out = {9, 9, 9};
  // A zero vector has no direction: the result is 0 and the output is cleared, not left alone.
  EXPECT_EQ(VEC_normalize(&out, &zero), 0.0f);
  expectVec(out, {0, 0, 0}, 0.0f);

  const VEC3 s{3, 0, 4};
  VEC_setLength(&out, 10, &s);
  expectVec(out, {6, 0, 8});
  // A negative length turns the vector round: (3, 0, 4) has length 5, so it is scaled by -1.
  VEC_setLength(&out, -5, &s);
  expectVec(out, {-3, 0, -4});
  out = {9, 9, 9};
  // Unlike VEC_normalize, a zero source leaves the output untouched, so the caller has to give it
  // a value beforehand.
  VEC_setLength(&out, 10, &zero);
  expectVec(out, {9, 9, 9}, 0.0f);
}

struct TriangleCase {
  VEC3 a, b, c;
  VEC3 normal;
  // The length of the cross product of two edges, which is what the function returns.
  float twiceArea;
};

TEST(MathsVector, TriangleNormalTable) {
  const TriangleCase cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f},
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, 1.0f},
      {{1, 1, 1}, {3, 1, 1}, {1, 4, 1}, {0, 0, 1}, 6.0f},
      {{0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {0, 1, 0}, 4.0f},
      {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {0, 0, 0}, 0.0f},  // one point
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}, 0.0f},  // one line
  };
  // In the third case the edges from a are (2, 0, 0) and (0, 3, 0), whose cross product (0, 0, 6)
  // gives the normal (0, 0, 1) and 6. Swapping b and c turns the normal round, as the first two
  // cases show. Without an area the result is 0 and the normal is cleared.
  for (const auto& c : cases) {
    VEC3 out{9, 9, 9};
    EXPECT_FLOAT_EQ(VEC_triangleNormal(&out, &c.a, &c.b, &c.c), c.twiceArea);
    expectVec(out, c.normal);
  }
}

struct ReflectCase {
  VEC3 d, n, want;
};

TEST(MathsVector, ReflectTable) {
  const ReflectCase cases[] = {
      {{1, -1, 0}, {0, 1, 0}, {kR2, kR2, 0}},
      {{0, 0, -5}, {0, 0, 1}, {0, 0, 1}},   // d is normalised first
      {{3, 0, 0}, {0, 1, 0}, {1, 0, 0}},    // along the plane: unchanged
      {{0, -1, 0}, {0, 2, 0}, {0, 7, 0}},   // n is used as given
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}},    // zero direction
  };
  // The result is d - 2 * (d . n) * n with d made unit length. A normal of length 2 shows why n
  // should have length 1: d . n is -2, so (0, -1, 0) + 4 * (0, 2, 0) = (0, 7, 0).
  for (const auto& c : cases) {
    VEC3 out;
    VEC_reflect(&out, &c.d, &c.n);
    expectVec(out, c.want);
    VEC3 same = c.d;
    VEC_reflect(&same, &same, &c.n);
    expectVec(same, c.want);
  }
}

// ---- Quaternions --------------------------------------------------------

TEST(MathsQuat, ComponentOperations) {
  QUAT q{9, 9, 9, 9};
  QUAT_identity(&q);
  expectQuat(q, {0, 0, 0, 1}, 0.0f);
  const QUAT a{1, 2, 3, 4}, b{5, 6, 7, 8};
  EXPECT_EQ(QUAT_dot(&a, &b), 70.0f);
  // These functions write their result over the first argument, so q is set again before each one.
  q = a;
  QUAT_negate(&q);
  expectQuat(q, {-1, -2, -3, -4}, 0.0f);
  q = a;
  QUAT_conjugate(&q);
  expectQuat(q, {-1, -2, -3, 4}, 0.0f);
  q = a;
  QUAT_add(&q, &b);
  expectQuat(q, {6, 8, 10, 12}, 0.0f);
  q = a;
  QUAT_sub(&q, &b);
  expectQuat(q, {-4, -4, -4, -4}, 0.0f);
  q = a;
  QUAT_scale(&q, 0.5f);
  expectQuat(q, {0.5f, 1, 1.5f, 2}, 0.0f);
}

struct MulCase {
  // The product is a * b in that order; swapping i and j changes its sign.
  QUAT a, b, want;
};

TEST(MathsQuat, HamiltonProductTable) {
  const QUAT i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0}, one{0, 0, 0, 1};
  const MulCase cases[] = {
      {i, j, k},
      {j, i, {0, 0, -1, 0}},
      {j, k, i},
      {k, i, j},
      {i, i, {0, 0, 0, -1}},
      {one, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {{1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
  };
  for (const auto& c : cases) {
    QUAT q = c.a;
    // In the last case w = 4 * 8 - (5 + 12 + 21) = -6 and x = 4 * 5 + 1 * 8 + 2 * 7 - 3 * 6 = 24.
    QUAT_mul(&q, &c.b);
    expectQuat(q, c.want, 0.0f);
  }
  QUAT sq{1, 2, 3, 4};
  // Both arguments are the same object, so writing one component early would spoil the rest: w =
  // 16 - 14 = 2 needs the old x, y and z.
  QUAT_mul(&sq, &sq);
  expectQuat(sq, {8, 16, 24, 2}, 0.0f);
}

TEST(MathsQuat, ProductMatchesTheProductOfTheMatrices) {
  QUAT a, b;
  QUAT_fromAxisAngle(&a, 0.8f, 0.6f, 0.0f, 0.8f);
  QUAT_fromAxisAngle(&b, -1.9f, 0.0f, 1.0f, 0.0f);
  MTX ma, mb, product, direct;
  QUAT_toMatrix(&a, &ma);
  QUAT_toMatrix(&b, &mb);
  // Taken before QUAT_mul, which overwrites a. The match means that a * b turns a row vector by a
  // first, then by b.
  MTX_multiply(&ma, &mb, &product);
  QUAT_mul(&a, &b);
  QUAT_toMatrix(&a, &direct);
  expectMtx(direct, product);
}

TEST(MathsQuat, MulInverse) {
  const QUAT i{1, 0, 0, 0}, k{0, 0, 1, 0};
  QUAT q = k;
  // The inverse goes on the left of q. On the right, k * -i would give -j instead.
  QUAT_mulInverse(&q, &i);  // -i * k = j
  expectQuat(q, {0, 1, 0, 0}, 0.0f);
  q = {1, 2, 3, 4};
  const QUAT two{0, 0, 0, 2};
  // The inverse divides by the squared length: (0, 0, 0, 2) / 4 is 0.5, which halves q. A
  // conjugate alone would double it.
  QUAT_mulInverse(&q, &two);
  expectQuat(q, {0.5f, 1, 1.5f, 2}, 0.0f);
  // Undoes a product taken on the left.
  const QUAT a{0.1f, -0.7f, 0.2f, 0.5f}, b{1, 2, -1, 0.5f};
  q = b;
  QUAT_mul(&q, &a);
  QUAT_mulInverse(&q, &b);
  expectQuat(q, a);
  const QUAT zero{0, 0, 0, 0};
  q = {1, 2, 3, 4};
  // Zero has no inverse, and the product comes out as zero rather than NaN.
  QUAT_mulInverse(&q, &zero);
  expectQuat(q, zero, 0.0f);
}

TEST(MathsQuat, Normalise) {
  const QUAT cases[][2] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 0, 0, 2}, {0, 0, 0, 1}},
      {{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
      {{0, -3, 0, 4}, {0, -0.6f, 0, 0.8f}},
      {{0.6f, 0, 0, 0.8f}, {0.6f, 0, 0, 0.8f}},
  };
  for (const auto& c : cases) {
    QUAT q = c[0];
    QUAT_normalise(&q);
    expectQuat(q, c[1]);
  }
  QUAT bad{NAN, 0, 0, 1};
  QUAT_normalise(&bad);
  // Scaling by a length made from NaN would have turned w into NaN too, so 1 shows that it was
  // left alone.
  EXPECT_EQ(bad.w, 1.0f);
}

TEST(MathsQuat, FromAxisAngleDoesNotNormaliseTheAxis) {
  QUAT q;
  // The quaternion holds half the angle, axis * sin(angle / 2) and cos(angle / 2), so a quarter
  // turn gives 0.707 twice. An axis of length 2 gives a quaternion of length 2 at a half turn, so
  // the caller has to pass a unit axis.
  QUAT_fromAxisAngle(&q, kPi / 2, 0, 0, 1);
  expectQuat(q, {0, 0, kR2, kR2});
  QUAT_fromAxisAngle(&q, kPi, 0, 2, 0);
  expectQuat(q, {0, 2, 0, 0});
  QUAT_fromAxisAngle(&q, 0, 1, 0, 0);
  expectQuat(q, {0, 0, 0, 1}, 0.0f);
}

TEST(MathsQuat, ToMatrixHandComputed) {
  MTX m = filled(9.0f);
  const QUAT z90{0, 0, kR2, kR2};
  QUAT_toMatrix(&z90, &m);
  expectMtx(m, rows({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  const QUAT x90{kR2, 0, 0, kR2};
  QUAT_toMatrix(&x90, &m);
  expectMtx(m, rows({1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}));
  const QUAT x180{1, 0, 0, 0};
  QUAT_toMatrix(&x180, &m);
  expectMtx(m, rows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}), 0.0f);
  // Not normalised first: a half-length quarter turn is no rotation.
  const QUAT half{0, 0, kR2 / 2, kR2 / 2};
  QUAT_toMatrix(&half, &m);
  // 1 - 2 * z * z with z = 0.35355 is 0.75; a true quarter turn has 0 here.
  EXPECT_NEAR(m.m[0][0], 0.75f, kTol);
}

TEST(MathsQuat, MatrixToQuaternionAndBackCoversEveryBranch) {
  struct Case {
    float angle;
    VEC3 axis;
  };
  // The trace of the 3x3 is 1 + 2 * cos(angle): about 2.76 at 0.5 but -0.98 at 3. At a half turn
  // it is -1 and w is 0, so the other components cannot be found by dividing by w and have to come
  // from the diagonal.
  const Case cases[] = {
      {0.0f, {1, 0, 0}},            // trace branch, identity
      {0.5f, {0.6f, 0.0f, 0.8f}},   // trace branch
      {kPi, {1, 0, 0}},             // largest diagonal X
      {kPi, {0, 1, 0}},             // largest diagonal Y
      {kPi, {0, 0, 1}},             // largest diagonal Z
      {3.0f, {0.26726124f, 0.53452248f, 0.80178373f}},
      {2.5f, {0.8f, -0.6f, 0.0f}},
      {-2.9f, {0.0f, 0.6f, 0.8f}},
  };
  for (const auto& c : cases) {
    QUAT q, back;
    QUAT_fromAxisAngle(&q, c.angle, c.axis.x, c.axis.y, c.axis.z);
    MTX m;
    QUAT_toMatrix(&q, &m);
    m.m[3][0] = 5.0f;  // the translation takes no part
    QUAT_fromMatrix(&back, &m);
    // q and -q are the same rotation.
    if (QUAT_dot(&back, &q) < 0) {
      QUAT_negate(&back);
    }
    expectQuat(back, q);
    MTX again;
    QUAT_toMatrix(&back, &again);
    expect3x3(again, m);
  }
  // An exact 180-degree turn comes out exact.
  const MTX y180 = rows({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1});
  QUAT q;
  QUAT_fromMatrix(&q, &y180);
  expectQuat(q, {0, 1, 0, 0}, 0.0f);
}

TEST(MathsQuat, EulerRoundTripsAndMatchesTheRotationMatrix) {
  const float angles[][3] = {
      {0, 0, 0}, {0.3f, 0, 0}, {0, -1.2f, 0}, {0, 0, 2.9f}, {0.4f, -0.9f, 1.7f}, {-2.8f, 1.4f, -0.3f},
  };
  for (const auto& a : angles) {
    QUAT q;
    QUAT_fromEuler(&q, a[0], a[1], a[2]);
    float x, y, z;
    QUAT_toEuler(&q, &x, &y, &z);
    EXPECT_NEAR(x, a[0], kTol);
    EXPECT_NEAR(y, a[1], kTol);
    EXPECT_NEAR(z, a[2], kTol);

    // The quaternion matrix is the transposed (opposite turn) of
    // MTX_rotationXYZ for the same angles.
    MTX fromQuat, rot, rotT;
    QUAT_eulerToMatrix(&fromQuat, a[0], a[1], a[2]);
    MTX_rotationXYZ(a[0], a[1], a[2], &rot);
    MTX_transpose(&rot, &rotT);
    expectMtx(fromQuat, rotT);

    QUAT_matrixToEuler(&fromQuat, &x, &y, &z);
    EXPECT_NEAR(x, a[0], 1e-4f);
    EXPECT_NEAR(y, a[1], 1e-4f);
    EXPECT_NEAR(z, a[2], 1e-4f);
  }
  QUAT q;
  QUAT_fromEuler(&q, kPi / 2, 0, 0);
  expectQuat(q, {kR2, 0, 0, kR2});
}

TEST(MathsQuat, ToEulerAtGimbalLock) {
  struct Case {
    QUAT q;
    float ax, ay;
  };
  QUAT up, down;
  QUAT_fromEuler(&up, 0, kPi / 2, 0);
  QUAT_fromEuler(&down, 0.3f, -kPi / 2, 0);
  // With Y at +-90 degrees, X and Z turn about the same line and cannot be told apart, so the
  // whole turn is given to X and Z is 0. The last quaternion is not of unit length: 2 * w * y = 2
  // lies outside the arc sine's range.
  const Case cases[] = {
      {up, 0.0f, 1.5707964f},
      {down, 0.3f, -1.5707964f},
      {{0, 1, 0, 1}, 0.0f, 1.5707964f},  // p = 2, clamped to 1
  };
  for (const auto& c : cases) {
    float x = 9, y = 9, z = 9;
    QUAT_toEuler(&c.q, &x, &y, &z);
    EXPECT_NEAR(x, c.ax, kTol);
    EXPECT_EQ(y, c.ay);
    EXPECT_EQ(z, 0.0f);
  }
}

TEST(MathsQuat, ExpAndLog) {
  // The logarithm holds half the rotation angle: this is a turn of 1 radian, and its logarithm has
  // length 0.5.
  const QUAT q{0, 0, std::sin(0.5f), std::cos(0.5f)};
  QUAT out;
  QUAT_log(&q, &out);
  expectQuat(out, {0, 0, 0.5f, 0});
  const QUAT v{0, 0, 0.5f, 7};  // w is not read
  QUAT_exp(&v, &out);
  expectQuat(out, q);

  // Round trips away from the small-sine cut-offs.
  const VEC3 axes[] = {{0.3f, -0.4f, 1.2f}, {-1.0f, 0.1f, 0.2f}, {0.0f, 2.0f, 0.0f}};
  // The lengths are 1.3, about 1.02 and 2, all below pi. Past pi the cosine repeats its values,
  // and the logarithm could not give the same vector back.
  for (const auto& a : axes) {
    const QUAT in{a.x, a.y, a.z, 0};
    QUAT e, l;
    QUAT_exp(&in, &e);
    EXPECT_NEAR(QUAT_dot(&e, &e), 1.0f, kTol);
    QUAT_log(&e, &l);
    expectQuat(l, in);
  }

  // No rotation: the logarithm is zero, the exponential the identity.
  const QUAT one{0, 0, 0, 1}, zero{0, 0, 0, 0};
  QUAT_log(&one, &out);
  expectQuat(out, zero, 0.0f);
  QUAT_exp(&zero, &out);
  expectQuat(out, one, 0.0f);
  // Below the cut-off the axis is kept as it is.
  const QUAT tiny{0.0004f, 0, 0, 0};
  QUAT_exp(&tiny, &out);
  EXPECT_EQ(out.x, 0.0004f);
  // |w| at or above 1 keeps the axis.
  const QUAT over{0.25f, 0, 0, 1.5f};
  // 1.5 has no arc cosine, so x, y and z are copied and w is set to 0.
  QUAT_log(&over, &out);
  expectQuat(out, {0.25f, 0, 0, 0}, 0.0f);
}

struct SlerpCase {
  QUAT a, b;
  // 0 gives a and 1 gives b.
  float t;
  QUAT want;
};

TEST(MathsQuat, SlerpTable) {
  const QUAT one{0, 0, 0, 1}, z90{0, 0, kR2, kR2}, x180{1, 0, 0, 0};
  // The sine that goes with a cosine of 0.95, about 0.312, so that nearQ has length 1.
  const float s95 = std::sqrt(1.0f - 0.95f * 0.95f);
  const QUAT nearQ{0, 0, s95, 0.95f}, nearQNeg{0, 0, -s95, -0.95f};
  const float s225 = std::sin(kPi / 8), c225 = std::cos(kPi / 8);
  const SlerpCase cases[] = {
      {one, z90, 0.0f, one},
      {one, z90, 1.0f, z90},
      {one, z90, 0.5f, {0, 0, s225, c225}},
      {one, {0, 0, -kR2, -kR2}, 0.5f, {0, 0, s225, c225}},  // shorter way round
      {one, x180, 0.5f, {kR2, 0, 0, kR2}},
      {one, x180, 1.0f / 3, {0.5f, 0, 0, 0.8660254f}},
      // a.b = 0.95: linear blend, shorter than 1.
      {one, nearQ, 0.5f, {0, 0, s95 / 2, 0.975f}},
      // a.b = -0.95: blended with -b.
      {one, nearQNeg, 0.5f, {0, 0, s95 / 2, 0.975f}},
  };
  // A third of the way to x180, whose half angle is 90 degrees, is 30 degrees: sine 0.5, cosine
  // 0.866. The case with -kR2 twice has a negative dot product with one, so b is negated and the
  // blend runs towards z90.
  for (const auto& c : cases) {
    QUAT out;
    QUAT_slerp(&out, c.t, &c.a, &c.b);
    expectQuat(out, c.want);
  }
  QUAT out;
  QUAT_slerp(&out, 0.5f, &one, &nearQ);
  // The squared length is 0.975 * 0.975 + s95 * s95 / 4 = 0.975, so a caller that needs a unit
  // quaternion has to normalise close blends.
  EXPECT_LT(QUAT_dot(&out, &out), 1.0f - 1e-3f);
}

TEST(MathsQuat, SquadBlendsTheOuterAndInnerPairs) {
  const QUAT one{0, 0, 0, 1}, z90{0, 0, kR2, kR2};
  const float s225 = std::sin(kPi / 8), c225 = std::cos(kPi / 8);
  // The arguments after t are p, a, b and q. The pairs p, q and a, b are each blended by t, then
  // the two results by a weight that is 0 at both ends and 0.5 halfway, as 2 * t * (1 - t) gives;
  // at the ends a and b do not count.
  QUAT out;
  // Ends: p at t = 0, q at t = 1.
  QUAT_squad(&out, 0.0f, &one, &z90, &z90, &z90);
  expectQuat(out, one);
  QUAT_squad(&out, 1.0f, &z90, &one, &one, &one);
  expectQuat(out, one);
  // p = q = identity, a = b = quarter turn: halfway between the two pairs.
  QUAT_squad(&out, 0.5f, &one, &z90, &z90, &one);
  expectQuat(out, {0, 0, s225, c225});
  // p = identity, q = quarter turn, a = b = identity: the eighth turn of the
  // outer pair, blended linearly halfway back to the identity.
  QUAT_squad(&out, 0.5f, &one, &one, &one, &z90);
  // The dot product of the two blends is c225, about 0.924, close enough for the linear blend,
  // while 0.707 in the case above still follows the arc.
  expectQuat(out, {0, 0, s225 / 2, (c225 + 1) / 2});
}

}  // namespace

}  // namespace EMBER_TEST_FILE
