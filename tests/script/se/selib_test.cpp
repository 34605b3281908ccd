#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "script/script_fixture.h"
#include "script/se/selib.h"
#include "script/se_runtime_fixture.h"
#include "shell/file/file.h"

namespace setest {
namespace EMBER_TEST_FILE {

namespace {

// The fake world's entity user type: an entity's script object is a table
// whose field "__entity" holds the entity as a userdata.
void pushEntity(lua_State* L, void* value) {
  auto* e = static_cast<FakeEntity*>(value);
  if (!e || e->scriptRef <= 0 || !lua_getref(L, e->scriptRef)) lua_pushnil(L);
}

int checkEntity(void* out, lua_State* L, int index) {
  if (lua_isnil(L, index)) {
    *static_cast<void**>(out) = nullptr;
    return 1;
  }
  if (!lua_istable(L, index)) return 0;
  if (index < 0) index = lua_gettop(L) + index + 1;
  lua_pushstring(L, "__entity");
  lua_rawget(L, index);
  void* e = lua_touserdata(L, -1);
  lua_pop(L, 1);
  *static_cast<void**>(out) = e;
  return e != nullptr;
}

class SeLibraryTest : public scripttest::ScriptCoreTest, public SeHelpers {
 protected:
  void SetUp() override {
    ScriptCoreTest::SetUp();
    if (HasFatalFailure()) return;
    startSystem(folder_);
    SCRIPT_registerUserType('E', 0, "entity", pushEntity, checkEntity);
    // The door's script object, also reachable as the global door.
    ASSERT_EQ(run("door = { name = 'door', health = 1 }\n"
                  "function door:open(n) opened = self.name .. ' ' .. tostring(n) end\n"
                  "lamp = { name = 'lamp' }\n"),
              0);
    SCRIPT_lock();
    for (FakeEntity* e : {&g_world.entities[0], &g_world.entities[1]}) {
      lua_getglobal(L, e->name);
      lua_pushstring(L, "__entity");
      lua_pushuserdata(L, e);
      lua_rawset(L, -3);
      e->scriptRef = lua_ref(L, 1);
    }
    SCRIPT_unlock();
  }

  void TearDown() override {
    stopSystem();
    ScriptCoreTest::TearDown();
  }

  std::string global(const char* name) { return eval(std::string("Global.") + name); }
};

TEST_F(SeLibraryTest, RunEventCopiesTextsAndVectorsThatOutliveTheScriptValues) {
  ASSERT_EQ(run("local t = 'he' .. 'llo'\n"
                "SE.runEvent('$(SE)/carry', t, vector(1, 2, 3), matrix(vector(7, 8, 9)), 4, 0.5)\n"),
            0)
      << lastReport();
  ASSERT_GE(find("carry"), 0);
  EXPECT_TRUE(event("carry")->flags & SE_EVENT_SCRIPT);
  SCRIPT_collectGarbage();
  ASSERT_EQ(run("collectgarbage()"), 0);
  update(2);
  EXPECT_EQ(notes(), Notes{"hello (1,2,3) [7,8,9] 4 0.5f"});
  // A loaded event takes no further reference.
  ASSERT_EQ(run("SE.runEvent('$(SE)/carry', 'a', vector(), matrix(), 1, 1)"), 0);
  EXPECT_EQ(event("carry")->refCount, 1);
  EXPECT_EQ(SE_getProcessCount(), 2) << "the first process ended and goes at the next update";
}

TEST_F(SeLibraryTest, RunEventOfAMissingEventStartsNothing) {
  ASSERT_EQ(run("SE.runEvent('$(SE)/nothing', 1)"), 0);
  EXPECT_EQ(SE_getProcessCount(), 0);
}

// An event a script starts (or tries to: here it is missing, and each try
// looks for its file) is charged to the script's call beside the gate: a
// loop of starts is stopped after the passes that weight allows.
TEST_F(SeLibraryTest, RunEventIsChargedToTheScriptsCall) {
  constexpr int kBudget = 200000;
  constexpr int kMost = kBudget / (LUA_NATIVE_WEIGHT + 260);
  SCRIPT_lock();
  lua_setcallbudget(L, kBudget);
  SCRIPT_unlock();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run("runs = 0 while 1 do runs = runs + 1 SE.runEvent('$(SE)/nothing', 1) end"), LUA_ERRRUN);
  ::testing::internal::GetCapturedStderr();
  const int runs = std::stoi(global("runs"));
  EXPECT_LE(runs, kMost);
  EXPECT_GT(runs, kMost / 2);
}

TEST_F(SeLibraryTest, RunEventReadsItsParametersAsRequired) {
  EXPECT_NE(run("SE.runEvent('$(SE)/carry', 'a', 5)"), 0);
  EXPECT_NE(lastReport().find("Expected a vector as parameter 3 of function runEvent"), std::string::npos)
      << lastReport();
  EXPECT_EQ(SE_getProcessCount(), 0);
}

TEST_F(SeLibraryTest, DeleteEventUnloads) {
  load("door");
  ASSERT_EQ(run("SE.deleteEvent('$(SE)/door')"), 0);
  EXPECT_EQ(find("door"), -1);
}

TEST_F(SeLibraryTest, GlobalsReadAndWrittenFromScripts) {
  float spot[3] = {1, 2, 3};
  SeArg five = SE_argInt(5), half = SE_argFloat(0.5), spotArg = SE_argPointer('V', spot),
        hero = SE_argPointer('E', &g_world.entities[0]);
  SE_addGlobal("count", 'I', &five);
  SE_addGlobal("ratio", 'F', &half);
  SE_addGlobal("title", 'S', nullptr);
  SE_addGlobal("spot", 'V', &spotArg);
  SE_addGlobal("hero", 'E', &hero);
  SE_addGlobal("data", 'U', nullptr);
  EXPECT_EQ(eval("SE.global('count')"), "5");
  EXPECT_EQ(eval("SE.global('ratio')"), "0.5");
  EXPECT_EQ(eval("SE.global('title')"), "nil") << "a text global without text";
  EXPECT_EQ(eval("vtoString(SE.global('spot'))"), "[1.000000, 2.000000, 3.000000]");
  EXPECT_EQ(eval("SE.global('hero').name"), "door");
  EXPECT_EQ(eval("SE.global('nobody')"), "nil");

  ASSERT_EQ(run("SE.setGlobal('count', 7.9) SE.setGlobal('ratio', 2) SE.setGlobal('title', 'words')\n"
                "SE.setGlobal('spot', vector(4, 5, 6)) SE.setGlobal('hero', lamp) SE.setGlobal('nobody', 1)"),
            0)
      << lastReport();
  SeArg out;
  SE_getGlobal("count", &out);
  EXPECT_EQ(out.v.i, 7);
  SE_getGlobal("ratio", &out);
  EXPECT_EQ(out.v.f, 2.0f);
  SE_getGlobal("title", &out);
  EXPECT_STREQ(out.v.s, "words");
  SE_getGlobal("spot", &out);
  EXPECT_EQ(out.v.p, nullptr) << "a vector global is set to null";
  SE_getGlobal("hero", &out);
  EXPECT_EQ(out.v.p, &g_world.entities[1]);
  EXPECT_EQ(SE_findGlobal("nobody"), -1);
  EXPECT_NE(run("SE.setGlobal('count', {})"), 0) << "the value is required by the type";
}

TEST_F(SeLibraryTest, PointerGlobalHoldingAScriptUserdataIsNoMatrixOrVectorParameter) {
  // A script stores a library's userdata in a pointer global; an event that
  // passes that global for matrix and vector parameters starts with both null
  // and the mismatch reported, and reads nothing through the pointer.
  writeEvent("mx.se", "[PARAMS] m:m v:v\nnote %m %v\n");
  writeEvent("addu.se", "addGlobal gu 85\n");
  writeEvent("passu.se", "runEvent $(SE)/mx global.gu global.gu\n");
  start("addu");
  update();
  ASSERT_GE(SE_findGlobal("gu"), 0);
  ASSERT_EQ(run("SE.setGlobal('gu', Environment)"), 0) << lastReport();
  SeArg gu;
  SE_getGlobal("gu", &gu);
  EXPECT_EQ(gu.letter, 'U');
  EXPECT_NE(gu.v.p, nullptr);
  start("passu");
  update(2);
  EXPECT_EQ(notes(), Notes{"(no matrix) (no vector)"});
  EXPECT_NE(drawn().find("is declared 'M' but was given 'U'"), std::string::npos) << g_drawn;
  EXPECT_NE(g_drawn.find("is declared 'V' but was given 'U'"), std::string::npos) << g_drawn;

  // Nor does the pointer reach a matrix global, from which it would travel
  // as a matrix.
  SE_addGlobal("gm", 'M', nullptr);
  writeEvent("copyu.se", "setGlobal global.gm global.gu\n");
  start("copyu");
  update();
  SeArg gm;
  SE_getGlobal("gm", &gm);
  EXPECT_EQ(gm.letter, 'M');
  EXPECT_EQ(gm.v.p, nullptr);
}

TEST_F(SeLibraryTest, GlobalsOfLettersWithoutAScriptValueStopTheProgram) {
  struct Case {
    char type;
    const char* call;
    const char* message;
  } cases[] = {
      {'?', "SE.global('odd')", "SE globals can't be of '?' type!"},
      {'L', "SE.global('odd')", "SE globals can't be of 'Label' type!"},
      {'G', "SE.global('odd')", "Unknown parameter type"},
      {'?', "SE.setGlobal('odd', 1)", "SE globals can't be of '?' type!"},
      {'L', "SE.setGlobal('odd', 1)", "SE globals can't be of 'Label' type!"},
      {'G', "SE.setGlobal('odd', 1)", "SE globals can't be of 'Global' type!"},
      {'X', "SE.setGlobal('odd', 1)", "Unknown parameter type"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          SE_addGlobal("odd", c.type, nullptr);
          run(c.call);
        },
        testing::ExitedWithCode(1), rx(c.message))
        << c.type << " " << c.call;
  }
}

TEST_F(SeLibraryTest, LuaCallReachesGlobalFunctionsAndEntityMethods) {
  ASSERT_EQ(run("function record(a, b, c, d) recorded = tostring(a) .. '|' .. tostring(b) .. '|' .. c .. '|' .. d.name end\n"
                "function failing() error('broken') end\n"),
            0);
  start("calls", {SE_argText("door")});
  update();
  EXPECT_EQ(global("recorded"), "1|2.5|a text|door");
  EXPECT_EQ(global("opened"), "door 8") << "the method called last, through the entity parameter";
  EXPECT_EQ(notes(), (Notes{"after the error", "done"}));
  bool reported = false;
  for (const std::string& r : reports()) reported |= r.find("broken") != std::string::npos;
  EXPECT_TRUE(reported);
  EXPECT_EQ(global("door.health"), "50.5");
  EXPECT_EQ(global("door.locked"), "1");
  EXPECT_EQ(global("lamp.health"), "1");
}

// A function an event calls that runs past its budget is named once and not
// called again, by this event or another, as every call from the game: the
// event goes on at once (a loop over `luaCall` would spend the whole budget
// at every pass). A function that merely fails is called again. An entity's
// method is named with its object's class, or without one its name.
TEST_F(SeLibraryTest, LuaCallOfAFunctionThatRanAwayCallsItNoMore) {
  ENV_set("SCRIPTS", "scripts");
  std::filesystem::create_directories(folder_ + "/scripts");
  writeFile(folder_ + "/scripts/spin.lua",
            "spins, wanders, fails = 0, 0, 0\n"
            "function spinAway() spins = spins + 1 while 1 do end end\n"
            "function door:wander() wanders = wanders + 1 while 1 do end end\n"
            "function failing() fails = fails + 1 error('broken') end\n"
            "lamp.__type = 'Lantern'\n"
            "function lamp:flicker() while 1 do end end\n");
  ASSERT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/spin.lua"));
  SCRIPT_lock();
  lua_setcallbudget(L, 200000);
  SCRIPT_unlock();
  writeEvent("spin.se",
             "luaCall spinAway\nluaCall door wander\nluaCall failing\n"
             "luaCall spinAway\nluaCall door wander\nluaCall failing\nnote done\n");
  writeEvent("again.se", "luaCall spinAway\nluaCall door wander\nluaCall lamp flicker\nnote again\n");
  const std::string past = " ran past 200000 units of work"
                           " (instructions, and native calls by their cost) in one call from the game; it is stopped\n";
  const std::string budget = "it ran past its work budget; it is not called again, the game goes on without it\n";
  ::testing::internal::CaptureStderr();
  start("spin");
  update(4);
  start("again");
  update(4);
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(notes(), (Notes{"done", "again"}));
  EXPECT_EQ(global("spins") + " " + global("wanders") + " " + global("fails"), "1 1 2");
  for (const std::string& line :
       {"scripts/spin.lua:2: the function spinAway" + past,
        "script function \"spinAway\": scripts/spin.lua:2: " + budget,
        "scripts/spin.lua:3: the function door.wander" + past,
        "script function \"door:wander\": scripts/spin.lua:3: " + budget,
        "scripts/spin.lua:6: the function lamp.flicker" + past,
        "script function \"Lantern:flicker\": scripts/spin.lua:6: " + budget}) {
    const size_t at = written.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\nin\n" << written;
    EXPECT_EQ(written.find(line, at + 1), std::string::npos) << line;
  }
}

TEST_F(SeLibraryTest, LuaCallFindsTheEntityByNameWhenNoFunctionHasIt) {
  writeEvent("method.se", "luaCall door open 7\n");
  start("method");
  update();
  EXPECT_EQ(global("opened"), "door 7");
}

// A function name or a method that finds nothing is named once with its line
// (it passed without a word, and what waited for the call waited for ever);
// the event goes on.
TEST_F(SeLibraryTest, ALuaCallThatFindsNothingIsNamedOnceWithItsLine) {
  ASSERT_EQ(run("function CX00Note() noted = (noted or 0) + 1 end"), 0);
  writeEvent("typo.se",
             "luaCall CX00Noet\nluaCall CX00Note\nluaCall door shut 1\nluaCall lamp open\nluaCall door open 2\nnote end\n");
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) {
    start("typo");
    update();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE ERROR: se/typo.se:1: luaCall: there is no script function or entity \"CX00Noet\"; nothing is called\n"
            "SE ERROR: se/typo.se:3: luaCall: the entity's script object has no method \"shut\"; nothing is called\n"
            "SE ERROR: se/typo.se:4: luaCall: the entity's script object has no method \"open\"; nothing is called\n");
  EXPECT_EQ(global("noted"), "2");
  EXPECT_EQ(global("opened"), "door 2");
  EXPECT_EQ(notes(), (Notes{"end", "end"}));
}

// SE.setGlobal makes the script's line the global's place (a death event
// set there is named there, not where the global was made); a name no
// global has is named with that line, once.
// Events started faster than they end fill the scripted-event pool: each
// start that finds no room is refused and named once, at the script's line,
// the event's line, or for a start by the game with the event alone; the
// game goes on, and once the copies have ended events start again.
TEST_F(SeLibraryTest, StartsThatFindThePoolFullAreRefusedAndNamedOnce) {
  writeEvent("bar.se", "note bar\n");
  writeEvent("burst.lua", "for i = 1, 20000 do SE.runEvent('$(SE)/bar.se') end\n");
  writeEvent("spawner.se", "top:\nrunEvent $(SE)/bar\ngoto top\n");
  const std::string noRoom = "the scripted-event pool has no room to start \"se/bar.se\"; it is not started\n";
  const struct {
    const char* what;
    std::function<void()> burst;
    std::string says;
  } cases[] = {
      {"a script", [] { ASSERT_EQ(SCRIPT_runFile("se/burst.lua"), 0); }, "SE.runEvent: se/burst.lua:1: " + noRoom},
      {"an event",
       [] {
         start("spawner");
         update();
       },
       "SE ERROR: se/spawner.se:2: " + noRoom},
      {"the game",
       [] {
         for (int i = 0; i < 20000; ++i) SE_runEvent("$(SE)/bar", nullptr, 0);
       },
       "SE ERROR: " + noRoom},
  };
  load("bar");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DEBUG_forgetOutput();
    testing::internal::CaptureStderr();
    c.burst();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find(c.says, said.find(c.says) + 1), std::string::npos) << "named once: " << said;
    const int32_t started = SE_getProcessCount();
    EXPECT_GT(started, 100);
    update(2);
    EXPECT_EQ(SE_getProcessCount(), 0);
    EXPECT_GE(start("bar"), 0) << "room again";
    update(2);
    notes();
  }
}

TEST_F(SeLibraryTest, SetGlobalKeepsTheScriptLineAndNamesANameNoGlobalHas) {
  SeArg zero = SE_argInt(0);
  SE_addGlobal("count", 'I', &zero);
  writeEvent("sets.lua", "SE.setGlobal('count', 2)\nfor i = 1, 2 do SE.setGlobal('cuont', i) end\n");
  testing::internal::CaptureStderr();
  ASSERT_EQ(SCRIPT_runFile("se/sets.lua"), 0) << lastReport();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SE.setGlobal: se/sets.lua:2: there is no scripted-event global \"cuont\"; nothing is set\n");
  EXPECT_EQ(SE_findGlobal("cuont"), -1);
  const char* file = nullptr;
  int32_t line = 0;
  ASSERT_EQ(SE_getGlobalPlace("count", &file, &line), 1);
  char named[FILE_PATH_SIZE];
  FILE_userPath(file, named, sizeof named);
  EXPECT_STREQ(named, "se/sets.lua");
  EXPECT_EQ(line, 1);
  // A statement run as text has no file: the global has no place after it.
  ASSERT_EQ(run("SE.setGlobal('count', 3)"), 0);
  EXPECT_EQ(SE_getGlobalPlace("count", &file, &line), 0);
}

TEST_F(SeLibraryTest, LuaSetWithATagMethodThatRaisesIsReported) {
  SCRIPT_lock();
  lua_getref(L, g_world.entities[0].scriptRef);
  SCRIPT_setReadOnly(L);
  lua_pop(L, 1);
  SCRIPT_unlock();
  writeEvent("set.se", "luaSet door health 2\nnote after\n");
  start("set");
  update();
  EXPECT_EQ(notes(), Notes{"after"});
  EXPECT_NE(lastReport().find("read-only"), std::string::npos) << lastReport();
}

TEST_F(SeLibraryTest, LuaCallArgumentsWithoutAScriptValueStopTheProgram) {
  ASSERT_EQ(run("function take() end"), 0);
  struct Case {
    int32_t letter;
    const char* message;
  } cases[] = {
      {'?', "Should not have received '?' type in argument list!"},
      {'L', "Can not pass SE label to Lua!"},
      {'G', "Unknown argument type 'G'"},
  };
  for (const Case& c : cases) {
    SeArg args[2] = {SE_argText("take"), SE_argInt(0)};
    args[1].letter = c.letter;
    EXPECT_EXIT(se_luaCall(args, 2), testing::ExitedWithCode(1), rx(c.message)) << c.message;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace setest
