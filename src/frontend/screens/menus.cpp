#include "frontend/screens/menus.h"

#include "frontend/audio/mood.h"
#include "frontend/save/saveflow.h"
#include "frontend/screens/menulist.h"
#include "frontend/screens/startup.h"
#include "frontend/util/activepad.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "level/entities/breakables.h"
#include "script/se/event.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/sound/sound.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/cutscene/csm.h"
#include "ui/layout/layout.h"
#include "ui/objects/list.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"
#include "world/clock/gameclock.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace {

#define MENUS_LAYOUT(file) "$(UI)/newUI/layouts/" file

enum : int32_t { kFadeFromBlackSlow = 15 };

void runFeedback(int32_t key, void (*done)(void*), void* user) {
  g_gameHooks.ui.FEEDBACK_run(key, reinterpret_cast<void*>(done), user);
}

// A feedback whose frames count real time, so that it runs while the game
// is frozen.
void runRealTimeFeedback(int32_t key, void (*done)(void*)) {
  CSM_setRealTimeStart(1);
  runFeedback(key, done, nullptr);
  CSM_setRealTimeStart(0);
}

// The screen's phase ends; the game runs again.
void endPhase(void* = nullptr) {
  IV_mainState.nextScreenRequested = 1;
  IV_mainState.frozen = 0;
}

// --- LevelSelect -------------------------------------------------------------

struct LevelRow {
  int32_t level;
  int32_t string;
  UiObjectId id;
};
const LevelRow kLevels[] = {
    {0, 57, UI_objectId("txt1")},   {8, 67, UI_objectId("txt8")},   {2, 58, UI_objectId("txt3")},
    {3, 63, UI_objectId("txt4")},   {9, 61, UI_objectId("txt9")},   {6, 120, UI_objectId("txt6")},
    {10, 65, UI_objectId("txtA")},  {7, 121, UI_objectId("txt7")},  {11, 66, UI_objectId("txtB")},
    {5, 124, UI_objectId("txt5")},  {12, 125, UI_objectId("txtC")}, {13, 186, UI_objectId("txtD")},
    {-1, 0, 0},
};
static_assert(sizeof kLevels / sizeof kLevels[0] - 1 <= LEVELSELECT_MAX_ITEMS);

enum : int32_t { kPickText = 59 };

struct LevelSelectState {
  UiObject* heading;
  UiObject* items[LEVELSELECT_MAX_ITEMS];
  int32_t count;
  UiObject* list;
  int32_t clearing;     // the slot clear runs
  int32_t clearFrames;  // frames it has run
  int32_t level;        // the level chosen
  int32_t started;      // the level has been started
};
LevelSelectState* g_levelSelect = nullptr;

const LevelSelectSaveOps kSaveOps = {SAVE_enable, SAVE_requestClearSlot, SAVE_update, SAVE_isIdle};
LevelSelectSaveOps g_saveOps = kSaveOps;

UiObject* addText(UiScreen* screen, UiObjectId id, float x, float y, const TextStyle* style, int32_t string) {
  UiObject* o = UI_createObject(id);
  if (!o) return nullptr;
  // The text first: making it marks the object permanent, and the screen
  // frees its temporary objects as it is left.
  UI_createText(o, x, y, style, u"%s", LANG_getString(string));
  UI_addObject(screen, o, 1);
  return o;
}

// The rest of the confirm, once the slot clear has finished or been given
// up: the flow takes device 0 slot 2 and its play time, and the level starts.
void startLevel(LevelSelectState& s) {
  s.clearing = 0;
  s.started = 1;
  SAVEUI_setOperation(0, 2);
  SAVEUI_readPlayTime();
  g_saveOps.enable(0);
  IV_mainState.selectedLevel = s.level;
  UI_gotoScreen("loading");
}

// One step of the save queue a frame until it is idle; a queue that never
// empties (a command waiting on something that does not come) is given up
// after LEVELSELECT_CLEAR_FRAMES frames, so that the game does not hang.
void stepClear(LevelSelectState& s) {
  g_saveOps.update();
  if (!g_saveOps.isIdle()) {
    if (++s.clearFrames < LEVELSELECT_CLEAR_FRAMES) return;
    // A slot that cannot be written is named by the save layer.
    DEBUG_developerNotice("LevelSelect: the save slot clear did not finish in %d frames; going on without it\n",
                          LEVELSELECT_CLEAR_FRAMES);
  }
  startLevel(s);
}

void confirmLevel(LevelSelectState& s) {
  UI_playSound("Select");
  const int32_t at = s.list ? UI_getListValue(s.list) : 0;
  s.level = at >= 0 && at < s.count ? kLevels[at].level : kLevels[0].level;
  g_saveOps.enable(1);
  g_saveOps.requestClearSlot(0, 2);
  s.clearing = 1;
  s.clearFrames = 0;
  stepClear(s);
}

// --- DEMO and END ------------------------------------------------------------

struct DemoState {
  int32_t fadingOut;
};
DemoState g_demo;

struct EndState {
  float counter;  // thirtieths of a second of game time
  int32_t fadingOut;
};
EndState g_end;

const UiObjectId kEndPanels[] = {UI_objectId("0001"), UI_objectId("0002"), UI_objectId("0003"), UI_objectId("0005"),
                                 UI_objectId("0006"), UI_objectId("0007"), UI_objectId("0008"), UI_objectId("0009")};

void endDone(void*) {
  IV_mainSteps.purgeResources();
  MEM_pushPool("HX POOL");
  UTIL_playMovie(2);
  MEM_popPool();
  g_gameHooks.front.AUDIO_stopAll();
  MOOD_reset();
  endPhase();
}

}  // namespace

void SCREEN_setLevelSelectSaveOps(const LevelSelectSaveOps* ops) {
  g_saveOps = ops ? *ops : kSaveOps;
  HOOK_fill(g_saveOps, kSaveOps);
}
const LevelSelectSaveOps* SCREEN_levelSelectSaveOps() { return &g_saveOps; }

// --- LevelSelect -------------------------------------------------------------

void SCREEN_levelSelectEnter(UiScreen* screen) {
  SCREEN_levelSelectExit(screen);
  UI_loadLayout(screen, MENUS_LAYOUT("mainmenu.slf"), 1);
  g_levelSelect = static_cast<LevelSelectState*>(MEM_alloc(sizeof(LevelSelectState), MEM_ZERO_FILL));
  TextStyle* style = TEXT_copyStyle();
  if (!g_levelSelect || !style) {
    MEM_free(style);
    return;
  }
  LevelSelectState& s = *g_levelSelect;
  style->colour[0] = style->colour[1] = style->colour[2] = 0.0f;
  style->colour[3] = 1.0f;
  style->justify = TEXT_JUSTIFY_CENTRE;
  // The heading at (0, 0.8) of the -1..1 screen: centred, near the top.
  s.heading = addText(screen, UI_objectId("pick"), 320.0f, 0.2f * 240.0f, style, kPickText);
  for (const LevelRow* r = kLevels; r->level != -1; ++r) {
    UiObject* item = addText(screen, r->id, 320.0f, 80.0f + 24.0f * static_cast<float>(s.count), style, r->string);
    if (item) s.items[s.count++] = item;
  }
  MEM_free(style);
  // The list is made before the object is added: making it marks the object
  // permanent. The screen frees the object as it is left, also when the
  // list could not be made.
  s.list = SCREEN_makeMenuList(screen, UI_objectId("mene"), s.items, s.count);
  runFeedback(SCREEN_FEEDBACK_FADE_FROM_BLACK, nullptr, nullptr);
}

void SCREEN_levelSelectUpdate(UiScreen*, int32_t modal) {
  if (!g_levelSelect || modal) return;
  LevelSelectState& s = *g_levelSelect;
  if (s.clearing) {
    stepClear(s);
    return;
  }
  if (s.started) return;
  if (UI_menuInput(0)) {
    if (!g_gameHooks.ui.CSM_isPassiveAnimationActive()) confirmLevel(s);
  } else if (UI_menuInput(1)) {
    UTIL_resetActivePad();
    UI_gotoPreviousScreen();
  }
}

void SCREEN_levelSelectExit(UiScreen*) {
  // Saving was enabled for a clear that the screen change cut short.
  if (g_levelSelect && g_levelSelect->clearing) g_saveOps.enable(0);
  MEM_free(g_levelSelect);
  g_levelSelect = nullptr;
}

int32_t SCREEN_levelSelectClearing() { return g_levelSelect ? g_levelSelect->clearing : 0; }

UiScreen* SCREEN_registerLevelSelect() {
  return UI_registerScreen("LevelSelect", SCREEN_levelSelectEnter, SCREEN_levelSelectExit, SCREEN_levelSelectUpdate);
}

// --- CREDITS -----------------------------------------------------------------

void SCREEN_creditsEnter(UiScreen* screen) { UI_loadLayout(screen, MENUS_LAYOUT("credits.slf"), 1); }

UiScreen* SCREEN_registerCredits() { return UI_registerScreen("CREDITS", SCREEN_creditsEnter, nullptr, nullptr); }

// --- DEMO --------------------------------------------------------------------

void SCREEN_demoEnter(UiScreen* screen) {
  SE_runEvent("$(SE)/bars_off_now.se", nullptr, 0);
  UI_loadLayout(screen, MENUS_LAYOUT("demo.slf"), 1);
  runRealTimeFeedback(kFadeFromBlackSlow, nullptr);
  g_demo = DemoState{};
  SOUND_stop(SOUND_ALL);
}

void SCREEN_demoUpdate(UiScreen*, int32_t) {
  if (g_demo.fadingOut || !UI_menuInput(8)) return;
  g_demo.fadingOut = 1;
  runRealTimeFeedback(SCREEN_FEEDBACK_FADE_TO_BLACK, endPhase);
}

UiScreen* SCREEN_registerDemo() { return UI_registerScreen("DEMO", SCREEN_demoEnter, nullptr, SCREEN_demoUpdate); }

// --- END ---------------------------------------------------------------------

void SCREEN_endEnter(UiScreen* screen) {
  int32_t index = 0;
  LocationBlock* block = nullptr;
  while (IV_mainSteps.iterLocBlocks(&index, &block))
    if (block->flags & BE_LOC_LEAF) IV_sendLeaveCommands(block);
  // The players go, the weapons' animation tables return to their defaults
  // and the save modules are cleared, after the loaded packets.
  IV_mainSteps.freeLoadedPackets();
  IV_mainSteps.removePlayers();
  g_gameHooks.enemies.ENEMY_killAll();
  for (int32_t t = 0; t < BRK_TYPE_COUNT; ++t) g_gameHooks.level.BRK_clearTypeLoaded(t);
  UI_loadLayout(screen, MENUS_LAYOUT("end.slf"), 1);
  runFeedback(kFadeFromBlackSlow, nullptr, nullptr);
  g_end = EndState{};
  for (UiObjectId id : kEndPanels)
    if (UiObject* panel = UI_findObject(id, screen)) UI_setObjectColour(panel, 0.0f, 0.0f, 0.0f, 0.95f, 0, UI_CORNERS_ALL);
  UTIL_setLevelActive(0);
}

void SCREEN_endUpdate(UiScreen*, int32_t) {
  if (g_end.counter <= END_FADE_COUNT) g_end.counter += g_clockTiming.step30;
  if (g_end.counter > END_FADE_COUNT && !g_end.fadingOut) {
    g_end.fadingOut = 1;
    runFeedback(SCREEN_FEEDBACK_FADE_TO_BLACK, endDone, nullptr);
  }
  // The freed level's resources go as they stop being used.
  g_gameHooks.level.BRK_flushTypes();
  IV_mainSteps.updateScripts();
  IV_mainSteps.purgeResources();
}

float SCREEN_endCounter() { return g_end.counter; }

UiScreen* SCREEN_registerEnd() { return UI_registerScreen("END", SCREEN_endEnter, nullptr, SCREEN_endUpdate); }

void SCREEN_levelSelectStringIds(void (*visit)(int32_t id, void* user), void* user) {
  visit(kPickText, user);
  for (const LevelRow& r : kLevels)
    if (r.level >= 0) visit(r.string, user);
}
