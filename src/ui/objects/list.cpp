/*
 * Runs a menu list from its draw callback: while the list is visible and highlighted, each draw
 * reads the input, moves the value past selected items, places the marker and then matches the
 * items' states to the value. Selected items are tracked by a flag each and a count, which must
 * agree because navigation relies on them to end. The items are separate objects that the list
 * points to and does not free.
 */
#include "ui/objects/list.h"

#include <cmath>

#include "shell/msg/sysmsg.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/objects/objdraw.h"

namespace {

enum : int32_t { kUp = 2, kDown = 3, kLeft = 4, kRight = 5 };

// The marker's swing, shared by every list: frames of 1/30 s since the
// last move.
struct UiListState {
  float phase;
};

UiListState g_lists;

UiListData* listOf(const UiObject* o) {
  return o && o->type == UI_TYPE_LIST ? static_cast<UiListData*>(o->data) : nullptr;
}

// Made for single steps, not a modulus: with 4 items -1 gives 3 and 4 gives 0, but 7 also gives 0.
int32_t wrap(int32_t value, int32_t count) { return value < 0 ? count - 1 : value >= count ? 0 : value; }

int32_t indexOf(const UiListData* l, const UiObject* item) {
  for (int32_t i = 0; i < l->count; ++i)
    if (l->items[i] == item) return i;
  return -1;
}

// -1, 1 or 0 for this frame's input.
int32_t step(const UiListData* l) {
  // The backward direction is tested first, so it wins when both are pressed.
  if (UI_menuInput(l->horizontal ? kLeft : kUp)) return -1;
  if (UI_menuInput(l->horizontal ? kRight : kDown)) return 1;
  return 0;
}

void navigate(UiListData* l) {
  if (const int32_t d = step(l)) {
    UI_playSound("UpDown");
    // Steps at least once, then on over selected items: with flags 0, 1, 0 a step forward from 0
    // lands on 2. It ends only if some item is unselected, which drawList checks before calling.
    do l->value = wrap(l->value + d, l->count);
    while (l->selected[l->value]);
    g_lists.phase = 0.0f;
  }
  // Without input this still brings a value stored by the game back into range.
  l->value = wrap(l->value, l->count);
}

void drawList(void* data) {
  auto* l = static_cast<UiListData*>(data);
  const UiObject* o = l->owner;
  // While a modal overlay is up, a list is skipped unless its owner is an overlay, so it neither
  // takes input nor moves its marker.
  if (ui_overlaySlots()->modal && !(o->owner && o->owner->overlay)) return;
  if (o->state != UI_STATE_HIGHLIGHTED || !o->visible) return;
  if (l->count >= 2 && l->selectedCount < l->count) navigate(l);
  // A value the game stored out of range names no item.
  UiObject* current = l->value >= 0 && l->value < l->count ? l->items[l->value] : nullptr;
  // The offset swings between 0 and 0.08 and repeats about every 19 frames (6 x pi); a move sets
  // the phase to 0, putting the marker back at the item's own x.
  if (l->marker && current)
    UI_setObjectPos(l->marker, current->x + 0.08f * std::fabs(std::sin(g_lists.phase / 6.0f)), current->y);
  g_lists.phase += SYS_frameTiming.frameTime30;
  for (int32_t i = 0; i < l->count; ++i) {
    UiObject* item = l->items[i];
    // Only the normal and highlighted states are exchanged here, so an item in the selected state
    // keeps it.
    if (item == current) {
      if (item->state == UI_STATE_NORMAL) UI_setObjectState(item, UI_STATE_HIGHLIGHTED);
    } else if (item->state == UI_STATE_HIGHLIGHTED) {
      UI_setObjectState(item, UI_STATE_NORMAL);
    }
  }
}

void destroyList(void*) {}

void itemsToNormal(UiListData* l) {
  for (int32_t i = 0; i < l->count; ++i) UI_setObjectState(l->items[i], UI_STATE_NORMAL);
}

void listState1(void* data, int32_t entering) {
  auto* l = static_cast<UiListData*>(data);
  if (!entering) return itemsToNormal(l);
  // On entering, the items take over the list's own highlight colours, corner by corner.
  const UiCornerColours& c = l->owner->colours[UI_STATE_HIGHLIGHTED];
  for (int32_t i = 0; i < l->count; ++i)
    for (int32_t k = 0; k < 4; ++k)
      UI_setObjectColour(l->items[i], c[k][0], c[k][1], c[k][2], c[k][3], UI_STATE_HIGHLIGHTED, k);
}

void showList(void* data) {
  auto* l = static_cast<UiListData*>(data);
  for (int32_t i = 0; i < l->count; ++i) UI_showObject(l->items[i]);
}

void hideList(void* data) {
  auto* l = static_cast<UiListData*>(data);
  for (int32_t i = 0; i < l->count; ++i) UI_hideObject(l->items[i]);
  itemsToNormal(l);
}

}  // namespace

UiListData* UI_createList(UiObject* object, UiObject* marker, UiObject** items, int32_t count, int32_t horizontal) {
  if (!object || count < 0 || (count > 0 && !items)) return nullptr;
  // The selected flags live in the list's own block, freed with it.
  const uint32_t size = sizeof(UiListData) + static_cast<uint32_t>(count) * sizeof(int32_t);
  auto* l = static_cast<UiListData*>(ui_objectAttach(object, UI_TYPE_LIST, size));
  if (!l) return nullptr;
  l->owner = object;
  l->marker = marker;
  // The array is kept by pointer, not copied, so it must outlive the list.
  l->items = items;
  l->count = count;
  l->horizontal = horizontal;
  // The flags start right after the struct. They, the value and the selected count are not set
  // here and rely on a zeroed block.
  l->selected = reinterpret_cast<int32_t*>(l + 1);
  ui_objectColourAll(object, 1.0f, 1.0f, 1.0f, 1.0f);
  object->draw = drawList;
  object->destroy = destroyList;
  object->onState1 = listState1;
  object->show = showList;
  object->hide = hideList;
  return l;
}

int32_t UI_getListValue(const UiObject* list) {
  const UiListData* l = listOf(list);
  return l ? l->value : 0;
}

void UI_setListValue(UiObject* list, int32_t value) {
  // Stored unchecked; the next draw that navigates wraps it, and otherwise drawList treats an
  // out-of-range value as no item.
  if (UiListData* l = listOf(list)) l->value = value;
}

void UI_restartListHighlight(UiObject* list) {
  UiListData* l = listOf(list);
  if (!l) return;
  for (int32_t i = 0; i < l->count; ++i)
    if (!l->selected[i]) UI_resetObjectState(l->items[i]);
}

void UI_selectListItem(UiObject* list, UiObject* item) {
  UiListData* l = listOf(list);
  const int32_t i = l ? indexOf(l, item) : -1;
  // Ignoring an item already selected keeps selectedCount equal to the number of set flags.
  if (i < 0 || l->selected[i]) return;
  l->selected[i] = 1;
  ++l->selectedCount;
  UI_setObjectState(item, UI_STATE_SELECTED);
}

void UI_deselectListItem(UiObject* list, UiObject* item) {
  UiListData* l = listOf(list);
  const int32_t i = l ? indexOf(l, item) : -1;
  if (i < 0 || !l->selected[i]) return;
  l->selected[i] = 0;
  --l->selectedCount;
  UI_setObjectState(item, UI_STATE_NORMAL);
}
