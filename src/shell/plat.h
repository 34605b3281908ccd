// The shell's side of the platform: the hook table an engine installs, the
// display mode and ending the process.
#pragma once
#include <cstdint>

enum {
  PLAT_HOOK_VIDEO_INIT = 0,
  PLAT_HOOK_SHUTDOWN = 1,
  PLAT_HOOK_MODE_CHANGE = 2,
  PLAT_HOOK_DEBUG_TEXT = 3,
  PLAT_HOOK_DEBUG_BOXES = 4,
  PLAT_HOOK_RESERVED = 5,
  PLAT_HOOK_DEBUG_PANEL = 6,
  PLAT_HOOK_COUNT = 7,
};

typedef int (*PlatHookFn)(void* data);

struct PlatformHooks {
  uint32_t status;  // bit 0 initialised, bit 1 started, bit 2 hooks installed
  char engine[257];
  PlatHookFn slots[PLAT_HOOK_COUNT];
};

struct DisplayMode {
  int32_t x, y, width, height, depth, flags;  // flags bit 31: full screen
};

void plat_clearHooks();
int PLAT_installHooks(const char* engine, const PlatHookFn table[PLAT_HOOK_COUNT]);
int PLAT_callHook(int slot, void* data);

void plat_clearDisplayMode();
void PLAT_getDisplayMode(DisplayMode* out);
void PLAT_storeDisplayMode(const DisplayMode* mode);
int PLAT_changeDisplayMode(DisplayMode* mode);
void PLAT_requestDisplayMode(int32_t width, int32_t height, int32_t depth, int32_t flags);
void PLAT_requestScreenSize(int32_t width, int32_t height);
int32_t PLAT_getWidth();
int32_t PLAT_getHeight();
int32_t PLAT_getDepth();
int32_t PLAT_getDisplayFlags();

// Ends the process through the runtime's exit (exit handlers run).
[[noreturn]] void PLAT_exit(int code);
