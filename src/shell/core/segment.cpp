/*
 * Projects a point onto the line through both ends, then clamps only the written point.
 */
#include "shell/core/segment.h"

float VEC_closestPointOnSegment(const VEC3* p, const VEC3* a, const VEC3* b, VEC3* out) {
  const VEC3 d = {b->x - a->x, b->y - a->y, b->z - a->z};
  const float dd = d.x * d.x + d.y * d.y + d.z * d.z;
  // Without this test the division below would be 0 / 0.
  if (dd == 0.0f) {
    *out = *a;
    return 0.0f;
  }
  const float t = ((p->x - a->x) * d.x + (p->y - a->y) * d.y + (p->z - a->z) * d.z) / dd;
  if (t <= 0.0f)
    *out = *a;
  else if (t >= 1.0f)
    *out = *b;
  else
    *out = VEC3{a->x + d.x * t, a->y + d.y * t, a->z + d.z * t};
  return t;
}
