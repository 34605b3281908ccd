// References: numbers that name values for native code. -1 names nil, 0 the
// registry table (never handed out), the others are made by lua_ref. A strong
// reference keeps its value alive; a weak one lets it be collected, after
// which lua_getref fails. Strong values live in one table, weak ones in a
// table with weak values; a slot array keeps each number's state and the
// chain of free numbers.
#include "script/lua4/luaint.h"
#include "shell/core/debug.h"

namespace lua4 {

void refs_open(State* st) {
  ::lua_State* L = st->L;
  lua_createtable(L, 0, 0);
  st->strongValues = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_createtable(L, 0, 0);
  lua_createtable(L, 0, 1);
  ::lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  st->weakValues = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_createtable(L, 0, 0);
  st->registry = luaL_ref(L, LUA_REGISTRYINDEX);
  st->nrefs = 1;  // slot 0 stands for the registry
  st->freeRef = 0;
}

int lua_ref(lua_State* L4, int lock) {
  ::lua_State* L = S(L4);
  if (lua_type(L4, -1) == LUA_TNIL) {
    lua_settop(L, -2);
    return LUA_REFNIL;
  }
  State* st = stateOf(L);
  room(L, 2);
  int ref = st->freeRef;
  if (ref) {
    st->freeRef = st->refs[ref].nextFree;
  } else {
    if (st->nrefs >= st->refCapacity) {
      int32_t capacity = st->refCapacity ? st->refCapacity * 2 : 64;
      st->refs = static_cast<RefSlot*>(growArray(L, st->refs, sizeof(RefSlot) * st->refCapacity,
                                                 sizeof(RefSlot) * capacity, &st->refArray));
      st->refCapacity = capacity;
    }
    ref = st->nrefs++;
  }
  st->refs[ref].state = lock ? REF_STRONG : REF_WEAK;
  st->refs[ref].nextFree = 0;
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, lock ? st->strongValues : st->weakValues);
  lua_insert(L, -2);
  ::lua_rawseti(L, -2, ref);
  lua_settop(L, -2);
  return ref;
}

int lua_refcount(lua_State* L4) {
  const State* st = stateOf(S(L4));
  int count = 0;
  for (int32_t ref = 1; ref < st->nrefs; ++ref) count += st->refs[ref].state != REF_FREE;
  return count;
}

int lua_getref(lua_State* L4, int ref) {
  ::lua_State* L = S(L4);
  State* st = stateOf(L);
  room(L, 2);
  if (ref == LUA_REFNIL) {
    ::lua_pushnil(L);
    return 1;
  }
  if (ref == LUA_REFREGISTRY) {
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->registry);
    return 1;
  }
  if (ref < 0 || ref >= st->nrefs || st->refs[ref].state == REF_FREE) return 0;
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->refs[ref].state == REF_STRONG ? st->strongValues : st->weakValues);
  ::lua_rawgeti(L, -1, ref);
  lua_remove(L, -2);
  if (::lua_type(L, -1) == T51_NIL) {  // a weak value that was collected
    lua_settop(L, -2);
    return 0;
  }
  return 1;
}

void lua_unref(lua_State* L4, int ref) {
  if (ref == LUA_REFREGISTRY) {
    DEBUG_abortFile = "lapi";
    DEBUG_abortLine = 447;
    DEBUG_abortPrintf("LUA UNREF of index 0!!!!!!!!! Tell Bix!!!!!!!\n");
  }
  ::lua_State* L = S(L4);
  State* st = stateOf(L);
  // Negative references, unknown ones and released ones change nothing.
  if (ref < 0 || ref >= st->nrefs || st->refs[ref].state == REF_FREE) return;
  room(L, 2);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->refs[ref].state == REF_STRONG ? st->strongValues : st->weakValues);
  ::lua_pushnil(L);
  ::lua_rawseti(L, -2, ref);
  lua_settop(L, -2);
  st->refs[ref].state = REF_FREE;
  st->refs[ref].nextFree = st->freeRef;
  st->freeRef = ref;
}

}  // namespace lua4
