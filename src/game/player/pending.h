// Functions the player entity calls that other parts of the player code
// provide; each has a least body in pending.cpp until its own file exists.
#pragma once
#include <cstdint>

#include "game/player/lock.h"
#include "game/player/update.h"
#include "script/core/script.h"

struct Animator;
struct EntityClassDef;
struct EntityRec;
struct FightDamageRecord;
struct PlayerStateRow;

// Combo and chain.
void PLAYER_resetCombo(EntityRec* player);
void PLAYER_swordBonePass(Animator* animator, void* player);
// Update, damage intake, queries, look-at.
// Scripted-event commands and enumerations.
void PLAYER_registerCommands();
void PLAYER_registerEnums();
void PLAYER_lookupStateBits(EntityClassDef* cls);
// Weapon move tables: the state table of weapon kind 1 to 3.
const PlayerStateRow* PLAYER_weaponStates(int32_t kind);
// The script methods the player shares with the enemies.
int ENEMY_luaSetInvulnerabilityTime(lua_State* L);
int ENEMY_luaSetHurtVars(lua_State* L);
int ENEMY_luaSetPushVars(lua_State* L);
