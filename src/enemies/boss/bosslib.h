// The boss library of the character scripts: the encounters' tunings by
// boss name ("Phobos", "Diemos1" shared with the Diemos2 kind, "Diemos3"),
// the script functions that set their attack definitions, sequences and
// level rows by key, and the families' resource slots loaded and flushed by
// class name.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/boss/boss.h"
#include "script/lua4/lua4.h"

// A tuning under one of the three boss names (compared exactly; null takes
// it away): 1, or 0 for any other name.
int BOSS_setTuning(const char* bossName, BossTuning* tuning);
BossTuning* BOSS_getTuning(const char* bossName);
void BOSS_clearTunings();
// Registers the library "BossLib".
void BOSS_registerLib();

int BOSS_luaSetAttackDefinition(lua_State* L);
int BOSS_luaSetAttackSequence(lua_State* L);
int BOSS_luaSetLevelVar(lua_State* L);
int BOSS_luaPreLoad(lua_State* L);
int BOSS_luaFlush(lua_State* L);
int BOSS_luaFlushAll(lua_State* L);
int BOSS_luaInitBossAnimSounds(lua_State* L);
int BOSS_luaAddBossAnimSound(lua_State* L);
