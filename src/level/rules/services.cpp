/*
 * Keeps a live table of function pointers beside a constant table of defaults, and hands out the
 * live one by reference. A replacement is copied in whole and then patched slot by slot, so no
 * slot is null once RULES_setServices returns. A reference taken earlier sees the new functions
 * too, because it refers to the live table itself.
 */
#include "level/rules/services.h"

#include "enemies/core/enemy.h"
#include "enemies/res/resources.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/hooks/rules.h"
#include "game/player/update.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/gates.h"
#include "world/path/network.h"

namespace {

// The group loader takes the variant as its argument.
void loadGroup(int32_t type, int32_t group, int32_t variant) { ENEMY_loadTypeGroup(type, variant, group); }
void purge() { GAME_defaultRenderCleanup(); }
void flushGroup(int32_t type, int32_t group) { g_gameHooks.enemies.ENEMY_flushTypeGroup(type, group); }
void flushGroupAllTypes(int32_t group) { g_gameHooks.enemies.ENEMY_flushGroupAllTypes(group); }

// The initialisers are positional and follow the field order of RulesServices. Neighbours such as
// the two collision functions share a signature, so a swapped pair would still compile.
const RulesServices kDefaults = {
    GAMENT_worldCommand,
    ECOLL_openLevelCollision,
    ECOLL_closeLevelCollision,
    PATH_load,
    PATH_free,
    ENEMY_typeFromClassName,
    ENEMY_isTypeGroupLoaded,
    loadGroup,
    flushGroup,
    flushGroupAllTypes,
    ENEMY_killAllOfType,
    ENEMY_killAll,
    BRK_isTypeLoaded,
    BRK_loadType,
    BRK_killType,
    BRK_clearResident,
    BRK_releaseType,
    PLAYER_resetOnLocationChange,
    PLAYER_restart,
    purge,
    GAMENT_gatePreload,
    GAMENT_gateFreePreload,
};

RulesServices g_services = kDefaults;

template <typename F>
void fill(F& slot, F fallback) {
  if (!slot) slot = fallback;
}

}  // namespace

void RULES_setServices(const RulesServices* services) {
  // A record with only purge set keeps that function and gets the other 21 from the defaults
  // below.
  g_services = services ? *services : kDefaults;
  const RulesServices& d = kDefaults;
  RulesServices& s = g_services;
  // A slot added to RulesServices needs its own fill here, or a record that leaves it null would
  // put that null into the live table.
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
