// Headless in-game frames of the whole program on the demo tree: start-up,
// the passing start screens and title, then the segment CX00 with the player
// running (pad 0's stick held to the side, so the player runs round the
// camera and stays inside the walls). Each iteration is one frame, measured
// from one frame sync to the next; the first frames after the segment starts
// are left out. Target: a median under 1 ms.
//
// The counters also give each step's share of the measured frames (the
// steps of the game main and the game's hooks, timed around each call).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "demo_run.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/secommands.h"
#include "platform/headless/input.h"
#include "shell/msg/msg.h"

namespace {

const int32_t kWarmFrames = 60;
const int32_t kMeasuredFrames = 1000;

using Clock = std::chrono::steady_clock;
Clock::time_point g_last;
int32_t g_inGame = 0;
std::vector<double> g_seconds;
double g_moved = 0.0;  // the player's path over the measured frames
VEC3 g_lastPosition = {};

bool measuring() { return IV_mainState.inGameLoop && g_inGame > kWarmFrames; }

// The timed steps: each keeps the function it stands in for and its seconds
// over the measured frames.
enum Step {
  kFrameSync,
  kFlushDeferred,
  kUpdateScripts,
  kSeUpdate,
  kEntityPasses,
  kEntityLists,
  kCamera,
  kParticles,
  kTasks,
  kRender,
  kBeginFrame,
  kClock,
  kStepCount
};
const char* const kStepNames[kStepCount] = {"frameSync", "flushDeferred", "scripts",   "SE_update",
                                            "GAMENT_update", "entityLists", "GCAM_update", "particles",
                                            "tasks",     "render",        "beginFrame", "clock"};
double g_stepSeconds[kStepCount] = {};
void (*g_real[kStepCount])() = {};

template <Step S>
void timed() {
  if (!measuring()) {
    g_real[S]();
    return;
  }
  const Clock::time_point t = Clock::now();
  g_real[S]();
  g_stepSeconds[S] += std::chrono::duration<double>(Clock::now() - t).count();
}

template <Step S>
void wrap(void (*&slot)()) {
  g_real[S] = slot;
  slot = timed<S>;
}

void wrapSteps() {
  GameMainSteps& m = IV_mainSteps;
  wrap<kFrameSync>(m.frameSync);
  wrap<kFlushDeferred>(m.flushDeferred);
  wrap<kUpdateScripts>(m.updateScripts);
  wrap<kSeUpdate>(m.seUpdate);
  wrap<kEntityLists>(m.updateEntityLists);
  wrap<kParticles>(m.particleRender);
  wrap<kTasks>(m.runTasks);
  wrap<kRender>(m.renderContexts);
  wrap<kBeginFrame>(m.beginFrame);
  wrap<kClock>(m.clockUpdate);
  wrap<kEntityPasses>(g_gameHooks.level.GAMENT_update);
  wrap<kCamera>(g_gameHooks.front.GCAM_update);
}

int onFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  const Clock::time_point now = Clock::now();
  if (IV_mainState.inGameLoop && ++g_inGame > kWarmFrames)
    g_seconds.push_back(std::chrono::duration<double>(now - g_last).count());
  if (const MTX* m = IV_getPlayer() ? IV_getEntityMatrix(IV_getPlayer()) : nullptr) {
    const VEC3 p = {m->m[3][0], m->m[3][1], m->m[3][2]};
    if (g_inGame > kWarmFrames) g_moved += std::hypot(p.x - g_lastPosition.x, p.y - g_lastPosition.y);
    g_lastPosition = p;
  }
  g_last = now;
  if (static_cast<int32_t>(g_seconds.size()) == kMeasuredFrames) IV_stopRunning();
  return 0;
}

// The stick held to the side from the start, and the steps timed.
void installed() {
  PF_headlessPadSetAxes(0, 65535, 32768, 32768, 32768);
  wrapSteps();
}

void BM_GameFrame(benchmark::State& state) {
  if (g_seconds.empty()) demorun::run(onFrame, installed);
  size_t i = 0;
  for (auto _ : state) {
    state.SetIterationTime(g_seconds.empty() ? 0.0 : g_seconds[i++ % g_seconds.size()]);
  }
  std::vector<double> sorted = g_seconds;
  std::sort(sorted.begin(), sorted.end());
  double total = 0.0;
  for (double s : sorted) total += s;
  if (!sorted.empty()) {
    state.counters["median_ms"] = sorted[sorted.size() / 2] * 1e3;
    state.counters["p95_ms"] = sorted[sorted.size() * 95 / 100] * 1e3;
  }
  state.counters["target_median_ms"] = 1.0;
  state.counters["player_path_units"] = g_moved;
  // Each step's share of the measured frames, in percent.
  for (int32_t s = 0; s < kStepCount; ++s)
    if (total > 0.0) state.counters[std::string("share_") + kStepNames[s]] = 100.0 * g_stepSeconds[s] / total;
}
BENCHMARK(BM_GameFrame)->UseManualTime()->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
