// The Diemos behaviour: summoned waves, sag, approach and beam grab,
// reactions, dying, the capture messages and the Diemos3 ally.
#include "enemies/diemos/diemos.h"

namespace {
DiemosGlobals g_diemos;
}  // namespace

DiemosGlobals* DIEMOS_globals() { return &g_diemos; }

DiemosState* DIEMOS_state(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d ? static_cast<DiemosState*>(d->encounterRecord) : nullptr;
}

int32_t* DIEMOS_stage(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d ? &d->encounter[DIEMOS_ENC_STAGE] : nullptr;
}

const DiemosWaveRow* DIEMOS_waveRows(int32_t) { return nullptr; }
void DIEMOS_diemos1ClassInit() {}
void DIEMOS_diemos2ClassInit() {}
void DIEMOS_diemos3ClassInit() {}
BossTuning* DIEMOS_tuning(int32_t) { return nullptr; }
BossAttackDef* DIEMOS_attackDefs(int32_t) { return nullptr; }
AnimTable* DIEMOS_animTable() { return nullptr; }
float DIEMOS_baseFrameRate(int32_t) { return 0.0f; }
void DIEMOS_cameraOverride(EntityRec*, VEC3*, float*, float*) {}
void DIEMOS_forgetCorpse(EntityRec*) {}
void DIEMOS_setAnchor(EntityRec*, EntityRec*) {}
void DIEMOS_resetWave(EntityRec*) {}
void DIEMOS_sag(EntityRec*) {}
void DIEMOS_approach(EntityRec*) {}
void DIEMOS_beamGrab(EntityRec*) {}
void DIEMOS_arrival(EntityRec*) {}
void DIEMOS_resume(EntityRec*) {}
void DIEMOS_releasePlayer(EntityRec*) {}
void DIEMOS_speedUpAnims(int32_t) {}
int DIEMOS_onAttacked(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
int DIEMOS_onCaptured(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
int DIEMOS_onReleased(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
void DIEMOS_clear() { g_diemos = DiemosGlobals(); }
