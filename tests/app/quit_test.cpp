// Quitting from inside a frame: the whole program in-process, headless, on
// the demo tree; in the segment a call inside the frame sync (where the
// interface's result functions run) quits. The game ends in order with
// status 0 within that frame: every module shut down, every pool back where
// it started, and the configuration written whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/gamestart.h"
#include "frontend/util/util.h"
#include "game/mainroad/whole_run.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/soundengine.h"
#include "shell/sys/startup.h"

namespace EMBER_TEST_FILE {

namespace {

const int32_t kQuitFrame = 20;  // in-game frames before the quit

struct QuitRun {
  int32_t inGameFrames = 0;
  int32_t framesAfterQuit = 0;  // in-game frames begun after the quit
  bool quit = false;
  bool ended = false;
  std::string poolDifferences;
};
QuitRun g_quit;

void quitGameMain() {
  const auto start = pooltest::snapshot();
  IV_gameMain();
  g_quit.ended = true;
  g_quit.poolDifferences = wholerun::poolChanges(start, pooltest::snapshot());
}

int onQuitFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (!IV_mainState.inGameLoop) return 0;
  if (g_quit.quit) {
    ++g_quit.framesAfterQuit;
    return 0;
  }
  if (++g_quit.inGameFrames == kQuitFrame) {
    g_quit.quit = true;
    UTIL_quitGame();
  }
  return 0;
}

void runQuit() {
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onQuitFrame, quitGameMain), 1);

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_quit.quit, "never quit");
  check(g_quit.framesAfterQuit == 0, std::to_string(g_quit.framesAfterQuit) + " in-game frames after the quit");
  check(g_quit.ended, "the game main did not end");
  check(g_quit.poolDifferences.empty(), "pools: " + g_quit.poolDifferences);
  check(!IV_mainState.running && !IV_mainState.inGameLoop, "flags at the end");
  // The sound engine's thread would go on mixing from memory and locks the
  // shell has taken down.
  check(!snd_engineRunning(), "the sound engine still runs after the game ended");
  const std::string config = wholerun::g_folder + "/config.dat";
  check(std::filesystem::exists(config) && std::filesystem::file_size(config) > 0, "config.dat written");
  check(!std::filesystem::exists(wholerun::g_folder + "/~config.tmp"), "config.dat half written");
  std::fputs(failures.empty() ? "quit run checked\n" : failures.c_str(), stderr);
  SYS_setGameHooks(nullptr);
  GAME_clearHooks();
  PF_windowClose();
  std::exit(failures.empty() ? 0 : 3);
}

class QuitRunTest : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_quit = QuitRun();
  }
};

TEST_F(QuitRunTest, QuittingInsideAFrameEndsTheGameInOrder) {
  // The text comes only from the checks after WinMain: a process that ended
  // early (with status 0 or not) never prints it.
  EXPECT_EXIT(runQuit(), testing::ExitedWithCode(0), "quit run checked");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
