#include "game/main/keymouse.h"
#include "game/main/prewindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/headless/input.h"
#include "shell/sys/appinfo.h"
#include "shell/input_fixture.h"
#include "shell/input/keyboard.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

using inputtest::eventsOf;

namespace {

const int32_t kScanEsc = 1, kScanZ = 44, kScanC = 46, kScanA = 30;

class GameControls : public InputUp {
 protected:
  void SetUp() override {
    InputUp::SetUp();
    savedClock_ = g_clockTiming;
    g_clockTiming.step60 = 1.0f;
    // As the first frame of the game installs them.
    INPUT_setBindings(IV_getDefaultBindings());
    IV_keyMouseDefaults();
    INPUT_setCallbackState(IV_getInputLockFlag());
    INPUT_addCallback(0, IV_keyMouseInput, nullptr);
    INPUT_addCallback(1, IV_keyMouseInput, nullptr);
  }
  // Makes the devices (a virtual pad first when asked); the keyboard is read
  // from the frame after.
  void start(bool withPad) {
    if (withPad) {
      PfPadInfo info = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
      ASSERT_EQ(PF_headlessPadAttach(&info, 0), 0);
    }
    openDevices();
    frame();
    inputtest::g_events.clear();
    inputtest::g_deferred.clear();
  }
  void TearDown() override {
    InputUp::TearDown();
    g_clockTiming = savedClock_;
  }
  GameClockTiming savedClock_ = {};
  static void holdKeys(const std::vector<int32_t>& scans) {
    PF_headlessKeysUp();
    for (int32_t s : scans) PF_headlessKey(s, 1);
  }
};

// ---------------------------------------------------------------------------
// The game's table in the bindings.

struct MaskCase {
  std::vector<int32_t> scans;
  uint32_t mask;
};

TEST_F(GameControls, HeldKeysGiveActionBits) {
  start(false);
  const MaskCase cases[] = {
      {{44}, 128},
      {{53}, 65536 | 262144 | 131072},  // three controls share the key
      {{}, 0},
      {{200, 203}, 4 | 1},
      {{46, 47}, 512 | 1024},
      {{79}, 524288},
      {{29, 42}, 16384 | 4096},
      {{30}, 0},  // not bound
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.scans));
    holdKeys(c.scans);
    frame();
    float motion = -1.0f;
    EXPECT_EQ(INPUT_getHeldMask(&motion), c.mask);
    EXPECT_EQ(motion, 0.0f);
  }
}

struct NameCase {
  int32_t country;
  int32_t id;
  const char* name;
};

TEST_F(GameControls, BindingNames) {
  const NameCase cases[] = {
      {0, 1, "Z or PAD02 or LEFT MOUSE"}, {0, 2, "C or PAD03 or RIGHT MOUSE"}, {0, 3, "PADUP or PAD12"},
      {0, 13, "PADEND"},                  {0, 14, "HOME"},                     {0, 17, "/ or PAD11"},
      {0, 99, ""},                        {2, 1, "Y or PAD02 or LEFT MOUSE"},  {1, 6, "PADDOWN or PAD14"},
  };
  INPUT_editBindings();
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.id);
    SYS_setCountry(c.country);
    EXPECT_STREQ(INPUT_getBindingName(c.id), c.name);
  }
}

struct Held {
  int32_t key;     // scan code held, or -1
  int32_t button;  // pad button held, or -1
};
struct AssignCase {
  const char* title;
  Held held;
  int32_t target;
  int32_t targetOn, targetCode;  // the target's binding of that kind afterwards
  int32_t other;                 // another control
  int32_t otherOn, otherCode;    // and its binding of that kind afterwards
};

TEST_F(GameControls, AssigningSwapsWithTheHolder) {
  start(true);
  const AssignCase cases[] = {
      {"a key another control holds", {kScanC, -1}, 1, 1, kScanC, 2, 1, kScanZ},
      {"a pad button another control holds", {-1, 3}, 1, 1, 3, 2, 1, 2},
      {"a key to a control with a key mask", {kScanC, -1}, 13, 1, kScanC, 2, 1, 79},
      {"a pad button to a control without a pad mask", {-1, 3}, 13, 0, 0, 2, 1, 3},
      {"its own key", {kScanZ, -1}, 1, 1, kScanZ, 2, 1, kScanC},
      {"a free key", {kScanA, -1}, 1, 1, kScanA, 2, 1, kScanC},
  };
  for (const AssignCase& c : cases) {
    SCOPED_TRACE(c.title);
    PF_headlessKeysUp();
    for (int b = 0; b < 16; ++b) PF_headlessPadSetButton(0, b, 0);
    if (c.held.key >= 0) PF_headlessKey(c.held.key, 1);
    if (c.held.button >= 0) PF_headlessPadSetButton(0, c.held.button, 1);
    INPUT_editBindings();
    ASSERT_EQ(INPUT_capture(), 1);
    ASSERT_EQ(INPUT_assignCaptured(c.target), 1);
    const ControlBindingData* t = INPUT_getBinding(c.target);
    const ControlBindingData* o = INPUT_getBinding(c.other);
    if (c.held.key >= 0) {
      EXPECT_EQ(t->keyOn, c.targetOn);
      EXPECT_EQ(t->keyCode, c.targetCode);
      EXPECT_EQ(o->keyOn, c.otherOn);
      EXPECT_EQ(o->keyCode, c.otherCode);
    } else {
      EXPECT_EQ(t->padOn, c.targetOn);
      EXPECT_EQ(t->padButton, c.targetCode);
      EXPECT_EQ(o->padOn, c.otherOn);
      EXPECT_EQ(o->padButton, c.otherCode);
    }
    INPUT_clearBindings();
  }
  EXPECT_EQ(INPUT_assignCaptured(99), 0);
}

TEST_F(GameControls, Capture) {
  start(true);
  INPUT_editBindings();
  EXPECT_EQ(INPUT_capture(), 0);
  EXPECT_EQ(INPUT_noneHeld(), 1);

  // Escape: the way out, captured as key 0.
  PF_headlessKey(kScanEsc, 1);
  EXPECT_EQ(INPUT_capture(), 0);
  EXPECT_EQ(input_getCapture()->keyCaptured, 1);
  EXPECT_EQ(input_getCapture()->key, 0);
  EXPECT_EQ(INPUT_noneHeld(), 0);
  PF_headlessKeysUp();

  // A key and a pad button in the same frame: the key wins.
  PF_headlessKey(kScanC, 1);
  PF_headlessPadSetButton(0, 5, 1);
  EXPECT_EQ(INPUT_capture(), 1);
  EXPECT_EQ(input_getCapture()->keyCaptured, 1);
  EXPECT_EQ(input_getCapture()->key, kScanC);
  EXPECT_EQ(input_getCapture()->padCaptured, 0);
  PF_headlessKeysUp();

  EXPECT_EQ(INPUT_capture(), 1);
  EXPECT_EQ(input_getCapture()->keyCaptured, 0);
  EXPECT_EQ(input_getCapture()->padCaptured, 1);
  EXPECT_EQ(input_getCapture()->button, 5);
  EXPECT_EQ(INPUT_noneHeld(), 0);
  EXPECT_EQ(input_getCapture()->padCaptured, 0);  // cleared by the test
}

TEST_F(GameControls, ResetRestoresTheInstalledTable) {
  start(false);
  std::vector<ControlBinding> installed(INPUT_getBindings(), INPUT_getBindings() + 17);
  INPUT_editBindings();
  PF_headlessKey(kScanC, 1);
  ASSERT_EQ(INPUT_capture(), 1);
  ASSERT_EQ(INPUT_assignCaptured(1), 1);
  INPUT_commitBindings();
  EXPECT_EQ(INPUT_getBindings()[0].data.keyCode, kScanC);
  EXPECT_EQ(INPUT_getBindings()[1].data.keyCode, kScanZ);

  INPUT_resetBindings();
  for (const ControlBinding& b : installed) {
    if (b.id == 0) break;
    SCOPED_TRACE(b.id);
    const ControlBindingData* d = INPUT_getBinding(b.id);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::memcmp(d, &b.data, sizeof b.data), 0);
  }
  INPUT_commitBindings();
  EXPECT_EQ(INPUT_getBindings()[0].data.keyCode, kScanZ);
}

// ---------------------------------------------------------------------------
// Keys through pad 0.

TEST_F(GameControls, WithNoControllerPadZeroIsConnected) {
  start(false);
  EXPECT_EQ(pad_getDeviceCount(), 0);
  EXPECT_EQ(pad_getState(0)->flags & PAD_CONNECTED, PAD_CONNECTED);
  EXPECT_EQ(pad_getConnectedMask(), 1u);
  EXPECT_EQ(pad_getState(1)->flags, 0u);
}

struct ButtonCase {
  int32_t scan;
  uint32_t first, second;  // pad 0's held buttons in the first two frames
};

TEST_F(GameControls, HeldKeysPressPadZeroButtons) {
  start(false);
  const ButtonCase cases[] = {
      {44, 0x200, 0},        // one-shot rows give their button in the first frame
      {45, 0x100, 0},        //
      {29, 0x2000, 0},       //
      {53, 0x10, 0},         // only one of the key's three actions has a button
      {42, 0x1000, 0x1000},  // rows kept while held
      {200, 0x4, 0},         // the direction keys also steer the stick
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.scan);
    holdKeys({c.scan});
    frame();
    EXPECT_EQ(PAD_getHeld(0), c.first);
    EXPECT_EQ(PAD_getPressed(0), c.first);
    EXPECT_EQ(PAD_getHeld(-1), c.first);
    frame();
    EXPECT_EQ(PAD_getHeld(0), c.second);
    holdKeys({});
    frame();
  }
}

TEST_F(GameControls, APadInUseWins) {
  start(true);
  PF_headlessPadSetButton(0, 2, 1);
  holdKeys({kScanC});
  frame();
  EXPECT_EQ(PAD_hasInput(-1), 1);
  InputCallbackBlock block = {};
  block.buttons = 0x55;
  block.report = 7;
  block.leftX = 0.3f;
  block.actionMask = 0x200;
  block.leftSet = 1;
  block.rightSet = 1;
  EXPECT_EQ(IV_keyMouseInput(&block), 1);
  // Nothing of the keyboard is stored this frame: no buttons, no report and
  // neither stick set; the stick values stay as the last frame left them.
  EXPECT_EQ(block.buttons, 0u);
  EXPECT_EQ(block.report, 0u);
  EXPECT_EQ(block.leftSet, 0);
  EXPECT_EQ(block.rightSet, 0);
  EXPECT_EQ(block.leftX, 0.3f);
}

// The keyboard steers and presses, then the pad takes over: what the
// keyboard's last frame left in the callback's block does not stand over
// the pad's stick and buttons.
TEST_F(GameControls, APadTakingOverFromTheKeyboardIsReadAsItIs) {
  start(true);
  const int32_t kScanLeftArrow = 203;
  holdKeys({kScanLeftArrow, kScanC});
  frame();
  ASSERT_EQ(PAD_hasInput(-1), 0);
  float x = 0.0f, y = 0.0f;
  PAD_getStick(0, 0, &x, &y);
  ASSERT_NE(x, 0.0f);  // the keyboard turns the stick
  ASSERT_NE(PAD_getHeld(0) & 0x400u, 0u);

  holdKeys({});
  PF_headlessPadSetAxes(0, 32768, 0, 32768, 32768);  // the pad's stick ahead
  for (int i = 0; i < 3; ++i) {
    frame();
    SCOPED_TRACE(i);
    EXPECT_EQ(PAD_hasInput(-1), 1);
    PAD_getStick(0, 0, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_GT(y, 0.5f);
    EXPECT_EQ(PAD_getHeld(0) & 0x400u, 0u);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
