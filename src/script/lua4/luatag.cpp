// Tags and tag methods over metatables, tagged userdata, and raw access to
// tables.
//
// Every tag has a tag table holding its methods; it is the metatable of the
// tag's tables and userdata (and of all values of the basic types nil,
// number, string and function), and its Lua 5.1 fields are rebuilt from the
// methods whenever one changes. Methods whose arguments match the Lua 5.1
// ones are installed as they are; the others go through native dispatchers
// that pass the Lua 4.0 arguments.
//
// Lua 4.0 calls a table's gettable and settable methods on every access, not
// only for absent keys. Once a tag has either of them, each of its tables is
// a proxy: it stays empty but for one private key that holds its backing
// table, so that every access reaches the metatable. Raw access through this
// interface reads and writes the backing table.
#include <cstring>

#include "script/lua4/luaint.h"

namespace lua4 {

const char* const tagEventNames[TM_N] = {"gettable", "settable", "index", "getglobal", "setglobal",
                                         "add",      "sub",      "mul",   "div",       "pow",
                                         "unm",      "lt",       "concat", "gc",       "function"};

// The events a basic tag accepts (tags made by lua_newtag accept all).
static const uint8_t validEvents[NUM_TAGS][TM_N] = {
    // gt st ix gg sg ad su mu di po un lt co gc fn
    {1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},  // userdata
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // nil
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},  // number
    {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},  // string
    {0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1},  // table
    {1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // function
};

// The Lua 5.1 metatable fields of the events that dispatch natively.
static const struct {
  int event;
  const char* field;
} dispatchedFields[] = {
    {TM_ADD, "__add"}, {TM_SUB, "__sub"}, {TM_MUL, "__mul"}, {TM_DIV, "__div"},
    {TM_POW, "__pow"}, {TM_UNM, "__unm"}, {TM_LT, "__lt"},   {TM_CONCAT, "__concat"},
};

// Its address is the key under which a proxy holds its backing table.
static const char backingKey = 0;

int tagOf(::lua_State* L, int index) {
  switch (::lua_type(L, index)) {
    case T51_TABLE: {
      if (!lua_getmetatable(L, index)) return LUA_TTABLE;
      ::lua_rawgeti(L, -1, TAGTABLE_TAG);
      int tag = static_cast<int>(lua_tointeger(L, -1));
      lua_settop(L, -3);
      return tag;
    }
    case T51_USERDATA: return static_cast<UserBox*>(::lua_touserdata(L, index))->tag;
    case T51_NUMBER: return LUA_TNUMBER;
    case T51_STRING: return LUA_TSTRING;
    case T51_FUNCTION: return LUA_TFUNCTION;
    case T51_BOOLEAN: return lua_toboolean(L, index) ? LUA_TNUMBER : LUA_TNIL;
    case T51_NONE:
    case T51_NIL: return LUA_TNIL;
    default: return LUA_TUSERDATA;
  }
}

void pushTagTable(::lua_State* L, State* st, int tag) { ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->tags[tag].table); }

void pushMethod(::lua_State* L, State* st, int tag, int event) {
  pushTagTable(L, st, tag);
  ::lua_rawgeti(L, -1, TAGTABLE_METHODS + event);
  lua_remove(L, -2);
}

int pushBacking(::lua_State* L, int index) {
  index = absIndex(L, index);
  if (!lua_getmetatable(L, index)) return 0;
  lua_settop(L, -2);
  ::lua_pushlightuserdata(L, const_cast<char*>(&backingKey));
  ::lua_rawget(L, index);
  if (::lua_type(L, -1) == T51_TABLE) return 1;
  lua_settop(L, -2);
  return 0;
}

static const char* typeName4(::lua_State* L, int index) { return lua_typename(F(L), lua_type(F(L), index)); }

// ---------------------------------------------------------------------------
// Dispatchers: Lua 5.1 metamethods that run Lua 4.0 tag methods.

// Reads of a proxy whose tag has no gettable method: the backing table, then
// the index method for an absent value.
static int readDispatch(::lua_State* L) {
  if (::lua_type(L, 1) != T51_TABLE) return luaL_error(L, "attempt to index a %s value", typeName4(L, 1));
  State* st = stateOf(L);
  if (isThroughOuter(L, st, 1)) {
    ::lua_pushvalue(L, 2);
    throughOuterGet(L, st);
  } else if (pushBacking(L, 1)) {
    ::lua_pushvalue(L, 2);
    ::lua_rawget(L, -2);
  } else {
    ::lua_pushvalue(L, 2);
    ::lua_rawget(L, 1);
  }
  if (::lua_type(L, -1) != T51_NIL) return 1;
  int tag = tagOf(L, 1);
  if (hasMethod(st, tag, TM_INDEX)) {
    pushMethod(L, st, tag, TM_INDEX);
    ::lua_pushvalue(L, 1);
    ::lua_pushvalue(L, 2);
    ::lua_call(L, 2, 1);
  }
  return 1;
}

// Writes to a proxy whose tag has no settable method go to the backing table.
static int writeDispatch(::lua_State* L) {
  if (::lua_type(L, 1) != T51_TABLE) return luaL_error(L, "attempt to index a %s value", typeName4(L, 1));
  lua_settop(L, 3);
  lua_rawset(F(L), 1);
  return 0;
}

// Arithmetic, order and concatenation: the method of the first operand's
// tag, else of the second's, called with the event's name as third argument
// (and nil as the second operand of unm).
static int binaryDispatch(::lua_State* L) {
  int event = static_cast<int>(lua_tointeger(L, lua_upvalueindex(1)));
  State* st = stateOf(L);
  lua_settop(L, 2);
  int tag = tagOf(L, 1);
  if (!hasMethod(st, tag, event)) {
    tag = tagOf(L, 2);
    if (!hasMethod(st, tag, event)) {
      if (event == TM_LT) return luaL_error(L, "attempt to compare two %s values", typeName4(L, 1));
      return luaL_error(L, "no `%s' tag method for a %s value", tagEventNames[event], typeName4(L, 1));
    }
  }
  pushMethod(L, st, tag, event);
  ::lua_pushvalue(L, 1);
  if (event == TM_UNM)
    ::lua_pushnil(L);
  else
    ::lua_pushvalue(L, 2);
  ::lua_pushvalue(L, lua_upvalueindex(2));
  ::lua_call(L, 3, 1);
  return 1;
}

// Collection of a userdata: it stops standing for its (pointer, tag) before
// its gc method runs, so that pushing the pair again makes a new userdata.
static int gcDispatch(::lua_State* L) {
  if (::lua_type(L, 1) != T51_USERDATA) return 0;
  State* st = stateOf(L);
  UserBox* box = static_cast<UserBox*>(::lua_touserdata(L, 1));
  if (box->interned && st->tags[box->tag].intern) {
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->tags[box->tag].intern);
    ::lua_pushlightuserdata(L, box->value);
    ::lua_rawget(L, -2);
    if (lua_rawequal(L, -1, 1)) {
      ::lua_pushlightuserdata(L, box->value);
      ::lua_pushnil(L);
      ::lua_rawset(L, -4);
    }
    lua_settop(L, 1);
    box->interned = 0;
  }
  // The method's work is charged to the call whose collection runs it, but
  // it always runs to its end: a budget spent in it stops the call after.
  if (hasMethod(st, box->tag, TM_GC)) {
    pushMethod(L, st, box->tag, TM_GC);
    ::lua_pushvalue(L, 1);
    ++st->finalizing;
    ::lua_call(L, 1, 0);
    --st->finalizing;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Tag records.

static void checkTag(::lua_State* L, State* st, int tag) {
  if (tag < 0 || tag >= st->ntags) luaL_verror(F(L), "%d is not a valid tag", tag);
}

static void rebuildFields(::lua_State* L, State* st, int tag);

static int newTagRecord(::lua_State* L, State* st) {
  if (st->ntags == st->tagCapacity) {
    int32_t capacity = st->tagCapacity ? st->tagCapacity * 2 : 16;
    st->tags = static_cast<TagRec*>(growArray(L, st->tags, sizeof(TagRec) * st->tagCapacity,
                                              sizeof(TagRec) * capacity, &st->tagArray));
    st->tagCapacity = capacity;
  }
  int tag = st->ntags;
  lua_createtable(L, TAGTABLE_METHODS + TM_N, 8);
  ::lua_pushinteger(L, tag);
  ::lua_rawseti(L, -2, TAGTABLE_TAG);
  TagRec* rec = &st->tags[tag];
  std::memset(rec, 0, sizeof *rec);
  rec->table = luaL_ref(L, LUA_REGISTRYINDEX);
  rec->members = LUA_NOREF;
  st->ntags++;
  rebuildFields(L, st, tag);
  return tag;
}

// Rebuilds the Lua 5.1 fields of a tag table from its methods.
static void rebuildFields(::lua_State* L, State* st, int tag) {
  room(L, 4);
  const TagRec& rec = st->tags[tag];
  bool user = tag >= NUM_TAGS;
  pushTagTable(L, st, tag);
  auto method = [&](int event) { ::lua_rawgeti(L, -1, TAGTABLE_METHODS + event); };
  auto dispatcher = [&](int event) { ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->dispatch[event]); };
  auto has = [&](int event) { return hasMethod(st, tag, event); };

  if (has(TM_GETTABLE))
    method(TM_GETTABLE);
  else if (rec.proxy)
    dispatcher(TM_GETTABLE);
  else if (user && has(TM_INDEX))
    method(TM_INDEX);
  else
    ::lua_pushnil(L);
  lua_setfield(L, -2, "__index");

  if (has(TM_SETTABLE))
    method(TM_SETTABLE);
  else if (rec.proxy)
    dispatcher(TM_SETTABLE);
  else
    ::lua_pushnil(L);
  lua_setfield(L, -2, "__newindex");

  // The order dispatcher stays on every tag, since Lua 5.1 compares two
  // values only when both carry the same one.
  for (const auto& d : dispatchedFields) {
    if (has(d.event) || d.event == TM_LT)
      dispatcher(d.event);
    else
      ::lua_pushnil(L);
    lua_setfield(L, -2, d.field);
  }
  if (has(TM_FUNCTION))
    method(TM_FUNCTION);
  else
    ::lua_pushnil(L);
  lua_setfield(L, -2, "__call");
  if (has(TM_GC))
    dispatcher(TM_GC);
  else
    ::lua_pushnil(L);
  lua_setfield(L, -2, "__gc");
  lua_settop(L, -2);
}

// ---------------------------------------------------------------------------
// Proxies.

void attachBacking(::lua_State* L, int index, int backing) {
  index = absIndex(L, index);
  backing = absIndex(L, backing);
  room(L, 4);
  ::lua_pushnil(L);
  while (::lua_next(L, index)) {
    ::lua_pushvalue(L, -2);
    lua_insert(L, -2);
    ::lua_rawset(L, backing);
  }
  ::lua_pushnil(L);
  while (::lua_next(L, index)) {
    lua_settop(L, -2);
    ::lua_pushvalue(L, -1);
    ::lua_pushnil(L);
    ::lua_rawset(L, index);
  }
  ::lua_pushlightuserdata(L, const_cast<char*>(&backingKey));
  ::lua_pushvalue(L, backing);
  ::lua_rawset(L, index);
}

// Moves the contents of the table at the index into a new backing table.
void makeProxy(::lua_State* L, int index) {
  index = absIndex(L, index);
  room(L, 1);
  lua_createtable(L, 0, 0);
  attachBacking(L, index, -1);
  lua_settop(L, -2);
}

void dropProxy(::lua_State* L, int index, bool clear) {
  index = absIndex(L, index);
  room(L, 5);
  if (!pushBacking(L, index)) return;
  int backing = lua_gettop(L);
  ::lua_pushlightuserdata(L, const_cast<char*>(&backingKey));
  ::lua_pushnil(L);
  ::lua_rawset(L, index);
  ::lua_pushnil(L);
  while (::lua_next(L, backing)) {
    ::lua_pushvalue(L, -2);
    lua_insert(L, -2);
    ::lua_rawset(L, index);
  }
  if (clear) {
    ::lua_pushnil(L);
    while (::lua_next(L, backing)) {
      lua_settop(L, -2);
      ::lua_pushvalue(L, -1);
      ::lua_pushnil(L);
      ::lua_rawset(L, backing);
    }
  }
  lua_settop(L, backing - 1);
}

// The plain tables of a tag are kept in a weak set, so that they can become
// proxies when the tag gets a gettable or settable method.
static void setMember(::lua_State* L, State* st, int tag, int index, bool member) {
  TagRec* rec = &st->tags[tag];
  if (rec->members == LUA_NOREF) {
    if (!member) return;
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    ::lua_pushstring(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    rec = &st->tags[tag];
    rec->members = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, rec->members);
  ::lua_pushvalue(L, index);
  if (member)
    lua_pushboolean(L, 1);
  else
    ::lua_pushnil(L);
  ::lua_rawset(L, -3);
  lua_settop(L, -2);
}

// The tag's tables become proxies (once; the tag keeps that form).
static void convertMembers(::lua_State* L, State* st, int tag) {
  TagRec* rec = &st->tags[tag];
  rec->proxy = 1;
  if (rec->members == LUA_NOREF) return;
  room(L, 4);
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, rec->members);
  int set = lua_gettop(L);
  ::lua_pushnil(L);
  while (::lua_next(L, set)) {
    lua_settop(L, -2);
    makeProxy(L, lua_gettop(L));
  }
  lua_settop(L, set - 1);
  luaL_unref(L, LUA_REGISTRYINDEX, st->tags[tag].members);
  st->tags[tag].members = LUA_NOREF;
}

void makeTagProxy(::lua_State* L, State* st, int tag) {
  if (st->tags[tag].proxy) return;
  convertMembers(L, st, tag);
  rebuildFields(L, st, tag);
}

static bool isOuter(::lua_State* L, State* st, int index) {
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->outer);
  bool same = lua_rawequal(L, -1, index);
  lua_settop(L, -2);
  return same;
}

static void setTableTag(::lua_State* L, State* st, int index, int tag) {
  int old = tagOf(L, index);
  if (old == tag) return;
  bool outer = isOuter(L, st, index);
  bool through = isThroughTable(L, st, index);
  if (outer || through) globals_release(st);
  bool wasProxy = old >= NUM_TAGS && st->tags[old].proxy;
  if (old >= NUM_TAGS && !wasProxy) setMember(L, st, old, index, false);
  pushTagTable(L, st, tag);
  lua_setmetatable(L, index);
  if (st->tags[tag].proxy) {
    if (!wasProxy) makeProxy(L, index);
  } else {
    if (wasProxy) dropProxy(L, index, false);
    setMember(L, st, tag, index, true);
  }
  if (outer || through) globals_refresh(st);
}

// ---------------------------------------------------------------------------
// Tagged userdata: one userdata per (pointer, tag), kept in a weak table per
// tag.

static void pushIntern(::lua_State* L, State* st, int tag) {
  if (!st->tags[tag].intern) {
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    ::lua_pushstring(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    st->tags[tag].intern = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->tags[tag].intern);
}

// A tag's weak table keeps the size it grew to while the garbage it finds
// piled up, after a collection cleared it: each is replaced by a copy that
// holds what is still live, and the next collection frees the old.
void tags_compactInterns(::lua_State* L, State* st) {
  for (int tag = 0; tag < st->ntags; ++tag) {
    if (!st->tags[tag].intern) continue;
    ::lua_rawgeti(L, LUA_REGISTRYINDEX, st->tags[tag].intern);
    lua_createtable(L, 0, 0);
    lua_getmetatable(L, -2);
    lua_setmetatable(L, -2);
    ::lua_pushnil(L);
    while (::lua_next(L, -3)) {
      ::lua_pushvalue(L, -2);
      lua_insert(L, -2);
      ::lua_rawset(L, -4);
    }
    ::lua_rawseti(L, LUA_REGISTRYINDEX, st->tags[tag].intern);
    lua_settop(L, -2);
  }
}

static void setUserTag(::lua_State* L, State* st, int index, int tag) {
  UserBox* box = static_cast<UserBox*>(::lua_touserdata(L, index));
  if (box->tag == tag) return;
  if (box->interned) {
    pushIntern(L, st, box->tag);
    ::lua_pushlightuserdata(L, box->value);
    ::lua_rawget(L, -2);
    if (lua_rawequal(L, -1, index)) {
      ::lua_pushlightuserdata(L, box->value);
      ::lua_pushnil(L);
      ::lua_rawset(L, -4);
    }
    lua_settop(L, -3);
  }
  box->tag = tag;
  pushTagTable(L, st, tag);
  lua_setmetatable(L, index);
  if (box->interned) {
    // It stands for the new pair unless another userdata already does.
    pushIntern(L, st, tag);
    ::lua_pushlightuserdata(L, box->value);
    ::lua_rawget(L, -2);
    bool taken = ::lua_type(L, -1) != T51_NIL;
    lua_settop(L, -2);
    if (taken) {
      box->interned = 0;
    } else {
      ::lua_pushlightuserdata(L, box->value);
      ::lua_pushvalue(L, index);
      ::lua_rawset(L, -3);
    }
    lua_settop(L, -2);
  }
}

void lua_pushusertag(lua_State* L4, void* u, int tag) {
  ::lua_State* L = S(L4);
  State* st = stateOf(L);
  if (!(tag == LUA_TUSERDATA || (tag >= NUM_TAGS && tag < st->ntags)))
    luaL_verror(L4, "invalid tag for a userdata (%d)", tag);
  room(L, 5);
  pushIntern(L, st, tag);
  ::lua_pushlightuserdata(L, u);
  ::lua_rawget(L, -2);
  if (::lua_type(L, -1) == T51_USERDATA) {
    lua_remove(L, -2);
    return;
  }
  lua_settop(L, -2);
  chargeUnits(L, LUA_USERDATA_WEIGHT);
  UserBox* box = static_cast<UserBox*>(::lua_newuserdata(L, sizeof(UserBox)));
  box->value = u;
  box->tag = tag;
  box->interned = 1;
  pushTagTable(L, st, tag);
  lua_setmetatable(L, -2);
  ::lua_pushlightuserdata(L, u);
  ::lua_pushvalue(L, -2);
  ::lua_rawset(L, -4);
  lua_remove(L, -2);
}

// ---------------------------------------------------------------------------
// The interface.

void tags_open(State* st) {
  ::lua_State* L = st->L;
  for (const auto& d : dispatchedFields) {
    ::lua_pushinteger(L, d.event);
    ::lua_pushstring(L, tagEventNames[d.event]);
    lua_pushcclosure(L, binaryDispatch, 2);
    st->dispatch[d.event] = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  pushFunction51(L, readDispatch);
  st->dispatch[TM_GETTABLE] = luaL_ref(L, LUA_REGISTRYINDEX);
  pushFunction51(L, writeDispatch);
  st->dispatch[TM_SETTABLE] = luaL_ref(L, LUA_REGISTRYINDEX);
  pushFunction51(L, gcDispatch);
  st->dispatch[TM_GC] = luaL_ref(L, LUA_REGISTRYINDEX);
  for (int tag = 0; tag < NUM_TAGS; tag++) newTagRecord(L, st);
  // The basic types other than tables and userdata take their tag tables as
  // the metatables of all their values (the string library's own goes).
  static const int typed[] = {LUA_TNIL, LUA_TNUMBER, LUA_TSTRING, LUA_TFUNCTION};
  for (int tag : typed) {
    switch (tag) {
      case LUA_TNIL: ::lua_pushnil(L); break;
      case LUA_TNUMBER: ::lua_pushnumber(L, 0); break;
      case LUA_TSTRING: ::lua_pushstring(L, ""); break;
      default: pushFunction51(L, readDispatch); break;
    }
    pushTagTable(L, st, tag);
    lua_setmetatable(L, -2);
    lua_settop(L, -2);
  }
}

int lua_tag(lua_State* L, int index) {
  room(S(L), 2);
  return tagOf(S(L), index);
}

int lua_newtag(lua_State* L) {
  room(S(L), 3);
  return newTagRecord(S(L), stateOf(S(L)));
}

void lua_settag(lua_State* L4, int tag) {
  ::lua_State* L = S(L4);
  State* st = stateOf(L);
  if (tag < NUM_TAGS || tag >= st->ntags) luaL_verror(L4, "tag %d was not created by `newtag'", tag);
  room(L, 6);
  int index = lua_gettop(L);
  switch (::lua_type(L, index)) {
    case T51_TABLE: setTableTag(L, st, index, tag); break;
    case T51_USERDATA: setUserTag(L, st, index, tag); break;
    default: luaL_verror(L4, "cannot change the tag of a %.20s", typeName4(L, index));
  }
}

static int checkEvent(::lua_State* L, const char* event) {
  for (int e = 0; e < TM_N; e++) {
    if (std::strcmp(tagEventNames[e], event) == 0) return e;
  }
  if (!std::strcmp(event, "le") || !std::strcmp(event, "gt") || !std::strcmp(event, "ge"))
    luaL_verror(F(L), "event `%.50s' is deprecated", event);
  luaL_verror(F(L), "`%.50s' is not a valid event name", event);
}

static bool validEvent(int tag, int event) { return tag >= NUM_TAGS || validEvents[tag][event]; }

// Stores a method (the value on top, popped) and brings the tag's metatable,
// its tables and the global table in line.
static void storeMethod(::lua_State* L, State* st, int tag, int event) {
  bool has = ::lua_type(L, -1) == T51_FUNCTION;
  pushTagTable(L, st, tag);
  lua_insert(L, -2);
  if (!has) {
    lua_settop(L, -2);
    ::lua_pushnil(L);
  }
  ::lua_rawseti(L, -2, TAGTABLE_METHODS + event);
  lua_settop(L, -2);
  bool had = hasMethod(st, tag, event);
  if (has == had && event != TM_GETTABLE && event != TM_SETTABLE && event != TM_INDEX &&
      event != TM_FUNCTION && event != TM_GETGLOBAL && event != TM_SETGLOBAL) {
    return;  // the dispatchers look the method up when they run
  }
  if (has)
    st->tags[tag].methods |= 1u << event;
  else
    st->tags[tag].methods &= ~(1u << event);
  if (has && tag >= NUM_TAGS && !st->tags[tag].proxy && (event == TM_GETTABLE || event == TM_SETTABLE))
    convertMembers(L, st, tag);
  rebuildFields(L, st, tag);
  if (event == TM_GETGLOBAL || event == TM_SETGLOBAL) {
    if (has != had) {
      int32_t* count = event == TM_GETGLOBAL ? &st->globalGetters : &st->globalSetters;
      *count += has ? 1 : -1;
    }
    globals_refresh(st);  // which function a method is matters too
  }
}

void lua_settagmethod(lua_State* L4, int tag, const char* event) {
  ::lua_State* L = S(L4);
  State* st = stateOf(L);
  int e = checkEvent(L, event);
  checkTag(L, st, tag);
  if (!validEvent(tag, e)) {
    luaL_verror(L4, "cannot change `%.20s' tag method for type `%.20s'%.20s", tagEventNames[e],
                lua_typename(L4, tag), (tag == LUA_TTABLE || tag == LUA_TUSERDATA) ? " with default tag" : "");
  }
  int t = lua_type(L4, -1);
  if (t != LUA_TNIL && t != LUA_TFUNCTION) luaL_verror(L4, "tag method must be a function (or nil)");
  room(L, 6);
  storeMethod(L, st, tag, e);
}

void lua_gettagmethod(lua_State* L4, int tag, const char* event) {
  ::lua_State* L = S(L4);
  State* st = stateOf(L);
  int e = checkEvent(L, event);
  checkTag(L, st, tag);
  room(L, 2);
  if (validEvent(tag, e) && hasMethod(st, tag, e))
    pushMethod(L, st, tag, e);
  else
    ::lua_pushnil(L);
}

int lua_copytagmethods(lua_State* L4, int tagto, int tagfrom) {
  ::lua_State* L = S(L4);
  State* st = stateOf(L);
  checkTag(L, st, tagto);
  checkTag(L, st, tagfrom);
  room(L, 6);
  for (int e = 0; e < TM_N; e++) {
    if (!validEvent(tagto, e)) continue;
    pushMethod(L, st, tagfrom, e);
    storeMethod(L, st, tagto, e);
  }
  return tagto;
}

// ---------------------------------------------------------------------------
// Raw access: a proxy's backing table stands in for it.

void lua_rawget(lua_State* L4, int index) {
  ::lua_State* L = S(L4);
  index = absIndex(L, index);
  room(L, 2);
  State* st = stateOf(L);
  if (isThroughOuter(L, st, index)) {
    throughOuterGet(L, st);
  } else if (pushBacking(L, index)) {
    lua_insert(L, -2);
    ::lua_rawget(L, -2);
    lua_remove(L, -2);
  } else {
    ::lua_rawget(L, index);
  }
}

void lua_rawset(lua_State* L4, int index) {
  ::lua_State* L = S(L4);
  index = absIndex(L, index);
  room(L, 2);
  State* st = stateOf(L);
  if (isThroughOuter(L, st, index)) {
    throughOuterSet(L, st);
  } else if (pushBacking(L, index)) {
    // The through table gaining the through name ends the through form.
    bool ends = isThroughTable(L, st, index) && isThroughName(L, st, -3);
    lua_insert(L, -3);
    ::lua_rawset(L, -3);
    lua_settop(L, -2);
    if (ends) globals_refresh(st);
  } else {
    ::lua_rawset(L, index);
  }
}

void lua_rawgeti(lua_State* L4, int index, int n) {
  ::lua_State* L = S(L4);
  index = absIndex(L, index);
  room(L, 2);
  if (pushBacking(L, index)) {
    ::lua_rawgeti(L, -1, n);
    lua_remove(L, -2);
  } else {
    ::lua_rawgeti(L, index, n);
  }
}

void lua_rawseti(lua_State* L4, int index, int n) {
  ::lua_State* L = S(L4);
  index = absIndex(L, index);
  room(L, 2);
  if (pushBacking(L, index)) {
    lua_insert(L, -2);
    ::lua_rawseti(L, -2, n);
    lua_settop(L, -2);
  } else {
    ::lua_rawseti(L, index, n);
  }
}

int lua_next(lua_State* L4, int index) {
  ::lua_State* L = S(L4);
  index = absIndex(L, index);
  room(L, 2);
  State* st = stateOf(L);
  if (isThroughOuter(L, st, index)) return throughOuterNext(L, st);
  if (!pushBacking(L, index)) return ::lua_next(L, index);
  lua_insert(L, -2);
  if (::lua_next(L, -2)) {
    lua_remove(L, -3);
    return 1;
  }
  lua_settop(L, -2);
  return 0;
}

// The field n when it is a number, else the largest positive numeric key.
int lua_getn(lua_State* L4, int index) {
  ::lua_State* L = S(L4);
  index = absIndex(L, index);
  room(L, 4);
  int top = lua_gettop(L);
  if (!pushBacking(L, index)) ::lua_pushvalue(L, index);
  ::lua_pushstring(L, "n");
  ::lua_rawget(L, -2);
  if (::lua_type(L, -1) == T51_NUMBER) {
    int n = toInt(::lua_tonumber(L, -1));
    lua_settop(L, top);
    return n;
  }
  lua_settop(L, -2);
  // Without "n" every pair is looked at, and charged.
  int64_t pairs = 0;
  double max = 0;
  ::lua_pushnil(L);
  while (::lua_next(L, -2)) {
    ++pairs;
    if (::lua_type(L, -2) == T51_NUMBER && lua_toboolean(L, -1)) {
      double key = ::lua_tonumber(L, -2);
      if (key > max) max = key;
    }
    lua_settop(L, -2);
  }
  lua_settop(L, top);
  chargeUnits(L, pairs);
  return toInt(max);
}

}  // namespace lua4
