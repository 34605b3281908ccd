// MEM_alloc/MEM_free against malloc/free: small requests served by the size
// classes, and 4 KiB blocks served by the pool's free list. Then the locks
// the memory module could take on its common path: a critical section (one
// compare-and-swap to enter), and the lock that favours its owner, entered
// by its owner and by a guest.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>

#include "game/main/prewindow.h"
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
  standalone::startMemory(PF_allocRoot, 64u << 20, IV_rootBlockLists, IV_ROOT_BLOCK_LISTS);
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

void sectionLock(benchmark::State& state) {
  startMemory();
  CritSection* section = CRIT_create();
  for (auto _ : state) {
    CRIT_enter(section);
    benchmark::ClobberMemory();
    CRIT_leave(section);
  }
  CRIT_destroy(section);
}

// `asOwner` false: the lock's owner is a thread that has ended, so this one
// is a guest.
void ownerLock(benchmark::State& state) {
  startMemory();
  static CritOwnerLock lock;
  if (state.range(0))
    CRIT_ownerLockInit(&lock);
  else
    std::thread([] { CRIT_ownerLockInit(&lock); }).join();
  for (auto _ : state) {
    const int as = CRIT_ownerEnter(&lock);
    benchmark::ClobberMemory();
    CRIT_ownerLeave(&lock, as);
  }
}

}  // namespace

BENCHMARK(pairs<memAlloc, memFree>)->Name("MEM pair")->Arg(24)->Arg(100)->Arg(4096);
BENCHMARK(pairs<mallocAlloc, mallocFree>)->Name("malloc pair")->Arg(24)->Arg(100)->Arg(4096);
BENCHMARK(batches<memAlloc, memFree>)->Name("MEM batch of 64")->Arg(24)->Arg(100)->Arg(4096);
BENCHMARK(batches<mallocAlloc, mallocFree>)->Name("malloc batch of 64")->Arg(24)->Arg(100)->Arg(4096);
BENCHMARK(sectionLock)->Name("lock: critical section");
BENCHMARK(ownerLock)->Name("lock: favouring its owner, as owner")->Arg(1);
BENCHMARK(ownerLock)->Name("lock: favouring its owner, as guest")->Arg(0);
