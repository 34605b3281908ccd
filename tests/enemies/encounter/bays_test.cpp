// The bays of the enemy hall, the whole program headless in a child process
// per bay: the other bays' enemies are deactivated (a test event), the
// player walks from the hall's start into the bay until its enemy has seen
// it; the enemy takes the player as its target, closes in and attacks, and
// the player's health falls; then the player locks on and attacks with
// repeated presses, and its hits take the enemy's health down. After the
// shut-down every named pool is back where it started and no animation of
// the type is referenced.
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

// A bay: its number in the hall, the folder of its type's clips, the
// furthest the player walks ahead (+y) and the game time within which the
// enemy has the player as its target.
struct BayCase {
  const char* what;
  int32_t bay;
  const char* clips;
  float walkTo;
  double targetWithin;
};
const BayCase kBays[] = {
    {"Swordman", 1, "$(GLOBAL)/chars/SwordMan/Ani/", 4.0f, 2.0},
    {"Axeman", 2, "$(GLOBAL)/chars/BigAxeMan/Ani/", 16.0f, 20.0},
    {"TwoSwords", 3, "$(GLOBAL)/chars/2swordguy/ani/", 28.0f, 20.0},
    {"Gimp", 4, "$(GLOBAL)/chars/Gimp/ANI/", 40.0f, 20.0},
};
const int32_t kBayCount = static_cast<int32_t>(sizeof kBays / sizeof kBays[0]);
const BayCase* g_case = &kBays[0];
const int32_t kBayFrameLimit = 3600;

std::string bayEnemy(int32_t bay) { return "EN00_bay" + std::to_string(bay) + "_1"; }

struct BayRun {
  int32_t frames = 0;
  double gameTime = 0.0;     // seconds of game time in the hall
  double targetTime = -1.0;  // when the enemy first had the player as its target
  bool seenEnemy = false;
  bool attacked = false;  // the enemy was in an attack
  float fullHealth = 0.0f;
  float lowestHealth = 1e9f;
  float enemyStart = 0.0f;  // the enemy's health when first seen
  float enemyLowest = 1e9f;
  bool othersOff = false;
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

// The pad's script and the watch over the bay's enemy, once a frame.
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
  EntityRec* e = ENTITY_findGlobal(bayEnemy(g_case->bay).c_str());
  EnemyDataBlock* d = e ? ENEMY_data(e) : nullptr;
  const MTX* m = player ? IV_getEntityMatrix(player) : nullptr;
  if (!hall || !player || !m || !d) return 0;
  if (!g_bay.othersOff) {
    for (int32_t b = 1; b <= kBayCount; ++b)
      if (EntityRec* other = b == g_case->bay ? nullptr : ENTITY_findGlobal(bayEnemy(b).c_str()))
        MSG_send(ENEMY_DEACTIVATE, other);
    g_bay.othersOff = true;
  }
  g_bay.gameTime += g_clockTiming.step;

  GameEntityExt* px = GAME_ext(player);
  if (g_bay.fullHealth == 0.0f) g_bay.fullHealth = px->maxHealth;
  g_bay.lowestHealth = std::min(g_bay.lowestHealth, px->health);
  // The test's refill keeps the player alive through the fight.
  if (px->health < 0.3f * px->maxHealth) px->health = px->maxHealth;

  const float health = GAME_ext(e)->health;
  if (!g_bay.seenEnemy) g_bay.enemyStart = health;
  g_bay.seenEnemy = true;
  g_bay.enemyLowest = std::min(g_bay.enemyLowest, health);
  if (g_bay.targetTime < 0.0 && ENEMY_refGet(&d->target) == player) g_bay.targetTime = g_bay.gameTime;
  if (d->status & ENEMY_ST_ATTACKING) g_bay.attacked = true;

  // Walk ahead into the bay until its enemy has seen the player; once it
  // has hurt the player, lock on and attack with repeated presses.
  const bool walk = m->m[3][1] < g_case->walkTo && g_bay.targetTime < 0.0;
  PF_headlessPadSetAxes(0, 32768, walk ? 0 : 32768, 32768, 32768);
  const bool fight = g_bay.lowestHealth < g_bay.fullHealth;
  PF_headlessPadSetButton(0, hallrun::kPadLock, fight ? 1 : 0);
  PF_headlessPadSetButton(0, hallrun::kPadAttack, fight && (g_bay.frames / 4) % 2 == 0 ? 1 : 0);
  if (fight && g_bay.attacked && g_bay.enemyLowest < g_bay.enemyStart) bayStop();
  return 0;
}

void runBay() {
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), bayFrame, bayMain), 1);
  g_gameHooks.front.UTIL_warpToLevel = hallrun::warp;
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_bay.seenEnemy, "no enemy in the bay");
  check(g_bay.targetTime >= 0.0 && g_bay.targetTime <= g_case->targetWithin,
        "the enemy took the player as its target at " + std::to_string(g_bay.targetTime) + " s");
  check(g_bay.attacked, "the enemy did not attack");
  check(g_bay.lowestHealth < g_bay.fullHealth, "the player's health stayed at " + std::to_string(g_bay.lowestHealth));
  check(g_bay.enemyLowest < g_bay.enemyStart,
        "the player's hits did not reach the enemy (health " + std::to_string(g_bay.enemyLowest) + ")");
  check(g_bay.frames < kBayFrameLimit, "the encounter did not happen within the frames");
  for (const char* clip : {"idle", "walk", "attack1", "death1"})
    check(ENEMY_animRefCount((std::string(g_case->clips) + clip).c_str()) == 0,
          std::string("the type's ") + clip + " is referenced");
  failures += wholerun::endChecks(g_bay.poolDifferences);
  wholerun::endRun(failures);
}

class HallBays : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_bay = BayRun();
  }
};

TEST_F(HallBays, EachBaysEnemyFindsAndHurtsThePlayerAndTakesItsHitsAndTheEndLeavesNothing) {
  for (const BayCase& c : kBays) {
    SCOPED_TRACE(c.what);
    g_case = &c;
    g_bay = BayRun();
    EXPECT_EXIT(runBay(), testing::ExitedWithCode(0), "");
  }
}

}  // namespace
