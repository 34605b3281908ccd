#include "frontend/util/autosave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/util/util_fixture.h"
#include "ui/core/ui_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// The interface up (the icon lives on its root) and a recording save flow.
class UtilAutoSave : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    started_.start();
  }
  void TearDown() override {
    // Stopped before the interface comes down, because the icon sits on the interface's root
    // screen.
    started_.stop();
    UiTest::TearDown();
  }
  static bool iconShown() { return UTIL_autoSaveIcon() && UI_isObjectVisible(UTIL_autoSaveIcon()); }
  utiltest::Started started_;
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
  // The skip is used up here: although a pause is asked for, nothing is measured, the icon stays
  // hidden and the game is not frozen. The same call below then runs in full.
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
  // While the flow reports activity the step only waits: three frames add no call and keep the
  // icon up.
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

namespace {

class UtilMessageBox : public UtilAutoSave {};

// The button-bar objects of the screen go; the others stay. Kinds above 3
// load no layout.
TEST_F(UtilMessageBox, HidesTheButtonBars) {
  UiScreen* s = screen("MBOX");
  const char* const bars[] = {"OKOK", "BORD", "BOR2", "BOR6", "BUTX", "BUTT", "BUTB", "BUTA", "CANC"};
  std::vector<UiObject*> objects;
  // Four letters and the terminator make the five bytes copied.
  for (const char* id : bars) {
    char name[5];
    std::memcpy(name, id, 5);
    objects.push_back(object(s, name, 0));
  }
  UiObject* keep = object(s, "KEEP", 0);
  IV_mainState.screenPhase = 2;
  UTIL_setupMessageBox(s, 4);
  for (UiObject* o : objects) EXPECT_FALSE(UI_isObjectVisible(o));
  EXPECT_TRUE(UI_isObjectVisible(keep));
  UiObject* count = s->objects;
  int n = 0;
  for (; count; count = count->next) ++n;
  // Nine bars and KEEP make 10, so hiding leaves the objects in the screen's list.
  EXPECT_EQ(n, 10);  // nothing loaded
  UTIL_setupMessageBox(nullptr, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
