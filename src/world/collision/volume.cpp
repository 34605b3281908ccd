// Collision volumes: defaults, placement in the world and the static pair
// test with its primitives. Built with strict IEEE float arithmetic (see
// collision/vec.h).
#include "world/collision/volume.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "world/collision/obox.h"
#include "world/collision/vec.h"

using namespace coll;

// Builds collision volumes, places them in the world and answers whether two of them touch, with
// -1 for a miss and 0 or more for a touch. COLL_volumeDistance makes world copies with
// COLL_volumeToWorld and hands them to COLL_volumeTest, which orders the pair by kind and picks a
// primitive for it. A world copy keeps its matrix pointer, because the rectangle test and some
// oriented box tests take the other volume back through the inverse of that matrix. Primitives
// also build on each other: a segment is tested as a ray, and the wall of a cone as a segment.
static_assert(offsetof(CollVolume, kind) == 15 * 4 && offsetof(CollVolume, matrix) == 16 * 4,
              "fifteen floats, the kind, then the matrix pointer");

// Writes only the fields the kind uses, so the other words of the record keep whatever they held
// before. A sphere, for example, sets dims.x and leaves dims.y and dims.z alone.
void COLL_volumeInit(CollVolume* v, int32_t kind) {
  v->kind = kind;
  v->matrix = nullptr;
  const VEC3 zero = vec(0, 0, 0);
  switch (kind) {
    case COLL_POINT:
      v->pos = zero;
      break;
    case COLL_SEGMENT:
      v->pos = zero;
      v->end = vec(1, 0, 0);
      break;
    case COLL_RAY:
      v->pos = zero;
      v->dir = vec(1, 0, 0);
      break;
    case COLL_SPHERE:
      v->pos = zero;
      v->dims.x = 1.0f;
      break;
    case COLL_BOX:
      v->pos = zero;
      v->max = vec(1, 1, 1);
      break;
    case COLL_CYLINDER:
      v->pos = zero;
      v->dims.x = 1.0f;
      v->dims.y = 1.0f;
      break;
    case COLL_FRUSTUM:
      v->pos = zero;
      v->dims = vec(1, 1, 1);
      break;
    case COLL_OBOX:
      v->pos = zero;
      v->axisX = vec(1, 0, 0);
      v->axisY = vec(0, 1, 0);
      v->axisZ = vec(0, 0, 1);
      v->ext = vec(1, 1, 1);
      break;
    default:
      break;
  }
}

// Works on a local copy and writes out last, so v and out may be the same record. The result still
// carries its matrix, so placing it a second time would apply the matrix twice. Rectangles take
// the default case and stay in their own coordinates.
void COLL_volumeToWorld(const CollVolume* v, CollVolume* out) {
  CollVolume c;
  std::memcpy(&c, v, sizeof c);
  const MTX* m = c.matrix;
  if (m) {
    switch (c.kind) {
      case COLL_POINT:
      case COLL_SPHERE:
      case COLL_CYLINDER:
      case COLL_FRUSTUM:
        c.pos = point(c.pos, m);
        break;
      case COLL_SEGMENT:
        c.pos = point(c.pos, m);
        c.end = point(c.end, m);
        break;
      case COLL_RAY:
        c.pos = point(c.pos, m);
        c.dir = vector(c.dir, m);
        break;
      case COLL_BOX: {
        // Only the translation row is used, since a rotated box would no longer lie between two
        // axis-aligned corners. Corners (0,0,0) and (1,1,1) with a translation of (5,0,2) become
        // (5,0,2) and (6,1,3).
        const VEC3 t = vec(m->m[3][0], m->m[3][1], m->m[3][2]);
        c.pos = add(c.pos, t);
        c.max = add(c.max, t);
        break;
      }
      case COLL_OBOX:
        c.pos = point(c.pos, m);
        c.axisX = vector(c.axisX, m);
        c.axisY = vector(c.axisY, m);
        c.axisZ = vector(c.axisZ, m);
        break;
      default:
        break;
    }
  }
  std::memcpy(out, &c, sizeof c);
}

int COLL_volumeBoundingBox(const CollVolume* v, CollVolume* out) {
  CollVolume w;
  COLL_volumeToWorld(v, &w);
  VEC3 base, half;  // the base centre, then half width, half depth, height
  switch (w.kind) {
    case COLL_OBOX:
      // Position and axes are already in the world, so a matrix left here would move the box again
      // at the next placement.
      w.matrix = nullptr;
      std::memcpy(out, &w, sizeof w);
      return 1;
    case COLL_SPHERE: {
      // The result stands on its base, so it starts one radius below the centre and is two radii
      // high: radius 2 centred at z 5 gives a base at z 3 and a height of 4.
      const float r = std::fabs(w.dims.x);
      base = vec(w.pos.x, w.pos.y, w.pos.z - r);
      half = vec(r, r, 2.0f * r);
      break;
    }
    case COLL_CYLINDER: {
      const float r = std::fabs(w.dims.y);
      base = w.pos;
      half = vec(r, r, w.dims.x);
      break;
    }
    case COLL_FRUSTUM: {
      const float r = std::fmax(std::fabs(w.dims.y), std::fabs(w.dims.z));
      base = w.pos;
      half = vec(r, r, w.dims.x);
      break;
    }
    case COLL_BOX:
      // Corners swapped along an axis still give a proper box: the midpoint does not depend on
      // their order, and fmin and fabs restore the lower z and positive sizes.
      base = vec((w.pos.x + w.max.x) * 0.5f, (w.pos.y + w.max.y) * 0.5f, std::fmin(w.pos.z, w.max.z));
      half = vec(std::fabs(w.max.x - w.pos.x) * 0.5f, std::fabs(w.max.y - w.pos.y) * 0.5f, std::fabs(w.max.z - w.pos.z));
      break;
    default:
      return 0;
  }
  // A height below zero would turn the box inside out: the base moves down.
  if (half.z < 0.0f) {
    // A height of -2 on a base at z 5 becomes a height of 2 on a base at z 3, which is the same
    // span.
    base.z += half.z;
    half.z = -half.z;
  }
  COLL_volumeInit(out, COLL_OBOX);
  out->pos = base;
  out->ext = half;
  return 1;
}

float COLL_volumeDistance(const CollVolume* a, const CollVolume* b) {
  CollVolume wa, wb;
  COLL_volumeToWorld(a, &wa);
  COLL_volumeToWorld(b, &wb);
  return COLL_volumeTest(&wa, &wb);
}

// A point taken into the frame of a volume's matrix; a volume without one is
// used untransformed. A matrix that cannot be inverted gives 0.
static int toLocal(const CollVolume* frame, const VEC3& p, VEC3* out) {
  if (!frame->matrix) {
    *out = p;
    return 1;
  }
  MTX inv;
  if (!MTX_inverse(frame->matrix, &inv)) return 0;
  *out = point(p, &inv);
  return 1;
}

static bool insideBox(const CollVolume* box, const VEC3& p) {
  return p.x >= box->pos.x && p.x <= box->max.x && p.y >= box->pos.y && p.y <= box->max.y &&
         p.z >= box->pos.z && p.z <= box->max.z;
}

static bool insideCylinder(const CollVolume* cyl, const VEC3& p) {
  const float dx = p.x - cyl->pos.x, dy = p.y - cyl->pos.y, dz = p.z - cyl->pos.z;
  const float r = cyl->dims.y;
  return dz >= 0.0f && dz <= cyl->dims.x && dx * dx + dy * dy <= r * r;
}

static bool insideFrustum(const CollVolume* fr, const VEC3& p) {
  const float h = fr->dims.x, r1 = fr->dims.y, r2 = fr->dims.z;
  const float dx = p.x - fr->pos.x, dy = p.y - fr->pos.y, dz = p.z - fr->pos.z;
  if (dz < 0.0f || dz > h) return false;
  // The radius changes linearly from r1 at the base to r2 at the top: with r1 = 2, r2 = 1 and h =
  // 4, a point at dz = 2 is held against 1.5. The height must not be zero.
  const float r = r1 - (r1 - r2) * dz / h;
  return dx * dx + dy * dy <= r * r;
}

float COLL_volumeTest(const CollVolume* a, const CollVolume* b) {
  // The first of the pair has the larger kind; on equal kinds the second
  // argument comes first.
  const CollVolume* L = a->kind > b->kind ? a : b;
  const CollVolume* S = a->kind > b->kind ? b : a;
  // Past this line L is a sphere or a higher kind; points, segments and rays are not tested among
  // themselves.
  if (S->kind <= COLL_NONE || L->kind <= COLL_RAY) return -1.0f;
  switch (L->kind) {
    case COLL_SPHERE:
      if (S->kind == COLL_POINT || S->kind == COLL_SPHERE) {
        // Touching spheres return the distance between centres, not the gap or the depth. Radii 1
        // and 2 with centres 2.5 apart compare 6.25 with 9 and return 2.5.
        const float reach = S->kind == COLL_SPHERE ? L->dims.x + S->dims.x : L->dims.x;
        const float d2 = VEC_distanceSquared(&S->pos, &L->pos);
        return d2 <= reach * reach ? std::sqrt(d2) : -1.0f;
      }
      if (S->kind == COLL_SEGMENT) return COLL_segmentSphere(S, L);
      return -1.0f;
    case COLL_BOX:
      if (S->kind == COLL_POINT) return insideBox(L, S->pos) ? 0.0f : -1.0f;
      if (S->kind == COLL_RAY) return insideBox(L, S->pos) ? 0.0f : COLL_rayBox(S, L);
      if (S->kind == COLL_SPHERE) return COLL_sphereBox(L, S);
      return -1.0f;
    case COLL_RECT:
      if (S->kind == COLL_SEGMENT) {
        // The rectangle's corners are still in its own frame, so both ends of the segment go there
        // instead. The copy leaves the caller's segment unchanged.
        CollVolume seg = *S;
        if (!toLocal(L, S->pos, &seg.pos) || !toLocal(L, S->end, &seg.end)) return -1.0f;
        return COLL_segmentRectangle(&seg, L);
      }
      return -1.0f;
    case COLL_CYLINDER:
      if (S->kind == COLL_RAY) return insideCylinder(L, S->pos) ? 0.0f : COLL_rayCylinder(S, L);
      if (S->kind == COLL_SPHERE) return COLL_sphereCylinder(L, S);
      if (S->kind == COLL_CYLINDER) {
        // dz is the base of S relative to the base of L. Below -S->dims.x the top of S lies under
        // L, and above L->dims.x S starts over the top of L. A touch returns the squared distance
        // between the axes, so 0 means that they coincide.
        const float dz = S->pos.z - L->pos.z;
        if (dz < -S->dims.x || dz > L->dims.x) return -1.0f;
        const float dx = S->pos.x - L->pos.x, dy = S->pos.y - L->pos.y;
        const float g = dx * dx + dy * dy;
        const float reach = S->dims.y + L->dims.y;
        return g <= reach * reach ? g : -1.0f;
      }
      return -1.0f;
    case COLL_FRUSTUM:
      if (S->kind == COLL_RAY) return insideFrustum(L, S->pos) ? 0.0f : COLL_rayFrustum(S, L);
      if (S->kind == COLL_SPHERE) return COLL_sphereFrustum(L, S);
      return -1.0f;
    case COLL_OBOX:
      switch (S->kind) {
        case COLL_POINT: {
          VEC3 p;
          if (!toLocal(L, S->pos, &p)) return -1.0f;
          // In the frame of its matrix the box is centred on the origin in x and y and rises from
          // z = 0. Its pos and axes are not read here, so the matrix has to hold the whole
          // placement.
          const bool in = p.x >= -L->ext.x && p.x <= L->ext.x && p.y >= -L->ext.y && p.y <= L->ext.y &&
                          p.z >= 0.0f && p.z <= L->ext.z;
          return in ? 0.0f : -1.0f;
        }
        case COLL_SEGMENT:
          return COLL_segmentOrientedBox(S, L);
        case COLL_SPHERE:
          return COLL_sphereOrientedBox(L, S);
        case COLL_OBOX:
          return COLL_orientedBoxes(S, L);
        default:
          return -1.0f;
      }
    default:
      return -1.0f;
  }
}

// ---- Rays and segments -----------------------------------------------------

float COLL_raySphere(const CollVolume* ray, const CollVolume* sphere) {
  // Solves t*t + b*t + c = 0, which holds only for a unit direction because the factor of t*t is
  // taken as 1. From the origin along +x to a sphere of radius 1 at x = 5, b is -10 and disc is
  // 100 - 96 = 4, so t is 4.
  const VEC3 m = sub(ray->pos, sphere->pos);
  const float r = sphere->dims.x;
  const float b = 2.0f * dot(ray->dir, m);
  const float disc = b * b - 4.0f * (dot(m, m) - r * r);
  if (disc < 0.0f) return -1.0f;
  const float s = std::sqrt(disc);
  const float t = (-b - s) * 0.5f;
  if (t >= 0.0f) return t;
  // The nearer root is behind the origin. A ray that starts inside therefore returns the distance
  // to its exit, not 0.
  const float t2 = (s - b) * 0.5f;
  return t2 >= 0.0f ? t2 : -1.0f;
}

float COLL_segmentSphere(const CollVolume* segment, const CollVolume* sphere) {
  const float r2 = sphere->dims.x * sphere->dims.x;
  // With both ends known to be outside after this test, a root within the length below is a real
  // entry and not the exit from a start inside.
  if (VEC_distanceSquared(&segment->pos, &sphere->pos) <= r2 ||
      VEC_distanceSquared(&segment->end, &sphere->pos) <= r2)
    return 0.0f;
  CollVolume ray = *segment;
  ray.kind = COLL_RAY;
  // The difference is read from the caller's segment because dir and end share storage in the
  // copy. The result of this function is a distance along the segment, not a fraction of it.
  const VEC3 d = sub(segment->end, segment->pos);
  const float length = VEC_normalize(&ray.dir, &d);
  const float t = COLL_raySphere(&ray, sphere);
  return t >= 0.0f && t <= length ? t : -1.0f;
}

float COLL_rayBox(const CollVolume* ray, const CollVolume* box) {
  // Axes along which the ray does not move hold the origin inside the slab
  // or miss; they bound nothing further, so they are left out of the slab
  // intervals (a division there would give infinities or, on a face, NaN).
  bool moves[3];
  for (int i = 0; i < 3; ++i) {
    const float o = comp(ray->pos, i);
    moves[i] = absf(comp(ray->dir, i)) > kEps;
    if (!moves[i] && (o < comp(box->pos, i) || o > comp(box->max, i))) return -1.0f;
  }
  bool any = false;
  float nearT = 0.0f, farT = 0.0f;
  // Intersects the distance intervals of the slabs. For a box from 0 to 1, origin (-2,-1,0.5) and
  // direction (0.8,0.6,0), x gives 2.5 to 3.75 and y about 1.67 to 3.33; the overlap starts at
  // 2.5, which is returned.
  for (int i = 0; i < 3; ++i) {
    if (!moves[i]) continue;
    const float o = comp(ray->pos, i), d = comp(ray->dir, i);
    float t0 = (comp(box->pos, i) - o) / d;
    float t1 = (comp(box->max, i) - o) / d;
    if (t0 > t1) {
      const float k = t0;
      t0 = t1;
      t1 = k;
    }
    // The first moving axis sets the interval outright; narrowing the initial 0 to 0 would lose
    // it.
    if (!any) {
      nearT = t0;
      farT = t1;
      any = true;
      if (farT < 0.0f) return -1.0f;
      continue;
    }
    if (t0 > nearT) nearT = t0;
    if (t1 < farT) farT = t1;
    if (farT < nearT || farT < 0.0f) return -1.0f;
  }
  if (!any) return 0.0f;  // a ray that does not move starts inside here
  return nearT < 0.0f ? 0.0f : nearT;
}

// Cap handling shared by the cylinder and the truncated cone, on heights
// relative to the base. Returns the entry distance or -1.
static float capsAndSide(float t1, float t2, float oz, float dz, float h) {
  // Expects t1 <= t2, the distances of the two crossings with the lateral surface, and t2 >= 0.
  // Both heights beyond the same cap count as a miss.
  const float z1 = oz + t1 * dz, z2 = oz + t2 * dz;
  if ((z1 > h && z2 > h) || (z1 < 0.0f && z2 < 0.0f)) return -1.0f;
  const bool originInRange = oz >= 0.0f && oz <= h;
  if (t1 < 0.0f && originInRange) return 0.0f;
  float t;
  if (z1 >= 0.0f && z1 <= h) {
    t = t1;
  } else {
    // The wall is crossed outside the height range, so entry is through the cap on that side. For
    // h = 2, oz = 5, dz = -0.8 and t1 = 3.33, z1 is about 2.33, and the top is met at (2 - 5) /
    // -0.8 = 3.75. An exactly level ray does not get here, since the callers reject one that
    // starts outside the range.
    const float plane = z1 > h ? h : 0.0f;
    t = (plane - oz) / dz;
  }
  // A ray leaving the volume behind its origin does not touch it.
  return t >= 0.0f ? t : -1.0f;
}

// A ray along the axis (no horizontal motion): it touches only through a
// cap, when its line lies inside the lateral surface (c <= 0).
static float alongAxis(float c, float oz, float dz, float h) {
  if (c > 0.0f) return -1.0f;
  if (oz >= 0.0f && oz <= h) return 0.0f;
  if (absf(dz) <= kEps) return -1.0f;
  // Aims at the cap nearer to the origin; a ray pointing away from it gives a negative t.
  const float t = ((oz > h ? h : 0.0f) - oz) / dz;
  return t >= 0.0f ? t : -1.0f;
}

float COLL_rayCylinder(const CollVolume* ray, const CollVolume* cylinder) {
  const float h = cylinder->dims.x, r = cylinder->dims.y;
  const float ox = ray->pos.x - cylinder->pos.x, oy = ray->pos.y - cylinder->pos.y;
  const float oz = ray->pos.z - cylinder->pos.z;
  const VEC3& d = ray->dir;
  if (absf(d.x) <= kEps && absf(ox) > r) return -1.0f;
  if (absf(d.y) <= kEps && absf(oy) > r) return -1.0f;
  if (absf(d.z) <= kEps && (oz < 0.0f || oz > h)) return -1.0f;
  const float a = d.x * d.x + d.y * d.y;
  const float b = 2.0f * (d.x * ox + d.y * oy);
  const float c = ox * ox + oy * oy - r * r;
  // Without horizontal motion the quadratic has no square term, and the divisions by 2a below
  // would fail.
  if (a == 0.0f) return alongAxis(c, oz, d.z, h);
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return -1.0f;
  const float s = std::sqrt(disc);
  const float t2 = (s - b) / (2.0f * a);
  if (t2 < 0.0f) return -1.0f;
  const float t1 = (-b - s) / (2.0f * a);
  return capsAndSide(t1, t2, oz, d.z, h);
}

float COLL_rayFrustum(const CollVolume* ray, const CollVolume* frustum) {
  const float h = frustum->dims.x, r1 = frustum->dims.y, r2 = frustum->dims.z;
  const float rmax = r1 > r2 ? r1 : r2;
  const float ox = ray->pos.x - frustum->pos.x, oy = ray->pos.y - frustum->pos.y;
  const float oz = ray->pos.z - frustum->pos.z;
  const VEC3& d = ray->dir;
  if (absf(d.x) <= kEps && absf(ox) > rmax) return -1.0f;
  if (absf(d.y) <= kEps && absf(oy) > rmax) return -1.0f;
  if (absf(d.z) <= kEps && (oz < 0.0f || oz > h)) return -1.0f;
  // w is the change of radius per unit of height, so the wall satisfies x*x + y*y = (r1 + w*z)^2.
  // Putting the ray into that equation gives a, b and c; with r1 equal to r2 they reduce to the
  // cylinder's.
  const float w = (r2 - r1) / h;
  const float w2 = w * w;
  const float a = d.x * d.x + d.y * d.y - w2 * d.z * d.z;
  const float b = 2.0f * (d.x * ox + d.y * oy - oz * d.z * w2) - 2.0f * d.z * r1 * w;
  const float c = ox * ox + oy * oy - w2 * oz * oz - 2.0f * oz * r1 * w - r1 * r1;
  float t1, t2;
  if (a == 0.0f) {
    // No horizontal motion on an upright wall: only the caps can be met.
    if (b == 0.0f) return alongAxis(c, oz, d.z, h);
    t1 = t2 = -c / b;
  } else {
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0.0f) return -1.0f;
    const float s = std::sqrt(disc);
    t1 = (-b - s) / (2.0f * a);
    t2 = (s - b) / (2.0f * a);
    // When a is negative, dividing by 2a reverses the order of the roots, and capsAndSide needs
    // the smaller one first.
    if (t1 > t2) {
      const float k = t1;
      t1 = t2;
      t2 = k;
    }
  }
  if (t2 < 0.0f) return -1.0f;
  return capsAndSide(t1, t2, oz, d.z, h);
}

float COLL_segmentRectangle(const CollVolume* segment, const CollVolume* rect) {
  const float z0 = segment->pos.z, z1 = segment->end.z;
  if (z1 == z0 || absf(z1 - z0) < kEps || (z0 < 0.0f && z1 < 0.0f) || (z0 > 0.0f && z1 > 0.0f)) return -1.0f;
  const float t = -z0 / (z1 - z0);
  // A start on the plane counts and an end on it does not, so two segments joined on the plane
  // register one crossing. Heights -1 and 3 give t = 0.25.
  if (t < 0.0f || t >= 1.0f) return -1.0f;
  const float x = segment->pos.x + t * (segment->end.x - segment->pos.x);
  const float y = segment->pos.y + t * (segment->end.y - segment->pos.y);
  if (x < rect->pos.x || x > rect->max.x || y < rect->pos.y || y > rect->max.y) return -1.0f;
  return z1 > z0 ? 1.0f : 0.0f;
}

float COLL_segmentOrientedBox(const CollVolume* segment, const CollVolume* obox) {
  const VEC3 m = scale(add(segment->pos, segment->end), 0.5f);
  const VEC3 hv = scale(sub(segment->end, segment->pos), 0.5f);
  const VEC3 D = sub(m, boxCentre(obox));
  const VEC3* axes[3] = {&obox->axisX, &obox->axisY, &obox->axisZ};
  // ext.z is the full height while the other two are half sizes, so it is halved to measure from
  // the box's middle.
  const float e[3] = {obox->ext.x, obox->ext.y, obox->ext.z * 0.5f};
  for (int i = 0; i < 3; ++i)
    if (absf(dot(D, *axes[i])) > absf(dot(hv, *axes[i])) + e[i]) return -1.0f;
  for (int i = 0; i < 3; ++i) {
    // These axes are perpendicular to the segment, which shrinks to a single point on them; only
    // the box contributes an extent.
    const VEC3 L = cross(hv, *axes[i]);
    if (absf(dot(D, L)) > projectedExtent(obox, L)) return -1.0f;
  }
  return 0.0f;
}

// ---- Spheres ---------------------------------------------------------------

float COLL_sphereBox(const CollVolume* box, const CollVolume* sphere) {
  const float r = sphere->dims.x;
  float sum = 0.0f;
  // Sums the squared distance by which the centre lies beyond the box on each axis. A centre at
  // (2,2,0.5) against a box from 0 to 1 gives 2, so radius 1.5 touches (2.25) and returns about
  // 1.41; a centre inside returns 0.
  for (int i = 0; i < 3; ++i) {
    const float s = comp(sphere->pos, i);
    float e = 0.0f;
    if (s < comp(box->pos, i))
      e = s - comp(box->pos, i);
    else if (s > comp(box->max, i))
      e = s - comp(box->max, i);
    sum += e * e;
  }
  return sum <= r * r ? std::sqrt(sum) : -1.0f;
}

float COLL_sphereCylinder(const CollVolume* cylinder, const CollVolume* sphere) {
  const float r = sphere->dims.x;
  const float h = cylinder->dims.x, radius = cylinder->dims.y;
  const float dz = sphere->pos.z - cylinder->pos.z;
  if (dz < -r || dz > h + r) return -1.0f;
  const float dx = sphere->pos.x - cylinder->pos.x, dy = sphere->pos.y - cylinder->pos.y;
  const float g = dx * dx + dy * dy;
  if (g > (r + radius) * (r + radius)) return -1.0f;
  if (dz < 0.0f || dz > h) {
    // Half chord of the sphere at the rim's distance; a centre above or below
    // the cap (k below 0) meets it over the whole radius.
    float k = std::sqrt(g) - radius;
    if (k < 0.0f) k = 0.0f;
    // The test on g above keeps k within r, apart from rounding. For both radii 1 and a centre 1.6
    // from the axis, k is 0.6 and a is 0.8, so a centre 0.9 above the cap misses although it
    // passed the first height test.
    const float a = std::sqrt(r * r - k * k);
    if (dz < -a || dz > h + a) return -1.0f;
  }
  // The distance from the sphere's centre to the cylinder's base centre, not to its surface.
  return std::sqrt(g + dz * dz);
}

float COLL_sphereFrustum(const CollVolume* frustum, const CollVolume* sphere) {
  const float r = sphere->dims.x;
  const float h = frustum->dims.x, r1 = frustum->dims.y, r2 = frustum->dims.z;
  const float dz = sphere->pos.z - frustum->pos.z;
  if (dz < -r || dz > h + r) return -1.0f;
  const float rmax = r1 > r2 ? r1 : r2, rmin = r1 > r2 ? r2 : r1;
  const float dx = sphere->pos.x - frustum->pos.x, dy = sphere->pos.y - frustum->pos.y;
  const float g = dx * dx + dy * dy;
  if (g > (r + rmax) * (r + rmax)) return -1.0f;
  if (g > rmin * rmin) {
    // g exceeds rmin squared here, so len is positive and the direction from the axis to the
    // sphere is defined.
    const float len = std::sqrt(g);
    const float ux = dx / len, uy = dy / len;
    CollVolume side;
    side.kind = COLL_SEGMENT;
    side.matrix = nullptr;
    // The wall's line from base rim to top rim, in the vertical plane through the axis and the
    // sphere's centre.
    side.pos = vec(frustum->pos.x + ux * r1, frustum->pos.y + uy * r1, frustum->pos.z);
    side.end = vec(frustum->pos.x + ux * r2, frustum->pos.y + uy * r2, frustum->pos.z + h);
    if (COLL_segmentSphere(&side, sphere) < 0.0f) return -1.0f;
  }
  return std::sqrt(g + dz * dz);
}

float COLL_sphereOrientedBox(const CollVolume* localBox, const CollVolume* sphere) {
  VEC3 s;
  if (!toLocal(localBox, sphere->pos, &s)) return -1.0f;
  const float lo[3] = {-localBox->ext.x, -localBox->ext.y, 0.0f};
  const float hi[3] = {localBox->ext.x, localBox->ext.y, localBox->ext.z};
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float v = comp(s, i);
    // Keeps the signed excess beyond the nearer face, or 0 between the faces. The sum is returned
    // squared, unlike in COLL_sphereBox, and the radius is used unscaled in the box's frame.
    const float e = v < lo[i] ? v - lo[i] : (v > hi[i] ? v - hi[i] : 0.0f);
    sum += e * e;
  }
  const float r = sphere->dims.x;
  return sum <= r * r ? sum : -1.0f;
}

float COLL_orientedBoxes(const CollVolume* a, const CollVolume* b) {
  const VEC3 T = sub(boxCentre(b), boxCentre(a));
  VEC3 axes[15];
  boxAxes(a, b, axes);
  // One axis on which the centres are further apart than both projected extents together proves a
  // gap and ends the test; boxes that just touch count as overlapping.
  for (const VEC3& L : axes)
    if (absf(dot(T, L)) > projectedExtent(a, L) + projectedExtent(b, L)) return -1.0f;
  return 0.0f;
}
