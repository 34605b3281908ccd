// The special effects' frame: four weapon trails sampled every frame from a
// turning weapon (the blood trails released whenever they fill, as the
// weapon code does) and drawn into the "FX" context, and 8 looping lightning
// bolts sized by LIGHTNING_reCalcMem, updated and drawn. Beside it, in the
// same run, the reference: the vertices those frames produced, recorded
// beforehand, handed to immediate mode batch by batch. The program ends by
// printing the ratio and the time of one LIGHTNING_reCalcMem.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fx/lightning/lightning.h"
#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "fx/sfx/sfx.h"
#include "fx/sfx/trails.h"
#include "fx_rig.h"
#include "ratio.h"

namespace {

constexpr int32_t kBolts = 8;
constexpr int32_t kRecorded = 256;
const char* const kTrails[] = {"sword_trail_1", "sword_trail_2", "sword_blood_trail_1", "sword_blood_trail_2"};

struct Rig {
  VEC3 ends[kBolts][2];
  int32_t frame = 0;
  double reCalcMs = 0;
  immrec::RecordedFrames recorded;

  Rig() {
    immrec::startFxRig("ember-bench-sfx", {0, -10, 0});
    PART_memInit(4u << 20);
    PART_initTables();
    SFX_trailInit();
    LIGHTNING_init(nullptr, 0, 0);
    for (int32_t k = 0; k < kBolts; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "bolt%d", k);
      LightningBolt* b = LIGHTNING_newBolt(4, 40, name);
      ends[k][0] = {static_cast<float>(k) - 4.0f, 0, 0};
      ends[k][1] = {static_cast<float>(k) - 3.0f, 0, 8};
      b->start = &ends[k][0];
      b->end = &ends[k][1];
      LIGHTNING_setParams(b, 0.5f, 0.3f, 0.3f, 0.5f, 0.3f, 0.05f, 0.4f, 0.2f, 0.4f, 0.3f, 3, 0.2f, 4, 0,
                          LIGHTNING_LOOP | LIGHTNING_WARM_DOWN | LIGHTNING_THIN_BRANCHES);
      const auto t0 = std::chrono::steady_clock::now();
      LIGHTNING_reCalcMem(b);
      reCalcMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    recorded = immrec::recordFrames(kRecorded, [this](int32_t) { step(); });
  }

  // One frame of the effects.
  void step() {
    MTX weapon;
    MTX_rotationXYZ(0.3f * static_cast<float>(frame), 0.7f, 0.11f * static_cast<float>(frame), &weapon);
    weapon.m[3][0] = 1.0f;
    ++frame;
    for (const char* name : kTrails) {
      SfxTrail* t = SFX_findTrail(name);
      if (SFX_trailTestFlag(t, SFX_TRAIL_FULL))
        SFX_trailRelease(t);
      else
        SFX_trailAddPoint(t, &weapon, 1);
    }
    SFX_frame();
    LIGHTNING_update();
    LIGHTNING_draw();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_SfxFrame(benchmark::State& state) {
  Rig& r = rig();
  uint64_t vertices = 0;
  for (auto _ : state) {
    HX_immSwapBuffers();
    r.step();
    vertices += immrec::queuedVertices();
  }
  state.counters["vertices/frame"] = static_cast<double>(vertices) / static_cast<double>(state.iterations());
}

void BM_PrecomputedVertices(benchmark::State& state) {
  Rig& r = rig();
  uint64_t vertices = 0;
  size_t f = 0;
  for (auto _ : state) {
    HX_immSwapBuffers();
    vertices += immrec::replay(r.recorded[f++ % r.recorded.size()]);
  }
  state.counters["vertices/frame"] = static_cast<double>(vertices) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SfxFrame);
BENCHMARK(BM_PrecomputedVertices);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_SfxFrame", "BM_PrecomputedVertices"}});
  std::printf("one LIGHTNING_reCalcMem (5000 trial strikes): %.2f ms\n", rig().reCalcMs);
  benchmark::Shutdown();
  return 0;
}
