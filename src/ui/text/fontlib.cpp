/*
 * Binds the font module to Lua: each function reads its arguments by a type string, calls the
 * module and pushes the font as userdata. With no font it returns 0 results, which a Lua caller
 * sees as nil.
 */
#include "ui/text/fontlib.h"

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "ui/text/font.h"

namespace {

int font_loadFont(lua_State* L) {
  const char* name = nullptr;
  int32_t id = 0;
  SCRIPT_getArgs(L, "SI", &name, &id);
  FontRecord* font = FONT_load(name, id);
  if (!font) return 0;
  return SCRIPT_pushResults(L, "U", font);
}

int font_findFont(lua_State* L) {
  int32_t id = 0;
  SCRIPT_getArgs(L, "I", &id);
  FontRecord* font = FONT_find(id);
  if (!font) return 0;
  return SCRIPT_pushResults(L, "U", font);
}

const ScriptLibEntry kFont[] = {
    {"loadFont", font_loadFont},
    {"findFont", font_findFont},
};

}  // namespace

void FONT_registerScriptLib() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "FONT", kFont, sizeof kFont / sizeof kFont[0]);
  SCRIPT_unlock();
}
