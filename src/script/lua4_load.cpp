// Loading translated Lua 4.0 text and the default helpers of translated
// chunks.
#include "script/lua4_load.h"

#include <lua.hpp>

#include <cstdio>
#include <cstring>

#include "script/lua4_translate.h"

namespace {

// Messages are pushed from a copy on the stack so that the heap text is
// released before anything can raise. Lua 5.1 itself cuts chunk ids to 60
// bytes; the token quoted at the end is cut here.
const size_t kMessageBytes = 1024;

bool is_text(lua_State* L, int i) {
  int t = lua_type(L, i);
  return t == LUA_TSTRING || t == LUA_TNUMBER;
}

// Replaces the number at index i with its text as Lua 4.0 wrote it.
void number_to_text(lua_State* L, int i) {
  if (lua_type(L, i) != LUA_TNUMBER) return;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.8g", static_cast<double>(lua_tonumber(L, i)));
  lua_pushstring(L, buf);
  lua_replace(L, i);
}

bool has_concat_method(lua_State* L, int i) {
  if (!luaL_getmetafield(L, i, "__concat")) return false;
  lua_pop(L, 1);
  return true;
}

}  // namespace

int LUA4_loadBuffer(lua_State* L, const char* text, size_t length, const char* chunkname) {
  Lua4Text out{};
  int result = LUA4_translate(text, length, chunkname, &out);
  if (result == LUA4_TRANSLATE_OK) {
    int status = luaL_loadbuffer(L, out.text, out.length, chunkname);
    LUA4_freeText(&out);
    return status;
  }
  if (result == LUA4_TRANSLATE_ERRSYNTAX) {
    char message[kMessageBytes];
    size_t len = out.length < sizeof message ? out.length : sizeof message - 1;
    std::memcpy(message, out.text, len);
    LUA4_freeText(&out);
    lua_pushlstring(L, message, len);
    return LUA_ERRSYNTAX;
  }
  LUA4_freeText(&out);
  lua_pushliteral(L, "not enough memory");
  return LUA_ERRMEM;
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

void LUA4_openHelpers(lua_State* L) {
  lua_pushcfunction(L, LUA4_forIn);
  lua_setfield(L, LUA_GLOBALSINDEX, LUA4_HELPER_FORIN);
  lua_pushcfunction(L, LUA4_concat);
  lua_setfield(L, LUA_GLOBALSINDEX, LUA4_HELPER_CONCAT);
}
