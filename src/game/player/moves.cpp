/*
 * Runs the player's attacks, locked moves, power leap and magic charge from rows of data. A state
 * callback tests its row's entries each frame, and the first one that fits switches the state and
 * usually steps the new one within the same frame, so the caller must return at once. Moves switch
 * on the spot, while chains remember a press in pendingChain and switch when the animation crosses
 * the row's commit time. The callbacks of the rows announce the attack and keep the combo counters
 * in the player's data block, which the conditions further down read to allow or refuse the next
 * move.
 */
#include "game/player/moves.h"

#include <cmath>

#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/actions.h"
#include "game/player/behaviours.h"
#include "game/player/lock.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "game/player/statehelp.h"
#include "game/player/update.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/entity/entity.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kEpsilon = 1.1920929e-7f;

// Extra buttons do no harm: bits 7 pass a required 3. A required value of 0 passes with any
// buttons, while an alternative of 0 means there is none.
bool buttonsPass(uint32_t bits, uint32_t required, uint32_t alternative) {
  if ((bits & required) == required) return true;
  return alternative != 0 && (bits & alternative) == alternative;
}

// The stick's heading relative to the facing, degrees in [0, 360): 0 ahead,
// 90 to the right. Worked in double so that a stick exactly on a window's
// edge lands on it.
float relativeYaw(const VEC3& stick, float facing) {
  const double c = std::cos(static_cast<double>(facing)), s = std::sin(static_cast<double>(facing));
  const double x = stick.x * c - stick.y * s, y = stick.x * s + stick.y * c;
  // At facing 0 a stick of (0, -1) gives 0 degrees and one of (-1, 0) gives 90, so ahead is minus
  // y and right is minus x.
  double yaw = std::atan2(-x, -y) * (180.0 / 3.14159265358979323846);
  if (yaw < 0.0) yaw += 360.0;
  const float out = static_cast<float>(yaw);
  // A yaw just under 360 can round up to 360 when made a float, and that would fall outside even
  // the full window.
  return out >= 360.0f ? 0.0f : out;
}

// A window includes its lower edge and leaves out its upper one, so windows side by side never
// both match. A stick at rest has no heading and passes only the full circle, written exactly as 0
// to 360.
bool directionPasses(const PlayerDataBlock* pd, float facing, float from, float to) {
  const VEC3& d = pd->moveDirection;
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return from == 0.0f && to == 360.0f;
  const float yaw = relativeYaw(d, facing);
  // A negative start wraps past straight ahead: -45 to 45 accepts 315 and up, or anything below
  // 45.
  if (from < 0.0f) return yaw >= from + 360.0f || yaw < to;
  return from <= yaw && yaw < to;
}

bool magicOne(const PlayerDataBlock* pd) { return pd->activeMagic == 1; }

// The combo's opener: a new string, its stage records cleared and the lock
// target as the first victim.
void openString(PlayerDataBlock* pd) {
  PlayerComboRecord& c = pd->combo;
  ++c.comboString;
  c.comboStage = 0;
  for (PlayerComboEntry& s : c.stages) s = {0, 0};
  c.stages[0].ref = pd->lockTarget;
}

// What every attack callback does first: the state's animation runs at the
// attack speed, and the attack is announced.
void announceAttack(EntityRec* player, int32_t animId) {
  PlayerDataBlock* pd = PLAYER_data(player);
  const PlayerStateRow* row = PLAYER_currentRow(player);
  Animator* animator = PLAYER_animator(player);
  if (row && animator) {
    // The speed is multiplied in place, so this may run only once for a node. The lookup goes by
    // the current state's row, so the state must be switched and the animation in the tree before
    // an attack callback is called.
    if (AnimNode* node = ANM_findNodeById(animator, row->animId)) node->speed = pd->attackSpeed * node->speed;
  }
  MSG_send("PLAYER_ATTACK", player, animId);
}

void comboAttack(EntityRec* player, int32_t animId) {
  PlayerDataBlock* pd = PLAYER_data(player);
  announceAttack(player, animId);
  PlayerComboRecord& c = pd->combo;
  // Both counters are still those of the earlier attacks. With 3 attacks and 2 hits the combo goes
  // on; with 3 and 1 two have missed, and it is reset before this attack is counted.
  if (c.comboAttacks - c.comboHits > 1) PLAYER_resetCombo(player);
  ++c.comboAttacks;
  ++c.attackSerial;
  if (animId == PLAYER_ANIM_ATTACK_A || animId == PLAYER_ANIM_ATTACK_B) {
    openString(pd);
  } else {
    ++c.comboStage;
    // The stage may count on past the end of the array; only the record is left out then.
    if (c.comboStage >= 0 && c.comboStage < PLAYER_COMBO_STAGES) c.stages[c.comboStage].ref = pd->lockTarget;
  }
}

}  // namespace

// Sets what a hit of this state is worth. With weapon damage 10 and the other factors at 1, the
// multiplier is 25 while activeMagic is 1 and 8 otherwise.
void PLAYER_attackValues(EntityRec* player, const PlayerStateRow* row) {
  PlayerDataBlock* pd = PLAYER_data(player);
  GameEntityExt* ext = GAME_ext(player);
  pd->attackMultiplier =
      WEAPON_getDamage(player) * pd->damageMultiplier * row->damageFactor * (magicOne(pd) ? 2.5f : 0.8f);
  ext->pushStrength = row->knockbackFactor * (magicOne(pd) ? 1.5f : 1.0f);
  ext->hitKind = row->hitKind;
  ext->deathKind = row->deathKind;
}

namespace {

// The row's chains, then its moves: 1 when one fired.
int testRows(EntityRec* player, const PlayerStateRow* row, AnimNode* node) {
  // Chains come first, so a press that fits both a chain and a move goes to the chain. After one
  // fires the state has changed, and the row and node held here are out of date.
  for (int32_t i = 0; i < row->chainCount; ++i)
    if (PLAYER_chainTest(player, row->chainRows[i], node)) return 1;
  for (int32_t i = 0; i < row->moveCount; ++i)
    if (PLAYER_comboTest(player, row->moveRows[i], node)) return 1;
  return 0;
}

// The end of an attack or locked move: back to the locked stand, whose
// stance animation starts 20 frames in.
void backToLockedStand(EntityRec* player) {
  GameEntityExt* ext = GAME_ext(player);
  PLAYER_setState(player, PSTATE_LOCKED_STAND);
  if (ANIMTAB_play(PLAYER_animTable(player), 8, player)) ANM_nodeSetTime(PLAYER_animator(player)->root, 20.0f);
  // The stand's animation is already playing, so the state is marked as entered before its first
  // step, as PLAYER_comboTest does when it has supplied the animation itself.
  ext->previousState = ext->state;
  PLAYER_stateStep(player);
}

}  // namespace

// Tests one move and, if it fits, carries out the whole switch: animation, state, callbacks and
// first step. The buttons are tested last, so a missed move is reported only when time, condition
// and direction would have allowed it.
int PLAYER_comboTest(EntityRec* player, const PlayerMoveRow* row, AnimNode* current) {
  PlayerDataBlock* pd = PLAYER_data(player);
  GameEntityExt* ext = GAME_ext(player);
  const float t = PLAYER_nodeFraction(current);
  if (t < row->earliest || t > row->latest) return 0;
  if (row->condition && !row->condition(player, row)) return 0;
  if (!directionPasses(pd, ext->facing, row->dirFrom, row->dirTo)) return 0;
  if (!buttonsPass(pd->actionBits, row->required, row->alternative)) {
    HELP_moveMissed(player, row->animId, row->required, row->alternative);
    return 0;
  }
  HELP_movePerformed(player, row->animId);
  // onMatch runs while the old state and animation are still in place; after, further down, runs
  // with the new ones.
  if (row->onMatch) row->onMatch(player);

  Animator* animator = PLAYER_animator(player);
  bool made = false;
  if (row->animId != 0 && animator) {
    // A move whose animation did not load still switches the state.
    if (AnimNode* node = ANIMTAB_makeNode(PLAYER_animTable(player), row->animId)) {
      made = true;
      if (row->blend > 0.0f) {
        // The old animations are frozen in their last pose while the new one blends in over them.
        // PLAYER_blendInDone takes them out at the end.
        ANM_setSpeedAll(animator, 0.0f);
        ANM_pushNode(animator, node);
        PLAYER_setRamp(node, ANM_OP_SLERP, 0.0f, 1.0f, row->blend + 0.1f, PLAYER_blendInDone, player);
      } else {
        ANIMTAB_clearBlends(player);
        ANM_setRootNode(animator, node);
      }
      ECOLL_buildVolumes(player, node);
      if (pd->lockTarget) pd->flags |= PLAYERFLAG_TURN_TO_TARGET;
    }
  }

  // A chain still pending from the old state would make PLAYER_chainTest refuse every other chain
  // of the new one.
  pd->flags &= ~PLAYERFLAG_CHAIN_PENDING;
  pd->pendingChain = nullptr;
  PLAYER_setState(player, row->nextState);
  if (row->after) row->after(player, row);
  // The old state's exit runs after the new move's after callback, so a flag that exit clears does
  // not survive if after has just set it.
  if (const PlayerStateRow* previous = PLAYER_stateRow(player, ext->previousState))
    if (previous->exit) previous->exit(player);

  if (row->animId != 0) {
    ext->previousState = ext->state;
    // Without its animation the new state starts next frame: an attack with
    // nothing to play ends at once in the state it came from, whose test
    // would fire this move again within the frame, and again.
    if (made) PLAYER_stateStep(player);
  } else if (row->blend > 0.0f) {
    // The old animation fades out over whatever the new state's enter starts.
    AnimNode* old = animator ? ANM_detachRoot(animator) : nullptr;
    // Only the front animation fades out. Both links are cut before the rest is freed, so that the
    // old node keeps no pointer into it.
    if (old && old->next) {
      AnimNode* rest = old->next;
      old->next = nullptr;
      rest->prev = nullptr;
      ANM_freeNode(rest);
    }
    // Cleared before enter runs, so that enter does not find a collision animation that is no
    // longer in the animator.
    if (ext->collisionAnim == old) ext->collisionAnim = nullptr;
    if (const PlayerStateRow* next = PLAYER_currentRow(player))
      if (next->enter) next->enter(player);
    ext->previousState = ext->state;
    if (old) {
      AnimOp* swap = ANM_allocOp();
      AnimOp* select = ANM_allocOp();
      AnimOp* fade = ANM_allocOp();
      // The fade needs all three operations. Without them the old animation is freed and the
      // change is a plain cut.
      if (swap && select && fade) {
        ANM_opInit(swap, ANM_OP_SWAP);
        ANM_opInit(select, ANM_OP_SELECT);
        ANM_opInit(fade, ANM_OP_SLERP);
        ANM_nodeAddOp(old, swap);
        ANM_nodeAppendOp(old, select);
        ANM_nodeAppendOp(old, fade);
        // The old node goes back in front of what enter started, and its weight runs from 1 to 0.
        ANM_opSetBlend(old, fade, 0, 1.0f, 0.0f, row->blend + 0.1f);
        ANM_opSetCallback(fade, PLAYER_fadedDone, player);
        ANM_pushNode(animator, old);
      } else {
        ANM_freeNode(old);
      }
    }
    PLAYER_stateStep(player);
  } else {
    PLAYER_stateStep(player);
  }
  return 1;
}

// Gives the times between which a press counts. The more hits the combo has, the closer both ends
// move to the commit, so long combos need better timing. A row with a commit of 0 keeps its window
// unchanged.
void PLAYER_chainWindow(EntityRec* player, const PlayerChainRow* row, float* earliest, float* latest) {
  if (row->commit == 0.0f) {
    *earliest = row->earliest;
    *latest = row->latest;
    return;
  }
  const int32_t n = PLAYER_data(player)->combo.comboHits;
  // The share of the window left is 1 at no hits, 0.55 at 15 and 0.1 from 30 on. For a row of 10,
  // 20 and 24 (earliest, commit, latest), 15 hits leave 14.5 to 22.2.
  const float x = n <= 0 ? 1.0f : n >= 30 ? 0.1f : static_cast<float>(30 - n) / 30.0f * 0.9f + 0.1f;
  *earliest = row->commit - x * (row->commit - row->earliest);
  *latest = row->commit + x * (row->latest - row->commit);
}

// Called each frame while the animation plays, and works in three steps that may fall in different
// frames: take the press, start the blend, switch the state at the commit. It returns 1 only for
// the last.
int PLAYER_chainTest(EntityRec* player, const PlayerChainRow* row, AnimNode* current) {
  PlayerDataBlock* pd = PLAYER_data(player);
  Animator* animator = PLAYER_animator(player);
  if (!current || !animator) return 0;
  const bool pending = (pd->flags & PLAYERFLAG_CHAIN_PENDING) != 0;
  // Once a press is taken, its row alone goes on. The row's condition is not asked again, so it
  // may turn false before the commit without losing the chain.
  if (pending && pd->pendingChain != row) return 0;
  if (!pending && row->condition && !row->condition(player, row)) return 0;

  // This is the animation's own time, not the fraction of its length that PLAYER_comboTest uses.
  const float t = current->time;
  float lo, hi;
  PLAYER_chainWindow(player, row, &lo, &hi);
  if (t >= lo && t <= hi) {
    if (buttonsPass(pd->actionBits, row->required, row->alternative)) {
      if (!(pd->flags & PLAYERFLAG_CHAIN_PENDING)) {
        // The rating is 1 at the commit and falls toward the window's start;
        // a row without room before its commit rates every press 1.
        const float span = row->commit - row->earliest;
        // With a window opening at 10 and a commit at 20, a press at 16 rates 1 - 4 / 10 = 0.6.
        // Only the press that makes the chain pending is rated; later ones just add to pressCount.
        pd->combo.timingRating = row->commit == 0.0f || !(span > 0.0f) ? 1.0f : 1.0f - std::fabs(t - row->commit) / span;
        pd->combo.ratingDecay = 0.2f;
        pd->combo.pressCount = 0;
      }
      pd->flags |= PLAYERFLAG_CHAIN_PENDING;
      pd->pendingChain = row;
      ++pd->combo.pressCount;
    } else {
      HELP_moveMissed(player, row->animId, row->required, row->alternative);
    }
  }
  if (!(pd->flags & PLAYERFLAG_CHAIN_PENDING)) return 0;

  // The chainChild test keeps the blend from being started again on the following frames.
  if (t >= row->blendStart && !current->chainChild && row->blend > 0.0f) {
    if (AnimNode* next = ANIMTAB_makeNode(PLAYER_animTable(player), row->animId)) {
      ANM_chainAppend(animator, current, next);
      AnimOp* op = ANIMTAB_firstOp(current, row->blendKind);
      if (op && (row->blendKind == ANM_OP_SLERP || row->blendKind == ANM_OP_BLEND)) {
        const float d = t - row->blendStart;
        // A frame seldom falls exactly on blendStart, so the blend begins as far along as it is
        // late. With blendStart 10, blend 5 and t at 12, the weight starts at 0.6, 3.1 remain, and
        // the next animation starts at 2.
        ANM_opSetBlend(current, op, 0, (row->blend - d) / row->blend, 0.0f, (row->blend - d) + 0.1f);
        ANM_opSetCallback(op, row->blendCallback, player);
        next->time = d;
        // PLAYER_chainBlendDone does nothing until this flag is set again at the switch, so a
        // blend that ends before the commit cannot unlink the animation that is still the state's
        // own.
        pd->flags &= ~PLAYERFLAG_CHAIN_SWITCHED;
      } else if (op) {
        ANM_opSetEndCallback(op, row->blendCallback, player);
      }
      ECOLL_buildVolumes(player, next);
      if (pd->lockTarget) pd->flags |= PLAYERFLAG_TURN_TO_TARGET;
    }
  }

  const float nextTime = ANM_nodeNextTime(current);
  // The switch falls in the frame whose advance reaches the commit: at 19.6 going to 20.4 for a
  // commit of 20. A commit of 0 switches as soon as the press is taken.
  if (row->commit != 0.0f && !(t <= row->commit && nextTime >= row->commit)) return 0;

  PLAYER_setState(player, row->nextState);
  HELP_movePerformed(player, row->animId);
  pd->flags |= PLAYERFLAG_CHAIN_SWITCHED;
  AnimNode* node = ANM_findNodeById(animator, row->animId);
  if (!node && ANIMTAB_play(PLAYER_animTable(player), row->animId, player)) {
    // No blend ran: the next move starts where this frame's advance will
    // leave it, past the commit by the overshoot.
    node = animator->root;
    // With the next time at 20.4, a commit of 20 and a step of 0.8 the node is set to -0.4, and
    // this frame's advance takes it to 0.4.
    ANM_nodeSetTimeRaw(node, (nextTime - row->commit) - ANM_nodeStep(node));
  }
  if (node) ECOLL_buildVolumes(player, node);
  pd->flags &= ~PLAYERFLAG_CHAIN_PENDING;
  pd->pendingChain = nullptr;
  // Called only now because the attack callbacks look for the new state's animation to set its
  // speed.
  if (row->onSwitch) row->onSwitch(player, row);
  PLAYER_stateStep(player);
  return 1;
}

// One frame of an attack. The values are worked out anew each time, so a multiplier or magic that
// changes during the swing counts from that frame on.
void PLAYER_attackState(EntityRec* player) {
  PlayerDataBlock* pd = PLAYER_data(player);
  const PlayerStateRow* row = PLAYER_currentRow(player);
  pd->rootMotionY = 0.0f;
  if (!row) return;
  PLAYER_attackValues(player, row);
  AnimNode* node = PLAYER_stateNode(player);
  // The rows are tested only when PLAYER_updateLock succeeds; otherwise the attack simply plays
  // on.
  if (PLAYER_updateLock(player) && testRows(player, row, node)) return;
  if (HitVolumeSet* set = GAME_ext(player)->hitVolumes) {
    // The message goes out in each frame for each volume with an attack value, not once per swing.
    for (int32_t i = 0; i < set->count; ++i)
      if (set->volumes[i].attack > kEpsilon) MSG_send("PLAYER_DEADLY", player, set->volumes[i].attack);
  }
  if (PLAYER_nodeEnds(node)) {
    backToLockedStand(player);
  } else {
    PLAYER_applyRootMotion(player);
  }
}

// Starts the animation of the state's own row and blends it in. If it cannot be made, the animator
// is left as it was.
void PLAYER_attackEnter(EntityRec* player) {
  const PlayerStateRow* row = PLAYER_currentRow(player);
  Animator* animator = PLAYER_animator(player);
  if (!row || !animator) return;
  AnimNode* node = ANIMTAB_makeNode(PLAYER_animTable(player), row->animId);
  if (!node) return;
  ANM_pushNode(animator, node);
  PLAYER_setRamp(node, ANM_OP_SLERP, 0.0f, 1.0f, 4.0f, ANIMTAB_blendDone, player);
}

void PLAYER_lockedMoveState(EntityRec* player) {
  const PlayerStateRow* row = PLAYER_currentRow(player);
  if (!row) return;
  AnimNode* node = PLAYER_stateNode(player);
  if (testRows(player, row, node)) return;
  if (PLAYER_nodeEnds(node)) {
    // Animations 19 and 20, the forward and back evades, use the plain root motion for their first
    // 40% and the locked one after that. Other locked moves use the locked one throughout.
    backToLockedStand(player);
  } else if ((row->animId == 19 || row->animId == 20) && PLAYER_nodeFraction(node) <= 0.4f) {
    PLAYER_applyRootMotion(player);
  } else {
    PLAYER_lockedRootMotion(player);
  }
}

int PLAYER_blendInDone(AnimNode* node, void* user) {
  auto* player = static_cast<EntityRec*>(user);
  Animator* animator = PLAYER_animator(player);
  if (AnimNode* chain = node->chainChild) {
    ANM_chainRemove(chain);
    ANM_freeNode(chain);
  }
  // The node was pushed in front: what it blended over goes.
  if (animator) {
    // Takes the node after ours, or the root when ours is not in front, until ours is the only one
    // left.
    while (AnimNode* other = node == animator->root ? node->next : animator->root) {
      if (other == node) break;
      ANM_removeNode(animator, other);
      ANM_freeNode(other);
    }
  }
  ANIMTAB_firstOp(node, ANM_OP_SAMPLE);
  GameEntityExt* ext = GAME_ext(player);
  // The collision animation may have been one of the nodes just freed, so it is kept only if the
  // animator still has it.
  if (animator && (!ext->collisionAnim || !ANM_hasNode(animator, ext->collisionAnim)))
    ext->collisionAnim = animator->root;
  return 1;
}

// The flag is used up here, so one switch allows one unlink.
int PLAYER_chainBlendDone(AnimNode* node, void* user) {
  auto* player = static_cast<EntityRec*>(user);
  PlayerDataBlock* pd = PLAYER_data(player);
  if (!(pd->flags & PLAYERFLAG_CHAIN_SWITCHED)) return 0;
  pd->flags &= ~PLAYERFLAG_CHAIN_SWITCHED;
  return ANIMTAB_unlinkBlend(node, player);
}

int PLAYER_attackSwipe(EntityRec* player, int32_t animId) {
  PlayerComboRecord& c = PLAYER_data(player)->combo;
  announceAttack(player, animId);
  // The reset comes before the counting, so this attack stands as the first of a new string.
  // Unlike openString, no victim is recorded for its first stage.
  PLAYER_resetCombo(player);
  ++c.comboAttacks;
  ++c.attackSerial;
  ++c.comboString;
  c.comboStage = 0;
  for (PlayerComboEntry& s : c.stages) s = {0, 0};
  return 0;
}

// An attack outside the combos: the counters stay at 0 after the reset, and only attackSerial
// moves on, so it can still be told from the attack before.
void PLAYER_attackPlain(EntityRec* player, const PlayerMoveRow* row) {
  announceAttack(player, row->animId);
  PLAYER_resetCombo(player);
  ++PLAYER_data(player)->combo.attackSerial;
}

void PLAYER_attackPlainChain(EntityRec* player, const PlayerChainRow* row) {
  announceAttack(player, row->animId);
  PLAYER_resetCombo(player);
  ++PLAYER_data(player)->combo.attackSerial;
}

void PLAYER_attackCombo(EntityRec* player, const PlayerChainRow* row) { comboAttack(player, row->animId); }
void PLAYER_attackComboMove(EntityRec* player, const PlayerMoveRow* row) { comboAttack(player, row->animId); }

void PLAYER_attackFinisher(EntityRec* player, const PlayerChainRow* row) {
  // Set before comboAttack, so that the flag is already up when PLAYER_ATTACK is sent.
  PLAYER_data(player)->flags |= PLAYERFLAG_FINISHER;
  comboAttack(player, row->animId);
}

// Opens the string without counting or announcing an attack.
void PLAYER_leapToOpener(EntityRec* player, const PlayerMoveRow*) { openString(PLAYER_data(player)); }

void PLAYER_clearFinisher(EntityRec* player) { PLAYER_data(player)->flags &= ~PLAYERFLAG_FINISHER; }

void PLAYER_resetComboAfter(EntityRec* player, const PlayerMoveRow*) { PLAYER_resetCombo(player); }

// Ends the count of attacks and hits, but leaves the stage, its records and the string number to
// the next opener.
void PLAYER_resetCombo(EntityRec* player) {
  PlayerDataBlock* pd = PLAYER_data(player);
  if (!pd) return;
  pd->combo.comboAttacks = 0;
  pd->combo.comboHits = 0;
  pd->combo.lastTarget = 0;
  // A gauge that is already draining keeps its rate; only a drain that begins here gets 4.
  if (!(pd->flags & PLAYERFLAG_GAUGE_DRAINING)) {
    pd->flags |= PLAYERFLAG_GAUGE_DRAINING;
    pd->gauge.drainRate = 4.0f;
  }
}

// --- Conditions --------------------------------------------------------------

int PLAYER_stickMoved(EntityRec* player, const PlayerMoveRow*) {
  const VEC3& d = PLAYER_data(player)->moveDirection;
  return d.x != 0.0f || d.y != 0.0f || d.z != 0.0f ? 1 : 0;
}

// With activeMagic at 1, this and PLAYER_canRestart divide the same press by distance: a gap of 1
// or more leaps, while a smaller gap or no target restarts.
int PLAYER_canLeap(EntityRec* player, const PlayerMoveRow*) {
  if (!magicOne(PLAYER_data(player))) return 0;
  EntityRec* target = PLAYER_lockTargetEntity(player);
  return target && PLAYER_surfaceDistance(player, target, nullptr) >= 1.0f ? 1 : 0;
}

int PLAYER_canLeapSword(EntityRec* player, const PlayerMoveRow* row) { return PLAYER_canLeap(player, row); }

int PLAYER_canRestart(EntityRec* player, const PlayerMoveRow*) {
  PlayerDataBlock* pd = PLAYER_data(player);
  if (magicOne(pd)) {
    EntityRec* target = PLAYER_lockTargetEntity(player);
    return !target || PLAYER_surfaceDistance(player, target, nullptr) < 1.0f ? 1 : 0;
  }
  // Without that magic a restart needs a combo under way and a lock moved to someone other than
  // the last target. A lastTarget of 0 means there is none yet, and then it is refused.
  return pd->combo.comboAttacks > 0 && pd->lockTarget && pd->combo.lastTarget &&
                 pd->lockTarget != pd->combo.lastTarget
             ? 1
             : 0;
}

int PLAYER_canRestartSword(EntityRec* player, const PlayerMoveRow* row) { return PLAYER_canRestart(player, row); }

int PLAYER_isTouching(EntityRec* player, const PlayerMoveRow*) {
  EntityRec* target = PLAYER_lockTargetEntity(player);
  return target && PLAYER_surfaceDistance(player, target, nullptr) < 0.05f ? 1 : 0;
}

int PLAYER_inLeapA(EntityRec* player, const PlayerMoveRow*) {
  return GAME_ext(player)->state == PSTATE_LEAP_1 ? 1 : 0;
}
int PLAYER_inLeapB(EntityRec* player, const PlayerMoveRow*) {
  return GAME_ext(player)->state == PSTATE_LEAP_2 ? 1 : 0;
}

// The charge follows the third stage, counted from 0, and only if that stage's record has flag 2
// and names the enemy still locked.
int PLAYER_canCharge(EntityRec* player, const PlayerMoveRow*) {
  PlayerDataBlock* pd = PLAYER_data(player);
  const PlayerComboEntry& third = pd->combo.stages[2];
  return magicOne(pd) && pd->lockTarget && pd->combo.comboStage == 2 && (third.flags & 2) &&
                 third.ref == pd->lockTarget
             ? 1
             : 0;
}

// PLAYER_chargeEnter sets the timer to 0.5, so a value below that means the countdown has begun.
// The stick can leave the charge from then on; the stand and the idle wait for 0.
int PLAYER_chargeToStrafe(EntityRec* player, const PlayerMoveRow* row) {
  return PLAYER_data(player)->chargeTimer < 0.5f && PLAYER_stickMoved(player, row) &&
                 PLAYER_hasLockedTarget(player)
             ? 1
             : 0;
}
int PLAYER_chargeToStand(EntityRec* player, const PlayerMoveRow*) {
  return PLAYER_data(player)->chargeTimer <= 0.0f && PLAYER_hasLockedTarget(player) ? 1 : 0;
}
// This passes whenever PLAYER_chargeToStand does, so the order of the two in the state's row
// decides which is taken.
int PLAYER_chargeToIdle(EntityRec* player, const PlayerMoveRow*) {
  return PLAYER_data(player)->chargeTimer <= 0.0f ? 1 : 0;
}

// The gap on the ground between the two bodies, with height ignored. Centres 3 apart with radii
// 0.5 and 0.7 give 1.8, and overlapping bodies give a negative value. A target's radius is taken
// off even when a point is given.
float PLAYER_surfaceDistance(EntityRec* player, EntityRec* target, const VEC3* point) {
  VEC3 from = ECOLL_modelPosition(player);
  VEC3 to = point ? *point : (target ? ECOLL_modelPosition(target) : from);
  from.z = to.z = 0.0f;
  float d = VEC_distance(&from, &to) - GAME_ext(player)->bodyRadius;
  if (target) d -= GAME_ext(target)->bodyRadius;
  return d;
}

// --- Power leap --------------------------------------------------------------

void PLAYER_leapStart(EntityRec* player, const PlayerMoveRow*) {
  PlayerDataBlock* pd = PLAYER_data(player);
  EntityRec* target = PLAYER_lockTargetEntity(player);
  pd->leapTarget = pd->lockTarget;
  float d = target ? PLAYER_surfaceDistance(player, target, nullptr) : 0.0f;
  // The leap covers at most 8, however far the target is, and never goes backwards when the bodies
  // overlap.
  if (d > 8.0f) d = 8.0f;
  if (d < 0.0f) d = 0.0f;
  pd->leapElapsed = 0.0f;
  pd->leapDistance = 0.0f;
  const float s = d * 6.6666667f;
  // The speeds grow with the distance, so every leap takes about 0.17 s. A distance of 6 starts at
  // 60 and ends at 10, a mean of 35, and 6 / 35 is 0.171.
  pd->leapStartSpeed = 1.5f * s;
  pd->leapEndSpeed = 0.25f * s;
  const float mean = pd->leapStartSpeed + (pd->leapEndSpeed - pd->leapStartSpeed) / 2.0f;
  // No distance gives a duration of 0, without dividing by 0, and the leap is over on its first
  // frame with any time in it.
  pd->leapDuration = mean > 0.0f ? d / mean : 0.0f;
  pd->leapAccel = pd->leapDuration > 0.0f ? (pd->leapEndSpeed - pd->leapStartSpeed) / pd->leapDuration : 0.0f;
  if (target) pd->leapAim = ECOLL_modelPosition(target);
  GAME_ext(player)->turnProgress = 1.0f;
}

void PLAYER_leapState(EntityRec* player) {
  PlayerDataBlock* pd = PLAYER_data(player);
  const PlayerStateRow* row = PLAYER_currentRow(player);
  pd->rootMotionY = 0.0f;
  pd->flags |= PLAYERFLAG_TURN_TO_TARGET;
  pd->leapElapsed += PLAYER_frameTime();
  // The time is capped at the duration, so the last frame lands on the full distance instead of
  // running past it.
  const float e = pd->leapElapsed < pd->leapDuration ? pd->leapElapsed : pd->leapDuration;
  const float distance = pd->leapAccel * e * e / 2.0f + pd->leapStartSpeed * e;
  // The motion is the old distance minus the new one, hence negative, because forward is minus y
  // here as it is for the stick.
  pd->rootMotionY = pd->leapDistance - distance;
  pd->leapDistance = distance;
  // The follow-up moves are tried only when the leap's time is over. If none fits, the state stays
  // and adds no more distance.
  if (row && pd->leapElapsed > pd->leapDuration) {
    const float entry = row->entryTime;
    for (int32_t i = 0; i < row->moveCount; ++i) {
      const PlayerMoveRow* move = row->moveRows[i];
      if (!PLAYER_comboTest(player, move, PLAYER_stateNode(player))) continue;
      // The landing attack starts part of the way in, at the time its leap row gives.
      if (entry > 0.0f)
        if (AnimNode* node = ANM_findNodeById(PLAYER_animator(player), move->animId)) ANM_nodeSetTime(node, entry);
      return;
    }
  }
  PLAYER_applyRootMotion(player);
}

// --- Magic charge ------------------------------------------------------------

void PLAYER_chargeEnter(EntityRec* player) {
  PlayerDataBlock* pd = PLAYER_data(player);
  // The blood and the target are noted at the start, so the blow does not depend on a lock that
  // changes during the charge.
  pd->chargeBlood = pd->blood;
  pd->chargeTarget = pd->lockTarget;
  pd->chargeTimer = 0.5f;
}

void PLAYER_chargeState(EntityRec* player) {
  PlayerDataBlock* pd = PLAYER_data(player);
  Animator* animator = PLAYER_animator(player);
  AnimNode* root = animator ? animator->root : nullptr;
  const int32_t rootId = root ? root->id : 0;
  if (rootId == 27) {
    // The blow falls when animation 27 ends. Animation 28 is then played in its place, which keeps
    // the damage from being sent twice.
    if (PLAYER_nodeEnds(root)) {
      if (pd->chargeTarget) {
        float amount = pd->chargeBlood * 10.0f;
        // Ten times the blood, kept within 20 and 100: 1.5 gives 20, 6 gives 60 and 12 gives 100.
        amount = amount < 20.0f ? 20.0f : amount > 100.0f ? 100.0f : amount;
        // The multiplier and push still hold what the last attack state left, so the blow sets its
        // own first.
        pd->attackMultiplier = 1.0f;
        GAME_ext(player)->pushStrength = 10.0f;
        FIGHT_sendDamage(player, ENTITY_fromRef(pd->chargeTarget), amount, 2, 2, 0x40);
        MAGIC_update(player, 1);
      }
      ANIMTAB_play(PLAYER_animTable(player), 28, player);
    }
  } else {
    pd->chargeTimer -= PLAYER_frameTime();
    if (pd->chargeTimer <= 0.0f) {
      // The timer is held at 0, and the blood is spent unless a script holds the magic.
      pd->chargeTimer = 0.0f;
      if (!pd->scriptMagicHold) pd->blood = 0.0f;
    }
  }
  const PlayerStateRow* row = PLAYER_currentRow(player);
  // While animation 27 plays the timer still stands at 0.5, so no move can cut the blow short.
  if (row && pd->chargeTimer < 0.5f) {
    PLAYER_updateLock(player);
    for (int32_t i = 0; i < row->moveCount; ++i) {
      if (!PLAYER_comboTest(player, row->moveRows[i], PLAYER_stateNode(player))) continue;
      // A move taken before the timer runs out spends the blood as well, so leaving early does not
      // save it.
      if (!pd->scriptMagicHold) pd->blood = 0.0f;
      return;
    }
  }
  PLAYER_applyRootMotion(player);
}

// --- The sword's bone pass ---------------------------------------------------

void PLAYER_swordBonePass(Animator* animator, void*) {
  AnimChannel* channels = ANM_module.current;
  if (!channels) return;
  const int32_t sword = ANM_findBone(animator, "cpBipDorran Sword");
  if (sword < 0) return;
  channels[sword].scale.z *= 1.5f;
  const int32_t coll = ANM_findBone(animator, "COLL:cpBipDorran Sword");
  if (coll < 0) return;
  channels[coll].scale.x *= 4.0f;
  channels[coll].scale.y *= 2.0f;
}
