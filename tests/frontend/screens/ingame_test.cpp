// The location loading pictures, the menu flags every in-game menu clears
// as it is left, and the demo tree's layouts, over layouts written into the
// test folder.
#include "frontend/screens/ingame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ingame_fixture.h"
#include "shell/sys/appinfo.h"

namespace EMBER_TEST_FILE {

namespace {

// Steps the loading screens and in-game menus through entry, a few frames and exit, comparing the
// IV_mainState flags and the shared call log at each stage. A screen change requested with
// UI_gotoScreen is carried out by a frame pass, so a frame follows each request before anything is
// checked. "hud" stands for play, the screen the others are left for. The last test reads the demo
// tree's layouts instead of the small ones written here.
class InGame : public InGameScreens {
 protected:
  void SetUp() override {
    InGameScreens::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be tested
    // again here.
    if (HasFatalFailure()) return;
    // The language outlives a test, so it is kept here and put back in TearDown.
    language_ = SYS_getLanguage();
    hud_ = screen("hud");
  }
  void TearDown() override {
    SYS_setLanguage(language_);
    InGameScreens::TearDown();
  }
  int32_t language_ = 0;
  UiScreen* hud_ = nullptr;
};

// --- Location loading ------------------------------------------------------------

TEST_F(InGame, BeLoadingIsFadedOnceItsFadeInEndsAndReleasesThePictureAsItIsLeft) {
  // Language 2 gets loadingGer.slf, while 0 and 1 both get loadingEng.slf. The row is registered
  // once, so the order 0, 2, 1 also shows that the layout is chosen at each entry.
  struct Case {
    int32_t language;
    const char* shown;  // the object only that language's layout has
  } const cases[] = {{0, "ENGL"}, {2, "GERM"}, {1, "ENGL"}};
  layout("loadingEng.slf", {"ENGL", "bloo"});
  layout("loadingGer.slf", {"GERM", "bloo"});
  SCREEN_register(GAME_SCREEN_LOCATION_LOADING);
  // Without this the fake feedback would call the done function during entry, and the state before
  // the fade's end could not be seen.
  ingametest::g_rec.holdFades = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    SYS_setLanguage(c.language);
    log().clear();
    // The round before raised these flags, so they must be zero again for a 1 to prove anything.
    IV_mainState.pictureHeld = 0;
    IV_mainState.pictureRelease = 0;
    IV_mainState.loadingScreen = 0;
    UI_gotoScreen("BELoading");
    frame();
    ASSERT_EQ(current(), "BELOADING");
    EXPECT_EQ(IV_mainState.loadingScreen, 1);
    EXPECT_NE(find(c.shown), nullptr);
    EXPECT_FALSE(UI_isObjectVisible(find("bloo")));
    EXPECT_EQ(log(), (std::vector<std::string>{"music (none)", "feedback 3", "feedback 13"}));
    // A further frame alone must not end the fade; only the done function does.
    frame();
    EXPECT_EQ(SCREEN_isBeLoadingFaded(), 0);
    EXPECT_EQ(IV_mainState.pictureHeld, 0);
    finishFade();
    EXPECT_EQ(SCREEN_isBeLoadingFaded(), 1);
    EXPECT_EQ(IV_mainState.pictureHeld, 1);
    EXPECT_EQ(IV_mainState.pictureRelease, 0);
    UI_gotoScreen("hud");
    frame();
    EXPECT_EQ(IV_mainState.pictureRelease, 1);
    EXPECT_EQ(IV_mainState.loadingScreen, 0);
  }
}

// The loading screens set the game's loading-screen flag, which makes the
// next location activation go to the play's screen; leaving clears it.
TEST_F(InGame, BeQuickLoadingHoldsThePictureAtOnce) {
  SCREEN_register(GAME_SCREEN_QUICK_LOCATION_LOADING);
  IV_mainState.loadingScreen = 0;
  UI_gotoScreen("BEQuickLoading");
  frame();
  EXPECT_EQ(IV_mainState.pictureHeld, 1);
  EXPECT_EQ(IV_mainState.loadingScreen, 1);
  EXPECT_TRUE(log().empty());  // no fade
  UI_gotoScreen("hud");
  frame();
  EXPECT_EQ(IV_mainState.pictureRelease, 1);
  EXPECT_EQ(IV_mainState.loadingScreen, 0);
}

// --- Menu flags ------------------------------------------------------------------

struct FlagCase {
  int32_t row;
  const char* name;
  const char* layout;
  // The list does not own its names: they live as long as the array it is initialised in, so a
  // copy of a case must not outlive that array.
  std::initializer_list<const char*> ids;
  uint32_t leave;  // the menu input that goes back to play
  int32_t freezes;
};

TEST_F(InGame, EveryMenuClearsItsFlagsAsItIsLeftAndTheSuccessScreenNeverFreezes) {
  const FlagCase cases[] = {
      {GAME_SCREEN_CHALLENGE_INFO, "CHALINFO", "challenge.slf", {"NAME", "KILL", "BREA", "OBJE"}, 512, 1},
      {GAME_SCREEN_CHALLENGE_FAILED, "CHALFAILED", "challose.slf", {"TEXT", "BUTA"}, 512, 1},
      {GAME_SCREEN_CHALLENGE_SUCCESS, "CHALSUCCESS", "chalwin.slf", {"REWA", "BUTA"}, 512, 0},
      {GAME_SCREEN_DEATH, "Die", "die.slf", {"CONT", "QUIT", "BUTX"}, 512, 1},
      {GAME_SCREEN_PAUSE, "Pause", "pausePC.slf", {"RESU", "OPTS", "CONT", "RES1", "QUIT", "QWIN"}, 256, 1},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.name);
    layout(c.layout, c.ids);
    // Cleared for each row, so that the 0 expected of the success screen and the 1 of the others
    // come from this entry.
    IV_mainState.frozen = 0;
    IV_mainState.inGameMenuUp = 0;
    enter(c.row, c.name);
    frame();
    EXPECT_EQ(IV_mainState.inGameMenuUp, 1);
    EXPECT_EQ(IV_mainState.frozen, c.freezes);
    frame(c.leave);
    // The input is handled in the frame before; the change to the HUD takes this second one.
    frame();
    EXPECT_EQ(current(), "HUD");
    EXPECT_EQ(IV_mainState.inGameMenuUp, 0);
    EXPECT_EQ(IV_mainState.frozen, 0);
  }
}


// The demo tree's layouts of these screens hold every object the screens
// look for.
TEST_F(InGame, TheDemoLayoutsHoldTheScreensObjects) {
  // The flags test writes pausePC.slf with 6 objects against the 19 listed here, so a name missing
  // from the demo layout would go unnoticed there.
  struct Case {
    const char* file;
    std::vector<const char*> ids;
  } const cases[] = {
      {"loadingEng.slf", {"bloo"}},
      {"loadingGer.slf", {"bloo"}},
      {"challenge.slf", {"NAME", "BREA", "KILL", "OBJE", "RETI", "REST", "GLO1", "GLO2", "GLO3", "BBRE", "BXRE"}},
      {"chalwin.slf", {"REWA", "BUTA"}},
      {"challose.slf", {"TEXT", "BUTA"}},
      {"die.slf", {"CONT", "QUIT", "BUTX"}},
      {"pausePC.slf", {"RESU", "OPTS", "CONT", "RES1", "QUIT", "QWIN", "VAL1", "VAL2", "VAL3", "VAL4", "VAL6", "VAL7",
                       "VAL8", "KEY1", "COIN", "LEVE", "JUPI", "BUTX", "BUTT"}},
      {"pc.slf", {"TEX1", "TEX2", "TEX3", "TEX4", "TEX5", "TEX6", "TEX7", "TEX8", "TEX9", "TE10", "TE23", "TE24",
                  "TE11", "TE12", "TE13", "TE14", "TE15", "TE16", "TE17", "TE18", "TE19", "TE20", "TE25", "TE26"}},
  };
  for (const Case& c : cases) expectDemoLayoutHolds(c.file, c.ids);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
