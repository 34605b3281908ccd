// The bays of the enemy hall, the whole program headless in a child process
// per bay: the other bays' enemies are deactivated (a test event), the
// player walks from the hall's start into the bay until its enemy has seen
// it; the enemy takes the player as its target, closes in and attacks, and
// the player's health falls; then the player locks on, steps in while out
// of reach and attacks with repeated presses until its hits kill the enemy:
// the enemy announces its death, passes through dying and dead into the
// corpse list, and the cull takes the corpse and releases it. The type's
// group 0 is loaded while its enemy stands; the entity list poisons freed
// records. A shade shows its shade effects; the Fetter (its bay's Gimps
// awake) casts, and draws the player or sucks a Gimp; its "draw" and "suck"
// effects hang on its casting hand. After the shut-down every named pool is
// back where it started and no animation of the type is referenced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>

#include "app/gamestart.h"
#include "enemies/core/corpses.h"
#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/effects/effects.h"
#include "enemies/encounter/hall_run.h"
#include "enemies/res/resources.h"
#include "enemies/types/fetter.h"
#include "game/combat/contact.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/secommands.h"
#include "game/player/update.h"
#include "platform/headless/input.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "shell/core/blocklist.h"
#include "shell/sys/startup.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

// A bay: its number in the hall, the folder of its type's clips, the
// furthest the player walks ahead (+y) and the game time within which the
// enemy has the player as its target once the player is within its range.
struct BayCase {
  const char* what;
  int32_t bay;
  const char* clips;
  float walkTo;
  double targetWithin;
  int32_t enemy;  // the enemy's number in its bay
  bool shade;     // a shade: its shade effects show, it keeps no corpse
  bool fetter;    // the Fetter: its attacks are casts, it draws or sucks
};
const BayCase kBays[] = {
    {"Swordman", 1, "$(GLOBAL)/chars/SwordMan/Ani/", 4.0f, 2.0, 1, false, false},
    {"ShadeSwordman", 1, "$(GLOBAL)/chars/SwordMan/Ani/", 4.0f, 20.0, 2, true, false},
    {"Axeman", 2, "$(GLOBAL)/chars/BigAxeMan/Ani/", 16.0f, 20.0, 1, false, false},
    {"TwoSwords", 3, "$(GLOBAL)/chars/2swordguy/ani/", 28.0f, 20.0, 1, false, false},
    {"Gimp", 4, "$(GLOBAL)/chars/Gimp/ANI/", 40.0f, 20.0, 1, false, false},
    {"ChampionCyclops", 5, "$(GLOBAL)/chars/Cyclops/Ani/", 52.0f, 20.0, 1, false, false},
    {"SpartoiSword", 6, "$(GLOBAL)/chars/swordman/Ani/", 64.0f, 20.0, 1, false, false},
    {"SpartoiTwoSwords", 7, "$(GLOBAL)/chars/2swordguy/ani/", 76.0f, 20.0, 1, false, false},
    {"SpartoiCyclops", 8, "$(GLOBAL)/chars/Cyclops/Ani/", 88.0f, 20.0, 1, false, false},
    {"SpartoiAxeman", 9, "$(GLOBAL)/chars/BigAxeMan/Ani/", 100.0f, 20.0, 1, false, false},
    {"TheLost", 10, "$(GLOBAL)/chars/2swordguy/ani/", 112.0f, 20.0, 1, false, false},
    {"Fetter", 11, "$(GLOBAL)/chars/agent_phobos/Ani/", 126.0f, 20.0, 1, false, true},
};
// The game time within which the Fetter draws the player or sucks a Gimp,
// once the player is within its range.
const double kDrawWithin = 60.0;
// How far a bay's enemies see and hear the player (the hall's script sets
// it).
const float kSense = 6.0f;
// The hall's bays and the most enemies a bay holds.
const int32_t kHallBays = 11;
const int32_t kMostInABay = 4;
const BayCase* g_case = &kBays[0];
const int32_t kBayFrameLimit = 6000;
// The game time within which the player's hits kill the enemy, from its
// first hit on the player.
const double kKillWithin = 120.0;
// Nearer than this the player's swing reaches the enemy: it stops stepping
// in and attacks.
const float kReach = 2.0f;
// The longest step of the player in a frame while locked on: three times
// the pace of its strafe's steps.
const float kLockedStep = 0.04f;
// The frames after a hit in which its knock-back may still move the player.
const int32_t kKnockBackFrames = 45;

std::string bayEnemy(int32_t bay, int32_t k = 1) { return "EN00_bay" + std::to_string(bay) + "_" + std::to_string(k); }

struct BayRun {
  int32_t frames = 0;
  double gameTime = 0.0;     // seconds of game time in the hall
  double nearTime = -1.0;    // when the player first came within the bay's sense range
  double targetTime = -1.0;  // when the enemy first had the player as its target
  double drawTime = -1.0;    // when the Fetter first drew the player or sucked a Gimp
  bool seenEnemy = false;
  bool attacked = false;  // the enemy was in an attack
  float fullHealth = 0.0f;
  float lowestHealth = 1e9f;
  float enemyStart = 0.0f;  // the enemy's health when first seen
  float enemyLowest = 1e9f;
  int32_t lockFrame = -1;      // the first frame the player was in lock mode
  int32_t enemyHitFrame = -1;  // the first frame the enemy's health fell
  bool othersOff = false;
  bool shadeShown = false;   // its shade group made and on
  bool groupLoaded = false;  // the type's group 0 was loaded while the enemy stood
  bool poisoned = false;     // the entity list poisons its freed records
  bool handChecked = false;  // the Fetter's effects were looked at
  std::string handFault;     // what hangs where it should not
  double fightTime = -1.0;  // when the enemy first hurt the player
  double killTime = -1.0;   // when the enemy's death was announced
  bool dying = false;       // the enemy was in its dying state
  bool dead = false;        // ... in its dead state, with the dead status
  bool corpse = false;      // ... in the corpse list
  bool culled = false;      // the cull sent it to the corpse removal
  bool released = false;    // it left the entity list after its death
  float lastX = 0.0f, lastY = 0.0f;  // the player's position the frame before
  float lastHealth = 0.0f;           // the player's health the frame before
  int32_t lastHitFrame = -1000;      // the frame the player last lost health
  float lockedStep = 0.0f;           // its longest step in a frame locked on
  std::map<std::string, MemPoolInfo> poolsAtStart;
  std::string poolDifferences;
};
BayRun g_bay;

void bayMain() {
  g_bay.poolsAtStart = pooltest::snapshot();
  IV_gameMain();
  g_bay.poolDifferences = wholerun::poolChanges(g_bay.poolsAtStart, pooltest::snapshot());
}

// The death's announcement and the dead state's (the cull may take the
// corpse in the frame the enemy became dead): the bay's enemy names itself.
int onTimeToDie(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const EntityRec* e = ENTITY_findGlobal(bayEnemy(g_case->bay, g_case->enemy).c_str());
  if (e && MSG_argPtr(args, 0) == e && g_bay.killTime < 0.0) g_bay.killTime = g_bay.gameTime;
  return 0;
}
int onDeathAnimFinished(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = ENTITY_findGlobal(bayEnemy(g_case->bay, g_case->enemy).c_str());
  const EnemyDataBlock* d = e && MSG_argPtr(args, 0) == e ? ENEMY_data(e) : nullptr;
  const EnemyStateTable* t = d ? d->stateTable : nullptr;
  if (t && d->state == t->states[ENEMY_STATE_DEAD] && (d->status & ENEMY_ST_DEAD)) g_bay.dead = true;
  return 0;
}

void bayStop() {
  PF_headlessPadSetAxes(0, 32768, 32768, 32768, 32768);
  MSG_removeHandler(onTimeToDie, ENEMY_TIMETODIE);
  MSG_removeHandler(onDeathAnimFinished, ENEMY_DEATH_ANIM_FINISHED);
  IV_stopRunning();
}

// Where the bay's enemy is on its way out: its dying state, its corpse
// record and the cull's mark on it.
void watchDeath(EntityRec* e, const EnemyDataBlock* d) {
  const EnemyStateTable* t = d->stateTable;
  if (t && d->state == t->states[ENEMY_STATE_DYING]) g_bay.dying = true;
  for (const EnemyCorpse* c = ENEMY_corpseList(); c; c = c->next)
    if (c->enemy == e) {
      g_bay.corpse = true;
      if (c->culled) g_bay.culled = true;
    }
  if (t && d->state == t->states[ENEMY_STATE_CORPSE_REMOVAL]) g_bay.culled = true;
}

// The Fetter's "draw" and "suck" effects, before either has run: each
// system and the operator that follows the hand hang on the casting hand of
// its rig.
void checkCastingHand(EntityRec* e, const FetterState* f) {
  g_bay.handChecked = true;
  HX_MODEL* model = GAME_ext(e)->model;
  HX_MTXLINK* hand = model ? MODEL_findLink(model, FETTER_HAND_NODE) : nullptr;
  HxPeEngine* pe = ENEMY_fxEngine();
  if (!hand || !pe) {
    g_bay.handFault = "no casting hand or no particle engine";
    return;
  }
  for (uint16_t id : {f->drawSystem, f->suckSystem}) {
    const HxPeSystem* s = id ? HX_PE_systemFind(pe, id) : nullptr;
    if (!s || s->link.parent != hand) g_bay.handFault += "a system off the hand; ";
  }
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
  EntityRec* e = ENTITY_findGlobal(bayEnemy(g_case->bay, g_case->enemy).c_str());
  EnemyDataBlock* d = e ? ENEMY_data(e) : nullptr;
  const MTX* m = player ? IV_getEntityMatrix(player) : nullptr;
  if (hall && g_bay.killTime >= 0.0 && !e) {
    g_bay.released = true;
    bayStop();
    return 0;
  }
  if (!hall || !player || !m || !d) return 0;
  if (!g_bay.seenEnemy) {
    MSG_addHandler(onTimeToDie, ENEMY_TIMETODIE, MSG_HANDLER_RAW);
    MSG_addHandler(onDeathAnimFinished, ENEMY_DEATH_ANIM_FINISHED, MSG_HANDLER_RAW);
  }
  // Freed entity records are poisoned, so that a use after the corpse's
  // release shows under the sanitizer.
  if (!g_bay.poisoned && IV_globals.entityList) {
    BLOCKLIST_setPoisonFree(IV_globals.entityList->blocks, 1);
    g_bay.poisoned = true;
  }
  if (d->effects.active[ENEMY_FX_SHADE] && d->effects.groups[ENEMY_FX_SHADE]) g_bay.shadeShown = true;
  if (const EnemyTypeResources* t = ENEMY_typeResources(d->type))
    if (t->groups[0].present) g_bay.groupLoaded = true;
  if (!g_bay.othersOff) {
    for (int32_t b = 1; b <= kHallBays; ++b)
      for (int32_t k = 1; k <= kMostInABay; ++k)
        if (EntityRec* other = b == g_case->bay && (k == g_case->enemy || g_case->fetter)
                                   ? nullptr
                                   : ENTITY_findGlobal(bayEnemy(b, k).c_str()))
          MSG_send(ENEMY_DEACTIVATE, other);
    // As a level script may: no corpse is kept, so the cull takes the bay's
    // corpse once it is out of the camera's near range or old enough.
    ENEMY_deathSettings()->numbers = 0;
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
  if (health < g_bay.enemyStart && g_bay.enemyHitFrame < 0) g_bay.enemyHitFrame = g_bay.frames;
  g_bay.enemyLowest = std::min(g_bay.enemyLowest, health);
  if ((px->gameFlags & PLAYER_GF_LOCK_MODE) && g_bay.lockFrame < 0) g_bay.lockFrame = g_bay.frames;
  const MTX* at = IV_getEntityMatrix(e);
  if (g_bay.nearTime < 0.0 && at && std::hypot(at->m[3][0] - m->m[3][0], at->m[3][1] - m->m[3][1]) < kSense)
    g_bay.nearTime = g_bay.gameTime;
  if (g_bay.targetTime < 0.0 && ENEMY_refGet(&d->target) == player) g_bay.targetTime = g_bay.gameTime;
  const EnemyStateTable* table = d->stateTable;
  if ((d->status & ENEMY_ST_ATTACKING) || (table && d->state == table->states[ENEMY_STATE_ATTACK]))
    g_bay.attacked = true;
  bool drawn = false;  // the Fetter's draw pulls the player in
  if (d->type == ENEMY_TYPE_FETTER) {
    if (d->state == FETTER_castStartState || d->state == FETTER_castLoopState || d->state == FETTER_castEndState)
      g_bay.attacked = true;
    const auto* f = static_cast<const FetterState*>(d->typeRecord);
    if (f && (f->mode == FETTER_MODE_DRAW || f->mode == FETTER_MODE_SUCK) && g_bay.drawTime < 0.0)
      g_bay.drawTime = g_bay.gameTime;
    drawn = f && f->mode == FETTER_MODE_DRAW;
    if (f && !g_bay.handChecked) checkCastingHand(e, f);
  }
  watchDeath(e, d);
  // Locked on, the player moves by its stance, strafe and attacks alone; a
  // hit's knock-back pushes it further for the hit reaction's length.
  if (px->health < g_bay.lastHealth) g_bay.lastHitFrame = g_bay.frames;
  g_bay.lastHealth = px->health;
  const bool knockedBack = px->state == PSTATE_HIT || (px->gameFlags & PLAYER_GF_BEING_HIT) ||
                           g_bay.frames - g_bay.lastHitFrame < kKnockBackFrames;
  if ((px->gameFlags & PLAYER_GF_LOCK_MODE) && !drawn && !knockedBack)
    g_bay.lockedStep = std::max(g_bay.lockedStep, std::hypot(m->m[3][0] - g_bay.lastX, m->m[3][1] - g_bay.lastY));
  g_bay.lastX = m->m[3][0];
  g_bay.lastY = m->m[3][1];

  // Walk ahead into the bay until its enemy has seen the player; once it
  // has hurt the player, lock on, step in (the stick toward the enemy)
  // while out of reach and attack with repeated presses within it, until it
  // is dead.
  const bool fight = g_bay.lowestHealth < g_bay.fullHealth && g_bay.killTime < 0.0;
  if (fight && g_bay.fightTime < 0.0) g_bay.fightTime = g_bay.gameTime;
  const MTX* em = IV_getEntityMatrix(e);
  const float dx = em ? em->m[3][0] - m->m[3][0] : 0.0f, dy = em ? em->m[3][1] - m->m[3][1] : 0.0f;
  const bool inReach = std::sqrt(dx * dx + dy * dy) < kReach;
  const bool walkIn = m->m[3][1] < g_case->walkTo && g_bay.targetTime < 0.0;
  PF_headlessPadSetAxes(0, 32768, walkIn ? 0 : 32768, 32768, 32768);
  if (fight && !inReach && em) wholerun::pushToward(m, em->m[3][0], em->m[3][1]);
  // The lock toggles on a new press: pressed afresh until it takes (a press
  // that finds no lockable target does nothing), then held.
  const bool locked = (px->gameFlags & PLAYER_GF_LOCK_MODE) != 0;
  PF_headlessPadSetButton(0, hallrun::kPadLock, fight && (locked || (g_bay.frames / 4) % 2 == 0) ? 1 : 0);
  PF_headlessPadSetButton(0, hallrun::kPadAttack, fight && inReach && (g_bay.frames / 4) % 2 == 0 ? 1 : 0);
  return 0;
}

void runBay() {

  std::string failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures += what + "\n";
  };
  check(hallrun::run(bayFrame, bayMain) == 0, "status");
  check(g_bay.seenEnemy, "no enemy in the bay");
  check(g_bay.groupLoaded, "the type's group 0 was not loaded");
  check(!g_case->fetter || (g_bay.drawTime >= 0.0 && g_bay.drawTime - g_bay.nearTime <= kDrawWithin),
        "the Fetter drew or sucked at " + std::to_string(g_bay.drawTime) + " s");
  check(!g_case->fetter || (g_bay.handChecked && g_bay.handFault.empty()),
        "the Fetter's effects: " + (g_bay.handChecked ? g_bay.handFault : std::string("never seen")));
  check(g_bay.shadeShown == g_case->shade, g_case->shade ? "no shade effects" : "shade effects on a plain enemy");
  check(g_bay.targetTime >= 0.0 && g_bay.nearTime >= 0.0 && g_bay.targetTime - g_bay.nearTime <= g_case->targetWithin,
        "the enemy took the player as its target at " + std::to_string(g_bay.targetTime) + " s, in its range at " +
            std::to_string(g_bay.nearTime) + " s");
  check(g_bay.attacked, "the enemy did not attack");
  check(g_bay.lowestHealth < g_bay.fullHealth, "the player's health stayed at " + std::to_string(g_bay.lowestHealth));
  check(g_bay.enemyLowest < g_bay.enemyStart,
        "the player's hits did not reach the enemy (health " + std::to_string(g_bay.enemyLowest) + ")");
  // The lock comes by its control, not only with a landed hit (which locks
  // on too).
  check(g_bay.lockFrame >= 0 && (g_bay.enemyHitFrame < 0 || g_bay.lockFrame < g_bay.enemyHitFrame),
        "the player locked on at frame " + std::to_string(g_bay.lockFrame) + ", its first hit landed at frame " +
            std::to_string(g_bay.enemyHitFrame));
  check(g_bay.lockedStep <= kLockedStep,
        "locked on, the player moved " + std::to_string(g_bay.lockedStep) + " in a frame");
  check(g_bay.killTime >= 0.0 && g_bay.killTime - g_bay.fightTime <= kKillWithin,
        "the enemy's death was announced at " + std::to_string(g_bay.killTime) + " s, the fight began at " +
            std::to_string(g_bay.fightTime) + " s");
  // A shade keeps no corpse: it passes from dying to dead at once (the frame
  // may not see it dying) and from dead to the corpse removal.
  check(g_bay.dying || g_case->shade, "the enemy was never dying");
  check(g_bay.dead, "the enemy was never dead");
  check(g_bay.corpse != g_case->shade, g_case->shade ? "the shade was in the corpse list" : "the enemy was never in the corpse list");
  check(g_bay.culled, "the cull never took the corpse");
  check(g_bay.released, "the corpse was not released");
  check(g_bay.frames < kBayFrameLimit, "the encounter did not happen within the frames");
  for (const char* clip : {"idle", "walk", "attack1", "death1"})
    check(ENEMY_animRefCount((std::string(g_case->clips) + clip).c_str()) == 0,
          std::string("the type's ") + clip + " is referenced");
  failures += wholerun::endChecks(g_bay.poolDifferences);
  wholerun::endRun(failures);
}

// A bay by its name in test names and messages.
void PrintTo(const BayCase& c, std::ostream* os) { *os << c.what; }

// One child process per bay, so that ctest's shards spread the bays.
class HallBays : public WholeRun, public testing::WithParamInterface<BayCase> {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    g_bay = BayRun();
  }
};

TEST_P(HallBays, TheBaysEnemyFindsAndHurtsThePlayerAndDiesToItsHitsAndTheEndLeavesNothing) {
  g_case = &GetParam();
  EXPECT_EXIT(runBay(), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Hall, HallBays, testing::ValuesIn(kBays),
                         [](const testing::TestParamInfo<BayCase>& info) { return std::string(info.param.what); });

}  // namespace

}  // namespace EMBER_TEST_FILE
