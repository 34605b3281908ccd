// Least bodies of what the update needs from other parts of the player code
// that have not declared it yet.
#include "game/player/update.h"

int32_t PLAYER_weaponPartVolume(EntityRec*, int32_t) { return -1; }
