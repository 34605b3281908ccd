// Running script files through the file layer: path variables, the chunk's
// name, missing files, syntax errors, precompiled chunks and long files.
#include <string>

#include "script/luafile_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using luatest::reports;

class ScriptFileTest : public luatest::ScriptFilesTest {
 protected:
  void SetUp() override {
    ScriptFilesTest::SetUp();
    if (HasFatalFailure()) return;
    lua_register(L, "source", [](lua_State* L) -> int {
      lua_Debug ar;
      if (!lua_getstack(L, 1, &ar) || !lua_getinfo(L, "S", &ar)) return 0;
      lua_pushstring(L, ar.source);
      return 1;
    });
    ASSERT_EQ(1, FILE_createDir("scripts"));
    ASSERT_EQ(ENV_OK, ENV_set("SCRIPTS", "scripts"));
  }
  void write(const char* path, const std::string& text) {
    ASSERT_EQ(static_cast<int32_t>(text.size()), FILE_save(path, text.data(), static_cast<int32_t>(text.size())));
  }
};

TEST_F(ScriptFileTest, OpensTheExpandedPathAndNamesTheChunkAsGiven) {
  write("scripts/x.lua", "where = source()\nreturn 1, 'two'\n");
  EXPECT_EQ(0, lua_dofile(L, "$(SCRIPTS)/x.lua"));
  ASSERT_EQ(2, lua_gettop(L));
  EXPECT_STREQ("two", lua_tostring(L, 2));
  EXPECT_EQ("@$(SCRIPTS)/x.lua", luatest::eval(L, "where"));
}

// Each error also goes to the debug output (stderr) once, as "file:line:
// text" with the file named from the working folder with forward slashes:
// the language's own position is rewritten, an error without one gets the
// running function's.
TEST_F(ScriptFileTest, ResultCodesOfFiles) {
  write("scripts/bad.lua", "x = = 1\n");
  write("scripts/fails.lua", "local a = 1\nerror('from the file')\n");
  write("scripts/calls.lua", "\n\nnothingHere()\n");
  write("scripts/empty.lua", "");
  struct Case {
    const char* path;
    int result;
    std::vector<std::string> reported;
    std::string written;  // on stderr
  } cases[] = {
      {"$(SCRIPTS)/missing.lua", LUA_ERRFILE, {}, ""},
      {"$(SCRIPTS)/bad.lua", LUA_ERRSYNTAX, {"$(SCRIPTS)/bad.lua:1: unexpected symbol near '='"},
       "scripts/bad.lua:1: unexpected symbol near '='\n"},
      {"$(SCRIPTS)\\fails.lua", LUA_ERRRUN, {"from the file"}, "scripts/fails.lua:2: from the file\n"},
      {"$(SCRIPTS)/calls.lua", LUA_ERRRUN, {"$(SCRIPTS)/calls.lua:3: attempt to call global 'nothingHere' (a nil value)"},
       "scripts/calls.lua:3: attempt to call global 'nothingHere' (a nil value)\n"},
      {"$(SCRIPTS)/empty.lua", 0, {}, ""},
  };
  for (const Case& c : cases) {
    reports().clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.result, lua_dofile(L, c.path)) << c.path;
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.path;
    EXPECT_EQ(c.reported, reports()) << c.path;
    EXPECT_EQ(0, lua_gettop(L)) << c.path;
    if (!c.written.empty()) {
      EXPECT_EQ(c.written, std::string(lua_lasterror()) + "\n") << c.path;
    }
  }
}

TEST_F(ScriptFileTest, PrecompiledFilesAreRefused) {
  write("scripts/compiled.lua", std::string("\x1bLua\x51\x00\x01\x04", 8) + "ran = 1");
  EXPECT_EQ(LUA_ERRSYNTAX, lua_dofile(L, "$(SCRIPTS)/compiled.lua"));
  EXPECT_EQ(std::vector<std::string>{"$(SCRIPTS)/compiled.lua: precompiled chunks cannot be run"}, reports());
  EXPECT_EQ("nil", luatest::eval(L, "ran"));
}

// A byte-order mark before a script is read past, in a file as in a text
// run directly; the lines after it keep their numbers.
TEST_F(ScriptFileTest, AByteOrderMarkBeforeTheTextIsReadPast) {
  const std::string mark = "\xEF\xBB\xBF";
  write("scripts/marked.lua", mark + "-- a comment\nmarked = 'yes'\n");
  write("scripts/markedbad.lua", mark + "x = = 1\n");
  write("scripts/markedcalls.lua", mark + "\n\nnothingHere()\n");
  struct Case {
    const char* path;  // null: the text after the mark runs as a string
    int result;
    std::string written;  // on stderr
  } cases[] = {
      {"$(SCRIPTS)/marked.lua", 0, ""},
      {nullptr, 0, ""},
      {"$(SCRIPTS)/markedbad.lua", LUA_ERRSYNTAX, "scripts/markedbad.lua:1: unexpected symbol near '='\n"},
      {"$(SCRIPTS)/markedcalls.lua", LUA_ERRRUN,
       "scripts/markedcalls.lua:3: attempt to call global 'nothingHere' (a nil value)\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const std::string text = mark + "stringRan = 1";
    EXPECT_EQ(c.result, c.path ? lua_dofile(L, c.path) : lua_dostring(L, text.c_str())) << c.written;
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr());
    lua_settop(L, 0);
  }
  EXPECT_EQ("yes 1", luatest::eval(L, "marked .. ' ' .. stringRan"));
}

TEST_F(ScriptFileTest, LongFilesAreReadInManyFills) {
  std::string text = "total = 0\n";
  for (int i = 1; i <= 400; i++) text += "total = total + " + std::to_string(i) + "  -- adding up, line by line\n";
  text += "last = 'end of a long file'\n";
  ASSERT_GT(text.size(), 20u * 256u);
  write("scripts/long.lua", text);
  EXPECT_EQ(0, lua_dofile(L, "$(SCRIPTS)/long.lua"));
  EXPECT_EQ("80200 end of a long file", luatest::eval(L, "total .. ' ' .. last"));
}

// A call from native code that never returns is stopped once the calls it
// made and itself have run the budget of instructions: the innermost call
// from native code that ran more than half of it is written once to stderr
// with its name and the file and line it was stopped at, the call answers
// a run-time error, and lua_ranaway tells it from other errors. A
// call made inside it shares its budget and ends with it; the next call
// from native code has a whole budget again.
TEST_F(ScriptFileTest, ACallThatRunsAwayIsStoppedAtItsBudget) {
  write("scripts/loop.lua",
        "Segment = {}\n"
        "function Segment.watch()\n"
        "  while 1 do end\n"
        "end\n"
        "function local_caller()\n"
        "  local f = function() while 1 do end end\n"
        "  f()\n"
        "end\n"
        "function nests()\n"
        "  callInside(Segment.spin)\n"
        "  after = 1\n"
        "end\n"
        "function short() return 42 end\n"
        "function Segment.spin()\n"
        "  local i = 0\n"
        "  while 1 do i = i + 1 end\n"
        "end\n");
  write("scripts/main.lua", "-- a chunk that never ends\n\nwhile 1 do end\n");
  lua_register(L, "callInside", [](lua_State* L) -> int {
    lua_pushvalue(L, 1);
    lua_pushnumber(L, static_cast<float>(lua_call(L, 0, 0)));
    lua_setglobal(L, "insideResult");
    return 0;
  });
  ASSERT_EQ(0, lua_dofile(L, "$(SCRIPTS)/loop.lua"));
  const std::string past = " ran past 200000000 units of work"
                           " (instructions, and native calls by their cost) in one call from the game; it is stopped\n";
  struct Case {
    const char* table;     // the global table holding the function, or null
    const char* function;  // a global, or null for the main chunk
    std::string written;
  } cases[] = {
      {"Segment", "watch", "scripts/loop.lua:3: the function Segment.watch" + past},
      // Named by the call made from native code, at the line it was stopped.
      {nullptr, "local_caller", "scripts/loop.lua:6: the function local_caller" + past},
      {nullptr, "nests", "scripts/loop.lua:16: the function Segment.spin" + past},
      {nullptr, nullptr, "scripts/main.lua:3: the script" + past},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    int result = LUA_ERRFILE;
    if (c.table) {
      lua_getglobal(L, c.table);
      lua_pushstring(L, c.function);
      lua_gettable(L, -2);
      lua_remove(L, -2);
      result = lua_call(L, 0, 0);
    } else if (c.function) {
      lua_getglobal(L, c.function);
      result = lua_call(L, 0, 0);
    } else {
      result = lua_dofile(L, "$(SCRIPTS)/main.lua");
    }
    EXPECT_EQ(LUA_ERRRUN, result) << c.written;
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, lua_ranaway(L)) << c.written;
    EXPECT_EQ(0, lua_gettop(L)) << c.written;
  }
  // The call inside was stopped, and so was the rest of the one around it.
  EXPECT_EQ("1 nil", luatest::eval(L, "insideResult .. ' ' .. tostring(after)"));
  lua_getglobal(L, "short");
  EXPECT_EQ(0, lua_call(L, 0, 1));
  EXPECT_EQ(42.0f, lua_tonumber(L, -1));
  EXPECT_EQ(0, lua_ranaway(L));
  lua_settop(L, 0);
  // Other errors are not taken for a runaway.
  EXPECT_EQ(LUA_ERRRUN, lua_dostring(L, "nothingHere()"));
  EXPECT_EQ(0, lua_ranaway(L));
}


// The budget tests below run on a small budget, so that a call that runs
// away ends in a moment.
constexpr int kSmallBudget = 200000;
const std::string kPastSmall = " ran past 200000 units of work"
                               " (instructions, and native calls by their cost)"
                               " in one call from the game; it is stopped\n";

// A call from native code whose loop calls a helper is named by that call
// and the line it was stopped at, here the helper's (where nearly every
// instruction runs): never by the helper, which did nothing wrong. For a
// statement run from native code the call is the function it calls.
TEST_F(ScriptFileTest, ARunawayIsNamedByTheCallFromNativeCode) {
  write("scripts/frame.lua",
        "Segment = {}\n"
        "function helper() local i = 0 while i < 50 do i = i + 1 end end\n"
        "function Segment.frame()\n"
        "  while 1 do helper() end\n"
        "end\n"
        "function Segment.watch()\n"
        "  while 1 do helper() end\n"
        "end\n");
  ASSERT_EQ(0, lua_dofile(L, "$(SCRIPTS)/frame.lua"));
  lua_setcallbudget(L, kSmallBudget);
  struct Case {
    const char* statement;  // run as a chunk, or null for Segment.frame called
    std::string written;
  } cases[] = {
      {nullptr, "scripts/frame.lua:2: the function Segment.frame" + kPastSmall},
      {"Segment.watch()", "scripts/frame.lua:2: the function Segment.watch" + kPastSmall},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    if (c.statement) {
      EXPECT_EQ(LUA_ERRRUN, lua_dostring(L, c.statement));
    } else {
      lua_getglobal(L, "Segment");
      lua_pushstring(L, "frame");
      lua_gettable(L, -2);
      lua_remove(L, -2);
      EXPECT_EQ(LUA_ERRRUN, lua_call(L, 0, 0));
    }
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, lua_ranaway(L));
  }
}

// The budget is shared by every call made while the outermost one runs: a
// loop that calls native code that calls back into the language stops,
// though each call inside is short. The native function gives up (and the
// test fails) where a count started again for every call inside would let
// the loop run on.
TEST_F(ScriptFileTest, CallsInsideShareTheBudgetOfTheOutermostCall) {
  static int s_inside;
  s_inside = 0;
  write("scripts/outer.lua",
        "function short() return 1 end\n"
        "function outer()\n"
        "  while 1 do callInside(short) end\n"
        "end\n");
  lua_register(L, "callInside", [](lua_State* L) -> int {
    if (++s_inside > kSmallBudget) lua_error(L, "the budget was not shared");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 0);
    return 0;
  });
  ASSERT_EQ(0, lua_dofile(L, "$(SCRIPTS)/outer.lua"));
  lua_setcallbudget(L, kSmallBudget);
  lua_getglobal(L, "outer");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LUA_ERRRUN, lua_call(L, 0, 0));
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_LT(s_inside, kSmallBudget);
  EXPECT_EQ(1, lua_ranaway(L));
  EXPECT_NE(std::string::npos, written.find(kPastSmall)) << written;
}

// A native function costs thousands of instructions' time: a loop that
// calls one at every pass (a native function of the game's or of the
// layer's library, or native code that calls back into the language) is
// charged its weight and stopped after a
// fraction of the passes its instructions alone would allow. A function
// the game calls again and again, each time making many native calls, is
// charged afresh at each call and never stopped, and native calls the game
// makes outside every call are not charged.
TEST_F(ScriptFileTest, NativeCallsAreChargedToTheBudgetByTheirWeight) {
  static int s_passes;
  write("scripts/native.lua",
        "function short() return 1 end\n"
        "function natives() while 1 do tick() end end\n"
        "function nested() while 1 do callInside(short) end end\n"
        "function library() while 1 do tick(strlen('x')) end end\n"
        "function many(n) local i = 0 while i < n do i = i + 1 tick() end end\n");
  lua_register(L, "tick", [](lua_State*) -> int {
    ++s_passes;
    return 0;
  });
  lua_register(L, "callInside", [](lua_State* L) -> int {
    ++s_passes;
    lua_pushvalue(L, 1);
    lua_call(L, 0, 0);
    return 0;
  });
  ASSERT_EQ(0, lua_dofile(L, "$(SCRIPTS)/native.lua"));
  lua_setcallbudget(L, kSmallBudget);
  struct Case {
    const char* function;
    int most;  // the passes its weight allows at most
  } cases[] = {
      {"natives", kSmallBudget / LUA_NATIVE_WEIGHT},
      {"nested", kSmallBudget / (LUA_NATIVE_WEIGHT + LUA_NESTED_CALL_WEIGHT) + 1},
      {"library", kSmallBudget / (2 * LUA_NATIVE_WEIGHT) + 1},
  };
  for (const Case& c : cases) {
    s_passes = 0;
    lua_getglobal(L, c.function);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LUA_ERRRUN, lua_call(L, 0, 0)) << c.function;
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, written.find(std::string("the function ") + c.function + kPastSmall))
        << c.function << ": " << written;
    EXPECT_GT(s_passes, c.most / 2) << c.function;
    EXPECT_LE(s_passes, c.most) << c.function;
    EXPECT_EQ(1, lua_ranaway(L)) << c.function;
  }
  // Legitimate: each call makes nearly half the native calls its budget
  // allows, ten times over.
  constexpr int kBudget = 2000000;
  lua_setcallbudget(L, kBudget);
  const int perCall = kBudget / LUA_NATIVE_WEIGHT / 2 - 100;
  ::testing::internal::CaptureStderr();
  for (int call = 0; call < 10; ++call) {
    lua_getglobal(L, "many");
    lua_pushnumber(L, static_cast<float>(perCall));
    EXPECT_EQ(0, lua_call(L, 1, 0)) << call;
  }
  // The game's own native calls, outside every call, are not counted, as
  // many again as a call may make,
  lua_getglobal(L, "tick");
  for (int call = 0; call < kBudget / LUA_NATIVE_WEIGHT + 10; ++call) {
    lua_pushvalue(L, -1);
    lua_rawcall(L, 0, 0);
  }
  // and its own work goes on after them, unstopped.
  lua_getglobal(L, "short");
  lua_rawcall(L, 0, 1);
  EXPECT_EQ(1.0f, lua_tonumber(L, -1));
  lua_settop(L, 0);
  lua_getglobal(L, "many");
  lua_pushnumber(L, 10.0f);
  EXPECT_EQ(0, lua_call(L, 1, 0));
  EXPECT_EQ("", ::testing::internal::GetCapturedStderr());
}

// Only a call that was running when the budget ran out counts as run away:
// a call made after it inside the same outermost call (the next handler of
// a message a script sent) is stopped at its first instruction, fails, and
// is no runaway. The first to claim the runaway has it, once.
TEST_F(ScriptFileTest, OnlyTheCallsRunningWhenTheBudgetRanOutRanAway) {
  static int s_ranAway[2];
  static int s_claimed[2];
  write("scripts/send.lua",
        "function spin() while 1 do end end\n"
        "function short() return 1 end\n"
        "function sends() callBoth(spin, short) end\n");
  lua_register(L, "callBoth", [](lua_State* L) -> int {
    for (int i = 0; i < 2; ++i) {
      lua_pushvalue(L, i + 1);
      lua_call(L, 0, 0);
      s_ranAway[i] = lua_ranaway(L);
      s_claimed[i] = lua_claimrunaway(L);
    }
    return 0;
  });
  ASSERT_EQ(0, lua_dofile(L, "$(SCRIPTS)/send.lua"));
  lua_setcallbudget(L, kSmallBudget);
  lua_getglobal(L, "sends");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LUA_ERRRUN, lua_call(L, 0, 0));
  EXPECT_EQ("scripts/send.lua:1: the function spin" + kPastSmall, ::testing::internal::GetCapturedStderr());
  EXPECT_EQ(1, s_ranAway[0]);
  EXPECT_EQ(1, s_claimed[0]);
  EXPECT_EQ(0, s_ranAway[1]);
  EXPECT_EQ(0, s_claimed[1]);
  // The call around them ran away too, but the runaway is claimed.
  EXPECT_EQ(1, lua_ranaway(L));
  EXPECT_EQ(0, lua_claimrunaway(L));
}

// Error handlers run on the budget of the call whose error they report, and
// the report of a syntax error outside every call on one of its own: a
// handler that never returns is stopped and named as the error handler
// (not as the function whose error it reports), and once the budget is
// spent no handler runs again (the language would run it without a count).
// Each call ends; the handler ran once.
TEST_F(ScriptFileTest, ErrorHandlersRunOnTheBudget) {
  write("scripts/handlers.lua",
        "calls = 0\n"
        "function spin(m)\n"
        "  calls = calls + 1\n"
        "  while 1 do end\n"
        "end\n"
        "function fails() nothing() end\n"
        "function callsWithHandler() call(function() nothingEither() end, {}, 'x', spinToo) end\n"
        "function spinToo(m) calls = calls + 1 while 1 do end end\n"
        "function spinThree(m) calls = calls + 1 while 1 do end end\n"
        "function loopsThenFails() local i = 0 while i < 40000 do i = i + 1 end nothing() end\n");
  ASSERT_EQ(0, lua_dofile(L, "$(SCRIPTS)/handlers.lua"));
  lua_setcallbudget(L, kSmallBudget);
  struct Case {
    const char* name;
    const char* handler;   // the _ERRORMESSAGE set for the case, or null
    const char* call;      // a global called from native code, or null
    const char* text;      // else a chunk run from native code
    int result;
    std::string written;
  } cases[] = {
      {"run-time error", "spin", "fails", nullptr, LUA_ERRRUN,
       "scripts/handlers.lua:6: attempt to call global 'nothing' (a nil value)\n"
       "scripts/handlers.lua:4: the error handler _ERRORMESSAGE" + kPastSmall},
      {"the handler of call", nullptr, "callsWithHandler", nullptr, LUA_ERRRUN,
       "scripts/handlers.lua:7: attempt to call global 'nothingEither' (a nil value)\n"
       "scripts/handlers.lua:8: the error handler _ERRORMESSAGE" + kPastSmall},
      {"syntax error", "spinThree", nullptr, "probe = = 1", LUA_ERRERR,
       "[string \"probe = = 1\"]:1: unexpected symbol near '='\n"
       "scripts/handlers.lua:9: the error handler _ERRORMESSAGE" + kPastSmall},
      // The function spent more than half the budget before it failed: the
      // budget is charged to it, where the handler ran.
      {"a loop, then an error", "spin", "loopsThenFails", nullptr, LUA_ERRRUN,
       "scripts/handlers.lua:10: attempt to call global 'nothing' (a nil value)\n"
       "scripts/handlers.lua:4: the function loopsThenFails" + kPastSmall},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, lua_dostring(L, "calls = 0"));
    if (c.handler) {
      lua_getglobal(L, c.handler);
      lua_setglobal(L, "_ERRORMESSAGE");
    }
    ::testing::internal::CaptureStderr();
    int result = 0;
    if (c.call) {
      lua_getglobal(L, c.call);
      result = lua_call(L, 0, 0);
    } else {
      result = lua_dostring(L, c.text);
    }
    EXPECT_EQ(c.result, result) << c.name;
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.name;
    lua_register(L, "_ERRORMESSAGE", luatest::recordReport);
    EXPECT_EQ("1", luatest::eval(L, "calls")) << c.name;
    EXPECT_EQ(0, lua_gettop(L)) << c.name;
  }
}

// A call that runs out of memory is named with the function called (for a
// statement, the function it calls), the file and the line of the
// allocation that failed (the language runs no error handler for it) and
// answers LUA_ERRMEM; the state goes on.
TEST_F(ScriptFileTest, ACallOutOfMemoryIsNamed) {
  write("scripts/grow.lua",
        "Segment = {}\n"
        "function Segment.activate()\n"
        "  local s = 'x'\n"
        "  while 1 do s = s .. s end\n"
        "end\n"
        "function Segment.dormant()\n"
        "  local t = {} local i = 1\n"
        "  while 1 do t[i] = i i = i + 1 end\n"
        "end\n");
  ASSERT_EQ(0, lua_dofile(L, "$(SCRIPTS)/grow.lua"));
  const std::string out = " ran out of memory (not enough memory) in one call from the game; it is stopped\n";
  struct Case {
    const char* statement;  // run as a chunk, or null for Segment.activate called
    std::string written;
  } cases[] = {
      {nullptr, "scripts/grow.lua:4: the function Segment.activate" + out},
      {"Segment.dormant()", "scripts/grow.lua:8: the function Segment.dormant" + out},
  };
  for (const Case& c : cases) {
    reports().clear();
    ::testing::internal::CaptureStderr();
    if (c.statement) {
      EXPECT_EQ(LUA_ERRMEM, lua_dostring(L, c.statement));
    } else {
      lua_getglobal(L, "Segment");
      lua_pushstring(L, "activate");
      lua_gettable(L, -2);
      lua_remove(L, -2);
      EXPECT_EQ(LUA_ERRMEM, lua_call(L, 0, 0));
    }
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(0, lua_ranaway(L));
    EXPECT_EQ(0, lua_gettop(L));
    EXPECT_EQ("3", luatest::eval(L, "1 + 2"));
  }
}

// A file's top holds the data its scripts use: run from the game, it may
// grow the state up to the state's bound, where a function the game calls
// is held to its own bound. Past the state's bound the file's top is
// stopped and named with the file and the line, or the file alone where
// its first statement is stopped (a literal table), and what compiling the
// file took counts as its own.
TEST_F(ScriptFileTest, AFileTopMayGrowTheStateUpToTheStateBound) {
  auto literal = [](int count) {
    std::string text = "Texts = {";
    for (int i = 1; i < count; ++i) text += "0,";
    return text + "0}\n";
  };
  write("scripts/data.lua",
        "Waypoints = {}\n"
        "for i = 1, 10000 do Waypoints[i] = i end\n"
        "function reload() local t = {} for i = 1, 10000 do t[i] = i end Waypoints = t end\n");
  write("scripts/literal.lua", "Names = {}\n" + literal(10000));
  write("scripts/loop.lua", "x = 1\nHuge = {}\nfor i = 1, 200000 do Huge[i] = i end\n");
  write("scripts/bigliteral.lua", literal(40000) + "x = 1\n");
  const std::string out = " the script ran out of memory (not enough memory) in one call from the game; it is stopped\n";
  struct Case {
    const char* path;
    int result;
    std::string written;
  } cases[] = {
      {"$(SCRIPTS)/data.lua", 0, ""},
      {"$(SCRIPTS)/literal.lua", 0, ""},
      {"$(SCRIPTS)/loop.lua", LUA_ERRMEM, "scripts/loop.lua:3:" + out},
      // Stopped at its first instruction, which noted no line yet.
      {"$(SCRIPTS)/bigliteral.lua", LUA_ERRMEM, "scripts/bigliteral.lua:" + out},
  };
  lua_setcallmemory(L, 32 << 10, static_cast<size_t>(lua_getgccount(L) + 768) << 10);
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.result, lua_dofile(L, c.path)) << c.path;
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.path;
    lua_settop(L, 0);
  }
  EXPECT_EQ("10000 10000", luatest::eval(L, "getn(Waypoints) .. ' ' .. getn(Texts)"));
  // The same growth in a function the game calls is past its bound.
  ::testing::internal::CaptureStderr();
  lua_getglobal(L, "reload");
  EXPECT_EQ(LUA_ERRMEM, lua_call(L, 0, 0));
  EXPECT_EQ("scripts/data.lua:3: the function reload ran out of memory (not enough memory) in one call from the game; "
            "it is stopped\n",
            ::testing::internal::GetCapturedStderr());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
