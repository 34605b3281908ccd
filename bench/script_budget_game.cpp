// The budget of a call from the game, in time, for the loops that need
// the game itself (as bench_script_budget for the language's own): the whole
// program headless on the demo tree, and once the player stands in CX00,
// each loop that never ends runs as a chunk until the budget stops it: a
// player's position or health read again and again, an event started
// again and again, a location's activation sent again and again. The time
// from the call's start to its stop (the thread's processor time, the wall
// clock's on a machine with a core to spare) must lie between 0.3 s and
// 1.5 s; a
// time outside the band, or a loop not stopped by the budget, is the
// benchmark's error.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "demo_run.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "script/core/script.h"
#include "shell/msg/msg.h"

namespace {

// The thread's own processor time: on a machine shared with other work the
// wall clock also counts the time the thread waited for a core; alone, the
// two are the same.
double threadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

constexpr double kFloor = 0.3;
constexpr double kCeiling = 1.5;
constexpr int kRuns = 3;

struct Loop {
  const char* name;
  const char* chunk;
  double least;
  double most;
  double mostWall;
  bool stopped;
};

Loop g_loops[] = {
    {"GetPos", "while 1 do local p = player1:getPos() end", 0, 0, 0, false},
    {"GetHealth", "while 1 do local h = player1:getHealth() end", 0, 0, 0, false},
    {"SeRunEvent", "while 1 do SE.runEvent('data/Rome/SoR/CX01/music.se') end", 0, 0, 0, false},
    {"BeLocActivate", "while 1 do Msg.send('BE_locActivate', 'Rome', 'SoR', 'EN00', '') end", 0, 0, 0, false},
};
bool g_ran = false;
int32_t g_inGame = 0;

void runLoops() {
  for (Loop& loop : g_loops) {
    loop.least = 1e9;
    loop.most = 0;
    loop.mostWall = 0;
    loop.stopped = true;
    for (int i = 0; i < kRuns; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const double startCpu = threadSeconds();
      const int result = SCRIPT_runString(loop.chunk, "=loop");
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const double took = threadSeconds() - startCpu;
      loop.mostWall = wall > loop.mostWall ? wall : loop.mostWall;
      if (result == 0 || !std::strstr(lua_lasterror(), "ran past")) loop.stopped = false;
      loop.least = took < loop.least ? took : loop.least;
      loop.most = took > loop.most ? took : loop.most;
    }
  }
}

int onFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (!IV_mainState.inGameLoop || !IV_getPlayer()) return 0;
  if (++g_inGame == 10) {
    runLoops();
    g_ran = true;
    IV_stopRunning();
  }
  return 0;
}

void report(benchmark::State& state, const Loop& loop) {
  for (auto _ : state) state.SetIterationTime(loop.most);
  state.counters["least_s"] = loop.least;
  state.counters["most_s"] = loop.most;
  state.counters["most_wall_s"] = loop.mostWall;
  static char text[kRuns * 64];
  if (!g_ran) {
    state.SkipWithError("the game did not reach CX00");
  } else if (!loop.stopped) {
    state.SkipWithError("the loop was not stopped by the budget");
  } else if (loop.least < kFloor || loop.most > kCeiling) {
    std::snprintf(text, sizeof text, "stopped after %.3f to %.3f s, outside the band of %.1f to %.1f s", loop.least,
                  loop.most, kFloor, kCeiling);
    state.SkipWithError(text);
  }
}

int registerLoops() {
  for (Loop& loop : g_loops)
    benchmark::RegisterBenchmark((std::string("BM_StopGameLoop/") + loop.name).c_str(),
                                 [&loop](benchmark::State& state) {
                                   if (!g_ran) demorun::run(onFrame, nullptr, 1);
                                   report(state, loop);
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return 0;
}
const int g_registered = registerLoops();

}  // namespace
