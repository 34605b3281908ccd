// Start-up settings: filled by the game's configuration hook before the shell
// starts its services.
#pragma once
#include <cstdint>

struct MemSizeClass;

struct StartupSettings {
  uint32_t status;       // bit 0 initialised, bit 1 started
  uint32_t unused;       // first argument of SYS_setMemoryConfig; nothing reads it
  uint32_t rootSize;     // root pool size in bytes (default 16 MiB)
  uint32_t rootFlags;    // root pool creation flags
  MemSizeClass* rootClasses;
  int32_t rootClassCount;
  uint32_t reserveSize;
  void* reserve;
};

// Clears the record and takes the defaults (first pass of the start-up).
void sys_clearSettings();
StartupSettings* SYS_getStartupSettings();
void SYS_setMemoryConfig(uint32_t unused, uint32_t rootSize, uint32_t rootFlags);
void SYS_setRootBlockLists(MemSizeClass* table, int32_t count);
