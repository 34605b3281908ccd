// The budget of a call from the game, in real time: each kind of loop that
// never ends (instructions alone, a loop of one native function, one costly
// pattern match) is run as a chunk until the budget stops it, and the time
// from the call's start to its stop is reported: the thread's processor
// time, which is the wall clock's on a machine with a core to spare (the
// most wall time is a counter). A call that runs under
// 0.3 s must never be stopped and nothing may hold the game past 1.5 s: a
// time outside that band is reported as the benchmark's error, so that
// bench/run_all.sh fails. The game's own functions (a player's position,
// events, locations) have their loops in bench_script_budget_game.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "budget_band.h"

#include "platform/system.h"
#include "script/core/script.h"
#include "script/lua4/luamem.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

int g_nativeHandled;

int nativeHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_nativeHandled;
  return 0;
}

struct ScriptSetup {
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  ScriptSetup() {
    standalone::startMemory(PF_allocRoot, 64u << 20);
    // The time the game gives a call, as the game sets it.
    SYS_setScriptCallTime(lua4::LUA_CALL_TIME_MS);
    msg_clear();
    MSG_init();
    std::memcpy(rows, LUAMEM_gameClasses, sizeof rows);
    SCRIPT_init(rows, LUAMEM_GAME_CLASS_COUNT);
    SCRIPT_runString(
        "Msg.add('BENCH_SCRIPT', '', '=iiii', 'sync')\n"
        "Msg.add('BENCH_NATIVE', '', '=iiii', 'sync')\n"
        "benchHandled = 0\n"
        "Msg.addHandler(function() benchHandled = benchHandled + 1 end, 'BENCH_SCRIPT')\n",
        "=bench");
    MSG_addHandler(nativeHandler, "BENCH_NATIVE", MSG_HANDLER_NO_ARGS);
  }
};

ScriptSetup& setup() {
  static ScriptSetup s;  // once: the root block is never given back
  return s;
}

// Runs the chunk until the budget stops it, once per iteration; the time is
// the call's own. The stop line goes to the benchmark's log.
void runToStop(benchmark::State& state, const char* chunk) {
  setup();
  budgetband::Times times;
  for (auto _ : state) state.SetIterationTime(budgetband::runToStop(chunk, &times));
  budgetband::report(state, times);
}

struct Loop {
  const char* name;
  const char* chunk;
};

const Loop kLoops[] = {
    {"LuaAlone", "local i = 0 while 1 do i = i + 1 end"},
    {"LuaCalls", "local f = function(x) return x end local i = 0 while 1 do i = f(i) + 1 end"},
    {"LuaGlobals", "benchN = 0 while 1 do benchN = benchN + 1 end"},
    {"LuaTables", "local t = {0} while 1 do t[1] = t[1] + 1 end"},
    {"LuaGarbageTables", "while 1 do local t = {} end"},
    {"LuaGarbageSmallTables", "local i = 0 while 1 do i = i + 1 local t = {x = i, y = i} end"},
    {"LuaGarbageTexts", "local i = 0 while 1 do i = i + 1 local s = 'n' .. i end"},
    {"LuaGarbageClosures", "while 1 do local f = function() end end"},
    {"Strlen", "while 1 do local n = strlen('abc') end"},
    {"Format", "local i = 0 while 1 do i = i + 1 local s = format('%d', i) end"},
    {"StrrepLong", "while 1 do local s = strrep('abcdefgh', 100000) end"},
    {"StrfindCostlyOnce", "local n = strfind(strrep('a', 20000), '.-.-b')"},
    {"StrfindCostlyLoop", "while 1 do strfind(strrep('a', 1000), '.-.-b') end"},
    {"GsubCostlyOnce", "local s = gsub(strrep('a', 20000), '(.-)(.-)b', '')"},
    {"GsubCostlyLoop", "while 1 do gsub(strrep('a', 600), '(.-)(.-)b', '') end"},
    {"TinsertGetn", "local t = {n = 0} while 1 do tinsert(t, 7) if getn(t) > 100 then t = {n = 0} end end"},
    {"Vector", "local i = 0 while 1 do i = i + 1 local v = vector(i, 0, 0) end"},
    {"MsgSendScriptHandler", "while 1 do Msg.send('BENCH_SCRIPT') end"},
    {"MsgSendNativeHandler", "while 1 do Msg.send('BENCH_NATIVE') end"},
};

int registerLoops() {
  for (size_t i = 0; i < sizeof kLoops / sizeof kLoops[0]; ++i)
    benchmark::RegisterBenchmark((std::string("BM_StopLoop/") + kLoops[i].name).c_str(),
                                 [i](benchmark::State& state) { runToStop(state, kLoops[i].chunk); })
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  return 0;
}
const int g_registered = registerLoops();

}  // namespace
