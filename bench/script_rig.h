// The script core as the game starts it for benchmark programs that make
// entities: the game's size classes and system.lua's class constructor.
#pragma once
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "script/core/script.h"
#include "script/lua4/luamem.h"
#include "shell/core/memory.h"

namespace benchscript {

// `rows` (LUAMEM_GAME_CLASS_COUNT entries) must outlive the script state.
inline void start(MemSizeClass* rows) {
  std::memcpy(rows, LUAMEM_gameClasses, sizeof(MemSizeClass) * LUAMEM_GAME_CLASS_COUNT);
  SCRIPT_init(rows, LUAMEM_GAME_CLASS_COUNT);
  std::ifstream in(EMBER_DATA_DIR "/global/scripts/system.lua");
  std::stringstream text;
  text << in.rdbuf();
  if (SCRIPT_runString(text.str().c_str(), "=system.lua") != 0) std::abort();
}

}  // namespace benchscript
