// The demo's end of play and its end of the game, on the whole program over
// the demo tree in a child process (the passing start, into CX00):
// - the player killed in CX00 after the checkpoint plays its dying clip to
//   the end, then the death event shows the Die screen; its continue runs
//   the checkpoint's reload, which brings the player back alive at the
//   segment's start with CX00 as the checkpoint saved it;
// - through "TP1" into CX01 and into the room's end trigger: the END screen
//   frees every location and the players, plays the credits movie "cred"
//   when it fades out, and the game main goes back to the title's phase.
//   On the way the location music keeps CX00 silent, and CX01's activation
//   has its event play the room's row, "StreetsOfRome".
// Both runs end in order with every pool back where it started.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "frontend/audio/music.h"
#include "frontend/save/passingcheck.h"
#include "frontend/util/autosave.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/mainroad/whole_run.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "level/entities/gates.h"
#include "level/rules/flags.h"
#include "platform/clock.h"
#include "platform/headless/input.h"
#include "render/resources/model.h"
#include "script/se/event.h"
#include "world/save/save.h"
#include "shell/pool_snapshot.h"
#include "ui/core/uisystem.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace roadparts {

using wholerun::distanceTo;
using wholerun::placePlayer;
using wholerun::playerMatrix;
using wholerun::segmentActive;

const int32_t kRest = 32768;
const int kScanEnter = 28;

struct RoadRun {
  int32_t frames = 0;
  int32_t stage = 0;
  int32_t stageFrames = 0;
  std::vector<std::string> screens;  // each current screen, in order
  // The death: the frames of the kill, of the dying clip's end and of the
  // Die screen's arrival.
  int32_t killedAt = -1, deathFinishedAt = -1, dieAt = -1;
  float startX = 0.0f, startY = 0.0f;
  bool checkpointCopy = false;  // the save system held the checkpoint's copy
  // The end: END's arrival, the frames no location was loaded and no player
  // left while END was current, and the movies played.
  int32_t endAt = -1;
  bool freedInEnd = false;
  std::vector<std::string> movies;
  int32_t (*realPlayMovie)(const char*, uint32_t) = nullptr;
  bool titlePhase = false;  // the game main back in the title's phase
  // The music: CX00's row and whether music played there; CX01's row and
  // the cue of its music voice once the room is active.
  int32_t cx00Row = -2, cx01Row = -2;
  bool cx00Music = true;
  std::string cx01Cue;
  std::string failures;
  std::string poolDifferences;
};
RoadRun g_road;

void check(bool ok, const std::string& what) {
  if (!ok) g_road.failures += what + "\n";
}

void nextStage() {
  ++g_road.stage;
  g_road.stageFrames = 0;
}

void giveUp(const std::string& what) {
  check(false, what);
  g_road.stage = 100;
  IV_stopRunning();
}

// Pad 0's stick toward a point of the floor; true once the player is there.
bool walkTo(float x, float y) {
  if (distanceTo(x, y) < 0.3f) return true;
  wholerun::pushToward(playerMatrix(), x, y);
  return false;
}

// The current screen's name in capitals (screens are named in any case).
std::string currentScreen() {
  const UiScreen* screen = UI_getCurrentScreen();
  std::string name = screen ? screen->name : "";
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

void noteScreen() {
  const std::string name = currentScreen();
  if (!name.empty() && (g_road.screens.empty() || g_road.screens.back() != name)) g_road.screens.push_back(name);
}

std::string screensShown() {
  std::string out;
  for (const std::string& s : g_road.screens) out += s + " ";
  return out;
}

// The start of a run's frame: counted, the clock moved by `ms`, the stick
// at rest, the current screen noted; past the frame budget the run stops.
void beginFrame(uint32_t ms, const char* run) {
  RoadRun& r = g_road;
  ++r.frames;
  PF_clockAdvance(ms);
  PF_headlessPadSetAxes(0, kRest, kRest, kRest, kRest);
  noteScreen();
  if (r.frames > 3000 && r.stage < 100)
    giveUp(std::string(run) + " did not end (stage " + std::to_string(r.stage) + ")");
}

bool dead(EntityRec* player) {
  return !player || (GAME_ext(player)->gameFlags & GAMEFLAG_DEAD) || GAME_ext(player)->state == PSTATE_DYING;
}

// --- The death ---------------------------------------------------------------

int onKilled(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (reinterpret_cast<EntityRec*>(args[0]) == IV_getPlayer() && g_road.killedAt < 0) g_road.killedAt = g_road.frames;
  return 0;
}
int onDeathFinished(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (g_road.deathFinishedAt < 0) g_road.deathFinishedAt = g_road.frames;
  return 0;
}

// Stages: 0 into CX00 and beside the checkpoint; 1 into its box; 2 the
// autosave to its end; 3 the switch thrown after it; 4 the kill, until the
// Die screen; 5 continue pressed, until the player stands again; 6 the
// checks.
int onDeathFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  RoadRun& r = g_road;
  // The save flow (the passing start's slot check, then the autosave) holds
  // each of its states three seconds.
  beginFrame(r.stage == 0 || r.stage == 2 ? 50 : 33, "the death run");
  if (!IV_mainState.inGameLoop || !segmentActive("CX00")) return 0;
  ++r.stageFrames;
  EntityRec* player = IV_getPlayer();
  switch (r.stage) {
    case 0:
      if (r.stageFrames == 1) {
        if (const MTX* m = playerMatrix()) r.startX = m->m[3][0], r.startY = m->m[3][1];
        MSG_addHandler(onKilled, "ENTITY_KILLED", 0);
        MSG_addHandler(onDeathFinished, PCON_DEATH_ANIM_FINISHED, 0);
      }
      // The slot check prepares slot 0 for the checkpoint's autosave.
      if (r.stageFrames >= 10 && !SAVEUI_passingCheckRunning()) {
        placePlayer(5.5f, -0.6f);
        nextStage();
      } else if (r.stageFrames > 600) {
        giveUp("the passing start's slot check did not end");
      }
      break;
    case 1:
      if (walkTo(8.8f, -0.6f) || r.stageFrames > 200) {
        check(FLAG_getValue("checkpoints") == 1, "the checkpoint counted");
        nextStage();
      }
      break;
    case 2:
      if (r.stageFrames > 20 && !UTIL_isAutoSaving()) {
        r.checkpointCopy = SAVE_hasCapture() != 0;
        nextStage();
      }
      if (r.stageFrames > 1000) giveUp("the checkpoint's autosave did not end");
      break;
    case 3: {
      // The switch's broken event, as the switch breaking runs it.
      SeArg args[2] = {};
      args[0].letter = 'E', args[0].v.p = ENTITY_findGlobal("Switch");
      args[1].letter = 'E', args[1].v.p = player;
      check(SE_runEvent("$(HERE)/switch.se", args, 2) >= 0, "the switch's event started");
      nextStage();
      break;
    }
    case 4:
      if (r.stageFrames == 45) {
        check(FLAG_getValue("switchThrown") == 1, "switchThrown set before the death");
        PLAYER_sendKill(ENTITY_findGlobal("Switch"), player, 0, 0);
      }
      if (currentScreen() == "DIE") {
        r.dieAt = r.frames;
        PF_headlessKey(kScanEnter, 1);
        nextStage();
      } else if (r.stageFrames > 400) {
        giveUp("no Die screen after the death: screens " + screensShown() + " killed at " +
               std::to_string(r.killedAt) + ", the dying clip ended at " + std::to_string(r.deathFinishedAt) +
               ", the player's state " + std::to_string(player ? GAME_ext(player)->state : -1));
      }
      break;
    case 5:
      if (r.stageFrames == 3) PF_headlessKey(kScanEnter, 0);
      if (r.stageFrames > 30 && player && !dead(player) && currentScreen() != "BEQUICKLOADING" &&
          !SAVE_hasLoadedPackets())
        nextStage();
      else if (r.stageFrames > 600)
        giveUp("the checkpoint was not restored: screens " + screensShown() + "; the player " +
               (player ? "state " + std::to_string(GAME_ext(player)->state) + ", flags " +
                             std::to_string(GAME_ext(player)->gameFlags) + ", health " +
                             std::to_string(GAME_ext(player)->health)
                       : std::string("gone")) +
               "; packets waiting " + std::to_string(SAVE_hasLoadedPackets()));
      break;
    case 6: {
      // The death ran its course: the kill, the dying clip's end, then the
      // Die screen.
      check(r.killedAt > 0, "the player's kill announced");
      check(r.checkpointCopy, "the checkpoint kept its copy");
      check(r.deathFinishedAt > r.killedAt, "the dying clip ended after the kill");
      check(r.dieAt > r.deathFinishedAt, "the Die screen after the dying clip's end: at " + std::to_string(r.dieAt) +
                                             ", the clip ended at " + std::to_string(r.deathFinishedAt));
      // CX00 as the checkpoint saved it: the switch not thrown, the door
      // shut, one checkpoint counted, the player alive at the start.
      EntityRec* door = ENTITY_findGlobal("door1");
      check(FLAG_getValue("switchThrown") == 0, "switchThrown 0 after the continue");
      check(FLAG_getValue("checkpoints") == 1, "checkpoints 1 after the continue");
      check(door && GATE_state(door) == GATE_CLOSED, "door1 closed after the continue");
      check(player && GAME_ext(player)->health > 0.0f, "the player's health back");
      check(distanceTo(r.startX, r.startY) < 0.5f, "the player back at the segment's start");
      check(currentScreen() == "HUD", "play goes on under the HUD: " + currentScreen());
      MSG_removeHandler(onKilled, "ENTITY_KILLED");
      MSG_removeHandler(onDeathFinished, PCON_DEATH_ANIM_FINISHED);
      r.stage = 100;
      IV_stopRunning();
      break;
    }
    default:
      break;
  }
  return 0;
}

// --- The end -----------------------------------------------------------------

int32_t recordMovie(const char* name, uint32_t flags) {
  g_road.movies.push_back(name ? name : "");
  return g_road.realPlayMovie ? g_road.realPlayMovie(name, flags) : 0;
}

// Stages: 0 into CX00, the player put down west of "TP1"; 1 through it into
// CX01; 2 east into the end trigger, until END; 3 END until the game main
// leaves the level for the title's phase.
int onEndFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  RoadRun& r = g_road;
  // END holds its picture for 1000 thirtieths of a second: larger steps there.
  beginFrame(r.stage == 3 ? 100 : 33, "the end run");
  if (r.stage == 3) {
    if (currentScreen() == "END" && !wholerun::anyLeafLoaded() && !IV_getPlayer()) r.freedInEnd = true;
    if (!IV_mainState.inGameLoop && IV_mainState.screenPhase == 1) {
      r.titlePhase = true;
      r.stage = 100;
      IV_stopRunning();
    }
    return 0;
  }
  if (!IV_mainState.inGameLoop) return 0;
  ++r.stageFrames;
  switch (r.stage) {
    case 0:
      if (!segmentActive("CX00")) return 0;
      if (r.stageFrames == 1) {
        UtilOps ops = util_ops();
        r.realPlayMovie = ops.playMovie;
        ops.playMovie = recordMovie;
        UTIL_setOps(&ops);
      }
      if (r.stageFrames == 10) {
        r.cx00Row = music_currentRow();
        r.cx00Music = music_voice() != 0 || music_cue()[0] != 0;
        placePlayer(18.0f, 2.0f);
        nextStage();
      }
      break;
    case 1:
      walkTo(22.0f, 2.0f);
      if (segmentActive("CX01")) nextStage();
      if (r.stageFrames > 300) giveUp("TP1 did not lead into CX01");
      break;
    case 2:
      if (segmentActive("CX01")) walkTo(3.5f, 0.0f);
      if (r.stageFrames == 10) {
        r.cx01Row = music_currentRow();
        r.cx01Cue = music_voice() != 0 ? music_cue() : "";
      }
      check(r.stageFrames > 1 || currentScreen() != "END", "END before the end trigger");
      if (currentScreen() == "END") {
        r.endAt = r.frames;
        nextStage();
      } else if (r.stageFrames > 300) {
        giveUp("the end trigger did not show END: screens " + screensShown());
      }
      break;
    default:
      break;
  }
  return 0;
}

// --- The runs ----------------------------------------------------------------

void roadGameMain() {
  const auto start = pooltest::snapshot();
  IV_gameMain();
  g_road.poolDifferences = wholerun::poolChanges(start, pooltest::snapshot());
}

void run(MsgHandlerFn onFrame, void (*checks)()) {
  // The run's frame handlers move the clock themselves.
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onFrame, roadGameMain, 0), 1);
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_road.stage == 100, "the run ended at stage " + std::to_string(g_road.stage));
  if (checks) checks();
  wholerun::endRun(g_road.failures + wholerun::endChecks(g_road.poolDifferences));
}

void endChecks() {
  check(g_road.cx00Row == 1 && !g_road.cx00Music, "CX00 silent on its row 1: row " + std::to_string(g_road.cx00Row));
  check(g_road.cx01Row == 2 && g_road.cx01Cue == "StreetsOfRome",
        "CX01 plays StreetsOfRome on its row 2: row " + std::to_string(g_road.cx01Row) + ", cue " + g_road.cx01Cue);
  check(g_road.endAt > 0, "END shown");
  check(g_road.freedInEnd, "every location freed and the players removed under END");
  check(g_road.movies == std::vector<std::string>{"cred"}, "the movies played under END: " +
                                                               std::to_string(g_road.movies.size()));
  check(g_road.titlePhase, "the game main back in the title's phase");
}

}  // namespace roadparts

namespace {

class RoadParts : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    roadparts::g_road = roadparts::RoadRun();
  }
};

TEST_F(RoadParts, TheDeathShowsDieAfterTheDyingClipAndContinueGoesBackToTheCheckpoint) {
  EXPECT_EXIT(roadparts::run(roadparts::onDeathFrame, nullptr), testing::ExitedWithCode(0), "");
}

TEST_F(RoadParts, CX01PlaysItsMusicAndItsEndTriggerShowsEndWhichFreesTheLevelPlaysTheCreditsAndGoesToTheTitle) {
  EXPECT_EXIT(roadparts::run(roadparts::onEndFrame, roadparts::endChecks), testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
