/*
 * Tests when a button press opens the pause menu, skips a cutscene or does nothing. Each test sets
 * the game main's flags, presses through the virtual pad, runs UTIL_checkPauseButton and reads the
 * outcome from utiltest::g_calls and the frozen flag. The check has to come right after the frame
 * that read the press, since a button merely held no longer counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/util/util_fixture.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

class UtilPause : public UtilPads {
 protected:
  void SetUp() override {
    UtilPads::SetUp();
    if (HasFatalFailure()) return;
    pads(1);
    utiltest::inPlay();
  }
  // Presses (and holds) a button for one frame, runs the pause test, lets go.
  void pressAndCheck(int button) {
    utiltest::g_calls.clear();
    press(0, button, 1);
    frame();
    UTIL_checkPauseButton();
    // Let go in a frame of its own, so that the next call makes a new press.
    press(0, button, 0);
    frame();
  }
};

struct BlockCase {
  const char* title;
  void (*set)();
};

TEST_F(UtilPause, StartOpensPauseOnlyWhenTheGameMayPause) {
  const BlockCase blocked[] = {
      {"menu up", [] { IV_mainState.inGameMenuUp = 1; }},
      {"frozen", [] { IV_mainState.frozen = 1; }},
      {"picture held", [] { IV_mainState.pictureHeld = 1; }},
      {"segment change", [] { IV_mainState.segmentChanging = 1; }},
      {"return to hub", [] { IV_mainState.hubReturnRequested = 1; }},
      {"level not active", [] { UTIL_setLevelActive(0); }},
      {"pause not allowed", [] { UTIL_clearPauseState(); }},
  };
  for (const BlockCase& c : blocked) {
    SCOPED_TRACE(c.title);
    utiltest::inPlay();
    c.set();
    // Read after set(), because the "frozen" case starts at 1: a blocked press must leave the flag
    // as it was, whichever value that is.
    const int32_t frozen = IV_mainState.frozen;
    pressAndCheck(0);
    EXPECT_TRUE(utiltest::g_calls.empty());
    EXPECT_EQ(IV_mainState.frozen, frozen);
  }
  utiltest::inPlay();
  pressAndCheck(0);
  EXPECT_EQ(utiltest::g_calls, std::vector<std::string>{"goto Pause"});
  EXPECT_EQ(IV_mainState.frozen, 1);
}

TEST_F(UtilPause, PassiveCutsceneIsSkippedInstead) {
  utiltest::g_passiveCutscene = 1;
  pressAndCheck(0);
  EXPECT_EQ(utiltest::g_calls, std::vector<std::string>{"skip 0"});
  EXPECT_EQ(IV_mainState.frozen, 0);
  pressAndCheck(1);  // 0x200 skips too
  EXPECT_EQ(utiltest::g_calls, std::vector<std::string>{"skip 0"});
  utiltest::g_passiveCutscene = 0;
  pressAndCheck(1);  // and does nothing without a scene
  EXPECT_TRUE(utiltest::g_calls.empty());
}

// Pressing waits for a new press: a held start button pauses once.
TEST_F(UtilPause, HeldButtonIsNotPressedAgain) {
  press(0, 0, 1);
  frame();
  frame();
  UTIL_checkPauseButton();
  EXPECT_TRUE(utiltest::g_calls.empty());
}

TEST_F(UtilPause, ActivationsStopPausingUntilTheLevelHookRuns) {
  // SetUp left both flags at 1, so the zeros below come from this message.
  MSG_send(BE_LOC_ACTIVATE, "a", "b", "c", "TP0");
  EXPECT_EQ(IV_mainState.pauseAllowed, 0);
  EXPECT_EQ(UTIL_isLevelActive(), 0);
  // Both flags go back to 1, so that the second message is tested by itself.
  utiltest::inPlay();
  MSG_send(BE_LEVEL_ACTIVATE, "a", "b", "c", "TP0");
  EXPECT_EQ(IV_mainState.pauseAllowed, 0);
  EXPECT_EQ(UTIL_isLevelActive(), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
