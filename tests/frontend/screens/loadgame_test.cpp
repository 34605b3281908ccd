// The load-game screen on the headless interface over the save flow's fake
// save system: slot headers and summaries scripted per slot, a feedback that
// ends its fades at once, the flow's hooks those of the front end.
#include "frontend/screens/loadgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "frontend/save/saveflow_fixture.h"
#include "frontend/util/activepad.h"
#include "frontend/util/autosave.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/options.h"
#include "level/rules/save.h"
#include "screens_fixture.h"
#include "tdb_writer.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<int32_t> g_loadFades;
uint32_t g_loadPad = 0;
int32_t g_autoSavesStarted = 0;

void* loadFeedback(int32_t key, void* done, void* user) {
  static int32_t scene;
  g_loadFades.push_back(key);
  if (done) reinterpret_cast<void (*)(void*)>(done)(user);
  return &scene;
}
uint32_t loadPad() { return g_loadPad; }
void countAutoSave(UiObject*) { ++g_autoSavesStarted; }

std::string textOfObject(const UiObject* o) {
  if (!o || o->type != 1 || !o->data) return "(none)";
  return flowtest::narrow(UI_getText(static_cast<const UiTextData*>(o->data)));
}

enum : uint32_t { kPadLeft = 1, kPadRight = 2, kPadConfirm = 16, kPadBack = 32 };

class LoadGameScreen : public ScreensUp {
 protected:
  void SetUp() override {
    ScreensUp::SetUp();
    if (HasFatalFailure()) return;
    savedHooks_ = g_gameHooks;
    savedTiming_ = SYS_frameTiming;
    SYS_frameTiming.frameTime = 0.125f;
    g_loadFades.clear();
    g_loadPad = 0;
    g_autoSavesStarted = 0;
    g_gameHooks.ui.FEEDBACK_run = loadFeedback;
    UI_setInputFunc(loadPad);
    UtilOps util = {};
    util.saveFlowStartAutoSave = countAutoSave;
    UTIL_setOps(&util);
    flowtest::install(&fake_);
    SaveUiHooks hooks = saveui_hooks();
    hooks.loadGameSetState = SCREEN_loadGameSetState;
    hooks.loadGameSetDevice = SCREEN_loadGameSetDevice;
    SAVEUI_setHooks(&hooks);
    strings(u"%d/%d");
    textLayout("loadsave.slf", {"TITL", "0003", "RETU", "HEA1", "HEA2", "HEA3", "TAB1", "TAB2", "TAB3", "AMU1",
                                "AMU2", "AMU3", "COI1", "COI2", "COI3", "BOR1", "BOR2", "BOR3", "GAM1", "GAM2",
                                "GAM3", "GLO1", "GLO2", "GLO3", "UNA1", "UNA2", "UNA3"});
    SCREEN_registerLoadGame();
    UI_registerScreen("Title", nullptr, nullptr, nullptr);
    UI_registerScreen("Loading", nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    UI_gotoScreen(nullptr);
    UI_frameUpdate();
    util_autoSaveShutdown();
    flowtest::uninstall();
    UTIL_setOps(nullptr);
    UI_setInputFunc(nullptr);
    UTIL_resetActivePad();
    CLOCK_clear();
    SYS_frameTiming = savedTiming_;
    g_gameHooks = savedHooks_;
    ScreensUp::TearDown();
  }

  // The screen's strings, string 156 as given, in a table made current.
  void strings(const char16_t* countText) {
    const std::vector<TdbEntry> entries = {{156, countText}, {468, u"LOAD"}, {469, u"%d hours"},
                                           {470, u"--"},     {577, u"NEW"},  {608, u"Game %d"}};
    const std::string file = "strings" + std::to_string(tables_++) + ".tdb";
    writeFile(file, TDB_write(entries));
    ASSERT_NE(LANG_loadDatabase(path(file).c_str(), 1), nullptr);
  }
  // A saved game in the slot; `flags` of its header (complete by default).
  void game(int32_t slot, const SaveSlotSummary& summary, uint32_t flags = SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE) {
    fake_.headers[slot].flags = flags;
    fake_.headers[slot].userSize = IV_SAVE_SUMMARY_SIZE;
    IV_saveSummaryBytes(&summary, fake_.user[slot]);
  }
  static SaveSlotSummary summary(uint32_t hours, uint8_t count) {
    SaveSlotSummary s = {};
    s.markA = s.markB = 1;
    s.hours = hours;
    s.minutes = 6;
    s.seconds = 7;
    s.healthSlots = count;
    s.titanTablets = 2;
    s.emperorCoins = 3;
    s.priestAmulets = 4;
    s.options.musicVolume = 40;
    s.options.fxVolume = 30;
    return s;
  }

  // One frame of the interface with the pad's buttons, then the save
  // commands it queued finish.
  void frame(uint32_t pad = 0) {
    g_loadPad = pad;
    UI_frameUpdate();
    g_loadPad = 0;
    flowtest::finishQueued();
  }
  // Enters the screen in the mode and runs it until it chooses (or stops
  // in another state).
  void enter(int32_t isNew) {
    SCREEN_loadGameSetNew(isNew);
    UI_gotoScreen("LOADGAME");
    for (int i = 0; i < 100 && (i < 2 || SAVEUI_getState() != SAVEUI_NO_STATE); ++i) frame();
  }
  // Runs the flow's run after a confirm, answering its questions with the
  // button, until the screen leaves state 7.
  void runWork(int32_t answer) {
    for (int i = 0; i < 500 && SCREEN_loadGameState() == LOADGAME_WORKING; ++i) {
      if (SAVEUI_getText()[0]) SAVEUI_answer(answer);
      frame();
    }
  }
  static bool visible(const char* id) {
    const UiObject* o = UI_findObject(UI_layoutId(id), UI_findScreen("LOADGAME"));
    return o && UI_isObjectVisible(o);
  }
  static std::string textOf(const char* id) {
    return textOfObject(UI_findObject(UI_layoutId(id), UI_findScreen("LOADGAME")));
  }
  static std::string current() { return UI_getCurrentScreen() ? UI_getCurrentScreen()->name : "(none)"; }

  flowtest::Fake fake_;
  GameHooks savedHooks_;
  FrameTiming savedTiming_ = {};
  int32_t tables_ = 0;
};

TEST_F(LoadGameScreen, LoadModeStepsOverEmptySlotsAndWraps) {
  game(0, summary(1, 1));
  game(2, summary(2, 2));
  enter(0);
  ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
  EXPECT_EQ(SCREEN_loadGameSlot(), 0);
  EXPECT_EQ(textOf("TITL"), "LOAD");
  EXPECT_EQ(textOf("GAM2"), "Game 2");
  struct Case {
    uint32_t pad;
    int32_t slot;
    const char* glow;
  } const moves[] = {
      {kPadRight, 2, "GLO3"}, {kPadRight, 0, "GLO1"}, {kPadLeft, 2, "GLO3"}, {kPadLeft, 0, "GLO1"},
  };
  for (const Case& c : moves) {
    frame(c.pad);
    EXPECT_EQ(SCREEN_loadGameSlot(), c.slot);
    int32_t glowing = 0;
    for (const char* g : {"GLO1", "GLO2", "GLO3"}) glowing += visible(g);
    EXPECT_EQ(glowing, 1);
    EXPECT_TRUE(visible(c.glow));
  }
  EXPECT_FALSE(visible("HEA2"));
}

TEST_F(LoadGameScreen, LoadModeWithoutAnAvailableGameKeepsTheHighlightStill) {
  // Three games whose writing never completed: in use, but damaged.
  for (int32_t s = 0; s < 3; ++s) game(s, summary(1, 1), SAVE_FLAG_PACKETS);
  enter(0);
  ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
  for (uint32_t pad : {uint32_t{0}, uint32_t{kPadRight}, uint32_t{kPadLeft}, uint32_t{kPadConfirm}}) {
    frame(pad);
    EXPECT_EQ(SCREEN_loadGameSlot(), -1);
    EXPECT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
  }
  for (const char* g : {"GLO1", "GLO2", "GLO3"}) EXPECT_FALSE(visible(g)) << g;
  for (const char* u : {"UNA1", "UNA2", "UNA3"}) EXPECT_TRUE(visible(u)) << u;
}

TEST_F(LoadGameScreen, LoadModeWithNoSavedGameGoesBackToTheTitleWithoutThePanel) {
  enter(0);
  EXPECT_EQ(SCREEN_loadGameState(), LOADGAME_NO_GAMES);
  EXPECT_FALSE(visible("BOR1"));
  frame();
  EXPECT_EQ(g_loadFades, std::vector<int32_t>{2});
  frame();
  EXPECT_EQ(current(), "TITLE");
}

// The first slot damaged as the save system's scan reports it (its status
// word, the header it could not read left empty; or a header whose writing
// never completed), the other two formatted and empty. The title counts
// such a slot as a saved game, and so does the load screen: its panel
// shows the slot marked, offers nothing to load and goes back; a new game
// may take the slot once the player has answered the overwrite question.
TEST_F(LoadGameScreen, ADamagedOrMissingFirstSlotIsShownMarkedAndCanBeOverwritten) {
  struct Case {
    const char* what;
    int32_t status;  // the slot status word of the scan
    uint32_t flags;  // of the header
  } const cases[] = {
      {"cut or emptied: the wrong size", SAVE_ERR_SIZE, 0},
      {"flipped or random bytes: the wrong CRC", SAVE_ERR_CRC, 0},
      {"a folder in its place: cannot be opened", SAVE_ERR_OPEN, 0},
      {"missing", SAVE_ERR_MISSING, 0},
      {"a write that never completed", 0, SAVE_FLAG_PACKETS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.headers[0].flags = c.flags;
    fake_.slotStatus[0] = c.status;
    for (int i = 0; i < 8; ++i) fake_.results[SAVE_CMD_CHECK].push_back(c.status ? SAVE_ERR_DAMAGED : SAVE_OK);
    g_loadFades.clear();
    enter(0);
    EXPECT_EQ(SAVEUI_countSlots(0, 1), 1);  // what the title counts
    ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
    EXPECT_TRUE(visible("BOR1"));
    EXPECT_TRUE(visible("UNA1"));
    EXPECT_FALSE(visible("HEA1"));
    for (uint32_t pad : {uint32_t{0}, uint32_t{kPadRight}, uint32_t{kPadConfirm}}) {
      frame(pad);
      EXPECT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
      EXPECT_EQ(SCREEN_loadGameSlot(), -1);
    }
    frame(kPadBack);
    frame();
    EXPECT_EQ(current(), "TITLE");

    // A new game in the slot: the question first, then the slot is cleared.
    fake_.log.clear();
    enter(1);
    ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
    EXPECT_TRUE(visible("UNA1"));
    EXPECT_EQ(SCREEN_loadGameSlot(), 0);
    frame(kPadConfirm);
    for (int i = 0; i < 100 && !SAVEUI_getText()[0]; ++i) frame();
    EXPECT_EQ(SAVEUI_getState(), 70);  // the slot is damaged: overwrite it?
    runWork(1);
    EXPECT_NE(std::find(fake_.log.begin(), fake_.log.end(), "clear 0 0"), fake_.log.end());
    EXPECT_EQ(SCREEN_loadGameState(), LOADGAME_FADING);
    frame();
    EXPECT_EQ(current(), "LOADING");
    UI_gotoScreen(nullptr);
    frame();
    fake_.results.clear();
  }
}

TEST_F(LoadGameScreen, NewGameModeShowsEverySlotAndSummariesOnlyOfGames) {
  game(0, summary(3, 5));
  fake_.headers[2].flags = SAVE_FLAG_PACKETS;  // unavailable
  enter(1);
  ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
  EXPECT_EQ(textOf("TITL"), "NEW");
  EXPECT_EQ(textOf("RETU"), "NEW");
  for (const char* id : {"BOR1", "BOR2", "BOR3", "GAM1", "GAM2", "GAM3", "TITL", "0003", "RETU"})
    EXPECT_TRUE(visible(id)) << id;
  EXPECT_EQ(SCREEN_loadGameSlot(), 0);
  struct Case {
    int32_t slot;
    bool summary;
    bool marker;
  } const slots[] = {{0, true, false}, {1, false, false}, {2, false, true}};
  const char* const icons[3][4] = {
      {"HEA1", "TAB1", "AMU1", "COI1"}, {"HEA2", "TAB2", "AMU2", "COI2"}, {"HEA3", "TAB3", "AMU3", "COI3"}};
  const char* const markers[3] = {"UNA1", "UNA2", "UNA3"};
  for (const Case& c : slots) {
    SCOPED_TRACE(c.slot);
    for (int32_t piece = 0; piece <= LOADGAME_TIME; ++piece)
      EXPECT_EQ(UI_isObjectVisible(SCREEN_loadGameSummaryText(c.slot, piece)), c.summary ? 1 : 0);
    for (const char* icon : icons[c.slot]) EXPECT_EQ(visible(icon), c.summary) << icon;
    EXPECT_EQ(visible(markers[c.slot]), c.marker);
  }
  const std::string counts[] = {"5/12", "2/8", "4/8", "3/4", "3 hours"};
  for (int32_t piece = 0; piece <= LOADGAME_TIME; ++piece)
    EXPECT_EQ(textOfObject(SCREEN_loadGameSummaryText(0, piece)), counts[piece]);
  // Any slot may be chosen for a new game.
  frame(kPadRight);
  EXPECT_EQ(SCREEN_loadGameSlot(), 1);
}

TEST_F(LoadGameScreen, SummaryTextsTakeTheClampedValuesThroughTheCheckedFormatter) {
  struct Case {
    const char16_t* countText;
    const char* health;
    const char* time;
  } const cases[] = {{u"%d/%d", "255/12", "99 hours"}, {u"%s", "%s", "99 hours"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    strings(c.countText);
    game(1, summary(1000, 255));  // a thousand hours: beyond what the screen shows
    enter(0);
    ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
    EXPECT_EQ(textOfObject(SCREEN_loadGameSummaryText(1, LOADGAME_HEALTH)), c.health);
    EXPECT_EQ(textOfObject(SCREEN_loadGameSummaryText(1, LOADGAME_TIME)), c.time);
    UI_gotoScreen(nullptr);
    frame();
  }
}

TEST_F(LoadGameScreen, BackWhileChoosingFadesToTheTitleAndForgetsTheActivePad) {
  game(0, summary(1, 1));
  enter(0);
  UTIL_selectActivePad(0);
  ASSERT_EQ(UTIL_getActivePad(), 0);
  frame(kPadBack);
  EXPECT_EQ(g_loadFades, std::vector<int32_t>{2});
  EXPECT_EQ(SCREEN_loadGameState(), LOADGAME_FADING);
  EXPECT_EQ(UTIL_getActivePad(), -1);
  frame();
  EXPECT_EQ(current(), "TITLE");
}

TEST_F(LoadGameScreen, ALoadedGameTakesItsPlayTimeAndOptionsANewGameStartsAtZero) {
  struct Case {
    int32_t isNew;
    uint32_t flags;
    uint32_t hours, minutes, seconds;
    int32_t musicVolume;
    int32_t autoSavesStarted;  // by the autosave asked for next
  } const cases[] = {
      {0, SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE, 5, 6, 7, 40, 0},
      {1, SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE, 0, 0, 0, 77, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.isNew);
    IV_appliedOptions.musicVolume = 77;
    CLOCK_setHours(9);
    game(0, summary(5, 1), c.flags);
    g_loadFades.clear();
    enter(c.isNew);
    ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
    frame(kPadConfirm);
    EXPECT_EQ(SCREEN_loadGameState(), LOADGAME_WORKING);
    runWork(1);
    EXPECT_EQ(SCREEN_loadGameState(), LOADGAME_FADING);
    EXPECT_EQ(CLOCK_getDays(), 0u);
    EXPECT_EQ(CLOCK_getHours(), c.hours);
    EXPECT_EQ(CLOCK_getMinutes(), c.minutes);
    EXPECT_EQ(CLOCK_getSeconds(), c.seconds);
    EXPECT_EQ(IV_appliedOptions.musicVolume, c.musicVolume);
    g_autoSavesStarted = 0;
    UTIL_autoSave(0);
    EXPECT_EQ(g_autoSavesStarted, c.autoSavesStarted);
    util_autoSaveShutdown();
    frame();
    EXPECT_EQ(current(), "LOADING");
  }
}

TEST_F(LoadGameScreen, AFailedRunReturnsToChoosingOrToTheTitleWithoutADevice) {
  struct Case {
    int32_t devicePresent;
    int32_t state;
    const char* screen;
  } const cases[] = {{1, LOADGAME_CHOOSING, "LOADGAME"}, {0, LOADGAME_FADING, "TITLE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devicePresent);
    fake_.status.devicePresent = 1;
    game(0, summary(1, 1));
    enter(0);
    frame(kPadConfirm);
    ASSERT_EQ(SAVEUI_getState(), 2);  // the question before loading
    fake_.status.devicePresent = c.devicePresent;
    runWork(2);  // declined
    EXPECT_EQ(SCREEN_loadGameState(), c.state);
    frame();
    EXPECT_EQ(current(), c.screen);
  }
}

TEST_F(LoadGameScreen, TheScanShowsDeviceZeroAndTheFrontEndFillsTheFlowsHooks) {
  game(0, summary(1, 1));
  enter(0);
  SCREEN_loadGameSetDevice(1);
  SCREEN_loadGameSetState(LOADGAME_SCANNING);
  for (int i = 0; i < 20 && SAVEUI_getState() != SAVEUI_NO_STATE; ++i) frame();
  EXPECT_EQ(SCREEN_loadGameDevice(), 0);
  SAVEUI_setHooks(nullptr);
  FRONT_installGameHooks(0);
  EXPECT_EQ(saveui_hooks().loadGameSetState, SCREEN_loadGameSetState);
  EXPECT_EQ(saveui_hooks().loadGameSetDevice, SCREEN_loadGameSetDevice);
}

// The summary texts the screen makes are its own: leaving frees them, and
// a second visit shows one set again, the saved game's summary among them.
TEST_F(LoadGameScreen, TheSummaryTextsGoWithTheScreen) {
  const auto madeText = [](const UiObject* o) {
    return o->id >= LOADGAME_TEXT_ID_BASE && o->id < LOADGAME_TEXT_ID_BASE + static_cast<uint32_t>(LOADGAME_ROWS);
  };
  game(0, summary(1, 1));
  UiScreen* screen = UI_findScreen("LOADGAME");
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    enter(0);
    ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
    int32_t texts = 0, shown = 0;
    for (const UiObject* o = screen->objects; o; o = o->next) {
      if (!madeText(o)) continue;
      ++texts;
      shown += UI_isObjectVisible(o);
    }
    EXPECT_EQ(texts, 15);
    EXPECT_EQ(shown, 5);  // the first slot's four counts and play time
    frame(kPadBack);
    frame();
    ASSERT_EQ(current(), "TITLE");
    for (const UiObject* o = screen->objects; o; o = o->next)
      EXPECT_FALSE(madeText(o)) << o->id;
  }
}

// The slot chosen, for a new game or to load one, is where the game's
// autosaves go: the checkpoint's autosave then writes it instead of only
// keeping the checkpoint in memory.
TEST_F(LoadGameScreen, TheChosenSlotBecomesTheAutosaveSlot) {
  for (int32_t isNew : {1, 0}) {
    SCOPED_TRACE(isNew);
    SAVEUI_clear();
    game(0, summary(1, 1));
    game(1, summary(2, 2));
    enter(isNew);
    ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
    ASSERT_EQ(SAVEUI_hasAutoSaveSlot(), 0);
    frame(kPadRight);
    ASSERT_EQ(SCREEN_loadGameSlot(), 1);
    frame(kPadConfirm);
    EXPECT_EQ(SCREEN_loadGameState(), LOADGAME_WORKING);
    EXPECT_EQ(SAVEUI_hasAutoSaveSlot(), 1);
    EXPECT_EQ(saveui_vars()->autoDevice, 0);
    EXPECT_EQ(saveui_vars()->autoSlot, 1);
    runWork(1);
    SAVEUI_setState(SAVEUI_NO_STATE);
    UI_gotoScreen("Title");
    frame();
  }
}

// Without the title's new game to choose a slot, the passing start plays in
// device 0's first slot, so an autosave saves there instead of only keeping
// a checkpoint in memory; the real screens leave the choice to the player.
TEST_F(LoadGameScreen, ThePassingStartChoosesTheFirstSlotForAutosaves) {
  const struct {
    int32_t passingStart, hasSlot, autoSaveState;
  } kCases[] = {{1, 1, 3}, {0, 0, 49}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.passingStart);
    SAVEUI_clear();
    FRONT_installGameHooks(c.passingStart);
    EXPECT_EQ(SAVEUI_hasAutoSaveSlot(), c.hasSlot);
    if (c.hasSlot) {
      EXPECT_EQ(saveui_vars()->autoDevice, 0);
      EXPECT_EQ(saveui_vars()->autoSlot, 0);
    }
    SAVEUI_enter(nullptr);
    SAVEUI_startAutoSave(1);
    EXPECT_EQ(SAVEUI_getState(), c.autoSaveState);
    SAVEUI_setState(SAVEUI_NO_STATE);
    SAVEUI_exit(nullptr);
  }
  FRONT_installGameHooks(0);
}

TEST_F(LoadGameScreen, TheDemoLayoutHoldsEveryObjectTheScreenShows) {
  std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/../../data/global/UI/newUI/layouts/loadsave.slf",
                             path("newui/layouts/loadsave.slf"), std::filesystem::copy_options::overwrite_existing);
  game(1, summary(2, 3));
  enter(0);
  ASSERT_EQ(SCREEN_loadGameState(), LOADGAME_CHOOSING);
  for (const char* id : {"TITL", "0003", "RETU", "HEA1", "HEA2", "HEA3", "TAB1", "TAB2", "TAB3", "AMU1", "AMU2",
                         "AMU3", "COI1", "COI2", "COI3", "BOR1", "BOR2", "BOR3", "GAM1", "GAM2", "GAM3", "GLO1",
                         "GLO2", "GLO3", "UNA1", "UNA2", "UNA3"})
    EXPECT_NE(UI_findObject(UI_layoutId(id), UI_findScreen("LOADGAME")), nullptr) << id;
  EXPECT_EQ(textOf("GAM3"), "Game 3");
  EXPECT_TRUE(visible("GLO2"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
