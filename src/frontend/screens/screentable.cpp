#include "frontend/screens/screentable.h"

#include "frontend/hud/hud.h"
#include "frontend/screens/loadgame.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/startup.h"
#include "frontend/screens/title.h"
#include "game/hooks/front.h"
#include "ui/core/uisystem.h"

namespace {

int32_t g_passingStart = 0;

// A screen of which only the name is registered yet.
void standIn(const char* name) { UI_registerScreen(name, nullptr, nullptr, nullptr); }
// The level loading screens end with the pre-loading screen's exit, which
// releases the held picture.
void loadingStandIn(const char* name) { UI_registerScreen(name, nullptr, SCREEN_preLoadingExit, nullptr); }

bool isPassingRow(int32_t screen) {
  return screen == GAME_SCREEN_LANGUAGE_SELECT || screen == GAME_SCREEN_LOADING || screen == GAME_SCREEN_LOGO ||
         screen == GAME_SCREEN_TITLE;
}

}  // namespace

void SCREEN_setPassingStart(int32_t on) { g_passingStart = on ? 1 : 0; }
int32_t SCREEN_passingStart() { return g_passingStart; }

void SCREEN_register(int32_t screen) {
  if (g_passingStart && isPassingRow(screen)) return;
  switch (screen) {
    case GAME_SCREEN_BOOT_OVERLAYS: SCREEN_registerBootOverlays(); break;
    case GAME_SCREEN_CREDITS: standIn("CREDITS"); break;
    case GAME_SCREEN_OPTIONS:
    case GAME_SCREEN_OPTIONS_GERMAN: standIn("OPTIONS"); break;
    case GAME_SCREEN_OVERLAY: SCREEN_registerOverlay(); break;
    case GAME_SCREEN_LANGUAGE_SELECT: SCREEN_registerLangSelect(); break;
    case GAME_SCREEN_LOADING: SCREEN_registerLoading(); break;
    case GAME_SCREEN_LOGO: SCREEN_registerLogo(); break;
    case GAME_SCREEN_TITLE: SCREEN_registerTitle(); break;
    case GAME_SCREEN_PAUSE: standIn("Pause"); break;
    case GAME_SCREEN_HUD: HUD_register(); break;
    case GAME_SCREEN_CHALLENGES: standIn("CHALLENGES"); break;
    case GAME_SCREEN_LEVEL_SELECT: standIn("LevelSelect"); break;
    case GAME_SCREEN_MEMCARD_CHECK: SCREEN_registerMemCardCheck(); break;
    case GAME_SCREEN_LOAD_GAME: SCREEN_registerLoadGame(); break;
    case GAME_SCREEN_END: standIn("END"); break;
    case GAME_SCREEN_LEGAL: SCREEN_registerLegal(); break;
    case GAME_SCREEN_PRELOADING: SCREEN_registerPreLoading(); break;
    case GAME_SCREEN_LOCATION_LOADING: loadingStandIn("BELoading"); break;
    case GAME_SCREEN_QUICK_LOCATION_LOADING: loadingStandIn("BEQuickLoading"); break;
    case GAME_SCREEN_DEATH: standIn("Die"); break;
    case GAME_SCREEN_DEMO: standIn("DEMO"); break;
    case GAME_SCREEN_CARD_LOGO: SCREEN_registerNvidia(); break;
    case GAME_SCREEN_CONTROLS: standIn("control"); break;
    case GAME_SCREEN_CHALLENGE_INFO: standIn("CHALINFO"); break;
    case GAME_SCREEN_CHALLENGE_SUCCESS: standIn("CHALSUCCESS"); break;
    case GAME_SCREEN_CHALLENGE_FAILED: standIn("CHALFAILED"); break;
    case GAME_SCREEN_DEBUG: standIn("DEBUG"); break;
    case GAME_SCREEN_DEBUG_WEAPON: standIn("DEBUGWEAPON"); break;
    case GAME_SCREEN_DEBUG_LEVEL: standIn("DEBUGLEVEL"); break;
    case GAME_SCREEN_DEBUG_PICKUP: standIn("DEBUGPICKUP"); break;
    case GAME_SCREEN_DEBUG_COLLECTABLES: standIn("DEBUGCOLLECTABLES"); break;
    case GAME_SCREEN_DEBUG_CHEATS: standIn("DEBUGCHEATS"); break;
    case GAME_SCREEN_DOLBY: SCREEN_registerDolby(); break;
    default: break;
  }
}
