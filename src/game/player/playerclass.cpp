// The player class, player spawn and removal, and the camera-relative stick.
#include "game/player/player.h"

void IV_registerPlayerClass() {}
void IV_playerClassShutdown() {}
void IV_playerCreate(EntityRec*) {}
void IV_playerFree(EntityRec*) {}
void IV_playerDormant(EntityRec*) {}
void IV_playerActivate(EntityRec*) {}
void IV_playerTeleport(EntityRec*, LocationBlock*) {}
void IV_playerHijack(EntityRec*) {}
void IV_playerRelease(EntityRec*) {}
void IV_playerInteraction(EntityRec*) {}
int32_t IV_getPlayers(EntityRec* out[PLAYER_MAX_PLAYERS]) {
  for (int32_t i = 0; i < PLAYER_MAX_PLAYERS; i++) out[i] = nullptr;
  return 0;
}
uint32_t IV_livePlayerMask() { return 0; }
EntityRec* IV_spawnPlayer(int32_t, int32_t) { return nullptr; }
void IV_removePlayers() {}
void PLAYER_stickToWorld(EntityRec*) {}
int PLAYER_luaEnsureCreated(lua_State*) { return 0; }
