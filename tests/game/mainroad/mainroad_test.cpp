// The whole program in-process, headless, with the game's own hooks and
// default answers: start-up, the start screens and the title pass, the init
// stages run once each, the segment's frames run until the frame limit, and
// the shut-down ends in order with status 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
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

// The program runs in a child process of its own, as it does for a user: the
// modules keep their process-wide state to the end. The child ends with 0
// only when every check holds (and, under the sanitizers, nothing leaked);
// otherwise it prints what differed.
void runRoad() {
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

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  std::string screens;
  for (const std::string& s : g_road.screens) screens += s + " ";
  check(screens == "LangSelect Logo Title NULL ", "screens: " + screens);
  check(g_road.warps == std::vector<int32_t>{0}, "one warp to level 0");
  for (int32_t stage = 0; stage < GAME_INIT_STAGES; ++stage)
    check(IV_mainState.initStageDone[stage] == 1, "stage " + std::to_string(stage));
  // Three screens pass in one frame each; the rest are the segment's.
  check(g_road.inGameFrames == kFrames - 3, "in-game frames " + std::to_string(g_road.inGameFrames));
  check(!IV_mainState.running && !IV_mainState.inGameLoop && !IV_mainState.levelActive, "flags at the end");
  check(IV_mainState.particleEngine == nullptr, "particle engine freed");
  std::fputs(failures.c_str(), stderr);
  SYS_setGameHooks(nullptr);
  GAME_clearHooks();
  PF_windowClose();
  std::exit(failures.empty() ? 0 : 3);
}

TEST_F(MainRoad, RunsFromStartUpThroughTheSegmentToAnOrderedEnd) {
  EXPECT_EXIT(runRoad(), testing::ExitedWithCode(0), "");
}

}  // namespace
