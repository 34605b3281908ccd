#include "game/player/magic.h"

#include <cstring>

namespace {
MagicFx s_fx;
}

void MAGIC_setFx(const MagicFx* fx) {
  if (fx)
    s_fx = *fx;
  else
    s_fx = MagicFx{};
}

void MAGIC_init() {}
void MAGIC_shutdown() {}
void MAGIC_playerSetup(EntityRec*) {}
void MAGIC_dormant(EntityRec*) {}
void MAGIC_activate(EntityRec*) {}
void MAGIC_free(EntityRec*) {}
PlayerMagic* MAGIC_record(EntityRec*) { return nullptr; }
void MAGIC_start(EntityRec*, int32_t) {}
void MAGIC_end(EntityRec*) {}
void MAGIC_drain(EntityRec*) {}
void MAGIC_update(EntityRec*, int32_t) {}
void MAGIC_checkKind(EntityRec*) {}
void MAGIC_hercBurst(EntityRec*) {}
void MAGIC_hitEffect(EntityRec*, EntityRec*) {}
void MAGIC_hitEffect2(EntityRec*, EntityRec*) {}
void MAGIC_deathEffect(EntityRec*, EntityRec*) {}
void MAGIC_joveHit(EntityRec*, EntityRec*) {}
int MAGIC_startRing(EntityRec*, const MTX*, float, float, float, float) { return 0; }
void MAGIC_ringDamage(EntityRec*, const MTX*, float, float, float, float) {}
int MAGIC_frameTask(uintptr_t) { return 1; }
void MAGIC_wraithUpdate(EntityRec*) {}
void MAGIC_wraithTargetKilled(EntityRec*) {}
void MAGIC_startByScript(EntityRec*) {}
void MAGIC_endByScript(EntityRec*) {}
void MAGIC_startDamageEffect(EntityRec*) {}
void MAGIC_startDamageEffectHigh(EntityRec*) {}
void MAGIC_endDamageEffect(EntityRec*) {}
void MAGIC_startArmourEffect(EntityRec*) {}
void MAGIC_startArmourEffectHigh(EntityRec*) {}
void MAGIC_startInvulnerableEffect(EntityRec*) {}
void MAGIC_endArmourEffect(EntityRec*) {}
void MAGIC_endArmourEffectTimed(EntityRec*) {}
void MAGIC_startAngelEffect(EntityRec*) {}
void MAGIC_stopAngelEffect(EntityRec*) {}
void MAGIC_stopPowerUpEffects(EntityRec*) {}
void MAGIC_refreshPowerUpEffects(EntityRec*) {}
void MAGIC_startTeleportEffect(EntityRec*) {}
int MAGIC_isWraithTarget(EntityRec*) { return 0; }
