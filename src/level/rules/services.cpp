#include "level/rules/services.h"

#include "enemies/core/enemy.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/hooks/rules.h"
#include "game/player/update.h"
#include "level/entities/gament.h"
#include "world/path/network.h"

namespace {

int32_t nothingLoaded(int32_t, int32_t) { return 0; }
int32_t typeNotLoaded(int32_t) { return 0; }
void noLoad(int32_t, int32_t, int32_t) {}
void noType(int32_t) {}
void noModel(const char*) {}
void purge() { GAME_defaultRenderCleanup(); }
void flushGroup(int32_t type, int32_t group) { g_gameHooks.enemies.ENEMY_flushTypeGroup(type, group); }
void flushGroupAllTypes(int32_t group) { g_gameHooks.enemies.ENEMY_flushGroupAllTypes(group); }

const RulesServices kDefaults = {
    GAMENT_worldCommand,
    ECOLL_openLevelCollision,
    ECOLL_closeLevelCollision,
    PATH_load,
    PATH_free,
    ENEMY_typeFromClassName,
    nothingLoaded,
    noLoad,
    flushGroup,
    flushGroupAllTypes,
    ENEMY_killAllOfType,
    ENEMY_killAll,
    typeNotLoaded,
    noLoad,
    noType,
    noType,
    noType,
    PLAYER_resetOnLocationChange,
    PLAYER_restart,
    purge,
    noModel,
    noModel,
};

RulesServices g_services = kDefaults;

template <typename F>
void fill(F& slot, F fallback) {
  if (!slot) slot = fallback;
}

}  // namespace

void RULES_setServices(const RulesServices* services) {
  g_services = services ? *services : kDefaults;
  const RulesServices& d = kDefaults;
  RulesServices& s = g_services;
  fill(s.worldCommand, d.worldCommand);
  fill(s.openCollision, d.openCollision);
  fill(s.closeCollision, d.closeCollision);
  fill(s.loadNetwork, d.loadNetwork);
  fill(s.freeNetwork, d.freeNetwork);
  fill(s.enemyType, d.enemyType);
  fill(s.enemyGroupLoaded, d.enemyGroupLoaded);
  fill(s.enemyLoadGroup, d.enemyLoadGroup);
  fill(s.enemyFlushGroup, d.enemyFlushGroup);
  fill(s.enemyFlushGroupAllTypes, d.enemyFlushGroupAllTypes);
  fill(s.enemyKillType, d.enemyKillType);
  fill(s.enemyKillAll, d.enemyKillAll);
  fill(s.breakableLoaded, d.breakableLoaded);
  fill(s.breakableLoad, d.breakableLoad);
  fill(s.breakableKill, d.breakableKill);
  fill(s.breakableClearResident, d.breakableClearResident);
  fill(s.breakableRelease, d.breakableRelease);
  fill(s.playerReset, d.playerReset);
  fill(s.playerRestart, d.playerRestart);
  fill(s.purge, d.purge);
  fill(s.gatePreload, d.gatePreload);
  fill(s.gateFreePreload, d.gateFreePreload);
}

const RulesServices& RULES_services() { return g_services; }
