#include "world/camera/camanim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/scene/camera.h"
#include "shell/core/memory.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animnotes.h"
#include "world/anim/animtree.h"

namespace {

constexpr float kSpeed = 30.0f;
constexpr float kFarthest = 3.4028235e38f;

uint32_t roundUp(uint32_t n) { return (n + 15u) & ~15u; }

VEC3 translation(const MTX& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
VEC3 sub(const VEC3& a, const VEC3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

const CamAnimCamera* currentCamera(const CamAnim* a) {
  return a && a->current >= 0 && a->current < a->cameraCount ? &a->cameras[a->current] : nullptr;
}

// The first value of a variable of the node; `fallback` without one.
float varValue(const CamAnim* a, int32_t index, float fallback) {
  float v[3] = {fallback, 0.0f, 0.0f};
  if (index < 0 || !ANM_nodeGetVar(a->node, index, v)) return fallback;
  return v[0];
}

int isCameraBone(const AnimNode* node, int32_t bone) {
  return ANM_nodeFindVar(node, bone, CAMANIM_VAR_FOV) >= 0 || ANM_nodeFindVar(node, bone, CAMANIM_VAR_ROLL) >= 0;
}

// The bone named by variable 8: its value truncated to an integer; anything
// that is not a bone of the file means no target bone.
int32_t targetBoneOf(const CamAnim* a, int32_t bone, int32_t boneCount) {
  const int32_t index = ANM_nodeFindVar(a->node, bone, CAMANIM_VAR_TARGET);
  if (index < 0) return -1;
  const float v = varValue(a, index, -1.0f);
  if (!(v > -1.0f) || !(v < static_cast<float>(boneCount))) return -1;
  return static_cast<int32_t>(v);
}

// A copy of the bone's position keys; 0 when memory is short.
int copyKeys(const AnimHeader* h, int32_t bone, int32_t* count, AnimPosKey** keys, CamPath** path) {
  const int32_t n = h->posCounts && h->posKeys && h->posKeys[bone] ? h->posCounts[bone] : 0;
  *count = 0;
  *keys = nullptr;
  *path = nullptr;
  if (n <= 0) return 1;
  auto* k = static_cast<AnimPosKey*>(MEM_alloc(static_cast<uint32_t>(n) * sizeof(AnimPosKey), 0));
  if (!k) return 0;
  for (int32_t i = 0; i < n; ++i) k[i] = ANM_posKey(h, bone, i);
  CamPath* p = CAM_newPath(k, n);
  if (!p) {
    MEM_free(k);
    return 0;
  }
  *count = n;
  *keys = k;
  *path = p;
  return 1;
}

// The bounding spheres of the target segments in walk order, run by run:
// segment k joins keys k - 1 (key 0 for k = 0) and k. A key that is not a
// number is left out: no segment touching it can be the nearest. 0 when
// memory is short.
int makeTargetBlocks(CamAnimCamera* c) {
  const int32_t n = c->targetKeyCount;
  c->targetBlockCount = 0;
  c->targetBlocks = nullptr;
  if (n <= 0) return 1;
  const int32_t count = (n + CAMANIM_BLOCK_SEGMENTS - 1) / CAMANIM_BLOCK_SEGMENTS;
  auto* blocks = static_cast<CamKeyBlock*>(MEM_alloc(static_cast<uint32_t>(count) * sizeof(CamKeyBlock), 0));
  if (!blocks) return 0;
  const AnimPosKey* keys = c->targetKeys;
  for (int32_t b = 0; b < count; ++b) {
    const int32_t first = b * CAMANIM_BLOCK_SEGMENTS;
    const int32_t end = std::min(first + CAMANIM_BLOCK_SEGMENTS, n);
    const int32_t from = first > 0 ? first - 1 : 0;
    VEC3 lo = keys[from].v, hi = keys[from].v;
    CamKeyBlock& block = blocks[b];
    block.eligible = 0;
    for (int32_t k = from; k < end; ++k) {
      const VEC3& v = keys[k].v;
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    for (int32_t k = first; k < end; ++k)
      if (!(keys[k].time < keys[k > 0 ? k - 1 : 0].time)) block.eligible = 1;
    block.centre = {(lo.x + hi.x) / 2.0f, (lo.y + hi.y) / 2.0f, (lo.z + hi.z) / 2.0f};
    double radius = 0.0;
    for (int32_t k = from; k < end; ++k) {
      const VEC3& v = keys[k].v;
      const double dx = double(v.x) - block.centre.x, dy = double(v.y) - block.centre.y,
                   dz = double(v.z) - block.centre.z;
      radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    block.radius = static_cast<float>(radius);
  }
  c->targetBlockCount = count;
  c->targetBlocks = blocks;
  return 1;
}

void freeCameraKeys(CamAnim* a) {
  for (int32_t i = 0; i < a->cameraCount; ++i) {
    CamAnimCamera& c = a->cameras[i];
    if (c.keys) MEM_free(c.keys);
    if (c.path) MEM_free(c.path);
    if (c.targetKeys) MEM_free(c.targetKeys);
    if (c.targetPath) MEM_free(c.targetPath);
    if (c.targetBlocks) MEM_free(c.targetBlocks);
    c.keys = c.targetKeys = nullptr;
    c.path = c.targetPath = nullptr;
    c.targetBlocks = nullptr;
    c.targetBlockCount = 0;
  }
}

void evaluateAt(CamAnim* a, float frame) {
  a->frame = frame;
  if (!a->externalTime) ANM_nodeSetTime(a->node, frame);
  ANM_evaluate(a->animator);
}

// The camera of a collision bone: the first camera on that bone or on its
// nearest ancestor that is a camera bone; -1 for none.
int32_t cameraOfBone(const CamAnim* a, const AnimHeader* h, int32_t bone) {
  for (int32_t steps = 0; bone >= 0 && bone < h->boneCount && steps < h->boneCount; ++steps) {
    for (int32_t i = 0; i < a->cameraCount; ++i)
      if (a->cameras[i].bone == bone) return i;
    bone = h->parents ? h->parents[bone] : -1;
  }
  return -1;
}

void buildCollTarget(CamAnim* a, const AnimHeader* h, const AnimCollNode& node, CamCollTarget* t) {
  MTX_identity(&t->matrix);
  const bool known = node.bone >= 0 && node.bone < h->boneCount;
  t->bone = known ? h->names[node.bone] : nullptr;
  const int32_t camera = known ? cameraOfBone(a, h, node.bone) : -1;
  if (camera < 0) {
    COLL_volumeInit(&t->volume, COLL_NONE);
    return;
  }
  a->current = camera;
  evaluateAt(a, 0.0f);
  MTX m, v;
  ANM_getBoneModelMatrix(a->animator, node.bone, &m);
  MTX_identity(&v);
  CAMANIM_cameraMatrix(a, &v);
  for (int c = 0; c < 3; ++c) {
    v.m[0][c] = -v.m[0][c];
    v.m[2][c] = -v.m[2][c];
  }
  for (int c = 0; c < 3; ++c) m.m[3][c] -= v.m[3][c];
  MTX_multiply(&m, &v, &t->matrix);
  CollVolume& vol = t->volume;
  switch (node.shape) {
    case 0:
      COLL_volumeInit(&vol, COLL_BOX);
      vol.pos = {-node.a / 2.0f, -node.b / 2.0f, 0.0f};
      vol.max = {node.a / 2.0f, node.b / 2.0f, node.c};
      break;
    case 1:
      COLL_volumeInit(&vol, COLL_SPHERE);
      vol.pos = {0.0f, 0.0f, 0.0f};
      vol.dims.x = node.a;
      break;
    case 2:
      COLL_volumeInit(&vol, COLL_CYLINDER);
      vol.pos = {0.0f, 0.0f, 0.0f};
      vol.dims.x = node.b;
      vol.dims.y = node.a;
      break;
    default:
      COLL_volumeInit(&vol, COLL_NONE);
      break;
  }
  vol.matrix = &t->matrix;
}

// The default projection set to a view, with its frustum rebuilt.
HX_CAMERA* viewVolume(const CameraView* view, float clipNear, float clipFar) {
  HX_CAMERA* p = CAM_defaultProjection();
  if (!p) return nullptr;
  MTX m;
  if (CAM_lookAt(&view->position, &view->lookAt, view->roll, &m) == 0) p->world = m;
  HX_cameraSetClipNear(p, clipNear);
  HX_cameraSetClipFar(p, clipFar);
  HX_cameraSetFov(p, view->fov);
  HX_cameraUpdateProjection(p);
  HX_cameraUpdateView(p);
  HX_cameraUpdateFrustum(p);
  return p;
}

}  // namespace

CamAnim* CAMANIM_new(const char* name) {
  AnimNode* node = ANM_newNode(name, 0, kSpeed);
  if (!node) return nullptr;
  const AnimHeader* h = node->header;
  Animator* animator = ANM_newAnimator(h->boneCount, h->names, nullptr, 0);
  if (!animator) {
    ANM_freeNode(node);
    return nullptr;
  }
  ANM_setRootNode(animator, node);
  ANM_nodeSetTime(node, 0.0f);
  ANM_evaluate(animator);

  int32_t cameras = 0;
  for (int32_t b = 0; b < h->boneCount; ++b) cameras += isCameraBone(node, b);
  int32_t collCount = 0;
  const AnimCollNode* collNodes = ANM_nodeGetCollision(node, &collCount);
  const uint32_t head = roundUp(sizeof(CamAnim));
  const uint32_t cameraBytes = roundUp(static_cast<uint32_t>(cameras) * sizeof(CamAnimCamera));
  const uint32_t collBytes = static_cast<uint32_t>(collCount) * sizeof(CamCollTarget);
  auto* block = static_cast<uint8_t*>(MEM_alloc(head + cameraBytes + collBytes, MEM_ZERO_FILL));
  if (!block) {
    ANM_freeAnimator(animator);
    return nullptr;
  }
  auto* a = reinterpret_cast<CamAnim*>(block);
  a->node = node;
  a->animator = animator;
  a->cameras = reinterpret_cast<CamAnimCamera*>(block + head);
  a->coll = reinterpret_cast<CamCollTarget*>(block + head + cameraBytes);

  for (int32_t b = 0, i = 0; b < h->boneCount; ++b) {
    if (!isCameraBone(node, b)) continue;
    CamAnimCamera& c = a->cameras[i++];
    a->cameraCount = i;
    c.fovVar = ANM_nodeFindVar(node, b, CAMANIM_VAR_FOV);
    c.rollVar = ANM_nodeFindVar(node, b, CAMANIM_VAR_ROLL);
    c.bone = b;
    c.targetBone = targetBoneOf(a, b, h->boneCount);
    for (int32_t p = 0; p < CAMANIM_PARAMS; ++p) c.paramVars[p] = ANM_nodeFindVar(node, b, CAMANIM_VAR_PARAM0 + p);
    const bool keys = copyKeys(h, b, &c.keyCount, &c.keys, &c.path) &&
                      (c.targetBone < 0 || copyKeys(h, c.targetBone, &c.targetKeyCount, &c.targetKeys, &c.targetPath)) &&
                      makeTargetBlocks(&c);
    if (!keys) {
      CAMANIM_free(a);
      return nullptr;
    }
  }

  a->collCount = collCount;
  for (int32_t i = 0; i < collCount; ++i) buildCollTarget(a, h, collNodes[i], &a->coll[i]);
  a->current = 0;
  evaluateAt(a, 0.0f);
  return a;
}

void CAMANIM_free(CamAnim* a) {
  if (!a) return;
  const uint32_t key = a->node ? a->node->key : 0;
  ANM_freeAnimator(a->animator);
  if (AnimCacheEntry* e = key ? ANM_cacheFindByKey(key) : nullptr) ANM_cacheRelease(e);
  freeCameraKeys(a);
  MEM_free(a);
}

int CAMANIM_setFrame(CamAnim* a, int32_t camera, float frame) {
  if (camera < 0 || camera >= a->cameraCount) return -1;
  a->current = camera;
  evaluateAt(a, frame);
  return 0;
}

int CAMANIM_setExternalTime(CamAnim* a, int32_t flag) {
  a->externalTime = flag;
  return 0;
}

float CAMANIM_getFov(const CamAnim* a) {
  const CamAnimCamera* c = currentCamera(a);
  return c ? varValue(a, c->fovVar, CAM_DEFAULT_FOV) : CAM_DEFAULT_FOV;
}

float CAMANIM_getRoll(const CamAnim* a) {
  const CamAnimCamera* c = currentCamera(a);
  return c ? varValue(a, c->rollVar, 0.0f) : 0.0f;
}

float CAMANIM_getParam(const CamAnim* a, int32_t column) {
  const CamAnimCamera* c = currentCamera(a);
  if (!c || column < 0 || column >= CAMANIM_PARAMS) return 0.0f;
  return varValue(a, c->paramVars[column], 0.0f);
}

float CAMANIM_getLength(const CamAnim* a, int32_t bone) {
  const AnimHeader* h = a->node->header;
  if (bone < 0 || bone >= h->boneCount || !h->posCounts || !h->posKeys || !h->posKeys[bone]) return 0.0f;
  const int32_t n = h->posCounts[bone];
  return n > 0 ? ANM_posKey(h, bone, n - 1).time : 0.0f;
}

void CAMANIM_getPos(const CamAnim* a, VEC3* out) {
  const CamAnimCamera* c = currentCamera(a);
  const MTX* m = c ? ANM_getBoneMatrix(a->animator, c->bone, 0) : nullptr;
  *out = m ? translation(*m) : VEC3{0.0f, 0.0f, 0.0f};
}

void CAMANIM_getTargetPos(const CamAnim* a, VEC3* out) {
  const CamAnimCamera* c = currentCamera(a);
  const MTX* m = c && c->targetBone >= 0 ? ANM_getBoneMatrix(a->animator, c->targetBone, 0) : nullptr;
  *out = m ? translation(*m) : VEC3{0.0f, 0.0f, 0.0f};
}

int CAMANIM_cameraMatrix(const CamAnim* a, MTX* out) {
  const CamAnimCamera* c = currentCamera(a);
  if (!c) return -1;
  const MTX* bone = ANM_getBoneMatrix(a->animator, c->bone, 0);
  if (!bone) return -1;
  if (c->targetBone < 0) {
    *out = *bone;
    return 0;
  }
  if (c->rollVar < 0) return -1;
  const MTX* target = ANM_getBoneMatrix(a->animator, c->targetBone, 0);
  if (!target) return -1;
  const VEC3 from = translation(*bone), to = translation(*target);
  return CAM_lookAt(&from, &to, varValue(a, c->rollVar, 0.0f), out);
}

float CAMANIM_findClosestTarget(const CamAnim* a, const VEC3* point, CamAnimPlace* out) {
  // The walk below takes the last segment of the smallest squared distance
  // in walk order. A run of segments whose bounding sphere lies farther than
  // an upper bound of that distance cannot hold it and is passed over; the
  // bounds are widened by a margin well above the rounding of the segment
  // test, so the answer is the one of the walk over every segment.
  const double px = point->x, py = point->y, pz = point->z;
  auto reach = [&](const CamKeyBlock& b, double* margin) {
    const double dx = px - b.centre.x, dy = py - b.centre.y, dz = pz - b.centre.z;
    const double scale = std::fabs(px) + std::fabs(py) + std::fabs(pz) + std::fabs(b.centre.x) +
                         std::fabs(b.centre.y) + std::fabs(b.centre.z) + b.radius;
    *margin = 1e-5 * (1.0 + scale);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  double bound = kFarthest;
  for (int32_t i = 0; i < a->cameraCount; ++i) {
    const CamAnimCamera& c = a->cameras[i];
    for (int32_t b = 0; b < c.targetBlockCount; ++b) {
      if (!c.targetBlocks[b].eligible) continue;
      double margin = 0.0;
      const double far = reach(c.targetBlocks[b], &margin) + c.targetBlocks[b].radius + margin;
      if (far * far < bound) bound = far * far;
    }
  }
  float best = kFarthest;
  *out = {0, 0.0f};
  for (int32_t i = 0; i < a->cameraCount; ++i) {
    const CamAnimCamera& c = a->cameras[i];
    // Each camera's track is walked with its own key count.
    const bool blocked = c.targetBlocks && c.targetBlockCount * CAMANIM_BLOCK_SEGMENTS >= c.targetKeyCount;
    for (int32_t first = 0; first < c.targetKeyCount; first += CAMANIM_BLOCK_SEGMENTS) {
      const int32_t end = std::min(first + CAMANIM_BLOCK_SEGMENTS, c.targetKeyCount);
      if (blocked) {
        double margin = 0.0;
        const CamKeyBlock& block = c.targetBlocks[first / CAMANIM_BLOCK_SEGMENTS];
        const double near = reach(block, &margin) - block.radius - margin;
        if (near > 0.0 && near * near > std::min(bound, double(best))) continue;
      }
      for (int32_t k = first; k < end; ++k) {
        const AnimPosKey& r = c.targetKeys[k > 0 ? k - 1 : 0];
        const AnimPosKey& s = c.targetKeys[k];
        float d2 = 0.0f;
        const float t = CAM_closestOnSegment(point, &r, &s, &d2);
        if (best >= d2 && !(s.time < r.time)) {
          *out = {i, r.time + (s.time - r.time) * t};
          best = d2;
        }
      }
    }
  }
  return std::sqrt(best);
}

CamPath* CAM_newPath(const AnimPosKey* keys, int32_t count) {
  if (count <= 0) return nullptr;
  const uint32_t head = roundUp(sizeof(CamPath));
  auto* block = static_cast<uint8_t*>(MEM_alloc(head + static_cast<uint32_t>(count) * sizeof(CamPathSegment), 0));
  if (!block) return nullptr;
  auto* p = reinterpret_cast<CamPath*>(block);
  p->count = count;
  p->halfLength = 0.0f;
  p->segments = reinterpret_cast<CamPathSegment*>(block + head);
  for (int32_t i = 0; i < count; ++i) {
    CamPathSegment& s = p->segments[i];
    s.a = &keys[i];
    s.b = i < count - 1 ? &keys[i + 1] : &keys[i];
    s.mid = {(s.a->v.x + s.b->v.x) / 2.0f, (s.a->v.y + s.b->v.y) / 2.0f, (s.a->v.z + s.b->v.z) / 2.0f};
    const float da = VEC_distance(&s.mid, &s.a->v), db = VEC_distance(&s.mid, &s.b->v);
    if (da > p->halfLength) p->halfLength = da;
    if (db > p->halfLength) p->halfLength = db;
  }
  // Stable insertion sort by the midpoints' x, for sweeps along x.
  for (int32_t i = 1; i < count; ++i) {
    const CamPathSegment s = p->segments[i];
    int32_t j = i;
    for (; j > 0 && p->segments[j - 1].mid.x > s.mid.x; --j) p->segments[j] = p->segments[j - 1];
    p->segments[j] = s;
  }
  return p;
}

float CAM_closestOnSegment(const VEC3* p, const AnimPosKey* a, const AnimPosKey* b, float* distanceSquared) {
  const VEC3 d = sub(b->v, a->v), v = sub(*p, a->v);
  const float vd = dot(v, d), dd = dot(d, d);
  float t;
  VEC3 at;
  if (vd <= 0.0f) {
    t = 0.0f;
    at = a->v;
  } else if (dd <= vd) {
    t = 1.0f;
    at = b->v;
  } else {
    t = vd / dd;
    at = {a->v.x + d.x * t, a->v.y + d.y * t, a->v.z + d.z * t};
  }
  *distanceSquared = VEC_distanceSquared(p, &at);
  return t;
}

int CAM_segmentPlane(const VEC3* n, float d, const VEC3* a, const VEC3* b, VEC3* normal, VEC3* point) {
  const VEC3 ab = sub(*b, *a);
  const float g = dot(ab, *n);
  if (!(g > CAM_TOLERANCE)) return 0;
  const float t = (-d - dot(*a, *n)) / g;
  if (!(t > 0.0f && t <= 1.0f)) return 0;
  *point = {a->x + ab.x * t, a->y + ab.y * t, a->z + ab.z * t};
  *normal = *n;
  return 1;
}

int CAM_viewVolumeTest(const CameraView* view, float clipNear, float clipFar, const VEC3* centre, float radius) {
  HX_CAMERA* p = viewVolume(view, clipNear, clipFar);
  return p && HX_cameraSphereTest(centre, radius, p) == 1 ? 1 : 0;
}

int CAM_viewVolumeClip(const CameraView* view, float clipNear, float clipFar, const VEC3* start, const VEC3* end,
                       VEC3* normal, VEC3* point) {
  HX_CAMERA* p = viewVolume(view, clipNear, clipFar);
  if (!p) return 0;
  int crossed = 0;
  for (const HX_PLANE& plane : p->planes) {
    const VEC3 n = {plane.a, plane.b, plane.c};
    if (CAM_segmentPlane(&n, plane.d, start, end, normal, point)) crossed = 1;
  }
  return crossed;
}
