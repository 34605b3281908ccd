/*
 * Gives scripts the library Dir: listing, making, removing and testing folders, and joining paths.
 * Listing runs in two stages: dir_list opens the search and makes a protected call to buildList,
 * which turns the entries into tables, so the search is closed whatever happens in between.
 * Failures to make or remove a folder become script errors carrying the system's text, while a
 * folder that cannot be listed or found gives nil. Path joining works on text alone and never
 * looks at the disk.
 */
#include "script/lib/dirlib.h"

#include <cerrno>
#include <cstring>

#include "script/core/script.h"
#include "shell/file/file.h"

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// ---------------------------------------------------------------------------
// list

// A folder search in progress. The tables are built inside a protected call
// so that an error raised meanwhile cannot leave the search open.
struct ListJob {
  PfFind* search;
  FileFindInfo info;
  const char* path;
  size_t pathLength;
};

bool isDotFolder(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

void setField(lua_State* L, const char* key, float value) {
  lua_pushstring(L, key);
  lua_pushnumber(L, value);
  lua_rawset(L, -3);
}

int buildList(lua_State* L) {  // (job)
  // The job lives in dir_list's frame, which is still active for the whole of this call.
  ListJob* job = static_cast<ListJob*>(lua_touserdata(L, 1));
  lua_newtable(L);  // 2: the result
  lua_newtable(L);  // 3: subdirs
  lua_newtable(L);  // 4: files
  do {
    const FileFindInfo& info = job->info;
    bool folder = (info.attributes & FILE_ATTR_FOLDER) != 0;
    // In a do loop, continue jumps to the condition, so the search still advances past "." and
    // "..".
    if (folder && isDotFolder(info.name)) continue;
    lua_pushstring(L, info.name);
    lua_newtable(L);
    setField(L, "size", static_cast<float>(info.size));
    // Attribute fields exist only when set, so a script tests them against nil.
    if (info.attributes & FILE_ATTR_READONLY) setField(L, "readonly", 1.0f);
    if (info.attributes & FILE_ATTR_SYSTEM) setField(L, "system", 1.0f);
    if (info.attributes & FILE_ATTR_HIDDEN) setField(L, "hidden", 1.0f);
    if (info.attributes & FILE_ATTR_ARCHIVE) setField(L, "archive", 1.0f);
    // Stores the entry's table under its name, popping both, so the stack is back at four values
    // for the next entry.
    lua_rawset(L, folder ? 3 : 4);
  } while (FILE_findNext(job->search, &job->info));
  lua_pushstring(L, "path");
  lua_pushlstring(L, job->path, job->pathLength);
  lua_rawset(L, 2);
  lua_pushstring(L, "subdirs");
  lua_pushvalue(L, 3);
  lua_rawset(L, 2);
  lua_pushstring(L, "files");
  lua_pushvalue(L, 4);
  lua_rawset(L, 2);
  // Drops the two inner tables from the stack; the result now refers to them and is left on top to
  // be returned.
  lua_settop(L, 2);
  return 1;
}

int dir_list(lua_State* L) {
  ListJob job;
  std::memset(&job, 0, sizeof job);
  job.path = "";
  if (lua_gettop(L) >= 1) job.path = lua_isstring(L, 1) ? lua_tostring(L, 1) : "*.*";
  job.pathLength = std::strlen(job.path);
  if (job.pathLength > 0 && isSeparator(job.path[job.pathLength - 1])) job.pathLength--;
  static const char kAll[] = "/*.*";
  char pattern[FILE_PATH_SIZE];
  // sizeof kAll is 5, the terminator included, so the test covers the whole pattern.
  if (job.pathLength + sizeof kAll > sizeof pattern) {  // no such folder can be searched
    lua_pushnil(L);
    return 1;
  }
  std::memcpy(pattern, job.path, job.pathLength);
  std::memcpy(pattern + job.pathLength, kAll, sizeof kAll);
  // Everything that can raise before the call is pushed before the search opens.
  lua_pushcfunction(L, buildList);
  lua_pushuserdata(L, &job);
  job.search = FILE_findFirst(pattern, &job.info);
  if (!job.search) {
    lua_pushnil(L);
    return 1;
  }
  // The call is protected: an error inside buildList comes back as a status instead of jumping
  // past FILE_findClose.
  int status = lua_call(L, 1, 1);
  FILE_findClose(job.search);
  if (status) lua_error(L, nullptr);  // reported already; passed on
  return 1;
}

// ---------------------------------------------------------------------------
// concatpath

int dir_concatpath(lua_State* L) {
  const char* a = luaL_check_string(L, 1);
  const char* b = luaL_check_string(L, 2);
  // One byte over the limit: the lengths together are at most the limit less 1, and the joining
  // separator and the terminator add 2.
  char joined[SCRIPT_DIR_PATH_SIZE + 1];
  if (!script_concatPath(a, b, joined))
    SCRIPT_error(L, "concatpath(): the paths are too long (%d characters together, at most %d)",
                 static_cast<int>(std::strlen(a) + std::strlen(b)), SCRIPT_DIR_PATH_SIZE - 1);
  lua_pushstring(L, joined);
  return 1;
}

// ---------------------------------------------------------------------------
// make, remove, exists

// The system's text for the failure just seen; a path the file layer could
// not even expand leaves no reason behind and counts as an invalid argument.
[[noreturn]] void raiseSystemError(lua_State* L) {
  SCRIPT_error(L, "%s", std::strerror(errno ? errno : EINVAL));
}

const char* pathArgument(lua_State* L, const char* refusal) {
  // Numbers pass as strings in Lua, so a folder named 12 may be given without quotes.
  if (!lua_isstring(L, 1)) SCRIPT_error(L, "%s", refusal);
  return lua_tostring(L, 1);
}

int dir_make(lua_State* L) {
  const char* path = pathArgument(L, "makedir() expects a string");
  // Cleared first, so that raiseSystemError cannot report an older failure as the reason for this
  // one.
  errno = 0;
  if (!FILE_createDir(path)) raiseSystemError(L);
  return 0;
}

int dir_remove(lua_State* L) {
  const char* path = pathArgument(L, "removedir() expects a string");
  errno = 0;
  if (!FILE_removeDir(path)) raiseSystemError(L);
  return 0;
}

int dir_exists(lua_State* L) {
  const char* path = pathArgument(L, "direxists() expects a string");
  // This Lua has no booleans: the path itself serves as true and nil as false.
  if (FILE_pathExists(path))
    lua_pushvalue(L, 1);
  else
    lua_pushnil(L);
  return 1;
}

const ScriptLibEntry kDir[] = {
    {"list", dir_list}, {"concatpath", dir_concatpath}, {"make", dir_make},
    {"remove", dir_remove}, {"exists", dir_exists},
};

}  // namespace

// Joins b to a with one '/', returning 0 and an empty out when the two are too long. The
// separators already in a and b are kept as they are.
int script_concatPath(const char* a, const char* b, char* out) {
  size_t aLength = std::strlen(a);
  size_t bLength = std::strlen(b);
  out[0] = 0;
  // Measured before anything is trimmed, so a pair may be refused although its joined form would
  // have fitted.
  if (aLength + bLength >= SCRIPT_DIR_PATH_SIZE) return 0;
  if (aLength > 0 && isSeparator(a[aLength - 1])) aLength--;
  if (isSeparator(*b)) b++;
  // Leading "." and ".." components of b; each ".." takes the last folder off a.
  while (*b == '.') {
    if (b[1] == '.') {
      b += 2;
      // Finds the last separator left in a: for "a/b/c" and "../../x" the length falls to 3
      // ("a/b"), then to 1 ("a"), and the result is "a/x".
      size_t cut = 0;
      for (size_t i = 0; i < aLength; i++) {
        if (isSeparator(a[i])) cut = i;
      }
      aLength = cut;
    } else {
      b += 1;
    }
    if (isSeparator(*b)) b++;
  }
  std::memcpy(out, a, aLength);
  out[aLength] = '/';
  size_t rest = std::strlen(b);
  std::memcpy(out + aLength + 1, b, rest + 1);
  size_t length = aLength + 1 + rest;
  // The joined text has at least the '/' written above, so length - 1 is a valid index even when
  // both paths are empty.
  if (isSeparator(out[length - 1])) out[length - 1] = 0;
  return 1;
}

void script_openDirLib(lua_State* L) { SCRIPT_registerLibrary(L, "Dir", kDir, sizeof kDir / sizeof kDir[0]); }
