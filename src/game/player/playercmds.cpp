#include "game/player/playercmds.h"

const PlayerActionRow PlayerActionTable[PLAYER_ACTION_ROWS] = {};
const SeCommandDef PLAYER_commands[PLAYER_COMMAND_COUNT] = {};
PlayerStateBits PLAYER_stateBits;

void PLAYER_registerCommands() {}
void PLAYER_registerEnums() {}
void PLAYER_lookupStateBits(EntityClassDef*) {}
int32_t PLAYER_playAction(EntityRec*, int32_t) { return 0; }
