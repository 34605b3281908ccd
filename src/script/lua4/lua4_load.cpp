// Loading translated Lua 4.0 text and the default helpers of translated
// chunks.
#include "script/lua4/lua4_load.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>

#include "script/lua4/lua4_translate.h"
#include "shell/file/file.h"

namespace lua4 {
// The script language's number to text conversion ("%.8g"), lua4.cpp.
void numberText(char* buffer, size_t size, double n);
}  // namespace lua4

namespace {

// Registry keys: the table of helpers ({for-in, concat, pow}) and the slot in
// which a protected load leaves its function or message.
const char kHelpersKey = 0;
const char kResultKey = 0;

bool is_text(lua_State* L, int i) {
  int t = lua_type(L, i);
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}

// Replaces the number at index i with its text as Lua 4.0 wrote it.
void number_to_text(lua_State* L, int i) {
  if (lua_type(L, i) != LUA_TNUMBER) return;
  char buf[32];
  lua4::numberText(buf, sizeof buf, static_cast<double>(lua_tonumber(L, i)));
  lua_pushstring(L, buf);
  lua_replace(L, i);
}

bool has_concat_method(lua_State* L, int i) {
  if (!luaL_getmetafield(L, i, "__concat")) return false;
  lua_pop(L, 1);
  return true;
}

// Pushes the table of helpers, making it with the defaults the first time.
void push_helpers(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(&kHelpersKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_type(L, -1) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_createtable(L, 3, 0);
  lua_pushcfunction(L, LUA4_forIn);
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, LUA4_concat);
  lua_rawseti(L, -2, 2);
  lua_pushcfunction(L, LUA4_pow);
  lua_rawseti(L, -2, 3);
  lua_pushlightuserdata(L, const_cast<char*>(&kHelpersKey));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// The loaded form of a chunk that uses the helpers: calls the translated
// chunk (upvalue 1) with the helpers (upvalues 2 to 4) and returns all its
// results. A Lua 4.0 chunk takes no arguments, so the call's are dropped.
int call_with_helpers(lua_State* L) {
  lua_settop(L, 0);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushvalue(L, lua_upvalueindex(3));
  lua_pushvalue(L, lua_upvalueindex(4));
  lua_call(L, 3, LUA_MULTRET);
  return lua_gettop(L);
}

struct LoadJob {
  const Lua4Text* text;
  int translated;  // LUA4_translate's result
  const char* chunkname;
  int status;
};

// Runs under lua_cpcall: loads the translation (or pushes its message) and
// leaves the function or the message in the registry's result slot.
int load_job(lua_State* L) {
  LoadJob* job = static_cast<LoadJob*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  if (job->translated == LUA4_TRANSLATE_OK) {
    job->status = luaL_loadbuffer(L, job->text->text, job->text->length, job->chunkname);
    if (job->status == 0 && job->text->helpers) {
      push_helpers(L);
      lua_rawgeti(L, -1, 1);
      lua_rawgeti(L, -2, 2);
      lua_rawgeti(L, -3, 3);
      lua_remove(L, -4);
      lua_pushcclosure(L, call_with_helpers, 4);
    }
  } else {
    job->status = LUA_ERRSYNTAX;
    lua_pushlstring(L, job->text->text, job->text->length);
  }
  lua_pushlightuserdata(L, const_cast<char*>(&kResultKey));
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return 0;
}

}  // namespace

int LUA4_loadBuffer(lua_State* L, const char* text, size_t length, const char* chunkname) {
  if (!lua_checkstack(L, 2)) return LUA_ERRMEM;
  // Every script text, from a file or not, starts after a byte-order mark.
  const size_t mark = FILE_textMark(text, length);
  text += mark;
  length -= mark;
  Lua4Text out{};
  LoadJob job{&out, LUA4_translate(text, length, chunkname, &out), chunkname, 0};
  if (job.translated == LUA4_TRANSLATE_ERRMEM) {
    LUA4_freeText(&out);
    lua_pushliteral(L, "not enough memory");  // a fixed string: Lua keeps it
    return LUA_ERRMEM;
  }
  int status = lua_cpcall(L, load_job, &job);
  LUA4_freeText(&out);
  if (status != 0) return status;  // the message is on the stack
  // Taking the result out of the slot and clearing it allocates nothing.
  lua_pushlightuserdata(L, const_cast<char*>(&kResultKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_pushlightuserdata(L, const_cast<char*>(&kResultKey));
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return job.status;
}

static void setHelper(lua_State* L, int slot) {
  push_helpers(L);
  lua_insert(L, -2);
  lua_rawseti(L, -2, slot);
  lua_pop(L, 1);
}

void LUA4_setForInHelper(lua_State* L) { setHelper(L, 1); }
void LUA4_setPowHelper(lua_State* L) { setHelper(L, 3); }
void LUA4_setConcatHelper(lua_State* L) { setHelper(L, 2); }

int LUA4_pow(lua_State* L) {
  lua_settop(L, 2);
  if (lua_isnumber(L, 1) && lua_isnumber(L, 2)) {
    lua_pushnumber(L, std::pow(lua_tonumber(L, 1), lua_tonumber(L, 2)));
    return 1;
  }
  if (!luaL_getmetafield(L, 1, "__pow") && !luaL_getmetafield(L, 2, "__pow"))
    return luaL_error(L, "attempt to perform arithmetic on a %s value",
                      luaL_typename(L, lua_isnumber(L, 1) ? 2 : 1));
  lua_insert(L, 1);
  lua_call(L, 2, 1);
  return 1;
}

int LUA4_forInNext(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 2);
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int LUA4_forIn(lua_State* L) {
  if (lua_type(L, 1) != LUA_TTABLE) return luaL_error(L, "'for' table must be a table");
  lua_pushcfunction(L, LUA4_forInNext);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

int LUA4_concat(lua_State* L) {
  int n = lua_gettop(L);
  if (n == 0) return luaL_error(L, "attempt to concatenate nothing");
  bool plain = true;
  for (int i = 1; i <= n; ++i) plain = plain && is_text(L, i);
  if (plain) {
    for (int i = 1; i <= n; ++i) number_to_text(L, i);
    lua_concat(L, n);
    return 1;
  }
  // From the right, as `..` groups: two texts join, anything else needs a
  // __concat metamethod, which gets the values as they are.
  for (int i = n - 1; i >= 1; --i) {
    if (is_text(L, i) && is_text(L, i + 1)) {
      number_to_text(L, i);
      number_to_text(L, i + 1);
    } else if (!has_concat_method(L, i) && !has_concat_method(L, i + 1)) {
      int bad = is_text(L, i) ? i + 1 : i;
      return luaL_error(L, "attempt to concatenate a %s value", luaL_typename(L, bad));
    }
    lua_concat(L, 2);
  }
  return 1;
}
