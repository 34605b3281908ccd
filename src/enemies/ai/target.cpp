/*
 * Picks the player an enemy fights, holds on to it and derives from it the figures stored in the
 * enemy's data block. ENEMY_updateTarget re-checks the held target, searches again when there is
 * none, then writes the direction, distances and yaw error. ENEMY_alertOthers counts down the
 * timer that a newly found target starts, then copies the target to a neighbour. Both searches
 * pass a small struct through ECOLL_queryNear to a visitor, which leaves its result there. New
 * candidates are ranked by score, while held and relayed targets go through ENEMY_keepsTarget.
 */
#include "enemies/ai/target.h"

#include <cfloat>
#include <cmath>

#include "enemies/ai/route.h"
#include "enemies/core/enemy.h"
#include "game/combat/volumes.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "world/clock/gameclock.h"
#include "world/entity/entityclass.h"

namespace {

// Lengths up to this count as zero, so nothing is divided by them.
const float kEpsilon = 1.1920929e-7f;
const float kDegrees = 3.14159265f / 180.0f;
// The target-to-goal distance taken without a valid attack goal.
const float kNoGoalDistance = 4.0f;
enum : int32_t { kKindPlayer = 1, kKindEnemy = 2 };
// The enemy looks at its target: game flag cleared while it has one.
const uint32_t kNotLooking = 0x100000;
// A new candidate needs both of these flags; a held target must carry PLAYER_GF_TARGETING as well.
const uint32_t kCandidateFlags = PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE;
const uint32_t kKeptFlags = kCandidateFlags | PLAYER_GF_TARGETING;

// 0 for a null entity or one without a class, which equals neither kind, so callers need no null
// test of their own first.
int32_t kindOf(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : 0; }

// The model's rows 0 (side) and 1 (back); 0 without a model.
int rowsOf(EntityRec* e, VEC3* side, VEC3* back) {
  // On a return of 0 both outputs are left unset, so the caller must test the result before
  // reading them.
  HX_MODEL* model = GAME_ext(e)->model;
  if (!model) return 0;
  const MTX& m = MODEL_getRootLink(model)->local;
  *side = {m.m[0][0], m.m[0][1], m.m[0][2]};
  *back = {m.m[1][0], m.m[1][1], m.m[1][2]};
  return 1;
}

// Running result of one target search; bestScore starts at FLT_MAX so that the first scored
// candidate is taken.
struct Search {
  EntityRec* enemy;
  EntityRec* best;
  float bestScore;
};

// Returns 0 even after a hit, because a later shape may belong to a player with a lower score. A
// player met again through a second shape changes nothing, since an equal score is not lower.
int searchVisit(HitVolumeSet* found, void* user) {
  auto* s = static_cast<Search*>(user);
  float score;
  if (found->owner && ENEMY_scoreCandidate(s->enemy, found->owner, &score) && score < s->bestScore) {
    s->bestScore = score;
    s->best = found->owner;
  }
  return 0;
}

// What alertVisit needs to judge a neighbour, and the neighbour it settled on; chosen stays null
// when nobody qualifies.
struct Alert {
  EntityRec* alerter;
  EntityRec* target;
  EntityRec* chosen;
};

// Looks for an active, living enemy without a target of its own. The search radius comes from the
// alerter, but the height limit and the keep test are the neighbour's, since it is the one that
// will have to hold the target.
int alertVisit(HitVolumeSet* found, void* user) {
  auto* a = static_cast<Alert*>(user);
  EntityRec* other = found->owner;
  if (!other || other == a->alerter || kindOf(other) != kKindEnemy) return 0;
  EnemyDataBlock* o = ENEMY_data(other);
  if (!o || !(o->activity & ENEMY_ACT_ACTIVE) || (o->status & (ENEMY_ST_DEAD | ENEMY_ST_OFF))) return 0;
  if (ENEMY_refGet(&o->target)) return 0;
  VEC3 me, it;
  if (!ENEMY_position(a->alerter, &me) || !ENEMY_position(other, &it)) return 0;
  if (std::fabs(it.z - me.z) > o->level.alertHeight) return 0;
  if (!ENEMY_keepsTarget(other, a->target)) return 0;
  a->chosen = other;
  return 1;
}

}  // namespace

// The score adds an angle share, a squared distance share and a height share. With visualFov 60
// the cone's cosine is 0.5, so a candidate dead ahead gets 0 and one 60 degrees off gets 1. At 5
// units with a visualRange of 10 it gains 0.25, and a height difference of 1 against a maximum of
// 2 adds 0.5.
int ENEMY_scoreCandidate(EntityRec* e, EntityRec* c, float* score) {
  if (!e || !c || c == e || kindOf(c) != kKindPlayer) return 0;
  if ((GAME_ext(c)->gameFlags & kCandidateFlags) != kCandidateFlags) return 0;
  VEC3 me, at, side, back;
  if (!ENEMY_position(e, &me) || !ENEMY_position(c, &at) || !rowsOf(e, &side, &back)) return 0;
  const GameEntityExt* x = GAME_ext(e);
  const float dx = at.x - me.x, dy = at.y - me.y, dz = at.z - me.z;
  const float d2 = dx * dx + dy * dy + dz * dz;
  // The ground facing and the ground direction to the candidate.
  float fx = -back.x, fy = -back.y;
  const float fl = std::sqrt(fx * fx + fy * fy);
  const float gl = std::sqrt(dx * dx + dy * dy);
  float cosine = 0.0f;
  // With no horizontal facing or offset, such as a candidate straight overhead, the cosine stays 0
  // and counts as 90 degrees off.
  if (fl > kEpsilon && gl > kEpsilon) cosine = (fx * dx + fy * dy) / (fl * gl);
  // visualFov is measured from the facing to one side, so the cone spans twice that angle.
  const float cone = std::cos(x->visualFov * kDegrees);
  float s;
  // A cone whose cosine is 1 (a field of view of 0 or 360 degrees) holds
  // nobody: its score would divide by zero.
  if (cone < 1.0f && cosine >= cone) {
    s = (1.0f - cosine) / (1.0f - cone);
  } else {
    // Outside the cone a candidate can still be heard. It then gets the angle share of one at the
    // cone's edge.
    if (d2 > x->audioRange * x->audioRange) return 0;
    s = 1.0f;
  }
  // These two terms only worsen the score and refuse nobody; the visual range limits the search
  // through the query radius in ENEMY_findTarget. A range or height of 0 drops its term instead of
  // dividing by zero.
  if (x->visualRange > 0.0f) s += d2 / (x->visualRange * x->visualRange);
  if (x->maxHeightDifference > 0.0f) s += std::fabs(dz) / x->maxHeightDifference;
  *score = s;
  return 1;
}

EntityRec* ENEMY_findTarget(EntityRec* e) {
  if (!e || !GAME_ext(e)->hitVolumes) return nullptr;
  Search s = {e, nullptr, FLT_MAX};
  ECOLL_queryNear(GAME_ext(e)->hitVolumes, GAME_ext(e)->visualRange, searchVisit, &s);
  return s.best;
}

// Also called by alertVisit on behalf of another enemy, so the ranges and the route consulted are
// those of whichever enemy is passed in.
int ENEMY_keepsTarget(EntityRec* e, EntityRec* t) {
  if (!e || !t || kindOf(t) != kKindPlayer) return 0;
  const PlayerDataBlock* p = PLAYER_data(t);
  // A player without a data block passes this test; one whose control is taken away is given up at
  // once, even within range.
  if (p && (p->flags & PLAYERFLAG_NO_CONTROL)) return 0;
  if ((GAME_ext(t)->gameFlags & kKeptFlags) != kKeptFlags) return 0;
  VEC3 me, at;
  if (!ENEMY_position(e, &me) || !ENEMY_position(t, &at)) return 0;
  const GameEntityExt* x = GAME_ext(e);
  const float dx = at.x - me.x, dy = at.y - me.y, dz = at.z - me.z;
  const bool inRange = dx * dx + dy * dy + dz * dz <= x->visualRange * x->visualRange;
  if (inRange && std::fabs(dz) <= x->maxHeightDifference) return 1;
  // Out of sight or height, the enemy keeps after a target while its route
  // still leads somewhere.
  return ENEMY_routeNextNodeUsable(e);
}

void ENEMY_updateTarget(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  // A released or reused record reads as none before anything of it is read.
  EntityRec* target = ENEMY_refGet(&d->target);
  // Clears just the local pointer; the stored reference is emptied below, before the new search.
  if (target && !ENEMY_keepsTarget(e, target)) target = nullptr;
  if (!target) {
    ENEMY_refSet(&d->target, nullptr);
    target = ENEMY_findTarget(e);
    if (target) {
      ENEMY_refSet(&d->target, target);
      // The wait before alerting starts when a target is found by search. One received through
      // ENEMY_alertOthers skips this and leaves the receiver's timer as it was.
      d->alertTimer = d->level.alertWaitTime;
    }
  }
  VEC3 me, at;
  // The distance, direction and yaw error keep their last values here, so they mean something only
  // while there is a target.
  if (!target || !ENEMY_position(e, &me) || !ENEMY_position(target, &at)) {
    x->autoTarget = 0;
    return;
  }
  // Only a positive script value is passed on; 0 stands for no target.
  x->autoTarget = target->script > 0 ? target->script : 0;
  x->gameFlags &= ~kNotLooking;
  const VEC3 to = {at.x - me.x, at.y - me.y, at.z - me.z};
  const float l = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  d->targetDistance = l;
  d->targetDirection = l > kEpsilon ? VEC3{to.x / l, to.y / l, to.z / l} : VEC3{0.0f, 0.0f, 0.0f};
  if (d->goalValid) {
    d->goalOffset = {d->goal.x - at.x, d->goal.y - at.y, d->goal.z - at.z};
    const VEC3& g = d->goalOffset;
    d->targetToGoal = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
    const VEC3 mg = {d->goal.x - me.x, d->goal.y - me.y, d->goal.z - me.z};
    d->goalDistance = std::sqrt(mg.x * mg.x + mg.y * mg.y + mg.z * mg.z);
  } else {
    // goalOffset and goalDistance are not touched here and keep the values of the last valid goal.
    d->targetToGoal = kNoGoalDistance;
  }
  // The yaw error: the angle between row 1 and the way from the target to
  // the enemy, negative toward row 0.
  VEC3 side, back;
  d->targetYawError = 0.0f;
  if (l > kEpsilon && rowsOf(e, &side, &back)) {
    // Row 1 points away from the facing, so it lines up with this vector when the enemy looks
    // straight at its target, giving 0. With an identity matrix and the target at +x, u is (-1, 0,
    // 0): the dot product with row 1 is 0, the one with row 0 is negative, and the error is +pi/2.
    const VEC3 u = {-to.x / l, -to.y / l, -to.z / l};
    float c = back.x * u.x + back.y * u.y + back.z * u.z;
    // Rounding can push the dot product just past 1, where acos yields no number.
    c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
    const float a = std::acos(c);
    d->targetYawError = side.x * u.x + side.y * u.y + side.z * u.z > 0.0f ? -a : a;
  }
}

void ENEMY_alertOthers(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  // Counts even without a target and stops at 0.
  d->alertTimer -= g_clockTiming.step30;
  if (d->alertTimer < 0.0f) d->alertTimer = 0.0f;
  EntityRec* target = ENEMY_refGet(&d->target);
  // A maxAlerts of 0 forbids alerts, a positive one is used up below, and a negative one never
  // runs out.
  if (!target || d->level.maxAlerts == 0 || d->alertTimer > 0.0f || !GAME_ext(e)->hitVolumes) return;
  Alert a = {e, target, nullptr};
  ECOLL_queryNear(GAME_ext(e)->hitVolumes, d->level.alertRadius, alertVisit, &a);
  // The timer stays at 0 when nobody qualifies, so the next call searches again.
  if (!a.chosen) return;
  ENEMY_refSet(&d->alertRelay, a.chosen);
  // alertVisit accepts only enemies with a data block, so this pointer needs no test.
  ENEMY_refSet(&ENEMY_data(a.chosen)->target, target);
  d->alertTimer = d->level.alertWaitTime;
  if (d->level.maxAlerts > 0) --d->level.maxAlerts;
}
