// Least bodies of the functions declared in pending.h.
#include "game/player/pending.h"

void PLAYER_resetCombo(EntityRec*) {}
void PLAYER_swordBonePass(Animator*, void*) {}
void PLAYER_updateGauge(EntityRec*) {}
const PlayerStateRow* PLAYER_weaponStates(int32_t) { return nullptr; }
