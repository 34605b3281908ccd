// The autosave through the real save flow over the flow's fake save system:
// a healthy autosave runs silently to its end and the autosave step leaves.
// The manual clock moves 50 ms a frame, so the flow's timed waits pass.
#include <gtest/gtest.h>

#include "frontend/save/saveflow_fixture.h"
#include "frontend/util/autosave.h"
#include "frontend/util/util.h"
#include "platform/clock.h"

namespace EMBER_TEST_FILE {

namespace {

int measureNothing() { return 0; }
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
    UTIL_setOps(&ops);
    UTIL_init();
  }
  void TearDown() override {
    UTIL_shutdown();
    UTIL_setOps(nullptr);
    SaveFlow::TearDown();
  }
  // One game frame: the frame sync (the autosave step runs the flow), then
  // the fake system's queued commands finish.
  void gameFrame() {
    PF_clockAdvance(50);
    SYS_frameSync();
    finishQueued();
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

}  // namespace

}  // namespace EMBER_TEST_FILE
