// String lookup over the game's twenty tables of 300 strings each: ids of
// the last table loaded (the longest search that finds) and ids of no table
// (every table searched, then the fallback), beside std::unordered_map
// lookups of the same ids in the same run. The program ends by printing the
// ratio of each pair.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "shell/file/file.h"
#include "standalone.h"
#include "streamfile.h"
#include "tdb_writer.h"
#include "ui/text/lang.h"
#include "ratio.h"

namespace {

constexpr int32_t kTables = 20, kEntries = 300;

int32_t idOf(int32_t table, int32_t i) { return table * 1000 + i; }

// The tables as the language selection loads them: the first current, the
// others loaded in order.
void loadTables() {
  static bool done = false;
  if (done) return;
  done = true;
  standalone::startFilesInTempFolder("ember-bench-lang");
  LANG_start();
  LANG_initFallback();
  for (int32_t t = 0; t < kTables; ++t) {
    std::vector<TdbEntry> entries;
    for (int32_t i = 0; i < kEntries; ++i)
      entries.push_back({idOf(t, i), u"a text of about the length of a menu line " + std::u16string(1, u'A' + t)});
    const std::string name = "table" + std::to_string(t) + ".tdb";
    if (!TOOLS_writeFile(name.c_str(), TDB_write(entries)) || !LANG_loadDatabase(name.c_str(), t == 0)) std::abort();
  }
}

std::vector<int32_t> hitIds() {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < kEntries; ++i) ids.push_back(idOf(kTables - 1, (i * 7) % kEntries));
  return ids;
}

std::vector<int32_t> missIds() {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < kEntries; ++i) ids.push_back(500000 + i);
  return ids;
}

void runLang(benchmark::State& state, const std::vector<int32_t>& ids) {
  loadTables();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LANG_getString(ids[i]));
    if (++i == ids.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void runMap(benchmark::State& state, const std::vector<int32_t>& ids) {
  loadTables();
  std::unordered_map<int32_t, const char16_t*> map;
  for (int32_t t = 0; t < kTables; ++t)
    for (int32_t i = 0; i < kEntries; ++i) map.emplace(idOf(t, i), LANG_getString(idOf(t, i)));
  const char16_t* fallback = LANG_getString(-1);
  size_t i = 0;
  for (auto _ : state) {
    auto found = map.find(ids[i]);
    benchmark::DoNotOptimize(found == map.end() ? fallback : found->second);
    if (++i == ids.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_LangHitLastTable(benchmark::State& state) { runLang(state, hitIds()); }
void BM_MapHitLastTable(benchmark::State& state) { runMap(state, hitIds()); }
void BM_LangMiss(benchmark::State& state) { runLang(state, missIds()); }
void BM_MapMiss(benchmark::State& state) { runMap(state, missIds()); }

BENCHMARK(BM_LangHitLastTable);
BENCHMARK(BM_MapHitLastTable);
BENCHMARK(BM_LangMiss);
BENCHMARK(BM_MapMiss);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_LangHitLastTable", "BM_MapHitLastTable"}, {"BM_LangMiss", "BM_MapMiss"}});
  benchmark::Shutdown();
  return 0;
}
