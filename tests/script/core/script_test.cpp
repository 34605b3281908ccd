// The script core: start-up and the split of the globals, read-only tables,
// libraries, running, evaluating, calls, references and fields, the garbage
// check and the engine message.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "script/script_fixture.h"
#include "shell/sys/settings.h"

namespace EMBER_TEST_FILE {

using scripttest::ScriptCoreTest;

namespace {

int g_calls = 0;
int countCall(lua_State*) {
  g_calls++;
  return 0;
}
int answer(lua_State* L) {
  lua_pushnumber(L, 42);
  return 1;
}

// The keys of a table read raw, sorted.
std::vector<std::string> rawKeys(lua_State* L, int index) {
  std::vector<std::string> keys;
  lua_pushnil(L);
  while (lua_next(L, index)) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    keys.push_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and the split.

TEST_F(ScriptCoreTest, OuterTableHoldsOnlyErrorMessageAndGlobal) {
  SCRIPT_lock();
  lua_getglobals(L);
  EXPECT_EQ((std::vector<std::string>{"Global", "_ERRORMESSAGE"}), rawKeys(L, lua_gettop(L)));
  lua_pop(L, 1);
  SCRIPT_unlock();
  EXPECT_EQ("table", eval("type(Global.Vector)"));
  EXPECT_EQ("function", eval("type(Global.strlen)"));
  EXPECT_EQ("function", eval("type(vector)"));
}

TEST_F(ScriptCoreTest, NewGlobalsLandInGlobal) {
  ASSERT_EQ(0, run("x = 5"));
  EXPECT_EQ("5", eval("Global.x"));
  EXPECT_EQ("5", eval("x"));
  ASSERT_EQ(0, run("x = nil"));
  EXPECT_EQ("nil", eval("Global.x"));
}

TEST_F(ScriptCoreTest, NamesOfTheOuterTableAndComputedNames) {
  // getglobal and setglobal go through the same read and write as names.
  ASSERT_EQ(0, run("setglobal('w', 3)"));
  EXPECT_EQ("3", eval("Global.w"));
  EXPECT_EQ("1", eval("getglobal('strlen') == strlen"));
  // _ERRORMESSAGE is the outer table's: replacing it changes the reports.
  ASSERT_EQ(0, run("_ERRORMESSAGE = function(m) caught = m end"));
  EXPECT_EQ(1, run("error('boom')"));
  EXPECT_EQ("boom", eval("caught"));
  EXPECT_EQ("1", eval("rawget(globals(), '_ERRORMESSAGE') ~= rawget(Global, '_ERRORMESSAGE')"));
}

TEST_F(ScriptCoreTest, AssigningGlobalDropsEveryGlobal) {
  ASSERT_EQ(0, run("x = 5"));
  ASSERT_EQ(0, run("Global = {}"));
  SCRIPT_lock();
  lua_getglobal(L, "Global");
  ASSERT_TRUE(lua_istable(L, -1));
  EXPECT_EQ((std::vector<std::string>{"_ERRORMESSAGE"}), rawKeys(L, lua_gettop(L)));
  lua_pop(L, 1);
  SCRIPT_unlock();
  EXPECT_EQ("error 1", eval("x"));  // tostring went too
  // The namespace keeps working after the reset.
  ASSERT_EQ(0, run("y = 7"));
  SCRIPT_lock();
  lua_getglobal(L, "Global");
  lua_pushstring(L, "y");
  lua_rawget(L, -2);
  EXPECT_EQ(7.0f, lua_tonumber(L, -1));
  lua_pop(L, 2);
  SCRIPT_unlock();
}

TEST_F(ScriptCoreTest, ConfigIsReadOnly) {
  EXPECT_EQ("1", eval("Config.release"));
  EXPECT_EQ("release", eval("Config.build"));
  EXPECT_EQ("1", eval("Config.pc"));
  EXPECT_EQ("pc", eval("Config.machine"));
  EXPECT_EQ(1, run("Config.pc = 0"));
  EXPECT_EQ("Attempt to set pc in a read-only table.", lastReport());
  EXPECT_EQ(1, run("Config.newField = 0"));
  EXPECT_EQ("Attempt to set newField in a read-only table.", lastReport());
  EXPECT_EQ(0, run("rawset(Config, 'pc', 0)"));
  EXPECT_EQ("0", eval("Config.pc"));
}

class SystemScriptTest : public ScriptCoreTest {
 protected:
  void beforeInit() override {
    ENV_set("SCRIPTS", "scripts");
    // Before the split a library is a read-only global of the outer table.
    writeFile(folder_ + "/scripts/system.lua",
              "_ERRORMESSAGE = function(m) caught = m end\n"
              "fromSystem = 1\n"
              "Vector = 5\n"
              "notReached = 1\n");
  }
};

TEST_F(SystemScriptTest, SystemScriptRunsBeforeTheSplit) {
  EXPECT_EQ("1", eval("Global.fromSystem"));
  EXPECT_EQ("nil", eval("Global.notReached"));
  EXPECT_EQ("Attempt to write to Vector (read-only).", eval("Global.caught"));
  EXPECT_EQ("table", eval("type(Vector)"));
  // After the split the name is a field of Global like any other.
  EXPECT_EQ(0, run("Vector = 5"));
  EXPECT_EQ("5", eval("Global.Vector"));
}

TEST_F(ScriptCoreTest, InitAndShutdownAreIdempotent) {
  SCRIPT_init(rows_, LUAMEM_GAME_CLASS_COUNT);
  EXPECT_EQ(L, SCRIPT_getState());
  SCRIPT_shutdown();
  EXPECT_EQ(nullptr, SCRIPT_getState());
  SCRIPT_shutdown();
  EXPECT_EQ(nullptr, SCRIPT_lock());
  SCRIPT_unlock();
  EXPECT_EQ(LUA_ERRRUN, SCRIPT_runString("x = 1", nullptr));
  SCRIPT_init(rows_, LUAMEM_GAME_CLASS_COUNT);
  EXPECT_NE(nullptr, SCRIPT_getState());
  EXPECT_EQ("1", eval("Config.pc"));
}

// The memory the scripts may take is a setting of the start-up, which the
// state takes when it is made: a call that hoards is stopped at the bound
// set there, not at the language's default.
TEST_F(ScriptCoreTest, TheScriptsMemoryIsAStartUpSetting) {
  SCRIPT_shutdown();
  SYS_setScriptMemory(64 << 10, 0);
  SCRIPT_init(rows_, LUAMEM_GAME_CLASS_COUNT);
  SYS_setScriptMemory(0, 0);
  L = SCRIPT_getState();
  const auto heldKb = [this] {
    SCRIPT_lock();
    const int held = lua_getgccount(L);
    SCRIPT_unlock();
    return held;
  };
  const int before = heldKb();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LUA_ERRMEM, run("while 1 do hoard = {n = hoard} end"));
  ::testing::internal::GetCapturedStderr();
  const int grown = heldKb() - before;
  EXPECT_GT(grown, 32);
  EXPECT_LE(grown, 64 + 16 + 1);
}

// The shut-down counts the references native code made and never released
// (strong or weak); the core's own (the field reader, the kept values) are
// not among them.
TEST_F(ScriptCoreTest, TheShutDownCountsTheReferencesLeftMade) {
  SCRIPT_shutdown();
  EXPECT_EQ(0, SCRIPT_refsLeftAtShutdown());
  SCRIPT_init(rows_, LUAMEM_GAME_CLASS_COUNT);
  ASSERT_EQ(0, run("a = {} b = {} c = {}"));
  const ScriptRef strong = SCRIPT_refGlobal("a", 1);
  const ScriptRef weak = SCRIPT_refGlobal("b", 0);
  const ScriptRef released = SCRIPT_refGlobal("c", 1);
  SCRIPT_unref(released);
  ASSERT_GT(strong, 0);
  ASSERT_GT(weak, 0);
  SCRIPT_shutdown();
  EXPECT_EQ(2, SCRIPT_refsLeftAtShutdown());
  SCRIPT_init(rows_, LUAMEM_GAME_CLASS_COUNT);
  SCRIPT_shutdown();
  EXPECT_EQ(0, SCRIPT_refsLeftAtShutdown());
  SCRIPT_init(rows_, LUAMEM_GAME_CLASS_COUNT);
}

TEST_F(ScriptCoreTest, LockIsReentrant) {
  lua_State* a = SCRIPT_lock();
  lua_State* b = SCRIPT_lock();
  EXPECT_EQ(L, a);
  EXPECT_EQ(L, b);
  SCRIPT_unlock();
  EXPECT_EQ(0, SCRIPT_runString("z = 1", nullptr));
  SCRIPT_unlock();
}

// ---------------------------------------------------------------------------
// Libraries and constants.

TEST_F(ScriptCoreTest, RegisterLibraryCreatesOrExtendsAReadOnlyTable) {
  static const ScriptLibEntry first[] = {{"count", countCall}};
  static const ScriptLibEntry second[] = {{"answer", answer}, {"count", answer}};
  SCRIPT_lock();
  EXPECT_EQ(0, SCRIPT_registerLibrary(L, "TestLib", first, 1));
  EXPECT_EQ(1, SCRIPT_registerLibrary(L, "TestLib", second, 1));
  SCRIPT_unlock();
  g_calls = 0;
  EXPECT_EQ(0, run("TestLib.count()"));
  EXPECT_EQ(1, g_calls);
  EXPECT_EQ("42", eval("TestLib.answer()"));
  EXPECT_EQ("table", eval("type(Global.TestLib)"));
  EXPECT_EQ(1, run("TestLib.count = 1"));
  EXPECT_EQ("Attempt to set count in a read-only table.", lastReport());
  // A later row of the same name replaces the earlier one.
  SCRIPT_lock();
  SCRIPT_registerLibrary(L, "TestLib", second, 2);
  SCRIPT_unlock();
  EXPECT_EQ("42", eval("TestLib.count()"));
}

TEST_F(ScriptCoreTest, RegisterLibraryGivesAnExistingTableTheFunctions) {
  ASSERT_EQ(0, run("Klass = {kept = 3}"));
  static const ScriptLibEntry rows[] = {{"answer", answer}};
  SCRIPT_lock();
  EXPECT_EQ(1, SCRIPT_registerLibrary(L, "Klass", rows, 1));
  SCRIPT_unlock();
  EXPECT_EQ("3", eval("Klass.kept"));
  EXPECT_EQ("42", eval("Klass.answer()"));
}

TEST_F(ScriptCoreTest, RegisterConstantsIntoTheLibraryOrASubTable) {
  static const ScriptConstEntry rows[] = {{"one", 1.0f}, {"half", 0.5f}};
  static const ScriptConstEntry other[] = {{"two", 2.0f}};
  SCRIPT_lock();
  EXPECT_EQ(0, SCRIPT_registerConstants(L, "Consts", nullptr, rows, 2));
  EXPECT_EQ(1, SCRIPT_registerConstants(L, "Consts", "type", rows, 2));
  EXPECT_EQ(1, SCRIPT_registerConstants(L, "Consts", "", other, 1));
  SCRIPT_unlock();
  EXPECT_EQ("0.5", eval("Consts.half"));
  EXPECT_EQ("2", eval("Consts.two"));
  EXPECT_EQ("1", eval("Consts.type.one"));
  EXPECT_EQ(1, run("Consts.type.one = 3"));
  EXPECT_EQ("Attempt to set one in a read-only table.", lastReport());
  // A second registration under the sub-name replaces the whole sub-table.
  SCRIPT_lock();
  SCRIPT_registerConstants(L, "Consts", "type", other, 1);
  SCRIPT_unlock();
  EXPECT_EQ("nil", eval("Consts.type.one"));
  EXPECT_EQ("2", eval("Consts.type.two"));
}

// ---------------------------------------------------------------------------
// Running.

TEST_F(ScriptCoreTest, RunFileAndString) {
  ENV_set("SCRIPTS", "scripts");
  writeFile(folder_ + "/scripts/level.lua", "fromFile = 3\nreturn 1, 2, 3\n");
  SCRIPT_lock();
  int top = lua_gettop(L);
  SCRIPT_unlock();
  EXPECT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/level.lua"));
  EXPECT_EQ("3", eval("fromFile"));
  EXPECT_EQ(LUA_ERRFILE, SCRIPT_runFile("$(SCRIPTS)/missing.lua"));
  EXPECT_EQ(LUA_ERRSYNTAX, SCRIPT_runString("x = = 1", "=bad"));
  EXPECT_EQ(LUA_ERRRUN, SCRIPT_runString("error('stop')", "=bad"));
  EXPECT_EQ("stop", lastReport());
  SCRIPT_lock();
  EXPECT_EQ(top, lua_gettop(L));
  SCRIPT_unlock();
}

// A data script the game goes on without: one that is missing, empty (it
// would run as a script that does nothing) or not a file is named and not
// run; one that runs says nothing.
TEST_F(ScriptCoreTest, ADataScriptThatCannotBeUsedIsNamedAndNotRun) {
  ENV_set("SCRIPTS", "scripts");
  writeFile(folder_ + "/scripts/enemy.lua", "ran = 1\n");
  writeFile(folder_ + "/scripts/empty.lua", "");
  std::filesystem::create_directories(folder_ + "/scripts/folder.lua");
  const struct {
    const char* file;
    int status;
    const char* says;
  } cases[] = {
      {"enemy.lua", 0, ""},
      {"missing.lua", LUA_ERRFILE, "enemy script \"scripts/missing.lua\" not loaded: the file is missing\n"},
      {"empty.lua", LUA_ERRFILE, "enemy script \"scripts/empty.lua\" not loaded: the file is empty\n"},
      {"folder.lua", LUA_ERRFILE, "enemy script \"scripts/folder.lua\" not loaded: the file cannot be read\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.status, SCRIPT_runDataFile("enemy script", (std::string("$(SCRIPTS)/") + c.file).c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.says);
  }
  EXPECT_EQ("1", eval("ran"));
}

TEST_F(ScriptCoreTest, EngineMessageRunsItsText) {
  EXPECT_EQ(0, MSG_send("SCRIPT_!", "y = 3"));
  EXPECT_EQ("3", eval("y"));
  EXPECT_EQ(0, MSG_send("SCRIPT_!", static_cast<const char*>(nullptr)));
}

TEST_F(ScriptCoreTest, StateMachinesAndAsyncScriptCallTheirGlobals) {
  ASSERT_EQ(0, run("ticks = 0 function updateStateMachines() ticks = ticks + 1 end "
                   "function beginAsyncScript(s) started = s end"));
  EXPECT_EQ(0, SCRIPT_updateStateMachines());
  EXPECT_EQ(0, SCRIPT_updateStateMachines());
  EXPECT_EQ("2", eval("ticks"));
  EXPECT_EQ(0, SCRIPT_beginAsyncScript("intro"));
  EXPECT_EQ("intro", eval("started"));
  ASSERT_EQ(0, run("updateStateMachines = nil"));
  EXPECT_EQ(LUA_ERRRUN, SCRIPT_updateStateMachines());
}

// A call of the game that ran past its budget (itself or a call it made
// through `call`) or out of memory is named once and not called again: it
// would do the same every frame. A function that only failed is called again.
// A call by reference (an entity's action or brain, a camera's callback)
// is named by the name the globals keep the function under, or its line;
// a function that tail-calls the loop is named itself.
TEST_F(ScriptCoreTest, AGameCallThatRunsAwayOrOutOfMemoryIsNotCalledAgain) {
  ENV_set("SCRIPTS", "scripts");
  writeFile(folder_ + "/scripts/frame.lua",
            "frames = 0\n"
            "function spin() frames = frames + 1 while 1 do end end\n"
            "function spinInside() frames = frames + 1 call(function() while 1 do end end, {}, 'x') end\n"
            "function grow()\n"
            "  frames = frames + 1 local s = 'x' while 1 do s = s .. s end\n"
            "end\n"
            "function fails() frames = frames + 1 nothing() end\n"
            "function tailCalls() frames = frames + 1 return spinOn() end\n"
            "function spinOn() while 1 do end end\n"
            "Brain = {}\n"
            "function Brain.think() frames = frames + 1 while 1 do end end\n"
            "local unnamed = function() frames = frames + 1 while 1 do end end\n"
            "Level = {brains = {first = unnamed}}\n");
  ASSERT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/frame.lua"));
  SCRIPT_lock();
  lua_setcallbudget(L, 200000);
  SCRIPT_unlock();
  const std::string past = " ran past 200000 units of work"
                           " (instructions, and native calls by their cost) in one call from the game; it is stopped\n";
  const std::string notAgain = "it is not called again, the game goes on without it\n";
  struct Case {
    const char* name;
    const char* reference;  // a path called by reference, else the global `name`
    int result;
    std::string written;  // at the first call
    const char* frames;   // after three
  } cases[] = {
      {"spin", nullptr, LUA_ERRRUN,
       "scripts/frame.lua:2: the function spin" + past +
           "script function \"spin\": scripts/frame.lua:2: it ran past its work budget; " + notAgain,
       "1"},
      {"spinInside", nullptr, LUA_ERRRUN,
       "scripts/frame.lua:3: the function of line 3" + past +
           "script function \"spinInside\": scripts/frame.lua:3: it ran past its work budget; " + notAgain,
       "1"},
      {"grow", nullptr, LUA_ERRMEM,
       "scripts/frame.lua:5: the function grow ran out of memory (not enough memory) in one call from the game; it "
       "is stopped\n"
       "script function \"grow\": scripts/frame.lua:5: it ran out of memory; " + notAgain,
       "1"},
      {"fails", nullptr, LUA_ERRRUN, "scripts/frame.lua:7: attempt to call global 'nothing' (a nil value)\n", "3"},
      {"tailCalls", nullptr, LUA_ERRRUN,
       "scripts/frame.lua:9: the function tailCalls" + past +
           "script function \"tailCalls\": scripts/frame.lua:9: it ran past its work budget; " + notAgain,
       "1"},
      {"Brain.think", "Brain.think", LUA_ERRRUN,
       "scripts/frame.lua:11: the function Brain.think" + past +
           "script function \"Brain.think\": scripts/frame.lua:11: it ran past its work budget; " + notAgain,
       "1"},
      {"a function no global holds", "Level.brains.first", LUA_ERRRUN,
       "scripts/frame.lua:12: the function of line 12" + past +
           "script function of line 12: scripts/frame.lua:12: it ran past its work budget; " + notAgain,
       "1"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(0, run("frames = 0")) << c.name;
    const ScriptRef ref = c.reference ? SCRIPT_refPath(c.reference, 0) : 0;
    auto call = [&] { return c.reference ? SCRIPT_callRef(ref, nullptr) : SCRIPT_callGlobal(c.name, nullptr); };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.result, call()) << c.name;
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.name;
    ::testing::internal::CaptureStderr();
    EXPECT_NE(0, call()) << c.name;
    EXPECT_NE(0, call()) << c.name;
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << c.name;
    EXPECT_EQ(c.frames, eval("frames")) << c.name;
    if (ref > 0) SCRIPT_unref(ref);
  }
}

// A file's top that ran past its budget or out of memory is named once and
// not run again at the next loads of the file (a segment's script is loaded
// again at each entry until it has made its table): each run would add to
// what the last one kept. A top that only failed is run again.
TEST_F(ScriptCoreTest, AFileTopThatRanAwayOrOutOfMemoryIsNotRunAgain) {
  ENV_set("SCRIPTS", "scripts");
  const std::string notAgain = "it is not run again, the game goes on without it\n";
  struct Case {
    const char* file;
    const char* body;
    int result;
    std::string written;  // at the first load
    const char* loads;    // after three
  } cases[] = {
      {"spin", "while 1 do end\n", LUA_ERRRUN,
       "scripts/spin.lua:2: the script ran past 200000 units of work"
       " (instructions, and native calls by their cost) in one call from the game; it is stopped\n"
       "script file \"scripts/spin.lua\": scripts/spin.lua:2: it ran past its work budget; " + notAgain,
       "1"},
      {"hoard", "while 1 do hoard = {n = hoard} end\n", LUA_ERRMEM,
       "scripts/hoard.lua:2: the script ran out of memory (not enough memory) in one call from the game; it is "
       "stopped\n"
       "script file \"scripts/hoard.lua\": scripts/hoard.lua:2: it ran out of memory; " + notAgain,
       "1"},
      {"fails", "nothing()\n", LUA_ERRRUN, "scripts/fails.lua:2: attempt to call global 'nothing' (a nil value)\n", "3"},
  };
  SCRIPT_lock();
  lua_setcallbudget(L, 200000);
  lua_setcallmemory(L, 64 << 10, static_cast<size_t>(lua_getgccount(L) + 256) << 10);
  SCRIPT_unlock();
  for (const Case& c : cases) {
    const std::string name = std::string(c.file) + ".lua";
    writeFile(folder_ + "/scripts/" + name, std::string("loads = loads + 1\n") + c.body);
    const std::string path = "$(SCRIPTS)/" + name;
    ASSERT_EQ(0, run("loads = 0")) << c.file;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(c.result, SCRIPT_runFile(path.c_str())) << c.file;
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.file;
    ::testing::internal::CaptureStderr();
    EXPECT_NE(0, SCRIPT_runFile(path.c_str())) << c.file;
    // The same file in other letters and slashes.
    std::string other = "$(SCRIPTS)\\" + name;
    for (char& ch : other) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(0, SCRIPT_runFile(other.c_str())) << c.file;
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.loads, eval("loads")) << c.file;
  }
}

// A call that meets the scripts' memory full, filled by others, is not
// dropped: a call that grows the state by little has a reserve of one
// call's bound above the state's bound. What filled the memory is what is
// stopped for good: a file's top at once, a function that keeps a little
// at each call once it is found keeping more with the memory full, and the
// innocent call runs on in the reserve. Where the reserve is full with
// what no call kept (the game's own work), the call is stopped that time
// only, named, and runs again once there is room (the collection after a
// stopped call finds what the scripts let go of).
TEST_F(ScriptCoreTest, ACallThatMeetsMemoryOthersFilledIsNotDropped) {
  ENV_set("SCRIPTS", "scripts");
  writeFile(folder_ + "/scripts/calls.lua",
            "function nibble() nibbled = (nibbled or 0) + 1 nibbles = {strrep('x', 1000) .. nibbled; n = nibbles} end\n"
            "function innocent() local t = {} for i = 1, 500 do t[i] = i end innocents = (innocents or 0) + 1 end\n");
  writeFile(folder_ + "/scripts/fill.lua", "while 1 do hoard = {n = hoard} end\n");
  ASSERT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/calls.lua"));
  SCRIPT_lock();
  lua_setcallmemory(L, 64 << 10, static_cast<size_t>(lua_getgccount(L) + 256) << 10);
  SCRIPT_unlock();
  ::testing::internal::CaptureStderr();
  // A file's top fills the state up to its bound and is stopped for good.
  EXPECT_EQ(LUA_ERRMEM, SCRIPT_runFile("$(SCRIPTS)/fill.lua"));
  // The reserve serves the calls that grow the state by little.
  EXPECT_EQ(0, SCRIPT_callGlobal("innocent", nullptr));
  // The function that keeps a little at each call is found and dropped
  // before the reserve is full; the innocent call runs on beside it.
  int nibbled = 0;
  while (nibbled < 200 && SCRIPT_callGlobal("nibble", nullptr) == 0) {
    ++nibbled;
    EXPECT_EQ(0, SCRIPT_callGlobal("innocent", nullptr)) << nibbled;
  }
  EXPECT_GT(nibbled, 10);
  EXPECT_LT(nibbled, 64);
  EXPECT_NE(0, SCRIPT_callGlobal("nibble", nullptr));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(0, SCRIPT_callGlobal("innocent", nullptr)) << i;
  std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos,
            written.find("scripts/calls.lua:1: the function nibble ran out of memory (not enough memory): the "
                         "scripts' memory is full, and it kept 1."))
      << written;
  EXPECT_NE(std::string::npos, written.find("script function \"nibble\": scripts/calls.lua:1: it ran out of memory; "
                                            "it is not called again"))
      << written;
  EXPECT_EQ(std::string::npos, written.find("innocent")) << written;
  EXPECT_EQ(std::to_string(nibbled + 21), eval("innocents"));
  // The game's own work, held to no bound, fills the reserve: the innocent
  // call is stopped, not dropped, and runs again once there is room.
  SCRIPT_lock();
  lua_newtable(L);
  for (int i = 0; i < 200; ++i) {
    lua_pushstring(L, (std::string(1000, 'g') + std::to_string(i)).c_str());
    lua_rawseti(L, -2, i + 1);
  }
  lua_setglobal(L, "gameHoard");
  SCRIPT_unlock();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LUA_ERRRUN, SCRIPT_callGlobal("innocent", nullptr));
  EXPECT_EQ(LUA_ERRRUN, SCRIPT_callGlobal("innocent", nullptr));
  written = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos,
            written.find("scripts/calls.lua: the function innocent met the scripts' memory full, filled before this "
                         "call; it is stopped this time, not dropped\n"))
      << written;
  EXPECT_EQ(std::string::npos, written.find("script function \"innocent\"")) << written;
  ASSERT_EQ(0, run("hoard = nil nibbles = nil gameHoard = nil"));
  ::testing::internal::CaptureStderr();
  const int first = SCRIPT_callGlobal("innocent", nullptr);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(first == 0 || first == LUA_ERRRUN) << first;
  EXPECT_EQ(0, SCRIPT_callGlobal("innocent", nullptr));
  EXPECT_EQ(std::to_string(nibbled + 21 + (first == 0 ? 2 : 1)), eval("innocents"));
}

// ---------------------------------------------------------------------------
// Evaluation.

struct EvalCase {
  const char* expression;
  char letter;
  int result;
  const char* stored;  // the stored value as text, or null when unchanged
  const char* report;  // the reported text, or null
};

TEST_F(ScriptCoreTest, EvaluateCases) {
  static const EvalCase kCases[] = {
      {"2+2", 'F', 0, "4", nullptr},
      {"2+2", 'S', 0, "4", nullptr},
      {"7.9", 'I', 0, "7", nullptr},
      {"-7.9", 'I', 0, "-7", nullptr},
      {"nil", 'B', 0, "0", nullptr},
      {"'a' .. 'b'", 'S', 0, "ab", nullptr},
      {"'2.5'", 'F', 0, "2.5", nullptr},
      {"2+2", 'T', -1, nullptr, "SCRIPT_evaluate( \"2+2\" ):  did not return a table"},
      {"{}", 'F', -1, nullptr, "SCRIPT_evaluate( \"{}\" ):  did not return a number"},
      {"nil", 'f', 0, nullptr, nullptr},
      {"", 'F', 0, nullptr, nullptr},
      {"= 1", 'F', LUA_ERRSYNTAX, nullptr, nullptr},
      // Expressions are Lua 4.0: comparisons give 1 or nil, numbers join as
      // "%.8g", Lua 5.1's own syntax is refused.
      {"1 < 2", 'F', 0, "1", nullptr},
      {"1 > 2", 'B', 0, "0", nullptr},
      {"1 / 3 .. ''", 'S', 0, "0.33333333", nullptr},
      {"#'ab'", 'F', LUA_ERRSYNTAX, nullptr, nullptr},
      {"error('no')", 'F', LUA_ERRRUN, nullptr, "no"},
  };
  for (const EvalCase& c : kCases) {
    SCOPED_TRACE(c.expression);
    reports().clear();
    union {
      float f;
      int32_t i;
      const char* s;
    } out;
    out.i = 12345;
    EXPECT_EQ(c.result, SCRIPT_evaluate(&out, c.letter, c.expression));
    std::string stored;
    if (out.i == 12345)
      stored = "unchanged";
    else if (c.letter == 'F') {
      char t[32];
      std::snprintf(t, sizeof t, "%g", out.f);
      stored = t;
    } else if (c.letter == 'S')
      stored = out.s;
    else
      stored = std::to_string(out.i);
    EXPECT_EQ(c.stored ? c.stored : "unchanged", stored);
    if (c.report) {
      EXPECT_EQ(c.report, lastReport());
    } else if (c.result != LUA_ERRSYNTAX) {
      EXPECT_TRUE(reports().empty()) << lastReport();
    }
  }
}

TEST_F(ScriptCoreTest, EvaluateNamesALongExpressionExpression) {
  std::string expression = "{}" + std::string(600, ' ');
  float out = 0;
  EXPECT_EQ(-1, SCRIPT_evaluate(&out, 'F', expression.c_str()));
  EXPECT_EQ("SCRIPT_evaluate( \"expression\" ):  did not return a number", lastReport());
}

TEST_F(ScriptCoreTest, EvaluateReadsTableFields) {
  float speed = 0;
  const char* name = nullptr;
  ScriptTableField fields[] = {{'F', &speed, "speed"}, {'S', &name, "name"}, {0, nullptr, nullptr}};
  EXPECT_EQ(0, SCRIPT_evaluate(fields, 'T', "{speed = 3, name = 'orc' .. 1}"));
  EXPECT_EQ(3.0f, speed);
  EXPECT_STREQ("orc1", name);
  // A field of the wrong type is reported, not fatal.
  EXPECT_EQ(-1, SCRIPT_evaluate(fields, 'T', "{speed = 'fast'}"));
  ASSERT_GE(reports().size(), 2u);
  EXPECT_EQ("Expected speed to be a number", reports()[reports().size() - 2]);
}

// A text read from a value that nothing else holds stays valid until the
// next frame's garbage check, whatever is collected meanwhile.
TEST_F(ScriptCoreTest, TextsHandedOutSurviveACollection) {
  const char* text = nullptr;
  ASSERT_EQ(0, SCRIPT_evaluate(&text, 'S', "strrep('kept', 8) .. 123"));
  ASSERT_EQ(0, run("holder = {name = 'field' .. strrep('z', 40)}"));
  ScriptRef holder = SCRIPT_refGlobal("holder", 1);
  const char* field = SCRIPT_getStringField(holder, "name");
  ASSERT_EQ(0, run("holder.name = nil"));
  SCRIPT_collectGarbage();
  // Churn the allocator with strings of the same sizes.
  ASSERT_EQ(0, run("local t = {} for i = 1, 2000 do t[i] = strrep('#', 35) .. i .. strrep('!', 10) end"));
  SCRIPT_collectGarbage();
  EXPECT_STREQ("keptkeptkeptkeptkeptkeptkeptkept123", text);
  EXPECT_EQ("field" + std::string(40, 'z'), field);
  SCRIPT_checkGarbage();
  EXPECT_STREQ("keptkeptkeptkeptkeptkeptkeptkept123", text);
  SCRIPT_unref(holder);
}

// ---------------------------------------------------------------------------
// Garbage.

TEST_F(ScriptCoreTest, GarbageCheckCollectsOnlyWhenTheCountChanged) {
  int quiet = 0;
  for (int frame = 0; frame < 8 && !quiet; frame++) quiet = !SCRIPT_checkGarbage();
  ASSERT_TRUE(quiet) << "the count never settled";
  EXPECT_EQ(0, SCRIPT_checkGarbage());
  ASSERT_EQ(0, run("junk = strrep('x', 100000)"));
  EXPECT_EQ(1, SCRIPT_checkGarbage());
  // A collection does collect: a table only a weak reference holds goes.
  ASSERT_EQ(0, run("junk = {}"));
  ScriptRef weak = SCRIPT_refGlobal("junk", 0);
  ASSERT_EQ(0, run("junk = nil"));
  SCRIPT_collectGarbage();
  SCRIPT_lock();
  EXPECT_EQ(0, lua_getref(L, weak));
  SCRIPT_unlock();
  SCRIPT_unref(weak);
}

TEST_F(ScriptCoreTest, ClearAllocTraceChangesNothing) {
  SCRIPT_clearAllocTrace();
  EXPECT_EQ(0, run("x = 1"));
}

// ---------------------------------------------------------------------------
// Calls.

TEST_F(ScriptCoreTest, CallByReferenceWithFormat) {
  ASSERT_EQ(0, run("function f(a, b, s) return a + b, s .. '!', nil, {1} end"));
  ScriptRef f = SCRIPT_refGlobal("f", 1);
  ASSERT_GT(f, 0);
  float sum = 0;
  const char* text = nullptr;
  int32_t flag = 9;
  int32_t unchanged = 9;
  EXPECT_EQ(0, SCRIPT_callRef(f, "FSBI=FIS", &sum, &text, &flag, &unchanged, 1.5, 2, "hey"));
  EXPECT_EQ(3.5f, sum);
  EXPECT_STREQ("hey!", text);
  EXPECT_EQ(0, flag);
  EXPECT_EQ(9, unchanged);  // a table is not a number: left as it was, not reported
  EXPECT_TRUE(reports().empty());
  SCRIPT_unref(f);
  // A dead reference calls nothing.
  EXPECT_EQ(0, SCRIPT_callRef(f, "=I", 1));
}

TEST_F(ScriptCoreTest, CallWithoutFormatPassesOnlySelf) {
  ASSERT_EQ(0, run("obj = {n = 0} function obj.bump(self, x) self.n = self.n + 1 seen = x end"));
  ScriptRef obj = SCRIPT_refGlobal("obj", 1);
  ScriptRef bump = SCRIPT_refField(obj, "bump", 1);
  EXPECT_EQ(0, SCRIPT_callMethodRef(obj, bump, nullptr));
  EXPECT_EQ("1", eval("obj.n"));
  EXPECT_EQ("nil", eval("seen"));
  EXPECT_EQ(0, SCRIPT_callMethodRef(obj, bump, "=I", 4));
  EXPECT_EQ("4", eval("seen"));
  SCRIPT_unref(bump);
  SCRIPT_unref(obj);
}

TEST_F(ScriptCoreTest, CallGlobalAndMethod) {
  ASSERT_EQ(0, run("function twice(x) return x * 2 end "
                   "enemy = {hp = 10} function enemy:hit(d) self.hp = self.hp - d return self.hp end"));
  int32_t r = 0;
  EXPECT_EQ(0, SCRIPT_callGlobal("twice", "I=I", &r, 21));
  EXPECT_EQ(42, r);
  EXPECT_EQ(LUA_ERRRUN, SCRIPT_callGlobal("nothere", nullptr));
  ScriptRef enemy = SCRIPT_refGlobal("enemy", 1);
  EXPECT_EQ(0, SCRIPT_callMethod(enemy, "hit", "I=I", &r, 3));
  EXPECT_EQ(7, r);
  // Without such a method nothing is called and the answer is 0.
  reports().clear();
  r = -5;
  EXPECT_EQ(0, SCRIPT_callMethod(enemy, "heal", "I=I", &r, 3));
  EXPECT_EQ(-5, r);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(0, SCRIPT_callMethod(-1, "hit", "I=I", &r, 3));
  SCRIPT_unref(enemy);
}

TEST_F(ScriptCoreTest, CallWithTooManyResultsIsRefused) {
  ASSERT_EQ(0, run("function f() called = 1 end"));
  ScriptRef f = SCRIPT_refGlobal("f", 1);
  int32_t v[11];
  EXPECT_EQ(LUA_ERRRUN, SCRIPT_callRef(f, "IIIIIIIIIII", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                       &v[8], &v[9], &v[10]));
  EXPECT_EQ("nil", eval("called"));
  SCRIPT_unref(f);
}

// ---------------------------------------------------------------------------
// References and fields.

TEST_F(ScriptCoreTest, RefPathCases) {
  ASSERT_EQ(0, run("a = {b = {c = 3}, n = 1} "
                   "deep = {} local t = deep for i = 1, 15 do t.k = {} t = t.k end t.v = 'bottom'"));
  std::string k15 = "deep";
  for (int i = 0; i < 14; i++) k15 += ".k";
  std::string long256 = "a." + std::string(256, 'q');
  static const struct {
    const char* path;
    const char* value;  // tostring of the value, or null for -1
  } kCases[] = {
      {"a", nullptr},      {"a.b.c", "3"},   {"a.n", "1"},  {"a.x", nullptr}, {"a.x.c", nullptr},
      {"a.", nullptr},     {".a", nullptr},  {"a..b", nullptr}, {"", nullptr}, {"nothere.b", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    ScriptRef r = SCRIPT_refPath(c.path, 1);
    if (!c.value) {
      EXPECT_EQ(-1, r);
      continue;
    }
    ASSERT_GT(r, 0);
    SCRIPT_lock();
    ASSERT_EQ(1, lua_getref(L, r));
    EXPECT_STREQ(c.value, lua_tostring(L, -1));
    lua_pop(L, 1);
    SCRIPT_unlock();
    SCRIPT_unref(r);
  }
  // Sixteen names reach the bottom table; seventeen are refused even though
  // the value exists.
  ScriptRef sixteen = SCRIPT_refPath((k15 + ".k").c_str(), 1);
  ASSERT_GT(sixteen, 0);
  SCRIPT_unref(sixteen);
  EXPECT_EQ("bottom", eval(k15 + ".k.v"));
  EXPECT_EQ(-1, SCRIPT_refPath((k15 + ".k.v").c_str(), 1));
  EXPECT_EQ(-1, SCRIPT_refPath(long256.c_str(), 1));
  EXPECT_EQ(-1, SCRIPT_refPath(nullptr, 1));
}

TEST_F(ScriptCoreTest, RefPathLeavesNoReferenceBehind) {
  ASSERT_EQ(0, run("a = {b = {}}"));
  ScriptRef probe = SCRIPT_refGlobal("a", 1);
  SCRIPT_unref(probe);
  ScriptRef r = SCRIPT_refPath("a.b", 1);
  EXPECT_EQ(probe, r);  // the one reference made is the result
  SCRIPT_unref(r);
}

TEST_F(ScriptCoreTest, RefFieldAndFieldReaders) {
  ASSERT_EQ(0, run("obj = {name = 'orc', hp = 12, ratio = '0.5', word = 'x', t = {}}"));
  ScriptRef obj = SCRIPT_refGlobal("obj", 1);
  EXPECT_STREQ("orc", SCRIPT_getStringField(obj, "name"));
  EXPECT_STREQ("12", SCRIPT_getStringField(obj, "hp"));
  EXPECT_EQ(nullptr, SCRIPT_getStringField(obj, "t"));
  EXPECT_EQ(nullptr, SCRIPT_getStringField(obj, "missing"));
  EXPECT_EQ(12.0f, SCRIPT_getNumberField(obj, "hp"));
  EXPECT_EQ(0.5f, SCRIPT_getNumberField(obj, "ratio"));
  EXPECT_EQ(0.0f, SCRIPT_getNumberField(obj, "word"));
  EXPECT_EQ(0.0f, SCRIPT_getNumberField(obj, "missing"));
  ScriptRef hp = SCRIPT_refField(obj, "hp", 0);
  EXPECT_GT(hp, 0);
  SCRIPT_unref(hp);
  EXPECT_EQ(-1, SCRIPT_refField(obj, "missing", 1));
  SCRIPT_unref(obj);
  EXPECT_EQ(-1, SCRIPT_refField(obj, "hp", 1));
  EXPECT_EQ(nullptr, SCRIPT_getStringField(obj, "name"));
  EXPECT_EQ(-1, SCRIPT_refField(0, "hp", 1));
}

TEST_F(ScriptCoreTest, FieldErrorsOfTagMethodsAreReportedNotFatal) {
  ASSERT_EQ(0, run("v = vector(1, 2, 3) n = 5"));
  ScriptRef v = SCRIPT_refGlobal("v", 1);
  EXPECT_EQ(nullptr, SCRIPT_getStringField(v, "w"));
  EXPECT_EQ("Trying to read 'w' field in a vector", lastReport());
  EXPECT_EQ(2.0f, SCRIPT_getNumberField(v, "y"));
  ScriptRef n = SCRIPT_refGlobal("n", 1);
  EXPECT_EQ(-1, SCRIPT_refField(n, "x", 1));
  EXPECT_EQ(0, SCRIPT_callMethod(n, "x", nullptr));
  SCRIPT_unref(v);
  SCRIPT_unref(n);
}

TEST_F(ScriptCoreTest, ErrorTextIsCut) {
  static const ScriptLibEntry rows[] = {{"shout", [](lua_State* L) -> int {
                                           char text[701];
                                           std::memset(text, 'e', 700);
                                           text[700] = 0;
                                           SCRIPT_error(L, "%s", text);
                                         }}};
  SCRIPT_lock();
  SCRIPT_registerLibrary(L, "Shout", rows, 1);
  SCRIPT_unlock();
  EXPECT_EQ(LUA_ERRRUN, run("Shout.shout()"));
  EXPECT_EQ(std::string(511, 'e'), lastReport());
}

TEST_F(ScriptCoreTest, ReleasingReferenceZeroIsFatal) {
  EXPECT_EXIT(SCRIPT_unref(0), testing::ExitedWithCode(1), "LUA UNREF of index 0!!!!!!!!! Tell Bix!!!!!!!");
}

}  // namespace EMBER_TEST_FILE
