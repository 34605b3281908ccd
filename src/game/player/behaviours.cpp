#include "game/player/behaviours.h"

#include <cmath>
#include <initializer_list>

#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/actions.h"
#include "game/player/lock.h"
#include "game/player/moves.h"
#include "game/player/context.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "game/player/statehelp.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/debug.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/sound/sound.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/entity/entity.h"

namespace {

constexpr float kPi = 3.14159265359f;
constexpr float kTwoPi = 6.28318530718f;
constexpr float kDegreesPerRadian = 180.0f / kPi;

// Player game flags of the jump and the rope beside the shared ones.
constexpr uint32_t kJumping = 0x10;
constexpr uint32_t kOnRope = 0x20000;
constexpr uint32_t kDropping = 0x40000;

// Idle animations and the fidgets.
enum : int32_t {
  kIdle = 1,
  kWalk = 2,
  kSwipe = 4,
  kStance = 8,
  kStrafeForward = 9,
  kStrafeBack = 10,
  kStrafeLeft = 11,
  kStrafeRight = 12,
  kDie = 17,
  kIdleLook = 18,
  kIdleShow = 21,
  kIdleStretch = 22,
  kJumpAndFall = 23,
  kLandSoft = 24,
  kLandHard = 25,
  kPowerUpEnter = 27,
  kPowerUp = 28,
  kSave = 29,
  kWeaponAway = 44,
  kWeaponOut = 45,
  kKeyOpen = 54,
  kToRope = 56,
  kRopeSlide = 57,
  kRopeDrop = 58,
  kVictory = 64,
  kDeathGrip = 67,
  kGripDeath = 68,
};

// The module's state: the rope slide's looping voice.
struct BehaviourState {
  int32_t ropeVoice;
};
BehaviourState g_behaviours = {-1};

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

void change(EntityRec* player, int32_t state) {
  PLAYER_setState(player, state);
  PLAYER_stateStep(player);
}

// A new state whose enter must not run again: the current animation carries on.
void changeQuiet(EntityRec* player, int32_t state) {
  PLAYER_setState(player, state);
  ext(player)->previousState = ext(player)->state;
  PLAYER_stateStep(player);
}

bool pressedAttack(EntityRec* player) {
  return (pd(player)->actionBits & (ACTION_ATTACK1_PRESSED | ACTION_ATTACK2_PRESSED)) != 0;
}

float wrapAngle(float a) {
  a = std::fmod(a, kTwoPi);
  return a < 0.0f ? a + kTwoPi : a;
}
float wrapSigned(float a) {
  a = wrapAngle(a);
  return a > kPi ? a - kTwoPi : a;
}

// Model placement: facing a looks along (-sin a, -cos a).
void setFacingRotation(MTX& m, float a) {
  const float c = std::cos(a), s = std::sin(a);
  m.m[0][0] = c, m.m[0][1] = -s, m.m[0][2] = 0;
  m.m[1][0] = s, m.m[1][1] = c, m.m[1][2] = 0;
  m.m[2][0] = 0, m.m[2][1] = 0, m.m[2][2] = 1;
}
VEC3 toWorld(const VEC3& v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c + v.y * s, -v.x * s + v.y * c, v.z};
}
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

void settleFacing(EntityRec* player) {
  GameEntityExt* e = ext(player);
  e->targetFacing = e->facing;
  e->turnProgress = 0.0f;
}

VEC3 positionOf(EntityRec* player) { return ECOLL_modelPosition(player); }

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

int unlinkDone(AnimNode* node, void* player) {
  return ANIMTAB_unlinkBlend(node, static_cast<EntityRec*>(player));
}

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
  if (!node) return true;
  return node->time + ANM_nodeStep(node) >= at;
}

// --- The stand's fidgets -----------------------------------------------------

struct FidgetSounds {
  const char* bank;
  const char* cue;
  float frames[8];
  int32_t count;
};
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

uint32_t random128() { return RAND_next() >> 25; }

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
  PLAYER_setRamp(node, ANM_OP_SLERP, 0.0f, 1.0f, 16.0f, PLAYER_blendInDone, player);
  if (next == kIdle) {
    ANM_nodeSetTime(node, 5.0f);
    d->flags &= ~PLAYERFLAG_FIDGET_SOUND;
    return;
  }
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
void startStrafe(AnimNode* node, uint32_t& flags, uint32_t bit, float time) {
  flags |= bit;
  if (!node) return;
  ANIMTAB_firstOp(node, ANM_OP_SAMPLE);
  ANM_nodeSetTime(node, time);
}
float timeOf(const AnimNode* node) { return node ? node->time : 0.0f; }

void strafeBlend(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  AnimNode* fwd = nodeOf(player, kStrafeForward);
  AnimNode* back = nodeOf(player, kStrafeBack);
  AnimNode* left = nodeOf(player, kStrafeLeft);
  AnimNode* right = nodeOf(player, kStrafeRight);
  VEC3 local = toLocal(d->moveDirection, ext(player)->facing);
  local.z = 0.0f;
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
    if (op && local.x != 0.0f) op->value = local.y * local.y;
  }
}

// Loops the stance between frames 20 and 60.
void loopStance(AnimNode* stance) {
  if (stance && ANM_nodeNextTime(stance) >= 60.0f) ANM_nodeSetTime(stance, stance->time - 40.0f);
}

// --- Dying -------------------------------------------------------------------

void killed(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  e->autoTarget = 0;
  d->lockTarget = 0;
  e->gameFlags &= ~(PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING);
  PLAYER_resetComboAndGauge(player);
  MSG_send("ENTITY_KILLED", player);
}

void deathFinished(EntityRec* player, AnimNode* root) {
  if (root) {
    root->speed = 0.0f;
    ANM_nodeSetTimeRaw(root, lengthOf(root));
  }
  ext(player)->gameFlags &= ~PLAYER_GF_RESURRECT;
  MSG_send(PCON_DEATH_ANIM_FINISHED, player);
}

// --- The rope ----------------------------------------------------------------

// The rope bone's world matrix; 0 without a rope, its model or the bone.
int ropeMatrix(EntityRec* player, MTX* out) {
  PlayerDataBlock* d = pd(player);
  if (!d->rope || d->ropeBone < 0) return 0;
  HX_MODEL* model = GAME_ext(d->rope)->model;
  Animator* a = model ? model->animator : nullptr;
  const MTX* bone = a ? ANM_getBoneMatrix(a, d->ropeBone, 0) : nullptr;
  if (!bone) return 0;
  MTX_multiply(bone, &MODEL_getRootLink(model)->world, out);
  return 1;
}

void hangOnRope(EntityRec* player, const MTX& rope) {
  HX_MTXLINK* link = rootLink(player);
  if (!link) return;
  link->local = rope;
  const VEC3 y = {rope.m[1][0], rope.m[1][1], 0.0f};
  GameEntityExt* e = ext(player);
  e->facing = wrapAngle(IV_vectorYaw(&y) + kPi);
  settleFacing(player);
}

void stopRopeVoice() {
  if (g_behaviours.ropeVoice >= 0) SOUND_stop(g_behaviours.ropeVoice);
  g_behaviours.ropeVoice = -1;
}

void ropeToRope(EntityRec* player, AnimNode* root) {
  Animator* a = PLAYER_animator(player);
  ANM_nodeSetTimeRaw(root, lengthOf(root));
  root->speed = 0.0f;
  ANM_evaluate(a);
  VEC3 offset = rootDisplacement(player);
  if (HX_MTXLINK* link = rootLink(player)) {
    const VEC3 d = toWorld(offset, ext(player)->facing);
    link->local.m[3][0] += d.x;
    link->local.m[3][1] += d.y;
    link->local.m[3][2] += d.z;
    HX_mtxLinkUpdate(link);
  }
  MTX rope;
  const int hasRope = ropeMatrix(player, &rope);
  if (hasRope) {
    const VEC3 at = positionOf(player);
    pd(player)->ropeOffset = {at.x - rope.m[3][0], at.y - rope.m[3][1], at.z - rope.m[3][2]};
  }
  play(player, kRopeSlide);
  ANM_evaluate(a);
  if (hasRope) hangOnRope(player, rope);
}

void ropeSlide(EntityRec* player, AnimNode* root) {
  PlayerDataBlock* d = pd(player);
  if (PLAYER_nodeEnds(root)) ANM_nodeSetTime(root, root->time - (lengthOf(root) - 10.0f));
  AnimNode* ropeRoot = nullptr;
  if (d->rope && GAME_ext(d->rope)->model && GAME_ext(d->rope)->model->animator)
    ropeRoot = GAME_ext(d->rope)->model->animator->root;
  MTX rope;
  const int hasRope = ropeMatrix(player, &rope);
  // A rope whose animation is missing (or gone) has run out: the player drops.
  if (!ropeRoot || PLAYER_nodeEnds(ropeRoot)) {
    if (ropeRoot) {
      ANM_nodeSetTimeRaw(ropeRoot, lengthOf(ropeRoot));
      ropeRoot->speed = 0.0f;
    }
    if (hasRope) hangOnRope(player, rope);
    play(player, kRopeDrop);
    if (HX_MTXLINK* link = rootLink(player)) {
      link->local.m[3][0] += d->ropeOffset.x;
      link->local.m[3][1] += d->ropeOffset.y;
      link->local.m[3][2] += d->ropeOffset.z;
      if (ext(player)->model) MODEL_applyAnimation(ext(player)->model);
      HX_mtxLinkUpdate(link);
    }
    ECOLL_resetWorldCollision(player);
    if (ropeRoot) ANM_nodeSetTime(ropeRoot, 0.0f);
    return;
  }
  if (hasRope) hangOnRope(player, rope);
  if (g_behaviours.ropeVoice < 0) {
    if (SoundBank* bank = SOUND_findBank("Misc")) {
      const int32_t cue = SOUND_findCue(bank, "Rope-Slide-Loop");
      if (cue >= 0) g_behaviours.ropeVoice = SOUND_play2D(bank, cue);
    }
  }
}

}  // namespace

void PLAYER_stopLoopSounds() { stopRopeVoice(); }

// --- Root motion -------------------------------------------------------------

void PLAYER_applyRootMotion(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  e->movementIntensity = 1.0f;
  if (d->flags & PLAYERFLAG_TURN_TO_TARGET) {
    if (d->lockTarget)
      PLAYER_turnToTarget(player);
    else
      d->flags &= ~PLAYERFLAG_TURN_TO_TARGET;
  }
  ANIMTAB_update(player);
  VEC3 local = rootDisplacement(player);
  local.y += d->rootMotionY;
  moveRoot(player, local);
  settleFacing(player);
  d->rootMotionY = 0.0f;
}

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
  const float diff = wrapSigned(yaw - e->targetFacing);
  if (std::fabs(diff) <= 0.08726647f) {
    e->facing = e->targetFacing = yaw;
    e->turnProgress = 0.0f;
    d->flags &= ~PLAYERFLAG_TURN_TO_TARGET;
    return;
  }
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
  float d = wrapSigned(PLAYER_desiredFacing(player) - ext(player)->facing) * kDegreesPerRadian;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

int32_t PLAYER_turnChoice(float d) {
  if (d > 30.0f && d <= 105.0f) return PSTATE_TURN_RIGHT;
  if (d >= -105.0f && d < -30.0f) return PSTATE_TURN_LEFT;
  if (d > 105.0f || d < -105.0f) return PSTATE_TURN_AROUND;
  return PSTATE_RUN;
}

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
  AnimNode* root = rootOf(player);
  // A missing idle counts as ended: the next one is chosen at once.
  if (!root || ANM_nodeCrossesTime(root, lengthOf(root) - 8.0f)) nextIdle(player);
  root = rootOf(player);
  if (root && root->id == kIdle && PLAYER_nodeEnds(root)) ANM_nodeSetTime(root, root->time - 59.0f);
  fidgetSounds(player);
  PLAYER_applyRootMotion(player);
}

void PLAYER_holdEnter(EntityRec* player) { pd(player)->flags |= PLAYERFLAG_FREE; }

void PLAYER_runEnter(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  pd(player)->flags |= PLAYERFLAG_FREE;
  if (!a) return;
  AnimNode* old = takeRoot(player);
  play(player, kWalk);
  if (!old) return;
  AnimNode* walk = ANM_detachRoot(a);
  ANM_setRootNode(a, old);
  if (!walk) return;
  ANM_chainAppend(a, old, walk);
  PLAYER_setRamp(old, ANM_OP_SLERP, 1.0f, 0.0f, 4.0f, unlinkDone, player);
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
  PLAYER_setRamp(idle, ANM_OP_SLERP, 0.0f, 1.0f, 3.0f, cutChainDone, player);
}

void PLAYER_stopUpdate(EntityRec* player) {
  AnimNode* root = rootOf(player);
  if (root && root->chainChild) {
    if (!PLAYER_stickNeutral(player)) {
      const int32_t next = PLAYER_turnChoice(PLAYER_stickAngle(player));
      if (next == PSTATE_RUN) cutChainDone(root, player);
      change(player, next);
    } else if (pressedAttack(player)) {
      cutChainDone(root, player);
      change(player, PSTATE_FREE_SWIPE);
    } else {
      PLAYER_runMotion(player, root->chainChild);
    }
    return;
  }
  changeQuiet(player, PSTATE_STAND);
}

void PLAYER_swipeEnter(EntityRec* player) {
  const PlayerStateRow* row = PLAYER_currentRow(player);
  const int32_t anim = row && row->animId ? row->animId : kSwipe;
  play(player, anim);
  PLAYER_attackSwipe(player, anim);
}

void PLAYER_swipeUpdate(EntityRec* player) {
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
  play(player, kWalk);
  AnimNode* walk = ANM_detachRoot(a);
  AnimNode* turn = ANIMTAB_makeNode(PLAYER_animTable(player), row->animId);
  if (!turn) {
    if (walk) ANM_setRootNode(a, walk);
    return;
  }
  ANM_setRootNode(a, turn);
  ECOLL_buildVolumes(player, turn);
  if (!walk) return;
  ANM_chainAppend(a, turn, walk);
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
      changeQuiet(player, PSTATE_RUN);
    } else {
      PLAYER_runMotion(player, nodeOf(player, kWalk));
    }
  }
}

void PLAYER_lockStandEnter(EntityRec* player) {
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
  if (ext(player)->gameFlags & PLAYER_GF_LOCK_MODE) ANM_nodeSetTime(stance, 20.0f);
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
  if (stance) PLAYER_setRamp(stance, ANM_OP_SLERP, 0.0f, 1.0f, 3.0f, ANIMTAB_blendDone, player);
  for (int32_t id : {kStrafeForward, kStrafeBack, kStrafeLeft, kStrafeRight})
    if (AnimNode* node = nodeOf(player, id)) node->speed = 0.0f;
  change(player, PSTATE_LOCKED_STAND);
}

void PLAYER_leaveLockEnter(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  AnimNode* root = a ? a->root : nullptr;
  if (!root) return;
  ANM_nodeSetTime(root, root->time >= 20.0f ? 60.0f : 20.0f - root->time + 60.0f);
  AnimNode* idle = ANIMTAB_makeNode(PLAYER_animTable(player), kIdle);
  ANIMTAB_firstOp(root, ANM_OP_SAMPLE);
  if (!idle) return;
  ANM_pushNode(a, idle);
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
  play(player, pd(player)->reactionAnim);
  ext(player)->gameFlags |= PLAYER_GF_BEING_HIT;
}

void PLAYER_hitUpdate(EntityRec* player) {
  GameEntityExt* e = ext(player);
  PLAYER_resetCombo(player);
  AnimNode* root = rootOf(player);
  const float t = PLAYER_nodeFraction(root);
  e->pushDistance = (1.0f - t) * (1.0f - t) * e->pushSpeed;
  if (PLAYER_nodeEnds(root)) {
    change(player, PSTATE_STAND);
    return;
  }
  PLAYER_applyRootMotion(player);
}

void PLAYER_hitExit(EntityRec* player) {
  GameEntityExt* e = ext(player);
  e->hurtMultiplier = e->damageTakenFactor;
  e->gameFlags &= ~PLAYER_GF_BEING_HIT;
  e->pushDistance = 0.0f;
  pd(player)->lockTarget = 0;
}

void PLAYER_jumpEnter(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  HX_MTXLINK* link = rootLink(player);
  d->jumpStartHeight = link ? link->local.m[3][2] : 0.0f;
  d->jumpTurnRate = 0.0f;
  d->jumpTurnAccel = 0.001f;
  d->jumpMaxTurnRate = 0.06f;
  e->gameFlags = (e->gameFlags & ~GAMEFLAG_ON_GROUND) | kJumping;
  play(player, kJumpAndFall);
}

void PLAYER_jumpUpdate(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  PLAYER_setStateBit(player, PSB_INVINCIBLE, 1);
  AnimNode* root = rootOf(player);
  if (e->gameFlags & GAMEFLAG_ON_GROUND) {
    // Ground met just after the take-off is the ground left behind.
    if (root && root->time < 8.0f) {
      e->gameFlags &= ~GAMEFLAG_ON_GROUND;
    } else {
      d->jumpForwardSpeed = 0.0f;
      PLAYER_setState(player, PSTATE_LANDING);
      e->gameFlags &= ~kJumping;
      PLAYER_stateStep(player);
      return;
    }
  }
  if (root) {
    if (ANM_nodeCrossesTime(root, 30.0f)) root->speed = 22.0f;
    if (PLAYER_nodeEnds(root)) ANM_nodeSetTime(root, root->time - 20.0f);
  }
  PLAYER_jumpMotion(player, nullptr);
}

void PLAYER_jumpExit(EntityRec* player) { PLAYER_setStateBit(player, PSB_INVINCIBLE, 0); }

void PLAYER_landEnter(EntityRec* player) {
  Animator* a = PLAYER_animator(player);
  HX_MTXLINK* link = rootLink(player);
  const float drop = (link ? link->local.m[3][2] : 0.0f) - pd(player)->jumpStartHeight;
  if (drop <= -2.0f) {
    play(player, kLandHard);
  } else if (drop <= -0.75f || PLAYER_stickNeutral(player)) {
    play(player, kLandSoft);
  } else {
    play(player, kLandSoft);
    AnimNode* land = a ? ANM_detachRoot(a) : nullptr;
    play(player, kWalk);
    AnimNode* walk = a ? ANM_detachRoot(a) : nullptr;
    if (land) {
      ANM_setRootNode(a, land);
      ECOLL_buildVolumes(player, land);
      if (walk) {
        ANM_chainAppend(a, land, walk);
        PLAYER_setRamp(land, ANM_OP_SLERP, 1.0f, 0.0f, 12.0f, nullptr, nullptr);
      }
    } else if (walk) {
      ANM_freeNode(walk);
    }
  }
}

void PLAYER_landUpdate(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  Animator* a = PLAYER_animator(player);
  AnimNode* root = a ? a->root : nullptr;
  AnimNode* walk = nodeOf(player, kWalk);
  if (root && root->id == kLandSoft && !walk && root->time >= 10.0f && !PLAYER_stickNeutral(player)) {
    if ((walk = ANIMTAB_makeNode(PLAYER_animTable(player), kWalk))) {
      ANM_chainAppend(a, root, walk);
      ANM_nodeSetTime(walk, lengthOf(walk) / 2.0f);
      const AnimTableEntry* entry = ANIMTAB_find(PLAYER_animTable(player), kWalk);
      if (entry && entry->partner)
        if (AnimNode* partner = ANIMTAB_makeNode(PLAYER_animTable(player), entry->partner)) {
          ANM_chainAppend(a, walk, partner);
          ANIMTAB_firstOp(walk, ANM_OP_SLERP);
          ANM_nodeSetTime(partner, lengthOf(partner) / 2.0f);
        }
      float frames = lengthOf(root) - root->time;
      if (frames > 10.0f) frames = 10.0f;
      PLAYER_setRamp(root, ANM_OP_SLERP, 1.0f, 0.0f, frames, nullptr, nullptr);
    }
  }
  if (walk) {
    d->jumpTurnAccel = 0.003f;
    d->jumpMaxTurnRate = 0.15f;
    if (root && root->ops && root->ops->value <= 0.0f) {
      if (root->chainChild) ANIMTAB_unlinkBlend(root, player);
      PLAYER_setState(player, PSTATE_RUN);
      ext(player)->previousState = ext(player)->state;
      d->flags |= PLAYERFLAG_FREE;
      PLAYER_stateStep(player);
      return;
    }
    PLAYER_jumpMotion(player, walk);
    return;
  }
  if (PLAYER_nodeEnds(root)) {
    ext(player)->gameFlags &= ~kJumping;
    change(player, PSTATE_STAND);
    return;
  }
  PLAYER_applyRootMotion(player);
}

void PLAYER_dyingEnter(EntityRec* player) {
  MAGIC_end(player);
  play(player, kDie);
  ext(player)->gameFlags |= GAMEFLAG_DEAD;
  g_gameHooks.ui.UI_expireOverlay();
}

void PLAYER_dyingUpdate(EntityRec* player) {
  GameEntityExt* e = ext(player);
  AnimNode* root = rootOf(player);
  // A missing death animation has ended: its end runs with the kill.
  if ((e->gameFlags & PLAYER_GF_TARGETING) && reached(root, 40.0f)) {
    killed(player);
    if (!root) deathFinished(player, nullptr);
  }
  PLAYER_deathEndUpdate(player);
}

void PLAYER_deathEndUpdate(EntityRec* player) {
  GameEntityExt* e = ext(player);
  AnimNode* root = rootOf(player);
  if (root && root->speed != 0.0f) {
    if (PLAYER_nodeEnds(root)) {
      deathFinished(player, root);
    } else {
      PLAYER_applyRootMotion(player);
    }
    return;
  }
  if (e->gameFlags & PLAYER_GF_RESURRECT) change(player, PSTATE_RESURRECT);
}

void PLAYER_scriptedEnter(EntityRec* player) {
  dropTargets(player);
  removeKeyPickup(player);
}

void PLAYER_scriptedUpdate(EntityRec* player) {
  if (PLAYER_nodeEnds(rootOf(player))) {
    change(player, PSTATE_STAND);
    return;
  }
  PLAYER_playContextSounds(player);
  PLAYER_applyRootMotion(player);
}

void PLAYER_reactionEnter(EntityRec* player) { play(player, pd(player)->reactionAnim); }

void PLAYER_animateOnly(EntityRec* player) { ANIMTAB_update(player); }

void PLAYER_restoreEnter(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  const float missing = e->maxHealth - e->health;
  // No time to heal over heals at once.
  d->healRate = d->healTime > 0.0f ? missing / d->healTime : missing / PLAYER_frameStep30();
}

void PLAYER_restoreUpdate(EntityRec* player) {
  GameEntityExt* e = ext(player);
  e->health += pd(player)->healRate * PLAYER_frameStep30();
  if (e->health >= e->maxHealth) {
    e->health = e->maxHealth;
    change(player, PSTATE_STAND);
    return;
  }
  ANIMTAB_update(player);
}

void PLAYER_weaponAwayEnter(EntityRec* player) { play(player, kWeaponAway); }

void PLAYER_weaponAwayUpdate(EntityRec* player) {
  if (PLAYER_nodeEnds(rootOf(player))) {
    PLAYER_nextOwnedWeapon(player);
    change(player, PSTATE_WEAPON_OUT);
    return;
  }
  PLAYER_applyRootMotion(player);
}

void PLAYER_weaponOutEnter(EntityRec* player) {
  play(player, kWeaponOut);
  pd(player)->flags |= PLAYERFLAG_FREE;
}

void PLAYER_weaponOutUpdate(EntityRec* player) {
  if (PLAYER_nodeEnds(rootOf(player))) {
    change(player, PSTATE_STAND);
    return;
  }
  PLAYER_applyRootMotion(player);
}

void PLAYER_ropeEnter(EntityRec* player) {
  GameEntityExt* e = ext(player);
  play(player, kToRope);
  e->gameFlags = (e->gameFlags & ~GAMEFLAG_ON_GROUND) | kJumping | kOnRope;
}

void PLAYER_ropeUpdate(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  AnimNode* root = rootOf(player);
  switch (root ? root->id : 0) {
    case kToRope:
      e->gameFlags = (e->gameFlags & ~GAMEFLAG_ON_GROUND) | kJumping;
      if (PLAYER_nodeEnds(root)) {
        ropeToRope(player, root);
      } else {
        d->flags &= ~PLAYERFLAG_TURN_TO_TARGET;
        PLAYER_applyRootMotion(player);
      }
      return;
    case kRopeSlide:
      e->gameFlags = (e->gameFlags & ~GAMEFLAG_ON_GROUND) | kJumping;
      ropeSlide(player, root);
      return;
    case 0:
      // No animation at all (one of the slide's clips is missing): the
      // player lets go, as at the start of the drop, and lands.
    case kRopeDrop:
      if (e->gameFlags & kOnRope) e->gameFlags = (e->gameFlags & ~(kOnRope | GAMEFLAG_ON_GROUND)) | kDropping;
      if (e->gameFlags & GAMEFLAG_ON_GROUND) {
        d->rope = nullptr;
        d->ropeBone = -1;
        d->jumpForwardSpeed = 0.0f;
        PLAYER_setState(player, PSTATE_SCRIPTED_ANIM);
        play(player, kLandHard);
        e->gameFlags &= ~kJumping;
        PLAYER_stateStep(player);
        return;
      }
      d->flags &= ~PLAYERFLAG_TURN_TO_TARGET;
      PLAYER_applyRootMotion(player);
      if (g_behaviours.ropeVoice >= 0 && SOUND_isPlaying(g_behaviours.ropeVoice)) {
        stopRopeVoice();
        playSound3D(player, "Misc", "Beam-Swing");
      }
      return;
    default:
      DEBUG_ABORT("Unexpected anim on player\n");
  }
}

void PLAYER_readyEnter(EntityRec* player) { play(player, kPowerUpEnter); }

void PLAYER_readyUpdate(EntityRec* player) {
  AnimNode* root = rootOf(player);
  if (root && root->id == kPowerUpEnter && PLAYER_nodeEnds(root)) play(player, kPowerUp);
  PLAYER_applyRootMotion(player);
}

void PLAYER_resurrectEnter(EntityRec* player) { play(player, kIdle); }

void PLAYER_resurrectUpdate(EntityRec* player) {
  if (PLAYER_nodeEnds(rootOf(player))) {
    change(player, PSTATE_STAND);
    return;
  }
  PLAYER_applyRootMotion(player);
}

void PLAYER_resurrectExit(EntityRec* player) {
  GameEntityExt* e = ext(player);
  e->health = e->maxHealth;
  e->gameFlags &= ~GAMEFLAG_DEAD;
  e->gameFlags |= PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING;
}

void PLAYER_rootMotionState(EntityRec* player) { PLAYER_applyRootMotion(player); }

void PLAYER_deathGripEnter(EntityRec* player) { play(player, kDeathGrip); }

void PLAYER_deathGripUpdate(EntityRec* player) {
  AnimNode* root = rootOf(player);
  if (root && PLAYER_nodeEnds(root)) ANM_nodeSetTime(root, root->time - (lengthOf(root) - 9.0f));
  PLAYER_applyRootMotion(player);
}

void PLAYER_gripDeathEnter(EntityRec* player) {
  play(player, kGripDeath);
  ext(player)->gameFlags |= GAMEFLAG_DEAD;
  killed(player);
  if (!rootOf(player)) deathFinished(player, nullptr);
}

void PLAYER_victoryEnter(EntityRec* player) {
  dropTargets(player);
  Animator* a = PLAYER_animator(player);
  AnimNode* node = a ? ANIMTAB_makeNode(PLAYER_animTable(player), kVictory) : nullptr;
  if (!node) return;
  ANM_pushNode(a, node);
  PLAYER_setRamp(node, ANM_OP_SLERP, 0.0f, 1.0f, 0.0f, nullptr, nullptr);
  ECOLL_buildVolumes(player, node);
}

void PLAYER_victoryUpdate(EntityRec* player) {
  AnimNode* root = rootOf(player);
  if (root && root->id == kVictory && root->ops && root->ops->kind == ANM_OP_SLERP) {
    if (reached(root, 20.0f)) {
      PLAYER_blendInDone(root, player);
    } else {
      const float w = root->time * 0.05f;
      root->ops->value = w * w;
    }
  }
  if (PLAYER_nodeEnds(root)) {
    change(player, PSTATE_STAND);
    return;
  }
  PLAYER_playContextSounds(player);
  PLAYER_applyRootMotion(player);
}

void PLAYER_kneelUpdate(EntityRec* player) {
  AnimNode* root = rootOf(player);
  if (!root || !(lengthOf(root) > 0.0f) || reached(root, 0.55f * lengthOf(root))) {
    change(player, PSTATE_STAND_UP);
    return;
  }
  PLAYER_playContextSounds(player);
  PLAYER_applyRootMotion(player);
}

void PLAYER_standUpEnter(EntityRec* player) {
  dropTargets(player);
  removeKeyPickup(player);
  if (ext(player)->previousState == PSTATE_KNEEL) {
    PLAYER_setStateBit(player, PSB_ANIM_FINISHED, 1);
    return;
  }
  if (play(player, kSave)) {
    AnimNode* root = rootOf(player);
    ANM_nodeSetTime(root, 0.55f * lengthOf(root));
  }
}
