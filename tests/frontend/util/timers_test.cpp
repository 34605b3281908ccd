#include "frontend/util/timers.h"

#include <gtest/gtest.h>

#include <vector>

#include "frontend/util/util_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

struct TimerLog {
  std::vector<int> fired;  // the frame numbers at which callbacks ran
  int frame = 0;
};

void noteFired(void* user) {
  auto* log = static_cast<TimerLog*>(user);
  log->fired.push_back(log->frame);
}

class UtilTimers : public UtilPads {
 protected:
  // One frame sync whose game frame lasts `seconds`.
  void step(float seconds, TimerLog* log = nullptr) {
    g_clockTiming.step = seconds;
    g_clockTiming.step30 = seconds * 30.0f;
    if (log) ++log->frame;
    frame();
  }
};

struct DurationCase {
  float ticks;
  float frameSeconds;
  int firesAt;  // the first frame at which the frame times add up to the duration
};

TEST_F(UtilTimers, FiresInTheFrameTheGameTimeReachesItsDuration) {
  const DurationCase cases[] = {
      {60, 0.25f, 8},   // 2 s in quarter seconds
      {60, 0.5f, 4},
      {60, 0.3f, 7},    // 2.1 s: 1.8 s is still short
      {30, 1.0f / 16, 16},
      {1800, 6.0f, 10},  // one minute
  };
  for (const DurationCase& c : cases) {
    SCOPED_TRACE(c.ticks);
    TimerLog log;
    UtilTimerHandle t = UTIL_timerCreate(c.ticks, noteFired, &log);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < c.firesAt + 3; ++i) step(c.frameSeconds, &log);
    EXPECT_EQ(log.fired, std::vector<int>{c.firesAt});
    EXPECT_EQ(UTIL_timerCount(), 0);
  }
}

TEST_F(UtilTimers, StandsStillWhileFrozenOrPaused) {
  TimerLog log;
  UtilTimerHandle t = UTIL_timerCreate(60, noteFired, &log);
  for (int i = 0; i < 4; ++i) step(0.25f, &log);  // 1 s of 2
  EXPECT_FLOAT_EQ(UTIL_timerRemaining(t), 0.5f);
  IV_mainState.frozen = 1;
  for (int i = 0; i < 20; ++i) step(0.25f, &log);
  IV_mainState.frozen = 0;
  UTIL_timerPause(t);
  for (int i = 0; i < 20; ++i) step(0.25f, &log);
  EXPECT_TRUE(log.fired.empty());
  EXPECT_FLOAT_EQ(UTIL_timerRemaining(t), 0.5f);
  UTIL_timerResume(t);
  for (int i = 0; i < 4; ++i) step(0.25f, &log);
  EXPECT_EQ(log.fired, std::vector<int>{48});
}

// A handle outlives its timer: every operation on it afterwards does nothing,
// also once its record serves a new timer.
TEST_F(UtilTimers, HandleOfAGoneTimerDoesNothing) {
  TimerLog log;
  TimerLog other;
  UtilTimerHandle fired = UTIL_timerCreate(30, noteFired, &log);
  for (int i = 0; i < 4; ++i) step(0.5f, &log);
  ASSERT_EQ(log.fired.size(), 1u);
  UtilTimerHandle freed = UTIL_timerCreate(30, noteFired, &log);
  UTIL_timerFree(freed);
  UtilTimerHandle fresh = UTIL_timerCreate(30, noteFired, &other);
  for (UtilTimerHandle gone : {fired, freed}) {
    UTIL_timerFire(gone);
    UTIL_timerPause(gone);
    UTIL_timerFree(gone);
    EXPECT_EQ(UTIL_timerGetUser(gone), nullptr);
  }
  EXPECT_EQ(log.fired.size(), 1u);
  EXPECT_EQ(UTIL_timerGetUser(fresh), &other);
  EXPECT_EQ(UTIL_timerCount(), 1);
  step(0.5f, &other);
  step(0.5f, &other);
  EXPECT_EQ(other.fired, std::vector<int>{2});  // the old handles' pause reached no live timer
  EXPECT_EQ(UTIL_timerCount(), 0);
  EXPECT_EQ(UTIL_timerGetUser(nullptr), nullptr);
}

TEST_F(UtilTimers, FireRunsNowAndFreeRunsNothing) {
  TimerLog log;
  UtilTimerHandle a = UTIL_timerCreate(600, noteFired, &log);
  UtilTimerHandle b = UTIL_timerCreate(600, noteFired, &log);
  UTIL_timerFire(a);
  UTIL_timerFree(b);
  EXPECT_EQ(log.fired, std::vector<int>{0});
  EXPECT_EQ(UTIL_timerCount(), 0);
  for (int i = 0; i < 30; ++i) step(1.0f, &log);
  EXPECT_EQ(log.fired.size(), 1u);
  EXPECT_EQ(UTIL_timerCreate(0, noteFired, &log), nullptr);
  EXPECT_EQ(UTIL_timerCreate(30, nullptr, &log), nullptr);
}

// A callback may start timers (the table grows under it) and free its own.
std::vector<UtilTimerHandle> g_spawned;
UtilTimerHandle g_self = nullptr;
void spawnMany(void* user) {
  UTIL_timerFree(g_self);
  for (int i = 0; i < 100; ++i) g_spawned.push_back(UTIL_timerCreate(90, noteFired, user));
}

TEST_F(UtilTimers, CallbackMayCreateAndFree) {
  TimerLog log;
  g_spawned.clear();
  g_self = UTIL_timerCreate(30, spawnMany, &log);
  step(1.0f, &log);
  EXPECT_EQ(UTIL_timerCount(), 100);
  EXPECT_EQ(UTIL_timerGetUser(g_self), nullptr);
  for (int i = 0; i < 4; ++i) step(1.0f, &log);
  EXPECT_EQ(log.fired.size(), 100u);
  EXPECT_EQ(UTIL_timerCount(), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
