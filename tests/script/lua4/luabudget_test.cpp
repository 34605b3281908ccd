// What the budget of a call charges beside instructions: text by its bytes,
// pattern matches by their steps, lists by the elements moved or looked at,
// native code by what it says it did, every native function's gate (plain
// functions and closures alike) and a gc method's work, which always runs
// to its end. Each case runs on a small budget, so that a call stopped ends
// in a moment; a case that must pass costs less than a third of it.
#include <string>

#include "platform/clock.h"
#include "script/lua4_fixture.h"
#include "shell/core/debug.h"

namespace EMBER_TEST_FILE {

namespace {

using luatest::ScriptTest;

constexpr int kBudget = 200000;
const std::string kPast =
    " ran past 200000 units of work (instructions, and native calls by their cost) in one call from the game; "
    "it is stopped\n";

class BudgetTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    if (HasFatalFailure()) return;
    lua_setcallbudget(L, kBudget);
  }

 public:
  // Runs the chunk as a call from the game: answers whether the budget
  // stopped it, and checks it was named once as such (as the script, or as
  // the native function it was stopped in) or, passing, said nothing.
  bool stopped(const char* chunk) {
    DEBUG_forgetOutput();  // each case's line is written, though the last was the same
    ::testing::internal::CaptureStderr();
    const int result = run(chunk);
    const std::string written = ::testing::internal::GetCapturedStderr();
    if (result == 0) {
      EXPECT_EQ("", written) << chunk;
      return false;
    }
    EXPECT_EQ(LUA_ERRRUN, result) << chunk;
    EXPECT_EQ(1, lua_ranaway(L)) << chunk;
    const bool named = written.size() > kPast.size() && written.find('\n') == written.size() - 1 &&
                       written.compare(written.size() - kPast.size(), kPast.size(), kPast) == 0;
    EXPECT_TRUE(named) << chunk << ": " << written;
    return true;
  }
};

struct StopCase {
  const char* chunk;
  bool stops;
};

void checkStops(BudgetTest* test, const StopCase* cases, size_t count);

// One match of a costly pattern on a long text takes some n^3/6 steps: one
// call is stopped inside the matcher, while the same pattern on a short
// text, or a cheap one on a long text, runs whole.
TEST_F(BudgetTest, PatternMatchesAreChargedByTheirSteps) {
  const StopCase cases[] = {
      {"local a = strfind(strrep('a', 300), '.-.-b')", true},
      {"local s = gsub(strrep('a', 200), '(.-)(.-)b', '')", true},
      {"local s = gsub(strrep('a', 200), '(.-)(.-)b', function(x) return x end)", true},
      {"local a = strfind(strrep('a', 40), '.-.-b')", false},
      {"local s = gsub(strrep('a', 40), '(.-)(.-)b', '')", false},
      {"local a = strfind(strrep('ab', 2000), '(a)(b)%2%1')", false},
      {"local s = strrep('a', 40000) .. 'b' local i = 0 while i < 20 do i = i + 1 local a = strfind(s, 'ab', 1, 1) "
       "end",
       true},
  };
  checkStops(this, cases, sizeof cases / sizeof cases[0]);
}

// Text made, copied or scanned is charged by its bytes (a unit for
// LUA_BYTES_PER_UNIT copied, for fewer built or looked at byte by byte): a
// text too long for the budget is refused before it is made; elements moved
// in a list and pairs looked at for its size are charged one by one.
TEST_F(BudgetTest, TextAndListWorkIsChargedByItsSize) {
  const StopCase cases[] = {
      {"local s = strrep('abcd', 250000)", true},
      {"local s = strrep('abcd', 25000)", false},
      {"local s = strrep('a', 100000) local i = 0 while i < 200 do i = i + 1 local t = strsub(s, 2) end", true},
      {"local s = strrep('a', 100000) local i = 0 while i < 200 do i = i + 1 local t = format('%s', s) end", true},
      {"local s = strrep('a', 100000) local i = 0 while i < 40 do i = i + 1 local t = strupper(s) end", true},
      {"local s = strrep('a', 40000) local t = strsub(s, 2) t = format('%s', s) t = strupper(s)", false},
      {"local t = {} local i = 0 while i < 2000 do i = i + 1 tinsert(t, 1, i) end", true},
      {"local t = {n = 2000} local i = 0 while i < 2000 do i = i + 1 tremove(t, 1) end", true},
      {"local t = {} local i = 0 while i < 1000 do i = i + 1 tinsert(t, i) end", false},
      {"local t = {} local i = 0 while i < 3000 do i = i + 1 t[i] = i end "
       "i = 0 while i < 100 do i = i + 1 local n = getn(t) end",
       true},
      {"local t = {} local i = 0 while i < 3000 do i = i + 1 t[i] = 3000 - i end "
       "i = 0 while i < 3 do i = i + 1 sort(t) end",
       true},
      {"local t = {} local i = 0 while i < 300 do i = i + 1 t[i] = 300 - i end sort(t)", false},
  };
  checkStops(this, cases, sizeof cases / sizeof cases[0]);
}

void checkStops(BudgetTest* test, const StopCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(cases[i].stops, test->stopped(cases[i].chunk)) << cases[i].chunk;
}

// Native code charges what it did (lua_chargebudget) and learns when the
// budget is spent, so that a native loop gives up at once; the call stops at
// its next instruction. Outside every call nothing is counted.
TEST_F(BudgetTest, NativeCodeChargesItsWork) {
  static int s_after;
  lua_register(L, "charge", [](lua_State* L) -> int {
    if (lua_chargebudget(L, static_cast<int>(lua_tonumber(L, 1)))) return 0;
    ++s_after;
    return 0;
  });
  s_after = 0;
  EXPECT_FALSE(stopped("charge(60000) after = 1"));
  EXPECT_EQ(1, s_after);
  EXPECT_TRUE(stopped("after = nil charge(150000) charge(150000) after = 1"));
  EXPECT_EQ(2, s_after);
  EXPECT_EQ("nil", eval("after"));
  EXPECT_EQ(0, lua_chargebudget(L, 2 * kBudget));
  EXPECT_FALSE(stopped("charge(60000)"));
  EXPECT_EQ(3, s_after);
  // The layer's concatenation, which native code calls, charges its bytes.
  lua_register(L, "twice", [](lua_State* L) -> int {
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
    return 1;
  });
  EXPECT_TRUE(stopped("local s = strrep('a', 50000) local i = 0 while i < 200 do i = i + 1 local t = twice(s) end"));
  EXPECT_FALSE(stopped("local s = strrep('a', 50000) local t = twice(s)"));
}

// A userdata made by native code (a vector, a position read) costs its
// allocation and its tag: LUA_USERDATA_WEIGHT beside the gate, whichever
// way it is made.
TEST_F(BudgetTest, UserdataMadeAreCharged) {
  static char s_things[20000];
  lua_register(L, "newBox", [](lua_State* L) -> int {
    lua_newuserdata(L, 16);
    return 1;
  });
  lua_register(L, "pushThing", [](lua_State* L) -> int {
    lua_pushuserdata(L, &s_things[static_cast<int>(lua_tonumber(L, 1))]);
    return 1;
  });
  // Some 11 units a pass without the userdata's weight, 66 with it.
  const StopCase cases[] = {
      {"local i = 0 while i < 10000 do i = i + 1 local u = newBox() end", true},
      {"local i = 0 while i < 10000 do i = i + 1 local u = pushThing(i) end", true},
      {"local i = 0 while i < 1000 do i = i + 1 local u = newBox() end", false},
  };
  checkStops(this, cases, sizeof cases / sizeof cases[0]);
}

// Every native function's gate charges its weight, a closure's as a plain
// function's: native code that calls one again and again, with no
// instruction between, is stopped by the gates alone.
TEST_F(BudgetTest, EveryNativeGateChargesItsWeight) {
  static int s_calls;
  constexpr int kMost = 10 * kBudget / LUA_NATIVE_WEIGHT;
  lua_register(L, "callMany", [](lua_State* L) -> int {
    for (int i = 0; i < kMost; ++i) {
      lua_pushvalue(L, 1);
      lua_rawcall(L, 0, 0);
    }
    return 0;
  });
  const lua_CFunction count = [](lua_State*) -> int {
    ++s_calls;
    return 0;
  };
  lua_pushcfunction(L, count);
  lua_setglobal(L, "plain");
  lua_pushnumber(L, 1);
  lua_pushcclosure(L, count, 1);
  lua_setglobal(L, "closure");
  for (const char* chunk : {"callMany(plain)", "callMany(closure)"}) {
    s_calls = 0;
    EXPECT_TRUE(stopped(chunk));
    EXPECT_LE(s_calls, kBudget / LUA_NATIVE_WEIGHT) << chunk;
    EXPECT_GT(s_calls, kBudget / LUA_NATIVE_WEIGHT / 2) << chunk;
  }
}

// A gc method runs in whichever call's collection finds its object dead, and
// its gate is charged there; when the budget runs out in it, it still runs
// to its end (its object's clean-up is never skipped), and the call is
// stopped after the collection.
TEST_F(BudgetTest, AGcMethodRunsToItsEndWhenTheBudgetRunsOutInIt) {
  static int s_cleaned;
  s_cleaned = 0;
  const int tag = lua_newtag(L);
  lua_pushcfunction(L, [](lua_State*) -> int {
    ++s_cleaned;
    return 0;
  });
  lua_settagmethod(L, tag, "gc");
  // More objects than the budget has gates for, made by the game (outside
  // every call, nothing charged) and kept in a table until the call drops
  // them and collects.
  constexpr int kGcBudget = 20000;
  constexpr int kObjects = 2 * kGcBudget / LUA_NATIVE_WEIGHT;
  lua_setcallbudget(L, kGcBudget);
  static char s_objects[kObjects];
  lua_newtable(L);
  for (int i = 0; i < kObjects; ++i) {
    lua_pushusertag(L, &s_objects[i], tag);
    lua_rawseti(L, 1, i + 1);
  }
  lua_setglobal(L, "objects");
  ASSERT_EQ(0, s_cleaned);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LUA_ERRRUN, run("objects = nil collectgarbage() after = 1"));
  EXPECT_EQ(1, lua_ranaway(L));
  EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStderr().find(" ran past 20000 units of work"));
  EXPECT_EQ(kObjects, s_cleaned);
  EXPECT_EQ("nil", eval("after"));
}

// The right data of a script's file top or a level's activation: a million
// calls of a cheap native function, or 300,000 passes of a few text and
// list functions, cost less than a third of the game's budget.
TEST_F(BudgetTest, LoopsOfCheapNativeCallsPassOnAThirdOfTheGamesBudget) {
  lua_setcallbudget(L, LUA_CALL_BUDGET / 3);
  const char* const chunks[] = {
      "local i = 0 while i < 1000000 do i = i + 1 local n = strlen('abc') end",
      "local t = {1, 2, 3} local i = 0 while i < 300000 do i = i + 1 local s = strsub(format('%06d', i), 2, 4) "
      "local n = getn(t) end",
  };
  for (const char* chunk : chunks) EXPECT_FALSE(stopped(chunk)) << chunk;
}

// Beside its work, a call has a time (lua_setcalltime): the clock is looked
// at at each of the budget's ticks, and a call that has run past its time
// is stopped there and named with it, whatever work it was counted; one
// within its time runs on, and without a time only the work counts. The
// manual clock stands in for the platform's, moved by a native function.
TEST_F(BudgetTest, ACallIsStoppedAtItsTimeWhateverWorkItWasCounted) {
  PF_clockSetManual(1);
  lua_register(L, "wait", [](lua_State* L) -> int {
    PF_clockAdvance(static_cast<uint32_t>(lua_tonumber(L, 1)));
    return 0;
  });
  struct Case {
    int ms;
    const char* chunk;
    const char* says;  // the end of the stop line, null when the call passes
  } const cases[] = {
      {1000, "while 1 do wait(100) end", "ran past 1000 ms in one call from the game; it is stopped\n"},
      // The time ran out in one native call; the next tick stops the call,
      // though its work is a fraction of the budget.
      {1000, "wait(1500) local i = 0 while i < 20000 do i = i + 1 end",
       "ran past 1000 ms in one call from the game; it is stopped\n"},
      {1000, "local i = 0 while i < 9 do i = i + 1 wait(100) end local j = 0 while j < 20000 do j = j + 1 end",
       nullptr},
      {0, "wait(1500) local i = 0 while i < 20000 do i = i + 1 end", nullptr},
      {0, "while 1 do wait(100) end", kPast.c_str() + 1},
  };
  for (const Case& c : cases) {
    lua_setcalltime(L, c.ms);
    DEBUG_forgetOutput();
    ::testing::internal::CaptureStderr();
    const int result = run(c.chunk);
    const std::string written = ::testing::internal::GetCapturedStderr();
    if (!c.says) {
      EXPECT_EQ(0, result) << c.chunk;
      EXPECT_EQ("", written) << c.chunk;
      continue;
    }
    EXPECT_EQ(LUA_ERRRUN, result) << c.chunk;
    EXPECT_EQ(1, lua_ranaway(L)) << c.chunk;
    const std::string says = c.says;
    EXPECT_TRUE(written.size() > says.size() && written.compare(written.size() - says.size(), says.size(), says) == 0)
        << c.chunk << ": " << written;
  }
  PF_clockSetManual(0);
}

// A block the state takes costs the call its weight, settled by the count
// hook: a loop that only makes garbage, which no native function's gate
// sees, spends its budget in its time as the others do, and right data
// that makes tables and texts in the thousands runs whole.
TEST_F(BudgetTest, TheBlocksAScriptMakesAreCharged) {
  const StopCase cases[] = {
      // 10,000 passes of a few instructions and one table: a quarter of
      // the budget in instructions, stopped only where each table is
      // charged.
      {"local i = 0 while i < 10000 do i = i + 1 local t = {} end", true},
      // 2,000 numbers written as text by `..`: stopped only where the
      // conversion is charged.
      {"local i = 0 while i < 2000 do i = i + 1 local s = 'n' .. i end", true},
      {"local i = 0 while i < 300 do i = i + 1 local t = {x = i, y = i} local s = 'n' .. i end", false},
  };
  checkStops(this, cases, sizeof cases / sizeof cases[0]);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
