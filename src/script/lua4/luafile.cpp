// Running script files read through the file layer, so that paths may hold
// path variables and device prefixes and files may lie in archives.
#include <cstdlib>

#include "script/lua4/luaint.h"
#include "shell/file/file.h"

namespace lua4 {

enum { FILE_FILL = 256 };  // bytes read per fill

// Reads the rest of a file into one heap block, in fills of FILE_FILL bytes:
// the translator needs the whole text. The text ends at the end of the file
// or at a read that gives nothing. Answers null when memory runs out.
static char* readWholeFile(FileRecord* file, size_t* size) {
  size_t capacity = FILE_FILL;
  char* text = static_cast<char*>(std::malloc(capacity));
  *size = 0;
  while (text && !FILE_isEnd(file)) {
    if (*size + FILE_FILL > capacity) {
      capacity *= 2;
      char* grown = static_cast<char*>(std::realloc(text, capacity));
      if (!grown) std::free(text);
      text = grown;
      if (!text) break;
    }
    int32_t got = FILE_read(file, text + *size, FILE_FILL);
    if (got <= 0) break;
    *size += static_cast<size_t>(got);
  }
  return text;
}

// Runs a file: 2 when it cannot be opened, 3 for a syntax error or a
// precompiled chunk, else the result of the call, whose results stay on the
// stack. The chunk is named "@" and the path as given.
int lua_dofile(lua_State* L4, const char* filename) {
  ::lua_State* L = S(L4);
  if (!lua_checkstack(L, 3)) return LUA_ERRMEM;
  // The name is made before the file is opened: making it may raise.
  lua_pushfstring(L, "@%s", filename);
  FileRecord* file = FILE_open(filename, FILE_MODE_BUFFERED);
  if (!file) {
    lua_settop(L, -2);
    return LUA_ERRFILE;
  }
  unsigned char first = 0;
  int32_t got = FILE_read(file, &first, 1);
  FILE_seek(file, 0, FILE_SEEK_SET);
  State* st = stateOf(L);
  const size_t before = st->bytes;
  int code;
  if (got == 1 && first == PRECOMPILED_MARK) {
    FILE_close(file);
    code = refusePrecompiled(L, filename);
  } else {
    size_t size = 0;
    char* text = readWholeFile(file, &size);
    FILE_close(file);
    code = text ? loadChunk(L, text, size, lua_tolstring(L, -1, nullptr)) : LUA_ERRMEM;
    std::free(text);
  }
  if (code) {
    lua_settop(L, -2);
    return code;
  }
  // A file's top holds the data its scripts use: run from the game, it may
  // grow the state up to the state's bound, not one call's. Its name stays
  // below it while it runs, to name the file where no line is known.
  const int name = lua_gettop(L) - 1;
  const bool outermost = st->callDepth == 0;
  st->fileTop = 1;
  st->fileFrom = before;
  if (outermost) st->topFile = lua_tolstring(L, name, nullptr);
  code = protectedCall(L, 0, LUA_MULTRET);
  st->fileTop = 0;
  if (outermost) st->topFile = nullptr;
  lua_remove(L, name);
  return code;
}

}  // namespace lua4
