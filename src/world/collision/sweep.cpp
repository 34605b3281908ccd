// Swept collision tests and the oriented-box tests of the combat code. Built
// with strict IEEE float arithmetic (see collision/vec.h).
#include "world/collision/sweep.h"

#include <cmath>
#include <cstring>

#include "world/collision/obox.h"
#include "world/collision/vec.h"

using namespace coll;

namespace {

// Finds when a moving segment or sphere meets a sphere, cylinder or oriented box, and answers two
// further box questions. The segment tests carry the segment into the target's frame, solve there
// for times as fractions 0..1 of the path, and take points and normals back through the same
// matrix. Each sweep clears its result before anything can return, so an early exit leaves zero
// contacts. The point distance and the box against box test use no result record and return their
// answer directly.
void clearResult(SweepResult* r) { std::memset(r, 0, sizeof *r); }

// The segment's ends in the world, then in the frame of `frame` (none: the
// world). A frame that cannot be inverted gives 0.
int segmentInFrame(const CollVolume* segment, const MTX* frame, VEC3* s, VEC3* e) {
  CollVolume w;
  COLL_volumeToWorld(segment, &w);
  if (!frame) {
    *s = w.pos;
    *e = w.end;
    return 1;
  }
  // Transforming both ends keeps fractions along the segment unchanged, so a time found in the
  // frame also holds in the world. Sizes are compared in the frame's units, so a scale in the
  // matrix scales the shape.
  MTX inv;
  if (!MTX_inverse(frame, &inv)) return 0;
  *s = point(w.pos, &inv);
  *e = point(w.end, &inv);
  return 1;
}

VEC3 framePoint(const VEC3& p, const MTX* m) { return m ? point(p, m) : p; }
VEC3 frameVector(const VEC3& v, const MTX* m) { return m ? vector(v, m) : v; }

VEC3 unit(const VEC3& v) {
  VEC3 out;
  VEC_normalize(&out, &v);
  return out;
}

// Appends at the current count without a bounds check; the result must have been cleared, and each
// sweep here adds at most two contacts.
void addContact(SweepResult* r, float t, const VEC3& p, const VEC3& n) {
  SweepContact& c = r->contact[r->count++];
  c.time = t;
  c.point = p;
  c.normal = n;
}

}  // namespace

void COLL_sweepSegmentSphere(const CollVolume* segment, const CollVolume* sphere, SweepResult* result) {
  clearResult(result);
  const MTX* m = sphere->matrix;
  VEC3 s, e;
  if (!segmentInFrame(segment, m, &s, &e)) return;
  const VEC3 c = sphere->pos;
  const float r = sphere->dims.x;
  const VEC3 w = sub(s, c), d = sub(e, s);
  // Terms of a*t*t + 2*b*t + cc = 0, with b at half its usual size, so no factors 4 or 2 appear
  // below. A segment of length 10 aimed at the centre from 5 away, radius 2, has a = 100, b = -50,
  // cc = 21, disc = 400 and times 0.3 and 0.7.
  const float a = dot(d, d), b = dot(d, w), cc = dot(w, w) - r * r;
  if (cc < 0.0f) {
    result->startInside = 1;
    const float L = std::sqrt(dot(w, w));
    // Moves the start straight out to the surface: at distance 1 in a radius of 4 the offset is
    // scaled by 3, ending at distance 4. At the centre there is no direction to follow, so x is
    // used.
    result->push = frameVector(L > kEps ? scale(w, (r - L) / L) : vec(r, 0, 0), m);
  }
  if (a == 0.0f) return;  // a segment of no length meets nothing on the way
  const float disc = b * b - a * cc;
  if (disc < 0.0f) return;
  float times[2];
  int n = 0;
  if (disc > 0.0f) {
    const float q = std::sqrt(disc);
    const float t1 = (-b - q) / a, t2 = (q - b) / a;
    if (t1 > 1.0f || t2 < 0.0f) return;
    // The entry lies behind the start, so only the exit can count; if that is past the end too, no
    // contact is added.
    if (t1 < 0.0f) {
      if (t2 <= 1.0f) times[n++] = t2;
    } else {
      times[n++] = t1;
      if (t2 <= 1.0f) times[n++] = t2;
    }
  } else {
    const float t = -b / a;
    if (t >= 0.0f && t <= 1.0f) times[n++] = t;
  }
  for (int i = 0; i < n; ++i) {
    const VEC3 p = madd(s, d, times[i]);
    VEC3 normal = unit(sub(p, c));
    // From inside, the normal is turned towards the centre, so that it faces the side the segment
    // comes from.
    if (result->startInside) normal = scale(normal, -1.0f);
    addContact(result, times[i], framePoint(p, m), frameVector(normal, m));
  }
}

void COLL_sweepSegmentCylinder(const CollVolume* segment, const CollVolume* cylinder, SweepResult* result) {
  clearResult(result);
  const MTX* m = cylinder->matrix;
  VEC3 s, e;
  if (!segmentInFrame(segment, m, &s, &e)) return;
  // The first dimension is the full height, centred on the position along z; the second is the
  // radius.
  const float half = cylinder->dims.x * 0.5f, radius = cylinder->dims.y;
  const VEC3 c = cylinder->pos;
  const VEC3 d = sub(e, s), l = sub(s, c);
  // Cap times; a horizontal segment (below) never uses them.
  const bool level = absf(d.z) <= 1e-12f;
  // Level segments get 0 here only to avoid dividing by a zero or tiny d.z. With half 0.1, l.z 0.3
  // and d.z -0.5 the top is reached at 0.4 and the bottom at 0.8.
  const float tTop = level ? 0.0f : (half - l.z) / d.z, tBottom = level ? 0.0f : (-half - l.z) / d.z;
  const float a = d.x * d.x + d.y * d.y;
  const float b = d.x * l.x + d.y * l.y;
  const float cc = l.x * l.x + l.y * l.y - radius * radius;
  const float disc = b * b - a * cc;

  // Candidates in the order found: 0 top cap, 1 bottom cap, 2 side.
  float times[4];
  int what[4];
  int n = 0;
  auto withinRadius = [&](float t) {
    const float x = l.x + t * d.x, y = l.y + t * d.y;
    return x * x + y * y <= radius * radius;
  };
  auto sideRoots = [&](float* roots) {
    if (a == 0.0f || disc < 0.0f) return 0;
    if (disc == 0.0f) {
      roots[0] = -b / a;
      return 1;
    }
    const float q = std::sqrt(disc);
    roots[0] = (-b - q) / a;
    roots[1] = (q - b) / a;
    return 2;
  };
  if (absf(d.z) >= 1.0f) {
    // A mover this fast along the axis counts as parallel to it.
    if (cc > 0.0f) return;
    times[n] = tTop, what[n++] = 0;
    times[n] = tBottom, what[n++] = 1;
  } else if (level) {
    // Height never changes on a level segment, so one check at the start settles it and the side
    // roots need no cap limits.
    if (l.z < -half || l.z > half) return;
    float roots[2];
    const int k = sideRoots(roots);
    for (int i = 0; i < k; ++i) times[n] = roots[i], what[n++] = 2;
  } else {
    if (disc < 0.0f) return;
    if (withinRadius(tTop)) times[n] = tTop, what[n++] = 0;
    if (withinRadius(tBottom)) times[n] = tBottom, what[n++] = 1;
    // A side root counts only between the two cap times, while the segment is within the
    // cylinder's height. Caps were taken first, and two crossings are the most a line can have, so
    // the sides only fill what is left.
    const float lo = tTop < tBottom ? tTop : tBottom, hi = tTop < tBottom ? tBottom : tTop;
    float roots[2];
    const int k = n < 2 ? sideRoots(roots) : 0;
    for (int i = 0; i < k && n < 2; ++i)
      if (roots[i] >= lo && roots[i] <= hi) times[n] = roots[i], what[n++] = 2;
  }
  const VEC3 axis = frameVector(vec(0, 0, 1), m);
  // Times outside the segment are dropped here, not when found. Contacts keep the order of the
  // candidates, which need not be the order of time.
  for (int i = 0; i < n && result->count < 2; ++i) {
    const float t = times[i];
    if (t < 0.0f || t > 1.0f) continue;
    const VEC3 p = madd(s, d, t);
    VEC3 normal;
    if (what[i] == 0)
      normal = axis;
    else if (what[i] == 1)
      normal = scale(axis, -1.0f);
    else
      normal = frameVector(vec(p.x - c.x, p.y - c.y, 0.0f), m);
    addContact(result, t, framePoint(p, m), normal);
  }
}

void COLL_sweepSegmentBox(const CollVolume* segment, const CollVolume* obox, SweepResult* result) {
  clearResult(result);
  // The box's own frame (axes as rows, position as translation), then its
  // matrix.
  MTX frame = {{{obox->axisX.x, obox->axisX.y, obox->axisX.z, 0.0f},
                {obox->axisY.x, obox->axisY.y, obox->axisY.z, 0.0f},
                {obox->axisZ.x, obox->axisZ.y, obox->axisZ.z, 0.0f},
                {obox->pos.x, obox->pos.y, obox->pos.z, 1.0f}}};
  if (obox->matrix) {
    MTX placed;
    MTX_multiply(&frame, obox->matrix, &placed);
    frame = placed;
  }
  VEC3 s, e;
  if (!segmentInFrame(segment, &frame, &s, &e)) return;
  // The box spans 0..ext.z along its z axis but plus and minus ext in x and y. Shifting by half
  // the height centres it, so all three axes can be tested alike.
  const float half = obox->ext.z * 0.5f;
  s.z -= half;
  e.z -= half;
  const VEC3 ext = vec(obox->ext.x, obox->ext.y, half);
  const VEC3 d = sub(e, s);

  if (absf(s.x) < ext.x && absf(s.y) < ext.y && absf(s.z) < ext.z) {
    result->startInside = 1;
    VEC3 push;
    for (int i = 0; i < 3; ++i) {
      const float x = comp(s, i), k = comp(ext, i);
      // Distance to the nearer face on this axis, signed: x = -1 with k = 3 gives -2. All three
      // axes are filled, so the push leads to the nearest corner.
      comp(push, i) = x > 0.0f ? k - x : -(k + x);
    }
    result->push = vector(push, &frame);
    return;
  }
  // 2 stands for no hit, being beyond any accepted time. The two slots hold the earliest hits in
  // rising order.
  float best[2] = {2.0f, 2.0f};
  VEC3 bestNormal[2] = {};
  for (int i = 0; i < 3; ++i) {
    const float di = comp(d, i);
    if (absf(di) <= kEps) continue;
    const float x = comp(s, i), k = comp(ext, i);
    // Times at the plus and the minus face: x = -5, k = 2, di = 10 gives 0.7 and 0.3.
    const float faces[2] = {(k - x) / di, -(k + x) / di};
    for (int f = 0; f < 2; ++f) {
      const float t = faces[f];
      if (t < 0.0f || t > 1.0f) continue;
      const VEC3 p = madd(s, d, t);
      const int j = (i + 1) % 3, k2 = (i + 2) % 3;
      // The crossing must lie strictly within the face's other two extents, so a hit exactly on an
      // edge is not counted.
      if (!(absf(comp(p, j)) < comp(ext, j) && absf(comp(p, k2)) < comp(ext, k2))) continue;
      VEC3 normal = vec(0, 0, 0);
      comp(normal, i) = f == 0 ? 1.0f : -1.0f;
      if (t < best[0]) {
        best[1] = best[0], bestNormal[1] = bestNormal[0];
        best[0] = t, bestNormal[0] = normal;
      } else if (t < best[1]) {
        best[1] = t, bestNormal[1] = normal;
      }
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (best[i] > 1.0f) break;
    VEC3 p = madd(s, d, best[i]);
    // Undoes the centring shift before the point goes back through the frame.
    p.z += half;
    addContact(result, best[i], point(p, &frame), vector(bestNormal[i], &frame));
  }
}

void COLL_sweepSpheres(const CollVolume* sphereA, const CollVolume* endA, const CollVolume* sphereB,
                       const CollVolume* endB, SweepResult* result) {
  clearResult(result);
  CollVolume a0, a1, b0, b1;
  COLL_volumeToWorld(sphereA, &a0);
  COLL_volumeToWorld(endA, &a1);
  COLL_volumeToWorld(sphereB, &b0);
  COLL_volumeToWorld(endB, &b1);
  const float rA = sphereA->dims.x, R = rA + sphereB->dims.x;
  const VEC3 pA = a0.pos, pB = b0.pos;
  const VEC3 dA = sub(a1.pos, pA), dB = sub(b1.pos, pB);
  const VEC3 w0 = sub(pB, pA);
  const float w2 = dot(w0, w0);
  if (w2 - R * R <= 0.0f) {
    result->startInside = 1;
    const float len = std::sqrt(w2);
    // A negative multiple of the offset from A to B, so it moves A away: centres 1 apart with R =
    // 3 give a factor of -2, which leaves them 3 apart.
    result->push = len < kEps ? vec(R, 0, 0) : scale(w0, (len - R) / len);
    return;
  }
  // With B's motion taken relative to A, the pair becomes a point against a sphere of radius R.
  // Centres 10 apart, closing by 10 with R = 2, give a = 100, b = -200, c = 96 and times 0.8 and
  // 1.2; only the first is kept.
  const VEC3 v = sub(dB, dA);
  const float a = dot(v, v);
  if (absf(a) <= kEps) return;
  const float b = 2.0f * dot(w0, v), c = w2 - R * R;
  const float disc = b * b - 4.0f * a * c;
  if (disc < kEps) return;
  const float q = std::sqrt(disc);
  float t1 = (-b - q) / (2.0f * a), t2 = (q - b) / (2.0f * a);
  if (t1 > t2) {
    const float k = t1;
    t1 = t2;
    t2 = k;
  }
  // The spheres start apart, so both roots have the same sign; a negative first one means the
  // meeting lies in the past.
  if (t1 < 0.0f || t1 > 1.0f) return;
  const float times[2] = {t1, t2};
  const int n = t2 != t1 && t2 >= 0.0f && t2 <= 1.0f ? 2 : 1;
  for (int i = 0; i < n; ++i) {
    const VEC3 ca = madd(pA, dA, times[i]), cb = madd(pB, dB, times[i]);
    const VEC3 normal = unit(sub(cb, ca));
    // The normal runs from A to B, and the contact point lies on A's surface.
    addContact(result, times[i], madd(ca, normal, rA), normal);
  }
}

float COLL_pointBoxDistance(const VEC3* p, const CollVolume* obox, VEC3* closest) {
  CollVolume w;
  COLL_volumeToWorld(obox, &w);
  const VEC3 d = sub(*p, w.pos);
  const VEC3 axes[3] = {w.axisX, w.axisY, w.axisZ};
  VEC3 local;
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float x = dot(d, axes[i]), e = comp(w.ext, i);
    const float clamped = x < -e ? -e : (x > e ? e : x);
    sum += (x - clamped) * (x - clamped);
    comp(local, i) = clamped;
  }
  // These are coordinates along the box's axes, measured from its position, not a world point. The
  // value returned is the squared distance: x = 5 against an extent of 2 clamps to 2 and adds 9.
  if (closest) *closest = local;
  return sum;
}

int COLL_boxBoxSweep(float step, const CollVolume* boxA, const VEC3* velocityA, const CollVolume* boxB,
                     const VEC3* velocityB) {
  CollVolume a, b;
  COLL_volumeToWorld(boxA, &a);
  COLL_volumeToWorld(boxB, &b);
  const VEC3 D0 = sub(boxCentre(&b), boxCentre(&a));
  const VEC3 V = sub(*velocityB, *velocityA);
  // The boxes only translate during the step; their axes stay as they are at its start.
  const VEC3 D1 = madd(D0, V, step);
  VEC3 axes[15];
  boxAxes(&a, &b, axes);
  for (const VEC3& L : axes) {
    const float R = projectedExtent(&a, L) + projectedExtent(&b, L);
    const float p0 = dot(D0, L), p1 = dot(D1, L);
    // The offset moves in a straight line from p0 to p1, so the axis separates the boxes for the
    // whole step only if both ends lie beyond R on the same side. With R = 2, 5 to 3 separates,
    // while 5 to -5 passes through.
    if ((p0 > R && p1 > R) || (p0 < -R && p1 < -R)) return 0;
  }
  // Along the cross products of the relative velocity with each box axis the
  // centres' offset does not change during the step.
  const VEC3 boxAxesAB[6] = {a.axisX, a.axisY, a.axisZ, b.axisX, b.axisY, b.axisZ};
  for (const VEC3& ax : boxAxesAB) {
    const VEC3 L = cross(V, ax);
    if (absf(dot(D0, L)) > projectedExtent(&a, L) + projectedExtent(&b, L)) return 0;
  }
  return 1;
}
