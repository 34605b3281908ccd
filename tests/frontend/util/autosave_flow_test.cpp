// The autosave through the real save flow over the flow's fake save system:
// a healthy autosave runs silently to its end and the autosave step leaves.
// The manual clock moves 50 ms a frame, so the flow's timed waits pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/save/saveflow_fixture.h"
#include "frontend/util/autosave.h"
#include "frontend/util/util.h"
#include "game/main/gamestate.h"
#include "platform/clock.h"

namespace EMBER_TEST_FILE {

namespace {

// The moments taken: the frame each measure was asked at.
std::vector<int> g_measuredAt;
int g_frameNow = 0;
int measureNothing() {
  g_measuredAt.push_back(g_frameNow);
  return 0;
}
int g_released = 0;  // measures let go
void releaseMeasure() { ++g_released; }
bool g_loading = false;
bool g_dead = false;
int32_t loadUnderWay() { return g_loading ? 1 : 0; }
int32_t playerDead() { return g_dead ? 1 : 0; }
// The fake system's queue served as the save system's own update does.
int serveFakeQueue() {
  flowtest::finishQueued();
  return 0;
}


class UtilAutoSaveFlow : public SaveFlow {
 protected:
  void SetUp() override {
    SaveFlow::SetUp();
    if (HasFatalFailure()) return;
    UTIL_setOps(nullptr);
    UtilOps ops = util_ops();
    ops.measurePackets = measureNothing;  // no save system here
    ops.serveSaveQueue = serveFakeQueue;
    ops.releaseMeasure = releaseMeasure;
    ops.loadUnderWay = loadUnderWay;
    ops.playerDead = playerDead;
    UTIL_setOps(&ops);
    UTIL_init();
    g_measuredAt.clear();
    g_released = 0;
    g_frameNow = 0;
    g_loading = false;
    g_dead = false;
    IV_mainState.frozen = 0;
  }
  void TearDown() override {
    UTIL_shutdown();
    UTIL_setOps(nullptr);
    SaveFlow::TearDown();
  }
  // One game frame: the frame sync (the autosave step runs the flow), then
  // the fake system's queued commands finish.
  void gameFrame() {
    ++g_frameNow;
    PF_clockAdvance(50);
    SYS_frameSync();
    finishQueued();
  }
  // Game frames until no autosave runs (at most 2000).
  void untilSaved() {
    for (int frames = 0; UTIL_isAutoSaving() && frames < 2000; ++frames) gameFrame();
  }
};

TEST_F(UtilAutoSaveFlow, HealthyAutoSaveRunsSilentlyAndTheStepLeaves) {
  fake_.headers[0].flags = 0x300;
  SAVEUI_setOperation(0, 0);
  IV_mainState.frozen = 0;
  UTIL_autoSave(0);
  EXPECT_EQ(IV_mainState.saveInProgress, 1);
  int frames = 0;
  while (UTIL_isAutoSaving() && frames < 200) {
    gameFrame();
    EXPECT_EQ(IV_mainState.frozen, 0);
    ++frames;
  }
  EXPECT_EQ(UTIL_isAutoSaving(), 0);
  EXPECT_EQ(countLog("save 0 0 1 0"), 1u);
  EXPECT_EQ(countLog("show"), 0u);
  EXPECT_EQ(IV_mainState.saveInProgress, 0);
  EXPECT_EQ(SAVEUI_succeeded(), 1);
}

// An orderly end a few frames into the autosave, its message still within
// its least showing time and the slot not yet written: finishing it writes
// the slot at once, without another frame, and the step leaves.
TEST_F(UtilAutoSaveFlow, FinishingAnAutoSaveAtTheEndWritesTheSlotAtOnce) {
  fake_.headers[0].flags = 0x300;
  SAVEUI_setOperation(0, 0);
  UTIL_autoSave(0);
  for (int i = 0; i < 5; ++i) gameFrame();
  ASSERT_EQ(UTIL_isAutoSaving(), 1);
  ASSERT_EQ(countLog("save "), 0u);
  UTIL_finishAutoSave();
  EXPECT_EQ(UTIL_isAutoSaving(), 0);
  EXPECT_EQ(countLog("save 0 0 1 0"), 1u);
  EXPECT_EQ(IV_mainState.saveInProgress, 0);
  EXPECT_EQ(SAVEUI_succeeded(), 1);
  UTIL_finishAutoSave();  // nothing runs: nothing more is written
  EXPECT_EQ(countLog("save "), 1u);
}

// A save queue that never empties: finishing gives up after its bound of
// steps instead of holding the end for ever.
TEST_F(UtilAutoSaveFlow, FinishingAnAutoSaveWhoseQueueNeverEmptiesEnds) {
  fake_.headers[0].flags = 0x300;
  SAVEUI_setOperation(0, 0);
  UTIL_autoSave(0);
  fake_.stuck = true;
  UTIL_finishAutoSave();
  EXPECT_EQ(countLog("save "), 0u);
  fake_.stuck = false;
  SAVEUI_setState(SAVEUI_NO_STATE);
}

// Autosaves asked for while one runs: each is made once the running one
// ends, of the game of then (measured when it begins), and a burst of them
// comes to one more write, not one per request. Once the last has ended the
// moment measured is let go, so that a later save never writes it should
// the flow have ended without a write.
TEST_F(UtilAutoSaveFlow, AnAutosaveAskedWhileOneRunsIsMadeWhenItEnds) {
  const struct {
    const char* what;
    int requests;  // asked for a frame apart while the first runs
    size_t writes;
  } cases[] = {{"none", 0, 1}, {"one", 1, 2}, {"a burst", 30, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.log.clear();
    g_measuredAt.clear();
    g_released = 0;
    fake_.headers[0].flags = 0x300;
    SAVEUI_setOperation(0, 0);
    UTIL_autoSave(0);
    const int firstAt = g_frameNow;
    for (int i = 0; i < c.requests; ++i) {
      gameFrame();
      UTIL_autoSave(0);
    }
    ASSERT_EQ(UTIL_isAutoSaving(), 1);
    ASSERT_EQ(countLog("save "), 0u) << "the first still runs";
    int frames = 0;
    while (UTIL_isAutoSaving() && frames < 2000) {
      gameFrame();
      ++frames;
      if (UTIL_isAutoSaving()) {
        EXPECT_EQ(g_released, 0) << "let go while it runs";
      }
    }
    EXPECT_EQ(UTIL_isAutoSaving(), 0);
    EXPECT_EQ(g_released, 1);
    EXPECT_EQ(countLog("save 0 0 1 0"), c.writes);
    ASSERT_EQ(g_measuredAt.size(), c.writes);
    EXPECT_EQ(g_measuredAt[0], firstAt);
    // The one more is measured after the last request, once the first wrote.
    if (c.writes > 1) {
      EXPECT_GT(g_measuredAt[1], firstAt + c.requests);
    }
    EXPECT_EQ(IV_mainState.saveInProgress, 0);
  }
}

// An autosave that holds the game still freezes it while it runs; it ends,
// the slot is written and play goes on. A game frozen before it asked (by
// another screen) stays as it was.
TEST_F(UtilAutoSaveFlow, AnAutosaveThatHoldsTheGameEndsAndLetsItGo) {
  const struct {
    const char* what;
    int32_t frozenBefore;
    int32_t pauses[2];  // the first request's pause, and one asked while it runs (-1: none)
    int32_t frozenAfter;
  } cases[] = {
      {"held", 0, {1, -1}, 0},
      {"held by the one asked meanwhile", 0, {0, 1}, 0},
      {"frozen before", 1, {1, -1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.log.clear();
    fake_.headers[0].flags = 0x300;
    SAVEUI_setOperation(0, 0);
    IV_mainState.frozen = c.frozenBefore;
    UTIL_autoSave(c.pauses[0]);
    if (c.pauses[1] >= 0) {
      gameFrame();
      UTIL_autoSave(c.pauses[1]);
    }
    EXPECT_EQ(IV_mainState.frozen, 1) << "frozen while it runs";
    untilSaved();
    EXPECT_EQ(UTIL_isAutoSaving(), 0);
    EXPECT_GE(countLog("save 0 0 1 0"), 1u);
    EXPECT_EQ(IV_mainState.frozen, c.frozenAfter);
    IV_mainState.frozen = 0;
  }
}

// The autosave of a dead player is named and not made; one asked while a
// load is asked for or under way waits for its end and is made then, past
// the skip the load asks for, unless the player still lies dead.
TEST_F(UtilAutoSaveFlow, AnAutosaveWaitsForALoadAndIsRefusedOnlyToADeadPlayer) {
  const struct {
    const char* what;
    bool loading;
    bool deadAtRequest;
    bool deadAfterLoad;
    size_t writes;
    const char* says;
  } cases[] = {
      {"alive", false, false, false, 1, nullptr},
      {"dead", false, true, true, 0, "SE ERROR: the player is dead: no autosave is made"},
      {"dead, reloaded", true, true, false, 1, nullptr},
      {"alive, a load under way", true, false, false, 1, nullptr},
      {"dead, the load leaves it dead", true, true, true, 0,
       "SE ERROR: the player is still dead after the load: no autosave is made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.log.clear();
    fake_.headers[0].flags = 0x300;
    SAVEUI_setOperation(0, 0);
    g_loading = c.loading;
    g_dead = c.deadAtRequest;
    testing::internal::CaptureStderr();
    UTIL_autoSave(0);
    if (c.loading) UTIL_autoSave(0);  // asked twice while it waits: still one autosave
    if (c.loading) {
      for (int i = 0; i < 5; ++i) gameFrame();
      EXPECT_EQ(UTIL_isAutoSaving(), 0) << "nothing measured while the load runs";
      // The load's own end asks that the next autosave be skipped.
      UTIL_hideAutoSaveIcon();
      g_dead = c.deadAfterLoad;
      g_loading = false;
    }
    gameFrame();
    untilSaved();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countLog("save 0 0 1 0"), c.writes);
    if (c.says) {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
      EXPECT_EQ(said.find(c.says), said.rfind(c.says)) << "said once: " << said;
    } else {
      EXPECT_EQ(said.find("SE ERROR"), std::string::npos) << said;
    }
    g_dead = false;
    UTIL_autoSave(0);  // the skip asked for by the load is still there
    if (c.loading) {
      EXPECT_EQ(UTIL_isAutoSaving(), 0);
    }
    SAVEUI_setState(SAVEUI_NO_STATE);
    UTIL_finishAutoSave();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
