// The flow's 82 states and the actions they run.
#include "frontend/save/saveflow.h"

#include "game/main/gamestate.h"
#include "level/rules/save.h"
#include "ui/core/uiobject.h"
#include "world/save/save.h"

namespace {

SaveFlowVars& V() { return *saveui_vars(); }
const SaveUiCalls& C() { return saveui_calls(); }
// Returns to its caller after handing over the code, so statements that follow a go still run, as
// in capture. The form "return go(70), 0;" requests state 70 and answers 0.
void go(int32_t next) { saveui_request(next); }

const SaveStatus* status() { return C().getStatus(); }
// With no status record the device counts as absent.
bool present() { return status() && status()->devicePresent; }
// A missing status also answers 0, so 0 alone does not prove a working device. autoSaveSlotKnown,
// scanForLoad and rescanSteps look at present() before they rely on it.
int32_t deviceError() { return status() ? status()->deviceError : 0; }
bool slotsRead() { return status() && status()->slotsUsable; }
bool justInserted() { return status() && status()->changed; }
// A slot without a header reads as flags 0, so the mask tests treat it like a slot that has none
// of their bits set.
uint32_t headerFlags(int32_t slot) {
  const SlotHeader* h = C().getSlotHeader(V().device, slot);
  return h ? h->flags : 0;
}
void titleLayer(int32_t on) { saveui_hooks().titleLayer(on); }
void loadGameState(int32_t state) { saveui_hooks().loadGameSetState(state); }
// The play time comes from the slot's user block, so callers run this after the queue is idle or a
// write has succeeded.
void playTimeAndSuccess() {
  SAVEUI_readPlayTime();
  V().success = 1;
}

// --- Actions ----------------------------------------------------------------------

// A result of 20 (a slot is damaged) reads the three slots' status words; any
// other result clears them.
void slotStatuses(SaveFlowState*, const SaveCommand* c) {
  for (int32_t slot = 0; slot < 3; ++slot) {
    // Zeroed before the read, so a word the call leaves unwritten counts as undamaged in
    // allSlotsOk.
    V().slotStatus[slot] = 0;
    if (c->result == SAVE_ERR_DAMAGED) C().getSlotStatus(slot, &V().slotStatus[slot]);
  }
}

// Checks device 0 whatever V().device holds. States 0, 14, 45, 46 and 47 share it and differ in
// how they go on once the check has ended.
int32_t checkDevice0(SaveFlowState*) {
  saveui_asked(C().requestCheck(0));
  return 0;
}
// Runs per frame and again when the check ends: at 2.9 seconds the state stays, at 3.0 it moves on
// to 12.
int32_t after3s(SaveFlowState*) {
  if (V().seconds >= 3.0f) go(12);
  return 0;
}
void after3sDone(SaveFlowState* s, const SaveCommand*) { after3s(s); }

// The start-up slot test: a damaged slot is reported, a fresh slot is
// formatted, a slot in use asks before it is overwritten.
int32_t startupSlotTest(SaveFlowState*) {
  const int32_t slot = V().slot;
  const bool damaged = SAVEUI_isSlotDamaged(V().device, slot);
  // Readable slots stop here only for damage. When the slots could not be read, an undamaged slot
  // with none of the 0x700 bits goes to 15 for a format; with one of those bits it still gets the
  // overwrite test below.
  if (slotsRead()) {
    if (damaged) return go(70), 0;
  } else if (!damaged && !(headerFlags(slot) & 0x700)) {
    titleLayer(1);
    return go(15), 0;
  }
  // The mark waives the question once and is used up here, so a later test of a slot in use asks
  // again.
  if (V().overwriteMark) {
    V().overwriteMark = 0;
  } else if (SAVEUI_isSlotInUse(V().device, slot)) {
    return go(32), 0;
  }
  // Reached with the question waived or the slot not in use. State 16 clears the slot and, on
  // success, passes to 41 for the new summary.
  titleLayer(1);
  go(16);
  return 0;
}

int32_t loadGameDone(SaveFlowState*) {
  loadGameState(3);
  V().success = 1;
  go(83);
  return 0;
}

// Save activity on; 1 once the queue is idle with a usable device present.
bool deviceBack() {
  C().setUiActive(1);
  return C().isIdle() && present() && deviceError() != 4;
}
// Lets state 11 return to the remembered state without a button press once the device is back.
int32_t awaitDevice(SaveFlowState*) {
  if (deviceBack()) go(84);
  return 0;
}

// Once the queue is idle: the play time, success and the next state.
void idlePlayTimeThen(int32_t next) {
  // Nothing is read before the queue is idle, since the running check may still change the status
  // and the slot data.
  if (!saveui_idleOrGiveUp()) return;
  playTimeAndSuccess();
  go(next);
}
// State 14 holds the format back until its own check of the device has finished.
int32_t checkThenFormat(SaveFlowState*) {
  idlePlayTimeThen(15);
  return 0;
}

int32_t formatAll(SaveFlowState*) {
  saveui_asked(C().requestFormat(V().device, -2));
  return 0;
}
// A completed format goes on to clear the slot in 16. SAVE_ERR_FORMATTED instead goes to 45, which
// checks the device again and returns to the remembered state. Other results are left to the
// result mapping.
void formatDone(SaveFlowState*, const SaveCommand* c) {
  if (c->result == SAVE_OK) go(16);
  else if (c->result == SAVE_ERR_FORMATTED) go(45);
}

// Without a device no command is queued, so the state must leave by itself: it goes to 28, whose
// row leads to 15.
int32_t clearSlotOrMissing(SaveFlowState*) {
  if (!present()) return go(28), 0;
  saveui_asked(C().requestClearSlot(V().device, V().slot));
  return 0;
}
void clearDone(SaveFlowState*, const SaveCommand* c) {
  if (c->result == SAVE_OK) {
    go(41);
  } else if (c->result == 2) {
    // The check is queued before the change to 74, because that state's deviceBack test needs an
    // idle queue and then reads the device status.
    saveui_asked(C().requestCheck(V().device));
    go(74);
  }
}
// Goes on to 52 whatever the result of the clear; 52 in turn leads to the save in 17.
void clearThenSummary(SaveFlowState*, const SaveCommand*) { go(52); }

// Entry function of 17 and 55. It answers 0, which lets the change of state through, and queues
// the check that saveTest waits for on the following frames.
int32_t startSaving(SaveFlowState*) {
  C().setUiActive(0);
  IV_mainState.saveInProgress = 1;
  saveui_asked(C().requestCheck(V().device));
  return 0;
}

// The save test: the overwrite question is asked once for a slot in use,
// unless a mark says it was answered (or a failed write is retried).
int32_t saveTest(SaveFlowState*) {
  if (!saveui_idleOrGiveUp()) return 0;
  // A retry must not ask again. For example, a write fails in 54, retryMark becomes 1 and 38 is
  // shown; its first button enters 55, this line sets the overwrite mark, the next test uses it
  // up, and 54 writes again.
  if (V().retryMark) V().overwriteMark = 1;
  if (V().overwriteMark) {
    V().overwriteMark = 0;
  } else if (SAVEUI_isSlotInUse(V().device, V().slot)) {
    saveui_pauseGame();
    // Set before the question is shown: the first button of 66 enters 17 again, and this mark
    // makes that second pass go straight to 54.
    V().overwriteMark = 1;
    return go(66), 0;
  }
  // Undoes the pause made for the overwrite question or for a failed write, so the game runs again
  // before the write starts.
  saveui_resumeGame();
  go(54);
  return 0;
}

// The load test: an empty slot starts a new game in it; a slot whose write
// never completed is damaged; anything else is loaded.
int32_t loadTest(SaveFlowState*) {
  const SlotHeader* h = C().getSlotHeader(V().device, V().slot);
  if (h && !(h->flags & SAVE_FLAG_PACKETS)) {
    // No load is queued for an empty slot. The device and slot are recorded as the autosave place,
    // and 8 leads on to 47, which reads the play time and closes.
    V().autoDevice = V().device;
    V().autoSlot = V().slot;
    V().autoSaveSlot = 1;
    V().success = 1;
    return go(8), 0;
  }
  // Packets without the complete flag mean an unfinished write, so the load is not attempted. A
  // slot with no header at all passes both tests and is left to the load request to judge.
  if (h && !(h->flags & SAVE_FLAG_COMPLETE)) return go(35), 0;
  saveui_asked(C().requestLoad(V().device, V().slot, 1));
  return 0;
}
// The first button of 33 goes back to the remembered state. Entering 18 made it that state, so the
// load is tried again.
void loadDone(SaveFlowState*, const SaveCommand* c) {
  if (c->result == SAVE_OK) go(47);
  else if (c->result == 2 || c->result == SAVE_ERR_DAMAGED) go(33);
}

int32_t checkForLoadScreen(SaveFlowState*) {
  C().setUiActive(0);
  saveui_asked(C().requestCheck(V().device));
  return 0;
}
// Waits for the check queued on entry, because the device error it tests comes from that check.
// Error 3 goes to the wait in 76; any other outcome leads to the scan in 64.
int32_t loadScreenAfterCheck(SaveFlowState*) {
  if (!saveui_idleOrGiveUp()) return 0;
  if (deviceError() == 3) {
    C().setUiActive(0);
    return go(76), 0;
  }
  loadGameState(1);
  go(64);
  return 0;
}

int32_t clearSlot(SaveFlowState*) {
  saveui_asked(C().requestClearSlot(V().device, V().slot));
  return 0;
}
void clearedForDelete(SaveFlowState*, const SaveCommand* c) {
  if (c->result != SAVE_OK) return;
  V().success = 1;
  // The run's own copy of the slot status is cleared too, so the deleted slot no longer counts as
  // damaged. The range test keeps a slot outside 0 to 2 from writing past the three words.
  if (V().slot >= 0 && V().slot < 3) V().slotStatus[V().slot] = 0;
  go(83);
}

// Waits for an idle queue before it believes that the device is missing, then has the load-game
// screen scan again through 64.
int32_t deviceGone(SaveFlowState*) {
  C().setUiActive(1);
  if (C().isIdle() && !present()) {
    loadGameState(1);
    go(64);
  }
  return 0;
}

// Action 0 is tested first and wins when both actions arrive in one frame.
int32_t menuChoice(SaveFlowState*) {
  if (C().menuInput(0)) go(9);
  else if (C().menuInput(1)) go(72);
  return 0;
}

// Unlike deviceGone, this does not wait for an idle queue. The pause is matched on both ways out
// of 53: saveTest resumes the game before it writes, and capture resumes it when the player goes
// on without a slot.
int32_t deviceLost(SaveFlowState*) {
  C().setUiActive(1);
  if (!present()) {
    saveui_pauseGame();
    go(53);
  }
  return 0;
}

// Going on without a slot counts as success. With autoSaveSlot 0 the run ends in 49, which keeps
// the packets in memory.
int32_t newAutoSaveSlot(SaveFlowState*) {
  V().success = 1;
  V().autoSaveSlot = 0;
  V().wait = 0;
  V().silentRun = 0;
  go(49);
  return 0;
}

// The summary of a new game goes into the slot's user block when the slot is
// damaged or any slot holds packets or a completed write.
int32_t writeSummary(SaveFlowState*) {
  bool write = SAVEUI_isSlotDamaged(V().device, V().slot);
  // Stops at the first slot that qualifies. With three undamaged slots whose flags have no 0x300
  // bits nothing is written, and the state goes to 28 and from there to the format.
  for (int32_t slot = 0; slot < 3 && !write; ++slot) write = (headerFlags(slot) & 0x300) != 0;
  if (!write) return go(28), 0;
  // Static, so the bytes still exist after this function returns, while the queued write may be
  // pending.
  static uint8_t block[IV_SAVE_SUMMARY_SIZE];
  // Cleared before it is fetched, so the block holds a new game's summary and not the slot's
  // previous one.
  IV_saveClearSlotSummary(V().slot);
  const SaveSlotSummary* summary = IV_saveSlotSummary(V().slot);
  if (!summary) return go(28), 0;
  IV_saveSummaryBytes(summary, block);
  saveui_asked(C().requestWriteUserBlock(V().device, V().slot, block));
  return 0;
}
// The title layer and the pause are undone for every result, before the result is looked at, so
// that no way out leaves them on.
void summaryWritten(SaveFlowState*, const SaveCommand* c) {
  titleLayer(0);
  saveui_resumeGame();
  if (c->result == SAVE_OK) {
    playTimeAndSuccess();
    go(83);
  } else if (c->result == 2) {
    saveui_asked(C().requestCheck(V().device));
    go(74);
  }
}
// Unlike summaryWritten this ignores the result: the full save in 17 follows in any case.
void summaryThenSave(SaveFlowState*, const SaveCommand*) {
  V().success = 1;
  go(17);
}

int32_t rescanForced(SaveFlowState*) {
  saveui_asked(C().requestRescan(V().device, 1));
  return 0;
}
bool allSlotsOk() { return V().slotStatus[0] == 0 && V().slotStatus[1] == 0 && V().slotStatus[2] == 0; }
int32_t scanEnd(SaveFlowState*) {
  if (!saveui_idleOrGiveUp()) return 0;
  // The statuses were filled by slotStatuses when the rescan ended, so this must come after the
  // idle test.
  V().success = present() && allSlotsOk();
  go(83);
  return 0;
}
// Ends the check after a format by returning to the remembered state, for example 16 when the
// clear asked for it.
int32_t idleBack(SaveFlowState*) {
  if (saveui_idleOrGiveUp()) go(84);
  return 0;
}
int32_t idlePlayTimeEnd(SaveFlowState*) {
  idlePlayTimeThen(83);
  return 0;
}

// The capture of a checkpoint: the packets kept in memory, no slot written.
int32_t capture(SaveFlowState*) {
  V().autoSaveSlot = 0;
  if (V().icon) UI_hideObject(V().icon);
  C().capture();
  // The lines after this still run before the state ends. They also release the game that a
  // question or a failed write may have paused.
  go(83);
  V().wait = 1;
  V().silentRun = 0;
  saveui_resumeGame();
  return 0;
}

int32_t autoSaveCheck(SaveFlowState*) {
  saveui_asked(C().requestCheck(V().device));
  V().silentRun = 0;
  V().wait = 0;
  return 0;
}
// All three conditions are needed for a real save in 17. If one fails, the run falls back to the
// capture in memory, so the progress is kept without a slot.
int32_t autoSaveSlotKnown(SaveFlowState*) {
  if (!saveui_idleOrGiveUp()) return 0;
  if (present() && deviceError() == 0 && slotsRead()) {
    V().autoSaveSlot = 1;
    go(17);
  } else {
    go(49);
  }
  return 0;
}

int32_t startWrite(SaveFlowState*) {
  // The retry mark has done its work in saveTest by now. Clearing it here means that a new failure
  // must set it again.
  V().retryMark = 0;
  saveui_asked(C().requestSave(V().device, V().slot, 1, 0));
  return 0;
}
// A write that did not complete is offered again, with the game held.
void writeResult(SaveFlowState*, const SaveCommand* c) {
  // Result 2 is a failure. So is SAVE_OK when the header is missing or lacks the complete flag,
  // since loadTest would refuse such a slot.
  bool failed = c->result == 2;
  if (c->result == SAVE_OK) {
    const SlotHeader* h = C().getSlotHeader(V().device, V().slot);
    failed = !h || !(h->flags & SAVE_FLAG_COMPLETE);
    if (!failed) {
      SAVEUI_readPlayTime();
      C().setUiActive(1);
      V().success = 1;
      go(83);
      return;
    }
  }
  if (!failed) return;
  // The game is held while 38 asks. Its first button tries again through 55 and its second goes to
  // 49, and both paths resume the game.
  saveui_pauseGame();
  V().retryMark = 1;
  go(38);
}

// Resumes the game at once, so the check runs during play. saveTest pauses it again if it has to
// ask about overwriting.
int32_t checkpointCheck(SaveFlowState*) {
  C().setUiActive(0);
  saveui_asked(C().requestCheck(V().device));
  V().wait = 0;
  V().silentRun = 0;
  V().autoSaveSlot = 1;
  saveui_resumeGame();
  return 0;
}

int32_t formatForSave(SaveFlowState*) {
  titleLayer(1);
  saveui_asked(C().requestFormat(V().device, -2));
  return 0;
}
// After a format the old play time no longer applies, so it is set to 0 before the result is
// tested. Result 2 pauses the game and asks in 53; a good format goes on to the save in 17.
void formatResult(SaveFlowState*, const SaveCommand* c) {
  titleLayer(0);
  V().playTime = 0;
  V().autoSaveSlot = 1;
  V().wait = 0;
  V().silentRun = 0;
  if (c->result == 2) {
    saveui_pauseGame();
    go(53);
    return;
  }
  saveui_resumeGame();
  if (c->result == SAVE_OK || c->result == SAVE_ERR_FORMATTED) go(17);
}

int32_t rescan(SaveFlowState* s) {
  V().wait = 0;
  saveui_pauseGame();
  C().setUiActive(0);
  saveui_asked(C().requestRescan(V().device, 0));
  // The rows are kept between runs, so without this reset a second visit would begin at the step
  // where the last one stopped.
  s->counter = 0;
  return 0;
}
// A small sequence driven by the counter. The idle test at the top makes each step wait until the
// rescan queued before it has finished.
int32_t rescanSteps(SaveFlowState* s) {
  if (!saveui_idleOrGiveUp()) return 0;
  switch (s->counter) {
    case 0:
      C().setUiActive(0);
      // Step 0 looks at the first rescan. A missing or newly changed device goes to the question
      // in 56; a steady one is scanned once more.
      if (present() && !justInserted()) {
        titleLayer(1);
        s->counter = 1;
      } else {
        go(56);
      }
      break;
    case 1:
      // The counter moves on in the same frame as the request, so the second rescan is queued
      // once.
      saveui_asked(C().requestRescan(V().device, 0));
      s->counter = 2;
      break;
    default:
      // A device that is present, without error and with unreadable slots needs a format and goes
      // to 60. With an error or readable slots it goes to 57, and with no device the player is
      // asked in 53.
      if (!present() || deviceError() || slotsRead()) {
        titleLayer(0);
        if (present()) {
          go(57);
        } else {
          saveui_pauseGame();
          go(53);
        }
      } else {
        go(60);
      }
      break;
  }
  return 0;
}
// The statuses are stored for any result; result 2 then leaves the steps for the message in 81.
void rescanDone(SaveFlowState* s, const SaveCommand* c) {
  slotStatuses(s, c);
  if (c->result == 2) go(81);
}

int32_t scanForLoad(SaveFlowState*) {
  if (!saveui_idleOrGiveUp()) return 0;
  V().device = 0;
  saveui_hooks().loadGameSetDevice(0);
  // A present device with error 4 is not a failed scan: 65 offers another scan through 64 or going
  // on through 9.
  if (present() && deviceError() == 4) {
    V().success = 1;
    return go(65), 0;
  }
  V().success = present() && allSlotsOk();
  go(83);
  return 0;
}

int32_t close(SaveFlowState*) {
  go(83);
  return 0;
}

// Used by 74 and 79: when the device returns while the message is up, the load-game screen scans
// again without a button press.
int32_t deviceBackToScan(SaveFlowState*) {
  if (deviceBack()) {
    loadGameState(1);
    go(64);
  }
  return 0;
}

int32_t rescanForLoadScreen(SaveFlowState*) {
  loadGameState(1);
  go(64);
  return 0;
}

int32_t waitForDevice(SaveFlowState*) {
  C().setUiActive(0);
  V().wait = 0;
  return 0;
}
int32_t waitForDeviceStep(SaveFlowState*) {
  C().setUiActive(1);
  // The idle call stands first so that its frame limit is counted even while a device is present.
  if (saveui_idleOrGiveUp() && !present()) go(77);
  return 0;
}
void waitForDeviceDone(SaveFlowState*, const SaveCommand* c) {
  // Result 2 reports through 77, SAVE_OK and 10 go on to the format in 15, and anything else
  // closes the flow.
  if (c->result == 2) go(77);
  else if (c->result == SAVE_OK || c->result == 10) go(15);
  else go(83);
}

// Second way out of 67: the load-game screen gets state 9 before the flow closes.
int32_t leaveToLoadScreen(SaveFlowState*) {
  V().wait = 0;
  loadGameState(9);
  go(83);
  return 0;
}

// Clears up after a run that may have left the title layer on or the game paused.
int32_t resumeAndClose(SaveFlowState*) {
  V().wait = 0;
  titleLayer(0);
  saveui_resumeGame();
  go(83);
  return 0;
}

constexpr int32_t F = SAVEUI_TEXT_FORMAT;
constexpr int32_t K = SAVEUI_TEXT_KEEP;
constexpr int32_t N = SAVEUI_NEXT_NONE;

// id, silent, remember, text, format, argument kind, type, first, second,
// entry, first frame, per frame, done, button texts, counter.
SaveFlowState g_table[SAVEUI_STATE_COUNT] = {
    {0, 0, 0, 70, nullptr, 2, 2, 0, 0, nullptr, checkDevice0, after3s, after3sDone, 0, 0, 0},
    {1, 0, 0, F, nullptr, 0, 10, 0, 0, nullptr, startupSlotTest, nullptr, nullptr, 0, 0, 0},
    {2, 0, 0, 799, nullptr, 5, 1, 18, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {3, 0, 0, F, nullptr, 0, 10, 17, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {4, 0, 0, 242, nullptr, 2, 1, 9, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {5, 0, 0, 82, nullptr, 2, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {6, 0, 0, F, nullptr, 0, 7, 44, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {7, 0, 0, 763, nullptr, 3, 1, 20, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {8, 0, 0, 177, nullptr, 0, 2, 47, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {9, 0, 0, F, nullptr, 0, 2, 0, 0, nullptr, loadGameDone, nullptr, nullptr, 0, 0, 0},
    {10, 0, 0, 797, nullptr, 1, 12, 84, 13, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {11, 0, 0, 780, nullptr, 1, 11, 13, 84, nullptr, nullptr, awaitDevice, nullptr, 404, 405, 0},
    {12, 0, 0, 457, nullptr, 0, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {13, 0, 0, 457, nullptr, 0, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {14, 1, 0, 769, nullptr, 0, 2, 0, 0, nullptr, checkDevice0, checkThenFormat, nullptr, 0, 0, 0},
    {15, 1, 0, 769, nullptr, 0, 2, 0, 0, nullptr, formatAll, nullptr, formatDone, 0, 0, 0},
    {16, 1, 1, 769, nullptr, 0, 2, 0, 0, nullptr, clearSlotOrMissing, nullptr, clearDone, 0, 0, 0},
    {17, 1, 1, 768, nullptr, 0, 6, 0, 0, startSaving, nullptr, saveTest, slotStatuses, 0, 0, 0},
    {18, 1, 1, 177, nullptr, 0, 2, 0, 0, nullptr, loadTest, nullptr, loadDone, 0, 0, 0},
    {19, 0, 0, 74, nullptr, 2, 2, 0, 0, checkForLoadScreen, nullptr, loadScreenAfterCheck, nullptr, 0, 0, 0},
    {20, 0, 0, 764, nullptr, 3, 2, 0, 0, nullptr, clearSlot, nullptr, clearedForDelete, 0, 0, 0},
    {21, 0, 0, 461, nullptr, 2, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {22, 0, 0, 458, nullptr, 2, 8, 43, 83, nullptr, nullptr, deviceGone, nullptr, 0, 0, 0},
    {23, 0, 0, 461, nullptr, 2, 1, 84, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {24, 0, 0, F, "File Not Found", 0, 0, 15, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {25, 0, 0, 459, nullptr, 2, 9, 0, 0, nullptr, nullptr, menuChoice, nullptr, 0, 0, 0},
    {26, 0, 0, F, "File Overflowed - cant save", 0, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {27, 0, 0, F, "Save Incomplete", 0, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {28, 0, 0, F, nullptr, 0, 10, 15, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {29, 0, 0, F, nullptr, 0, 10, 15, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {30, 0, 0, F, "Dir not created. Retry?", 0, 1, 15, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {31, 0, 0, F, "File not created. Retry?", 0, 1, 15, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {32, 0, 0, 798, nullptr, 0, 1, 40, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {33, 0, 0, 85, nullptr, 2, 1, 84, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {34, 0, 0, F, "File access error.  Retry?", 0, 1, 84, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {35, 0, 0, 71, nullptr, 2, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {36, 0, 0, 562, nullptr, 0, 8, 17, 49, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {37, 0, 0, 776, nullptr, 2, 1, 17, 49, nullptr, nullptr, deviceLost, nullptr, 0, 0, 0},
    {38, 0, 0, 784, nullptr, 2, 12, 55, 49, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {39, 0, 0, F, nullptr, 0, 2, 0, 0, nullptr, newAutoSaveSlot, nullptr, nullptr, 0, 0, 0},
    {40, 0, 0, 769, nullptr, 0, 2, 0, 0, nullptr, clearSlotOrMissing, nullptr, clearDone, 0, 0, 0},
    {41, 0, 0, K, nullptr, 2, 2, 0, 0, nullptr, writeSummary, nullptr, summaryWritten, 0, 0, 0},
    {42, 0, 0, F, nullptr, 0, 10, 17, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {43, 0, 0, 73, nullptr, 2, 1, 19, 83, nullptr, nullptr, deviceGone, nullptr, 0, 0, 0},
    {44, 1, 0, 70, nullptr, 2, 2, 0, 0, nullptr, rescanForced, scanEnd, slotStatuses, 0, 0, 0},
    {45, 1, 0, K, nullptr, 2, 2, 0, 0, nullptr, checkDevice0, idleBack, slotStatuses, 0, 0, 0},
    {46, 1, 0, K, nullptr, 0, 2, 0, 0, nullptr, checkDevice0, idlePlayTimeEnd, slotStatuses, 0, 0, 0},
    {47, 1, 0, K, nullptr, 0, 2, 0, 0, nullptr, checkDevice0, idlePlayTimeEnd, nullptr, 0, 0, 0},
    {48, 0, 0, F, nullptr, 0, 5, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {49, 0, 0, 768, nullptr, 0, 6, 83, 0, nullptr, capture, nullptr, nullptr, 0, 0, 0},
    {50, 0, 0, F, nullptr, 0, 10, N, N, nullptr, autoSaveCheck, autoSaveSlotKnown, slotStatuses, 0, 0, 0},
    {51, 0, 0, 769, nullptr, 0, 2, 0, 0, nullptr, clearSlotOrMissing, nullptr, clearThenSummary, 0, 0, 0},
    {52, 0, 0, F, nullptr, 2, 2, 0, 0, nullptr, writeSummary, nullptr, summaryThenSave, 0, 0, 0},
    {53, 0, 0, 242, nullptr, 2, 12, 55, 39, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {54, 1, 1, F, nullptr, 0, 10, N, N, startWrite, nullptr, nullptr, writeResult, 0, 0, 0},
    {55, 1, 1, 70, nullptr, 2, 2, N, N, startSaving, nullptr, saveTest, slotStatuses, 0, 0, 0},
    {56, 0, 0, 775, nullptr, 2, 1, 57, 49, nullptr, nullptr, deviceLost, nullptr, 0, 0, 0},
    {57, 1, 1, F, nullptr, 0, 4, 0, 0, checkpointCheck, nullptr, saveTest, slotStatuses, 0, 0, 0},
    {58, 0, 0, 459, nullptr, 10, 12, 55, 39, nullptr, nullptr, deviceLost, nullptr, 0, 0, 0},
    {59, 0, 0, 777, nullptr, 2, 1, 60, 39, nullptr, nullptr, deviceLost, nullptr, 0, 0, 0},
    {60, 1, 0, 769, nullptr, 0, 2, 0, 0, nullptr, formatForSave, nullptr, formatResult, 0, 0, 0},
    {61, 0, 0, 458, nullptr, 2, 8, 63, 56, nullptr, nullptr, deviceLost, nullptr, 0, 0, 0},
    {62, 1, 0, 74, nullptr, 2, 2, N, N, rescan, nullptr, rescanSteps, rescanDone, 0, 0, 0},
    {63, 0, 0, 73, nullptr, 2, 1, 62, 39, nullptr, nullptr, deviceLost, nullptr, 0, 0, 0},
    {64, 1, 0, 70, nullptr, 2, 2, 0, 0, nullptr, rescanForced, scanForLoad, slotStatuses, 0, 0, 0},
    {65, 0, 0, 242, nullptr, 2, 12, 64, 9, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {66, 0, 0, 562, nullptr, 0, 8, 17, 49, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {67, 0, 0, 797, nullptr, 1, 11, 9, 78, nullptr, nullptr, deviceGone, nullptr, 404, 545, 0},
    {68, 0, 0, 461, nullptr, 2, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {69, 0, 0, 570, nullptr, 4, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {70, 0, 0, 79, nullptr, 0, 1, 40, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {71, 0, 0, 777, nullptr, 2, 1, 15, 83, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {72, 0, 0, 781, nullptr, 0, 11, 73, 83, nullptr, nullptr, nullptr, nullptr, 404, 405, 0},
    {73, 0, 0, F, nullptr, 0, 10, 0, 0, nullptr, nullptr, close, nullptr, 0, 0, 0},
    {74, 0, 0, 784, nullptr, 0, 11, 9, 75, nullptr, nullptr, deviceBackToScan, nullptr, 404, 405, 0},
    {75, 0, 0, F, nullptr, 0, 10, 0, 0, nullptr, nullptr, rescanForLoadScreen, nullptr, 0, 0, 0},
    {76, 0, 0, 74, nullptr, 2, 2, N, N, waitForDevice, nullptr, waitForDeviceStep, waitForDeviceDone, 0, 0, 0},
    {77, 0, 0, 77, nullptr, 0, 0, 83, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
    {78, 1, 0, 70, nullptr, 2, 2, 0, 0, nullptr, nullptr, leaveToLoadScreen, nullptr, 0, 0, 0},
    {79, 0, 0, 242, nullptr, 2, 1, 9, 83, nullptr, nullptr, deviceBackToScan, nullptr, 0, 0, 0},
    {80, 1, 0, 70, nullptr, 2, 2, 0, 0, nullptr, nullptr, resumeAndClose, nullptr, 0, 0, 0},
    {81, 0, 0, 77, nullptr, 2, 12, 55, 49, nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
};

}  // namespace

// The rows stand in id order, so a state's id is also its index. The table is writable because
// rescan and rescanSteps keep their step in the row's counter.
SaveFlowState* saveui_table() { return g_table; }
