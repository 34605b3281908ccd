// Start-up of locks and memory for programs that run outside the game's
// start-up: the benchmark programs, the fuzz targets and the command-line
// tools. It does what the start-up does for these two modules, over a root
// block from the given allocator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/settings.h"

namespace standalone {

// Clears the settings and the memory module and configures the root block:
// `rootBytes` 0 keeps the default root size; `classes` are the root pool's
// size classes. Programs that configure further modules before the locks and
// memory start call this, then their own steps, then startLocksAndMemory().
inline void prepareMemory(void* (*allocator)(size_t) = PF_allocRoot, uint32_t rootBytes = 0,
                          MemSizeClass* classes = nullptr, int32_t classCount = 0) {
  sys_clearSettings();
  mem_clear();
  // The platform's root blocks are fresh pages from the system, zero already.
  if (allocator == PF_allocRoot)
    MEM_setZeroedAllocator(allocator);
  else
    MEM_setAllocator(allocator);
  if (rootBytes) SYS_setMemoryConfig(0, rootBytes, 0);
  if (classes) SYS_setRootBlockLists(classes, classCount);
}

inline void startLocksAndMemory() {
  CRIT_init();
  MEM_init();
}

// The usual case: prepare, then start the lock pool and memory.
inline void startMemory(void* (*allocator)(size_t) = PF_allocRoot, uint32_t rootBytes = 0,
                        MemSizeClass* classes = nullptr, int32_t classCount = 0) {
  prepareMemory(allocator, rootBytes, classes, classCount);
  startLocksAndMemory();
}

inline void stopMemory() {
  mem_shutdown();
  CRIT_shutdown();
}

// Makes a new folder from `pattern` (a path ending in XXXXXX) the working
// folder, then starts locks, memory and the file layer as the start-up does;
// `rootBytes` as for prepareMemory. Answers the folder; empty when it could
// not be made.
inline std::string startFilesIn(std::string pattern, uint32_t rootBytes = 0) {
  if (!mkdtemp(pattern.data()) || !PF_setCurrentDir(pattern.c_str())) return std::string();
  prepareMemory(PF_allocRoot, rootBytes);
  FILE_configure();
  sysfile_configure();
  startLocksAndMemory();
  FILE_init();
  sysfile_init();
  return pattern;
}

// As startFilesIn, in a fresh temporary folder named after `prefix` that is
// removed when the program ends; answers the folder. Ends the program when
// the folder cannot be made.
inline std::string startFilesInTempFolder(const char* prefix, uint32_t rootBytes = 0) {
  static std::string folder;
  folder = startFilesIn((std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string(),
                        rootBytes);
  if (folder.empty()) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return folder;
}

inline void stopFiles() {
  FILE_shutdown();
  sysfile_shutdown();
  stopMemory();
}

// The message registry with the system messages and the frame sync on a
// manual clock, for programs that run frames themselves.
inline void startMessages() {
  msg_clear();
  MSG_init();
  PF_clockSetManual(1);
  sys_clearFrameClock();
  SYS_declareMessages(nullptr);
}

}  // namespace standalone
