// The Die-screen watch: the last player's death played frame by frame with
// death events written for each case, the screens, the checkpoint loads and
// the level changes faked through the game's hook records, and no player
// alive (the death is never undone by a load here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "game/combat/death.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/secommands_fixture.h"
#include "world/clock/gameclock.h"
#include "shell/core/debug.h"

namespace EMBER_TEST_FILE {

namespace {

struct Faked {
  const char* current = nullptr;  // the current screen's name
  int32_t dieShown = 0;           // times the Die screen was gone to
  int32_t choice = 0;             // Die's answer once chosen
  int32_t loads = 0;              // checkpoint loads asked
  int32_t checkpoint = 0;         // a load under way
  int32_t switching = 0;          // a switch under way
  bool refused = false;           // the save queue refuses every load
  int32_t loadAtDie = 0;          // a load asked by something else while Die is up
};
Faked g_faked;
// Frames per second of the play: the events' waits and the watch's time
// pass a frame's time at each update.
float g_fps = 30.0f;

const char kDie[] = "die";
const char kHud[] = "hud";

class DeathWatch : public SeGameTest {
 protected:
  void SetUp() override {
    SeGameTest::SetUp();
    if (HasFatalFailure()) return;
    g_faked = Faked();
    GameUiHooks ui = {};
    ui.UI_findScreen = [](const char* name) -> void* {
      return std::string(name) == kDie ? const_cast<char*>(kDie) : nullptr;
    };
    ui.UI_getCurrentScreen = []() -> void* { return const_cast<char*>(g_faked.current); };
    ui.UI_gotoScreen = [](const char* name) -> void* {
      if (std::string(name) != kDie) return nullptr;
      ++g_faked.dieShown;
      g_faked.current = kDie;
      g_faked.choice = 0;
      return const_cast<char*>(kDie);
    };
    GAME_setUiHooks(&ui);
    GameFrontHooks front = {};
    front.SCREEN_getDieResult = []() { return g_faked.choice; };
    GAME_setFrontHooks(&front);
    GameLevelHooks level = {};
    level.IV_cmdLoadCheckpoint = [](const SeArg*, int32_t) {
      ++g_faked.loads;
      g_faked.checkpoint = g_faked.refused ? 0 : 1;
    };
    level.IV_isCheckpointActive = []() { return g_faked.checkpoint; };
    level.TP_isSwitching = []() { return g_faked.switching; };
    GAME_setLevelHooks(&level);
    SeHooks se = *SE_getHooks();
    se.clockStep = []() { return 1.0f / g_fps; };
    SE_setHooks(&se);
    setFps(30.0f);
    DEATH_reset();
  }
  void TearDown() override {
    DEATH_reset();
    IV_mainState = GameMainState();
    setFps(30.0f);
    SeGameTest::TearDown();
  }

  static void setFps(float fps) {
    g_fps = fps;
    g_clockTiming.rate = fps;
    g_clockTiming.step = 1.0f / fps;
  }

  void write(const std::string& name, const std::string& text) {
    std::FILE* f = std::fopen((dir_ + "/se/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  // What was said: nothing, or the one line `line` holds (once).
  static void expectSaid(const std::string& said, const char* line) {
    if (!line[0]) {
      EXPECT_EQ(said, "");
      return;
    }
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "one line: " << said;
  }

  // The frames of play: the events, then the watch; Die's continue chosen
  // ten frames after the screen came, which takes it away.
  void play(int32_t frames) {
    int32_t dieFor = 0;
    for (int32_t i = 0; i < frames; ++i) {
      SE_update();
      DEATH_update();
      dieFor = g_faked.current == kDie ? dieFor + 1 : 0;
      if (dieFor == 5 && g_faked.loadAtDie) g_faked.checkpoint = 1;
      if (dieFor == 10) {
        g_faked.choice = 1;
        g_faked.current = kHud;
      }
    }
  }
};

// The death played for each design of death event a modder may write, and
// for the slips that leave the player dead: the Die screens that come (the
// event's and the game's), the checkpoint loads, and what is said.
TEST_F(DeathWatch, ShowsDieOnlyWhereNothingHasTheDeathInHandAndReloadsOnce) {
  write("Sub.se", "waitTime 3\ndeathScreen\nsave.loadCheckpoint\n");
  write("Ends.se", "waitTime 0.5\n");
  write("Loop.se", "top:\nwaitFrame\ngoto top\n");
  write("Respawn.se", "waitTime 3\nsave.loadCheckpoint\n");
  write("Hop.se", "runEvent $(SE)/Loop.se\nwaitTime 0.2\n");
  write("Late.se", "waitTime 12\ndeathScreen\nsave.loadCheckpoint\n");
  // Started by a jump, an event is loaded beforehand (a jump loads nothing).
  for (const char* path : {"$(SE)/Sub.se", "$(SE)/Ends.se", "$(SE)/Loop.se", "$(SE)/Respawn.se", "$(SE)/Hop.se",
                           "$(SE)/Late.se"})
    ASSERT_GE(SE_loadEvent(path), 0);
  struct Case {
    const char* title;
    const char* event;      // Fall.se's text, null for no event
    bool switching;         // a switch under way from the death on
    bool nextScreen;        // the level left from the death on
    int32_t dieShown;
    int32_t loads;
    const char* said;       // "" for nothing
  };
  const Case cases[] = {
      {"the game's own death event", "waitTime 1.5\ndeathScreen\nsave.loadCheckpoint\n", false, false, 1, 1, ""},
      {"a respawn without Die", "waitTime 1.5\nsave.loadCheckpoint\n", false, false, 0, 1, ""},
      {"a misspelt deathScreen goes on to its load", "waitTime 1.5\ndeathScren\nsave.loadCheckpoint\n", false,
       false, 0, 1, ""},
      {"handed on by jumpToEvent to an event that waits 3 s and shows Die", "jumpToEvent $(SE)/Sub.se\n", false,
       false, 1, 1, ""},
      {"handed on by runEvent, the death event ending first", "runEvent $(SE)/Sub.se\nwaitTime 0.5\n", false,
       false, 1, 1, ""},
      {"an event that ends with the player dead", "waitTime 0.2\nwaitTime 0.3\n", false, false, 1, 1,
       "se/Fall.se:2: the death event ended with the player dead and no Die screen shown; the game shows it"},
      {"handed on to an event that ends with the player dead", "jumpToEvent $(SE)/Ends.se\n", false, false, 1, 1,
       "se/Ends.se:1: the death event ended with the player dead and no Die screen shown; the game shows it"},
      {"an event without commands, named as its file is written", "-- nothing\n", false, false, 1, 1,
       "se/Fall.se: the death event ended with the player dead and no Die screen shown; the game shows it"},
      {"no death event", nullptr, false, false, 1, 1, ""},
      {"handed on by jumpToEvent to an event that waits 12 s and shows Die", "jumpToEvent $(SE)/Late.se\n", false,
       false, 1, 1, ""},
      {"a respawn started by runEvent that waits 3 s, the death event ending at once",
       "runEvent $(SE)/Respawn.se\n", false, false, 0, 1, ""},
      {"a loop started by runEvent, the death event ending with the player dead",
       "runEvent $(SE)/Loop.se\nwaitTime 0.2\n", false, false, 1, 1,
       "se/Loop.se:3: the death event ended with the player dead and no Die screen shown: this event, started by "
       "the death event, still runs 10 s on with the player dead; the game shows it"},
      {"handed on to an event that starts a loop and ends with the player dead", "jumpToEvent $(SE)/Hop.se\n",
       false, false, 1, 1, "se/Loop.se:3: the death event ended with the player dead"},
      {"Die, then no reload after Continue", "waitTime 1.5\ndeathScreen\n", false, false, 1, 1,
       "se/Fall.se:2: the death event's Die was left by Continue and the player still lies dead; the game loads the "
       "checkpoint"},
      {"Die, then a loop started after Continue", "deathScreen\nrunEvent $(SE)/Loop.se\n", false, false, 1, 1,
       "se/Loop.se:3: the death event's Die was left by Continue and the player still lies dead: this event, started "
       "by the death event, still runs 10 s on with the player dead; the game loads the checkpoint"},
      {"Die, then a wait without end after Continue", "deathScreen\nwaitTime 100\n", false, false, 1, 1,
       "se/Fall.se:2: the death event's Die was left by Continue and the player still lies dead: this event still "
       "runs 10 s on with the player dead; the game loads the checkpoint"},
      {"Die, then a reload 3 s after Continue", "deathScreen\nwaitTime 3\nsave.loadCheckpoint\n", false, false, 1,
       1, ""},
      {"a switch under way", "waitTime 0.2\n", true, false, 0, 0, ""},
      {"the level left", "waitTime 0.2\n", false, true, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    g_faked = Faked();
    g_faked.current = kHud;
    g_faked.switching = c.switching;
    IV_mainState.nextScreenRequested = c.nextScreen;
    int32_t process = -1;
    if (c.event) {
      write("Fall.se", c.event);
      SE_unloadEvent("$(SE)/Fall.se");
      DEBUG_forgetOutput();
      testing::internal::CaptureStderr();
      ASSERT_GE(SE_loadEvent("$(SE)/Fall.se"), 0);
      testing::internal::GetCapturedStderr();
      process = SE_runEvent("$(SE)/Fall.se", nullptr, 0);
      ASSERT_GE(process, 0);
    }
    DEBUG_forgetOutput();
    testing::internal::CaptureStderr();
    DEATH_watch(process);
    play(600);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_faked.dieShown, c.dieShown);
    EXPECT_EQ(g_faked.loads, c.loads);
    expectSaid(said, c.said);
    EXPECT_EQ(said.find("fall.se"), std::string::npos) << said;
    SE_killAllProcesses();
    DEATH_reset();
  }
}

// The game's own Die comes after the player has lain dead for the delay,
// counted from the death, whatever the events did before their end; a
// checkpoint load asked later than that brings no Die.
TEST_F(DeathWatch, TheGamesDieWaitsForTheDelayFromTheDeath) {
  write("Fall.se", "waitTime 0.1\n");
  ASSERT_GE(SE_loadEvent("$(SE)/Fall.se"), 0);
  g_faked.current = kHud;
  DEBUG_forgetOutput();
  testing::internal::CaptureStderr();
  DEATH_watch(SE_runEvent("$(SE)/Fall.se", nullptr, 0));
  const int32_t delay = static_cast<int32_t>(DEATH_DIE_SCREEN_DELAY * 30.0f);
  play(delay - 2);
  EXPECT_EQ(g_faked.dieShown, 0);
  play(4);
  EXPECT_EQ(g_faked.dieShown, 1);
  testing::internal::GetCapturedStderr();
}

// Continue on the game's own Die ends in a reload or in Die again: a load
// the save queue refuses is named once and Die comes back for each refusal;
// a load already under way when Continue is chosen is not asked again.
TEST_F(DeathWatch, ContinueOnTheGamesDieEndsInAReloadOrInDieAgain) {
  const char kRefused[] =
      "Die screen: the checkpoint load Continue asked for did not bring the player back (the save queue refused it, "
      "or there is no checkpoint); the game shows the Die screen again";
  struct Case {
    const char* title;
    bool refused;
    bool loadAtDie;
    int32_t dieShown;
    int32_t loads;  // asked by the game
    const char* said;
  };
  const Case cases[] = {
      {"the load taken", false, false, 1, 1, ""},
      {"every load refused: Die again after each", true, false, 4, 3, kRefused},
      {"a load under way when Continue is chosen", false, true, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    g_faked = Faked();
    g_faked.current = kHud;
    g_faked.refused = c.refused;
    g_faked.loadAtDie = c.loadAtDie;
    DEBUG_forgetOutput();
    testing::internal::CaptureStderr();
    DEATH_watch(-1);
    // The game's Die at 1.5 s; each continued 10 frames after it came, the
    // load asked the next frame and Die shown again the one after.
    play(45 + 3 * 11 + 4);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_faked.dieShown, c.dieShown);
    EXPECT_EQ(g_faked.loads, c.loads);
    expectSaid(said, c.said);
    DEATH_reset();
  }
}

// The events' hold on the death is counted in seconds of play, whatever the
// frame rate: a loop left running after the death event's end brings the
// game's Die 10 s after that end (and its 1.5 s delay from the death long
// past) at 30 and at 60 frames a second.
TEST_F(DeathWatch, TheEventsHoldIsCountedInSecondsOfPlay) {
  write("Loop.se", "top:\nwaitFrame\ngoto top\n");
  write("Fall.se", "runEvent $(SE)/Loop.se\nwaitTime 0.5\n");
  for (const char* path : {"$(SE)/Loop.se", "$(SE)/Fall.se"}) ASSERT_GE(SE_loadEvent(path), 0);
  for (float fps : {30.0f, 60.0f}) {
    SCOPED_TRACE(fps);
    setFps(fps);
    g_faked = Faked();
    g_faked.current = kHud;
    testing::internal::CaptureStderr();
    DEATH_watch(SE_runEvent("$(SE)/Fall.se", nullptr, 0));
    const int32_t bound = static_cast<int32_t>((0.5f + DEATH_HOLD_SECONDS) * fps);
    play(bound - 3);
    EXPECT_EQ(g_faked.dieShown, 0);
    play(6);
    EXPECT_EQ(g_faked.dieShown, 1);
    testing::internal::GetCapturedStderr();
    SE_killAllProcesses();
    DEATH_reset();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
