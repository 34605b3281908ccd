// What the game reaches of the enemies and bosses: their module start-up and
// shut-down, the per-frame and segment calls, and the fields of their data
// blocks that the player's fight code reads, so that those blocks stay the
// enemies' own. The record ends with the script methods the player's class
// shares with the enemies' (its wrappers call these slots).
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"
#include "script/lua4/lua4.h"
#include "script/se/command.h"
#include "shell/core/maths.h"

struct EntityRec;
struct SoundBank;

// The attack arbitration's view of one enemy or boss (distances in units,
// half-widths in degrees).
struct EnemyAttackInfo {
  float attackWeight;
  float attackDistance;
  float attackHalfWidth;
  float waitDistance;
  float waitHalfWidth;
};

// The corpse-cull settings handed to ENEMY_setDeathDefaults: corpses allowed
// before the cull by numbers, the squared camera distance and the whole
// seconds beyond which a corpse may go, visible corpses allowed (0 or less:
// no limit), the cull on or off, whether visible corpses may be culled by
// numbers, and the cull kind (0 none, 1 distance, 2 time, 3 and 4 either).
struct EnemyDeathDefaults {
  int32_t numbers;
  float distance;
  int32_t time;
  int32_t maximumOnScreen;
  int32_t autoCleanUp;
  int32_t onScreenPurge;
  int32_t type;
};

#define GAME_ENEMY_SLOTS(X)                                                                        \
  X(void, ENEMY_classInit, ())                                                                     \
  X(void, ENEMY_moduleShutdown, ())                                                                \
  X(void, ENEMY_setAggression, (float aggression))                                                 \
  X(void, ENEMY_calcDifficulty, ())                                                                \
  X(void, ENEMY_frameBegin, ())                                                                    \
  X(void, ENEMY_killAll, ())                                                                       \
  X(void, ENEMY_flushGroupAllTypes, (int32_t group))                                               \
  X(void, ENEMY_setDeathDefaults, (const EnemyDeathDefaults* defaults))                            \
  X(void, ENEMY_deathRestoreDefaults, ())                                                          \
  X(SoundBank*, ENEMY_getSoundBank, (EntityRec * enemy))                                           \
  X(int, ENEMY_getAttackInfo, (EntityRec * attacker, EnemyAttackInfo * out))                       \
  X(void, ENEMY_setStandPoint, (EntityRec * attacker, const VEC3* point, int32_t valid))           \
  X(float, ENEMY_getDamageModifier, (EntityRec * enemy))                                           \
  X(int32_t, ENEMY_getChampion, (EntityRec * enemy))                                               \
  X(int32_t, ENEMY_isSpawning, (EntityRec * enemy))                                                \
  X(void, BOSS_classInit, ())                                                                      \
  X(void, BOSS_moduleShutdown, ())                                                                 \
  X(float, BOSS_getDamageModifier, (EntityRec * boss))                                             \
  X(void, ENEMY_bomb, (EntityRec * attacker, const VEC3* centre))                                  \
  X(void, ENEMY_killBy, (EntityRec * enemy, EntityRec * killer))                                   \
  X(void, ENEMY_flushTypeGroup, (int32_t type, int32_t group))                                     \
  X(void, ENEMY_markAttackLanded, (EntityRec * attacker, EntityRec * victim))                      \
  X(void, ENEMY_freezeAll, ())                                                                     \
  X(void, ENEMY_setHeld, (EntityRec * enemy, int32_t held))                                        \
  X(float, ENEMY_drain, (EntityRec * enemy, float amount))                                         \
  X(void, ENEMY_setHitBit, (EntityRec * enemy, int32_t bit))                                       \
  X(int32_t, ENEMY_chooseKillingMove, (EntityRec * victim, int32_t weaponKind, int32_t magicKind)) \
  X(void, ENEMY_cmdFreezeAll, (const SeArg* args, int32_t count))                                  \
  X(void, ENEMY_cmdUnfreezeAll, (const SeArg* args, int32_t count))                                \
  X(void, ENEMY_cmdKill, (const SeArg* args, int32_t count))                                       \
  X(void, ENEMY_cmdMoribund, (const SeArg* args, int32_t count))                                   \
  X(void, ENEMY_cmdCalcDifficulty, (const SeArg* args, int32_t count))                             \
  X(void, ENEMY_cmdFlush, (const SeArg* args, int32_t count))                                      \
  X(void, ENEMY_cmdKillAll, (const SeArg* args, int32_t count))                                    \
  X(void, ENEMY_cmdBixHack, (const SeArg* args, int32_t count))                                    \
  X(void, ENEMY_cmdSetDeathCullNumbers, (const SeArg* args, int32_t count))                        \
  X(void, ENEMY_cmdSetDeathCullType, (const SeArg* args, int32_t count))                           \
  X(void, ENEMY_cmdSetDeathCullTime, (const SeArg* args, int32_t count))                           \
  X(void, ENEMY_cmdSetDeathCullDistance, (const SeArg* args, int32_t count))                       \
  X(void, ENEMY_cmdCullAllDead, (const SeArg* args, int32_t count))                                \
  X(void, ENEMY_cmdCullDead, (const SeArg* args, int32_t count))                                   \
  X(void, ENEMY_cmdSetAutoCleanUp, (const SeArg* args, int32_t count))                             \
  X(void, ENEMY_cmdSetDeathOnScreenPurge, (const SeArg* args, int32_t count))                      \
  X(void, ENEMY_cmdSetMaximumOnScreen, (const SeArg* args, int32_t count))                         \
  X(void, ENEMY_cmdDeathRestoreDefaults, (const SeArg* args, int32_t count))                       \
  X(void, ENEMY_cmdDeathSetCurrentAsDefault, (const SeArg* args, int32_t count))                   \
  X(void, ENEMY_cmdRunKillingMove, (const SeArg* args, int32_t count))                             \
  X(void, ENEMY_setDataActive, (EntityRec * enemy, int32_t on))                                    \
  X(int, ENEMY_luaSetInvulnerabilityTime, (lua_State * L))                                         \
  X(int, ENEMY_luaSetHurtVars, (lua_State * L))                                                    \
  X(int, ENEMY_luaSetPushVars, (lua_State * L))

struct GameEnemyHooks {
  GAME_ENEMY_SLOTS(HOOK_SLOT_NEUTRAL)
};
HOOK_TABLE(GameEnemyHooks, GAME_ENEMY_SLOTS(HOOK_ROW))
