// The screens' menu lists: a vertical list over text items, highlighted in
// the menus' orange and pulsing in its highlighted state. Main thread only.
#pragma once
#include <cstdint>

#include "ui/core/uiobject.h"

struct UiScreen;

// The menus' orange of the highlighted state.
void SCREEN_setMenuColour(UiObject* object);
// A vertical list of the id over the items, added to the screen as a
// temporary object, highlighted in the menus' orange; null when it cannot be
// made (the screen then frees the object as it is left).
UiObject* SCREEN_makeMenuList(UiScreen* screen, UiObjectId id, UiObject** items, int32_t count);
// Answers how many objects of the ids the screen holds. When the screen's
// layout was read (`layoutRead`) yet lacks some of them (a file cut short,
// say), one line names the layout; the loader names a layout it could not
// read. A menu screen without its items still lets the player leave it.
int32_t SCREEN_checkLayout(UiScreen* screen, const char* layout, int32_t layoutRead, const UiObjectId* ids,
                           int32_t count);
// Objects of a screen that give way while a question is shown over it (the
// question's box and answers stand where they are): each is shown or hidden
// to match `visible`, only when it differs; null entries are passed over.
void SCREEN_giveWay(UiObject* const* objects, int32_t count, int32_t visible);
