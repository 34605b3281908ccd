/*
 * Turns a row number into a call of that screen's own registration function. SCREEN_register first
 * drops four start-up rows while the passing start is on, then picks the function in a switch. The
 * flag is read at each call and nothing is unregistered later, so SCREEN_setPassingStart has to
 * run before those rows are asked for. The table keeps no record of what was registered, and any
 * result of a registration function is dropped.
 */
#include "frontend/screens/screentable.h"

#include "frontend/hud/hud.h"
#include "frontend/screens/chalinfo.h"
#include "frontend/screens/control.h"
#include "frontend/screens/debugmenus.h"
#include "frontend/screens/die.h"
#include "frontend/screens/ingame.h"
#include "frontend/screens/loadgame.h"
#include "frontend/screens/menus.h"
#include "frontend/screens/options.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/pause.h"
#include "frontend/screens/startup.h"
#include "frontend/screens/title.h"
#include "game/hooks/front.h"
#include "ui/core/uisystem.h"

namespace {

// Held as 0 or 1. The title also reads it through SCREEN_passingStart: when a level cannot be
// loaded during a passing start, it ends the game instead of asking for the next screen.
int32_t g_passingStart = 0;

// Just these four rows are left out. The legal and pre-loading rows still register during a
// passing start, so adding a row here removes its screen from such runs.
bool isPassingRow(int32_t screen) {
  return screen == GAME_SCREEN_LANGUAGE_SELECT || screen == GAME_SCREEN_LOADING || screen == GAME_SCREEN_LOGO ||
         screen == GAME_SCREEN_TITLE;
}

}  // namespace

void SCREEN_setPassingStart(int32_t on) { g_passingStart = on ? 1 : 0; }
int32_t SCREEN_passingStart() { return g_passingStart; }

void SCREEN_register(int32_t screen) {
  // Leaves before the switch, and the caller is not told that the row got no screen.
  if (g_passingStart && isPassingRow(screen)) return;
  switch (screen) {
    case GAME_SCREEN_BOOT_OVERLAYS: SCREEN_registerBootOverlays(); break;
    case GAME_SCREEN_CREDITS: SCREEN_registerCredits(); break;
    case GAME_SCREEN_OPTIONS: SCREEN_registerOptions(); break;
    case GAME_SCREEN_OPTIONS_GERMAN: SCREEN_registerOptionsGerman(); break;
    case GAME_SCREEN_OVERLAY: SCREEN_registerOverlay(); break;
    case GAME_SCREEN_LANGUAGE_SELECT: SCREEN_registerLangSelect(); break;
    case GAME_SCREEN_LOADING: SCREEN_registerLoading(); break;
    case GAME_SCREEN_LOGO: SCREEN_registerLogo(); break;
    case GAME_SCREEN_TITLE: SCREEN_registerTitle(); break;
    case GAME_SCREEN_PAUSE: SCREEN_registerPause(); break;
    case GAME_SCREEN_HUD: HUD_register(); break;
    case GAME_SCREEN_CHALLENGES: SCREEN_registerChallenges(); break;
    case GAME_SCREEN_LEVEL_SELECT: SCREEN_registerLevelSelect(); break;
    case GAME_SCREEN_MEMCARD_CHECK: SCREEN_registerMemCardCheck(); break;
    case GAME_SCREEN_LOAD_GAME: SCREEN_registerLoadGame(); break;
    case GAME_SCREEN_END: SCREEN_registerEnd(); break;
    case GAME_SCREEN_LEGAL: SCREEN_registerLegal(); break;
    case GAME_SCREEN_PRELOADING: SCREEN_registerPreLoading(); break;
    case GAME_SCREEN_LOCATION_LOADING: SCREEN_registerBeLoading(); break;
    case GAME_SCREEN_QUICK_LOCATION_LOADING: SCREEN_registerBeQuickLoading(); break;
    case GAME_SCREEN_DEATH: SCREEN_registerDie(); break;
    case GAME_SCREEN_DEMO: SCREEN_registerDemo(); break;
    case GAME_SCREEN_CARD_LOGO: SCREEN_registerNvidia(); break;
    case GAME_SCREEN_CONTROLS: SCREEN_registerControl(); break;
    case GAME_SCREEN_CHALLENGE_INFO: SCREEN_registerChalInfo(); break;
    case GAME_SCREEN_CHALLENGE_SUCCESS: SCREEN_registerChalSuccess(); break;
    case GAME_SCREEN_CHALLENGE_FAILED: SCREEN_registerChalFailed(); break;
    case GAME_SCREEN_DEBUG: SCREEN_registerDebug(); break;
    case GAME_SCREEN_DEBUG_WEAPON: SCREEN_registerDebugWeapon(); break;
    case GAME_SCREEN_DEBUG_LEVEL: SCREEN_registerDebugLevel(); break;
    case GAME_SCREEN_DEBUG_PICKUP: SCREEN_registerDebugPickup(); break;
    case GAME_SCREEN_DEBUG_COLLECTABLES: SCREEN_registerDebugCollectables(); break;
    case GAME_SCREEN_DEBUG_CHEATS: SCREEN_registerDebugCheats(); break;
    case GAME_SCREEN_DOLBY: SCREEN_registerDolby(); break;
    // A row without a case is ignored silently, so a new GameScreen value needs its own case
    // above.
    default: break;
  }
}
