// The boss states of the template table and the attack state.
#include "enemies/boss/states.h"

#include <cstring>

#include "enemies/boss/combat.h"
#include "enemies/core/states.h"
#include "game/anim/animtable.h"
#include "game/combat/volumes.h"
#include "render/resources/model.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/path/route.h"

namespace {

// A hit volume whose attack value is no larger than this counts as not striking.
const float kEpsilon = 1.1920929e-7f;
// Radians per degree: a speed of 90 becomes about 1.57.
const float kDegrees = 0.017453292f;

Animator* animatorOf(EntityRec* e) {
  HX_MODEL* model = GAME_ext(e)->model;
  return model ? model->animator : nullptr;
}

bool entering(const BossDataBlock* d) { return d->current != d->previous; }

void play(EntityRec* e, BossDataBlock* d, int32_t entry) { BOSS_playAnim(d->animTable, BOSS_anim(e, entry), e); }

void fade(EntityRec* e, BossDataBlock* d, int32_t entry, float duration) {
  BOSS_crossFade(e, d->animTable, BOSS_anim(e, entry), duration);
}

void turn(EntityRec* e, BossDataBlock* d) { BOSS_turnToward(e, d->turnRate); }

int32_t rootId(EntityRec* e) {
  AnimNode* n = BOSS_rootNode(e);
  return n ? n->id : -1;
}

// The blend root a state remembered, while it is still the boss's root:
// a root that has been replaced (or freed with the tree) is never read.
AnimNode* blendRoot(EntityRec* e, BossDataBlock* d) {
  AnimNode* root = BOSS_rootNode(e);
  return d->blendRoot && d->blendRoot == root ? root : nullptr;
}

// A blend still running on the root: a chained node and a completion
// callback on its operator.
bool blending(const AnimNode* root) { return root && root->chainChild && root->ops && root->ops->done; }

// The completion of the start-walk blend: the walk node takes the blend
// root's place.
int unlinkDone(AnimNode* node, void* boss) {
  if (!node || !node->chainChild) return 0;
  return ANIMTAB_unlinkBlend(node, static_cast<EntityRec*>(boss));
}

// Multiplies the speed the root node already has, so it must run once for each freshly played
// animation. With modifiers 1.2 and 1.5 a speed of 1 becomes 1.8; a second call on the same node
// would make it 3.24.
void scaleRootSpeed(EntityRec* e, BossDataBlock* d, const BossAttackDef* a) {
  if (AnimNode* n = BOSS_rootNode(e)) ANM_nodeSetSpeed(n, n->speed * d->vars.attackSpeedModifier * a->speedModifier);
}

// The attack number of a step (0 to 2) of the sequence.
int32_t stepAttack(const BossAttackSequence* seq, int32_t step) {
  return step == 0 ? seq->attack1 : step == 1 ? seq->attack2 : seq->attack3;
}

void endAttack(EntityRec* e, BossDataBlock* d) {
  // The request has to go before the change of state, or BOSS_alertState would send the boss
  // straight back into the attack.
  d->requests &= ~BOSS_RQ_ATTACK;
  BOSS_changeState(e, BOSS_ALERT);
}

// Shared body of the four move states. The boss stays only while both its own request bit and the
// engaged bit are set, and otherwise falls back to alert. Variant 1 also refreshes the direction
// from the route on each call, before turning. Variants 1 and 2 turn on the entry call too, 3 and
// 4 only from the second call on.
void moveState(EntityRec* e, uint32_t bit, int32_t entry, float blend, int32_t variant) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  if (!((d->requests & bit) && (d->requests & BOSS_RQ_ENGAGED))) {
    BOSS_changeState(e, BOSS_ALERT);
    return;
  }
  if (variant == 1 && (d->stateFlags & BOSS_SF_PATHS)) BOSS_routeDirection(e, &d->moveDirection);
  if (entering(d)) {
    fade(e, d, entry, blend);
    Animator* a = animatorOf(e);
    // Found by id rather than taken from the root, as the cross-fade may leave the new animation's
    // node elsewhere in the tree. Its speed is scaled on entry only, so the factor does not build
    // up.
    if (AnimNode* n = a ? ANM_findNodeById(a, BOSS_anim(e, entry)) : nullptr)
      ANM_nodeSetSpeed(n, d->vars.lockSpeed * n->speed);
    if (variant <= 2) turn(e, d);
    return;
  }
  turn(e, d);
}

}  // namespace

int32_t BOSS_anim(EntityRec* e, int32_t entry) {
  BossDataBlock* d = BOSS_data(e);
  if (!d || !d->table || entry < BOSS_ANIM_DYING || entry >= BOSS_TABLE_WORDS) return 0;
  // The ids sit after the states and choosers, so the entry number is shifted: entry 17 reads
  // anims[0] and entry 29 reads anims[12].
  return d->table->anims[entry - BOSS_ANIM_DYING];
}

void BOSS_fillTemplate(BossBehaviourTable* t) {
  std::memset(t, 0, sizeof *t);
  t->states[BOSS_THINK] = BOSS_think;
  t->states[BOSS_REACT] = BOSS_reactState;
  t->states[BOSS_POSE] = BOSS_poseState;
  t->states[BOSS_ONE_SHOT] = BOSS_oneShotState;
  t->states[BOSS_START_WALK] = BOSS_startWalkState;
  t->states[BOSS_ATTACK_STATE] = BOSS_attackState;
  t->states[BOSS_DEFAULT] = BOSS_defaultState;
  t->states[BOSS_SETTLE] = BOSS_settleState;
  t->states[BOSS_PATH_WALK] = BOSS_pathWalkState;
  t->states[BOSS_ALERT] = BOSS_alertState;
  t->states[BOSS_RETURN] = BOSS_returnState;
  // The alert state reaches these by adding 0 to 3 to BOSS_MOVE1, so the four must stay adjacent
  // and in the order of their request bits.
  t->states[11] = BOSS_moveState1;
  t->states[12] = BOSS_moveState2;
  t->states[13] = BOSS_moveState3;
  t->states[14] = BOSS_moveState4;
  t->choosers[0] = BOSS_chooseDyingAnim;
  t->choosers[1] = BOSS_chooseHurtAnim;
}

int32_t BOSS_chooseDyingAnim(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  return d ? BOSS_chooseReaction(e, 1, d->dyingFilter) : 0;
}

int32_t BOSS_chooseHurtAnim(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  return d ? BOSS_chooseReaction(e, 0, d->hurtFilter) : 0;
}

// Plays the death and then waits for a restart or for the dying request to be withdrawn. Entry
// stores the chosen animation in the table, so that BOSS_anim reports the one playing, and drops
// the target and any engagement. Entry also clears the restart flag, so a restart raised before
// the death has no effect.
void BOSS_think(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (entering(d)) {
    const int32_t id = d->table && d->table->choosers[0] ? d->table->choosers[0](e) : 0;
    if (d->table) d->table->anims[BOSS_ANIM_DYING - BOSS_ANIM_DYING] = id;
    BOSS_playAnim(d->animTable, id, e);
    d->targetId = 0;
    x->gameFlags &= ~(BOSS_GF_LOCK_ON | BOSS_GF_4 | BOSS_GF_RESTART);
    d->requests &= ~(BOSS_RQ_ENGAGED | BOSS_RQ_ATTACK);
  }
  if (x->gameFlags & GAMEFLAG_DEAD) {
    // Runs from the call after the one that sets GAMEFLAG_DEAD below. The remembered blend root
    // must go with the tree, since its node no longer exists.
    if (Animator* a = animatorOf(e)) ANM_clearTree(a);
    x->collisionAnim = nullptr;
    d->blendRoot = nullptr;
  }
  // The dead flag set at the end of this block keeps the two messages from being sent again on
  // later calls.
  if ((d->stateFlags & BOSS_SF_ACTIVE) && !(x->gameFlags & GAMEFLAG_DEAD) && BOSS_animWillEnd(e)) {
    BOSS_releaseNode(e);
    MSG_send(BOSS_DEACTIVATE, e);
    MSG_send(BOSS_DEATH_ANIM_FINISHED, e);
    x->gameFlags |= GAMEFLAG_DEAD;
  }
  // A restart revives the boss in place: full health, dead flag and old requests cleared, then the
  // default state. Clearing the dead flag also stops the tree from being emptied on the next call.
  if (x->gameFlags & BOSS_GF_RESTART) {
    x->health = x->maxHealth;
    x->gameFlags |= BOSS_GF_LOCK_ON | BOSS_GF_4;
    x->gameFlags &= ~(uint32_t{BOSS_GF_RESTART} | GAMEFLAG_DEAD);
    d->requests &= ~(BOSS_RQ_ENGAGED | BOSS_RQ_ATTACK | BOSS_RQ_DYING);
    BOSS_changeState(e, BOSS_DEFAULT);
    MSG_send(BOSS_ACTIVATE, e);
  }
  if (!(d->requests & BOSS_RQ_DYING)) BOSS_changeState(e, BOSS_DEFAULT);
}

// Plays the hurt reaction while its push dies away, then restores the base hurt multiplier and
// returns to alert or default, depending on whether the boss is still engaged. An attack requested
// in the meantime is dropped at the end.
void BOSS_reactState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (entering(d)) {
    d->requests &= ~BOSS_RQ_HURT;
    const int32_t id = d->table && d->table->choosers[1] ? d->table->choosers[1](e) : 0;
    if (d->table) d->table->anims[BOSS_ANIM_HURT - BOSS_ANIM_DYING] = id;
    BOSS_playAnim(d->animTable, id, e);
    x->gameFlags |= BOSS_GF_IN_REACTION;
  }
  // The push fades with the reaction's played fraction; an animation of
  // length 0 (or none) has ended.
  AnimNode* n = BOSS_rootNode(e);
  const bool measurable = n && n->header && n->header->length > 0.0f;
  const float f = measurable ? n->time / n->header->length : 1.0f;
  const float left = f < 1.0f ? 1.0f - f : 0.0f;
  // The square makes the push fall quickly at first: halfway through the animation a quarter of
  // pushStart is left, at three quarters a sixteenth.
  x->pushSpeed = left * left * d->pushStart;
  if (!measurable || BOSS_animWillEnd(e)) {
    x->gameFlags &= ~BOSS_GF_IN_REACTION;
    x->hurtMultiplier = d->baseHurtMultiplier;
    d->requests &= ~(BOSS_RQ_HURT | BOSS_RQ_ATTACK);
    BOSS_changeState(e, (d->requests & BOSS_RQ_ENGAGED) ? BOSS_ALERT : BOSS_DEFAULT);
  }
}

void BOSS_poseState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  if (entering(d)) fade(e, d, BOSS_ANIM_POSE, 4.0f);
  if (BOSS_animWillEnd(e)) BOSS_changeState(e, BOSS_DEFAULT);
}

void BOSS_oneShotState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  if (entering(d))
    play(e, d, BOSS_ANIM_ONE_SHOT);
  else
    turn(e, d);
  // The alert animation at the root counts as the end too, even if the end of the one-shot was not
  // seen.
  if (BOSS_animWillEnd(e) || rootId(e) == BOSS_anim(e, BOSS_ANIM_ALERT)) BOSS_changeState(e, BOSS_ALERT);
}

// Blends from idle into walk before the path walk starts. The blend root is remembered on entry,
// and the state lasts while that node is still the root with its blend running. Once unlinkDone
// has put the walk node in its place, blendRoot() finds a different root and the state moves on.
void BOSS_startWalkState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  Animator* a = animatorOf(e);
  if (entering(d)) {
    d->blendRoot = nullptr;
    // Playing the walk makes it the root; it is then taken out and chained below a new idle node.
    // If no idle node can be made, the walk stays as it is and the path walk follows at once.
    play(e, d, BOSS_ANIM_WALK);
    AnimNode* walk = a ? a->root : nullptr;
    AnimNode* idle = walk ? ANIMTAB_makeNode(d->animTable, BOSS_anim(e, BOSS_ANIM_IDLE)) : nullptr;
    if (idle) {
      // The idle node leads and fades out over the walk below it.
      ANM_removeNode(a, walk);
      ANM_setRootNode(a, idle);
      ANM_chainAppend(a, idle, walk);
      if (AnimOp* op = ANIMTAB_firstOp(idle, ANM_OP_SLERP)) {
        // The weight runs from 1 to 0 over 5, and the callback then removes the idle node.
        ANM_opSetBlend(idle, op, 0, 1.0f, 0.0f, 5.0f);
        ANM_opSetCallback(op, unlinkDone, e);
      }
      d->blendRoot = idle;
    }
  }
  if (blending(blendRoot(e, d))) {
    turn(e, d);
  } else {
    d->blendRoot = nullptr;
    BOSS_switchDirect(e, BOSS_PATH_WALK);
  }
}

void BOSS_defaultState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (x->gameFlags & BOSS_GF_POSE) {
    x->gameFlags &= ~BOSS_GF_POSE;
    BOSS_changeState(e, BOSS_POSE);
  }
  // Engagement wins over an attack request; the attack is not lost, as the alert state looks for
  // it itself. The idle fade starts only on entry and only when neither is set.
  if (d->requests & BOSS_RQ_ENGAGED)
    BOSS_changeState(e, BOSS_ALERT);
  else if (d->requests & BOSS_RQ_ATTACK)
    BOSS_changeState(e, BOSS_ATTACK_STATE);
  else if (entering(d))
    fade(e, d, BOSS_ANIM_IDLE, 10.0f);
}

void BOSS_settleState(EntityRec* e) { BOSS_settleStateAt(e, 30.0f, 60.0f); }
void BOSS_slowSettleState(EntityRec* e) { BOSS_settleStateAt(e, 24.0f, 48.0f); }

void BOSS_settleStateAt(EntityRec* e, float speedA, float speedB) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  if (entering(d)) {
    d->blendRoot = nullptr;
    AnimNode* root = BOSS_rootNode(e);
    // A blend left unfinished, such as the one from the start of a walk, is collapsed first, so
    // that the fade to idle starts from a single node.
    if (root && root->chainChild && root->ops && root->ops->value > 0.0f) ANIMTAB_unlinkBlend(root, e);
    fade(e, d, BOSS_ANIM_IDLE, 5.0f);
    // Taken after the fade, which may have put a new node at the root. Taken earlier, it could
    // differ from the root below and end the settling at once.
    d->blendRoot = BOSS_rootNode(e);
  }
  AnimNode* root = blendRoot(e, d);
  if (blending(root)) {
    ANIMTAB_crossFade(root->chainChild, d->crossFadeRate, speedA, speedB);
  } else {
    d->blendRoot = nullptr;
    BOSS_switchDirect(e, BOSS_DEFAULT);
  }
}

void BOSS_pathWalkState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  if ((d->requests & BOSS_RQ_ENGAGED) || !(d->requests & BOSS_RQ_REROUTE)) {
    // Goes through settle rather than straight to default, so that the walk fades into idle.
    BOSS_changeState(e, BOSS_SETTLE);
    return;
  }
  if (d->stateFlags & BOSS_SF_PATHS) BOSS_routeDirection(e, &d->moveDirection);
  if (entering(d)) play(e, d, BOSS_ANIM_WALK);
  turn(e, d);
}

// The hub of an engaged boss. The checks run in order of rank: lost engagement, pose, attack, then
// the moves, and each one returns, so a call makes one change of state at most. The alert
// animation and the turning come only when nothing is requested.
void BOSS_alertState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  static const uint32_t kMoveBits[4] = {BOSS_RQ_MOVE1, BOSS_RQ_MOVE2, BOSS_RQ_MOVE3, BOSS_RQ_MOVE4};
  if (!(d->requests & BOSS_RQ_ENGAGED)) {
    BOSS_changeState(e, BOSS_DEFAULT);
    return;
  }
  if (x->gameFlags & BOSS_GF_POSE) {
    x->gameFlags &= ~BOSS_GF_POSE;
    BOSS_changeState(e, BOSS_POSE);
    return;
  }
  if (d->requests & BOSS_RQ_ATTACK) {
    BOSS_changeState(e, BOSS_ATTACK_STATE);
    return;
  }
  // The lowest move wins: with moves 2 and 4 both requested, i stops at 1 and the boss enters
  // BOSS_MOVE1 + 1.
  for (int32_t i = 0; i < 4; ++i) {
    if (d->requests & kMoveBits[i]) {
      BOSS_changeState(e, BOSS_MOVE1 + i);
      return;
    }
  }
  if (entering(d))
    fade(e, d, BOSS_ANIM_ALERT, 10.0f);
  else
    turn(e, d);
}

void BOSS_returnState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  if (entering(d)) play(e, d, BOSS_ANIM_RETURN);
  if (BOSS_animWillEnd(e) || rootId(e) == BOSS_anim(e, BOSS_ANIM_IDLE)) BOSS_changeState(e, BOSS_DEFAULT);
}

void BOSS_moveState1(EntityRec* e) { moveState(e, BOSS_RQ_MOVE1, BOSS_ANIM_MOVE1, 10.0f, 1); }
void BOSS_moveState2(EntityRec* e) { moveState(e, BOSS_RQ_MOVE2, BOSS_ANIM_MOVE1 + 1, 4.0f, 2); }
void BOSS_moveState3(EntityRec* e) { moveState(e, BOSS_RQ_MOVE3, BOSS_ANIM_MOVE1 + 2, 10.0f, 3); }
void BOSS_moveState4(EntityRec* e) { moveState(e, BOSS_RQ_MOVE4, BOSS_ANIM_MOVE4, 10.0f, 4); }

// Runs a sequence of up to three attacks. The first may be phased into lead-in, loop and lead-out;
// between attacks the boss plays its alert animation while stepWait runs down. The call goes
// through phases, wait, step change and hit messages in that order, and a sequence that ends
// returns early. It finishes in endAttack, which leads back to alert.
void BOSS_attackState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  const BossAttackSequence* seq = d->chosen;
  // A sequence naming attacks outside the tuning's rows ends at once: no
  // row beyond the table is read.
  if (!seq || !BOSS_sequenceValid(e, seq)) {
    endAttack(e, d);
    return;
  }
  const BossAttackDef* a = BOSS_attackDef(e, seq->attack1);
  if (entering(d)) {
    d->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING] = a->leadIn;
    x->hitKind = a->reaction;
    BOSS_playAnim(d->animTable, a->leadIn, e);
    std::memset(d->attackHitMarks, 0, sizeof d->attackHitMarks);
    d->attackPhase = 1;
    // Starts at 1 because the end of the lead-in plays the first loop without counting it.
    d->loopCounter = 1;
    // Copied from the first attack; later steps of the sequence do not replace the phasing or the
    // end callback.
    d->phased = a->phased;
    d->attackEnd = a->end;
    if (a->start) a->start(e);
    MSG_send(BOSS_ATTACK, e, seq->attack1);
    scaleRootSpeed(e, d, a);
    d->step = 0;
    // -1 means that no wait is running; 0 would start an attack in the wait block below.
    d->stepWait = -1.0f;
  }
  // Phases of a phased first attack; the end callback when the last
  // animation ends.
  if (BOSS_animWillEnd(e)) {
    if (d->phased && d->attackPhase < 3) {
      int32_t id;
      if (d->attackPhase == 1) {
        id = a->loop;
        d->attackPhase = 2;
      } else if (d->loopCounter < a->loopCount) {
        d->loopCounter++;
        id = a->loop;
      } else {
        id = a->leadOut;
        d->attackPhase = 3;
      }
      d->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING] = id;
      BOSS_playAnim(d->animTable, id, e);
      scaleRootSpeed(e, d, a);
      d->step = 0;
      d->stepWait = -1.0f;
    } else if (d->attackEnd) {
      d->attackEnd(e);
    }
  }
  // The wait between two attacks, then the next attack when it can reach.
  if (d->stepWait != -1.0f && d->stepWait >= 0.0f) {
    d->stepWait -= g_clockTiming.step;
    // Clamped so that the test for exactly 0 catches a wait that overshoots. A wait of 0 starts
    // the next attack on the following call, since waits are set further down.
    if (d->stepWait < 0.0f) d->stepWait = 0.0f;
    if (d->stepWait == 0.0f) {
      const int32_t number = stepAttack(seq, d->step);
      const BossAttackDef* next = BOSS_attackDef(e, number);
      if (next) d->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING] = next->leadIn;
      if (next && BOSS_canAttack(e, next)) {
        MSG_send(BOSS_ATTACK, e, number);
        BOSS_playAnim(d->animTable, next->leadIn, e);
        scaleRootSpeed(e, d, next);
        d->stepWait = -1.0f;
      } else {
        // An attack that cannot reach ends the whole sequence; a third one is not tried in its
        // place.
        endAttack(e, d);
        return;
      }
    }
  }
  // Asked again because a phase or an attack started above has put a new animation at the root.
  // BOSS_CF_HOLD_STEP keeps the current step even when its animation ends.
  if (!(d->controlFlags & BOSS_CF_HOLD_STEP) && BOSS_animWillEnd(e)) {
    d->step++;
    if (d->step >= seq->count) {
      endAttack(e, d);
      return;
    }
    // The step has already moved on, so step 1 waits wait1 before attack2 and step 2 waits wait2
    // before attack3.
    d->stepWait = d->step == 1 ? seq->wait1 : seq->wait2;
    play(e, d, BOSS_ANIM_ALERT);
  }
  if (HitVolumeSet* set = x->hitVolumes) {
    // Sent on every call while a volume is striking, once for each such volume.
    for (int32_t i = 0; i < set->capacity; ++i)
      if (set->volumes[i].attack > kEpsilon) MSG_send(BOSS_DEADLY, e, set->volumes[i].attack);
  }
  // During a wait this is already the coming attack, so its kind and turning speed apply before it
  // starts.
  const BossAttackDef* current = BOSS_attackDef(e, stepAttack(seq, d->step));
  if (!current) return;
  if (current->kind == 2)
    d->stateFlags |= BOSS_SF_KIND2;
  else
    d->stateFlags &= ~BOSS_SF_KIND2;
  if (current->rotSpeed > 0.0f) BOSS_turnToward(e, current->rotSpeed * kDegrees);
}
