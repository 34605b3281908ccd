// The save flow's machinery on a fake save system: the three-second message
// time, kept texts, the back code, the swapped buttons, silent autosaves and
// the game's pause, the result mapping, the load test, the autosave-slot
// flag and its scripted-event command, and a save queue that never ends.
#include <gtest/gtest.h>

#include "frontend/save/saveflow_fixture.h"
#include "game/main/options.h"
#include "packet_writer.h"
#include "ui/core/uiobject.h"
#include "script/se/command.h"
#include "script/se/system.h"

namespace EMBER_TEST_FILE {

namespace {

// A request the save system refuses (its queue full) queues no command, so
// none ends for it: each state that asks for one goes on as at a file access
// error, which says the save failed and offers it again, instead of
// waiting for ever.
TEST_F(SaveFlow, ARefusedRequestIsAFailureNotAWait) {
  const struct {
    int32_t state;
    const char* request;
  } cases[] = {
      {15, "refused format"}, {16, "refused clear"},  {18, "refused load"},
      {41, "refused user"},   {54, "refused save"},   {64, "refused rescan"},
  };
  fake_.headers[0].flags = SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    fake_.log.clear();
    fake_.refuse = true;
    SAVEUI_setOperation(0, 0);
    SAVEUI_setState(c.state);
    for (int i = 0; i < 30 && SAVEUI_getState() == c.state; ++i) frame();
    EXPECT_EQ(countLog(c.request), 1u);
    EXPECT_EQ(SAVEUI_getState(), SAVEUI_mapResult(SAVE_ERR_OPEN)) << "the file access error";
    fake_.refuse = false;
    SAVEUI_setState(SAVEUI_NO_STATE);
  }
}

TEST_F(SaveFlow, AMessageStaysThreeSecondsUnlessAButtonAnswersIt) {
  // State 8 asks for state 47 on its first frame; the wait flag holds it.
  ASSERT_EQ(SAVEUI_setState(8), 0);
  EXPECT_EQ(framesInState(), 24);
  EXPECT_EQ(SAVEUI_getState(), 47);

  // State 12 waits for its button; the answer ends the flow at once.
  SAVEUI_setState(12);
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(frame(), 1);
  SAVEUI_answer(1);
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(SAVEUI_getState(), SAVEUI_NO_STATE);
  EXPECT_EQ(fake_.log.back(), "active 1");
}

TEST_F(SaveFlow, AKeptTextKeepsTheOverlayTheTextAndTheTimer) {
  fake_.headers[0].flags = 0x300;
  SAVEUI_setOperation(0, 0);
  SAVEUI_setState(40);
  EXPECT_EQ(SAVEUI_getText(), std::u16string(u"s769"));
  EXPECT_EQ(framesInState(), 24);  // the clear finished at once; the message held
  ASSERT_EQ(SAVEUI_getState(), 41);
  EXPECT_EQ(SAVEUI_getText(), std::u16string(u"s769"));
  // The timer ran on: the summary written after the first frame ends the flow
  // on the second, without a new wait.
  EXPECT_EQ(framesInState(), 2);
  EXPECT_EQ(SAVEUI_getState(), SAVEUI_NO_STATE);
  EXPECT_EQ(countLog("show noinput"), 1u);
  EXPECT_EQ(countLog("user 0 0"), 1u);
  EXPECT_EQ(SAVEUI_succeeded(), 1);
}

TEST_F(SaveFlow, TheBackCodeReturnsToTheRememberedStateOrTheStartTarget) {
  struct Row {
    const char* what;
    int32_t first;     // a state entered first (-1: the scan's start)
    int32_t expected;  // where state 34's first button leads
  } const rows[] = {{"start target", -1, 64}, {"remembered load", 18, 18}, {"remembered save", 17, 17}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    SAVEUI_setState(SAVEUI_NO_STATE);
    if (r.first < 0) SAVEUI_startScan(0);
    else SAVEUI_setState(r.first);
    SAVEUI_setState(34);
    SAVEUI_answer(1);
    frame();
    EXPECT_EQ(SAVEUI_getState(), r.expected);
  }
}

TEST_F(SaveFlow, TypeEightSwapsItsButtons) {
  const int32_t rows[][2] = {{1, 49}, {2, 17}};  // answer, next state
  for (const auto& r : rows) {
    SAVEUI_setState(36);
    EXPECT_EQ(fake_.log.back(), "text s562");
    SAVEUI_answer(r[0]);
    frame();
    EXPECT_EQ(SAVEUI_getState(), r[1]) << r[0];
  }
}

TEST_F(SaveFlow, AHealthyAutoSaveRunsSilentlyToTheEnd) {
  fake_.headers[0].flags = 0x300;
  SAVEUI_setOperation(0, 0);
  SAVEUI_startAutoSave(1);
  const std::vector<int32_t> states = runToEnd();
  EXPECT_EQ(states, (std::vector<int32_t>{3, 17, 54, SAVEUI_NO_STATE}));
  EXPECT_EQ(countLog("show"), 0u);
  EXPECT_FALSE(frozenSeen_);
  EXPECT_EQ(fake_.pauses, 0);
  EXPECT_EQ(countLog("save 0 0 1 0"), 1u);
  EXPECT_EQ(SAVEUI_succeeded(), 1);
  EXPECT_EQ(IV_mainState.saveInProgress, 0);
}

TEST_F(SaveFlow, AnAutoSaveThatMustShowAMessageHoldsTheGameUntilTheFlowResumesIt) {
  fake_.headers[0].flags = 0x300;
  fake_.results[SAVE_CMD_SAVE] = {2};
  UiObject* icon = UI_createObject(UI_objectId("icon"));
  ASSERT_NE(icon, nullptr);
  UI_showObject(icon);
  SAVEUI_setIcon(icon);
  SAVEUI_setOperation(0, 0);
  SAVEUI_startAutoSave(1);
  while (SAVEUI_getState() != 38 && SAVEUI_getState() != SAVEUI_NO_STATE) {
    frame();
    if (SAVEUI_getState() != 38) {
      EXPECT_EQ(UI_isObjectVisible(icon), 1);
    }
  }
  SAVEUI_setIcon(nullptr);
  EXPECT_EQ(UI_isObjectVisible(icon), 0);  // the autosave icon gives way to the message
  ui_freeObject(icon);
  ASSERT_EQ(SAVEUI_getState(), 38);
  EXPECT_EQ(IV_mainState.frozen, 1);
  EXPECT_EQ(SAVEUI_pausedGame(), 1);
  EXPECT_EQ(fake_.pauses, 1);
  EXPECT_EQ(countLog("show continue"), 1u);
  EXPECT_EQ(countLog("show"), 1u);  // nothing before the first state that is not silent

  // Retry: the write goes again without the overwrite question and the game
  // runs on.
  SAVEUI_answer(1);
  const std::vector<int32_t> states = runToEnd();
  EXPECT_EQ(states, (std::vector<int32_t>{38, 55, 54, SAVEUI_NO_STATE}));
  EXPECT_EQ(IV_mainState.frozen, 0);
  EXPECT_EQ(SAVEUI_pausedGame(), 0);
  EXPECT_EQ(fake_.resumes, 1);
  EXPECT_EQ(fake_.pauses, 1);
  EXPECT_EQ(SAVEUI_succeeded(), 1);
}

TEST_F(SaveFlow, FailedCommandsAreMappedToTheirMessagesExceptDeviceChecks) {
  const int32_t map[][2] = {{2, 21},  {3, 22},  {4, 21},  {5, 14},  {6, 25},  {7, 26}, {8, 27},
                            {11, 28}, {12, 29}, {13, 25}, {14, 25}, {16, 33}, {17, 85}, {18, 34},
                            {19, 85}, {22, 35}, {9, 85},  {20, 85}, {1, 85},  {0, 85}};
  for (const auto& m : map) EXPECT_EQ(SAVEUI_mapResult(m[0]), m[1]) << m[0];

  struct Row {
    int32_t code, result, next;
  } const rows[] = {{SAVE_CMD_SAVE, 2, 21},  {SAVE_CMD_SAVE, 5, 14},  {SAVE_CMD_SAVE, 6, 25},
                    {SAVE_CMD_SAVE, 17, 85}, {SAVE_CMD_LOAD, 22, 35}, {SAVE_CMD_CHECK, 2, 85},
                    {SAVE_CMD_CHECK, 22, 85}};
  for (const Row& r : rows) {
    SAVEUI_setState(57);  // the checkpoint save: its completion only reads slot statuses
    EXPECT_EQ(nextAfter(r.code, r.result), r.next) << r.code << " " << r.result;
  }
}

TEST_F(SaveFlow, TheLoadTestStartsANewGameInAnEmptySlotAndRefusesADamagedOne) {
  struct Row {
    uint32_t flags;
    bool header;
    int32_t next;
    const char* request;  // the load request, "" none
  } const rows[] = {{0x200, true, 8, ""},      {0x100, true, 35, ""},
                    {0x300, true, 47, "load 0 1 1"}, {0, false, 47, "load 0 1 1"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.flags);
    SAVEUI_setOperation(0, 1);
    saveui_vars()->autoSaveSlot = 0;
    saveui_vars()->success = 0;
    fake_.headers[1].flags = r.flags;
    fake_.hasHeader[1] = r.header;
    fake_.log.clear();
    SAVEUI_setState(18);
    framesInState();
    EXPECT_EQ(SAVEUI_getState(), r.next);
    EXPECT_EQ(countLog("load"), *r.request ? 1u : 0u);
    if (r.next == 8) {
      EXPECT_EQ(SAVEUI_hasAutoSaveSlot(), 1);
      EXPECT_EQ(SAVEUI_succeeded(), 1);
    }
  }
}

class SaveFlowCommand : public SaveFlow {
 protected:
  void SetUp() override {
    SaveFlow::SetUp();
    if (HasFatalFailure()) return;
    SE_init(8);
    SE_addCommand("save.ifNotAutoSaveGoto", "L", SAVEUI_cmdIfNotAutoSaveGoto, 0);
  }
  void TearDown() override {
    SE_shutdown();
    SaveFlow::TearDown();
  }
  static int32_t jump() {
    SeArg label = {};
    label.letter = 'L';
    label.v.i = 40;
    SeCall call = {};
    call.argTypes = "L";
    call.jumpTarget = -1;
    SE_callCommand(SE_findCommand("save.ifNotAutoSaveGoto"), &label, 1, &call);
    return call.result == SE_RESULT_JUMP && call.jumpTarget == 40 ? 1 : call.result;
  }
};

TEST_F(SaveFlowCommand, IfNotAutoSaveGotoJumpsOnlyWhileNoAutoSaveSlotIsKnown) {
  EXPECT_EQ(jump(), 1);
  // A format for a save establishes the slot.
  SAVEUI_setState(60);
  framesInState();
  EXPECT_EQ(SAVEUI_hasAutoSaveSlot(), 1);
  EXPECT_EQ(jump(), SE_RESULT_NEXT);
  // A capture drops it again.
  SAVEUI_setState(49);
  frame();
  EXPECT_EQ(countLog("capture"), 1u);
  EXPECT_EQ(jump(), 1);
}

TEST_F(SaveFlow, ASaveQueueThatNeverEmptiesOffersARetryAfterSixHundredFrames) {
  SAVEUI_setOperation(0, 0);
  fake_.stuck = true;
  SAVEUI_setState(17);
  EXPECT_EQ(IV_mainState.saveInProgress, 1);
  EXPECT_EQ(framesInState(), SAVEUI_IDLE_FRAMES);
  EXPECT_EQ(SAVEUI_getState(), 34);
  EXPECT_EQ(fake_.log.back(), "text File access error.  Retry?");
  // The retry returns to the save.
  fake_.stuck = false;
  SAVEUI_answer(1);
  frame();
  EXPECT_EQ(SAVEUI_getState(), 17);
}

TEST_F(SaveFlow, TableTextsAreFormattedOnlyWithTheConversionsOfTheirKind) {
  SAVEUI_setOperation(1, 2);
  struct Row {
    int32_t state;
    int32_t string;
    std::u16string text;
    const char* shown;
  } const rows[] = {
      {7, 763, u"slot %d", "text slot 3"},           // kind 3: the slot, 1-based
      {4, 242, u"device %d", "text device 2"},       // kind 2: the device, 1-based
      {10, 797, u"%d KB free", "text 24 KB free"},   // kind 1: 3 slots of 8 KB
      {4, 242, u"device %s", "text device %s"},      // a text asking for more is shown as written
      {69, 570, u"<%s>", "text <Slot 3>"},           // kind 4: string 608 with the slot
  };
  fake_.strings[608] = u"Slot %d";
  for (const Row& r : rows) {
    fake_.strings[r.string] = r.text;
    SAVEUI_setState(r.state);
    EXPECT_EQ(fake_.log.back(), r.shown) << r.state;
  }
}

TEST_F(SaveFlow, CompletionsLeadWhereTheirStatesSay) {
  struct Row {
    int32_t state, code, result, next;
    uint32_t slotFlags;
  } const rows[] = {
      {15, SAVE_CMD_FORMAT, 0, 16, 0x200},       {15, SAVE_CMD_FORMAT, 9, 45, 0x200},
      {16, SAVE_CMD_CLEAR, 0, 41, 0x200},        {16, SAVE_CMD_CLEAR, 2, 74, 0x200},
      {18, SAVE_CMD_LOAD, 0, 47, 0x300},         {18, SAVE_CMD_LOAD, 20, 33, 0x300},
      {20, SAVE_CMD_CLEAR, 0, 83, 0x200},        {41, SAVE_CMD_WRITE_USER_BLOCK, 2, 74, 0x300},
      {54, SAVE_CMD_SAVE, 0, 83, 0x300},         {54, SAVE_CMD_SAVE, 0, 38, 0x100},  // never completed
      {54, SAVE_CMD_SAVE, 14, 25, 0x300},        {60, SAVE_CMD_FORMAT, 0, 17, 0x200},
      {60, SAVE_CMD_FORMAT, 2, 53, 0x200},       {60, SAVE_CMD_FORMAT, 6, 25, 0x200},
      {62, SAVE_CMD_CHECK, 2, 81, 0x200},        {76, SAVE_CMD_CHECK, 2, 77, 0x200},
      {76, SAVE_CMD_CHECK, 10, 15, 0x200},       {76, SAVE_CMD_CHECK, 5, 83, 0x200},
  };
  for (const Row& r : rows) {
    SAVEUI_setOperation(0, 0);
    fake_.headers[0].flags = r.slotFlags;
    SAVEUI_setState(r.state);
    EXPECT_EQ(nextAfter(r.code, r.result), r.next) << r.state << " " << r.result;
  }
}

TEST_F(SaveFlow, TheRescanForASaveEndsOnTheDeviceItFinds) {
  struct Row {
    const char* what;
    int32_t presentLater, slotsRead, inserted;
    int32_t next;
    int32_t paused;
  } const rows[] = {{"slots read", 1, 1, 0, 57, 0},
                    {"unformatted", 1, 0, 0, 60, 1},
                    {"just inserted", 1, 1, 1, 56, 1},
                    {"gone", 0, 0, 0, 53, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    saveui_resumeGame();
    IV_mainState.frozen = 0;
    fake_.status.devicePresent = 1;
    fake_.status.changed = r.inserted;
    fake_.status.slotsUsable = r.slotsRead;
    fake_.log.clear();
    SAVEUI_setState(62);
    EXPECT_EQ(IV_mainState.frozen, 1);  // the rescan holds the game
    // The device is looked at again once the second rescan is asked for.
    while (SAVEUI_getState() == 62 && saveui_table()[62].counter < 2 && saveui_vars()->frames < 50) frame();
    fake_.status.devicePresent = r.presentLater;
    while (SAVEUI_getState() == 62 && saveui_vars()->frames < 50) frame();
    EXPECT_EQ(SAVEUI_getState(), r.next);
    EXPECT_EQ(SAVEUI_pausedGame(), r.paused);
    EXPECT_EQ(countLog("rescan 0 0"), r.inserted ? 1u : 2u);
  }
}

TEST_F(SaveFlow, ALostDeviceHoldsTheGameAndAsksAgain) {
  SAVEUI_setOperation(0, 0);
  SAVEUI_setState(37);
  frame();
  EXPECT_EQ(SAVEUI_getState(), 37);
  fake_.status.devicePresent = 0;
  EXPECT_EQ(framesInState(), 23);  // the rest of the message's three seconds
  EXPECT_EQ(SAVEUI_getState(), 53);
  EXPECT_EQ(IV_mainState.frozen, 1);
  EXPECT_EQ(fake_.pauses, 1);
  EXPECT_EQ(fake_.log.back(), "text s242");
  // "No" gives up the autosave slot and captures a checkpoint instead.
  SAVEUI_answer(2);
  frame();
  EXPECT_EQ(SAVEUI_getState(), 39);
  runToEnd();
  EXPECT_EQ(countLog("capture"), 1u);
  EXPECT_EQ(SAVEUI_hasAutoSaveSlot(), 0);
  EXPECT_EQ(IV_mainState.frozen, 0);
  EXPECT_EQ(fake_.resumes, 1);
}

TEST_F(SaveFlow, ASlotsPlayTimeAndOptionsComeFromItsCheckedUserBlock) {
  const GameOptions before = IV_appliedOptions;
  struct Row {
    uint32_t music;
    uint32_t userSize;
    int32_t applied;
    int32_t playTime;
  } const rows[] = {{300, 36, 0, 3723}, {60, 35, 0, 0}, {60, 36, 1, 3723}};
  for (const Row& r : rows) {
    PacketWriterSummary w;
    w.hours = 1;
    w.minutes = 2;
    w.seconds = 3;
    w.options[2] = r.music;
    w.options[3] = 50;
    const std::vector<uint8_t> block = PKTW_summary(w);
    std::copy(block.begin(), block.end(), fake_.user[2]);
    fake_.headers[2].userSize = r.userSize;
    SAVEUI_setOperation(0, 2);
    SAVEUI_readPlayTime();
    EXPECT_EQ(SAVEUI_playTime(), r.playTime) << r.music << " " << r.userSize;
    EXPECT_EQ(SAVEUI_applySlotOptions(), r.applied) << r.music << " " << r.userSize;
    EXPECT_EQ(IV_appliedOptions.musicVolume, r.applied ? 60 : before.musicVolume);
  }
  IV_applyOptions(&before);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
