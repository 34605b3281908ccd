// The script methods of every boss class and the bosses' editable
// variables: working level values (with the level row's value beside them),
// the entity's values by name, the debug switches, the champion flag and
// the level.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "script/lua4/lua4.h"

struct EntityClassDef;
struct EntityRec;
struct EnemyVarValue;

// Sets the variable of that name (compared exactly): 1, or 0 for an unknown
// name or no boss.
int BOSS_setVarByName(EntityRec* boss, const char* name, const EnemyVarValue* value);

// Binds the boss methods on a class's script table.
void BOSS_registerMethods(EntityClassDef* cls);

int BOSS_luaSetEditableVar(lua_State* L);
int BOSS_luaGetEditableVar(lua_State* L);
