// The game's start-up set-up shared by the program and its harnesses.
#include "app/gamestart.h"

#include <gtest/gtest.h>

#include "enemies/core/enemy.h"
#include "game/hooks/defaults.h"
#include "game/hooks/hooks.h"
#include "game/hooks/rules.h"
#include "level/rules/ingame.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "ui/text/font.h"

namespace EMBER_TEST_FILE {

namespace {

class GameStart : public ::testing::Test {
 protected:
  void SetUp() override { GAME_clearHooks(); }
  void TearDown() override {
    SYS_setGameHooks(nullptr);
    GAME_clearHooks();
  }
};

TEST_F(GameStart, TheStartUpRecordIsTheGames) {
  const SysGameHooks game = APP_gameStartHooks();
  EXPECT_EQ(game.disableTaskKeys, &IV_disableTaskKeys);
  EXPECT_EQ(game.singleInstance, &IV_singleInstance);
  EXPECT_EQ(game.appInfo, &IV_appInfo);
  EXPECT_EQ(game.preWindowInit, &IV_preWindowInit);
  EXPECT_EQ(game.gameMain, &IV_gameMain);
  EXPECT_EQ(game.stopRunning, &IV_stopRunning);
}

int g_stops = 0;

TEST_F(GameStart, InstallsTheGivenStartUpAndEveryAreasSlots) {
  // Before: the do-nothing answers of the records.
  const GameHooks cleared = g_gameHooks;
  SysGameHooks game = APP_gameStartHooks();
  game.stopRunning = [] { ++g_stops; };
  g_stops = 0;
  APP_installGame(game);
  // The shell calls the record it was given.
  sys_stopRunning();
  EXPECT_EQ(g_stops, 1);
  // The game's own answers, then the areas' slots over them.
  EXPECT_EQ(g_gameHooks.level.IV_rulesInit, &IV_rulesInit);
  EXPECT_NE(g_gameHooks.ui.UI_gotoScreen, &GAME_defaultGotoScreen);
  EXPECT_EQ(g_gameHooks.enemies.ENEMY_classInit, &ENEMY_classInit);
  EXPECT_NE(g_gameHooks.fx.PART_findGroup, cleared.fx.PART_findGroup);
  EXPECT_NE(g_gameHooks.fx.PART_removeModelLink, cleared.fx.PART_removeModelLink);
  EXPECT_EQ(g_gameHooks.ui.FONT_init, &FONT_init);
  EXPECT_NE(g_gameHooks.ui.LANG_getString, cleared.ui.LANG_getString);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
