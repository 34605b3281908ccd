/*
 * Judges reach and chase from distances. ENEMY_testAttack and ENEMY_inReach measure the positions
 * anew, while the chase functions rely on the target distance, goal distance and attack range
 * stored in the data block, which must be current. ENEMY_chaseTest also remembers the last raw
 * answer and its time there, so calling it changes state.
 */
#include "enemies/ai/reach.h"

#include <cmath>

#include "enemies/core/enemy.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"

namespace {

const float kEpsilon = 1.1920929e-7f;
const float kDegrees = 3.14159265f / 180.0f;
const uint32_t kChaseHoldMs = 250;

float distance(const VEC3& a, const VEC3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The target's movement of the last frame over the frame time (units per
// second; 0 when the frame time is 0).
VEC3 velocityOf(EntityRec* target, const VEC3& at) {
  const float step = g_clockTiming.step;
  // Written as a negation so that a NaN step is refused along with zero and negative ones.
  if (!(step > 0.0f)) return {0.0f, 0.0f, 0.0f};
  const VEC3& was = GAME_ext(target)->previousPosition;
  return {(at.x - was.x) / step, (at.y - was.y) / step, (at.z - was.z) / step};
}

}  // namespace

uint32_t ENEMY_testAttack(EntityRec* e, const EnemyAttackDef* def) {
  EnemyDataBlock* d = ENEMY_data(e);
  EntityRec* target = d ? ENEMY_refGet(&d->target) : nullptr;
  VEC3 me, at;
  if (!def || !target || !ENEMY_position(e, &me) || !ENEMY_position(target, &at)) return ENEMY_REACH_NONE;
  const VEC3 v = velocityOf(target, at);
  // Frames to seconds: a predict time of 15 looks 0.5 s ahead, so a target moving at 4 units per
  // second is placed 2 units further on.
  const float ahead = def->predictTime / 30.0f;
  const VEC3 predicted = {at.x + v.x * ahead, at.y + v.y * ahead, at.z + v.z * ahead};
  const float now = distance(me, at), p = distance(me, predicted);
  // The present distance wins; otherwise the predicted one decides. With a range of 2 to 5, a
  // target now at 6 and predicted at 4 is PREDICTED, and one predicted at 7 is TOO_FAR.
  uint32_t result;
  if (now >= def->rangeMin && now <= def->rangeMax)
    result = ENEMY_REACH_NOW;
  else if (p >= def->rangeMin && p <= def->rangeMax)
    result = ENEMY_REACH_PREDICTED;
  else if (p < def->rangeMin)
    result = ENEMY_REACH_TOO_CLOSE;
  else if (p > def->rangeMax)
    result = ENEMY_REACH_TOO_FAR;
  else
    result = ENEMY_REACH_NONE;
  // The swing arc, in the ground plane.
  const MTX& m = MODEL_getRootLink(GAME_ext(e)->model)->local;
  float fx = -m.m[1][0], fy = -m.m[1][1];
  const float fl = std::sqrt(fx * fx + fy * fy);
  float ux = predicted.x - me.x, uy = predicted.y - me.y;
  const float ul = std::sqrt(ux * ux + uy * uy);
  // With no horizontal facing, or the predicted point straight above or below, there is no angle
  // to test and the distance result stands.
  if (fl > kEpsilon && ul > kEpsilon) {
    fx /= fl;
    fy /= fl;
    ux /= ul;
    uy /= ul;
    // A smaller cosine is a wider angle, so swingArc counts to each side: 60 allows 60 degrees
    // left and right, cosine 0.5. Failing here overrides any distance result, even NOW.
    if (fx * ux + fy * uy < std::cos(def->swingArc * kDegrees)) result = ENEMY_REACH_OUTSIDE_ARC;
  }
  return result;
}

int ENEMY_inReach(EntityRec* e, const EnemyAttackDef* def) {
  EnemyDataBlock* d = ENEMY_data(e);
  EntityRec* target = d ? ENEMY_refGet(&d->target) : nullptr;
  VEC3 me, at;
  if (!def || !target || !ENEMY_position(e, &me) || !ENEMY_position(target, &at)) return 0;
  const float l = distance(me, at);
  // Uses the present distance only, with no prediction or arc.
  return 2.0f * l >= def->rangeMin && l <= def->rangeMax ? 1 : 0;
}

int ENEMY_playerLocked(EntityRec* target) {
  const PlayerDataBlock* p = PLAYER_data(target);
  return p && ENTITY_fromRef(p->lockTarget) ? 1 : 0;
}

int ENEMY_chaseRaw(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  EntityRec* target = d ? ENEMY_refGet(&d->target) : nullptr;
  // No target answers chase; ENEMY_decide handles a missing target before it asks.
  if (!target) return 1;
  const bool waiting = (GAME_ext(e)->gameFlags & ENEMY_GF_NOT_ATTACKER) != 0;
  const bool playerLocked = ENEMY_playerLocked(target) != 0;
  const float l = d->targetDistance, range = d->attackRange;
  // With an attack range of 3, an attacker holds below 3.5. A waiting enemy holds beyond 5.5 while
  // the player is locked on, and below 15 while not.
  if (!waiting && l < range + 0.5f) return 0;
  if (waiting && playerLocked && l > range + 2.5f) return 0;
  if (waiting && !playerLocked && l < range * 5.0f) return 0;
  VEC3 me, at;
  // Near its goal the enemy also holds, provided the height difference to the target is small
  // enough.
  if (d->goalDistance < 3.0f && ENEMY_position(e, &me) && ENEMY_position(target, &at) &&
      std::fabs(at.z - me.z) < GAME_ext(e)->maxHeightDifference)
    return 0;
  return 1;
}

int ENEMY_chaseTest(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return 0;
  const int raw = ENEMY_chaseRaw(e);
  const uint32_t now = TIME_getGameMs();
  // A new raw answer starts the clock and is returned inverted until it has held: raw turning from
  // 0 to 1 at 1000 ms still gives 0 up to 1249 ms and gives 1 from 1250 ms.
  if (raw != d->chaseDecision) {
    d->chaseDecision = raw;
    d->chaseDecisionTime = now;
    return !raw;
  }
  return now - d->chaseDecisionTime >= kChaseHoldMs ? raw : !raw;
}
