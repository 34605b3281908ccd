#include "game/main/keymouse.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

const float kPi = 3.14159265358979323846f;
const uint32_t kLeft = 0x1, kRight = 0x2, kForward = 0x4, kBack = 0x8;

class KeyMouse : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = g_clockTiming;
    g_clockTiming.step60 = 1.0f;
    IV_keyMouseDefaults();
    s_ = IV_getKeyMouseState();
  }
  void TearDown() override { g_clockTiming = saved_; }

  InputCallbackBlock call(uint32_t keys, int32_t kind = 0, float mouse = 0.0f, float extra = 0.0f) {
    InputCallbackBlock b = {};
    b.currentId = kind;
    b.actionMask = keys;
    b.mouseMotion = mouse;
    b.deadZone = extra;
    b.report = 0x1c;
    EXPECT_EQ(IV_keyMouseInput(&b), 1);
    EXPECT_EQ(b.report, 0u);
    return b;
  }

  GameClockTiming saved_;
  KeyMouseState* s_ = nullptr;
};

TEST_F(KeyMouse, FirstFrameDefaults) {
  EXPECT_EQ(s_->magnitude, 1.0f);
  EXPECT_EQ(s_->angle, 0.0f);
  EXPECT_FLOAT_EQ(s_->turnSpeed, 0.1f);
  EXPECT_FLOAT_EQ(s_->ramp, 0.3f);
  EXPECT_FLOAT_EQ(s_->turnAccel, 0.15f);
  EXPECT_FLOAT_EQ(s_->forwardRamp, 0.3f);
  EXPECT_EQ(s_->mouseRange, 48.0f);
  EXPECT_FLOAT_EQ(s_->mouseDeadZone, 0.025f);
  EXPECT_EQ(s_->lockFlag, 0);
}

TEST_F(KeyMouse, BackOnceTurnsByPiThenRunsForward) {
  s_->magnitude = 0.0f;
  InputCallbackBlock b = call(kBack);
  EXPECT_FLOAT_EQ(s_->angle, kPi);
  EXPECT_EQ(s_->halfTurn, 1);
  EXPECT_EQ(b.leftSet, 1);  // a turn
  // Kept held: running forward along the new heading, no further turn.
  const float expected[] = {0.3f, 0.6f, 0.9f, 1.0f};
  for (float m : expected) {
    b = call(kBack);
    EXPECT_FLOAT_EQ(s_->angle, kPi);
    EXPECT_FLOAT_EQ(s_->magnitude, m);
    EXPECT_NEAR(b.leftX, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(b.leftY, m);  // (-m sin pi, -m cos pi)
    EXPECT_EQ(b.leftSet, 1);
  }
  // Released, the latch clears and the run falls off; held again, another half-turn.
  call(0);
  EXPECT_EQ(s_->halfTurn, 0);
  EXPECT_FLOAT_EQ(s_->magnitude, 0.7f);
  call(kBack);
  EXPECT_NEAR(s_->angle, 0.0f, 1e-6);
}

TEST_F(KeyMouse, ForwardRampsUpPerCallAndFallsByTheScaledRamp) {
  g_clockTiming.step60 = 0.5f;  // a 120th of a second: the fall halves, the rise does not
  s_->magnitude = 0.0f;
  const struct {
    uint32_t keys;
    float magnitude;
    int32_t set;
  } steps[] = {
      {kForward, 0.3f, 1}, {kForward, 0.6f, 1}, {kForward, 0.9f, 1}, {kForward, 1.0f, 1},
      {0, 0.85f, 1},       {0, 0.7f, 1},        {0, 0.55f, 1},
  };
  int n = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE(n++);
    InputCallbackBlock b = call(st.keys);
    EXPECT_NEAR(s_->magnitude, st.magnitude, 1e-5);
    EXPECT_NEAR(b.leftY, -st.magnitude, 1e-5);
    EXPECT_EQ(b.leftSet, st.set);
  }
}

TEST_F(KeyMouse, TurningKeysAndMouse) {
  s_->magnitude = 0.0f;
  const struct {
    uint32_t keys;
    float mouse;
    float angle;
  } steps[] = {
      {kLeft, 0.0f, 2.0f * kPi - 0.1f},    // wrapped into [0, 2 pi)
      {kRight, 0.0f, 0.0f},                //
      {kRight | kForward, 0.0f, 0.075f},   // slower while running
      {0, 24.0f, 0.075f + 0.075f},         // half the mouse range: half the acceleration
      {0, 0.0f, 0.15f + 0.0375f},          // filtered motion halves
      {0, -96.0f, 0.1875f - 0.15f},        // beyond the range: the whole acceleration
      {kLeft, 200.0f, 0.0375f - 0.1f + 2.0f * kPi},  // a key overrides the mouse
  };
  int n = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE(n++);
    call(st.keys, 0, st.mouse);
    EXPECT_NEAR(s_->angle, st.angle, 1e-5);
  }
}

TEST_F(KeyMouse, MouseFilterHalvesToZero) {
  call(0, 0, 24.0f);
  float expected = 24.0f;
  while (expected > 0.025f) {
    EXPECT_FLOAT_EQ(s_->mouseFiltered, expected);
    call(0);
    expected *= 0.5f;
  }
  EXPECT_EQ(s_->mouseFiltered, 0.0f);
}

TEST_F(KeyMouse, LockedModeSteersDirectly) {
  s_->magnitude = 0.0f;
  InputCallbackBlock b = call(kRight | kForward, 1, 0.0f, 0.1f);
  EXPECT_FLOAT_EQ(b.leftX, 0.4f);  // magnitude 0.3 plus the extra 0.1
  EXPECT_FLOAT_EQ(b.leftY, 0.4f);
  EXPECT_EQ(b.leftSet, 1);
  b = call(kLeft | kBack, 1, 0.0f, 0.1f);
  EXPECT_FLOAT_EQ(b.leftX, -0.7f);
  EXPECT_FLOAT_EQ(b.leftY, -0.7f);
  EXPECT_EQ(s_->angle, 0.0f);  // no heading in this mode
  b = call(0, 1, 5.0f);
  EXPECT_EQ(b.leftX, 0.0f);
  EXPECT_EQ(b.leftY, 0.0f);
  EXPECT_EQ(b.leftSet, 1);  // once, to bring the stick back
  EXPECT_FLOAT_EQ(s_->magnitude, 0.6f);
  b = call(0, 1);
  EXPECT_EQ(b.leftSet, 0);
}

// The stick left from the last call decays by size: a negative value keeps
// the stick active exactly as its positive counterpart does.
TEST_F(KeyMouse, ANegativeStickDecaysLikeAPositiveOne) {
  const struct {
    float x, y;
    int32_t set;
  } cases[] = {
      {0.0f, 0.5f, 1}, {0.0f, -0.5f, 1}, {0.5f, 0.0f, 1}, {-0.5f, 0.0f, 1},
      {0.0f, 0.05f, 0}, {0.0f, -0.05f, 0}, {-0.05f, 0.0f, 0}, {0.0f, 0.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    IV_keyMouseDefaults();
    s_->magnitude = 0.0f;
    s_->stickX = c.x;
    s_->stickY = c.y;
    EXPECT_EQ(call(0).leftSet, c.set);
    EXPECT_EQ(call(0, 1).leftSet, 0);
  }
}

TEST_F(KeyMouse, SecondStickNudgedAndDecaying) {
  const struct {
    uint32_t keys;
    float y;
    int32_t set;
  } steps[] = {
      {0x100000, 0.5f, 1},   {0x100000, 0.625f, 1}, {0, 0.15625f, 1},   {0, 0.0390625f, 1},
      {0, 0.0f, 0},          {0x80000, -0.5f, 1},   {0, -0.125f, 1},    {0, -0.03125f, 1},
      {0, 0.0f, 0},          {0x80000, -0.5f, 1},   {0x80000, -0.625f, 1}, {0x80000, -0.65625f, 1},
      {0x80000 | 0x100000, -0.1640625f, 1},
  };
  int n = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE(n++);
    InputCallbackBlock b = call(st.keys);
    EXPECT_FLOAT_EQ(b.rightY, st.y);
    EXPECT_EQ(b.rightX, 0.0f);
    EXPECT_EQ(b.rightSet, st.set);
  }
  s_->stick2X = NAN;
  s_->stick2Y = INFINITY;
  InputCallbackBlock b = call(0);
  EXPECT_EQ(b.rightX, 0.0f);
  EXPECT_EQ(b.rightY, 0.0f);
  EXPECT_EQ(b.rightSet, 0);
}

TEST_F(KeyMouse, OneShotAndHeldButtonRows) {
  const struct {
    uint32_t keys;
    uint32_t buttons;
  } steps[] = {
      {0x80 | 0x1000, 0x200 | 0x1000},  // attack once, secondary lock while held
      {0x80 | 0x1000, 0x1000},
      {0x1000, 0x1000},
      {0x80, 0x200},                    // released, then pressed again
      {0x10 | 0x20, 0x200 | 0x400},     // the rows kept while held
      {0x10 | 0x20, 0x200 | 0x400},
      {0x800 | 0x2000, 0x40 | 0x80},
      {0x8000 | 0x10000 | 0x4000, 0x20 | 0x10 | 0x2000},
      {0x8000 | 0x10000 | 0x4000, 0},
      {0x40000, 0},                     // not in the table
  };
  int n = 0;
  for (const auto& st : steps) {
    SCOPED_TRACE(n++);
    EXPECT_EQ(call(st.keys).buttons, st.buttons);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
