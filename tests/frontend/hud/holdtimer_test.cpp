// The HUD's hold timer: it runs down by the frame time while both buttons of
// its pair are held on the active pad, is 2 seconds otherwise, and stops at 0.
#include <gtest/gtest.h>

#include "frontend/hud/hud.h"
#include "frontend/util/util_fixture.h"
#include "shell/msg/sysmsg.h"

namespace EMBER_TEST_FILE {

namespace {

class HudHoldTimer : public UtilPads {
 protected:
  void SetUp() override {
    UtilPads::SetUp();
    if (HasFatalFailure()) return;
    savedTiming_ = SYS_frameTiming;
    pads(1);
  }
  void TearDown() override {
    HUD_holdTimerSetButtons(0, 0);
    SYS_frameTiming = savedTiming_;
    UtilPads::TearDown();
  }
  // Holds the buttons (0 and 1, bound to 0x10 and 0x200) and polls, then
  // runs the timer `steps` times at 0.1 s.
  void run(bool first, bool second, int steps) {
    press(0, 0, first);
    press(0, 1, second);
    frame();
    for (int i = 0; i < steps; ++i) {
      SYS_frameTiming.frameTime = 0.1f;
      HUD_updateHoldTimer();
    }
  }
  FrameTiming savedTiming_ = {};
};

TEST_F(HudHoldTimer, RunsDownWhileThePairIsHeld) {
  run(true, true, 3);
  EXPECT_EQ(2.0f, HUD_holdTimerValue());  // no pair chosen
  HUD_holdTimerSetButtons(0x10, 0x200);
  run(true, true, 5);
  EXPECT_NEAR(1.5f, HUD_holdTimerValue(), 1e-5f);
  run(true, false, 1);
  EXPECT_EQ(2.0f, HUD_holdTimerValue());
  run(true, true, 40);
  EXPECT_EQ(0.0f, HUD_holdTimerValue());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
