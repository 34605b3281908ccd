/*
 * Keeps a world's decal lists and prepares projector lights for the passes that receive them.
 * Batches of models are entered as surfaces, requests wait in a queue, and hx_procDecals turns
 * requests into decals through hx_decalBuild, then ages, fades, textures and arms the decals. A
 * byte budget covers all decal geometry: hx_worldDecalMakeRoom removes old decals to stay within
 * it. The lists must be zeroed by hx_worldInitLists before any other call. Separately,
 * hx_procProjmap treats each lit projector as a camera, gathers what it sees through the context's
 * processors and sends a message to the modifiers on those batches.
 */
#include "render/world/decals.h"

#include <cmath>
#include <cstring>

#include "render/core/frameclock.h"
#include "render/core/pool.h"
#include "render/device/options.h"
#include "render/draw/batchdraw.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modifier.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

// Alpha lost per millisecond of game time at a fadeRate of 1: a 16 ms step takes away about 0.96,
// so slow fades need a rate well below 1.
constexpr float kFadeStep = 0.06024096f;

// Summing these sizes gives the offset of the next element in a vertex. A type beyond the table
// counts as 0 and leaves the offset where it was.
uint32_t elementSize(uint32_t type) {
  static const uint32_t kSizes[13] = {4, 8, 12, 16, 1, 2, 3, 4, 0, 2, 4, 6, 8};
  return type < 13 ? kSizes[type] : 0;
}

// The index buffer is required because the decal builder reaches every triangle through it.
bool takesDecals(const PBATCH* b) {
  return b && b->type != HX_PRIMITIVETYPE_BILLBOARD && b->type != 0 && !(b->flags & 1u) && b->indices;
}

// Clearing the entry also resets inUse, which is what makes the slot free again. An empty slot
// passes through unharmed, as its access is null.
void freeSurface(HX_DECAL_SURFACE* s) {
  if (s->access) MEM_free(s->access);
  std::memset(s, 0, sizeof *s);
}

// Scanning up to the old highest is enough, since no used slot lies above it. The result is 0 for
// an empty table too, so loops over the surfaces must still check inUse.
void recomputeHighest(HX_WORLD_LISTS* lists) {
  uint32_t highest = 0;
  for (uint32_t i = 0; i <= lists->highest && i < HX_DECAL_SURFACES; ++i)
    if (lists->surfaces[i].inUse) highest = i;
  lists->highest = highest;
}

void removeRequest(HX_WORLD_LISTS* lists, uint32_t i) {
  std::memmove(&lists->requests[i], &lists->requests[i + 1], (lists->requestCount - i - 1) * sizeof(HX_DECAL_REQUEST));
  lists->requestCount--;
}

// Rewrites the colour of every vertex of the decal's batch.
void recolour(HX_DECAL* d) {
  if (!d->geometry) return;
  const uint32_t n = HX_immGetVertexCount(d->geometry);
  HX_immReopen(d->geometry, 0);
  for (uint32_t i = 0; i < n; ++i) HX_immColour(1.0f, 1.0f, 1.0f, d->alpha);
  HX_immClose();
}

}  // namespace

// The budget becomes 0 as well, so no decal with geometry fits until hx_worldSetDecalBudget is
// called.
void hx_worldInitLists(HX_WORLD_LISTS* lists) { std::memset(lists, 0, sizeof *lists); }

void hx_worldFreeLists(HX_WORLD_LISTS* lists) {
  hx_worldClearDecals(lists);
  for (HX_DECAL_SURFACE& s : lists->surfaces) freeSurface(&s);
  lists->highest = 0;
}

// Lowering the budget removes nothing at once; the next hx_worldDecalMakeRoom brings the total
// down.
void hx_worldSetDecalBudget(HX_WORLD_LISTS* lists, uint32_t bytes) { lists->budget = bytes; }

// Answers 0 when the queue is full. The description is copied, but its frame arrays are only
// pointed to, so they must outlive the request and the decal built from it.
int hx_worldAddDecalRequest(HX_WORLD_LISTS* lists, const HX_DECAL_DESC* desc) {
  if (lists->requestCount >= HX_DECAL_REQUESTS) return 0;
  HX_DECAL_REQUEST& r = lists->requests[lists->requestCount++];
  r.desc = *desc;
  r.lock = 0;
  return 1;
}

// i must be below decalCount. Later decals move down one place, so pointers into the array and
// indices above i no longer match after the call.
void hx_worldRemoveDecal(HX_WORLD_LISTS* lists, uint32_t i) {
  HX_DECAL& d = lists->decals[i];
  if (d.geometry) HX_immFree(d.geometry);
  // Held at 0 instead of wrapping to a huge value, which would leave no room for any decal.
  lists->used -= d.bytes <= lists->used ? d.bytes : lists->used;
  std::memmove(&lists->decals[i], &lists->decals[i + 1], (lists->decalCount - i - 1) * sizeof(HX_DECAL));
  lists->decalCount--;
}

// Removes from the end so that no decals have to be moved. Locked decals and requests go too.
int hx_worldClearDecals(HX_WORLD_LISTS* lists) {
  while (lists->decalCount) hx_worldRemoveDecal(lists, lists->decalCount - 1);
  lists->requestCount = 0;
  return 0;
}

void hx_worldRemoveDecals(HX_WORLD_LISTS* lists, void* owner) {
  // The index stays put after a removal because the next decal has moved into the place.
  for (uint32_t i = 0; i < lists->decalCount;)
    if (lists->decals[i].owner == owner)
      hx_worldRemoveDecal(lists, i);
    else
      ++i;
  for (uint32_t i = 0; i < lists->requestCount;)
    if (lists->requests[i].desc.owner == owner)
      removeRequest(lists, i);
    else
      ++i;
}

namespace {
// A locked decal is neither armed nor aged by hx_procDecals nor picked by hx_worldDecalMakeRoom,
// and a locked request is not built. Only present entries are marked: a request added later starts
// unlocked.
void setLock(HX_WORLD_LISTS* lists, void* owner, int32_t lock) {
  for (uint32_t i = 0; i < lists->decalCount; ++i)
    if (lists->decals[i].owner == owner) lists->decals[i].lock = lock;
  for (uint32_t i = 0; i < lists->requestCount; ++i)
    if (lists->requests[i].desc.owner == owner) lists->requests[i].lock = lock;
}
}  // namespace

void hx_worldLockDecals(HX_WORLD_LISTS* lists, void* owner) { setLock(lists, owner, 1); }
void hx_worldUnlockDecals(HX_WORLD_LISTS* lists, void* owner) { setLock(lists, owner, 0); }

// Enters each suitable batch of the model with the place of its positions and normals. Nothing
// checks for batches already entered, so a second call for the same model would give each of them
// two entries and clip their triangles twice.
void hx_decalBuildSurface(HX_WORLD_LISTS* lists, HX_MODEL* model) {
  if (!model) return;
  for (uint32_t o = 0; o < model->objectCount; ++o) {
    HX_OBJECT* object = model->objects[o];
    if (!object) continue;
    for (uint32_t b = 0; b < object->batchCount; ++b) {
      PBATCH* batch = object->batches[b];
      if (!takesDecals(batch)) continue;
      HX_DECAL_POSNORMAL pn{};
      bool havePosition = false;
      for (uint32_t s = 0; s < batch->streamCount; ++s) {
        const HX_STREAMDATA& st = batch->streams[s];
        uint32_t offset = 0;
        for (uint32_t e = 0; e < st.elementCount; ++e) {
          const HX_VELEMENT& el = st.elements[e];
          if (el.usage == 0 && !havePosition) {
            // The first position element found in any stream wins. The normal fields are carried
            // over, as a normal may have been met earlier.
            pn = HX_DECAL_POSNORMAL{st.buffer, pn.normalBuffer, offset, st.vertexSize, pn.normalOffset, pn.normalStride};
            havePosition = true;
          } else if (el.usage == 1) {
            pn.normalBuffer = st.buffer;
            pn.normalOffset = offset;
            pn.normalStride = st.vertexSize;
          }
          // Elements are taken as packed in order: after a 12-byte position the next one starts at
          // 12. The sum begins again at 0 for each stream.
          offset += elementSize(el.type);
        }
      }
      // A batch without positions in a buffer cannot take decals.
      if (!havePosition || !pn.positionBuffer || pn.positionStride < pn.positionOffset + 12) continue;
      if (!pn.normalBuffer || pn.normalStride < pn.normalOffset + 12) {
        pn.normalBuffer = pn.positionBuffer;
        pn.normalOffset = pn.positionOffset;
        pn.normalStride = pn.positionStride;
      }
      uint32_t slot = 0;
      while (slot < HX_DECAL_SURFACES && lists->surfaces[slot].inUse) slot++;
      // With the table full the remaining batches take no decals, while those already entered
      // stay.
      if (slot == HX_DECAL_SURFACES) return;
      auto* access = static_cast<HX_DECAL_POSNORMAL*>(HX_alloc("Decal segment posnormal", sizeof pn, 0));
      if (!access) return;
      *access = pn;
      HX_DECAL_SURFACE& s = lists->surfaces[slot];
      // The planes stay zero until hx_decalRefreshPlanes fills them, which hx_procDecals does
      // before it builds.
      std::memset(&s, 0, sizeof s);
      s.batch = batch;
      s.inUse = 1;
      s.access = access;
      if (slot > lists->highest) lists->highest = slot;
    }
  }
}

// Must run while the model's batches and objects still exist, because entries are matched by
// following batch to object to model.
void hx_decalFreeSurface(HX_WORLD_LISTS* lists, HX_MODEL* model) {
  if (!model) return;
  for (uint32_t i = 0; i <= lists->highest && i < HX_DECAL_SURFACES; ++i) {
    HX_DECAL_SURFACE& s = lists->surfaces[i];
    if (s.inUse && s.batch && s.batch->object && s.batch->object->model == model) freeSurface(&s);
  }
  recomputeHighest(lists);
}

// Removes started, unlocked decals until bytes more fit. With budget 1000, used 900 and bytes 300,
// used must fall to 700 or below. Answers 0 when no candidate is left; decals removed by then stay
// removed.
int hx_worldDecalMakeRoom(HX_WORLD_LISTS* lists, uint32_t bytes) {
  // Added in 64 bits so that a large request cannot wrap round and seem to fit.
  while (static_cast<uint64_t>(lists->used) + bytes > lists->budget) {
    int32_t victim = -1;
    for (uint32_t i = 0; i < lists->decalCount; ++i) {
      const HX_DECAL& d = lists->decals[i];
      if (!d.started || d.lock) continue;
      // The shortest life goes first, and of equal ones the earliest in the list.
      if (victim < 0 || d.life < lists->decals[victim].life) victim = static_cast<int32_t>(i);
    }
    if (victim < 0) return 0;
    hx_worldRemoveDecal(lists, static_cast<uint32_t>(victim));
  }
  return 1;
}

// Picks the texture for t milliseconds after the decal appeared: the in frames, the plain texture
// during the hold, then the out frames, the last of which stays for good.
HX_TEXTURE* hx_decalTexture(const HX_DECAL* d, uint32_t t) {
  // A phase shorter in milliseconds than its frame count shows its last
  // frame instead of dividing by a frame length of 0.
  if (t < d->inDuration && d->inCount) {
    const uint32_t length = d->inDuration / d->inCount;
    uint32_t i = length ? t / length : d->inCount - 1;
    // The division rounds down, so the last milliseconds can run past the end: 1000 ms over 3
    // frames gives a length of 333, and t = 999 yields 3, held at 2.
    if (i > d->inCount - 1) i = d->inCount - 1;
    return d->inFrames ? d->inFrames[i] : d->texture;
  }
  if (static_cast<uint64_t>(t) < static_cast<uint64_t>(d->inDuration) + d->hold) return d->texture;
  if (d->outCount) {
    const uint32_t length = d->outDuration / d->outCount;
    // Cannot go below 0, since the test above has let through only times at or after the end of
    // the hold.
    const uint32_t into = t - d->hold - d->inDuration;
    uint32_t i = length ? into / length : d->outCount - 1;
    if (i > d->outCount - 1) i = d->outCount - 1;
    return d->outFrames ? d->outFrames[i] : d->texture;
  }
  return d->texture;
}

void hx_procDecals(HX_CONTEXT*, HX_WORLD_LISTS* lists) {
  if (!HX_getDecalsEnabled()) return;
  // All decal times are compared with the game clock, so requests must state start and deadline on
  // it as well.
  const uint32_t now = HX_FRAMECLOCK.clocks[HX_CLOCK_GAME].ms;
  if (lists->requestCount) {
    hx_decalRefreshPlanes(lists);
    bool due = false;
    for (uint32_t i = 0; i < lists->requestCount; ++i) due = due || lists->requests[i].desc.deadline <= now;
    if (due) {
      for (uint32_t i = 0; i < lists->requestCount; ++i) {
        const HX_DECAL_REQUEST& r = lists->requests[i];
        // The request moving into a built one's place waits for the next frame.
        if (!r.lock && r.desc.deadline < now) hx_decalBuild(lists, i, now);
      }
    } else {
      // With nothing due, one unlocked request is built ahead of its time per call, which spreads
      // the cost. The decal then waits unstarted until its appear time.
      for (uint32_t i = 0; i < lists->requestCount; ++i)
        if (!lists->requests[i].lock) {
          hx_decalBuild(lists, i, now);
          break;
        }
    }
  }
  // The index advances only when the decal stays, since a removal moves the next one into its
  // place.
  for (uint32_t i = 0; i < lists->decalCount;) {
    HX_DECAL& d = lists->decals[i];
    if (d.lock) {
      ++i;
      continue;
    }
    if (!d.started) {
      if (d.appear > now) {
        ++i;
        continue;
      }
      d.started = 1;
      d.alpha = 1.0f;
    }
    // Fading starts once life is over: a decal that appeared at 1000 with life 5000 first loses
    // alpha when the clock reads more than 6000. The sum is 64-bit, so a very long life does not
    // wrap.
    if (static_cast<uint64_t>(d.appear) + d.life < now) {
      // Checked before the fade step, so a decal whose alpha reaches 0 is removed on the next
      // call, not on this one.
      if (d.alpha <= 0.0f) {
        hx_worldRemoveDecal(lists, i);
        continue;
      }
      // Before the first full call there is no earlier time to subtract, and the step would be the
      // whole clock value.
      if (lists->havePrevious) {
        d.alpha -= static_cast<float>(now - lists->previous) * kFadeStep * d.fadeRate;
        if (d.alpha < 0.0f) d.alpha = 0.0f;
        recolour(&d);
      }
    }
    if (d.geometry) {
      d.geometry->state.stages[0].texture = hx_decalTexture(&d, now - d.appear);
      HX_immArm(d.geometry);
    }
    if (d.callback) {
      HxDecalCallback callback = d.callback;
      // Cleared before the call so that each decal reports at most once. The pointer handed over
      // leads into the decal array and is good only until a removal shifts it.
      d.callback = nullptr;
      callback(&d);
    }
    ++i;
  }
  lists->previous = now;
  lists->havePrevious = 1;
}

namespace {

// Sends the message to every receiver pass of the items produced under the
// element, and returns the produced elements to the pool.
void tellReceivers(HX_CONTEXT_ELEMENT* element, uint32_t mask, int32_t code, HX_LIGHT* light) {
  for (HX_CONTEXT_ELEMENT* oe = element->child; oe;) {
    // The sibling is read before the element goes back to the pool, as it may not be used after
    // that. The batch loop does the same.
    HX_CONTEXT_ELEMENT* nextObject = oe->sibling;
    auto* object = static_cast<HX_OBJECT*>(oe->item);
    for (HX_CONTEXT_ELEMENT* be = oe->child; be;) {
      HX_CONTEXT_ELEMENT* nextBatch = be->sibling;
      auto* item = static_cast<PBATCH*>(be->item);
      // Both the object and the batch must share a mask bit with a camera of this frame; otherwise
      // their passes are not told, but the elements are still returned.
      if (object && (object->cameraMask & mask) && item && item->material && (item->cameraMask & mask)) {
        for (int32_t p = 0; p < item->material->passCount; ++p) {
          HX_MODIFIER* m = item->material->passes[p].modifier;
          if (m && m->message) m->message(m, item, code, reinterpret_cast<uintptr_t>(light));
        }
      }
      hx_contextElementReturn(be);
      be = nextBatch;
    }
    hx_contextElementReturn(oe);
    oe = nextObject;
  }
  element->child = nullptr;
}

// Renders the light's material into its surface: one screen-space strip per
// pass.
void renderProjectorMap(HX_LIGHT* light) {
  HX_MATERIAL* material = light->projectorMaterial;
  hx_rsResetAll();
  HX_beginScene();
  hx_rsSetRenderTarget(light->projectorSurface);
  hx_rsSetViewport(nullptr);
  HX_clear(0, 0, 0, 0, 1, 0);
  // The strip's corners are given directly in screen space from -1 to 1, so no camera may move
  // them.
  hx_rsForceView(&hx_rsIdentity);
  static const float kPos[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  static const float kUv[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
  for (int32_t p = 0; p < material->passCount; ++p) {
    hx_materialPassToState(material, p);
    // Set after the pass state, which could otherwise bring its own cull mode back.
    HX_stateSetCullMode(0);
    const uint32_t sets = static_cast<uint32_t>(material->passes[p].stageCount);
    if (!HX_immBegin(HX_IMM_TRISTRIP, 1, 4, sets, nullptr, 512, 0, 0, __FILE__, __LINE__)) continue;
    for (int v = 0; v < 4; ++v) {
      HX_immColour(1.0f, 1.0f, 1.0f, 1.0f);
      for (uint32_t s = 0; s < sets; ++s) HX_immTexCoord(s, kUv[v][0], kUv[v][1]);
      HX_immVertex2D(kPos[v][0], kPos[v][1]);
    }
    HX_immDrawBatch(nullptr);
  }
  HX_endScene();
}

}  // namespace

void hx_procProjmap(HX_CONTEXT* context) {
  if (!context) return;
  // Gathers the mask bits of every camera in the frame, so that receivers no camera shows get no
  // message.
  uint32_t mask = 0;
  for (HX_CONTEXT_ELEMENT* e = context->frameList; e; e = e->sibling)
    mask |= hx_cameraMaskBits(static_cast<const HX_CAMERA*>(e->item), 3);
  // All three receiver modifiers must exist, or the call ends before anything is taken from the
  // pool.
  HX_MODIFIER* receivers[3] = {HX_modifierFind("PROJRCVR_0_D3D"), HX_modifierFind("PROJRCVR_1_D3D"),
                               HX_modifierFind("PROJRCVR_2_D3D")};
  for (HX_MODIFIER* m : receivers)
    if (!m) return;
  HX_CONTEXT_ELEMENT* element = hx_contextElementTake(nullptr);
  if (!element) return;
  // Sent once, ahead of all lights and with no batch, so that the modifiers can tell a new frame
  // from a further light.
  for (HX_MODIFIER* m : receivers)
    if (m->message) m->message(m, nullptr, HX_MODMSG_NEW_FRAME, 0);
  const HX_CAMERA* view = context->frameList ? static_cast<const HX_CAMERA*>(context->frameList->item) : nullptr;
  for (SetNode* n = SET_next(&context->lights, nullptr); n; n = SET_next(&context->lights, n)) {
    auto* light = static_cast<HX_LIGHT*>(SET_nodeValue(n));
    if (!light->projector || !light->on) continue;
    // Lives only for this pass of the loop while element->item points at it, which is why item is
    // cleared before the element goes back to the pool.
    HX_CAMERA camera;
    std::memset(&camera, 0, sizeof camera);
    camera.slotBit = -1;
    camera.world = light->link.world;
    for (int k = 0; k < 3; ++k) camera.world.m[2][k] = -camera.world.m[2][k];
    camera.projection = light->projection;
    // A projector's projection mirrors x for the texture it casts; the
    // frustum that finds its receivers is built unmirrored.
    if (camera.projection.m[0][0] < 0) camera.projection.m[0][0] = -camera.projection.m[0][0];
    camera.clipNear = light->nearRange;
    camera.clipFar = light->farRange;
    camera.orthographic = light->type == HX_LIGHT_DIRECTIONAL;
    camera.halfExtent = 1;
    HX_cameraUpdateView(&camera);
    HX_cameraUpdateFrustum(&camera);
    HX_cameraUpdateFrustumCorners(&camera);
    element->item = &camera;
    // Without a camera in the frame, a light without a material overlaps nothing.
    const bool overlaps = view && HX_cameraFrustumsOverlap(view, &camera);
    // A light with a material continues even when out of view, so its map is still rendered and
    // its receivers are still told.
    if (!overlaps && !light->projectorMaterial) continue;
    if (light->projectorMaterial && light->projectorSurface) renderProjectorMap(light);
    const int32_t code = light->receiver ? HX_MODMSG_PROJECTOR_A : HX_MODMSG_PROJECTOR_S;
    for (SetNode* pn = SET_next(&context->processors, nullptr); pn; pn = SET_next(&context->processors, pn)) {
      auto* p = static_cast<HX_PROCESSOR*>(SET_nodeValue(pn));
      // Each processor starts with an empty list, and tellReceivers empties it again. If the
      // processor does not run, there is nothing to tell.
      element->child = nullptr;
      p->maskUpdate = 0;
      const bool ready = p->loaded && p->enabled && p->camera;
      // Passes of kind 0 serve scene projection and kind 1 object projection; a light may ask for
      // both, and each processor runs for at most one of them.
      if (light->sceneProjection && ready && p->passKind == 0) p->camera(p, context, element);
      if (light->objectProjection && ready && p->passKind == 1) p->camera(p, context, element);
      tellReceivers(element, mask, code, light);
    }
  }
  element->item = nullptr;
  hx_contextElementReturn(element);
}
