// Segment resource lists over the script state, and the level-change poll in
// the location layer with the rules' configuration (the world's test
// hierarchy: W1/L1 with S1 to S3, W2/L2 with T1), what the rules ask of other
// modules recorded in order.
#include <gtest/gtest.h>

#include <string>

#include "game/hooks/hooks.h"
#include "level/rules/rules_fixture.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "world/loc/loc_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using rulestest::Log;
using rulestest::segment;
using rulestest::take;

// Fixture for the script side of the resource lists. The services the rules call are replaced by
// recorders, and take() returns the recorded lines and empties the log, so a test that calls it
// between steps sees just what the last step asked for.
class ResLists : public loctest::LocTest {
 protected:
  void SetUp() override {
    LocTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so without this
    // check the rules would be installed over a half-built fixture.
    if (HasFatalFailure()) return;
    GAME_clearHooks();
    rulestest::install();
    RES_init();
  }
  void TearDown() override {
    // The layer is left while the recording services stand: its locations'
    // networks are the fixture's stand-ins, never to be freed for real.
    if (g_be.flags & BE_F_ENTERED) MSG_send(BE_LEAVE);
    // From here on the order mirrors SetUp: the resource lists go first, then the recorders, then
    // the hooks, and the base fixture last.
    RES_clear();
    rulestest::uninstall();
    GAME_clearHooks();
    LocTest::TearDown();
  }

  // The layer with the rules' callbacks over the test hierarchy.
  void startRules() {
    // The callbacks are the rules' own; the game script alone is swapped for the one in the test
    // hierarchy. The closing take() drops whatever starting the layer recorded.
    BeConfig c = IV_rulesConfig();
    c.gameScript = "loc/game.lua";
    start(c);
    take();
  }

  // A failed ASSERT here leaves this helper, not the test that called it; the failure prints the
  // script text.
  static void run(const std::string& text) { ASSERT_EQ(SCRIPT_runString(text.c_str(), "test"), 0) << text; }

  // A switch request from W1/L1/<from> to W1/L1/<to> at the entry point.
  static ResSwitchRequest request(const char* from, const char* to, const char* entry = "TP0") {
    // Zeroing first leaves the fields not named here, such as restore, at 0 until a test sets
    // them. The previous place has three names because it carries no entry point.
    ResSwitchRequest r = {};
    const char* next[4] = {"W1", "L1", to, entry};
    const char* previous[3] = {"W1", "L1", from};
    for (int i = 0; i < 4; ++i) STR_copyN(r.next[i], next[i], RES_NAME_CHARS);
    for (int i = 0; i < 3; ++i) STR_copyN(r.previous[i], previous[i], RES_NAME_CHARS);
    return r;
  }
};

TEST_F(ResLists, TheConstantTables) {
  struct {
    const char* expression;
    float value;
  } const rows[] = {{"Res.type.gate", 6},       {"Res.type.flagEnd", 5},     {"Res.loc.reset", 16},
                    {"Res.enemy.electric", 5},  {"Res.sku.xboxPC", 3},       {"Res.action.free", 8},
                    {"Res.breakable.DogGear", 22}, {"Res.breakable.MagicWallHerc", 48}, {"Res.breakable.ClayVase1", 0}};
  for (const auto& r : rows) {
    // The start value is -1 because a table value may be 0, as ClayVase1 is; an evaluation that
    // wrote nothing would otherwise pass for it.
    float value = -1.0f;
    EXPECT_EQ(SCRIPT_evaluate(&value, 'f', r.expression), 0) << r.expression;
    EXPECT_EQ(value, r.value) << r.expression;
  }
}

// A name a script reads from a constant table that the table does not hold
// is named once at the script's line, with a name of the table near it, and
// reads nil: the level's list ends before the row that holds it. The
// tables stay read-only, and their own names name nothing.
TEST_F(ResLists, ANameTheConstantTablesDoNotHoldIsNamedOnceAtItsLine) {
  const std::string file = folder_ + "/loc/SoR.lua";
  std::ofstream(file) << "beLevelInfo = { resources = {\n"
                         "  { Res.type.breakable, 'S1', Res.sku.all, Res.breakable.ClayVase1, Res.action.load },\n"
                         "  { Res.type.breakable, 'S1', Res.sku.all, Res.breakable.PlutonianSwich, Res.action.load },\n"
                         "  { Res.type.breakable, 'S1', Res.sku.all, Res.breakable.PlutonianSwitch, Res.action.discard },\n"
                         "} }\n";
  char shown[FILE_PATH_SIZE];
  FILE_userPath(file.c_str(), shown, sizeof shown);
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, SCRIPT_runFile(file.c_str()));
  // The second run reads the same two unknown names again; the exact comparison below fails if
  // either is reported twice.
  ASSERT_EQ(0, SCRIPT_runFile(file.c_str()));
  EXPECT_EQ(std::string("Res: ") + shown +
                ":3: Res.breakable holds no \"PlutonianSwich\", but holds \"PlutonianSwitch\" (one of the two names is "
                "likely misspelt); it reads nil, and a resource row holding it ends its list\n" +
                "Res: " + shown +
                ":4: Res.action holds no \"discard\"; it reads nil, and a resource row holding it ends its list\n",
            testing::internal::GetCapturedStderr());
  auto s1 = segment("S1");
  RES_run(&s1->block, &s1->data, RES_KIND_LEVEL);
  EXPECT_EQ(take(), Log{"breakableLoad 0 0 1"});
  EXPECT_NE(0, SCRIPT_runString("Res.breakable.ClayVase1 = 3", "test"));
  float value = -1.0f;
  EXPECT_EQ(0, SCRIPT_evaluate(&value, 'f', "Res.breakable.ClayVase1"));
  EXPECT_EQ(0.0f, value);
}

// A row for another segment is passed over without ending the list: S2 skips the barrel row and
// still reaches its gate. That gate row says 's2', so segment names match whatever their case.
TEST_F(ResLists, ALevelListEntryAppliesOnlyToTheSegmentItNames) {
  run("beLevelInfo = { resources = {"
      " { Res.type.breakable, 'S1', Res.sku.all, Res.breakable.WoodBarrel, Res.action.load },"
      " { Res.type.gate, 's2', Res.sku.pc, 'gates/door', Res.action.load } } }");
  auto s1 = segment("S1");
  auto s2 = segment("S2");
  RES_run(&s1->block, &s1->data, RES_KIND_LEVEL);
  EXPECT_EQ(take(), Log{"breakableLoad 10 0 1"});
  RES_run(&s2->block, &s2->data, RES_KIND_LEVEL);
  EXPECT_EQ(take(), Log{"gatePreload gates/door"});
}

TEST_F(ResLists, ASegmentListFiltersByEntryPointPlatformAndFlags) {
  // Traced for entry point tp1 on the PC: E3 loads, E4 wants TP2 and E5 another platform. Flag F
  // is not 1, so breakable 3 is skipped up to the flagEnd, which matches as 'f'. Flag G is 0 as
  // asked, so breakable 4 is freed. The string 'the end' is not a row table and ends the list, so
  // E6 is never reached.
  run("beS1SegmentInfo = { resources = {"
      " { Res.type.enemy, 'TP1', Res.sku.pc, 'E3', Res.enemy.load, Res.enemy.shade },"
      " { Res.type.enemy, 'TP2', Res.sku.pc, 'E4', Res.enemy.load, 0 },"
      " { Res.type.enemy, 'ALL', Res.sku.xbox, 'E5', Res.enemy.load, 0 },"
      " { Res.type.flag, 'F', 1 },"
      " { Res.type.breakable, 'all', Res.sku.all, 3, Res.action.stream },"
      " { Res.type.flagEnd, 'f' },"
      " { Res.type.flag, 'G', 0 },"
      " { Res.type.breakable, 'all', Res.sku.xboxPC, 4, Res.action.free },"
      " { Res.type.flagEnd, 'G' },"
      " { Res.type.loc, 'all', 7, nil, nil, 'S2', Res.loc.stream, 1 },"
      " { Res.type.enemy, 'all', 1, 'All', Res.enemy.free, 4 },"
      " 'the end', { Res.type.enemy, 'all', 1, 'E6', 4, 0 } } }");
  auto s = segment("S1", BE_STATE_NOT_LOADED, "Normal", "tp1");
  RES_run(&s->block, &s->data, RES_KIND_SEGMENT);
  EXPECT_EQ(take(), (Log{"enemyLoad 3 0 3", "breakableClearResident 4", "breakableRelease 4", "enemyFlushAll 4"}));
  // Challenge and killing-move segments run no list.
  auto chal = segment("S1", BE_STATE_NOT_LOADED, "Challenge", "TP1");
  RES_run(&chal->block, &chal->data, RES_KIND_SEGMENT);
  EXPECT_EQ(take(), Log{});
}

TEST_F(ResLists, ASegmentNameThatIsNoIdentifierIsRefusedAndNothingRuns) {
  // The names below contain script text that would set leaked to 1 or write into a table if it
  // were pasted into a script and run. The 0 still standing at the end shows that no such text
  // ran.
  run("leaked = 0");
  auto bad = segment("S1\"]=nil");
  ResEntry e;
  EXPECT_EQ(RES_readEntry(&bad->block, 0, &e, RES_KIND_SEGMENT, RES_LIST_RESOURCES, bad->block.stepNames[3]), 0);
  RES_run(&bad->block, &bad->data, RES_KIND_SEGMENT);
  EXPECT_EQ(RES_resetSegmentTable("S1\"]=nil leaked = 1 --"), 0);
  EXPECT_EQ(RES_resetSegmentTable("X = 1 leaked = 1 --"), 0);
  EXPECT_EQ(take(), Log{});
  float leaked = -1.0f;
  SCRIPT_evaluate(&leaked, 'f', "leaked");
  EXPECT_EQ(leaked, 0.0f);
}

TEST_F(ResLists, TheObjectTableIsMadeAnewByRawSets) {
  run("beS1SegmentInfo = { objects = { 1 } } beGameInfo = { currSeg = 1, currObjList = 2 }");
  EXPECT_EQ(RES_resetSegmentTable("S1"), 1);
  float n = -1.0f;
  // A count of 0 shows that objects is still a table but no longer holds the 1 put in above.
  EXPECT_EQ(SCRIPT_evaluate(&n, 'f', "getn(beS1SegmentInfo.objects)"), 0);
  EXPECT_EQ(n, 0.0f);
  float gone = -1.0f;
  SCRIPT_evaluate(&gone, 'f', "beGameInfo.currSeg");
  // currSeg is now nil, so the evaluation leaves the -1 in place.
  EXPECT_EQ(gone, -1.0f);
}

TEST_F(ResLists, ASwitchKeepsWhatTheNewSegmentLoadsAndDropsTheRest) {
  startRules();
  activate("W1", "L1", "S1");
  take();
  run("beS2SegmentInfo = { resources = {"
      " { Res.type.enemy, 'all', 1, 'E3', Res.enemy.load, 4 },"
      " { Res.type.breakable, 'TP0', 1, 10, Res.action.stream },"
      " { Res.type.breakable, 'TP9', 1, 12, Res.action.load } } }");
  // An enemy group is numbered as enemy times 8 plus a remainder: 24, 25 and 28 belong to enemy 3,
  // and 40 to enemy 5.
  rulestest::g_enemyGroups = {3 * 8 + 0, 3 * 8 + 1, 3 * 8 + 4, 5 * 8 + 0};
  rulestest::g_breakables = {10, 11, 12};
  ResSwitchRequest r = request("S1", "S2");
  r.restore = 1;
  LocationBlock* s1 = find("W1", "L1", "S1");
  // The first call, with 1, kills what is about to go but frees nothing. Breakable 10 is listed
  // for TP0 and stays; 11 is not listed, and 12 is listed just for TP9, so both go.
  RES_segmentSwitch(s1, nullptr, 1, &r);
  EXPECT_EQ(take(), (Log{"enemyKill 5", "breakableKill 11", "breakableKill 12"}));
  // The second call, with 0, does the freeing and ends with the purge. Enemy 3 is listed with 4,
  // so groups 24 and 28 stay and 25 (3 * 8 + 1) is flushed, while enemy 5 goes altogether.
  RES_segmentSwitch(s1, nullptr, 0, &r);
  EXPECT_EQ(take(), (Log{"enemyFlush 3 1", "enemyFlush 5 0", "breakableClearResident 11", "breakableRelease 11",
                         "breakableClearResident 12", "breakableRelease 12", "purge"}));
}

TEST_F(ResLists, TheReadAheadKeepsEveryApplicableEntry) {
  startRules();
  std::string list = "beS2SegmentInfo = { resources = {";
  for (int i = 0; i < 40; ++i) list += " { Res.type.breakable, 'all', 1, " + std::to_string(i) + ", 4 },";
  list += " { Res.type.breakable, 'all', 2, 45, 4 } } }";
  run(list);
  ResSwitchRequest r = request("S1", "S2");
  EXPECT_EQ(RES_readSwitchList(nullptr, &r), 1);
  // Forty rows apply; the last one, breakable 45, is for platform 2 and is left out, so the final
  // entry is index 39.
  ASSERT_EQ(RES_switchEntryCount(), 40);
  EXPECT_EQ(RES_switchEntry(39)->index, 39);
  // These segments have no list to read ahead, and the count must drop from 40 to 0 so that a
  // switch to them does not act on the entries of the read before.
  for (const char* name : {"CHAL1", "DEATH1"}) {
    ResSwitchRequest none = request("S1", name);
    EXPECT_EQ(RES_readSwitchList(nullptr, &none), 0) << name;
    EXPECT_EQ(RES_switchEntryCount(), 0) << name;
  }
}

TEST_F(ResLists, TheSegmentFileRunsWithTheLevelsPathVariablesAndLeavesThemAsTheyWere) {
  startRules();
  activate("W1", "L1", "S1");
  run("beLevelInfo.SegmentList.S9 = 'loc/s9.lua'"
      " beLevelInfo.setLocationEnv = function() Environment.LOCAL = 'levelFolder' end");
  std::ofstream(folder_ + "/loc/s9.lua") << "seenLocal = Environment.LOCAL\n"
                                         << "beS9SegmentInfo = { resources = { { 3, 'all', 1, 7, 4 } } }\n";
  // Set after the activation, so this is the value standing just before the read. The segment's
  // file must see levelFolder, and this value must be back afterwards.
  ENV_set("LOCAL", "before");
  ResSwitchRequest r = request("S1", "S9");
  EXPECT_EQ(RES_readSwitchList(nullptr, &r), 1);
  EXPECT_EQ(RES_switchEntryCount(), 1);
  const char* seen = "";
  EXPECT_EQ(SCRIPT_evaluate(&seen, 's', "seenLocal"), 0);
  EXPECT_STREQ(seen, "levelFolder");
  EXPECT_STREQ(ENV_get("LOCAL"), "before");
  // Without a file named for it, nothing is read.
  ResSwitchRequest missing = request("S1", "S8");
  EXPECT_EQ(RES_readSwitchList(nullptr, &missing), 0);
}

// The level's setLocationEnv that runs away before a segment's file is read
// for a switch is named once and not run again at the next switch, as every
// call from the game; the segment's file is still read.
TEST_F(ResLists, ALevelsSetLocationEnvThatRunsAwayIsNamedOnceAndNotRunAgain) {
  startRules();
  activate("W1", "L1", "S1");
  // The chunk name starts with @, which Lua takes as a file name, so the endless loop on the third
  // line is reported as level.lua:3. The counter goes up before the loop and so records a call
  // that never finishes.
  ASSERT_EQ(SCRIPT_runString("envRuns = 0\n"
                             "function beLevelInfo.setLocationEnv()\n"
                             "  envRuns = envRuns + 1 while 1 do end\n"
                             "end\n",
                             "@loc/level.lua"),
            0);
  run("beLevelInfo.SegmentList.S9 = 'loc/s9.lua'");
  std::ofstream(folder_ + "/loc/s9.lua") << "beS9SegmentInfo = { resources = { { 3, 'all', 1, 7, 4 } } }\n";
  // A small budget makes the endless loop stop quickly. The script state is held just for this
  // call and released before the next script runs.
  lua_setcallbudget(SCRIPT_lock(), 200000);
  SCRIPT_unlock();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) {
    // With the table cleared on each pass, a count of 1 can come only from the segment's file
    // having been read again.
    run("beS9SegmentInfo = nil");
    ResSwitchRequest r = request("S1", "S9");
    EXPECT_EQ(RES_readSwitchList(nullptr, &r), 1) << i;
    EXPECT_EQ(RES_switchEntryCount(), 1) << i;
  }
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string named = "script function \"beLevelInfo.setLocationEnv\": ";
  const size_t at = said.find(named);
  EXPECT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find(named, at + 1), std::string::npos) << said;
  EXPECT_NE(said.find("level.lua:3: it ran past its work budget; it is not called again"), std::string::npos)
      << said;
  const char* runs = "";
  EXPECT_EQ(SCRIPT_evaluate(&runs, 's', "envRuns"), 0);
  EXPECT_STREQ(runs, "1");
}

// The first 15 names are whole files. After them come numbered frames counted from 0001, in runs
// of 32, 64, 32, 32 and so on: index 15 + 32 + 63 is the 64th frame of the second run. One past
// the end gives null.
TEST_F(ResLists, ThePurgeListHoldsTheCycleFilesAndTheirFrames) {
  EXPECT_STREQ(RES_purgeName(0), "Data\\Island\\City\\common\\textures\\Water\\water.hxx");
  EXPECT_STREQ(RES_purgeName(14), "Data\\Rome\\Orvel1\\Boss\\Phobos\\Textures\\tentacle3.hxx");
  EXPECT_STREQ(RES_purgeName(15), "DATA\\ISLAND\\CAVES\\COMMON\\TEXTURES\\WATER\\CAU_0001");
  EXPECT_STREQ(RES_purgeName(15 + 32 + 63), "DATA\\ISLAND\\CAVES\\COMMON\\TEXTURES\\WATER\\SHORE_LAP_0064");
  EXPECT_STREQ(RES_purgeName(15 + 32 + 64 + 32 + 32 + 31), "DATA\\ISLAND\\CITY\\COMMON\\TEXTURES\\WATER\\WATER_0032");
  EXPECT_STREQ(RES_purgeName(RES_PURGE_NAMES - 1), "DATA\\ISLAND\\CAVES\\COMMON\\TEXTURES\\WATER\\SHORE_LAP0032");
  EXPECT_EQ(RES_purgeName(RES_PURGE_NAMES), nullptr);
}

// --- The level-change poll ---------------------------------------------------

class LevelChange : public ResLists {
 protected:
  // Changes from W1/L1/S1 to W2/L2/T1; the frames until T1 is active.
  int32_t change(int32_t limit) {
    // Each flush counts as one frame, starting at 1, and -1 means that the limit ran out first.
    // The log is emptied before the request, so it holds the change alone.
    startRules();
    activate("W1", "L1", "S1");
    take();
    MSG_send(BE_LEVEL_ACTIVATE, "W2", "L2", "T1", nullptr);
    for (int32_t frame = 1; frame <= limit; ++frame) {
      BE_flushDeferred();
      if (stateOf("W2", "L2", "T1") == BE_STATE_ACTIVE) return frame;
    }
    return -1;
  }
};

TEST_F(LevelChange, TakesElevenPollsAndClearsTheOldSegmentBehindTheLoadingScreen) {
  rulestest::g_enemyGroups = {2 * 8};
  rulestest::g_breakables = {7};
  // Eleven polls, the last sending the activation that the next frame runs.
  EXPECT_EQ(change(50), 12);
  const Log log = take();
  auto at = [&log](const std::string& line) {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i] == line) return static_cast<int>(i);
    return -1;
  };
  // A line that was not recorded has position -1. Once the first is known to be present, each
  // later one must stand after it, so a missing line fails its comparison too.
  ASSERT_GE(at("screen BELoading"), 0);
  EXPECT_LT(at("screen BELoading"), at("enemyKill 2"));
  EXPECT_LT(at("enemyKill 2"), at("breakableKill 7"));
  EXPECT_LT(at("breakableKill 7"), at("enemyFlush 2 0"));
  EXPECT_LT(at("enemyFlush 2 0"), at("cmd 24 S1"));
  EXPECT_LT(at("cmd 24 S1"), at("cmd 1 maps/T1"));
  EXPECT_EQ(stateOf("W1", "L1", "S1"), BE_STATE_NOT_LOADED);
  EXPECT_EQ(IV_rulesPollFrame(), 0);
}

TEST_F(LevelChange, WaitsForTheFadeAndGoesOnAfterSixHundredPollsWithout) {
  rulestest::g_faded = 0;
  // The result is one frame more than the wait because the last poll only sends the activation and
  // the next frame runs it, just as eleven polls give 12 above.
  EXPECT_EQ(change(IV_SLOT_WAIT_FRAMES + 10), IV_SLOT_WAIT_FRAMES + 1);
}

TEST_F(LevelChange, ALateFadeEndsTheWait) {
  rulestest::g_faded = 0;
  startRules();
  activate("W1", "L1", "S1");
  MSG_send(BE_LEVEL_ACTIVATE, "W2", "L2", "T1", nullptr);
  // Thirty frames are well past the 12 that a change takes once faded, so T1 still being inactive
  // shows that the poll is held by the fade.
  for (int i = 0; i < 30; ++i) BE_flushDeferred();
  EXPECT_NE(stateOf("W2", "L2", "T1"), BE_STATE_ACTIVE);
  rulestest::g_faded = 1;
  // Two frames are enough: in the first the poll sees the fade and sends the activation, and the
  // second runs it.
  BE_flushDeferred();
  BE_flushDeferred();
  EXPECT_EQ(stateOf("W2", "L2", "T1"), BE_STATE_ACTIVE);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
