// Headless in-game frames of the whole program on the demo tree's segment
// CX00 (the scenes of game_scene.h), each run in a child process of its own:
//   BM_GameFrame                 the player running round; target: a median
//                                under 1 ms;
//   BM_GameFrameCX00Effects      among the east side's effects, swinging;
//                                beside BM_GameFrameCX00EffectsOff, the same
//                                frames with the effects off; targets: a
//                                median under 2 ms, a ratio under 2;
//   BM_GameFrameCX00Fight        the whole in-game frame: the HUD up, the
//                                arena's wave of two Swordmen fighting the
//                                player, every effect running (the bolt, the
//                                motes, the banners, the trail of the swings);
//                                target: a median under 4 ms;
//   BM_TitleFrame                the title screen's frame of title_rig.h, in
//                                the same run for comparison.
// The counters give each step's share of the measured frames; the program
// ends by printing the fight's largest shares and the ratios to the title.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "game_scene.h"
#include "title_rig.h"

namespace {

using gamescene::Result;
using gamescene::Scene;

Result& road() {
  static Result r = gamescene::runScene(Scene::kRoad);
  return r;
}
Result& effects() {
  static Result r = gamescene::runScene(Scene::kEffects);
  return r;
}
Result& effectsOff() {
  static Result r = gamescene::runScene(Scene::kEffectsOff);
  return r;
}
// Set once the case has run, for the summary at the end.
const Result* g_fightRun = nullptr;
const Result* g_titleRun = nullptr;

Result& fight() {
  static Result r = gamescene::runScene(Scene::kFight);
  g_fightRun = &r;
  return r;
}

void BM_GameFrame(benchmark::State& state) {
  gamescene::report(state, road());
  state.counters["player_path_units"] = road().figures.moved;
  state.counters["target_median_ms"] = 1.0;
}
BENCHMARK(BM_GameFrame)->UseManualTime()->Iterations(gamescene::kMeasuredFrames)->Unit(benchmark::kMicrosecond);

void BM_GameFrameCX00Effects(benchmark::State& state) {
  gamescene::report(state, effects());
  state.counters["player_path_units"] = effects().figures.moved;
  const double reference = gamescene::percentile(effectsOff().seconds, 50);
  if (reference > 0.0)
    state.counters["ratio_to_effects_off"] = gamescene::percentile(effects().seconds, 50) / reference;
  state.counters["target_ratio"] = 2.0;
  state.counters["target_median_ms"] = 2.0;
}
BENCHMARK(BM_GameFrameCX00Effects)
    ->UseManualTime()
    ->Iterations(gamescene::kMeasuredFrames)
    ->Unit(benchmark::kMicrosecond);

void BM_GameFrameCX00EffectsOff(benchmark::State& state) {
  gamescene::report(state, effectsOff());
  state.counters["player_path_units"] = effectsOff().figures.moved;
}
BENCHMARK(BM_GameFrameCX00EffectsOff)
    ->UseManualTime()
    ->Iterations(gamescene::kMeasuredFrames)
    ->Unit(benchmark::kMicrosecond);

void BM_GameFrameCX00Fight(benchmark::State& state) {
  gamescene::reportFight(state, fight());
  state.counters["target_median_ms"] = 4.0;
}
BENCHMARK(BM_GameFrameCX00Fight)->UseManualTime()->Iterations(gamescene::kMeasuredFrames)->Unit(benchmark::kMicrosecond);

// The title's frames, in a child process like the game's (the rig's modules
// keep process-wide state): warmed up, then timed one by one.
Result runTitle() {
  return gamescene::inChild([](Result* out) {
    HxPeEngine* engine = titlerig::rig().engine;
    titlerig::enterTitle(engine);
    for (int32_t i = 0; i < gamescene::kMeasuredFrames; ++i) {
      const auto t = std::chrono::steady_clock::now();
      titlerig::frame(engine);
      out->seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    }
    out->figures.particles = bench::liveParticles(engine->firstGroup);
    titlerig::leaveTitle(engine);
    return true;
  });
}
Result& title() {
  static Result r = runTitle();
  g_titleRun = &r;
  return r;
}

void BM_TitleFrame(benchmark::State& state) {
  gamescene::report(state, title());
  state.counters["live_particles"] = title().figures.particles;
}
BENCHMARK(BM_TitleFrame)->UseManualTime()->Iterations(gamescene::kMeasuredFrames)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The medians side by side, for the cases that ran.
  const double fightMedian = g_fightRun ? gamescene::percentile(g_fightRun->seconds, 50) : 0.0;
  const double titleMedian = g_titleRun ? gamescene::percentile(g_titleRun->seconds, 50) : 0.0;
  if (fightMedian > 0.0 && titleMedian > 0.0)
    std::printf("median BM_GameFrameCX00Fight %.3f ms, BM_TitleFrame %.3f ms, ratio %.2f\n", fightMedian * 1e3,
                titleMedian * 1e3, fightMedian / titleMedian);
  if (fightMedian > 0.0)
    std::printf("the fight's largest shares: %s\n", gamescene::largestShares(*g_fightRun, 5).c_str());
  benchmark::Shutdown();
  return 0;
}
