// One frame sync stepping 200 live countdown timers of the in-game
// utilities, against the same frame sync with 200 plain handlers that each
// step a float countdown of their own. The difference is what a timer adds
// over a bare handler: its handle look-up and its frozen and paused tests.
#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/util/timers.h"
#include "game/main/gamestate.h"
#include "platform/system.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "standalone.h"
#include "world/clock/gameclock.h"

namespace {

constexpr int kTimers = 200;

struct Registry {
  Registry() {
    standalone::startMemory(PF_allocRoot, 4u << 20);
    msg_clear();
    MSG_init();
    MSG_declare(SYSMSG_FRAMESYNC, nullptr, 0, MSG_IMMEDIATE);
    g_clockTiming.step30 = 0.5f;  // a frame of 1/60 s
    IV_mainState.frozen = 0;
  }
  ~Registry() {
    MSG_shutdown();
    standalone::stopMemory();
  }
};
Registry& registry() {
  static Registry r;  // once: the root block is never given back
  return r;
}

int g_fired;
void onFired(void*) { ++g_fired; }

void BM_TimersFrameSync(benchmark::State& state) {
  registry();
  std::vector<UtilTimerHandle> timers;
  // Long enough never to fire during the run.
  for (int i = 0; i < kTimers; ++i) timers.push_back(UTIL_timerCreate(1e12f, onFired, nullptr));
  for (auto _ : state) MSG_send(SYSMSG_FRAMESYNC);
  for (UtilTimerHandle t : timers) UTIL_timerFree(t);
  util_timersShutdown();
  msg_freeRemoved();
  state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_TimersFrameSync);

// The plain handlers: a countdown each, in the handler's user word.
float g_fractions[kTimers];
int plainStep(MsgHandle, MsgHandlerHandle handler, MsgWord*) {
  float& f = g_fractions[handler->userData];
  f -= g_clockTiming.step30 * 1e-12f;
  if (f <= 0.0f) ++g_fired;
  return 0;
}

void BM_PlainHandlersFrameSync(benchmark::State& state) {
  registry();
  std::vector<MsgHandlerHandle> handlers;
  for (int i = 0; i < kTimers; ++i) {
    g_fractions[i] = 1.0f;
    MsgHandlerHandle h = MSG_addHandler(plainStep, SYSMSG_FRAMESYNC, MSG_HANDLER_RAW);
    h->userData = static_cast<uintptr_t>(i);
    handlers.push_back(h);
  }
  for (auto _ : state) MSG_send(SYSMSG_FRAMESYNC);
  for (MsgHandlerHandle h : handlers) MSG_removeHandle(h);
  msg_freeRemoved();
  state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_PlainHandlersFrameSync);

}  // namespace

// Closing note (release build, 200 timers or handlers per frame sync, mean of
// three repetitions on the shared build machine): timers 2081 ns against
// plain handlers 2003 ns unpinned (ratio 1.04); pinned to one core 2331 ns
// against 2079 ns CPU time (ratio 1.12). A live timer costs about as much
// as the bare handler that steps it.
