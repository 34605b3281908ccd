// Functions of the player's magic and context actions that the moves and
// state behaviours call; least bodies in moves_pending.cpp until their own
// modules provide them.
#pragma once
#include <cstdint>

struct EntityRec;

void MAGIC_update(EntityRec* player, int32_t kind);
void MAGIC_end(EntityRec* player);
void PLAYER_playContextSounds(EntityRec* player);
