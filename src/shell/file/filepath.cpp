/*
 * Cuts path text at its last separator: one backward scan finds that point, and the folder, file
 * name and extension helpers all work from it.
 */
#include "shell/file/filepath.h"

#include <cstring>

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// Index just after the last separator in the first `len` characters, 0 when none.
size_t afterLastSeparator(const char* path, size_t len) {
  for (size_t i = len; i > 0; --i)
    if (isSeparator(path[i - 1])) return i;
  return 0;
}

}  // namespace

const char* FILE_findExtension(const char* path) {
  size_t len = std::strlen(path);
  const char* dot = nullptr;
  // Starting after the last separator keeps dots in folder names out: "maps.v2\level" has no
  // extension, while ".ini" is all extension.
  for (const char* p = path + afterLastSeparator(path, len); *p; ++p)
    if (*p == '.') dot = p;
  return dot;
}

char* FILE_findExtension(char* path) {
  return const_cast<char*>(FILE_findExtension(static_cast<const char*>(path)));
}

void FILE_stripExtension(char* path) {
  char* dot = FILE_findExtension(path);
  if (dot) *dot = 0;
}

void FILE_getDirectory(const char* path, char* out) {
  size_t len = std::strlen(path);
  // "C:\data\" is measured as "C:\data", so the last separator found is the one before "data" and
  // the result is "C:".
  if (len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\')) --len;
  size_t after = afterLastSeparator(path, len);
  if (after == 0) {
    std::strcpy(out, ".");
    return;
  }
  // A drive letter keeps its colon; a folder loses its separator.
  size_t keep = path[after - 1] == ':' ? after : after - 1;
  std::memmove(out, path, keep);
  out[keep] = 0;
}

void FILE_getFileName(const char* path, char* out) {
  size_t len = std::strlen(path);
  size_t after = afterLastSeparator(path, len);
  // The extra byte moves the terminator too; memmove lets `out` overlap `path`.
  std::memmove(out, path + after, len - after + 1);
}
