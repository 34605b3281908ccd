// Text objects: a UTF-16 text printed at the object's position every frame
// it is drawn, in the object's style, or in its highlighted copy of the
// style while the object is in state 1; the style's colour follows the
// object's shown colour of corner 0, so state blends fade the text.
#pragma once
#include <cstdint>

#include "ui/text/text.h"

struct UiObject;

struct UiTextData {
  char16_t* text;  // owned
  char* ascii;     // the low byte of each unit, owned
  UiObject* owner;
  TextStyle style;        // normal
  TextStyle highlighted;  // used in state 1
};

// The object becomes a text at (x, y): both style copies from `style`, every
// corner of the four colour sets from the style's colour, the text printed
// from the printf-style format ("%s" texts whole). Null when out of memory
// or without a style.
UiTextData* UI_createText(UiObject* object, float x, float y, const TextStyle* style, const char16_t* format, ...);
// Frees the old strings and prints a new text; answers its ASCII copy.
const char* UI_setText(UiTextData* text, const char16_t* format, ...);
const char16_t* UI_getText(const UiTextData* text);
