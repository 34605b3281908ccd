// The engine's own base functions and the libraries System and Current.
//
// Opened by the script core's start-up before the globals are split, so they
// end up in `Global`. They replace the language's `print`, `dofile` and
// `_ERRORMESSAGE` and add `loadfile` and `screenPrint`:
//   print(...)          converts every argument with the global `tostring`
//                       (which must give a string) and writes nothing;
//   dofile(name)        runs a script file and answers its results, or one
//                       non-nil value when it gave none; a failure raises
//                       "dofile(): <error name> while processing <path>.";
//   loadfile(name)      answers the file's text, every CR before an LF removed;
//   _ERRORMESSAGE(text) the error hook: takes a string and shows nothing;
//   screenPrint(x, y, text) draws debug text at (x, y) rounded down.
// System answers the frame timing; Current's file, func and line answer "".
//
// A name given to dofile or loadfile without "/" or "\" is taken relative to
// the folder of the outermost file chunk on the call stack (functions named
// dofile or require aside). Resolved paths hold at most 259 characters.
#pragma once
#include "script/lua4/lua4.h"

enum { SCRIPT_PATH_SIZE = 260 };  // a resolved script path and its terminator

// Registers the functions and libraries above (lock held).
void script_openSystemLib(lua_State* L);

// The path rule of dofile and loadfile: writes the resolved path and answers
// 1, or answers 0 when it would be longer than 259 characters. Called from a
// running native function (lock held).
int script_resolvePath(lua_State* L, const char* name, char out[SCRIPT_PATH_SIZE]);
