/*
 * Binds text printing and the current style to Lua. Each function reads its arguments by a type
 * string and passes them to the text module, returning nothing to the script. The setters change
 * the one style that C++ code and scripted events also use, so a value set here holds for later
 * prints from anywhere until it is changed.
 */
#include "ui/text/textlib.h"

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "ui/text/font.h"
#include "ui/text/text.h"
#include "ui/text/textqueue.h"

namespace {

// The text is shown as it stands: it is never read as a format.
int text_render(lua_State* L) {
  void* text = nullptr;
  float x = 0.0f, y = 0.0f;
  SCRIPT_getArgs(L, "UFF", &text, &x, &y);
  TEXT_printText(x, y, static_cast<const char16_t*>(text));
  return 0;
}

int text_setColour(lua_State* L) {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  SCRIPT_getArgs(L, "FFFF", &r, &g, &b, &a);
  TEXT_setColour(r, g, b, a);
  return 0;
}

// Takes the userdata that FONT.loadFont or FONT.findFont returns. With a null font in the style,
// prints do nothing.
int text_setFont(lua_State* L) {
  void* font = nullptr;
  SCRIPT_getArgs(L, "U", &font);
  TEXT_setFont(static_cast<FontRecord*>(font));
  return 0;
}

int text_setJustification(lua_State* L) {
  int32_t mode = 0;
  SCRIPT_getArgs(L, "I", &mode);
  TEXT_setJustify(mode);
  return 0;
}

// The functions of one float argument.
template <void (*set)(float)>
int oneFloat(lua_State* L) {
  float value = 0.0f;
  SCRIPT_getArgs(L, "F", &value);
  set(value);
  return 0;
}

int text_setFadeValues(lua_State* L) {
  float in = 0.0f, out = 0.0f;
  SCRIPT_getArgs(L, "FF", &in, &out);
  TEXT_setFade(in, out);
  return 0;
}

// The function to run is a template argument, so each use in kText becomes a Lua function of its
// own without any stored data.
template <void (*run)()>
int noArgs(lua_State*) {
  run();
  return 0;
}

// initStates also resets what has no setter here, such as the box, word wrap, border and priority.
const ScriptLibEntry kText[] = {
    {"render", text_render},
    {"setColour", text_setColour},
    {"setFont", text_setFont},
    {"setJustification", text_setJustification},
    {"setFrames", oneFloat<TEXT_setFrames>},
    {"setFadeIn", oneFloat<TEXT_setFadeIn>},
    {"setFadeOut", oneFloat<TEXT_setFadeOut>},
    {"setFadeValues", text_setFadeValues},
    {"setScale", oneFloat<TEXT_setScale>},
    {"purgeFirst", noArgs<TEXT_purgeFirst>},
    {"purgeLast", noArgs<TEXT_purgeLast>},
    {"purgeAll", noArgs<TEXT_purgeAll>},
    {"initStates", noArgs<TEXT_initStates>},
};

}  // namespace

void TEXT_registerScriptLib() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "TEXT", kText, sizeof kText / sizeof kText[0]);
  SCRIPT_unlock();
}
