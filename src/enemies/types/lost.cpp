#include "enemies/types/lost.h"

#include <strings.h>

#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/core/steps.h"
#include "enemies/types/typeinfo.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/loc/location.h"

namespace {

LostGroup g_group;

// The animations of the jump away, the hidden wait and the landing.
const int32_t kJumpAnim = 43, kHiddenAnim = 44, kLandAnim = 45;
const float kBlendFrames = 4.0f;
// Wave pacing (ms): one member every step, a wave that ends this long after
// its last step, and the wait before the next wave may start.
const uint32_t kStepMs = 100;
const uint32_t kHideLimitMs = 1000;
const uint32_t kLandLimitMs = 3000;
const uint32_t kWaitMs = 3000;
// More than this many enemies with a target last frame make a crowd.
const int32_t kCrowd = 2;
// A landing raises the player's streak to at least this.
const int32_t kLandStreak = 19;
const float kLandTurnRate = 45.0f;
// The segment type in which the pack never hides.
const char* const kNoHideSegment = "Challenge";

bool entering(const EnemyDataBlock* d) { return d->state != d->previousState; }

bool hiding(const EnemyDataBlock* d) { return d->state == LOST_hideState || d->state == LOST_hiddenState; }

bool inStateSlot(EntityRec* e, const EnemyDataBlock* d, int32_t slot) {
  const EnemyStateTable* t = ENEMY_stateTable(e);
  return t && t->states[slot] && d->state == t->states[slot];
}

// Whether the enemy may hide now: not in a challenge segment, with a
// target, and busy with none of its attack, hurt, victory, block or hide
// states.
bool canHide(EntityRec* e, EnemyDataBlock* d) {
  const LocationBlock* where = e->location ? e->location : BE_getCurrentLoc();
  if (where && strcasecmp(where->segmentType, kNoHideSegment) == 0) return false;
  if (!ENEMY_refGet(&d->target)) return false;
  static const int32_t kBusySlots[] = {ENEMY_STATE_ATTACK, ENEMY_STATE_HURT, ENEMY_STATE_VICTORY, ENEMY_STATE_BLOCK};
  for (int32_t slot : kBusySlots)
    if (inStateSlot(e, d, slot)) return false;
  return !hiding(d) && d->state != LOST_reappearState;
}

void step(uint32_t now) {
  g_group.start = now;
  g_group.stepGap = kStepMs;
}

}  // namespace

const EnemyAttackSequence LOST_ambushSequence = {1, 2, 0, 1.0f, 2, 0.0f, 2, 0.0f, 0, 0.0f, 0.0f};

LostGroup* LOST_group() { return &g_group; }

void LOST_clearGroup() { g_group = LostGroup(); }

void LOST_groupHook(LocationBlock* block, void*) {
  if (g_group.phase == LOST_PHASE_RESET || g_group.phase == LOST_PHASE_WAITING) return;
  if (block == g_group.location) LOST_clearGroup();
}

void LOST_removeHooks() {
  if (!MSG_find(BE_HOOK_REMOVE)) return;
  const intptr_t any = -1;
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(LOST_groupHook), any, any, any);
}

void LOST_brain(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (d->status & (ENEMY_ST_DEAD | ENEMY_ST_OFF)) return;
  if (d->requests & (ENEMY_RQ_HURT | ENEMY_RQ_DIE)) return;
  LostGroup& g = g_group;
  const bool wave = g.phase == LOST_PHASE_HIDING || g.phase == LOST_PHASE_REAPPEARING;
  if (wave && e->location != g.location) return;
  const uint32_t now = TIME_getGameMs();
  const uint32_t elapsed = now - g.start;
  switch (g.phase) {
    case LOST_PHASE_WAITING:
      if (elapsed < g.stepGap) {
        // A straggler of a wave cut short lands at once.
        if (hiding(d)) ENEMY_enterStateFn(e, LOST_reappearState);
      } else if ((d->relation & ENEMY_REL_LOCK) && g_enemy.counters.lastTargeting > kCrowd && canHide(e, d)) {
        ENEMY_enterStateFn(e, LOST_hideState);
        g.location = e->location;
        g.phase = LOST_PHASE_HIDING;
        step(now);
        g.phaseLimit = kHideLimitMs;
        g.hiddenCount = 0;
      }
      break;
    case LOST_PHASE_HIDING:
      if (elapsed >= g.phaseLimit) {
        g.phase = LOST_PHASE_REAPPEARING;
        step(now);
        g.phaseLimit = kLandLimitMs;
      } else if (elapsed >= g.stepGap && canHide(e, d)) {
        ENEMY_enterStateFn(e, LOST_hideState);
        step(now);
        g.hiddenCount++;
      }
      break;
    case LOST_PHASE_REAPPEARING:
      if (elapsed >= g.phaseLimit) {
        g.phase = LOST_PHASE_RESET;
      } else if (elapsed >= g.stepGap && hiding(d)) {
        ENEMY_enterStateFn(e, LOST_reappearState);
        step(now);
      }
      break;
    default:
      g.location = nullptr;
      g.hiddenCount = 0;
      g.phase = LOST_PHASE_WAITING;
      g.start = now;
      g.stepGap = kWaitMs;
      break;
  }
}

void LOST_hideState(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (entering(d)) {
    GameEntityExt* x = GAME_ext(e);
    d->activity &= ~ENEMY_ACT_GUARD;
    ENEMY_blendAnim(e, kJumpAnim, kBlendFrames);
    x->gameFlags = (x->gameFlags & ~ENEMY_GF_AWAKE) | ENEMY_GF_80;
    // Away from the fight it takes no hits.
    d->status |= ENEMY_ST_KILL_PENDING;
    d->level.lurkRange *= 0.5f;
  }
  if (ENEMY_animAboutToEnd(e)) ENEMY_enterStateFn(e, LOST_hiddenState);
}

void LOST_hiddenState(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (d && entering(d)) ENEMY_blendAnim(e, kHiddenAnim, kBlendFrames);
}

void LOST_reappearState(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (entering(d)) {
    GameEntityExt* x = GAME_ext(e);
    ENEMY_blendAnim(e, kLandAnim, kBlendFrames);
    x->gameFlags = (x->gameFlags & ~ENEMY_GF_80) | ENEMY_GF_AWAKE | ENEMY_GF_40000;
    d->status &= ~ENEMY_ST_KILL_PENDING;
    d->level.lurkRange *= 2.0f;
  }
  g_enemySteps.turnToTarget(e, kLandTurnRate);
  if (!ENEMY_animAboutToEnd(e)) return;
  const uint32_t now = TIME_getGameMs();
  d->tauntTime = now + static_cast<uint32_t>((0.1f + 0.1f * RAND_unit()) * 30000.0f);
  EnemyCounters& c = g_enemy.counters;
  if (c.streak < kLandStreak) c.streak = kLandStreak;
  d->attackCommitted = 1;
  d->chosen = &LOST_ambushSequence;
  d->attackPatience = 999;
  d->requests &= ~(ENEMY_RQ_ATTACK | ENEMY_RQ_BLOCK);
  d->attackDelay = 0.0f;
  g_enemySteps.chooseAttack(e);
  ENEMY_enterState(e, ENEMY_STATE_IDLE);
}
