// The script core as the game starts it for benchmarks that make scripted
// entities: the game's allocator rows (kept in `rows`, which must stay) and
// system.lua's classes.
#pragma once
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "script/core/script.h"
#include "script/lua4/luamem.h"
#include "shell/core/memory.h"

inline void benchStartScriptCore(MemSizeClass (&rows)[LUAMEM_GAME_CLASS_COUNT]) {
  std::memcpy(rows, LUAMEM_gameClasses, sizeof rows);
  SCRIPT_init(rows, LUAMEM_GAME_CLASS_COUNT);
  std::ifstream in(EMBER_DATA_DIR "/global/scripts/system.lua");
  std::stringstream text;
  text << in.rdbuf();
  if (SCRIPT_runString(text.str().c_str(), "=system.lua") != 0) std::abort();
}
