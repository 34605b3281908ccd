// The player states that events and scripts put the player in: the jump
// and the landing, dying and the end of death, the scripted state and the
// restore after it, the weapon change, the rope, the ready stance, the
// resurrection, the death grip, the victory, kneeling and standing up; and
// the rope slide's looping voice.
#include "game/player/behaviours.h"

#include "game/anim/animtable.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/setup.h"
#include "game/player/behaviours_local.h"
#include "game/player/context.h"
#include "game/player/magic.h"
#include "game/player/moves.h"
#include "game/player/statehelp.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "shell/core/debug.h"
#include "shell/sound/sound.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"

using namespace behaviours_local;

namespace {

// The module's state: the rope slide's looping voice.
struct BehaviourState {
  // A negative value means no voice is held. Zero is a valid handle, so the tests here compare
  // with 0 and do not treat 0 as empty.
  int32_t ropeVoice;
};
BehaviourState g_behaviours = {-1};

// --- Dying -------------------------------------------------------------------

void killed(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  e->autoTarget = 0;
  d->lockTarget = 0;
  // PLAYER_dyingUpdate runs the kill only while PLAYER_GF_TARGETING is set, so clearing it here
  // makes the kill happen once. PLAYER_resurrectExit sets both flags again.
  e->gameFlags &= ~(PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING);
  PLAYER_resetComboAndGauge(player);
  MSG_send("ENTITY_KILLED", player);
}

// Accepts a null root, for a player whose death clip is missing. With a root, the zero speed
// doubles as the mark of an ended death: PLAYER_deathEndUpdate reads it and does not come here
// again.
void deathFinished(EntityRec* player, AnimNode* root) {
  if (root) {
    root->speed = 0.0f;
    // The time is pinned to the clip's length, so the player stays in the last pose of the death.
    ANM_nodeSetTimeRaw(root, lengthOf(root));
  }
  // A resurrection asked for before the death has ended is dropped. The flag is cleared ahead of
  // the message, so a receiver that sets it again in answer is still heard.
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
  // On failure the output matrix is left unwritten, so both callers test the result before they
  // use it.
  const MTX* bone = a ? ANM_getBoneMatrix(a, d->ropeBone, 0) : nullptr;
  if (!bone) return 0;
  MTX_multiply(bone, &MODEL_getRootLink(model)->world, out);
  return 1;
}

// Copies the rope bone's whole matrix, position included, into the player's root link. The player
// looks along minus its y axis, so the facing is the yaw of the flattened y axis turned by half a
// circle.
void hangOnRope(EntityRec* player, const MTX& rope) {
  HX_MTXLINK* link = rootLink(player);
  if (!link) return;
  link->local = rope;
  const VEC3 y = {rope.m[1][0], rope.m[1][1], 0.0f};
  GameEntityExt* e = ext(player);
  e->facing = wrapAngle(IV_vectorYaw(&y) + kPi);
  settleFacing(player);
}

// Resetting the handle makes a second call harmless and lets the next slide start its voice again.
void stopRopeVoice() {
  if (g_behaviours.ropeVoice >= 0) SOUND_stop(g_behaviours.ropeVoice);
  g_behaviours.ropeVoice = -1;
}

// Ends the reach for the rope and begins the slide. It jumps to the end of the reach clip, moves
// the root link by that clip's last displacement, and notes how far this leaves the player from
// the rope bone.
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
    // This must be measured before hangOnRope overwrites the link with the rope's matrix. A player
    // at x 10 with the bone at x 9.5 stores 0.5, which ropeSlide adds back when the drop starts.
    const VEC3 at = positionOf(player);
    pd(player)->ropeOffset = {at.x - rope.m[3][0], at.y - rope.m[3][1], at.z - rope.m[3][2]};
  }
  play(player, kRopeSlide);
  ANM_evaluate(a);
  if (hasRope) hangOnRope(player, rope);
}

// Keeps the player glued to the rope bone on each step while the rope's own animation runs. The
// end of that animation, not of the player's clip, decides when the drop begins.
void ropeSlide(EntityRec* player, AnimNode* root) {
  PlayerDataBlock* d = pd(player);
  // Loops the slide clip from time 10 on, so the first ten are a lead-in played once. With a
  // length of 40, a time of 40.5 becomes 40.5 - 30 = 10.5.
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
    // One last hang puts the player at the bone before the drop clip starts; the stored offset is
    // then added to that position.
    if (hasRope) hangOnRope(player, rope);
    play(player, kRopeDrop);
    if (HX_MTXLINK* link = rootLink(player)) {
      link->local.m[3][0] += d->ropeOffset.x;
      link->local.m[3][1] += d->ropeOffset.y;
      link->local.m[3][2] += d->ropeOffset.z;
      if (ext(player)->model) MODEL_applyAnimation(ext(player)->model);
      HX_mtxLinkUpdate(link);
    }
    // The position was written straight into the link and not walked over the collision mesh, so
    // the collision state is reset for the new place.
    ECOLL_resetWorldCollision(player);
    // The rope returns to its first frame. If its speed was set to 0 above, it rests there until
    // something gives it a speed again.
    if (ropeRoot) ANM_nodeSetTime(ropeRoot, 0.0f);
    return;
  }
  if (hasRope) hangOnRope(player, rope);
  // The voice is started once and then held. If the bank or the cue is not found, the handle stays
  // negative and the next step tries again.
  if (g_behaviours.ropeVoice < 0) {
    if (SoundBank* bank = SOUND_findBank("Misc")) {
      const int32_t cue = SOUND_findCue(bank, "Rope-Slide-Loop");
      if (cue >= 0) g_behaviours.ropeVoice = SOUND_play2D(bank, cue);
    }
  }
}

}  // namespace

// Only forgets the handle. Silencing a voice that still plays is the work of
// PLAYER_stopLoopSounds.
void PLAYER_behavioursInit() { g_behaviours = {-1}; }

void PLAYER_stopLoopSounds() { stopRopeVoice(); }

void PLAYER_jumpEnter(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  HX_MTXLINK* link = rootLink(player);
  // PLAYER_landEnter subtracts this from the landing height to choose the landing clip. Both use 0
  // without a link, which gives a drop of 0.
  d->jumpStartHeight = link ? link->local.m[3][2] : 0.0f;
  d->jumpTurnRate = 0.0f;
  // Turning in the air is slow. PLAYER_landUpdate raises these two limits to 0.003 and 0.15 once a
  // walk clip is blending in.
  d->jumpTurnAccel = 0.001f;
  d->jumpMaxTurnRate = 0.06f;
  // The ground flag left from standing is cleared, or the first update would see it at once.
  e->gameFlags = (e->gameFlags & ~GAMEFLAG_ON_GROUND) | kJumping;
  play(player, kJumpAndFall);
}

void PLAYER_jumpUpdate(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  // Set again on each update; PLAYER_jumpExit takes it away.
  PLAYER_setStateBit(player, PSB_INVINCIBLE, 1);
  AnimNode* root = rootOf(player);
  if (e->gameFlags & GAMEFLAG_ON_GROUND) {
    // Ground met just after the take-off is the ground left behind.
    if (root && root->time < 8.0f) {
      e->gameFlags &= ~GAMEFLAG_ON_GROUND;
    } else {
      // The forward speed ends with the flight. The landing state is then stepped in this same
      // call, so no frame passes between touching down and the landing's first update.
      d->jumpForwardSpeed = 0.0f;
      PLAYER_setState(player, PSTATE_LANDING);
      e->gameFlags &= ~kJumping;
      PLAYER_stateStep(player);
      return;
    }
  }
  if (root) {
    if (ANM_nodeCrossesTime(root, 30.0f)) root->speed = 22.0f;
    // Loops the last 20 of the clip for as long as the fall lasts: with a length of 60, a time of
    // 60.4 goes back to 40.4.
    if (PLAYER_nodeEnds(root)) ANM_nodeSetTime(root, root->time - 20.0f);
  }
  PLAYER_jumpMotion(player, nullptr);
}

void PLAYER_jumpExit(EntityRec* player) { PLAYER_setStateBit(player, PSB_INVINCIBLE, 0); }

// Chooses the landing by the height lost since PLAYER_jumpEnter; a fall is negative. From 5 down
// to 2.5 is -2.5 and lands hard, -1 lands soft, and -0.5 with the stick pushed lands soft while
// blending into the walk. Landing higher than the start counts as a small drop.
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
    // Both clips are built by playing them as the root. The landing is taken off the tree first so
    // that playing the walk does not replace it.
    AnimNode* land = a ? ANM_detachRoot(a) : nullptr;
    play(player, kWalk);
    AnimNode* walk = a ? ANM_detachRoot(a) : nullptr;
    if (land) {
      // The landing becomes the root again, and the volumes are built for it, because the walk was
      // the clip played last.
      ANM_setRootNode(a, land);
      ECOLL_buildVolumes(player, land);
      if (walk) {
        ANM_chainAppend(a, land, walk);
        // The landing's weight runs from 1 to 0 over 12 frames. PLAYER_landUpdate waits for that 0
        // before it goes over to running.
        PLAYER_setRamp(land, ANM_OP_SLERP, 1.0f, 0.0f, 12.0f, nullptr, nullptr);
      }
    } else if (walk) {
      // A detached node belongs to no tree, so it has to be freed here or it would leak.
      ANM_freeNode(walk);
    }
  }
}

// A landing ends in one of two ways. With a walk clip in the tree it blends into the run; without
// one it plays to its end and the player stands.
void PLAYER_landUpdate(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  Animator* a = PLAYER_animator(player);
  AnimNode* root = a ? a->root : nullptr;
  AnimNode* walk = nodeOf(player, kWalk);
  // Pushing the stick late still turns a soft landing into a run, from time 10 on. A hard landing
  // can't be cut short like this.
  if (root && root->id == kLandSoft && !walk && root->time >= 10.0f && !PLAYER_stickNeutral(player)) {
    if ((walk = ANIMTAB_makeNode(PLAYER_animTable(player), kWalk))) {
      ANM_chainAppend(a, root, walk);
      ANM_nodeSetTime(walk, lengthOf(walk) / 2.0f);
      const AnimTableEntry* entry = ANIMTAB_find(PLAYER_animTable(player), kWalk);
      if (entry && entry->partner)
        if (AnimNode* partner = ANIMTAB_makeNode(PLAYER_animTable(player), entry->partner)) {
          ANM_chainAppend(a, walk, partner);
          ANIMTAB_firstOp(walk, ANM_OP_SLERP);
          // The walk and its partner both start halfway through their own lengths, which keeps the
          // two cycles in step.
          ANM_nodeSetTime(partner, lengthOf(partner) / 2.0f);
        }
      // The blend must fit in what is left of the landing. A length of 30 at time 24 leaves 6
      // frames; at time 12 the 18 left are cut to 10.
      float frames = lengthOf(root) - root->time;
      if (frames > 10.0f) frames = 10.0f;
      PLAYER_setRamp(root, ANM_OP_SLERP, 1.0f, 0.0f, frames, nullptr, nullptr);
    }
  }
  if (walk) {
    d->jumpTurnAccel = 0.003f;
    d->jumpMaxTurnRate = 0.15f;
    // The ramp has reached 0, so the landing no longer shows and can be unlinked, leaving the walk
    // to go on into the run.
    if (root && root->ops && root->ops->value <= 0.0f) {
      if (root->chainChild) ANIMTAB_unlinkBlend(root, player);
      PLAYER_setState(player, PSTATE_RUN);
      // Makes the two states equal, so that the run is not seen as entered from the landing.
      ext(player)->previousState = ext(player)->state;
      d->flags |= PLAYERFLAG_FREE;
      PLAYER_stateStep(player);
      return;
    }
    // The walk clip is passed here, where the jump passes null for the same argument.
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
  // Only marks the player dead. The targets are dropped and ENTITY_KILLED is sent later, when
  // PLAYER_dyingUpdate sees the clip reach time 40.
  ext(player)->gameFlags |= GAMEFLAG_DEAD;
  g_gameHooks.ui.UI_expireOverlay();
}

void PLAYER_dyingUpdate(EntityRec* player) {
  GameEntityExt* e = ext(player);
  AnimNode* root = rootOf(player);
  // A missing death animation has ended, and so has one that ran out before
  // this kill (a player killed again once its targeting came back): its end
  // runs with the kill, so that every kill is followed by it.
  if ((e->gameFlags & PLAYER_GF_TARGETING) && reached(root, 40.0f)) {
    killed(player);
    // PLAYER_deathEndUpdate calls deathFinished only for a root that still moves, so a missing or
    // stopped clip has to be finished here.
    if (!root || root->speed == 0.0f) deathFinished(player, root);
  }
  PLAYER_deathEndUpdate(player);
}

// A speed of 0, or no root at all, stands for a death that has ended. Only then is a resurrection
// request looked at.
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
  // The sounds are those of the row that PLAYER_doContext last recorded for this player.
  PLAYER_playContextSounds(player);
  PLAYER_applyRootMotion(player);
}

void PLAYER_reactionEnter(EntityRec* player) { play(player, pd(player)->reactionAnim); }

// Advances the animation without applying its root motion, so the player stays in place.
void PLAYER_animateOnly(EntityRec* player) { ANIMTAB_update(player); }

void PLAYER_restoreEnter(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  // The rate is health per 30 Hz frame: 60 missing over a healTime of 30 heals 2 per frame.
  // Without a time the division by the frame step cancels the multiplication in
  // PLAYER_restoreUpdate, so one update gives it all.
  const float missing = e->maxHealth - e->health;
  // No time to heal over heals at once.
  d->healRate = d->healTime > 0.0f ? missing / d->healTime : missing / PLAYER_frameStep30();
}

void PLAYER_restoreUpdate(EntityRec* player) {
  GameEntityExt* e = ext(player);
  e->health += pd(player)->healRate * PLAYER_frameStep30();
  // Also trims the overshoot of the last step. A player who enters with full health leaves on the
  // first update.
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
    // The weapon is switched before the state changes, so that the draw clip is started with the
    // new weapon already chosen.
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
  // kOnRope lasts until the first step of the drop, which trades it for kDropping.
  e->gameFlags = (e->gameFlags & ~GAMEFLAG_ON_GROUND) | kJumping | kOnRope;
}

void PLAYER_ropeUpdate(EntityRec* player) {
  PlayerDataBlock* d = pd(player);
  GameEntityExt* e = ext(player);
  AnimNode* root = rootOf(player);
  // The root clip's number is the phase of the rope action: kToRope, then kRopeSlide, then
  // kRopeDrop.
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
      // Cleared on each step, so touching ground on the way down does not count as a landing while
      // the slide lasts.
      e->gameFlags = (e->gameFlags & ~GAMEFLAG_ON_GROUND) | kJumping;
      ropeSlide(player, root);
      return;
    case 0:
      // No animation at all (one of the slide's clips is missing): the
      // player lets go, as at the start of the drop, and lands.
    case kRopeDrop:
      // Runs on the first step of the drop only, since it removes the flag it tests. Clearing the
      // ground flag makes the next test wait for a new contact.
      if (e->gameFlags & kOnRope) e->gameFlags = (e->gameFlags & ~(kOnRope | GAMEFLAG_ON_GROUND)) | kDropping;
      if (e->gameFlags & GAMEFLAG_ON_GROUND) {
        d->rope = nullptr;
        d->ropeBone = -1;
        d->jumpForwardSpeed = 0.0f;
        // The hard landing is played as a scripted animation. The clip is started after the state
        // is set, so it is the one that stays.
        PLAYER_setState(player, PSTATE_SCRIPTED_ANIM);
        play(player, kLandHard);
        e->gameFlags &= ~kJumping;
        PLAYER_stateStep(player);
        return;
      }
      d->flags &= ~PLAYERFLAG_TURN_TO_TARGET;
      PLAYER_applyRootMotion(player);
      // Stopping the voice sets its handle to -1, so the swing sound is heard once per drop.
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
  // Testing the clip number makes this switch happen once, from the opening clip to kPowerUp.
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
  // Having its targeting back also lets the player be killed again, since PLAYER_dyingUpdate tests
  // this flag.
  e->gameFlags |= PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING;
}

void PLAYER_rootMotionState(EntityRec* player) { PLAYER_applyRootMotion(player); }

void PLAYER_deathGripEnter(EntityRec* player) { play(player, kDeathGrip); }

void PLAYER_deathGripUpdate(EntityRec* player) {
  AnimNode* root = rootOf(player);
  // Loops the grip from time 9 on: with a length of 50, a time of 50.5 becomes 50.5 - 41 = 9.5.
  if (root && PLAYER_nodeEnds(root)) ANM_nodeSetTime(root, root->time - (lengthOf(root) - 9.0f));
  PLAYER_applyRootMotion(player);
}

void PLAYER_gripDeathEnter(EntityRec* player) {
  play(player, kGripDeath);
  ext(player)->gameFlags |= GAMEFLAG_DEAD;
  killed(player);
  // PLAYER_deathEndUpdate never finishes a death without a root, so with the clip missing the end
  // is reported right away.
  if (!rootOf(player)) deathFinished(player, nullptr);
}

void PLAYER_victoryEnter(EntityRec* player) {
  dropTargets(player);
  Animator* a = PLAYER_animator(player);
  AnimNode* node = a ? ANIMTAB_makeNode(PLAYER_animTable(player), kVictory) : nullptr;
  if (!node) return;
  ANM_pushNode(a, node);
  // The victory clip is laid over the present animation at weight 0. The ramp has no duration
  // because PLAYER_victoryUpdate sets the weight itself.
  PLAYER_setRamp(node, ANM_OP_SLERP, 0.0f, 1.0f, 0.0f, nullptr, nullptr);
  ECOLL_buildVolumes(player, node);
}

void PLAYER_victoryUpdate(EntityRec* player) {
  AnimNode* root = rootOf(player);
  if (root && root->id == kVictory && root->ops && root->ops->kind == ANM_OP_SLERP) {
    if (reached(root, 20.0f)) {
      PLAYER_blendInDone(root, player);
    } else {
      // An ease-in over the first 20 of the clip: time 10 gives 0.5 squared, or 0.25, and at 20
      // the weight would be 1, where the blend is closed instead.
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
  // Kneeling covers the first 55 percent of the clip: a length of 100 ends it at 55. A missing or
  // empty clip goes straight on to standing up.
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
  // A player who was kneeling is already 55 percent into the clip, so none is started. From any
  // other state the save clip starts at that same point, skipping the way down.
  if (ext(player)->previousState == PSTATE_KNEEL) {
    PLAYER_setStateBit(player, PSB_ANIM_FINISHED, 1);
    return;
  }
  if (play(player, kSave)) {
    AnimNode* root = rootOf(player);
    ANM_nodeSetTime(root, 0.55f * lengthOf(root));
  }
}
