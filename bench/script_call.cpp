// A native function called from a script with five arguments read by the
// argument letters (a number, an integer, a text, a vector and an optional
// flag): calls per second, through the whole path a script call takes
// (global lookup through `Global`, the call gate, SCRIPT_getArgs).
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/system.h"
#include "script/lua4/luamem.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

float g_sink;

int fiveArguments(lua_State* L) {
  float f = 0;
  int32_t i = 0;
  const char* s = nullptr;
  float* v = nullptr;
  int32_t flag = 0;
  SCRIPT_getArgs(L, "FISVb", &f, &i, &s, &v, &flag);
  g_sink += f + static_cast<float>(i) + static_cast<float>(s[0]) + v[0] + static_cast<float>(flag);
  return 0;
}

const int kCallsPerRun = 1000;

struct ScriptSetup {
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  ScriptSetup() {
    standalone::startMemory(PF_allocRoot, 8u << 20);
    msg_clear();
    MSG_init();
    std::memcpy(rows, LUAMEM_gameClasses, sizeof rows);
    SCRIPT_init(rows, LUAMEM_GAME_CLASS_COUNT);
    static const ScriptLibEntry lib[] = {{"five", fiveArguments}};
    lua_State* L = SCRIPT_lock();
    SCRIPT_registerLibrary(L, "Bench", lib, 1);
    lua_register(L, "five", fiveArguments);
    SCRIPT_unlock();
    SCRIPT_runString(
        "local v = vector(1, 2, 3)\n"
        "function loopGlobal(n) for i = 1, n do five(1.5, i, 'name', %v, 1) end end\n"
        "function loopLibrary(n) for i = 1, n do Bench.five(1.5, i, 'name', %v) end end\n",
        "=bench");
  }
  ~ScriptSetup() {
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    MSG_shutdown();
    standalone::stopMemory();
  }
};

ScriptSetup& setup() {
  static ScriptSetup s;  // once: the root block is never given back
  return s;
}

void BM_NativeCallFiveArgsGlobal(benchmark::State& state) {
  setup();
  for (auto _ : state) SCRIPT_callGlobal("loopGlobal", "=I", kCallsPerRun);
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_NativeCallFiveArgsGlobal);

void BM_NativeCallFiveArgsLibrary(benchmark::State& state) {
  setup();
  for (auto _ : state) SCRIPT_callGlobal("loopLibrary", "=I", kCallsPerRun);
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_NativeCallFiveArgsLibrary);

}  // namespace
