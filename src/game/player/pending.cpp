// Least bodies of the functions declared in pending.h.
#include "game/player/pending.h"

void PLAYER_resetCombo(EntityRec*) {}
void PLAYER_swordBonePass(Animator*, void*) {}
void PLAYER_updateGauge(EntityRec*) {}
void PLAYER_update(EntityRec*) {}
void PLAYER_damageHook(EntityRec*, EntityRec*, FightDamageRecord*) {}
int PLAYER_isAttackablePlayer(EntityRec*) { return 0; }
void PLAYER_setState(EntityRec*, int32_t) {}
void PLAYER_lookAtBoneCallback(Animator*, int32_t, void*) {}
void MAGIC_init() {}
void MAGIC_playerSetup(EntityRec*) {}
void MAGIC_dormant(EntityRec*) {}
void MAGIC_activate(EntityRec*) {}
void MAGIC_free(EntityRec*) {}
void PLAYER_setMagicFxLevel(EntityRec*, float) {}
void PLAYER_contextInit() {}
void PLAYER_contextShutdown() {}
void PLAYER_registerCommands() {}
void PLAYER_registerEnums() {}
void PLAYER_lookupStateBits(EntityClassDef*) {}
const PlayerStateRow* PLAYER_weaponStates(int32_t) { return nullptr; }
int ENEMY_luaSetInvulnerabilityTime(lua_State*) { return 0; }
int ENEMY_luaSetHurtVars(lua_State*) { return 0; }
int ENEMY_luaSetPushVars(lua_State*) { return 0; }
