#include "ui/ui.h"

#include "game/hooks/hooks.h"
#include "ui/text/font.h"
#include "ui/text/lang.h"

namespace {

// The game's record names fonts by id and passes a flags word no font uses.
void* loadFont(const char* name, int32_t id, int32_t) { return FONT_load(name, id); }
void* findFont(int32_t id) { return FONT_find(id); }
void unloadFont(int32_t id) { FONT_unload(FONT_find(id)); }
void* loadDatabase(const char* file, int32_t makeCurrent) { return LANG_loadDatabase(file, makeCurrent); }

}  // namespace

void UI_installGameHooks() {
  GameUiHooks ui = g_gameHooks.ui;
  ui.FONT_init = FONT_init;
  ui.FONT_start = FONT_start;
  ui.FONT_shutdown = FONT_shutdown;
  ui.FONT_find = findFont;
  ui.FONT_load = loadFont;
  ui.FONT_unload = unloadFont;
  ui.LANG_start = LANG_start;
  ui.LANG_initFallback = LANG_initFallback;
  ui.LANG_shutdown = LANG_shutdown;
  ui.LANG_unloadAll = LANG_unloadAll;
  ui.LANG_loadDatabase = loadDatabase;
  ui.LANG_getString = LANG_getString;
  GAME_setUiHooks(&ui);
}
