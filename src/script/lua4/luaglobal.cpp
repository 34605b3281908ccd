// Globals. The state's global table is one permanent, empty table; its
// metatable reads and writes the table that holds the globals (the outer
// table, which lua_setglobals replaces). Lua 4.0 applies the getglobal and
// setglobal methods chosen by the tag of the global's current value, nil
// included; while no tag has such a method and the outer table is a plain
// table, the metatable points straight at it, so that globals cost little
// more than in a plain state.
#include "script/lua4/luaint.h"

namespace lua4 {

// Pushes the outer table's raw value of the key at the index. The outer
// table is upvalue 1; upvalue 2 is true when it is a plain table, which
// takes the short way.
static void pushOuterValue(::lua_State* L, int key) {
  ::lua_pushvalue(L, key);
  if (lua_toboolean(L, lua_upvalueindex(2))) {
    ::lua_rawget(L, lua_upvalueindex(1));
  } else {
    ::lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, -2);
    lua_rawget(F(L), -2);
    lua_remove(L, -2);
  }
}

// (global table, name): the getglobal method of the value's tag, or the value.
static int getGlobal(::lua_State* L) {
  lua_settop(L, 2);
  pushOuterValue(L, 2);
  int tag = ::lua_type(L, 3) == T51_NIL ? LUA_TNIL : tagOf(L, 3);
  State* st = stateOf(L);
  if (hasMethod(st, tag, TM_GETGLOBAL)) {
    pushMethod(L, st, tag, TM_GETGLOBAL);
    ::lua_pushvalue(L, 2);
    ::lua_pushvalue(L, 3);
    ::lua_call(L, 2, 1);
  }
  return 1;
}

// (global table, name, value): the setglobal method of the current value's
// tag, or a raw write.
static int setGlobal(::lua_State* L) {
  lua_settop(L, 3);
  pushOuterValue(L, 2);
  int tag = ::lua_type(L, 4) == T51_NIL ? LUA_TNIL : tagOf(L, 4);
  State* st = stateOf(L);
  if (hasMethod(st, tag, TM_SETGLOBAL)) {
    pushMethod(L, st, tag, TM_SETGLOBAL);
    ::lua_pushvalue(L, 2);
    ::lua_pushvalue(L, 4);
    ::lua_pushvalue(L, 3);
    ::lua_call(L, 3, 0);
  } else if (lua_toboolean(L, lua_upvalueindex(2))) {
    ::lua_pushvalue(L, 2);
    ::lua_pushvalue(L, 3);
    ::lua_rawset(L, lua_upvalueindex(1));
  } else {
    ::lua_pushvalue(L, lua_upvalueindex(1));
    ::lua_pushvalue(L, 2);
    ::lua_pushvalue(L, 3);
    lua_rawset(F(L), -3);
  }
  return 0;
}

void globals_refresh(State* st) {
  ::lua_State* L = st->L;
  room(L, 4);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->proxyMeta);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->outer);
  bool plain = !lua_getmetatable(L, -1);
  if (!plain) lua_settop(L, -2);
  ::lua_pushvalue(L, -1);
  if (st->globalGetters || !plain) {
    lua_pushboolean(L, plain);
    lua_pushcclosure(L, getGlobal, 2);
  }
  lua_setfield(L, -3, "__index");
  ::lua_pushvalue(L, -1);
  if (st->globalSetters || !plain) {
    lua_pushboolean(L, plain);
    lua_pushcclosure(L, setGlobal, 2);
  }
  lua_setfield(L, -3, "__newindex");
  lua_settop(L, -3);
}

void globals_open(State* st) {
  ::lua_State* L = st->L;
  lua_createtable(L, 0, 0);
  st->outer = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_createtable(L, TAGTABLE_TAG, 2);
  ::lua_pushinteger(L, LUA_TTABLE);  // never seen by scripts; a plain table all the same
  ::lua_rawseti(L, -2, TAGTABLE_TAG);
  ::lua_pushvalue(L, -1);
  st->proxyMeta = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_createtable(L, 0, 0);
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  lua_replace(L, LUA_GLOBALSINDEX);
  globals_refresh(st);
}

void lua_getglobals(lua_State* L) {
  ::lua_State* L51 = S(L);
  room(L51, 1);
  ::lua_rawgeti(L51, LUA_REGISTRYINDEX, stateOf(L51)->outer);
}

void lua_setglobals(lua_State* L) {
  ::lua_State* L51 = S(L);
  State* st = stateOf(L51);
  if (::lua_type(L51, -1) != T51_TABLE) luaL_error(L51, "table expected for the globals");
  ::lua_rawseti(L51, LUA_REGISTRYINDEX, st->outer);
  globals_refresh(st);
}

}  // namespace lua4
