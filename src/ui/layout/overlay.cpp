#include "ui/layout/overlay.h"

#include <cstring>
#include <strings.h>

#include "shell/core/memory.h"
#include "shell/input/input.h"
#include "shell/msg/timer.h"
#include "ui/core/uiobject.h"
#include "ui/layout/layout.h"
#include "ui/objects/list.h"

namespace {

enum : int32_t { kConfirm = 0, kBack = 1, kSingle = 6 };

// One block, freed with its screen.
struct UiOverlay {
  UiOverlay* next;
  UiScreen* screen;
  char name[UI_SCREEN_NAME_SIZE];
  UiOverlayDesc* desc;
  uint32_t start;  // milliseconds of the system clock at its latest showing
  UiObject* menu;  // the list of kinds 3 and 4
  UiObject* items[2];
  // Shown by a screen during a frame pass: the input of that frame is the
  // one that asked for it, so it answers from the next pass on.
  int32_t openedInPass;
};

UiOverlaySlots& slots() { return *ui_overlaySlots(); }
UiOverlay* currentOverlay() { return static_cast<UiOverlay*>(slots().current); }

UiOverlay* findOverlay(const char* name) {
  if (!name) return nullptr;
  for (auto* o = static_cast<UiOverlay*>(slots().first); o; o = o->next)
    if (strcasecmp(o->name, name) == 0) return o;
  return nullptr;
}

bool isMenu(const UiOverlay* o) {
  return o && (o->desc->kind == UI_OVERLAY_MENU_FIRST || o->desc->kind == UI_OVERLAY_MENU_SECOND);
}

// A menu overlay starts on its first item (kind 3) or its second (kind 4),
// its highlight afresh: an overlay's objects stay as they were when it
// closed, so the item highlighted at an earlier showing would go on with the
// pulse begun then, at whatever point the time since has reached.
void resetMenu(UiOverlay* o) {
  if (!isMenu(o) || !o->menu) return;
  UI_setListValue(o->menu, o->desc->kind == UI_OVERLAY_MENU_SECOND ? 1 : 0);
  UI_restartListHighlight(o->menu);
}

void setCurrent(UiOverlay* o, UiResultFn function, int32_t modal) {
  UiOverlaySlots& s = slots();
  s.current = o;
  s.shown = o ? o->screen : nullptr;
  s.function = function;
  s.modal = modal;
  s.result = 0;
}

// The current overlay becomes the overlay being closed and the remembered
// one; nothing is current afterwards.
void closeCurrent() {
  UiOverlaySlots& s = slots();
  UiOverlay* old = currentOverlay();
  s.closing = old ? old->screen : nullptr;
  s.returnTo = old;
  s.returnFunction = s.function;
  s.returnModal = s.modal;
  setCurrent(nullptr, nullptr, 0);
}

// Shows a known overlay, unlocked and after the input update.
void showKnown(UiOverlay* o, UiResultFn function, int32_t modal) {
  UiOverlaySlots& s = slots();
  UiOverlay* old = currentOverlay();
  o->openedInPass = ui_passRunning();
  if (o == old) {
    o->start = TIME_getMs();
    if (o->screen->enter) o->screen->enter(o->screen);
    return;
  }
  s.closing = old ? old->screen : nullptr;
  s.returnTo = old ? old : o;
  s.returnFunction = s.function;
  s.returnModal = s.modal;
  setCurrent(o, function, modal);
  resetMenu(o);
  if (o->screen->enter) o->screen->enter(o->screen);
}

void clearPending() {
  UiOverlaySlots& s = slots();
  s.pending = nullptr;
  s.pendingFunction = nullptr;
  s.pendingModal = 0;
}

// Shows the request kept while locked; false when there is none.
bool showPending() {
  UiOverlaySlots& s = slots();
  auto* o = static_cast<UiOverlay*>(s.pending);
  if (!o) return false;
  UiResultFn function = s.pendingFunction;
  const int32_t modal = s.pendingModal;
  clearPending();
  showKnown(o, function, modal);
  return true;
}

void enterOverlay(UiScreen* screen) {
  if (auto* o = static_cast<UiOverlay*>(screen->overlay)) o->start = TIME_getMs();
}

void exitOverlay(UiScreen*) {}

// The answer of this frame's input by the overlay's kind, 0 for none.
int32_t answerOf(const UiOverlay* o) {
  switch (o->desc->kind) {
    case UI_OVERLAY_TIMED: {
      const int64_t lifetime = static_cast<int64_t>(o->desc->seconds) * 1000;
      return static_cast<int64_t>(TIME_getMs() - o->start) > lifetime ? 1 : 0;
    }
    case UI_OVERLAY_CONFIRM:
      return UI_menuInput(kConfirm) ? 1 : 0;
    case UI_OVERLAY_MENU_FIRST:
    case UI_OVERLAY_MENU_SECOND:
      // Without its two items there is no menu: confirm answers 1.
      if (!UI_menuInput(kConfirm)) return 0;
      return o->menu && UI_getListValue(o->menu) == 1 ? 2 : 1;
    case UI_OVERLAY_CONFIRM_CANCEL:
      if (UI_menuInput(kConfirm)) return 1;
      return UI_menuInput(kBack) ? 2 : 0;
    case UI_OVERLAY_SINGLE:
      return UI_menuInput(kSingle) ? 1 : 0;
    default:
      return 0;
  }
}

// The update of every overlay screen: an answer goes to the result function
// before the lock is released and the overlay closes.
void updateOverlay(UiScreen* screen, int32_t) {
  auto* o = static_cast<UiOverlay*>(screen->overlay);
  if (!o || o != currentOverlay()) return;
  if (o->openedInPass) {
    o->openedInPass = 0;
    return;
  }
  const int32_t result = answerOf(o);
  if (!result) return;
  UiOverlaySlots& s = slots();
  s.result = result;
  if (UiResultFn function = s.function) function(result);
  UI_unlockOverlays();
  if (o->desc->kind == UI_OVERLAY_SINGLE && o->desc->returnFlag)
    UI_closeOverlay();
  else
    UI_showOverlay(nullptr, nullptr, 0);
}

// Kinds 3 and 4: the horizontal list 'menu' over '0001' and '0002', no
// marker, highlighted in blue.
void makeMenu(UiOverlay* o) {
  o->items[0] = UI_findObject(UI_objectId("0001"), o->screen);
  o->items[1] = UI_findObject(UI_objectId("0002"), o->screen);
  if (!o->items[0] || !o->items[1]) return;
  UiObject* menu = UI_createObject(UI_objectId("menu"));
  if (!menu) return;
  if (!UI_createList(menu, nullptr, o->items, 2, 1)) {
    ui_freeObject(menu);
    return;
  }
  o->desc->itemCount = 2;
  o->desc->items = o->items;
  UI_addObject(o->screen, menu, 0);
  UI_setObjectColour(menu, 0.0f, 0.0f, 1.0f, 1.0f, UI_STATE_HIGHLIGHTED, UI_CORNERS_ALL);
  UI_setObjectState(menu, UI_STATE_HIGHLIGHTED);
  o->menu = menu;
  resetMenu(o);
}

}  // namespace

UiScreen* UI_registerOverlay(const char* name, UiOverlayDesc* desc) {
  if (!name || !desc) return nullptr;
  if (UiOverlay* known = findOverlay(name)) return known->screen;
  auto* o = static_cast<UiOverlay*>(MEM_alloc(sizeof(UiOverlay), MEM_ZERO_FILL));
  if (!o) return nullptr;
  std::strncpy(o->name, name, sizeof o->name - 1);
  o->desc = desc;
  UiScreen* screen = UI_registerScreen(name, enterOverlay, exitOverlay, updateOverlay);
  if (!screen) {
    MEM_free(o);
    return nullptr;
  }
  o->screen = screen;
  screen->overlay = o;
  UiOverlaySlots& s = slots();
  UiOverlay** at = reinterpret_cast<UiOverlay**>(&s.first);
  while (*at) at = &(*at)->next;
  *at = o;
  UI_loadLayout(screen, desc->layout, 0);
  if (isMenu(o)) makeMenu(o);
  return screen;
}

UiScreen* UI_findOverlay(const char* name) {
  UiOverlay* o = findOverlay(name);
  return o ? o->screen : nullptr;
}

void UI_showOverlay(const char* name, UiResultFn function, int32_t modal) {
  UiOverlaySlots& s = slots();
  UiOverlay* o = findOverlay(name);
  if (s.locked) {
    if (o) {
      s.pending = o;
      s.pendingFunction = function;
      s.pendingModal = modal;
    } else {
      clearPending();
      s.closing = nullptr;
      s.returnTo = nullptr;
      s.returnFunction = nullptr;
      s.returnModal = 0;
    }
    return;
  }
  clearPending();
  INPUT_update();
  if (o)
    showKnown(o, function, modal);
  else
    closeCurrent();
}

void UI_closeOverlay() {
  UiOverlaySlots& s = slots();
  if (s.locked) return;
  INPUT_update();
  if (showPending()) return;
  auto* back = static_cast<UiOverlay*>(s.returnTo);
  if (!back) return closeCurrent();
  UiOverlay* old = currentOverlay();
  UiResultFn oldFunction = s.function;
  const int32_t oldModal = s.modal;
  setCurrent(back, s.returnFunction, s.returnModal);
  s.returnTo = old;
  s.returnFunction = oldFunction;
  s.returnModal = oldModal;
  s.closing = old ? old->screen : nullptr;
  resetMenu(back);
}

int32_t UI_dismissOverlay() {
  UiOverlaySlots& s = slots();
  if (s.locked) return s.locked;
  if (!showPending()) closeCurrent();
  INPUT_update();
  if (UiOverlay* o = currentOverlay())
    if (o->screen->enter) o->screen->enter(o->screen);
  return 0;
}

void UI_lockOverlays() { slots().locked = 1; }
void UI_unlockOverlays() { slots().locked = 0; }

void UI_expireOverlay() {
  UiOverlay* o = currentOverlay();
  if (!o || o->desc->kind != UI_OVERLAY_TIMED) return;
  // One millisecond more than the lifetime: the next update reports even in
  // the same millisecond.
  o->start = TIME_getMs() - static_cast<uint32_t>(o->desc->seconds) * 1000u - 1u;
}

