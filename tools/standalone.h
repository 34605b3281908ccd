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

#include "platform/files.h"
#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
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

// Locks, memory and the file layer in a fresh temporary working folder named
// after `prefix`, which is removed when the program ends; `rootBytes` as for
// prepareMemory. Ends the program when the folder cannot be made.
inline void startFilesInTempFolder(const char* prefix, uint32_t rootBytes = 0) {
  static std::string folder;
  folder = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(folder.data()) || !PF_setCurrentDir(folder.c_str())) std::abort();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  prepareMemory(PF_allocRoot, rootBytes);
  FILE_configure();
  sysfile_configure();
  startLocksAndMemory();
  FILE_init();
  sysfile_init();
}

}  // namespace standalone
