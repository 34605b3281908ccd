// The Phobos recovery sub-state: Rest after Body_Slam, then Rise; the hit
// reactions that the encounters play into it (pushed back while reeling,
// Phobos2 thrown against its lit pillar); and how each kind carries on when
// the recover animation ends.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/particlefx.h"
#include "enemies/boss/poses.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/internal.h"
#include "enemies/phobos/encounters.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "game/main/gameentity.h"
#include "script/se/event.h"
#include "world/anim/animnode.h"
#include "world/entity/entity.h"

namespace {

using Frame = PhobosFrame;

// Ceiling for the stage counter as hitStill raises it: stage 11 becomes 12, and 12 stays 12
// because min(12 + 1, 12) is 12.
constexpr int32_t kMaxStage = 12;

// Both accessors return references into the data block's encounter array, so an assignment through
// them changes the stored value itself.
int32_t& moveMode(const Frame& f) { return f.d->encounter[PHOBOS_ENC_MOVE_MODE]; }
int32_t& stage(const Frame& f) { return f.d->encounter[PHOBOS_ENC_STAGE]; }

// Ends the animation playing with another: the once-flags start afresh.
void next(const Frame& f, int32_t id) {
  BOSS_playAnim(f.d->animTable, id, f.e);
  PHOBOS_clearOnce(f.e);
}

void endReaction(const Frame& f) { GAME_ext(f.e)->gameFlags &= ~uint32_t{BOSS_GF_IN_REACTION}; }

// Moves Phobos along the push a hit gave it.
void pushStep(const Frame& f) {
  VEC3 at;
  // A zero speed ends the step before the position is asked for. Otherwise the move is speed times
  // frame time along pushDirection: speed 6 and dt 0.5 give 3 times the direction. The vector is
  // not normalised here, so its length scales the push as well.
  if (f.s->pushSpeed == 0.0f || !BOSS_position(f.e, &at)) return;
  const float step = f.s->pushSpeed * f.dt;
  at.x += f.s->pushDirection.x * step;
  at.y += f.s->pushDirection.y * step;
  at.z += f.s->pushDirection.z * step;
  DIEMOS_moveTo(f.e, at);
}

// Timed steps run while the reaction plays, then the kind decides what follows once the animation
// is about to end. Each sound pairs a time test with a once-flag, since the time test stays true
// on all later frames.
void hitStill(const Frame& f) {
  if (f.t <= 20.0f) pushStep(f);
  if (f.t >= 1.0f && PHOBOS_once(f, PHOBOS_ONCE_A)) PHOBOS_sound(f.e, "Growl3");
  if (f.t >= 32.0f && PHOBOS_once(f, PHOBOS_ONCE_B) && f.s->kind == 1) PHOBOS_sound(f.e, "Laugh2");
  if (!BOSS_animWillEnd(f.e)) return;
  // Cleared ahead of the switch so that each way out, the dying request included, leaves the
  // reaction.
  endReaction(f);
  PhobosGlobals* g = f.g;
  switch (f.s->kind) {
    case 1:
      next(f, PHOBOS_ANIM_RECOVER);
      break;
    case 2:
      // pillarHits is tested before it is raised: with 0 or 1 the damaged animation starts and the
      // count becomes 1 or 2, while with 2 dying is requested instead. The hit flag stays set
      // here; pillarSequence clears it at frame 20.
      if (!(f.s->flags & PHOBOS_F_PILLAR_HIT)) {
        PHOBOS_stageBand(f.e);
        next(f, PHOBOS_ANIM_RECOVER);
      } else if (g->pillarHits >= 2) {
        // The third pillar: the framework's think takes over and Phobos2
        // dies.
        f.d->requests |= BOSS_RQ_DYING;
      } else {
        next(f, PHOBOS_ANIM_DAMAGED);
        ++g->pillarHits;
        PHOBOS_stageBand(f.e);
      }
      break;
    default:
      // Arming matters because PHOBOS_summonHook ignores the summon animation while summonArmed is
      // 0. The same two-hit test in recovered() later starts that animation, so the two conditions
      // must stay in step. PHOBOS_vanish disarms it and leaves the camera.
      if (!PHOBOS_summoned(f.e) && f.s->hits >= 2) {
        g->summonArmed = 1;
        BOSS_enterSpecialCam("PhobosSummonCam");
      }
      next(f, PHOBOS_ANIM_RECOVER);
      stage(f) = std::min(stage(f) + 1, kMaxStage);
      break;
  }
}

// Phobos2 thrown against the lit pillar: placed before it under the light
// camera, the light goes out, the pillar is done.
void pillarSequence(const Frame& f) {
  PhobosGlobals* g = f.g;
  const int32_t pillar = g->currentPillar;
  // Placement, camera and lock-on change once, on the first frame of the sequence; later frames go
  // straight to the timed steps below.
  if (!g->pillarSequenceStarted) {
    g->pillarSequenceStarted = 1;
    char name[24];
    // Entity names count from one and the index from zero, so pillar 0 looks up "pillar1".
    std::snprintf(name, sizeof name, "pillar%d", pillar + 1);
    VEC3 me, at;
    EntityRec* p = ENTITY_findGlobal(name);
    if (p && BOSS_position(f.e, &me) && BOSS_position(p, &at)) {
      BOSS_faceEntity(f.e, p);
      const float dx = at.x - me.x, dy = at.y - me.y;
      const float len = std::sqrt(dx * dx + dy * dy);
      // Stops Phobos 2 units short of the pillar on the line between them, at the pillar's height.
      // From (0, 0) to a pillar at (6, 8) the length is 10, so it lands at (4.8, 6.4). The length
      // test prevents a division by zero when both stand on the same spot.
      if (len > 0.0f) DIEMOS_moveTo(f.e, {at.x - 2.0f * dx / len, at.y - 2.0f * dy / len, at.z});
    }
    BOSS_enterSpecialCam("PhobosLightCam");
    f.d->controlFlags &= ~uint32_t{BOSS_CF_LOCK_ON};
    g->litPillar = pillar;
  }
  if (f.t >= 27.0f && !g->lightOffEventStarted) {
    g->lightOffEventStarted = 1;
    SE_runEvent("$(SEGMENT)/Cavern_lightOff.se", nullptr, 0);
  }
  // Before frame 20 the speed is a quarter of the later one, which stretches the moment of impact.
  PHOBOS_setSpeed(f, f.t < 20.0f && g->pillarHits != 3 ? 7.5f : 30.0f);
  // hitStill has already counted this pillar, so the first arrives here with pillarHits 1 and the
  // second with 2; PHOBOS_pillarLightOffNow therefore runs for the second but not the first.
  // Clearing the hit flag sends the next held hit down the plain recover branch of hitStill.
  if (f.t >= 20.0f && g->pillarHits < 3 && PHOBOS_once(f, PHOBOS_ONCE_C)) {
    if (g->pillarHits > 1) PHOBOS_pillarLightOffNow(pillar);
    if (int32_t* state = PHOBOS_pillarState(pillar)) *state = 2;
    f.s->flags &= ~uint32_t{PHOBOS_F_PILLAR_HIT};
    PHOBOS_sound(f.e, "Growl1");
  }
  // The sequence leaves at frame 43 without waiting for the animation's end, and gives back the
  // camera and the lock-on taken in its first step.
  if (f.t >= 43.0f && PHOBOS_once(f, PHOBOS_ONCE_D)) {
    next(f, PHOBOS_ANIM_RECOVER);
    BOSS_leaveSpecialCam();
    f.d->controlFlags |= BOSS_CF_LOCK_ON;
  }
}

void damaged(const Frame& f) {
  if (f.s->kind == 2) {
    pillarSequence(f);
  } else if (f.s->kind == 3) {
    PHOBOS_setSpeed(f, 30.0f);
    if (BOSS_animWillEnd(f.e)) next(f, PHOBOS_ANIM_RECOVER);
  }
}

// The end of recover: back to the behaviour table, and by kind a run, a
// beam, a taunt, the summon or the vanish.
void recovered(const Frame& f) {
  PhobosGlobals* g = f.g;
  // Mode 1 replaces the 2 that PHOBOS_enterRecovery set together with the script state. It comes
  // first so that a taunt, summon or vanish started below can still override it.
  f.d->mode = 1;
  PHOBOS_clearOnce(f.e);
  const int32_t st = stage(f);
  switch (f.s->kind) {
    case 1:
      // Kind 1 taunts at stage 3, beams from stage 5 up and runs at the rest, stage 4 for example.
      if (st == 3)
        PHOBOS_tauntStart(f.e);
      else
        moveMode(f) = st >= 5 ? PHOBOS_MOVE_BEAM : PHOBOS_MOVE_RUN;
      break;
    case 2:
      // A pillar count that changed since the last recover earns one beam. Storing the new count
      // means the following recover goes by stage again, with taunts at 3, 7 and 11.
      if (g->pillarHits != g->lastPillarHits) {
        g->lastPillarHits = g->pillarHits;
        moveMode(f) = PHOBOS_MOVE_BEAM;
      } else if (st == 3 || st == 7 || st == 11) {
        PHOBOS_tauntStart(f.e);
      } else {
        moveMode(f) = PHOBOS_MOVE_RUN;
      }
      break;
    default:
      if (!PHOBOS_summoned(f.e)) {
        if (f.s->hits >= 2)
          BOSS_playSlot(f.e, f.d, PHOBOS_ANIM_SUMMON);
        else
          moveMode(f) = PHOBOS_MOVE_RUN;
      } else if (f.s->slams == f.s->hitsNeeded) {
        PHOBOS_startVanish(f.e);
      } else {
        moveMode(f) = PHOBOS_MOVE_RUN;
      }
      break;
  }
}

void recover(const Frame& f) {
  if (f.t >= 10.0f && PHOBOS_once(f, PHOBOS_ONCE_A)) PHOBOS_sound(f.e, "Recover");
  if (f.t >= 24.0f && f.t <= 57.0f) {
    // The shroud comes back once; restarting it each frame would reset it.
    if (PHOBOS_once(f, PHOBOS_ONCE_B)) BOSS_fxPhobosOn(f.e);
    // Between frames 24 and 57 the stage quickens the animation: a stageSpeed of 0.5 gives 45 in
    // place of 30.
    PHOBOS_setSpeed(f, f.s->stageSpeed * 30.0f + 30.0f);
  } else {
    PHOBOS_setSpeed(f, 30.0f);
  }
  if (BOSS_animWillEnd(f.e)) recovered(f);
}

void rest(const Frame& f) {
  f.d->controlFlags |= PHOBOS_CF_COMMITTED;
  // Rest lasts by accumulated time, not by the animation's length, and the limit depends on kind
  // and stage. The timer is zeroed on leaving so that the next rest starts from nothing.
  f.s->restTimer += f.dt;
  if (f.s->restTimer > PHOBOS_restTime(f.s->kind, stage(f))) {
    f.s->restTimer = 0.0f;
    BOSS_playSlot(f.e, f.d, PHOBOS_ANIM_RISE);
    PHOBOS_clearOnce(f.e);
    return;
  }
  PHOBOS_setSpeed(f, 60.0f);
}

void rise(const Frame& f) {
  if (BOSS_animWillEnd(f.e)) {
    f.d->mode = 1;
    PHOBOS_clearOnce(f.e);
    // A walk chosen before the slam is turned into a run; other move modes are kept.
    if (moveMode(f) == PHOBOS_MOVE_WALK) moveMode(f) = PHOBOS_MOVE_RUN;
    // The same vanish condition as in recovered(), needed here because a slam that ends in rest
    // and rise never passes through recover.
    if (f.s->kind == 3 && PHOBOS_summoned(f.e) && f.s->slams == f.s->hitsNeeded) PHOBOS_startVanish(f.e);
    return;
  }
  // The early return holds back the shroud, the growl and the aiming until after frame 13, while
  // the first part of the rise plays slowly.
  if (f.t <= 13.0f) {
    PHOBOS_setSpeed(f, 8.0f);
    return;
  }
  if (PHOBOS_once(f, PHOBOS_ONCE_B)) BOSS_fxPhobosOn(f.e);
  if (f.t >= 7.0f && PHOBOS_once(f, PHOBOS_ONCE_A)) PHOBOS_sound(f.e, "Growl3");
  PHOBOS_setSpeed(f, 30.0f);
  if (f.target) PHOBOS_aim(f.e);
}

}  // namespace

// Does nothing unless data, state and table are all there. Mode 2 and the script state belong
// together: they route the following frames to PHOBOS_recovery, and the rest animation started
// here picks the first handler there.
void PHOBOS_enterRecovery(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s || !d->table) return;
  d->mode = 2;
  d->scriptState = PHOBOS_recovery;
  BOSS_playSlot(e, d, PHOBOS_ANIM_REST);
  PHOBOS_clearOnce(e);
  PHOBOS_playProne(e);
  PHOBOS_lightOn(e, PHOBOS_LIMB_REST);
  ++s->slams;
}

// The root animation's id is the state of this machine, with no separate variable: a handler moves
// on by starting another animation, and the next call dispatches on that one. Ids not listed are
// left to play.
void PHOBOS_recovery(EntityRec* e) {
  Frame f;
  if (!PHOBOS_frameOf(e, &f, false) || !f.root) return;
  switch (f.root->id) {
    case PHOBOS_ANIM_HIT_STILL:
      hitStill(f);
      break;
    case PHOBOS_ANIM_DAMAGED:
      damaged(f);
      break;
    case PHOBOS_ANIM_RECOVER:
      recover(f);
      break;
    case PHOBOS_ANIM_HIT_START:
      PHOBOS_setSpeed(f, 30.0f);
      if (BOSS_animWillEnd(e)) next(f, PHOBOS_ANIM_HIT_END_FALL);
      break;
    // This animation restarts itself with a growl at each end, so the loop lasts until something
    // else changes the animation.
    case PHOBOS_ANIM_HIT_END_PILLAR:
      if (BOSS_animWillEnd(e)) {
        next(f, PHOBOS_ANIM_HIT_END_PILLAR);
        PHOBOS_sound(e, "Growl2");
      }
      break;
    case PHOBOS_ANIM_HIT_END_FALL:
      if (BOSS_animWillEnd(e)) {
        next(f, PHOBOS_ANIM_RECOVER);
        PHOBOS_sound(e, "Laugh2");
      }
      break;
    case PHOBOS_ANIM_REST:
      rest(f);
      break;
    case PHOBOS_ANIM_RISE:
      rise(f);
      break;
    default:
      break;
  }
}
