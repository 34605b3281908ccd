// The enemy state machine's base table, its default states and the
// animation operations they use.
#include "enemies/core/states.h"

#include <cmath>
#include <cstring>

#include "enemies/core/damage.h"
#include "enemies/core/steps.h"
#include "game/anim/animtable.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/player/statehelp.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"

namespace {

// The table slot of each type event 0..12 among the twelve hook words
// (event 2 has the death hook instead).
const int32_t kEventHookIndex[ENEMY_EVENT_COUNT] = {8, 6, -1, 1, 3, 5, 2, 4, 7, 0, 9, 10, 11};
// Block: the target stays blocked within this distance, inside the cone
// of cos(pi / 4), while hit at most 1000 ms ago.
const float kBlockDistance = 3.0f;
// An angle whose cosine is exactly this value already counts as outside the cone.
const float kBlockCone = 0.70710678f;
const uint32_t kBlockHitMs = 1000;
// After a block ends, a hit no older than this sets recentHits to 2 instead of 0.
const uint32_t kBlockRecentMs = 2000;
// Player states during which a block holds without a recent hit.
const int32_t kPlayerAttackFirst = 23, kPlayerAttackLast = 36;
// The streak from which a blocking enemy keeps turning to its target.
const int32_t kHighStreak = 4;
// Lengths at or below this are treated as zero before a division, and so are the attack values of
// hit volumes.
const float kEpsilon = 1.1920929e-7f;

// Null without a model, so the animation operations below can be called on an entity that has none
// and do nothing.
Animator* animatorOf(EntityRec* e) {
  HX_MODEL* model = GAME_ext(e)->model;
  return model ? model->animator : nullptr;
}

AnimTable* tableOf(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  return d ? d->animTable : nullptr;
}

// True while the state still differs from the previous one. The states do their one-time work
// under this test and their waiting or turning outside it.
bool entering(const EnemyDataBlock* d) { return d->state != d->previousState; }

void lowerGuard(EnemyDataBlock* d) { d->activity &= ~ENEMY_ACT_GUARD; }
void raiseGuard(EnemyDataBlock* d) { d->activity |= ENEMY_ACT_GUARD; }

float frames() { return g_clockTiming.step30; }

// Multiplies the current node's speed (none: nothing).
void scaleRootSpeed(EntityRec* e, float factor) {
  // The factor applies to the speed the node has now, so this belongs after the new animation has
  // been started, and a second call multiplies again.
  if (AnimNode* n = ENEMY_rootNode(e)) ANM_nodeSetSpeed(n, n->speed * factor);
}

}  // namespace

// ---------------------------------------------------------------------------
// Table

void ENEMY_setChooser(EnemyStateTable* table, int32_t slot, EnemyChooserFn chooser) {
  // Choosers share the array with the state functions but return a number, so they are stored
  // under a cast type. Only these two slots may hold one, and they must be called through
  // ENEMY_callChooser, which casts back to the real type first.
  if (table && (slot == ENEMY_STATE_DEATH_CHOOSER || slot == ENEMY_STATE_HURT_CHOOSER))
    table->states[slot] = reinterpret_cast<EnemyStateFn>(reinterpret_cast<void (*)()>(chooser));
}

// Gives 0 when there is no enemy data, the slot is not a chooser slot or the slot is empty.
int32_t ENEMY_callChooser(EntityRec* e, int32_t slot) {
  const EnemyStateTable* t = ENEMY_stateTable(e);
  if (!t || (slot != ENEMY_STATE_DEATH_CHOOSER && slot != ENEMY_STATE_HURT_CHOOSER) || !t->states[slot]) return 0;
  return reinterpret_cast<EnemyChooserFn>(reinterpret_cast<void (*)()>(t->states[slot]))(e);
}

// An enemy without a table of its own uses the common base table; null means that the entity has
// no enemy data.
const EnemyStateTable* ENEMY_stateTable(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return nullptr;
  return d->stateTable ? d->stateTable : &g_enemy.baseTable;
}

// The animation words form one run from death to held, so the offset from the first one indexes
// the array. Callers read 0 as having no such animation, as the taunt and block states do.
int32_t ENEMY_animWord(EntityRec* e, int32_t word) {
  const EnemyStateTable* t = ENEMY_stateTable(e);
  if (!t || word < ENEMY_ANIM_DEATH || word > ENEMY_ANIM_HELD) return 0;
  return t->anims[word - ENEMY_ANIM_DEATH];
}

// With no table of its own, the enemy writes to the base table, and the change reaches all other
// enemies that use it.
void ENEMY_setAnimWord(EntityRec* e, int32_t word, int32_t id) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || word < ENEMY_ANIM_DEATH || word > ENEMY_ANIM_HELD) return;
  // The type's table is shared: the word is also the last value any enemy
  // of the type chose.
  EnemyStateTable* t = d->stateTable ? d->stateTable : &g_enemy.baseTable;
  t->anims[word - ENEMY_ANIM_DEATH] = id;
}

// A copy by value: the base table must be complete beforehand, and changes made to it later do not
// reach the copy.
void ENEMY_copyStateTable(EnemyStateTable* destination) {
  if (destination) *destination = g_enemy.baseTable;
}

void ENEMY_typeEvent(EntityRec* e, int32_t event) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || event < 0 || event >= ENEMY_EVENT_COUNT) return;
  const EnemyStateTable* t = ENEMY_stateTable(e);
  // Death is handled apart because its entry in the index table is -1 and must not reach the
  // events array. The common effects run before the type's own hook.
  if (event == ENEMY_EVENT_DEATH) {
    g_enemySteps.deathEffects(e);
    if (t->deathHook) t->deathHook(e);
    return;
  }
  // These two types get a spawn effect in addition to their hook, which still runs below.
  if (event == ENEMY_EVENT_SPAWN && (d->type == ENEMY_TYPE_FETTER || d->type == ENEMY_TYPE_GIMP))
    g_enemySteps.spawnEffect(e);
  if (EnemyStateFn hook = t->events[kEventHookIndex[event]]) hook(e);
}

// ---------------------------------------------------------------------------
// Choosers

namespace {

// Picks evenly among the taunt rows with the key, in two passes: the first counts the matches, the
// second walks to the chosen one. With keys 0, 1, 0, 0 and key 0 there are three matches; a random
// 7 gives 7 % 3 = 1, the second match, which is row 2. Without a match the animation word is used.
int32_t chooseTauntRow(EntityRec* e, int32_t key, int32_t fallbackWord) {
  EnemyDataBlock* d = ENEMY_data(e);
  const EnemyTypeTuning* t = d ? d->tuning : nullptr;
  int32_t matches = 0, first = -1;
  if (t && t->taunts)
    for (int32_t i = 0; i < t->tauntCount; ++i)
      if (t->taunts[i].key == key) {
        if (first < 0) first = i;
        ++matches;
      }
  if (matches == 0) return ENEMY_animWord(e, fallbackWord);
  if (matches == 1) return t->taunts[first].anim;
  int32_t pick = static_cast<int32_t>(RAND_next() % static_cast<uint32_t>(matches));
  // The countdown sits behind the key test, so rows with other keys do not use up the pick.
  for (int32_t i = first; i < t->tauntCount; ++i)
    if (t->taunts[i].key == key && pick-- == 0) return t->taunts[i].anim;
  return t->taunts[first].anim;
}

}  // namespace

// Taunts and victory poses share one table and are told apart by key, 0 for a taunt and 1 for a
// victory.
int32_t ENEMY_chooseTaunt(EntityRec* e) { return chooseTauntRow(e, 0, ENEMY_ANIM_TAUNT); }
int32_t ENEMY_chooseVictory(EntityRec* e) { return chooseTauntRow(e, 1, ENEMY_ANIM_VICTORY); }

// ---------------------------------------------------------------------------
// Animation operations

AnimNode* ENEMY_rootNode(EntityRec* e) {
  Animator* a = animatorOf(e);
  return a ? a->root : nullptr;
}

// Looks one step ahead: at time 0.95 of length 1.0, with speed 1 and a step of 0.1, the next step
// reaches 1.05 and the answer is 1. A missing node, header or length also counts as ended, so a
// state waiting for the end cannot hang.
int ENEMY_animAboutToEnd(EntityRec* e) {
  AnimNode* n = ENEMY_rootNode(e);
  if (!n || !n->header || !(n->header->length > 0.0f)) return 1;
  return n->time + n->speed * g_clockTiming.step >= n->header->length ? 1 : 0;
}

// Cuts straight to the animation, dropping running blends. Sounds are bound only when the table
// could play the id.
void ENEMY_playAnim(EntityRec* e, int32_t id) {
  AnimTable* table = tableOf(e);
  if (!table || !animatorOf(e)) return;
  ANIMTAB_clearBlends(e);
  if (ANIMTAB_play(table, id, e)) g_enemySteps.bindAnimSounds(e, id);
}

void ENEMY_setAnim(EntityRec* e, int32_t id) {
  AnimTable* table = tableOf(e);
  if (table && animatorOf(e)) ANIMTAB_load(table, id, e);
}

int ENEMY_blendDoneCallback(AnimNode* node, void* enemy) { return ANIMTAB_blendDone(node, enemy); }

void ENEMY_blendAnim(EntityRec* e, int32_t id, float over) {
  EnemyDataBlock* d = ENEMY_data(e);
  Animator* a = animatorOf(e);
  AnimTable* table = tableOf(e);
  if (!d || !a || !table) return;
  // A one-time mark, set when a skeleton type ends a taunt: the next blend is replaced by a direct
  // cut.
  if (d->skeletonBlend) {
    d->skeletonBlend = 0;
    ENEMY_playAnim(e, id);
    return;
  }
  // With nothing to blend from, the animation is simply loaded.
  if (!a->root) {
    ENEMY_setAnim(e, id);
    return;
  }
  // Made before the old chain is paused, so if no node can be made the current animation keeps
  // running.
  AnimNode* node = ANIMTAB_makeNode(table, id);
  if (!node) return;
  // The old chain stands still behind the new node until the ramp drops it.
  ANM_chainPause(a->root);
  // The new node becomes the root and the old chain hangs behind it; states that test root->next
  // rely on this order to see that a blend is still running.
  ANM_pushNode(a, node);
  ECOLL_buildVolumes(e, node);
  // The new node's weight rises from 0 to 1 across the given span.
  PLAYER_setRamp(node, ANM_OP_SLERP, 0.0f, 1.0f, over, ENEMY_blendDoneCallback, e);
  g_enemySteps.bindAnimSounds(e, id);
}

// ---------------------------------------------------------------------------
// Pickups

void ENEMY_dropPickup(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  // Both the dying and the dead state call this. Clearing carriesPickup below makes the second
  // call do nothing, so the pickup drops once.
  if (!d || !d->carriesPickup) return;
  EntityRec* killer = ENEMY_refGet(&d->killer);
  g_gameHooks.level._pupAddFrameSyncObj(d->pickupType, d->pickupItem, killer, e);
  VEC3 at = {0.0f, 0.0f, 0.0f};
  if (HX_MODEL* model = GAME_ext(e)->model) {
    HX_MTXLINK* head = MODEL_findLink(model, "Head");
    // The effect starts at the head, or at the root link for models without one. Row 3 of the
    // world matrix holds the position.
    const MTX& m = head ? head->world : MODEL_getRootLink(model)->world;
    at = {m.m[3][0], m.m[3][1], m.m[3][2]};
  }
  g_gameHooks.level.PUP_playFx(&at, d->pickupType, d->pickupItem);
  d->carriesPickup = 0;
  ENEMY_refSet(&d->killer, nullptr);
}

// ---------------------------------------------------------------------------
// Default states

namespace {

void goTo(EntityRec* e, int32_t slot) { ENEMY_enterState(e, slot); }

// Wipes all requests, so a caller that needs one afterwards, such as the die request, has to set
// it after this call.
void clearAi(EnemyDataBlock* d) {
  d->requests = 0;
  d->wantedDirection = {0.0f, 0.0f, 0.0f};
  d->moveSpeed = 0.0f;
  d->turnRate = 0.0f;
}

// Turning goes on even without a walk node to fade.
void crossFadeWalk(EntityRec* e, AnimNode* walk) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (walk) ANIMTAB_crossFade(walk, d->moveSpeed, 30.0f, 60.0f);
  g_enemySteps.turn(e);
}

}  // namespace

void ENEMY_stateIdle(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  const bool entry = entering(d);
  lowerGuard(d);
  // The flag is consumed here, so one victory is celebrated once.
  if (x->gameFlags & ENEMY_GF_VICTORY) {
    x->gameFlags &= ~ENEMY_GF_VICTORY;
    goTo(e, ENEMY_STATE_VICTORY);
  }
  // The order sets the priority: a lock outranks a hunt, a hunt outranks a block and a block
  // outranks an attack.
  if (d->requests & ENEMY_RQ_LOCK) {
    goTo(e, ENEMY_STATE_LOCKED);
  } else if (d->requests & ENEMY_RQ_HUNT) {
    goTo(e, ENEMY_STATE_START_MOVE);
  } else if (d->requests & ENEMY_RQ_BLOCK) {
    goTo(e, ENEMY_STATE_BLOCK);
  } else if (d->requests & ENEMY_RQ_ATTACK) {
    goTo(e, ENEMY_STATE_ATTACK);
  } else if (entry) {
    // Started on entry only; repeating it each step would keep restarting the blend.
    ENEMY_blendAnim(e, ENEMY_animWord(e, ENEMY_ANIM_IDLE), 10.0f);
    ENEMY_typeEvent(e, ENEMY_EVENT_IDLE);
  }
}

namespace {

// Start moving from the idle stance (slot 5) or the lock stance (slot 6).
void startMoving(EntityRec* e, int32_t stanceWord) {
  // Moves from a stance into the walk. The walk is started as the root, then the stance is laid
  // over it and faded out, the reverse of ENEMY_blendAnim. While both nodes exist the walk is
  // root->next and is kept in step with the move speed; once the stance is gone, or could not be
  // made, path movement takes over.
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  lowerGuard(d);
  Animator* a = animatorOf(e);
  if (entering(d)) {
    ENEMY_playAnim(e, ENEMY_animWord(e, ENEMY_ANIM_WALK));
    AnimNode* stance = a && a->root ? ANIMTAB_makeNode(d->animTable, ENEMY_animWord(e, stanceWord)) : nullptr;
    if (stance) {
      ANM_pushNode(a, stance);
      // Weight runs from 1 down to 0, and the walk underneath is not paused, so it is already in
      // motion when it shows.
      PLAYER_setRamp(stance, ANM_OP_SLERP, 1.0f, 0.0f, 5.0f, ANIMTAB_handOverDone, a);
    }
  }
  AnimNode* root = a ? a->root : nullptr;
  if (root && root->next) {
    crossFadeWalk(e, root->next);
  } else {
    goTo(e, ENEMY_STATE_PATH_MOVE);
  }
}

void stateStartMoving(EntityRec* e) { startMoving(e, ENEMY_ANIM_IDLE); }
void stateStartMovingLocked(EntityRec* e) { startMoving(e, ENEMY_ANIM_LOCK_IDLE); }

void statePathMove(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  lowerGuard(d);
  // The lock is tested before the hunt, so an enemy with both requests moves in on its target
  // instead of following the route.
  if (d->requests & ENEMY_RQ_LOCK) {
    goTo(e, ENEMY_STATE_LOCK_IN);
    return;
  }
  if (!(d->requests & ENEMY_RQ_HUNT)) {
    goTo(e, ENEMY_STATE_IDLE);
    return;
  }
  // The route direction is worked out before the walk step below, which ends by turning the enemy.
  g_enemySteps.routeDirection(e);
  if (entering(d)) ENEMY_blendAnim(e, ENEMY_animWord(e, ENEMY_ANIM_WALK), 10.0f);
  crossFadeWalk(e, ENEMY_rootNode(e));
}

// Blends to the idle stance and passes to the idle state once the chain is down to a single node.
void stateSettle(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (entering(d)) ENEMY_blendAnim(e, ENEMY_animWord(e, ENEMY_ANIM_IDLE), 5.0f);
  AnimNode* root = ENEMY_rootNode(e);
  if (root && root->next)
    ANIMTAB_crossFade(root, d->moveSpeed, 30.0f, 60.0f);
  else
    goTo(e, ENEMY_STATE_IDLE);
}

}  // namespace

void ENEMY_stateLocked(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  const bool entry = entering(d);
  lowerGuard(d);
  const uint32_t r = d->requests;
  // Losing the lock comes before everything else, even a pending victory, which stays flagged for
  // a later state.
  if (!(r & ENEMY_RQ_LOCK)) {
    goTo(e, (r & ENEMY_RQ_HUNT) ? int32_t{ENEMY_STATE_START_MOVE_LOCKED} : int32_t{ENEMY_STATE_IDLE});
    return;
  }
  // The order is the priority: victory, block, attack, the four moves, then the taunt. Turning
  // happens on later steps when nothing is requested.
  if (x->gameFlags & ENEMY_GF_VICTORY) {
    x->gameFlags &= ~ENEMY_GF_VICTORY;
    goTo(e, ENEMY_STATE_VICTORY);
  } else if (r & ENEMY_RQ_BLOCK) {
    goTo(e, ENEMY_STATE_BLOCK);
  } else if (r & ENEMY_RQ_ATTACK) {
    goTo(e, ENEMY_STATE_ATTACK);
  } else if (r & ENEMY_RQ_MOVE_IN) {
    goTo(e, ENEMY_STATE_LOCK_IN);
  } else if (r & ENEMY_RQ_MOVE_OUT) {
    goTo(e, ENEMY_STATE_LOCK_OUT);
  } else if (r & ENEMY_RQ_MOVE_LEFT) {
    goTo(e, ENEMY_STATE_LOCK_LEFT);
  } else if (r & ENEMY_RQ_MOVE_RIGHT) {
    goTo(e, ENEMY_STATE_LOCK_RIGHT);
  } else if (r & ENEMY_RQ_TAUNT) {
    goTo(e, ENEMY_STATE_TAUNT);
  } else if (entry) {
    ENEMY_blendAnim(e, ENEMY_animWord(e, ENEMY_ANIM_LOCK_IDLE), 10.0f);
  } else {
    g_enemySteps.turn(e);
  }
}

namespace {

// A lock move: held while its request and the lock are both set.
template <uint32_t kRequest, int32_t kWord>
void stateLockMove(EntityRec* e) {
  // The request bit and the animation word are template parameters, so each of the four directions
  // becomes a plain function that fits the state table.
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  lowerGuard(d);
  if (!(d->requests & kRequest) || !(d->requests & ENEMY_RQ_LOCK)) {
    goTo(e, ENEMY_STATE_LOCKED);
    return;
  }
  if (!entering(d)) {
    g_enemySteps.turn(e);
    return;
  }
  const int32_t id = ENEMY_animWord(e, kWord);
  ENEMY_blendAnim(e, id, 4.0f);
  const AnimTableEntry* entry = d->animTable ? ANIMTAB_find(d->animTable, id) : nullptr;
  AnimNode* n = ENEMY_rootNode(e);
  // The blend may have left the old node in place, so the id is checked before its speed is set. A
  // lock speed of 1.5 with a table rate of 0.8 gives 1.2.
  if (n && entry && n->id == id) ANM_nodeSetSpeed(n, d->level.lockSpeed * entry->rate);
}

void stateTaunt(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  lowerGuard(d);
  if (entering(d)) {
    if (!ENEMY_animWord(e, ENEMY_ANIM_TAUNT)) {
      // The request must be dropped before going back, or the locked state would send the enemy
      // straight here again.
      d->requests &= ~ENEMY_RQ_TAUNT;
      goTo(e, ENEMY_STATE_LOCKED);
      return;
    }
    ENEMY_blendAnim(e, ENEMY_chooseTaunt(e), 10.0f);
  }
  if (ENEMY_animAboutToEnd(e)) {
    d->requests &= ~ENEMY_RQ_TAUNT;
    // Makes the next ENEMY_blendAnim cut directly to its animation.
    if (ENEMY_isSkeletonType(d->type)) d->skeletonBlend = 1;
    goTo(e, ENEMY_STATE_LOCKED);
  }
}

void stateVictory(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  lowerGuard(d);
  if (entering(d)) {
    const int32_t id = ENEMY_chooseVictory(e);
    // Attack, lock and block requests are dropped so that the enemy does not resume the fight
    // after celebrating; at the end its target is forgotten too.
    d->requests &= ~(ENEMY_RQ_ATTACK | ENEMY_RQ_LOCK | ENEMY_RQ_BLOCK);
    ENEMY_blendAnim(e, id, 10.0f);
    ENEMY_typeEvent(e, ENEMY_EVENT_VICTORY);
  }
  if (ENEMY_animAboutToEnd(e)) {
    ENEMY_refSet(&d->target, nullptr);
    goTo(e, ENEMY_STATE_IDLE);
  }
}

void stateLimbo(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  // ENEMY_setMoribund clears this bit again, and ENEMY_bomb spares enemies that have it.
  if (d && entering(d)) d->status |= ENEMY_ST_LIMBO;
}

void stateHeld(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (entering(d)) {
    x->pushSpeed = 0.0f;
    x->gameFlags &= ~ENEMY_GF_HURT;
    d->status |= ENEMY_ST_HELD;
    ENEMY_playAnim(e, ENEMY_animWord(e, ENEMY_ANIM_HELD));
  }
  // Runs on every step of the hold, the first one included, for as long as the pulled bit is set.
  if (d->status & ENEMY_ST_PULLED) g_enemySteps.pullStep(e);
}

// The target's position and the enemy's facing (the model's -y row), 0
// without models.
bool blockHolds(EntityRec* e, EnemyDataBlock* d) {
  EntityRec* target = ENEMY_refGet(&d->target);
  VEC3 me, at;
  if (!target || !ENEMY_position(e, &me) || !ENEMY_position(target, &at)) return false;
  // Height is left out, so distance and facing are judged on the ground plane.
  const VEC3 to = {at.x - me.x, at.y - me.y, 0.0f};
  const float distance = std::sqrt(to.x * to.x + to.y * to.y);
  if (!(distance < kBlockDistance)) return false;
  // Standing on the same spot gives no direction to compare, so the cone test is skipped.
  if (distance > kEpsilon) {
    const MTX& m = MODEL_getRootLink(GAME_ext(e)->model)->local;
    const float fx = -m.m[1][0], fy = -m.m[1][1];
    const float fl = std::sqrt(fx * fx + fy * fy);
    // The dot product over both lengths is the cosine of the angle. Facing (0, 1) with the target
    // at (1, 2) gives 2 / 2.236 = 0.89 and holds; at (2, 1) it gives 0.45 and fails.
    if (!(fl > kEpsilon) || (fx * to.x + fy * to.y) / (fl * distance) <= kBlockCone) return false;
  }
  // The unsigned difference stays correct when the millisecond counter wraps round.
  const uint32_t since = TIME_getGameMs() - d->lastHitTime;
  const int32_t playerState = GAME_ext(target)->state;
  return since <= kBlockHitMs || (playerState >= kPlayerAttackFirst && playerState <= kPlayerAttackLast);
}

}  // namespace

// Keeps the guard up while blockHolds agrees, then picks the next attack and returns to the lock
// stance. The block request is cleared on entry, so a type without a block animation is not sent
// back here by the locked state.
void ENEMY_stateBlock(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  if (entering(d)) {
    d->requests &= ~(ENEMY_RQ_ATTACK | ENEMY_RQ_BLOCK);
    if (!ENEMY_animWord(e, ENEMY_ANIM_BLOCK)) {
      lowerGuard(d);
      goTo(e, ENEMY_STATE_LOCKED);
      return;
    }
    ENEMY_blendAnim(e, ENEMY_animWord(e, ENEMY_ANIM_BLOCK), 10.0f);
    ENEMY_typeEvent(e, ENEMY_EVENT_BLOCK);
    // The turn argument grows with the effective level: 2 gives 20, and 0 gives no turn. At a high
    // streak the call is repeated on each step, so the target cannot simply walk round the guard.
    g_enemySteps.turnToTarget(e, static_cast<float>(ENEMY_effectiveLevel(e)) * 10.0f);
  }
  raiseGuard(d);
  if (g_enemy.counters.streak >= kHighStreak)
    g_enemySteps.turnToTarget(e, static_cast<float>(ENEMY_effectiveLevel(e)) * 10.0f);
  if (blockHolds(e, d)) return;
  d->requests &= ~ENEMY_RQ_BLOCK;
  lowerGuard(d);
  d->recentHits = TIME_getGameMs() - d->lastHitTime <= kBlockRecentMs ? 2 : 0;
  // The old sequence and commitment are dropped before a new attack is chosen.
  d->chosen = nullptr;
  d->attackCommitted = 0;
  d->attackPatience = 999;
  d->requests &= ~ENEMY_RQ_ATTACK;
  g_enemySteps.chooseAttack(e);
  if (d->chosen && d->chosen->count == 1) {
    const EnemyAttackDef* first = ENEMY_attackDef(e, d->chosen->attack1);
    // A single attack of kind 2 is itself a block, which ENEMY_stateAttack would turn back into
    // this state, so its request is removed.
    if (first && first->kind == 2) d->requests &= ~ENEMY_RQ_ATTACK;
  }
  goTo(e, ENEMY_STATE_LOCKED);
}

void ENEMY_stateHurt(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  // Read once at the top so that the animation speed and the push of this step agree.
  const bool killingMove = (d->requests & ENEMY_RQ_KILLING_MOVE) != 0;
  if (entering(d)) {
    d->requests &= ~(ENEMY_RQ_HURT | ENEMY_RQ_TAUNT);
    const int32_t id = ENEMY_callChooser(e, ENEMY_STATE_HURT_CHOOSER);
    // The chosen id is recorded as the hurt word before it is played.
    ENEMY_setAnimWord(e, ENEMY_ANIM_HURT, id);
    ENEMY_playAnim(e, id);
    // Slowed toward the killing move.
    if (killingMove) scaleRootSpeed(e, IV_globals.enemyAnimSpeed);
    x->gameFlags |= ENEMY_GF_HURT;
    d->status &= ~(ENEMY_ST_SPAWNING | ENEMY_ST_SPAWN_TAUNT);
  }
  // The push fades with the animation; an animation of length 0 (one
  // pose) has ended and pushes no more.
  float push = 0.0f;
  AnimNode* n = ENEMY_rootNode(e);
  if (n && n->header && n->header->length > 0.0f) {
    // The push falls with the square of the time left: halfway through, 0.5 * 0.5 leaves a quarter
    // of the knockback speed, and at the end nothing.
    const float rest = 1.0f - n->time / n->header->length;
    push = rest * rest * d->knockBackSpeed;
  }
  if (killingMove) push *= IV_globals.enemyAnimSpeed;
  x->pushSpeed = push;
  if (!ENEMY_animAboutToEnd(e)) return;
  x->gameFlags &= ~ENEMY_GF_HURT;
  x->hurtMultiplier = d->baseHurtMultiplier;
  d->requests &= ~(ENEMY_RQ_HURT | ENEMY_RQ_ATTACK);
  // A hurt that belongs to a killing move ends in death instead of a return to the fight.
  if (d->requests & ENEMY_RQ_KILLING_MOVE) {
    d->requests &= ~ENEMY_RQ_KILLING_MOVE;
    goTo(e, ENEMY_STATE_DYING);
    return;
  }
  d->attackPatience = 999;
  // The next attack is chosen here, before the stance, because the requests tested below may be
  // changed by the choice.
  g_enemySteps.chooseAttack(e);
  goTo(e, (d->requests & ENEMY_RQ_LOCK) ? ENEMY_STATE_LOCKED : ENEMY_STATE_IDLE);
}

namespace {

// Special variants go to removal without waiting for the death animation or joining the corpse
// list. A champion of the normal variant still leaves a corpse.
bool leavesNoCorpseWait(const EnemyDataBlock* d) { return d->variant != ENEMY_VARIANT_NORMAL; }

void gibs(EntityRec* e, EnemyDataBlock* d) {
  if (d->tuning && d->tuning->gibs) g_gameHooks.level.GAMENT_gibQueue(d->tuning->gibs, d->tuning->gibCount, e);
}

}  // namespace

void ENEMY_stateDying(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (!entering(d)) {
    // An inactive enemy or one already switched off waits here and does not reach the dead state.
    if (!(d->activity & ENEMY_ACT_ACTIVE) || (d->status & ENEMY_ST_OFF)) return;
    if (leavesNoCorpseWait(d) || ENEMY_animAboutToEnd(e)) goTo(e, ENEMY_STATE_DEAD);
    return;
  }
  // The chooser runs first, while the target, flags and requests still describe the moment of
  // death.
  const int32_t id = ENEMY_callChooser(e, ENEMY_STATE_DEATH_CHOOSER);
  ENEMY_setAnimWord(e, ENEMY_ANIM_DEATH, id);
  ENEMY_refSet(&d->target, nullptr);
  x->gameFlags &= ~(uint32_t{ENEMY_GF_AWAKE} | ENEMY_GF_4 | ENEMY_GF_8);
  x->gameFlags |= uint32_t{ENEMY_GF_1} | GAMEFLAG_DEAD;
  clearAi(d);
  // Set after clearAi, which has just wiped the requests.
  d->requests |= ENEMY_RQ_DIE;
  d->status &= ~ENEMY_ST_OFF;
  d->status |= ENEMY_ST_DEAD;
  x->gameFlags |= ENEMY_GF_80;
  ENEMY_playAnim(e, id);
  MSG_send(ENEMY_TIMETODIE, e);
  ENEMY_typeEvent(e, ENEMY_EVENT_DEATH);
  ENEMY_dropPickup(e);
  // Magic kind 3 skips the death animation's run and goes to the dead state at once; only the
  // normal variant is broken into gibs.
  if (d->attackerMagicKind == 3) {
    if (d->variant == ENEMY_VARIANT_NORMAL) gibs(e, d);
    goTo(e, ENEMY_STATE_DEAD);
  }
}

void ENEMY_stateDead(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d || !entering(d)) return;
  GameEntityExt* x = GAME_ext(e);
  // The dying state has done this already, but ENEMY_kill without animation comes here directly,
  // so it is repeated.
  ENEMY_refSet(&d->target, nullptr);
  x->gameFlags &= ~(uint32_t{ENEMY_GF_AWAKE} | ENEMY_GF_4 | ENEMY_GF_8);
  x->gameFlags |= ENEMY_GF_1;
  clearAi(d);
  Animator* a = animatorOf(e);
  if (a && a->root) {
    // The last frame stays: the pose is applied once and the tree goes.
    AnimNode* n = a->root;
    // Moving to the end of the animation first makes the frozen pose its last frame. The pose must
    // then reach the model, its links and the hit volumes before the tree is cleared.
    if (n->header) ANM_nodeSetTimeRaw(n, n->header->length);
    ANM_evaluate(a);
    MODEL_applyAnimation(x->model);
    HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
    ECOLL_updateVolumes(e);
    ANM_clearTree(a);
    // This could point into the tree just cleared, so it must not outlive it.
    x->collisionAnim = nullptr;
  }
  g_enemySteps.releaseNode(e);
  MSG_send(ENEMY_DEACTIVATE, e);
  MSG_send(ENEMY_DEATH_ANIM_FINISHED, e);
  x->gameFlags |= 0x20400u;
  d->attackCommitted = 0;
  d->status |= ENEMY_ST_DEAD | ENEMY_ST_OFF;
  // Does nothing if the dying state already dropped the pickup.
  ENEMY_dropPickup(e);
  if (leavesNoCorpseWait(d) || d->attackerMagicKind == 3) {
    // Three steps pass before the removal state sends the enemy away; ordinary dead go to the
    // corpse list instead.
    d->corpseCountdown = 3;
    goTo(e, ENEMY_STATE_CORPSE_REMOVAL);
  } else {
    g_enemySteps.corpseAdd(e);
  }
}

void ENEMY_stateCorpseRemoval(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  // From 3 the count falls to 0 in three steps, and the fourth sends the kill message. The value
  // -1 then marks it as sent, so it goes out once even if this state keeps running.
  if (d->corpseCountdown > 0) {
    --d->corpseCountdown;
    return;
  }
  if (d->corpseCountdown < 0) return;  // already sent away
  if (d->gibOnRemoval) {
    d->gibOnRemoval = 0;
    gibs(e, d);
  }
  d->corpseCountdown = -1;
  MSG_send(ET_KILL, e);
}

// ---------------------------------------------------------------------------
// Attack

namespace {

// Ends the attack back in the lock stance; the sequence stays chosen.
void attackOutOfReach(EntityRec* e, EnemyDataBlock* d) {
  // attackCommitted is not cleared here, unlike in attackOver.
  d->requests &= ~ENEMY_RQ_ATTACK;
  lowerGuard(d);
  goTo(e, ENEMY_STATE_LOCKED);
}

// Ends the sequence: nothing more is committed.
void attackOver(EntityRec* e, EnemyDataBlock* d) {
  d->requests &= ~ENEMY_RQ_ATTACK;
  d->attackCommitted = 0;
  lowerGuard(d);
  goTo(e, ENEMY_STATE_LOCKED);
}

void startAttack(EntityRec* e, EnemyDataBlock* d, const EnemyAttackDef* def, int32_t index) {
  ENEMY_setAnimWord(e, ENEMY_ANIM_ATTACK, def->anim);
  ENEMY_blendAnim(e, def->anim, 10.0f);
  MSG_send(ENEMY_ATTACK, e, index);
  // Applied after the blend so that it reaches the new node: a level modifier of 1.2 and an attack
  // modifier of 0.5 multiply its speed by 0.6.
  scaleRootSpeed(e, d->level.attackSpeedModifier * def->speedModifier);
}

}  // namespace

// Runs a sequence of up to three attacks. Each one plays to its end, a wait in the lock stance
// follows, and the next starts if the attack test still allows it. A lost target, a missing
// definition or the last stage ends the sequence.
void ENEMY_stateAttack(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  const EnemyAttackSequence* s = d->chosen;
  if (entering(d)) {
    const EnemyAttackDef* first = s ? ENEMY_attackDef(e, s->attack1) : nullptr;
    // A sequence naming a definition outside the type's rows ends at once.
    if (!first) {
      attackOver(e, d);
      return;
    }
    // For a type with a block animation, a sequence made of one attack of kind 2 is handed to the
    // block state instead.
    if (ENEMY_animWord(e, ENEMY_ANIM_BLOCK) && first->kind == 2 && s->count == 1) {
      d->attackCommitted = 0;
      d->requests = (d->requests & ~ENEMY_RQ_ATTACK) | ENEMY_RQ_BLOCK;
      goTo(e, ENEMY_STATE_BLOCK);
      return;
    }
    startAttack(e, d, first, s->attack1);
    d->sequenceStage = 0;
    // The value -1 means that an attack is playing; anything else is the wait still to run. A wait
    // of 0 in a row therefore still works and ends on the next step.
    d->stageWait = -1.0f;
    ENEMY_typeEvent(e, ENEMY_EVENT_ATTACK);
    // Cleared at the start so that only hits of this sequence can lead to a taunt.
    d->status &= ~ENEMY_ST_LANDED;
  }
  d->status |= ENEMY_ST_ATTACK_REQUEST | ENEMY_ST_ATTACKING;
  if (!ENEMY_refGet(&d->target) || !s) {
    attackOver(e, d);
    return;
  }
  if (d->stageWait != -1.0f) {
    d->stageWait -= frames();
    if (d->stageWait <= 0.0f) {
      const int32_t index = ENEMY_stageAttack(s, d->sequenceStage);
      const EnemyAttackDef* def = ENEMY_attackDef(e, index);
      if (!def) {
        attackOver(e, d);
        return;
      }
      ENEMY_setAnimWord(e, ENEMY_ANIM_ATTACK, def->anim);
      // Any of these three result bits ends the attack before its animation starts.
      if (g_enemySteps.testAttack(e, def) & (0x1u | 0x10u | 0x20u)) {
        attackOutOfReach(e, d);
        return;
      }
      g_enemySteps.turnToTarget(e, static_cast<float>(ENEMY_effectiveLevel(e)) * 2.0f + 10.0f);
      startAttack(e, d, def, index);
      d->stageWait = -1.0f;
    }
  } else if (ENEMY_animAboutToEnd(e)) {
    lowerGuard(d);
    d->sequenceStage++;
    // After a landed hit, enemies up to effective level 3 ask for a taunt, which the locked state
    // grants when no request of higher priority is set.
    if ((d->status & ENEMY_ST_LANDED) && ENEMY_effectiveLevel(e) <= 3 && g_enemy.counters.lastTargeting > 1) {
      d->tauntTime = TIME_getGameMs();
      d->requests |= ENEMY_RQ_TAUNT;
    }
    if (d->sequenceStage >= s->count) {
      attackOver(e, d);
      return;
    }
    // The stage was already advanced, so 1 means the pause after the first attack and 2 the pause
    // after the second.
    d->stageWait = d->sequenceStage == 1 ? s->wait1 : s->wait2;
    ENEMY_blendAnim(e, ENEMY_animWord(e, ENEMY_ANIM_LOCK_IDLE), 10.0f);
  }
  const int32_t stage = d->sequenceStage < 3 ? d->sequenceStage : 2;
  // During a wait the stage already names the coming attack, so its guard, turning and hit values
  // apply before it is played.
  if (const EnemyAttackDef* def = ENEMY_attackDef(e, ENEMY_stageAttack(s, stage))) {
    if (def->roar == 1) d->status |= ENEMY_ST_ROAR;
    x->hitPushModifier = def->pushbackModifier;
    // Computed afresh from the level's value, so repeated steps do not pile up: 1.5 times 2.0
    // stays 3.0.
    d->damageModifier = d->level.damageModifier * def->damageModifier;
    if (def->kind == 2)
      raiseGuard(d);
    else
      lowerGuard(d);
    // The row gives degrees and the step takes radians: 90 becomes about 1.571.
    if (def->rotSpeed > 0.0f) g_enemySteps.turnToTarget(e, def->rotSpeed * 3.14159265f / 180.0f);
    x->hitKind = def->hitKind;
  }
  ENEMY_sendDeadly(e);
}

// Sends one message for each hit volume whose attack value is above zero, carrying that value.
// ENEMY_stateAttack calls it on each step that gets past its early exits.
void ENEMY_sendDeadly(EntityRec* e) {
  if (HitVolumeSet* set = GAME_ext(e)->hitVolumes)
    for (int32_t i = 0; i < set->count; ++i)
      if (set->volumes[i].attack > kEpsilon) MSG_send(ENEMY_DEADLY, e, set->volumes[i].attack);
}

// Stages count from 0, and everything other than 0 and 1 gives the third attack.
int32_t ENEMY_stageAttack(const EnemyAttackSequence* s, int32_t stage) {
  return stage == 0 ? s->attack1 : stage == 1 ? s->attack2 : s->attack3;
}

// ---------------------------------------------------------------------------
// Base table

void ENEMY_fillBaseTable(EnemyStateTable* t) {
  // Slots not assigned here keep whatever the table held before, so it should be in a known state
  // when passed in.
  t->states[ENEMY_STATE_DYING] = ENEMY_stateDying;
  t->states[ENEMY_STATE_DEAD] = ENEMY_stateDead;
  t->states[ENEMY_STATE_HURT] = ENEMY_stateHurt;
  t->states[ENEMY_STATE_VICTORY] = stateVictory;
  t->states[ENEMY_STATE_START_MOVE] = stateStartMoving;
  t->states[ENEMY_STATE_START_MOVE_LOCKED] = stateStartMovingLocked;
  t->states[ENEMY_STATE_ATTACK] = ENEMY_stateAttack;
  t->states[ENEMY_STATE_IDLE] = ENEMY_stateIdle;
  t->states[ENEMY_STATE_SETTLE] = stateSettle;
  t->states[ENEMY_STATE_PATH_MOVE] = statePathMove;
  t->states[ENEMY_STATE_LOCKED] = ENEMY_stateLocked;
  t->states[ENEMY_STATE_LOCK_IN] = stateLockMove<ENEMY_RQ_MOVE_IN, ENEMY_ANIM_LOCK_IN>;
  t->states[ENEMY_STATE_LOCK_OUT] = stateLockMove<ENEMY_RQ_MOVE_OUT, ENEMY_ANIM_LOCK_OUT>;
  t->states[ENEMY_STATE_LOCK_LEFT] = stateLockMove<ENEMY_RQ_MOVE_LEFT, ENEMY_ANIM_LOCK_LEFT>;
  t->states[ENEMY_STATE_LOCK_RIGHT] = stateLockMove<ENEMY_RQ_MOVE_RIGHT, ENEMY_ANIM_LOCK_RIGHT>;
  t->states[ENEMY_STATE_TAUNT] = stateTaunt;
  t->states[ENEMY_STATE_LIMBO] = stateLimbo;
  t->states[ENEMY_STATE_CORPSE_REMOVAL] = ENEMY_stateCorpseRemoval;
  t->states[ENEMY_STATE_BLOCK] = ENEMY_stateBlock;
  // The choosers go through ENEMY_setChooser because their return type differs from that of the
  // state functions.
  ENEMY_setChooser(t, ENEMY_STATE_DEATH_CHOOSER, ENEMY_chooseDeathAnim);
  ENEMY_setChooser(t, ENEMY_STATE_HURT_CHOOSER, ENEMY_chooseHurtAnim);
  t->states[ENEMY_STATE_HELD] = stateHeld;
  t->word40 = 30;
}
