/*
 * Adds up steering pushes into one vector. ENEMY_updateMove reads the probe bits, lets separate()
 * add a push for each neighbour that the hit volume query reports, then adds the goal's pull or
 * replaces the sum with the route's direction. The probes must be refreshed first, as both
 * functions may add the goal bit to groundProbes on top, where it stays until ENEMY_probeGround
 * stores new bits.
 */
#include "enemies/ai/move.h"

#include <cmath>

#include "enemies/ai/route.h"
#include "enemies/core/enemy.h"
#include "game/combat/volumes.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "world/entity/entityclass.h"

namespace {

const float kEpsilon = 1.1920929e-7f;
const float kSeparationRadius = 3.0f;
const float kNearest = 0.1f;
const float kGoalPull = 2.5f;
const float kBlockedGoalPull = 0.5f;
enum : int32_t { kKindEnemy = 2, kKindObstacle = 4 };

int32_t kindOf(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : 0; }
bool isObstacle(int32_t kind) { return kind == kKindObstacle || kind == 11 || kind == 13 || kind == 15; }

// Returns a + b * s; the pushes below are all built from it.
VEC3 add(const VEC3& a, const VEC3& b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
float length(const VEC3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The push of each blocked probe, in forward and side parts.
struct ProbePush {
  uint32_t bit;
  float forward;
  float side;
};
// Each push points away from its blocked probe, and positive side means right. Ahead and
// ahead-left blocked together give -0.375 forward and 0.125 to the right; opposite probes cancel
// out.
const ProbePush kPushes[] = {
    {ENEMY_PROBE_AHEAD, -0.25f, 0.0f},           {ENEMY_PROBE_BEHIND, 0.25f, 0.0f},
    {ENEMY_PROBE_RIGHT, 0.0f, -0.25f},           {ENEMY_PROBE_LEFT, 0.0f, 0.25f},
    {ENEMY_PROBE_AHEAD_LEFT, -0.125f, 0.125f},   {ENEMY_PROBE_BEHIND_LEFT, 0.125f, 0.125f},
    {ENEMY_PROBE_AHEAD_RIGHT, -0.125f, -0.125f}, {ENEMY_PROBE_BEHIND_RIGHT, 0.125f, -0.125f},
};

// Passed through the query's untyped user pointer: `at` stays fixed while `move` collects the
// pushes.
struct Separation {
  EntityRec* self;
  EnemyDataBlock* data;
  VEC3 at;
  VEC3 move;
};

int separate(HitVolumeSet* found, void* user) {
  auto* s = static_cast<Separation*>(user);
  EntityRec* other = found->owner;
  if (!other || other == s->self) return 0;
  const int32_t kind = kindOf(other);
  const bool enemy = kind == kKindEnemy;
  if (!enemy && !isObstacle(kind)) return 0;
  if (enemy && (s->data->status & ENEMY_ST_OFF)) return 0;
  VEC3 it;
  if (!ENEMY_position(other, &it)) return 0;
  const VEC3 away = {s->at.x - it.x, s->at.y - it.y, s->at.z - it.z};
  const float raw = length(away);
  // The floor of 0.1 limits the push at very short range. The direction uses the raw length, so
  // two entities on the same spot push with zero instead of dividing by zero.
  const float l = raw < kNearest ? kNearest : raw;
  const VEC3 unit = raw > kEpsilon ? VEC3{away.x / raw, away.y / raw, away.z / raw} : VEC3{0.0f, 0.0f, 0.0f};
  if (enemy) {
    const EnemyDataBlock* o = ENEMY_data(other);
    // The strength comes from the other enemy's row: a modifier of 1.5 at distance 3 pushes by
    // 0.5.
    if (o) s->move = add(s->move, unit, o->level.separationModifier / l);
    return 0;
  }
  // Outside its radius an obstacle pushes, with radius 1 and distance 2 by 0.5 for kKindObstacle
  // and by 0.25 for the other kinds. Inside the radius it does not push but marks the goal as
  // blocked, which brings in the route below.
  const float r = found->node.radius;
  if (l >= r)
    s->move = add(s->move, unit, kind == kKindObstacle ? r / l : r / (l * l));
  else
    s->data->groundProbes |= ENEMY_PROBE_GOAL;
  return 0;
}

}  // namespace

void ENEMY_updateMove(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  HX_MODEL* model = d ? GAME_ext(e)->model : nullptr;
  if (!model) return;
  const MTX& m = MODEL_getRootLink(model)->local;
  // The model's forward is its negated second matrix row, its side the first row and its position
  // the fourth.
  const VEC3 forward = {-m.m[1][0], -m.m[1][1], -m.m[1][2]};
  const VEC3 side = {m.m[0][0], m.m[0][1], m.m[0][2]};
  Separation s = {e, d, {m.m[3][0], m.m[3][1], m.m[3][2]}, {0.0f, 0.0f, 0.0f}};
  for (const ProbePush& p : kPushes) {
    if (!(d->groundProbes & p.bit)) continue;
    s.move = add(add(s.move, forward, p.forward), side, p.side);
  }
  if (GAME_ext(e)->hitVolumes) ECOLL_queryNear(GAME_ext(e)->hitVolumes, kSeparationRadius, separate, &s);
  if (d->goalValid) {
    const VEC3 to = {d->goal.x - s.at.x, d->goal.y - s.at.y, d->goal.z - s.at.z};
    const float gl = length(to);
    const VEC3 unit = gl > kEpsilon ? VEC3{to.x / gl, to.y / gl, to.z / gl} : VEC3{0.0f, 0.0f, 0.0f};
    // The pull equals the distance up to 2.5, so it fades near the goal: 1 at distance 1, 2.5 at
    // distance 6.
    if (!(d->groundProbes & ENEMY_PROBE_GOAL) && gl > kEpsilon) s.move = add(s.move, unit, gl < kGoalPull ? gl : kGoalPull);
    // A route that leads away from the goal knows the way round what stands
    // between: it counts as a blocked goal and takes over.
    VEC3 way;
    const bool routed = ENEMY_routeDirection(e, &way) != 0;
    // A negative dot product means that route and goal lie more than 90 degrees apart.
    if (routed && way.x * unit.x + way.y * unit.y + way.z * unit.z < 0.0f) d->groundProbes |= ENEMY_PROBE_GOAL;
    // With a route its direction replaces the whole sum, probe and separation pushes included.
    // Without one the pushes stay and the goal pulls with at most 0.5.
    if (d->groundProbes & ENEMY_PROBE_GOAL)
      s.move = routed ? way : add(s.move, unit, gl < kBlockedGoalPull ? gl : kBlockedGoalPull);
  }
  // Taken before normalising because ENEMY_chooseLockMove ignores a move that is too short, which
  // a unit vector could not show.
  d->moveLength = length(s.move);
  d->move = d->moveLength > kEpsilon
                ? VEC3{s.move.x / d->moveLength, s.move.y / d->moveLength, s.move.z / d->moveLength}
                : VEC3{0.0f, 0.0f, 0.0f};
}
