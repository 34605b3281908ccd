// One engine step of one system holding 10,000 live particles that are born,
// aged, moved, faded, killed and drawn as billboards each step (immediate
// mode with room for 60,000 vertices), against the frame budget of a tenth
// of 16.7 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "headless_device.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/particles/opdata.h"
#include "render/scene/context.h"
#include "shell/core/rand.h"
#include "standalone.h"

namespace {

constexpr uint32_t kParticles = 10000;
constexpr float kLifespan = 100.0f;

struct Rig {
  HxPeEngine* engine = nullptr;
  HxPeSystem* system = nullptr;

  Rig() {
    standalone::startFilesInTempFolder("ember-bench-pe", 128u << 20);
    standalone::startHeadlessRenderer(64u << 20);
    HX_contextInit();
    // Two halves, each with room for 60,000 vertices of 24 bytes.
    HX_immInit(96, 2 * 60000 * 24, 0x40000, 0, 0, 0, 256);
    RAND_seed(7);
    engine = HX_PE_engineCreate();
    HxPeGroup* g = HX_PE_groupCreate(engine, nullptr);
    g->enabled = 1;
    system = HX_PE_systemCreate(engine, g, kParticles);
    for (int32_t k : {HX_PE_POINTEMITTERS, HX_PE_TICKAGE, HX_PE_KILLBYAGE, HX_PE_UPDATEPOS_VEL,
                      HX_PE_COLORFADEUPDOWN, HX_PE_SETRENDERSTATES, HX_PE_RENDERBILLBOARDS})
      HX_PE_systemAddOp(system, k);
    auto* e = static_cast<HxPePointEmitter*>(system->firstOp->data);
    // As many born as die each step: a steady 10,000.
    e->rate = kParticles / kLifespan;
    e->lifespan = kLifespan;
    e->velocity = {0.0f, 0.1f, 0.0f};
    system->active = 1;
    HX_PE_systemAllocStreams(system);
    for (uint32_t i = 0; i < kParticles; i++) {
      system->life[i] = kLifespan;
      system->age[i] = static_cast<float>(i % 100) + 0.5f;
      system->pos[i] = {static_cast<float>(i % 100), static_cast<float>(i / 100), 0.0f};
      system->vel[i] = {0.0f, 0.1f, 0.0f};
    }
    system->live = kParticles;
    system->cursor = kParticles - 1;
  }
};

void BM_ParticleUpdate10000(benchmark::State& state) {
  static Rig rig;
  for (auto _ : state) {
    HX_immSwapBuffers();
    HX_PE_update(rig.engine);
    benchmark::DoNotOptimize(rig.system->live);
  }
  HX_IMM* b = hx_PE_lastBatch();
  state.counters["live"] = rig.system->live;
  state.counters["vertices"] = b ? b->written : 0;
  state.counters["budget_ms"] = 16.7 * 0.1;
}
BENCHMARK(BM_ParticleUpdate10000)->Unit(benchmark::kMillisecond);

}  // namespace
