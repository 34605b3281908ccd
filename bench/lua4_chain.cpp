// A script state filled with a chain of small tables held by a global
// (`t = {n = t}`, the hoard a runaway script makes), then closed: the time
// of one allocation while the chain grows and of one free while the state
// closes, for a short chain and a long one. Side by side: the script state
// of the game (the script allocator's size classes, grown in the game's
// root pool) and a plain Lua 5.1 state on the C library's allocator. Both
// run the same language core and the same chunk, so the difference is the
// allocator's. Each table is two blocks: the table and its one-slot record
// part (the plain state counts them). With the collector running, as in the
// game, the fill's time also holds the collector's repeated marking of the
// chain; with it stopped, the fill is the allocations and the few
// instructions around them.
//
// Over a root pool of the game's size (128 MB) the script allocator holds
// some 930,000 of these tables, so the long chain has 900,000; the call's
// memory bounds are lifted for the fill, which they would stop at 2 MB.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#define LUA4_NO_GLOBAL_NAMES 1
#include "script/lua4/lua4.h"
#include "script/lua4/luamem.h"
// The plain state for comparison; its macros come after the facade's names.
#include <lua.hpp>

#include "platform/system.h"
#include "ratio.h"
#include "shell/core/memory.h"
#include "standalone.h"

namespace {

constexpr uint32_t kRootBytes = 0x8000000; // the game's root pool
constexpr int kShort = 1000;
constexpr int kLong = 900000;

const char kFill[] =
    "function fill(count) for i = 1, count do t = {n = t} end end";

// The thread's processor time, system time included (the page faults of a
// growing pool): on a shared machine the time the thread waited is left out.
double now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

MemSizeClass g_rows[LUAMEM_GAME_CLASS_COUNT];

void startMemory() {
  static bool started = false;
  if (started)
    return;
  started = true;
  standalone::startMemory(PF_allocRoot, kRootBytes);
  std::memcpy(g_rows, LUAMEM_gameClasses, sizeof g_rows);
  if (!LUAMEM_init(g_rows, LUAMEM_GAME_CLASS_COUNT))
    std::abort();
}

// The fill and close times of the timed chains, reported per block.
struct Times {
  double fill = 0;
  double close = 0;
  void report(benchmark::State &state, double blocksPerIteration) const {
    const double blocks =
        blocksPerIteration * static_cast<double>(state.iterations());
    state.counters["ns/alloc"] = fill * 1e9 / blocks;
    state.counters["ns/free"] = close * 1e9 / blocks;
  }
};

// One chain of `count` tables in a new script state, then its close, with
// the collector running or stopped; `times` null for the warm-up. Answers
// false when the chain did not fit.
bool scriptChain(int count, bool collector, Times *times) {
  lua4::lua_State *L = (lua4::lua_open)(0);
  if (!L)
    return false;
  lua4::lua_setcallmemory(L, 1u << 30, 1u << 30);
  // The facade's state is the Lua 5.1 state itself.
  if (!collector)
    lua_gc(reinterpret_cast<::lua_State *>(L), LUA_GCSTOP, 0);
  bool fitted = lua4::lua_dostring(L, kFill) == 0;
  (lua4::lua_getglobal)(L, "fill");
  lua4::lua_pushnumber(L, count);
  const double start = now();
  fitted = fitted && lua4::lua_call(L, 1, 0) == 0;
  const double filled = now();
  lua4::lua_close(L);
  const double closed = now();
  if (times) {
    times->fill += filled - start;
    times->close += closed - filled;
  }
  return fitted;
}

// The C library's allocator, as the plain state's own, counting the blocks.
void *countingAlloc(void *user, void *block, size_t, size_t newSize) {
  if (newSize == 0) {
    std::free(block);
    return nullptr;
  }
  if (!block)
    ++*static_cast<long *>(user);
  return std::realloc(block, newSize);
}

// The same in a plain state; `blocks` gains the blocks the fill allocated.
bool mallocChain(int count, bool collector, Times *times, long *blocks) {
  long allocated = 0;
  ::lua_State *L = lua_newstate(countingAlloc, &allocated);
  if (!L)
    return false;
  if (!collector)
    lua_gc(L, LUA_GCSTOP, 0);
  bool fitted = luaL_dostring(L, kFill) == 0;
  lua_getglobal(L, "fill");
  ::lua_pushnumber(L, count);
  const long before = allocated;
  const double start = now();
  fitted = fitted && ::lua_pcall(L, 1, 0, 0) == 0;
  const double filled = now();
  *blocks += allocated - before;
  ::lua_close(L);
  const double closed = now();
  if (times) {
    times->fill += filled - start;
    times->close += closed - filled;
  }
  return fitted;
}

// Each benchmark first fills and closes one chain untimed, so that the
// timed ones find the pool's blocks and the heap's pages as a running game
// would.
void BM_ScriptState(benchmark::State &state) {
  startMemory();
  const int count = static_cast<int>(state.range(0));
  const bool collector = state.range(1) != 0;
  Times times;
  if (!scriptChain(count, collector, nullptr))
    state.SkipWithError("the chain did not fit in the script allocator");
  for (auto _ : state) {
    const double before = times.fill + times.close;
    if (!scriptChain(count, collector, &times))
      state.SkipWithError("the chain did not fit in the script allocator");
    state.SetIterationTime(times.fill + times.close - before);
  }
  times.report(state, 2.0 * count);
}

void BM_Malloc(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  const bool collector = state.range(1) != 0;
  Times times;
  long blocks = 0;
  if (!mallocChain(count, collector, nullptr, &blocks))
    state.SkipWithError("the chain did not fit");
  blocks = 0;
  for (auto _ : state) {
    const double before = times.fill + times.close;
    if (!mallocChain(count, collector, &times, &blocks))
      state.SkipWithError("the chain did not fit");
    state.SetIterationTime(times.fill + times.close - before);
  }
  times.report(state, 2.0 * count);
  state.counters["blocks/table"] =
      static_cast<double>(blocks) /
      (static_cast<double>(count) * static_cast<double>(state.iterations()));
}

void chainArgs(benchmark::internal::Benchmark *b) {
  b->ArgNames({"tables", "collector"})->ArgsProduct({{kShort, kLong}, {1, 0}});
  b->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ScriptState)->Apply(chainArgs);
BENCHMARK(BM_Malloc)->Apply(chainArgs);

std::string runName(const char *benchmark, int tables, int collector) {
  return std::string(benchmark) + "/tables:" + std::to_string(tables) +
         "/collector:" + std::to_string(collector) + "/manual_time";
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Long chain against short, then the script state against the C library.
  for (int collector : {1, 0}) {
    const std::string script1k = runName("BM_ScriptState", kShort, collector);
    const std::string scriptLong = runName("BM_ScriptState", kLong, collector);
    const std::string malloc1k = runName("BM_Malloc", kShort, collector);
    const std::string mallocLong = runName("BM_Malloc", kLong, collector);
    const std::vector<std::pair<const char *, const char *>> pairs = {
        {scriptLong.c_str(), script1k.c_str()},
        {mallocLong.c_str(), malloc1k.c_str()},
        {script1k.c_str(), malloc1k.c_str()},
        {scriptLong.c_str(), mallocLong.c_str()}};
    reporter.printRatios(pairs, "ns/alloc");
    reporter.printRatios(pairs, "ns/free");
  }
  benchmark::Shutdown();
  return 0;
}
