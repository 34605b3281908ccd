// Updating a tree of 10,000 transform links against a plain loop of the same
// 10,000 matrix multiplications, and one step of 127 active interpolators.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/scene/interp.h"
#include "render/scene/mtxlink.h"
#include "shell/core/maths.h"
#include "shell/msg/timer.h"

namespace {

constexpr int kLinks = 10000;
constexpr int kFanOut = 8;  // children per link: a tree of depth 5

// Link i hangs under link (i - 1) / kFanOut, so parents come before children.
int parentOf(int i) { return (i - 1) / kFanOut; }

void fillLocal(MTX* m, int i) {
  MTX_rotationXYZ(0.001f * static_cast<float>(i), 0.002f, 0.003f, m);
  m->m[3][0] = 0.01f * static_cast<float>(i % 17);
  m->m[3][1] = 0.5f;
  m->m[3][2] = -0.25f;
}

void BM_LinkTreeUpdate(benchmark::State& state) {
  std::vector<HX_MTXLINK> links(kLinks);
  for (int i = 0; i < kLinks; ++i) {
    HX_mtxLinkInit(&links[i]);
    fillLocal(&links[i].local, i);
  }
  // Attached in reverse so that each child list runs in index order.
  for (int i = kLinks - 1; i > 0; --i) HX_mtxLinkAttach(&links[i], &links[parentOf(i)]);
  for (auto _ : state) {
    HX_mtxLinkUpdate(&links[0]);
    benchmark::DoNotOptimize(links[kLinks - 1].world.m[3][0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_LinkTreeUpdate);

// The reference: the same multiplications in a flat loop over arrays.
void BM_PlainMultiplyLoop(benchmark::State& state) {
  std::vector<MTX> local(kLinks), world(kLinks);
  std::vector<int> parent(kLinks);
  for (int i = 0; i < kLinks; ++i) {
    fillLocal(&local[i], i);
    parent[i] = i ? parentOf(i) : 0;
  }
  world[0] = local[0];
  for (auto _ : state) {
    for (int i = 1; i < kLinks; ++i) MTX_multiply(&local[i], &world[parent[i]], &world[i]);
    benchmark::DoNotOptimize(world[kLinks - 1].m[3][0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_PlainMultiplyLoop);

void BM_InterpUpdate127(benchmark::State& state) {
  static float targets[HX_INTERP_COUNT];
  HX_interpInit();
  const float from = 0.0f, to = 100.0f;
  const uint32_t now = TIME_getMs();
  for (int i = 0; i < HX_INTERP_COUNT; ++i)
    HX_interpStart(&targets[i], HX_INTERP_FLOAT1, HX_INTERP_CLOCK_SYSTEM, now, now + 100000000u, 1, &from, &to,
                   nullptr);
  for (auto _ : state) {
    HX_interpUpdate();
    benchmark::ClobberMemory();
  }
  for (float& t : targets) HX_interpStop(&t);
  HX_interpShutdown();
}
BENCHMARK(BM_InterpUpdate127);

}  // namespace
