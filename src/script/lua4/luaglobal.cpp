// Globals. The state's global table is one permanent table; its metatable
// reads and writes the table that holds the globals (the outer table, which
// lua_setglobals replaces). Lua 4.0 applies the getglobal and setglobal
// methods chosen by the tag of the global's current value, nil included.
// The global table takes one of three forms, chosen again whenever
// something it depends on changes:
// - direct: no tag has such a method and the outer table has no tag; the
//   global table is empty and its metatable points straight at the outer
//   table;
// - through: the methods on nil are those of lua_throughglobals, no other
//   tag has a getglobal method, no value of the outer table but the through
//   table has a setglobal method, and the through table has a tag of its
//   own. The outer table's contents (but the through table) move into the
//   global table itself, and the outer table becomes a proxy of it; the
//   through table becomes a proxy too, and the metatable points at its
//   backing table. So a global the outer table holds is found at once, one
//   of the through table after one step, and a write of an existing name
//   is a raw write: no native call. Only a new name (defineGlobal) and an
//   assignment to the through name take one;
// - dispatch: the global table is empty and native functions look the
//   methods up on every access.
#include <initializer_list>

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

// ---------------------------------------------------------------------------
// The through table.

// Pushes the outer table's raw value under the through name (upvalue 1).
static void pushThroughTable(::lua_State* L) {
  room(L, 3);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, stateOf(L)->outer);
  ::lua_pushvalue(L, lua_upvalueindex(1));
  lua_rawget(F(L), -2);
  lua_remove(L, -2);
}

// The getglobal method on nil: (name, value) -> the field of the through
// table, read raw; nil without a through table.
static int throughGet(::lua_State* L) {
  lua_settop(L, 2);
  pushThroughTable(L);
  if (::lua_type(L, -1) != T51_TABLE) {
    ::lua_pushnil(L);
    return 1;
  }
  ::lua_pushvalue(L, 1);
  lua_rawget(F(L), -2);
  return 1;
}

// The setglobal method on nil: (name, old value, new value) -> a raw write
// into the through table; without one the outer table takes the value.
static int throughSet(::lua_State* L) {
  lua_settop(L, 3);
  pushThroughTable(L);
  if (::lua_type(L, -1) != T51_TABLE) {
    lua_settop(L, 3);
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, stateOf(L)->outer);
  }
  ::lua_pushvalue(L, 1);
  ::lua_pushvalue(L, 3);
  lua_rawset(F(L), -3);
  return 0;
}

// Writes of names that neither the outer table (whose contents are the
// global table's own in the through form) nor the through table holds:
// (backing table of the through table, name, value). Upvalue 1 is the
// through name, upvalue 2 the through table.
static int defineGlobal(::lua_State* L) {
  lua_settop(L, 3);
  if (!lua_rawequal(L, 2, lua_upvalueindex(1))) {
    ::lua_rawset(L, 1);
    return 0;
  }
  // An assignment to the through name itself: the setglobal method of the
  // through table's tag, or a raw write into the outer table.
  State* st = stateOf(L);
  ::lua_pushvalue(L, lua_upvalueindex(2));
  int tag = tagOf(L, 4);
  if (hasMethod(st, tag, TM_SETGLOBAL)) {
    pushMethod(L, st, tag, TM_SETGLOBAL);
    ::lua_pushvalue(L, 2);
    ::lua_pushvalue(L, 4);
    ::lua_pushvalue(L, 3);
    ::lua_call(L, 3, 0);
    return 0;
  }
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->outer);
  ::lua_pushvalue(L, 2);
  ::lua_pushvalue(L, 3);
  lua_rawset(F(L), -3);
  return 0;
}

// Whether the value at the index is the one a registry reference holds
// (false for no reference).
static bool isReferenced(::lua_State* L, int32_t ref, int index) {
  if (!ref) return false;
  index = absIndex(L, index);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  bool same = lua_rawequal(L, -1, index);
  lua_settop(L, -2);
  return same;
}

bool isThroughOuter(::lua_State* L, State* st, int index) { return isReferenced(L, st->throughOuter, index); }
bool isThroughTable(::lua_State* L, State* st, int index) { return isReferenced(L, st->throughValue, index); }
bool isThroughName(::lua_State* L, State* st, int index) { return isReferenced(L, st->throughName, index); }

// The outer table in the through form keeps its contents in the global
// table, but for the through table, which is kept aside (a write of the
// through name must reach its setglobal method).
void throughOuterGet(::lua_State* L, State* st) {
  if (isThroughName(L, st, -1)) {
    lua_settop(L, -2);
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughValue);
  } else {
    ::lua_rawget(L, LUA_GLOBALSINDEX);
  }
}

void throughOuterSet(::lua_State* L, State* st) {
  room(L, 1);
  globals_release(st);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->outer);
  lua_insert(L, -3);
  ::lua_rawset(L, -3);
  lua_settop(L, -2);
  globals_refresh(st);
}

int throughOuterNext(::lua_State* L, State* st) {
  room(L, 2);
  if (isThroughName(L, st, -1)) {
    lua_settop(L, -2);
    return 0;
  }
  if (::lua_next(L, LUA_GLOBALSINDEX)) return 1;
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughName);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughValue);
  return 1;
}

// Gives the outer table in the through form its contents back.
void globals_release(State* st) {
  if (!st->throughOuter) return;
  ::lua_State* L = st->L;
  room(L, 4);
  int top = lua_gettop(L);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughOuter);
  dropProxy(L, top + 1, true);
  ::lua_pushnil(L);
  lua_setmetatable(L, top + 1);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughName);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughValue);
  ::lua_rawset(L, top + 1);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughBacking);
  ::lua_pushnil(L);
  lua_setmetatable(L, -2);
  lua_settop(L, top);
  for (int32_t* ref : {&st->throughOuter, &st->throughValue, &st->throughBacking}) {
    luaL_unref(L, LUA_REGISTRYINDEX, *ref);
    *ref = 0;
  }
}

static bool isMethod(::lua_State* L, State* st, int event, int32_t ref) {
  if (!ref || !hasMethod(st, LUA_TNIL, event)) return false;
  pushMethod(L, st, LUA_TNIL, event);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  bool same = lua_rawequal(L, -1, -2);
  lua_settop(L, -3);
  return same;
}

// With the plain outer table at the index: when the through form applies,
// pushes the through table and its backing table and answers true. The
// through table must have a tag of its own (its tables then keep their
// contents in backing tables, which scripts never see) and its backing table
// must not hold the through name; no other value of the outer table may
// have a setglobal method.
static bool pushThroughTables(::lua_State* L, State* st, int outer) {
  if (!isMethod(L, st, TM_GETGLOBAL, st->throughGet) || !isMethod(L, st, TM_SETGLOBAL, st->throughSet) ||
      st->globalGetters != 1)
    return false;
  int top = lua_gettop(L);
  ::lua_pushnil(L);
  while (::lua_next(L, outer)) {
    if (!isThroughName(L, st, -2) && hasMethod(st, tagOf(L, -1), TM_SETGLOBAL)) {
      lua_settop(L, top);
      return false;
    }
    lua_settop(L, -2);
  }
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughName);
  ::lua_rawget(L, outer);
  int tag = ::lua_type(L, -1) == T51_TABLE ? tagOf(L, -1) : LUA_TNIL;
  if (tag < NUM_TAGS || lua_rawequal(L, -1, outer)) {
    lua_settop(L, top);
    return false;
  }
  makeTagProxy(L, st, tag);
  pushBacking(L, top + 1);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughName);
  ::lua_rawget(L, top + 2);
  bool free = ::lua_type(L, -1) == T51_NIL && !lua_getmetatable(L, top + 2);
  lua_settop(L, top + 2);
  if (!free) lua_settop(L, top);
  return free;
}

void globals_refresh(State* st) {
  ::lua_State* L = st->L;
  room(L, 10);
  globals_release(st);
  int top = lua_gettop(L);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->proxyMeta);
  int meta = top + 1;
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->outer);
  int outer = top + 2;
  bool plain = !lua_getmetatable(L, outer);
  if (!plain) lua_settop(L, outer);
  if (plain && pushThroughTables(L, st, outer)) {
    int through = outer + 1;
    int backing = outer + 2;
    // The outer table's contents move into the global table itself, but
    // for the through table, which the backing table's metatable supplies.
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughName);
    ::lua_pushnil(L);
    ::lua_rawset(L, outer);
    attachBacking(L, outer, LUA_GLOBALSINDEX);
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->outerMeta);
    lua_setmetatable(L, outer);
    lua_createtable(L, 0, 2);
    lua_createtable(L, 0, 1);
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughName);
    ::lua_pushvalue(L, through);
    ::lua_rawset(L, -3);
    lua_setfield(L, -2, "__index");
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughName);
    ::lua_pushvalue(L, through);
    lua_pushcclosure(L, defineGlobal, 2);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, backing);
    ::lua_pushvalue(L, backing);
    lua_setfield(L, meta, "__index");
    ::lua_pushvalue(L, backing);
    lua_setfield(L, meta, "__newindex");
    st->throughBacking = luaL_ref(L, LUA_REGISTRYINDEX);
    st->throughValue = luaL_ref(L, LUA_REGISTRYINDEX);
    st->throughOuter = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);
    return;
  }
  ::lua_pushvalue(L, outer);
  if (st->globalGetters || !plain) {
    lua_pushboolean(L, plain);
    lua_pushcclosure(L, getGlobal, 2);
  }
  lua_setfield(L, meta, "__index");
  ::lua_pushvalue(L, outer);
  if (st->globalSetters || !plain) {
    lua_pushboolean(L, plain);
    lua_pushcclosure(L, setGlobal, 2);
  }
  lua_setfield(L, meta, "__newindex");
  lua_settop(L, top);
}

void globals_open(State* st) {
  ::lua_State* L = st->L;
  lua_createtable(L, 0, 0);
  st->outer = luaL_ref(L, LUA_REGISTRYINDEX);
  // The metatable of an outer table in the through form: an untagged table
  // whose contents are in its backing table.
  lua_createtable(L, TAGTABLE_TAG, 2);
  ::lua_pushinteger(L, LUA_TTABLE);
  ::lua_rawseti(L, -2, TAGTABLE_TAG);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->dispatch[TM_GETTABLE]);
  lua_setfield(L, -2, "__index");
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->dispatch[TM_SETTABLE]);
  lua_setfield(L, -2, "__newindex");
  st->outerMeta = luaL_ref(L, LUA_REGISTRYINDEX);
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

void lua_throughglobals(lua_State* L4, const char* name) {
  ::lua_State* L = S(L4);
  State* st = stateOf(L);
  room(L, 3);
  ::lua_pushstring(L, name);
  if (st->throughName)
    ::lua_rawseti(L, LUA_REGISTRYINDEX, st->throughName);
  else
    st->throughName = luaL_ref(L, LUA_REGISTRYINDEX);
  static const struct {
    int32_t State::*ref;
    ::lua_CFunction method;
  } methods[] = {{&State::throughGet, throughGet}, {&State::throughSet, throughSet}};
  for (const auto& m : methods) {
    ::lua_pushstring(L, name);
    lua_pushcclosure(L, m.method, 1);
    if (st->*m.ref)
      ::lua_rawseti(L, LUA_REGISTRYINDEX, st->*m.ref);
    else
      st->*m.ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughGet);
  lua_settagmethod(L4, LUA_TNIL, "getglobal");
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->throughSet);
  lua_settagmethod(L4, LUA_TNIL, "setglobal");
}

}  // namespace lua4
