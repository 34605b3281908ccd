/*
 * Builds and draws frames for two context types through one set of routines, told apart by the fx
 * argument and the type record. Gather lists the cameras and lets the processors hang items under
 * them; render then sorts each camera's items into material buckets and draws them. The buckets
 * lie in scratch storage shared through the type, so one camera's buckets must be drawn, and the
 * materials' bucket pointers cleared, before the next sort. Create comes first, since render works
 * on the data it hangs on the context.
 */
#include "render/scene/stdcontext.h"

#include <cstring>

#include "render/core/pool.h"
#include "render/draw/batchdraw.h"
#include "render/draw/bloom.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modifier.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/world/decals.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

HxStdType hx_fxType, hx_plainType;

namespace {

// Records of each kind a type's storage starts with: the FX type's 5000 and
// the plain type's 10000 bytes held buckets of 12 and links of 8 bytes.
constexpr uint32_t kFxRecords = 250;
constexpr uint32_t kPlainRecords = 500;
constexpr char kFxTextureName[] = "9565-L8P8X-GK";

HX_MATERIAL* itemMaterial(void* item) { return item ? static_cast<PBATCH*>(item)->material : nullptr; }

// A modifier's pass and item callbacks, each answering whether the modifier
// took the step (an empty slot leaves it to the default).
bool modifierPassBegin(HX_MODIFIER* m, HX_MATERIAL* material, int32_t pass) {
  if (!m->passBegin) return false;
  m->passBegin(m, material, pass);
  return true;
}
void modifierItemSetup(HX_MODIFIER* m, PBATCH* item) {
  if (m->itemSetup) m->itemSetup(m, item);
}
bool modifierItemDraw(HX_MODIFIER* m, PBATCH* item, int32_t pass) {
  if (!m->itemDraw) return false;
  m->itemDraw(m, item, pass);
  return true;
}

}  // namespace

// Passes are the outer loop, so the material state is set once per pass and the whole bucket is
// drawn with it; two passes over three items make six draws.
void hx_stdDrawBucket(HxBucket* bucket) {
  HX_MATERIAL* material = bucket->material;
  for (int32_t pass = 0; pass < material->passCount; pass++) {
    HX_MODIFIER* modifier = material->passes[pass].modifier;
    if (!modifier || !modifierPassBegin(modifier, material, pass)) hx_materialApplyPass(material, pass);
    for (HxItemLink* l = bucket->links; l; l = l->next) {
      auto* item = static_cast<PBATCH*>(l->item);
      const HX_OBJECT* object = item->object;
      hx_rsSetWorld((object->flags & HX_OBJECT_DYNAMIC) ? &object->link.world : &hx_rsIdentity);
      HX_MODIFIER* itemModifier = item->modifiers ? item->modifiers[pass] : nullptr;
      // Setup runs even when the modifier has no draw callback and hx_drawItem does the drawing.
      if (itemModifier) modifierItemSetup(itemModifier, item);
      if (!itemModifier || !modifierItemDraw(itemModifier, item, pass)) hx_drawItem(item, pass);
    }
  }
}

namespace {

void eachLight(HX_CONTEXT* context, void (*fn)(HX_LIGHT*)) {
  for (SetNode* n = SET_next(&context->lights, nullptr); n; n = SET_next(&context->lights, n))
    fn(static_cast<HX_LIGHT*>(SET_nodeValue(n)));
}

// Answers the type's new live count, so the first context gives 1. Storage is reserved only when
// no other context of the type lives; later ones share it.
int32_t create(HX_CONTEXT* context, HxStdType* type, uint32_t records, int32_t fx) {
  if (type->live == 0) hx_stdScratchReserve(&type->scratch, records);
  auto* std = static_cast<HX_STDCONTEXT*>(HX_alloc("Standard context data header", sizeof(HX_STDCONTEXT), 1));
  std::memset(std, 0, sizeof *std);
  context->typeData = std;
  SET_init(&context->processors);
  if (HX_PROCESSOR* tfc = HX_tfcCreate()) HX_contextAddProcessor(tfc);
  if (fx) {
    std->desc = HX_SURFACE_DESC{HX_SURF_COLOUR | HX_SURF_RENDERTARGET, 128, 128, PF_GFX_FMT_A8R8G8B8, 0};
    HX_SURFACE* shown = HX_surfaceCreate(&std->desc);
    std->texture = HX_textureFromSurface(kFxTextureName, shown);
    HX_surfaceRelease(shown);
    // A second surface of the same description: gather copies the frame into this one, then sets
    // it on the texture.
    std->surface = HX_surfaceCreate(&std->desc);
  }
  return ++type->live;
}

void gather(HX_CONTEXT* context, int32_t fx) {
  auto* std = static_cast<HX_STDCONTEXT*>(context->typeData);
  if (fx && std && std->surface && std->texture) {
    HX_copyFrame(std->surface);
    hx_textureSetSurface(std->texture, std->surface);
  }
  hx_stdGatherCameras(context);
  if (fx) hx_procProjmap(context);
  DEBUG_flush();
}

void render(HX_CONTEXT* context, HxStdType* type, int32_t fx) {
  auto* std = static_cast<HX_STDCONTEXT*>(context->typeData);
  hx_rsResetAll();
  // The lights are applied once and removed after each camera: only the first
  // camera drawn has them.
  eachLight(context, hx_lightApply);
  HX_beginScene();
  for (HX_CONTEXT_ELEMENT* e = context->frameList; e; e = e->sibling) {
    auto* camera = static_cast<HX_CAMERA*>(e->item);
    // A camera that does not apply is skipped before the lights are removed, so the next one that
    // does apply still has them.
    if (HX_cameraApply(camera) != 1) continue;
    // A null list, from no drawable items or no memory, still goes through hx_stdDrawBuckets,
    // which then flushes the full key range of immediate batches.
    std->buckets = hx_stdSortCamera(&type->scratch, e, itemMaterial);
    HX_immFlushBegin(context, camera);
    hx_stdDrawBuckets(std->buckets, hx_stdDrawBucket);
    std->buckets = nullptr;
    eachLight(context, hx_lightRemove);
  }
  HX_cameraApply(nullptr);
  HX_immFlushAll(context, nullptr, 1, 0);
  if (fx) HX_bloomApply();
  HX_endScene();
}

void destroy(HX_CONTEXT* context, HxStdType* type, int32_t fx) {
  auto* std = static_cast<HX_STDCONTEXT*>(context->typeData);
  if (std && fx) {
    if (std->surface) HX_surfaceRelease(std->surface);
    if (std->texture) HX_textureDestroy(std->texture);
  }
  // Takes the first node each round because SET_remove changes the set. The processor's own free
  // callback runs while its record is still allocated; MEM_free comes last.
  while (SET_count(&context->processors)) {
    auto* p = static_cast<HX_PROCESSOR*>(SET_nodeValue(SET_next(&context->processors, nullptr)));
    if (p->free) p->free(p);
    SET_remove(&context->processors, p);
    MEM_free(p);
  }
  if (std) {
    std->buckets = nullptr;
    MEM_free(std);
  }
  context->typeData = nullptr;
  // The last context of the type gives the shared storage back; with two alive, the first destroy
  // leaves it for the other.
  if (--type->live == 0) hx_stdScratchFree(&type->scratch);
}

// Counts items without a material too, so the result is an upper bound for both links and buckets.
uint32_t countItems(const HX_CONTEXT_ELEMENT* cameraElement) {
  uint32_t n = 0;
  for (const HX_CONTEXT_ELEMENT* o = cameraElement->child; o; o = o->sibling)
    for (const HX_CONTEXT_ELEMENT* i = o->child; i; i = i->sibling) n++;
  return n;
}

}  // namespace

void hx_stdGatherCameras(HX_CONTEXT* context) {
  for (SetNode* n = SET_next(&context->cameras, nullptr); n; n = SET_next(&context->cameras, n)) {
    HX_CONTEXT_ELEMENT* e = hx_contextElementTake(SET_nodeValue(n));
    // Without an element, this camera and those not yet reached stay out of the frame list.
    if (!e) break;
    // Pushed on the front, so the cameras are updated and rendered in the reverse of the set's
    // order.
    e->sibling = context->frameList;
    context->frameList = e;
  }
  for (HX_CONTEXT_ELEMENT* e = context->frameList; e; e = e->sibling) {
    HX_cameraUpdateFrustum(static_cast<HX_CAMERA*>(e->item));
    for (SetNode* n = SET_next(&context->processors, nullptr); n; n = SET_next(&context->processors, n)) {
      auto* p = static_cast<HX_PROCESSOR*>(SET_nodeValue(n));
      p->maskUpdate = 1;
      if (p->loaded && p->enabled && p->camera) p->camera(p, context, e);
    }
  }
}

int32_t hx_stdScratchReserve(HxScratch* s, uint32_t items) {
  if (s->buckets && items <= s->capacity) return 1;
  // Doubles from the present capacity: 250 records and 1100 items go through 500 and 1000 to 2000.
  // With no capacity yet it takes the item count, at least 1. Must be worked out before
  // hx_stdScratchFree zeroes the record.
  uint32_t capacity = s->capacity ? s->capacity : (items ? items : 1);
  while (capacity < items) capacity *= 2;
  // Old records are dropped, not copied, so no bucket may be in use here; hx_stdSortCamera calls
  // this before it carves any.
  hx_stdScratchFree(s);
  s->buckets = static_cast<HxBucket*>(HX_alloc("Standard context mem pool", capacity * sizeof(HxBucket), 1));
  s->links = static_cast<HxItemLink*>(HX_alloc("Standard context mem pool", capacity * sizeof(HxItemLink), 1));
  if (!s->buckets || !s->links) {
    hx_stdScratchFree(s);
    return 0;
  }
  s->capacity = capacity;
  return 1;
}

void hx_stdScratchFree(HxScratch* s) {
  if (s->buckets) MEM_free(s->buckets);
  if (s->links) MEM_free(s->links);
  std::memset(s, 0, sizeof *s);
}

HxBucket* hx_stdSortCamera(HxScratch* s, HX_CONTEXT_ELEMENT* cameraElement, HxItemMaterialFn materialOf) {
  s->bucketsUsed = s->linksUsed = 0;
  if (!hx_stdScratchReserve(s, countItems(cameraElement))) return nullptr;
  HxBucket* head = nullptr;
  for (HX_CONTEXT_ELEMENT* o = cameraElement->child; o; o = o->sibling) {
    for (HX_CONTEXT_ELEMENT* i = o->child; i; i = i->sibling) {
      HX_MATERIAL* m = materialOf(i->item);
      if (!m) continue;
      // The pointer on the material finds its open bucket without a search. One left over from an
      // earlier sort would send items into reused storage.
      auto* b = static_cast<HxBucket*>(m->bucket);
      if (!b) {
        b = &s->buckets[s->bucketsUsed++];
        b->material = m;
        b->links = nullptr;
        // Stops at the first key not below the new one: with buckets 5 and 10, a new 10 gives 5,
        // new 10, old 10.
        HxBucket** at = &head;
        while (*at && (*at)->material->sortKey < m->sortKey) at = &(*at)->next;
        b->next = *at;
        *at = b;
        m->bucket = b;
      }
      // hx_tfcCamera pushes instances and items on the front, and this push reverses them again,
      // so its items of one material are drawn in set and batch order.
      HxItemLink* l = &s->links[s->linksUsed++];
      l->item = i->item;
      l->next = b->links;
      b->links = l;
    }
  }
  return head;
}

void hx_stdDrawBuckets(HxBucket* head, HxBucketDrawFn draw) {
  int32_t previous = INT32_MIN;
  for (HxBucket* b = head; b; b = b->next) {
    // Keys 0, 0, 5 flush from INT32_MIN to 0, draw two buckets, flush 0 to 5, draw the third, then
    // flush 5 to INT32_MAX; the repeated key causes no second flush.
    if (b->material->sortKey != previous) {
      HX_immFlushRange(previous, b->material->sortKey);
      previous = b->material->sortKey;
    }
    draw(b);
    b->material->bucket = nullptr;
  }
  HX_immFlushRange(previous, INT32_MAX);
}

int32_t HX_fxContextCreate(HX_CONTEXT* context) { return create(context, &hx_fxType, kFxRecords, 1); }
void HX_fxContextGather(HX_CONTEXT* context) { gather(context, 1); }
void HX_fxContextRender(HX_CONTEXT* context) { render(context, &hx_fxType, 1); }
void HX_fxContextDestroy(HX_CONTEXT* context) { destroy(context, &hx_fxType, 1); }
int32_t HX_plainContextCreate(HX_CONTEXT* context) { return create(context, &hx_plainType, kPlainRecords, 0); }
void HX_plainContextGather(HX_CONTEXT* context) { gather(context, 0); }
void HX_plainContextRender(HX_CONTEXT* context) { render(context, &hx_plainType, 0); }
void HX_plainContextDestroy(HX_CONTEXT* context) { destroy(context, &hx_plainType, 0); }

namespace {
void* emptyCommand(HX_CONTEXT*, int32_t, void*) { return nullptr; }
}  // namespace

void HX_fxContextSetType() {
  HX_contextSetCreateFn(HX_fxContextCreate);
  HX_contextSetGatherFn(HX_fxContextGather);
  HX_contextSetRenderFn(HX_fxContextRender);
  HX_contextSetFinishFn(HX_contextFinish);
  HX_contextSetDestroyFn(HX_fxContextDestroy);
  HX_contextSetCommandFn(emptyCommand);
}

void HX_plainContextSetType() {
  HX_contextSetCreateFn(HX_plainContextCreate);
  HX_contextSetGatherFn(HX_plainContextGather);
  HX_contextSetRenderFn(HX_plainContextRender);
  HX_contextSetFinishFn(HX_contextFinish);
  HX_contextSetDestroyFn(HX_plainContextDestroy);
  HX_contextSetCommandFn(emptyCommand);
}

HX_TEXTURE* HX_fxGetTexture() {
  HX_CONTEXT* c = HX_contextGetCurrent();
  // The render callback identifies the type, since a plain context's typeData has the same struct.
  if (!c || c->render != HX_fxContextRender || !c->typeData) return nullptr;
  return static_cast<HX_STDCONTEXT*>(c->typeData)->texture;
}
