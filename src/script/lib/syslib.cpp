#include "script/lib/syslib.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"
#include "shell/msg/sysmsg.h"

namespace {

// The names of the language's result codes 1 to 5.
const char* const kErrorNames[] = {"ok", "run-time error", "file error", "syntax error", "memory error",
                                   "error in error handling"};

const char kLoadFailed[] = "Failed to load %s. (bytes read = %i of %i).";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Only functions that load other files are passed over when the folder is
// looked for: a file run by one of them is found at its own level.
bool isLoader(const char* name) {
  return name && (std::strcmp(name, "dofile") == 0 || std::strcmp(name, "require") == 0);
}

// ---------------------------------------------------------------------------
// Global functions.

// Converts every argument with the global tostring, which has to answer a
// string (a number is refused too); nothing is written.
int sys_print(lua_State* L) {
  int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_rawcall(L, 1, 1);
    if (lua_type(L, -1) != LUA_TSTRING) lua_error(L, "`tostring' must return a string to `print'");
    lua_pop(L, 1);
  }
  return 0;
}

int sys_dofile(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  lua_settop(L, 1);
  char path[SCRIPT_PATH_SIZE];
  int status = script_resolvePath(L, name, path) ? lua_dofile(L, path) : LUA_ERRFILE;
  if (status) SCRIPT_error(L, "dofile(): %s while processing %s.", kErrorNames[status], path);
  int results = lua_gettop(L) - 1;
  if (results > 0) return results;
  lua_pushuserdata(L, nullptr);  // so that a script can tell success from a nil result
  return 1;
}

// The text lives in a userdata while it is read, so that nothing is lost
// when pushing it raises a memory error.
int sys_loadfile(lua_State* L) {
  const char* name = nullptr;
  SCRIPT_getArgs(L, "S", &name);
  char path[SCRIPT_PATH_SIZE];
  if (!script_resolvePath(L, name, path)) SCRIPT_error(L, kLoadFailed, path, 0, 0);
  int32_t size = static_cast<int32_t>(FILE_getPathSize(path));
  int32_t got = 0;
  if (size > 0) {
    char* text = static_cast<char*>(lua_newuserdata(L, static_cast<size_t>(size) + 1));
    got = FILE_readToBuffer(path, text, size);
    if (got == size) {
      int32_t kept = 0;
      for (int32_t i = 0; i < size; i++) {
        if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') continue;
        text[kept++] = text[i];
      }
      lua_pushlstring(L, text, static_cast<size_t>(kept));
      return 1;
    }
  }
  SCRIPT_error(L, kLoadFailed, path, got < 0 ? 0 : got, size);
}

// Every script error reaches this hook; it shows nothing.
int sys_errormessage(lua_State* L) {
  luaL_checktype(L, 1, LUA_TSTRING);
  return 0;
}

int32_t floorToInt(float f) {
  double d = std::floor(static_cast<double>(f));
  if (!(d == d)) return 0;
  if (d >= INT32_MAX) return INT32_MAX;
  if (d <= INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(d);
}

int sys_screenPrint(lua_State* L) {
  float x = 0.0f;
  float y = 0.0f;
  const char* text = nullptr;
  SCRIPT_getArgs(L, "FFS", &x, &y, &text);
  DEBUG_printAt(floorToInt(x), floorToInt(y), "%s", text);
  return 0;
}

const luaL_reg kGlobals[] = {
    {"print", sys_print},
    {"dofile", sys_dofile},
    {"loadfile", sys_loadfile},
    {"_ERRORMESSAGE", sys_errormessage},
    {"screenPrint", sys_screenPrint},
};

// ---------------------------------------------------------------------------
// System and Current.

int pushNumber(lua_State* L, float n) {
  lua_pushnumber(L, n);
  return 1;
}

int system_getFPS(lua_State* L) { return pushNumber(L, SYS_frameTiming.fps); }
int system_getRecipFPS(lua_State* L) { return pushNumber(L, SYS_frameTiming.frameTime); }
int system_getRecip30FPS(lua_State* L) { return pushNumber(L, SYS_frameTiming.frameTime30); }
int system_getRecip60FPS(lua_State* L) { return pushNumber(L, SYS_frameTiming.frameTime60); }
int system_getFrameTimeSecs(lua_State* L) { return pushNumber(L, static_cast<float>(TIME_getFrameMs()) * 0.001f); }
int system_getFrameCount(lua_State* L) { return pushNumber(L, static_cast<float>(TIME_getFrameCount())); }

const ScriptLibEntry kSystem[] = {
    {"getFPS", system_getFPS},
    {"getRecipFPS", system_getRecipFPS},
    {"getRecip30FPS", system_getRecip30FPS},
    {"getRecip60FPS", system_getRecip60FPS},
    {"GetFrameTimeSecs", system_getFrameTimeSecs},
    {"getFrameCount", system_getFrameCount},
};

// The script's own position is not tracked: each answers the empty text.
int current_empty(lua_State* L) {
  lua_pushstring(L, "");
  return 1;
}

const ScriptLibEntry kCurrent[] = {
    {"file", current_empty},
    {"func", current_empty},
    {"line", current_empty},
};

}  // namespace

int script_resolvePath(lua_State* L, const char* name, char out[SCRIPT_PATH_SIZE]) {
  const char* folder = "";
  size_t folderLength = 0;
  if (!std::strpbrk(name, "/\\")) {
    // From the innermost level outward: the last file chunk seen wins.
    lua_Debug ar;
    std::memset(&ar, 0, sizeof ar);
    for (int level = 0; lua_getstack(L, level, &ar); level++) {
      if (!lua_getinfo(L, "Sn", &ar)) break;
      if (!ar.source || ar.source[0] != '@' || isLoader(ar.name)) continue;
      folder = ar.source + 1;
      folderLength = 0;
      for (size_t i = 0; folder[i]; i++) {
        if (isSeparator(folder[i])) folderLength = i + 1;
      }
    }
  }
  size_t nameLength = std::strlen(name);
  bool fits = folderLength + nameLength < SCRIPT_PATH_SIZE;
  // A path that does not fit is cut for the error texts only.
  size_t keepFolder = folderLength < SCRIPT_PATH_SIZE - 1 ? folderLength : SCRIPT_PATH_SIZE - 1;
  std::memcpy(out, folder, keepFolder);
  size_t keepName = nameLength < SCRIPT_PATH_SIZE - 1 - keepFolder ? nameLength : SCRIPT_PATH_SIZE - 1 - keepFolder;
  std::memcpy(out + keepFolder, name, keepName);
  out[keepFolder + keepName] = 0;
  return fits ? 1 : 0;
}

void script_openSystemLib(lua_State* L) {
  for (const luaL_reg& f : kGlobals) lua_register(L, f.name, f.func);
  SCRIPT_registerLibrary(L, "System", kSystem, sizeof kSystem / sizeof kSystem[0]);
  SCRIPT_registerLibrary(L, "Current", kCurrent, sizeof kCurrent / sizeof kCurrent[0]);
}
