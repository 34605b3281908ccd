#include "frontend/util/activepad.h"

#include <gtest/gtest.h>

#include "frontend/util/util_fixture.h"
#include "shell/input/pad.h"

namespace EMBER_TEST_FILE {

namespace {

class UtilActivePad : public UtilPads {};

const int32_t kC = 32768;  // centred; 0 and 65535 are the ends

struct StickCase {
  const char* title;
  int32_t x[3], y[3];  // the raw left-stick axes of pads 0 to 2
  int expectPad;       // the pad whose stick is expected, -1 for (0, 0)
};

TEST_F(UtilActivePad, StickWithoutActivePadIsTheFirstOffCentre) {
  pads(3);
  const StickCase cases[] = {
      {"all centred", {kC, kC, kC}, {kC, kC, kC}, -1},
      {"second off", {kC, 65535, kC}, {kC, kC, kC}, 1},
      {"second and third", {kC, kC, 0}, {kC, 65535, kC}, 1},
      {"third only, up", {kC, kC, kC}, {kC, kC, 0}, 2},
  };
  for (const StickCase& c : cases) {
    SCOPED_TRACE(c.title);
    for (int p = 0; p < 3; ++p) PF_headlessPadSetAxes(p, c.x[p], c.y[p], 0, 0);
    frame();
    float x = 9, y = 9;
    UTIL_activePadStick(PAD_STICK_LEFT, &x, &y);
    float ex = 0, ey = 0;
    if (c.expectPad >= 0) PAD_getStick(c.expectPad, PAD_STICK_LEFT, &ex, &ey);
    EXPECT_TRUE(c.expectPad < 0 || ex != 0 || ey != 0);
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
  }
}

TEST_F(UtilActivePad, SelectTakesTheFirstPadHoldingEveryButton) {
  pads(3);
  press(1, 0, 1);
  press(2, 0, 1);
  press(2, 1, 1);
  frame();
  UTIL_selectActivePad(0x10 | 0x200 | 0x40);  // no pad holds all three
  EXPECT_EQ(UTIL_getActivePad(), -1);
  EXPECT_EQ(UTIL_getPreferredPlayerSlot(), -1);
  EXPECT_EQ(UTIL_activePadButtonValue(0x10), 0.0f);
  UTIL_selectActivePad(0x10 | 0x200);
  EXPECT_EQ(UTIL_getActivePad(), 2);
  UTIL_selectActivePad(0x10);
  EXPECT_EQ(UTIL_getActivePad(), 1);
  EXPECT_EQ(UTIL_getPreferredPlayerSlot(), 1);
  EXPECT_EQ(UTIL_activePadHeld(), 0x10u);
  UTIL_selectActivePad(0x40);  // held by none: the active pad stays
  EXPECT_EQ(UTIL_getActivePad(), 1);
  UTIL_resetActivePad();
  EXPECT_EQ(UTIL_activePadHeld(), 0x10u | 0x200u);  // all pads together
}

TEST_F(UtilActivePad, PressedAndRumbleFollowTheActivePad) {
  pads(2);
  EXPECT_EQ(UTIL_activePadGetRumble(0, 0), 0.0f);
  UTIL_activePadRumble(0, 0, 1.0f);  // no pad active: nothing
  EXPECT_EQ(PAD_getRumble(0, 0), 0.0f);
  press(1, 2, 1);
  frame();
  EXPECT_EQ(UTIL_activePadPressed(), 0x40u);
  UTIL_selectActivePad(0x40);
  press(0, 0, 1);
  frame();
  EXPECT_EQ(UTIL_activePadPressed(), 0u);  // pad 0's press is not the active pad's
  UTIL_activePadRumble(0, 0, 0.5f);        // the pad argument is replaced by pad 1
  EXPECT_FLOAT_EQ(UTIL_activePadGetRumble(0, 0), PAD_getRumble(1, 0));
  EXPECT_EQ(PAD_getRumble(0, 0), 0.0f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
