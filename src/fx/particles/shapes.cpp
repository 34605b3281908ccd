/*
 * Places a new particle on or in its system's emitter shape and gives it a starting velocity.
 * PART_emitFromShape picks the emitter by shape type; for shapes with several placements the mode
 * chooses where the position falls, and the velocity is mostly built from the shape's angles by
 * forward or centred. A shape without its payload emits from the origin. Chance comes from the
 * shared generator through u, so the number of draws made here affects what later callers get. Box
 * emission can also change the shape itself, by re-aiming its angle centres.
 */
#include "fx/particles/shapes.h"

#include <cmath>

#include "fx/particles/maths.h"
#include "fx/particles/modellink.h"
#include "shell/core/debug.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

inline VEC3 add(VEC3 a, VEC3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VEC3 sub(VEC3 a, VEC3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VEC3 mul(VEC3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline VEC3 lerp(VEC3 a, VEC3 b, float t) { return add(a, mul(sub(b, a), t)); }

inline float u() { return PART_random01(); }

// A whole number uniform in 0 .. n - 1 (n above 0).
int32_t pick(int32_t n) {
  const int32_t k = static_cast<int32_t>(u() * static_cast<float>(n));
  // A draw can round up to 1 as a float, which would give k = n; the last index takes that case.
  return k < n ? k : n - 1;
}

// a turns about Z starting from X, and b tilts away from +Z: b = 0 gives straight up Z, and a = 0
// with b = pi / 2 gives +X. Both are in radians.
VEC3 direction(float a, float b, float speed) {
  const float sb = PART_sin(b, 0);
  return {speed * PART_cos(a, 0) * sb, speed * PART_sin(a, 0) * sb, speed * PART_cos(b, 0)};
}

// The spread is a full width around the centre: a spread of 1 gives offsets from -0.5 to 0.5.
VEC3 centred(const PartEmitterShape* s, float speed) {
  const float a = s->azCentre + s->azSpread * (u() - 0.5f);
  const float b = s->polarCentre + s->polarSpread * (u() - 0.5f);
  return direction(a, b, speed);
}

// Offsets run to one side of the centre only, up to half the spread: a spread of 1 gives 0 to 0.5.
VEC3 forward(const PartEmitterShape* s, float speed) {
  const float a = s->azCentre + s->azSpread / 2.0f * u();
  const float b = s->polarCentre + s->polarSpread / 2.0f * u();
  return direction(a, b, speed);
}

const int32_t kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
// Origin corner and the two edge ends of each face.
const int32_t kBoxFaces[6][3] = {{0, 1, 3}, {1, 5, 2}, {5, 4, 6}, {4, 0, 7}, {0, 1, 4}, {2, 3, 6}};

// The box's axes by name: 1 X, 2 Y, 3 Z, negative the opposite way.
VEC3 boxAxis(const PartShapeBox* b, int32_t axis) {
  const int32_t k = axis < 0 ? -axis : axis;
  // Corners 1, 3 and 4 are the neighbours of corner 0 along X, Y and Z. The result has the length
  // of the box's edge, which does no harm because aimShape takes only angles from it.
  const VEC3 v = sub(b->c[k == 1 ? 1 : k == 2 ? 3 : 4], b->c[0]);
  return axis < 0 ? mul(v, -1.0f) : v;
}

// The two directions an edge's particles may take (box direction mode 2).
const int32_t kEdgeAxes[12][2] = {{-3, -2}, {-3, 1}, {-3, 2}, {-3, -1}, {3, -2}, {3, 1},
                                  {3, 2},   {3, -1}, {-2, -1}, {-2, 1}, {2, 1},  {2, -1}};

// Corners 0 to 3 and 4 to 7 form two rings. For corner 5 the choices are 6 (next in the ring), 4
// (previous) and 1 (across to the other ring).
int32_t cornerNeighbour(int32_t i, int32_t which) {
  const int32_t base = i < 4 ? 0 : 4;
  const int32_t j = i - base;
  if (which == 0) return base + (j + 1) % 4;
  if (which == 1) return base + (j + 3) % 4;
  return i < 4 ? i + 4 : i - 4;
}

// Aims the shape's angle centres along d; the forward draw of this and later
// particles uses them.
void aimShape(PartEmitterShape* s, VEC3 d) {
  const float az = std::atan2(d.y, d.x);
  // The polar centre below comes out at 0 or less, where its sine is negative and flips X and Y;
  // the half turn here cancels that. For d = +X the angles are -pi and -pi / 2, and direction
  // gives +X again.
  s->azCentre = az > 0.0f ? az + kPi : az - kPi;
  s->polarCentre = std::atan2(d.z, std::sqrt(d.x * d.x + d.y * d.y)) - kPi / 2.0f;
}

void emitBox(PartEmitterShape* s, PartParticle* p, float speed) {
  const PartShapeBox* b = s->box;
  VEC3 d = {0, 0, 0};
  if (!b) {
    p->pos = {0, 0, 0};
  } else if (s->mode == 0) {
    const int32_t i = pick(8);
    p->pos = b->c[i];
    // Points from the neighbour to the corner, so the particle leaves the box along the line of
    // that edge.
    if (s->dirMode == 2) d = sub(b->c[i], b->c[cornerNeighbour(i, pick(3))]);
  } else if (s->mode == 1) {
    const int32_t e = pick(12);
    p->pos = lerp(b->c[kBoxEdges[e][0]], b->c[kBoxEdges[e][1]], u());
    // Row e of kEdgeAxes belongs to row e of kBoxEdges, so the two tables must keep the same
    // order.
    if (s->dirMode == 2) d = boxAxis(b, kEdgeAxes[e][u() * 2.0f < 1.0f ? 0 : 1]);
  } else if (s->mode == 2) {
    const int32_t* f = kBoxFaces[pick(6)];
    const VEC3 o = b->c[f[0]], e1 = b->c[f[1]], e2 = b->c[f[2]];
    const float u1 = u(), u2 = u();
    p->pos = add(o, add(mul(sub(e1, o), u1), mul(sub(e2, o), u2)));
    if (s->dirMode == 2) {
      VEC3 n;
      // The normal's side follows from the order of the corners in the face's row: swapping the
      // two edge ends would turn it round.
      const VEC3 a = sub(o, e1), c = sub(o, e2);
      VEC_cross(&n, &a, &c);
      VEC_normalize(&d, &n);
    }
  } else {
    // Each coordinate runs on its own between corners 0 and 6, so only these two corners shape the
    // volume.
    const VEC3 c0 = b->c[0], c6 = b->c[6];
    const float ux = u(), uy = u(), uz = u();
    p->pos = {c0.x + ux * (c6.x - c0.x), c0.y + uy * (c6.y - c0.y), c0.z + uz * (c6.z - c0.z)};
    if (s->dirMode == 2) {
      static const int32_t kInside[3] = {1, 3, 4};
      d = sub(c0, b->c[kInside[pick(3)]]);
      if (u() * 2.0f < 1.0f) d = mul(d, -1.0f);
    }
  }
  if (b && s->dirMode == 1) d = sub(p->pos, lerp(b->c[0], b->c[6], 0.5f));
  // Must come before forward, which reads the centres set here. In other direction modes the
  // shape's own angles stay in use.
  if (b && (s->dirMode == 1 || s->dirMode == 2)) aimShape(s, d);
  p->vel = forward(s, speed);
}

void emitQuad(const PartEmitterShape* s, PartParticle* p, float speed) {
  const PartShapeQuad* q = s->quad;
  if (!q) {
    p->pos = {0, 0, 0};
  } else if (s->mode == 0) {
    p->pos = q->q[pick(4)];
  } else if (s->mode == 1) {
    const int32_t k = pick(4);
    p->pos = lerp(q->q[k], q->q[(k + 1) % 4], u());
  } else {
    const float u1 = u(), u2 = u();
    // Spans the parallelogram of corners 0, 1 and 3; corner 2 has no part in it.
    p->pos = add(q->q[0], add(mul(sub(q->q[1], q->q[0]), u1), mul(sub(q->q[3], q->q[0]), u2)));
  }
  if (!q || s->dirMode != 1) {
    p->vel = forward(s, speed);
    return;
  }
  // Radial: each corner pushes along its own blend of outward and up, the
  // nearer corners less.
  const VEC3 m = lerp(q->q[0], q->q[2], 0.5f);
  // A polar centre of 0 gives k = 0 and a push straight up; pi / 2 gives k of about 1 and a push
  // straight outward.
  const float k = s->polarCentre * 0.6366198f;
  VEC3 w = {0, 0, 0};
  for (int32_t i = 0; i < 4; ++i) {
    VEC3 di;
    const VEC3 out = sub(q->q[i], m);
    VEC_normalize(&di, &out);
    const VEC3 ci = add(mul(di, k), {0.0f, 0.0f, 1.0f - k});
    const VEC3 gap = sub(p->pos, q->q[i]);
    w = add(w, mul(ci, VEC_lengthFast(&gap)));
  }
  VEC3 n;
  // The summed weights grow with the quad's size, so the length is taken out before the speed goes
  // in.
  VEC_normalize(&n, &w);
  p->vel = mul(n, speed);
}

void emitEllipse(const PartEmitterShape* s, PartParticle* p, float speed) {
  const PartShapeEllipse* e = s->ellipse;
  float theta = 0.0f;
  if (!e) {
    p->pos = {0, 0, 0};
  } else {
    const VEC3 a = sub(e->p[1], e->p[0]);
    const VEC3 b = sub(e->p[3], e->p[2]);
    // o is the centre less half of both axes, so the sum below comes to centre + a * ca / 2 + b *
    // sb / 2. At theta = 0 that is p[1], the end of the first axis.
    const VEC3 o = sub(lerp(e->p[0], e->p[1], 0.5f), mul(add(a, b), 0.5f));
    theta = u() * kTwoPi;
    float ca = PART_cos(theta, 0), sb = PART_sin(theta, 0);
    // Each axis shrinks by its own draw, which brings the point inside the outline.
    if (s->mode >= 2) {
      ca *= u();
      sb *= u();
    }
    p->pos = add(o, add(mul(a, (1.0f + ca) / 2.0f), mul(b, (1.0f + sb) / 2.0f)));
  }
  if (e && s->dirMode == 1) {
    // The position's theta serves as the azimuth, so azCentre and azSpread play no part here.
    const float polar = s->polarCentre + s->polarSpread * (u() - 0.5f);
    p->vel = direction(theta, polar, speed);
  } else {
    p->vel = centred(s, speed);
  }
}

void emitSphere(const PartEmitterShape* s, PartParticle* p, float speed) {
  const PartShapeSphere* sp = s->sphere;
  float theta = 0.0f, phi = 0.0f;
  if (!sp) {
    p->pos = {0, 0, 0};
  } else {
    theta = u() * kTwoPi;
    phi = u() * kPi;
    VEC3 r = {sp->radius * PART_sin(phi, 0) * PART_cos(theta, 0), sp->radius * PART_sin(phi, 0) * PART_sin(theta, 0),
              sp->radius * PART_cos(phi, 0)};
    // Factors from 0 to 1 keep each coordinate's sign and can only shorten it, so the point stays
    // within the sphere; the other modes stay on its surface.
    if (s->mode == 3) {
      r.x *= u();
      r.y *= u();
      r.z *= u();
    }
    p->pos = add(sp->centre, r);
  }
  if (sp && s->dirMode == 2)
    p->vel = direction(theta + s->azSpread * (u() - 0.5f), phi + s->polarSpread * (u() - 0.5f), speed);
  else
    p->vel = centred(s, speed);
}

// Point list or B-spline: a spline segment needs four points.
void emitPoints(const PartEmitterShape* s, PartParticle* p, float speed) {
  const PartShapePoints* l = s->points;
  const int32_t n = l ? l->count : 0;
  if (n == 0) {
    p->pos = {0, 0, 0};
  } else if (s->mode == 0) {
    p->pos = l->p[pick(n)];
  } else if (n < 4) {
    p->pos = l->p[0];
  } else {
    // n points make n - 3 overlapping segments: with 5 points, k is 0 or 1 and uses points 0 to 3
    // or 1 to 4.
    const int32_t k = pick(n - 3);
    const float* w = PART_bsplineRow(pick(PART_BASIS_ROWS));
    VEC3 pos = {0, 0, 0};
    for (int32_t i = 0; i < 4; ++i) pos = add(pos, mul(l->p[k + i], w[i]));
    p->pos = pos;
  }
  p->vel = forward(s, speed);
}

void emitPolyline(const PartEmitterShape* s, PartParticle* p, float speed) {
  const PartShapePoints* l = s->polyline;
  const int32_t n = l ? l->count : 0;
  if (n == 0) {
    p->pos = {0, 0, 0};
  } else if (s->mode == 0) {
    p->pos = l->p[pick(n)];
  } else if (n < 2) {
    p->pos = l->p[0];
  } else {
    // Segments are equally likely whatever their length, so short ones are filled more densely.
    const int32_t k = pick(n - 1);
    p->pos = lerp(l->p[k], l->p[k + 1], u());
  }
  p->vel = forward(s, speed);
}

void emitLinks(const PartEmitterShape* s, PartParticle* p, float speed) {
  const PartShapeLinks* l = s->links;
  const int32_t n = l ? l->count : 0;
  // Set first because a pair whose entity is gone gives no ends; the particle then starts at the
  // origin.
  p->pos = {0, 0, 0};
  if (n > 0) {
    VEC3 a, b;
    if (s->mode == 0) {
      // Numbers the ends through all pairs: k = 5 is the second end of pair 2.
      const int32_t k = pick(2 * n);
      if (part_linkEnds(&l->pairs[k / 2], &a, &b)) p->pos = k % 2 ? b : a;
    } else {
      const int32_t k = pick(n);
      // Drawn before the pair is read, so an unreadable pair uses up as many draws as a readable
      // one.
      const float t = u();
      if (part_linkEnds(&l->pairs[k], &a, &b)) p->pos = lerp(a, b, t);
    }
  }
  p->vel = forward(s, speed);
}

}  // namespace

// Writes only the particle's position and velocity; a system without a shape gets zero for both,
// whatever the speed. A type without a case, such as 8, ends in the fatal message.
void PART_emitFromShape(PartSystem* system, PartParticle* p, float speed) {
  PartEmitterShape* s = system->shape;
  if (!s) {
    p->pos = p->vel = {0, 0, 0};
    return;
  }
  switch (s->type) {
    case PART_SHAPE_POINT:
      p->pos = s->point ? *s->point : VEC3{0, 0, 0};
      p->vel = centred(s, speed);
      break;
    case PART_SHAPE_LINE:
      if (!s->line)
        p->pos = {0, 0, 0};
      else if (s->mode == 0)
        p->pos = u() * 2.0f < 1.0f ? s->line->start : s->line->end;
      else
        p->pos = lerp(s->line->start, s->line->end, u());
      p->vel = forward(s, speed);
      break;
    case PART_SHAPE_POINTS:
      emitPoints(s, p, speed);
      break;
    case PART_SHAPE_QUAD:
      emitQuad(s, p, speed);
      break;
    case PART_SHAPE_ELLIPSE:
      emitEllipse(s, p, speed);
      break;
    case PART_SHAPE_BOX:
      emitBox(s, p, speed);
      break;
    case PART_SHAPE_SPHERE:
      emitSphere(s, p, speed);
      break;
    case PART_SHAPE_POLYLINE:
      emitPolyline(s, p, speed);
      break;
    case PART_SHAPE_LINKS:
      emitLinks(s, p, speed);
      break;
    default:
      DEBUG_abortFile = __FILE__;
      DEBUG_abortLine = __LINE__;
      DEBUG_abortPrintf("Particle emitter shape %d not supported\n", static_cast<int32_t>(s->type));
  }
}
