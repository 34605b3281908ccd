// Least bodies of the functions declared in pending.h.
#include "game/player/pending.h"

void PLAYER_resetCombo(EntityRec*) {}
void PLAYER_swordBonePass(Animator*, void*) {}
void PLAYER_updateGauge(EntityRec*) {}
void MAGIC_init() {}
void MAGIC_playerSetup(EntityRec*) {}
void MAGIC_dormant(EntityRec*) {}
void MAGIC_activate(EntityRec*) {}
void MAGIC_free(EntityRec*) {}
void PLAYER_setMagicFxLevel(EntityRec*, float) {}
void PLAYER_contextInit() {}
void PLAYER_contextShutdown() {}
const PlayerStateRow* PLAYER_weaponStates(int32_t) { return nullptr; }
