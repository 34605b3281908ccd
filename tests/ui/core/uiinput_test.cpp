// The interface's menu keys read from the headless keyboard, the input
// update that comes before a screen's enter, its sounds from a writer-made
// bank, and the particle effects loaded into its engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless/input.h"
#include "render/particles/particles.h"
#include "shell/input/input.h"
#include "shell/input/keyboard.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/ui_fixture.h"
#include "ui/core/uisystem.h"
#include "ui/ui_sound_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Scan codes of the headless keyboard.
enum : int32_t {
  kUiScanEscape = 1,
  kUiScanA = 30,
  kUiScanEnter = 28,
  kUiScanSpace = 57,
  kUiScanUp = 200,
  kUiScanDown = 208,
  kUiScanLeft = 203,
  kUiScanRight = 205,
};

uint32_t uiNoPad() { return 0; }

}  // namespace

// The keyboard opened by a first frame sync with the window; the pad input
// answers nothing, so that only keys count.
class UiKeys : public UiTest {
 protected:
  void SetUp() override {
    PF_headlessInputReset();
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    SYS_frameSync();  // opens the devices
    INPUT_update();
    UI_setInputFunc(uiNoPad);
    uitest::log().clear();
  }
  void TearDown() override {
    UI_setInputFunc(nullptr);
    UiTest::TearDown();
    PF_headlessInputReset();
  }
  // A key pressed and taken in by an input update.
  static void press(int32_t scan) {
    PF_headlessKey(scan, 1);
    INPUT_update();
  }
  static void release(int32_t scan) {
    PF_headlessKey(scan, 0);
    INPUT_update();
  }
};

TEST_F(UiKeys, MenuActionsOfEachKey) {
  struct Case {
    int32_t scan;
    std::vector<int32_t> actions;  // of 0 to 9, those that happen
  };
  const Case cases[] = {
      {kUiScanEnter, {0}}, {kUiScanSpace, {0}},    {kUiScanEscape, {1, 7}}, {kUiScanUp, {2}},
      {kUiScanDown, {3}},  {kUiScanLeft, {4}},     {kUiScanRight, {5}},     {kUiScanA, {}},
  };
  for (const Case& c : cases) {
    press(c.scan);
    for (int32_t action = 0; action <= 9; ++action) {
      const bool expected = std::find(c.actions.begin(), c.actions.end(), action) != c.actions.end();
      EXPECT_EQ(expected ? 1 : 0, UI_menuInput(action)) << "scan " << c.scan << " action " << action;
    }
    // Held into the next update it is no longer newly pressed.
    INPUT_update();
    for (int32_t action = 0; action <= 9; ++action)
      EXPECT_EQ(0, UI_menuInput(action)) << "held scan " << c.scan << " action " << action;
    release(c.scan);
  }
}

// A key pressed before the pass is seen by the first screen's enter: the
// pass runs the input update before it calls the enter function, also for
// a screen entered as another is left.
TEST_F(UiKeys, TheEnterFollowsAnInputUpdate) {
  static std::vector<int> seen;
  seen.clear();
  UiScreen* a = UI_registerScreen(
      "keysA", [](UiScreen*) { seen.push_back(KEYB_wasPressed(KEY_ENTER)); }, nullptr, nullptr);
  UiScreen* b = UI_registerScreen(
      "keysB", [](UiScreen*) { seen.push_back(KEYB_wasPressed(KEY_ESCAPE)); }, nullptr, nullptr);
  ASSERT_TRUE(a && b);
  UI_gotoScreen("keysA");
  PF_headlessKey(kUiScanEnter, 1);  // not yet taken in by any update
  EXPECT_EQ(0, KEYB_wasPressed(KEY_ENTER));
  UI_frameUpdate();
  EXPECT_EQ(std::vector<int>{1}, seen);
  release(kUiScanEnter);

  UI_gotoScreen("keysB");
  PF_headlessKey(kUiScanEscape, 1);
  UI_frameUpdate();
  EXPECT_EQ((std::vector<int>{1, 1}), seen);
  release(kUiScanEscape);
}

// The interface started over with a writer-made bank of the cue "Select".
class UiSound : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    uisound::writeBank("uibank", {"Select"});
    uisound::start();
    SoundBank* bank = SOUND_loadResidentBank("uibank");
    ASSERT_NE(nullptr, bank) << sound_lastError();
    UI_shutdown();
    UI_init(scene_, bank);  // the interface releases it at its shut-down
    UI_start();
  }
  void TearDown() override {
    UI_shutdown();
    UI_init(scene_, nullptr);  // for the fixture's own shut-down
    UI_start();
    uisound::stop();
    UiTest::TearDown();
  }
};

TEST_F(UiSound, ACueOfTheBankPlaysOneTwoDVoice) {
  EXPECT_EQ(0, uisound::voicesInUse(true));
  UI_playSound("Select");
  EXPECT_EQ(1, uisound::voicesInUse(true));
  EXPECT_EQ(0, uisound::voicesInUse(false));
  UI_playSound("NoSuchCue");
  EXPECT_EQ(1, uisound::voicesInUse(true));
}

TEST_F(UiTest, EffectsLoadIntoTheEngineSet) {
  std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/particles/sparks.pea", dir_ + "/sparks.pea");
  EXPECT_EQ(nullptr, UI_loadEffects("sparks.pea"));  // no engine yet
  HxPeEngine* engine = HX_PE_engineCreate();
  ASSERT_NE(nullptr, engine);
  UI_setEffectEngine(engine);
  HxPeGroup* g = UI_loadEffects("sparks.pea");
  ASSERT_NE(nullptr, g);
  EXPECT_STREQ("SPARKS", g->name);
  EXPECT_EQ(g, engine->firstGroup->next);
  EXPECT_EQ(nullptr, UI_loadEffects("nothing.pea"));
  UI_setEffectEngine(nullptr);
  EXPECT_EQ(nullptr, UI_loadEffects("sparks.pea"));
  HX_PE_engineDestroy(engine);
}

}  // namespace EMBER_TEST_FILE
