// Headless in-game frames of the whole program: start-up, the passing start
// screens and title, then the segment's frames. Each iteration is one frame,
// measured from one frame sync to the next; the first frames after the
// segment starts are left out. Target: a median under 1 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "game/hooks/defaults.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "platform/headless/window.h"
#include "platform/window.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/startup.h"

namespace {

const int32_t kWarmFrames = 60;
const int32_t kMeasuredFrames = 1000;

using Clock = std::chrono::steady_clock;
Clock::time_point g_last;
int32_t g_inGame = 0;
std::vector<double> g_seconds;

int onFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  const Clock::time_point now = Clock::now();
  if (IV_mainState.inGameLoop && ++g_inGame > kWarmFrames)
    g_seconds.push_back(std::chrono::duration<double>(now - g_last).count());
  g_last = now;
  if (static_cast<int32_t>(g_seconds.size()) == kMeasuredFrames) IV_stopRunning();
  return 0;
}

void preWindow() {
  IV_preWindowInit();
  MSG_addHandler(onFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

// Runs the program once and keeps its frame times.
void runGame() {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return;
  char pattern[] = "/tmp/ember-bench-XXXXXX";
  if (!mkdtemp(pattern) || chdir(pattern) != 0) return;
  PF_selectBackend("headless");
  PF_headlessReset(nullptr);
  PF_windowOpen();
  SysGameHooks game = {};
  game.appInfo = IV_appInfo;
  game.preWindowInit = preWindow;
  game.gameMain = IV_gameMain;
  game.stopRunning = IV_stopRunning;
  game.disableTaskKeys = IV_disableTaskKeys;
  SYS_setGameHooks(&game);
  GAME_installDefaultHooks();
  WinMain(nullptr, nullptr, "ember --headless", 1);
  PF_windowClose();
  if (chdir(cwd) != 0) return;
  std::error_code ec;
  std::filesystem::remove_all(pattern, ec);
}

void BM_GameFrame(benchmark::State& state) {
  if (g_seconds.empty()) runGame();
  size_t i = 0;
  for (auto _ : state) {
    state.SetIterationTime(g_seconds.empty() ? 0.0 : g_seconds[i++ % g_seconds.size()]);
  }
  std::vector<double> sorted = g_seconds;
  std::sort(sorted.begin(), sorted.end());
  if (!sorted.empty()) {
    state.counters["median_ms"] = sorted[sorted.size() / 2] * 1e3;
    state.counters["p95_ms"] = sorted[sorted.size() * 95 / 100] * 1e3;
  }
  state.counters["target_median_ms"] = 1.0;
}
BENCHMARK(BM_GameFrame)->UseManualTime()->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
