// Start-up settings: filled by the game's configuration hook before the shell
// starts its services.
#pragma once
#include <cstdint>

#include "shell/sys/appinfo.h"

struct MemSizeClass;

struct StartupSettings {
  uint32_t status;       // bit 0 initialised, bit 1 started
  uint32_t unused;       // first argument of SYS_setMemoryConfig; nothing reads it
  uint32_t rootSize;     // root pool size in bytes (default 16 MiB)
  uint32_t rootFlags;    // root pool creation flags
  MemSizeClass* rootClasses;
  int32_t rootClassCount;
  uint32_t reserveSize;  // extra reserve; nobody sets it, so none is taken
  void* reserve;
  // Environment preset; nobody sets it, so the environment finds none.
  int32_t envPreset;
  uint32_t envWords[3];
  int32_t appInfoPreset;  // 1 when appInfo holds a preset
  AppInfo appInfo;
  // The memory the scripts may take, in bytes: what one call from the game
  // may grow the script state by, and what the state may hold in all (0:
  // the script layer's defaults). The root pool must hold them beside the
  // game's own memory.
  uint32_t scriptCallMemory;
  uint32_t scriptMemory;
  // The time one call from the game may run, in milliseconds of the
  // platform clock (0: none; the budget of work alone stops it).
  uint32_t scriptCallMs;
};

// Clears the record and takes the defaults (first pass of the start-up).
void sys_clearSettings();
// Marks the settings started (second pass).
void sys_startSettings();
// Clears the record at shut-down.
void sys_shutdownSettings();
StartupSettings* SYS_getStartupSettings();
void SYS_setMemoryConfig(uint32_t unused, uint32_t rootSize, uint32_t rootFlags);
void SYS_setRootBlockLists(MemSizeClass* table, int32_t count);
void SYS_setScriptMemory(uint32_t perCall, uint32_t inAll);
void SYS_setScriptCallTime(uint32_t ms);
// Compares the first 6 bytes at `tag` with "v0.80" and its terminator: 0 when
// equal, 1 otherwise.
int SYS_checkVersion(const char* tag);
