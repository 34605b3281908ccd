/*
 * Small vector arithmetic for the renderer, and a variadic function that does nothing.
 */
#include "render/core/routines.h"

#include "shell/core/maths.h"

void IV_emptyFunction(...) {}

void IV_vecSub(VEC3* out, const VEC3* a, const VEC3* b) {
  // All three differences are taken before out is written, so out may alias a or b.
  const float x = a->x - b->x, y = a->y - b->y, z = a->z - b->z;
  out->x = x;
  out->y = y;
  out->z = z;
}

float IV_vecDot(const VEC3* a, const VEC3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }
