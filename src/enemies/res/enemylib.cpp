#include "enemies/res/enemylib.h"

#include <strings.h>

#include "enemies/core/corpses.h"
#include "enemies/core/enemy.h"
#include "enemies/core/tuning.h"
#include "enemies/res/resources.h"
#include "enemies/res/sounds.h"
#include "enemies/res/spawnanims.h"
#include "game/anim/animtable.h"
#include "game/combat/arbitration.h"
#include "game/combat/fight.h"
#include "game/hooks/hooks.h"
#include "script/core/scriptargs.h"
#include "script/se/command.h"
#include "shell/msg/msg.h"

namespace {

// The feedback sequence bixHack runs.
const int32_t kBixHackFeedback = 15;

int32_t g_registered;

// The type of a class name argument (-1 for none or any other name).
int32_t typeArg(const char* className) { return ENEMY_typeFromClassName(className); }

int luaPreLoad(lua_State* L) {
  const char* cls = nullptr;
  int32_t argument = 0, group = 0;
  SCRIPT_getArgs(L, "Sii", &cls, &argument, &group);
  ENEMY_loadTypeGroup(typeArg(cls), argument, group);
  return 0;
}

int luaFlush(lua_State* L) {
  const char* cls = nullptr;
  int32_t group = 0;
  SCRIPT_getArgs(L, "Si", &cls, &group);
  ENEMY_flushTypeGroup(typeArg(cls), group);
  return 0;
}

int luaFlushAll(lua_State* L) {
  int32_t group = 0;
  SCRIPT_getArgs(L, "i", &group);
  ENEMY_flushGroupAllTypes(group);
  return 0;
}

int luaFlushSpawn(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  ENEMY_flushSpawnName(name);
  return 0;
}

int luaFlushSpawnGroup(lua_State* L) {
  const char* cls = nullptr;
  SCRIPT_getArgs(L, "S", &cls);
  ENEMY_flushTypeSpawns(typeArg(cls));
  return 0;
}

int luaFlushAllSpawns(lua_State*) {
  ENEMY_flushAllSpawns();
  return 0;
}

int luaPreLoadSpawn(lua_State* L) {
  const char* cls = nullptr;
  const char* path = nullptr;
  const char* name = nullptr;
  int32_t id = 0;
  SCRIPT_getArgs(L, "SSSi", &cls, &path, &name, &id);
  const int32_t type = typeArg(cls);
  EnemySpawnAnim* r = ENEMY_findTypeSpawnAnim(type, name);
  ENEMY_preloadSpawn(r ? r : ENEMY_findTypeSpawnAnim(type, path));
  return 0;
}

int luaPreLoadSpawnName(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  ENEMY_preloadSpawnName(name);
  return 0;
}

int luaPreLoadSpawnGroup(lua_State* L) {
  const char* cls = nullptr;
  SCRIPT_getArgs(L, "S", &cls);
  ENEMY_preloadTypeSpawns(typeArg(cls));
  return 0;
}

int luaAddSpawnAnimName(lua_State* L) {
  const char* cls = nullptr;
  const char* path = nullptr;
  const char* name = nullptr;
  int32_t id = 0;
  SCRIPT_getArgs(L, "SSSi", &cls, &path, &name, &id);
  ENEMY_addSpawnAnim(typeArg(cls), path, name, id);
  return 0;
}

// The animation id of the type's table entry whose name, or file name,
// matches (any case); 0 with `found` clear when none does.
int32_t animIdOfFile(int32_t type, const char* file, int* found) {
  *found = 0;
  EnemyTypeResources* t = ENEMY_typeResources(type);
  AnimTable* table = t ? t->table : nullptr;
  for (int32_t i = 0; table && file && i < table->count; ++i) {
    const char* name = table->entries[i].name;
    if (!name) continue;
    const char* slash = strrchr(name, '/');
    if (strcasecmp(name, file) == 0 || (slash && strcasecmp(slash + 1, file) == 0)) {
      *found = 1;
      return table->entries[i].id;
    }
  }
  return 0;
}

int luaAddAnimSound(lua_State* L) {
  const char* cls = nullptr;
  const char* file = nullptr;
  const char* bank = nullptr;
  const char* sound = nullptr;
  int32_t index = 0, frame = 0;
  SCRIPT_getArgs(L, "SSIssi", &cls, &file, &index, &bank, &sound, &frame);
  const int32_t type = typeArg(cls);
  int found;
  const int32_t anim = animIdOfFile(type, file, &found);
  if (found) ENEMY_addSoundRow(type, index, anim, 0, 0, bank, sound, frame);
  return 0;
}

int luaAddSpawnSound(lua_State* L) {
  const char* cls = nullptr;
  const char* spawn = nullptr;
  const char* bank = nullptr;
  const char* sound = nullptr;
  int32_t index = 0, frame = 0;
  SCRIPT_getArgs(L, "SSIssi", &cls, &spawn, &index, &bank, &sound, &frame);
  ENEMY_addSoundRow(typeArg(cls), index, 0, ENEMY_spawnNameHash(spawn), 1, bank, sound, frame);
  return 0;
}

int luaInitAnimSounds(lua_State* L) {
  const char* cls = nullptr;
  int32_t index = 0, capacity = 0, value = 0;
  SCRIPT_getArgs(L, "SIII", &cls, &index, &capacity, &value);
  ENEMY_initSoundList(typeArg(cls), index, capacity, value);
  return 0;
}

// The corpse settings' integer setters and getters.
template <int32_t DeathCullSettings::*Field>
int luaSetInt(lua_State* L) {
  int32_t value = 0;
  SCRIPT_getArgs(L, "I", &value);
  ENEMY_deathSettings()->*Field = value;
  return 0;
}

template <int32_t DeathCullSettings::*Field>
int luaGetInt(lua_State* L) {
  return SCRIPT_pushResults(L, "I", ENEMY_deathSettings()->*Field);
}

int luaSetDeathCullDistance(lua_State* L) {
  float value = 0.0f;
  SCRIPT_getArgs(L, "F", &value);
  ENEMY_deathSettings()->distance = value;
  return 0;
}

int luaGetDeathCullDistance(lua_State* L) {
  return SCRIPT_pushResults(L, "F", static_cast<double>(ENEMY_deathSettings()->distance));
}

int luaCullAllDead(lua_State*) {
  ENEMY_cullAllDeadStep();
  return 0;
}

int luaCullDead(lua_State*) {
  ENEMY_cullDead();
  return 0;
}

int luaDeathRestoreDefaults(lua_State*) {
  ENEMY_deathRestoreDefaults();
  return 0;
}

int luaDeathSetCurrentAsDefault(lua_State*) {
  ENEMY_deathSetCurrentAsDefault();
  return 0;
}

int luaRunKillingMove(lua_State* L) {
  int32_t type = 0, weapon = 0, magic = 0;
  SCRIPT_getArgs(L, "III", &type, &weapon, &magic);
  SeArg args[3] = {};
  args[0].letter = args[1].letter = args[2].letter = 'I';
  args[0].v.i = type;
  args[1].v.i = weapon;
  args[2].v.i = magic;
  ENEMY_cmdRunKillingMove(args, 3);
  return 0;
}

const ScriptLibEntry kLibrary[] = {
    {"setAttackSequence", ENEMY_luaSetAttackSequence},
    {"setLevelVar", ENEMY_luaSetLevelVar},
    {"setAttackDefinition", ENEMY_luaSetAttackDefinition},
    {"preLoad", luaPreLoad},
    {"flush", luaFlush},
    {"flushAll", luaFlushAll},
    {"flushSpawn", luaFlushSpawn},
    {"flushSpawnGroup", luaFlushSpawnGroup},
    {"flushAllSpawns", luaFlushAllSpawns},
    {"preLoadSpawn", luaPreLoadSpawn},
    {"preLoadSpawnName", luaPreLoadSpawnName},
    {"preLoadSpawnGroup", luaPreLoadSpawnGroup},
    {"addSpawnAnimName", luaAddSpawnAnimName},
    {"addAnimSound", luaAddAnimSound},
    {"addSpawnSound", luaAddSpawnSound},
    {"initAnimSounds", luaInitAnimSounds},
    {"setDeathCullNumbers", luaSetInt<&DeathCullSettings::numbers>},
    {"setDeathCullType", luaSetInt<&DeathCullSettings::type>},
    {"setDeathCullTime", luaSetInt<&DeathCullSettings::time>},
    {"getDeathCullTime", luaGetInt<&DeathCullSettings::time>},
    {"setDeathCullDistance", luaSetDeathCullDistance},
    {"getDeathCullDistance", luaGetDeathCullDistance},
    {"cullAllDead", luaCullAllDead},
    {"cullDead", luaCullDead},
    {"setAutoCleanUp", luaSetInt<&DeathCullSettings::autoCleanUp>},
    {"getAutoCleanUpState", luaGetInt<&DeathCullSettings::autoCleanUp>},
    {"runKillingMove", luaRunKillingMove},
    {"getDeathOnScreenPurge", luaGetInt<&DeathCullSettings::onScreenPurge>},
    {"setDeathOnScreenPurge", luaSetInt<&DeathCullSettings::onScreenPurge>},
    {"setMaximumOnScreen", luaSetInt<&DeathCullSettings::maximumOnScreen>},
    {"getMaximumOnScreen", luaGetInt<&DeathCullSettings::maximumOnScreen>},
    {"deathRestoreDefaults", luaDeathRestoreDefaults},
    {"deathSetCurrentAsDefault", luaDeathSetCurrentAsDefault},
};
constexpr int32_t kLibraryCount = sizeof kLibrary / sizeof kLibrary[0];
static_assert(kLibraryCount == 33, "EnemyLib has 33 functions");

const char* g_names[kLibraryCount];

// The messages bixHack drops from the deferred queue.
const char* const kDroppedMessages[] = {FMESS_DAMAGED, FMESS_DAMAGED_INFO, FIGHT_ATTACK_REQUEST,
                                        FIGHT_ATTACKER_COUNT_NOTIFY};

}  // namespace

void ENEMY_registerLib() {
  if (g_registered) return;
  lua_State* L = SCRIPT_lock();
  if (L) {
    SCRIPT_registerLibrary(L, "EnemyLib", kLibrary, kLibraryCount);
    g_registered = 1;
  }
  SCRIPT_unlock();
}

void ENEMY_libClear() { g_registered = 0; }

const char* const* ENEMY_libNames(int32_t* count) {
  for (int32_t i = 0; i < kLibraryCount; ++i) g_names[i] = kLibrary[i].name;
  if (count) *count = kLibraryCount;
  return g_names;
}

void ENEMY_cmdFlush(const SeArg* args, int32_t count) {
  if (count < 1) return;
  const int32_t type = typeArg(args[0].v.s);
  EnemyTypeResources* t = ENEMY_typeResources(type);
  if (!t || !t->groups[0].present) return;
  if (t->groups[0].uses == 0)
    ENEMY_flushNow(type, 0);
  else
    t->groups[0].flushPending = 1;
}

void ENEMY_cmdKillAll(const SeArg* args, int32_t count) {
  if (count >= 1) ENEMY_killAllOfType(typeArg(args[0].v.s));
}

void ENEMY_cmdBixHack(const SeArg*, int32_t) {
  for (const char* name : kDroppedMessages) MSG_makeImmediate(name);
  g_gameHooks.ui.FEEDBACK_run(kBixHackFeedback, nullptr, nullptr);
  MSG_send("camera", "script");
}
