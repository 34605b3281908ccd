// Least bodies of the functions declared in moves_pending.h.
#include "game/player/moves_pending.h"

void MAGIC_update(EntityRec*, int32_t) {}
void MAGIC_end(EntityRec*) {}
void PLAYER_playContextSounds(EntityRec*) {}
