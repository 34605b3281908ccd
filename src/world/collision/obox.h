// Oriented boxes as the separating-axis tests see them: centred on the base
// centre raised by half the height along the third axis, with half extents
// (half width, half depth, height / 2).
#pragma once
#include "world/collision/vec.h"
#include "world/collision/volume.h"

namespace coll {

inline VEC3 boxCentre(const CollVolume* b) { return madd(b->pos, b->axisZ, b->ext.z * 0.5f); }

// Half the length of the box's projection on an axis.
inline float projectedExtent(const CollVolume* b, const VEC3& L) {
  return b->ext.x * absf(dot(b->axisX, L)) + b->ext.y * absf(dot(b->axisY, L)) +
         b->ext.z * 0.5f * absf(dot(b->axisZ, L));
}

// The 15 axes of the static test: three of each box and their nine cross
// products.
inline void boxAxes(const CollVolume* a, const CollVolume* b, VEC3 out[15]) {
  const VEC3 A[3] = {a->axisX, a->axisY, a->axisZ};
  const VEC3 B[3] = {b->axisX, b->axisY, b->axisZ};
  int n = 0;
  for (int i = 0; i < 3; ++i) out[n++] = A[i];
  for (int i = 0; i < 3; ++i) out[n++] = B[i];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[n++] = cross(A[i], B[j]);
}

}  // namespace coll
