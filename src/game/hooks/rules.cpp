#include "game/hooks/rules.h"

#include <cstdio>

#include "game/combat/volumes.h"
#include "game/hooks/defaults.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "render/resources/database.h"
#include "render/scene/context.h"
#include "render/world/worldcontext.h"
#include "script/core/script.h"
#include "shell/core/debug.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"
#include "world/path/network.h"
#include "world/save/save.h"

namespace {

struct Rules {
  LocationBlock* current;
  LocationGameData* currentData;
  LocationBlock* lastSegment;
};
Rules g_rules;

// The 32-bit game's record sizes of the two lists (680 and 1024 bytes) do
// not hold a game entity's 64-bit record: both lists take the game entity
// record size.
const BeListDesc kLists[2] = {
    {"HelperClass", 0, 400, 16, GAME_ENTITY_RECORD_SIZE, nullptr, nullptr},
    {"EntityClass", 1, 128, 16, GAME_ENTITY_RECORD_SIZE, nullptr, nullptr},
};

LocationGameData* dataOf(void* userData) { return static_cast<LocationGameData*>(userData); }

// The world context's commands, whichever context is current: the location
// layer's calls come from the frame's deferred calls.
void worldCommand(int32_t kind, void* data) {
  const int32_t previous = HX_contextGetCurrentId();
  HX_contextSelect(IV_mainState.gameContext);
  HX_contextCommand(kind, data);
  HX_contextSelect(previous);
}
void sceneCommand(int32_t kind, LocationBlock* block) { worldCommand(kind, block->map); }

void takeLists() {
  IV_globals.helperList = BE_getEntityList(0);
  IV_globals.entityList = BE_getEntityList(1);
}

void purge() {
  DB_purgeModels();
  DB_purgeAnims();
  DB_purgeMaterials();
}

void toRoot() {
  LocationBlock* root = nullptr;
  void* data = nullptr;
  BE_getGameLoc(&root, &data);
  g_rules.current = root;
  g_rules.currentData = dataOf(data);
}

// Scene, level collision and waypoint network of a location not yet loaded.
void loadLocation(LocationBlock* block, LocationGameData* data, bool hidden) {
  sceneCommand(HXW_LOAD_SCENE, block);
  if (hidden) sceneCommand(HXW_HIDE_SCENE, block);
  ECOLL_openLevelCollision(block, data);
  data->waypoints = PATH_load(block->map);
}

void unloadLocation(LocationBlock* block, LocationGameData* data) {
  sceneCommand(HXW_UNLOAD_SCENE, block);
  ECOLL_closeLevelCollision(block, data);
  PATH_free(IV_locationNetwork(data));
  data->waypoints = nullptr;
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

}  // namespace

BeConfig GAME_defaultRulesConfig() {
  BeConfig c = {};
  c.gameScript = "$(ROOT)/data/game.lua";
  c.enter = GAME_defaultLocEnter;
  c.leave = GAME_defaultLocLeave;
  c.leafActivate = GAME_defaultLocActivate;
  c.leafFree = GAME_defaultLocFree;
  c.leafDormant = GAME_defaultLocDormant;
  c.stream = GAME_defaultLocStream;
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
  g_rules = Rules();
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
  g_rules = Rules();
}

void GAME_defaultGetEntityLists(EntityList** helpers, EntityList** gameEntities) {
  if (helpers) *helpers = IV_globals.helperList;
  if (gameEntities) *gameEntities = IV_globals.entityList;
}

int GAME_defaultLocEnter(LocationBlock* root, void* userData) {
  g_rules.current = root;
  g_rules.currentData = dataOf(userData);
  g_rules.lastSegment = nullptr;
  takeLists();
  return 1;
}

int GAME_defaultLocLeave() {
  static const char* const kNames[] = {"", "_sword", "_axe", "_gauntlets"};
  for (int player = 1; player <= 4; ++player) {
    for (const char* suffix : kNames) {
      char line[48];
      std::snprintf(line, sizeof line, "player%d%s = nil", player, suffix);
      SCRIPT_runString(line, "location leave");
    }
  }
  return 1;
}

int GAME_defaultLocActivate(LocationBlock* block, void* userData) {
  if (block->state == BE_STATE_ACTIVE) return 1;
  LocationGameData* data = dataOf(userData);
  if (block->flags & BE_LOC_LEAF) {
    g_rules.current = block;
    g_rules.currentData = data;
    if (block->state == BE_STATE_NOT_LOADED)
      loadLocation(block, data, false);
    else if (block->state == BE_STATE_DORMANT)
      sceneCommand(HXW_SHOW_SCENE, block);
    else
      return 0;
    takeLists();
    // The characters walk on the mesh of the segment that is active.
    ECOLL_setCurrentLevel(data);
  }
  g_gameHooks.front.HUD_setFightGaugeHidden(0);
  g_rules.lastSegment = block;
  return 1;
}

int GAME_defaultLocDormant(LocationBlock* block, void* userData) {
  LocationGameData* data = dataOf(userData);
  if (block->state == BE_STATE_NOT_LOADED) {
    loadLocation(block, data, true);
  } else if (block->state == BE_STATE_ACTIVE) {
    worldCommand(HXW_CLEAR_LIGHTSETS, nullptr);
    sceneCommand(HXW_HIDE_SCENE, block);
    if (ECOLL_currentLevel() == data) ECOLL_setCurrentLevel(nullptr);
    toRoot();
    purge();
  }
  return BE_STATE_DORMANT;
}

int GAME_defaultLocStream(LocationBlock* block, void* userData) {
  loadLocation(block, dataOf(userData), true);
  return BE_STATE_DORMANT;
}

int GAME_defaultLocFree(LocationBlock* block, void* userData) {
  LocationGameData* data = dataOf(userData);
  worldCommand(HXW_REMOVE_OWNER, block);
  if (block->state == BE_STATE_ACTIVE) {
    unloadLocation(block, data);
    toRoot();
  } else if (block->state == BE_STATE_DORMANT) {
    unloadLocation(block, data);
  } else {
    DEBUG_ABORT("Invalid status for location free function\n");
  }
  data->list = nullptr;
  data->waypoints = nullptr;
  if (g_rules.lastSegment == block) g_rules.lastSegment = nullptr;
  purge();
  MSG_send(IV_RENDER_CLEANUP);
  return BE_STATE_NOT_LOADED;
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

LocationBlock* GAME_defaultLastSegment() { return g_rules.lastSegment; }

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
