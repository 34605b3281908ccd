/*
 * Binds the string tables to Lua. Both functions insist on an exact argument count, read the
 * arguments by a type string, call the language module and push one result. A failed load comes
 * back as the handle 0.
 */
#include "ui/text/langlib.h"

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "ui/text/lang.h"

namespace {

int lang_loadDatabase(lua_State* L) {
  if (lua_gettop(L) != 2) SCRIPT_error(L, "Incorrect parameter count for function LANGUAGE.loadDatabase");
  const char* file = nullptr;
  int32_t makeCurrent = 0;
  SCRIPT_getArgs(L, "SI", &file, &makeCurrent);
  TextDatabase* table = LANG_loadDatabase(file, makeCurrent);
  // Scripts get the table's small number, not its address.
  return SCRIPT_pushResults(L, "I", table ? table->handle : 0);
}

int lang_getString(lua_State* L) {
  if (lua_gettop(L) != 1) SCRIPT_error(L, "Incorrect parameter count for function LANGUAGE.getString");
  int32_t id = 0;
  SCRIPT_getArgs(L, "I", &id);
  // The cast only drops const to fit the userdata argument. An unknown id still gives a text here,
  // the fallback, and not nil.
  return SCRIPT_pushResults(L, "U", const_cast<char16_t*>(LANG_getString(id)));
}

const ScriptLibEntry kLanguage[] = {
    {"loadDatabase", lang_loadDatabase},
    {"getString", lang_getString},
};

}  // namespace

void LANG_registerScriptLib() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "LANGUAGE", kLanguage, sizeof kLanguage / sizeof kLanguage[0]);
  SCRIPT_unlock();
}
