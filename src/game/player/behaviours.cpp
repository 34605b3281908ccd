// The player's root motion and the states the stick drives: standing and
// its fidgets, running, turning and stopping, the free swipe, the locked
// stance, strafing and leaving the lock, and being hit. The states that
// events and scripts put the player in are in behaviours_events.cpp.
#include "game/player/behaviours.h"

#include <cmath>
#include <initializer_list>

#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/setup.h"
#include "game/player/actions.h"
#include "game/player/behaviours_local.h"
#include "game/player/lock.h"
#include "game/player/moves.h"
#include "game/player/statehelp.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "shell/core/rand.h"
#include "shell/sound/sound.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"

namespace behaviours_local {

// Runs the player's stick-driven states and moves the player by the root displacement of the
// playing animation. A state's update looks at the lock, the stick and the attack presses, then
// either hands over to another state within the same frame or calls a root motion function, which
// advances the animator before it shifts the root link. Enter functions build fades by chaining
// one animation node under another, and later code finds those nodes again by id or through the
// root. The facing, the flags and the node tree are shared by all of this, so the order of the
// steps matters.
PlayerDataBlock* pd(EntityRec* player) { return PLAYER_data(player); }
GameEntityExt* ext(EntityRec* player) { return GAME_ext(player); }

int play(EntityRec* player, int32_t id) { return ANIMTAB_play(PLAYER_animTable(player), id, player); }
AnimNode* rootOf(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  return a ? a->root : nullptr;
}
AnimNode* nodeOf(EntityRec* player, int32_t id) {
  Animator* a = PLAYER_animator(player);
  return a ? ANM_findNodeById(a, id) : nullptr;
}
float lengthOf(const AnimNode* node) { return node && node->header ? node->header->length : 0.0f; }

// Steps the new state at once, so its enter and update can run before this returns and may change
// state again. Callers return right after it, because nodes they looked up earlier may be gone.
// Two states that keep choosing each other would recurse without end.
void change(EntityRec* player, int32_t state) {
  PLAYER_setState(player, state);
  PLAYER_stateStep(player);
}

// A new state whose enter must not run again: the current animation carries on.
void changeQuiet(EntityRec* player, int32_t state) {
  PLAYER_setState(player, state);
  // With the previous state equal to the current one, the step sees no state change and skips the
  // enter.
  ext(player)->previousState = ext(player)->state;
  PLAYER_stateStep(player);
}

bool pressedAttack(EntityRec* player) {
  return (pd(player)->actionBits & (ACTION_ATTACK1_PRESSED | ACTION_ATTACK2_PRESSED)) != 0;
}

// fmod keeps the sign of its argument, so a negative remainder is lifted by one full turn: -1
// becomes about 5.28.
float wrapAngle(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}
// Used on differences of facings so that a turn goes the short way round: a difference of 6
// becomes about -0.28.
float wrapSigned(float a) {
  a = wrapAngle(a);
  return a > kPi ? a - kTwoPi : a;
}

// Model placement: facing a looks along (-sin a, -cos a).
void setFacingRotation(MTX& m, float a) {
  // Only the three rotation rows are written; the position in row 3 stays as it is.
  const float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c, m.m[0][1] = -s, m.m[0][2] = 0;
  m.m[1][0] = s, m.m[1][1] = c, m.m[1][2] = 0;
  m.m[2][0] = 0, m.m[2][1] = 0, m.m[2][2] = 1;
}
// Multiplies the row vector by the matrix of setFacingRotation. Forward is negative local y: {0,
// -1, 0} comes out as (-sin a, -cos a), the direction of the facing.
VEC3 toWorld(const VEC3& v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c + v.y * s, -v.x * s + v.y * c, v.z};
}
// The inverse of toWorld, the same rotation with the signs of the sines swapped.
VEC3 toLocal(const VEC3& v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

HX_MTXLINK* rootLink(EntityRec* player) {
  HX_MODEL* model = ext(player)->model;
  return model ? MODEL_getRootLink(model) : nullptr;
}

// This frame's root displacement scaled per axis by the animator's scale.
VEC3 rootDisplacement(EntityRec* player) {
  // Callers run ANIMTAB_update first, so that control 0 holds the displacement of the current
  // frame and not of the one before.
  Animator* a = PLAYER_animator(player);
  if (!a || a->controlCount <= 0) return {0, 0, 0};
  const VEC3& p = a->controls[0].position;
  return {p.x * a->scale.x, p.y * a->scale.y, p.z * a->scale.z};
}

// Moves the root link by a local displacement and turns it to the facing.
void moveRoot(EntityRec* player, const VEC3& local) {
  HX_MTXLINK* link = rootLink(player);
  if (!link) return;
  const float facing = ext(player)->facing;
  const VEC3 d = toWorld(local, facing);
  link->local.m[3][0] += d.x;
  link->local.m[3][1] += d.y;
  link->local.m[3][2] += d.z;
  setFacingRotation(link->local, facing);
}

// Makes the current facing the base of the next turn. PLAYER_turnToTarget measures from
// targetFacing, so a stale value there would pull the player back toward an old heading.
void settleFacing(EntityRec* player) {
  GameEntityExt* e = ext(player);
  e->targetFacing = e->facing;
  e->turnProgress = 0.0f;
}

VEC3 positionOf(EntityRec* player) { return ECOLL_modelPosition(player); }

// A bank or cue that is not found plays nothing, and the caller is not told.
void playSound3D(EntityRec* player, const char* bank, const char* cue) {
  SoundBank* b = SOUND_findBank(bank);
  if (!b) return;
  const int32_t c = SOUND_findCue(b, cue);
  if (c < 0) return;
  const VEC3 at = PLAYER_headPosition(player);
  const float p[3] = {at.x, at.y, at.z};
  SOUND_play3D(b, c, p, 0);
}

// Clears the targets a scripted state starts without.
void dropTargets(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  d->lockTarget = 0;
  d->secondaryTarget = 0;
  e->autoTarget = 0;
  d->flags &= ~PLAYERFLAG_LOCK_TOGGLED;
  e->gameFlags &= ~PLAYER_GF_BEING_HIT;
  e->pushDistance = 0.0f;
}

void removeKeyPickup(EntityRec* player) {
  if (nodeOf(player, kKeyOpen)) g_gameHooks.level.PUP_removeFrameSyncObj(10, 1);
}

// Ends a fade-out. Its address also marks the ramp: unlinkRootBlend compares against it to tell
// this kind of fade from others.
int unlinkDone(AnimNode* node, void* player) {
  return ANIMTAB_unlinkBlend(node, static_cast<EntityRec*>(player));
}

// Ends a fade-in, the opposite case to unlinkDone: the node on top stays, and the faded animation
// chained under it is taken out of the chain and then freed.
int cutChainDone(AnimNode* node, void*) {
  if (AnimNode* chain = node->chainChild) {
    ANM_chainRemove(chain);
    ANM_freeNode(chain);
  }
  return 0;
}

// Takes the root out of the tree alone; its siblings are freed.
AnimNode* takeRoot(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  AnimNode* root = a ? ANM_detachRoot(a) : nullptr;
  if (root && root->next) {
    AnimNode* rest = root->next;
    // Both links are cut before the siblings are freed, so that the free cannot reach the root
    // handed back. The caller then owns that root and has to put it back into a tree or free it.
    root->next = nullptr;
    rest->prev = nullptr;
    ANM_freeNode(rest);
  }
  if (root && ext(player)->collisionAnim == root) ext(player)->collisionAnim = nullptr;
  return root;
}

// Unlinks the root's blend when its ramp was set to do so at its end.
void unlinkRootBlend(EntityRec* player) {
  AnimNode* root = rootOf(player);
  if (root && root->ops && root->ops->done == unlinkDone && root->chainChild) ANIMTAB_unlinkBlend(root, player);
}

// A node whose time reached `at` this frame or before.
bool reached(const AnimNode* node, float at) {
  // A missing node counts as reached, so a state waiting for a moment in an animation does not
  // wait for ever.
  if (!node) return true;
  return node->time + ANM_nodeStep(node) >= at;
}

}  // namespace behaviours_local

using namespace behaviours_local;

namespace {

// --- The stand's fidgets -----------------------------------------------------

struct FidgetSounds {
  const char* bank;
  const char* cue;
  // Animation times at which the cue plays. Only the first count entries are read.
  float frames[8];
  int32_t count;
};
// Indexed by the number fidgetSet returns. Row 0 is the silent set, which fidgetSounds rejects
// before it reads a row.
const FidgetSounds kFidgetSounds[6] = {
    {nullptr, nullptr, {}, 0},
    {"Weapons", "Sword-Swish-Long", {22, 36, 50, 64, 78, 92, 103, 118}, 8},
    {"Dorran", "Change-Gemini", {21, 59}, 2},
    {"Dorran", "Curious", {26, 50, 85}, 3},
    {"Weapons", "Axe-Swish-Medium", {60, 92}, 2},
    {"Dorran", "Pull-Exert", {70, 121}, 2},
};

// The fidget sound set of an animation and weapon, 0 for none.
int32_t fidgetSet(int32_t weapon, int32_t anim) {
  switch (weapon) {
    case WEAPON_SWORD:
      return anim == kIdleShow ? 1 : anim == kIdleStretch ? 5 : 0;
    case WEAPON_AXE:
      return anim == kIdleShow ? 4 : 3;
    case WEAPON_GAUNTLETS:
      return 2;
    default:
      return 0;
  }
}

// Keeps the top seven bits of a 32-bit value, giving 0 to 127.
uint32_t random128() { return RAND_next() >> 25; }

// Picks what follows the idle that is running out. A fidget can only follow the plain idle, so two
// never play in a row, and it comes up in 25 of 128 draws. A second draw splits those: below 40
// looks around, 40 to 79 stretches, the remaining 48 values show the weapon. With an auto target
// the first two are ruled out and the show is left.
void nextIdle(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  Animator* a = PLAYER_animator(player);
  AnimNode* root = a ? a->root : nullptr;
  int32_t next = kIdle;
  if (root && root->id == kIdle && PLAYER_isAttackablePlayer(player) && !(d->flags & PLAYERFLAG_NO_IDLE) &&
      random128() < 25) {
    const uint32_t r = random128();
    next = r < 40 && !e->autoTarget ? kIdleLook : r < 80 && !e->autoTarget ? kIdleStretch : kIdleShow;
  }
  AnimNode* node = ANIMTAB_makeNode(PLAYER_animTable(player), next);
  if (!node || !a) return;
  ANM_pushNode(a, node);
  // The new node lies in front of the old one and fades in from 0 to 1 over 16 frames.
  PLAYER_setRamp(node, ANM_OP_SLERP, 0.0f, 1.0f, 16.0f, PLAYER_blendInDone, player);
  if (next == kIdle) {
    ANM_nodeSetTime(node, 5.0f);
    d->flags &= ~PLAYERFLAG_FIDGET_SOUND;
    return;
  }
  // Remembers which weapon the sounds were chosen for; the stand drops them when another weapon is
  // in hand.
  d->fidgetWeapon = d->weaponKind;
  if (d->flags & PLAYERFLAG_FIDGET_SOUND) return;
  if (d->weaponKind == WEAPON_NONE) {
    d->flags &= ~PLAYERFLAG_FIDGET_SOUND;
    return;
  }
  d->flags |= PLAYERFLAG_FIDGET_SOUND;
  d->fidgetSoundSet = fidgetSet(d->weaponKind, next);
}

void fidgetSounds(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  AnimNode* root = rootOf(player);
  if (!(d->flags & PLAYERFLAG_FIDGET_SOUND) || !root) return;
  if (d->fidgetSoundSet < 1 || d->fidgetSoundSet > 5) return;
  const FidgetSounds& s = kFidgetSounds[d->fidgetSoundSet];
  for (int32_t i = 0; i < s.count; ++i)
    if (ANM_nodeCrossesTime(root, s.frames[i])) playSound3D(player, s.bank, s.cue);
}

// --- Strafing ----------------------------------------------------------------

enum : uint32_t { kLeftRuns = 1, kRightRuns = 2, kForwardRuns = 4, kBackRuns = 8 };

void stopStrafe(AnimNode* node, uint32_t& flags, uint32_t bit) {
  flags &= ~bit;
  if (node) ANIMTAB_firstOp(node, ANM_OP_NONE);
}
// The running bit is set even when the node is missing, so the start is not tried again each
// frame. timeOf then gives 0 for that node.
void startStrafe(AnimNode* node, uint32_t& flags, uint32_t bit, float time) {
  flags |= bit;
  if (!node) return;
  ANIMTAB_firstOp(node, ANM_OP_SAMPLE);
  ANM_nodeSetTime(node, time);
}
float timeOf(const AnimNode* node) { return node ? node->time : 0.0f; }

// Starts and stops the four strafe walks by the stick as seen from the facing. A walk that starts
// takes its time from one already running, shifted by 20 frames for some pairs, so that the two
// keep a fixed phase: with left at 12, forward starts at 32, while with right at 12 it starts at
// 12. The forward and back pair is settled first, so from rest a forward-left push starts forward
// at 0 and left at 20.
void strafeBlend(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  AnimNode* fwd = nodeOf(player, kStrafeForward);
  AnimNode* back = nodeOf(player, kStrafeBack);
  AnimNode* left = nodeOf(player, kStrafeLeft);
  AnimNode* right = nodeOf(player, kStrafeRight);
  VEC3 local = toLocal(d->moveDirection, ext(player)->facing);
  local.z = 0.0f;
  // Unit length makes the squares of x and y add up to 1, which the blend at the end relies on.
  // The strafe update calls this only with a moving stick, so the length is not 0.
  VEC_normalize(&local, &local);
  uint32_t& f = d->strafeBlend;
  if (local.y < 0.0f) {
    stopStrafe(back, f, kBackRuns);
    if (!(f & kForwardRuns))
      startStrafe(fwd, f, kForwardRuns,
                  f & kLeftRuns ? timeOf(left) + 20.0f : f & kRightRuns ? timeOf(right) : 0.0f);
  } else if (local.y > 0.0f) {
    stopStrafe(fwd, f, kForwardRuns);
    if (!(f & kBackRuns))
      startStrafe(back, f, kBackRuns, f & kLeftRuns ? timeOf(left) : f & kRightRuns ? timeOf(right) + 20.0f : 0.0f);
  } else {
    // A pure side step: neither walk of this pair may run, and both are rewound.
    stopStrafe(fwd, f, kForwardRuns);
    stopStrafe(back, f, kBackRuns);
    if (fwd) ANM_nodeSetTime(fwd, 0.0f);
    if (back) ANM_nodeSetTime(back, 0.0f);
  }
  if (local.x > 0.0f) {
    stopStrafe(right, f, kRightRuns);
    if (!(f & kLeftRuns))
      startStrafe(left, f, kLeftRuns,
                  f & kForwardRuns ? timeOf(fwd) + 20.0f : f & kBackRuns ? timeOf(back) : 0.0f);
  } else if (local.x < 0.0f) {
    stopStrafe(left, f, kLeftRuns);
    if (!(f & kRightRuns))
      startStrafe(right, f, kRightRuns, f & kForwardRuns ? timeOf(fwd) : f & kBackRuns ? timeOf(back) + 20.0f : 0.0f);
  } else {
    stopStrafe(left, f, kLeftRuns);
    stopStrafe(right, f, kRightRuns);
    if (left) ANM_nodeSetTime(left, 0.0f);
    if (right) ANM_nodeSetTime(right, 0.0f);
  }
  // Moving diagonally: the forward or back walk lies over the side step by
  // the square of the forward part.
  AnimNode* running = f & kForwardRuns ? fwd : f & kBackRuns ? back : nullptr;
  if (running) {
    AnimOp* op = ANIMTAB_firstOp(running, local.x != 0.0f ? ANM_OP_SLERP : ANM_OP_SAMPLE);
    // An even diagonal has y of about 0.71 either way and blends half and half. With y at 0.5,
    // mostly sideways, the forward or back walk gets a quarter.
    if (op && local.x != 0.0f) op->value = local.y * local.y;
  }
}

// Loops the stance between frames 20 and 60.
void loopStance(AnimNode* stance) {
  // Tested on the time the coming step will reach: at 59.5 with a step of 1 the time is set back
  // to 19.5, and the step lands on 20.5 without losing the fraction.
  if (stance && ANM_nodeNextTime(stance) >= 60.0f) ANM_nodeSetTime(stance, stance->time - 40.0f);
}

}  // namespace

// --- Root motion -------------------------------------------------------------

void PLAYER_applyRootMotion(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  e->movementIntensity = 1.0f;
  if (d->flags & PLAYERFLAG_TURN_TO_TARGET) {
    // The flag is a request that lasts over several frames. PLAYER_turnToTarget clears it once the
    // player faces the target, and without a target it is dropped here.
    if (d->lockTarget)
      PLAYER_turnToTarget(player);
    else
      d->flags &= ~PLAYERFLAG_TURN_TO_TARGET;
  }
  ANIMTAB_update(player);
  VEC3 local = rootDisplacement(player);
  // An extra shift along local y for this frame alone. It is added after the animator's scale, so
  // it is not scaled, and it is cleared below so that the next frame does not repeat it.
  local.y += d->rootMotionY;
  moveRoot(player, local);
  settleFacing(player);
  d->rootMotionY = 0.0f;
}

// Turns toward the lock target in each frame that has one, without waiting for the turn request
// flag, and leaves rootMotionY unread.
void PLAYER_lockedRootMotion(EntityRec* player) {
  ext(player)->movementIntensity = 1.0f;
  if (pd(player)->lockTarget) PLAYER_turnToTarget(player);
  ANIMTAB_update(player);
  moveRoot(player, rootDisplacement(player));
  settleFacing(player);
}

void PLAYER_runMotion(EntityRec* player, AnimNode* walk) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  if (walk) ANIMTAB_crossFade(walk, d->stickMagnitude, 10.0f, 60.0f);
  e->movementIntensity = d->stickMagnitude;
  ANIMTAB_update(player);
  // A neutral stick gives no heading. The animation has advanced by now, but the root stays where
  // it is and the facing is kept.
  if (PLAYER_stickNeutral(player)) return;
  e->facing = IV_vectorYaw(&d->moveDirection);
  moveRoot(player, rootDisplacement(player));
  settleFacing(player);
}

void PLAYER_jumpMotion(EntityRec* player, AnimNode* node) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  if (node) ANIMTAB_crossFade(node, d->stickMagnitude, 10.0f, 60.0f);
  e->movementIntensity = 1.0f;
  const float step = PLAYER_frameStep60();
  d->jumpTurnRate += d->jumpTurnAccel * step;
  if (d->jumpTurnRate > d->jumpMaxTurnRate) d->jumpTurnRate = d->jumpMaxTurnRate;
  // Steering needs a moving stick and the ground flag. Otherwise the wanted facing is the current
  // one, the difference is 0 and the heading holds.
  const bool steer = !PLAYER_stickNeutral(player) && (e->gameFlags & GAMEFLAG_ON_GROUND);
  const float wanted = steer ? IV_vectorYaw(&d->moveDirection) : e->facing;
  const float diff = wrapSigned(wanted - e->facing);
  if (std::fabs(diff) <= d->jumpTurnRate) {
    e->facing = wanted;
    e->turnProgress = 0.0f;
  } else {
    e->facing = wrapAngle(e->facing + (diff > 0 ? 1.0f : -1.0f) * d->jumpTurnRate * step);
  }
  ANIMTAB_update(player);
  moveRoot(player, rootDisplacement(player));
  if (HX_MTXLINK* link = rootLink(player)) {
    const float along = d->jumpForwardSpeed * PLAYER_frameTime() * 30.0f;
    // Row 1 of the link is the local y axis, which moveRoot has just turned to the new facing.
    // Forward is negative y, so a negative jumpForwardSpeed carries the player ahead.
    link->local.m[3][0] += link->local.m[1][0] * along;
    link->local.m[3][1] += link->local.m[1][1] * along;
    link->local.m[3][2] += link->local.m[1][2] * along;
  }
}

void PLAYER_turnToTarget(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  EntityRec* target = PLAYER_lockTargetEntity(player);
  if (!target) {
    d->lockTarget = 0;
    return;
  }
  const VEC3 from = positionOf(player), to = positionOf(target);
  const VEC3 dir = {to.x - from.x, to.y - from.y, 0.0f};
  const float yaw = IV_vectorYaw(&dir);
  // targetFacing is the facing the turn started from, not the one it ends at.
  const float diff = wrapSigned(yaw - e->targetFacing);
  // Within 5 degrees the player snaps onto the target and the turn request is done.
  if (std::fabs(diff) <= 0.08726647f) {
    e->facing = e->targetFacing = yaw;
    e->turnProgress = 0.0f;
    d->flags &= ~PLAYERFLAG_TURN_TO_TARGET;
    return;
  }
  // Gains an eighth per step. The root motion functions here settle the facing afterwards, which
  // resets the progress, so under them each frame closes an eighth of what is left: with a step of
  // 1, a gap of 0.8 shrinks to 0.7, then to about 0.61, until the snap above takes over.
  float blend = e->turnProgress + PLAYER_frameStep60() * 0.125f;
  blend = blend < 0.0f ? 0.0f : blend > 1.0f ? 1.0f : blend;
  e->turnProgress = blend;
  e->facing = wrapAngle(e->targetFacing + diff * blend);
}

float PLAYER_desiredFacing(EntityRec* player) {
  if (PLAYER_updateLock(player)) {
    // Locked: toward the lock target, or the facing kept when it is gone.
    if (EntityRec* target = PLAYER_lockTargetEntity(player)) {
      const VEC3 from = positionOf(player), to = positionOf(target);
      const VEC3 dir = {to.x - from.x, to.y - from.y, 0.0f};
      return IV_vectorYaw(&dir);
    }
    return ext(player)->facing;
  }
  return IV_vectorYaw(&pd(player)->moveDirection);
}

float PLAYER_stickAngle(EntityRec* player) {
  // Positive angles lie to the player's right, because the heading turns that way as the facing
  // grows.
  float d = wrapSigned(PLAYER_desiredFacing(player) - ext(player)->facing) * kDegreesPerRadian;
  // Folds -180 onto 180, so that straight behind has a single value.
  if (d <= -180.0f) d += 360.0f;
  return d;
}

// The bounds belong to the milder choice: 30 still runs, 31 turns right, 105 still turns right and
// 106 turns around. The negative side mirrors this to the left.
int32_t PLAYER_turnChoice(float d) {
  if (d > 30.0f && d <= 105.0f) return PSTATE_TURN_RIGHT;
  if (d >= -105.0f && d < -30.0f) return PSTATE_TURN_LEFT;
  if (d > 105.0f || d < -105.0f) return PSTATE_TURN_AROUND;
  return PSTATE_RUN;
}

// Compares with exactly 0, so any small drift left in the move direction counts as a push.
int PLAYER_stickNeutral(EntityRec* player) {
  const VEC3& d = pd(player)->moveDirection;
  return d.x == 0.0f && d.y == 0.0f ? 1 : 0;
}

// --- States ------------------------------------------------------------------

void PLAYER_noneState(EntityRec*) {}

void PLAYER_clearFree(EntityRec* player) { pd(player)->flags &= ~PLAYERFLAG_FREE; }

void PLAYER_standEnter(EntityRec* player) {
  play(player, kIdle);
  pd(player)->flags |= PLAYERFLAG_FREE;
  pd(player)->flags &= ~PLAYERFLAG_FIDGET_SOUND;
}

// The order of the tests sets their priority: the lock wins over the stick, and the stick over an
// attack press. Each of them leaves the state at once, so the idle below runs only when none
// applies.
void PLAYER_standUpdate(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  if (d->fidgetWeapon != d->weaponKind) d->flags &= ~PLAYERFLAG_FIDGET_SOUND;
  PLAYER_resetCombo(player);
  if (PLAYER_updateLock(player)) {
    change(player, PSTATE_LOCKED_STAND);
    return;
  }
  if (!PLAYER_stickNeutral(player)) {
    change(player, PLAYER_turnChoice(PLAYER_stickAngle(player)));
    return;
  }
  if (pressedAttack(player)) {
    d->flags &= ~PLAYERFLAG_FIDGET_SOUND;
    change(player, PSTATE_FREE_SWIPE);
    return;
  }
  // The successor is chosen 8 frames before the end, while the old animation still has frames to
  // play under the new one's fade.
  AnimNode* root = rootOf(player);
  // A missing idle counts as ended: the next one is chosen at once.
  if (!root || ANM_nodeCrossesTime(root, lengthOf(root) - 8.0f)) nextIdle(player);
  // Read again because nextIdle may have put a new node in front.
  root = rootOf(player);
  // Catches an idle that reaches its end without a successor. Going back by 59 frames instead of
  // to 0 keeps the fraction of the frame.
  if (root && root->id == kIdle && PLAYER_nodeEnds(root)) ANM_nodeSetTime(root, root->time - 59.0f);
  fidgetSounds(player);
  PLAYER_applyRootMotion(player);
}

void PLAYER_holdEnter(EntityRec* player) { pd(player)->flags |= PLAYERFLAG_FREE; }

void PLAYER_runEnter(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  pd(player)->flags |= PLAYERFLAG_FREE;
  if (!a) return;
  // The old root is taken out before the walk is played, so that it survives and can fade.
  // Afterwards it goes back as the root with the walk chained under it, fades from 1 to 0 over 4
  // frames and is then unlinked. If either node is missing, the other stays as the root alone.
  AnimNode* old = takeRoot(player);
  play(player, kWalk);
  if (!old) return;
  AnimNode* walk = ANM_detachRoot(a);
  ANM_setRootNode(a, old);
  if (!walk) return;
  ANM_chainAppend(a, old, walk);
  PLAYER_setRamp(old, ANM_OP_SLERP, 1.0f, 0.0f, 4.0f, unlinkDone, player);
  // The walk is what remains after the fade, so collisions follow it from the start.
  ext(player)->collisionAnim = walk;
}

void PLAYER_runUpdate(EntityRec* player) {
  if (PLAYER_updateLock(player)) {
    change(player, PSTATE_LOCKED_STAND);
  } else if (PLAYER_stickNeutral(player)) {
    change(player, PSTATE_STOP_RUN);
  } else if (pressedAttack(player)) {
    change(player, PSTATE_FREE_SWIPE);
  } else {
    const int32_t next = PLAYER_turnChoice(PLAYER_stickAngle(player));
    // Up to 30 degrees the run motion takes the new heading directly; a wider angle goes through a
    // turn state. The walk is looked up by id because it may still be chained under the animation
    // that is fading out.
    if (next == PSTATE_RUN)
      PLAYER_runMotion(player, nodeOf(player, kWalk));
    else
      change(player, next);
  }
}

void PLAYER_stopEnter(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  pd(player)->flags |= PLAYERFLAG_FREE;
  if (!a) return;
  AnimNode* root = a->root;
  // Ends a fade that is still under way, so that the stop blends from one animation and not from a
  // half-faded pair.
  if (root && root->ops && root->ops->value > 0.0f && root->chainChild) ANIMTAB_unlinkBlend(root, player);
  AnimNode* old = takeRoot(player);
  play(player, kIdle);
  if (!old) return;
  AnimNode* idle = a->root;
  if (!idle) {
    // Without the idle there is nothing to fade into: the old animation goes
    // too, and the update stands at once rather than walking on the spot.
    ANM_setRootNode(a, old);
    ANIMTAB_clearBlends(player);
    return;
  }
  ANM_chainAppend(a, idle, old);
  // The idle fades in over 3 frames, and cutChainDone then frees the old animation. The update
  // takes the chained node as the sign that the fade is still running.
  PLAYER_setRamp(idle, ANM_OP_SLERP, 0.0f, 1.0f, 3.0f, cutChainDone, player);
}

void PLAYER_stopUpdate(EntityRec* player) {
  AnimNode* root = rootOf(player);
  if (root && root->chainChild) {
    if (!PLAYER_stickNeutral(player)) {
      const int32_t next = PLAYER_turnChoice(PLAYER_stickAngle(player));
      // The old walk goes before the run is entered, since the run's enter plays a new one.
      if (next == PSTATE_RUN) cutChainDone(root, player);
      change(player, next);
    } else if (pressedAttack(player)) {
      cutChainDone(root, player);
      change(player, PSTATE_FREE_SWIPE);
    } else {
      // The stick is neutral here, so this only advances the fading walk and does not move the
      // player.
      PLAYER_runMotion(player, root->chainChild);
    }
    return;
  }
  // The idle is already playing as the root; the stand's own enter would start it over.
  changeQuiet(player, PSTATE_STAND);
}

void PLAYER_swipeEnter(EntityRec* player) {
  const PlayerStateRow* row = PLAYER_currentRow(player);
  // A row without an animation of its own falls back to the plain swipe.
  const int32_t anim = row && row->animId ? row->animId : kSwipe;
  play(player, anim);
  PLAYER_attackSwipe(player, anim);
}

void PLAYER_swipeUpdate(EntityRec* player) {
  // Cleared before the attack values are applied, so that no offset left from an earlier frame is
  // used.
  pd(player)->rootMotionY = 0.0f;
  if (const PlayerStateRow* row = PLAYER_currentRow(player)) PLAYER_attackValues(player, row);
  AnimNode* swipe = PLAYER_stateNode(player);
  if (PLAYER_nodeEnds(swipe)) {
    // A swipe that cannot play ends in the frame it began. The press that
    // started it is used up: the stand (or the run) would otherwise take it
    // again within the frame and swipe again, and again.
    if (PLAYER_nodeUnplayable(swipe)) pd(player)->actionBits &= ~(ACTION_ATTACK1_PRESSED | ACTION_ATTACK2_PRESSED);
    change(player, PSTATE_STAND);
    return;
  }
  PLAYER_applyRootMotion(player);
}

void PLAYER_turnEnter(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  const PlayerStateRow* row = PLAYER_currentRow(player);
  pd(player)->flags |= PLAYERFLAG_FREE;
  if (!a || !row) return;
  // Playing the walk first replaces the tree; the walk is then lifted out and chained under the
  // turn. If the turn cannot be made, the walk goes back as the root so that the player still has
  // an animation.
  play(player, kWalk);
  AnimNode* walk = ANM_detachRoot(a);
  AnimNode* turn = ANIMTAB_makeNode(PLAYER_animTable(player), row->animId);
  if (!turn) {
    if (walk) ANM_setRootNode(a, walk);
    return;
  }
  ANM_setRootNode(a, turn);
  // The turn is set as the root directly instead of through play, so its collision volumes are
  // built here.
  ECOLL_buildVolumes(player, turn);
  if (!walk) return;
  ANM_chainAppend(a, turn, walk);
  // The fade lasts as long as the turn itself: halfway through, turn and walk count equally, and
  // at the end only the walk is left.
  PLAYER_setRamp(turn, ANM_OP_SLERP, 1.0f, 0.0f, lengthOf(turn), unlinkDone, player);
}

void PLAYER_turnUpdate(EntityRec* player) {
  if (PLAYER_updateLock(player)) {
    unlinkRootBlend(player);
    change(player, PSTATE_LOCKED_STAND);
  } else if (PLAYER_stickNeutral(player)) {
    change(player, PSTATE_STOP_RUN);
  } else if (pressedAttack(player)) {
    change(player, PSTATE_FREE_SWIPE);
  } else {
    AnimNode* turn = PLAYER_stateNode(player);
    if (PLAYER_nodeUnplayable(turn)) {
      // A turn that cannot play is skipped: the player faces the stick at
      // once, as the turn's run motion would have turned him. Back in the run
      // with the old facing, the same turn would be chosen again within the
      // frame, and again.
      if (turn) unlinkRootBlend(player);
      ext(player)->facing = IV_vectorYaw(&pd(player)->moveDirection);
      settleFacing(player);
      changeQuiet(player, PSTATE_RUN);
    } else if (PLAYER_nodeEnds(turn)) {
      unlinkRootBlend(player);
      // The walk has been running under the turn, so the run takes it over as it stands instead of
      // entering and starting another.
      changeQuiet(player, PSTATE_RUN);
    } else {
      PLAYER_runMotion(player, nodeOf(player, kWalk));
    }
  }
}

void PLAYER_lockStandEnter(EntityRec* player) {
  // The target found automatically becomes the one the player is locked on. A stance already in
  // the tree is kept, so one that is fading back in after a strafe carries on.
  pd(player)->lockTarget = ext(player)->autoTarget;
  if (!nodeOf(player, kStance)) play(player, kStance);
}

void PLAYER_lockStandUpdate(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  PLAYER_resetCombo(player);
  d->flags |= PLAYERFLAG_FREE;
  if (!nodeOf(player, kStance)) play(player, kStance);
  AnimNode* stance = nodeOf(player, kStance);
  // Runs before the targets are read below, so that the choice rests on this frame's lock.
  const int locked = PLAYER_updateLockQuiet(player);
  int32_t next;
  if (!e->autoTarget && !d->secondaryTarget) {
    d->lockTarget = d->secondaryTarget = 0;
    e->autoTarget = 0;
    next = PSTATE_LEAVE_LOCK;
  } else if (locked) {
    if (!PLAYER_stickNeutral(player)) {
      next = PSTATE_LOCKED_STRAFE;
    } else {
      const PlayerStateRow* row = PLAYER_currentRow(player);
      // A test that succeeds has already taken up the move, so nothing more may run for this state
      // in this frame. The first row that matches wins.
      for (int32_t i = 0; row && i < row->moveCount; ++i)
        if (PLAYER_comboTest(player, row->moveRows[i], stance)) return;
      loopStance(stance);
      PLAYER_lockedRootMotion(player);
      return;
    }
  } else {
    d->lockTarget = d->secondaryTarget = 0;
    next = PSTATE_LEAVE_LOCK;
  }
  // The stance's blend-in ends now rather than under the next state.
  if (stance && stance->ops && stance->ops->kind == ANM_OP_SLERP && stance->ops->done == ANIMTAB_blendDone)
    ANIMTAB_blendDone(stance, player);
  change(player, next);
}

void PLAYER_strafeEnter(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  pd(player)->strafeBlend = 0;
  if (ext(player)->previousState != PSTATE_LOCKED_STAND || !nodeOf(player, kStance)) play(player, kStance);
  AnimNode* stance = nodeOf(player, kStance);
  if (!a || !stance) return;
  // In lock mode the stance begins at frame 20, the start of its loop.
  if (ext(player)->gameFlags & PLAYER_GF_LOCK_MODE) ANM_nodeSetTime(stance, 20.0f);
  // No callback at the end: the stance fades to 0 but must stay in the tree, because the four
  // strafe walks hang in its chain.
  PLAYER_setRamp(stance, ANM_OP_SLERP, 1.0f, 0.0f, 4.0f, nullptr, nullptr);
  // Forward with back, then left with right, in the stance's blend chain;
  // each waits (operator kind 7) until the stick starts it.
  for (int32_t id : {kStrafeForward, kStrafeBack, kStrafeLeft, kStrafeRight}) {
    if (nodeOf(player, id)) continue;
    AnimNode* node = ANIMTAB_makeNode(PLAYER_animTable(player), id);
    if (!node) continue;
    ANM_chainAppend(a, stance, node);
    ANIMTAB_firstOp(node, ANM_OP_NONE);
  }
}

void PLAYER_strafeUpdate(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  d->flags |= PLAYERFLAG_FREE;
  AnimNode* stance = nodeOf(player, kStance);
  loopStance(stance);
  const bool moved = !PLAYER_stickNeutral(player);
  if (moved) strafeBlend(player);
  const int locked = PLAYER_updateLockQuiet(player);
  if ((!e->autoTarget && !d->secondaryTarget) || !locked) {
    d->lockTarget = d->secondaryTarget = 0;
    e->autoTarget = 0;
    // The run deals with a neutral stick itself by going on to the stop.
    change(player, PSTATE_RUN);
    return;
  }
  const PlayerStateRow* row = PLAYER_currentRow(player);
  for (int32_t i = 0; row && i < row->moveCount; ++i)
    if (PLAYER_comboTest(player, row->moveRows[i], stance)) return;
  if (moved) {
    PLAYER_lockedRootMotion(player);
    return;
  }
  // The stick was let go: the stance fades back in over 3 frames while the walks below are frozen
  // at their current pose. The locked stand finds the stance in the tree and lets that fade
  // finish.
  if (stance) PLAYER_setRamp(stance, ANM_OP_SLERP, 0.0f, 1.0f, 3.0f, ANIMTAB_blendDone, player);
  for (int32_t id : {kStrafeForward, kStrafeBack, kStrafeLeft, kStrafeRight})
    if (AnimNode* node = nodeOf(player, id)) node->speed = 0.0f;
  change(player, PSTATE_LOCKED_STAND);
}

void PLAYER_leaveLockEnter(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  AnimNode* root = a ? a->root : nullptr;
  if (!root) return;
  // Jumps to the closing part of the stance, which starts at frame 60. A stance that had not yet
  // reached frame 20 skips as much of it as it was short: from frame 5 it goes to 75, from frame 0
  // to 80.
  ANM_nodeSetTime(root, root->time >= 20.0f ? 60.0f : 20.0f - root->time + 60.0f);
  AnimNode* idle = ANIMTAB_makeNode(PLAYER_animTable(player), kIdle);
  ANIMTAB_firstOp(root, ANM_OP_SAMPLE);
  if (!idle) return;
  ANM_pushNode(a, idle);
  // The idle lies in front but waits unused until the stance has played out; the update then
  // finishes its blend.
  ANIMTAB_firstOp(idle, ANM_OP_NONE);
}

void PLAYER_leaveLockUpdate(EntityRec* player) {
  pd(player)->flags |= PLAYERFLAG_FREE;
  AnimNode* idle = nodeOf(player, kIdle);
  if (!PLAYER_stickNeutral(player)) {
    if (idle) ANIMTAB_blendDone(idle, player);
    change(player, PLAYER_turnChoice(PLAYER_stickAngle(player)));
    return;
  }
  const PlayerStateRow* row = PLAYER_currentRow(player);
  for (int32_t i = 0; row && i < row->moveCount; ++i)
    if (PLAYER_comboTest(player, row->moveRows[i], PLAYER_stateNode(player))) return;
  // The idle was pushed in front of the stance, so the stance is the node after it. Without an
  // idle the stance is still the root.
  AnimNode* stance = idle ? idle->next : rootOf(player);
  if (stance && !PLAYER_nodeEnds(stance)) {
    PLAYER_applyRootMotion(player);
    return;
  }
  if (idle) {
    ANIMTAB_blendDone(idle, player);
    ANM_nodeSetTime(idle, 0.0f);
  } else {
    play(player, kIdle);
  }
  changeQuiet(player, PSTATE_STAND);
}

void PLAYER_hitEnter(EntityRec* player) {
  // The reaction animation has to be chosen before this state is entered.
  play(player, pd(player)->reactionAnim);
  ext(player)->gameFlags |= PLAYER_GF_BEING_HIT;
}

void PLAYER_hitUpdate(EntityRec* player) {
  GameEntityExt* e = ext(player);
  PLAYER_resetCombo(player);
  AnimNode* root = rootOf(player);
  const float t = PLAYER_nodeFraction(root);
  // The push fades with the square of the time left in the animation: full at the start, a quarter
  // at the halfway point, nothing at the end.
  e->pushDistance = (1.0f - t) * (1.0f - t) * e->pushSpeed;
  if (PLAYER_nodeEnds(root)) {
    change(player, PSTATE_STAND);
    return;
  }
  PLAYER_applyRootMotion(player);
}

void PLAYER_hitExit(EntityRec* player) {
  GameEntityExt* e = ext(player);
  // Puts the damage multiplier back to the player's standing factor, whatever it was during the
  // hit.
  e->hurtMultiplier = e->damageTakenFactor;
  e->gameFlags &= ~PLAYER_GF_BEING_HIT;
  e->pushDistance = 0.0f;
  // The lock does not outlive a hit; the locked stand takes a target again from the automatic one.
  pd(player)->lockTarget = 0;
}
