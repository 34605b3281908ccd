// Quitting from inside a frame: the whole program in-process, headless, on
// the demo tree; in the segment a call inside the frame sync (where the
// interface's result functions run) quits. The game ends in order with
// status 0 within that frame: every module shut down, every pool back where
// it started, and the configuration written whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/gamestart.h"
#include "demo_writer.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "platform/headless/input.h"
#include "platform/headless/window.h"
#include "platform/window.h"
#include "shell/core/memory.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"

namespace {

const int32_t kQuitFrame = 20;  // in-game frames before the quit

struct QuitRun {
  int32_t inGameFrames = 0;
  int32_t framesAfterQuit = 0;  // in-game frames begun after the quit
  bool quit = false;
  bool ended = false;
  std::map<std::string, MemPoolInfo> poolsAtStart;
  std::string poolDifferences;
};
QuitRun g_quit;
std::string g_quitFolder;

std::map<std::string, MemPoolInfo> poolState() {
  std::map<std::string, MemPoolInfo> out;
  for (MemPool* p = MEM_poolFind(nullptr); p; p = p->next) {
    if (!p->name[0]) continue;
    MemPoolInfo info = {};
    MEM_getPoolInfo(p->name, &info);
    out[p->name] = info;
  }
  return out;
}

void quitGameMain() {
  g_quit.poolsAtStart = poolState();
  IV_gameMain();
  g_quit.ended = true;
  const auto end = poolState();
  for (const auto& [name, info] : end) {
    auto start = g_quit.poolsAtStart.find(name);
    if (start == g_quit.poolsAtStart.end())
      g_quit.poolDifferences += name + " left; ";
    else if (info.usedCount != start->second.usedCount || info.usedRequested != start->second.usedRequested)
      g_quit.poolDifferences += name + " holds " + std::to_string(info.usedCount) + " blocks; ";
  }
  for (const auto& [name, info] : g_quit.poolsAtStart)
    if (!end.count(name)) g_quit.poolDifferences += name + " gone; ";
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

void quitAppInfo() {
  if (chdir(g_quitFolder.c_str()) != 0) std::fprintf(stderr, "cannot enter %s\n", g_quitFolder.c_str());
  IV_appInfo();
}

void runQuit() {
  SysGameHooks game = APP_gameStartHooks();
  game.appInfo = quitAppInfo;
  game.preWindowInit = [] {
    IV_preWindowInit();
    MSG_addHandler(onQuitFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  };
  game.gameMain = quitGameMain;
  game.singleInstance = nullptr;
  APP_installGame(game);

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
  const std::string config = g_quitFolder + "/config.dat";
  check(std::filesystem::exists(config) && std::filesystem::file_size(config) > 0, "config.dat written");
  check(!std::filesystem::exists(g_quitFolder + "/~config.tmp"), "config.dat half written");
  std::fputs(failures.empty() ? "quit run checked\n" : failures.c_str(), stderr);
  SYS_setGameHooks(nullptr);
  GAME_clearHooks();
  PF_windowClose();
  std::exit(failures.empty() ? 0 : 3);
}

class QuitRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    cwd_ = cwd;
    char pattern[] = "/tmp/ember-quit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::string error;
    ASSERT_TRUE(DEMO_write((std::string(EMBER_TEST_DATA) + "/../../data").c_str(), (dir_ + "/data").c_str(), &error))
        << error;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    g_quitFolder = dir_;
    PF_selectBackend("headless");
    PF_headlessReset(nullptr);
    PF_headlessInputReset();
    PF_windowOpen();
    g_quit = QuitRun();
    GAME_clearHooks();
  }
  void TearDown() override {
    SYS_setGameHooks(nullptr);
    GAME_clearHooks();
    PF_windowClose();
    PF_headlessReset(nullptr);
    PF_headlessInputReset();
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_, cwd_;
};

TEST_F(QuitRunTest, QuittingInsideAFrameEndsTheGameInOrder) {
  // The text comes only from the checks after WinMain: a process that ended
  // early (with status 0 or not) never prints it.
  EXPECT_EXIT(runQuit(), testing::ExitedWithCode(0), "quit run checked");
}

}  // namespace
