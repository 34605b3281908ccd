/*
 * Keeps two records, the engine's hook table called by slot number and the current display mode.
 * The display functions go through currentMode, which fills in the defaults on first use. A mode
 * change stores the wanted mode, passes it to the engine's hook and stores it again when the hook
 * answers non-zero.
 */
#include "shell/plat.h"

#include <cstring>

#include "platform/system.h"

static PlatformHooks g_hooks;

static struct {
  uint32_t status;
  DisplayMode mode;
} g_display;

static const DisplayMode kDefaultMode = {0, 0, 640, 480, 16, 4};

void plat_clearHooks() { std::memset(&g_hooks, 0, sizeof g_hooks); }

int PLAT_installHooks(const char* engine, const PlatHookFn table[PLAT_HOOK_COUNT]) {
  std::memset(g_hooks.engine, 0, sizeof g_hooks.engine);
  // At most 256 bytes go into the 257-byte zeroed field, so a longer name is cut but stays
  // terminated.
  if (engine) std::strncpy(g_hooks.engine, engine, 256);
  for (int i = 0; i < PLAT_HOOK_COUNT; ++i) g_hooks.slots[i] = table ? table[i] : nullptr;
  g_hooks.status |= 4;
  return 1;
}

int PLAT_callHook(int slot, void* data) {
  if (!(g_hooks.status & 4) || slot < 0 || slot >= PLAT_HOOK_COUNT || !g_hooks.slots[slot]) return 0;
  return g_hooks.slots[slot](data);
}

void plat_clearDisplayMode() {
  g_display.status = 1;
  g_display.mode = kDefaultMode;
}

static const DisplayMode& currentMode() {
  // Before the first pass runs the defaults apply.
  if (!(g_display.status & 1)) plat_clearDisplayMode();
  return g_display.mode;
}

void PLAT_getDisplayMode(DisplayMode* out) { *out = currentMode(); }

void PLAT_storeDisplayMode(const DisplayMode* mode) {
  // Called for its side effect: without it, the next read could still find the record
  // uninitialised and overwrite the stored mode with the defaults.
  currentMode();
  g_display.mode = *mode;
}

int PLAT_changeDisplayMode(DisplayMode* mode) {
  PLAT_storeDisplayMode(mode);
  int r = PLAT_callHook(PLAT_HOOK_MODE_CHANGE, mode);
  // The hook works on the caller's structure and may adjust it; the second store keeps those
  // changes.
  if (r) PLAT_storeDisplayMode(mode);
  return r;
}

void PLAT_requestDisplayMode(int32_t width, int32_t height, int32_t depth, int32_t flags) {
  DisplayMode m = {0, 0, width, height, depth, flags};
  PLAT_storeDisplayMode(&m);
}

void PLAT_requestScreenSize(int32_t width, int32_t height) {
  const DisplayMode& c = currentMode();
  DisplayMode m = {0, 0, width, height, c.depth, c.flags};
  PLAT_storeDisplayMode(&m);
}

int32_t PLAT_getWidth() { return currentMode().width; }
int32_t PLAT_getHeight() { return currentMode().height; }
int32_t PLAT_getDepth() { return currentMode().depth; }
int32_t PLAT_getDisplayFlags() { return currentMode().flags; }

void PLAT_exit(int code) { PF_exit(code); }
