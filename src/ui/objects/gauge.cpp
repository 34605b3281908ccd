/*
 * Builds the geometry of two gauges, a ring segment and a straight bar, afresh on each draw from
 * fields that may have changed since the last one. Both write pairs of points into a buffer
 * allocated at creation, pair i at index 2 * i, and pass the pairs to the shared strip drawing
 * after the object's states are set. The destroy callbacks free that buffer.
 */
#include "ui/objects/gauge.h"

#include <cmath>

#include "shell/core/memory.h"
#include "ui/core/uiobject.h"
#include "ui/objects/objdraw.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

// The count a draw uses: the fields are written by the game directly, and
// 2 x 31 + 2 points fill the buffer.
int32_t drawnSegments(int32_t segments) {
  // The lower bound also keeps the edge calculations from dividing by zero: 0 gives 1, and 40
  // gives 31, which needs exactly 64 points.
  return segments < 1 ? 1 : segments > UI_GAUGE_MAX_SEGMENTS ? UI_GAUGE_MAX_SEGMENTS : segments;
}

VEC3* newPoints() { return static_cast<VEC3*>(MEM_alloc(UI_GAUGE_POINTS * sizeof(VEC3), MEM_ZERO_FILL)); }

// Taken by reference so that the field itself becomes null and a second call frees nothing.
void freePoints(VEC3*& points) {
  if (points) MEM_free(points);
  points = nullptr;
}

// The inner and outer point of edge i of n at the ring's current fill.
void radialEdge(const UiRadialBarData* d, int32_t i, int32_t n, VEC3* inner, VEC3* outer) {
  // The fill shortens each segment and leaves their number alone. From 0 to 180 degrees with fill
  // 0.5 and 9 segments, a segment spans 10 degrees and edge 9 lies at 90.
  const float sweep = d->fill * (d->endAngle - d->startAngle) / static_cast<float>(n);
  const float angle = (static_cast<float>(i) * sweep + d->startAngle) * kDegrees;
  // Angle 0 points along +y and a growing angle turns towards -x, so 90 degrees gives (-radius, 0)
  // before the matrix is applied.
  const float s = -std::sin(angle), c = std::cos(angle);
  const VEC3 in = {s * d->innerRadius, c * d->innerRadius, d->z};
  const VEC3 out = {s * d->outerRadius, c * d->outerRadius, d->z};
  MTX_transformPoint(&in, &d->matrix, inner);
  MTX_transformPoint(&out, &d->matrix, outer);
}

VEC3 midpoint(const VEC3& a, const VEC3& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f}; }

void drawRadial(void* data) {
  auto* d = static_cast<UiRadialBarData*>(data);
  const int32_t n = drawnSegments(d->segments);
  // n segments have n + 1 edges, so the loop includes i == n; that last edge also gives the tip.
  for (int32_t i = 0; i <= n; ++i) {
    VEC3* p = &d->points[2 * i];
    radialEdge(d, i, n, &p[0], &p[1]);
    if (i == n) d->tip = midpoint(p[0], p[1]);
  }
  ui_objectDrawStates(d->owner);
  ui_objectDrawStrip(d->owner, d->points, static_cast<uint32_t>(2 * n + 2));
}

void destroyRadial(void* data) { freePoints(static_cast<UiRadialBarData*>(data)->points); }

void drawBar(void* data) {
  auto* d = static_cast<UiBarData*>(data);
  const int32_t n = drawnSegments(d->segments);
  for (int32_t i = 0; i <= n; ++i) {
    // With x 10, length 200, fill 0.5 and 4 segments, edge 1 is at 35 and edge 4 at 110.
    const float x = static_cast<float>(i) * d->fill * d->length / static_cast<float>(n) + d->x;
    VEC3* p = &d->points[2 * i];
    p[0] = {x, d->y, d->z};
    p[1] = {x, d->y + d->height, d->z};
    if (d->matrix) {
      // The corners are copied first because the transformed points are written back over the same
      // buffer entries.
      const VEC3 top = p[0], bottom = p[1];
      MTX_transformPoint(&top, d->matrix, &p[0]);
      MTX_transformPoint(&bottom, d->matrix, &p[1]);
    }
  }
  ui_objectDrawStates(d->owner);
  ui_objectDrawStrip(d->owner, d->points, static_cast<uint32_t>(2 * n + 2));
}

void destroyBar(void* data) { freePoints(static_cast<UiBarData*>(data)->points); }

}  // namespace

UiRadialBarData* UI_createRadialBar(UiObject* object, float startAngle, float endAngle, int32_t segments,
                                    float innerRadius, float outerRadius, float fill, float r, float g, float b,
                                    float a, float z, const MTX* matrix) {
  // The buffer is allocated before anything is attached, so running out of memory here leaves the
  // object untouched; if attaching then fails, the buffer must be freed by hand.
  VEC3* points = object ? newPoints() : nullptr;
  if (!points) return nullptr;
  auto* d = static_cast<UiRadialBarData*>(ui_objectAttach(object, UI_TYPE_RADIAL, sizeof(UiRadialBarData)));
  if (!d) {
    MEM_free(points);
    return nullptr;
  }
  d->owner = object;
  d->startAngle = startAngle;
  d->endAngle = endAngle;
  d->segments = segments;
  d->innerRadius = innerRadius;
  d->outerRadius = outerRadius;
  d->fill = fill;
  d->z = z;
  if (matrix)
    d->matrix = *matrix;
  else
    MTX_identity(&d->matrix);
  d->points = points;
  ui_objectColourAll(object, r, g, b, a);
  object->draw = drawRadial;
  object->destroy = destroyRadial;
  object->onState1 = ui_objectNoState;
  return d;
}

UiBarData* UI_createBar(UiObject* object, int32_t segments, float x, float y, float length, float height, float fill,
                        float r, float g, float b, float a, float z) {
  // The same order as for the ring: buffer first, then attach. The matrix field is not set in this
  // function, so drawBar's null test depends on the attached block being zeroed.
  VEC3* points = object ? newPoints() : nullptr;
  if (!points) return nullptr;
  auto* d = static_cast<UiBarData*>(ui_objectAttach(object, UI_TYPE_BAR, sizeof(UiBarData)));
  if (!d) {
    MEM_free(points);
    return nullptr;
  }
  d->owner = object;
  d->segments = segments;
  d->x = x;
  d->y = y;
  d->length = length;
  d->height = height;
  d->fill = fill;
  d->z = z;
  d->points = points;
  ui_objectColourAll(object, r, g, b, a);
  object->draw = drawBar;
  object->destroy = destroyBar;
  object->onState1 = ui_objectNoState;
  return d;
}

void UI_radialBarTip(const UiRadialBarData* ring, VEC3* out) {
  const int32_t n = drawnSegments(ring->segments);
  VEC3 inner, outer;
  // Worked out from the current fields instead of read from ring->tip, so a fill changed since the
  // last draw already counts.
  radialEdge(ring, n, n, &inner, &outer);
  *out = midpoint(inner, outer);
}
