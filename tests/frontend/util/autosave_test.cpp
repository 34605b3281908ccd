#include "frontend/util/autosave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/util/util_fixture.h"
#include "ui/core/ui_fixture.h"

namespace {

// The interface up (the icon lives on its root) and a recording save flow.
class UtilAutoSave : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    savedState_ = IV_mainState;
    utiltest::reset();
    UTIL_init();
  }
  void TearDown() override {
    UTIL_shutdown();
    UTIL_setOps(nullptr);
    GAME_clearHooks();
    IV_mainState = savedState_;
    UiTest::TearDown();
  }
  static bool iconShown() { return UTIL_autoSaveIcon() && UI_isObjectVisible(UTIL_autoSaveIcon()); }
  GameMainState savedState_ = {};
};

TEST_F(UtilAutoSave, IconWaitsHiddenOnTheRoot) {
  UiObject* icon = UTIL_autoSaveIcon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(UI_findObject(UI_objectId("AUTO"), UI_getRootScreen()), icon);
  EXPECT_FALSE(iconShown());
  EXPECT_EQ(icon->priority, 1000);
  float x = 0, y = 0;
  UI_getObjectPos(icon, &x, &y);
  EXPECT_EQ(x, 64.0f);
  EXPECT_EQ(y, 352.0f);
}

TEST_F(UtilAutoSave, SkipRequestEatsOneAutosave) {
  IV_mainState.frozen = 0;
  UTIL_hideAutoSaveIcon();
  UTIL_autoSave(1);
  EXPECT_TRUE(utiltest::g_calls.empty());
  EXPECT_FALSE(iconShown());
  EXPECT_EQ(UTIL_isAutoSaving(), 0);
  EXPECT_EQ(IV_mainState.frozen, 0);

  UTIL_autoSave(1);
  EXPECT_EQ(utiltest::g_calls, (std::vector<std::string>{"measure", "flow enter", "flow autosave"}));
  EXPECT_TRUE(iconShown());
  EXPECT_EQ(IV_mainState.frozen, 1);
  EXPECT_EQ(IV_mainState.saveInProgress, 1);
  utiltest::g_calls.clear();
  utiltest::g_flowActivity = 1;
  for (int i = 0; i < 3; ++i) SYS_frameSync();
  EXPECT_TRUE(iconShown());
  EXPECT_TRUE(utiltest::g_calls.empty());
  utiltest::g_flowActivity = 0;
  SYS_frameSync();
  EXPECT_FALSE(iconShown());
  EXPECT_EQ(utiltest::g_calls, std::vector<std::string>{"flow exit"});
  EXPECT_EQ(UTIL_isAutoSaving(), 0);
  SYS_frameSync();  // the step has gone
  EXPECT_EQ(utiltest::g_calls.size(), 1u);
}

TEST_F(UtilAutoSave, WithoutPauseTheGameRuns) {
  IV_mainState.frozen = 0;
  UTIL_autoSave(0);
  EXPECT_EQ(IV_mainState.frozen, 0);
  EXPECT_EQ(UTIL_isAutoSaving(), 1);
}

TEST_F(UtilAutoSave, AutoLoadRequestsSlotZero) {
  UTIL_autoLoad();
  EXPECT_EQ(utiltest::g_calls, (std::vector<std::string>{"enable 1", "load 0 0 0"}));
}

}  // namespace
