// Gauges: the radial gauge (a ring segment between two angles) and the bar
// (a strip along x), each filled from its start by a fraction 0..1 and
// drawn as one triangle strip of 2 x segments + 2 points in the object's
// shown colour of corner 0. The game changes fill, angles and length by
// writing the data fields; the next draw uses them, with the segment count
// held to 1..31 so that the points fit the 64-point buffer.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct UiObject;

enum : int32_t { UI_GAUGE_POINTS = 64, UI_GAUGE_MAX_SEGMENTS = 31 };

struct UiRadialBarData {
  UiObject* owner;
  float startAngle, endAngle;  // degrees
  int32_t segments;            // drawn as 1..31
  float innerRadius, outerRadius;
  float fill;  // 0 to 1
  float z;
  MTX matrix;       // identity when none was given
  VEC3* points;     // UI_GAUGE_POINTS, owned
  VEC3 tip;         // the middle of the last edge drawn
};

struct UiBarData {
  UiObject* owner;
  int32_t segments;  // drawn as 1..31
  float length, height;
  float x, y;  // the start corner
  float fill;  // 0 to 1
  float z;
  const MTX* matrix;  // null: none
  VEC3* points;       // UI_GAUGE_POINTS, owned
};

// Null when out of memory. The matrix is copied (null: identity).
UiRadialBarData* UI_createRadialBar(UiObject* object, float startAngle, float endAngle, int32_t segments,
                                    float innerRadius, float outerRadius, float fill, float r, float g, float b,
                                    float a, float z, const MTX* matrix);
// The middle of the ring's last inner and outer points at its current fill:
// where the next draw puts the tip.
void UI_radialBarTip(const UiRadialBarData* ring, VEC3* out);
UiBarData* UI_createBar(UiObject* object, int32_t segments, float x, float y, float length, float height, float fill,
                        float r, float g, float b, float a, float z);
