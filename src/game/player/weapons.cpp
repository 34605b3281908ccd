// The weapon entities, their levels and the weapon trails.
#include "game/player/player.h"

void WEAPON_registerClass() {}
void PLAYER_createWeapons(EntityRec*) {}
EntityRec* PLAYER_currentWeaponEntity(EntityRec*) { return nullptr; }
void PLAYER_detachWeaponModels(EntityRec*) {}
void PLAYER_attachWeaponModels(EntityRec*) {}
void PLAYER_attachHelmet(EntityRec*) {}
void PLAYER_detachHelmet(EntityRec*) {}
void PLAYER_releaseWeapons(EntityRec*) {}
void WEAPON_setLevel(EntityRec*, int32_t, int32_t) {}
void WEAPON_restoreBaseAnims() {}
const WeaponLevelData* WEAPON_getLevelData(EntityRec*) { return nullptr; }
float WEAPON_getDamage(EntityRec*) { return 0.0f; }
const WeaponLevelData* WEAPON_levelRow(int32_t, int32_t) { return nullptr; }
void PLAYER_updateWeaponTrails(EntityRec*) {}
