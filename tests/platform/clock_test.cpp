/*
 * Checks the platform clock and its timers in two settings: a manual clock that moves when a test
 * advances it, and the real one. In the manual tests the callbacks append their firing time,
 * counted from the manual start, to the shared g_firedAt, which a test clears before arming. The
 * real-clock tests pass a Signal on the test's stack to the callback, and its mutex guards the
 * flags that both threads touch.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace EMBER_TEST_FILE {

namespace {

class ManualClockTest : public ::testing::Test {
 protected:
  void SetUp() override { PF_clockSetManual(1); }
  // RealClockTest asserts that the clock is not manual, so the switch must not outlast the test.
  void TearDown() override { PF_clockSetManual(0); }
};

std::vector<uint64_t> g_firedAt;

void noteTime(void*) { g_firedAt.push_back(PF_clockUs() - PF_CLOCK_MANUAL_START_US); }

TEST_F(ManualClockTest, StandsStillUntilAdvanced) {
  EXPECT_TRUE(PF_clockIsManual());
  EXPECT_EQ(PF_clockUs(), PF_CLOCK_MANUAL_START_US);
  EXPECT_EQ(PF_clockMs(), PF_CLOCK_MANUAL_START_US / 1000);
  // Start plus 999 us must still read as the same millisecond, which holds only if the start is a
  // whole number of milliseconds.
  PF_clockAdvanceUs(999);
  EXPECT_EQ(PF_clockMs(), PF_CLOCK_MANUAL_START_US / 1000);
  PF_clockAdvanceUs(1);
  EXPECT_EQ(PF_clockMs(), PF_CLOCK_MANUAL_START_US / 1000 + 1);
  PF_clockSetManual(1);  // switching on again starts over
  EXPECT_EQ(PF_clockUs(), PF_CLOCK_MANUAL_START_US);
}

TEST_F(ManualClockTest, EventsFireInOrderAtTheirDueTimes) {
  g_firedAt.clear();
  ASSERT_NE(PF_timerArm(30, noteTime, nullptr), 0u);
  ASSERT_NE(PF_timerArm(10, noteTime, nullptr), 0u);
  PF_clockAdvance(25);
  // The callback notes 10000, not 25000: during a long advance the clock stands at each event's
  // due time.
  EXPECT_EQ(g_firedAt, (std::vector<uint64_t>{10000}));
  EXPECT_EQ(PF_clockUs() - PF_CLOCK_MANUAL_START_US, 25000u);
  PF_clockAdvance(5);
  EXPECT_EQ(g_firedAt, (std::vector<uint64_t>{10000, 30000}));
}

void rearm(void*) {
  noteTime(nullptr);
  // The size is read after noteTime has added its entry, so arming stops at three.
  if (g_firedAt.size() < 3) PF_timerArm(7, rearm, nullptr);
}

TEST_F(ManualClockTest, CallbackMayArmTheNextEvent) {
  g_firedAt.clear();
  PF_timerArm(7, rearm, nullptr);
  PF_clockAdvance(100);
  EXPECT_EQ(g_firedAt, (std::vector<uint64_t>{7000, 14000, 21000}));
}

TEST_F(ManualClockTest, CancelledEventNeverFires) {
  g_firedAt.clear();
  uint32_t id = PF_timerArm(5, noteTime, nullptr);
  EXPECT_EQ(PF_timerCancel(id), 1);
  EXPECT_EQ(PF_timerCancel(id), 0);
  EXPECT_EQ(PF_timerCancel(0), 0);
  PF_clockAdvance(10);
  EXPECT_TRUE(g_firedAt.empty());
  // A null callback is refused with id 0, the id that cancelling above treats as no event.
  EXPECT_EQ(PF_timerArm(5, nullptr, nullptr), 0u);
}

TEST_F(ManualClockTest, ZeroDelayWaitsOneMillisecond) {
  g_firedAt.clear();
  PF_timerArm(0, noteTime, nullptr);
  PF_clockAdvanceUs(999);
  EXPECT_TRUE(g_firedAt.empty());
  PF_clockAdvanceUs(1);
  EXPECT_EQ(g_firedAt, (std::vector<uint64_t>{1000}));
}

TEST(RealClockTest, IsMonotonic) {
  ASSERT_FALSE(PF_clockIsManual());
  uint64_t a = PF_clockUs();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  uint64_t b = PF_clockUs();
  EXPECT_GE(b - a, 2000u);
  PF_clockAdvance(1000);  // no effect on the real clock
  EXPECT_LT(PF_clockUs() - b, 1000000u);
}

struct Signal {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;
  bool done = false;
  std::thread::id thread;
};

void fireSignal(void* user) {
  Signal* s = static_cast<Signal*>(user);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->thread = std::this_thread::get_id();
  s->done = true;
  s->cv.notify_all();
}

TEST(RealClockTest, EventFiresOnTheTimerThread) {
  Signal s;
  uint64_t armed = PF_clockUs();
  ASSERT_NE(PF_timerArm(5, fireSignal, &s), 0u);
  std::unique_lock<std::mutex> lock(s.mutex);
  ASSERT_TRUE(s.cv.wait_for(lock, std::chrono::seconds(5), [&] { return s.done; }));
  EXPECT_GE(PF_clockUs() - armed, 5000u);
  EXPECT_NE(s.thread, std::this_thread::get_id());
}

void slowCallback(void* user) {
  Signal* s = static_cast<Signal*>(user);
  {
    // The lock ends before the sleep, so the waiting test can see started while the callback is
    // still running.
    std::lock_guard<std::mutex> lock(s->mutex);
    s->started = true;
    s->cv.notify_all();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> lock(s->mutex);
  s->done = true;
}

TEST(RealClockTest, CancelWaitsForARunningCallback) {
  Signal s;
  uint32_t id = PF_timerArm(1, slowCallback, &s);
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    ASSERT_TRUE(s.cv.wait_for(lock, std::chrono::seconds(5), [&] { return s.started; }));
  }
  // The answer is 0, but the call must block through the 50 ms sleep: done is read next, and s
  // leaves the stack after that.
  EXPECT_EQ(PF_timerCancel(id), 0);  // it was no longer waiting
  std::lock_guard<std::mutex> lock(s.mutex);
  EXPECT_TRUE(s.done);
}

TEST(RealClockTest, SwitchingClocksKeepsWaitingEvents) {
  Signal s;
  PF_clockSetManual(1);
  uint32_t id = PF_timerArm(20, fireSignal, &s);
  // 20 - 15 = 5 ms remain, and they must run out on the real clock.
  PF_clockAdvance(15);  // 5 ms left
  PF_clockSetManual(0);
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    ASSERT_TRUE(s.cv.wait_for(lock, std::chrono::seconds(5), [&] { return s.done; }));
  }
  EXPECT_EQ(PF_timerCancel(id), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
