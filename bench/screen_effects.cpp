// One effects pass a frame: the sky dome at level 2, three wall effects and
// eight fog planes, the camera turning a little every frame, for 600 frames.
// Beside it, in the same run, the reference: the batches those 600 passes
// queued, recorded beforehand, handed to immediate mode batch by batch.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frontend/fx/effects.h"
#include "frontend/fx/environment.h"
#include "frontend/fx/walleffect.h"
#include "fx_rig.h"
#include "game/hooks/hooks.h"
#include "game/hooks/rules.h"
#include "game/main/gamestate.h"
#include "ratio.h"
#include "shell/msg/sysmsg.h"

namespace {

constexpr int32_t kFrames = 600;

// The camera after frame f's update: turning about Z and drifting along X.
void cameraAt(int32_t f) {
  GfxEffectsState* s = gfx_effectsState();
  s->previousCamera = s->camera;
  MTX_rotationXYZ(0.0f, 0.0f, 0.002f * static_cast<float>(f), &s->camera);
  s->camera.m[3][0] = 0.01f * static_cast<float>(f);
}

// One frame: the camera update, then the pass.
void frame(int32_t f) {
  cameraAt(f);
  gfx_effectsPass(0);
}

struct Rig {
  LocationGameData location = {};
  immrec::RecordedFrames recorded;

  Rig() {
    immrec::startFxRig("ember-bench-screen-effects", {0, -12, 2});
    GameFrontHooks front = g_gameHooks.front;
    front.GCAM_getRenderCamera = immrec::renderCamera;
    GAME_setFrontHooks(&front);
    IV_mainState.gameContext = HX_contextCreate("GAME");
    IV_mainState.inGameLoop = 1;
    SYS_frameTiming.frameTime = 1.0f / 30.0f;
    GFX_init();
    GfxEnvironment* env = GFX_envNew();
    gfx_envSky(env)->level = 2;
    gfx_fogPlanesSetCount(gfx_envFogPlanes(env), 8);
    location.environments = env;
    gfx_envUseLocation(&location);
    GFX_envApply();
    for (int32_t i = 0; i < 3; ++i) {
      MTX at;
      MTX_translation(static_cast<float>(i) * 3.0f - 3.0f, 0.0f, 0.0f, &at);
      if (!GFX_wallEffectNew(&at, 2.0f, 2.5f, 1)) std::abort();
    }
    recorded = immrec::recordFrames(kFrames, frame);
    HX_immSwapBuffers();
    if (immrec::replay(recorded.front()) != 192 + 3 * 90 + 8 * 6) std::abort();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_EffectsPass(benchmark::State& state) {
  rig();
  immrec::benchFrames(state, kFrames, frame);
}

void BM_PrecomputedVertices(benchmark::State& state) { immrec::benchReplay(state, rig().recorded); }

BENCHMARK(BM_EffectsPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrecomputedVertices)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_EffectsPass", "BM_PrecomputedVertices"}});
  benchmark::Shutdown();
  return 0;
}
