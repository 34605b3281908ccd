// The Phobos kinds' behaviour: the module record and the attack state that
// cycles the attacks.
#include <cmath>
#include <cstring>

#include "enemies/boss/combat.h"
#include "enemies/boss/states.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "game/hooks/hooks.h"

namespace {

PhobosGlobals g_phobos;

// The unit vector from the boss to its target in the ground plane; false
// without a target or when they stand on one spot.
bool towardTarget(EntityRec* e, BossDataBlock* d, VEC3* out) {
  EntityRec* target = ENEMY_refGet(&d->target);
  VEC3 me, at;
  if (!target || !BOSS_position(e, &me) || !BOSS_position(target, &at)) return false;
  const float dx = at.x - me.x, dy = at.y - me.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0.0f) return false;
  *out = {dx / len, dy / len, 0.0f};
  return true;
}

}  // namespace

PhobosGlobals* PHOBOS_globals() { return &g_phobos; }

PhobosState* PHOBOS_state(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d && d->identity == BOSS_ID_PHOBOS ? static_cast<PhobosState*>(d->encounterRecord) : nullptr;
}

int32_t* PHOBOS_stage(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d ? &d->encounter[PHOBOS_ENC_STAGE] : nullptr;
}

void PHOBOS_attackState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s) return;
  const bool hasTarget = ENEMY_refGet(&d->target) != nullptr;
  if (d->current != d->previous && hasTarget) {
    if (d->controlFlags & PHOBOS_CF_FORCED_ATTACK) {
      // A forced choice (the beam) stands.
      d->controlFlags &= ~uint32_t{PHOBOS_CF_FORCED_ATTACK};
    } else {
      int32_t& cycle = d->encounter[PHOBOS_ENC_ATTACK_CYCLE];
      cycle = cycle >= PHOBOS_cycleLast(s->kind) ? 0 : cycle + 1;
      s->stageSpeed = PHOBOS_stageSpeed(s->kind, d->encounter[PHOBOS_ENC_STAGE]);
      d->forcedSequence = PHOBOS_cycleEntry(s->kind, cycle);
    }
    std::memset(d->attackHitMarks, 0, sizeof d->attackHitMarks);
  }
  VEC3 dir;
  if (hasTarget && !(d->controlFlags & PHOBOS_CF_COMMITTED) && towardTarget(e, d, &dir)) {
    d->moveDirection = dir;
    BOSS_turnToward(e, d->turnRate);
  }
  BOSS_attackState(e);
}

void PHOBOS_clear() {
  if (g_phobos.summonTimer) g_gameHooks.front.UTIL_timerFree(g_phobos.summonTimer);
  ENEMY_refSet(&g_phobos.summonRecord.phobos, nullptr);
  g_phobos = PhobosGlobals();
  PHOBOS_clearKinds();
}
