/*
 * Checks frame timing, the game and pause clocks, the system message family and the timer slots by
 * stepping a manual platform clock and comparing exact results. Message tests register handlers
 * that append to a shared log, trigger them with a send or SYS_frameSync(), then compare the log
 * as one string, so both the set of calls and their order are verified. Timer tests use a separate
 * fixture without messages and record the clock reading at each firing. Both fixtures switch the
 * clock to manual before setting up what they test, and clear the shared records so that tests do
 * not see each other's entries.
 */
#include "shell/msg/sysmsg.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "shell/msg_fixture.h"
#include "shell/msg/timer.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<std::string> g_sysCalls;
std::vector<MsgHandle> g_sysMessages;

// Reads userData as a C string, so the handler must have been given a tag, as add() does; a null
// there would break the string construction.
int recordCall(MsgHandle message, MsgHandlerHandle handler, MsgWord*) {
  g_sysCalls.push_back(reinterpret_cast<const char*>(handler->userData));
  g_sysMessages.push_back(message);
  return 0;
}

std::string calls() {
  std::string out;
  for (const std::string& s : g_sysCalls) out += (out.empty() ? "" : " ") + s;
  return out;
}

class SysMsgTest : public MsgFixture {
 protected:
  // The clock turns manual before the messages are declared because tests count time from the
  // declaration. Passing nullptr declares the family without a system handler, so logs hold only
  // what a test registers.
  void SetUp() override {
    MsgFixture::SetUp();
    PF_clockSetManual(1);
    sys_clearFrameClock();
    SYS_declareMessages(nullptr);
    g_sysCalls.clear();
    g_sysMessages.clear();
  }
  void TearDown() override {
    MsgFixture::TearDown();
    PF_clockSetManual(0);
  }

  // Only the tag's pointer is stored, so the text must outlive the handler; string literals do.
  // EXPECT plus the null check is used because a fatal ASSERT cannot be placed in a function that
  // returns a value.
  static MsgHandlerHandle add(const char* tag, const char* message, uint32_t flags, MsgHandlerFn fn = recordCall) {
    MsgHandlerHandle h = MSG_addHandler(fn, message, flags);
    EXPECT_NE(h, nullptr);
    if (h) h->userData = reinterpret_cast<uintptr_t>(tag);
    return h;
  }
};

// ---------------------------------------------------------------------------
// Frame timing.

struct TimingCase {
  const char* title;
  uint64_t frameUs;
  // x30 and x60 are the frame time in seconds multiplied by 30 and 60: a 10 ms frame gives 0.01,
  // 0.3 and 0.6.
  float fps, frameTime, x30, x60;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TimingCase; without it a failure would print raw bytes.
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.title; }

class FrameTimingTest : public SysMsgTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(FrameTimingTest, PublishesTheMeasuredFrame) {
  const TimingCase& c = GetParam();
  // The first sync only sets the baseline; the second measures the time advanced between them.
  SYS_frameSync();
  PF_clockAdvanceUs(c.frameUs);
  EXPECT_EQ(SYS_frameSync(), 0);
  EXPECT_FLOAT_EQ(SYS_frameTiming.fps, c.fps);
  EXPECT_FLOAT_EQ(SYS_frameTiming.frameTime, c.frameTime);
  EXPECT_FLOAT_EQ(SYS_frameTiming.frameTime30, c.x30);
  EXPECT_FLOAT_EQ(SYS_frameTiming.frameTime60, c.x60);
  // The millisecond reading is not held to the 15 fps floor: a 100000 us frame reports 100 here
  // although its frameTime is capped at 1/15 s. Fractions are dropped, so 66700 us gives 66.
  EXPECT_EQ(TIME_getFrameMs(), c.frameUs / 1000);
}

// The floor of 15 fps corresponds to about 66667 us. 66700 us would be 14.99 fps and is raised to
// 15, while 50000 us stays at its true 20.
INSTANTIATE_TEST_SUITE_P(
    Sys, FrameTimingTest,
    ::testing::Values(TimingCase{"HundredMsIsFloored", 100000, 15.0f, 1.0f / 15.0f, 2.0f, 4.0f},
                      TimingCase{"TenMs", 10000, 100.0f, 0.01f, 0.3f, 0.6f},
                      TimingCase{"FiftyMs", 50000, 20.0f, 0.05f, 1.5f, 3.0f},
                      TimingCase{"JustBelowTheFloor", 66700, 15.0f, 1.0f / 15.0f, 2.0f, 4.0f},
                      TimingCase{"OneSecond", 1000000, 15.0f, 1.0f / 15.0f, 2.0f, 4.0f}),
    [](const ::testing::TestParamInfo<TimingCase>& info) { return std::string(info.param.title); });

// Measured normally, 10 ms would give 100 fps, so seeing 15 proves that the first sync ignores the
// elapsed time.
TEST_F(SysMsgTest, FirstSyncPublishesTheFloorRate) {
  PF_clockAdvance(10);  // only 10 ms since the messages were declared
  SYS_frameSync();
  EXPECT_FLOAT_EQ(SYS_frameTiming.fps, 15.0f);
  EXPECT_FLOAT_EQ(SYS_frameTiming.frameTime30, 2.0f);
}

// The clock never advances here, so the counter must follow the calls and not the elapsed time.
TEST_F(SysMsgTest, FrameCounterCountsSyncs) {
  EXPECT_EQ(TIME_getFrameCount(), 0);
  for (int i = 0; i < 3; ++i) SYS_frameSync();
  EXPECT_EQ(TIME_getFrameCount(), 3);
}

// ---------------------------------------------------------------------------
// Game and pause clocks.

TEST_F(SysMsgTest, PauseHoldsTheGameClockAndRunsThePauseClock) {
  uint32_t start = TIME_getMs();
  EXPECT_EQ(TIME_getGameMs(), start);  // offset 0 at the declaration
  PF_clockAdvance(5000);
  // This read matters beyond its value: pausing freezes the game clock at its last answer, so
  // without it the clock would hold at start instead of start + 5000. By the end the platform
  // clock has moved 7100 ms, split into 5100 of game time and 2000 of pause time.
  const uint32_t game = TIME_getGameMs();
  EXPECT_EQ(game, start + 5000);
  const uint32_t pause = TIME_getPauseMs();
  EXPECT_EQ(pause, start);  // stands still while the game runs

  TIME_setPaused(1);
  EXPECT_EQ(TIME_getPauseMs(), pause);  // resumes from its last answer
  PF_clockAdvance(2000);
  EXPECT_EQ(TIME_getGameMs(), game);
  EXPECT_EQ(TIME_getPauseMs(), pause + 2000);

  TIME_setPaused(1);  // already paused: nothing changes
  EXPECT_EQ(TIME_getGameMs(), game);
  EXPECT_EQ(TIME_getPauseMs(), pause + 2000);

  TIME_setPaused(0);
  EXPECT_EQ(TIME_getGameMs(), game);
  PF_clockAdvance(100);
  EXPECT_EQ(TIME_getGameMs(), game + 100);
  EXPECT_EQ(TIME_getPauseMs(), pause + 2000);
}

// The platform clock moves 1050 ms in total, yet the game clock resumes at its first reading: the
// 1000 ms were paused, and the 50 ms before them were never read.
TEST_F(SysMsgTest, TimeBetweenTheLastAnswerAndTheSwitchIsLost) {
  const uint32_t game = TIME_getGameMs();
  PF_clockAdvance(50);  // never read by the game clock
  TIME_setPaused(1);
  PF_clockAdvance(1000);
  TIME_setPaused(0);
  EXPECT_EQ(TIME_getGameMs(), game);
}

// ---------------------------------------------------------------------------
// The system family and the frame-sync message.

struct FamilyCase {
  const char* name;
  const char* parent;
  int params;
  int32_t userId;
};
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class FamilyTest : public SysMsgTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(FamilyTest, IsDeclaredImmediateUnderSysmsg) {
  const FamilyCase& c = GetParam();
  MsgHandle h = MSG_find(c.name);
  // Fatal on purpose, since the handle is dereferenced below.
  ASSERT_NE(h, nullptr);
  if (c.parent) {
    EXPECT_STREQ(h->parentName, c.parent);
  } else {
    EXPECT_EQ(h->parentName, nullptr);
  }
  EXPECT_EQ(MSG_getParamCount(h), c.params);
  if (c.params) {
    EXPECT_EQ(MSG_getParamType(h, 0), MSG_PARAM_POINTER);
  }
  EXPECT_EQ(h->userId, c.userId);
  add("h", c.name, 0);
  // The null fills the pointer parameter of the messages that have one; recordCall ignores its
  // arguments, so the same send serves every row.
  MSG_send(c.name, nullptr);
  EXPECT_EQ(calls(), "h");  // ran inside the send
}

INSTANTIATE_TEST_SUITE_P(Sys, FamilyTest,
                         ::testing::Values(FamilyCase{SYSMSG, nullptr, 0, 0},
                                           FamilyCase{SYSMSG_FRAMESYNC, SYSMSG, 0, 0},
                                           FamilyCase{SYSMSG_ASSERT, SYSMSG, 1, 3},
                                           FamilyCase{SYSMSG_SHUTDOWN, SYSMSG, 1, 2},
                                           FamilyCase{SYSMSG_VIDEO_INIT, SYSMSG, 1, 4},
                                           FamilyCase{SYSMSG_VIDEO_RESIZE, SYSMSG, 1, 5},
                                           FamilyCase{SYSMSG_VIDEO_HWNDCHANGED, SYSMSG, 0, 6},
                                           FamilyCase{SYSMSG_WIN_ACTIVATE, SYSMSG, 1, 8}),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // generated name and requires unique ones, so the message names must
                           // satisfy both.
                           return std::string(info.param.name);
                         });

// Logs the userId instead of a tag, so sys:2 stands for the shutdown message and sys:4 for video
// init, as in the family table.
int systemHandler(MsgHandle message, MsgHandlerHandle, MsgWord*) {
  g_sysCalls.push_back(std::string("sys:") + std::to_string(message->userId));
  return 0;
}

TEST_F(SysMsgTest, SystemHandlerRunsLastOnShutdownAndFirstOnVideo) {
  // SetUp has already declared the family without a system handler, so messaging is restarted to
  // declare it again with one.
  MSG_shutdown();
  MSG_init();
  SYS_declareMessages(systemHandler);
  for (const char* name : {SYSMSG_SHUTDOWN, SYSMSG_VIDEO_INIT, SYSMSG_VIDEO_RESIZE, SYSMSG_VIDEO_HWNDCHANGED})
    add("n", name, 0);
  for (const char* name : {SYSMSG_SHUTDOWN, SYSMSG_VIDEO_INIT, SYSMSG_VIDEO_RESIZE, SYSMSG_VIDEO_HWNDCHANGED,
                           SYSMSG_WIN_ACTIVATE, SYSMSG_ASSERT})
    MSG_send(name, nullptr);
  // Shutdown gives "n sys:2", while each video message gives its sys entry before n. Activate and
  // assert add nothing, which shows that the system handler is not attached to them.
  EXPECT_EQ(calls(), "n sys:2 sys:4 n sys:5 n sys:6 n");
}

TEST_F(SysMsgTest, ParentHandlerGetsFrameSyncAfterTheChildsOwn) {
  add("parent", SYSMSG, 0);
  add("child", SYSMSG_FRAMESYNC, 0);
  SYS_frameSync();
  EXPECT_EQ(calls(), "child parent");
  MsgHandle frameSync = MSG_find(SYSMSG_FRAMESYNC);
  // The parent's handler also receives the handle of the message that was sent, not that of
  // SYSMSG.
  for (MsgHandle m : g_sysMessages) EXPECT_EQ(m, frameSync);
}

int sendDeferredNow(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  recordCall(message, handler, args);
  MSG_send("DEFER_A");
  return 0;
}

int sendDeferredLater(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  recordCall(message, handler, args);
  MSG_send("DEFER_B");
  return 0;
}

// In the first sync the sync handler queues A, which is delivered before the call returns; A's
// handler then queues B, too late for that delivery. In the second sync a new A joins the waiting
// B, and A's handler queues one more B that stays pending, so b appears once.
TEST_F(SysMsgTest, FrameSyncHandlerSendsAreDeliveredInTheSameSync) {
  MSG_declare("DEFER_A", nullptr, 0, 0);
  MSG_declare("DEFER_B", nullptr, 0, 0);
  add("sync", SYSMSG_FRAMESYNC, 0, sendDeferredNow);
  add("a", "DEFER_A", 0, sendDeferredLater);
  add("b", "DEFER_B", 0);
  SYS_frameSync();
  EXPECT_EQ(calls(), "sync a");  // B, sent by a deferred handler, waits
  g_sysCalls.clear();
  SYS_frameSync();
  EXPECT_EQ(calls(), "sync a b");  // newest first: A (this sync), then B
}

// The call is logged before the removal because recordCall still reads the handler's tag.
int removeSelfAfterCall(MsgHandle message, MsgHandlerHandle handler, MsgWord* args) {
  recordCall(message, handler, args);
  MSG_removeHandle(handler);
  return 0;
}

// The first sync logs "once always" and the second only "always". If removal during dispatch made
// the walk skip the next handler, one "always" would be missing.
TEST_F(SysMsgTest, FrameSyncHandlerMayRemoveItself) {
  add("once", SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS, removeSelfAfterCall);
  add("always", SYSMSG_FRAMESYNC, 0);
  SYS_frameSync();
  SYS_frameSync();
  EXPECT_EQ(calls(), "once always always");
}

std::thread::id g_deliveredOn;
int noteWorkerThread(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_deliveredOn = std::this_thread::get_id();
  return 0;
}

TEST_F(SysMsgTest, WorkerSendIsDeliveredOnTheMainThreadAtTheFrameSync) {
  MSG_declare("FROM_WORKER", nullptr, 0, 0);
  MSG_addHandler(noteWorkerThread, "FROM_WORKER", 0);
  // A default thread id matches no running thread, so it marks "not delivered yet".
  g_deliveredOn = std::thread::id();
  std::thread worker([] { MSG_send("FROM_WORKER"); });
  // Joining first ensures that the send has finished and that reading g_deliveredOn cannot race
  // with the worker.
  worker.join();
  EXPECT_EQ(g_deliveredOn, std::thread::id());
  SYS_frameSync();
  EXPECT_EQ(g_deliveredOn, std::this_thread::get_id());
}

// ---------------------------------------------------------------------------
// Timer slots on the manual clock.

std::vector<uint32_t> g_fired[TIMER_SLOT_COUNT];
uint32_t g_start;

// Indexes by the owner word, so a slot using this callback needs an owner below TIMER_SLOT_COUNT;
// the tests pass the slot's own number. Times are relative to the start of the test, not to when
// the slot was set.
void noteFiring(TimerSlot* slot) { g_fired[slot->owner].push_back(PF_clockMs() - g_start); }

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PF_clockSetManual(1);
    g_start = PF_clockMs();
    for (auto& v : g_fired) v.clear();
    timer_clear();
    TIMER_init();
  }
  // The timer stops while the clock is still manual, before real time can drive it.
  void TearDown() override {
    TIMER_shutdown();
    PF_clockSetManual(0);
  }
};

TEST_F(TimerTest, ClocksFollowThePlatformClock) {
  EXPECT_EQ(TIME_getMs(), PF_CLOCK_MANUAL_START_US / 1000);
  EXPECT_EQ(TIME_getUs(), PF_CLOCK_MANUAL_START_US);
  PF_clockAdvanceUs(1500);
  EXPECT_EQ(TIME_getUs(), PF_CLOCK_MANUAL_START_US + 1500);
  // The extra 1500 us count as only 1 ms because the fraction is dropped.
  EXPECT_EQ(TIME_getMs(), PF_CLOCK_MANUAL_START_US / 1000 + 1);
}

TEST_F(TimerTest, SlotsFireOnTheirPeriods) {
  ASSERT_EQ(TIMER_setSlot(0, 30, noteFiring, 0), 1);
  ASSERT_EQ(TIMER_setSlot(1, 50, noteFiring, 1), 1);
  // A single advance runs each callback at its own due time, with the clock reading that moment,
  // rather than jumping straight to 210. Slot 1 firing at 200 after 152 shows that its period
  // counts from the due time; counting from the late firing would give 202.
  PF_clockAdvance(210);
  EXPECT_EQ(g_fired[0], (std::vector<uint32_t>{30, 60, 90, 120, 150, 180, 210}));
  // Both are due at 150: the first slot wins, the second follows 2 ms later
  // and keeps its period afterwards.
  EXPECT_EQ(g_fired[1], (std::vector<uint32_t>{50, 100, 152, 200}));
}

// The exact 1500 and 3000 show that a wait past the horizon adds no drift; the next firing, at
// 4500, lies outside the advance.
TEST_F(TimerTest, SlotBeyondTheHorizonWaitsItsTurn) {
  ASSERT_EQ(TIMER_setSlot(3, 1500, noteFiring, 3), 1);
  PF_clockAdvance(3100);
  EXPECT_EQ(g_fired[3], (std::vector<uint32_t>{1500, 3000}));
}

TEST_F(TimerTest, ClearedSlotAndStoppedTimerFireNoMore) {
  ASSERT_EQ(TIMER_setSlot(0, 40, noteFiring, 0), 1);
  ASSERT_EQ(TIMER_setSlot(1, 30, noteFiring, 1), 1);
  PF_clockAdvance(40);
  TIMER_clearSlot(1);  // it was due next, at 60
  // Slot 0 must still fire at 80 although the slot that was due before it is gone.
  PF_clockAdvance(40);
  EXPECT_EQ(g_fired[0], (std::vector<uint32_t>{40, 80}));
  EXPECT_EQ(g_fired[1], (std::vector<uint32_t>{30}));
  TIMER_shutdown();
  PF_clockAdvance(200);
  EXPECT_EQ(g_fired[0].size(), 2u);
  // Started again, the timer runs a new slot.
  TIMER_init();
  ASSERT_EQ(TIMER_setSlot(2, 30, noteFiring, 2), 1);
  PF_clockAdvance(100);
  // The restart happens at 280, after 80 ms of running and 200 ms stopped, so a 30 ms period fires
  // at 310, 340 and 370.
  EXPECT_EQ(g_fired[2], (std::vector<uint32_t>{310, 340, 370}));
}

TEST_F(TimerTest, SlotDueAtTheTickWaitsTwoMilliseconds) {
  // A period equal to the idle tick reaches 0 at the tick: it is due now and
  // fires 2 ms later (a zero delay cannot be armed), then keeps its period.
  ASSERT_EQ(TIMER_setSlot(4, 20, noteFiring, 4), 1);
  // Ending at 62 would expose a period counted from the late firing, which would give 22, 42, 62.
  PF_clockAdvance(62);
  EXPECT_EQ(g_fired[4], (std::vector<uint32_t>{22, 40, 60}));
}

TEST_F(TimerTest, SlotCarriesItsOwnerWord) {
  // Static, so that the lambda can write to it without a capture; a capturing lambda would not
  // convert to the plain function pointer. noteFiring is unsuitable because 0xbeef would be used
  // as its array index.
  static uintptr_t seen;
  ASSERT_EQ(TIMER_setSlot(5, 30, [](TimerSlot* slot) { seen = slot->owner; }, 0xbeef), 1);
  PF_clockAdvance(30);
  EXPECT_EQ(seen, 0xbeefu);
}

// Covers the index on either side of the valid range, a zero period and a null callback; each
// returns 0 where an accepted slot returns 1.
TEST_F(TimerTest, BadSlotsAreRefused) {
  EXPECT_EQ(TIMER_setSlot(-1, 10, noteFiring, 0), 0);
  EXPECT_EQ(TIMER_setSlot(TIMER_SLOT_COUNT, 10, noteFiring, 0), 0);
  EXPECT_EQ(TIMER_setSlot(0, 0, noteFiring, 0), 0);
  EXPECT_EQ(TIMER_setSlot(0, 10, nullptr, 0), 0);
  TIMER_clearSlot(99);  // ignored
}

}  // namespace

}  // namespace EMBER_TEST_FILE
