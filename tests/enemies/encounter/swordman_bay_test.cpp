// The Swordman's bay of the enemy hall, the whole program headless in a
// child process: the player walks from the hall's start into the first bay
// until the Swordman there has seen it; the Swordman takes the player as its
// target, closes in and attacks, and the player's health falls; then the
// player locks on and attacks with repeated presses, and its hits take the
// Swordman's health down. After the shut-down every named pool is back where
// it started and no animation of the Swordman is referenced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app/gamestart.h"
#include "enemies/core/enemy.h"
#include "enemies/encounter/hall_run.h"
#include "enemies/res/resources.h"
#include "game/combat/contact.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/secommands.h"
#include "platform/headless/input.h"
#include "shell/sys/startup.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace {

const char* const kBaySwordman = "EN00_bay1_1";
const int32_t kBayFrameLimit = 3600;
const float kBayWalkTo = 4.0f;  // the player walks ahead (+y) at most to here

struct BayRun {
  int32_t frames = 0;
  double gameTime = 0.0;     // seconds of game time in the hall
  double targetTime = -1.0;  // when the Swordman first had the player as its target
  bool seenSwordman = false;
  bool attacked = false;  // the Swordman was in an attack
  float fullHealth = 0.0f;
  float lowestHealth = 1e9f;
  float swordmanStart = 0.0f;  // the Swordman's health when first seen
  float swordmanLowest = 1e9f;
  std::map<std::string, MemPoolInfo> poolsAtStart;
  std::string poolDifferences;
};
BayRun g_bay;

void bayMain() {
  g_bay.poolsAtStart = pooltest::snapshot();
  IV_gameMain();
  g_bay.poolDifferences = wholerun::poolChanges(g_bay.poolsAtStart, pooltest::snapshot());
}

void bayStop() {
  PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
  IV_stopRunning();
}

// The pad's script and the watch over the Swordman, once a frame.
int bayFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_bay.frames;
  if (g_bay.frames >= kBayFrameLimit) {
    bayStop();
    return 0;
  }
  if (!IV_mainState.inGameLoop) return 0;
  LocationBlock* block = nullptr;
  void* data = nullptr;
  const bool hall = BE_findLocBlock(&block, &data, "Rome", "SoR", "EN00") && block->state == BE_STATE_ACTIVE;
  EntityRec* player = IV_getPlayer();
  EntityRec* e = ENTITY_findGlobal(kBaySwordman);
  EnemyDataBlock* d = e ? ENEMY_data(e) : nullptr;
  const MTX* m = player ? IV_getEntityMatrix(player) : nullptr;
  if (!hall || !player || !m || !d) return 0;
  g_bay.gameTime += g_clockTiming.step;

  GameEntityExt* px = GAME_ext(player);
  if (g_bay.fullHealth == 0.0f) g_bay.fullHealth = px->maxHealth;
  g_bay.lowestHealth = std::min(g_bay.lowestHealth, px->health);
  // The test's refill keeps the player alive through the fight.
  if (px->health < 0.3f * px->maxHealth) px->health = px->maxHealth;

  const float health = GAME_ext(e)->health;
  if (!g_bay.seenSwordman) g_bay.swordmanStart = health;
  g_bay.seenSwordman = true;
  g_bay.swordmanLowest = std::min(g_bay.swordmanLowest, health);
  if (g_bay.targetTime < 0.0 && ENEMY_refGet(&d->target) == player) g_bay.targetTime = g_bay.gameTime;
  if (d->status & ENEMY_ST_ATTACKING) g_bay.attacked = true;

  // Walk ahead into the bay until the Swordman has seen the player; once it
  // has hurt the player, lock on and attack with repeated presses.
  const bool walk = m->m[3][1] < kBayWalkTo && g_bay.targetTime < 0.0;
  PF_headlessPadSetAxes(0, 32768, walk ? 0 : 32768, 32768, 32768);
  const bool fight = g_bay.lowestHealth < g_bay.fullHealth;
  PF_headlessPadSetButton(0, hallrun::kPadLock, fight ? 1 : 0);
  PF_headlessPadSetButton(0, hallrun::kPadAttack, fight && (g_bay.frames / 4) % 2 == 0 ? 1 : 0);
  if (fight && g_bay.attacked && g_bay.swordmanLowest < g_bay.swordmanStart) bayStop();
  return 0;
}

void runSwordmanBay() {
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), bayFrame, bayMain), 1);
  g_gameHooks.front.UTIL_warpToLevel = hallrun::warp;
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_bay.seenSwordman, "no Swordman in the first bay");
  check(g_bay.targetTime >= 0.0 && g_bay.targetTime <= 2.0,
        "the Swordman took the player as its target at " + std::to_string(g_bay.targetTime) + " s");
  check(g_bay.attacked, "the Swordman did not attack");
  check(g_bay.lowestHealth < g_bay.fullHealth, "the player's health stayed at " + std::to_string(g_bay.lowestHealth));
  check(g_bay.swordmanLowest < g_bay.swordmanStart,
        "the player's hits did not reach the Swordman (health " + std::to_string(g_bay.swordmanLowest) + ")");
  check(g_bay.frames < kBayFrameLimit, "the encounter did not happen within the frames");
  for (const char* clip : {"idle", "walk", "attack1", "death1"})
    check(ENEMY_animRefCount((std::string("$(GLOBAL)/chars/SwordMan/Ani/") + clip).c_str()) == 0,
          std::string("the Swordman's ") + clip + " is referenced");
  failures += wholerun::endChecks(g_bay.poolDifferences);
  wholerun::endRun(failures);
}

class SwordmanBay : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_bay = BayRun();
  }
};

TEST_F(SwordmanBay, TheSwordmanFindsAndHurtsThePlayerAndTakesItsHitsAndTheEndLeavesNothing) {
  EXPECT_EXIT(runSwordmanBay(), testing::ExitedWithCode(0), "");
}

}  // namespace
