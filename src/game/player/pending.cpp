// Least bodies of the functions declared in pending.h.
#include "game/player/pending.h"

void PLAYER_updateGauge(EntityRec*) {}
void MAGIC_init() {}
void MAGIC_playerSetup(EntityRec*) {}
void MAGIC_dormant(EntityRec*) {}
void MAGIC_activate(EntityRec*) {}
void MAGIC_free(EntityRec*) {}
void PLAYER_setMagicFxLevel(EntityRec*, float) {}
void PLAYER_contextInit() {}
void PLAYER_contextShutdown() {}
void PLAYER_registerCommands() {}
void PLAYER_registerEnums() {}
void PLAYER_lookupStateBits(EntityClassDef*) {}
