// Loading Lua 4.0 text into a Lua 5.1 state: the one entry point through
// which every chunk of text reaches lua_load (lua_dofile, dostring,
// SCRIPT_runString, SCRIPT_evaluate all come here), and the runtime helpers
// that translated chunks call (see lua4_translate.h for their contracts).
//
// A chunk that uses the helpers is loaded as a native closure that holds the
// translated chunk and the helpers and calls the chunk with them, so the
// helpers live in no table a script can reach or replace (not even the
// globals, which Lua 4.0 lets scripts swap). Other chunks load as they are.
//
// This header speaks the Lua 5.1 C API; it is for the script facade's own
// implementation files and for tests on plain Lua 5.1 states.
#pragma once
#include <cstddef>

struct lua_State;

// Translates `length` bytes of Lua 4.0 source and loads the result as a
// function on top of the stack, as luaL_loadbuffer does. Returns 0, or a
// Lua 5.1 status with the message on top of the stack: LUA_ERRSYNTAX with
// "chunkid:line: message" for a syntax error (the translator's, or Lua
// 5.1's own for the limits only it checks), LUA_ERRMEM for a failed
// allocation; when the stack cannot take two more values, LUA_ERRMEM with
// nothing pushed. The translation and the load run protected; the only error
// that can escape is Lua's own memory error while the stack grows by those
// two slots, before anything is allocated. The text handed to Lua 5.1 is
// always source, never byte code.
int LUA4_loadBuffer(lua_State* L, const char* text, size_t length, const char* chunkname);

// Sets the for-in helper that later loads give their chunks: pops a
// function from the stack (see LUA4_HELPER_FORIN). Without a call the
// default, LUA4_forIn, is used. May raise a memory error: call it where
// errors are caught (at state set-up).
void LUA4_setForInHelper(lua_State* L);
// The same for the pow helper (see LUA4_HELPER_POW); the default is LUA4_pow.
void LUA4_setPowHelper(lua_State* L);
// The same for the concatenation helper (see LUA4_HELPER_CONCAT); the
// default is LUA4_concat.
void LUA4_setConcatHelper(lua_State* L);

// The default helpers, as Lua 5.1 C functions.
int LUA4_forIn(lua_State* L);
int LUA4_concat(lua_State* L);
int LUA4_pow(lua_State* L);
// The iterator that a for-in helper returns: next(t, k) over the raw
// contents of t, whatever its metatable.
int LUA4_forInNext(lua_State* L);
