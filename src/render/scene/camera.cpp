/*
 * Holds each camera's settings and turns them into the matrices, planes and corners that drawing
 * and culling read. The setters for field of view and clip distances raise a dirty flag; the
 * projection is rebuilt when HX_cameraUpdateProjection next runs, and both frustum updates call it
 * first because they take their side slopes from it. View, planes and corners have no such flag,
 * so they describe an earlier camera until their own update is called. The outcode, overlap and
 * sphere tests and the point projection read these stored results and refresh nothing.
 */
#include "render/scene/camera.h"

#include <cmath>
#include <cstring>

#include "render/core/pool.h"
#include "render/core/viewport.h"
#include "render/resources/surface.h"
#include "shell/core/memory.h"
#include "shell/sys/plat.h"

namespace {

// Nonzero marks a taken slot. Slot i stands for mask bits 2i and 2i + 1, so fifteen slots use bits
// 0 to 29 of a 32-bit mask.
int32_t g_slots[HX_CAMERA_SLOTS];

// Plane through `point` with normal `n`.
HX_PLANE planeThrough(const VEC3& n, const VEC3& point) {
  return {n.x, n.y, n.z, -(n.x * point.x + n.y * point.y + n.z * point.z)};
}

VEC3 row(const MTX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
VEC3 add(const VEC3& a, const VEC3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VEC3 scale(const VEC3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
VEC3 neg(const VEC3& a) { return {-a.x, -a.y, -a.z}; }

// Positive on the outer side. The result is a distance in world units only while the normal has
// length 1, which the sphere test counts on.
float planeDistance(const HX_PLANE& p, const VEC3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }

}  // namespace

void hx_cameraIdReset() { std::memset(g_slots, 0, sizeof g_slots); }

// Takes the lowest free slot: with slots 0 to 2 taken it marks slot 3 and answers 6.
int32_t hx_cameraIdAlloc() {
  for (int32_t i = 0; i < HX_CAMERA_SLOTS; i++)
    if (!g_slots[i]) {
      g_slots[i] = 1;
      return 2 * i;
    }
  return 0;  // every slot taken: the camera shares slot 0's bits
}

void hx_cameraIdFree(int32_t slotBit) {
  const int32_t slot = slotBit / 2;
  if (slot >= 0 && slot < HX_CAMERA_SLOTS) g_slots[slot] = 0;
}

HX_CAMERA* HX_cameraCreate(float fov, float fov2, float clipNear, float clipFar, int32_t withSlot) {
  auto* c = static_cast<HX_CAMERA*>(HX_alloc("HX_CAMERA", sizeof(HX_CAMERA), 1));
  if (!c) return nullptr;
  // The zero fill also settles what is not set below: no viewport, no target, fog off and the
  // perspective frustum.
  std::memset(c, 0, sizeof *c);
  c->slotBit = withSlot ? hx_cameraIdAlloc() : -1;
  c->flags = HX_CAMERA_PROJECTION_DIRTY;
  c->fov = fov;
  c->fov2 = fov2;
  c->clipNear = clipNear;
  c->clipFar = clipFar;
  c->fogStart = 1.0f;
  c->fogEnd = 100.0f;
  MTX_identity(&c->world);
  MTX_identity(&c->view);
  c->clearColourOn = 1;
  c->clearDepth = 1;
  return c;
}

void HX_cameraFree(HX_CAMERA* camera) {
  if (!camera) return;
  // Gives back the use counted on the viewport while the camera's memory still exists.
  HX_cameraSetViewport(camera, nullptr);
  // -1 has to be kept out here: divided by 2 it truncates to 0, and slot 0 would be freed under
  // another camera.
  if (camera->slotBit >= 0) hx_cameraIdFree(camera->slotBit);
  MEM_free(camera);
}

void HX_cameraSetClearTarget(HX_CAMERA* camera, int32_t on) { camera->clearColourOn = on; }

void HX_cameraSetClearColor(HX_CAMERA* camera, float r, float g, float b) {
  const float in[3] = {r, g, b};
  // 1.5 becomes 1 and -0.2 becomes 0. A NaN fails both comparisons and is stored unchanged.
  for (int i = 0; i < 3; i++) camera->clearColour[i] = in[i] < 0.0f ? 0.0f : in[i] > 1.0f ? 1.0f : in[i];
}

void HX_cameraSetClearDepth(HX_CAMERA* camera, int32_t on) { camera->clearDepth = on; }
void HX_cameraFogOn(HX_CAMERA* camera) { camera->fogOn = 1; }
void HX_cameraFogOff(HX_CAMERA* camera) { camera->fogOn = 0; }
void HX_cameraSetFogNear(HX_CAMERA* camera, float d) { camera->fogStart = d; }
void HX_cameraSetFogFar(HX_CAMERA* camera, float d) { camera->fogEnd = d; }

void HX_cameraSetFogColor(HX_CAMERA* camera, float r, float g, float b, float a) {
  camera->fogColour[0] = r;
  camera->fogColour[1] = g;
  camera->fogColour[2] = b;
  camera->fogColour[3] = a;
}

void HX_cameraSetViewport(HX_CAMERA* camera, HX_VIEWPORT* viewport) {
  // One down, then one up, so setting the same viewport again leaves its count as it was. A count
  // of 0 frees nothing here.
  if (camera->viewport) camera->viewport->refCount--;
  camera->viewport = viewport;
  if (viewport) viewport->refCount++;
}

void HX_cameraSetPosition(HX_CAMERA* camera, float x, float y, float z) {
  // Row 3 of the world matrix is the translation. The projection does not depend on it, so no flag
  // is raised.
  camera->world.m[3][0] = x;
  camera->world.m[3][1] = y;
  camera->world.m[3][2] = z;
}

void HX_cameraSetFov(HX_CAMERA* camera, float radians) {
  camera->fov = radians;
  camera->fov2 = 0.0f;
  camera->flags |= HX_CAMERA_PROJECTION_DIRTY;
}

void HX_cameraSetClipNear(HX_CAMERA* camera, float d) {
  camera->clipNear = d;
  camera->flags |= HX_CAMERA_PROJECTION_DIRTY;
}

void HX_cameraSetClipFar(HX_CAMERA* camera, float d) {
  camera->clipFar = d;
  camera->flags |= HX_CAMERA_PROJECTION_DIRTY;
}

float HX_cameraGetFov(HX_CAMERA* camera) { return camera->fov; }

void HX_cameraUpdateProjection(HX_CAMERA* camera) {
  if (!(camera->flags & HX_CAMERA_PROJECTION_DIRTY)) return;
  int32_t w, h;
  // A render target's size takes the place of the screen's, so the aspect ratio follows the
  // surface drawn to.
  if (camera->target) {
    w = camera->target->width;
    h = camera->target->height;
  } else {
    w = PLAT_getWidth();
    h = PLAT_getHeight();
  }
  camera->flags &= ~HX_CAMERA_VIEWPORT_EMPTY;
  if (const HX_VIEWPORT* v = camera->viewport) {
    // The viewport is clipped to the surface, and just the clipped width and height are kept, for
    // the aspect ratio. With x = -20 and width 100, 80 columns remain from x = 0; on a surface 640
    // wide, x = 600 and width 100 leave 40.
    int32_t x = v->x, y = v->y, vw = v->width, vh = v->height;
    if (x < 0) {
      vw += x;
      if (vw <= 0) camera->flags |= HX_CAMERA_VIEWPORT_EMPTY;
      x = 0;
    }
    if (x + vw > w) {
      vw = w - x;
      if (vw <= 0) camera->flags |= HX_CAMERA_VIEWPORT_EMPTY;
    }
    if (y < 0) {
      vh += y;
      if (vh <= 0) camera->flags |= HX_CAMERA_VIEWPORT_EMPTY;
      y = 0;
    }
    if (y + vh > h) {
      vh = h - y;
      if (vh <= 0) camera->flags |= HX_CAMERA_VIEWPORT_EMPTY;
    }
    w = vw;
    h = vh;
  }
  MTX& p = camera->projection;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++)
      if (r != c) p.m[r][c] = 0.0f;
  if (camera->flags & HX_CAMERA_VIEWPORT_EMPTY) {
    MTX_identity(&p);
    return;  // stays out of date: rebuilt on every call until the viewport shows something
  }
  // The horizontal angle sets the x scale, and y is scaled by the aspect ratio: 90 degrees gives 1
  // for x, and on 640 by 480 about 1.33 for y.
  const float m00 = 1.0f / std::tan(camera->fov / 2.0f);
  p.m[0][0] = m00;
  p.m[1][1] = m00 * static_cast<float>(w) / static_cast<float>(h);
  // Depth runs from 0 at the near plane to 1 at the far plane after division by z. With near 1 and
  // far 101 the factor is 1.01 and the offset -1.01: z = 1 gives 0, z = 101 gives 101 / 101 = 1.
  // The two distances must differ, or this divides by zero.
  p.m[2][2] = camera->clipFar / (camera->clipFar - camera->clipNear);
  p.m[2][3] = 1.0f;
  p.m[3][2] = -camera->clipNear * p.m[2][2];
  p.m[3][3] = 0.0f;
  camera->flags &= ~HX_CAMERA_PROJECTION_DIRTY;
}

MTX* HX_cameraGetProjection(HX_CAMERA* camera) {
  HX_cameraUpdateProjection(camera);
  return &camera->projection;
}

void HX_cameraUpdateView(HX_CAMERA* camera) {
  MTX_inverseRigid(&camera->world, &camera->view);
  // Negating the first column, translation row included, mirrors x in view space. The world matrix
  // keeps its own handedness, so the frustum code, which works from it, sees no mirroring.
  for (int r = 0; r < 4; r++) camera->view.m[r][0] = -camera->view.m[r][0];
}

void HX_cameraUpdateFrustum(HX_CAMERA* camera) {
  HX_cameraUpdateProjection(camera);
  const MTX& w = camera->world;
  const MTX& p = camera->projection;
  const VEC3 pos = row(w, 3), X = row(w, 0), Y = row(w, 1), Z = row(w, 2);
  const float k = camera->halfExtent ? 0.5f : 1.0f;
  HX_PLANE* planes = camera->planes;
  if (!camera->orthographic) {
    // The inverse scales are the half width and half height of the frustum at distance 1; at 90
    // degrees sx is 1, or 0.5 with halfExtent.
    const float sx = k / p.m[0][0], sy = k / p.m[1][1];
    const VEC3 local[4] = {{sx, sy, 1.0f}, {-sx, sy, 1.0f}, {sx, -sy, 1.0f}, {-sx, -sy, 1.0f}};
    VEC3 dir[4];  // top right, top left, bottom right, bottom left
    for (int i = 0; i < 4; i++) {
      VEC3 t;
      MTX_transformPoint(&local[i], &w, &t);
      // Taking the position off again leaves the edge's direction from the eye in world space.
      dir[i] = {t.x - pos.x, t.y - pos.y, t.z - pos.z};
    }
    // A side plane holds the eye and two edge directions. The order of a and b decides which way
    // the normal points: each pair below is ordered so that it points out of the frustum. Swapping
    // a pair would turn that plane's test round.
    auto side = [&](const VEC3& a, const VEC3& b) {
      VEC3 n;
      VEC_cross(&n, &a, &b);
      VEC_normalize(&n, &n);
      return planeThrough(n, pos);
    };
    planes[HX_PLANE_RIGHT] = side(dir[0], dir[2]);
    planes[HX_PLANE_LEFT] = side(dir[3], dir[1]);
    planes[HX_PLANE_TOP] = side(dir[1], dir[0]);
    planes[HX_PLANE_BOTTOM] = side(dir[2], dir[3]);
  } else {
    const float c = k / p.m[0][0], e = -k / p.m[1][1];
    planes[HX_PLANE_RIGHT] = planeThrough(neg(X), add(pos, scale(neg(X), c)));
    planes[HX_PLANE_LEFT] = planeThrough(X, add(pos, scale(X, c)));
    planes[HX_PLANE_TOP] = planeThrough(Y, add(pos, scale(Y, e)));
    planes[HX_PLANE_BOTTOM] = planeThrough(neg(Y), add(pos, scale(Y, -e)));
  }
  // Near and far face opposite ways along Z, so a point is inside both when its depth lies between
  // the clip distances. These normals are not normalized and rely on a world matrix without scale.
  planes[HX_PLANE_NEAR] = planeThrough(neg(Z), add(pos, scale(Z, camera->clipNear)));
  planes[HX_PLANE_FAR] = planeThrough(Z, add(pos, scale(Z, camera->clipFar)));
}

void HX_cameraUpdateFrustumCorners(HX_CAMERA* camera) {
  HX_cameraUpdateProjection(camera);
  const MTX& p = camera->projection;
  const float n = camera->clipNear, f = camera->clipFar;
  if (camera->orthographic) {
    // An orthographic frustum is a box: the same half width and half height serve the near and the
    // far corners.
    float a = 1.0f / p.m[0][0], b = 1.0f / p.m[1][1];
    if (camera->halfExtent) {
      a *= 0.5f;
      b *= 0.5f;
    }
    const VEC3 local[8] = {{-a, -b, n}, {-a, b, n}, {a, b, n}, {a, -b, n},
                           {-a, -b, f}, {-a, b, f}, {a, b, f}, {a, -b, f}};
    for (int i = 0; i < 8; i++) MTX_transformPoint(&local[i], &camera->world, &camera->corners[i]);
    return;
  }
  const float k = camera->halfExtent ? 1.0f : 0.5f;
  // Works on a copy, so the stored projection stays valid for drawing.
  MTX q = p;
  q.m[0][0] = k / p.m[0][0];
  q.m[1][1] = k / p.m[1][1];
  q.m[2][2] = 1.0f / p.m[2][2];
  q.m[3][2] = -p.m[3][2];
  const VEC3 local[8] = {{n / 2, -n / 2, 0.0f},  {-n / 2, n / 2, 0.0f}, {-n / 2, -n / 2, 0.0f}, {n / 2, n / 2, 0.0f},
                         {-f / 2, -f / 2, f},    {f / 2, f / 2, f},     {f / 2, -f / 2, f},     {-f / 2, f / 2, f}};
  for (int i = 0; i < 8; i++) {
    VEC3 t;
    MTX_transformPoint(&local[i], &q, &t);
    MTX_transformPoint(&t, &camera->world, &camera->corners[i]);
  }
}

uint32_t hx_cameraOutcode(const HX_CAMERA* camera, const VEC3* point) {
  static const uint32_t kBits[6] = {16, 32, 8, 1, 2, 4};
  uint32_t code = 0;
  // A point exactly on a plane counts as inside, and 0 means inside all six. A point beyond planes
  // 0 and 2 gives 16 + 8 = 24.
  for (int i = 0; i < 6; i++)
    if (planeDistance(camera->planes[i], *point) > 0.0f) code |= kBits[i];
  return code;
}

int32_t HX_cameraFrustumsOverlap(const HX_CAMERA* camera, const HX_CAMERA* other) {
  // Starts with all six plane bits, and each corner strikes out the planes it is not outside of.
  // Corner codes 16 and 24 leave 16, so that plane separates the two. The answer 1 is cautious:
  // frustums that miss each other without such a plane also get it. It needs the planes of one
  // camera and the corners of the other up to date.
  uint32_t all = 0x3F;
  for (const VEC3& c : other->corners) all &= hx_cameraOutcode(camera, &c);
  return all ? 0 : 1;
}

void HX_cameraProjectPoint(HX_CAMERA* camera, const VEC3* point, VEC3* out) {
  VEC3 v;
  MTX_transformPoint(point, &camera->view, &v);
  // Cancels the projection's near offset, so the resulting z is view depth times p[2][2] and is 0
  // exactly at the eye. With near 1 and far 101, depth 10 gives 11 x 1.01 - 1.01 = 10.1.
  v.z += camera->clipNear;
  MTX_transformPoint(&v, &camera->projection, out);
  if (out->z != 0.0f) {  // a point on the eye plane has no screen place: left undivided
    out->x /= out->z;
    out->y /= out->z;
  }
}

int32_t HX_cameraSphereTest(const VEC3* centre, float radius, const HX_CAMERA* camera) {
  float d[6];
  for (int i = 0; i < 6; i++) {
    d[i] = planeDistance(camera->planes[i], *centre);
    if (d[i] > radius) return 0;
  }
  // Needs a second pass, since a later plane may still put the sphere outside. With radius 2, a
  // distance of 3 from one plane gives 0, a largest distance of -1 gives 2, and -5 from all six
  // gives 1.
  for (float di : d)
    if (di >= -radius) return 2;
  return 1;
}

uint32_t hx_cameraMaskBits(const HX_CAMERA* camera, uint32_t which) {
  // The upper limit keeps the shift within 32 bits. Slot bit 6 with `which` 3 gives 192.
  if (!camera || camera->slotBit < 0 || camera->slotBit > 30) return 0;
  return which << camera->slotBit;
}
