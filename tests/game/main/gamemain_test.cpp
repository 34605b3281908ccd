// The game main with every engine step and game hook replaced by a recorder:
// the init stages, the screen phases, the in-game frame, pause and held
// pictures, segment enter and the segment-leave drain over fake locations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/settings.h"
#include "shell/core/memory.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace EMBER_TEST_FILE {

namespace {

// Drives the game main without an engine: steps and hooks put their names into one trace, and the
// tests check its order and counts. The frame-sync recorder also plays the user, setting the
// request that ends a screen or a segment. Unlock, dormant and free messages only enter a queue;
// the flush step applies them to the fake locations, and the iterator then serves the changed
// blocks. All of this state is global, so SetUp clears it before each test and TearDown puts the
// real steps, state and settings back.
std::vector<std::string> g_trace;
void rec(const char* s) { g_trace.push_back(s); }

// What the recorders do on top of recording.
struct Script {
  int32_t frames = 0;             // frame syncs seen
  // Compared with a count that runs on across segments: with 1, the second segment reaches 2 >= 1
  // and also ends after one frame.
  int32_t requestAfter = 1;       // in-game frames before the segment ends
  int32_t inGameFrames = 0;
  int32_t warps = 0;
  // Matched against a counter raised before the compare, so the first warp is 1 and a value of 0
  // never stops the game.
  int32_t stopAtWarp = 2;         // IV_stopRunning on this warp
  int32_t stopInTitle = 0;        // IV_stopRunning in the title shown this time (0: never)
  // Counts frame syncs in screen phase 1. This equals the number of titles shown because each sync
  // there ends the screen.
  int32_t titles = 0;
  int32_t loadedPackets = 0;
  std::vector<std::string> screens;
};
Script g_script;

// Fake locations: blocks the iterator serves and a command queue of 32 that
// drops the rest, run by the flush.
struct FakeLoc {
  LocationBlock block;
  int32_t freeRefusals;  // frees ignored before one takes effect; -1: never
};
// The iterator and findLoc hand out pointers into this vector, so all locations must be added
// before the code under test runs.
std::vector<FakeLoc> g_locs;
// The segment name is copied, as the command runs at a later flush, when the sender's string may
// be gone.
struct Cmd {
  int kind;  // 0 unlock, 1 dormant, 2 free
  std::string segment;
};
std::vector<Cmd> g_queue;
int32_t g_dropped = 0;

// Matches on the last of the four step names alone, so a test must give each location its own
// segment name.
FakeLoc* findLoc(const std::string& segment) {
  for (FakeLoc& l : g_locs)
    if (segment == l.block.stepNames[3]) return &l;
  return nullptr;
}

int queueCmd(int kind, MsgWord* args) {
  // With 32 commands waiting, the 33rd is lost and only counted. Tests check g_dropped to prove
  // that the sender flushed in time.
  if (g_queue.size() >= 32) {
    ++g_dropped;
    return 0;
  }
  // The messages carry three pointers; the third, args[2], is the segment name.
  g_queue.push_back({kind, reinterpret_cast<const char*>(args[2])});
  return 0;
}

void runQueue() {
  rec("flushDeferred");
  std::vector<Cmd> q;
  // The swap empties the queue before anything runs, so each command is applied once.
  q.swap(g_queue);
  for (const Cmd& c : q) {
    FakeLoc* l = findLoc(c.segment);
    if (!l) continue;
    // The three steps depend on order: free works only on a dormant location, and dormant only on
    // an active one. Unlock, dormant and free queued in that order take an active leaf down in a
    // single flush; a free sent before the dormant is lost.
    if (c.kind == 0) l->block.flags &= ~BE_LOC_LOCKED;
    if (c.kind == 1 && l->block.state == BE_STATE_ACTIVE) l->block.state = BE_STATE_DORMANT;
    if (c.kind == 2 && l->block.state == BE_STATE_DORMANT) {
      // With 3 refusals the first three frees count down to 0 and the fourth takes effect. A value
      // of -1 meets neither branch, so the location stays dormant for good.
      if (l->freeRefusals == 0)
        l->block.state = BE_STATE_NOT_LOADED;
      else if (l->freeRefusals > 0)
        --l->freeRefusals;
    }
  }
}

void addLoc(const char* segment, uint32_t state, uint32_t flags, int32_t refusals = 0) {
  FakeLoc l;
  // Zeroing the whole block ends the names with a null and leaves no field undefined.
  std::memset(&l, 0, sizeof l);
  l.block.state = state;
  l.block.flags = flags;
  std::strcpy(l.block.stepNames[0], "Game");
  std::strcpy(l.block.stepNames[1], "Rome");
  std::strcpy(l.block.stepNames[2], "SoR");
  std::strcpy(l.block.stepNames[3], segment);
  l.freeRefusals = refusals;
  g_locs.push_back(l);
}

void installRecorders() {
  // Writes straight into the global step table, so a test can replace single steps after SetUp.
  GameMainSteps& m = IV_mainSteps;
  m.startModules = [] { rec("startModules"); };
  m.shutdownModules = [] { rec("shutdownModules"); };
  m.beginFrame = [] { rec("beginFrame"); };
  m.frameSync = [] {
    rec("frameSync");
    ++g_script.frames;
    GameMainState& s = IV_mainState;
    // The title count goes up only in phase 1, thanks to the short-circuit. On the chosen title
    // the game is stopped and no next screen is requested.
    if (s.screenPhase == 1 && ++g_script.titles == g_script.stopInTitle) {
      IV_stopRunning();  // quit from the title
    } else if (s.screenPhase < 2) {
      s.nextScreenRequested = 1;  // every front-end screen passes at once
    } else if (s.inGameLoop && ++g_script.inGameFrames >= g_script.requestAfter) {
      s.nextScreenRequested = 1;
    }
  };
  m.particleRender = [] { rec("particleRender"); };
  m.runTasks = [] { rec("runTasks"); };
  m.renderContexts = [] { rec("renderContexts"); };
  m.clockUpdate = [] { rec("clockUpdate"); };
  m.stateReset = [] { rec("stateReset"); };
  m.clearDefaultPool = [] { rec("clearDefaultPool"); };
  m.flushDeferred = runQueue;
  // Any kind other than 22 is recorded as 23.
  m.contextCommand = [](int32_t kind, intptr_t) { rec(kind == 22 ? "contextCommand22" : "contextCommand23"); };
  m.setPaused = [](int32_t p) { rec(p ? "setPaused1" : "setPaused0"); };
  m.updateScripts = [] { rec("updateScripts"); };
  m.seUpdate = [] { rec("seUpdate"); };
  m.updateEntityLists = [] { rec("updateEntityLists"); };
  m.fxFeedback = [] { rec("fxFeedback"); };
  m.resetMoveHelp = [] { rec("resetMoveHelp"); };
  // Advances the caller's index and returns 0 past the end. The block is the one in g_locs, not a
  // copy, so state changes made by a flush show up on the next walk.
  m.iterLocBlocks = [](int32_t* index, LocationBlock** block) {
    if (*index < 0 || *index >= static_cast<int32_t>(g_locs.size())) return 0;
    *block = &g_locs[(*index)++].block;
    return 1;
  };
  m.hasLoadedPackets = [] { return static_cast<int>(g_script.loadedPackets); };
  m.freeLoadedPackets = [] { rec("freeLoadedPackets"); };
  m.resetLocStack = [] { rec("resetLocStack"); };
  m.developerHook = [] { rec("developerHook"); };
  m.removePlayers = [] { rec("removePlayers"); };
  m.resetScriptedEvents = [] { rec("resetScriptedEvents"); };
  m.dropLevelInfo = [] { rec("dropLevelInfo"); };
  m.purgeResources = [] { rec("purgeResources"); };
  m.registerFrontEnd = [] { rec("registerFrontEnd"); };
  m.shutdownStages = [] { rec("shutdownStages"); };

  // Zero-initialized, so each hook not assigned below is null.
  GameFrontHooks fr = {};
  fr.GCAM_update = [] { rec("GCAM_update"); };
  fr.GCAM_publishSnapshot = [] { rec("GCAM_publishSnapshot"); };
  fr.HUD_updateHoldTimer = [] { rec("HUD_updateHoldTimer"); };
  fr.UTIL_debugHudToggle = [] { rec("UTIL_debugHudToggle"); };
  fr.UTIL_updatePause = [] { rec("UTIL_updatePause"); };
  fr.UTIL_checkPauseButton = [] { rec("UTIL_checkPauseButton"); };
  fr.UTIL_activePadRumble = [](int32_t, int32_t, float) { rec("rumbleOff"); };
  fr.UTIL_warpToLevel = [](int32_t) {
    rec("warp");
    if (++g_script.warps == g_script.stopAtWarp) IV_stopRunning();
  };
  fr.AUDIO_loadStreamBanks = [] { rec("AUDIO_loadStreamBanks"); };
  GAME_setFrontHooks(&fr);
  GameLevelHooks lv = {};
  lv.IV_checkpointRestore = [] { rec("IV_checkpointRestore"); };
  lv.GAMENT_update = [] { rec("GAMENT_update"); };
  GAME_setLevelHooks(&lv);
  GameEnemyHooks en = {};
  en.ENEMY_frameBegin = [] { rec("ENEMY_frameBegin"); };
  GAME_setEnemyHooks(&en);
  GameUiHooks ui = {};
  ui.UI_gotoScreen = [](const char* name) -> void* {
    g_script.screens.push_back(name);
    return nullptr;
  };
  GAME_setUiHooks(&ui);
}

int onUnlock(MsgHandle, MsgHandlerHandle, MsgWord* a) { return queueCmd(0, a); }
int onDormant(MsgHandle, MsgHandlerHandle, MsgWord* a) { return queueCmd(1, a); }
int onFree(MsgHandle, MsgHandlerHandle, MsgWord* a) { return queueCmd(2, a); }

// Fixture around the recorders: a test sets the phase and the script, calls one entry point of the
// game main, then reads the trace.
class GameMainTest : public GameUp {
 protected:
  void SetUp() override {
    GameUp::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here.
    if (HasFatalFailure()) return;
    g_trace.clear();
    g_script = Script();
    g_locs.clear();
    g_queue.clear();
    g_dropped = 0;
    // Saved before the reset; TearDown writes it back so that later tests do not see this test's
    // phase or flags.
    saved_ = IV_mainState;
    IV_mainState = GameMainState();
    IV_mainState.running = 1;
    settings_ = IV_settings;
    IV_settings.screenText = -1;
    installRecorders();
    // Three pointers, matching queueCmd, which reads the third.
    const MsgSignature names = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0);
    for (const char* n : {BE_UNLOCK, BE_LOC_DORMANT, BE_LOC_FREE}) MSG_declare(n, nullptr, names, MSG_IMMEDIATE);
    MSG_addHandler(onUnlock, BE_UNLOCK, 0);
    MSG_addHandler(onDormant, BE_LOC_DORMANT, 0);
    MSG_addHandler(onFree, BE_LOC_FREE, 0);
  }
  void TearDown() override {
    for (const char* n : {BE_UNLOCK, BE_LOC_DORMANT, BE_LOC_FREE}) MSG_undeclare(n);
    IV_resetMainSteps();
    IV_mainState = saved_;
    IV_settings = settings_;
    GameUp::TearDown();
  }

  // Marks every stage as already run, so a test of the main loop does no init work.
  static void markStagesDone() {
    for (int32_t& done : IV_mainState.initStageDone) done = 1;
  }
  static int count(const char* what) {
    int n = 0;
    for (const std::string& s : g_trace) n += s == what;
    return n;
  }
  // The trace from the first `from` on, without the names in `skip`.
  static std::vector<std::string> traceFrom(const char* from) {
    std::vector<std::string> out;
    bool on = false;
    for (const std::string& s : g_trace) {
      // Stays true once the name is met. If the name was never recorded, the result is empty.
      on = on || s == from;
      if (on) out.push_back(s);
    }
    return out;
  }

  GameMainState saved_;
  GameSettings settings_;
};

TEST_F(GameMainTest, StageRunsOnceAndStagesAboveEightDoNothing) {
  IV_initStage(1);
  IV_initStage(1);
  EXPECT_EQ(1, count("AUDIO_loadStreamBanks"));
  EXPECT_EQ(1, IV_mainState.initStageDone[1]);
  // The state is compared as raw bytes, so a change to any field by an out-of-range stage shows.
  const GameMainState before = IV_mainState;
  IV_initStage(9);
  IV_initStage(-1);
  EXPECT_EQ(0, std::memcmp(&before, &IV_mainState, sizeof before));
}

TEST_F(GameMainTest, NextScreenServesThePhaseRows) {
  struct Case {
    int32_t phase, index, advance;
    const char* name;
    int32_t indexAfter;
  };
  // Advance 0 goes to the first row of the phase: 0, 2 or 3. Advance 1 steps on, and null says
  // that the phase has no more screens: from 1 the index goes to 2, the title's row, which phase 0
  // may not serve. At the last row, 3, the index stays.
  const Case cases[] = {
      {0, 0, 0, "LangSelect", 0}, {0, 0, 1, "Logo", 1}, {0, 1, 1, nullptr, 2},
      {1, 0, 0, "Title", 2},      {1, 2, 1, nullptr, 3}, {2, 0, 0, "Hud", 3},
      {2, 3, 1, nullptr, 3},
  };
  for (const Case& c : cases) {
    // Phase and index are set anew for each case, so no case builds on the one before.
    IV_mainState.screenPhase = c.phase;
    IV_mainState.screenIndex = c.index;
    const char* got = IV_nextScreen(c.advance);
    EXPECT_STREQ(c.name, got) << c.phase << " " << c.index << " " << c.advance;
    EXPECT_EQ(c.indexAfter, IV_mainState.screenIndex) << c.phase << " " << c.index << " " << c.advance;
  }
}

// Two play cycles: the start screens once, "Title" before each segment, then
// the shut-down; the stages the start screens already ran are not run again.
TEST_F(GameMainTest, PlayCyclesShowTitleAgainAndNeverTheStartScreens) {
  markStagesDone();
  IV_gameMain();
  const std::vector<std::string> screens = {"LangSelect", "Logo", "Title", "Title", "NULL"};
  EXPECT_EQ(screens, g_script.screens);
  EXPECT_EQ(2, g_script.warps);
  EXPECT_EQ(1, count("startModules"));
  EXPECT_EQ(1, count("stateReset"));  // after the start screens only
  EXPECT_EQ(2, count("resetScriptedEvents"));  // one segment leave per cycle
  EXPECT_EQ(0, count("AUDIO_loadStreamBanks"));
  // The last four entries: the stages are shut down after the final frames, and the modules after
  // the stages.
  const std::vector<std::string> tail(g_trace.end() - 4, g_trace.end());
  const std::vector<std::string> end = {"frameSync", "frameSync", "shutdownStages", "shutdownModules"};
  EXPECT_EQ(end, tail);
  EXPECT_EQ(0, IV_mainState.inGameLoop);
  EXPECT_EQ(0, IV_mainState.levelActive);
}

// Quitting from the title ends the game there: no level is entered (its
// activation would arrive after the leave and stay loaded at shut-down).
TEST_F(GameMainTest, QuittingFromTheTitleEntersNoLevel) {
  markStagesDone();
  // Turns off the stop at the warp, leaving the second title as the only way out.
  g_script.stopAtWarp = 0;
  g_script.stopInTitle = 2;
  IV_gameMain();
  const std::vector<std::string> screens = {"LangSelect", "Logo", "Title", "Title", "NULL"};
  EXPECT_EQ(screens, g_script.screens);
  EXPECT_EQ(1, g_script.warps);
  EXPECT_EQ(1, count("resetScriptedEvents"));  // the first cycle's leave only
  EXPECT_EQ(1, count("shutdownStages"));
}

TEST_F(GameMainTest, InGameFrameRunsItsStepsInOrder) {
  // In phase 2 the frame sync no longer passes screens but counts in-game frames; the default of
  // one frame ends the segment.
  IV_mainState.screenPhase = 2;
  IV_runSegment();
  const std::vector<std::string> expected = {
      "clockUpdate",     "IV_checkpointRestore", "beginFrame",          "flushDeferred",
      "contextCommand22", "resetMoveHelp",       "frameSync",           "updateScripts",
      "seUpdate",        "GAMENT_update",        "ENEMY_frameBegin",    "updateEntityLists",
      "GCAM_update",     "particleRender",       "fxFeedback",          "GCAM_publishSnapshot",
      "runTasks",        "renderContexts",       "HUD_updateHoldTimer", "clockUpdate",
      "UTIL_debugHudToggle", "UTIL_updatePause", "UTIL_checkPauseButton",
  };
  // The whole trace is compared, so an extra step fails as well as a missing or swapped one. No
  // setPaused entry is expected: a frame without a pause change makes no such call.
  EXPECT_EQ(expected, g_trace);
  EXPECT_EQ(0, IV_mainState.inGameLoop);
}

TEST_F(GameMainTest, HeldPictureStopsRenderingButNotTheGame) {
  IV_mainState.screenPhase = 2;
  IV_mainState.pictureHeld = 1;
  g_script.requestAfter = 2;
  IV_runSegment();
  EXPECT_EQ(0, count("beginFrame"));
  EXPECT_EQ(0, count("renderContexts"));
  EXPECT_EQ(0, count("fxFeedback"));
  for (const char* still : {"frameSync", "updateScripts", "seUpdate", "GAMENT_update", "updateEntityLists",
                            "GCAM_update", "runTasks"})
    EXPECT_EQ(2, count(still)) << still;

  // A release clears both flags at the end of that frame; the next renders.
  g_trace.clear();
  // Without this the count would go from 2 to 3, ending the run after one frame, before the frame
  // that renders again.
  g_script.inGameFrames = 0;
  IV_mainState.nextScreenRequested = 0;
  IV_mainState.pictureRelease = 1;
  IV_runSegment();
  EXPECT_EQ(0, IV_mainState.pictureHeld);
  EXPECT_EQ(0, IV_mainState.pictureRelease);
  EXPECT_EQ(1, count("beginFrame"));  // the second frame only
  EXPECT_EQ(1, count("renderContexts"));
}

TEST_F(GameMainTest, PauseStopsScriptedEventsAndPausesOncePerChange) {
  IV_mainState.screenPhase = 2;
  IV_mainState.paused = 1;
  g_script.requestAfter = 3;
  IV_runSegment();
  EXPECT_EQ(1, count("setPaused1"));
  // Two calls over three frames: rumble is switched off at the change, not on every frame.
  EXPECT_EQ(2, count("rumbleOff"));
  EXPECT_EQ(0, count("seUpdate"));
  EXPECT_EQ(3, count("GAMENT_update"));
  EXPECT_EQ(3, count("updateEntityLists"));

  g_trace.clear();
  g_script.inGameFrames = 0;
  IV_mainState.nextScreenRequested = 0;
  // The run above left the game paused, so this is a change again and gives one setPaused0, with
  // rumble left alone.
  IV_mainState.paused = 0;
  IV_runSegment();
  EXPECT_EQ(1, count("setPaused0"));
  EXPECT_EQ(0, count("rumbleOff"));
  EXPECT_EQ(3, count("seUpdate"));
}

TEST_F(GameMainTest, RestoredGameSkipsTheWarp) {
  struct Case {
    int32_t packets;
    int warps;
  };
  // With a loaded packet the warp is skipped, but the phase and the active flag must be set either
  // way.
  for (const Case c : {Case{0, 1}, Case{1, 0}}) {
    g_script.warps = 0;
    g_script.stopAtWarp = 99;
    g_script.loadedPackets = c.packets;
    IV_segmentEnter();
    EXPECT_EQ(c.warps, g_script.warps) << c.packets;
    EXPECT_EQ(2, IV_mainState.screenPhase);
    EXPECT_EQ(1, IV_mainState.levelActive);
  }
}

// Forty loaded leaves, a locked one, a dormant one and one whose free has to
// be sent again: each is taken down with nothing dropped, and the drain ends.
TEST_F(GameMainTest, SegmentLeaveFreesEveryLoadedLeaf) {
  // Each active leaf needs at least a dormant and a free, 80 commands for 40 leaves against 32
  // slots, so the leave must flush while it is still sending.
  for (int i = 0; i < 40; ++i) addLoc(("A" + std::to_string(i)).c_str(), BE_STATE_ACTIVE, BE_LOC_LEAF);
  addLoc("Locked", BE_STATE_ACTIVE, BE_LOC_LEAF | BE_LOC_LOCKED);
  addLoc("Dormant", BE_STATE_DORMANT, BE_LOC_LEAF);
  // The fourth free takes effect, so four passes send and a fifth finds nothing loaded: the five
  // frame syncs expected below.
  addLoc("Stubborn", BE_STATE_DORMANT, BE_LOC_LEAF, 3);
  addLoc("Root", BE_STATE_ACTIVE, BE_LOC_ROOT);  // not a leaf: left alone
  IV_segmentLeave();
  EXPECT_EQ(0, g_dropped);
  for (const FakeLoc& l : g_locs) {
    if (l.block.flags & BE_LOC_ROOT) {
      EXPECT_EQ(static_cast<uint32_t>(BE_STATE_ACTIVE), l.block.state);
    } else {
      EXPECT_EQ(static_cast<uint32_t>(BE_STATE_NOT_LOADED), l.block.state) << l.block.stepNames[3];
    }
  }
  // Index 40 is "Locked", added after the forty. The fake lets a locked location go dormant, so
  // the unlock has to be checked on its own.
  EXPECT_EQ(0u, g_locs[40].block.flags & BE_LOC_LOCKED);
  // Three refusals need three re-sends; the last pass sees nothing loaded.
  EXPECT_EQ(5, count("frameSync"));
  EXPECT_EQ(1, count("contextCommand23"));
  EXPECT_EQ(0, IV_mainState.levelActive);
}

// The queue runs between leaves, never after the last: the last leaf's
// commands wait for the drain, so the players (in the current leaf) are
// removed while it is still active.
TEST_F(GameMainTest, SegmentLeaveRemovesPlayersBeforeTheLastLeafGoes) {
  addLoc("CX00", BE_STATE_ACTIVE, BE_LOC_LEAF);
  addLoc("CX01", BE_STATE_ACTIVE, BE_LOC_LEAF);
  // Static because a lambda without captures can reach it only that way; it is therefore cleared
  // by hand for repeated runs.
  static std::vector<uint32_t> states;
  states.clear();
  IV_mainSteps.removePlayers = [] {
    for (const FakeLoc& l : g_locs) states.push_back(l.block.state);
  };
  IV_segmentLeave();
  // At the time the players are removed, CX00 has gone through a flush and CX01 has not.
  const std::vector<uint32_t> expected = {BE_STATE_NOT_LOADED, BE_STATE_ACTIVE};
  EXPECT_EQ(expected, states);
  EXPECT_EQ(static_cast<uint32_t>(BE_STATE_NOT_LOADED), g_locs[1].block.state);
}

TEST_F(GameMainTest, SegmentLeaveWithNothingLoadedRunsOnePass) {
  IV_segmentLeave();
  EXPECT_EQ(1, count("frameSync"));
  // The list holds no frameSync, so the single pass is over before the scripted events are reset.
  const std::vector<std::string> after = traceFrom("resetScriptedEvents");
  const std::vector<std::string> expected = {"resetScriptedEvents", "dropLevelInfo", "contextCommand23",
                                             "purgeResources"};
  EXPECT_EQ(expected, after);
}

TEST_F(GameMainTest, SegmentLeaveDiesNamingLeavesThatNeverFree) {
  addLoc("CX00", BE_STATE_ACTIVE, BE_LOC_LEAF);
  // CX00 frees normally, so the message should start its list with CX99. The expected path leaves
  // out the first step name, "Game".
  addLoc("CX99", BE_STATE_DORMANT, BE_LOC_LEAF, -1);
  EXPECT_EXIT(IV_segmentLeave(), testing::ExitedWithCode(1),
              "Locations still loaded after 600 passes of segment leave: Rome/SoR/CX99");
}

// Fight messages sent after the pass's drop stay deferred.
TEST_F(GameMainTest, SegmentLeaveKeepsFightMessagesDeferred) {
  // Declared without MSG_IMMEDIATE, so a send waits in the queue until the next delivery.
  MSG_declare("FMESS_DAMAGED", nullptr, MSG_SIGNATURE(MSG_PARAM_INT, 0, 0, 0), 0);
  static int delivered;
  delivered = 0;
  MSG_addHandler([](MsgHandle, MsgHandlerHandle, MsgWord*) {
    ++delivered;
    return 0;
  }, "FMESS_DAMAGED", 0);
  // Delivers first and sends afterwards, so this message is still waiting when the pass ends.
  IV_mainSteps.frameSync = [] {
    msg_deliverQueued();
    MSG_send("FMESS_DAMAGED", 1);
  };
  IV_segmentLeave();
  EXPECT_EQ(0, delivered);  // not delivered at once
  // The check above would also pass with the message still queued; delivering now proves that it
  // is gone.
  msg_deliverQueued();
  EXPECT_EQ(0, delivered);  // and the waiting copy was dropped at the end
  // TearDown undeclares only the three location messages.
  MSG_undeclare("FMESS_DAMAGED");
}

TEST_F(GameMainTest, GameStatePacketKeepsBitZeroOfTheFirstWord) {
  IV_mainState.gameStateBit = 1;
  SavePacketRecord out = {};
  // Fatal checks, since the bytes below can be read only if the write succeeded with a size of 4.
  ASSERT_EQ(1, IV_gameStateWrite(&out));
  ASSERT_EQ(4u, out.size);
  const uint8_t* bytes = static_cast<const uint8_t*>(out.data);
  EXPECT_EQ(1, bytes[0]);
  EXPECT_EQ(0, bytes[1] | bytes[2] | bytes[3]);
  EXPECT_EQ(0, out.valueA | out.valueB);
  // The writer's buffer is the caller's to free.
  MEM_free(out.data);

  struct Case {
    std::vector<uint8_t> data;
    int32_t before, after;
  };
  // Only bit 0 of the first byte decides: 0xfe has all the others set and still reads as 0. The
  // value before is the opposite of the expected one, except for the empty packet, where 1 has to
  // survive.
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 0}, 0, 1},   // longer than 4 bytes: the first 4 count
      {{0xfe, 0xff, 0xff, 0xff, 1}, 1, 0},
      {{1}, 0, 1},                  // shorter: zero-filled
      {{}, 1, 1},                   // empty: nothing changes
  };
  for (const Case& c : cases) {
    IV_mainState.gameStateBit = c.before;
    std::vector<uint8_t> data = c.data;
    SaveRestoreRecord in = {};
    in.data = data.empty() ? nullptr : data.data();
    in.size = static_cast<uint32_t>(data.size());
    // The result is 2 for every size, the empty packet included.
    EXPECT_EQ(2, IV_gameStateRead(&in));
    EXPECT_EQ(c.after, IV_mainState.gameStateBit) << data.size();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
