// Headless in-game frames of the whole program on the demo tree: start-up,
// the passing start screens and title, then the segment CX00 with the player
// running (pad 0's stick held to the side, so the player runs round the
// camera and stays inside the walls). Each iteration is one frame, measured
// from one frame sync to the next; the first frames after the segment starts
// are left out. Target: a median under 1 ms.
//
// The counters also give each step's share of the measured frames (the
// steps of the game main and the game's hooks, timed around each call).
//
// A second pair of cases runs CX00's east side with its effects: the player
// put down between the bolt, the effect helper's motes and the banners,
// swinging the sword (its trail) while running round; the reference runs
// the same frames with the effects off: the game's fx record cleared of its
// per-frame slots, the lightning module and the trails' and banners' frame
// handler shut down. Each case runs the program in a child process of its
// own (the program's modules keep process-wide state), which sends its frame
// times and step seconds back through a pipe.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo_run.h"
#include "fx/lightning/lightning.h"
#include "fx/sfx/sfx.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/secommands.h"
#include "platform/clock.h"
#include "platform/headless/input.h"
#include "render/resources/model.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"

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

// What a run does besides running round: nothing, CX00's effects, or the
// same frames with the effects off.
enum class Scene { kRoad, kEffects, kEffectsOff };
Scene g_scene = Scene::kRoad;

// The effects' side of CX00: the player put down there on the first
// in-game frame; with the effects off, the fx record's per-frame slots
// cleared and the bolts', trails' and banners' frame handlers shut down.
void startScene() {
  if (g_scene == Scene::kRoad) return;
  EntityRec* player = IV_getPlayer();
  HX_MODEL* model = player ? GAME_ext(player)->model : nullptr;
  if (model) {
    MTX& m = MODEL_getRootLink(model)->local;
    m.m[3][0] = 13.0f;
    m.m[3][1] = 2.0f;
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
    g_gameHooks.level.GAMENT_reset(player);
  }
  if (g_scene == Scene::kEffectsOff) {
    GameFxHooks& fx = g_gameHooks.fx;
    const GameFxHooks none = GameFxHooks();
    fx.PART_HX_render = none.PART_HX_render;
    fx.PART_findGroup = none.PART_findGroup;
    fx.PART_setGroupStatus = none.PART_setGroupStatus;
    fx.PART_addRefMatrix = none.PART_addRefMatrix;
    fx.SFX_findTrail = none.SFX_findTrail;
    fx.LIGHTNING_find = none.LIGHTNING_find;
    LIGHTNING_shutdown();
    SFX_shutdown();
  }
}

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
  if (IV_mainState.inGameLoop && g_inGame == 0) startScene();
  // The sword swung every few frames of the effects' runs (its trail).
  if (g_scene != Scene::kRoad) PF_headlessPadSetButton(0, 3, (g_inGame / 8) % 2);
  if (IV_mainState.inGameLoop && ++g_inGame > kWarmFrames)
    g_seconds.push_back(std::chrono::duration<double>(now - g_last).count());
  if (const MTX* m = IV_getPlayer() ? IV_getEntityMatrix(IV_getPlayer()) : nullptr) {
    const VEC3 p = {m->m[3][0], m->m[3][1], m->m[3][2]};
    if (g_inGame > kWarmFrames) g_moved += std::hypot(p.x - g_lastPosition.x, p.y - g_lastPosition.y);
    g_lastPosition = p;
  }
  g_last = now;
  PF_clockAdvance(1);
  if (static_cast<int32_t>(g_seconds.size()) == kMeasuredFrames) IV_stopRunning();
  return 0;
}

// Pad 0's stick held right, time moving a millisecond a frame, as in the
// whole-program tests (the passing start's screens and the game's timers see
// the frames, not the host's speed), and the steps timed.
void installed() {
  PF_headlessPadSetAxes(0, 65535, 32768, 32768, 32768);
  PF_clockSetManual(1);
  wrapSteps();
}

// Runs the program once with the passing start (without it the title waits
// for a player's choice) and keeps its frame times.
void runGame() { demorun::run(onFrame, installed, 1); }

// Runs the program for the scene in a child process and reads back its
// frame times and step seconds; empty when the child failed.
struct Result {
  std::vector<double> seconds;
  double stepSeconds[kStepCount] = {};
  double moved = 0.0;
};
Result runScene(Scene scene) {
  Result r;
  int fds[2];
  if (pipe(fds) != 0) return r;
  const pid_t child = fork();
  if (child < 0) return r;
  if (child == 0) {
    close(fds[0]);
    g_scene = scene;
    runGame();
    const uint64_t n = g_seconds.size();
    bool ok = write(fds[1], &n, sizeof n) == sizeof n;
    ok = ok && write(fds[1], g_seconds.data(), n * sizeof(double)) == static_cast<ssize_t>(n * sizeof(double));
    ok = ok && write(fds[1], g_stepSeconds, sizeof g_stepSeconds) == sizeof g_stepSeconds;
    ok = ok && write(fds[1], &g_moved, sizeof g_moved) == sizeof g_moved;
    _exit(ok ? 0 : 1);
  }
  close(fds[1]);
  auto readAll = [&](void* to, size_t bytes) {
    char* p = static_cast<char*>(to);
    while (bytes > 0) {
      const ssize_t got = read(fds[0], p, bytes);
      if (got <= 0) return false;
      p += got;
      bytes -= static_cast<size_t>(got);
    }
    return true;
  };
  uint64_t n = 0;
  if (readAll(&n, sizeof n) && n <= 100000) {
    r.seconds.resize(n);
    if (!readAll(r.seconds.data(), n * sizeof(double)) || !readAll(r.stepSeconds, sizeof r.stepSeconds) ||
        !readAll(&r.moved, sizeof r.moved))
      r.seconds.clear();
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) r.seconds.clear();
  return r;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Reports a run's frames as the iterations' times, with its median, 95th
// percentile, the player's path and each step's share.
void report(benchmark::State& state, const Result& r) {
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(r.seconds.empty() ? 0.0 : r.seconds[i++ % r.seconds.size()]);
  std::vector<double> sorted = r.seconds;
  std::sort(sorted.begin(), sorted.end());
  double total = 0.0;
  for (double s : sorted) total += s;
  if (!sorted.empty()) {
    state.counters["median_ms"] = sorted[sorted.size() / 2] * 1e3;
    state.counters["p95_ms"] = sorted[sorted.size() * 95 / 100] * 1e3;
  }
  state.counters["player_path_units"] = r.moved;
  for (int32_t s = 0; s < kStepCount; ++s)
    if (total > 0.0) state.counters[std::string("share_") + kStepNames[s]] = 100.0 * r.stepSeconds[s] / total;
}

Result& road() {
  static Result r = runScene(Scene::kRoad);
  return r;
}
Result& effects() {
  static Result r = runScene(Scene::kEffects);
  return r;
}
Result& effectsOff() {
  static Result r = runScene(Scene::kEffectsOff);
  return r;
}

void BM_GameFrame(benchmark::State& state) {
  report(state, road());
  state.counters["target_median_ms"] = 1.0;
}
BENCHMARK(BM_GameFrame)->UseManualTime()->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

void BM_GameFrameCX00Effects(benchmark::State& state) {
  report(state, effects());
  const double reference = median(effectsOff().seconds);
  if (reference > 0.0) state.counters["ratio_to_effects_off"] = median(effects().seconds) / reference;
  state.counters["target_ratio"] = 2.0;
  state.counters["target_median_ms"] = 2.0;
}
BENCHMARK(BM_GameFrameCX00Effects)->UseManualTime()->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

void BM_GameFrameCX00EffectsOff(benchmark::State& state) { report(state, effectsOff()); }
BENCHMARK(BM_GameFrameCX00EffectsOff)->UseManualTime()->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
