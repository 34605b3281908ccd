// Loading Lua 4.0 text into a Lua 5.1 state: the one entry point through
// which every chunk of text reaches lua_load (lua_dofile, dostring,
// SCRIPT_runString, SCRIPT_evaluate), and the default runtime helpers that
// translated chunks call (see lua4_translate.h for their contracts).
//
// This header speaks the Lua 5.1 C API; it is for the script facade's own
// implementation files, which include the Lua 5.1 headers themselves.
#pragma once
#include <cstddef>

struct lua_State;

// Translates `length` bytes of Lua 4.0 source and loads the result as a
// function on top of the stack, as luaL_loadbuffer does. Returns 0, or a
// Lua 5.1 status with the message on top of the stack: LUA_ERRSYNTAX with
// "chunkid:line: message" for a syntax error (the translator's or, for
// limits only Lua 5.1 checks, Lua 5.1's own), LUA_ERRMEM for a failed
// allocation. Never loads byte code: the text handed to Lua 5.1 is always
// source. Raises nothing except Lua's own memory error while pushing the
// message, and holds no allocation of its own when it does.
int LUA4_loadBuffer(lua_State* L, const char* text, size_t length, const char* chunkname);

// Sets the default helpers as globals of L (through the globals table's
// metamethods, so a global proxy sees them): LUA4_HELPER_FORIN walks the
// table itself with lua_next, LUA4_HELPER_CONCAT joins with "%.8g" numbers.
// A runtime whose tables keep their contents elsewhere sets its own
// LUA4_HELPER_FORIN afterwards, returning LUA4_forInNext over that storage.
void LUA4_openHelpers(lua_State* L);

// The default helpers, as Lua 5.1 C functions.
int LUA4_forIn(lua_State* L);
int LUA4_concat(lua_State* L);
// The iterator LUA4_forIn returns: next(t, k) over the raw contents of t,
// whatever its metatable.
int LUA4_forInNext(lua_State* L);
