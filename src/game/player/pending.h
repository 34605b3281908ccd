// Functions the player entity calls that other parts of the player code
// provide; each has a least body in pending.cpp until its own file exists.
#pragma once
#include <cstdint>

#include "game/player/context.h"
#include "game/player/gauge.h"
#include "game/player/context.h"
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

// The script methods the player shares with the enemies.
int ENEMY_luaSetInvulnerabilityTime(lua_State* L);
int ENEMY_luaSetHurtVars(lua_State* L);
int ENEMY_luaSetPushVars(lua_State* L);
