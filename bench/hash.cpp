// Looking keys up in a 10,000-key hash table against std::unordered_map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

constexpr int kKeys = 10000;

// Names shaped like the system's: resource paths and message names.
const std::vector<std::string>& keys() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> k;
    k.reserve(kKeys);
    char text[64];
    for (int i = 0; i < kKeys; ++i) {
      std::snprintf(text, sizeof text, "$(LEVELS)\\segment_%02d\\model_%05d.hxd", i % 37, i);
      k.emplace_back(text);
    }
    return k;
  }();
  return list;
}

// Keys with the same texts at other addresses, so lookups compare the texts.
const std::vector<std::string>& probes() {
  static const std::vector<std::string> list = keys();
  return list;
}

// The shell's memory over one root block, taken once: root blocks are never
// given back to the operating system.
constexpr uint32_t kRootBytes = 4u << 20;

void* rootBlock(size_t size) {
  static void* block = PF_allocRoot(kRootBytes);
  return size <= kRootBytes ? block : nullptr;
}

struct Memory {
  Memory() {
    standalone::startMemory(rootBlock, kRootBytes);
  }
  ~Memory() { standalone::stopMemory(); }
};

HashTable* makeTable(uint32_t flags) {
  HashTable* t = HASH_createFlags(kKeys, flags);
  for (int i = 0; i < kKeys; ++i) HASH_addEntry(t, keys()[i].c_str(), static_cast<uint32_t>(i));
  return t;
}

void runHash(benchmark::State& state, uint32_t flags) {
  Memory memory;
  HashTable* t = makeTable(flags);
  const std::vector<std::string>& p = probes();
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    const HashEntry* e = HASH_findEntry(t, p[i].c_str());
    sum += e->value;
    if (++i == p.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  HASH_destroy(t);
}

void BM_HashFindEntry(benchmark::State& state) { runHash(state, 0); }
void BM_HashFindEntryNoCase(benchmark::State& state) { runHash(state, HASH_CASE_INSENSITIVE); }

void BM_HashFindEntryMiss(benchmark::State& state) {
  Memory memory;
  HashTable* t = makeTable(0);
  const std::string missing = "$(LEVELS)\\segment_99\\model_99999.hxd";
  for (auto _ : state) benchmark::DoNotOptimize(HASH_findEntry(t, missing.c_str()));
  state.SetItemsProcessed(state.iterations());
  HASH_destroy(t);
}

void BM_UnorderedMapFind(benchmark::State& state) {
  std::unordered_map<std::string, uint32_t> map;
  map.reserve(kKeys);
  for (int i = 0; i < kKeys; ++i) map.emplace(keys()[i], static_cast<uint32_t>(i));
  const std::vector<std::string>& p = probes();
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    sum += map.find(p[i])->second;
    if (++i == p.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// The map looked up with a plain C text, as the callers of HASH_findEntry hold their names.
void BM_UnorderedMapFindFromText(benchmark::State& state) {
  std::unordered_map<std::string, uint32_t> map;
  map.reserve(kKeys);
  for (int i = 0; i < kKeys; ++i) map.emplace(keys()[i], static_cast<uint32_t>(i));
  const std::vector<std::string>& p = probes();
  size_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    sum += map.find(std::string(p[i].c_str()))->second;
    if (++i == p.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_HashFindEntry);
BENCHMARK(BM_HashFindEntryNoCase);
BENCHMARK(BM_HashFindEntryMiss);
BENCHMARK(BM_UnorderedMapFind);
BENCHMARK(BM_UnorderedMapFindFromText);

}  // namespace
