// Frames of the title screen on the headless device, from the demo tree's
// title layout and leaves effect: the interface pass (press-start list
// pulsing), the four root effect objects' particle systems stepped and
// drawn, and the leaf layer stepped on the frame time while the game is
// frozen; beside the frames of a screen with the same layout and no
// effects, in the same run. Each iteration is one frame sync and one
// particle engine step. The program ends by printing the ratio: the
// title's frame over the bare layout's.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "ratio.h"
#include "title_rig.h"

namespace {

using titlerig::frame;
using titlerig::rig;

// Live particles of the engine's systems, counted at the end of the title's
// frames.
int32_t g_titleParticles = 0;

void BM_PlainLayoutFrame(benchmark::State& state) {
  HxPeEngine* engine = rig().engine;
  UI_gotoScreen("plain");
  for (int i = 0; i < titlerig::kWarmUpFrames; ++i) frame(engine);
  for (auto _ : state) frame(engine);
  state.SetItemsProcessed(state.iterations());
}

void BM_TitleFrame(benchmark::State& state) {
  HxPeEngine* engine = rig().engine;
  titlerig::enterTitle(engine);
  for (auto _ : state) frame(engine);
  state.SetItemsProcessed(state.iterations());
  g_titleParticles = bench::liveParticles(engine->firstGroup);
  titlerig::leaveTitle(engine);
}

BENCHMARK(BM_PlainLayoutFrame);
BENCHMARK(BM_TitleFrame);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_TitleFrame", "BM_PlainLayoutFrame"}});
  std::printf("live particles in the title's frames: %d\n", g_titleParticles);
  benchmark::Shutdown();
  return 0;
}
