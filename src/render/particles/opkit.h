// Small helpers shared by the operator functions: typed data blocks, vector
// arithmetic on values, and the filling of one operator-table entry.
#pragma once
#include <cstdint>

#include "render/particles/opdata.h"

namespace hx_pe {

template <typename T>
inline T* dataOf(HxPeOp* op) {
  return static_cast<T*>(op->data);
}

inline VEC3 add(VEC3 a, VEC3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VEC3 sub(VEC3 a, VEC3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VEC3 mul(VEC3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
inline VEC3 row(const MTX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
inline VEC3 cross(VEC3 a, VEC3 b) {
  VEC3 c;
  VEC_cross(&c, &a, &b);
  return c;
}
// The vector at length 1; a zero vector stays zero.
inline VEC3 normalised(VEC3 v) {
  const float l = VEC_length(&v);
  return l != 0.0f ? mul(v, 1.0f / l) : VEC3{0, 0, 0};
}

// One kind's function and data size; kinds whose data starts with a
// transform link also take the link's free and duplicate callbacks.
inline void put(HxPeOpTable* t, int32_t kind, HxPeOpFn fn, uint32_t size, bool linked = false) {
  t->fn[kind] = fn;
  t->size[kind] = size;
  if (linked) {
    t->free[kind] = hx_PE_opUnlinkData;
    t->duplicate[kind] = hx_PE_opRelinkData;
  }
}

}  // namespace hx_pe
