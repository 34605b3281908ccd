// Start-up of locks and memory for programs that run outside the game's
// start-up: the benchmark programs, the fuzz targets and the command-line
// tools. It does what the start-up does for these two modules, over a root
// block from the given allocator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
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

}  // namespace standalone
