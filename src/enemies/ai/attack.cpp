/*
 * Decides when an enemy starts an attack and with which sequence. ENEMY_chooseAttack counts the
 * delay down, lets ENEMY_chooseSequence draw near its end, then tests the reach of the drawn
 * sequence's first attack. A start raises the attack request, sets the next delay and marks the
 * attack committed, which holds the drawn sequence until that delay has run out. All of this state
 * lives in the enemy's data block between steps.
 */
#include "enemies/ai/attack.h"

#include "enemies/ai/reach.h"
#include "enemies/core/enemy.h"
#include "enemies/core/steps.h"
#include "shell/core/rand.h"
#include "world/clock/gameclock.h"

namespace {

// A waiting enemy this far from its target or farther does not choose.
const float kWaitingReach = 2.65f;
// From this streak on an attack follows the last without a delay.
const int32_t kHighStreak = 4;
// The relation class of an enemy whose attack has no place to land.
const int32_t kNoPlaceClass = 3;
const uint32_t kLockMoves = ENEMY_RQ_MOVE_IN | ENEMY_RQ_MOVE_OUT | ENEMY_RQ_MOVE_LEFT | ENEMY_RQ_MOVE_RIGHT;

// Scales a 32-bit draw by 2^-32. Rounding to float can turn the largest draws into exactly 1.0.
float uniform() { return static_cast<float>(RAND_next() * (1.0 / 4294967296.0)); }

}  // namespace

void ENEMY_chooseSequence(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  d->chosen = nullptr;
  if (!d->sequences) return;
  // Rows are matched by exact level, one above the effective level, or two for a champion value of
  // 1: level 3 looks for 4, or for 5.
  const int32_t wanted = ENEMY_effectiveLevel(e) + (d->champion == 1 ? 2 : 1);
  const float l = d->targetDistance;
  const EnemyAttackSequence* candidates[ENEMY_MAX_CANDIDATES];
  int32_t count = 0;
  float sum = 0.0f;
  for (int32_t i = 0; i < d->sequenceCount; ++i) {
    const EnemyAttackSequence& s = d->sequences[i];
    if (s.level != wanted) continue;
    // A sequence may name any definition: one outside the rows is no
    // candidate.
    const EnemyAttackDef* def = ENEMY_attackDef(e, s.attack1);
    // Doubling the distance halves the near limit: a range of 4 to 10 accepts distances from 2 to
    // 10.
    if (!def || !(2.0f * l >= def->rangeMin && l <= def->rangeMax)) continue;
    // When the table is full, later sequences are ignored, so the order of the rows matters.
    if (count == ENEMY_MAX_CANDIDATES) break;
    candidates[count++] = &s;
    sum += s.probability;
  }
  if (count == 0) return;
  // Weighted draw: with probabilities 1 and 3 the sum is 4; a draw of 0.5 gives r = 2, the running
  // sum passes 1 and stops at 4, the second candidate.
  const float r = uniform() * sum;
  float running = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    running += candidates[i]->probability;
    if (running >= r) {
      d->chosen = candidates[i];
      return;
    }
  }
}

void ENEMY_chooseAttack(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !ENEMY_refGet(&d->target)) return;
  if ((d->requests & (ENEMY_RQ_ATTACK | ENEMY_RQ_BLOCK)) || (d->activity & ENEMY_ACT_GUARD)) return;
  GameEntityExt* x = GAME_ext(e);
  // Returns before the countdown, so the delay of a distant waiting enemy stands still.
  if ((x->gameFlags & ENEMY_GF_NOT_ATTACKER) && d->targetDistance >= kWaitingReach) return;
  d->attackDelay -= g_clockTiming.step30;
  if (d->attackDelay < 0.0f) d->attackDelay = 0.0f;
  // Until an attack is committed, the sequence is drawn anew on each step in this window, so it
  // fits the current distance.
  if (d->attackDelay <= d->level.minAttackDelay && !d->attackCommitted) ENEMY_chooseSequence(e);
  if (d->attackDelay != 0.0f || !d->chosen) return;
  d->attackCommitted = 0;
  const EnemyAttackDef* def = ENEMY_attackDef(e, d->chosen->attack1);
  if (!def) return;
  const uint32_t bits = g_enemySteps.testAttack(e, def);
  if (bits & (ENEMY_REACH_NOW | ENEMY_REACH_PREDICTED | ENEMY_REACH_TOO_CLOSE)) {
    ++d->attackPatience;
    const EnemyCounters& c = g_enemy.counters;
    // The wait grows with the number of enemies on the target: 3 targeting with a patience of 10
    // means the 30th step in reach is the first that may attack.
    if (d->attackPatience < c.lastTargeting * g_enemy.patience) return;
    // At level 4 up to 2 others may be attacking. The patience count is kept on this return, so
    // the enemy can start as soon as the number drops.
    if (c.lastAttacking > ENEMY_effectiveLevel(e) / 2) return;
    d->attackPatience = 0;
    d->requests = (d->requests & ~(ENEMY_RQ_HUNT | kLockMoves)) | ENEMY_RQ_LOCK;
    const EnemyLevelRow& row = d->level;
    // A random point between the row's limits: 20 to 60 with a draw of 0.5 gives 40.
    d->attackDelay =
        c.streak >= kHighStreak ? 0.0f : row.minAttackDelay + uniform() * (row.maxAttackDelay - row.minAttackDelay);
    d->attackCommitted = 1;
    d->requests |= ENEMY_RQ_ATTACK;
    const bool low = x->maxHealth > 0.0f && x->health / x->maxHealth < row.lowHealth;
    if (low) ENEMY_chooseAttackWeight(e, 1);
    ENEMY_setAttackRange(e, low ? 1 : 2);
  } else if (!(bits & (ENEMY_REACH_TOO_FAR | ENEMY_REACH_OUTSIDE_ARC))) {
    // Of the results of ENEMY_testAttack only ENEMY_REACH_NONE gets here; too far or outside the
    // arc leaves the requests as they are.
    d->relationClass = kNoPlaceClass;
    d->requests = (d->requests & ~(kLockMoves | ENEMY_RQ_ATTACK)) | ENEMY_RQ_LOCK;
  }
}
