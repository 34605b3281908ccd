// Screen layouts (".slf"): text in the key/value form of the shell's INI
// parser, one section per object (shapes, rectangles, texts, groups of
// sub-shapes), read into a screen's object list. Main thread only.
#pragma once
#include <cstdint>

#include "ui/core/uiobject.h"

struct UiScreen;

// Loads the layout file and adds the objects it describes to the screen
// with the temporary flag (group children go to their group). Nothing
// happens when the file cannot be read (one line names it): the answer is
// then 0, else 1.
int32_t UI_loadLayout(UiScreen* screen, const char* file, int32_t temporary);
// The id of an object name: its first four characters packed with the first
// in the most significant byte; the characters of a shorter name that are
// missing pack as 0 (nothing past its end is read).
UiObjectId UI_layoutId(const char* name);
