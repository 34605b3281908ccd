// Functions the player entity calls that other parts of the player code
// provide; each has a least body in pending.cpp until its own file exists.
#pragma once
#include <cstdint>

#include "game/player/context.h"
#include "game/player/gauge.h"
#include "game/player/lock.h"
#include "game/player/magic.h"
#include "game/player/moves.h"
#include "game/player/playercmds.h"
#include "game/player/update.h"
#include "script/core/script.h"

struct Animator;
struct EntityClassDef;
struct EntityRec;
struct FightDamageRecord;
struct PlayerStateRow;

// Fight gauge.
void PLAYER_updateGauge(EntityRec* player);
// Update, damage intake, queries, look-at.
void PLAYER_update(EntityRec* player);
void PLAYER_damageHook(EntityRec* attacker, EntityRec* victim, FightDamageRecord* hit);
int PLAYER_isAttackablePlayer(EntityRec* player);
void PLAYER_setState(EntityRec* player, int32_t state);
void PLAYER_lookAtBoneCallback(Animator* animator, int32_t bone, void* entity);
// Weapon move tables: the state table of weapon kind 1 to 3.
const PlayerStateRow* PLAYER_weaponStates(int32_t kind);
// The script methods the player shares with the enemies.
int ENEMY_luaSetInvulnerabilityTime(lua_State* L);
int ENEMY_luaSetHurtVars(lua_State* L);
int ENEMY_luaSetPushVars(lua_State* L);
