// Screens: the interface camera, switching in the frame pass (one change,
// a change from an update, none, two in one frame, back to the previous
// screen), the screen table, shut-down, the menu input, the script library.
#include "ui/core/uisystem.h"

#include <gtest/gtest.h>

#include "render/resources/light.h"
#include "render/scene/camera.h"
#include "script/lua4/luamem.h"
#include "script/script_fixture.h"
#include "ui/core/ui_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

TEST_F(UiTest, TheCameraShowsTheVirtualScreen) {
  HX_CAMERA* camera = ui_camera();
  ASSERT_NE(nullptr, camera);
  // Depth is cleared but colour is not, so the interface is drawn over the picture already there.
  EXPECT_EQ(0, camera->clearColourOn);
  EXPECT_EQ(1, camera->clearDepth);
  HX_cameraUpdateView(camera);
  const MTX* projection = HX_cameraGetProjection(camera);
  struct Case {
    float x, y, atX, atY;
  };
  // Two opposite corners and the centre of the 640 by 480 virtual screen must each land on their
  // own coordinates.
  const Case cases[] = {{0, 0, 0, 0}, {320, 240, 320, 240}, {640, 480, 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    const float p[4] = {c.x, c.y, 0, 1};
    float v[4] = {}, q[4] = {};
    // Points are row vectors multiplied from the left, so the sum runs over the rows of the
    // matrix: first the view, then the projection.
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) v[j] += p[i] * camera->view.m[i][j];
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) q[j] += v[i] * projection->m[i][j];
    ASSERT_NE(0.0f, q[3]);
    // After the division by w, x runs from -1 to 1 across the screen: 0 gives (0 + 1) * 0.5 * 640
    // = 320. In y, up is positive, so it is flipped: -1 gives (1 + 1) * 0.5 * 480 = 480, the
    // bottom edge.
    EXPECT_NEAR(c.atX, (q[0] / q[3] + 1) * 0.5f * 640, 0.5f);
    EXPECT_NEAR(c.atY, (1 - q[1] / q[3]) * 0.5f * 480, 0.5f);
  }
  ASSERT_NE(nullptr, ui_light(0));
  EXPECT_EQ(HX_LIGHT_AMBIENT, ui_light(0)->type);
  EXPECT_EQ(0.5f, ui_light(0)->colour[0]);
  UI_setLightColour(0.25f, 0.5f, 0.75f);
  // UI_setLightColour writes to the ambient light, which is light 0.
  EXPECT_EQ(0.25f, ui_light(0)->colour[0]);
  ASSERT_NE(nullptr, ui_light(1));
  EXPECT_EQ(HX_LIGHT_DIRECTIONAL, ui_light(1)->type);
  EXPECT_FLOAT_EQ(0.875921f, ui_light(1)->link.world.m[2][2]);
}

TEST_F(UiTest, TheFirstScreenIsEnteredByThePassAndAskingAgainCallsNothing) {
  UiScreen* a = screen("a");
  object(a, "a001", 0);
  EXPECT_EQ(a, UI_gotoScreen("A"));
  EXPECT_TRUE(uitest::log().empty());  // never inside the request
  EXPECT_EQ((Log{"enter A", "update A", "draw a001"}), pass());
  EXPECT_EQ(a, UI_gotoScreen("a"));
  // Asking for the screen that is already current queues no change, so there is no exit and no
  // second enter.
  EXPECT_EQ((Log{"update A", "draw a001"}), pass());
}

TEST_F(UiTest, AChangeFromAnUpdateDrawsTheNewScreenAtOnceAndSwitchesNextPass) {
  UiScreen* a = screen("a");
  UiScreen* b = screen("b");
  object(a, "a001", 0);
  object(b, "b001", 0);
  UI_gotoScreen("a");
  pass();
  // The hooks are keyed by the name in capitals, as it appears in the log, although the screen was
  // made as "a".
  uitest::onUpdate()["A"] = [](UiScreen*) { UI_gotoScreen("b"); };
  // The request changes the current screen at once, and the draw step reads it after the update.
  // B's object is therefore drawn one pass before B's enter function runs, so its drawing must not
  // rely on enter.
  EXPECT_EQ((Log{"update A", "draw b001"}), pass());
  EXPECT_EQ((Log{"exit A", "enter B", "update B", "draw b001"}), pass());
}

TEST_F(UiTest, AfterNullOnlyRootObjectsAreDrawnAndTheExitComesNextPass) {
  UiScreen* a = screen("a");
  object(a, "a001", 0);
  object(UI_getRootScreen(), "root", 0);
  UI_gotoScreen("a");
  // Objects of the root screen are drawn after those of the current screen.
  EXPECT_EQ((Log{"enter A", "update A", "draw a001", "draw root"}), pass());
  EXPECT_EQ(nullptr, UI_gotoScreen("NULL"));
  // An unknown name also returns null, so only the current screen shows that "NULL" really
  // switched to none.
  EXPECT_EQ(nullptr, UI_getCurrentScreen());
  EXPECT_EQ((Log{"exit A", "draw root"}), pass());
  EXPECT_EQ((Log{"draw root"}), pass());
}

// Two changes before one pass: the screen that was current is left once, the
// screen asked first is neither entered nor left, the last one is entered.
TEST_F(UiTest, TwoChangesInOneFrameLeaveTheOldScreenOnceAndEnterOnlyTheLast) {
  UiScreen* x = screen("x");
  screen("a");
  screen("b");
  // The temporary object makes it visible that X is cleaned up once, and before its exit function.
  object(x, "xtmp", 1);
  UI_gotoScreen("x");
  pass();
  UI_gotoScreen("a");
  UI_gotoScreen("b");
  // The pass compares the screen last entered with the one now current, so A, asked for in
  // between, leaves no trace.
  EXPECT_EQ((Log{"destroy xtmp", "exit X", "enter B", "update B"}), pass());
  EXPECT_EQ(nullptr, x->objects);
  // X stayed the previous screen.
  UI_gotoPreviousScreen();
  EXPECT_EQ((Log{"exit B", "enter X", "update X"}), pass());
  // The first screen after none, replaced before the pass.
  UI_gotoScreen("NULL");
  // This pass carries out the exit of X, so that the next change really starts from no screen.
  pass();
  UI_gotoScreen("a");
  UI_gotoScreen("b");
  EXPECT_EQ((Log{"enter B", "update B"}), pass());
  // Asked away and back before the pass: nothing happens.
  UI_gotoScreen("a");
  UI_gotoScreen("b");
  // B is both the screen last entered and the one current, so the pass sees no change.
  EXPECT_EQ((Log{"update B"}), pass());
}

TEST_F(UiTest, PreviousScreenSwapsBackAndUnknownNamesKeepTheScreen) {
  screen("x");
  screen("b");
  UI_gotoScreen("x");
  pass();
  UI_gotoScreen("b");
  pass();
  UI_gotoPreviousScreen();
  // The current screen changes with the request itself. Only the exit and enter calls wait for the
  // pass.
  EXPECT_EQ(UI_findScreen("x"), UI_getCurrentScreen());
  EXPECT_EQ((Log{"exit B", "enter X", "update X"}), pass());
  // Going back makes the screen just left the new previous one, so two calls in a row swap there
  // and back.
  UI_gotoPreviousScreen();
  EXPECT_EQ((Log{"exit X", "enter B", "update B"}), pass());
  // Unlike "NULL", a name that is not in the table leaves the current screen alone.
  EXPECT_EQ(nullptr, UI_gotoScreen("nowhere"));
  EXPECT_EQ(UI_findScreen("B"), UI_getCurrentScreen());
  EXPECT_EQ((Log{"update B"}), pass());
}

TEST_F(UiTest, TheScreenTableGrowsAndFindsNamesWithoutCase) {
  // The pointers are kept to show that a screen stays at its address while the table grows around
  // it.
  std::vector<UiScreen*> made;
  for (int i = 0; i < 150; ++i) made.push_back(screen(("screen" + std::to_string(i)).c_str()));
  for (int i = 0; i < 150; ++i) {
    ASSERT_NE(nullptr, made[i]) << i;
    EXPECT_EQ(made[i], UI_findScreen(("SCREEN" + std::to_string(i)).c_str())) << i;
  }
  UiScreen* title = screen("TITLE");
  EXPECT_EQ(title, UI_findScreen("title"));
  EXPECT_STREQ("TITLE", title->name);
  // The two names have 300 characters and differ only after the 255th. Stored names are cut to
  // 255, and so is the name looked up, so the second finds the screen made with the first.
  const std::string common(255, 'n');
  UiScreen* longer = screen((common + std::string(45, 'a')).c_str());
  ASSERT_NE(nullptr, longer);
  EXPECT_EQ(255u, std::strlen(longer->name));
  EXPECT_EQ(longer, UI_findScreen((common + std::string(45, 'b')).c_str()));
  // "screen15" does exist, so this also shows that a name which merely begins the one asked for is
  // no match.
  EXPECT_EQ(nullptr, UI_findScreen("screen150"));
}

// Shut-down leaves the current screen once and frees every screen and object
// once (LeakSanitizer and the sanitizer's double-free check watch).
TEST_F(UiTest, ShutdownFreesEveryScreenAndObjectOnce) {
  for (const char* name : {"one", "two", "three"}) {
    UiScreen* s = screen(name);
    object(s, "perm", 0);
    object(s, "temp", 1);
  }
  object(UI_getRootScreen(), "root", 0);
  UI_gotoScreen("two");
  pass();
  // Only what the shut-down itself logs is to be counted below.
  uitest::log().clear();
  UI_shutdown();
  int destroyed = 0;
  // rfind with position 0 matches only at the start of the entry, and the comparison adds 1 or 0.
  for (const std::string& e : uitest::log()) destroyed += e.rfind("destroy ", 0) == 0;
  // Three screens with two objects each, and the root object: 3 * 2 + 1 = 7.
  EXPECT_EQ(7, destroyed);
  EXPECT_EQ(1, std::count(uitest::log().begin(), uitest::log().end(), "exit TWO"));
  EXPECT_EQ("destroy temp", uitest::log()[0]);  // the screen's temporary objects go as it is left
  UI_init(scene_, nullptr);  // for the fixture's own shut-down
  UI_start();
}

TEST_F(UiTest, MenuInputComparesOnePadCode) {
  static uint32_t code = 0;
  // The function is set once and reads the static variable, so the loop changes the pad simply by
  // assigning code.
  UI_setInputFunc([] { return code; });
  struct Case {
    uint32_t code;
    std::vector<int32_t> actions;  // of 0 to 9, those that happen
  };
  // Codes are compared whole, not bit by bit: 16 gives actions 0 and 6 and 32 gives action 1, but
  // 48, both bits together, gives only 8. Action 8 happens for any code here but 0, and actions 7
  // and 9 for none.
  const Case cases[] = {
      {16, {0, 6, 8}}, {512, {0, 8}}, {48, {8}}, {256, {1, 8}}, {32, {1, 8}}, {4, {2, 8}},
      {8, {3, 8}},     {1, {4, 8}},   {2, {5, 8}}, {0, {}},
  };
  for (const Case& c : cases) {
    code = c.code;
    for (int32_t action = 0; action <= 9; ++action) {
      const bool expected = std::find(c.actions.begin(), c.actions.end(), action) != c.actions.end();
      EXPECT_EQ(expected ? 1 : 0, UI_menuInput(action)) << "code " << c.code << " action " << action;
    }
  }
  EXPECT_EQ(0, UI_menuInput(-1));
  UI_setInputFunc(nullptr);  // back to the first pad
}

TEST_F(UiTest, PlaySoundWithoutABankDoesNothing) { UI_playSound("Select"); }

class UiLib : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    // rows_ is a member because the script memory uses it until TearDown has shut that memory
    // down.
    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
    // This start comes after the script state exists, as the scripts call the UI table in it.
    UI_start();
  }
  void TearDown() override {
    // The script state goes first, then the memory it lives in, then the interface.
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    UiTest::TearDown();
  }
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
};

TEST_F(UiLib, GotoScreenFromScripts) {
  screen("menu");
  ASSERT_EQ(0, SCRIPT_runString("UI.gotoScreen('Menu')", "=test"));
  EXPECT_EQ((Log{"enter MENU", "update MENU"}), pass());
  ASSERT_EQ(0, SCRIPT_runString("r = UI.gotoScreen('nowhere')", "=test"));
  // The script gets nil for an unknown screen, and the current one stays, as with the call from
  // C++.
  EXPECT_EQ("nil", scripttest::evalLocked(L, "r"));
  EXPECT_EQ(UI_findScreen("menu"), UI_getCurrentScreen());
  ASSERT_EQ(0, SCRIPT_runString("UI.gotoScreen('NULL')", "=test"));
  EXPECT_EQ((Log{"exit MENU"}), pass());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
