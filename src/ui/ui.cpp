/*
 * Connects the interface toolkit to the game by writing its functions into a copy of the current
 * hook record and installing that copy. Functions whose types match a slot go in directly; the
 * rest pass through small adapters that convert untyped pointers or drop an argument. Screen
 * changes are chained: the toolkit looks first, and a name it does not know goes on to the handler
 * that held the slot before. That handler is kept in a static pointer, so it outlives the
 * installation.
 */
#include "ui/ui.h"

#include <cstring>

#include "game/hooks/hooks.h"
#include "ui/core/uisystem.h"
#include "ui/layout/overlay.h"
#include "ui/cutscene/csm.h"
#include "ui/cutscene/feedback.h"
#include "ui/cutscene/feedbackfx.h"
#include "ui/text/font.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"
#include "ui/text/textcmds.h"

namespace {

// The game's record names fonts by id and passes a flags word no font uses.
void* loadFont(const char* name, int32_t id, int32_t) { return FONT_load(name, id); }
void* findFont(int32_t id) { return FONT_find(id); }
// The slot takes an id but FONT_unload takes the record, so the id is looked up first.
void unloadFont(int32_t id) { FONT_unload(FONT_find(id)); }
// The answer the record gave before for names no screen has: the game's
// passing start screens until its own screens are registered.
void* (*g_gotoBefore)(const char* name) = nullptr;

// The toolkit's own screens win over the earlier handler. A null name or the literal "NULL" ends
// here with the toolkit's answer, even when that is null, and is never passed on.
void* gotoScreen(const char* name) {
  UiScreen* screen = UI_gotoScreen(name);
  if (screen || !name || std::strcmp(name, "NULL") == 0 || !g_gotoBefore) return screen;
  return g_gotoBefore(name);
}
// The bank arrives untyped and the cast checks nothing: the game must pass a real SoundBank.
void uiInit(int32_t context, void* bank) { UI_init(context, static_cast<SoundBank*>(bank)); }
void* findScreen(const char* name) { return UI_findScreen(name); }
void* currentScreen() { return UI_getCurrentScreen(); }

void setTextFont(void* font) { TEXT_setFont(static_cast<FontRecord*>(font)); }
void* loadDatabase(const char* file, int32_t makeCurrent) { return LANG_loadDatabase(file, makeCurrent); }
// The game passes the result function untyped and the modal flag as its value.
void showOverlay(const char* name, void* callback, int32_t value) {
  // The pointer must have come from a function of exactly the UiResultFn type; calling it through
  // another type is undefined.
  UI_showOverlay(name, reinterpret_cast<UiResultFn>(callback), value);
}

}  // namespace

void UI_installGameHooks() {
  // Edits stay in this local copy until GAME_setUiHooks, so the installed record is not changed
  // slot by slot.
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
  ui.TEXT_init = TEXT_init;
  ui.TEXT_start = TEXT_start;
  ui.TEXT_shutdown = TEXT_shutdown;
  ui.TEXT_setFont = setTextFont;
  ui.TEXT_print = TEXT_print;
  ui.TEXT_setColour = TEXT_setColour;
  ui.TEXT_setBorderColour = TEXT_setBorderColour;
  ui.TEXT_setBoxValues = TEXT_setBoxValues;
  ui.TEXT_cmdJustify = TEXT_cmdJustify;
  ui.TEXT_cmdFrames = TEXT_cmdFrames;
  ui.TEXT_cmdFade = TEXT_cmdFade;
  ui.TEXT_cmdScale = TEXT_cmdScale;
  ui.TEXT_cmdPurgeLast = TEXT_cmdPurgeLast;
  ui.TEXT_cmdPurgeAll = TEXT_cmdPurgeAll;
  ui.TEXT_cmdPurgeFirst = TEXT_cmdPurgeFirst;
  ui.TEXT_cmdSetBorderState = TEXT_cmdSetBorderState;
  ui.TEXT_cmdSetBorderExtents = TEXT_cmdSetBorderExtents;
  ui.TEXT_cmdInitStates = TEXT_cmdInitStates;
  ui.TEXT_cmdWordWrap = TEXT_cmdWordWrap;
  ui.TEXT_cmdSetBox = TEXT_cmdSetBox;
  // Must run before the slot is overwritten below. The test matters when this function runs twice:
  // saving gotoScreen as its own predecessor would make an unknown name recurse without end.
  if (ui.UI_gotoScreen != gotoScreen) g_gotoBefore = ui.UI_gotoScreen;
  ui.UI_init = uiInit;
  ui.UI_start = UI_start;
  ui.UI_shutdown = UI_shutdown;
  ui.UI_findScreen = findScreen;
  ui.UI_gotoScreen = gotoScreen;
  ui.UI_getCurrentScreen = currentScreen;
  ui.UI_setInputFunc = UI_setInputFunc;
  ui.UI_showOverlay = showOverlay;
  ui.UI_expireOverlay = UI_expireOverlay;
  ui.UI_unlockOverlays = UI_unlockOverlays;
  ui.CSM_init = CSM_init;
  ui.CSM_start = CSM_start;
  ui.CSM_stop = CSM_stop;
  ui.CSM_skip = CSM_skip;
  ui.CSM_isPassiveAnimationActive = CSM_isPassiveAnimationActive;
  ui.CSM_setModelFunc = CSM_setModelFunc;
  ui.CSM_setAnimPlayerFunc = CSM_setAnimPlayerFunc;
  ui.CSM_setAnimUpdateFunc = CSM_setAnimUpdateFunc;
  ui.CSM_setMatrixFunc = CSM_setMatrixFunc;
  ui.CSM_setSwapModelFunc = CSM_setSwapModelFunc;
  ui.CSM_setEntityInfoFunc = CSM_setEntityInfoFunc;
  ui.FEEDBACK_openScriptLib = FEEDBACK_openScriptLib;
  ui.FEEDBACK_start = FEEDBACK_start;
  ui.FEEDBACK_shutdown = FEEDBACK_shutdown;
  ui.FEEDBACK_register = FEEDBACK_register;
  ui.FEEDBACK_run = FEEDBACK_run;
  ui.FEEDBACK_runFile = FEEDBACK_runFile;
  ui.FEEDBACK_setRumbleFunc = FEEDBACK_setRumbleFunc;
  ui.FEEDBACK_setRumbleQueryFunc = FEEDBACK_setRumbleQueryFunc;
  ui.FEEDBACK_updateCamera = FEEDBACK_updateCamera;
  ui.FEEDBACK_isFading = FEEDBACK_isFading;
  ui.FEEDBACK_isFadeVisible = FEEDBACK_isFadeVisible;
  // Comes after the last slot assignment, since a slot set in the local copy after this call would
  // not be part of what is passed here.
  GAME_setUiHooks(&ui);
  CSM_installSeHooks();
}
