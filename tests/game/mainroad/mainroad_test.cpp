// The whole program in-process, headless, with the game's own hooks and
// default answers: start-up, the start screens and the title pass, the init
// stages run once each, the segment's frames run until the frame limit, and
// the shut-down ends in order with status 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "game/hooks/defaults.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "platform/headless/window.h"
#include "platform/window.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"

namespace {

const int32_t kFrames = 300;

struct Road {
  int32_t frames = 0;
  int32_t inGameFrames = 0;
  std::vector<std::string> screens;
  std::vector<int32_t> warps;
};
Road g_road;

int countFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_road.frames;
  if (IV_mainState.inGameLoop) ++g_road.inGameFrames;
  if (g_road.frames == kFrames) IV_stopRunning();
  return 0;
}

void preWindow() {
  IV_preWindowInit();
  MSG_addHandler(countFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

class MainRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    char pattern[] = "/tmp/ember-mainroad-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    PF_selectBackend("headless");
    PF_headlessReset(nullptr);
    PF_windowOpen();
    g_road = Road();
    GAME_clearHooks();
  }
  void TearDown() override {
    SYS_setGameHooks(nullptr);
    GAME_clearHooks();
    PF_windowClose();
    PF_headlessReset(nullptr);
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_, cwd_;
};

TEST_F(MainRoad, RunsFromStartUpThroughTheSegmentToAnOrderedEnd) {
  SysGameHooks game = {};
  game.appInfo = IV_appInfo;
  game.preWindowInit = preWindow;
  game.gameMain = IV_gameMain;
  game.stopRunning = IV_stopRunning;
  game.disableTaskKeys = IV_disableTaskKeys;
  SYS_setGameHooks(&game);
  GAME_installDefaultHooks();
  g_gameHooks.ui.UI_gotoScreen = [](const char* name) {
    g_road.screens.push_back(name);
    return GAME_defaultGotoScreen(name);
  };
  g_gameHooks.front.UTIL_warpToLevel = [](int32_t level) {
    g_road.warps.push_back(level);
    GAME_defaultWarpToLevel(level);
  };

  ASSERT_EQ(0, WinMain(nullptr, nullptr, "ember --headless", 1));

  const std::vector<std::string> screens = {"LangSelect", "Logo", "Title", "NULL"};
  EXPECT_EQ(screens, g_road.screens);
  EXPECT_EQ(std::vector<int32_t>{0}, g_road.warps);
  for (int32_t stage = 0; stage < GAME_INIT_STAGES; ++stage) EXPECT_EQ(1, IV_mainState.initStageDone[stage]) << stage;
  // Three screens pass in one frame each; the rest are the segment's (the
  // limit's frame sync is the last, then the two of the shut-down).
  EXPECT_EQ(kFrames - 3, g_road.inGameFrames);
  EXPECT_EQ(0, IV_mainState.running);
  EXPECT_EQ(0, IV_mainState.inGameLoop);
  EXPECT_EQ(0, IV_mainState.levelActive);
  EXPECT_EQ(nullptr, IV_mainState.particleEngine);
}

}  // namespace
