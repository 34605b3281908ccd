#include "script/lib/envlib.h"

#include <cstring>

#include "script/core/script.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/file/mfs.h"

namespace {

const char* const kResultNames[] = {
    "ENV_OK",
    "ENVERROR_UNKNOWN",
    "ENVERROR_ALREADY_EXISTS",
    "ENVERROR_TABLE_FULL",
    "ENVERROR_VALUE_TOO_LONG",
    "ENVERROR_VAR_NAME_TOO_LONG",
    "ENVERROR_VAR_NAME_ZERO",
    "ENVERROR_CANT_FIND_VAR",
};

const char kMakeTable[] = "makeTable";

// The userdata stands for the environment; its pointer is this marker.
char g_marker;

int env_makeTable(lua_State* L) {
  lua_newtable(L);
  const char* name = nullptr;
  const char* value = nullptr;
  for (HashEntry* e = ENV_next(nullptr, &name, &value); e; e = ENV_next(e, &name, &value)) {
    lua_pushstring(L, name);
    lua_pushstring(L, value);
    lua_rawset(L, -3);
  }
  return 1;
}

int env_get(lua_State* L) {  // (environment, key)
  if (lua_type(L, 2) != LUA_TSTRING) SCRIPT_error(L, "String index expected for Environment.");
  const char* key = lua_tostring(L, 2);
  if (std::strcmp(key, kMakeTable) == 0)
    lua_pushcfunction(L, env_makeTable);
  else
    lua_pushstring(L, ENV_get(key));  // null pushes nil
  return 1;
}

// A value written as a path (with a folder separator or a variable) that
// names nothing on disk is named once at the script's line: every file named
// through the variable is then not found, each named by its own loader
// without the line that set the folder. Inside an archive no folder can be
// told, so with one mounted nothing is said.
void nameMissingPath(lua_State* L, const char* key, const char* value) {
  if (!value || !(std::strchr(value, '/') || std::strchr(value, '\\') || std::strstr(value, "$(")) ||
      MFS_isMounted() || FILE_pathExists(value))
    return;
  char shown[FILE_PATH_SIZE];
  FILE_userPath(value, shown, sizeof shown);
  SCRIPT_reportOnceAtCaller(L, value, "Environment",
                            "%s is set to \"%s\" (\"%s\"), which names no folder or file; files named through $(%s) "
                            "are not found",
                            key, value, shown, key);
}

int env_set(lua_State* L) {  // (environment, key, value)
  if (lua_type(L, 2) != LUA_TSTRING) SCRIPT_error(L, "Environment: only string indeces are supported.");
  const char* key = lua_tostring(L, 2);
  if (std::strcmp(key, kMakeTable) == 0) SCRIPT_error(L, "Environment.makeTable is reserved.  Use another name.");
  int type = lua_type(L, 3);
  int code;
  const char* what;
  if (type == LUA_TNIL || type == LUA_TNONE) {
    code = ENV_remove(key);
    what = "deleting";
  } else if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    code = ENV_set(key, lua_tostring(L, 3));
    what = "adding";
  } else {
    SCRIPT_error(L, "Environment: only string values are supported.");
  }
  if (code != ENV_OK) SCRIPT_error(L, "error '%s', %s value.", script_envResultName(code), what);
  if (type == LUA_TSTRING) nameMissingPath(L, key, lua_tostring(L, 3));
  return 0;
}

}  // namespace

const char* script_envResultName(int code) {
  if (code < 0 || code >= static_cast<int>(sizeof kResultNames / sizeof kResultNames[0])) return kResultNames[1];
  return kResultNames[code];
}

void script_openEnvironment(lua_State* L) {
  int tag = lua_newtag(L);
  lua_pushcfunction(L, env_get);
  lua_settagmethod(L, tag, "gettable");
  lua_pushcfunction(L, env_set);
  lua_settagmethod(L, tag, "settable");
  lua_getglobal(L, "Global");
  if (!lua_istable(L, -1)) {  // not split yet: a plain global
    lua_pop(L, 1);
    lua_getglobals(L);
  }
  lua_pushstring(L, "Environment");
  lua_pushusertag(L, &g_marker, tag);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}
