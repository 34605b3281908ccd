// One engine step of one system holding 10,000 live particles that are born,
// aged, moved, faded, killed and drawn as billboards each step (immediate
// mode with room for 70,000 vertices), against the frame budget of a tenth
// of 16.7 ms.
#include <benchmark/benchmark.h>

#include "pe_rig.h"

namespace {

void BM_ParticleUpdate10000(benchmark::State& state) {
  static perig::Rig rig("ember-bench-pe");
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
