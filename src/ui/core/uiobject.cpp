/*
 * Keeps the list of objects on each screen, their colours and state blends, and decides when a
 * removed temporary object is freed. A state change runs the callbacks and then starts
 * interpolators that write into the shown colour set, so ui_freeObject stops those blends before
 * the memory goes. The shared g_objects holds the priority base and a queue of removed objects.
 * Between ui_passBegin and ui_passEnd a removal only queues, and the outermost ui_passEnd frees
 * the queue, so a list walk inside the pass can still read the link of an object removed under it.
 */
#include "ui/core/uiobject.h"

#include <climits>
#include <cstring>

#include "render/scene/interp.h"
#include "shell/core/memory.h"
#include "shell/msg/timer.h"
#include "ui/core/uisystem.h"

namespace {

constexpr uint32_t kBlendMs = 200;
constexpr uint32_t kPulseMs = 1000;

struct UiObjectState {
  int32_t priorityBase;
  int32_t passDepth;        // frame-pass walks running
  UiObject* waitingFree;    // temporary objects removed during them, in order
  // Address of the last queued object's freeNext, or null while the queue is empty, so an append
  // needs no walk.
  UiObject** waitingEnd;
};

UiObjectState g_objects;

void stopBlends(UiObject* o) {
  // The blends were started on these corner addresses, so the same addresses name the ones to
  // stop.
  for (float* corner : o->colours[UI_COLOURS_SHOWN]) HX_interpStop(corner);
}

void setCorners(UiObject* o, int32_t set, int32_t corner, float r, float g, float b, float a) {
  const float rgba[4] = {r, g, b, a};
  for (int32_t c = 0; c < 4; ++c)
    if (corner == UI_CORNERS_ALL || corner == c) std::memcpy(o->colours[set][c], rgba, sizeof rgba);
}

// The state a colour call names: 3 is the current one; -1 when out of range.
int32_t stateOf(const UiObject* o, int32_t state) {
  // The value 3 is also the index of the shown set. It is caught here first, so a colour call
  // cannot address that set directly.
  if (state == UI_STATE_CURRENT) return o->state;
  return state >= 0 && state < UI_COLOURS_SHOWN ? state : -1;
}

void showColours(UiObject* o, int32_t state) {
  std::memcpy(o->colours[UI_COLOURS_SHOWN], o->colours[state], sizeof(UiCornerColours));
}

void stateCallback(UiObject* o, int32_t state, int32_t entering) {
  void (*fn)(void*, int32_t) = state == 0 ? o->onState0 : state == 1 ? o->onState1 : state == 2 ? o->onState2 : nullptr;
  if (fn) fn(o->data, entering);
}

}  // namespace

void ui_objectsClear() { g_objects = UiObjectState(); }

void ui_passBegin() { ++g_objects.passDepth; }
int32_t ui_passRunning() { return g_objects.passDepth > 0 ? 1 : 0; }

void ui_passEnd() {
  // With two passes nested, the first end brings the depth from 2 to 1 and returns; only the
  // second frees the queue.
  if (--g_objects.passDepth > 0) return;
  g_objects.passDepth = 0;
  // The depth is already 0 here, so a destroy function that removes another temporary object frees
  // it directly instead of queueing it.
  while (UiObject* o = g_objects.waitingFree) {
    g_objects.waitingFree = o->freeNext;
    ui_freeObject(o);
  }
  g_objects.waitingEnd = nullptr;
}

void ui_freeObject(UiObject* o) {
  stopBlends(o);
  // destroy runs while the data still exists, because it receives that record as its argument.
  if (o->destroy) o->destroy(o->data);
  if (o->data) MEM_free(o->data);
  MEM_free(o);
}

void ui_drawObjects(UiScreen* screen) {
  if (!screen) return;
  for (UiObject* o = screen->objects; o;) {
    // The link is read before the draw, which may remove this object and, outside a pass, free it.
    UiObject* next = o->next;
    // An object removed by an earlier draw has lost its owner.
    if (o->owner == screen && o->visible && o->draw) o->draw(o->data);
    o = next;
  }
}

UiObject* UI_createObject(UiObjectId id) {
  auto* o = static_cast<UiObject*>(MEM_alloc(sizeof(UiObject), MEM_ZERO_FILL));
  if (!o) return nullptr;
  o->id = id;
  o->depthTest = 1;
  o->priority = UI_DEFAULT_PRIORITY;
  return o;
}

void UI_addObject(UiScreen* screen, UiObject* object, int32_t temporary) {
  if (!screen || !object) return;
  object->next = nullptr;
  // Walking the links instead of the objects makes an empty list and an append at the tail the
  // same case.
  UiObject** at = &screen->objects;
  while (*at) at = &(*at)->next;
  *at = object;
  object->owner = screen;
  object->temporary = temporary;
}

void UI_removeObject(UiScreen* screen, UiObject* object) {
  if (!screen || !object) return;
  bool found = false;
  for (UiObject** at = &screen->objects; *at; at = &(*at)->next)
    if (*at == object) {
      *at = object->next;  // the object keeps its link: a walk past it goes on
      found = true;
      break;
    }
  // An object not on this screen is left alone, so removing a queued object a second time does not
  // queue it twice.
  if (!found) return;
  object->owner = nullptr;
  if (!object->temporary) return;
  if (g_objects.passDepth > 0) {
    stopBlends(object);
    object->freeNext = nullptr;
    *(g_objects.waitingEnd ? g_objects.waitingEnd : &g_objects.waitingFree) = object;
    g_objects.waitingEnd = &object->freeNext;
    return;
  }
  ui_freeObject(object);
}

UiObject* UI_findObject(UiObjectId id, UiScreen* screen) {
  if (!screen) return nullptr;
  for (UiObject* o = screen->objects; o; o = o->next)
    if (o->id == id) return o;
  return nullptr;
}

void UI_showObject(UiObject* object) {
  if (!object) return;
  // The flag is set before the callback, so a show function that reads it sees the new value.
  object->visible = 1;
  if (object->show) object->show(object->data);
}

void UI_hideObject(UiObject* object) {
  if (!object) return;
  object->visible = 0;
  if (object->hide) object->hide(object->data);
}

void UI_setObjectVisible(UiObject* object, int32_t visible) {
  if (visible)
    UI_showObject(object);
  else
    UI_hideObject(object);
}

int32_t UI_isObjectVisible(const UiObject* object) { return object ? object->visible : 0; }

void UI_showScreenObjects(UiScreen* screen) {
  if (!screen) return;
  for (UiObject* o = screen->objects; o; o = o->next) UI_showObject(o);
}

void UI_hideScreenObjects(UiScreen* screen) {
  if (!screen) return;
  for (UiObject* o = screen->objects; o; o = o->next) UI_hideObject(o);
}

void UI_setObjectState(UiObject* object, int32_t state) {
  if (!object || state == object->state || state < 0 || state >= UI_COLOURS_SHOWN) return;
  // Both callbacks run before the state field changes, so an object inspected from inside them
  // still has its old state.
  stateCallback(object, object->state, 0);
  stateCallback(object, state, 1);
  object->state = state;
  // All four corners share one start time and stay in step: from 5000, a normal blend ends at 5200
  // and the first pulse at 6000.
  const uint32_t now = TIME_getMs();
  const bool pulse = state == UI_STATE_HIGHLIGHTED;
  for (int32_t c = 0; c < 4; ++c)
    HX_interpStart(object->colours[UI_COLOURS_SHOWN][c], HX_INTERP_FLOAT4, HX_INTERP_CLOCK_SYSTEM, now,
                   now + (pulse ? kPulseMs : kBlendMs), pulse ? -1 : 1, nullptr, object->colours[state][c],
                   pulse ? ui_pulseCurve() : nullptr);
}

void UI_resetObjectState(UiObject* object) {
  if (!object) return;
  // An object already in state 0 gets no callbacks, but the lines below still end a blend that is
  // on its way back to it.
  if (object->state != UI_STATE_NORMAL) {
    stateCallback(object, object->state, 0);
    stateCallback(object, UI_STATE_NORMAL, 1);
    object->state = UI_STATE_NORMAL;
  }
  // The blends stop before the copy, otherwise a running one would write over the restored
  // colours.
  stopBlends(object);
  showColours(object, UI_STATE_NORMAL);
}

void UI_setObjectPos(UiObject* object, float x, float y) {
  if (!object) return;
  object->x = x;
  object->y = y;
}

void UI_getObjectPos(const UiObject* object, float* x, float* y) {
  if (!object) return;
  if (x) *x = object->x;
  if (y) *y = object->y;
}

void UI_setObjectColour(UiObject* object, float r, float g, float b, float a, int32_t state, int32_t corner) {
  const int32_t s = object ? stateOf(object, state) : -1;
  if (s < 0) return;
  setCorners(object, s, corner, r, g, b, a);
  if (s == object->state) showColours(object, s);
}

void UI_setObjectBaseColour(UiObject* object, float r, float g, float b, float a, int32_t state, int32_t corner) {
  const int32_t s = object ? stateOf(object, state) : -1;
  if (s < 0) return;
  setCorners(object, s, corner, r, g, b, a);
  if (s == UI_STATE_NORMAL && object->state == UI_STATE_NORMAL) showColours(object, s);
}

void UI_setObjectDepthTest(UiObject* object, int32_t flag) {
  if (object) object->depthTest = flag;
}

void UI_setObjectPriority(UiObject* object, int32_t priority) {
  // The sum stays in the integer range.
  const int64_t sum = static_cast<int64_t>(priority) + g_objects.priorityBase;
  if (object) object->priority = static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
}

// Only later UI_setObjectPriority calls take the base in; stored priorities, including the default
// 200, stay as they are.
void UI_setPriorityBase(int32_t base) { g_objects.priorityBase = base; }
