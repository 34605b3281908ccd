/*
 * Builds, combines, inverts and interpolates 4x4 matrices, 3-vectors and quaternions in single
 * precision. Matrices act on row vectors: a point is multiplied from the left, rows 0 to 2 hold
 * the images of the axes, and row 3 holds the translation. The quaternion functions use the
 * transposed rotation layout, so an angle passed through QUAT_toMatrix turns row vectors the
 * opposite way to the same angle in MTX_rotateX, Y or Z. Interpolation goes from matrix to
 * quaternion, through QUAT_slerp, and back. Results are complete in locals or temporaries before
 * they are stored, so an output may also be one of the inputs.
 */
#include "shell/core/maths.h"

#include <cmath>
#include <cstdint>

// Determinant and unit-length tolerance: the float epsilon, 2^-23.
static const float kEpsilon = 1.1920929e-7f;
static const float kHalfPi = 1.5707964f;
// Below this sine the exponential and logarithm keep the axis as it is.
static const float kSmallSine = 0.001f;
// Quaternions closer than 1 - a.b = this are blended linearly by QUAT_slerp.
static const float kLinearSlerp = 0.1f;

static inline float dot3(float ax, float ay, float az, float bx, float by, float bz) {
  return ax * bx + ay * by + az * bz;
}

static inline VEC3 row3(const MTX& m, int r) {
  return VEC3{m.m[r][0], m.m[r][1], m.m[r][2]};
}

// Writes three columns and leaves column 3 of the row as it was, so the caller must have set that
// column already.
static inline void setRow3(MTX* m, int r, const VEC3& v) {
  m->m[r][0] = v.x;
  m->m[r][1] = v.y;
  m->m[r][2] = v.z;
}

// ---- Matrices -------------------------------------------------------------

void MTX_identity(MTX* m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      m->m[r][c] = (r == c) ? 1.0f : 0.0f;
    }
  }
}

void MTX_translation(float x, float y, float z, MTX* out) {
  MTX_identity(out);
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
}

void MTX_scaling(float sx, float sy, float sz, MTX* out) {
  MTX_identity(out);
  out->m[0][0] = sx;
  out->m[1][1] = sy;
  out->m[2][2] = sz;
}

// Equals the product X turn x Y turn x Z turn, so a row vector turns about X first, then Y, then
// Z. With ay = az = 0 rows 1 and 2 become (0, cx, sx) and (0, -sx, cx), the same sense as
// MTX_rotateX. MTX_rotationXYZAngles reads the angles back.
void MTX_rotationXYZ(float ax, float ay, float az, MTX* out) {
  const float cx = std::cos(ax), sx = std::sin(ax);
  const float cy = std::cos(ay), sy = std::sin(ay);
  const float cz = std::cos(az), sz = std::sin(az);
  MTX r;
  r.m[0][0] = cy * cz;
  r.m[0][1] = cy * sz;
  r.m[0][2] = -sy;
  r.m[0][3] = 0.0f;
  r.m[1][0] = sx * sy * cz - cx * sz;
  r.m[1][1] = sx * sy * sz + cx * cz;
  r.m[1][2] = sx * cy;
  r.m[1][3] = 0.0f;
  r.m[2][0] = cx * sy * cz + sx * sz;
  r.m[2][1] = cx * sy * sz - sx * cz;
  r.m[2][2] = cx * cy;
  r.m[2][3] = 0.0f;
  r.m[3][0] = 0.0f;
  r.m[3][1] = 0.0f;
  r.m[3][2] = 0.0f;
  r.m[3][3] = 1.0f;
  *out = r;
}

// With row vectors the product applies a first and b second; swapping the arguments changes the
// result.
void MTX_multiply(const MTX* a, const MTX* b, MTX* out) {
  MTX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
    }
  }
  *out = r;
}

void MTX_multiplyRotation(const MTX* a, const MTX* b, MTX* out) {
  // Starting from a copy of a keeps its row 3 and column 3: the translation of a is neither turned
  // by b nor added to b's.
  MTX r = *a;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j];
    }
  }
  *out = r;
}

// Replaces rows p and q of a copy of m by c p + s q and c q - s p.
static void rotateRows(const MTX* m, int p, int q, float angle, MTX* out) {
  const float c = std::cos(angle), s = std::sin(angle);
  MTX r = *m;
  for (int k = 0; k < 4; ++k) {
    r.m[p][k] = c * m->m[p][k] + s * m->m[q][k];
    r.m[q][k] = c * m->m[q][k] - s * m->m[p][k];
  }
  *out = r;
}

void MTX_rotateX(const MTX* m, float angle, MTX* out) {
  rotateRows(m, 1, 2, angle, out);
}

void MTX_rotateY(const MTX* m, float angle, MTX* out) {
  // Rows 0 and 2 become c row0 - s row2 and c row2 + s row0.
  rotateRows(m, 2, 0, angle, out);
}

void MTX_rotateZ(const MTX* m, float angle, MTX* out) {
  rotateRows(m, 0, 1, angle, out);
}

int MTX_isIdentity(const MTX* m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The comparison is exact, with no tolerance: a matrix that is identity except for rounding
      // answers 0, and so does one holding a NaN. Negative zero compares equal to zero and passes.
      if (m->m[r][c] != ((r == c) ? 1.0f : 0.0f)) {
        return 0;
      }
    }
  }
  return 1;
}

void MTX_scaleUniform(const MTX* m, float s, MTX* out) {
  MTX_scaleAxes(m, s, s, s, out);
}

// Scales columns 0 to 2 of the three axis rows, which is a scale applied after m's rotation, along
// the target axes. The translation in row 3 is not scaled, unlike in a full product with
// MTX_scaling.
void MTX_scaleAxes(const MTX* m, float sx, float sy, float sz, MTX* out) {
  MTX r = *m;
  for (int i = 0; i < 3; ++i) {
    r.m[i][0] *= sx;
    r.m[i][1] *= sy;
    r.m[i][2] *= sz;
  }
  *out = r;
}

void MTX_transpose(const MTX* m, MTX* out) {
  MTX r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = m->m[j][i];
    }
  }
  *out = r;
}

// Leaves row 3 out, so directions and offsets are turned and scaled but not moved.
// MTX_transformPoint adds the translation on top of this.
void MTX_transformVector(const VEC3* v, const MTX* m, VEC3* out) {
  const float x = v->x, y = v->y, z = v->z;
  VEC3 r;
  r.x = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0];
  r.y = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1];
  r.z = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2];
  *out = r;
}

void MTX_transformPoint(const VEC3* p, const MTX* m, VEC3* out) {
  VEC3 r;
  MTX_transformVector(p, m, &r);
  r.x += m->m[3][0];
  r.y += m->m[3][1];
  r.z += m->m[3][2];
  *out = r;
}

// Row 3 of an inverse: -(t x the inverse's 3x3), with t the translation of
// the matrix that was inverted.
static void inverseTranslation(MTX* inv, float tx, float ty, float tz) {
  for (int c = 0; c < 3; ++c) {
    inv->m[3][c] = -(tx * inv->m[0][c] + ty * inv->m[1][c] + tz * inv->m[2][c]);
  }
}

// Inverts an affine matrix: column 3 of m is not read and is taken as 0, 0, 0, 1. Answers 1 on
// success; on 0 nothing has been written to out.
int MTX_inverse(const MTX* m, MTX* out) {
  const float(*a)[4] = m->m;
  // Cofactors C[i][j] of the 3x3 part.
  float cof[3][3];
  cof[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  cof[0][1] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  cof[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  cof[1][0] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
  cof[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  cof[1][2] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  cof[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  cof[2][1] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
  cof[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  const float det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
  // The limit is absolute, so small scales are refused as well as flat matrices: a uniform scale
  // of 0.004 has determinant 6.4e-8 and fails, while 0.005 gives 1.25e-7 and passes. The negated
  // comparison also refuses a NaN determinant.
  if (!(std::fabs(det) > kEpsilon)) {
    return 0;
  }
  const float inv = 1.0f / det;
  MTX r;
  // The inverse is the adjugate (transposed cofactors) over the determinant.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = cof[j][i] * inv;
    }
    r.m[i][3] = 0.0f;
  }
  inverseTranslation(&r, a[3][0], a[3][1], a[3][2]);
  r.m[3][3] = 1.0f;
  *out = r;
  return 1;
}

// The transpose equals the inverse just when the 3x3 part is a pure rotation, so m must carry no
// scale or shear; nothing checks this. Column 3 is copied from m as it stands.
void MTX_inverseRigid(const MTX* m, MTX* out) {
  MTX r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = m->m[j][i];
    }
  }
  for (int i = 0; i < 4; ++i) {
    r.m[i][3] = m->m[i][3];
  }
  inverseTranslation(&r, m->m[3][0], m->m[3][1], m->m[3][2]);
  *out = r;
}

void MTX_inverseScaled(const MTX* m, const VEC3* s, MTX* out) {
  const float scale[3] = {s->x, s->y, s->z};
  MTX r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Row i of the result is column i of m divided by component i of s, so no component may be
      // zero. For columns at right angles this gives the inverse when s holds their squared
      // lengths: a column of length 2 needs 4, since 2 / 4 is 0.5, the reciprocal.
      r.m[i][j] = m->m[j][i] / scale[i];
    }
  }
  for (int i = 0; i < 4; ++i) {
    r.m[i][3] = m->m[i][3];
  }
  inverseTranslation(&r, m->m[3][0], m->m[3][1], m->m[3][2]);
  *out = r;
}

// Multiplies the turn on the right, so it acts after m's rotation about an axis in the target
// space, whereas MTX_rotateX, Y and Z act before it. The axis must have unit length. The
// translation of m is kept.
void MTX_rotateAxis(MTX* out, const MTX* m, const VEC3* axis, float angle) {
  QUAT q;
  QUAT_fromAxisAngle(&q, angle, axis->x, axis->y, axis->z);
  MTX rot;
  QUAT_toMatrix(&q, &rot);
  MTX_multiplyRotation(m, &rot, out);
}

// Rotation and translation are blended separately, the rotation along the shorter arc. The
// rotation parts of a and b must be free of scale, since QUAT_fromMatrix assumes it.
void MTX_interpolate(MTX* out, const MTX* a, const MTX* b, float t) {
  QUAT qa, qb, q;
  QUAT_fromMatrix(&qa, a);
  QUAT_fromMatrix(&qb, b);
  QUAT_slerp(&q, t, &qa, &qb);
  // The positions are read before QUAT_toMatrix writes out, which may be a or b and whose row 3
  // that call resets to zero.
  const VEC3 ta = row3(*a, 3), tb = row3(*b, 3);
  VEC3 pos;
  VEC_lerp(&pos, &ta, &tb, t);
  QUAT_toMatrix(&q, out);
  setRow3(out, 3, pos);
}

// Blends the rows linearly, then sets the axes at right angles again. The mode picks the axis
// whose blended direction is kept: 0 for X, 1 for Z, anything else for Y. Column 3 of out is not
// written, so it must already hold suitable values.
void MTX_lerpOrthonormal(MTX* out, const MTX* a, const MTX* b, float t, int mode) {
  VEC3 axes[4];
  for (int r = 0; r < 4; ++r) {
    const VEC3 ra = row3(*a, r), rb = row3(*b, r);
    VEC_lerp(&axes[r], &ra, &rb, t);
  }
  VEC3& x = axes[0];
  VEC3& y = axes[1];
  VEC3& z = axes[2];
  if (mode == 0) {
    VEC_normalize(&x, &x);
    // The order matters: the third axis comes first, square to the kept one, and the remaining
    // axis is then rebuilt from those two. The operand orders follow X x Y = Z, so the axes stay
    // right-handed.
    VEC_cross(&z, &x, &y);
    VEC_cross(&y, &z, &x);
  } else if (mode == 1) {
    VEC_normalize(&z, &z);
    VEC_cross(&y, &z, &x);
    VEC_cross(&x, &y, &z);
  } else {
    VEC_normalize(&y, &y);
    VEC_cross(&x, &y, &z);
    VEC_cross(&z, &x, &y);
  }
  for (int r = 0; r < 4; ++r) {
    setRow3(out, r, axes[r]);
  }
}

// ---- Vectors --------------------------------------------------------------

float VEC_distance(const VEC3* a, const VEC3* b) {
  return std::sqrt(VEC_distanceSquared(a, b));
}

float VEC_distanceSquared(const VEC3* a, const VEC3* b) {
  const float dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
  return dot3(dx, dy, dz, dx, dy, dz);
}

float VEC_length(const VEC3* v) {
  return std::sqrt(VEC_lengthSquared(v));
}

float VEC_lengthSquared(const VEC3* v) {
  return dot3(v->x, v->y, v->z, v->x, v->y, v->z);
}

// A component's size in millionths, truncated. 64 bits hold every size up to
// about 9e12 units; larger ones, infinities and NaN saturate instead of
// converting out of range.
static int64_t millionths(float f) {
  const float v = std::fabs(f) * 1e6f;
  if (!(v < 9.0e18f)) {
    return INT64_C(9000000000000000000);
  }
  return static_cast<int64_t>(v);
}

// Estimates the length without a square root, as largest + 11/32 of one other component + 1/4 of
// the remaining one. The vector (3, 4, 0) gives 4 + 1.03125 = 5.03125 instead of 5. Component z is
// compared with just the larger of x and y, so axis order affects the result: (0, 3, 4) gives
// 4.75.
float VEC_lengthFast(const VEC3* v) {
  const int64_t a = millionths(v->x), b = millionths(v->y), c = millionths(v->z);
  const int64_t lo = a < b ? a : b;
  const int64_t hi = a < b ? b : a;
  const int64_t mid = hi < c ? hi : c;
  const int64_t top = hi < c ? c : hi;
  // The sum is taken in double because saturated components would overflow 64-bit integers: 9e18
  // plus a quarter of 9e18 is beyond their range.
  return static_cast<float>((static_cast<double>(lo) * 0.34375 + static_cast<double>(mid >> 2) +
                             static_cast<double>(top)) *
                            1e-6);
}

void VEC_negate(VEC3* out, const VEC3* v) {
  *out = VEC3{-v->x, -v->y, -v->z};
}

void VEC_setLength(VEC3* out, float length, const VEC3* v) {
  const float len = VEC_length(v);
  // A zero vector has no direction to stretch, so out is left unwritten; VEC_normalize stores
  // zeros in that case.
  if (len == 0.0f) {
    return;
  }
  const float k = length / len;
  *out = VEC3{v->x * k, v->y * k, v->z * k};
}

// The factor t is not clamped, so values outside 0 to 1 extrapolate beyond a or b.
void VEC_lerp(VEC3* out, const VEC3* a, const VEC3* b, float t) {
  *out = VEC3{a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t};
}

void VEC_mulComponents(VEC3* out, const VEC3* a, const VEC3* b) {
  *out = VEC3{a->x * b->x, a->y * b->y, a->z * b->z};
}

void VEC_divComponents(VEC3* out, const VEC3* a, const VEC3* b) {
  *out = VEC3{a->x / b->x, a->y / b->y, a->z / b->z};
}

void VEC_cross(VEC3* out, const VEC3* a, const VEC3* b) {
  *out = VEC3{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
}

float VEC_normalize(VEC3* out, const VEC3* v) {
  const float len = VEC_length(v);
  if (len == 0.0f) {
    *out = VEC3{0.0f, 0.0f, 0.0f};
    return 0.0f;
  }
  const float k = 1.0f / len;
  *out = VEC3{v->x * k, v->y * k, v->z * k};
  return len;
}

// Returns the length of the cross product, which is twice the triangle's area, and 0 with a zero
// normal when the corners lie on one line. For a = (0,0,0), b = (1,0,0), c = (0,1,0) the normal is
// (0,0,1) and the result 1; swapping b and c flips the normal.
float VEC_triangleNormal(VEC3* out, const VEC3* a, const VEC3* b, const VEC3* c) {
  const VEC3 ab{a->x - b->x, a->y - b->y, a->z - b->z};
  const VEC3 ac{a->x - c->x, a->y - c->y, a->z - c->z};
  VEC3 n;
  VEC_cross(&n, &ab, &ac);
  return VEC_normalize(out, &n);
}

// The length of d is dropped, and n must have unit length. For d = (3, -4, 0) and n = (0, 1, 0), u
// is (0.6, -0.8, 0), k is -1.6 and the result is (0.6, 0.8, 0).
void VEC_reflect(VEC3* out, const VEC3* d, const VEC3* n) {
  VEC3 u;
  VEC_normalize(&u, d);
  const VEC3 nn = *n;
  const float k = 2.0f * dot3(u.x, u.y, u.z, nn.x, nn.y, nn.z);
  *out = VEC3{u.x - k * nn.x, u.y - k * nn.y, u.z - k * nn.z};
}

// ---- Quaternions ----------------------------------------------------------

void QUAT_identity(QUAT* q) {
  *q = QUAT{0.0f, 0.0f, 0.0f, 1.0f};
}

void QUAT_fromMatrix(QUAT* q, const MTX* m) {
  const float(*a)[4] = m->m;
  const float s = a[0][0] + a[1][1] + a[2][2];
  QUAT r;
  if (s > 0.0f) {
    // For a rotation the diagonal sum is 4w² - 1, so this root is 2w and the differences of
    // mirrored elements, each 4w times a component, yield x, y and z.
    const float root = std::sqrt(s + 1.0f);
    const float k = 0.5f / root;
    r.w = root * 0.5f;
    r.x = (a[2][1] - a[1][2]) * k;
    r.y = (a[0][2] - a[2][0]) * k;
    r.z = (a[1][0] - a[0][1]) * k;
  } else {
    // Largest diagonal element first, for the best-conditioned square root.
    static const int next[3] = {1, 2, 0};
    int i = 0;
    if (a[1][1] > a[0][0]) {
      i = 1;
    }
    if (a[2][2] > a[i][i]) {
      i = 2;
    }
    const int j = next[i];
    const int k = next[j];
    // This root is twice component i. A half turn about X has the diagonal 1, -1, -1: the sum is
    // -1, i is 0, the root is 2, and the quaternion comes out as (1, 0, 0, 0).
    const float root = std::sqrt(a[i][i] - a[j][j] - a[k][k] + 1.0f);
    const float h = 0.5f / root;
    float v[3];
    v[i] = root * 0.5f;
    v[j] = (a[i][j] + a[j][i]) * h;
    v[k] = (a[i][k] + a[k][i]) * h;
    r.x = v[0];
    r.y = v[1];
    r.z = v[2];
    r.w = (a[k][j] - a[j][k]) * h;
  }
  *q = r;
}

void QUAT_toMatrix(const QUAT* q, MTX* out) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  MTX r;
  r.m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
  r.m[0][1] = 2.0f * x * y - 2.0f * z * w;
  r.m[0][2] = 2.0f * x * z + 2.0f * y * w;
  r.m[0][3] = 0.0f;
  r.m[1][0] = 2.0f * x * y + 2.0f * z * w;
  r.m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
  r.m[1][2] = 2.0f * y * z - 2.0f * x * w;
  r.m[1][3] = 0.0f;
  r.m[2][0] = 2.0f * x * z - 2.0f * y * w;
  r.m[2][1] = 2.0f * y * z + 2.0f * x * w;
  r.m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
  r.m[2][3] = 0.0f;
  r.m[3][0] = 0.0f;
  r.m[3][1] = 0.0f;
  r.m[3][2] = 0.0f;
  r.m[3][3] = 1.0f;
  *out = r;
}

// The angle is in radians and the axis must have unit length, or the quaternion will not have it
// either.
void QUAT_fromAxisAngle(QUAT* q, float angle, float x, float y, float z) {
  const float s = std::sin(angle * 0.5f);
  *q = QUAT{x * s, y * s, z * s, std::cos(angle * 0.5f)};
}

void QUAT_toEuler(const QUAT* q, float* ax, float* ay, float* az) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  // This is the sine of the Y angle for a unit quaternion. Rounding can push it just past 1, which
  // would make the square root below NaN, hence the clamp.
  float p = 2.0f * (w * y - x * z);
  if (p > 1.0f) {
    p = 1.0f;
  } else if (p < -1.0f) {
    p = -1.0f;
  }
  if (std::fabs(std::fabs(p) - 1.0f) > kEpsilon) {
    *ay = std::atan2(p, std::sqrt(1.0f - p * p));
    *ax = std::atan2(2.0f * (x * w + y * z), 1.0f - 2.0f * x * x - 2.0f * y * y);
    *az = std::atan2(2.0f * (z * w + x * y), 1.0f - 2.0f * y * y - 2.0f * z * z);
  } else {
    // Gimbal lock: X and Z turn about the same axis, so Z takes no part.
    *ax = std::atan2(2.0f * (x * w - y * z), 1.0f - 2.0f * x * x - 2.0f * z * z);
    *ay = p > 0.0f ? kHalfPi : -kHalfPi;
    *az = 0.0f;
  }
}

// Composes the turns as Z * Y * X in Hamilton order, the order QUAT_toEuler takes apart.
void QUAT_fromEuler(QUAT* q, float ax, float ay, float az) {
  const float cx = std::cos(ax * 0.5f), sx = std::sin(ax * 0.5f);
  const float cy = std::cos(ay * 0.5f), sy = std::sin(ay * 0.5f);
  const float cz = std::cos(az * 0.5f), sz = std::sin(az * 0.5f);
  q->x = sx * cy * cz - cx * sy * sz;
  q->y = cx * sy * cz + sx * cy * sz;
  q->z = cx * cy * sz - sx * sy * cz;
  q->w = cx * cy * cz + sx * sy * sz;
}

void QUAT_matrixToEuler(const MTX* m, float* ax, float* ay, float* az) {
  QUAT q;
  QUAT_fromMatrix(&q, m);
  QUAT_toEuler(&q, ax, ay, az);
}

void MTX_rotationXYZAngles(const MTX* m, float* ax, float* ay, float* az) {
  // The quaternion matrix of the same angles is the transpose.
  MTX t;
  MTX_transpose(m, &t);
  QUAT_matrixToEuler(&t, ax, ay, az);
}

void QUAT_eulerToMatrix(MTX* out, float ax, float ay, float az) {
  QUAT q;
  QUAT_fromEuler(&q, ax, ay, az);
  QUAT_toMatrix(&q, out);
}

void QUAT_negate(QUAT* q) {
  *q = QUAT{-q->x, -q->y, -q->z, -q->w};
}

void QUAT_conjugate(QUAT* q) {
  *q = QUAT{-q->x, -q->y, -q->z, q->w};
}

void QUAT_add(QUAT* a, const QUAT* b) {
  *a = QUAT{a->x + b->x, a->y + b->y, a->z + b->z, a->w + b->w};
}

void QUAT_sub(QUAT* a, const QUAT* b) {
  *a = QUAT{a->x - b->x, a->y - b->y, a->z - b->z, a->w - b->w};
}

// Hamilton product a * b.
static QUAT hamilton(const QUAT& a, const QUAT& b) {
  QUAT r;
  r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  r.x = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  r.y = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  r.z = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  return r;
}

// The matrix of the product is the matrix of a times the matrix of b, so with row vectors the turn
// of a comes first.
void QUAT_mul(QUAT* a, const QUAT* b) {
  *a = hamilton(*a, *b);
}

// The inverse of b goes on the left: a becomes b⁻¹ * a, not a * b⁻¹. Dividing the conjugate by the
// squared length lets b have any length except zero, for which a becomes all zeros.
void QUAT_mulInverse(QUAT* a, const QUAT* b) {
  const float n = QUAT_dot(b, b);
  if (n == 0.0f) {
    *a = QUAT{0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  const float k = 1.0f / n;
  const QUAT inv{-b->x * k, -b->y * k, -b->z * k, b->w * k};
  *a = hamilton(inv, *a);
}

void QUAT_scale(QUAT* q, float s) {
  *q = QUAT{q->x * s, q->y * s, q->z * s, q->w * s};
}

float QUAT_dot(const QUAT* a, const QUAT* b) {
  return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

void QUAT_normalise(QUAT* q) {
  const float n = QUAT_dot(q, q);
  // A quaternion already at unit length is left bit for bit as it is, and one of zero length or
  // with a NaN is left alone instead of being divided.
  if (std::fabs(n - 1.0f) < kEpsilon || !(n > 0.0f)) {
    return;
  }
  QUAT_scale(q, 1.0f / std::sqrt(n));
}

void QUAT_exp(const QUAT* q, QUAT* out) {
  const float x = q->x, y = q->y, z = q->z;
  const float a = std::sqrt(x * x + y * y + z * z);
  const float s = std::sin(a);
  // For a zero vector s / a would be 0 / 0; the ratio tends to 1 as a shrinks, so 1 stands in for
  // it.
  const float k = (std::fabs(s) >= kSmallSine) ? s / a : 1.0f;
  *out = QUAT{x * k, y * k, z * k, std::cos(a)};
}

// Turns a unit quaternion into its axis times half the angle, with w = 0, which QUAT_exp turns
// back. For (0.7071, 0, 0, 0.7071) a is 0.7854, k is 1.1107 and x becomes 0.7854.
void QUAT_log(const QUAT* q, QUAT* out) {
  float k = 1.0f;
  // At w of 1 or beyond through rounding, acos would give 0 or NaN, so the vector part is passed
  // on unscaled.
  if (std::fabs(q->w) < 1.0f) {
    const float a = std::acos(q->w);
    const float s = std::sin(a);
    if (std::fabs(s) >= kSmallSine) {
      k = a / s;
    }
  }
  *out = QUAT{q->x * k, q->y * k, q->z * k, 0.0f};
}

void QUAT_slerp(QUAT* out, float t, const QUAT* a, const QUAT* b) {
  float c = QUAT_dot(a, b);
  QUAT e = *b;
  if (c < 0.0f) {
    // Take the shorter way round: -b is the same rotation as b.
    e = QUAT{-e.x, -e.y, -e.z, -e.w};
    c = -c;
  }
  float wa = 1.0f - t;
  float wb = t;
  // The arc form applies when the cosine is below 0.9, which keeps s above about 0.43 and the
  // divisions below well away from zero. At right angles and t = 0.5 both weights are 0.7071.
  if (1.0f - c > kLinearSlerp) {
    if (c > 1.0f) {
      c = 1.0f;
    } else if (c < 0.0f) {
      c = 0.0f;
    }
    const float s = std::sqrt(std::fabs(1.0f - c * c));
    const float angle = std::atan2(s, c);
    wa = std::sin((1.0f - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  *out = QUAT{wa * a->x + wb * e.x, wa * a->y + wb * e.y, wa * a->z + wb * e.z, wa * a->w + wb * e.w};
}

void QUAT_squad(QUAT* out, float t, const QUAT* p, const QUAT* a, const QUAT* b, const QUAT* q) {
  QUAT s1, s2;
  QUAT_slerp(&s1, t, p, q);
  QUAT_slerp(&s2, t, a, b);
  // The outer factor is 0 at both ends and 0.5 in the middle, so the curve starts at p, ends at
  // the rotation of q, and is drawn towards a and b in between.
  QUAT_slerp(out, 2.0f * t * (1.0f - t), &s1, &s2);
}
