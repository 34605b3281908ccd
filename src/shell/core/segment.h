// Nearest points on line segments, for code that follows points along paths
// and axes.
#pragma once

#include "shell/core/maths.h"

// The nearest point of the segment a-b to p into out; answers the segment
// parameter t of p, not clamped (out is clamped to the segment). A segment of
// length 0 gives a and 0.
float VEC_closestPointOnSegment(const VEC3* p, const VEC3* a, const VEC3* b, VEC3* out);
