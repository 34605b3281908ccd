// The engine's base functions (print, dofile, loadfile, _ERRORMESSAGE,
// screenPrint) and the libraries System, Current and CLOCK.
#include "script/lib/syslib.h"

#include <string>

#include "platform/clock.h"
#include "script/lib/clocklib.h"
#include "script/script_fixture.h"
#include "shell/msg/sysmsg.h"

namespace EMBER_TEST_FILE {

using scripttest::ScriptCoreTest;

namespace {

// Checks the base functions by running script files and string chunks, reading results back from
// script globals and errors from the collected reports. The report search is for failures that
// leave more than one entry, such as a syntax error followed by dofile's own text. Much of the
// work concerns which folder a bare file name is looked up in. The last part puts hooks over a
// plain struct behind CLOCK, so that the carry between units and the missing clock can be tested
// without a game.
bool hasReport(const std::string& text) {
  for (const std::string& r : luatest::reports())
    if (r.find(text) != std::string::npos) return true;
  return false;
}

// A folder tree for the path rule: leaf.lua answers the name of its folder.
class ScriptFiles : public ScriptCoreTest {
 protected:
  void beforeInit() override {
    writeFile("leaf.lua", "return \"root\"\n");
    writeFile("one/leaf.lua", "return \"one\"\n");
    writeFile("two/leaf.lua", "return \"two\"\n");
    writeFile("two/mid.lua", "return dofile(\"leaf.lua\")\n");
    writeFile("two/def.lua", "function fromTwo() return dofile(\"leaf.lua\") end\n");
    writeFile("two/req.lua", "function require(name) return dofile(name) end\n");
    writeFile("one/empty.lua", "x = 1\n");
    writeFile("one/pair.lua", "return 1, 2\n");
    writeFile("one/bad.lua", "x = 1\ny = = 2\n");
    writeFile("one/fails.lua", "error(\"broken\")\n");
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// dofile

struct PathCase {
  const char* name;
  const char* file;  // the entry file's text (written as one/start.lua), or null
  const char* chunk;  // a string chunk run after it
  const char* expected;
};

TEST_F(ScriptFiles, DofilePathRule) {
  // A bare name is looked up in the folder of the outermost file on the call stack. When
  // one/start.lua runs two/mid.lua, both files are on the stack and "one" wins; when a string
  // chunk runs it, mid.lua is the only file and "two" wins. The function fromTwo still counts as
  // code of two/def.lua after that file has finished. If no file counts, the name is used as it
  // stands.
  const PathCase cases[] = {
      {"a name with a slash ignores the stack", "result = dofile(\"two/leaf.lua\")", nullptr, "two"},
      {"a name with a backslash ignores the stack", "result = dofile(\"two\\\\leaf.lua\")", nullptr, "two"},
      {"a bare name takes the file's folder", "result = dofile(\"leaf.lua\")", nullptr, "one"},
      {"nested files in two folders: the outermost wins", "result = dofile(\"two/mid.lua\")", nullptr, "one"},
      {"a string chunk has no folder", nullptr, "result = dofile(\"leaf.lua\")", "root"},
      {"a string chunk running the nested file", nullptr, "result = dofile(\"two/mid.lua\")", "two"},
      {"a function keeps the folder of its own file", nullptr, "dofile(\"two/def.lua\") result = fromTwo()", "two"},
      {"the outer file's folder wins over the function's", "dofile(\"two/def.lua\") result = fromTwo()", nullptr,
       "one"},
      {"a function named require is passed over", nullptr, "dofile(\"two/req.lua\") result = require(\"leaf.lua\")",
       "root"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the global keeps a case that sets nothing from passing on the answer of the case
    // before.
    ASSERT_EQ(0, run("result = nil"));
    if (c.file) {
      writeFile("one/start.lua", c.file);
      EXPECT_EQ(0, SCRIPT_runFile("one/start.lua"));
    }
    if (c.chunk) {
      EXPECT_EQ(0, run(c.chunk));
    }
    EXPECT_EQ(c.expected, eval("result"));
  }
  EXPECT_TRUE(reports().empty()) << lastReport();
}

TEST_F(ScriptFiles, DofileWithoutResultsGivesOneNonNilValue) {
  // The function count tells how many values dofile passed on. For pair.lua these are its own two
  // results. For empty.lua, which returns nothing, one userdata stands in, so that a caller
  // testing the result can tell success from nil.
  writeFile("one/start.lua",
            "function count(...) return arg.n end\n"
            "a = count(dofile(\"empty.lua\"))\n"
            "b = count(dofile(\"pair.lua\"))\n"
            "c = dofile(\"empty.lua\")\n");
  ASSERT_EQ(0, SCRIPT_runFile("one/start.lua"));
  EXPECT_EQ("1", eval("a"));
  EXPECT_EQ("2", eval("b"));
  EXPECT_EQ("userdata", eval("type(c)"));
}

struct FailCase {
  const char* call;
  const char* text;
};

TEST_F(ScriptFiles, DofileFailuresNameTheErrorAndTheResolvedPath) {
  // The scripts give bare names, but the reports must show the path after the folder rule was
  // applied, here with "one/" in front.
  const FailCase cases[] = {
      {"dofile(\"bad.lua\")", "dofile(): syntax error while processing one/bad.lua."},
      {"dofile(\"missing.lua\")", "dofile(): file error while processing one/missing.lua."},
      {"dofile(\"fails.lua\")", "dofile(): run-time error while processing one/fails.lua."},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.call);
    // Without this, a text left over from an earlier case could satisfy the search.
    reports().clear();
    writeFile("one/start.lua", c.call);
    EXPECT_EQ(LUA_ERRRUN, SCRIPT_runFile("one/start.lua"));
    EXPECT_TRUE(hasReport(c.text)) << lastReport();
  }
  // The syntax error itself was reported first, under the file's path.
  reports().clear();
  writeFile("one/start.lua", "dofile(\"bad.lua\")");
  SCRIPT_runFile("one/start.lua");
  ASSERT_EQ(2u, reports().size());
  // A find result of 0 means that the report begins with the path and line. The order is part of
  // the check: the details of the syntax error first, then dofile's summary.
  EXPECT_EQ(0u, reports()[0].find("one/bad.lua:2: ")) << reports()[0];
  EXPECT_EQ("dofile(): syntax error while processing one/bad.lua.", reports()[1]);
}

TEST_F(ScriptFiles, DofileRefusesAPathOfMoreThan259Characters) {
  // The name alone has 254 + 4 = 258 characters and would be within the limit. The folder added in
  // front takes it over, so the length that counts is that of the resolved path.
  std::string name(254, 'n');  // "one/" + 254 + ".lua" = 262
  std::string call = "dofile(\"" + name + ".lua\")";
  writeFile("one/start.lua", call);
  EXPECT_EQ(LUA_ERRRUN, SCRIPT_runFile("one/start.lua"));
  EXPECT_TRUE(hasReport("dofile(): file error while processing one/nnnn")) << lastReport();
  EXPECT_EQ(LUA_ERRRUN, run("dofile()"));
  EXPECT_TRUE(hasReport("Expected a string as parameter 1 of function dofile")) << lastReport();
}

// ---------------------------------------------------------------------------
// loadfile

TEST_F(ScriptFiles, LoadfileRemovesCarriageReturnsBeforeLineFeeds) {
  // One carriage return is removed in front of each line feed, and others stay. "\r\r\n" therefore
  // becomes "\r\n", and the single ones after "b" and at the end survive, so the 15 characters
  // shrink to 12. The explicit length must match the literal.
  writeFile("one/text.txt", std::string("a\r\nb\rc\r\n\r\r\nend\r", 15));
  writeFile("one/start.lua", "text = loadfile(\"text.txt\")");
  ASSERT_EQ(0, SCRIPT_runFile("one/start.lua"));
  // The text is read straight from the Lua state, so the script lock is held until the stack is
  // back as it was.
  SCRIPT_lock();
  lua_getglobal(L, "text");
  ASSERT_EQ(LUA_TSTRING, lua_type(L, -1));
  // The length comes from lua_strlen, so the whole text is compared and not just the part before a
  // possible zero byte.
  EXPECT_EQ(std::string("a\nb\rc\n\r\nend\r"), std::string(lua_tostring(L, -1), lua_strlen(L, -1)));
  lua_pop(L, 1);
  SCRIPT_unlock();
}

TEST_F(ScriptFiles, LoadfileFailures) {
  writeFile("one/nothing.txt", "");
  // An empty file fails with the same text as a missing one, since both give 0 bytes of 0. "./two"
  // contains a slash, so it is not looked up under one/ and reaches the folder itself.
  const FailCase cases[] = {
      {"loadfile(\"none.txt\")", "Failed to load one/none.txt. (bytes read = 0 of 0)."},
      {"loadfile(\"nothing.txt\")", "Failed to load one/nothing.txt. (bytes read = 0 of 0)."},
      {"loadfile(\"./two\")", "Failed to load ./two. (bytes read = 0 of 0)."},  // a folder is no file
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.call);
    reports().clear();
    writeFile("one/start.lua", c.call);
    EXPECT_EQ(LUA_ERRRUN, SCRIPT_runFile("one/start.lua"));
    EXPECT_EQ(c.text, lastReport());
  }
}

// ---------------------------------------------------------------------------
// print, _ERRORMESSAGE, screenPrint

TEST_F(ScriptCoreTest, PrintConvertsEveryArgumentAndWritesNothing) {
  // The replacement counts its calls and hands on to the original, which shows that print uses the
  // global tostring as it is at the time of the call. All four arguments must pass through it, nil
  // included.
  ASSERT_EQ(0, run("calls = 0 "
                   "plainTostring = tostring "
                   "tostring = function(v) calls = calls + 1 return plainTostring(v) end"));
  testing::internal::CaptureStdout();
  int status = run("print(1, \"a\", {}, nil)");
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  // The status is checked after the capture has ended, so that a failure message cannot end up in
  // the captured text.
  EXPECT_EQ(0, status);
  EXPECT_EQ("4", eval("calls"));
}

TEST_F(ScriptCoreTest, PrintRaisesWhenTostringGivesNoString) {
  // The number 5 is refused too, although Lua would convert it to a string in many other places:
  // print wants a real string.
  const char* const converters[] = {"function(v) return 5 end", "function(v) return nil end",
                                    "function(v) return {} end"};
  for (const char* converter : converters) {
    SCOPED_TRACE(converter);
    reports().clear();
    ASSERT_EQ(0, run((std::string("tostring = ") + converter).c_str()));
    EXPECT_EQ(LUA_ERRRUN, run("print(\"x\")"));
    EXPECT_NE(std::string::npos, lastReport().find("`tostring' must return a string to `print'")) << lastReport();
    EXPECT_EQ(0, run("print()"));  // nothing to convert
  }
}

TEST_F(ScriptCoreTest, ErrorMessageHookTakesAStringAndShowsNothing) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(0, run("Global._ERRORMESSAGE(\"something broke\")"));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ(LUA_ERRRUN, run("Global._ERRORMESSAGE({})"));
  EXPECT_EQ(LUA_ERRRUN, run("Global._ERRORMESSAGE()"));
}

TEST_F(ScriptCoreTest, ScreenPrintTakesTwoNumbersAndAText) {
  // Coordinates with a fraction are accepted, as are negative ones.
  EXPECT_EQ(0, run("screenPrint(10.7, -3.2, \"hello\")"));
  EXPECT_EQ(0, run("screenPrint(1e30, -1e30, 5)"));  // held to the int range; a number is a text
  EXPECT_EQ(LUA_ERRRUN, run("screenPrint(1, 2)"));
  EXPECT_NE(std::string::npos, lastReport().find("Expected a string as parameter 3 of function screenPrint"));
}

// ---------------------------------------------------------------------------
// Current (System is tested with the frame sync, in framelibs_test.cpp)

TEST_F(ScriptCoreTest, CurrentAnswersEmptyTexts) {
  for (const char* f : {"file", "func", "line"}) {
    SCOPED_TRACE(f);
    // The type is checked apart from the value, because even line answers a string and not a
    // number.
    EXPECT_EQ("string", eval(std::string("type(Current.") + f + "())"));
    EXPECT_EQ("", eval(std::string("Current.") + f + "()"));
  }
}

// ---------------------------------------------------------------------------
// CLOCK over a play-time clock of the test's own with the world's arithmetic.

namespace {

struct PlayTime {
  int32_t seconds, minutes, hours, days, paused;
};
// The hooks capture nothing, so the state they share with the tests has to be a global. SetUp
// clears it for each test.
PlayTime g_play;

// A setter keeps the remainder and adds the overflow to the next larger unit: setSeconds(75) adds
// 75 / 60 = 1 to the minutes and leaves 15 seconds. The carry goes one unit up only, and days have
// nothing above them.
ScriptClockHooks playHooks() {
  ScriptClockHooks h = {};
  h.getSeconds = [] { return g_play.seconds; };
  h.getMinutes = [] { return g_play.minutes; };
  h.getHours = [] { return g_play.hours; };
  h.getDays = [] { return g_play.days; };
  h.setSeconds = [](int32_t n) {
    g_play.minutes += n / 60;
    g_play.seconds = n % 60;
  };
  h.setMinutes = [](int32_t n) {
    g_play.hours += n / 60;
    g_play.minutes = n % 60;
  };
  h.setHours = [](int32_t n) {
    g_play.days += n / 24;
    g_play.hours = n % 24;
  };
  h.setDays = [](int32_t n) { g_play.days = n; };
  h.pause = [](int32_t flag) { g_play.paused = flag; };
  return h;
}

class ClockLib : public ScriptCoreTest {
 protected:
  void SetUp() override {
    // The manual clock is switched on before the base SetUp, so the script core starts on it;
    // TearDown goes the other way round.
    PF_clockSetManual(1);
    ScriptCoreTest::SetUp();
    g_play = {};
    ScriptClockHooks hooks = playHooks();
    SCRIPT_openClockLib(&hooks);
  }
  void TearDown() override {
    ScriptCoreTest::TearDown();
    PF_clockSetManual(0);
  }
};

}  // namespace

TEST_F(ClockLib, SetSeconds75AddsAMinute) {
  ASSERT_EQ(0, run("CLOCK.setSeconds(75)"));
  PF_clockAdvance(5000);  // the play time moves only with the game clock
  EXPECT_EQ("15", eval("CLOCK.getSeconds()"));
  EXPECT_EQ("1", eval("CLOCK.getMinutes()"));
  // 50 hours are 2 days and 2 hours, then 61 minutes add one hour and leave 1 minute, which gives
  // the 3 hours expected below. In the reverse order setHours would overwrite the hour carried
  // from the minutes.
  ASSERT_EQ(0, run("CLOCK.setHours(50) CLOCK.setMinutes(61)"));
  EXPECT_EQ("3", eval("CLOCK.getHours()"));
  EXPECT_EQ("1", eval("CLOCK.getMinutes()"));
  EXPECT_EQ("2", eval("CLOCK.getDays()"));
  ASSERT_EQ(0, run("CLOCK.setDays(9) CLOCK.pause(1)"));
  EXPECT_EQ("9", eval("CLOCK.getDays()"));
  EXPECT_EQ(1, g_play.paused);
  ASSERT_EQ(0, run("CLOCK.pause(0)"));
  EXPECT_EQ(0, g_play.paused);
}

TEST_F(ClockLib, SettersRequireANumber) {
  EXPECT_EQ(LUA_ERRRUN, run("CLOCK.setSeconds()"));
  EXPECT_NE(std::string::npos, lastReport().find("Expected a number as parameter 1 of function setSeconds"))
      << lastReport();
  EXPECT_EQ(LUA_ERRRUN, run("CLOCK.pause(\"now\")"));
  // The wrong argument is refused before the hook is called, so the pause flag keeps its cleared
  // value.
  EXPECT_EQ(0, g_play.paused);
}

TEST_F(ClockLib, WithoutAClockThePartsReadZero) {
  // Opening again with null replaces the hooks that SetUp installed. The 30 seconds put into
  // g_play show that the getter no longer reads it, and the setter is accepted but changes
  // nothing.
  SCRIPT_openClockLib(nullptr);
  g_play.seconds = 30;
  EXPECT_EQ("0", eval("CLOCK.getSeconds()"));
  EXPECT_EQ(0, run("CLOCK.setSeconds(5)"));
  EXPECT_EQ(30, g_play.seconds);
  EXPECT_EQ(LUA_ERRRUN, run("CLOCK.extra = 1"));  // read-only like every library
}

}  // namespace EMBER_TEST_FILE
