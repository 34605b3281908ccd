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
  return segments < 1 ? 1 : segments > UI_GAUGE_MAX_SEGMENTS ? UI_GAUGE_MAX_SEGMENTS : segments;
}

VEC3* newPoints() { return static_cast<VEC3*>(MEM_alloc(UI_GAUGE_POINTS * sizeof(VEC3), MEM_ZERO_FILL)); }

void freePoints(VEC3*& points) {
  if (points) MEM_free(points);
  points = nullptr;
}

void drawRadial(void* data) {
  auto* d = static_cast<UiRadialBarData*>(data);
  const int32_t n = drawnSegments(d->segments);
  const float sweep = d->fill * (d->endAngle - d->startAngle) / static_cast<float>(n);
  for (int32_t i = 0; i <= n; ++i) {
    const float angle = (static_cast<float>(i) * sweep + d->startAngle) * kDegrees;
    const float s = -std::sin(angle), c = std::cos(angle);
    const VEC3 inner = {s * d->innerRadius, c * d->innerRadius, d->z};
    const VEC3 outer = {s * d->outerRadius, c * d->outerRadius, d->z};
    VEC3* p = &d->points[2 * i];
    MTX_transformPoint(&inner, &d->matrix, &p[0]);
    MTX_transformPoint(&outer, &d->matrix, &p[1]);
    if (i == n) d->tip = {(p[0].x + p[1].x) * 0.5f, (p[0].y + p[1].y) * 0.5f, (p[0].z + p[1].z) * 0.5f};
  }
  ui_objectDrawStates(d->owner);
  ui_objectDrawStrip(d->owner, d->points, static_cast<uint32_t>(2 * n + 2));
}

void destroyRadial(void* data) { freePoints(static_cast<UiRadialBarData*>(data)->points); }

void drawBar(void* data) {
  auto* d = static_cast<UiBarData*>(data);
  const int32_t n = drawnSegments(d->segments);
  for (int32_t i = 0; i <= n; ++i) {
    const float x = static_cast<float>(i) * d->fill * d->length / static_cast<float>(n) + d->x;
    VEC3* p = &d->points[2 * i];
    p[0] = {x, d->y, d->z};
    p[1] = {x, d->y + d->height, d->z};
    if (d->matrix) {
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
