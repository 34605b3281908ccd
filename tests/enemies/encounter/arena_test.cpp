// The Phobos arena, the whole program headless in a child process started
// in the segment BS00 through the warp slot: Phobos1 taunts, the player
// walks up to it, Phobos stomps, and a stomp that lands lowers the player's
// health. Then the player locks on and strikes Phobos while it rests after
// its body slam, each hit raising the fight's stage. At stages 4
// and 8 the test starts the player's magic (standing in for the player's
// own cast), so the next hit takes the fight to stage 5, where the first
// scripted moment runs "Greenhouse_hit1.se" (back to the arena camera) and
// the fight goes on; the next to stage 9, whose event ends the fight:
// Phobos is gone and the segment plays on. After the shut-down every named
// pool is back where it started and no Phobos clip is referenced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/gamestart.h"
#include "enemies/boss/boss.h"
#include "enemies/core/enemy.h"
#include "enemies/encounter/hall_run.h"
#include "enemies/phobos/phobos.h"
#include "enemies/res/resources.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/secommands.h"
#include "game/player/magic.h"
#include "game/player/update.h"
#include "platform/headless/input.h"
#include "shell/sys/startup.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

const int32_t kArenaFrameLimit = 9000;
// Frames the segment is watched after Phobos is gone.
const int32_t kPlayOnFrames = 120;
// Nearer than this to Phobos's pivot the player's swing reaches its body
// and Phobos's stomp reaches the player.
const float kArenaReach = 2.6f;

struct ArenaRun {
  int32_t frames = 0;
  bool watching = false;         // the camera's requests are watched
  double gameTime = 0.0;
  double tauntTime = -1.0;       // Phobos first played its taunt
  double stompTime = -1.0;       // ... its stomp, after the taunt
  bool stompHurt = false;        // the player's health fell during a stomp
  float lastHealth = 0.0f;       // the player's health the frame before
  int32_t stage = 0;             // the fight's stage as last seen
  int32_t restRaises = 0;        // stage rises while Phobos rested (or reeled from it)
  int32_t otherRaises = 0;       // ... while it fought
  int32_t lastAnim = 0;          // Phobos's root animation the frame before
  int32_t lastMode = 0;          // ... and its mode (2: rest and its reactions)
  int32_t magicStarts = 0;       // the test's casts of the player's magic
  int32_t scriptCameras = 0;     // the camera handed to the scripts
  int32_t arenaCameras = 0;      // ... and back to the arena after that
  int32_t stageAtEnd = 0;        // the last stage seen before Phobos was gone
  int32_t goneFrames = -1;       // frames since Phobos was gone (-1: not yet)
  bool playerLostFloor = false;  // the player left the floor after Phobos went
};
ArenaRun g_arena;

// The boss camera's requests: "script" at each scripted moment, "special"
// when an event hands the camera back to the arena.
int onCamera(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const char* what = static_cast<const char*>(MSG_argPtr(args, 0));
  if (!what) return 0;
  if (std::strcmp(what, "script") == 0) ++g_arena.scriptCameras;
  if (std::strcmp(what, "special") == 0 && g_arena.scriptCameras > 0) ++g_arena.arenaCameras;
  return 0;
}

void arenaStop() {
  PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
  PF_headlessPadSetButton(0, hallrun::kPadLock, 0);
  PF_headlessPadSetButton(0, hallrun::kPadAttack, 0);
  MSG_removeHandler(onCamera, BOSS_CAMERA_MSG);
  IV_stopRunning();
}

int arenaFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_arena.frames;
  if (g_arena.frames >= kArenaFrameLimit) {
    arenaStop();
    return 0;
  }
  if (!IV_mainState.inGameLoop) return 0;
  LocationBlock* block = nullptr;
  void* data = nullptr;
  const bool arena = BE_findLocBlock(&block, &data, "Rome", "SoR", "BS00") && block->state == BE_STATE_ACTIVE;
  EntityRec* player = IV_getPlayer();
  const MTX* m = player ? IV_getEntityMatrix(player) : nullptr;
  if (!arena || !player || !m) return 0;
  EntityRec* phobos = ENTITY_findGlobal("Phobos");
  BossDataBlock* d = phobos ? BOSS_data(phobos) : nullptr;
  if (!g_arena.watching) MSG_addHandler(onCamera, BOSS_CAMERA_MSG, MSG_HANDLER_RAW);
  g_arena.watching = true;
  g_arena.gameTime += g_clockTiming.step;
  GameEntityExt* px = GAME_ext(player);

  // Once the fight is over the segment plays on: the player stands on the
  // floor and nothing brings Phobos back.
  if (g_arena.scriptCameras >= 2 && (!d || (GAME_ext(phobos)->gameFlags & GAMEFLAG_DEAD))) {
    if (g_arena.goneFrames < 0) {
      g_arena.stageAtEnd = g_arena.stage;
      g_arena.goneFrames = 0;
    }
    ++g_arena.goneFrames;
    if (std::fabs(m->m[3][2]) > 0.05f) g_arena.playerLostFloor = true;
    PF_headlessPadSetButton(0, hallrun::kPadLock, 0);
    PF_headlessPadSetButton(0, hallrun::kPadAttack, 0);
    PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
    if (g_arena.goneFrames >= kPlayOnFrames) arenaStop();
    return 0;
  }
  if (!d) return 0;

  const AnimNode* root = BOSS_rootNode(phobos);
  const int32_t anim = root ? root->id : 0;
  if (anim == PHOBOS_ANIM_TAUNT && g_arena.tauntTime < 0.0) g_arena.tauntTime = g_arena.gameTime;
  if (anim == PHOBOS_ANIM_STOMP && g_arena.tauntTime >= 0.0 && g_arena.stompTime < 0.0)
    g_arena.stompTime = g_arena.gameTime;
  if (anim == PHOBOS_ANIM_STOMP && g_arena.lastAnim == PHOBOS_ANIM_STOMP && px->health < g_arena.lastHealth)
    g_arena.stompHurt = true;
  // The test's refill keeps the player alive through the fight.
  if (px->health < 0.3f * px->maxHealth) px->health = px->maxHealth;
  g_arena.lastHealth = px->health;

  const int32_t stage = d->encounter[PHOBOS_ENC_STAGE];
  if (g_arena.stage && stage > g_arena.stage) {
    if (g_arena.lastMode == 2)
      ++g_arena.restRaises;
    else
      ++g_arena.otherRaises;
  }
  g_arena.stage = stage;
  g_arena.lastAnim = anim;
  g_arena.lastMode = d->mode;
  // At stages 4 and 8 only the player's magic carries the fight on to its
  // scripted moments (the first of which empties the magic's energy).
  const PlayerDataBlock* pd = PLAYER_data(player);
  if ((stage == 4 || stage == 8) && pd && pd->activeMagic != MAGIC_HERC) {
    MAGIC_startByScript(player);
    ++g_arena.magicStarts;
  }

  // Once the taunt is over, walk up to Phobos and stay within reach of its
  // body; after a stomp has landed, lock on and strike with repeated
  // presses while Phobos rests (the lock's opener is a swing too).
  const MTX* pm = IV_getEntityMatrix(phobos);
  const float dx = pm ? pm->m[3][0] - m->m[3][0] : 0.0f, dy = pm ? pm->m[3][1] - m->m[3][1] : 0.0f;
  const bool inReach = std::sqrt(dx * dx + dy * dy) < kArenaReach;
  const bool approach = g_arena.tauntTime >= 0.0 && anim != PHOBOS_ANIM_TAUNT && !inReach;
  const bool strike = g_arena.stompHurt && anim == PHOBOS_ANIM_REST && inReach;
  PF_headlessPadSetButton(0, hallrun::kPadLock, strike ? 1 : 0);
  PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
  if (approach && pm) wholerun::pushToward(m, pm->m[3][0], pm->m[3][1]);
  PF_headlessPadSetButton(0, hallrun::kPadAttack, strike && (g_arena.frames / 4) % 2 == 0 ? 1 : 0);
  return 0;
}

void runArena() {
  hallrun::g_segment = "BS00";

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(hallrun::run(arenaFrame, wholerun::mainKeepingPools) == 0, "status");
  check(g_arena.tauntTime >= 0.0, "Phobos never taunted");
  check(g_arena.stompTime > g_arena.tauntTime, "Phobos never stomped after its taunt");
  check(g_arena.stompHurt, "no stomp lowered the player's health");
  check(g_arena.restRaises >= 3, "hits during Rest raised the stage " + std::to_string(g_arena.restRaises) + " times");
  check(g_arena.otherRaises == 0, "the stage rose outside Rest " + std::to_string(g_arena.otherRaises) + " times");
  check(g_arena.magicStarts == 2, "the magic was started " + std::to_string(g_arena.magicStarts) + " times");
  // Each scripted moment hands the camera to the scripts, and its event
  // hands it back to the arena.
  check(g_arena.scriptCameras == 2 && g_arena.arenaCameras == 2,
        "scripted moments: " + std::to_string(g_arena.scriptCameras) + ", back to the arena " +
            std::to_string(g_arena.arenaCameras));
  // The hit that takes stage 8 to 9 runs the end event at once: stage 8 is
  // the last one seen.
  check(g_arena.stageAtEnd == 8, "Phobos was gone after stage " + std::to_string(g_arena.stageAtEnd));
  check(g_arena.goneFrames >= kPlayOnFrames, "Phobos was not gone, or the segment did not play on");
  check(!g_arena.playerLostFloor, "the player left the floor after the fight");
  check(g_arena.frames < kArenaFrameLimit, "the encounter did not end within the frames");
  for (const char* clip : {"idle", "Stomp", "Rest", "Taunt"})
    check(ENEMY_animRefCount((std::string("$(GLOBAL)/chars/Phobos/Ani/") + clip).c_str()) == 0,
          std::string("Phobos's ") + clip + " is referenced");
  failures += wholerun::endChecks(wholerun::g_poolDifferences);
  wholerun::endRun(failures);
}

class PhobosArena : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_arena = ArenaRun();
  }
};

TEST_F(PhobosArena, TauntStompRestHitsAndBothScriptedMomentsEndTheFightAndTheEndLeavesNothing) {
  EXPECT_EXIT(runArena(), testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
