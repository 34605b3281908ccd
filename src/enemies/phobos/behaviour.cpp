// The Phobos kinds' behaviour: the module record and the attack state that
// cycles the attacks.
#include <cstring>

#include "enemies/boss/states.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "game/hooks/hooks.h"

namespace {

PhobosGlobals g_phobos;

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
  if (hasTarget && !(d->controlFlags & PHOBOS_CF_COMMITTED)) PHOBOS_aim(e);
  BOSS_attackState(e);
}

void PHOBOS_clear() {
  if (g_phobos.summonTimer) g_gameHooks.front.UTIL_timerFree(g_phobos.summonTimer);
  ENEMY_refSet(&g_phobos.summonRecord.phobos, nullptr);
  g_phobos = PhobosGlobals();
  PHOBOS_clearKinds();
}
