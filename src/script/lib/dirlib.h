// The script library Dir: folders through the file layer.
//   list([path])       {path = path, subdirs = {...}, files = {...}} with one
//                      {size = bytes, readonly/system/hidden/archive = 1}
//                      per entry, or nil when the search finds nothing
//   concatpath(a, b)   a and b joined with "/", leading "./" and "../" of b
//                      taken out ("../" also cuts a folder off a)
//   make(path), remove(path)  create or remove a folder; a failure raises
//                      the system's text for it
//   exists(path)       the path when a file or folder is there, else nil
#pragma once
#include <cstddef>

#include "script/lua4/lua4.h"

enum { SCRIPT_DIR_PATH_SIZE = 260 };  // concatpath's texts together stay below this

// Registers the library (lock held).
void script_openDirLib(lua_State* L);

// The joining rule of concatpath; `out` holds SCRIPT_DIR_PATH_SIZE + 1 bytes.
// Answers 0 (and leaves `out` empty) when a and b together hold 260
// characters or more.
int script_concatPath(const char* a, const char* b, char* out);
