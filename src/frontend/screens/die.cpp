#include "frontend/screens/die.h"

#include "frontend/screens/ingame.h"
#include "frontend/screens/menulist.h"
#include "frontend/screens/startup.h"
#include "frontend/screens/title.h"
#include "frontend/util/util.h"
#include "game/main/gamestate.h"
#include "game/player/actions.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/cutscene/feedback.h"
#include "ui/layout/layout.h"
#include "ui/layout/overlay.h"
#include "ui/objects/list.h"
#include "ui/text/textqueue.h"

namespace {

enum { kContinue, kQuit, kItems };
const char kDieLayout[] = "$(UI)/newUI/layouts/die.slf";
enum { kRumbleStopUpdate = 2 };

struct DieState {
  UiObject* items[kItems];  // 'CONT' and 'QUIT'
  UiObject* list;
  ScreenRumbleStop rumbleStop;
  int32_t answered;
};
DieState* g_die = nullptr;
// The choice outlives the screen's state: the command reads it a frame on.
int32_t g_dieResult = 0;

// The ambience, the music, the voice-over and every voice.
void stopAllAudio() {
  const IngameAudioOps& audio = screen_audio();
  audio.stopAmbience();
  audio.playMusic(nullptr);
  audio.stopVo();
  audio.stopVoices();
}

void freeState() {
  MEM_free(g_die);
  g_die = nullptr;
}

void continueGame() {
  UTIL_setLevelActive(0);
  g_dieResult = 1;
  IV_mainState.frozen = 0;
  UI_gotoScreen("hud");
  PLAYER_ignoreNextInput();
  SCREEN_titleLeafStop();
  stopAllAudio();
}

}  // namespace

void SCREEN_dieEnter(UiScreen* screen) {
  UI_expireOverlay();
  freeState();
  g_dieResult = 0;
  g_die = static_cast<DieState*>(MEM_alloc(sizeof(DieState), MEM_ZERO_FILL));
  const int32_t read = UI_loadLayout(screen, kDieLayout, 1);
  if (g_die) {
    static const UiObjectId kIds[kItems] = {UI_objectId("CONT"), UI_objectId("QUIT")};
    SCREEN_checkLayout(screen, kDieLayout, read, kIds, kItems);
    for (int32_t i = 0; i < kItems; ++i) g_die->items[i] = UI_findObject(kIds[i], screen);
    if (g_die->items[kContinue] && g_die->items[kQuit])
      g_die->list = SCREEN_makeMenuList(screen, UI_objectId("mene"), g_die->items, kItems);
    g_die->rumbleStop.pending = 1;
  }
  SCREEN_hideObject(screen, UI_objectId("BUTX"));
  UTIL_setupMessageBox(screen, 0);
  SCREEN_inGameMenuUp();
  IV_mainState.frozen = 1;
  screen_audio().playMusic("TitleMusic");
  screen_audio().stopAmbience();
}

void SCREEN_dieUpdate(UiScreen*, int32_t modal) {
  if (!g_die) return;
  DieState& s = *g_die;
  SCREEN_rumbleStopStep(&s.rumbleStop, kRumbleStopUpdate);
  // The items give way while the quit question is shown over them.
  SCREEN_giveWay(s.items, kItems, modal ? 0 : 1);
  if (modal || s.answered || !UI_menuInput(0)) return;
  UI_playSound("Select");
  // Without its list (a layout without the items) confirm takes the first
  // item, continue, so that the player is not held on the screen.
  switch (s.list ? UI_getListValue(s.list) : kContinue) {
    case kContinue:
      continueGame();
      break;
    case kQuit:
      UI_showOverlay("quit", SCREEN_dieQuitResult, 1);
      break;
    default:
      break;
  }
}

void SCREEN_dieQuitResult(int32_t result) {
  if (result != 1) {
    g_dieResult = 0;
    return;
  }
  g_dieResult = 2;
  if (g_die) g_die->answered = 1;
  FEEDBACK_stopAll();
  SCREEN_runFeedbackRealTime(SCREEN_FEEDBACK_FADE_TO_BLACK, SCREEN_dieQuitDone, nullptr);
  MSG_send("HUD_UNLOCK");
}

void SCREEN_dieQuitDone(void*) {
  IV_mainState.nextScreenRequested = 1;
  SCREEN_inGameMenuDown();
  TEXT_purgeAll();
  stopAllAudio();
}

// Whatever takes the screen away leaves play unfrozen.
void SCREEN_dieExit(UiScreen*) {
  freeState();
  SCREEN_inGameMenuDown();
}

int32_t SCREEN_getDieResult() { return g_dieResult; }

UiScreen* SCREEN_registerDie() { return UI_registerScreen("Die", SCREEN_dieEnter, SCREEN_dieExit, SCREEN_dieUpdate); }
