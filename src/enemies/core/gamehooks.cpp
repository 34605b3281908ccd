/*
 * Gives the game its way into the enemy code through a record of function pointers. The one
 * function here copies the record now installed, overwrites the enemies' slots, lets the boss code
 * fill its own slots in the same copy and installs the result. Slots whose signature matches an
 * enemy function point straight at it; the others are small lambdas that swap or add arguments or
 * touch fields of the enemy's data block. The lambdas capture nothing, so they can serve as plain
 * function pointers.
 */
#include "enemies/core/gamehooks.h"

#include "enemies/boss/gamehooks.h"

#include "enemies/core/corpses.h"
#include "enemies/core/enemy.h"
#include "enemies/core/steps.h"
#include "enemies/core/tuning.h"
#include "enemies/res/enemylib.h"
#include "enemies/res/resources.h"
#include "game/combat/contact.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"

namespace {

// The radius within which a bomb centred on an entity kills.
const float kBombRadius = 4.0f;

}  // namespace

void ENEMY_installGameHooks() {
  // Starting from the installed record preserves the slots that are not assigned here.
  GameEnemyHooks rec = g_gameHooks.enemies;
  rec.ENEMY_classInit = ENEMY_classInit;
  rec.ENEMY_moduleShutdown = ENEMY_moduleShutdown;
  rec.ENEMY_setAggression = ENEMY_setAggression;
  rec.ENEMY_calcDifficulty = ENEMY_calcDifficulty;
  rec.ENEMY_frameBegin = ENEMY_frameBegin;
  rec.ENEMY_killAll = ENEMY_killAll;
  rec.ENEMY_getSoundBank = ENEMY_getSoundBank;
  rec.ENEMY_flushTypeGroup = ENEMY_flushTypeGroup;
  rec.ENEMY_flushGroupAllTypes = ENEMY_flushGroupAllTypes;
  rec.ENEMY_cmdFlush = ENEMY_cmdFlush;
  rec.ENEMY_cmdKillAll = ENEMY_cmdKillAll;
  rec.ENEMY_cmdBixHack = ENEMY_cmdBixHack;
  // An entity without enemy data reads as 0 here and in the two queries that follow, so the game
  // may ask about any entity that ENEMY_data accepts.
  rec.ENEMY_getDamageModifier = [](EntityRec* e) {
    EnemyDataBlock* d = ENEMY_data(e);
    return d ? d->damageModifier : 0.0f;
  };
  rec.ENEMY_getChampion = [](EntityRec* e) {
    EnemyDataBlock* d = ENEMY_data(e);
    return d ? d->champion : 0;
  };
  rec.ENEMY_isSpawning = [](EntityRec* e) {
    EnemyDataBlock* d = ENEMY_data(e);
    return d && (d->status & ENEMY_ST_SPAWNING) ? 1 : 0;
  };
  // The arbitration's view: the attack weight and the distance the enemy
  // keeps; the arc it takes round the player while attacking and, kept
  // waiting, the distance and arc it lurks at, from its level row (a TheLost
  // in hiding lurks nearer). The stand point it gives is the attack goal.
  rec.ENEMY_getAttackInfo = [](EntityRec* e, EnemyAttackInfo* out) {
    EnemyDataBlock* d = ENEMY_data(e);
    if (!d || !out) return 0;
    *out = EnemyAttackInfo{d->attackWeight, d->attackRange, d->level.attackArcSpan, d->level.lurkRange,
                           d->level.lurkArcSpan};
    return 1;
  };
  rec.ENEMY_setStandPoint = [](EntityRec* e, const VEC3* point, int32_t valid) {
    EnemyDataBlock* d = ENEMY_data(e);
    // Without enemy data or a point, the earlier goal and its valid mark both stay.
    if (!d || !point) return;
    d->goal = *point;
    d->goalValid = valid;
  };
  rec.ENEMY_bomb = [](EntityRec* attacker, const VEC3* centre) {
    // Centred on the attacker when no centre is given; an attacker without
    // a place reaches no one.
    VEC3 at;
    // With neither a centre nor an attacker the centre remains null, and ENEMY_bomb then applies
    // no distance limit.
    if (!centre && attacker) {
      if (!GAME_ext(attacker)->model) return;
      at = ECOLL_modelPosition(attacker);
      // The pointer refers to the local above, which lasts until the ENEMY_bomb call below has
      // returned.
      centre = &at;
    }
    ENEMY_bomb(centre, kBombRadius);
  };
  // The hook takes the enemy first, while the function takes the killer first.
  rec.ENEMY_killBy = [](EntityRec* enemy, EntityRec* killer) { ENEMY_killBy(killer, enemy); };
  rec.ENEMY_markAttackLanded = ENEMY_markAttackLanded;
  rec.ENEMY_freezeAll = ENEMY_freezeAll;
  rec.ENEMY_setHeld = ENEMY_setHeld;
  // Through this hook the drain is credited to the current player, and the remaining health is not
  // reported back.
  rec.ENEMY_drain = [](EntityRec* enemy, float amount) { return ENEMY_drain(enemy, amount, nullptr, IV_getPlayer()); };
  rec.ENEMY_setHitBit = ENEMY_setHitBit;
  // The step is fetched when the hook is called, not when it is installed, so a step replaced
  // later is the one used.
  rec.ENEMY_chooseKillingMove = [](EntityRec* victim, int32_t weaponKind, int32_t magicKind) {
    return g_enemySteps.chooseKillingMove(victim, weaponKind, magicKind);
  };
  // Sets or clears just the active bit. While it is clear, ENEMY_bomb passes the enemy over,
  // ENEMY_resurrect refuses it and a dying enemy does not move on to the dead state.
  rec.ENEMY_setDataActive = [](EntityRec* e, int32_t on) {
    EnemyDataBlock* d = ENEMY_data(e);
    if (!d) return;
    if (on)
      d->activity |= ENEMY_ACT_ACTIVE;
    else
      d->activity &= ~ENEMY_ACT_ACTIVE;
  };
  rec.ENEMY_setDeathDefaults = ENEMY_setDeathDefaults;
  rec.ENEMY_deathRestoreDefaults = ENEMY_deathRestoreDefaults;
  rec.ENEMY_cmdSetDeathCullNumbers = ENEMY_cmdSetDeathCullNumbers;
  rec.ENEMY_cmdSetDeathCullType = ENEMY_cmdSetDeathCullType;
  rec.ENEMY_cmdSetDeathCullTime = ENEMY_cmdSetDeathCullTime;
  rec.ENEMY_cmdSetDeathCullDistance = ENEMY_cmdSetDeathCullDistance;
  rec.ENEMY_cmdCullAllDead = ENEMY_cmdCullAllDead;
  rec.ENEMY_cmdCullDead = ENEMY_cmdCullDead;
  rec.ENEMY_cmdSetAutoCleanUp = ENEMY_cmdSetAutoCleanUp;
  rec.ENEMY_cmdSetDeathOnScreenPurge = ENEMY_cmdSetDeathOnScreenPurge;
  rec.ENEMY_cmdSetMaximumOnScreen = ENEMY_cmdSetMaximumOnScreen;
  rec.ENEMY_cmdDeathRestoreDefaults = ENEMY_cmdDeathRestoreDefaults;
  rec.ENEMY_cmdDeathSetCurrentAsDefault = ENEMY_cmdDeathSetCurrentAsDefault;
  rec.ENEMY_cmdFreezeAll = ENEMY_cmdFreezeAll;
  rec.ENEMY_cmdUnfreezeAll = ENEMY_cmdUnfreezeAll;
  rec.ENEMY_cmdKill = ENEMY_cmdKill;
  rec.ENEMY_cmdMoribund = ENEMY_cmdMoribund;
  rec.ENEMY_cmdCalcDifficulty = ENEMY_cmdCalcDifficulty;
  rec.ENEMY_cmdRunKillingMove = ENEMY_cmdRunKillingMove;
  rec.ENEMY_luaSetInvulnerabilityTime = ENEMY_luaSetInvulnerabilityTime;
  rec.ENEMY_luaSetHurtVars = ENEMY_luaSetHurtVars;
  rec.ENEMY_luaSetPushVars = ENEMY_luaSetPushVars;
  // Must run on this copy before it is handed over, so that the bosses' slots are installed
  // together with the enemies'.
  BOSS_fillGameHooks(&rec);
  GAME_setEnemyHooks(&rec);
}
