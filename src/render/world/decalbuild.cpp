// Decal building: a queued request's ray is cast against the scene batches
// with surface entries, a box is placed around the nearest hit, and the
// triangles of every batch overlapping the box are clipped to it into one
// persistent immediate-mode batch. Vertex data is read in place from the
// batches' locked buffers; the clip list and the output are fixed buffers.
#include <cmath>
#include <cstring>

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/object.h"
#include "render/world/decals.h"
#include "shell/core/debug.h"

// Shared by the whole build path: hx_decalBuild sets count to 0, hx_decalClipTriangle appends
// triangles batch by batch, and hx_decalBuild then copies them into the immediate-mode batch. Its
// contents hold only until the next build, and two builds must not overlap in time.
HxDecalOutput hx_decalOutput;

namespace {

VEC3 sub(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
VEC3 add(const VEC3& a, const VEC3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VEC3 scale(const VEC3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VEC3 cross(const VEC3& a, const VEC3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
VEC3 corner(const float (*c)[3], int i) { return {c[i][0], c[i][1], c[i][2]}; }
VEC3 rowOf(const MTX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
// Positive on the side the plane's normal points to. It is a true distance only because makePlane
// normalises the normal.
float planeDistance(const float* plane, const VEC3& p) { return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3]; }

// Bit i is set when p lies strictly beyond plane i, so 0 means inside the box. A point exactly on
// a face counts as inside.
uint32_t outcode(const float (*planes)[4], const VEC3& p) {
  uint32_t code = 0;
  for (uint32_t i = 0; i < 6; ++i)
    if (planeDistance(planes[i], p) > 0) code |= 1u << i;
  return code;
}

// The normal is u x v, so swapping u and v turns the plane round. Parallel edges give a zero
// normal and a plane with distance 0 for every point, which puts nothing outside.
void makePlane(float* out, const VEC3& u, const VEC3& v, const VEC3& through) {
  VEC3 n = cross(u, v);
  const float length = std::sqrt(dot(n, n));
  if (length > 0) n = scale(n, 1.0f / length);
  out[0] = n.x;
  out[1] = n.y;
  out[2] = n.z;
  out[3] = -dot(n, through);
}

// The axis dropped when a triangle is projected: that of the normal's largest
// component, x before y before z on ties.
int droppedAxis(const VEC3& n) {
  // Dropping the largest component keeps the projected triangle as far as possible from collapsing
  // to a line. A normal of (0.5, -0.8, 0.3) drops y.
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ax >= ay && ax >= az) return 0;
  return ay >= az ? 1 : 2;
}

// The two kept axes stay in x, y, z order, which mirrors the triangle when y is dropped.
// insideTriangle accepts either winding, so this does not matter there.
void project(const VEC3& p, int axis, float* u, float* v) {
  if (axis == 0) {
    *u = p.y;
    *v = p.z;
  } else if (axis == 1) {
    *u = p.x;
    *v = p.z;
  } else {
    *u = p.x;
    *v = p.y;
  }
}

// Whether p lies inside the triangle in the plane without the axis: on the
// same side of all three edges, whichever the winding.
bool insideTriangle(const VEC3& a, const VEC3& b, const VEC3& c, const VEC3& p, int axis) {
  float pts[3][2], pu, pv;
  project(a, axis, &pts[0][0], &pts[0][1]);
  project(b, axis, &pts[1][0], &pts[1][1]);
  project(c, axis, &pts[2][0], &pts[2][1]);
  project(p, axis, &pu, &pv);
  bool negative = false, positive = false;
  for (int i = 0; i < 3; ++i) {
    const float* e0 = pts[i];
    const float* e1 = pts[(i + 1) % 3];
    const float side = (e1[0] - e0[0]) * (pv - e0[1]) - (e1[1] - e0[1]) * (pu - e0[0]);
    if (side < 0) negative = true;
    if (side > 0) positive = true;
  }
  // A point on an edge gives side 0 and sets neither flag, so edges and corners count as inside
  // and a ray through a shared edge cannot slip between two triangles.
  return !(negative && positive);
}

// The segment's crossing parameter with the plane n . p + d = 0, or -1.
float crossing(const VEC3& n, float d, const VEC3& start, const VEC3& segment) {
  const float den = dot(n, segment);
  // A segment parallel to the plane has no single crossing, even when it lies in the plane. The
  // result -1 cannot be mistaken for a crossing, as those lie in 0 .. 1.
  if (den == 0) return -1.0f;
  const float t = -(dot(n, start) + d) / den;
  return t >= 0 && t <= 1 ? t : -1.0f;
}

// A batch's buffers locked for reading, with its index count checked
// against the buffers' sizes.
struct Locked {
  const PBATCH* batch;
  const HX_DECAL_POSNORMAL* access;
  const uint8_t* positions = nullptr;
  const uint8_t* normals = nullptr;
  const uint16_t* indices = nullptr;
  // vertexLimit is the number of vertices that can be read whole. triangle() rejects indices at or
  // above it, so position() and normal() do no check of their own.
  uint32_t indexCount = 0, vertexLimit = 0;
  // True only while both locks are held. The destructor relies on it, and callers must test it
  // before reading anything.
  bool ok = false;

  Locked(const PBATCH* b, const HX_DECAL_POSNORMAL* a) : batch(b), access(a) {
    if (!b->indices || !a->positionBuffer) return;
    PfGfxIndexBufferDesc id{};
    PfGfxVertexBufferDesc vd{};
    PF_gfxIndexBufferGetDesc(b->indices, &id);
    PF_gfxVertexBufferGetDesc(a->positionBuffer, &vd);
    // Type 5 is read as a strip, other types as lists: 10 primitives take 12 indices as a strip
    // and 30 as a list. The result is then cut to the number of 16-bit indices the buffer holds.
    const uint32_t wanted = b->primitiveType == 5 ? b->primitiveCount + 2 : b->primitiveCount * 3;
    indexCount = wanted < id.size / 2 ? wanted : id.size / 2;
    if (b->primitiveType == 5 && indexCount < 3) indexCount = 0;
    vertexLimit = vertexCountIn(vd.size, a->positionOffset, a->positionStride);
    // With both in one buffer, the stricter of the two limits holds, so one index check covers the
    // position and the normal.
    if (a->normalBuffer == a->positionBuffer) {
      const uint32_t n = vertexCountIn(vd.size, a->normalOffset, a->normalStride);
      if (n < vertexLimit) vertexLimit = n;
    }
    void* ip = nullptr;
    void* vp = nullptr;
    if (PF_gfxIndexBufferLock(b->indices, 0, 0, &ip, PF_GFX_LOCK_READONLY) != 0) return;
    // The index lock is released by hand here: ok is still false, so the destructor would leave it
    // held.
    if (PF_gfxVertexBufferLock(a->positionBuffer, 0, 0, &vp, PF_GFX_LOCK_READONLY) != 0) {
      PF_gfxIndexBufferUnlock(b->indices);
      return;
    }
    indices = static_cast<const uint16_t*>(ip);
    positions = static_cast<const uint8_t*>(vp);
    // Normals are read from the position stream's buffer.
    normals = positions;
    ok = true;
  }
  ~Locked() {
    if (!ok) return;
    PF_gfxVertexBufferUnlock(access->positionBuffer);
    PF_gfxIndexBufferUnlock(batch->indices);
  }
  // Counts the vertices whose three floats (12 bytes) fit. The last one needs no full stride: size
  // 100, offset 0 and stride 32 give 88 / 32 + 1 = 3, the third ending at byte 76. A stride of 0
  // gives none and avoids the division.
  static uint32_t vertexCountIn(uint32_t size, uint32_t offset, uint32_t stride) {
    if (!stride || size < offset + 12) return 0;
    return (size - offset - 12) / stride + 1;
  }
  // Works from the clamped indexCount, not from the batch's own primitive count: 11 usable indices
  // make 9 strip triangles or 3 list triangles.
  uint32_t primitives() const {
    if (batch->primitiveType == 5) return indexCount >= 3 ? indexCount - 2 : 0;
    return indexCount / 3;
  }
  // Answers false for a degenerate triangle or one past the buffers.
  bool triangle(uint32_t i, uint16_t* k) const {
    // Triangle 4 starts at index 4 in a strip and at index 12 in a list. Strip triangles keep
    // their stored order, so every other one winds the opposite way.
    const uint32_t first = batch->primitiveType == 5 ? i : 3 * i;
    for (int j = 0; j < 3; ++j) k[j] = indices[first + j];
    // Strips are commonly joined by repeated indices. Such triangles have no area and are skipped,
    // not treated as the end of the batch.
    if (k[0] == k[1] || k[1] == k[2] || k[0] == k[2]) return false;
    return k[0] < vertexLimit && k[1] < vertexLimit && k[2] < vertexLimit;
  }
  VEC3 read(const uint8_t* base, uint32_t offset, uint32_t stride, uint32_t k) const {
    float f[3];
    // Copied bytewise, since offset and stride need not keep the floats aligned.
    std::memcpy(f, base + offset + static_cast<size_t>(k) * stride, sizeof f);
    return {f[0], f[1], f[2]};
  }
  VEC3 position(uint32_t k) const { return read(positions, access->positionOffset, access->positionStride, k); }
  VEC3 normal(uint32_t k) const { return read(normals, access->normalOffset, access->normalStride, k); }
};

// A triangle on its way through the six planes. code[j] is the outcode of corner j and travels
// with it, so a corner that survives uncut is never measured for its code again.
struct ClipTriangle {
  VEC3 p[3], n[3];
  uint32_t code[3];
};

}  // namespace

// Must run before the planes are tested if a batch's box may have changed. highest is 0 both for
// an empty table and for one with only slot 0 taken, which is why inUse is checked as well.
void hx_decalRefreshPlanes(HX_WORLD_LISTS* lists) {
  for (uint32_t i = 0; i <= lists->highest && i < HX_DECAL_SURFACES; ++i) {
    HX_DECAL_SURFACE& s = lists->surfaces[i];
    if (s.inUse && s.batch) hx_decalBoxPlanes(s.planes, s.batch->box);
  }
}

// Lays the box out along the matrix rows: width on x and height on y, centred, and depth from 0 to
// d on z. In the corner number, bit 0 means +x, bit 1 means -y and bit 2 means z = 0, so width 2
// and height 4 put corner 5 at (1, 2, 0). hx_decalBoxPlanes and the face table in
// hx_segmentHitsBox depend on this numbering.
void hx_decalBoxCorners(float (*out)[3], const MTX* m, float d, float w, float h) {
  const float hw = w * 0.5f, hh = h * 0.5f;
  const VEC3 local[8] = {{-hw, hh, d}, {hw, hh, d}, {-hw, -hh, d}, {hw, -hh, d},
                         {-hw, hh, 0}, {hw, hh, 0}, {-hw, -hh, 0}, {hw, -hh, 0}};
  for (int i = 0; i < 8; ++i) {
    VEC3 p;
    MTX_transformPoint(&local[i], m, &p);
    out[i][0] = p.x;
    out[i][1] = p.y;
    out[i][2] = p.z;
  }
}

// Planes 0 and 1 are the faces at z = d and z = 0, 2 and 3 those at -x and +x, 4 and 5 those at -y
// and +y. For plane 0, (3 - 2) is +x and (0 - 2) is +y, whose cross product is +z, outwards. This
// needs a right-handed frame; a mirrored one would turn all six inwards.
void hx_decalBoxPlanes(float (*out)[4], const float (*c)[3]) {
  auto d = [&](int a, int b) { return sub(corner(c, a), corner(c, b)); };
  makePlane(out[0], d(3, 2), d(0, 2), corner(c, 2));
  makePlane(out[1], d(4, 6), d(7, 6), corner(c, 6));
  makePlane(out[2], d(4, 0), d(2, 0), corner(c, 0));
  makePlane(out[3], d(3, 1), d(5, 1), corner(c, 1));
  makePlane(out[4], d(6, 2), d(3, 2), corner(c, 2));
  makePlane(out[5], d(1, 0), d(4, 0), corner(c, 0));
}

// Touches only the given bit of each outcode, setting or clearing it, so one array can gather
// several planes or be reused for the same bit.
void hx_decalClassifyCorners(const float* plane, const float (*corners)[3], uint32_t* outcodes, uint32_t bit) {
  for (int i = 0; i < 8; ++i) {
    if (planeDistance(plane, corner(corners, i)) > 0)
      outcodes[i] |= 1u << bit;
    else
      outcodes[i] &= ~(1u << bit);
  }
}

// Looks for a face plane of either box that has the whole other box outside it. Edge against edge
// directions are not tried, so 1 can also come back for boxes that just miss each other. That
// costs only time, as the triangles are still clipped exactly. Boxes that merely touch count as
// overlapping.
int hx_decalBoxesOverlap(const float (*ca)[3], const float (*pa)[4], const float (*cb)[3], const float (*pb)[4]) {
  for (int i = 0; i < 6; ++i) {
    uint32_t codes[8] = {};
    hx_decalClassifyCorners(pa[i], cb, codes, 0);
    bool all = true;
    for (uint32_t k : codes) all = all && k;
    if (all) return 0;
    hx_decalClassifyCorners(pb[i], ca, codes, 0);
    all = true;
    for (uint32_t k : codes) all = all && k;
    if (all) return 0;
  }
  return 1;
}

// The plane must be the triangle's own with a unit or zero normal, and segment must be end minus
// start; the end point itself is not read. Hits from either side count.
int hx_segmentHitsTriangle(const VEC3* a, const VEC3* b, const VEC3* c, const float* plane, const VEC3* start,
                           const VEC3*, const VEC3* segment) {
  const VEC3 n = {plane[0], plane[1], plane[2]};
  const float t = crossing(n, plane[3], *start, *segment);
  if (t < 0) return 0;
  const VEC3 p = add(*start, scale(*segment, t));
  return insideTriangle(*a, *b, *c, p, droppedAxis(n)) ? 1 : 0;
}

int hx_segmentHitsBox(const float (*corners)[3], const float (*planes)[4], const VEC3* start, const VEC3* end) {
  // Both ends beyond the same face means the segment cannot reach the box, which settles most
  // distant batches without a triangle test.
  if (outcode(planes, *start) & outcode(planes, *end)) return 0;
  // Each row is a plane number followed by three corner numbers, two rows per face. The corners
  // must lie on the named plane, because the crossing is computed from the plane alone.
  static const int kFaces[12][4] = {{4, 2, 3, 7}, {4, 2, 7, 6}, {5, 1, 0, 4}, {5, 1, 4, 5}, {2, 2, 0, 4}, {2, 2, 4, 6},
                                    {3, 3, 1, 5}, {3, 3, 5, 7}, {0, 2, 0, 1}, {0, 2, 1, 3}, {1, 6, 4, 5}, {1, 6, 5, 7}};
  const VEC3 segment = sub(*end, *start);
  for (const auto& f : kFaces) {
    const VEC3 a = corner(corners, f[1]), b = corner(corners, f[2]), c = corner(corners, f[3]);
    if (hx_segmentHitsTriangle(&a, &b, &c, planes[f[0]], start, end, &segment)) return 1;
  }
  return 0;
}

// Finds the crossing nearest to start over all triangles of one batch. *t is written only on a
// hit, as a fraction of the segment: 0.25 is a quarter of the way to end.
int hx_decalRayBatch(HX_WORLD_LISTS* lists, uint32_t surface, const VEC3* start, const VEC3* end, float* t) {
  const HX_DECAL_SURFACE& s = lists->surfaces[surface];
  if (!s.inUse || !s.batch || !s.access) return 0;
  Locked locked(s.batch, s.access);
  if (!locked.ok) return 0;
  const VEC3 segment = sub(*end, *start);
  // Starting at 1 with u >= best rejected leaves out a hit exactly at end. Of two equal hits the
  // first triangle stays.
  float best = 1.0f;
  bool hit = false;
  const uint32_t count = locked.primitives();
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t k[3];
    if (!locked.triangle(i, k)) continue;
    const VEC3 a = locked.position(k[0]), b = locked.position(k[1]), c = locked.position(k[2]);
    VEC3 n = cross(sub(b, a), sub(c, a));
    const float length = std::sqrt(dot(n, n));
    // Three different indices may still share positions or lie on one line. The normal could not
    // be normalised then.
    if (length == 0) continue;
    n = scale(n, 1.0f / length);
    const float u = crossing(n, -dot(n, c), *start, segment);
    // The comparison with best comes before the inside test, so triangles behind a hit already
    // found are dropped cheaply.
    if (u < 0 || u >= best) continue;
    if (!insideTriangle(a, b, c, add(*start, scale(segment, u)), droppedAxis(n))) continue;
    best = u;
    hit = true;
  }
  if (hit) *t = best;
  return hit ? 1 : 0;
}

void hx_decalTextureMatrix(MTX* out, const MTX* box, float width, float height) {
  // Rows 0 and 1 carry the decal's extent, so that the inverse takes the
  // box to -0.5 .. 0.5 whichever way the frame is turned.
  MTX scaled = *box;
  // For a box with orthogonal unit rows and width 4, row 0 becomes 4 long, and a point 2 units to
  // the side of the centre comes back as 0.5. Row 2 is left unscaled, so z remains a distance,
  // which the fade depths are measured in.
  for (int k = 0; k < 3; ++k) {
    scaled.m[0][k] *= width;
    scaled.m[1][k] *= height;
  }
  MTX_inverse(&scaled, out);
}

// Alpha climbs from 0 at z = 0 to 1 at z = a and falls back to 0 at z = a + b. With a = 2 and b =
// 4, z = 1 gives 0.5 and z = 5 gives 1 - 3 / 4 = 0.25.
void hx_decalVertexUv(const VEC3* p, const MTX* m, float* u, float* v, float* alpha, float a, float b) {
  const float x = p->x * m->m[0][0] + p->y * m->m[1][0] + p->z * m->m[2][0] + m->m[3][0];
  const float y = p->x * m->m[0][1] + p->y * m->m[1][1] + p->z * m->m[2][1] + m->m[3][1];
  float z = p->x * m->m[0][2] + p->y * m->m[1][2] + p->z * m->m[2][2] + m->m[3][2];
  *u = x + 0.5f;
  *v = y + 0.5f;
  // A clipped corner can land slightly off the box face through rounding. The clamp keeps alpha
  // within 0 .. 1.
  if (z < 0) z = 0;
  if (z > a + b) z = a + b;
  // A side without fade depth is opaque up to its face.
  if (z < a)
    *alpha = a > 0 ? z / a : 1.0f;
  else
    *alpha = b > 0 ? 1.0f - (z - a) / b : 1.0f;
}

// Takes the triangle through one plane after another. Each pass reads list and writes next: a
// triangle fully inside is kept, one fully outside dropped, one with a single corner inside
// trimmed, and one with two corners inside split in two. Output is written only after the last
// plane.
void hx_decalClipTriangle(const VEC3* positions, const VEC3* normals, const float (*planes)[4], const MTX* texture,
                          float nearFade, float farFade) {
  ClipTriangle list[HX_DECAL_WORKING], next[HX_DECAL_WORKING];
  uint32_t count = 1;
  for (int j = 0; j < 3; ++j) {
    list[0].p[j] = positions[j];
    list[0].n[j] = normals[j];
    list[0].code[j] = outcode(planes, positions[j]);
  }
  for (uint32_t i = 0; i < 6 && count; ++i) {
    const uint32_t bit = 1u << i;
    uint32_t made = 0;
    for (uint32_t t = 0; t < count; ++t) {
      const ClipTriangle& tri = list[t];
      int outside = 0, out = -1, in = -1;
      for (int j = 0; j < 3; ++j) {
        if (tri.code[j] & bit) {
          outside++;
          out = j;
        } else {
          in = j;
        }
      }
      if (outside == 3) continue;
      const uint32_t need = outside == 0 ? 1 : outside == 2 ? 1 : 2;
      // Space is checked before anything is written. When it runs out the whole source triangle is
      // given up and counted, and no partial pieces reach the output.
      if (made + need > HX_DECAL_WORKING) {
        hx_decalOutput.overflows++;
        return;
      }
      if (outside == 0) {
        next[made++] = tri;
        continue;
      }
      // The point where the edge from corner s (inside) to corner e (outside) crosses the plane.
      auto cut = [&](int s, int e, VEC3* p, VEC3* n) {
        // Here ds <= 0 and de > 0, so the divisor is never 0: ds = -1 and de = 3 give k = 0.25.
        // Measuring from the inside corner every time makes two triangles sharing an edge compute
        // the same cut, which keeps cracks out of the decal.
        const float ds = planeDistance(planes[i], tri.p[s]), de = planeDistance(planes[i], tri.p[e]);
        const float k = ds / (ds - de);
        *p = add(tri.p[s], scale(sub(tri.p[e], tri.p[s]), k));
        *n = add(tri.n[s], scale(sub(tri.n[e], tri.n[s]), k));
      };
      auto corner = [&](ClipTriangle& to, int j, const VEC3& p, const VEC3& n) {
        to.p[j] = p;
        to.n[j] = n;
        // The new point lies on plane i by construction, so its bit is cleared even if rounding
        // says otherwise. The bits for the later planes must be fresh, as the coming passes decide
        // by them.
        to.code[j] = outcode(planes, p) & ~bit;
      };
      if (outside == 2) {
        // Corner k stays first and the cuts follow in the order of the corners they replace, so
        // the winding is unchanged.
        const int k = in, i1 = (k + 1) % 3, i2 = (k + 2) % 3;
        ClipTriangle& r = next[made++];
        VEC3 p1, n1, p2, n2;
        cut(k, i1, &p1, &n1);
        cut(k, i2, &p2, &n2);
        r.p[0] = tri.p[k];
        r.n[0] = tri.n[k];
        r.code[0] = tri.code[k];
        corner(r, 1, p1, n1);
        corner(r, 2, p2, n2);
      } else {
        // What remains is the quad p1, i1, i2, p2. It is split along p1 - i2, and both halves keep
        // the winding.
        const int o = out, i1 = (o + 1) % 3, i2 = (o + 2) % 3;
        VEC3 p1, n1, p2, n2;
        cut(i1, o, &p1, &n1);
        cut(i2, o, &p2, &n2);
        ClipTriangle& r = next[made++];
        corner(r, 0, p1, n1);
        r.p[1] = tri.p[i1];
        r.n[1] = tri.n[i1];
        r.code[1] = tri.code[i1];
        r.p[2] = tri.p[i2];
        r.n[2] = tri.n[i2];
        r.code[2] = tri.code[i2];
        ClipTriangle& s = next[made++];
        corner(s, 0, p1, n1);
        s.p[1] = tri.p[i2];
        s.n[1] = tri.n[i2];
        s.code[1] = tri.code[i2];
        corner(s, 2, p2, n2);
      }
    }
    std::memcpy(list, next, made * sizeof(ClipTriangle));
    count = made;
  }
  // Triangles beyond the output's capacity are left out, so a decal on dense geometry is cut short
  // rather than written past the arrays.
  for (uint32_t t = 0; t < count && hx_decalOutput.count < HX_DECAL_MAX_TRIANGLES; ++t) {
    const uint32_t o = hx_decalOutput.count++;
    for (int j = 0; j < 3; ++j) {
      hx_decalOutput.position[o][j] = list[t].p[j];
      hx_decalOutput.normal[o][j] = list[t].n[j];
      hx_decalVertexUv(&list[t].p[j], texture, &hx_decalOutput.uv[o][j][0], &hx_decalOutput.uv[o][j][1],
                       &hx_decalOutput.alpha[o][j], nearFade, farFade);
    }
  }
}

namespace {

// The caller must have checked that the entry has a batch and an access record, since both are
// used here at once.
void clipBatch(HX_WORLD_LISTS* lists, uint32_t surface, const float (*planes)[4], const MTX* texture, float a,
               float b) {
  const HX_DECAL_SURFACE& s = lists->surfaces[surface];
  Locked locked(s.batch, s.access);
  if (!locked.ok) return;
  const uint32_t count = locked.primitives();
  for (uint32_t i = 0; i < count && hx_decalOutput.count < HX_DECAL_MAX_TRIANGLES; ++i) {
    uint16_t k[3];
    if (!locked.triangle(i, k)) continue;
    const VEC3 p[3] = {locked.position(k[0]), locked.position(k[1]), locked.position(k[2])};
    // A shared bit means all three corners lie beyond one plane. Testing it first spares reading
    // the normals and the six passes.
    if (outcode(planes, p[0]) & outcode(planes, p[1]) & outcode(planes, p[2])) continue;
    const VEC3 n[3] = {locked.normal(k[0]), locked.normal(k[1]), locked.normal(k[2])};
    hx_decalClipTriangle(p, n, planes, texture, a, b);
  }
}

}  // namespace

// Consumes request index whatever happens next: a ray that hits nothing is not tried again. Later
// requests move down one place, so a caller walking the queue finds a different one at index.
void hx_decalBuild(HX_WORLD_LISTS* lists, uint32_t index, uint32_t now) {
  if (index >= lists->requestCount) return;
  // A copy, because the memmove below overwrites the slot.
  const HX_DECAL_DESC r = lists->requests[index].desc;
  std::memmove(&lists->requests[index], &lists->requests[index + 1],
               (lists->requestCount - index - 1) * sizeof(HX_DECAL_REQUEST));
  lists->requestCount--;
  // A full list takes no more: nothing is built, so nothing is left behind.
  if (lists->decalCount >= HX_DECALS) return;
  // Row 3 of the request's matrix is the ray's start and row 2 its direction; rayLength scales row
  // 2, so it is a distance only if that row has unit length.
  const VEC3 start = rowOf(r.matrix, 3), direction = rowOf(r.matrix, 2);
  const VEC3 end = add(start, scale(direction, r.rayLength));
  float best = 1.0f;
  bool hit = false;
  for (uint32_t i = 0; i <= lists->highest && i < HX_DECAL_SURFACES; ++i) {
    const HX_DECAL_SURFACE& s = lists->surfaces[i];
    if (!s.inUse || !s.batch || !s.access) continue;
    float t = 1.0f;
    // The box test runs first because hx_decalRayBatch locks the batch's buffers.
    if (!hx_segmentHitsBox(s.batch->box, s.planes, &start, &end)) continue;
    if (!hx_decalRayBatch(lists, i, &start, &end, &t) || t >= best) continue;
    best = t;
    hit = true;
  }
  if (!hit) return;
  const VEC3 at = add(start, scale(sub(end, start), best));
  MTX box = r.matrix;
  // The box starts nearFade before the hit, so the hit lies where alpha peaks. With nearFade 2 and
  // farFade 4 and a unit direction, the box is 6 deep and the hit sits at z = 2.
  const VEC3 origin = sub(at, scale(direction, r.nearFade));
  box.m[3][0] = origin.x;
  box.m[3][1] = origin.y;
  box.m[3][2] = origin.z;
  float corners[8][3], planes[6][4];
  hx_decalBoxCorners(corners, &box, r.nearFade + r.farFade, r.width, r.height);
  hx_decalBoxPlanes(planes, corners);
  MTX texture;
  hx_decalTextureMatrix(&texture, &box, r.width, r.height);
  hx_decalOutput.count = 0;
  // Goes through all surfaces again, not just the one that was hit, so that a decal continues
  // across neighbouring batches.
  for (uint32_t i = 0; i <= lists->highest && i < HX_DECAL_SURFACES; ++i) {
    const HX_DECAL_SURFACE& s = lists->surfaces[i];
    if (!s.inUse || !s.batch || !s.access) continue;
    if (!hx_decalBoxesOverlap(s.batch->box, s.planes, corners, planes)) continue;
    clipBatch(lists, i, planes, &texture, r.nearFade, r.farFade);
  }
  const uint32_t triangles = hx_decalOutput.count;
  if (!triangles) return;
  HX_stateReset();
  HX_stateSetStageOp(0, 1);
  HX_stateSetAddressU(0, 1);
  HX_stateSetAddressV(0, 1);
  HX_stateSetBlendMode(r.blendMode);
  HX_stateZTestOn();
  HX_stateZWriteOff();
  HX_stateFogOn();
  // The size is worked out first so that room can be made before the batch is created. Making room
  // may remove older decals and shift the array, so no decal reference may be held across it.
  const uint32_t bytes = HX_immVertexBytes(HX_IMM_TRIANGLES, 0, 3 * triangles, 1, nullptr, 0);
  if (!hx_worldDecalMakeRoom(lists, bytes)) return;
  HX_IMM* geometry =
      HX_immBeginOneShot(HX_IMM_TRIANGLES, 0, 3 * triangles, 1, nullptr, HX_DECAL_SORT_KEY, 0, 0, __FILE__, __LINE__);
  if (!geometry) return;
  // Added only once the geometry exists, so a failed begin leaves the account right.
  // hx_worldRemoveDecal takes the same number off again through d.bytes.
  lists->used += bytes;
  // Vertices are moved 0.01 along their normals to lift the decal off the surface it copies, which
  // would otherwise fight with it for depth. The bounds start from the first lifted vertex.
  VEC3 lo = add(hx_decalOutput.position[0][0], scale(hx_decalOutput.normal[0][0], 0.01f)), hi = lo;
  for (uint32_t t = 0; t < triangles; ++t)
    for (int j = 0; j < 3; ++j) {
      const VEC3 p = add(hx_decalOutput.position[t][j], scale(hx_decalOutput.normal[t][j], 0.01f));
      HX_immColour(1.0f, 1.0f, 1.0f, hx_decalOutput.alpha[t][j]);
      HX_immTexCoord(0, hx_decalOutput.uv[t][j][0], hx_decalOutput.uv[t][j][1]);
      HX_immVertex(p.x, p.y, p.z);
      lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
      hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
    }
  HX_immEnd();
  HX_DECAL& d = lists->decals[lists->decalCount++];
  // Removing decals leaves old contents beyond the end of the array, so fields not set below, such
  // as lock, must be cleared.
  std::memset(&d, 0, sizeof d);
  d.hit[0] = at.x;
  d.hit[1] = at.y;
  d.hit[2] = at.z;
  // The decal appears when something travelling from start to deadline would reach the hit: start
  // 1000, deadline 1400 and best 0.25 give 1100. Signed 64-bit values keep a deadline before start
  // from wrapping.
  const int64_t span = static_cast<int64_t>(r.deadline) - static_cast<int64_t>(r.start);
  int64_t appear = static_cast<int64_t>(r.start) + static_cast<int64_t>(static_cast<double>(span) * best);
  if (appear < 0) appear = 0;
  d.appear = static_cast<uint32_t>(appear);
  d.started = d.appear <= now ? 1 : 0;
  d.owner = r.owner;
  d.callback = r.callback;
  d.texture = r.texture;
  d.inCount = r.inCount;
  d.inFrames = r.inFrames;
  d.outCount = r.outCount;
  d.outFrames = r.outFrames;
  d.inDuration = r.inDuration;
  d.hold = r.hold;
  d.outDuration = r.outDuration;
  d.centre[0] = (lo.x + hi.x) * 0.5f;
  d.centre[1] = (lo.y + hi.y) * 0.5f;
  d.centre[2] = (lo.z + hi.z) * 0.5f;
  const VEC3 diagonal = sub(hi, lo);
  // Half the diagonal of the bounds, so the sphere about centre encloses every vertex.
  d.radius = std::sqrt(dot(diagonal, diagonal)) * 0.5f;
  d.start = r.start;
  d.life = r.life;
  d.fadeRate = r.fadeRate;
  d.alpha = 1.0f;
  // From here the decal owns the geometry, and hx_worldRemoveDecal frees it.
  d.geometry = geometry;
  d.bytes = bytes;
}
