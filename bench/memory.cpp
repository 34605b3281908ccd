// MEM_alloc/MEM_free against malloc/free: small requests served by the size
// classes, and 4 KiB blocks served by the pool's free list.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "game/memconfig.h"
#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

void startMemory() {
  static bool started = false;
  if (started) return;
  started = true;
  standalone::startMemory(PF_allocRoot, 64u << 20, IV_rootBlockLists, IV_rootBlockListCount);
}

constexpr int kBatch = 64;

template <void* (*Alloc)(uint32_t), void (*Free)(void*)>
void pairs(benchmark::State& state) {
  startMemory();
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    void* p = Alloc(size);
    benchmark::DoNotOptimize(p);
    Free(p);
  }
  state.SetItemsProcessed(state.iterations());
}

template <void* (*Alloc)(uint32_t), void (*Free)(void*)>
void batches(benchmark::State& state) {
  startMemory();
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  void* p[kBatch];
  for (auto _ : state) {
    for (void*& q : p) {
      q = Alloc(size);
      benchmark::DoNotOptimize(q);
    }
    for (void* q : p) Free(q);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void* memAlloc(uint32_t size) { return MEM_alloc(size, 0); }
void memFree(void* p) { MEM_free(p); }
void* mallocAlloc(uint32_t size) { return std::malloc(size); }
void mallocFree(void* p) { std::free(p); }

}  // namespace

BENCHMARK(pairs<memAlloc, memFree>)->Name("MEM pair")->Arg(24)->Arg(100)->Arg(4096);
BENCHMARK(pairs<mallocAlloc, mallocFree>)->Name("malloc pair")->Arg(24)->Arg(100)->Arg(4096);
BENCHMARK(batches<memAlloc, memFree>)->Name("MEM batch of 64")->Arg(24)->Arg(100)->Arg(4096);
BENCHMARK(batches<mallocAlloc, mallocFree>)->Name("malloc batch of 64")->Arg(24)->Arg(100)->Arg(4096);
