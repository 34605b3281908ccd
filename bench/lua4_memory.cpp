// Garbage made beside live data: a call that makes 20,000 small tables and
// keeps none, beside 0, 4 and 12 MB that the state keeps, on the script
// language (the engine's allocator, the bounds of a call from the game and
// its budget hook) and on a plain Lua 5.1 state with Lua's own allocator
// and collector, side by side: each pass times one call on each. The
// language's call may take 1.25 times the plain one's at most; past that
// the benchmark reports an error.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#define LUA4_NO_GLOBAL_NAMES 1
#include "script/lua4/lua4.h"
#include "script/lua4/luamem.h"
// The plain state for comparison; its macros come after the facade's names.
#include <lua.hpp>

#include "platform/system.h"
#include "shell/core/memory.h"
#include "standalone.h"

namespace {

constexpr uint32_t kRootBytes = 512u << 20;
constexpr double kMostRatio = 1.25;

MemSizeClass g_rows[LUAMEM_GAME_CLASS_COUNT];

void startMemory() {
  static const bool started = [] {
    standalone::startMemory(PF_allocRoot, kRootBytes);
    std::memcpy(g_rows, LUAMEM_gameClasses, sizeof g_rows);
    return LUAMEM_init(g_rows, LUAMEM_GAME_CLASS_COUNT) == 1;
  }();
  (void)started;
}

// The same text on both: the kept tables (as many as make the megabytes
// asked for, some 150 bytes each) and the call that makes the garbage.
std::string setUp(int liveMb) {
  const int kept = liveMb * (1 << 20) / 150;
  return "keep = {} for i = 1, " + std::to_string(kept) +
         " do keep[i] = {x = i, y = i} end\n"
         "function churn() for i = 1, 20000 do local t = {x = i, y = i} end end\n";
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_GarbageBesideLiveData(benchmark::State& state) {
  startMemory();
  const int liveMb = static_cast<int>(state.range(0));
  const std::string text = setUp(liveMb);
  lua4::lua_State* ours = (lua4::lua_open)(0);
  lua4::lua_baselibopen(ours);
  ::lua_State* plain = luaL_newstate();
  if (lua4::lua_dostring(ours, text.c_str()) || luaL_dostring(plain, text.c_str())) {
    state.SkipWithError("the live data could not be made");
    return;
  }
  // Both begin from a full collection, so that their collectors start in
  // the same step.
  lua4::lua_setgcthreshold(ours, 0);
  ::lua_gc(plain, LUA_GCCOLLECT, 0);
  double oursMs = 0, plainMs = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    (lua4::lua_getglobal)(ours, "churn");
    if (lua4::lua_call(ours, 0, 0)) state.SkipWithError("the language's call failed");
    oursMs += msSince(start);
    start = std::chrono::steady_clock::now();
    ::lua_getglobal(plain, "churn");
    if (::lua_pcall(plain, 0, 0, 0)) state.SkipWithError("the plain call failed");
    plainMs += msSince(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = oursMs / n;
  state.counters["plain_ms"] = plainMs / n;
  const double ratio = plainMs > 0 ? oursMs / plainMs : 0;
  state.counters["ratio"] = ratio;
  lua4::lua_close(ours);
  ::lua_close(plain);
  if (ratio > kMostRatio) state.SkipWithError("the language's call took more than 1.25 times the plain one's");
}

BENCHMARK(BM_GarbageBesideLiveData)->Arg(0)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
