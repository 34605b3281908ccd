// The death screen: continue, the quit question answered either way, and
// the quit's fade on the real clock.
#include "frontend/screens/die.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ingame_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

const uint32_t kConfirmPad = 512, kDownPad = 8, kLeftPad = 1;

class DeathScreen : public InGameScreens {
 protected:
  void SetUp() override {
    InGameScreens::SetUp();
    if (HasFatalFailure()) return;
    layout("die.slf", {"CONT", "QUIT", "BUTX"});
    layout("quitPC.slf", {"0001", "0002"});
    SCREEN_registerOverlays();
    screen("hud");
    enter(GAME_SCREEN_DEATH, "Die");
  }
  // Moves the death menu to "quit" and confirms it: the question is up.
  static void askQuit() {
    frame(kDownPad);
    frame(kConfirmPad);
    frame();
  }
  static UiScreen* question() { return UI_findOverlay("quit"); }
  static bool questionUp() { return ui_overlaySlots()->shown == question(); }
};

TEST_F(DeathScreen, EnteringFreezesAndPlaysTheTitleMusic) {
  EXPECT_EQ(current(), "DIE");
  EXPECT_EQ(IV_mainState.frozen, 1);
  EXPECT_EQ(IV_mainState.inGameMenuUp, 1);
  EXPECT_EQ(SCREEN_getDieResult(), 0);
  EXPECT_EQ(log(), (std::vector<std::string>{"music TitleMusic", "stop ambience"}));
  EXPECT_FALSE(UI_isObjectVisible(find("BUTX")));
}

TEST_F(DeathScreen, ContinueGivesOneUnfreezesAndStopsTheAudio) {
  log().clear();
  frame(kConfirmPad);
  EXPECT_EQ(SCREEN_getDieResult(), 1);
  EXPECT_EQ(IV_mainState.frozen, 0);
  EXPECT_EQ(log(), (std::vector<std::string>{"stop ambience", "music (none)", "stop vo", "stop voices"}));
  frame();
  EXPECT_EQ(current(), "HUD");
  EXPECT_EQ(IV_mainState.inGameMenuUp, 0);
  EXPECT_EQ(SCREEN_getDieResult(), 1);  // still there for the command
}

TEST_F(DeathScreen, AnsweringTheSecondItemOfQuitLeavesTheMenuUpUndecided) {
  askQuit();
  ASSERT_TRUE(questionUp());
  frame(kConfirmPad);  // the question starts on its second item
  frame();
  EXPECT_FALSE(questionUp());
  EXPECT_EQ(SCREEN_getDieResult(), 0);
  EXPECT_EQ(current(), "DIE");
  EXPECT_EQ(IV_mainState.frozen, 1);
  EXPECT_EQ(IV_mainState.nextScreenRequested, 0);
  // The menu still answers: continue.
  frame(4);  // up, back to continue
  frame(kConfirmPad);
  EXPECT_EQ(SCREEN_getDieResult(), 1);
}

TEST_F(DeathScreen, QuitGivesTwoAndEndsTheLevelAfterTheFadeOnTheRealClock) {
  askQuit();
  ingametest::g_rec.holdFades = true;
  log().clear();
  frame(kLeftPad);  // the question's first item: quit
  frame(kConfirmPad);
  EXPECT_EQ(SCREEN_getDieResult(), 2);
  EXPECT_EQ(log(), (std::vector<std::string>{"feedback 2 real", "HUD_UNLOCK"}));
  EXPECT_EQ(csm_realTimeStart(), 0);  // only the fade's start
  // The game clock stays frozen until the fade is over.
  EXPECT_EQ(IV_mainState.frozen, 1);
  EXPECT_EQ(IV_mainState.nextScreenRequested, 0);
  frame(kConfirmPad);  // answered: the menu takes nothing more
  EXPECT_EQ(SCREEN_getDieResult(), 2);
  finishFade();
  EXPECT_EQ(IV_mainState.nextScreenRequested, 1);
  EXPECT_EQ(IV_mainState.frozen, 0);
  EXPECT_EQ(IV_mainState.inGameMenuUp, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
