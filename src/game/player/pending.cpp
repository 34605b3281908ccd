// Least bodies of the functions declared in pending.h.
#include "game/player/pending.h"

void PLAYER_registerCommands() {}
void PLAYER_registerEnums() {}
void PLAYER_lookupStateBits(EntityClassDef*) {}
const PlayerStateRow* PLAYER_weaponStates(int32_t) { return nullptr; }
