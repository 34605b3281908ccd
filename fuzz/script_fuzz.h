// Shared by the fuzz targets that drive script libraries: the script layer
// started with the game's memory classes and script errors kept quiet
// (they are expected answers), and the reader that decodes an input into
// small numbers, 16-bit values and picks from name lists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/core/script.h"
#include "script/lua4/luamem.h"
#include "shell/core/memory.h"

namespace scriptfuzz {

inline int silentError(lua_State*) { return 0; }

inline void startScript() {
  static MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  std::memcpy(rows, LUAMEM_gameClasses, sizeof rows);
  SCRIPT_init(rows, LUAMEM_GAME_CLASS_COUNT);
  lua_State* L = SCRIPT_lock();
  lua_getglobals(L);
  lua_pushstring(L, "_ERRORMESSAGE");
  lua_pushcfunction(L, silentError);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  SCRIPT_unlock();
}

// Reads bytes from the input; 0 past its end.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int32_t small() { return static_cast<int8_t>(byte()); }
  float number() {
    const int16_t v = static_cast<int16_t>(byte() | (byte() << 8));
    return static_cast<float>(v) / 64.0f;
  }
  template <size_t N>
  const char* pick(const char* const (&names)[N]) {
    return names[byte() % N];
  }
};

}  // namespace scriptfuzz
