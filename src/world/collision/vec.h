// Small vector helpers shared by the collision modules (32-bit floats).
//
// Collision code relies on strict IEEE float arithmetic: the spatial lists'
// sentinels sit at the largest float and their distances must overflow to
// infinity, and several tests compare against exact bounds. No collision
// source is ever built with -ffast-math or any flag that assumes finite
// values or reassociates float expressions.
#pragma once
#include "shell/core/maths.h"

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "collision code needs strict IEEE float arithmetic: build it without -ffast-math"
#endif

namespace coll {

// 2^-23: the tolerance of every division and normalisation.
constexpr float kEps = 1.1920929e-7f;

inline VEC3 vec(float x, float y, float z) { return VEC3{x, y, z}; }
inline VEC3 add(const VEC3& a, const VEC3& b) { return VEC3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VEC3 sub(const VEC3& a, const VEC3& b) { return VEC3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VEC3 scale(const VEC3& a, float s) { return VEC3{a.x * s, a.y * s, a.z * s}; }
// a + b x s
inline VEC3 madd(const VEC3& a, const VEC3& b, float s) { return VEC3{a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
inline float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline VEC3 cross(const VEC3& a, const VEC3& b) {
  return VEC3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float comp(const VEC3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
inline float& comp(VEC3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
inline float absf(float v) { return v < 0.0f ? -v : v; }

inline VEC3 point(const VEC3& p, const MTX* m) {
  VEC3 out;
  MTX_transformPoint(&p, m, &out);
  return out;
}
inline VEC3 vector(const VEC3& v, const MTX* m) {
  VEC3 out;
  MTX_transformVector(&v, m, &out);
  return out;
}

}  // namespace coll
