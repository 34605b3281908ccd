/*
 * Drives the game clock from a platform clock that the tests advance by hand, and checks the frame
 * rate, the step lengths and the play time it derives. The fixture puts the platform clock in
 * manual mode before the game clock is reset and started, so the first stamp is already manual
 * time. A frame is one advance followed by one update. Results are read back through
 * g_clockTiming, CLOCK_get and the getters of the time units.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

class GameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PF_clockSetManual(1);
    CLOCK_reset();
    CLOCK_start();
  }
  void TearDown() override {
    CLOCK_clear();
    PF_clockSetManual(0);
  }
  // One frame of `us` microseconds.
  static void frame(uint64_t us) {
    // The time has to move before the update, because the update measures from the last stamp to
    // now; the other way round each frame would report the length of the one before.
    PF_clockAdvanceUs(us);
    CLOCK_update(nullptr);
  }
};

TEST_F(GameClockTest, RateAndStepFollowTheFrameTime) {
  struct Case {
    uint64_t us;
    float rate;
  } cases[] = {
      {500000, 20.0f},    // a long frame is held at 20
      {1000, 120.0f},     // a short one at 120
      {0, 120.0f},        // no time at all
      {33333, 1000000.0f / 33333.0f / 1.0000004f},
      {uint64_t{1} << 31, 120.0f},  // too long to measure
  };
  // The step is the inverse of the rate after clamping, not of the raw frame time: for 500 ms the
  // rate is 20, so the step is 0.05 s, step30 is 1.5 and step60 is 3.
  for (const Case& c : cases) {
    frame(c.us);
    EXPECT_NEAR(c.rate, g_clockTiming.rate, 0.01f) << c.us;
    EXPECT_NEAR(1.0f / g_clockTiming.rate, g_clockTiming.step, 1e-7f) << c.us;
    EXPECT_FLOAT_EQ(g_clockTiming.step * 30.0f, g_clockTiming.step30) << c.us;
    EXPECT_FLOAT_EQ(g_clockTiming.step * 60.0f, g_clockTiming.step60) << c.us;
  }
  // The loop ended on the frame too long to measure. Reading 0.05 here shows that its stamp was
  // renewed all the same, since a stale one would make this frame too long as well.
  frame(500000);
  EXPECT_FLOAT_EQ(0.05f, g_clockTiming.step);
}

TEST_F(GameClockTest, AClockThatRanBackwardsReadsAsAShortFrame) {
  PF_clockSetManual(0);
  CLOCK_start();  // the stamp from the real clock, which is past the manual start
  PF_clockSetManual(1);
  // Going back to manual time is a step backwards only if the real stamp lies beyond the manual
  // start.
  if (CLOCK_get()->lastUs <= PF_CLOCK_MANUAL_START_US) GTEST_SKIP() << "the machine is up less than ten seconds";
  uint32_t seconds = CLOCK_getSeconds();
  CLOCK_update(nullptr);
  EXPECT_FLOAT_EQ(120.0f, g_clockTiming.rate);
  // No play time is added, and the stamp follows the clock back so that the next frame can be
  // measured again.
  EXPECT_EQ(seconds, CLOCK_getSeconds());
  EXPECT_EQ(PF_CLOCK_MANUAL_START_US, CLOCK_get()->lastUs);
}

TEST_F(GameClockTest, PauseStopsStepsAndPlayTime) {
  frame(600000);
  CLOCK_pause(1);
  frame(600000);
  frame(600000);
  EXPECT_EQ(0.0f, g_clockTiming.rate);
  EXPECT_EQ(0.0f, g_clockTiming.step);
  EXPECT_EQ(0.0f, g_clockTiming.step30);
  // 0.6 s ran before the pause and 1.2 s during it; had the paused frames counted, a second would
  // show here.
  EXPECT_EQ(0u, CLOCK_getSeconds());
  EXPECT_EQ(1u, CLOCK_get()->frames);
  CLOCK_pause(0);
  // The first frame after the pause is measured from the stamp taken during
  // it: 10 ms, not 1.21 s.
  frame(10000);
  EXPECT_NEAR(100.0f, g_clockTiming.rate, 0.01f);
  // The play time is now 0.6 + 0.01 s, still short of a whole second.
  EXPECT_EQ(0u, CLOCK_getSeconds());
  EXPECT_EQ(2u, CLOCK_get()->frames);
}

TEST_F(GameClockTest, WholeSecondsCarryIntoMinutesHoursAndDays) {
  CLOCK_setMinutes(59);
  CLOCK_setSeconds(59);
  frame(1000000);
  EXPECT_EQ(1u, CLOCK_getHours());
  EXPECT_EQ(0u, CLOCK_getMinutes());
  EXPECT_EQ(0u, CLOCK_getSeconds());

  CLOCK_setHours(23);
  CLOCK_setMinutes(59);
  CLOCK_setSeconds(59);
  frame(1000000);
  EXPECT_EQ(1u, CLOCK_getDays());
  EXPECT_EQ(0u, CLOCK_getHours());

  // What is past the whole second is dropped, not carried.
  frame(900000);
  frame(900000);
  EXPECT_EQ(1u, CLOCK_getSeconds());
  // Two frames of 0.9 s made 1.8 s, of which 0.8 was dropped. Another 0.9 stays below a second,
  // where a carried rest would have given 2.7 s and a reading of 2.
  frame(900000);
  EXPECT_EQ(1u, CLOCK_getSeconds());
}

TEST_F(GameClockTest, SettersCarryWholeUnits) {
  // 125 minutes are 2 hours and 5 minutes. Setting 50 hours then replaces the 2 instead of adding
  // to them, and 61 seconds move the minutes from 5 to 6.
  CLOCK_setMinutes(125);
  EXPECT_EQ(2u, CLOCK_getHours());
  EXPECT_EQ(5u, CLOCK_getMinutes());
  CLOCK_setHours(50);
  EXPECT_EQ(2u, CLOCK_getDays());
  EXPECT_EQ(2u, CLOCK_getHours());
  CLOCK_setSeconds(61);
  EXPECT_EQ(6u, CLOCK_getMinutes());
  EXPECT_EQ(1u, CLOCK_getSeconds());
  CLOCK_setDays(9);
  EXPECT_EQ(9u, CLOCK_getDays());
}

TEST_F(GameClockTest, SetRateClamps) {
  struct Case {
    float in, rate;
  } cases[] = {{200.0f, 120.0f}, {0.0f, 20.0f}, {-5.0f, 20.0f}, {60.0f, 60.0f}};
  for (const Case& c : cases) {
    CLOCK_setRate(c.in);
    EXPECT_FLOAT_EQ(c.rate, g_clockTiming.rate) << c.in;
    EXPECT_FLOAT_EQ(1.0f / c.rate, g_clockTiming.step) << c.in;
  }
}

TEST_F(GameClockTest, TheCallbackRunsAfterTheRateIsMeasured) {
  static float seen;
  // The variable is static so that the lambda needs no capture; -1 is a value no clamped rate can
  // have.
  seen = -1;
  PF_clockAdvanceUs(500000);
  CLOCK_update([] { seen = CLOCK_get()->rate; });
  EXPECT_FLOAT_EQ(20.0f, seen);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
