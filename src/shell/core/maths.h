// Matrix, vector and quaternion maths of the scene layer.
//
// All values are 32-bit floats. Matrices are used with row vectors: a point p
// becomes p' = p x M. Rows 0, 1 and 2 of a matrix are the X, Y and Z axes of
// its frame and row 3 is the translation; column 3 is (0, 0, 0, 1) for every
// matrix of the scene. A world matrix is the local matrix times the parent's
// world matrix (MTX_multiply (local, parentWorld, world)).
//
// Argument order: matrix functions take their inputs first and the output
// last, except MTX_rotateAxis, MTX_interpolate and MTX_lerpOrthonormal, which
// take the output first; vector and quaternion functions take the output
// first, and the in-place quaternion functions change their first argument.
//
// Every function builds its result from copies of its inputs, so the same
// record may always be passed as input and output.
//
// Nothing here allocates, reports errors or keeps state.
#pragma once

// 4 x 4 matrix, row-major: element (r, c) is m[r][c], float index 4r + c.
struct MTX {
  float m[4][4];
};

struct VEC3 {
  float x, y, z;
};

// Quaternion, w last; the identity is (0, 0, 0, 1).
struct QUAT {
  float x, y, z, w;
};

static_assert(sizeof(MTX) == 16 * sizeof(float), "MTX is 16 packed floats");
static_assert(sizeof(VEC3) == 3 * sizeof(float), "VEC3 is 3 packed floats");
static_assert(sizeof(QUAT) == 4 * sizeof(float), "QUAT is 4 packed floats");

// ---- Matrices -------------------------------------------------------------

void MTX_identity(MTX* m);
// Identity with row 3 = (x, y, z, 1).
void MTX_translation(float x, float y, float z, MTX* out);
// Diagonal (sx, sy, sz, 1).
void MTX_scaling(float sx, float sy, float sz, MTX* out);
// Rx(ax) x Ry(ay) x Rz(az) with zero translation (radians): a point is turned
// about X first, then about Y, then about Z.
void MTX_rotationXYZ(float ax, float ay, float az, MTX* out);
// The angles (radians) that MTX_rotationXYZ takes to build the rotation in
// the upper 3x3 of m; at gimbal lock as QUAT_toEuler. Row 3 is not read.
void MTX_rotationXYZAngles(const MTX* m, float* ax, float* ay, float* az);
// out = a x b; with row vectors a is applied first.
void MTX_multiply(const MTX* a, const MTX* b, MTX* out);
// Upper 3x3 of out = upper 3x3 of a times upper 3x3 of b; column 3 and row 3
// are a's.
void MTX_multiplyRotation(const MTX* a, const MTX* b, MTX* out);
// Turn m about its own X, Y or Z axis by an angle in radians: the two other
// axis rows are combined, the remaining axis row and row 3 are copied.
void MTX_rotateX(const MTX* m, float angle, MTX* out);
void MTX_rotateY(const MTX* m, float angle, MTX* out);
void MTX_rotateZ(const MTX* m, float angle, MTX* out);
// 1 when all 16 elements equal the identity's exactly, else 0.
int MTX_isIdentity(const MTX* m);
// The 3x3 part times s; column 3 and row 3 copied.
void MTX_scaleUniform(const MTX* m, float s, MTX* out);
// In rows 0 to 2, column 0 times sx, column 1 times sy, column 2 times sz;
// column 3 and row 3 copied.
void MTX_scaleAxes(const MTX* m, float sx, float sy, float sz, MTX* out);
void MTX_transpose(const MTX* m, MTX* out);
// out = v x the 3x3 part of m (a direction: no translation).
void MTX_transformVector(const VEC3* v, const MTX* m, VEC3* out);
// out = p x the 3x3 part of m + row 3 (a point).
void MTX_transformPoint(const VEC3* p, const MTX* m, VEC3* out);
// Inverse of an affine matrix (column 3 of m is ignored; out's column 3 is
// (0, 0, 0, 1)). Returns 1, or 0 with out untouched when the determinant of
// the 3x3 part is at most 2^-23 in size.
int MTX_inverse(const MTX* m, MTX* out);
// Inverse of a rotation plus translation: the transposed 3x3 and the
// translation row -(t x transposed 3x3); column 3 copied from m.
void MTX_inverseRigid(const MTX* m, MTX* out);
// Inverse of m when the columns of its 3x3 part are orthogonal and s holds
// their squared lengths: out's 3x3 is the transpose of m's 3x3 with column j
// divided by s's j-th component; out's column 3 (rows 0 to 2) and element 15
// are m's; out's row 3 is -(t x out's 3x3) with t = m's row 3. A zero
// component of s is not tested for.
void MTX_inverseScaled(const MTX* m, const VEC3* s, MTX* out);
// 3x3 part of out = 3x3 part of m times the rotation of QUAT_fromAxisAngle
// (angle, axis) as a matrix; column 3 and row 3 copied from m. The axis is
// not normalised.
void MTX_rotateAxis(MTX* out, const MTX* m, const VEC3* axis, float angle);
// Rotation of QUAT_slerp between the two matrices' quaternions by t (0 gives
// a, 1 gives b) as a matrix; row 3 the linear blend of the translations.
void MTX_interpolate(MTX* out, const MTX* a, const MTX* b, float t);
// Blends each axis row and row 3 linearly by t, then rebuilds the axes around
// one kept axis: mode 0 keeps X (Z = X x Y, Y = Z x X), mode 1 keeps Z
// (Y = Z x X, X = Y x Z), any other mode keeps Y (X = Y x Z, Z = X x Y). Only
// the kept axis is normalised. Elements 3, 7, 11 and 15 of out are not written.
void MTX_lerpOrthonormal(MTX* out, const MTX* a, const MTX* b, float t, int mode);

// ---- Vectors --------------------------------------------------------------

float VEC_distance(const VEC3* a, const VEC3* b);
float VEC_distanceSquared(const VEC3* a, const VEC3* b);
float VEC_length(const VEC3* v);
float VEC_lengthSquared(const VEC3* v);
// Length estimate without a square root: max + 0.34375 x min + mid / 4 over
// the components' sizes in millionths.
float VEC_lengthFast(const VEC3* v);
void VEC_negate(VEC3* out, const VEC3* v);
// out = v scaled to the given length; out is untouched when v has length 0.
void VEC_setLength(VEC3* out, float length, const VEC3* v);
// out = a + (b - a) x t, per component.
void VEC_lerp(VEC3* out, const VEC3* a, const VEC3* b, float t);
void VEC_mulComponents(VEC3* out, const VEC3* a, const VEC3* b);
// Component-wise quotient; a zero component of b is not tested for.
void VEC_divComponents(VEC3* out, const VEC3* a, const VEC3* b);
// out = a x b (cross product).
void VEC_cross(VEC3* out, const VEC3* a, const VEC3* b);
// out = v divided by its length; returns the length. A zero vector gives
// (0, 0, 0) and 0.
float VEC_normalize(VEC3* out, const VEC3* v);
// out = (a - b) x (a - c) normalised; returns the length of that cross product
// (twice the triangle's area). A degenerate triangle gives a zero normal and 0.
float VEC_triangleNormal(VEC3* out, const VEC3* a, const VEC3* b, const VEC3* c);
// out = d' - 2 (d' . n) n with d' = d normalised (a zero d gives d' = 0); n is
// used as given.
void VEC_reflect(VEC3* out, const VEC3* d, const VEC3* n);

// ---- Quaternions ----------------------------------------------------------

void QUAT_identity(QUAT* q);
// Quaternion of the 3x3 part of m (trace method).
void QUAT_fromMatrix(QUAT* q, const MTX* m);
// Rotation matrix of q, row 3 (0, 0, 0, 1); q is not normalised first.
void QUAT_toMatrix(const QUAT* q, MTX* out);
// w = cos(angle / 2), (x, y, z) x sin(angle / 2); the axis is not normalised.
void QUAT_fromAxisAngle(QUAT* q, float angle, float x, float y, float z);
// Euler angles in radians; at gimbal lock (|2 (wy - xz)| = 1) ay is +-pi/2
// and az is 0.
void QUAT_toEuler(const QUAT* q, float* ax, float* ay, float* az);
void QUAT_fromEuler(QUAT* q, float ax, float ay, float az);
void QUAT_matrixToEuler(const MTX* m, float* ax, float* ay, float* az);
void QUAT_eulerToMatrix(MTX* out, float ax, float ay, float az);
// In place: all four negated.
void QUAT_negate(QUAT* q);
// In place: x, y and z negated.
void QUAT_conjugate(QUAT* q);
// In place: a = a + b, a = a - b.
void QUAT_add(QUAT* a, const QUAT* b);
void QUAT_sub(QUAT* a, const QUAT* b);
// In place: a = a * b (Hamilton product).
void QUAT_mul(QUAT* a, const QUAT* b);
// In place: a = b^-1 * a with b^-1 the conjugate of b over its squared
// length; a zero b gives the zero quaternion.
void QUAT_mulInverse(QUAT* a, const QUAT* b);
// In place: all four times s.
void QUAT_scale(QUAT* q, float s);
float QUAT_dot(const QUAT* a, const QUAT* b);
// In place: scaled to unit length, unless its squared length is already
// within 2^-23 of 1 or is not above 0.
void QUAT_normalise(QUAT* q);
// Exponential and logarithm of unit quaternions, for rotation-spline tangents.
void QUAT_exp(const QUAT* q, QUAT* out);
void QUAT_log(const QUAT* q, QUAT* out);
// From a (t = 0) to b (t = 1) along the shorter arc; quaternions closer than
// 1 - a.b = 0.1 are blended linearly. The result is not normalised.
void QUAT_slerp(QUAT* out, float t, const QUAT* a, const QUAT* b);
// Spherical quadrangle: QUAT_slerp (2t(1 - t), slerp (t, p, q), slerp (t, a, b)).
void QUAT_squad(QUAT* out, float t, const QUAT* p, const QUAT* a, const QUAT* b, const QUAT* q);
