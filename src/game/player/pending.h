// Functions the player entity calls that other parts of the game provide;
// each has a least body in pending.cpp until its own file exists. The
// player code's own modules are reached through their headers, included
// here for the player entity's files.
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

// The script methods the player shares with the enemies.
int ENEMY_luaSetInvulnerabilityTime(lua_State* L);
int ENEMY_luaSetHurtVars(lua_State* L);
int ENEMY_luaSetPushVars(lua_State* L);
