/*
 * Attaches virtual pads, sets their buttons and axes and checks what the pad layer makes of them
 * after a frame. The usual order is attach(), openDevices(), set the device, frame(), then read:
 * devices are looked for when they are opened, and held and pressed words change with a frame.
 * Buttons reach the game as masks through the binding table, and sticks pass through a dead zone
 * before they are read or reported. Later tests cover failing devices, rumble, and callbacks that
 * write into pad 0 in place of a controller.
 */
#include "shell/input/pad.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/headless/input.h"
#include "shell/input_fixture.h"

namespace EMBER_TEST_FILE {

using inputtest::eventsOf;
using inputtest::g_deferred;
using inputtest::g_events;

namespace {

// Buttons 2 and 3 give 512 and 1024; button 6 gives a bit past the sixteen
// analogue values.
ControlBinding g_table[] = {
    {1, {1, 512, 2, 0, 0, 0, 0, 0, 0}},
    {2, {1, 1024, 3, 0, 0, 0, 0, 0, 0}},
    {3, {1, 0x10000, 6, 0, 0, 0, 0, 0, 0}},
    {0, {}},
};

// Installs the pad bindings for each test and takes them out before the base fixture shuts down.
// Without them a pressed button would have no mask to show up as.
class Pads : public InputUp {
 protected:
  void SetUp() override {
    InputUp::SetUp();
    INPUT_setBindings(g_table);
  }
  void TearDown() override {
    INPUT_setBindings(nullptr);
    InputUp::TearDown();
  }
  // Describes one virtual pad. One argument sets both axis flags, so a pad has the two axes of a
  // right stick or neither. Pads are numbered in the order of these calls.
  static int attach(int32_t type = PF_PAD_GAMEPAD, int hasEffect = 0, int32_t buttons = 16, int hasZ = 1) {
    PfPadInfo info = {"virtual pad", type, buttons, hasZ, hasZ};
    return PF_headlessPadAttach(&info, hasEffect);
  }
  static uint32_t held(int32_t pad = 0) { return PAD_getHeld(pad); }
};

// ---------------------------------------------------------------------------
// Direction pad and sticks.

struct PovCase {
  // Hundredths of a degree, clockwise from up: 9000 is right and 18000 is down.
  uint32_t pov;
  uint32_t bits;
};

// Straight directions give one bit and diagonals two, so 4500 is up and right together. A full
// turn of 36000 isn't folded back to 0, which would read as up.
TEST_F(Pads, PointOfViewGivesDirectionBits) {
  attach();
  openDevices();
  const PovCase cases[] = {
      {0, PAD_UP},
      {4500, PAD_UP | PAD_RIGHT},
      {9000, PAD_RIGHT},
      {13500, PAD_RIGHT | PAD_DOWN},
      {18000, PAD_DOWN},
      {22500, PAD_DOWN | PAD_LEFT},
      {27000, PAD_LEFT},
      {31500, PAD_LEFT | PAD_UP},
      {PF_POV_CENTRED, 0},
      {36000, 0},  // out of range reads as centred
  };
  for (const PovCase& c : cases) {
    SCOPED_TRACE(c.pov);
    PF_headlessPadSetPov(0, c.pov);
    frame();
    EXPECT_EQ(held(), c.bits);
    EXPECT_EQ(PAD_hasInput(0), c.bits ? 1 : 0);
  }
}

struct PadAxisCase {
  // Raw axis values from 0 to 65535 with the centre at 32768.
  int32_t x, y, z, rz;
  float lx, ly, rx, ry;
};

// A raw value loses its low eight bits, then 128 is taken off and the rest divided by 128. So
// 65535 becomes 255, then 127 / 128 = 0.9921875, and full right never quite reaches 1, while 0
// gives exactly -1. The y axes are turned over: raw y 16384 gives 64, then -0.5, and is read as
// 0.5.
TEST_F(Pads, AxesBecomeStickValuesWithYUp) {
  attach();
  openDevices();
  // Shaping that passes every value inside the unit circle unchanged.
  PAD_setDeadZone(0, -1, 0, 0.0f, 0.0f, 1.0f);
  const PadAxisCase cases[] = {
      {32768, 32768, 32768, 32768, 0.0f, 0.0f, 0.0f, 0.0f},
      {0, 32768, 32768, 32768, -1.0f, 0.0f, 0.0f, 0.0f},
      {32768, 0, 32768, 32768, 0.0f, 1.0f, 0.0f, 0.0f},
      {65535, 32768, 32768, 32768, 0.9921875f, 0.0f, 0.0f, 0.0f},
      {49152, 16384, 32768, 32768, 0.5f, 0.5f, 0.0f, 0.0f},
      {32768, 32768, 0, 32768, 0.0f, 0.0f, -1.0f, 0.0f},
      {32768, 32768, 32768, 65535, 0.0f, 0.0f, 0.0f, -0.9921875f},
      {32768, 32768, 40000, 32768, 0.0f, 0.0f, 0.21875f, 0.0f},  // 40000 >> 8 is 156
  };
  for (const PadAxisCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z << " " << c.rz);
    PF_headlessPadSetAxes(0, c.x, c.y, c.z, c.rz);
    frame();
    float x, y;
    PAD_getStick(0, PAD_STICK_LEFT, &x, &y);
    EXPECT_FLOAT_EQ(x, c.lx);
    EXPECT_FLOAT_EQ(y, c.ly);
    PAD_getStick(0, PAD_STICK_RIGHT, &x, &y);
    EXPECT_FLOAT_EQ(x, c.rx);
    EXPECT_FLOAT_EQ(y, c.ry);
  }
}

// Raw zeros would read as a full push if the axes were used. Because the pad says it has none, the
// right stick stays centred and doesn't count as input.
TEST_F(Pads, ARightStickNeedsItsAxes) {
  attach(PF_PAD_JOYSTICK, 0, 8, 0);
  openDevices();
  PAD_setDeadZone(0, -1, 0, 0.0f, 0.0f, 1.0f);
  PF_headlessPadSetAxes(0, 32768, 32768, 0, 0);
  frame();
  // Start at 1 so that the zeros below must have been written by the call.
  float x = 1, y = 1;
  PAD_getStick(0, PAD_STICK_RIGHT, &x, &y);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(PAD_hasInput(0), 0);
}

struct ShapeCase {
  const char* title;
  // 0 shapes the length of the push and keeps its direction; 1 shapes x and y each on its own.
  int32_t mode;
  // In order: the size of the dead zone, the value given at its edge, and the value given at full
  // push.
  float d, e, f;
  float x, y;
  float outX, outY;
};

TEST_F(Pads, ShapingRadialAndPerAxis) {
  const float half = 0.1f + 0.15f * 0.9f / 0.65f;  // 0.5 with d 0.35, e 0.1, f 1.0
  const ShapeCase cases[] = {
      {"inside the dead zone", 0, 0.35f, 0.1f, 1.0f, 0.3f, 0.0f, 0.0f, 0.0f},
      {"inside, diagonal", 0, 0.35f, 0.1f, 1.0f, -0.2f, 0.2f, 0.0f, 0.0f},
      {"full push", 0, 0.35f, 0.1f, 1.0f, 0.6f, 0.8f, 0.6f, 0.8f},
      {"half push", 0, 0.35f, 0.1f, 1.0f, 0.0f, -0.5f, 0.0f, -half},
      {"past the edge is cut to 1", 0, 0.35f, 0.1f, 1.0f, -1.0f, -1.0f, -0.70710678f, -0.70710678f},
      {"defaults, full push", 0, 0.1f, 0.1f, 0.9f, 1.0f, 0.0f, 0.9f, 0.0f},
      {"defaults, centred", 0, 0.1f, 0.1f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"per axis inside keeps e", 1, 0.35f, 0.1f, 1.0f, 0.2f, -0.2f, 0.1f, -0.1f},
      {"per axis centred", 1, 0.35f, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
      {"per axis each alone", 1, 0.35f, 0.1f, 1.0f, -1.0f, 0.5f, -1.0f, half},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Uses pad 1 with no device attached: the settings belong to the pad's slot, not to a device.
    PAD_setDeadZone(1, 0, c.mode, c.d, c.e, c.f);
    float x = c.x, y = c.y;
    PAD_shapeStick(1, 0, &x, &y);
    EXPECT_NEAR(x, c.outX, 1e-5);
    EXPECT_NEAR(y, c.outY, 1e-5);
  }
}

// Reads the settings no test has touched. The stored slope is (0.9 - 0.1) / (1 - 0.1), the rise
// from the edge value to the full value over what lies outside the dead zone. Slots 0 to 3 exist;
// 4 and -1 give null.
TEST_F(Pads, InitialSettings) {
  const PadState* p = pad_getState(2);
  ASSERT_NE(p, nullptr);
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(p->shape[s].mode, 0);
    EXPECT_FLOAT_EQ(p->shape[s].deadZone, 0.1f);
    EXPECT_FLOAT_EQ(p->shape[s].edge, 0.1f);
    EXPECT_FLOAT_EQ(p->shape[s].slope, 0.8f / 0.9f);
    EXPECT_FLOAT_EQ(p->asButtonsThreshold[s], 0.6f);
    EXPECT_EQ(p->asButtonsFlags[s], 0u);
  }
  EXPECT_EQ(pad_getState(4), nullptr);
  EXPECT_EQ(pad_getState(-1), nullptr);
}

struct AsButtonsCase {
  int32_t x, y;
  uint32_t bits;
};

// The threshold is 0.6. A half push is 0.5 raw and about 0.456 when shaped, so it sets no bit
// either way. In the corner the shaped length of 0.9 is shared by both axes, about 0.636 each,
// which is still enough for two direction bits.
TEST_F(Pads, SticksAsButtonsPastTheThreshold) {
  attach();
  openDevices();
  PAD_setStickAsButtons(0, -1, 1);
  const AsButtonsCase cases[] = {
      {0, 32768, PAD_LEFT},     {65535, 32768, PAD_RIGHT}, {32768, 0, PAD_UP},
      {32768, 65535, PAD_DOWN}, {16384, 32768, 0},          {0, 0, PAD_LEFT | PAD_UP},
      {32768, 32768, 0},
  };
  for (const AsButtonsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
    PF_headlessPadSetAxes(0, c.x, c.y, 32768, 32768);
    frame();
    EXPECT_EQ(held(), c.bits);
    // The right stick the same way.
    PF_headlessPadSetAxes(0, 32768, 32768, c.x, c.y);
    frame();
    EXPECT_EQ(held(), c.bits);
  }
  // With the setting off again, a full push to the left must leave the held word empty.
  PAD_setStickAsButtons(0, -1, 0);
  PF_headlessPadSetAxes(0, 0, 32768, 32768, 32768);
  frame();
  EXPECT_EQ(held(), 0u);
}

// The stick stays at full left for two frames, but only the change is reported. The event carries
// the shaped value: raw -1 comes out as -0.9 with the default settings. Pad -1 asks whether any
// pad has input.
TEST_F(Pads, AMovedStickIsReportedOnce) {
  attach();
  openDevices();
  PF_headlessPadSetAxes(0, 0, 32768, 32768, 32768);
  frame();
  frame();
  std::vector<inputtest::Event> moves = eventsOf(INPUT_PAD_STICK);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].record.stick.pad, 0);
  EXPECT_EQ(moves[0].record.stick.stick, PAD_STICK_LEFT);
  EXPECT_FLOAT_EQ(moves[0].record.stick.x, -0.9f);
  EXPECT_FLOAT_EQ(moves[0].record.stick.y, 0.0f);
  ASSERT_EQ(g_deferred.size(), 1u);
  EXPECT_STREQ(g_deferred[0].message, "PAD_STICK_INPUT");
  EXPECT_FLOAT_EQ(MSG_argFloat(g_deferred[0].args, 2), -0.9f);
  EXPECT_EQ(PAD_hasInput(-1), 1);
}

// ---------------------------------------------------------------------------
// Buttons.

TEST_F(Pads, PressedOnlyInTheFirstFrame) {
  attach();
  openDevices();
  PF_headlessPadSetButton(0, 2, 1);
  frame();
  EXPECT_EQ(held(), 512u);
  EXPECT_EQ(PAD_getPressed(0), 512u);
  frame();
  EXPECT_EQ(held(), 512u);
  EXPECT_EQ(PAD_getPressed(0), 0u);
  PF_headlessPadSetButton(0, 2, 0);
  frame();
  EXPECT_EQ(held(), 0u);
  EXPECT_EQ(PAD_getPressed(0), 0u);

  ASSERT_EQ(g_events.size(), 2u);
  EXPECT_EQ(g_events[0].kind, INPUT_PAD_PRESSED);
  EXPECT_EQ(g_events[0].record.pad.mask, 512u);
  EXPECT_EQ(g_events[1].kind, INPUT_PAD_RELEASED);
  EXPECT_EQ(g_events[1].frame, g_events[0].frame + 2);
  EXPECT_EQ(g_events[1].record.pad.mask, 512u);
  ASSERT_EQ(g_deferred.size(), 2u);
  EXPECT_STREQ(g_deferred[1].message, "PAD_BUTTON_INPUT");
  EXPECT_EQ(MSG_argInt(g_deferred[1].args, 1), 512);
}

// Pad -1 stands for the words of both pads joined: 512 from pad 0 and 1024 from pad 1. The
// connected mask has one bit per pad, so two pads give 3. A pad number past the last slot reads as
// 0.
TEST_F(Pads, AllPadsWordsAreTheOr) {
  attach();
  attach();
  openDevices();
  PF_headlessPadSetButton(0, 2, 1);
  PF_headlessPadSetButton(1, 3, 1);
  frame();
  EXPECT_EQ(PAD_getHeld(-1), 512u | 1024u);
  EXPECT_EQ(PAD_getPressed(-1), 512u | 1024u);
  EXPECT_EQ(PAD_getHeld(1), 1024u);
  frame();
  EXPECT_EQ(PAD_getHeld(-1), 512u | 1024u);
  EXPECT_EQ(PAD_getPressed(-1), 0u);
  EXPECT_EQ(pad_getConnectedMask(), 3u);
  EXPECT_EQ(PAD_getHeld(4), 0u);
  // Has to empty the joined words and each pad's own, as the two checks below show.
  PAD_clear(-1);
  EXPECT_EQ(PAD_getHeld(-1), 0u);
  EXPECT_EQ(PAD_getHeld(1), 0u);
}

// A mask asks for one value, that of its lowest bit: 512 | 1024 reads button 512, which is held,
// while 1024 alone reads 0. The mask 0x10000 is bit 16, one past the values 0 to 15.
TEST_F(Pads, HeldButtonsHaveAnalogueValues) {
  attach();
  openDevices();
  PF_headlessPadSetButton(0, 2, 1);
  PF_headlessPadSetButton(0, 6, 1);
  // Gives the thresholds a known value before the frame, so that a write outside the analogue
  // values could be noticed in them.
  PAD_setButtonThreshold(0, -1, 0.15f);
  frame();
  EXPECT_EQ(PAD_getButtonValue(0, 512), 1.0f);
  EXPECT_EQ(PAD_getButtonValue(0, 512 | 1024), 1.0f);  // the lowest bit counts
  EXPECT_EQ(PAD_getButtonValue(0, 1024), 0.0f);
  EXPECT_EQ(PAD_getButtonValue(0, 0), 0.0f);
  // A mask past the sixteen values gives its bit but no value, and writes
  // nothing beside them.
  EXPECT_EQ(held() & 0x10000u, 0x10000u);
  EXPECT_EQ(PAD_getButtonValue(0, 0x10000), 0.0f);
  EXPECT_FLOAT_EQ(pad_getState(0)->threshold[0], 0.15f);
  EXPECT_FLOAT_EQ(pad_getState(0)->threshold[15], 0.15f);
}

// Capture reads the device directly, with no frame in between, and gives a button number rather
// than a mask. Button 20 is down but the pad reports 16 buttons, so it is passed over; of 5 and 3
// the lower wins, though 5 was set first.
TEST_F(Pads, CaptureTakesTheLowestButtonTheDeviceHas) {
  int32_t button = -1;
  EXPECT_EQ(pad_capture(&button), 0);  // no device
  attach(PF_PAD_GAMEPAD, 0, 16);
  openDevices();
  PF_headlessPadSetButton(0, 20, 1);
  EXPECT_EQ(pad_capture(&button), 0);  // past the buttons it reports
  PF_headlessPadSetButton(0, 5, 1);
  PF_headlessPadSetButton(0, 3, 1);
  EXPECT_EQ(pad_capture(&button), 1);
  EXPECT_EQ(button, 3);
}

TEST(PadNames, ButtonNamesHaveTwoDigits) {
  EXPECT_STREQ(PAD_getButtonName(0), "PAD00");
  EXPECT_STREQ(PAD_getButtonName(2), "PAD02");
  EXPECT_STREQ(PAD_getButtonName(15), "PAD15");
}

// ---------------------------------------------------------------------------
// Devices.

struct Scripted {
  // The device call that is to fail, and the result it gives back in place of its own.
  int op;
  int32_t result;
};
struct ResultCase {
  const char* title;
  // Results handed out in order; an empty list leaves the device working.
  std::vector<Scripted> script;
  uint32_t held;
};

// A lost device is acquired and read once more. One lost poll is therefore made good within the
// frame and 512 is still seen, but a second loss, or a failed acquire, ends the attempt and the
// pad reads as empty. A lost state read is recovered in the same way, while "not initialised"
// isn't.
TEST_F(Pads, DeviceResults) {
  const ResultCase cases[] = {
      {"read", {}, 512},
      {"lost, acquired again", {{PF_HEADLESS_POLL, PF_INPUT_LOST}}, 512},
      {"lost and cannot be acquired",
       {{PF_HEADLESS_POLL, PF_INPUT_LOST}, {PF_HEADLESS_ACQUIRE, PF_INPUT_NOT_ACQUIRED}},
       0},
      {"still lost after acquiring", {{PF_HEADLESS_POLL, PF_INPUT_LOST}, {PF_HEADLESS_POLL, PF_INPUT_LOST}}, 0},
      {"state lost once", {{PF_HEADLESS_STATE, PF_INPUT_LOST}}, 512},
      {"state not initialised", {{PF_HEADLESS_STATE, PF_INPUT_NOT_INITIALISED}}, 0},
  };
  attach();
  openDevices();
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Lets the button go first, so that a held 512 must come from this row's read and can't be
    // left over from the row before.
    PF_headlessPadSetButton(0, 2, 0);
    frame();
    ASSERT_EQ(held(), 0u);
    PF_headlessPadSetButton(0, 2, 1);
    for (const Scripted& s : c.script) ASSERT_EQ(PF_headlessScript(0, s.op, s.result), 1);
    frame();
    EXPECT_EQ(held(), c.held);
    // Whatever happened, the next frame reads the device again.
    frame();
    EXPECT_EQ(held(), 512u);
  }
}

// Six devices are attached; number 0 can't be opened and number 1 has the wrong type. Skipped
// devices leave no gap, so device 2 becomes pad 0, and its button 3 is read there as 1024. The
// four that remain fill every slot, hence the mask 0xF.
TEST_F(Pads, DevicesThatCannotBeSetUpAreSkipped) {
  attach();                  // cannot be opened
  attach(PF_PAD_OTHER);      // neither a gamepad nor a joystick
  for (int i = 0; i < 4; ++i) attach(PF_PAD_JOYSTICK);
  PF_headlessPadFailCreate(0, 1);
  openDevices();
  EXPECT_EQ(pad_getDeviceCount(), 4);
  EXPECT_EQ(PF_headlessInputState()->padsAlive, 4);
  PF_headlessPadSetButton(2, 3, 1);
  frame();
  EXPECT_EQ(held(0), 1024u);
  EXPECT_EQ(pad_getConnectedMask(), 0xFu);
}

TEST_F(Pads, WithoutTheDeviceLayerNoPadIsConnected) {
  attach();
  // Makes creating the input object fail, so the attached pad can't be reached; this must leave no
  // pad connected, not stop the test.
  PF_headlessInputFailCreate(1);
  openDevices();
  EXPECT_EQ(pad_getDeviceCount(), 0);
  EXPECT_EQ(pad_getState(0)->flags, 0u);
  EXPECT_EQ(pad_getConnectedMask(), 0u);
}

// Devices need a window. With the window destroyed a frame makes none; the first frame after a new
// window makes the pad, and the next one leaves it alone.
TEST_F(Pads, DevicesAppearAtTheFirstFrameWithAWindow) {
  attach();
  EXPECT_EQ(pad_getDeviceCount(), 0);
  plat_destroyWindow();
  frame();
  EXPECT_EQ(pad_getDeviceCount(), 0);
  ASSERT_NE(plat_createWindow(nullptr), nullptr);
  frame();
  EXPECT_EQ(pad_getDeviceCount(), 1);
  frame();
  EXPECT_EQ(PF_headlessInputState()->padsOpened, 1);  // made once
}

// Both an instance and a window are needed: with either one null the message answers -1 and
// nothing is opened again. With both, pads and keyboard are opened a second time and the old ones
// released, so two were opened but one of each is alive.
TEST_F(Pads, ChangeOwnerMakesTheDevicesAgain) {
  attach();
  openDevices();
  frame();
  EXPECT_EQ(PF_headlessInputState()->keyboardsOpened, 1);
  // Only its address matters, as an instance that isn't null.
  static char instance;
  EXPECT_EQ(MSG_send("DINPUT_CHANGE_OWNER", nullptr, PLAT_getWindow()), -1);
  EXPECT_EQ(MSG_send("DINPUT_CHANGE_OWNER", &instance, nullptr), -1);
  EXPECT_EQ(PF_headlessInputState()->padsOpened, 1);
  EXPECT_EQ(MSG_send("DINPUT_CHANGE_OWNER", &instance, PLAT_getWindow()), 0);
  EXPECT_EQ(PF_headlessInputState()->padsOpened, 2);
  EXPECT_EQ(PF_headlessInputState()->keyboardsOpened, 2);
  EXPECT_EQ(PF_headlessInputState()->padsAlive, 1);
  EXPECT_EQ(PF_headlessInputState()->keyboardsAlive, 1);
  EXPECT_EQ(PF_headlessInputState()->inputsAlive, 2);
}

// ---------------------------------------------------------------------------
// Rumble.

TEST_F(Pads, RumbleStartsAndStopsTheEffect) {
  attach(PF_PAD_GAMEPAD, 1);
  attach(PF_PAD_GAMEPAD, 0);
  openDevices();
  // Points at the headless layer's own state, so each read below sees the effect of the call
  // before it.
  const PfHeadlessInputState* hl = PF_headlessInputState();
  EXPECT_EQ(pad_getState(0)->flags, PAD_CONNECTED | PAD_FORCE_FEEDBACK);
  EXPECT_EQ(pad_getState(1)->flags, PAD_CONNECTED);
  EXPECT_EQ(pad_getForceMask(), 1u);

  EXPECT_EQ(PAD_rumble(0, 0, 1.0f), 1);
  EXPECT_EQ(hl->effectRunning[0], 1);
  EXPECT_EQ(PAD_rumble(0, 1, 1.0f), 0);  // motor 1 does nothing
  EXPECT_EQ(PAD_rumble(0, 0, 0.0f), 1);
  EXPECT_EQ(hl->effectRunning[0], 0);
  EXPECT_EQ(PAD_rumble(1, 0, 1.0f), 0);  // no force feedback
  // Pad -1 means every pad, and one pad that can rumble is enough for success, though pad 1 has no
  // effect.
  EXPECT_EQ(PAD_rumble(-1, 0, 0.25f), 1);
  EXPECT_EQ(hl->effectRunning[0], 1);
  // Reads 0 even though the effect is running, so it can't be used to ask whether a pad is
  // rumbling.
  EXPECT_EQ(PAD_getRumble(0, 0), 0.0f);
}

// Switching rumble off stops a running effect at once. A later request returns 0 and must not even
// start the effect for a moment, which the count of starts shows. The force mask is checked after
// a frame, both when rumble goes off and when it comes back.
TEST_F(Pads, RumbleDisabledStopsAndDoesNothing) {
  attach(PF_PAD_GAMEPAD, 1);
  openDevices();
  const PfHeadlessInputState* hl = PF_headlessInputState();
  PAD_rumble(0, 0, 1.0f);
  PAD_enableRumble(0);
  EXPECT_EQ(hl->effectRunning[0], 0);
  int32_t starts = hl->effectStarts[0];
  EXPECT_EQ(PAD_rumble(0, 0, 1.0f), 0);
  EXPECT_EQ(hl->effectStarts[0], starts);
  EXPECT_EQ(PAD_getRumble(0, 0), 0.0f);
  frame();
  EXPECT_EQ(pad_getForceMask(), 0u);
  PAD_enableRumble(1);
  frame();
  EXPECT_EQ(pad_getForceMask(), 1u);
}

// ---------------------------------------------------------------------------
// Input callbacks.

struct CallbackLog {
  int calls = 0;
  // The block as the callback found it, before it wrote its own answers.
  InputCallbackBlock seen = {};
  // From here on, what a test wants the callback to write into the block.
  uint32_t buttons = 0;
  float leftX = 0, leftY = 0;
  int32_t leftSet = 0;
};
CallbackLog g_log;

// Copies the block before changing it, so a test can see what came in. Adding 1 to user leaves a
// trace that shows whether the same block comes back in the next frame.
int testCallback(InputCallbackBlock* b) {
  ++g_log.calls;
  g_log.seen = *b;
  b->buttons = g_log.buttons;
  b->leftX = g_log.leftX;
  b->leftY = g_log.leftY;
  b->leftSet = g_log.leftSet;
  b->user += 1;
  return 1;
}

// Replaces the pad bindings with a single key, scan code 44 with mask 0x80, and clears the shared
// log. No pad is attached, so what pad 0 shows comes from the callbacks.
class PadCallbacks : public Pads {
 protected:
  void SetUp() override {
    Pads::SetUp();
    g_log = CallbackLog{};
    id_ = 0;
    // Static because the module goes on using the table after SetUp has returned.
    static ControlBinding keys[] = {
        {1, {0, 0, 0, 1, 0x80, 44, 0, 0, 0}},
        {0, {}},
    };
    INPUT_setBindings(keys);
  }
  // The module is given its address and reads it in each frame, so a test changes the current id
  // by assigning here.
  int32_t id_ = 0;
};

// Opening the devices isn't enough to connect pad 0 when there is no controller. It becomes
// connected in the first frame in which a callback has run.
TEST_F(PadCallbacks, WithNoControllerPadZeroIsConnectedOnceTheCallbacksRan) {
  openDevices();
  frame();
  EXPECT_EQ(pad_getState(0)->flags & PAD_CONNECTED, 0u);
  INPUT_setCallbackState(&id_);
  ASSERT_EQ(INPUT_addCallback(0, testCallback, nullptr), 1);
  frame();
  EXPECT_EQ(pad_getState(0)->flags & PAD_CONNECTED, PAD_CONNECTED);
  EXPECT_EQ(pad_getConnectedMask(), 1u);
}

// The callback of id 0 starts with user at 41, sees 41 in the first frame, leaves 42 and sees that
// in the second. The held key arrives as its binding's mask, 0x80. After the change to id 1 the
// other registration runs with its own block, which started from null and so has user at 0.
TEST_F(PadCallbacks, TheBlockCarriesTheHeldKeysAndKeepsItsWords) {
  openDevices();
  INPUT_setCallbackState(&id_);
  InputCallbackBlock first = {};
  first.user = 41;
  ASSERT_EQ(INPUT_addCallback(0, testCallback, &first), 1);
  ASSERT_EQ(INPUT_addCallback(1, testCallback, nullptr), 1);  // another id: not run
  PF_headlessKey(44, 1);
  frame();
  frame();
  EXPECT_EQ(g_log.calls, 2);
  EXPECT_EQ(g_log.seen.currentId, 0);
  EXPECT_EQ(g_log.seen.user, 42);  // left as the callback left it
  EXPECT_EQ(g_log.seen.actionMask, 0x80u);
  EXPECT_FLOAT_EQ(g_log.seen.deadZone, 0.1f * 1.015625f);
  EXPECT_EQ(g_log.seen.mouseMotion, 0.0f);
  // Only the callbacks of the current id run, each with its own block.
  id_ = 1;
  frame();
  EXPECT_EQ(g_log.calls, 3);
  EXPECT_EQ(g_log.seen.currentId, 1);
  EXPECT_EQ(g_log.seen.user, 0);
}

// The callback's answers take the same way as a real pad's: both buttons are held, pressed and
// reported in one event, and leftX of 1 is shaped to 0.9. leftSet says that the left stick was
// filled in; the right one wasn't, so one stick event is expected.
TEST_F(PadCallbacks, ButtonsAndSticksGoIntoPadZero) {
  openDevices();
  INPUT_setCallbackState(&id_);
  ASSERT_EQ(INPUT_addCallback(0, testCallback, nullptr), 1);
  g_log.buttons = 0x200 | 0x8000;
  g_log.leftX = 1.0f;
  g_log.leftSet = 1;
  frame();
  EXPECT_EQ(PAD_getHeld(0), 0x200u | 0x8000u);
  EXPECT_EQ(PAD_getPressed(0), 0x200u | 0x8000u);
  EXPECT_EQ(PAD_getHeld(-1), 0x200u | 0x8000u);
  EXPECT_EQ(PAD_getButtonValue(0, 0x200), 1.0f);
  float x, y;
  PAD_getStick(0, PAD_STICK_LEFT, &x, &y);
  EXPECT_FLOAT_EQ(x, 0.9f);  // shaped with pad 0's settings
  EXPECT_EQ(y, 0.0f);
  ASSERT_EQ(eventsOf(INPUT_PAD_PRESSED).size(), 1u);
  EXPECT_EQ(eventsOf(INPUT_PAD_PRESSED)[0].record.pad.mask, 0x200u | 0x8000u);
  ASSERT_EQ(eventsOf(INPUT_PAD_STICK).size(), 1u);
}

// The limit counts registrations, whatever their id, and the same function may be added many
// times. One more than PAD_MAX_CALLBACKS is refused with 0.
TEST_F(PadCallbacks, ThirtyTwoCallbacksAtMost) {
  for (int i = 0; i < PAD_MAX_CALLBACKS; ++i) ASSERT_EQ(INPUT_addCallback(5, testCallback, nullptr), 1);
  EXPECT_EQ(INPUT_addCallback(5, testCallback, nullptr), 0);
  EXPECT_EQ(INPUT_addCallback(5, nullptr, nullptr), 0);
}

// A registered callback doesn't run until a state pointer is set, and setting null stops it again,
// so the count stays at 1 in the last frame.
TEST_F(PadCallbacks, CallbacksWaitForTheirState) {
  openDevices();
  ASSERT_EQ(INPUT_addCallback(0, testCallback, nullptr), 1);
  frame();
  EXPECT_EQ(g_log.calls, 0);
  INPUT_setCallbackState(&id_);
  frame();
  EXPECT_EQ(g_log.calls, 1);
  INPUT_setCallbackState(nullptr);
  frame();
  EXPECT_EQ(g_log.calls, 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
