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

#include <string>

#include "budget_band.h"

#include "demo_run.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "script/core/script.h"
#include "shell/msg/msg.h"

namespace {

constexpr int kRuns = 3;

struct Loop {
  const char* name;
  const char* chunk;
  budgetband::Times times;
};

Loop g_loops[] = {
    {"GetPos", "while 1 do local p = player1:getPos() end", {}},
    {"GetHealth", "while 1 do local h = player1:getHealth() end", {}},
    {"SeRunEvent", "while 1 do SE.runEvent('data/Rome/SoR/CX01/music.se') end", {}},
    {"BeLocActivate", "while 1 do Msg.send('BE_locActivate', 'Rome', 'SoR', 'EN00', '') end", {}},
};
bool g_ran = false;
int32_t g_inGame = 0;

void runLoops() {
  for (Loop& loop : g_loops)
    for (int i = 0; i < kRuns; ++i) budgetband::runToStop(loop.chunk, &loop.times);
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
  for (auto _ : state) state.SetIterationTime(loop.times.most);
  if (g_ran)
    budgetband::report(state, loop.times);
  else
    state.SkipWithError("the game did not reach CX00");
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
