/*
 * Turns distances and the move vector into request bits, a wanted direction and a speed.
 * ENEMY_decide takes one of three ways: face the target during an attack, hunt, or pick a lock
 * move. ENEMY_hunt clears the lock request and ENEMY_chooseLockMove sets it, so LOCK tells the two
 * apart even though both can set HUNT. The move vector, its length and the stored distances must
 * be refreshed beforehand.
 */
#include "enemies/ai/steer.h"

#include <cmath>

#include "enemies/ai/reach.h"
#include "enemies/ai/route.h"
#include "enemies/core/enemy.h"
#include "game/combat/arbitration.h"
#include "game/main/gamestate.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/msg/msg.h"
#include "world/clock/gameclock.h"

namespace {

const uint32_t kLockMoves = ENEMY_RQ_MOVE_IN | ENEMY_RQ_MOVE_OUT | ENEMY_RQ_MOVE_LEFT | ENEMY_RQ_MOVE_RIGHT;
// The walk blends into the run over this distance past the walk range.
const float kBlendDistance = 3.0f;
const float kLockMoveFrames = 20.0f;
// A move vector shorter than this starts no lock move.
const float kMinMoveLength = 0.12f;
// Cosine of about 31 degrees: within that angle a move counts as straight in or out.
const float kStraight = 0.86f;

// A level row of the type's tuning, clamped to its rows (the enemy's own
// copy without tuning).
const EnemyLevelRow& tuningRow(const EnemyDataBlock* d, int32_t index) {
  const EnemyTypeTuning* t = d->tuning;
  if (!t || !t->levels || t->levelCount < 1) return d->level;
  if (index < 0) index = 0;
  if (index >= t->levelCount) index = t->levelCount - 1;
  return t->levels[index];
}

float dot2(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y; }

// Close enough to circle, the enemy still follows its route when the way
// leads away from the target (round a wall) while the player is locked on.
bool routeLeadsAway(EntityRec* e, const EnemyDataBlock* d, EntityRec* target) {
  VEC3 way;
  // The route is asked first because `way` is only filled when it answers 1. The angle is judged
  // in the ground plane.
  return ENEMY_routeDirection(e, &way) && dot2(way, d->targetDirection) < 0.0f && ENEMY_playerLocked(target);
}

}  // namespace

void ENEMY_hunt(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  // Without a goal the requests and the direction of the previous step stay in place.
  if (!d || !d->goalValid) return;
  d->wantedDirection = d->move;
  d->requests = (d->requests & ~(ENEMY_RQ_LOCK | kLockMoves)) | ENEMY_RQ_HUNT;
  const EnemyLevelRow& row = tuningRow(d, ENEMY_effectiveLevel(e));
  // Distance past the walk range, which drives the blend: walk range 4, walk speed 1, run speed 4
  // and goal distance 5.5 give 1.5 beyond and a speed of 1 + 3 * 1.5 / 3 = 2.5.
  const float beyond = d->goalDistance - row.walkRange;
  if (d->goalDistance < row.walkRange) {
    d->moveSpeed = row.walkSpeed;
  } else if (beyond <= kBlendDistance) {
    const float run = tuningRow(d, d->levelIndex).runSpeed;
    d->moveSpeed = row.walkSpeed + (run - row.walkSpeed) * beyond / kBlendDistance;
  } else {
    d->moveSpeed = row.runSpeed;
  }
}

void ENEMY_chooseLockMove(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  // The timer runs only while a lock move is requested; otherwise it is 0, which lets a new move
  // be chosen at once.
  if (d->requests & kLockMoves)
    d->lockMoveTimer += g_clockTiming.step30;
  else
    d->lockMoveTimer = 0.0f;
  d->wantedDirection = d->targetDirection;
  // A chosen move is kept for 20 frames at 30 per second, about two thirds of a second. The
  // direction above is still refreshed on each call.
  if (d->lockMoveTimer != 0.0f && !(d->lockMoveTimer > kLockMoveFrames)) return;
  d->requests = (d->requests & ~(ENEMY_RQ_HUNT | kLockMoves)) | ENEMY_RQ_LOCK;
  d->lockMoveTimer = 0.0f;
  // The old move is already cleared here, so a short move vector or a missing model leaves the
  // enemy standing in the lock stance.
  if (!(d->moveLength > kMinMoveLength)) return;
  HX_MODEL* model = GAME_ext(e)->model;
  if (!model) return;
  const MTX& m = MODEL_getRootLink(model)->local;
  const VEC3 forward = {-m.m[1][0], -m.m[1][1], 0.0f};
  const VEC3 side = {m.m[0][0], m.m[0][1], 0.0f};
  const bool waiting = (GAME_ext(e)->gameFlags & ENEMY_GF_NOT_ATTACKER) != 0;
  // How near a straight move in may bring the enemy: a waiting one stops one unit outside the
  // goal's distance from the target, an attacker at its level's reach.
  const float threshold = waiting ? d->targetToGoal + 1.0f : d->level.reach;
  const float ahead = dot2(forward, d->move), across = dot2(side, d->move);
  // Set ahead of the choice and taken back only in the last branch, when there is no sideways part
  // to follow.
  d->requests |= ENEMY_RQ_HUNT;
  if (threshold < d->targetDistance && ahead > kStraight)
    d->requests |= ENEMY_RQ_MOVE_IN;
  else if (d->targetDistance < d->targetToGoal && -ahead > kStraight)
    d->requests |= ENEMY_RQ_MOVE_OUT;
  else if (across > 0.0f)
    d->requests |= ENEMY_RQ_MOVE_LEFT;
  else if (across < 0.0f)
    d->requests |= ENEMY_RQ_MOVE_RIGHT;
  else
    d->requests &= ~ENEMY_RQ_HUNT;
}

void ENEMY_decide(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  EntityRec* target = ENEMY_refGet(&d->target);
  if (!target) {
    // An attack request is left alone here, and no message goes out without a target.
    d->requests &= ~(ENEMY_RQ_HUNT | ENEMY_RQ_LOCK);
    return;
  }
  if (d->requests & ENEMY_RQ_ATTACK) {
    // Facing is measured anew from the positions; if the two coincide, the earlier direction
    // stays.
    VEC3 me, at;
    if (ENEMY_position(e, &me) && ENEMY_position(target, &at)) {
      const VEC3 to = {at.x - me.x, at.y - me.y, at.z - me.z};
      const float l = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
      if (l > 1.1920929e-7f) d->wantedDirection = {to.x / l, to.y / l, to.z / l};
    }
  } else if (ENEMY_chaseTest(e) || routeLeadsAway(e, d, target)) {
    // ENEMY_chaseTest is the first operand, so its hold time advances on each step without an
    // attack request, whatever the route says.
    ENEMY_hunt(e);
  } else {
    ENEMY_chooseLockMove(e);
  }
  // During a segment change the requests are still updated, but the target is not sent an attack
  // request.
  if (!IV_mainState.segmentChanging) MSG_send(FIGHT_ATTACK_REQUEST, e, target);
}
