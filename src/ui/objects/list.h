// Lists: a menu over item objects owned by the caller. While the list object
// is visible and highlighted (state 1) its draw reads the menu input (left
// and right for a horizontal list, up and down for a vertical one), moves
// the current value with wrap-around past selected items, places the
// optional marker beside the current item and highlights that item. Under
// a modal overlay only lists on overlay screens read the input.
#pragma once
#include <cstdint>

struct UiObject;

struct UiListData {
  UiObject* owner;
  UiObject* marker;  // optional: moved beside the current item
  UiObject** items;  // owned by the caller
  int32_t count;
  int32_t horizontal;  // 1: left and right; 0: up and down
  int32_t value;       // the current item's index
  int32_t* selected;   // one flag per item, in the list's own block
  int32_t selectedCount;
};

// The object becomes a list over the items: all four colour sets white,
// value 0, nothing selected. Null when out of memory.
UiListData* UI_createList(UiObject* object, UiObject* marker, UiObject** items, int32_t count, int32_t horizontal);
// The stored value (which UI_setListValue does not check).
int32_t UI_getListValue(const UiObject* list);
// Stores the value as it is; a list that can move wraps it into range at
// its next draw, one that cannot highlights no item while it is out of
// range.
void UI_setListValue(UiObject* list, int32_t value);
// Every item not selected goes back to state 0 at once, its blend or pulse
// stopped: the list's next draw highlights its current item afresh, the
// pulse starting then from the item's normal colour.
void UI_restartListHighlight(UiObject* list);
// An item not yet selected becomes selected (state 2) and is skipped by the
// navigation; deselecting puts it back to state 0.
void UI_selectListItem(UiObject* list, UiObject* item);
void UI_deselectListItem(UiObject* list, UiObject* item);
