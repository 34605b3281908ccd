#include "frontend/screens/pause.h"

#include "frontend/screens/ingame.h"
#include "frontend/screens/menulist.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/startup.h"
#include "frontend/screens/title.h"
#include "frontend/util/util.h"
#include "game/main/gamestate.h"
#include "game/player/actions.h"
#include "game/player/player.h"
#include "level/entities/gament.h"
#include "level/rules/pickups.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/input/input.h"
#include "shell/msg/msg.h"
#include "shell/sys/appinfo.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/cutscene/feedback.h"
#include "ui/layout/layout.h"
#include "ui/layout/overlay.h"
#include "ui/objects/list.h"
#include "ui/text/lang.h"
#include "ui/text/textqueue.h"

namespace {

#define PAUSE_LAYOUT(file) "$(UI)/newUI/layouts/" file

enum { kResume, kOptions, kControls, kReturn, kQuit, kQuitGame, kItems };
enum { kGermany = 2, kRumbleStopUpdate = 4, kCounterText = 156, kCounterChars = 64 };

const UiObjectId kItemIds[kItems] = {UI_objectId("RESU"), UI_objectId("OPTS"), UI_objectId("CONT"),
                                     UI_objectId("RES1"), UI_objectId("QUIT"), UI_objectId("QWIN")};

// A counter: owned pickups of a type, or (type -1) a weapon's level, with
// its label.
struct PauseCounter {
  UiObjectId id, label;
  int32_t pickupType;
  int32_t weapon;
  int32_t maximum;
};
const PauseCounter kCounters[] = {
    {UI_objectId("VAL1"), UI_objectId("LAL1"), 7, 0, 12}, {UI_objectId("VAL2"), UI_objectId("LAL2"), 4, 0, 8},
    {UI_objectId("VAL3"), UI_objectId("LAL3"), 5, 0, 4},  {UI_objectId("VAL4"), UI_objectId("LAL4"), 6, 0, 8},
    {UI_objectId("VAL6"), UI_objectId("LAL6"), -1, 0, 4}, {UI_objectId("VAL7"), UI_objectId("LAL7"), -1, 1, 4},
    {UI_objectId("VAL8"), UI_objectId("LAL8"), -1, 2, 4},
};
constexpr int32_t kCounterRows = static_cast<int32_t>(sizeof kCounters / sizeof kCounters[0]);

// An icon shown while the player holds the item.
struct PauseIcon {
  UiObjectId id;
  int32_t item;
};
const PauseIcon kIcons[] = {
    {UI_objectId("KEY1"), 1}, {UI_objectId("COIN"), 4}, {UI_objectId("LEVE"), 0}, {UI_objectId("JUPI"), 7}};

struct PauseState {
  UiScreen* screen;
  UiObject* items[kItems];
  UiObject* counterTexts[2 * kCounterRows];  // each counter's value and label
  UiObject* list;
  int32_t leaving;
  ScreenRumbleStop rumbleStop;
};
PauseState* g_pause = nullptr;
// The pause sound state is on: the game audio is paused and the pause
// ambience plays. It outlives the screen, so that coming back from OPTIONS
// or "control" neither pauses again nor restarts the ambience.
int32_t g_pauseAudio = 0;

int32_t weaponLevel(int32_t weapon) {
  const PlayerDataBlock* d = PLAYER_data(IV_getPlayer());
  return d ? d->weaponLevels[weapon] : 0;
}

void showCounters(UiScreen* screen) {
  const char16_t* format = LANG_getString(kCounterText);
  for (const PauseCounter& c : kCounters) {
    const int32_t value = c.pickupType >= 0 ? PUP_countOwned(c.pickupType, 0) : weaponLevel(c.weapon);
    char16_t text[kCounterChars];
    STR_printfCheckedW(text, kCounterChars, format ? format : u"", "dd", value, c.maximum);
    SCREEN_setObjectText(screen, c.id, text);
  }
  EntityRec* player = IV_getPlayer();
  for (const PauseIcon& i : kIcons)
    UI_setObjectVisible(UI_findObject(i.id, screen), player && PLAYER_hasItem(player, i.item) ? 1 : 0);
}

// An item that cannot be chosen: greyed and skipped by the list.
void greyItem(UiObject* item) {
  if (!item || !g_pause->list) return;
  UI_setObjectColour(item, 0.5f, 0.5f, 0.5f, 1.0f, UI_STATE_SELECTED, UI_CORNERS_ALL);
  UI_selectListItem(g_pause->list, item);
}

// Every object the screen uses: the items, the counters with their labels
// and the icons.
void checkLayout(UiScreen* screen, const char* layout, int32_t read) {
  constexpr int32_t kIconCount = static_cast<int32_t>(sizeof kIcons / sizeof kIcons[0]);
  UiObjectId ids[kItems + 2 * kCounterRows + kIconCount];
  int32_t n = 0;
  for (UiObjectId id : kItemIds) ids[n++] = id;
  for (const PauseCounter& c : kCounters) ids[n++] = c.id, ids[n++] = c.label;
  for (const PauseIcon& i : kIcons) ids[n++] = i.id;
  SCREEN_checkLayout(screen, layout, read, ids, n);
}

const char* layoutFile() {
  if (SYS_getCountry() == kGermany && FILE_exists(PAUSE_LAYOUT("pausePC_GERMAN.slf")))
    return PAUSE_LAYOUT("pausePC_GERMAN.slf");
  return PAUSE_LAYOUT("pausePC.slf");
}

void resume() {
  const IngameAudioOps& audio = screen_audio();
  INPUT_update();
  audio.stopPauseSound();
  if (util_ops().resumeAudio) util_ops().resumeAudio();
  audio.resumeVoices();
  audio.resumeVo();
  g_pauseAudio = 0;
  UI_gotoScreen("hud");
  PLAYER_ignoreNextInput();
  SCREEN_inGameMenuDown();
}

void choose(int32_t item) {
  UI_playSound("Select");
  g_pauseAudio = 1;
  switch (item) {
    case kResume: resume(); break;
    case kOptions: UI_gotoScreen("OPTIONS"); break;
    case kControls: UI_gotoScreen("CONTROL"); break;
    case kReturn: UI_showOverlay("returnDeroriz", SCREEN_pauseReturnResult, 1); break;
    case kQuit: UI_showOverlay("quit", SCREEN_pauseQuitResult, 1); break;
    case kQuitGame: UI_showOverlay("quitWindows", SCREEN_titleQuitResult, 1); break;
    default: break;
  }
}

// The level is being left through a fade to black on the real clock.
void startLeaving(void (*done)(void*)) {
  if (g_pause) g_pause->leaving = 1;
  g_pauseAudio = 0;
  IV_mainState.frozen = 0;
  SCREEN_runFeedbackRealTime(SCREEN_FEEDBACK_FADE_TO_BLACK, done, nullptr);
}

// The end of a fade out of the level.
void leftLevel() {
  SCREEN_inGameMenuDown();
  TEXT_purgeAll();
}

}  // namespace

void SCREEN_pauseEnter(UiScreen* screen) {
  if (!g_pauseAudio && util_ops().pauseAudio) util_ops().pauseAudio();
  UI_expireOverlay();
  MEM_free(g_pause);
  g_pause = static_cast<PauseState*>(MEM_alloc(sizeof(PauseState), MEM_ZERO_FILL));
  const char* layout = layoutFile();
  const int32_t read = UI_loadLayout(screen, layout, 1);
  if (!g_pauseAudio) {
    screen_audio().playPauseSound("DerorizAmbience");
    g_pauseAudio = 1;
  }
  if (!g_pause) return;
  PauseState& s = *g_pause;
  s.screen = screen;
  checkLayout(screen, layout, read);
  bool complete = true;
  for (int32_t i = 0; i < kItems; ++i) complete = (s.items[i] = UI_findObject(kItemIds[i], screen)) && complete;
  if (complete) s.list = SCREEN_makeMenuList(screen, UI_objectId("mene"), s.items, kItems);
  for (int32_t i = 0; i < kCounterRows; ++i) {
    s.counterTexts[2 * i] = UI_findObject(kCounters[i].id, screen);
    s.counterTexts[2 * i + 1] = UI_findObject(kCounters[i].label, screen);
  }
  if (!UTIL_canAutoSave()) greyItem(s.items[kReturn]);
  if (IV_mainState.saveInProgress) greyItem(s.items[kQuit]);
  showCounters(screen);
  SCREEN_hideObject(screen, UI_objectId("BUTX"));
  SCREEN_hideObject(screen, UI_objectId("BUTT"));
  UTIL_setupMessageBox(screen, 0);
  SCREEN_inGameMenuUp();
  s.rumbleStop.pending = 1;
}

void SCREEN_pauseUpdate(UiScreen* screen, int32_t modal) {
  IV_mainState.frozen = 1;
  if (!g_pause) return;
  PauseState& s = *g_pause;
  showCounters(screen);
  SCREEN_rumbleStopStep(&s.rumbleStop, kRumbleStopUpdate);
  if (!IV_mainState.saveInProgress && s.list && s.items[kQuit]) UI_deselectListItem(s.list, s.items[kQuit]);
  // The items and the counters give way while a question is shown: its box
  // and answers stand over the middle of the screen, where they are.
  SCREEN_giveWay(s.items, kItems, modal ? 0 : 1);
  SCREEN_giveWay(s.counterTexts, 2 * kCounterRows, modal ? 0 : 1);
  if (modal || s.leaving) return;
  // The start button is also a confirm button: it is asked first, so that it
  // resumes like back whatever item is current. Without the list (a layout
  // without the items) confirm takes the first item, resume.
  if (UI_menuInput(6) || UI_menuInput(1))
    resume();
  else if (UI_menuInput(0))
    choose(s.list ? UI_getListValue(s.list) : kResume);
}

void SCREEN_pauseReturnResult(int32_t result) {
  if (result != 1) return;
  startLeaving(SCREEN_pauseReturnDone);
  UI_gotoScreen("hud");
  PLAYER_ignoreNextInput();
  MSG_send("HUD_UNLOCK");
  GAMENT_freezeAll();
}

void SCREEN_pauseReturnDone(void*) {
  IV_mainState.hubReturnRequested = 1;
  leftLevel();
}

void SCREEN_pauseQuitResult(int32_t result) {
  if (result != 1) return;
  FEEDBACK_stopAll();
  SCREEN_stopRumble();
  startLeaving(SCREEN_pauseQuitDone);
  MSG_send("HUD_UNLOCK");
}

void SCREEN_pauseQuitDone(void*) {
  IV_mainState.nextScreenRequested = 1;
  leftLevel();
}

void SCREEN_pauseExit(UiScreen*) {
  if (g_pause && g_pause->leaving) IV_mainState.frozen = 0;
  MEM_free(g_pause);
  g_pause = nullptr;
}

int32_t pause_audioPaused() { return g_pauseAudio; }

UiScreen* SCREEN_registerPause() {
  return UI_registerScreen("Pause", SCREEN_pauseEnter, SCREEN_pauseExit, SCREEN_pauseUpdate);
}

void SCREEN_pauseStringIds(void (*visit)(int32_t id, void* user), void* user) { visit(kCounterText, user); }
