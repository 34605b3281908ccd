/*
 * Finds out which ways are open by testing eight points around the enemy, then the target and the
 * goal, against the collision state's mesh. The bits are gathered in a local and stored once at
 * the end, for ENEMY_updateMove to turn into pushes.
 */
#include "enemies/ai/probes.h"

#include "enemies/ai/move.h"
#include "enemies/core/enemy.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "world/collision/wcoll.h"

namespace {

// The probe points around the enemy, in forward and side parts.
struct ProbePoint {
  uint32_t bit;
  float forward;
  float side;
};
// Straight points lie 2 units out, diagonal ones 1 forward and 1 sideways, about 1.41 away.
// Negative side is left.
const ProbePoint kPoints[] = {
    {ENEMY_PROBE_AHEAD, 2.0f, 0.0f},         {ENEMY_PROBE_BEHIND, -2.0f, 0.0f},
    {ENEMY_PROBE_RIGHT, 0.0f, 2.0f},         {ENEMY_PROBE_LEFT, 0.0f, -2.0f},
    {ENEMY_PROBE_AHEAD_LEFT, 1.0f, -1.0f},   {ENEMY_PROBE_BEHIND_LEFT, -1.0f, -1.0f},
    {ENEMY_PROBE_AHEAD_RIGHT, 1.0f, 1.0f},   {ENEMY_PROBE_BEHIND_RIGHT, -1.0f, 1.0f},
};

// Only a located walk with the blocked status counts; a walk that fails in another way leaves the
// point open.
bool blocked(WorldCollideState* state, const VEC3& point) {
  WcollWalkResult result = {};
  return WCOLL_locateCached(state->mesh, state, &result, &point) && result.status == WCOLL_BLOCKED;
}

}  // namespace

void ENEMY_probeGround(EntityRec* e) {
  EnemyDataBlock* d = ENEMY_data(e);
  if (!d) return;
  // Having no goal counts as a blocked goal, and this holds even if the model or face is missing
  // below.
  uint32_t bits = d->goalValid ? 0u : uint32_t{ENEMY_PROBE_GOAL};
  GameEntityExt* x = GAME_ext(e);
  WorldCollideState* state = x->worldCollide;
  if (x->model && state && state->mesh && state->face) {
    const MTX& m = MODEL_getRootLink(x->model)->local;
    const VEC3 at = {m.m[3][0], m.m[3][1], m.m[3][2]};
    const VEC3 forward = {-m.m[1][0], -m.m[1][1], -m.m[1][2]};
    const VEC3 side = {m.m[0][0], m.m[0][1], m.m[0][2]};
    for (const ProbePoint& p : kPoints) {
      const VEC3 point = {at.x + forward.x * p.forward + side.x * p.side, at.y + forward.y * p.forward + side.y * p.side,
                          at.z + forward.z * p.forward + side.z * p.side};
      if (blocked(state, point)) bits |= p.bit;
    }
    VEC3 target;
    // A target that is gone or has no position leaves its bit clear.
    if (EntityRec* t = ENEMY_refGet(&d->target); t && ENEMY_position(t, &target) && blocked(state, target))
      bits |= ENEMY_PROBE_TARGET;
    if (d->goalValid && blocked(state, d->goal)) bits |= ENEMY_PROBE_GOAL;
  }
  // Replaces the old bits completely, including a goal bit that ENEMY_updateMove added.
  d->groundProbes = bits;
}
