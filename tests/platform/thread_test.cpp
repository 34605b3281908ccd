#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gate_hold.h"
#include "platform/thread.h"

namespace EMBER_TEST_FILE {

namespace {

struct GateProbe {
  std::atomic<int> ran{0};
};

int markRan(void* arg) {
  static_cast<GateProbe*>(arg)->ran.store(1);
  return 42;
}

TEST(PfThread, CreatedThreadWaitsBehindItsGateUntilWoken) {
  GateProbe probe;
  PfThread* t = PF_threadCreate(markRan, &probe);
  ASSERT_NE(t, nullptr);
  PF_sleepMs(30);
  EXPECT_EQ(probe.ran.load(), 0);
  PF_threadWake(t);
  EXPECT_EQ(PF_threadClose(t), 42);
  EXPECT_EQ(probe.ran.load(), 1);
}

struct SleepProbe {
  PfEvent* started;
  std::atomic<int> go{0};
  std::atomic<int> passes{0};
};

int sleepTwice(void* arg) {
  SleepProbe* p = static_cast<SleepProbe*>(arg);
  PF_eventSet(p->started);
  while (!p->go.load()) PF_sleepMs(1);  // the wakes come before the first sleep
  PF_threadSleep();
  p->passes.fetch_add(1);
  PF_threadSleep();
  p->passes.fetch_add(1);
  return 0;
}

TEST(PfThread, WakeBeforeSleepIsKeptAndWakesCountAsOne) {
  SleepProbe probe;
  probe.started = PF_eventCreate();
  PfThread* t = PF_threadCreate(sleepTwice, &probe);
  ASSERT_NE(t, nullptr);
  PF_threadWake(t);  // opens the gate
  ASSERT_EQ(PF_eventWait(probe.started, 5000), 1);
  // Two wakes before the first sleep: the permit is binary, so one pass only.
  PF_threadWake(t);
  PF_threadWake(t);
  probe.go.store(1);
  for (int i = 0; i < 200 && probe.passes.load() < 1; ++i) PF_sleepMs(5);
  PF_sleepMs(30);
  EXPECT_EQ(probe.passes.load(), 1);
  PF_threadWake(t);
  PF_threadClose(t);
  EXPECT_EQ(probe.passes.load(), 2);
  PF_eventDestroy(probe.started);
}

int sleepOnceAndMark(void* arg) {
  PF_threadSleep();
  static_cast<GateProbe*>(arg)->ran.store(1);
  return 7;
}

TEST(PfThread, StartOpensTheGateAndAWakeBeforeTheGateIsKept) {
  // Held before its gate, the thread is started and woken: the wake is its
  // permit, taken by its first sleep, and not used up by the gate.
  GateHold hold;
  GateProbe probe;
  PfThread* t = PF_threadCreate(sleepOnceAndMark, &probe);
  ASSERT_NE(t, nullptr);
  hold.waitForArrival();
  PF_threadStart(t);
  PF_threadStart(t);  // already open: nothing more
  PF_threadWake(t);
  hold.release();
  EXPECT_EQ(PF_threadClose(t), 7);
  EXPECT_EQ(probe.ran.load(), 1);
}

TEST(PfThread, AdoptedThreadHasAnIdAndSleepsOnItsOwnPermit) {
  PfThread* self = PF_threadAdopt();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(PF_threadAdopt(), self);
  EXPECT_EQ(PF_threadSelf(), self);
  EXPECT_EQ(PF_threadId(self), PF_threadCurrentId());
  PF_threadWake(self);
  PF_threadSleep();  // the permit is there: returns at once
  PF_threadClose(self);
  EXPECT_EQ(PF_threadSelf(), nullptr);
}

TEST(PfThread, PriorityOutsideTheLevelsIsNormal) {
  PfThread* self = PF_threadAdopt();
  PF_threadSetPriority(self, PF_PRIORITY_LOWEST);
  EXPECT_EQ(PF_threadGetPriority(self), PF_PRIORITY_LOWEST);
  PF_threadSetPriority(self, 7);
  EXPECT_EQ(PF_threadGetPriority(self), PF_PRIORITY_NORMAL);
  PF_threadClose(self);
}

TEST(PfEvent, AutoResetAndTimeout) {
  PfEvent* e = PF_eventCreate();
  EXPECT_EQ(PF_eventWait(e, 10), 0);  // not signalled at creation
  PF_eventSet(e);
  EXPECT_EQ(PF_eventWait(e, 0), 1);
  EXPECT_EQ(PF_eventWait(e, 10), 0);  // the successful wait cleared it
  PF_eventSet(e);
  PF_eventReset(e);
  EXPECT_EQ(PF_eventWait(e, 0), 0);
  PF_eventDestroy(e);
}

TEST(PfCom, InitialisationIsCounted) {
  int32_t before = PF_comCount();
  PF_comInit();
  PF_comInit();
  EXPECT_EQ(PF_comCount(), before + 2);
  PF_comRelease();
  PF_comRelease();
  EXPECT_EQ(PF_comCount(), before);
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// PF_waitWord may return early, so these tests bound its sleeps from above.

TEST(WordWait, ReturnsAtOnceWhenTheWordDiffers) {
  std::atomic<uint32_t> word{1};
  const Clock::time_point start = Clock::now();
  PF_waitWord(&word, 0, 10000);
  EXPECT_LT(msSince(start), 5000.0);
}

TEST(WordWait, SleepsNoLongerThanItsTimeout) {
  std::atomic<uint32_t> word{0};
  const Clock::time_point start = Clock::now();
  PF_waitWord(&word, 0, 20);
  EXPECT_LT(msSince(start), 5000.0);
  EXPECT_EQ(0u, word.load());
}

TEST(WordWait, AWakeEndsTheSleep) {
  std::atomic<uint32_t> word{0};
  std::thread sleeper([&] {
    while (word.load() == 0) PF_waitWord(&word, 0, 60000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Clock::time_point start = Clock::now();
  word.store(1);
  PF_wakeWord(&word);
  sleeper.join();
  EXPECT_LT(msSince(start), 30000.0);
}

TEST(WordWait, WakingNobodyIsHarmless) {
  std::atomic<uint32_t> word{0};
  PF_wakeWord(&word);
  EXPECT_EQ(0u, word.load());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
