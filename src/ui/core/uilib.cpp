#include "ui/core/uilib.h"

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "ui/core/uisystem.h"

namespace {

// "NULL" leaves the current screen for none; an unknown name changes nothing.
int ui_gotoScreen(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  UI_gotoScreen(name);
  return 0;
}

const ScriptLibEntry kUi[] = {
    {"gotoScreen", ui_gotoScreen},
};

}  // namespace

void UI_registerScriptLib() {
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "UI", kUi, sizeof kUi / sizeof kUi[0]);
  SCRIPT_unlock();
}
