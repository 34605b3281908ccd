// Least bodies of the functions declared in pending.h.
#include "game/player/pending.h"

const PlayerStateRow* PLAYER_weaponStates(int32_t) { return nullptr; }
