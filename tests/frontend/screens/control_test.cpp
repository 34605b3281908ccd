// The control remapping screen on the headless keyboard: each frame is a
// frame sync (the input poll, then the interface), menu actions come from
// the test's menu input, and "config.dat" is written in the test folder.
#include "frontend/screens/control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/main/options.h"
#include "game/main/prewindow.h"
#include "ingame_fixture.h"
#include "platform/headless/input.h"
#include "shell/input/input.h"
#include "shell/msg/sysmsg.h"
#include "streamfile.h"
#include "ui/objects/textobj.h"

namespace EMBER_TEST_FILE {

namespace {

const int32_t kScanA = 30;
const uint32_t kConfirm = 512, kBack = 256, kRight = 2;

class ControlScreen : public InGameScreens {
 protected:
  void SetUp() override {
    InGameScreens::SetUp();
    if (HasFatalFailure()) return;
    PF_headlessKeysUp();
    ControlBinding* table = IV_getDefaultBindings();
    std::memcpy(savedTable_, table, sizeof savedTable_);
    INPUT_setBindings(table);
    textLayout("pc.slf", {"TEX1", "TEX2", "TEX3", "TEX4", "TEX5", "TEX6", "TEX7", "TEX8", "TEX9", "TE10", "TE23", "TE24",
                          "TE11", "TE12", "TE13", "TE14", "TE15", "TE16", "TE17", "TE18", "TE19", "TE20", "TE25", "TE26"});
    screen("hud");
    SCREEN_register(GAME_SCREEN_CONTROLS);
    sync();  // the first frame sync with the window opens the devices
    UI_gotoScreen("hud");
    sync();
  }
  void TearDown() override {
    leaveScreens();
    PF_headlessKeysUp();
    std::memcpy(IV_getDefaultBindings(), savedTable_, sizeof savedTable_);
    INPUT_setBindings(IV_getDefaultBindings());
    InGameScreens::TearDown();
  }
  // One frame sync with the menu input.
  static void sync(uint32_t pad = 0) {
    ingametest::g_rec.pad = pad;
    SYS_frameSync();
    ingametest::g_rec.pad = 0;
  }
  static std::vector<uint8_t> config() {
    std::vector<uint8_t> bytes;
    TOOLS_readFile("config.dat", &bytes);
    return bytes;
  }
  // Opens the screen, captures on the first row and binds key A to it.
  static void bindA() {
    UI_gotoScreen("control");
    sync();
    ASSERT_EQ(current(), "CONTROL");
    sync(kRight);
    EXPECT_EQ(control_isCapturing(), 1);
    sync();  // nothing held
    PF_headlessKey(kScanA, 1);
    sync();
    sync();
  }

  ControlBinding savedTable_[17] = {};
};

TEST_F(ControlScreen, TheRowsShowTheirBindings) {
  UI_gotoScreen("control");
  sync();
  for (int32_t control : {1, 2, 12}) {
    SCOPED_TRACE(control);
    const char* valueIds[] = {"TE11", "TE12", "TE13", "TE14", "TE15", "TE16",
                              "TE17", "TE18", "TE19", "TE20", "TE25", "TE26"};
    EXPECT_EQ(textOf(valueIds[control - 1]), INPUT_getBindingName(control));
  }
  EXPECT_EQ(find("TE11")->state, UI_STATE_SELECTED);
}

TEST_F(ControlScreen, HoldingTheCapturedKeyKeepsCapturingWhileFramesRunAndReleasingEndsIt) {
  bindA();
  EXPECT_EQ(textOf("TE11").substr(0, 2), "A ");
  for (int i = 0; i < 20; ++i) {
    sync(kConfirm);  // no menu input is taken meanwhile
    ASSERT_EQ(control_isCapturing(), 1) << i;
    ASSERT_EQ(current(), "CONTROL");
  }
  PF_headlessKey(kScanA, 0);
  sync();
  EXPECT_EQ(control_isCapturing(), 0);
  EXPECT_EQ(find("TE11")->state, UI_STATE_SELECTED);
  sync(kConfirm);
  sync();
  EXPECT_EQ(current(), "HUD");
}

TEST_F(ControlScreen, CancellingLeavesTheBindingsAndTheOptionsFileAsTheyWere) {
  ASSERT_EQ(IV_saveConfig(), 1);
  const std::vector<uint8_t> before = config();
  ASSERT_FALSE(before.empty());
  bindA();
  PF_headlessKey(kScanA, 0);
  sync();
  sync(kBack);
  sync();
  EXPECT_EQ(current(), "HUD");
  EXPECT_EQ(config(), before);
  EXPECT_EQ(std::memcmp(IV_getDefaultBindings(), savedTable_, sizeof savedTable_), 0);
}

TEST_F(ControlScreen, ConfirmingWritesTheOptionsFileWithTheNewBinding) {
  ASSERT_EQ(IV_saveConfig(), 1);
  const std::vector<uint8_t> before = config();
  bindA();
  PF_headlessKey(kScanA, 0);
  sync();
  sync(kConfirm);
  sync();
  EXPECT_EQ(current(), "HUD");
  const ControlBindingData bound = INPUT_getBindings()[0].data;
  EXPECT_NE(bound.keyCode, savedTable_[0].data.keyCode);
  EXPECT_NE(config(), before);
  // The options file's reader brings the binding back into the defaults.
  std::memcpy(IV_getDefaultBindings(), savedTable_, sizeof savedTable_);
  INPUT_setBindings(IV_getDefaultBindings());
  ASSERT_EQ(IV_loadConfig(), 1);
  EXPECT_EQ(INPUT_getBindings()[0].data.keyCode, bound.keyCode);
  EXPECT_EQ(INPUT_getBindings()[0].data.keyOn, 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
