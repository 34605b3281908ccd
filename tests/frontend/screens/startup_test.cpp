// The screen table and the start-up screens on the headless interface, over
// layouts written into the test folder as "$(UI)", with a feedback that
// finishes its fades at once (or holds them), a movie player and init stages
// that only note their calls, and the manual clock.
#include "frontend/screens/startup.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "frontend/screens/chalinfo.h"
#include "frontend/screens/control.h"
#include "frontend/screens/die.h"
#include "frontend/screens/ingame.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/pause.h"
#include "frontend/screens/screentable.h"
#include "frontend/screens/title.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/settings.h"
#include "game/main/setup.h"
#include "platform/clock.h"
#include "shell/file/env.h"
#include "shell/sys/appinfo.h"
#include "screens_fixture.h"
#include "shell/core/rand.h"
#include "slf_writer.h"
#include "tdb_writer.h"
#include "ui/layout/layout.h"
#include "ui/layout/overlay.h"
#include "ui/objects/list.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

// The fakes below write what the start-up code asks of them into one global record, and the tests
// steer those same fakes through its switches: holding fades, making stages slow, pressing
// buttons. SetUp replaces the record with a fresh one, so nothing carries over between tests; a
// test that loops over cases has to clear the lists itself. Screen names are put into the log by
// the test that walks the whole sequence, movies by the fake player, so their order relative to
// each other can be compared in one list.
struct StartupRecord {
  std::vector<std::string> log;  // screens entered, movies played, stages run
  std::vector<int32_t> feedback;
  std::vector<int32_t> stages;
  std::vector<int32_t> languages;
  bool holdFades = false;  // fades end only when the test finishes them
  // The completion of the latest feedback run while fades are held, with its argument below; each
  // held run overwrites the pair. A test ends the fade by calling it.
  void (*heldDone)(void*) = nullptr;
  void* heldUser = nullptr;
  uint32_t stageMs = 0;  // how long each init stage takes on the manual clock
  // The buttons the interface reads through fakePad. They stay down for each pass until the test
  // sets this back to 0.
  uint32_t pad = 0;
};
StartupRecord g_rec;

// Notes the key, then either keeps the completion for the test or calls it before returning, so
// that without holding, a fade is already over when the caller gets its scene back. The completion
// arrives as a plain pointer and has to be cast to its function type; a null one is skipped.
void* fakeFeedback(int32_t key, void* done, void* user) {
  static int32_t scene;
  g_rec.feedback.push_back(key);
  auto fn = reinterpret_cast<void (*)(void*)>(done);
  if (g_rec.holdFades) {
    g_rec.heldDone = fn;
    g_rec.heldUser = user;
  } else if (fn) {
    fn(user);
  }
  // A static gives the caller a non-null scene whose address stays valid after the return.
  return &scene;
}
void fakeStage(int32_t stage) {
  g_rec.stages.push_back(stage);
  // Moves the manual clock on as if the stage had taken that long, which lets a test make start-up
  // work slow without waiting. With the default of 0 a stage takes no time.
  PF_clockAdvance(g_rec.stageMs);
}
void fakeLanguage(int32_t language) { g_rec.languages.push_back(language); }
int32_t fakeMovie(const char* name, uint32_t) {
  g_rec.log.push_back(std::string("movie ") + name);
  return 1;
}
uint32_t fakePad() { return g_rec.pad; }

class StartupScreens : public ScreensUp {
 protected:
  // The base goes first because it saves IV_mainState, so the changes made to it here are undone
  // by the base's TearDown. Settings, hooks, clock timing, language and country are global too and
  // are saved here before anything overwrites them.
  void SetUp() override {
    ScreensUp::SetUp();
    if (HasFatalFailure()) return;
    g_rec = StartupRecord();
    savedSettings_ = IV_settings;
    savedHooks_ = g_gameHooks;
    savedTiming_ = g_clockTiming;
    language_ = SYS_getLanguage();
    country_ = SYS_getCountry();
    SYS_setLanguage(0);
    SYS_setCountry(0);
    IV_settings.showFMV = 1;
    // With -1 the language selection ends at once; tests that want the menu set a mask of their
    // own.
    IV_settings.languageMask = -1;
    IV_mainState.nextScreenRequested = 0;
    IV_mainState.pictureHeld = 0;
    IV_mainState.pictureRelease = 0;
    // One thirtieth per update, so a splash's limit can be read as a number of updates: 120
    // thirtieths are 120 updates.
    g_clockTiming.step30 = 1.0f;
    g_gameHooks.ui.FEEDBACK_run = fakeFeedback;
    const StartupOps ops = {fakeStage, fakeLanguage};
    SCREEN_setStartupOps(&ops);
    UtilOps util = {};
    util.playMovie = fakeMovie;
    UTIL_setOps(&util);
    UI_setInputFunc(fakePad);
    SCREEN_setPassingStart(0);
  }
  // Takes the fakes out and puts the globals back while the interface still exists; the base comes
  // last because it shuts the interface down and restores the game main's state.
  void TearDown() override {
    SCREEN_setPassingStart(0);
    UI_setInputFunc(nullptr);
    UTIL_setOps(nullptr);
    SCREEN_setStartupOps(nullptr);
    SYS_setLanguage(language_);
    SYS_setCountry(country_);
    g_clockTiming = savedTiming_;
    g_gameHooks = savedHooks_;
    IV_settings = savedSettings_;
    ScreensUp::TearDown();
  }

  // A layout of plain shapes with the ids.
  void layout(const std::string& file, std::initializer_list<const char*> ids) {
    SlfLayout l;
    // Sections are numbered from 1: the ids ENGL and FREN become object1 and object2.
    int n = 1;
    for (const char* id : ids) l.sections.push_back(SLF_object("object" + std::to_string(n++), id, "SHAPE"));
    writeText("newui/layouts/" + file, SLF_write(l));
  }
  // Null when the screen holds no such object, which tests use to tell which layout was loaded.
  static UiObject* find(UiScreen* screen, const char* id) { return UI_findObject(UI_layoutId(id), screen); }
  static UiScreen* current() { return UI_getCurrentScreen(); }
  // Registers every row of the table as the game main does.
  static void registerAll() {
    // The hook must be in place before the call below, which registers each row through it.
    // TearDown restores the old hooks.
    g_gameHooks.front.SCREEN_register = SCREEN_register;
    IV_registerScreens();
  }

  GameSettings savedSettings_ = {};
  GameHooks savedHooks_;
  GameClockTiming savedTiming_ = {};
  int32_t language_ = 0;
  int32_t country_ = 0;
};

// --- The table ----------------------------------------------------------------

std::vector<int32_t> g_rows;

// Wraps the register hook to record the order of the rows while still registering them, then
// checks the screens that result by name and by function.
TEST_F(StartupScreens, EveryRowIsRegisteredInOrderWithItsFunctions) {
  SYS_setCountry(2);
  // The list is global and outlives the test, so a repeated run in the same process would
  // otherwise count the rows twice.
  g_rows.clear();
  // The hook is a plain function pointer, and only a lambda without captures converts to one; that
  // is why the rows go into a global.
  g_gameHooks.front.SCREEN_register = [](int32_t row) {
    g_rows.push_back(row);
    SCREEN_register(row);
  };
  IV_registerScreens();
  // The game's order: the German options for country 2, DOLBY last.
  ASSERT_EQ(g_rows.size(), 33u);
  EXPECT_EQ(g_rows[2], GAME_SCREEN_OPTIONS_GERMAN);
  EXPECT_EQ(g_rows.back(), GAME_SCREEN_DOLBY);
  EXPECT_NE(UI_findOverlay("controlBoot"), nullptr);
  const char* const names[] = {"CREDITS", "OPTIONS", "OVERLAY", "LANGSELECT", "Loading", "LOGO", "Title", "Pause",
                               "hud", "CHALLENGES", "LevelSelect", "MemCardCheck", "LOADGAME", "END", "LEGAL",
                               "PreLoading", "BELoading", "BEQuickLoading", "Die", "DEMO", "NVIDIA", "control",
                               "CHALINFO", "CHALSUCCESS", "CHALFAILED", "DEBUG", "DEBUGWEAPON", "DEBUGLEVEL",
                               "DEBUGPICKUP", "DEBUGCOLLECTABLES", "DEBUGCHEATS", "DOLBY"};
  for (const char* name : names) EXPECT_NE(UI_findScreen(name), nullptr) << name;
  // A null here is a claim as well: that screen must have no such function. BELoading and
  // BEQuickLoading share PreLoading's exit, and the two challenge results share their exit and
  // update.
  struct Row {
    const char* name;
    UiScreenFn enter, exit;
    UiUpdateFn update;
  } const rows[] = {
      {"LANGSELECT", SCREEN_langSelectEnter, SCREEN_langSelectExit, SCREEN_langSelectUpdate},
      {"Loading", SCREEN_loadingEnter, SCREEN_loadingExit, SCREEN_loadingUpdate},
      {"LOGO", SCREEN_logoEnter, nullptr, SCREEN_logoUpdate},
      {"MemCardCheck", SCREEN_memCardCheckEnter, nullptr, SCREEN_memCardCheckUpdate},
      {"LEGAL", SCREEN_legalEnter, nullptr, SCREEN_legalUpdate},
      {"PreLoading", SCREEN_preLoadingEnter, SCREEN_preLoadingExit, SCREEN_preLoadingUpdate},
      {"NVIDIA", SCREEN_nvidiaEnter, nullptr, SCREEN_nvidiaUpdate},
      {"DOLBY", SCREEN_dolbyEnter, nullptr, SCREEN_dolbyUpdate},
      {"BELoading", SCREEN_beLoadingEnter, SCREEN_preLoadingExit, nullptr},
      {"BEQuickLoading", SCREEN_beQuickLoadingEnter, SCREEN_preLoadingExit, nullptr},
      {"CHALINFO", SCREEN_chalInfoEnter, SCREEN_chalInfoExit, SCREEN_chalInfoUpdate},
      {"CHALSUCCESS", SCREEN_chalSuccessEnter, SCREEN_chalResultExit, SCREEN_chalResultUpdate},
      {"CHALFAILED", SCREEN_chalFailedEnter, SCREEN_chalResultExit, SCREEN_chalResultUpdate},
      {"Title", SCREEN_titleEnter, SCREEN_titleExit, SCREEN_titleUpdate},
      {"CHALLENGES", nullptr, nullptr, nullptr},
      {"control", SCREEN_controlEnter, SCREEN_controlExit, SCREEN_controlUpdate},
      {"Die", SCREEN_dieEnter, SCREEN_dieExit, SCREEN_dieUpdate},
      {"Pause", SCREEN_pauseEnter, SCREEN_pauseExit, SCREEN_pauseUpdate},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    UiScreen* s = UI_findScreen(r.name);
    // Stops the test before a missing screen is dereferenced below.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->enter, r.enter);
    EXPECT_EQ(s->exit, r.exit);
    EXPECT_EQ(s->update, r.update);
  }
}

// The flag must be set before the table is registered. SetUp and TearDown both put it back to 0,
// so other tests get the whole table.
TEST_F(StartupScreens, ThePassingStartLeavesTheStartScreensToTheTitleUnregistered) {
  SCREEN_setPassingStart(1);
  registerAll();
  for (const char* name : {"LANGSELECT", "Loading", "LOGO", "Title"}) EXPECT_EQ(UI_findScreen(name), nullptr) << name;
  for (const char* name : {"LEGAL", "PreLoading", "hud", "DOLBY"}) EXPECT_NE(UI_findScreen(name), nullptr) << name;
}

// --- The start-up sequence ------------------------------------------------------

TEST_F(StartupScreens, TheStartUpRunsFromLanguageSelectionToTheTitle) {
  // Turning the movies off removes just the two movie entries; the screens, their order and the
  // stages stay the same.
  struct Case {
    int32_t showFMV;
    std::vector<std::string> expected;
  } const cases[] = {
      {1, {"LANGSELECT", "LOGO", "LEGAL", "movie dorrannvidia", "movie intro", "PRELOADING", "TITLE"}},
      {0, {"LANGSELECT", "LOGO", "LEGAL", "PRELOADING", "TITLE"}},
  };
  registerAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showFMV);
    IV_settings.showFMV = c.showFMV;
    g_rec.log.clear();
    g_rec.stages.clear();
    // The game main's phase rows: each asks for the next once the screen ends.
    const char* const phaseRows[] = {"LANGSELECT", "LOGO", "Title"};
    size_t row = 0;
    UI_gotoScreen(phaseRows[row]);
    std::string shown;
    // The bound makes a sequence that gets stuck fail in the comparison below instead of running
    // forever.
    for (int frame = 0; frame < 2000 && shown != "TITLE"; ++frame) {
      UI_frameUpdate();
      // Logs a screen only when it changes, so one that stays for many frames appears once.
      if (current() && shown != current()->name) {
        shown = current()->name;
        g_rec.log.push_back(shown);
      }
      // Plays the game main's part. The request is cleared before moving on, or each later frame
      // would advance another row. LANGSELECT's request leads to LOGO and PreLoading's to Title;
      // the screens between them follow each other without a phase row. After the last row
      // requests are left alone.
      if (IV_mainState.nextScreenRequested && row + 1 < std::size(phaseRows)) {
        IV_mainState.nextScreenRequested = 0;
        UI_gotoScreen(phaseRows[++row]);
      }
    }
    EXPECT_EQ(g_rec.log, c.expected);
    // The first 2 is the logo's stage; the remaining eight entries, beginning with 2 again, are
    // PreLoading's.
    EXPECT_EQ(g_rec.stages, (std::vector<int32_t>{2, 2, 3, 4, 5, 6, 7, 1, 8}));
    EXPECT_EQ(IV_mainState.pictureHeld, 1);
    EXPECT_EQ(IV_mainState.pictureRelease, 1);  // PreLoading's exit
    // Cleared so that the next case has to set both flags itself.
    IV_mainState.pictureHeld = IV_mainState.pictureRelease = 0;
  }
}

// --- Splashes -----------------------------------------------------------------

TEST_F(StartupScreens, SlowStagesInTheFadeInCountAsSplashTime) {
  UiScreen* logo = SCREEN_registerLogo();
  // The logo goes on to LEGAL once its fade-out is done, so that screen must exist.
  SCREEN_registerLegal();
  g_rec.stageMs = 5000;  // 150 thirtieths, over the limit of 120
  // Fades are not held yet, so the fade-in (key 3) completes within this call, and the stage's
  // five seconds pass on the clock before the first update.
  SCREEN_logoEnter(logo);
  EXPECT_EQ(g_rec.stages, std::vector<int32_t>{2});
  EXPECT_EQ(g_rec.feedback, std::vector<int32_t>{3});
  // From here the fade-out (key 2) stays pending, so a second update can show that it is not
  // started again.
  g_rec.holdFades = true;
  SCREEN_logoUpdate(logo, 0);
  EXPECT_EQ(g_rec.feedback, (std::vector<int32_t>{3, 2}));
  SCREEN_logoUpdate(logo, 0);
  EXPECT_EQ(g_rec.feedback.size(), 2u);  // the fade-out starts once
  // Ending the fade asks for the next screen; the interface pass after it makes the change.
  g_rec.heldDone(g_rec.heldUser);
  UI_frameUpdate();
  ASSERT_NE(current(), nullptr);
  EXPECT_STREQ(current()->name, "LEGAL");
}

TEST_F(StartupScreens, EachSplashStaysForItsLimitAndNotWhileModal) {
  struct Case {
    const char* name;
    UiScreen* (*reg)();
    int32_t updatesBeforeFade;  // updates that leave the counter at most the limit
    std::vector<int32_t> stages;
  } const cases[] = {
      {"LOGO", SCREEN_registerLogo, 120, {2}},
      {"LEGAL", SCREEN_registerLegal, 150, {}},
      {"DOLBY", SCREEN_registerDolby, 80, {4, 5, 6, 7}},
      {"NVIDIA", SCREEN_registerNvidia, 80, {4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_rec.feedback.clear();
    g_rec.stages.clear();
    // The previous case left fades held; the fade-in has to finish at once for the counter to be
    // checked from the first update.
    g_rec.holdFades = false;
    UiScreen* s = c.reg();
    ASSERT_NE(s, nullptr);
    s->enter(s);
    EXPECT_EQ(g_rec.stages, c.stages);
    g_rec.holdFades = true;
    // 500 is more than any of the limits, so a counter that ran under a modal overlay would start
    // the fade-out here.
    for (int i = 0; i < 500; ++i) s->update(s, 1);  // a modal overlay stops the counter
    // The logo's 120 updates bring its counter to 120, which is not yet over the limit; the 121st
    // update below starts the fade-out.
    for (int i = 0; i < c.updatesBeforeFade; ++i) s->update(s, 0);
    EXPECT_EQ(g_rec.feedback, std::vector<int32_t>{3});
    s->update(s, 0);
    EXPECT_EQ(g_rec.feedback, (std::vector<int32_t>{3, 2}));
  }
}

TEST_F(StartupScreens, ASplashEnteredAgainShowsForItsFullTimeAndLeavesAgain) {
  UiScreen* dolby = SCREEN_registerDolby();
  SCREEN_registerPreLoading();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    g_rec.feedback.clear();
    g_rec.log.clear();
    g_rec.holdFades = false;
    // Entering has to reset both the counter and the note that the fade-out has started. A counter
    // left over from round one would fade too early, and a leftover note would keep the splash
    // from leaving.
    SCREEN_dolbyEnter(dolby);
    for (int i = 0; i < 80; ++i) SCREEN_dolbyUpdate(dolby, 0);
    EXPECT_EQ(g_rec.feedback, std::vector<int32_t>{3});
    SCREEN_dolbyUpdate(dolby, 0);
    EXPECT_EQ(g_rec.feedback, (std::vector<int32_t>{3, 2}));
    // Fades are not held, so the fade-out's completion runs within the 81st update, and the movie
    // it plays shows that the splash really left.
    EXPECT_EQ(g_rec.log, std::vector<std::string>{"movie intro"});
  }
}

// Each layout holds an id the other lacks, so the objects found tell which file was loaded.
// Language 4 shows that a language other than 0 does not by itself select the German one.
TEST_F(StartupScreens, LegalTakesTheGermanLayoutForLanguageTwo) {
  layout("legal.slf", {"ENGT"});
  layout("legalGER.slf", {"GERT"});
  UiScreen* legal = SCREEN_registerLegal();
  struct Case {
    int32_t language;
    bool german;
  } const cases[] = {{0, false}, {2, true}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    SYS_setLanguage(c.language);
    UI_gotoScreen("LEGAL");
    UI_frameUpdate();
    EXPECT_EQ(find(legal, "GERT") != nullptr, c.german);
    EXPECT_EQ(find(legal, "ENGT") != nullptr, !c.german);
    // Leaves the screen so that the next case enters it afresh under its own language.
    UI_gotoScreen("NULL");
    UI_frameUpdate();
  }
}

// --- Language selection ---------------------------------------------------------

TEST_F(StartupScreens, LanguageSelectionOffersTheMasksLanguages) {
  layout("langselect.slf", {"ENGL", "FREN", "GERM", "ITAL", "SPAN", "BUTX"});
  UiScreen* screen = SCREEN_registerLangSelect();
  struct Item {
    const char* id;
    float y;
  };
  // The mask has one bit per language: (1 << 2) | (1 << 4) is 20 and offers GERM and SPAN. Country
  // 1 makes the second item current, so confirming gives language 4; country 0 gives 2. Bit 5
  // matches no language, so the list is empty, yet confirming still ends the screen and the
  // language stays 0.
  struct Case {
    const char* what;
    int32_t mask;
    int32_t country;  // the list's first current item
    std::vector<Item> items;
    int32_t language;  // after confirming
  } const cases[] = {
      {"germany and spain, second item", (1 << 2) | (1 << 4), 1, {{"GERM", 145.0f}, {"SPAN", 178.0f}}, 4},
      {"germany and spain, first item", (1 << 2) | (1 << 4), 0, {{"GERM", 145.0f}, {"SPAN", 178.0f}}, 2},
      {"only a mask bit without a language", 1 << 5, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IV_settings.languageMask = c.mask;
    SYS_setCountry(c.country);
    // Resets what the previous case chose, so its result cannot pass for this one's.
    SYS_setLanguage(0);
    g_rec.languages.clear();
    IV_mainState.nextScreenRequested = 0;
    g_rec.pad = 0;
    UI_gotoScreen("LANGSELECT");
    UI_frameUpdate();
    // With a mask set the screen waits for the player, unlike with -1.
    EXPECT_EQ(IV_mainState.nextScreenRequested, 0);
    UiObject* menu = find(screen, "menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->state, 1);
    EXPECT_FLOAT_EQ(menu->colours[1][0][0], 164.0f / 255.0f);
    EXPECT_FLOAT_EQ(menu->colours[1][3][1], 75.0f / 255.0f);
    const auto* list = static_cast<const UiListData*>(menu->data);
    // The loop below reads the list's items by index, so a wrong count must end the test here.
    ASSERT_EQ(list->count, static_cast<int32_t>(c.items.size()));
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(list->items[i], find(screen, c.items[i].id));
      float x = 0, y = 0;
      UI_getObjectPos(list->items[i], &x, &y);
      EXPECT_FLOAT_EQ(x, 320.0f);
      EXPECT_FLOAT_EQ(y, c.items[i].y);
    }
    // These are in none of the masks. The layout holds them all the same, so the screen has to
    // hide them itself.
    for (const char* hidden : {"ENGL", "FREN", "ITAL", "BUTX"}) EXPECT_FALSE(UI_isObjectVisible(find(screen, hidden)));
    g_rec.pad = 16;  // confirm
    UI_frameUpdate();
    // Down for one pass only, so the confirm does not reach the passes that follow.
    g_rec.pad = 0;
    EXPECT_EQ(IV_mainState.nextScreenRequested, 1);
    EXPECT_EQ(SYS_getLanguage(), c.language);
    // Language 0 in the case means nothing was chosen, and then the language stage must not be
    // called at all.
    EXPECT_EQ(g_rec.languages, c.language ? std::vector<int32_t>{c.language} : std::vector<int32_t>{});
    UI_gotoScreen("NULL");
    UI_frameUpdate();
  }
}

// The layout file exists, so the missing objects show that the screen never loaded it, and the
// empty feedback that no fade was started.
TEST_F(StartupScreens, WithoutALanguageMaskTheSelectionEndsAtOnce) {
  layout("langselect.slf", {"ENGL"});
  UiScreen* screen = SCREEN_registerLangSelect();
  IV_settings.languageMask = -1;
  UI_gotoScreen("LANGSELECT");
  UI_frameUpdate();
  EXPECT_EQ(IV_mainState.nextScreenRequested, 1);
  EXPECT_EQ(screen->objects, nullptr);
  EXPECT_TRUE(g_rec.feedback.empty());
}

// --- Loading pictures -----------------------------------------------------------

TEST_F(StartupScreens, TheLoadingPicturesHoldOnTheirCountedUpdate) {
  // Loading draws its picture at random, so a whole set of files is written with the same two ids
  // and the checks hold whichever is drawn.
  for (const char* file : {"loading1.slf", "loading2.slf", "loading3.slf", "loading4.slf", "loading5.slf",
                           "loading6.slf", "loading7.slf", "loading8.slf", "loading9.slf", "loading11.slf",
                           "loading12.slf", "loading13.slf", "loadingEng.slf", "loadingGer.slf"})
    layout(file, {"bloo", "PICT"});
  // Loading waits for the level's first activation, which goes on to the
  // play's screen while the game's loading-screen flag is set.
  struct Case {
    UiScreen* (*reg)();
    // The update, counted from the end of the fade-in, that holds the picture and asks for the
    // next screen.
    int32_t holdOn;
    std::vector<int32_t> stages;
    int32_t loadingFlag;
  } const cases[] = {
      {SCREEN_registerLoading, 7, {}, 1},
      {SCREEN_registerPreLoading, 5, {2, 3, 4, 5, 6, 7, 1, 8}, 0},
  };
  for (const Case& c : cases) {
    UiScreen* s = c.reg();
    SCOPED_TRACE(s->name);
    g_rec.stages.clear();
    g_rec.holdFades = true;
    IV_mainState.pictureHeld = IV_mainState.nextScreenRequested = IV_mainState.pictureRelease = 0;
    IV_mainState.loadingScreen = 0;
    s->enter(s);
    EXPECT_EQ(IV_mainState.loadingScreen, c.loadingFlag);
    EXPECT_NE(find(s, "PICT"), nullptr);
    EXPECT_FALSE(UI_isObjectVisible(find(s, "bloo")));
    // Ten updates are more than either count, so counting during the fade-in would already have
    // held the picture.
    for (int i = 0; i < 10; ++i) s->update(s, 0);  // still fading in
    g_rec.heldDone(g_rec.heldUser);
    // One update short of the count: six for Loading, four for PreLoading. Both flags must still
    // be 0, and the next update sets them together.
    for (int i = 1; i < c.holdOn; ++i) s->update(s, 0);
    EXPECT_EQ(IV_mainState.pictureHeld, 0);
    EXPECT_EQ(IV_mainState.nextScreenRequested, 0);
    s->update(s, 0);
    EXPECT_EQ(IV_mainState.pictureHeld, 1);
    EXPECT_EQ(IV_mainState.nextScreenRequested, 1);
    EXPECT_EQ(g_rec.stages, c.stages);
    UI_leaveScreen(s);  // frees the picture and runs the exit
    EXPECT_EQ(IV_mainState.pictureRelease, 1);
    EXPECT_EQ(IV_mainState.loadingScreen, 0);
  }
}

TEST_F(StartupScreens, LoadingShowsItsPicturesTextsOverTheTitlesEffects) {
  std::vector<TdbEntry> strings;
  // Each string spells its own id, so a text read back as "s727" proves that string 727 was shown.
  for (int32_t id = 200; id < 800; ++id) {
    const std::string text = "s" + std::to_string(id);
    strings.push_back({id, std::u16string(text.begin(), text.end())});
  }
  writeFile("strings.tdb", TDB_write(strings));
  ASSERT_NE(LANG_loadDatabase(path("strings.tdb").c_str(), 1), nullptr);
  textLayout("messageBio.slf", {"TEXT", "0002"});
  for (const char* file : {"loading1.slf", "loading4.slf", "loading12.slf", "loading13.slf"}) layout(file, {"bloo"});
  SCREEN_registerOverlays();
  UiScreen* loading = SCREEN_registerLoading();
  // Rows 0, 5, 6 and 13 of the pictures: the seed that draws each row.
  struct Case {
    int32_t row;
    const char* title;
    const char* body;
  } const cases[] = {{0, "s727", "s738"}, {5, "s732", "s739"}, {6, "s733", "s771"}, {13, "s717", "s224"}};
  UiScreen* root = UI_getRootScreen();
  const char effects[4][5] = {"LEAV", "CLOU", "LIGH", "LEA2"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    uint32_t seed = 1;
    // Looks for a seed whose first draw, modulo 14, is the wanted row.
    for (;; ++seed) {
      RAND_seed(seed);
      if (RAND_next() % 14 == static_cast<uint32_t>(c.row)) break;
    }
    // The trial above used up that draw; seeding again lets the screen get it when it is entered.
    RAND_seed(seed);
    // The title's effect objects are on the root screen.
    for (const auto& id : effects) object(root, id, 1);
    UI_gotoScreen("Loading");
    UI_frameUpdate();
    EXPECT_EQ(textOf("bio", "TEXT"), c.title);
    EXPECT_EQ(textOf("bio", "0002"), c.body);
    ASSERT_NE(ui_overlaySlots()->shown, nullptr);
    EXPECT_STREQ(ui_overlaySlots()->shown->name, "BIO");
    // The effects are on the root screen, so leaving the title does not remove them; entering
    // Loading must. That is why each case makes them anew.
    for (const auto& id : effects) EXPECT_EQ(find(root, id), nullptr) << id;
    EXPECT_FALSE(UI_isObjectVisible(find(loading, "bloo")));
    UI_gotoScreen("NULL");
    UI_frameUpdate();
    UI_frameUpdate();
    EXPECT_EQ(ui_overlaySlots()->shown, nullptr);  // the exit closed it
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
