// The player's scripted-event commands (44 rows under "player."), the four
// enumerations scripts use for player actions, weapons, hit and death kinds,
// the scripted player actions and the state bits the player code reads by
// name.
#pragma once
#include <cstdint>

#include "game/player/update.h"
#include "script/se/command.h"

struct EntityRec;
struct EntityClassDef;

enum {
  PLAYER_COMMAND_COUNT = 44,
  PLAYER_ACTION_ROWS = 22,
};

// A scripted player action: the state entered (-1 for none) and the current
// weapon's animation played (0: the state plays its own).
struct PlayerActionRow {
  const char* name;
  int32_t state;
  int32_t anim;
};

extern const PlayerActionRow PlayerActionTable[PLAYER_ACTION_ROWS];
// The rows, named without their "player." prefix.
extern const SeCommandDef PLAYER_commands[PLAYER_COMMAND_COUNT];

// The state bit indices of the player class by PSB_* (-1 for a name the
// class lacks), kept by PLAYER_lookupStateBits.
extern int32_t PLAYER_stateBits[PSB_COUNT];

// Registers the command table under "player.".
void PLAYER_registerCommands();
// Creates the enumerations playerAction, weapon, hit and death.
void PLAYER_registerEnums();
// Looks up the six state bits of the player class.
void PLAYER_lookupStateBits(EntityClassDef* cls);
// Plays scripted action `action` on the player: its state (clearing
// "actionFinished"), then its animation; the animation's result, else 0. An
// action outside the table does nothing.
int32_t PLAYER_playAction(EntityRec* player, int32_t action);
// Turns a game entity's facing toward another entity (the command
// "player.faceEntity" and the Fetter's draw); nothing without both matrices.
void PLAYER_faceEntity(EntityRec* entity, EntityRec* target);
