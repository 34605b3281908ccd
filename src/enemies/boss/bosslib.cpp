/*
 * Turns script calls into writes on the tuning records and into loads and flushes of the families'
 * resource slots. A tuning call goes through readCall, which gathers the arguments and finds the
 * record by boss name, then rowIn, which checks the row, and last a key setter that writes one
 * field. The records hang in a table of borrowed pointers, so BOSS_setTuning has to fill a name
 * before scripts can tune it.
 */
#include "enemies/boss/bosslib.h"

#include <cstring>

#include "enemies/boss/animsounds.h"
#include "enemies/boss/registry.h"
#include "enemies/boss/tuningkeys.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"

namespace {

const char* const kBossNames[3] = {"Phobos", "Diemos1", "Diemos3"};
// Runs parallel to kBossNames. The pointers are stored as given, and clearing or replacing one
// frees nothing.
BossTuning* g_tunings[3] = {};

int32_t nameIndex(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < 3; ++i)
    if (std::strcmp(name, kBossNames[i]) == 0) return i;
  return -1;
}

// The arguments of a tuning function: boss name, row number (from 1), key,
// then the value.
struct TuningCall {
  BossTuning* tuning;
  int32_t row;
  const char* key;
  float value;
};

// An unknown or missing boss name is not reported here: it leaves call->tuning null, which rowIn
// then refuses.
void readCall(lua_State* L, TuningCall* call) {
  const char* name = nullptr;
  call->row = 0;
  call->key = nullptr;
  call->value = 0.0f;
  SCRIPT_getArgs(L, "SIS", &name, &call->row, &call->key);
  SCRIPT_readArg(&call->value, L, 'f', 4);
  call->tuning = BOSS_getTuning(name);
}

// Rows count from 1 and callers index with row - 1, so with three rows 1 to 3 pass as indexes 0 to
// 2, while 0 and 4 are refused.
bool rowIn(const TuningCall& call, const void* rows, int32_t count) {
  return call.tuning && call.key && rows && call.row >= 1 && call.row <= count;
}

// The family slot of a class name argument.
int32_t familyArg(lua_State* L) {
  const char* className = nullptr;
  SCRIPT_getArgs(L, "S", &className);
  return BOSS_classIndex(className);
}

}  // namespace

int BOSS_setTuning(const char* bossName, BossTuning* tuning) {
  const int32_t i = nameIndex(bossName);
  if (i < 0) return 0;
  g_tunings[i] = tuning;
  return 1;
}

BossTuning* BOSS_getTuning(const char* bossName) {
  const int32_t i = nameIndex(bossName);
  return i < 0 ? nullptr : g_tunings[i];
}

void BOSS_clearTunings() {
  for (BossTuning*& t : g_tunings) t = nullptr;
}

int BOSS_luaSetAttackDefinition(lua_State* L) {
  TuningCall call;
  readCall(L, &call);
  BossTuning* t = call.tuning;
  if (!rowIn(call, t ? t->attackDefs : nullptr, t ? t->attackDefCount : 0))
    SCRIPT_error(L, "invalid call to setAttackDefinition");
  // This write depends on SCRIPT_error not returning, since t can be null or the row out of range
  // when the check fails.
  BOSS_setAttackDefValue(&t->attackDefs[call.row - 1], call.key, call.value);
  return 0;
}

int BOSS_luaSetAttackSequence(lua_State* L) {
  TuningCall call;
  readCall(L, &call);
  BossTuning* t = call.tuning;
  if (!rowIn(call, t ? t->sequences : nullptr, t ? t->sequenceCount : 0))
    SCRIPT_error(L, "invalid call to setAttackSequence");
  BOSS_setSequenceValue(&t->sequences[call.row - 1], call.key, call.value);
  return 0;
}

// Writes the tuning's row only. A boss works on its own copy in vars, so it sees the change when
// BOSS_setLevel next copies that row.
int BOSS_luaSetLevelVar(lua_State* L) {
  TuningCall call;
  readCall(L, &call);
  BossTuning* t = call.tuning;
  // Calls that name no row are ignored without an error.
  if (rowIn(call, t ? t->levels : nullptr, t ? t->levelCount : 0))
    BOSS_setLevelVarValue(&t->levels[call.row - 1], call.key, call.value);
  return 0;
}

int BOSS_luaPreLoad(lua_State* L) {
  BOSS_loadResourceSlot(familyArg(L));
  return 0;
}

int BOSS_luaFlush(lua_State* L) {
  BOSS_unloadResourceSlot(familyArg(L));
  return 0;
}

int BOSS_luaFlushAll(lua_State*) {
  BOSS_unloadAllResourceSlots();
  return 0;
}

int BOSS_luaInitBossAnimSounds(lua_State* L) {
  const char* className = nullptr;
  int32_t capacity = 0;
  int32_t entityCapacity = 0;
  SCRIPT_getArgs(L, "SII", &className, &capacity, &entityCapacity);
  BOSS_initAnimSounds(BOSS_classIndex(className), capacity, entityCapacity);
  return 0;
}

int BOSS_luaAddBossAnimSound(lua_State* L) {
  const char* className = nullptr;
  const char* animName = nullptr;
  const char* bank = nullptr;
  const char* cue = nullptr;
  int32_t frame = 0;
  SCRIPT_getArgs(L, "SSssi", &className, &animName, &bank, &cue, &frame);
  BOSS_addAnimSound(BOSS_classIndex(className), animName, bank, cue, frame);
  return 0;
}

void BOSS_registerLib() {
  const ScriptLibEntry library[] = {
      {"setAttackDefinition", BOSS_luaSetAttackDefinition},
      {"setAttackSequence", BOSS_luaSetAttackSequence},
      {"setLevelVar", BOSS_luaSetLevelVar},
      {"preLoad", BOSS_luaPreLoad},
      {"flush", BOSS_luaFlush},
      {"flushAll", BOSS_luaFlushAll},
      {"initBossAnimSounds", BOSS_luaInitBossAnimSounds},
      {"addBossAnimSound", BOSS_luaAddBossAnimSound},
  };
  lua_State* L = SCRIPT_lock();
  // The count comes from the array, so a new function needs just its row above. Without a script
  // state nothing is registered, but the unlock below runs either way.
  if (L) SCRIPT_registerLibrary(L, "BossLib", library, static_cast<int>(sizeof library / sizeof library[0]));
  SCRIPT_unlock();
}
