/*
 * Builds highlighted menu lists, checks that a screen holds the objects it needs, and toggles
 * groups of objects, keeping no state between calls.
 */
#include "frontend/screens/menulist.h"

#include "shell/core/str.h"
#include "shell/file/file.h"
#include "ui/core/uisystem.h"
#include "ui/objects/list.h"

void SCREEN_setMenuColour(UiObject* object) {
  UI_setObjectColour(object, 164.0f / 255.0f, 75.0f / 255.0f, 10.0f / 255.0f, 1.0f, UI_STATE_HIGHLIGHTED,
                     UI_CORNERS_ALL);
}

UiObject* SCREEN_makeMenuList(UiScreen* screen, UiObjectId id, UiObject** items, int32_t count) {
  // The list is made before the object is added: making it marks the object
  // permanent, and the screen is to free it as it is left.
  UiObject* menu = UI_createObject(id);
  if (!menu) return nullptr;
  const UiListData* list = UI_createList(menu, nullptr, items, count, 0);
  UI_addObject(screen, menu, 1);
  // Tested only after the add, so that an object whose list failed still belongs to the screen.
  if (!list) return nullptr;
  SCREEN_setMenuColour(menu);
  UI_showObject(menu);
  // The orange is set for this state alone, so the list must be put into it.
  UI_setObjectState(menu, UI_STATE_HIGHLIGHTED);
  return menu;
}

int32_t SCREEN_checkLayout(UiScreen* screen, const char* layout, int32_t layoutRead, const UiObjectId* ids,
                           int32_t count) {
  int32_t found = 0;
  // The missing ones by name, as the layout spells them.
  char missing[320] = "";
  int32_t used = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (UI_findObject(ids[i], screen)) {
      ++found;
      continue;
    }
    char name[5];
    // The id packs its letters high byte first: 0x5449544C gives T, I, T, L.
    for (int32_t k = 0; k < 4; ++k) name[k] = static_cast<char>(ids[i] >> (24 - 8 * k) & 0xff);
    name[4] = 0;
    const int32_t room = static_cast<int32_t>(sizeof missing) - used;
    const int32_t n = STR_printfN(missing + used, room, "%s\"%s\"", used ? ", " : "", name);
    // The first four-letter name takes 6 characters and later ones 8, so 40 fit with the
    // terminator; a negative result sets used to 320, leaving later names no room while the count
    // goes on.
    used = n < 0 ? static_cast<int32_t>(sizeof missing) : used + n;
  }
  if (layoutRead && found < count)
    FILE_reportNotLoaded("layout", layout, "%d of the %d objects the screen needs are missing: %s", count - found,
                         count, missing);
  return found;
}

void SCREEN_giveWay(UiObject* const* objects, int32_t count, int32_t visible) {
  // Null is tested before visible is read, so callers can pass lookups that found nothing.
  for (int32_t i = 0; i < count; ++i)
    if (UiObject* o = objects[i]; o && o->visible != visible) UI_setObjectVisible(o, visible);
}
