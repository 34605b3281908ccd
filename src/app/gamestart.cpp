/*
 * Ties the game's entry points to the shell. APP_gameStartHooks only builds a record; nothing
 * takes effect until a caller passes one, changed or not, to APP_installGame.
 */
#include "app/gamestart.h"

#include "enemies/core/gamehooks.h"
#include "frontend/frontend.h"
#include "fx/hooks/gamehooks.h"
#include "game/hooks/defaults.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "level/hooks/gamehooks.h"
#include "ui/ui.h"

SysGameHooks APP_gameStartHooks() {
  // Zeroed first, so a slot that is not assigned below stays null.
  SysGameHooks game = {};
  game.disableTaskKeys = IV_disableTaskKeys;
  game.singleInstance = IV_singleInstance;
  game.appInfo = IV_appInfo;
  game.preWindowInit = IV_preWindowInit;
  game.gameMain = IV_gameMain;
  game.stopRunning = IV_stopRunning;
  return game;
}

void APP_installGame(const SysGameHooks& start, int32_t passingStart) {
  SYS_setGameHooks(&start);
  // Run after the area installers, this would put defaults back over their slots.
  GAME_installDefaultHooks();
  FRONT_installGameHooks(passingStart);
  ENEMY_installGameHooks();
  FX_installGameHooks();
  LEVEL_installGameHooks();
  UI_installGameHooks();
}
