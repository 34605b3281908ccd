// Running script files read through the file layer, so that paths may hold
// path variables and device prefixes and files may lie in archives.
#include "script/luaint.h"
#include "shell/file.h"

namespace lua4 {

enum { FILE_FILL = 256 };  // bytes handed to the parser per fill

struct FileReader {
  FileRecord* file;
  char buffer[FILE_FILL];
};

// The stream ends at the end of the file or at a read that gives nothing.
static const char* readFile(::lua_State*, void* data, size_t* size) {
  FileReader* reader = static_cast<FileReader*>(data);
  *size = 0;
  if (FILE_isEnd(reader->file)) return nullptr;
  int32_t got = FILE_read(reader->file, reader->buffer, FILE_FILL);
  if (got <= 0) return nullptr;
  *size = static_cast<size_t>(got);
  return reader->buffer;
}

// Runs a file: 2 when it cannot be opened, 3 for a syntax error or a
// precompiled chunk, else the result of the call, whose results stay on the
// stack. The chunk is named "@" and the path as given.
int lua_dofile(lua_State* L4, const char* filename) {
  ::lua_State* L = S(L4);
  if (!lua_checkstack(L, 3)) return LUA_ERRMEM;
  // The name is made before the file is opened: making it may raise.
  lua_pushfstring(L, "@%s", filename);
  FileReader reader;
  reader.file = FILE_open(filename, FILE_MODE_BUFFERED);
  if (!reader.file) {
    lua_settop(L, -2);
    return LUA_ERRFILE;
  }
  unsigned char first = 0;
  int32_t got = FILE_read(reader.file, &first, 1);
  FILE_seek(reader.file, 0, FILE_SEEK_SET);
  int code;
  if (got == 1 && first == PRECOMPILED_MARK) {
    FILE_close(reader.file);
    code = refusePrecompiled(L, filename);
  } else {
    code = loadChunk(L, readFile, &reader, lua_tolstring(L, -1, nullptr));
    FILE_close(reader.file);
  }
  if (code) {
    lua_settop(L, -2);
    return code;
  }
  lua_remove(L, -2);
  return protectedCall(L, 0, LUA_MULTRET);
}

}  // namespace lua4
