#include <cstring>

#include "script/se/hooks.h"
#include "shell/core/bytes.h"
#include "world/loc/gamestate.h"
#include "world/loc/loc_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace loctest;

// --- Entering and leaving -------------------------------------------------------

TEST_F(LocTest, EnterSetsMacrosAndMakesTheRootCurrent) {
  BeConfig c = recordingConfig();
  BE_init(&c);
  MSG_send(BE_ENTER);
  ASSERT_EQ(std::vector<std::string>{"enter Game"}, g_log);
  const char* expected[BE_PATH_MACROS] = {"ROOT", "WORLD", "LEVEL", "SEGMENT", "LOCAL", "HERE"};
  for (int i = 0; i < BE_PATH_MACROS; ++i) EXPECT_STREQ(expected[i], g_be.pathMacros[i]);
  LocationBlock* root = BE_getCurrentLoc();
  ASSERT_NE(nullptr, root);
  LocationBlock* gameLoc = nullptr;
  BE_getGameLoc(&gameLoc, nullptr);
  EXPECT_EQ(root, gameLoc);
  EXPECT_EQ(BE_STATE_ACTIVE, root->state);
  EXPECT_EQ(BE_LOC_ROOT, root->flags);
  EXPECT_STREQ("Game", root->stepNames[0]);
  EXPECT_STREQ("loc", root->stepFolders[0]);
  EXPECT_STREQ("Game", root->infoName);
  EXPECT_STREQ("loc", ENV_get("ROOT"));
  // Location scripts have the renderer's settings library.
  EXPECT_EQ(0, SCRIPT_runString("assert(type(HX.setShadowLightSource) == 'function')", "=hx"));
  // The scripted events see the same location.
  BE_installSeHooks();
  EXPECT_EQ(root, SE_getHooks()->currentLocation());
  // The user data follows the block.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(root) + sizeof(LocationBlock), BE_locUserData(root));
  SE_setHooks(nullptr);
}

TEST_F(LocTest, LeaveRunsTheLeaveCallbackAndDropsTheTables) {
  start();
  activate("W1", "L1", "S2");
  ASSERT_NE(nullptr, spawn("e", "beS2SegmentInfo.objects"));
  command(BE_LOCK, "W1", "L1", "S2");
  activate("W1", "L1", "S1");
  command(BE_LOCK, "W1", "L1", "S1");
  MSG_send(BE_LEAVE);
  EXPECT_TRUE(logged("leafFree W1/L1/S1"));  // unlocked by the leave
  EXPECT_EQ("leave", g_log.back());
  EXPECT_EQ("nil", eval("beGameInfo"));
  EXPECT_EQ("nil", eval("beLevelInfo"));
  EXPECT_EQ(nullptr, MSG_find(BE_LOC_ACTIVATE));
  EXPECT_EQ(nullptr, MSG_find("S1_SYNC"));
  EXPECT_FALSE(g_be.flags & BE_F_ENTERED);
  // The entity records went with the lists; no block keeps a chain of them.
  EXPECT_EQ(nullptr, find("W1", "L1", "S2")->chains[0]);
}

using LocDeathTest = LocTest;

TEST_F(LocDeathTest, EnterFailuresAreFatal) {
  struct Case {
    const char* script;
    const char* message;
  } cases[] = {
      // The abort names the game script, at the line the reason names, never
      // a source file of the engine.
      {"beGameInfo = { name = \"Game\", hSteps = 0 }",
       "ABORT in file bad\\.lua at line 0\n\n  "
       "be_enterDefault\\(\\): 0 steps in game hierarchy in game.lua \\(beGameInfo.hSteps\\)"},
      {"x = 1", "ABORT in file bad\\.lua at line 0\n\n  be_enterDefault\\(\\): error scanning script table beGameInfo"},
      // A top that runs out of memory: the file, the line and why.
      {"x = 1\nwhile 1 do hoard = {n = hoard} end",
       "ABORT in file bad\\.lua at line 2\n\n  "
       "be_enterDefault\\(\\): error scanning script table beGameInfo \\(bad\\.lua:2: the script ran out of memory"},
      {"beGameInfo = { name = \"Game\", hSteps = 2, hStepName1 = \"Game\", hStepName2 = \"a b\" }",
       "ABORT in file bad\\.lua at line 0\n\n  be_enterDefault\\(\\): error scanning script table beGameInfo"},
  };
  for (const Case& c : cases) {
    writeFile(folder_ + "/bad.lua", c.script);
    BeConfig config = recordingConfig();
    config.gameScript = "bad.lua";
    EXPECT_EXIT(
        {
          BE_init(&config);
          MSG_send(BE_ENTER);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

// --- Names ----------------------------------------------------------------------

TEST_F(LocTest, NameResolution) {
  start();
  activate("W1", "L1", "S1");
  struct Case {
    const char* n1;
    const char* n2;
    const char* n3;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, "S2", "W1/L1/S2"},   // only a segment: the current level
      {"", "nil", "S3", "W1/L1/S3"},
      {"NIL", "0", "S2", "W1/L1/S2"},
      {"W2", nullptr, nullptr, "W2//"},       // after a given name, absent stays absent
      {"W2", "L2", "T1", "W2/L2/T1"},
      {nullptr, "L2", "nil", "W1/L2/"},
      {nullptr, nullptr, nullptr, "W1/L1/S1"},
  };
  for (const Case& c : cases) {
    BeNames out;
    ASSERT_EQ(1, be_resolveLocNames(&out, c.n1, c.n2, c.n3)) << c.expected;
    std::string got = std::string(out.n[1]) + "/" + out.n[2] + "/" + out.n[3];
    EXPECT_STREQ("Game", out.n[0]);
    EXPECT_EQ(c.expected, got);
  }
  // Names that are no identifiers do not resolve.
  BeNames out;
  EXPECT_EQ(0, be_resolveLocNames(&out, "W1", "L1", "S1\"]"));
  // Without a current location an absent name cannot be filled.
  g_be.current = nullptr;
  EXPECT_EQ(0, be_resolveLocNames(&out, nullptr, nullptr, "S2"));
  EXPECT_EQ(1, be_resolveLocNames(&out, "W1", "L1", "S2"));
}

TEST_F(LocTest, NamesThatWouldBreakAStatementAreRefused) {
  start();
  activate("W1", "L1", "S1");
  g_log.clear();
  const std::string longName(40, 'S');
  MSG_send(BE_LOC_ACTIVATE, "W1", "L1", "S2", "TP0\" os.exit() --");
  MSG_send(BE_LOC_ACTIVATE, "W1", "L1", longName.c_str(), static_cast<const char*>(nullptr));
  MSG_send(BE_LOC_ACTIVATE, "W1", "L1\nx=1", "S2", static_cast<const char*>(nullptr));
  // -1 means "any" only for hooks: elsewhere it is no text to read.
  MSG_send(BE_LOC_ACTIVATE, -1, "L1", "S2", static_cast<const char*>(nullptr));
  MSG_send(BE_LOC_ACTIVATE, "W1", "L1", "S2", -1);
  MSG_send(BE_MOD_LOAD, -1);
  EXPECT_EQ(0, g_be.queued);
  BE_flushDeferred();
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ("W1/L1/S1", current());
  DEBUG_flush();
  EXPECT_NE(std::string::npos, g_drawn.find("BE: BE_locActivate refused: start teleport 'TP0\" os.exit() --'"));
  EXPECT_NE(std::string::npos, g_drawn.find("refused: location name '" + longName + "'"));
  // A start teleport of plain text goes through as a value.
  activate("W1", "L1", "S1", "Gate 2");
  EXPECT_EQ("Gate 2", eval("beGameInfo.currSeg.startTP"));
}

TEST_F(LocTest, IterAndFind) {
  start();
  activate("W1", "L1", "S1");
  activate("W1", "L1", "S2");
  activate("W2", "L2", "T1");
  std::vector<std::string> all;
  int32_t index = 0;
  LocationBlock* b = nullptr;
  void* ud = nullptr;
  while (BE_iterLocBlocks(nullptr, nullptr, nullptr, &index, &b, &ud)) {
    all.push_back(names(b));
    EXPECT_EQ(BE_locUserData(b), ud);
  }
  EXPECT_EQ((std::vector<std::string>{"//", "W1/L1/S1", "W1/L1/S2", "W2/L2/T1"}), all);
  index = 0;
  std::vector<std::string> w1;
  while (BE_iterLocBlocks("W1", nullptr, nullptr, &index, &b, nullptr)) w1.push_back(names(b));
  EXPECT_EQ((std::vector<std::string>{"W1/L1/S1", "W1/L1/S2"}), w1);
  EXPECT_NE(nullptr, find("W1", "L1", "S2"));
  EXPECT_EQ(nullptr, find("W1", "L1", nullptr));
  EXPECT_STREQ("L2", BE_getLocStepName(2));
  char info[BE_NAME_CHARS * 3];
  BE_getLocInfoName(find("W1", "L1", "S2"), info);
  EXPECT_STREQ("beS2SegmentInfo", info);
  BE_getLocInfoName(g_be.root, info);
  EXPECT_STREQ("beGameInfo", info);
}

// --- Loading ----------------------------------------------------------------------

TEST_F(LocTest, LoadingRunsStepScriptsOnceUnlessForced) {
  start();
  activate("W1", "L1", "S1");
  EXPECT_EQ("1", eval("runs(\"L1\")"));
  EXPECT_EQ("1", eval("runs(\"W1\")"));
  LocationBlock* s1 = find("W1", "L1", "S1");
  EXPECT_STREQ("loc", s1->stepFolders[1]);
  EXPECT_STREQ("Fight", s1->segmentType);
  EXPECT_STREQ("maps/S1", s1->map);
  EXPECT_STREQ("S1_SYNC", s1->frameSyncMsg);
  EXPECT_EQ(BE_LOC_LEAF, s1->flags);
  EXPECT_STREQ("Segment", s1->infoName);
  EXPECT_STREQ("loc/S1", ENV_get("LOCAL"));
  activate(nullptr, nullptr, "S2");
  EXPECT_EQ("1", eval("runs(\"L1\")"));
  EXPECT_EQ("1", eval("runs(\"S2\")"));
  command(BE_FORCE_RELOAD, 1);
  activate(nullptr, nullptr, "S3");
  // Forced, both loads run it: S2's (made dormant) and S3's.
  EXPECT_EQ("3", eval("runs(\"L1\")"));
  // A segment type of 64 characters is not kept.
  EXPECT_STREQ("", find("W1", "L1", "S3")->segmentType);
  command(BE_FORCE_RELOAD, 0);
  activate(nullptr, nullptr, "S1");
  EXPECT_EQ("3", eval("runs(\"L1\")"));
}

// --- Activation -------------------------------------------------------------------

TEST_F(LocTest, OneActivationInOrder) {
  start();
  activate("W1", "L1", "S1");
  EntityRec* e1 = spawn("e1", "beS1SegmentInfo.objects");
  ASSERT_NE(nullptr, e1);
  activate(nullptr, nullptr, "S2");
  EntityRec* e2 = spawn("e2", "beS2SegmentInfo.objects");
  ASSERT_NE(nullptr, e2);
  auto hook = [](LocationBlock* b, void*) { log("hook " + names(b)); };
  MSG_send(BE_HOOK_ACTIVATE, static_cast<BeHookCallback>(hook), "W1", "L1", "S1");
  auto copied = [](LocationBlock* b, void*, EntityRec**, uintptr_t) { log("copied " + names(b)); };
  MSG_send(BE_COPY_ENT_CALLBACK, static_cast<BeCopyCallback>(copied), static_cast<void*>(nullptr));
  MSG_send(BE_COPY_ENT, static_cast<void*>(e2));
  BE_flushDeferred();
  g_log.clear();
  command(BE_LOC_ACTIVATE, "W1", "L1", "S1", "TP3");
  const std::vector<std::string> expected = {
      "ET_DORMANT e2",
      "leafDormant W1/L1/S2",
      "S2.dormant",
      "leafActivate W1/L1/S1 tp=TP3",
      "switch W1/L1/S2 -> W1/L1/S1",
      "copied W1/L1/S1",
      "S1.activate current tp=TP3 exit=nil",
      "ET_ACTIVATE e1",
      "ET_ACTIVATE e2",  // the copied entity came along dormant
      "hook W1/L1/S1",
  };
  EXPECT_EQ(expected, g_log);
  EXPECT_EQ("W1/L1/S1", current());
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W1", "L1", "S2"));
  EXPECT_EQ(BE_STATE_DORMANT, g_be.root->state);
}

// A segment's script missing, empty, or failing as it is read or run: the
// activation names the file in one line on stderr and leaves the current
// location as it was.
TEST_F(LocTest, ASegmentScriptThatCannotLoadIsNamedAndChangesNothing) {
  const struct {
    const char* what;
    const char* segment;
    const char* text;  // null: the file is removed
    const char* reason;
  } cases[] = {
      {"missing", "S1", nullptr, "the file is missing"},
      {"empty", "S2", "", "the file is empty"},
      {"a syntax error", "S3", "beS3SegmentInfo = = 1\n", "it fails or does not make its location"},
      {"a run-time error", "S1", "error(\"broken\")\n", "it fails or does not make its location"},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = "loc/s" + std::string(c.segment + 1) + ".lua";
    std::filesystem::remove(folder_ + "/" + file);
    if (c.text) std::ofstream(folder_ + "/" + file) << c.text;
    const std::string before = current();
    testing::internal::CaptureStderr();
    activate("W1", "L1", c.segment);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("location script \"" + file + "\" not loaded: " + c.reason), std::string::npos) << err;
    EXPECT_EQ(current(), before);
    EXPECT_FALSE(logged("leafActivate W1/L1/" + std::string(c.segment) + " tp="));
  }
}

// A location whose script loads but whose activate function is missing (a
// cut script) or fails: the script is named in one line and the location is
// answered as not loaded, before its hooks run, so the game can go back.
TEST_F(LocTest, AnActivateFunctionMissingOrFailingIsNamedAndAnsweredAsNotLoaded) {
  const struct {
    const char* what;
    const char* file;
    const char* text;
    const char* w;
    const char* l;
    const char* s;
    const char* reason;
    const char* listed = nullptr;  // a statement run first
  } cases[] = {
      {"a segment's missing", "loc/s2.lua", "beS2SegmentInfo = makeSegment(\"S2\", \"Fight\")\nbeS2SegmentInfo.activate = nil\n",
       "W1", "L1", "S2", "beS2SegmentInfo.activate is missing; the location is not entered"},
      {"a segment's failing", "loc/s3.lua",
       "beS3SegmentInfo = makeSegment(\"S3\", \"Fight\")\nbeS3SegmentInfo.activate = function() error(\"broken\") end\n",
       "W1", "L1", "S3", "beS3SegmentInfo.activate fails; the location is not entered"},
      {"a level's missing", "loc/l2.lua",
       "beLevelInfo = makeStep(\"L2\", \"SegmentList\", { T1 = \"loc/t1.lua\" })\nbeLevelInfo.activate = nil\n", "W1",
       "L2", "T1", "beLevelInfo.activate is missing; the location is not entered",
       "beWorldInfo.LevelList.L2 = \"loc/l2.lua\""},
  };
  BeConfig c = recordingConfig();
  c.notLoaded = [](const char* w, const char* l, const char* s) {
    log(std::string("notLoaded ") + w + "/" + l + "/" + s);
  };
  start(c);
  activate("W1", "L1", "S1");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    std::ofstream(folder_ + "/" + k.file, std::ios::trunc) << k.text;
    if (k.listed) {
      ASSERT_EQ(0, SCRIPT_runString(k.listed, "=test"));
    }
    g_log.clear();
    auto hook = [](LocationBlock* b, void*) { log("hook " + names(b)); };
    MSG_send(BE_HOOK_ACTIVATE, static_cast<BeHookCallback>(hook), k.w, k.l, k.s);
    BE_flushDeferred();
    testing::internal::CaptureStderr();
    activate(k.w, k.l, k.s);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(std::string("location script \"") + k.file + "\" not loaded: " + k.reason), std::string::npos)
        << err;
    // A missing function is not called: no line of the layer's own chunk.
    EXPECT_EQ(err.find("BE:1:"), std::string::npos) << err;
    EXPECT_TRUE(logged(std::string("notLoaded ") + k.w + "/" + k.l + "/" + k.s));
    EXPECT_FALSE(logged(std::string("hook ") + k.w + "/" + k.l + "/" + k.s));
  }
}

// A segment's dormant, free or setLocationEnv function missing (renamed in
// the script): the script and the function are named, once however often
// the segment goes dormant, without the language's "BE:1" line. Dormancy and
// freeing go on without theirs; a location without setLocationEnv is not
// made, and its line says so.
TEST_F(LocTest, ASegmentFunctionMissingIsNamedWithTheScriptAndTheFunction) {
  BeConfig c = recordingConfig();
  c.notLoaded = [](const char* w, const char* l, const char* s) {
    log(std::string("notLoaded ") + w + "/" + l + "/" + s);
  };
  start(c);
  std::ofstream(folder_ + "/loc/s2.lua", std::ios::trunc)
      << "beS2SegmentInfo = makeSegment(\"S2\", \"Fight\")\nbeS2SegmentInfo.dormant = nil\nbeS2SegmentInfo.free = nil\n";
  std::ofstream(folder_ + "/loc/s3.lua", std::ios::trunc)
      << "beS3SegmentInfo = makeSegment(\"S3\", \"Fight\")\nbeS3SegmentInfo.setLocationEnv = nil\n";
  testing::internal::CaptureStderr();
  activate("W1", "L1", "S2");
  activate("W1", "L1", "S1");
  activate("W1", "L1", "S2");
  activate("W1", "L1", "S1");
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W1", "L1", "S2"));
  command(BE_LOC_FREE, "W1", "L1", "S2");
  EXPECT_EQ(BE_STATE_NOT_LOADED, stateOf("W1", "L1", "S2"));
  g_log.clear();
  activate("W1", "L1", "S3");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string dormant =
      "location script \"loc/s2.lua\" not loaded whole: beS2SegmentInfo.dormant is missing; the segment goes dormant "
      "without it";
  const size_t at = err.find(dormant);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(dormant, at + 1), std::string::npos) << "named once: " << err;
  EXPECT_NE(err.find("location script \"loc/s2.lua\" not loaded whole: beS2SegmentInfo.free is missing; the segment "
                     "is freed without it"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("location script \"loc/s3.lua\" not loaded: beS3SegmentInfo.setLocationEnv is missing; the "
                     "location is not made"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("BE:1:"), std::string::npos) << err;
  EXPECT_TRUE(logged("notLoaded W1/L1/S3"));
  EXPECT_FALSE(logged("leafActivate W1/L1/S3 tp="));
}

// A location command a script sends is charged to the script's call (its
// sender looked up, the command queued or dropped and named): a loop of
// sends is stopped after the passes its weight allows, not some four times
// as many.
TEST_F(LocTest, ALocationCommandAScriptSendsIsChargedToItsCall) {
  start(recordingConfig());
  ASSERT_EQ(0, SCRIPT_runString("sends = 0\n"
                                "function sendMany()\n"
                                "  while 1 do sends = sends + 1 Msg.send('BE_locActivate', 'W1', 'L1', 'S1', '') end\n"
                                "end\n",
                                "=test"));
  constexpr int kBudget = 200000;
  constexpr int kMost = kBudget / (LUA_NATIVE_WEIGHT + 35 + 200);  // the send's gate, the send, the command
  lua_setcallbudget(SCRIPT_lock(), kBudget);
  SCRIPT_unlock();
  testing::internal::CaptureStderr();
  EXPECT_EQ(LUA_ERRRUN, SCRIPT_callGlobal("sendMany", nullptr));
  testing::internal::GetCapturedStderr();
  lua_setcallbudget(SCRIPT_lock(), 0);
  SCRIPT_unlock();
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "sends");
  const int sends = static_cast<int>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  SCRIPT_unlock();
  EXPECT_LE(sends, kMost);
  EXPECT_GT(sends, kMost / 2);
}

// A segment whose setLocationEnv runs past its budget: named once, and not
// run again however often the segment is asked for (a switch asks at every
// new entry into its box); the location is not made each time.
TEST_F(LocTest, ASetLocationEnvThatRunsAwayIsNotRunAgain) {
  BeConfig c = recordingConfig();
  c.notLoaded = [](const char* w, const char* l, const char* s) {
    log(std::string("notLoaded ") + w + "/" + l + "/" + s);
  };
  start(c);
  std::ofstream(folder_ + "/loc/s3.lua", std::ios::trunc)
      << "beS3SegmentInfo = makeSegment(\"S3\", \"Fight\")\nenvRuns = 0\n"
         "function beS3SegmentInfo.setLocationEnv() envRuns = envRuns + 1 while 1 do end end\n";
  lua_setcallbudget(SCRIPT_lock(), 200000);
  SCRIPT_unlock();
  activate("W1", "L1", "S1");
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    g_log.clear();
    activate("W1", "L1", "S3");
    EXPECT_TRUE(logged("notLoaded W1/L1/S3")) << i;
    activate("W1", "L1", "S1");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  lua_setcallbudget(SCRIPT_lock(), 0);
  SCRIPT_unlock();
  for (const char* line :
       {"loc/s3.lua:3: the function beS3SegmentInfo.setLocationEnv ran past 200000 units of work"
        " (instructions, and native calls by their cost) in one call from the "
        "game; it is stopped",
        "script function \"beS3SegmentInfo.setLocationEnv\": loc/s3.lua:3: it ran past its work budget; it is "
        "not called again, the game goes on without it",
        "location script \"loc/s3.lua\" not loaded: beS3SegmentInfo.setLocationEnv fails; the location is not "
        "made"}) {
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << line << "\nin\n" << err;
    EXPECT_EQ(err.find(line, at + 1), std::string::npos) << "named once: " << line;
  }
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "envRuns");
  EXPECT_EQ(1.0f, lua_tonumber(L, -1));
  lua_pop(L, 1);
  SCRIPT_unlock();
}

// A location asked for by a name its parent's list does not hold: named
// once with the script file and line that sent the activation (or the
// origin a native requester gave), the list and the name; the location is
// not entered and the game is told.
TEST_F(LocTest, ALocationNameThatFindsNothingIsNamedWithWhereItCameFrom) {
  BeConfig c = recordingConfig();
  c.notLoaded = [](const char* w, const char* l, const char* s) {
    log(std::string("notLoaded ") + w + "/" + l + "/" + s);
  };
  start(c);
  activate("W1", "L1", "S1");
  g_log.clear();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, SCRIPT_runString("\nMsg.send(\"BE_locActivate\", \"W1\", \"L1\", \"S9\", \"\")\n", "@loc/s1.lua"));
    BE_flushDeferred();
  }
  ASSERT_EQ(0, SCRIPT_runString("Msg.send(\"BE_locActivate\", \"W1\", \"L7\", \"S1\", \"\")\n", "@loc/s1.lua"));
  BE_flushDeferred();
  BE_setRequestOrigin("loc/s1.lua", 0, "the segment switch \"TP1\"");
  activate("W1", "L1", "S8");
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string s9 = "location: loc/s1.lua:2: BE_locActivate asks for W1/L1/S9: beLevelInfo.SegmentList holds no "
                         "\"S9\"; the location is not entered";
  const size_t at = err.find(s9);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(s9, at + 1), std::string::npos) << "named once: " << err;
  EXPECT_NE(err.find("location: loc/s1.lua:1: BE_locActivate asks for W1/L7/S1: beWorldInfo.LevelList holds no "
                     "\"L7\"; the location is not entered"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("location: loc/s1.lua: the segment switch \"TP1\" asks for W1/L1/S8: beLevelInfo.SegmentList "
                     "holds no \"S8\"; the location is not entered"),
            std::string::npos)
      << err;
  EXPECT_TRUE(logged("notLoaded W1/L1/S9"));
  EXPECT_TRUE(logged("notLoaded W1/L7/S1"));
  EXPECT_TRUE(logged("notLoaded W1/L1/S8"));
}

// The start point of an activation keeps where it was given (the script line
// that sent it, the origin native code set), for the line that names one that
// is no switch.
TEST_F(LocTest, AStartPointKeepsWhereItWasGiven) {
  start(recordingConfig());
  activate("W1", "L1", "S1");
  char path[FILE_PATH_SIZE];
  char who[BE_TEXT_CHARS];
  int32_t line = 0;
  ASSERT_EQ(0, SCRIPT_runString("\nMsg.send(\"BE_locActivate\", \"W1\", \"L1\", \"S2\", \"TP9\")\n", "@loc/s1.lua"));
  BE_flushDeferred();
  ASSERT_EQ(BE_getStartOrigin(path, sizeof path, &line, who, sizeof who), 1);
  EXPECT_STREQ(path, "loc/s1.lua");
  EXPECT_EQ(line, 2);
  BE_setRequestOrigin("loc/s2.lua", 0, "the segment switch \"TP1\"");
  activate("W1", "L1", "S1");
  ASSERT_EQ(BE_getStartOrigin(path, sizeof path, &line, who, sizeof who), 1);
  EXPECT_STREQ(path, "loc/s2.lua");
  EXPECT_EQ(line, 0);
  EXPECT_STREQ(who, "the segment switch \"TP1\"");
}

// A level change whose poll activates a level no list holds: the line names
// the script line that asked for the change, not the root's script that is
// current when the poll's activation runs.
TEST_F(LocTest, ALevelChangeToANameThatFindsNothingNamesTheLineThatAskedForIt) {
  BeConfig c = recordingConfig();
  c.levelSwitch = [](LocationBlock*, void*, BeLevelRequest* r) {
    MSG_send(BE_LOC_ACTIVATE, static_cast<const char*>(r->target[1]), static_cast<const char*>(r->target[2]),
             static_cast<const char*>(r->target[3]), static_cast<const char*>(r->startTP));
    MEM_free(r);
    return 0;
  };
  start(c);
  activate("W1", "L1", "S1");
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, SCRIPT_runString("\n\nMsg.send(\"BE_levelActivate\", \"W1\", \"L9\", \"S1\", \"\")\n", "@loc/s1.lua"));
  frame();
  frame();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("location: loc/s1.lua:3: BE_levelActivate asks for W1/L9/S1: beWorldInfo.LevelList holds no "
                     "\"L9\"; the location is not entered"),
            std::string::npos)
      << err;
}

TEST_F(LocTest, StepCallbacksRunForStepsNotActive) {
  start();
  activate("W1", "L1", "S1");
  const std::vector<std::string> expected = {
      "W1.activate", "step1 W1/L1/S1", "L1.activate", "step2 W1/L1/S1",
      "leafActivate W1/L1/S1 tp=", "switch // -> W1/L1/S1", "S1.activate current tp=nil exit=nil",
  };
  EXPECT_EQ(expected, g_log);
  EXPECT_EQ("table", eval("type(beWorldInfo.objects)"));
  g_log.clear();
  // The steps are Active now: the second segment runs no step callback.
  activate(nullptr, nullptr, "S2");
  EXPECT_FALSE(logged("step1 W1/L1/S2"));
  EXPECT_FALSE(logged("step2 W1/L1/S2"));
}

TEST_F(LocTest, TwoActivationsInOneFrameRunInOrder) {
  start();
  MSG_send(BE_LOC_ACTIVATE, "W1", "L1", "S1", "A");
  MSG_send(BE_LOC_ACTIVATE, "W1", "L1", "S2", "B");
  EXPECT_EQ("//", current());
  BE_flushDeferred();
  EXPECT_EQ("W1/L1/S2", current());
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W1", "L1", "S1"));
  EXPECT_TRUE(logged("S1.dormant"));
  EXPECT_STREQ("B", BE_getCurrentLoc()->startTP);
}

TEST_F(LocTest, ReactivationRunsTheStartAgainWithoutDormancy) {
  start();
  activate("W1", "L1", "S1", "A");
  EntityRec* e1 = spawn("e1", "beS1SegmentInfo.objects");
  ASSERT_NE(nullptr, e1);
  auto hook = [](LocationBlock* b, void*) { log("hook " + names(b)); };
  command(BE_HOOK_ACTIVATE, static_cast<BeHookCallback>(hook), -1, -1, -1);
  g_log.clear();
  activate("W1", "L1", "S1", "B");
  const std::vector<std::string> expected = {
      "beSetPlayerStart",
      "leafActivate W1/L1/S1 tp=B",
      "S1.activate current tp=B exit=nil",
      "hook W1/L1/S1",
  };
  EXPECT_EQ(expected, g_log);
  EXPECT_EQ(0u, e1->flags & ENTITY_DORMANT);
}

TEST_F(LocTest, LeafActivateAnswerDecidesTheState) {
  start();
  g_leafActivateResult = BE_STATE_DORMANT;
  activate("W1", "L1", "S1");
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W1", "L1", "S1"));
  EXPECT_FALSE(logged("S1.activate current tp=nil exit=nil"));
}

TEST_F(LocTest, FrameSyncSendsTheSegmentMessage) {
  start();
  activate("W1", "L1", "S1");
  int calls = 0;
  static int* counter = &calls;
  auto onSync = [](MsgHandle, MsgHandlerHandle, MsgWord*) {
    ++*counter;
    return 0;
  };
  MSG_addHandler(onSync, "S1_SYNC", 0);
  frame();
  frame();
  EXPECT_EQ(2, calls);
}

TEST_F(LocTest, FreeingUndeclaresOnlyTheSyncMessagesTheLayerDeclared) {
  start();
  // S1 names a message of another module; S2 and S3 share one.
  MSG_declare("GAME_TICK", nullptr, 0, MSG_IMMEDIATE);
  ASSERT_EQ(0, run("beS1SegmentInfo = makeSegment(\"S1\", \"t\") beS1SegmentInfo.frameSyncMsg = \"GAME_TICK\" "
                   "beS2SegmentInfo = makeSegment(\"S2\", \"t\") beS2SegmentInfo.frameSyncMsg = \"SHARED\" "
                   "beS3SegmentInfo = makeSegment(\"S3\", \"t\") beS3SegmentInfo.frameSyncMsg = \"SHARED\""));
  activate("W1", "L1", "S1");
  activate(nullptr, nullptr, "S2");
  activate(nullptr, nullptr, "S3");
  command(BE_LOC_FREE, "W1", "L1", "S1");
  EXPECT_NE(nullptr, MSG_find("GAME_TICK"));
  command(BE_LOC_FREE, "W1", "L1", "S2");
  // S3 still names it: it stays declared and is still sent.
  ASSERT_NE(nullptr, MSG_find("SHARED"));
  static int ticks = 0;
  ticks = 0;
  MSG_addHandler([](MsgHandle, MsgHandlerHandle, MsgWord*) { return ++ticks, 0; }, "SHARED", 0);
  frame();
  EXPECT_EQ(1, ticks);
  EXPECT_EQ(nullptr, BE_getLocStepName(4));
  EXPECT_STREQ("S3", BE_getLocStepName(3));
}

// A script handler added to a message no one declared, whose function goes
// with its segment's table when the segment is freed, or with the level's
// when the layer is left, can no longer run: it is named then, at the line
// that added it, once. One whose message was sent while it was in place
// names nothing.
TEST_F(LocTest, AHandlerThatWentWithItsSegmentOrTheLevelIsNamedThen) {
  start();
  writeFile(folder_ + "/loc/watch.lua",
            "function watchFrom(t, name) t.watch = function() end Msg.addHandler(t.watch, name) end\n");
  ASSERT_EQ(0, SCRIPT_runFile("loc/watch.lua"));
  const auto named = [](const char* name) {
    return std::string("Msg.addHandler: loc/watch.lua:1: the message \"") + name +
           "\" was never declared or sent while its handler was in place; the handler never ran\n";
  };
  activate("W1", "L1", "S1");
  ASSERT_EQ(0, run("watchFrom(beS1SegmentInfo, 'S1_WATCH') watchFrom(beS1SegmentInfo, 'S1_HEARD') "
                   "watchFrom(beLevelInfo, 'LEVEL_WATCH')"));
  activate(nullptr, nullptr, "S2");
  MSG_send("S1_HEARD");
  for (int i = 0; i < 3; ++i) frame();
  ::testing::internal::CaptureStderr();
  command(BE_LOC_FREE, "W1", "L1", "S1");
  EXPECT_EQ(named("S1_WATCH"), ::testing::internal::GetCapturedStderr());
  ::testing::internal::CaptureStderr();
  MSG_send(BE_LEAVE);
  EXPECT_EQ(named("LEVEL_WATCH"), ::testing::internal::GetCapturedStderr());
}

// --- Dormant, free, lock, flush -----------------------------------------------------

TEST_F(LocTest, LocksAndFrees) {
  start();
  activate("W1", "L1", "S1");
  activate(nullptr, nullptr, "S2");
  command(BE_LOCK, "W1", "L1", "S1");
  command(BE_LOC_FREE, "W1", "L1", "S1");
  command(BE_LOC_FLUSH_SYNC);
  MSG_send(BE_LOC_FLUSH);
  frame();  // delivers the deferred flush into the queue
  BE_flushDeferred();
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W1", "L1", "S1"));
  EXPECT_FALSE(logged("leafFree W1/L1/S1"));
  command(BE_UNLOCK, "W1", "L1", "S1");
  command(BE_LOC_FREE, "W1", "L1", "S1");
  EXPECT_TRUE(logged("S1.free"));
  EXPECT_TRUE(logged("leafFree W1/L1/S1"));
  // A freed leaf keeps its block and names.
  LocationBlock* s1 = find("W1", "L1", "S1");
  ASSERT_NE(nullptr, s1);
  EXPECT_EQ(BE_STATE_NOT_LOADED, s1->state);
  EXPECT_STREQ("S1", s1->stepNames[3]);
  EXPECT_EQ("nil", eval("beS1SegmentInfo"));
  EXPECT_EQ(nullptr, MSG_find("S1_SYNC"));
  // Activating it again loads its script again.
  activate(nullptr, nullptr, "S1");
  EXPECT_EQ("W1/L1/S1", current());
  EXPECT_EQ("2", eval("runs(\"S1\")"));
}

TEST_F(LocTest, FreeingALevelOnlyMakesItDormant) {
  start();
  command(BE_LOC_DORMANT, "W1", "L1", "nil");
  LocationBlock* level = find("W1", "L1", nullptr);
  ASSERT_NE(nullptr, level);
  EXPECT_EQ(BE_STATE_DORMANT, level->state);
  EXPECT_EQ(0u, level->flags & BE_LOC_LEAF);
  command(BE_LOC_FREE, "W1", "L1", "nil");
  EXPECT_EQ(BE_STATE_DORMANT, level->state);
}

TEST_F(LocTest, ForceFlushFreesTheLocationMadeDormant) {
  start();
  command(BE_FORCE_FLUSH, 1);
  activate("W1", "L1", "S1");
  activate(nullptr, nullptr, "S2");
  EXPECT_EQ(BE_STATE_NOT_LOADED, stateOf("W1", "L1", "S1"));
  EXPECT_TRUE(logged("S1.free"));
}

// --- Level switch -----------------------------------------------------------------

TEST_F(LocTest, LevelSwitchPollsItsCallbackUntilDone) {
  start();
  activate("W2", "L2", "T1");
  command(BE_LOCK, "W2", "L2", "T1");
  activate("W1", "L1", "S1");
  command(BE_LOCK, "W1", "L1", "S1");
  g_levelAnswers = {1, 1, 0};
  MSG_send(BE_LEVEL_ACTIVATE, "W2", "L2", "T1", "TP1");
  BE_flushDeferred();
  EXPECT_EQ(1, g_levelCalls);
  EXPECT_STREQ("T1", g_lastRequest.target[3]);
  EXPECT_STREQ("S1", g_lastRequest.previous[3]);
  EXPECT_STREQ("Game", g_lastRequest.previous[0]);
  EXPECT_STREQ("TP1", g_lastRequest.startTP);
  EXPECT_EQ("//", current());
  // The lock of the old level was taken off, and the old segment freed.
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W1", "L1", "S1"));
  EXPECT_EQ(0u, find("W1", "L1", "S1")->flags & BE_LOC_LOCKED);
  // A locked location of another level survives the switch.
  EXPECT_EQ(BE_STATE_DORMANT, stateOf("W2", "L2", "T1"));
  EXPECT_FALSE(logged("leafFree W2/L2/T1"));
  BE_flushDeferred();
  BE_flushDeferred();
  EXPECT_EQ(3, g_levelCalls);
  BE_flushDeferred();
  EXPECT_EQ(3, g_levelCalls);
}

// A change of location is asked from its command until the flush runs it,
// and a level switch is under way while its poll goes on; other commands
// change no location.
TEST_F(LocTest, AChangeOfLocationIsAskedUntilItRunsAndALevelSwitchWhileItIsPolled) {
  start();
  activate("W1", "L1", "S1");
  EXPECT_EQ(BE_isLocationChanging(), 0);
  MSG_send(BE_LOCK, "W1", "L1", "S1");
  EXPECT_EQ(BE_isLocationChanging(), 0);
  BE_flushDeferred();
  for (const char* change : {BE_LOC_ACTIVATE, BE_LOC_RESTART_TP}) {
    SCOPED_TRACE(change);
    if (std::string(change) == BE_LOC_ACTIVATE)
      MSG_send(change, "W1", "L1", "S2", "TP0");
    else
      MSG_send(change, "TP0");
    EXPECT_EQ(BE_isLocationChanging(), 1);
    BE_flushDeferred();
    EXPECT_EQ(BE_isLocationChanging(), 0);
  }
  g_levelAnswers = {1, 0};
  MSG_send(BE_LEVEL_ACTIVATE, "W2", "L2", "T1", "TP1");
  EXPECT_EQ(BE_isLocationChanging(), 1);
  BE_flushDeferred();
  EXPECT_EQ(BE_isLocationChanging(), 1);  // the poll goes on
  BE_flushDeferred();
  EXPECT_EQ(BE_isLocationChanging(), 0);
}

TEST_F(LocTest, LevelSwitchWithEverySlotBusyActivatesAtOnce) {
  start();
  activate("W1", "L1", "S1");
  g_levelAnswers = std::vector<int>(100, 1);
  for (int i = 0; i < BE_LEVEL_SLOTS; ++i) MSG_send(BE_LEVEL_ACTIVATE, "W1", "L1", "S2", "x");
  BE_flushDeferred();
  EXPECT_EQ("//", current());
  command(BE_LEVEL_ACTIVATE, "W2", "L2", "T1", "TP9");
  EXPECT_EQ("W2/L2/T1", current());
  EXPECT_STREQ("TP9", BE_getCurrentLoc()->startTP);
  EXPECT_TRUE(logged("S1.free"));
}

// --- Restart ------------------------------------------------------------------------

TEST_F(LocTest, RestartReactivatesWithTP0) {
  start();
  activate("W1", "L1", "S1", "TP5");
  activate("W1", "L1", "S2");
  static std::vector<std::string>* sink = &g_log;
  auto pre = [](LocationBlock* b, void*) { sink->push_back("pre " + names(b)); };
  auto post = [](LocationBlock* b, void*) { sink->push_back("post " + names(b)); };
  MSG_send(BE_HOOK_RESTART_PRE_UPDATE, static_cast<BeHookCallback>(pre));
  MSG_send(BE_HOOK_RESTART, static_cast<BeHookCallback>(post));
  BE_flushDeferred();
  EntityRec* e = spawn("doomed", "beS2SegmentInfo.objects");
  ASSERT_NE(nullptr, e);
  e->flags &= ~ENTITY_LIVE;
  g_log.clear();
  command(BE_LOC_RESTART);
  EXPECT_EQ("W1/L1/S2", current());
  EXPECT_STREQ("TP0", BE_getCurrentLoc()->startTP);
  EXPECT_EQ("TP0", eval("beGameInfo.currSeg.startTP"));
  EXPECT_EQ("0", eval("beS2SegmentInfo.initialised"));
  // Pre-update hooks before the upkeep (the dead entity still listed),
  // restart hooks after it.
  auto at = [](const std::string& s) {
    for (size_t i = 0; i < g_log.size(); ++i)
      if (g_log[i] == s) return static_cast<int>(i);
    return -1;
  };
  EXPECT_LT(at("leafDormant W1/L1/S2"), at("pre W1/L1/S2"));
  EXPECT_LT(at("pre W1/L1/S2"), at("post W1/L1/S2"));
  EXPECT_LT(at("post W1/L1/S2"), at("leafActivate W1/L1/S2 tp=TP0"));
  // Any location: a reset of the dormant S1 fires both too, without
  // re-activating it.
  g_log.clear();
  command(BE_LOC_RESET_ENTITIES, "W1", "L1", "S1");
  EXPECT_EQ((std::vector<std::string>{"pre W1/L1/S1", "post W1/L1/S1"}), g_log);
  EXPECT_EQ("W1/L1/S2", current());
}

// --- Queue --------------------------------------------------------------------------

TEST_F(LocTest, TheThirtyThirdCommandIsDroppedWithADebugLine) {
  start();
  for (int i = 0; i < BE_QUEUE_SIZE; ++i) MSG_send(BE_FORCE_RELOAD, 0);
  testing::internal::CaptureStderr();
  MSG_send(BE_LOC_ACTIVATE, "W1", "L1", "S1", static_cast<const char*>(nullptr));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos,
            said.find("location command BE_locActivate dropped: the queue holds 32 commands a frame\n"))
      << said;
  EXPECT_EQ(BE_QUEUE_SIZE, g_be.queued);
  BE_flushDeferred();
  EXPECT_EQ("//", current());
  DEBUG_flush();
  EXPECT_NE(std::string::npos, g_drawn.find("BE: command queue full, BE_locActivate dropped"));
}

// A script loop that sends a command at every pass is named at the line
// that sent it, once.
TEST_F(LocTest, ACommandAScriptSendsPastAFullQueueIsNamedAtItsLineOnce) {
  start();
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, SCRIPT_runString("local i = 0\n"
                                "while i < 40 do\n"
                                "  i = i + 1 Msg.send('BE_locActivate', 'W1', 'L1', 'S1')\n"
                                "end\n",
                                "@scripts/loop.lua"));
  EXPECT_EQ("location command: scripts/loop.lua:3: BE_locActivate dropped: the queue holds 32 commands a frame\n",
            testing::internal::GetCapturedStderr());
  EXPECT_EQ(BE_QUEUE_SIZE, g_be.queued);
}

TEST_F(LocTest, QueuedTextsAreCopies) {
  start();
  char w[8] = "W1", l[8] = "L1", s[8] = "S1", tp[8] = "TP2";
  MSG_send(BE_LOC_ACTIVATE, w, l, s, tp);
  std::strcpy(s, "S2");
  std::strcpy(tp, "zz");
  BE_flushDeferred();
  EXPECT_EQ("W1/L1/S1", current());
  EXPECT_STREQ("TP2", BE_getCurrentLoc()->startTP);
}

TEST_F(LocTest, CallsQueuedDuringTheFlushRunInTheSameFlush) {
  start();
  auto hook = [](LocationBlock*, void*) { MSG_send(BE_LOC_ACTIVATE, "W1", "L1", "S2", "fromHook"); };
  command(BE_HOOK_ACTIVATE, static_cast<BeHookCallback>(hook), "W1", "L1", "S1");
  activate("W1", "L1", "S1");
  EXPECT_EQ("W1/L1/S2", current());
  EXPECT_EQ(0, g_be.queued);
}

// --- Debug listing and global scripts --------------------------------------------------

TEST_F(LocTest, DebugListingShowsLeavesWithTheirStates) {
  start();
  activate("W1", "L1", "S1");
  activate(nullptr, nullptr, "S2");
  command(BE_LOCK, "W1", "L1", "S1");
  BE_debugListLocs();
  EXPECT_EQ("Game:W1:L1:S1: ---  Dormant *** Locked\nGame:W1:L1:S2: ---  Active ***\n", g_drawn);
  g_drawn.clear();
  BE_runGlobalScripts();
  EXPECT_EQ("globalScripts", g_log.back());
}

// --- Chunks -------------------------------------------------------------------------

std::vector<uint8_t> chunk(uint32_t tag, uint32_t size, uint32_t bodyBytes) {
  std::vector<uint8_t> out(8 + bodyBytes, 0xAB);
  BYTES_putU32(out.data(), tag);
  BYTES_putU32(out.data() + 4, size);
  return out;
}

TEST(GameStateChunks, FindsByTagAndStopsAtBadSizes) {
  std::vector<uint8_t> data;
  for (auto& c : {chunk(1, 4, 4), chunk(2, 0, 0), chunk(3, 6, 6)}) data.insert(data.end(), c.begin(), c.end());
  const uint32_t len = static_cast<uint32_t>(data.size());
  uint32_t size = 99;
  EXPECT_EQ(data.data() + 8, GAMESTATE_findChunk(1, data.data(), len, &size));
  EXPECT_EQ(4u, size);
  EXPECT_EQ(data.data() + 20, GAMESTATE_findChunk(2, data.data(), len, &size));
  EXPECT_EQ(0u, size);
  EXPECT_EQ(data.data() + 28, GAMESTATE_findChunk(3, data.data(), len, nullptr));
  EXPECT_EQ(nullptr, GAMESTATE_findChunk(4, data.data(), len, &size));
  // The last chunk runs one byte past the length: not found.
  EXPECT_EQ(nullptr, GAMESTATE_findChunk(3, data.data(), len - 1, &size));
  // A size that would wrap a 32-bit sum ends the walk.
  std::vector<uint8_t> wrap = chunk(1, 0xFFFFFFF8u, 0);
  auto tail = chunk(2, 0, 0);
  wrap.insert(wrap.end(), tail.begin(), tail.end());
  EXPECT_EQ(nullptr, GAMESTATE_findChunk(2, wrap.data(), static_cast<uint32_t>(wrap.size()), &size));
  EXPECT_EQ(nullptr, GAMESTATE_findChunk(1, nullptr, 0, &size));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
