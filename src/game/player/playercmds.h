// The player's scripted-event commands (44 rows under "player."), the four
// enumerations scripts use for player actions, weapons, hit and death kinds,
// the scripted player actions and the state bits the player code reads by
// name.
#pragma once
#include <cstdint>

#include "script/se/command.h"

struct EntityRec;
struct EntityClassDef;

enum {
  PLAYER_COMMAND_COUNT = 44,
  PLAYER_ACTION_ROWS = 22,
};

// A scripted player action: the state entered (-1 for none) and the weapon
// animation played (0: the state plays its own).
struct PlayerActionRow {
  const char* name;
  int32_t state;
  int32_t anim;
};

extern const PlayerActionRow PlayerActionTable[PLAYER_ACTION_ROWS];
extern const SeCommandDef PLAYER_commands[PLAYER_COMMAND_COUNT];

// The state bit indices of the player class, looked up by name.
struct PlayerStateBits {
  int32_t animFinished;
  int32_t noInput;
  int32_t actionFinished;
  int32_t invincible;
  int32_t deadlyToAttack;
  int32_t plutonian;
};
extern PlayerStateBits PLAYER_stateBits;

void PLAYER_registerCommands();
void PLAYER_registerEnums();
// Plays scripted action `action` on the player: its state, then its
// animation; the result of the last call made.
int32_t PLAYER_playAction(EntityRec* player, int32_t action);
// Looks up the six state bits of the player class.
void PLAYER_lookupStateBits(EntityClassDef* cls);
