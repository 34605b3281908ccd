// Least bodies of the functions declared in pending.h.
#include "game/player/pending.h"

int ENEMY_luaSetInvulnerabilityTime(lua_State*) { return 0; }
int ENEMY_luaSetHurtVars(lua_State*) { return 0; }
int ENEMY_luaSetPushVars(lua_State*) { return 0; }
