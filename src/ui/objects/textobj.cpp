/*
 * Keeps a formatted UTF-16 string with its ASCII copy and prints it from the draw callback.
 * Creation and UI_setText both format through printStrings, which replaces the two strings
 * together. Position and colour are read from the object at each draw, so moving or fading it
 * needs no new formatting.
 */
#include "ui/objects/textobj.h"

#include <cstdarg>

#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "ui/core/uiobject.h"
#include "ui/objects/objdraw.h"
#include "ui/text/lang.h"

namespace {

void freeStrings(UiTextData* t) {
  if (t->text) MEM_free(t->text);
  if (t->ascii) MEM_free(t->ascii);
  t->text = nullptr;
  t->ascii = nullptr;
}

// The formatted text and its ASCII copy; on a failed allocation both stay
// null.
void printStrings(UiTextData* t, const char16_t* format, va_list args) {
  // The old strings go first, so the arguments must not point into this object's own text. A null
  // format just leaves the object empty.
  freeStrings(t);
  if (!format) return;
  va_list again;
  // The first pass uses up the argument list, so the second pass needs a copy.
  va_copy(again, args);
  // Measures without writing. For "AB" n is 2, and 3 units are allocated to hold the terminator.
  const int32_t n = STR_vprintfWholeWN(nullptr, 0, format, args);
  t->text = n >= 0 ? static_cast<char16_t*>(MEM_alloc(static_cast<uint32_t>(n + 1) * sizeof(char16_t), 0)) : nullptr;
  if (t->text) {
    STR_vprintfWholeWN(t->text, n + 1, format, again);
    t->ascii = LANG_toAscii(t->text);
  }
  va_end(again);
}

void drawText(void* data) {
  auto* t = static_cast<UiTextData*>(data);
  const UiObject* o = t->owner;
  if (!t->text) return;
  TextStyle* s = o->state == UI_STATE_HIGHLIGHTED ? &t->highlighted : &t->style;
  const float* c = o->colours[UI_COLOURS_SHOWN][0];
  // Overwrites the colour in the stored style at each draw, so a colour set there directly does
  // not last; change the object's colours instead.
  for (int32_t i = 0; i < 4; ++i) s->colour[i] = c[i];
  TEXT_setStyle(s);
  TEXT_printText(o->x, o->y, t->text);
}

void destroyText(void* data) { freeStrings(static_cast<UiTextData*>(data)); }

}  // namespace

UiTextData* UI_createText(UiObject* object, float x, float y, const TextStyle* style, const char16_t* format, ...) {
  if (!object || !style) return nullptr;
  auto* t = static_cast<UiTextData*>(ui_objectAttach(object, UI_TYPE_TEXT, sizeof(UiTextData)));
  if (!t) return nullptr;
  t->owner = object;
  t->style = *style;
  t->highlighted = *style;
  object->x = x;
  object->y = y;
  const float* c = style->colour;
  ui_objectColourAll(object, c[0], c[1], c[2], c[3]);
  object->draw = drawText;
  object->destroy = destroyText;
  object->onState1 = ui_objectNoState;
  va_list args;
  va_start(args, format);
  printStrings(t, format, args);
  va_end(args);
  return t;
}

const char* UI_setText(UiTextData* text, const char16_t* format, ...) {
  if (!text) return nullptr;
  va_list args;
  va_start(args, format);
  printStrings(text, format, args);
  va_end(args);
  return text->ascii;
}

const char16_t* UI_getText(const UiTextData* text) { return text ? text->text : nullptr; }
