#include "game/hooks/rules.h"

#include "game/combat/volumes.h"
#include "game/hooks/defaults.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "render/resources/database.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace {

// The 32-bit game's record sizes of the two lists (680 and 1024 bytes) do
// not hold a game entity's 64-bit record: both lists take the game entity
// record size.
const BeListDesc kLists[2] = {
    {"HelperClass", 0, 400, 16, GAME_ENTITY_RECORD_SIZE, nullptr, nullptr},
    {"EntityClass", 1, 128, 16, GAME_ENTITY_RECORD_SIZE, nullptr, nullptr},
};

LocationGameData* dataOf(void* userData) { return static_cast<LocationGameData*>(userData); }

void purge() {
  DB_purgeModels();
  DB_purgeAnims();
  DB_purgeMaterials();
}

int renderCleanupHandler(MsgHandle, MsgHandlerHandle, MsgWord*) { return GAME_defaultRenderCleanup(); }

SpatialList* locationList(LocationBlock* location) {
  const auto* data = dataOf(BE_locUserData(location));
  return data ? data->list : nullptr;
}

int32_t players(EntityRec* out[4]) {
  EntityRec* all[PLAYER_MAX_PLAYERS] = {};
  const int32_t n = IV_getPlayers(all);
  int32_t count = 0;
  for (int32_t i = 0; i < PLAYER_MAX_PLAYERS && count < 4; ++i)
    if (all[i]) out[count++] = all[i];
  return n < count ? n : count;
}

// A player attacker's hits: the attack multiplier its move set, its weapon
// kind and its active magic.
float playerAttackFactor(EntityRec* player) {
  const PlayerDataBlock* d = PLAYER_data(player);
  return d ? d->attackMultiplier : 1.0f;
}
int32_t playerWeaponKind(EntityRec* player) {
  const PlayerDataBlock* d = PLAYER_data(player);
  return d ? d->weaponKind : 0;
}
int32_t playerMagicKind(EntityRec* player) {
  const PlayerDataBlock* d = PLAYER_data(player);
  return d ? d->activeMagic : 0;
}

}  // namespace

BeConfig GAME_defaultRulesConfig() {
  BeConfig c = {};
  c.gameScript = "$(ROOT)/data/game.lua";
  c.userDataSize = sizeof(LocationGameData);
  c.entityLists = 1;
  c.classCapacity = 10;
  c.pushDataSize = 192;
  c.listCount = 2;
  c.lists[0] = kLists[0];
  c.lists[1] = kLists[1];
  return c;
}

void GAME_defaultRulesInit() {
  const BeConfig config = GAME_defaultRulesConfig();
  GAME_rulesInitWith(&config);
}

void GAME_rulesInitWith(const BeConfig* config) {
  BE_init(config);
  MSG_declare(IV_RENDER_CLEANUP, nullptr, 0, 0);
  MSG_addHandler(renderCleanupHandler, IV_RENDER_CLEANUP, MSG_HANDLER_NO_ARGS);
}

void GAME_defaultRulesShutdown() {
  MSG_removeHandler(renderCleanupHandler, IV_RENDER_CLEANUP);
  MSG_undeclare(IV_RENDER_CLEANUP);
  // The layer is left here, while its handlers still exist: once shut down
  // it would answer no BE_leave, and its locations, their scenes and the
  // entity lists would stay.
  MSG_send(BE_LEAVE);
  BE_shutdown();
  IV_globals.helperList = nullptr;
  IV_globals.entityList = nullptr;
}

void GAME_defaultGetEntityLists(EntityList** helpers, EntityList** gameEntities) {
  if (helpers) *helpers = IV_globals.helperList;
  if (gameEntities) *gameEntities = IV_globals.entityList;
}

int GAME_defaultRenderCleanup() {
  purge();
  return 0;
}

LocationGameData* IV_currentLocationData() {
  LocationBlock* here = BE_getCurrentLoc();
  return here ? static_cast<LocationGameData*>(BE_locUserData(here)) : nullptr;
}

PathNetwork* IV_locationNetwork(const EcollLevel* data) {
  return data ? static_cast<PathNetwork*>(data->waypoints) : nullptr;
}

void GAME_defaultCheckpointRestore() {
  if (!SAVE_hasLoadedPackets()) return;
  const int gameState = SAVE_restorePacket(SAVE_tag("GAST"));
  const int player = SAVE_restorePacket(SAVE_tag("PLAY"));
  // Either still holds data: the next frame goes on with it.
  if (gameState == SAVE_STATE_IDLE && player == SAVE_STATE_IDLE) SAVE_freeLoadedPackets();
}

void GAME_defaultEntityInit() {
  // The game entities' class, on which the player and the level objects
  // build.
  if (!ENTITY_findClass("GameEntityClass")) ENTITY_registerClass("GameEntityClass", "EntityClass");
  GAME_entityPassesInit();
  EcollHooks hooks = {};
  hooks.locationList = locationList;
  hooks.playerAttackFactor = playerAttackFactor;
  hooks.playerWeaponKind = playerWeaponKind;
  hooks.playerMagicKind = playerMagicKind;
  hooks.isAttackablePlayer = PLAYER_isAttackablePlayer;
  // Hits dealt by bosses take the bosses' damage modifier once the bosses
  // have filled their slot (the neutral answer of 1 until then).
  float (*bossModifier)(EntityRec*) = g_gameHooks.enemies.BOSS_getDamageModifier;
  if (bossModifier != HookNeutral<float (*)(EntityRec*)>::call) hooks.bossDamageModifier = bossModifier;
  ECOLL_setHooks(&hooks);
  EcollWorldHooks world = {};
  world.getPlayers = players;
  ECOLL_setWorldHooks(&world);
  ECOLL_worldInit();
}

void GAME_defaultEntityShutdown() {
  GAME_entityPassesShutdown();
  ECOLL_worldShutdown();
  ECOLL_setWorldHooks(nullptr);
  ECOLL_setHooks(nullptr);
}
