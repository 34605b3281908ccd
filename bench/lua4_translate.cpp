// Translates and loads a generated 5,000-line Lua 4.0 script: functions with
// upvalues and methods, table constructors with list and record parts,
// for-in and numeric loops, comparisons, concatenations, long strings and
// comments. Reports the time of translation alone, of loading the translated
// text alone, and of both, with the share of the whole spent translating.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>
#include <string>

#include "script/lua4/lua4_load.h"
#include "script/lua4/lua4_translate.h"

namespace {

const int kLines = 5000;

// Blocks of 25 lines, repeated with fresh names (@ stands for the block's
// number) until there are 5,000. Each block keeps its locals in a do block.
const char kBlock[] =
    "do -- block @: a record of settings and the functions that use it\n"
    "settings@ = {\n"
    "  10, 20, 30, 0.25;\n"
    "  name = \"block @\", speed = @.5, [\"key @\"] = 1,\n"
    "  text = [[a long [[nested]] string\nover two lines]],\n"
    "}\n"
    "local scale = @\n"
    "function settings@:total(extra)\n"
    "  local sum = 0\n"
    "  for k, v in self do\n"
    "    if type(v) == \"number\" and v > 0 then sum = sum + v * %scale end\n"
    "  end\n"
    "  return sum + (extra or 0)\n"
    "end\n"
    "function describe@(x, y)\n"
    "  local bigger = x > y\n"
    "  local label = \"x=\" .. x .. \", y=\" .. y\n"
    "  while x < y and not bigger do x = x + 1 end\n"
    "  for i = 1, 3 do label = label .. i end\n"
    "  repeat local done = x >= y until done or x > 100\n"
    "  return label, bigger, settings@\n"
    "end\n"
    "local helper = function(a) return a * 2 + %scale end\n"
    "result@ = helper(describe@ and 1 or 0) -- call it\n"
    "end\n";

std::string makeScript() {
  std::string text;
  for (int b = 0; b < kLines / 25; ++b) {
    std::string number = std::to_string(b);
    for (const char* c = kBlock; *c; ++c) {
      if (*c == '@')
        text += number;
      else
        text += *c;
    }
  }
  return text;
}

const std::string& script() {
  static const std::string text = makeScript();
  return text;
}

void BM_Translate(benchmark::State& state) {
  const std::string& text = script();
  for (auto _ : state) {
    Lua4Text out{};
    int r = LUA4_translate(text.data(), text.size(), "=bench", &out);
    if (r != LUA4_TRANSLATE_OK) state.SkipWithError(out.text ? out.text : "translation failed");
    benchmark::DoNotOptimize(out.text);
    LUA4_freeText(&out);
  }
  state.counters["lines/s"] = benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Translate)->Unit(benchmark::kMillisecond);

// Loading the already translated text: what Lua 5.1 costs on its own.
void BM_LoadTranslated(benchmark::State& state) {
  const std::string& text = script();
  Lua4Text out{};
  LUA4_translate(text.data(), text.size(), "=bench", &out);
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, out.text, out.length, "=bench") != 0) state.SkipWithError(lua_tostring(L, -1));
    lua_settop(L, 0);
  }
  lua_close(L);
  LUA4_freeText(&out);
}
BENCHMARK(BM_LoadTranslated)->Unit(benchmark::kMillisecond);

// Both, as every load does; the counters split the time between the two.
void BM_TranslateAndLoad(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& text = script();
  lua_State* L = luaL_newstate();
  double translating = 0;
  double loading = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    Lua4Text out{};
    LUA4_translate(text.data(), text.size(), "=bench", &out);
    Clock::time_point t1 = Clock::now();
    if (luaL_loadbuffer(L, out.text, out.length, "=bench") != 0) state.SkipWithError(lua_tostring(L, -1));
    Clock::time_point t2 = Clock::now();
    LUA4_freeText(&out);
    lua_settop(L, 0);
    translating += std::chrono::duration<double>(t1 - t0).count();
    loading += std::chrono::duration<double>(t2 - t1).count();
  }
  lua_close(L);
  state.counters["translate_share"] = translating / (translating + loading);
  state.counters["translate/load"] = translating / loading;
}
BENCHMARK(BM_TranslateAndLoad)->Unit(benchmark::kMillisecond);

// The entry point the engine uses, with the protected load and helpers.
void BM_LoadBuffer(benchmark::State& state) {
  const std::string& text = script();
  lua_State* L = luaL_newstate();
  for (auto _ : state) {
    if (LUA4_loadBuffer(L, text.data(), text.size(), "=bench") != 0) state.SkipWithError(lua_tostring(L, -1));
    lua_settop(L, 0);
  }
  lua_close(L);
}
BENCHMARK(BM_LoadBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
