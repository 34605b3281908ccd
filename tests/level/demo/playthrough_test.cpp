// The demo level played through headless: the whole program on the demo
// tree in a child process, pad 0's stick driven frame by frame from a play
// script, and the level objects of CX00 answering: the objects made at the
// segment's first activation with the game's particle groups and the
// pickups' effects loaded, the checkpoint box's event counting once, the
// switch's broken event throwing its flag and opening the door, and the
// shut-down with every pool back where it started. The closed door stops
// the player; opened, it lets it through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "fx/particles/groups.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/main/secommands.h"
#include "game/mainroad/whole_run.h"
#include "level/entities/breakables.h"
#include "level/entities/gates.h"
#include "level/rules/flags.h"
#include "platform/headless/input.h"
#include "render/particles/particles.h"
#include "render/scene/camera.h"
#include "script/se/event.h"
#include "shell/pool_snapshot.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace {

// One step of the play script: walk pad 0's stick toward a point of the
// floor until the player stands within 0.3 of it (at most `frames`), hold
// still, or run a scripted event of the segment as a broken object would.
enum class Step { kWalk, kWait, kEvent };
struct PlayStep {
  Step kind;
  float x, y;          // kWalk: the point
  int32_t frames;      // kWalk: at most; kWait: how long
  const char* event;   // kEvent: the event's name
  const char* object;  // kEvent: its first parameter, by name
};

// East past the vase to the checkpoint box (x 6 to 8), back west through it
// and east again (its event runs once), a wait, then straight at the closed
// door (a slab of radius 1 at x = 11), which stops the player; the switch's
// broken event, the door's thirty frames of opening, and on through it.
const PlayStep kScript[] = {
    {Step::kWait, 0, 0, 10, nullptr, nullptr},
    {Step::kWalk, 2.0f, -1.5f, 200, nullptr, nullptr},
    {Step::kWalk, 8.8f, -0.6f, 200, nullptr, nullptr},
    {Step::kWalk, 5.0f, -0.6f, 200, nullptr, nullptr},
    {Step::kWalk, 8.8f, -0.6f, 200, nullptr, nullptr},
    {Step::kWait, 0, 0, 60, nullptr, nullptr},
    {Step::kWalk, 8.8f, 0.0f, 100, nullptr, nullptr},
    {Step::kWalk, 13.0f, 0.0f, 90, nullptr, nullptr},  // kAtDoor: held by the door
    {Step::kEvent, 0, 0, 0, "$(HERE)/switch.se", "Switch"},
    {Step::kWait, 0, 0, 45, nullptr, nullptr},
    {Step::kWalk, 13.0f, 0.0f, 200, nullptr, nullptr},
};
constexpr size_t kAfterCheckpoint = 5;  // the wait after the checkpoint
constexpr size_t kAtDoor = 7;
constexpr size_t kSteps = sizeof kScript / sizeof kScript[0];
const int32_t kRest = 32768;

struct Play {
  int32_t frames = 0;  // frame syncs
  int32_t inGame = 0;  // in-game frames with CX00 active
  size_t step = 0;
  int32_t stepFrames = 0;
  int32_t checkpointChanges = 0;
  int32_t lastCheckpoints = 0;
  std::string failures;
  std::map<std::string, MemPoolInfo> poolsAtStart;
  std::string poolDifferences;
};
Play g_play;

void check(bool ok, const std::string& what) {
  if (!ok) g_play.failures += what + "\n";
}

EntityRec* named(const char* name) { return ENTITY_findGlobal(name); }

bool cx00Active() {
  LocationBlock* block = nullptr;
  void* data = nullptr;
  return BE_findLocBlock(&block, &data, "Rome", "SoR", "CX00") && block->state == BE_STATE_ACTIVE;
}

const MTX* playerMatrix() {
  EntityRec* player = IV_getPlayer();
  return player ? IV_getEntityMatrix(player) : nullptr;
}

// The stick pushes toward the point as the camera sees it: up is the
// camera's view along the floor, right its right hand (z is up).
void pushToward(float x, float y) {
  const MTX* m = playerMatrix();
  HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera();
  if (!m || !camera) return;
  float dx = x - m->m[3][0], dy = y - m->m[3][1];
  float fx = camera->world.m[2][0], fy = camera->world.m[2][1];
  const float dl = std::hypot(dx, dy), fl = std::hypot(fx, fy);
  if (dl <= 0.0f || fl <= 0.0f) return;
  dx /= dl, dy /= dl, fx /= fl, fy /= fl;
  const float forward = dx * fx + dy * fy, right = dx * fy - dy * fx;
  PF_headlessPadSetAxes(0, kRest + static_cast<int32_t>(right * 32767.0f),
                        kRest - static_cast<int32_t>(forward * 32767.0f), kRest, kRest);
}

float distanceTo(float x, float y) {
  const MTX* m = playerMatrix();
  return m ? std::hypot(x - m->m[3][0], y - m->m[3][1]) : 1e9f;
}

void drivePad() {
  PF_headlessPadSetAxes(0, kRest, kRest, kRest, kRest);
  if (g_play.step >= kSteps) return;
  const PlayStep& s = kScript[g_play.step];
  bool done = ++g_play.stepFrames > s.frames;
  switch (s.kind) {
    case Step::kWalk:
      done = done || distanceTo(s.x, s.y) < 0.3f;
      if (!done) pushToward(s.x, s.y);
      break;
    case Step::kWait:
      break;
    case Step::kEvent: {
      SeArg args[2] = {};
      args[0].letter = args[1].letter = 'E';
      args[0].v.p = named(s.object);
      args[1].v.p = IV_getPlayer();
      check(SE_runEvent(s.event, args, 2) >= 0, std::string("event ") + s.event + " started");
      done = true;
      break;
    }
  }
  if (done) {
    ++g_play.step;
    g_play.stepFrames = 0;
  }
}

// What the segment's first activation made.
void checkMade() {
  EntityRec* vase = named("vase1");
  EntityRec* switchObject = named("Switch");
  EntityRec* door = named("door1");
  check(vase && BRK_state(vase) == BRK_IDLE, "vase1 made idle");
  check(vase && GAME_ext(vase)->hasPickup && GAME_ext(vase)->pickupType == 4 && GAME_ext(vase)->pickupObject == 0,
        "vase1 carries the first Titan Tablet");
  check(switchObject && BRK_state(switchObject) == BRK_IDLE, "Switch made idle");
  check(door && GATE_state(door) == GATE_CLOSED, "door1 made closed");
  check(named("checkpoint1") != nullptr, "checkpoint1 made");
  check(FLAG_getValue("switchThrown") == 0 && FLAG_getValue("checkpoints") == 0, "the flags start at 0");
  // The game's particle library, with the groups the game starts by name.
  for (const char* group : {"BloodSpurt", "BloodSword", "BreakDust", "KMGiblets", "AmbientMotes"})
    check(PART_findGroup(group) != nullptr, std::string("the particle group ") + group);
  // The pickups' effects in the game's particle engine.
  HxPeEngine* engine = static_cast<HxPeEngine*>(IV_mainState.particleEngine);
  HxPeGroup* pickups = engine ? HX_PE_groupFind(engine, HX_PE_groupFindIdByName(engine, "PICKUPS", 0)) : nullptr;
  check(pickups && HX_PE_systemFindIdByName(pickups, "healthUp") && HX_PE_systemFindIdByName(pickups, "damage"),
        "the pickups' effects healthUp and damage");
}

int onPlayFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_play.frames;
  if (g_play.frames > 3000) {
    check(false, "the play script did not end (step " + std::to_string(g_play.step) + ")");
    IV_stopRunning();
  }
  if (!IV_mainState.inGameLoop || !cx00Active()) return 0;
  if (++g_play.inGame == 1) checkMade();
  const int32_t checkpoints = FLAG_getValue("checkpoints");
  if (checkpoints != g_play.lastCheckpoints) ++g_play.checkpointChanges;
  g_play.lastCheckpoints = checkpoints;
  const size_t before = g_play.step;
  drivePad();
  if (before == kAfterCheckpoint && g_play.step == kAfterCheckpoint + 1) {
    check(g_play.checkpointChanges == 1 && checkpoints == 1, "the checkpoint counted once: " +
                                                                 std::to_string(checkpoints));
  }
  if (before == kAtDoor && g_play.step == kAtDoor + 1) {
    const MTX* m = playerMatrix();
    check(m && m->m[3][0] < 10.5f, "the closed door stopped the player at x " +
                                       std::to_string(m ? m->m[3][0] : 0.0f));
  }
  if (g_play.step == kSteps) {
    EntityRec* door = named("door1");
    const MTX* m = playerMatrix();
    check(FLAG_getValue("switchThrown") == 1, "switchThrown set");
    check(door && GATE_state(door) == GATE_OPEN, "door1 open");
    check(m && m->m[3][0] > 12.5f, "the player passed the open door");
    IV_stopRunning();
  }
  return 0;
}

void playGameMain() {
  g_play.poolsAtStart = pooltest::snapshot();
  IV_gameMain();
  g_play.poolDifferences = wholerun::poolChanges(g_play.poolsAtStart, pooltest::snapshot());
}

void runPlay() {
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onPlayFrame, playGameMain), 1);
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_play.step == kSteps, "the play script ran to its end");
  check(g_play.poolDifferences.empty(), "pools: " + g_play.poolDifferences);
  std::fputs(g_play.failures.c_str(), stderr);
  SYS_setGameHooks(nullptr);
  GAME_clearHooks();
  PF_windowClose();
  std::exit(g_play.failures.empty() ? 0 : 3);
}

class PlayThrough : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_play = Play();
  }
};

TEST_F(PlayThrough, TheObjectsOfCX00CountTheCheckpointOnceAndTheSwitchOpensTheDoor) {
  EXPECT_EXIT(runPlay(), testing::ExitedWithCode(0), "");
}

}  // namespace
