// The Phobos animation hook: run before the state each frame, it drives the
// attacks by the frame of the animation playing (from which frame Phobos is
// committed, playback speeds, sounds once per animation, the beam's damage,
// the whirlwind and its timer) and, for any other animation, the walk that
// turns into a run and the turn rates by distance.
#include <cmath>
#include <cstring>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/particlefx.h"
#include "enemies/diemos/internal.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/playercmds.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "world/anim/animnode.h"
#include "world/clock/gameclock.h"
#include "world/path/route.h"

namespace {

const char* const kStampFeedback = "$(GLOBAL)/Chars/Phobos/Feedback/Stamp.fdb";
constexpr float kWalkTurnRate = 0.0872665f;

using Frame = PhobosFrame;

bool once(const Frame& f, int32_t flag) { return PHOBOS_once(f, flag); }
void speed(const Frame& f, float v) { PHOBOS_setSpeed(f, v); }
void sound(const Frame& f, const char* cue) { PHOBOS_sound(f.e, cue); }
void light(const Frame& f, int32_t limb) { PHOBOS_lightOn(f.e, limb); }

int32_t& moveMode(const Frame& f) { return f.d->encounter[PHOBOS_ENC_MOVE_MODE]; }
bool stateSeen(const Frame& f) { return f.d->encounter[PHOBOS_ENC_STATE_SEEN] != 0; }

int32_t& moveAnim(const Frame& f) { return f.d->table->anims[BOSS_ANIM_MOVE1 - BOSS_ANIM_DYING]; }

void commit(const Frame& f) { f.d->controlFlags |= PHOBOS_CF_COMMITTED; }

float towardTarget(const Frame& f, VEC3* dir) { return PHOBOS_towardTarget(f.e, f.target, dir); }

void aim(const Frame& f) { PHOBOS_aim(f.e); }

// Moves along the route: turns toward the move direction at the turn rate
// and steps the distance along Phobos's facing (its negative Y axis).
void moveForward(const Frame& f, float distance) {
  if (!BOSS_network() || !(f.d->stateFlags & BOSS_SF_PATHS)) return;
  if (!BOSS_routeDirection(f.e, &f.d->moveDirection)) return;
  BOSS_turnToward(f.e, f.d->turnRate);
  HX_MODEL* model = GAME_ext(f.e)->model;
  HX_MTXLINK* link = model ? MODEL_getRootLink(model) : nullptr;
  VEC3 at;
  if (!link || !BOSS_position(f.e, &at)) return;
  const MTX& m = link->local;
  at.x -= m.m[1][0] * distance;
  at.y -= m.m[1][1] * distance;
  at.z -= m.m[1][2] * distance;
  DIEMOS_moveTo(f.e, at);
}

// The attack animations' playback: slower over a window of frames, faster
// before it, the clip's own speed after.
void windowSpeed(const Frame& f, float from, float to, float before) {
  if (f.t >= from && f.t <= to)
    speed(f, f.s->stageSpeed * 30.0f);
  else if (f.t < from)
    speed(f, before);
  else
    speed(f, 30.0f);
}

// The two stomping attacks: committed from a frame, the camera lifted,
// slow over a window of frames, and two sounds (the second with the stamp
// feedback). The slam lights its limb throughout, shakes the ground with
// its second sound and ends in the recovery; the stomp lights its foot over
// the slow window only.
struct Stamp {
  float commitFrom;  // plus 2 x stageSpeed
  float lift;
  float from, to;    // the slow window
  float sound1, sound2;
  bool slam;
};
const Stamp kBodySlam = {54.0f, 0.21f, 52.0f, 55.0f, 10.0f, 57.0f, true};
const Stamp kStomp = {34.0f, 0.2f, 24.0f, 31.0f, 1.0f, 33.0f, false};

void stamp(const Frame& f, const Stamp& k) {
  if (k.slam) light(f, PHOBOS_LIMB_SLAM);
  if (!k.slam && f.t >= k.from && f.t <= k.to) light(f, PHOBOS_LIMB_STOMP);
  moveMode(f) = PHOBOS_MOVE_WALK;
  f.s->walkTimer = 0.0f;
  if (stateSeen(f) || f.t >= 2.0f * f.s->stageSpeed + k.commitFrom) commit(f);
  if (f.t > 0.1f) f.g->cameraLift = k.lift;
  windowSpeed(f, k.from, k.to, f.s->stageSpeed * 30.0f + 30.0f);
  if (f.t > k.to) f.g->cameraLift = 0.0f;
  if (f.t >= k.sound1 && once(f, PHOBOS_ONCE_A)) sound(f, "Stomp1");
  if (f.t >= k.sound2 && once(f, PHOBOS_ONCE_B)) {
    sound(f, "Stomp2");
    g_gameHooks.ui.FEEDBACK_runFile(kStampFeedback);
    if (k.slam) BOSS_fxPhobosBlueOn(f.e);
  }
  if (!BOSS_animWillEnd(f.e)) return;
  if (k.slam)
    PHOBOS_enterRecovery(f.e);
  else
    light(f, PHOBOS_LIMB_REST);
}

void spin(const Frame& f) {
  moveMode(f) = PHOBOS_MOVE_WALK;
  light(f, PHOBOS_LIMB_SPIN);
  f.s->walkTimer = 3.2f;
  commit(f);
  windowSpeed(f, 13.0f, 19.0f, 30.0f);
  if (BOSS_animWillEnd(f.e)) light(f, PHOBOS_LIMB_REST);
}

// The arena camera's yaw offset: toward an end during the swipes, back to
// the middle otherwise, at 1.45 per second.
constexpr float kYawEnd = 1.5f;
constexpr float kYawRate = 1.45f;
void yawToward(const Frame& f, float goal) {
  const float at = BOSS_getArenaCamOffsetX();
  const float step = kYawRate * f.dt;
  if (at < goal)
    BOSS_setArenaCamOffsetX(std::fmin(at + step, goal));
  else if (at > goal)
    BOSS_setArenaCamOffsetX(std::fmax(at - step, goal));
}

void swipe(const Frame& f, bool right) {
  light(f, right ? PHOBOS_LIMB_R_SWIPE : PHOBOS_LIMB_L_SWIPE);
  if (!stateSeen(f)) yawToward(f, right ? kYawEnd : -kYawEnd);
  if (stateSeen(f) || f.t >= 5.0f * f.s->stageSpeed + 45.0f) commit(f);
  moveMode(f) = PHOBOS_MOVE_WALK;
  f.s->walkTimer = 0.0f;
  windowSpeed(f, 40.0f, 44.0f, f.s->stageSpeed * 70.0f + 30.0f);
  if (f.t >= 42.0f && once(f, PHOBOS_ONCE_A)) sound(f, "Swipe");
  if (f.t >= 54.0f) light(f, PHOBOS_LIMB_REST);
}

void beam(const Frame& f) {
  if (f.t <= 3.0f && once(f, PHOBOS_ONCE_A)) BOSS_fxPhobosBeamOn(f.e);
  if (!f.g->playerInSpecialState && BOSS_fxPhobosBeamHits(f.e) > 0)
    FIGHT_sendDamage(f.e, f.target, 1.0f, 2, 2, 0);
  aim(f);
  speed(f, f.t <= 70.0f ? 20.0f : 25.0f);
  if (f.t >= 33.0f && f.t <= 34.0f && once(f, PHOBOS_ONCE_B)) BOSS_fxPhobosSweepOn(f.e);
  if (f.t > 108.0f && once(f, PHOBOS_ONCE_C)) BOSS_fxPhobosBeamOff(f.e);
  f.g->cameraLift = 0.0f;
  if (!BOSS_animWillEnd(f.e)) return;
  const int32_t stage = f.d->encounter[PHOBOS_ENC_STAGE];
  if (stage == 3 || stage == 7) {
    PHOBOS_tauntStart(f.e);
    return;
  }
  moveMode(f) = PHOBOS_MOVE_RUN;
  moveAnim(f) = PHOBOS_ANIM_RUN;
}

void lockInWhirlwind(const Frame& f) {
  if (once(f, PHOBOS_ONCE_A)) sound(f, "Growl3");
  f.g->playerHurtByPhobos = 0;
  BOSS_fxPhobosWhirlwindOn(f.e);
  light(f, PHOBOS_LIMB_REST);
  speed(f, 12.0f);
  f.s->whirlTimer = 0.0f;
}

void whirlwind(const Frame& f) {
  moveMode(f) = PHOBOS_MOVE_WALK;
  f.s->walkTimer = 0.0f;
  commit(f);
  f.d->turnRate = 0.5f;
  aim(f);
  VEC3 dir;
  const float d = std::fmin(towardTarget(f, &dir), 20.0f);
  if (d > 6.0f) {
    moveForward(f, 3.1499999f * f.dt);
    speed(f, 25.0f);
  } else {
    moveForward(f, 1.8f * f.dt);
    speed(f, 20.0f);
  }
  f.s->whirlTimer += f.dt;
  // While the flag is set the end of the clip does not end the attack.
  const int32_t stage = f.d->encounter[PHOBOS_ENC_STAGE];
  if (f.s->whirlTimer <= static_cast<float>(stage) * 0.5f + 4.5f)
    f.d->controlFlags |= BOSS_CF_HOLD_STEP;
  else
    f.d->controlFlags &= ~uint32_t{BOSS_CF_HOLD_STEP};
}

void lockOutWhirlwind(const Frame& f) {
  speed(f, 30.0f);
  f.s->whirlTimer = 0.0f;
  f.g->whirlwindEnded = 1;
  light(f, PHOBOS_LIMB_REST);
  BOSS_fxPhobosWhirlwindOff(f.e);
  if (f.s->kind == 3 && f.g->horBroken) moveMode(f) = PHOBOS_MOVE_BEAM;
}

// The turn rate of the run by the distance to the target.
float runTurnRate(float d) {
  if (d > 10.0f) return 0.02617994f;
  if (d > 7.5f) return 0.034906585f;
  if (d > 5.0f) return 0.043633234f;
  if (d > 2.5f) return 0.05235988f;
  return 0.06981317f;
}

// Any other animation: the beam request, then the walk that turns into a
// run.
void otherAnimation(const Frame& f) {
  f.g->laughPlayed = 0;
  f.g->cameraLift = 0.0f;
  yawToward(f, 0.0f);
  if (f.d->mode == 1 && moveMode(f) == PHOBOS_MOVE_BEAM && f.d->current != f.d->table->states[BOSS_REACT]) {
    // Cleared, the current state lets the attack state see its entry.
    if (BOSS_animSlot(f.d) != PHOBOS_ANIM_BEAM && f.d->route &&
        f.d->route->target >= 0)
      f.d->current = nullptr;
    f.d->chosen = f.d->sequences && f.d->sequenceCount > 5 ? &f.d->sequences[5] : nullptr;
    f.d->controlFlags |= PHOBOS_CF_FORCED_ATTACK;
    BOSS_changeState(f.e, BOSS_ATTACK_STATE);
    return;
  }
  f.d->encounter[PHOBOS_ENC_STATE_SEEN] = 0;
  VEC3 dir;
  const float d = towardTarget(f, &dir);
  // After a whirlwind that missed, Phobos2 reaches a far player by
  // teleport.
  if (f.s->kind == 2 && f.g->whirlwindEnded) {
    f.g->whirlwindEnded = 0;
    if (f.g->playerHurtByPhobos) {
      f.g->playerHurtByPhobos = 0;
    } else if (d > 10.0f) {
      f.d->mode = 2;
      f.d->scriptState = PHOBOS_teleport;
      sound(f, "Laugh2");
    }
  }
  if (moveMode(f) == PHOBOS_MOVE_RUN) {
    f.s->walkTimer = 0.0f;
    moveAnim(f) = PHOBOS_ANIM_RUN;
    speed(f, f.s->stageSpeed * 15.0f + 36.0f);
    f.d->turnRate = runTurnRate(d);
  } else {
    moveAnim(f) = PHOBOS_ANIM_WALK;
    f.d->turnRate = kWalkTurnRate;
    speed(f, 50.0f);
    f.s->walkTimer += f.dt;
    if (f.s->walkTimer > (1.0f - f.s->stageSpeed) * 3.2f) {
      moveMode(f) = PHOBOS_MOVE_RUN;
      f.d->previous = nullptr;
      moveAnim(f) = PHOBOS_ANIM_RUN;
    }
  }
  if (f.d->mode == 1 && f.d->encounter[PHOBOS_ENC_INTRO_PENDING]) PHOBOS_tauntStart(f.e);
}

}  // namespace

bool PHOBOS_frameOf(EntityRec* e, PhobosFrame* f, bool needTarget) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  EntityRec* target = d ? ENEMY_refGet(&d->target) : nullptr;
  if (!s || !d->table || (needTarget && !target)) return false;
  AnimNode* root = BOSS_rootNode(e);
  *f = {e, d, s, PHOBOS_globals(), target, root, root ? root->time : 0.0f, g_clockTiming.step};
  return true;
}

bool PHOBOS_once(const PhobosFrame& f, int32_t flag) {
  if (f.d->attackHitMarks[flag]) return false;
  f.d->attackHitMarks[flag] = 1;
  return true;
}

void PHOBOS_setSpeed(const PhobosFrame& f, float v) {
  if (f.root) ANM_nodeSetSpeed(f.root, v);
}

void PHOBOS_playSlot(const PhobosFrame& f, int32_t id) { BOSS_playSlot(f.e, f.d, id); }

void PHOBOS_lightOn(EntityRec* e, int32_t limb) {
  if (HX_MTXLINK* link = BOSS_fxPhobosLimb(e, limb)) BOSS_fxPhobosLightLimb(e, link);
}

float PHOBOS_towardTarget(EntityRec* e, EntityRec* target, VEC3* dir) {
  VEC3 me, at;
  *dir = {0.0f, 0.0f, 0.0f};
  if (!target || !BOSS_position(e, &me) || !BOSS_position(target, &at)) return 0.0f;
  const float dx = at.x - me.x, dy = at.y - me.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len > 0.0f) *dir = {dx / len, dy / len, 0.0f};
  return len;
}

void PHOBOS_aim(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  VEC3 dir;
  if (!d || PHOBOS_towardTarget(e, ENEMY_refGet(&d->target), &dir) <= 0.0f) return;
  d->moveDirection = dir;
  BOSS_turnToward(e, d->turnRate);
}

void PHOBOS_animHook(EntityRec* e) {
  if (PHOBOS_summonHook(e)) return;
  Frame f;
  if (!PHOBOS_frameOf(e, &f, true)) return;
  BossDataBlock* d = f.d;
  PhobosState* s = f.s;
  AnimNode* root = f.root;
  const int32_t state = GAME_ext(f.target)->state;
  if (state == 12 || state == 13) d->encounter[PHOBOS_ENC_STATE_SEEN] = 1;
  d->controlFlags &= ~uint32_t{PHOBOS_CF_COMMITTED};
  switch (root ? root->id : 0) {
    case PHOBOS_ANIM_HIT_STILL:
    case PHOBOS_ANIM_TELE:
    case PHOBOS_ANIM_REST:
    case PHOBOS_ANIM_RISE:
      s->walkTimer = 0.0f;
      break;
    case PHOBOS_ANIM_RECOVER:
      speed(f, 20.0f);
      break;
    case PHOBOS_ANIM_HIT_START:
      speed(f, 30.0f);
      break;
    case PHOBOS_ANIM_BODY_SLAM:
      stamp(f, kBodySlam);
      break;
    case PHOBOS_ANIM_STOMP:
      stamp(f, kStomp);
      break;
    case PHOBOS_ANIM_SPIN:
      spin(f);
      break;
    case PHOBOS_ANIM_R_SWIPE:
    case PHOBOS_ANIM_L_SWIPE:
      swipe(f, root->id == PHOBOS_ANIM_R_SWIPE);
      break;
    case PHOBOS_ANIM_BEAM:
      beam(f);
      break;
    case PHOBOS_ANIM_LOCK_IN_WHIRL:
      lockInWhirlwind(f);
      break;
    case PHOBOS_ANIM_WHIRLWIND:
      whirlwind(f);
      break;
    case PHOBOS_ANIM_LOCK_OUT_WHIRL:
      lockOutWhirlwind(f);
      break;
    case PHOBOS_ANIM_TELE_RECOVER:
      aim(f);
      speed(f, 60.0f);
      break;
    default:
      otherAnimation(f);
      break;
  }
}

void PHOBOS_animHookOutsideMode2(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (d && d->mode != 2) PHOBOS_animHook(e);
}

void PHOBOS_tauntStart(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d || !d->table) return;
  PhobosGlobals* g = PHOBOS_globals();
  if (!g->playerFound) {
    if (EntityRec* player = IV_entityFromLua("player1")) {
      ENEMY_refSet(&d->target, player);
      PLAYER_faceEntity(player, e);
      g->playerFound = 1;
    }
  }
  PHOBOS_clearOnce(e);
  d->encounter[PHOBOS_ENC_INTRO_PENDING] = 0;
  d->mode = 2;
  d->scriptState = PHOBOS_taunt;
  BOSS_playSlot(e, d, PHOBOS_ANIM_TAUNT);
}

void PHOBOS_taunt(EntityRec* e) {
  Frame f;
  if (!PHOBOS_frameOf(e, &f, true) || !f.root || f.root->id != PHOBOS_ANIM_TAUNT) return;
  PhobosGlobals* g = f.g;
  aim(f);
  speed(f, f.t >= 108.0f && f.t <= 116.0f ? 10.0f : 30.0f);
  if ((f.t >= 18.0f && once(f, PHOBOS_ONCE_A)) || (f.t >= 51.0f && once(f, PHOBOS_ONCE_B))) {
    g_gameHooks.ui.FEEDBACK_runFile(kStampFeedback);
    sound(f, "Stomp2");
  }
  if (f.t >= 90.0f && once(f, PHOBOS_ONCE_C)) sound(f, "Growl1");
  // The taunt's glow (its own flag keeps it from restarting).
  if (f.t >= 98.0f) BOSS_fxPhobosVioletOn(e);
  // The view closes in toward 35 degrees, and opens again to 45 over the
  // last ten frames.
  if (f.t >= 139.0f && f.t <= 149.0f) {
    g->cameraFovOverride = 45.0f - (149.0f - f.t);
  } else {
    g->cameraPitchOverride = 0.0f;
    if (g->cameraFovOverride < 35.0f)
      g->cameraFovOverride = 45.0f - 35.0f * f.dt;
    else if (g->cameraFovOverride > 35.0f)
      g->cameraFovOverride = std::fmax(35.0f, g->cameraFovOverride - 35.0f * f.dt);
  }
  if (!BOSS_animWillEnd(e)) return;
  f.d->mode = 1;
  moveMode(f) = PHOBOS_MOVE_RUN;
  g->cameraFovOverride = 0.0f;
  g->cameraPitchOverride = 0.0f;
  BOSS_fxPhobosGlowOff(e);
}
