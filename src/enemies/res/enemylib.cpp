/*
 * Exposes enemy resources, anim sounds and corpse settings to Lua, and carries out three enemy
 * commands of scripted events. Each Lua function reads its arguments with SCRIPT_getArgs, turns a
 * class name into a type number where it takes one, and hands the work to the matching ENEMY_
 * function. The sound functions first check class, clip, bank and list space, and report a bad
 * line at the script's own position. The kLibrary table ties script names to functions, and
 * ENEMY_registerLib hands it to the script system once until ENEMY_libClear resets the flag.
 */
#include "enemies/res/enemylib.h"

#include <strings.h>

#include <cstring>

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
#include "shell/file/file.h"
#include "shell/msg/msg.h"

namespace {

// The feedback sequence bixHack runs.
const int32_t kBixHackFeedback = 15;

// Set only after a Lua state was obtained, so a call that came too early leaves it 0 and a later
// call tries again.
int32_t g_registered;

// The type of a class name argument (-1 for none or any other name).
int32_t typeArg(const char* className) { return ENEMY_typeFromClassName(className); }

// The argument goes unchanged to the type's load callback. A group already present is not loaded
// again, though a flush waiting on it is cancelled.
int luaPreLoad(lua_State* L) {
  const char* cls = nullptr;
  int32_t argument = 0, group = 0;
  SCRIPT_getArgs(L, "Sii", &cls, &argument, &group);
  ENEMY_loadTypeGroup(typeArg(cls), argument, group);
  return 0;
}

// The group is freed at once when nothing uses it. Otherwise it is marked, and
// ENEMY_releaseInstance can finish the flush when the last enemy of the type goes.
int luaFlush(lua_State* L) {
  const char* cls = nullptr;
  int32_t group = 0;
  SCRIPT_getArgs(L, "Si", &cls, &group);
  ENEMY_flushTypeGroup(typeArg(cls), group);
  return 0;
}

// Covers one group across all enemy types, not all groups of one type.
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
  // The spawn name is tried first and the path is the fallback, both through the same lookup. When
  // neither matches, ENEMY_preloadSpawn receives null.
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
  // A missing table or file name skips the loop and leaves `found` clear. The first match wins.
  for (int32_t i = 0; table && file && i < table->count; ++i) {
    const char* name = table->entries[i].name;
    if (!name) continue;
    const char* slash = strrchr(name, '/');
    // Either the whole name or the part after its last slash must match: an entry "a/b/Walk"
    // answers to "walk" and "a/b/walk", but not to "b/walk".
    if (strcasecmp(name, file) == 0 || (slash && strcasecmp(slash + 1, file) == 0)) {
      *found = 1;
      return table->entries[i].id;
    }
  }
  return 0;
}

// The type of a class name the anim-sound functions are given; a name no
// enemy class has is named once at the script's line (`call` says which
// function), and the line does nothing.
int32_t soundClassArg(lua_State* L, const char* call, const char* cls) {
  // Callers test for a negative result and stop, so the report is made here once for all three
  // sound functions.
  const int32_t type = typeArg(cls);
  if (type < 0)
    SCRIPT_reportOnceAtCaller(L, cls, "enemy script", "%s: there is no enemy class \"%s\"; the line does nothing",
                              call, cls ? cls : "");
  return type;
}

// Whether a row of the list can be added: a bank name no bank of the game
// has (other than "Entity", the enemy's own), or a list already full, is
// named once at the script's line and the row is not added.
bool soundRowFits(lua_State* L, const char* call, int32_t type, int32_t index, const char* bank) {
  // A null bank passes this check; only a name that was given and is not found is refused.
  if (bank && std::strcmp(bank, "Entity") != 0 && g_gameHooks.front.AUDIO_bankRowOf(bank) < 0) {
    SCRIPT_reportOnceAtCaller(L, bank, "enemy script",
                              "%s: there is no sound bank \"%s\"; the sound is not added", call, bank);
    return false;
  }
  EnemySoundList** lists = ENEMY_typeSoundLists(type);
  // The index is checked before it is used on the array. An index out of range, or a list not yet
  // made, gives null and passes here, so this function refuses a row only for an unknown bank or a
  // full list.
  const EnemySoundList* list = lists && index >= 0 && index < ENEMY_SOUND_LISTS ? lists[index] : nullptr;
  if (list && list->count >= list->capacity) {
    SCRIPT_reportOnceAtCaller(L, nullptr, "enemy script",
                              "%s: the sound list %d of %s holds %d rows, as initAnimSounds made it; the sound is "
                              "not added",
                              call, static_cast<int>(index), ENEMY_classNameFromType(type),
                              static_cast<int>(list->capacity));
    return false;
  }
  return true;
}

// Adds a row with the script's place, which names a sound its bank does not
// hold when the row is bound.
void addSoundRowHere(lua_State* L, int32_t type, int32_t index, int32_t anim, uint32_t spawnHash, int32_t spawn,
                     const char* bank, const char* sound, int32_t frame) {
  char path[FILE_PATH_SIZE];
  int32_t line = 0;
  const bool placed = SCRIPT_callerPosition(L, path, sizeof path, &line) != 0;
  ENEMY_addSoundRow(type, index, anim, spawnHash, spawn, bank, sound, frame, placed ? path : nullptr, line);
}

int luaAddAnimSound(lua_State* L) {
  const char* cls = nullptr;
  const char* file = nullptr;
  const char* bank = nullptr;
  const char* sound = nullptr;
  int32_t index = 0, frame = 0;
  SCRIPT_getArgs(L, "SSIssi", &cls, &file, &index, &bank, &sound, &frame);
  // The checks run from general to particular, class, then clip, then bank and space, so a bad
  // line gets one report about its first problem.
  const int32_t type = soundClassArg(L, "addAnimSound", cls);
  if (type < 0) return 0;
  int found;
  const int32_t anim = animIdOfFile(type, file, &found);
  if (!found) {
    // Without the type's table (a type not started) no clip can be told.
    const EnemyTypeResources* t = ENEMY_typeResources(type);
    if (t && t->table && t->table->count > 0)
      SCRIPT_reportOnceAtCaller(L, file, "enemy script",
                                "addAnimSound: %s has no clip \"%s\" in its animation table; the sound is not added",
                                ENEMY_classNameFromType(type), file ? file : "");
    return 0;
  }
  // A clip row carries the animation id with a zero spawn hash and a zero spawn mark;
  // luaAddSpawnSound fills the same fields the other way round.
  if (soundRowFits(L, "addAnimSound", type, index, bank))
    addSoundRowHere(L, type, index, anim, 0, 0, bank, sound, frame);
  return 0;
}

int luaAddSpawnSound(lua_State* L) {
  const char* cls = nullptr;
  const char* spawn = nullptr;
  const char* bank = nullptr;
  const char* sound = nullptr;
  int32_t index = 0, frame = 0;
  SCRIPT_getArgs(L, "SSIssi", &cls, &spawn, &index, &bank, &sound, &frame);
  const int32_t type = soundClassArg(L, "addSpawnSound", cls);
  // The spawn name is only hashed, not looked up, so a name that no spawn animation has draws no
  // report here. The mark 1 tells the row apart from a clip row.
  if (type >= 0 && soundRowFits(L, "addSpawnSound", type, index, bank))
    addSoundRowHere(L, type, index, 0, ENEMY_spawnNameHash(spawn), 1, bank, sound, frame);
  return 0;
}

int luaInitAnimSounds(lua_State* L) {
  const char* cls = nullptr;
  int32_t index = 0, capacity = 0, value = 0;
  SCRIPT_getArgs(L, "SIII", &cls, &index, &capacity, &value);
  const int32_t type = soundClassArg(L, "initAnimSounds", cls);
  // Fixes how many rows the list can hold. soundRowFits compares against this capacity later: a
  // list made for 4 rows refuses the fifth.
  if (type >= 0) ENEMY_initSoundList(type, index, capacity, value);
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
  // Lua takes a C function's return value as its number of results, so the value of
  // SCRIPT_pushResults is passed straight back.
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
  // Packs the three integers as a scripted event would deliver them, so that script and event
  // share one implementation. The letter says which member of the value union is filled.
  SeArg args[3] = {};
  args[0].letter = args[1].letter = args[2].letter = 'I';
  args[0].v.i = type;
  args[1].v.i = weapon;
  args[2].v.i = magic;
  ENEMY_cmdRunKillingMove(args, 3);
  return 0;
}

// The order here is also the order in which ENEMY_libNames lists the names. Several corpse
// settings share the luaSetInt and luaGetInt templates, so the field named in the angle brackets
// decides what an entry touches.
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
// Adding or removing an entry stops the build until this number is changed too.
static_assert(kLibraryCount == 33, "EnemyLib has 33 functions");

// Storage behind ENEMY_libNames, kept static so that the returned pointer stays valid after the
// call.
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
  // Called even when no state came back, so that each SCRIPT_lock has its SCRIPT_unlock.
  SCRIPT_unlock();
}

void ENEMY_libClear() { g_registered = 0; }

const char* const* ENEMY_libNames(int32_t* count) {
  // Refilled on each call with the same table strings. The caller gets a shared array and must not
  // free it; `count` may be null.
  for (int32_t i = 0; i < kLibraryCount; ++i) g_names[i] = kLibrary[i].name;
  if (count) *count = kLibraryCount;
  return g_names;
}

// Event form of the flush, fixed to group 0, which takes the type's other groups with it when
// ENEMY_flushNow runs. With uses at 0 it happens now; with 2 enemies alive it is only marked and
// waits for them to go. A missing argument, an unknown type or a group that is not present does
// nothing.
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
  // Without an argument nothing is killed; args[0] is not read in that case.
  if (count >= 1) ENEMY_killAllOfType(typeArg(args[0].v.s));
}

void ENEMY_cmdBixHack(const SeArg*, int32_t) {
  for (const char* name : kDroppedMessages) MSG_makeImmediate(name);
  g_gameHooks.ui.FEEDBACK_run(kBixHackFeedback, nullptr, nullptr);
  MSG_send("camera", "script");
}
