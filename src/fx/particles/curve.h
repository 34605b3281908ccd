// Curves (PartFCurve): an input from 0 to the range end mapped to two values
// by linear, B-spline or Catmull-Rom interpolation over points kept in index
// order.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// Writes the curve's two values at x. Linear curves (evaluated only when
// `linearFlag` is 0) clamp x into 0 .. range end; splines have no range. An
// input that no point or step matches leaves the outputs as they were.
void PART_FCurveEval(const PartFCurve* curve, int32_t linearFlag, float x, float* v1, float* v2);

// Adds a point of particle memory after the point whose index is
// index - 1 (raising the indices behind it) or, when the walk of the
// curve's count finds none, as the curve's only point; the count grows by 1.
// A walk that meets the end of the list before the count is a broken file:
// the loader's fail routine runs with "PARTICLE: fail in
// PART_FCurveAddPoint,\nPARTICLE: almost certainly a bad file format thing"
// and the answer is 0 when it returns; otherwise 1.
int32_t PART_FCurveAddPoint(PartFCurve* curve, float x, float v1, float v2, int32_t index);
