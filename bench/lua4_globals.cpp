// A script loop of table reads and writes and function calls, all reached
// through globals: on the script language (whose globals go through the
// permanent global table and its metatable) and on a plain Lua 5.1 state.
// A third run splits the globals as the script core does: the outer table
// holds Global, whose tag and a read-only tag have setglobal methods, and
// names nil in the outer table are read and written in Global
// (lua_throughglobals). A fourth runs the plain state under the count hook
// of a call's instruction budget.
#include <benchmark/benchmark.h>

#include <cstring>

#define LUA4_NO_GLOBAL_NAMES 1
#include "script/lua4/lua4.h"
#include "script/lua4/luamem.h"
// The plain state for comparison; its macros come after the facade's names.
#include <lua.hpp>

#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

// 10 million rounds, each a global table read and write and a global
// function call.
const char kLoop[] =
    "function f(x) return x end\n"
    "t = {0}\n"
    "n = 0\n"
    "for i = 1, 10000000 do\n"
    "  t[1] = t[1] + 1\n"
    "  n = n + f(i)\n"
    "end\n";

constexpr uint32_t kRootBytes = 32u << 20;

void* rootBlock(size_t size) {
  static void* block = PF_allocRoot(kRootBytes);
  return size <= kRootBytes ? block : nullptr;
}

MemSizeClass g_rows[LUAMEM_GAME_CLASS_COUNT];

void startMemory() {
  static bool started = false;
  if (started) return;
  started = true;
  standalone::startMemory(rootBlock, kRootBytes);
  std::memcpy(g_rows, LUAMEM_gameClasses, sizeof g_rows);
  LUAMEM_init(g_rows, LUAMEM_GAME_CLASS_COUNT);
}

void BM_Plain51(benchmark::State& state) {
  for (auto _ : state) {
    ::lua_State* L = luaL_newstate();
    if (luaL_loadstring(L, kLoop) || ::lua_pcall(L, 0, 0, 0)) state.SkipWithError("the loop failed");
    ::lua_close(L);
  }
}

// The same loop with the count hook every call from the game runs under,
// set at the budget of one call (which the loop stays under, so that it
// never fires): beside BM_Plain51, what counting the instructions costs.
void countHook(::lua_State*, ::lua_Debug*) {}

void BM_Plain51WithBudgetHook(benchmark::State& state) {
  for (auto _ : state) {
    ::lua_State* L = luaL_newstate();
    lua_sethook(L, countHook, LUA_MASKCOUNT, lua4::LUA_CALL_BUDGET);
    if (luaL_loadstring(L, kLoop) || ::lua_pcall(L, 0, 0, 0)) state.SkipWithError("the loop failed");
    ::lua_close(L);
  }
}

void BM_GlobalProxy(benchmark::State& state) {
  startMemory();
  for (auto _ : state) {
    lua4::lua_State* L = (lua4::lua_open)(0);
    lua4::lua_baselibopen(L);
    if (lua4::lua_dostring(L, kLoop)) state.SkipWithError("the loop failed");
    lua4::lua_close(L);
  }
}

// The script core's split: an outer table holding Global (which has a tag
// with a setglobal method), a read-only tag with a setglobal method, and the
// read-through and write-through of names nil in the outer table.
int refuseWrite(lua4::lua_State* L) {
  lua4::lua_error(L, "read-only");
}

void BM_GlobalProxySplit(benchmark::State& state) {
  startMemory();
  for (auto _ : state) {
    lua4::lua_State* L = (lua4::lua_open)(0);
    lua4::lua_baselibopen(L);
    int readOnly = lua4::lua_newtag(L);
    (lua4::lua_pushcfunction)(L, refuseWrite);
    lua4::lua_settagmethod(L, readOnly, "setglobal");
    int globalTag = lua4::lua_newtag(L);
    lua4::lua_getglobals(L);
    (lua4::lua_newtable)(L);
    lua4::lua_pushstring(L, "Global");
    lua4::lua_pushvalue(L, 1);
    lua4::lua_rawset(L, -3);
    lua4::lua_pushvalue(L, 1);
    lua4::lua_settag(L, globalTag);
    lua4::lua_pop(L, 1);
    lua4::lua_setglobals(L);
    lua4::lua_settop(L, 0);
    (lua4::lua_pushcfunction)(L, refuseWrite);
    lua4::lua_settagmethod(L, globalTag, "setglobal");
    lua4::lua_throughglobals(L, "Global");
    if (lua4::lua_dostring(L, kLoop)) state.SkipWithError("the loop failed");
    lua4::lua_close(L);
  }
}

BENCHMARK(BM_Plain51)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Plain51WithBudgetHook)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GlobalProxy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GlobalProxySplit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
