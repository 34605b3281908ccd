// Feeds arbitrary text to the key/value parser; every token handed to the
// callbacks must be a terminated text inside its slot.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/file/ini.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

size_t g_sink;

int touch(IniLine* line) {
  if (line->count < 0 || line->count > INI_MAX_VALUES) __builtin_trap();
  g_sink += strnlen(line->name, INI_TOKEN_SIZE);
  if (line->name[INI_TOKEN_SIZE - 1]) __builtin_trap();
  for (int i = 0; i < line->count; ++i) {
    if (line->values[i][INI_TOKEN_SIZE - 1]) __builtin_trap();
    g_sink += std::strlen(line->values[i]);
  }
  return 0;
}

// The last byte of the input, when odd, makes the key callback stop the parse.
int stopper(IniLine* line) {
  touch(line);
  return 1;
}

void bringUp() {
  static bool up = false;
  if (up) return;
  standalone::startMemory(PF_allocRoot, 8u << 20);  // a small root: fuzz_setup.h
  up = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size == 0 || size > 0x100000) return 0;
  IniCallback keyFn = (data[size - 1] & 1) ? stopper : touch;
  FILE_parseIni(reinterpret_cast<const char*>(data), static_cast<int32_t>(size - 1), touch, keyFn);
  return 0;
}
