// Builders of collision volumes for the collision tests.
#pragma once
#include <cstring>

#include "world/collision/volume.h"

namespace vols {

// Every builder below starts here and then sets the fields its kind needs. The memset runs before
// COLL_volumeInit, so bytes the init leaves alone are zero, not leftovers from the stack.
inline CollVolume make(int32_t kind) {
  CollVolume v;
  std::memset(&v, 0, sizeof v);
  COLL_volumeInit(&v, kind);
  return v;
}
inline CollVolume point(float x, float y, float z) {
  CollVolume v = make(COLL_POINT);
  v.pos = {x, y, z};
  return v;
}
inline CollVolume segment(VEC3 a, VEC3 b) {
  CollVolume v = make(COLL_SEGMENT);
  v.pos = a;
  v.end = b;
  return v;
}
inline CollVolume ray(VEC3 origin, VEC3 dir) {
  CollVolume v = make(COLL_RAY);
  v.pos = origin;
  v.dir = dir;
  return v;
}
inline CollVolume sphere(VEC3 c, float r) {
  CollVolume v = make(COLL_SPHERE);
  v.pos = c;
  // The radius of a sphere sits in dims.x, while a cylinder has its height there and its radius in
  // dims.y.
  v.dims.x = r;
  return v;
}
inline CollVolume box(VEC3 lo, VEC3 hi) {
  CollVolume v = make(COLL_BOX);
  v.pos = lo;
  v.max = hi;
  return v;
}
inline CollVolume rect(float x0, float y0, float x1, float y1) {
  CollVolume v = make(COLL_RECT);
  // Both corners get z = 0, so only x and y vary between rects.
  v.pos = {x0, y0, 0};
  v.max = {x1, y1, 0};
  return v;
}
inline CollVolume cylinder(VEC3 base, float height, float radius) {
  CollVolume v = make(COLL_CYLINDER);
  v.pos = base;
  v.dims = {height, radius, 0};
  return v;
}
inline CollVolume frustum(VEC3 base, float height, float r1, float r2) {
  CollVolume v = make(COLL_FRUSTUM);
  v.pos = base;
  // Height comes first, as in cylinder, then the two radii in argument order.
  v.dims = {height, r1, r2};
  return v;
}
// Identity axes; half width, half depth, full height.
inline CollVolume obox(VEC3 base, float hw, float hd, float h) {
  CollVolume v = make(COLL_OBOX);
  v.pos = base;
  v.ext = {hw, hd, h};
  return v;
}

}  // namespace vols
