/*
 * Keeps the list of render contexts, the current one that most calls act on, and the element pool
 * that the contexts share. Each frame HX_contextRenderAll opens the pool again through
 * HX_frameBegin, then runs the callbacks of each active context; elements taken with
 * hx_contextElementTake hang in a tree under the context's frameList until HX_contextFinish gives
 * them back. HX_contextInit has to run before anything else, since it clears this state and
 * allocates the pool.
 */
#include "render/scene/context.h"

#include <cstring>
#include <strings.h>

#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/draw/present.h"
#include "render/resources/light.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

struct ContextModule {
  // Counts up from 0, so a destroyed context's id is not given to a later one.
  int32_t nextId;
  HX_CONTEXT* head;
  HX_CONTEXT* tail;
  HX_CONTEXT* current;
  HX_CONTEXT_ELEMENT* pool;
  HX_CONTEXT_ELEMENT* freeList;  // elements given back, the last first
  // Doubly linked, so an element can be given back from the middle without a search.
  HX_CONTEXT_ELEMENT* usedList;
  uint32_t unused;  // elements from here on were never handed out
  // Counts the given-back elements and the part of the pool never handed out together.
  uint32_t freeCount;
  int32_t exhausted;  // the pool ran empty this frame
  uint32_t overflow;  // elements refused this frame
};
ContextModule g_ctx;

HX_CONTEXT* findById(int32_t id) {
  for (HX_CONTEXT* c = g_ctx.head; c; c = c->next)
    if (c->id == id) return c;
  return nullptr;
}

// Takes the first node afresh each time, because the removal invalidates the one just read. Only
// the membership ends; the items themselves are not freed.
void emptySet(PointerSet* set) {
  while (SET_count(set)) SET_remove(set, SET_nodeValue(SET_next(set, nullptr)));
  SET_destroy(set);
}

void returnTree(HX_CONTEXT_ELEMENT* e) {
  while (e) {
    // Read before the return below, which clears the links. Siblings are handled by the loop and
    // children by recursion, so the call depth follows the levels of the tree and not its width.
    HX_CONTEXT_ELEMENT* sibling = e->sibling;
    returnTree(e->child);
    hx_contextElementReturn(e);
    e = sibling;
  }
}

// A freed light leaves every context's light set.
void lightFreed(HX_LIGHT* light, void*) {
  for (HX_CONTEXT* c = g_ctx.head; c; c = c->next) SET_remove(&c->lights, light);
}

}  // namespace

void HX_contextInit() {
  std::memset(&g_ctx, 0, sizeof g_ctx);
  g_ctx.pool = static_cast<HX_CONTEXT_ELEMENT*>(
      HX_alloc("Context list elements", HX_CONTEXT_ELEMENTS * sizeof(HX_CONTEXT_ELEMENT), 1));
  // Without a pool contexts can still be created, but each request for an element is refused and
  // counted.
  if (!g_ctx.pool) return;
  // Elements are handed out from the given-back list, else in pool order; a
  // taken element has every field set. So the pool (hundreds of kilobytes)
  // is neither cleared nor linked up front, and its pages stay untouched
  // until the scene needs them.
  g_ctx.freeCount = HX_CONTEXT_ELEMENTS;
  HX_lightAddFreeListener(lightFreed, nullptr);
}

void HX_contextShutdown() {
  // HX_contextDestroy works on the current context and moves the head on, which ends this loop.
  // The pool is freed afterwards, so a destroy callback still finds the elements in place.
  while (g_ctx.head) {
    g_ctx.current = g_ctx.head;
    HX_contextDestroy();
  }
  if (g_ctx.pool) MEM_free(g_ctx.pool);
  HX_lightRemoveFreeListener(lightFreed, nullptr);
  std::memset(&g_ctx, 0, sizeof g_ctx);
}

int32_t HX_contextCreate(const char* name) {
  auto* c = static_cast<HX_CONTEXT*>(HX_alloc("CONTEXT", sizeof(HX_CONTEXT), 1));
  if (!c) return -1;
  std::memset(c, 0, sizeof *c);
  c->id = g_ctx.nextId++;
  c->name = name;
  c->active = 1;
  SET_init(&c->lights);
  SET_init(&c->processors);
  SET_init(&c->cameras);
  SET_init(&c->objects);
  // Appended at the tail, which makes creation order the drawing order.
  if (g_ctx.tail)
    g_ctx.tail->next = c;
  else
    g_ctx.head = c;
  g_ctx.tail = c;
  return c->id;
}

int32_t HX_contextSelect(int32_t id) {
  // An unknown id leaves no context current, so later add, remove and set calls do nothing until a
  // selection succeeds.
  g_ctx.current = findById(id);
  return g_ctx.current ? 1 : 0;
}

int32_t HX_contextSelectByName(const char* name) {
  g_ctx.current = nullptr;
  // With equal names the context created first wins. A null name matches nothing and also leaves
  // none current.
  for (HX_CONTEXT* c = g_ctx.head; c; c = c->next)
    if (name && c->name && strcasecmp(c->name, name) == 0) {
      g_ctx.current = c;
      break;
    }
  return g_ctx.current ? 1 : 0;
}

int32_t HX_contextGetCurrentId() { return g_ctx.current ? g_ctx.current->id : -1; }
HX_CONTEXT* HX_contextGetCurrent() { return g_ctx.current; }

void HX_contextDestroy() {
  HX_CONTEXT* c = g_ctx.current;
  if (!c) return;
  HX_CONTEXT* prev = nullptr;
  // The list is singly linked, so the predecessor has to be searched for; it stays null for the
  // head.
  for (HX_CONTEXT* p = g_ctx.head; p && p != c; p = p->next) prev = p;
  if (prev)
    prev->next = c->next;
  else
    g_ctx.head = c->next;
  if (g_ctx.tail == c) g_ctx.tail = prev;
  // The callback runs with the context already out of the list but still current and with its sets
  // filled, so it can still reach the cameras and objects.
  if (c->destroy) c->destroy(c);
  emptySet(&c->objects);
  emptySet(&c->cameras);
  emptySet(&c->processors);
  emptySet(&c->lights);
  MEM_free(c);
  // The memory is gone, so nothing may stay selected; callers have to select again.
  g_ctx.current = nullptr;
}

void HX_contextSetCreateFn(HxContextCreateFn fn) {
  if (g_ctx.current) g_ctx.current->create = fn;
}
void HX_contextSetGatherFn(HxContextFn fn) {
  if (g_ctx.current) g_ctx.current->gather = fn;
}
void HX_contextSetRenderFn(HxContextFn fn) {
  if (g_ctx.current) g_ctx.current->render = fn;
}
void HX_contextSetFinishFn(HxContextFn fn) {
  if (g_ctx.current) g_ctx.current->finish = fn;
}
void HX_contextSetDestroyFn(HxContextFn fn) {
  if (g_ctx.current) g_ctx.current->destroy = fn;
}
void HX_contextSetCommandFn(HxContextCommandFn fn) {
  if (g_ctx.current) g_ctx.current->command = fn;
}

void HX_contextAddProcessor(HX_PROCESSOR* processor) {
  if (g_ctx.current) SET_add(&g_ctx.current->processors, processor);
}
void HX_contextAddCamera(HX_CAMERA* camera) {
  if (g_ctx.current) SET_add(&g_ctx.current->cameras, camera);
}
void HX_contextRemoveCamera(HX_CAMERA* camera) {
  if (g_ctx.current) SET_remove(&g_ctx.current->cameras, camera);
}
void HX_contextAddLight(HX_LIGHT* light) {
  if (g_ctx.current) SET_add(&g_ctx.current->lights, light);
}
void HX_contextRemoveLight(HX_LIGHT* light) {
  if (g_ctx.current) SET_remove(&g_ctx.current->lights, light);
}
void HX_contextRemoveObject(HX_OBJECT* object) {
  if (g_ctx.current) SET_remove(&g_ctx.current->objects, object);
}

void HX_contextAddModel(HX_MODEL* model) {
  if (!g_ctx.current || !model) return;
  // Empty entries in the model's object table are skipped, here and in the removal.
  for (uint32_t i = 0; i < model->objectCount; i++)
    if (model->objects[i]) SET_add(&g_ctx.current->objects, model->objects[i]);
}

void HX_contextRemoveModel(HX_MODEL* model) {
  if (!g_ctx.current || !model) return;
  for (uint32_t i = 0; i < model->objectCount; i++)
    if (model->objects[i]) SET_remove(&g_ctx.current->objects, model->objects[i]);
}

int32_t HX_contextHasModel(HX_MODEL* model) {
  if (!g_ctx.current) return 0;
  PointerSet* set = &g_ctx.current->objects;
  // One object of the model is enough, so a model removed only in part still counts as present.
  for (SetNode* n = SET_next(set, nullptr); n; n = SET_next(set, n))
    if (static_cast<HX_OBJECT*>(SET_nodeValue(n))->model == model) return 1;
  return 0;
}

void* HX_contextCommand(int32_t kind, void* data) {
  HX_CONTEXT* c = g_ctx.current;
  if (!c || !c->command) return nullptr;
  return c->command(c, kind, data);
}

void HX_contextCreateAll() {
  // Kept as an id and not as a pointer: should a callback destroy that context, the lookup at the
  // end finds nothing instead of freed memory.
  const int32_t remembered = HX_contextGetCurrentId();
  for (HX_CONTEXT* c = g_ctx.head; c; c = c->next) {
    // Made current so that the callback can fill its own context with the add and set calls. It
    // must not destroy that context, which is used again right after.
    HX_contextSelect(c->id);
    if (c->create && !c->created) {
      c->create(c);
      // Set whatever the callback answers, so a later call runs only for contexts added since.
      c->created = 1;
    }
  }
  if (remembered < 0)
    g_ctx.current = nullptr;
  else
    HX_contextSelect(remembered);
}

void HX_frameBegin() {
  // Presenting comes first, before the frame targets are chosen anew. The flag is cleared for good
  // here, so the next frame begin presents what this frame draws.
  if (!hx_nothingToPresent) HX_present();
  hx_nothingToPresent = 0;
  // A scene outgrows the frame's element pool as a whole, not through one file.
  if (g_ctx.overflow)
    DEBUG_developerNotice("[HX] Context element pool empty: %u items were not drawn\n", g_ctx.overflow);
  g_ctx.overflow = 0;
  // Opens the pool again; until this line even elements returned during the frame are not handed
  // out.
  g_ctx.exhausted = 0;
  HX_deviceCheck();
  hx_frameTargetsBegin();
}

void HX_contextRenderAll() {
  HX_frameBegin();
  for (HX_CONTEXT* c = g_ctx.head; c; c = c->next) {
    if (!c->active) continue;
    // A missing callback is skipped. The context has to outlive all three calls, because its next
    // link is read afterwards.
    if (c->gather) c->gather(c);
    if (c->render) c->render(c);
    if (c->finish) c->finish(c);
  }
}

void HX_contextFinish(HX_CONTEXT* context) {
  // Gives back the cameras, instances and draw items of the frame. Elements left out would stay in
  // use and shrink the pool for later frames.
  returnTree(context->frameList);
  context->frameList = nullptr;
}

HX_CONTEXT_ELEMENT* hx_contextElementTake(void* item) {
  HX_CONTEXT_ELEMENT* e = g_ctx.freeList;
  // Given-back elements go first, and the untouched part of the pool is opened only when there are
  // none. With all 8192 in use the next call sets `exhausted`, answers null and counts 1; each
  // further call in that frame adds 1. Callers must expect null.
  if (!e && g_ctx.pool && g_ctx.unused < HX_CONTEXT_ELEMENTS && !g_ctx.exhausted) {
    e = &g_ctx.pool[g_ctx.unused++];
  } else if (e && !g_ctx.exhausted) {
    g_ctx.freeList = e->next;
    if (g_ctx.freeList) g_ctx.freeList->prev = nullptr;
  } else {
    g_ctx.exhausted = 1;
    g_ctx.overflow++;
    return nullptr;
  }
  g_ctx.freeCount--;
  e->prev = nullptr;
  e->next = g_ctx.usedList;
  if (g_ctx.usedList) g_ctx.usedList->prev = e;
  g_ctx.usedList = e;
  e->item = item;
  e->child = e->sibling = nullptr;
  e->spare = 0;
  return e;
}

void hx_contextElementReturn(HX_CONTEXT_ELEMENT* e) {
  // The element must be on the used list: returning it twice would tangle both lists. Without a
  // predecessor it is the head. Its children are not followed; returnTree does that.
  if (e->prev)
    e->prev->next = e->next;
  else
    g_ctx.usedList = e->next;
  if (e->next) e->next->prev = e->prev;
  e->item = nullptr;
  e->child = e->sibling = nullptr;
  e->spare = 0;
  e->prev = nullptr;
  // Pushed at the front, so the element given back last is the next one taken.
  e->next = g_ctx.freeList;
  if (g_ctx.freeList) g_ctx.freeList->prev = e;
  g_ctx.freeList = e;
  g_ctx.freeCount++;
}

uint32_t hx_contextElementsFree() { return g_ctx.freeCount; }
uint32_t hx_contextElementOverflow() { return g_ctx.overflow; }
