// The pause menu: resuming by back and by the start button, the audio kept
// paused across OPTIONS, the greyed items, the counters, and leaving the
// level through its questions.
#include "frontend/screens/pause.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ingame_fixture.h"
#include "tdb_writer.h"
#include "ui/objects/textobj.h"
#include "world/loc/locint.h"

namespace EMBER_TEST_FILE {

namespace {

// Input codes that the tests hand to frame() as the menu input of that one frame.
const uint32_t kPauseConfirm = 512, kPauseBack = 256, kPauseStart = 16, kPauseDown = 8, kPauseLeft = 1;
// Row numbers of the list "mene", in the order of the item ids from "RESU" to "QWIN". They serve
// both as list values in moveTo() and as indices into the list's selected[].
enum { kResu, kOpts, kCont, kRes1, kQuit, kQwin };

// The location the autosave test reads: world and segment names.
LocationBlock g_pauseLoc;

// Runs the pause screen over a hand-made location, with the audio calls noted in the log that the
// tests compare. Each test starts on "hud", the screen that resuming must lead back to.
class PauseMenu : public InGameScreens {
 protected:
  void SetUp() override {
    InGameScreens::SetUp();
    if (HasFatalFailure()) return;
    savedCurrent_ = g_be.current;
    // The block is global and tests overwrite its names, so it is cleared for each test.
    g_pauseLoc = LocationBlock();
    g_pauseLoc.state = BE_STATE_ACTIVE;
    std::strcpy(g_pauseLoc.stepNames[1], "Rome");
    std::strcpy(g_pauseLoc.stepNames[3], "CX00");
    g_be.current = &g_pauseLoc;
    UtilOps util = {};
    util.pauseAudio = [] { ingametest::note("pause audio"); };
    util.resumeAudio = [] { ingametest::note("resume audio"); };
    util.flagValue = [](const char*) -> int32_t { return 1; };
    UTIL_setOps(&util);
    layout("pausePC.slf", {"RESU", "OPTS", "CONT", "RES1", "QUIT", "QWIN", "VAL1", "VAL3", "VAL6", "BUTX", "BUTT"});
    // The layouts of the leaving questions; "0001" and "0002" are their two answers.
    for (const char* file : {"returnPC.slf", "quitPC.slf", "quitWin.slf"}) layout(file, {"0001", "0002"});
    SCREEN_registerOverlays();
    screen("hud");
    screen("OPTIONS");
    SCREEN_register(GAME_SCREEN_PAUSE);
    UI_gotoScreen("hud");
    frame();
  }
  void TearDown() override {
    // The screens are left while g_be.current still points at the test's location; only then is
    // the old pointer put back.
    leaveScreens();
    g_be.current = savedCurrent_;
    InGameScreens::TearDown();
  }
  // Pauses as the start button does.
  static void pause() {
    // The test goes to the screen directly, so it sets the freeze itself; resuming has to clear
    // it.
    IV_mainState.frozen = 1;
    UI_gotoScreen("Pause");
    frame();
    frame();
  }
  static UiListData* menu() { return static_cast<UiListData*>(find("mene")->data); }
  // Presses down until the list stands on the item. The loop has no other end, so the item must be
  // one that down can reach.
  static void moveTo(int32_t item) {
    while (UI_getListValue(find("mene")) != item) frame(kPauseDown);
  }
  static int32_t count(const std::string& what) {
    return static_cast<int32_t>(std::count(log().begin(), log().end(), what));
  }

  LocationBlock* savedCurrent_ = nullptr;
};

TEST_F(PauseMenu, BackAndTheStartButtonResumeFromAnyItem) {
  struct Case {
    const char* title;
    uint32_t pad;
    int32_t item;
  } const cases[] = {{"back", kPauseBack, kResu}, {"start", kPauseStart, kOpts}, {"start", kPauseStart, kQwin}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " on item " + std::to_string(c.item));
    log().clear();
    pause();
    EXPECT_EQ(log(), (std::vector<std::string>{"pause audio", "pause sound DerorizAmbience"}));
    EXPECT_EQ(IV_mainState.inGameMenuUp, 1);
    moveTo(c.item);
    // Drops what opening the menu and moving in it noted, so that the comparison below sees the
    // resume alone.
    log().clear();
    frame(c.pad);
    EXPECT_EQ(log(), (std::vector<std::string>{"stop pause sound", "resume audio", "resume voices", "resume vo"}));
    EXPECT_EQ(IV_mainState.frozen, 0);
    EXPECT_EQ(IV_mainState.inGameMenuUp, 0);
    // Audio and freeze are released in the frame of the key press; the change to the hud is
    // checked one frame later.
    EXPECT_EQ(pause_audioPaused(), 0);
    frame();
    EXPECT_EQ(current(), "HUD");
  }
}

// A layout that lacks objects the pause needs is named with each of them by
// its name, and the pause without its items still lets the player resume.
TEST_F(PauseMenu, ALayoutWithoutAnItemNamesTheItem) {
  // Replaces the layout after the screen was registered: it is read when the pause is entered,
  // which is why the message falls inside the capture. 22 ids are given here, and with "QUIT" and
  // "JUPI" missing that makes the 24 of the message.
  layout("pausePC.slf", {"RESU", "OPTS", "CONT", "RES1", "QWIN", "VAL1", "LAL1", "VAL2", "LAL2", "VAL3", "LAL3",
                         "VAL4", "LAL4", "VAL6", "LAL6", "VAL7", "LAL7", "VAL8", "LAL8", "KEY1", "COIN", "LEVE"});
  testing::internal::CaptureStderr();
  pause();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("pausePC.slf\" not loaded: 2 of the 24 objects the screen needs are missing: \"QUIT\", "
                      "\"JUPI\"\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(nullptr, find("mene"));
  frame(kPauseBack);
  frame();
  EXPECT_EQ(current(), "HUD");
}

TEST_F(PauseMenu, OptionsAndBackKeepTheAmbiencePlayingAndPauseTheAudioOnce) {
  pause();
  moveTo(kOpts);
  frame(kPauseConfirm);
  frame();
  ASSERT_EQ(current(), "OPTIONS");
  EXPECT_EQ(IV_mainState.frozen, 1);
  UI_gotoPreviousScreen();
  frame();
  frame();
  ASSERT_EQ(current(), "PAUSE");
  // The log is not cleared after the first pause, so a count of 1 covers both entries of the
  // screen.
  EXPECT_EQ(count("pause audio"), 1);
  EXPECT_EQ(count("pause sound DerorizAmbience"), 1);
  EXPECT_EQ(count("stop pause sound"), 0);
  EXPECT_EQ(pause_audioPaused(), 1);
}

TEST_F(PauseMenu, TheReturnToTheHubIsGreyedWhereNoAutosaveMayBeMade) {
  struct Case {
    const char* world;
    const char* segment;
    int32_t greyed;
  } const cases[] = {{"Deroriz", "E01", 1}, {"Deroriz", "CHAL2", 0}, {"Rome", "CX00", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.world) + "/" + c.segment);
    std::strcpy(g_pauseLoc.stepNames[1], c.world);
    std::strcpy(g_pauseLoc.stepNames[3], c.segment);
    pause();
    // A greyed row is marked by a 1 in selected[], and its object takes UI_STATE_SELECTED; neither
    // means that the cursor is on it.
    EXPECT_EQ(menu()->selected[kRes1], c.greyed);
    EXPECT_EQ(find("RES1")->state, c.greyed ? UI_STATE_SELECTED : UI_STATE_NORMAL);
    frame(kPauseBack);
    frame();
  }
}

TEST_F(PauseMenu, QuitIsGreyedWhileASaveRuns) {
  IV_mainState.saveInProgress = 1;
  pause();
  EXPECT_EQ(menu()->selected[kQuit], 1);
  IV_mainState.saveInProgress = 0;
  // One frame is enough to free the item: the save flag is read again while the menu is up, not
  // just on entry.
  frame();
  EXPECT_EQ(menu()->selected[kQuit], 0);
}

TEST_F(PauseMenu, CountersAreFormattedOnlyFromAMatchingText) {
  struct Case {
    const char16_t* format;
    const char* val1;
    const char* val6;
  } const cases[] = {{u"%d/%d", "0/12", "0/4"}, {u"%s of %d", "%s of %d", "%s of %d"}};
  for (const Case& c : cases) {
    writeFile("strings.tdb", TDB_write({{156, c.format}}));
    ASSERT_NE(LANG_loadDatabase(path("strings.tdb").c_str(), 1), nullptr);
    pause();
    EXPECT_EQ(textOf("VAL1"), c.val1);
    EXPECT_EQ(textOf("VAL6"), c.val6);
    frame(kPauseBack);
    frame();
  }
}

struct LeaveCase {
  const char* title;
  int32_t item;
  // The request flag this way of leaving raises, as a member pointer so that one loop can clear
  // and check a different flag per row.
  int32_t GameMainState::*request;
};

TEST_F(PauseMenu, LeavingTheLevelWaitsForTheFadeOnTheRealClock) {
  const LeaveCase cases[] = {{"return to the hub", kRes1, &GameMainState::hubReturnRequested},
                             {"quit the level", kQuit, &GameMainState::nextScreenRequested}};
  // With this pair of names the hub item is not greyed, so the first case can choose it.
  std::strcpy(g_pauseLoc.stepNames[1], "Deroriz");
  std::strcpy(g_pauseLoc.stepNames[3], "CHAL2");
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.title);
    IV_mainState.*c.request = 0;
    ingametest::g_rec.holdFades = false;
    pause();
    moveTo(c.item);
    frame(kPauseConfirm);
    // Held from here on, so the fade started by the answer stays pending until finishFade() and
    // the state in between can be checked.
    ingametest::g_rec.holdFades = true;
    log().clear();
    frame(kPauseLeft);  // the question's first item: yes
    frame(kPauseConfirm);
    EXPECT_EQ(log(), (std::vector<std::string>{"feedback 2 real", "HUD_UNLOCK"}));
    EXPECT_EQ(IV_mainState.frozen, 0);
    EXPECT_EQ(pause_audioPaused(), 0);
    EXPECT_EQ(IV_mainState.*c.request, 0);
    frame();
    EXPECT_EQ(IV_mainState.inGameMenuUp, 1);  // until the fade is over
    finishFade();
    EXPECT_EQ(IV_mainState.*c.request, 1);
    EXPECT_EQ(IV_mainState.inGameMenuUp, 0);
    EXPECT_EQ(IV_mainState.frozen, 0);
    UI_gotoScreen("hud");
    frame();
    // The second round resets only its own flag, so the hub request of the first is cleared here.
    IV_mainState.hubReturnRequested = 0;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
