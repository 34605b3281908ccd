// The corpse list and its cull: dead enemies stay as corpses until the cull
// sends them to the corpse-removal state, keeping the number of corpses,
// and of corpses on screen, within the limits level scripts set. Corpses
// far from the game camera or long dead go first.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "game/hooks/enemies.h"

struct EntityRec;
struct SeArg;

// One corpse: the list link, the enemy, when it died (game ms), its last
// squared distance to the camera, whether the cull took it, and whether it
// was on screen at the last look.
struct EnemyCorpse {
  EnemyCorpse* next;
  EntityRec* enemy;
  uint32_t deathTime;
  float distance;
  int32_t culled;
  int32_t visible;
};

typedef EnemyDeathDefaults DeathCullSettings;

// The standard settings: 8 corpses, distance 10.0, 4 s, 6 on screen, on,
// purge on, cull kind 4.
extern const DeathCullSettings ENEMY_standardDeathSettings;

// Empties the list (records freed, enemies unlinked) and puts the standard
// settings into both copies (module init and tests).
void ENEMY_corpsesClear();

void ENEMY_setDeathDefaults(const DeathCullSettings* settings);
void ENEMY_deathRestoreDefaults();
void ENEMY_deathSetCurrentAsDefault();
DeathCullSettings* ENEMY_deathSettings();

// Appends a record for the enemy (the dead state).
void ENEMY_addCorpse(EntityRec* enemy);
// Unlinks and frees the enemy's record, if it has one (its free).
void ENEMY_removeCorpse(EntityRec* enemy);
// The list's head and count.
EnemyCorpse* ENEMY_corpseList();
int32_t ENEMY_corpseCount();

// The cull: the number of corpses it sent to the corpse-removal state.
int32_t ENEMY_cullDead();
// Lets go of the record at the head of the list (the corpse stays): 1, or
// 0 with an empty list.
int32_t ENEMY_cullAllDeadStep();

// The cull's scripted-event commands.
void ENEMY_cmdSetDeathCullNumbers(const SeArg* args, int32_t count);
void ENEMY_cmdSetDeathCullType(const SeArg* args, int32_t count);
void ENEMY_cmdSetDeathCullTime(const SeArg* args, int32_t count);
void ENEMY_cmdSetDeathCullDistance(const SeArg* args, int32_t count);
void ENEMY_cmdSetAutoCleanUp(const SeArg* args, int32_t count);
void ENEMY_cmdSetDeathOnScreenPurge(const SeArg* args, int32_t count);
void ENEMY_cmdSetMaximumOnScreen(const SeArg* args, int32_t count);
void ENEMY_cmdCullAllDead(const SeArg* args, int32_t count);
void ENEMY_cmdCullDead(const SeArg* args, int32_t count);
void ENEMY_cmdDeathRestoreDefaults(const SeArg* args, int32_t count);
void ENEMY_cmdDeathSetCurrentAsDefault(const SeArg* args, int32_t count);
