#include "fx/particles/curve.h"

#include <algorithm>

#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"

namespace {

// Walks the point list forward to index j (never back).
struct Walker {
  const PartCurvePoint* p;
  int32_t i;
  const PartCurvePoint* to(int32_t j) {
    while (i < j) {
      p = p->next;
      ++i;
    }
    return p;
  }
};

struct Sample {
  float x, v1, v2;
};

Sample weigh(const float* w, const PartCurvePoint* const* q) {
  Sample s = {0.0f, 0.0f, 0.0f};
  for (int k = 0; k < 4; ++k) {
    s.x += w[k] * q[k]->x;
    s.v1 += w[k] * q[k]->v1;
    s.v2 += w[k] * q[k]->v2;
  }
  return s;
}

// One segment of 64 steps over the points q; true when x was matched.
bool segment(const float* (*row)(int32_t), const PartCurvePoint* const* q, float x, float* v1, float* v2) {
  Sample a = weigh(row(0), q);
  for (int32_t r = 0; r < 64; ++r) {
    const Sample b = weigh(row(r + 1), q);
    if (a.x == x) {
      *v1 = a.v1;
      *v2 = a.v2;
      return true;
    }
    if (a.x < x && b.x > x) {
      const float t = (x - a.x) / (b.x - a.x);
      *v1 = a.v1 + (b.v1 - a.v1) * t;
      *v2 = a.v2 + (b.v2 - a.v2) * t;
      return true;
    }
    // The segment's end: the last point of a curve is its last step's end.
    if (r == 63 && b.x == x) {
      *v1 = b.v1;
      *v2 = b.v2;
      return true;
    }
    a = b;
  }
  return false;
}

// The spline over the n points: segment s uses the points s + off .. s +
// off + 3, each index clamped into 0 .. n - 1.
void spline(const float* (*row)(int32_t), const PartFCurve* c, int32_t n, int32_t segments, int32_t off, float x,
            float* v1, float* v2) {
  Walker w[4] = {{c->first, 0}, {c->first, 0}, {c->first, 0}, {c->first, 0}};
  for (int32_t s = 0; s < segments; ++s) {
    const PartCurvePoint* q[4];
    for (int32_t k = 0; k < 4; ++k) q[k] = w[k].to(std::clamp(s + off + k, 0, n - 1));
    if (segment(row, q, x, v1, v2)) return;
  }
}

}  // namespace

void PART_FCurveEval(const PartFCurve* c, int32_t linearFlag, float x, float* v1, float* v2) {
  if (!c) return;
  // The points the list really holds, at most the count.
  int32_t n = 0;
  for (const PartCurvePoint* p = c->first; p && n < c->count; p = p->next) ++n;
  if (c->type == PART_CURVE_LINEAR) {
    if (linearFlag) return;
    // Inputs are capped by their callers at 1 whatever the range end: an
    // input outside the range reads its nearest end.
    if (x > c->rangeEnd) x = c->rangeEnd;
    if (x < 0.0f) x = 0.0f;
    int32_t k = 0;
    for (const PartCurvePoint* p = c->first; p && k < n; p = p->next, ++k) {
      if (p->x == x) {
        *v1 = p->v1;
        *v2 = p->v2;
        return;
      }
      const PartCurvePoint* q = p->next;
      if (q && k + 1 < n && p->x < x && q->x > x) {
        const float t = (x - p->x) / (q->x - p->x);
        *v1 = p->v1 + (q->v1 - p->v1) * t;
        *v2 = p->v2 + (q->v2 - p->v2) * t;
        return;
      }
    }
    return;
  }
  if (n == 0) return;
  if (c->type == PART_CURVE_CATMULLROM)
    spline(PART_catmullRomRow, c, n, n - 1, -1, x, v1, v2);
  else if (c->type == PART_CURVE_BSPLINE)
    spline(PART_bsplineRow, c, n, n + 1, -2, x, v1, v2);
}

int32_t PART_FCurveAddPoint(PartFCurve* c, float x, float v1, float v2, int32_t index) {
  auto* point = static_cast<PartCurvePoint*>(part_memTake(sizeof(PartCurvePoint)));
  *point = {x, v1, v2, index, nullptr, nullptr};
  PartCurvePoint* before = nullptr;
  PartCurvePoint* p = c->first;
  for (int32_t k = 0; k < c->count; ++k, p = p->next) {
    if (!p) {
      part_libraryFail("PARTICLE: fail in PART_FCurveAddPoint,\nPARTICLE: almost certainly a bad file format thing");
      return 0;
    }
    if (static_cast<int64_t>(p->index) == static_cast<int64_t>(index) - 1) {
      before = p;
      break;
    }
  }
  if (before) {
    point->prev = before;
    point->next = before->next;
    if (before->next) before->next->prev = point;
    before->next = point;
    // Indices come from the file: they wrap rather than overflow.
    for (PartCurvePoint* q = point->next; q; q = q->next) q->index = static_cast<int32_t>(static_cast<uint32_t>(q->index) + 1u);
  } else {
    c->first = point;
  }
  c->count++;
  return 1;
}
