// LevelSelect, DEMO and END on the headless interface with a recording
// feedback, a fake save queue for LevelSelect's slot clear, and fake
// location blocks and game steps for END.
#include "frontend/screens/menus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/save/saveflow_fixture.h"
#include "frontend/screens/loadgame.h"
#include "frontend/screens/screentable.h"
#include "frontend/util/activepad.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gamemain.h"
#include "game/main/settings.h"
#include "screens_fixture.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "ui/objects/list.h"
#include "world/clock/gameclock.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

// What the fakes below write and the tests read back. It is a global because the hooks are plain
// function pointers, which can carry no state of their own. SetUp replaces it with a fresh one for
// each test, so logs and counts start from zero.
struct MenusRecord {
  std::vector<std::string> log;
  std::vector<int32_t> fades;
  // While set, a fade does not end by itself: its callback waits in heldDone until the test calls
  // it, so frames in the middle of a fade can be checked.
  bool holdFades = false;
  void (*heldDone)(void*) = nullptr;
  uint32_t pad = 0;
  int32_t passive = 0;
  // The save queue: idle after this many steps (-1 never).
  int32_t idleAfter = 0;
  // Counted up by saveUpdate and compared with idleAfter by saveIdle. With idleAfter at 0 the
  // queue is idle before its first step.
  int32_t steps = 0;
  int32_t breakablesCleared = 0;
  // The name of the memory pool current at the moment the movie was started, or empty if there was
  // none.
  std::string moviePool;
};
MenusRecord g_menus;

// Records the key, then ends the fade inside the call itself unless fades are held. The address of
// a static gives the caller a handle that is not null.
void* menusFeedback(int32_t key, void* done, void* user) {
  static int32_t scene;
  g_menus.fades.push_back(key);
  auto fn = reinterpret_cast<void (*)(void*)>(done);
  // Just the latest callback is kept, a null one included, and its user argument is dropped. A
  // test must therefore take the held fade before another one starts.
  if (g_menus.holdFades) g_menus.heldDone = fn;
  else if (fn) fn(user);
  return &scene;
}
uint32_t menusPad() { return g_menus.pad; }
void note(const std::string& what) { g_menus.log.push_back(what); }
int count(const std::string& what) {
  int n = 0;
  for (const std::string& s : g_menus.log) n += s == what;
  return n;
}

void saveEnable(int on) { note(on ? "enable 1" : "enable 0"); }
int saveClear(int32_t device, int32_t slot) {
  note("clear " + std::to_string(device) + " " + std::to_string(slot));
  return 1;
}
int saveUpdate() {
  ++g_menus.steps;
  return 1;
}
int saveIdle() { return g_menus.idleAfter >= 0 && g_menus.steps >= g_menus.idleAfter; }

int32_t menusMovie(const char* name, uint32_t) {
  note(std::string("movie ") + name);
  g_menus.moviePool = MEM_getPoolName() ? MEM_getPoolName() : "";
  return 1;
}

// Fake leaf locations: the commands change their state at once.
std::vector<LocationBlock> g_blocks;
// The third argument of a location command is compared with the leaf's own name, the last step of
// its path. An unknown name gives null, which each handler below ignores.
LocationBlock* blockNamed(MsgWord* args) {
  for (LocationBlock& b : g_blocks)
    if (std::string(reinterpret_cast<const char*>(args[2])) == b.stepNames[3]) return &b;
  return nullptr;
}
int onUnlockBlock(MsgHandle, MsgHandlerHandle, MsgWord* a) {
  if (LocationBlock* b = blockNamed(a)) b->flags &= ~BE_LOC_LOCKED;
  return 0;
}
// A locked block, or one that is not active, stays as it is. Freeing in turn takes only a dormant,
// unlocked block, so an active locked leaf reaches BE_STATE_NOT_LOADED only by unlock, dormant and
// free in that order.
int onDormantBlock(MsgHandle, MsgHandlerHandle, MsgWord* a) {
  LocationBlock* b = blockNamed(a);
  if (b && !(b->flags & BE_LOC_LOCKED) && b->state == BE_STATE_ACTIVE) b->state = BE_STATE_DORMANT;
  return 0;
}
int onFreeBlock(MsgHandle, MsgHandlerHandle, MsgWord* a) {
  LocationBlock* b = blockNamed(a);
  if (b && !(b->flags & BE_LOC_LOCKED) && b->state == BE_STATE_DORMANT) b->state = BE_STATE_NOT_LOADED;
  return 0;
}

// Puts the menus on fakes for feedback, input, movies and the save queue. It changes global hooks,
// settings and timing, so whatever SetUp saves TearDown must put back, or later tests in the same
// program would run with it.
class MenuScreens : public ScreensUp {
 protected:
  void SetUp() override {
    ScreensUp::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this one has to stop
    // by itself.
    if (HasFatalFailure()) return;
    g_menus = MenusRecord();
    savedSettings_ = IV_settings;
    IV_settings.showFMV = 1;
    savedHooks_ = g_gameHooks;
    savedTiming_ = g_clockTiming;
    // One thirtieth of a second per frame, so END's counter equals the number of its updates.
    g_clockTiming.step30 = 1.0f;
    g_gameHooks.ui.FEEDBACK_run = menusFeedback;
    // Reads the record at each call, so a test can start a cut scene while the screen is already
    // up.
    g_gameHooks.ui.CSM_isPassiveAnimationActive = [] { return static_cast<int>(g_menus.passive); };
    UI_setInputFunc(menusPad);
    UtilOps util = {};
    util.playMovie = menusMovie;
    UTIL_setOps(&util);
    const LevelSelectSaveOps ops = {saveEnable, saveClear, saveUpdate, saveIdle};
    SCREEN_setLevelSelectSaveOps(&ops);
    flowtest::install(&fake_);
    IV_mainState.nextScreenRequested = 0;
    IV_mainState.selectedLevel = 0;
    UI_registerScreen("Loading", nullptr, nullptr, nullptr);
    UI_registerScreen("Before", nullptr, nullptr, nullptr);
  }
  // The screen is left first, with a frame to carry the change out, while the hooks and fakes it
  // may call are still in place. The base fixture goes down last.
  void TearDown() override {
    UI_gotoScreen(nullptr);
    UI_frameUpdate();
    flowtest::uninstall();
    SCREEN_setLevelSelectSaveOps(nullptr);
    UTIL_setOps(nullptr);
    UI_setInputFunc(nullptr);
    UTIL_resetActivePad();
    IV_resetMainSteps();
    g_clockTiming = savedTiming_;
    g_gameHooks = savedHooks_;
    IV_settings = savedSettings_;
    ScreensUp::TearDown();
  }

  // The buttons are down for one update only; the next plain frame sees them released.
  void frame(uint32_t pad = 0) {
    g_menus.pad = pad;
    UI_frameUpdate();
    g_menus.pad = 0;
  }
  // Goes to the screen from the screen "Before".
  void open(const char* name) {
    // A screen asked for is entered in the next frame, so each request is followed by one. Coming
    // from "Before" also gives the back button a known screen to return to.
    UI_gotoScreen("Before");
    frame();
    UI_gotoScreen(name);
    frame();
  }
  // Names read back in capitals: the screens registered as "Loading" and "Before" are compared as
  // "LOADING" and "BEFORE".
  static std::string current() { return UI_getCurrentScreen() ? UI_getCurrentScreen()->name : "(none)"; }

  flowtest::Fake fake_;
  GameHooks savedHooks_;
  GameSettings savedSettings_ = {};
  GameClockTiming savedTiming_ = {};
};

// --- The screen table's rows ----------------------------------------------------

TEST_F(MenuScreens, TheScreenTableRegistersTheMenuScreensWithTheirFunctions) {
  struct Case {
    int32_t row;
    const char* name;
    UiScreenFn enter, exit;
    UiUpdateFn update;
  } const cases[] = {
      {GAME_SCREEN_LOAD_GAME, "LOADGAME", SCREEN_loadGameEnter, SCREEN_loadGameExit, SCREEN_loadGameUpdate},
      {GAME_SCREEN_LEVEL_SELECT, "LevelSelect", SCREEN_levelSelectEnter, SCREEN_levelSelectExit,
       SCREEN_levelSelectUpdate},
      {GAME_SCREEN_CREDITS, "CREDITS", SCREEN_creditsEnter, nullptr, nullptr},
      {GAME_SCREEN_DEMO, "DEMO", SCREEN_demoEnter, nullptr, SCREEN_demoUpdate},
      {GAME_SCREEN_END, "END", SCREEN_endEnter, nullptr, SCREEN_endUpdate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCREEN_register(c.row);
    const UiScreen* screen = UI_findScreen(c.name);
    ASSERT_NE(screen, nullptr);
    // A null in the table of cases is checked too: a row must leave out the functions its screen
    // does not have.
    EXPECT_EQ(screen->enter, c.enter);
    EXPECT_EQ(screen->exit, c.exit);
    EXPECT_EQ(screen->update, c.update);
  }
}

// --- LevelSelect ---------------------------------------------------------------

TEST_F(MenuScreens, LevelSelectListsTheLevelsAndStartsTheChosenOneAfterTheSlotClear) {
  struct Case {
    int32_t idleAfter;  // steps of the save queue until it is idle; -1 never
    // Counts the frames after the one with the confirm, which is why both values are one short: an
    // idle queue after 5 steps gives 4, and a queue that never idles gives one less than the
    // screen's limit.
    int32_t framesClearing;
  } const cases[] = {{5, 4}, {-1, LEVELSELECT_CLEAR_FRAMES - 1}};
  SCREEN_registerLevelSelect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idleAfter);
    // Both cases run in one test, so the log, fades and steps of the first must not reach the
    // second.
    g_menus = MenusRecord();
    g_menus.idleAfter = c.idleAfter;
    IV_mainState.selectedLevel = 0;
    open("LevelSelect");
    UiScreen* screen = UI_findScreen("LevelSelect");
    UiObject* list = UI_findObject(UI_objectId("mene"), screen);
    ASSERT_NE(list, nullptr);
    // In order from the top of the list, which is not the order of the level numbers.
    const char* const items[] = {"txt1", "txt8", "txt3", "txt4", "txt9", "txt6",
                                 "txtA", "txt7", "txtB", "txt5", "txtC", "txtD"};
    for (size_t i = 0; i < std::size(items); ++i) {
      float x = 0, y = 0;
      UI_getObjectPos(UI_findObject(UI_layoutId(items[i]), screen), &x, &y);
      // Rows stand 24 apart from 80 down: txt8 in the second row is at 104, txtD in the twelfth at
      // 80 + 11 * 24 = 344.
      EXPECT_EQ(y, 80.0f + 24.0f * static_cast<float>(i)) << items[i];
    }
    EXPECT_NE(UI_findObject(UI_objectId("pick"), screen), nullptr);
    EXPECT_EQ(g_menus.fades, std::vector<int32_t>{3});
    // The value is the row counted from zero, not the level: row 1 holds txt8.
    UI_setListValue(list, 1);  // level 8
    frame(16);
    EXPECT_EQ(g_menus.log, (std::vector<std::string>{"enable 1", "clear 0 2"}));
    // The frames go on while the clear runs; nothing starts yet.
    int32_t clearing = 0;
    // The bound keeps a clear that never ends from hanging the test; the count below then fails
    // instead.
    for (; clearing < 1000 && SCREEN_levelSelectClearing(); ++clearing) {
      EXPECT_EQ(IV_mainState.selectedLevel, 0);
      frame();
    }
    EXPECT_EQ(clearing, c.framesClearing);
    // The level is started in both cases, so a queue that never becomes idle delays the start but
    // does not prevent it.
    EXPECT_EQ(IV_mainState.selectedLevel, 8);
    EXPECT_EQ(g_menus.log.back(), "enable 0");
    EXPECT_EQ(SAVEUI_hasAutoSaveSlot(), 1);  // device 0 slot 2 taken for the flow
    frame();
    EXPECT_EQ(current(), "LOADING");
  }
}

TEST_F(MenuScreens, LevelSelectIgnoresConfirmDuringAPassiveCutSceneAndGoesBackOnBack) {
  SCREEN_registerLevelSelect();
  open("LevelSelect");
  g_menus.passive = 1;
  frame(16);
  EXPECT_TRUE(g_menus.log.empty());
  EXPECT_EQ(SCREEN_levelSelectClearing(), 0);
  UTIL_selectActivePad(0);
  // The cut scene is still active here: it holds back the confirm but not the back button, which
  // also gives up the active pad chosen above.
  frame(32);
  EXPECT_EQ(UTIL_getActivePad(), -1);
  frame();
  EXPECT_EQ(current(), "BEFORE");
}

// The heading and the level items are the screen's own texts: leaving the
// screen frees them, and a second visit makes one of each again.
TEST_F(MenuScreens, LevelSelectsTextsGoWithTheScreen) {
  SCREEN_registerLevelSelect();
  UiScreen* screen = UI_findScreen("LevelSelect");
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit);
    open("LevelSelect");
    int32_t headings = 0;
    for (const UiObject* o = screen->objects; o; o = o->next) headings += o->id == UI_objectId("pick");
    EXPECT_EQ(headings, 1);
    UI_gotoScreen("Before");
    frame();
    // Not only the two kinds of text but the whole object list is gone.
    EXPECT_EQ(screen->objects, nullptr);
  }
}

// --- DEMO ----------------------------------------------------------------------

TEST_F(MenuScreens, DemoFadesOutOnceOnAnyButtonAndEndsThePhase) {
  SCREEN_registerDemo();
  g_menus.holdFades = true;
  IV_mainState.frozen = 1;
  open("DEMO");
  EXPECT_EQ(g_menus.fades, std::vector<int32_t>{15});
  frame(64);
  // A different button from the first, so neither a repeated nor a new press may start a second
  // fade.
  frame(2);  // during the fade
  EXPECT_EQ(g_menus.fades, (std::vector<int32_t>{15, 2}));
  ASSERT_NE(g_menus.heldDone, nullptr);
  EXPECT_EQ(IV_mainState.nextScreenRequested, 0);
  // The phase ends from the fade's callback, not from the press: until here no next screen is
  // requested, and the frozen flag set at the start is cleared only now.
  g_menus.heldDone(nullptr);
  EXPECT_EQ(IV_mainState.nextScreenRequested, 1);
  EXPECT_EQ(IV_mainState.frozen, 0);
}

// --- END -----------------------------------------------------------------------

class EndScreen : public MenuScreens {
 protected:
  void SetUp() override {
    MenuScreens::SetUp();
    if (HasFatalFailure()) return;
    // Three pointers, closed by the zero. blockNamed relies on this shape when it reads the third
    // as the leaf's name.
    const MsgSignature names = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0);
    for (const char* n : {BE_UNLOCK, BE_LOC_DORMANT, BE_LOC_FREE}) MSG_declare(n, nullptr, names, MSG_IMMEDIATE);
    MSG_addHandler(onUnlockBlock, BE_UNLOCK, 0);
    MSG_addHandler(onDormantBlock, BE_LOC_DORMANT, 0);
    MSG_addHandler(onFreeBlock, BE_LOC_FREE, 0);
    g_blocks.clear();
    GameMainSteps& m = IV_mainSteps;
    // The index is the caller's cursor and moves past the block handed out; 0 ends the walk. The
    // pointer leads into the vector, so g_blocks must not grow during a walk.
    m.iterLocBlocks = [](int32_t* index, LocationBlock** block) {
      if (*index < 0 || *index >= static_cast<int32_t>(g_blocks.size())) return 0;
      *block = &g_blocks[(*index)++];
      return 1;
    };
    m.freeLoadedPackets = [] { note("freeLoadedPackets"); };
    m.removePlayers = [] { note("removePlayers"); };
    m.updateScripts = [] { note("updateScripts"); };
    m.purgeResources = [] { note("purge"); };
    GameLevelHooks& lv = g_gameHooks.level;
    // Counts the calls whatever the type, for the test of entering to compare with the full
    // number.
    lv.BRK_clearTypeLoaded = [](int32_t) { ++g_menus.breakablesCleared; };
    lv.BRK_flushTypes = [] { note("flushTypes"); };
    g_gameHooks.enemies.ENEMY_killAll = [] { note("killAll"); };
    g_gameHooks.front.AUDIO_stopAll = [] { note("stopAll"); };
    SCREEN_registerEnd();
  }
  void TearDown() override {
    for (const char* n : {BE_UNLOCK, BE_LOC_DORMANT, BE_LOC_FREE}) MSG_undeclare(n);
    g_blocks.clear();
    MenuScreens::TearDown();
  }
  // Makes a leaf with the path World, Level, name in steps 1 to 3; the rest of the block is zero.
  static LocationBlock leaf(const char* name, uint32_t state, uint32_t flags = 0) {
    LocationBlock b = {};
    b.flags = BE_LOC_LEAF | flags;
    b.state = state;
    std::snprintf(b.stepNames[1], sizeof b.stepNames[1], "World");
    std::snprintf(b.stepNames[2], sizeof b.stepNames[2], "Level");
    std::snprintf(b.stepNames[3], sizeof b.stepNames[3], "%s", name);
    return b;
  }
};

TEST_F(EndScreen, EnteringFreesEveryLeafAndClearsTheGame) {
  // B is the case that needs all three commands: without the unlock, the other two handlers would
  // pass it over and it would stay active. D is dormant already and needs only the free.
  g_blocks = {leaf("A", BE_STATE_ACTIVE), leaf("B", BE_STATE_ACTIVE, BE_LOC_LOCKED), leaf("C", BE_STATE_ACTIVE),
              leaf("D", BE_STATE_DORMANT)};
  LocationBlock level = {};  // a level block, not a leaf: left alone
  level.state = BE_STATE_ACTIVE;
  g_blocks.push_back(level);
  open("END");
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(g_blocks[i].state, BE_STATE_NOT_LOADED) << i;
  EXPECT_EQ(g_blocks[4].state, BE_STATE_ACTIVE);
  for (const char* step : {"freeLoadedPackets", "removePlayers", "killAll"}) EXPECT_EQ(count(step), 1) << step;
  EXPECT_EQ(g_menus.breakablesCleared, 49);
  EXPECT_EQ(g_menus.fades, std::vector<int32_t>{15});
  EXPECT_EQ(UTIL_isLevelActive(), 0);
}

TEST_F(EndScreen, TheFadeStartsOnceTheCounterPassesAThousandThirtiethsThenTheMovieEndsThePhase) {
  g_menus.holdFades = true;
  open("END");  // the first update counts one thirtieth
  // Entering made the first update, so these 999 bring the counter to exactly 1000. That is not
  // yet past the limit; the one frame after it, at 1001, starts the fade.
  for (int i = 1; i < 1000; ++i) frame();
  EXPECT_EQ(SCREEN_endCounter(), 1000.0f);
  EXPECT_EQ(g_menus.fades, std::vector<int32_t>{15});
  frame();
  EXPECT_EQ(g_menus.fades, (std::vector<int32_t>{15, 2}));
  // The counter stays past the limit, yet no further fade may start. The updates now number 1 +
  // 999 + 1 + 5 = 1006.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(g_menus.fades.size(), 2u);
  // Every frame flushes, runs the scripts and purges.
  EXPECT_EQ(count("flushTypes"), 1006);
  EXPECT_EQ(count("updateScripts"), 1006);
  EXPECT_EQ(count("purge"), 1006);
  ASSERT_NE(g_menus.heldDone, nullptr);
  // The end of the fade does the rest without another frame: one more purge, the movie with its
  // pool current, the sound stopped and the next screen requested.
  g_menus.heldDone(nullptr);
  EXPECT_EQ(count("purge"), 1007);
  EXPECT_EQ(count("movie cred"), 1);
  EXPECT_EQ(g_menus.moviePool, "HX POOL");
  EXPECT_EQ(count("stopAll"), 1);
  EXPECT_EQ(IV_mainState.nextScreenRequested, 1);
  EXPECT_EQ(IV_mainState.frozen, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
