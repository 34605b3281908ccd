/*
 * Keeps the game world's scene slots and draws them through the callbacks that
 * HX_worldContextSetType installs. A slot goes from taken, to holding its model, to loaded:
 * loadScene makes these steps in one call, while an asynchronous load returns between them and is
 * carried on by the two completion callbacks, which come back in through HX_worldContextCommand.
 * Rendering sorts each camera's items into buckets from the scratch storage in g_world, with
 * g_mask telling the sort which items the camera takes. That storage and the set g_live exist from
 * the creation of the first live context to the destruction of the last.
 */
#include "render/world/worldcontext.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "render/core/pool.h"
#include "render/draw/batchdraw.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modifier.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/resources/stream.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/stdcontext.h"
#include "render/world/octree.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"

namespace {

// Records of each kind the shared storage starts with: the 50000 bytes the
// buckets (12 bytes) and links (8 bytes) were first carved from.
constexpr uint32_t kWorldRecords = 2500;

HxStdType g_world;
// The camera-mask bits of the camera being sorted; 0 for a camera without a
// slot, whose items are all drawn.
uint32_t g_mask;

// Does not check the context's type, so it suits the callbacks below, which are installed on world
// contexts; other callers need HX_worldContextData, which checks first.
HX_WORLD_DATA* dataOf(HX_CONTEXT* c) { return c ? static_cast<HX_WORLD_DATA*>(c->typeData) : nullptr; }

bool scenePath(const char* name, char* out) {
  char file[FILE_PATH_SIZE];
  // snprintf answers the length without the terminator, so a result equal to the buffer size
  // already means a cut name, and a cut name could point to another file.
  if (std::snprintf(file, sizeof file, "%s.smd", name) >= static_cast<int>(sizeof file)) return false;
  return FILE_expandPath(file, out) != 0;
}

// A null model adds nothing, and empty object entries are skipped; removeModel walks the same way,
// so the two undo each other.
void addModel(HX_CONTEXT* c, HX_MODEL* model) {
  for (uint32_t i = 0; model && i < model->objectCount; i++)
    if (model->objects[i]) SET_add(&c->objects, model->objects[i]);
}
void removeModel(HX_CONTEXT* c, HX_MODEL* model) {
  for (uint32_t i = 0; model && i < model->objectCount; i++)
    if (model->objects[i]) SET_remove(&c->objects, model->objects[i]);
}

// Finds any taken slot, one whose load is still pending included, ignoring case. Pause, cancel and
// the duplicate check rely on seeing pending slots.
int32_t firstByName(HX_WORLD_DATA* d, const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < HXW_SCENES; ++i)
    if (d->scenes[i].used && strcasecmp(d->scenes[i].name, name) == 0) return i;
  return -1;
}
// Wants a processor as well as the name, because showScene dereferences it without a test. A slot
// still loading, or one whose octree could not be created, is therefore not found.
int32_t lastLoadedByName(HX_WORLD_DATA* d, const char* name) {
  if (!name) return -1;
  for (int32_t i = HXW_SCENES - 1; i >= 0; --i)
    if (d->scenes[i].used && d->scenes[i].processor && strcasecmp(d->scenes[i].name, name) == 0) return i;
  return -1;
}
// The first free slot for a new load, or -1 when all are taken or the name
// is in a slot already.
int32_t freeSlotFor(HX_WORLD_DATA* d, const char* name) {
  // The length test keeps the strcpy in takeSlot within the name field: of 255 characters one is
  // the terminator, so 254 is the longest name accepted.
  if (!name || std::strlen(name) >= HXW_NAME_SIZE || firstByName(d, name) >= 0) return -1;
  for (int32_t i = 0; i < HXW_SCENES; ++i)
    if (!d->scenes[i].used) return i;
  return -1;
}

// Expects an index and name that freeSlotFor has accepted; neither is checked again here.
void takeSlot(HX_WORLD_DATA* d, int32_t i, const char* name) {
  HX_WORLD_SCENE& s = d->scenes[i];
  std::memset(&s, 0, sizeof s);
  std::strcpy(s.name, name);
  s.used = 1;
  // The memset leaves 0 here, which dropSlot would take for a real load id, since it tests for 0
  // or more.
  s.loadId = -1;
  d->sceneCount++;
}

// Holds and adds the model file's lights.
void addLights(HX_CONTEXT* c, HX_WORLD_SCENE& s) {
  const uint32_t count = DB_getHxdLightCount(s.name);
  if (!count) return;
  s.lights = static_cast<HX_LIGHT**>(HX_alloc("Scene lights", count * sizeof(HX_LIGHT*), MEM_ZERO_FILL));
  if (!s.lights) return;
  // Set after the array is known to exist, so that the loops over lightCount do not run on a null
  // array when the allocation fails.
  s.lightCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    HX_LIGHT* l = DB_getLight(s.name, static_cast<int32_t>(i));
    s.lights[i] = l;
    if (l) SET_add(&c->lights, l);
  }
}

// The model, its surfaces and its octree into the context, from the scene
// file at the expanded path; the lights; loaded.
void finishLoad(HX_CONTEXT* c, HX_WORLD_DATA* d, HX_WORLD_SCENE& s, const char* path) {
  hx_decalBuildSurface(&d->lists, s.model);
  // The model's objects are in the context before the octree loads, and unloadSlot goes the other
  // way: the octree first, then whatever objects are left.
  addModel(c, s.model);
  HX_PROCESSOR* p = hx_octreeCreate();
  if (p) {
    SET_add(&c->processors, p);
    p->load(p, c, const_cast<char*>(path), 0);
  }
  // May be null when no octree could be created. The slot still counts as loaded and its model and
  // lights stay in the context, but it cannot be shown or hidden.
  s.processor = p;
  addLights(c, s);
  s.loaded = 1;
}

// Frees the slot and everything it holds.
void unloadSlot(HX_CONTEXT* c, HX_WORLD_DATA* d, int32_t i) {
  HX_WORLD_SCENE& s = d->scenes[i];
  if (s.processor) {
    // Taken out of the context before it is freed, so that the set holds no dangling processor;
    // the final loop of HX_worldContextDestroy would otherwise free it a second time.
    SET_remove(&c->processors, s.processor);
    hx_octreeFree(s.processor);
  }
  if (s.model) {
    hx_decalFreeSurface(&d->lists, s.model);
    // The objects the octree did not take go too.
    removeModel(c, s.model);
  }
  for (uint32_t k = 0; k < s.lightCount; ++k) {
    HX_LIGHT* l = s.lights[k];
    if (!l) continue;
    // Cleared before the release: if that frees the light, lightFreed finds no entry left for it
    // here.
    s.lights[k] = nullptr;
    SET_remove(&c->lights, l);
    DB_releaseLight(l);
  }
  if (s.lights) MEM_free(s.lights);
  // The model goes after the decal surface and the objects, because both of those steps still read
  // it.
  if (s.model) DB_releaseModel(s.model);
  std::memset(&s, 0, sizeof s);
  s.loadId = -1;
  if (d->sceneCount) d->sceneCount--;
}

// A light freed elsewhere leaves the slots and the shadow light.
void lightFreed(HX_LIGHT* light, void* user) {
  HX_WORLD_DATA* d = dataOf(static_cast<HX_CONTEXT*>(user));
  if (!d) return;
  // Entries are set to null and not closed up, so lightCount stays as it was and each loop over a
  // slot's lights has to skip nulls.
  for (HX_WORLD_SCENE& s : d->scenes)
    for (uint32_t k = 0; k < s.lightCount; ++k)
      if (s.lights[k] == light) s.lights[k] = nullptr;
  if (d->lights.shadowLight == light) d->lights.shadowLight = nullptr;
}

void loadScene(HX_CONTEXT* c, HX_WORLD_DATA* d, const char* name) {
  const int32_t i = freeSlotFor(d, name);
  char path[FILE_PATH_SIZE];
  // Slot and path are checked before the database is asked, and the slot is taken after the load
  // succeeds, so a refused or failed load leaves nothing to undo.
  if (i < 0 || !scenePath(name, path)) return;
  if (!DB_loadHxd(name, 1)) return;
  takeSlot(d, i, name);
  d->scenes[i].model = DB_getModel(name);
  finishLoad(c, d, d->scenes[i], path);
}

// The model is in: stream the scene file (or, when it cannot be streamed,
// go on without it so that the slot does not wait for ever).
void modelReady(HX_CONTEXT* c, HX_WORLD_DATA* d, int32_t i) {
  HX_WORLD_SCENE& s = d->scenes[i];
  s.model = DB_getModel(s.name);
  char path[FILE_PATH_SIZE];
  if (!scenePath(s.name, path)) path[0] = 0;
  // When the stream starts, the slot stays with a model but not loaded, and sceneStreamed finishes
  // it later. That pair of values is also how pauseScene and dropSlot recognise this stage.
  if (!path[0] || !HX_streamStart(path, hx_worldSceneStreamed, c)) finishLoad(c, d, s, path);
}

void loadSceneAsync(HX_CONTEXT* c, HX_WORLD_DATA* d, const char* name) {
  const int32_t i = freeSlotFor(d, name);
  if (i < 0) return;
  // Unlike loadScene, this takes the slot before the load starts, so that the name is reserved
  // while the load is pending; a load that does not start gives the slot back through unloadSlot.
  takeSlot(d, i, name);
  // A model file already loaded starts no load and calls nothing back.
  if (DB_findHxd(name)) {
    modelReady(c, d, i);
    return;
  }
  int32_t id = -1;
  if (!DB_loadHxdAsync(name, 1, &id, hx_worldHxdLoaded, c)) {
    unloadSlot(c, d, i);
    return;
  }
  d->scenes[i].loadId = id;
}

void showScene(HX_WORLD_DATA* d, const char* name, bool show) {
  const int32_t i = lastLoadedByName(d, name);
  if (i < 0) return;
  HX_WORLD_SCENE& s = d->scenes[i];
  // More than a shortcut: a second hide would overwrite rememberedOn with the state left by
  // HX_lightOff, and the next show would no longer know which lights had been on.
  if (s.processor->enabled == (show ? 1 : 0)) return;
  s.processor->enabled = show ? 1 : 0;
  if (show)
    hx_decalBuildSurface(&d->lists, s.model);
  else
    hx_decalFreeSurface(&d->lists, s.model);
  for (uint32_t k = 0; k < s.lightCount; ++k) {
    HX_LIGHT* l = s.lights[k];
    if (!l) continue;
    if (show) {
      // A light that was already off when the scene was hidden stays off. With one light at 1 and
      // one at 0 before the hide, the show turns on just the first.
      if (l->rememberedOn == 1) HX_lightOn(l);
    } else {
      l->rememberedOn = l->on;
      HX_lightOff(l);
    }
  }
}

void pauseScene(HX_WORLD_DATA* d, const char* name, bool pause) {
  const int32_t i = firstByName(d, name);
  if (i < 0) return;
  const HX_WORLD_SCENE& s = d->scenes[i];
  // The stage picks what is paused: without a model it is the model file's load, by its id; with a
  // model but not loaded it is the streaming, whose calls take no scene name. A loaded scene has
  // nothing to pause.
  if (!s.model) {
    pause ? DB_hxdAsyncPause(s.loadId) : DB_hxdAsyncResume(s.loadId);
  } else if (!s.loaded) {
    pause ? hx_streamSuspend() : hx_streamResume();
  }
}

// Stops the slot's pending load, if any, and frees the slot.
void dropSlot(HX_CONTEXT* c, HX_WORLD_DATA* d, int32_t i) {
  HX_WORLD_SCENE& s = d->scenes[i];
  if (!s.model && s.loadId >= 0) {
    DB_hxdAsyncUnload(s.loadId);
  } else if (s.model && !s.loaded) {
    char path[FILE_PATH_SIZE];
    // The data and the stream's entry are removed here when the cancel succeeds. Otherwise they
    // are left to hx_worldSceneStreamed, which frees them even if the slot or the context is gone
    // by then.
    if (scenePath(s.name, path) && HX_streamCancel(path)) {
      if (void* data = hx_streamData(path)) MEM_free(data);
      hx_streamRemove(path);
    }
  }
  unloadSlot(c, d, i);
}

void cancelScene(HX_CONTEXT* c, HX_WORLD_DATA* d, const char* name) {
  const int32_t i = firstByName(d, name);
  if (i >= 0) dropSlot(c, d, i);
}

// The live world contexts: a completion that comes after its context was
// destroyed (a read in flight cannot be withdrawn) finds it gone.
PointerSet g_live;

// The count is tested first because g_live is destroyed with the last context and may not be
// searched after that. The pointer is looked up without being dereferenced, as it may be stale.
bool isLive(HX_CONTEXT* c) { return g_world.live > 0 && c && SET_contains(&g_live, c); }

void sceneStreamed(HX_CONTEXT* c, HX_WORLD_DATA* d, const char* path) {
  if (!path) return;
  for (int32_t i = 0; i < HXW_SCENES; ++i) {
    HX_WORLD_SCENE& s = d->scenes[i];
    char mine[FILE_PATH_SIZE];
    // The completion carries a path and no slot, so the path of each waiting slot is built again
    // and compared. A slot that was dropped meanwhile does not match, and the completion then
    // changes nothing.
    if (!s.used || !s.model || s.loaded || !scenePath(s.name, mine) || strcasecmp(mine, path) != 0) continue;
    finishLoad(c, d, s, path);
    return;
  }
}

// One shared bit is enough: with g_mask 4, an item with mask 6 passes (6 & 4 is 4) and one with
// mask 3 does not (3 & 4 is 0).
bool inMask(uint32_t cameraMask) { return !g_mask || (cameraMask & g_mask); }

HX_MATERIAL* maskedMaterial(void* item) {
  auto* b = static_cast<PBATCH*>(item);
  return b && inMask(b->cameraMask) ? b->material : nullptr;
}

// One bucket: the texture stages off, then each pass of its material with
// the projection pushed out for the pass, each item with its object's world
// matrix (dynamic objects) or the identity, through the item's modifier.
void drawBucket(HxBucket* bucket) {
  for (uint32_t stage = 0; stage < 4; ++stage) hx_rsSetStageOp(stage, -1);
  HX_MATERIAL* material = bucket->material;
  for (int32_t pass = 0; pass < material->passCount; ++pass) {
    hx_rsProjectionBias(pass);
    HX_MODIFIER* modifier = material->passes[pass].modifier;
    // A modifier with passBegin replaces the normal material set-up for the pass, so it has to set
    // whatever state the pass needs.
    if (modifier && modifier->passBegin)
      modifier->passBegin(modifier, material, pass);
    else
      hx_materialApplyPass(material, pass);
    for (HxItemLink* l = bucket->links; l; l = l->next) {
      auto* item = static_cast<PBATCH*>(l->item);
      const HX_OBJECT* object = item->object;
      // Set for each item, the identity included, because the matrix of a dynamic object would
      // otherwise carry over to the next static item.
      hx_rsSetWorld(object && (object->flags & HX_OBJECT_DYNAMIC) ? &object->link.world : &hx_rsIdentity);
      // Indexed by the material's pass, so an item's modifier array needs an entry, null allowed,
      // for every pass of its bucket's material.
      HX_MODIFIER* m = item->modifiers ? item->modifiers[pass] : nullptr;
      // Setup and draw are independent: a modifier with itemSetup alone still prepares the item,
      // which is then drawn by hx_drawItem.
      if (m && m->itemSetup) m->itemSetup(m, item);
      if (m && m->itemDraw)
        m->itemDraw(m, item, pass);
      else
        hx_drawItem(item, pass);
    }
  }
}

void eachLight(HX_CONTEXT* context, void (*fn)(HX_LIGHT*)) {
  // The next node is looked up from the current one after fn has run, so fn must not take its
  // light out of the set.
  for (SetNode* n = SET_next(&context->lights, nullptr); n; n = SET_next(&context->lights, n))
    fn(static_cast<HX_LIGHT*>(SET_nodeValue(n)));
}

}  // namespace

HX_WORLD_DATA* HX_worldContextData(HX_CONTEXT* context) {
  // The render callback serves as the type mark: under another callback typeData may have a
  // different layout, so it is not cast.
  return context && context->render == HX_worldContextRender ? dataOf(context) : nullptr;
}

int32_t HX_worldContextCreate(HX_CONTEXT* context) {
  if (g_world.live == 0) {
    hx_stdScratchReserve(&g_world.scratch, kWorldRecords);
    SET_init(&g_live);
  }
  SET_add(&g_live, context);
  auto* d = static_cast<HX_WORLD_DATA*>(HX_alloc("Standard context data header", sizeof(HX_WORLD_DATA), MEM_ZERO_FILL));
  if (!d) DEBUG_ABORT("[HX] Out of memory for a world context");
  // The zero fill is not enough for this field, since 0 would pass for a load id.
  for (HX_WORLD_SCENE& s : d->scenes) s.loadId = -1;
  context->typeData = d;
  hx_worldCreateData(context, &d->lights);
  // The decal lists start empty: the record was allocated zero-filled, and
  // clearing them again would touch every page of them.
  HX_lightAddFreeListener(lightFreed, context);
  SET_init(&context->processors);
  if (HX_PROCESSOR* tfc = HX_tfcCreate()) SET_add(&context->processors, tfc);
  return ++g_world.live;
}

void HX_worldContextGather(HX_CONTEXT* context) {
  HX_WORLD_DATA* d = dataOf(context);
  // The camera and projector steps run even for a context without world data; the light sets and
  // the decals need it.
  hx_stdGatherCameras(context);
  hx_procProjmap(context);
  if (d) {
    hx_worldRender(&d->lights);
    hx_procDecals(context, &d->lists);
  }
  DEBUG_flush();
}

void HX_worldContextRender(HX_CONTEXT* context) {
  HX_WORLD_DATA* d = dataOf(context);
  hx_rsResetAll();
  eachLight(context, hx_lightApply);
  HX_beginScene();
  for (HX_CONTEXT_ELEMENT* e = context->frameList; e; e = e->sibling) {
    auto* camera = static_cast<HX_CAMERA*>(e->item);
    // Has to be set before hx_stdSortCamera, whose callback maskedMaterial reads it and has no
    // other way to learn the camera.
    g_mask = hx_cameraMaskBits(camera, 3);
    if (HX_cameraApply(camera) != 1) continue;
    HxBucket* head = hx_stdSortCamera(&g_world.scratch, e, maskedMaterial);
    // Published just for the drawing of this camera and cleared after it, because the list lives
    // in scratch storage that the next sort uses again.
    if (d) d->buckets = head;
    HX_immFlushBegin(context, camera);
    hx_stdDrawBuckets(head, drawBucket);
    if (d) d->buckets = nullptr;
    eachLight(context, hx_lightRemove);
  }
  g_mask = 0;
  HX_cameraApply(nullptr);
  HX_immFlushAll(context, nullptr, 1, 0);
  HX_endScene();
}

void HX_worldContextDestroy(HX_CONTEXT* context) {
  HX_WORLD_DATA* d = dataOf(context);
  if (d) {
    for (int32_t i = 0; i < HXW_SCENES; ++i)
      if (d->scenes[i].used) dropSlot(context, d, i);
    HX_lightRemoveFreeListener(lightFreed, context);
    hx_worldFreeData(&d->lights);
    hx_worldFreeLists(&d->lists);
  }
  // Frees the processors still in the set, such as the one Create added; the octrees of the slots
  // have already left it. Each round removes the first entry, which is what ends the loop.
  while (SET_count(&context->processors)) {
    auto* p = static_cast<HX_PROCESSOR*>(SET_nodeValue(SET_next(&context->processors, nullptr)));
    if (p->free) p->free(p);
    SET_remove(&context->processors, p);
    MEM_free(p);
  }
  if (d) MEM_free(d);
  // From here on dataOf answers null, so a later command on this context returns without doing
  // anything.
  context->typeData = nullptr;
  SET_remove(&g_live, context);
  if (g_world.live > 0 && --g_world.live == 0) {
    hx_stdScratchFree(&g_world.scratch);
    SET_destroy(&g_live);
  }
}

void* HX_worldContextCommand(HX_CONTEXT* context, int32_t kind, void* data) {
  HX_WORLD_DATA* d = dataOf(context);
  if (!d) return nullptr;
  // Meaningful just for the kinds that take a scene name. For others the same argument is a
  // record, an object or a number, so name must not be read there.
  const char* name = static_cast<const char*>(data);
  switch (kind) {
    case HXW_LOAD_SCENE:
      loadScene(context, d, name);
      break;
    case HXW_UNLOAD_SCENE: {
      const int32_t i = firstByName(d, name);
      if (i >= 0) unloadSlot(context, d, i);
      break;
    }
    case HXW_SHOW_SCENE:
      showScene(d, name, true);
      break;
    case HXW_HIDE_SCENE:
      showScene(d, name, false);
      break;
    case HXW_QUERY_SCENE: {
      auto* q = static_cast<HX_WORLD_SCENE_QUERY*>(data);
      const int32_t i = q ? firstByName(d, q->name) : -1;
      // Written when a slot has the name, and 0 while its load is pending. For an unknown name the
      // field keeps the caller's value, so it should be set before the query.
      if (i >= 0) q->loaded = d->scenes[i].loaded;
      break;
    }
    case HXW_LOAD_SCENE_ASYNC:
      loadSceneAsync(context, d, name);
      break;
    case HXW_HXD_LOADED: {
      // The id itself travels in the pointer value; nothing is dereferenced. HXW_SET_DECAL_BUDGET
      // passes its number the same way.
      const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
      for (int32_t i = 0; i < HXW_SCENES; ++i)
        if (d->scenes[i].used && !d->scenes[i].model && d->scenes[i].loadId == id) {
          modelReady(context, d, i);
          break;
        }
      break;
    }
    case HXW_SCENE_STREAMED:
      sceneStreamed(context, d, name);
      break;
    case HXW_PAUSE_SCENE:
      pauseScene(d, name, true);
      break;
    case HXW_RESUME_SCENE:
      pauseScene(d, name, false);
      break;
    case HXW_CANCEL_SCENE:
      cancelScene(context, d, name);
      break;
    case HXW_CLEAR_LIGHTSETS:
      hx_worldClearLights(&d->lights);
      break;
    case HXW_SET_LIGHTSET:
    case HXW_REMOVE_LIGHTSET: {
      if (!data) break;
      HX_LIGHTSET_DESC copy;
      std::memcpy(&copy, data, sizeof copy);
      // The cast gives both branches the type void, which the conditional needs when just one of
      // the two functions answers a value.
      kind == HXW_SET_LIGHTSET ? (void)hx_worldAddLightSet(&d->lights, &copy)
                               : hx_worldRemoveLightSet(&d->lights, &copy);
      break;
    }
    case HXW_SET_SHADOW_LIGHT:
      // Null is passed on here, unlike in HXW_ADD_LIGHT_OBJECT below, which ignores it.
      hx_worldSetLightTarget(&d->lights, static_cast<HX_LIGHT*>(data));
      break;
    case HXW_ADD_LIGHT_OBJECT:
      if (data) hx_worldAddLightObject(&d->lights, static_cast<HX_MODEL*>(data));
      break;
    case HXW_REMOVE_LIGHT_OBJECT:
      hx_worldRemoveLightObject(&d->lights, static_cast<HX_MODEL*>(data));
      break;
    case HXW_SET_DECAL_BUDGET:
      hx_worldSetDecalBudget(&d->lists, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
      break;
    case HXW_CLEAR_DECALS:
      hx_worldClearDecals(&d->lists);
      break;
    case HXW_REMOVE_OWNER:
      hx_worldRemoveDecals(&d->lists, data);
      break;
    case HXW_LOCK_OWNER:
      hx_worldLockDecals(&d->lists, data);
      break;
    case HXW_UNLOCK_OWNER:
      hx_worldUnlockDecals(&d->lists, data);
      break;
    case HXW_ADD_DECAL:
      if (data) {
        HX_DECAL_DESC copy;
        std::memcpy(&copy, data, sizeof copy);
        hx_worldAddDecalRequest(&d->lists, &copy);
      }
      break;
    default:
      break;
  }
  return nullptr;
}

void HX_worldContextSetType() {
  HX_contextSetCreateFn(HX_worldContextCreate);
  HX_contextSetGatherFn(HX_worldContextGather);
  HX_contextSetRenderFn(HX_worldContextRender);
  // The one callback not defined here: the world type has no finish step of its own.
  HX_contextSetFinishFn(HX_contextFinish);
  HX_contextSetDestroyFn(HX_worldContextDestroy);
  HX_contextSetCommandFn(HX_worldContextCommand);
}

void hx_worldHxdLoaded(HxdCompletion record) {
  auto* c = static_cast<HX_CONTEXT*>(record.userData);
  // The context is checked before use, since it may have been destroyed while the load ran.
  if (isLive(c)) HX_worldContextCommand(c, HXW_HXD_LOADED, reinterpret_cast<void*>(static_cast<intptr_t>(record.loadId)));
}

void hx_worldSceneStreamed(const char* path, void* context) {
  // The octree reads the file itself: the streamed copy is not kept.
  char copy[FILE_PATH_SIZE];
  std::snprintf(copy, sizeof copy, "%s", path ? path : "");
  auto* c = static_cast<HX_CONTEXT*>(context);
  if (isLive(c)) HX_worldContextCommand(c, HXW_SCENE_STREAMED, copy);
  // Done whether or not the context is still live, so that the streamed data is not leaked. The
  // data is fetched before the entry is removed, because it is found through that entry's path.
  if (void* data = hx_streamData(copy)) MEM_free(data);
  hx_streamRemove(copy);
}
