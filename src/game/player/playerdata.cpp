// The player's data block and the player module's state.
#include "game/main/gameentity.h"
#include "game/player/player.h"

PlayerModuleState g_player;

PlayerDataBlock* PLAYER_data(EntityRec* player) {
  return player ? static_cast<PlayerDataBlock*>(GAME_ext(player)->classData) : nullptr;
}
uint32_t PLAYER_heldActionBits(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  return d ? d->actionBits : 0;
}
void PLAYER_moduleInit(int32_t) {}
void PLAYER_moduleShutdown() {}
PlayerDataBlock* PLAYER_createData(EntityRec*) { return nullptr; }
void PLAYER_setWeaponKind(EntityRec*, int32_t) {}
const WeaponLevelData* PLAYER_refreshAttackSpeed(EntityRec*) { return nullptr; }
AnimTable* PLAYER_weaponAnimTable(int32_t) { return nullptr; }
void PLAYER_setWeaponAnim(int32_t, int32_t, const char*) {}
int32_t PLAYER_contextActionCount() { return 19; }
int32_t PLAYER_itemKindCount() { return 18; }
int32_t PLAYER_magicKindCount() { return 4; }
int32_t PLAYER_actionCount() { return 22; }
int PLAYER_ownsWeapon(EntityRec*, int32_t) { return 0; }
void PLAYER_setWeaponOwned(EntityRec*, int32_t, int) {}
void PLAYER_setMagicOwned(EntityRec*, int32_t, int) {}
int PLAYER_hasItem(EntityRec*, int32_t) { return 0; }
void PLAYER_giveItem(EntityRec*, int32_t) {}
void PLAYER_takeItem(EntityRec*, int32_t) {}
void PLAYER_startKillingMove(EntityRec*) {}
void PLAYER_resetComboAndGauge(EntityRec*) {}
void PLAYER_resetComboGaugeUpdate(EntityRec*) {}
