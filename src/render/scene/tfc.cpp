// The "TFC" processor: per camera, each dynamic object instance of the
// context is tested against the frustum by its bounding sphere, gets its
// level of detail by projected size, and is hung with its drawable items
// under the camera's element.
#include <algorithm>
#include <cstring>

#include "render/core/pool.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"

namespace {
// A processor of this kind frees nothing of its own.
void freeNothing(HX_PROCESSOR*) {}
}  // namespace

// The zeroed record leaves passFlags at 0, so hx_tfcCamera applies no extra material filter. The
// context's destroy frees the record itself, which is why the free callback has nothing to do.
HX_PROCESSOR* HX_tfcCreate() {
  auto* p = static_cast<HX_PROCESSOR*>(HX_alloc("TFC", sizeof(HX_PROCESSOR), 1));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof *p);
  p->passKind = 1;
  p->loaded = 1;
  p->enabled = 1;
  p->load = hx_tfcLoad;
  p->camera = hx_tfcCamera;
  p->free = freeNothing;
  return p;
}

void hx_tfcLoad(HX_PROCESSOR* processor, HX_CONTEXT*, void*, int32_t) {
  processor->loaded = 1;
  processor->enabled = 1;
}

// Answers 0 for an instance that fails the sphere test, before its level is touched, and 1
// otherwise. The chosen level is written into the instance, so a later camera can replace it.
int32_t HX_instanceCullLod(HX_OBJECT* instance, HX_CAMERA* camera) {
  const MTX& w = instance->link.world;
  const VEC3 local = {instance->sphere[0], instance->sphere[1], instance->sphere[2]};
  VEC3 c;
  MTX_transformPoint(&local, &w, &c);
  // The longest axis scales the radius, so that the sphere allows for uneven scaling: axes of 1, 2
  // and 1.5 turn radius 3 into 6.
  float scale = 0.0f;
  for (int r = 0; r < 3; r++) {
    const VEC3 axis = {w.m[r][0], w.m[r][1], w.m[r][2]};
    scale = std::max(scale, VEC_length(&axis));
  }
  const float radius = instance->sphere[3] * scale;
  if (HX_cameraSphereTest(&c, radius, camera) == 0) return 0;
  if (camera->halfExtent) return 1;
  VEC3 v;
  MTX_transformPoint(&c, &camera->view, &v);
  const MTX& p = camera->projection;
  const float z = v.z * p.m[2][2];
  // Radius 1, z 4 and a larger projection scale of 1.2 give 0.3, which lies between 0.25 and
  // 0.33333334 and asks for level 1.
  const float size = (radius / z) * std::max(p.m[0][0], p.m[1][1]);
  const uint32_t wanted = size > 0.33333334f ? 0 : size > 0.25f ? 1 : 2;
  if (instance->levelCount && instance->levelTable) {
    // An object with two levels that is asked for level 2 gets level 1, its last.
    const uint32_t level = wanted < instance->levelCount ? wanted : instance->levelCount - 1;
    instance->batchCount = instance->levelTable[level].batchCount;
    instance->batches = instance->levelTable[level].batches;
  }
  return 1;
}

void hx_tfcCamera(HX_PROCESSOR* processor, HX_CONTEXT* context, HX_CONTEXT_ELEMENT* cameraElement) {
  auto* camera = static_cast<HX_CAMERA*>(cameraElement->item);
  // A camera without a slot records nothing in the masks.
  const uint32_t both = hx_cameraMaskBits(camera, 3), seen = hx_cameraMaskBits(camera, 1),
                 part = hx_cameraMaskBits(camera, 2);
  PointerSet* objects = &context->objects;
  for (SetNode* n = SET_next(objects, nullptr); n; n = SET_next(objects, n)) {
    auto* instance = static_cast<HX_OBJECT*>(SET_nodeValue(n));
    if (!(instance->flags & HX_OBJECT_DYNAMIC)) continue;
    const int32_t v = HX_instanceCullLod(instance, camera);
    if (processor->maskUpdate) {
      // Cleared first so that this camera's bits from an earlier pass do not survive; a culled
      // instance clears them on its batches too.
      instance->cameraMask &= ~both;
      if (!v) {
        for (uint32_t i = 0; i < instance->batchCount; i++) instance->batches[i]->cameraMask &= ~both;
        continue;
      }
      instance->cameraMask |= seen | (v == 2 ? part : 0u);
    } else if (!v) {
      continue;
    }
    HX_CONTEXT_ELEMENT* element = hx_contextElementTake(instance);
    // Without an element the instance is not hung for drawing, but its items' masks are still
    // recorded below.
    if (element) {
      element->sibling = cameraElement->child;
      cameraElement->child = element;
    }
    for (uint32_t i = 0; i < instance->batchCount; i++) {
      PBATCH* item = instance->batches[i];
      const uint32_t flags = item->material ? item->material->flags : 0;
      // The lowest flag bit is required. A non-zero passFlags also needs one bit in common: 6
      // accepts material flags 3 but not 9.
      if (element && (flags & 1) && (processor->passFlags == 0 || (flags & processor->passFlags))) {
        if (HX_CONTEXT_ELEMENT* e = hx_contextElementTake(item)) {
          e->sibling = element->child;
          element->child = e;
        }
      }
      if (processor->maskUpdate) item->cameraMask |= both;
    }
  }
}
