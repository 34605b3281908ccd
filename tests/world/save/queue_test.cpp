// The save system's modules, requests, command ring, status words, capture
// and hand-back.
#include <gtest/gtest.h>

#include <string>

#include "world/save/save.h"
#include "world/save_fixture.h"

namespace savetest {
namespace EMBER_TEST_FILE {

namespace {

using SaveQueueTest = SaveFixture;
using SaveQueueDeathTest = SaveFixture;

TEST_F(SaveQueueDeathTest, RegisteringATagTwiceIsFatal) {
  start(0);
  SAVE_registerPacket(SAVE_tag("GAST"), "game state", kSave[0], kRestore[0]);
  EXPECT_EXIT(SAVE_registerPacket(SAVE_tag("GAST"), "again", kSave[1], kRestore[1]), testing::ExitedWithCode(1),
              "SAVE_registerPacket\\(\\): This ID tag already registered: GAST!!\n");
}

TEST_F(SaveQueueDeathTest, AThirtyThirdModuleIsFatal) {
  start(0);
  for (uint32_t i = 0; i < SAVE_MAX_MODULES; ++i) EXPECT_EQ(SAVE_registerPacket(0x4D000000 + i, "m", kSave[0], kRestore[0]), 1);
  EXPECT_EXIT(SAVE_registerPacket(SAVE_tag("LAST"), "one too many", kSave[0], kRestore[0]), testing::ExitedWithCode(1),
              "SAVE_registerPacket\\(\\): Max number of modules registered, increases SAVE_MAX_MODULES: LAST!!\n");
}

// A request that finds the ring full is refused whole and named; nothing
// ends, what was queued runs, and the ring takes requests again once it has
// room.
TEST_F(SaveQueueTest, ARequestThatFindsTheRingFullIsRefusedAndNamed) {
  struct Case {
    const char* what;
    int (*request)();
    int code;
    int queuedBefore;  // checks queued first
  };
  const Case cases[] = {
      {"thirteenth check", [] { return SAVE_requestCheck(0); }, 1, SAVE_QUEUE_SIZE},
      {"restore", [] { return SAVE_requestRestore(); }, 11, SAVE_QUEUE_SIZE},
      // A request of a check and its command with one entry left queues
      // neither.
      {"load with one entry left", [] { return SAVE_requestLoad(0, 0, 0); }, 4, SAVE_QUEUE_SIZE - 1},
      {"save with a check, one entry left", [] { return SAVE_requestSave(0, 0, 0, 1); }, 3, SAVE_QUEUE_SIZE - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    for (int i = 0; i < c.queuedBefore; ++i) ASSERT_EQ(SAVE_requestCheck(0), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.request(), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("SAVE_addCmd: Queue is full, adding command code " + std::to_string(c.code) +
                        "; the request is refused"),
              std::string::npos)
        << said;
    // Only the checks queued before run.
    run(30);
    EXPECT_EQ(g_results.size(), static_cast<size_t>(c.queuedBefore));
    EXPECT_EQ(SAVE_requestCheck(0), 1);
    SAVE_shutdown();
    g_results.clear();
  }
}

TEST_F(SaveQueueTest, EveryRequestIsRefusedWhileDisabled) {
  start();
  SAVE_enable(0);
  EXPECT_EQ(SAVE_isEnabled(), 0);
  EXPECT_EQ(SAVE_requestCheck(0), 0);
  EXPECT_EQ(SAVE_requestRescan(0, 1), 0);
  EXPECT_EQ(SAVE_requestFormat(0, -2), 0);
  EXPECT_EQ(SAVE_requestClearSlot(0, 0), 0);
  EXPECT_EQ(SAVE_requestSave(0, 0, 0, 1), 0);
  EXPECT_EQ(SAVE_requestLoad(0, 0, 0), 0);
  EXPECT_EQ(SAVE_requestWriteUserBlock(0, 0, g_userBlock), 0);
  EXPECT_EQ(SAVE_requestRestore(), 0);
  EXPECT_EQ(SAVE_update(), 0);
  // Nothing was queued: once enabled, twelve requests still fit.
  SAVE_enable(1);
  for (int i = 0; i < SAVE_QUEUE_SIZE; ++i) EXPECT_EQ(SAVE_requestCheck(0), 1);
  run(30);
  EXPECT_EQ(g_results.size(), 12u);
}

TEST_F(SaveQueueTest, RequestsQueueTheirCommandsOneRunPerFrame) {
  start();
  formatAll();
  givePackets();
  struct Case {
    const char* what;
    int (*request)();
    std::vector<std::pair<int, int>> reported;  // silent checks are not reported
  };
  const Case cases[] = {
      {"check", [] { return SAVE_requestCheck(-1); }, {{1, 0}}},
      {"rescan", [] { return SAVE_requestRescan(0, 1); }, {{1, 0}}},
      {"format", [] { return SAVE_requestFormat(0, 1); }, {{2, 9}}},
      {"clear", [] { return SAVE_requestClearSlot(0, 1); }, {{5, 0}}},
      {"save with a check", [] { return SAVE_requestSave(0, 1, 0, 1); }, {{3, 0}}},
      {"save", [] { return SAVE_requestSave(0, 1, 0, 0); }, {{3, 0}}},
      {"load", [] { return SAVE_requestLoad(0, 1, 0); }, {{4, 0}}},
      {"user block", [] { return SAVE_requestWriteUserBlock(0, 1, g_userBlock); }, {{10, 0}}},
      {"restore without a capture", [] { return SAVE_requestRestore(); }, {{11, 19}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.request(), 1);
    // Every request but the format request clears the idle word.
    EXPECT_EQ(SAVE_isIdle(), std::string(c.what) == "format" ? 1 : 0);
    EXPECT_EQ(run(), c.reported);
    EXPECT_EQ(SAVE_isIdle(), 1);
    SAVE_freeLoadedPackets();
  }
}

TEST_F(SaveQueueTest, TheFirstCheckIsQueuedByItselfUntilItHasRun) {
  start();
  frame();
  SaveStatus* st = SAVE_getStatus();
  EXPECT_EQ(st->firstCheckDone, 1);
  EXPECT_EQ(st->checkDone, 1);
  EXPECT_EQ(st->devicePresent, 1);
  EXPECT_EQ(st->changed, 1);
  EXPECT_TRUE(g_results.empty());  // silent
  EXPECT_EQ(SAVE_isIdle(), 1);
  // Enabling again asks for a new first check.
  SAVE_enable(1);
  EXPECT_EQ(st->firstCheckDone, 0);
  frame();
  EXPECT_EQ(st->firstCheckDone, 1);
}

TEST_F(SaveQueueTest, TheOneShotWordsAreClearedOnceAfterGetStatus) {
  start();
  frame();
  SaveStatus* st = SAVE_getStatus();
  ASSERT_EQ(st->changed, 1);
  ASSERT_EQ(st->slotsChanged, 1);
  EXPECT_EQ(SAVE_update(), 0);
  EXPECT_EQ(st->changed, 0);
  EXPECT_EQ(st->slotsChanged, 0);
  // Set again without a new SAVE_getStatus: the next update leaves them.
  st->changed = 1;
  st->slotsChanged = 1;
  SAVE_update();
  EXPECT_EQ(st->changed, 1);
  EXPECT_EQ(st->slotsChanged, 1);
}

TEST_F(SaveQueueTest, DisablingClearsTheDeviceWords) {
  start();
  formatAll();
  SaveStatus* st = SAVE_getStatus();
  st->deviceError = 5;
  st->deviceReady = 0;
  SAVE_enable(0);
  EXPECT_EQ(st->slotsUsable, 0);
  EXPECT_EQ(st->folderPresent, 0);
  EXPECT_EQ(st->deviceError, 0);
  EXPECT_EQ(st->deviceReady, 1);
  EXPECT_EQ(st->slotsChanged, 1);
  // Not usable: the header comes without its packet count and 0x100, 0x200.
  SlotHeader* h = SAVE_getSlotHeader(0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->flags & 0x3FF, 0u);
  st->deviceReady = 0;
  EXPECT_EQ(SAVE_getSlotHeader(0, 0), nullptr);
  EXPECT_EQ(SAVE_getSlotUserData(0, 0), nullptr);
}

TEST_F(SaveQueueTest, MeasuringCountsModulesWithAPacketAndReleasingFreesFlaggedData) {
  start();
  givePackets();
  g_modules[1].hasPacket = false;
  g_modules[2].freeData = true;
  EXPECT_EQ(SAVE_measurePackets(), 2);
  EXPECT_EQ(SAVE_measurePackets(), 2);  // taken anew: the callbacks are asked again
  EXPECT_EQ(g_log, (std::vector<std::string>{"save AAAA", "save BBBB", "save CCCC", "save AAAA", "save BBBB",
                                             "save CCCC"}));
  // The capture takes copies and releases the packets (the fixture checks
  // that the flagged copy was freed).
  EXPECT_EQ(SAVE_capture(), 1);
  EXPECT_EQ(SAVE_hasCapture(), 1);
  SAVE_clearModules();
  EXPECT_EQ(SAVE_hasCapture(), 0);
  EXPECT_EQ(SAVE_requestRestore(), 1);
  EXPECT_EQ(run(), (std::vector<std::pair<int, int>>{{11, 19}}));
}

// A write puts in the slot the moment of the last measure before it, or its
// own when none is held: each measure is taken anew, and one let go (a save
// that wrote nothing) is never written later. The game at moment n: the
// first packet and the user block say n.
TEST_F(SaveQueueTest, AWriteHoldsTheLastMomentMeasuredOrItsOwn) {
  start();
  formatAll();
  givePackets();
  for (auto& m : g_modules) m.freeData = true;
  const auto moment = [](int n) {
    g_modules[0].data = bytes({n, n});
    g_userBlock[0] = static_cast<uint8_t>(n);
  };
  const struct {
    const char* what;
    bool measure, measureAgain, letGo;
    int written;
  } cases[] = {
      {"measured, then the game goes on", true, false, false, 1},
      {"measured again later", true, true, false, 2},
      {"measured and let go", true, false, true, 3},
      {"measured again, then let go", true, true, true, 3},
      {"no measure before the write", false, false, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    moment(1);
    if (c.measure) SAVE_measurePackets();
    moment(2);
    if (c.measureAgain) SAVE_measurePackets();
    if (c.letGo) SAVE_releaseMeasure();
    moment(3);
    ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
    EXPECT_EQ(resultOf(run(), SAVE_CMD_SAVE), SAVE_OK);
    ASSERT_EQ(SAVE_requestLoad(0, 0, 0), 1);
    run();
    const uint8_t* user = SAVE_getSlotUserData(0, 0);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user[0], c.written);
    g_modules[0].received.clear();
    SAVE_restorePacket(SAVE_tag("AAAA"));
    ASSERT_EQ(g_modules[0].received.size(), 1u);
    EXPECT_EQ(g_modules[0].received[0], bytes({c.written, c.written}));
    SAVE_freeLoadedPackets();
  }
}

// A restore callback that answers 1 stays waiting for SAVE_restorePacket;
// one that answers 3 is called at each frame sync until it answers 2; the
// restore-done callback runs once, after the last module let go.
TEST_F(SaveQueueTest, HandBackStatesAndTheRestoreDoneCall) {
  start();
  givePackets();
  ASSERT_EQ(SAVE_capture(), 1);
  g_modules[0].answers = {1, 2};
  g_modules[1].answers = {3, 3, 2};
  g_modules[2].answers = {2};
  ASSERT_EQ(SAVE_requestRestore(), 1);
  EXPECT_EQ(run(), (std::vector<std::pair<int, int>>{{11, 0}}));
  EXPECT_EQ(SAVE_hasLoadedPackets(), 1);
  g_log.clear();

  EXPECT_EQ(SAVE_restorePacket(SAVE_tag("AAAA")), 1);
  EXPECT_EQ(SAVE_restorePacket(SAVE_tag("BBBB")), 3);
  EXPECT_EQ(SAVE_restorePacket(SAVE_tag("CCCC")), 0);
  EXPECT_EQ(SAVE_restorePacket(SAVE_tag("BBBB")), 3);  // state 3 belongs to the frame sync
  EXPECT_EQ(SAVE_restorePacket(SAVE_tag("ZZZZ")), 0);
  frame();  // BBBB answers 3 again
  frame();  // BBBB answers 2
  EXPECT_EQ(SAVE_hasLoadedPackets(), 1);  // AAAA still waits
  EXPECT_EQ(SAVE_restorePacket(SAVE_tag("AAAA")), 0);
  frame();
  frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"restore AAAA", "restore BBBB", "restore CCCC", "restore BBBB",
                                             "restore BBBB", "restore AAAA", "done"}));
  EXPECT_EQ(SAVE_hasLoadedPackets(), 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(g_modules[i].tag);
    ASSERT_FALSE(g_modules[i].received.empty());
    for (const auto& r : g_modules[i].received) EXPECT_EQ(r, g_modules[i].data);
    EXPECT_EQ(g_modules[i].values[0], std::make_pair(g_modules[i].valueA, g_modules[i].valueB));
  }
}

TEST_F(SaveQueueTest, CapturedDataSurvivesFreeingTheLoadedPacketsAndRestoresAgain) {
  start();
  givePackets();
  ASSERT_EQ(SAVE_capture(), 1);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(SAVE_requestRestore(), 1);
    run();
    EXPECT_EQ(SAVE_hasLoadedPackets(), 1);
    SAVE_freeLoadedPackets();
    EXPECT_EQ(SAVE_hasLoadedPackets(), 0);
    EXPECT_EQ(SAVE_restorePacket(SAVE_tag("AAAA")), 0);  // nothing waits
  }
  ASSERT_EQ(SAVE_requestRestore(), 1);
  run();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SAVE_restorePacket(SLOTW_tag(g_modules[i].tag)), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_modules[i].received, std::vector<std::vector<uint8_t>>{g_modules[i].data});
}

// Clearing the capture while its data waits as loaded packets: the modules
// are never handed the freed data.
TEST_F(SaveQueueTest, ClearingTheCaptureDropsPacketsHandedFromIt) {
  start();
  givePackets();
  ASSERT_EQ(SAVE_capture(), 1);
  ASSERT_EQ(SAVE_requestRestore(), 1);
  run();
  SAVE_clearModules();
  EXPECT_EQ(SAVE_restorePacket(SAVE_tag("AAAA")), 0);
  EXPECT_TRUE(g_modules[0].received.empty());
  frame();
  EXPECT_EQ(SAVE_hasLoadedPackets(), 0);
}

// A module is told when its loaded data goes before its restore finished:
// freed, or taken back with the capture; not after it answered 2.
inline int g_dropped = 0;

TEST_F(SaveQueueTest, TheDroppedCallbackHearsOfUnfinishedRestoresOnly) {
  start();
  givePackets();
  EXPECT_EQ(SAVE_setDroppedCallback(SAVE_tag("ZZZZ"), [] { ++g_dropped; }), 0);
  ASSERT_EQ(SAVE_setDroppedCallback(SAVE_tag("BBBB"), [] { ++g_dropped; }), 1);
  ASSERT_EQ(SAVE_capture(), 1);
  g_dropped = 0;
  struct Case {
    int answer;       // BBBB's answer to its one call
    bool clearModules;  // the capture goes instead of the loaded packets
    int dropped;
  };
  const Case cases[] = {{3, false, 1}, {2, false, 0}, {1, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    g_dropped = 0;
    g_modules[1].received.clear();
    g_modules[1].answers = {c.answer};
    ASSERT_EQ(SAVE_requestRestore(), 1);
    run();
    SAVE_restorePacket(SAVE_tag("BBBB"));
    if (c.clearModules)
      SAVE_clearModules();
    else
      SAVE_freeLoadedPackets();
    EXPECT_EQ(g_dropped, c.dropped);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace savetest
