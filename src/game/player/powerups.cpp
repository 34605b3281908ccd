#include "game/player/gauge.h"

void PLAYER_applyPowerUp(EntityRec*, int32_t, float) {}
void PLAYER_angelOfDeath(EntityRec*) {}
