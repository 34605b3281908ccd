/*
 * Keeps the single start-up record: setters store into it through SYS_getStartupSettings, which
 * takes the defaults first whenever the record is not marked cleared.
 */
#include "shell/sys/settings.h"

#include <cstring>

static StartupSettings g_settings;
static bool g_cleared = false;

void sys_clearSettings() {
  std::memset(&g_settings, 0, sizeof g_settings);
  g_settings.status = 1;
  g_settings.rootSize = 0x1000000;
  g_cleared = true;
}

void sys_startSettings() { SYS_getStartupSettings()->status |= 2; }

void sys_shutdownSettings() {
  std::memset(&g_settings, 0, sizeof g_settings);
  // Dropping the mark makes the next access take the defaults again instead of reading a zeroed
  // record.
  g_cleared = false;
}

StartupSettings* SYS_getStartupSettings() {
  if (!g_cleared) sys_clearSettings();
  return &g_settings;
}

void SYS_setMemoryConfig(uint32_t unused, uint32_t rootSize, uint32_t rootFlags) {
  StartupSettings* s = SYS_getStartupSettings();
  s->unused = unused;
  s->rootSize = rootSize;
  s->rootFlags = rootFlags;
}

void SYS_setRootBlockLists(MemSizeClass* table, int32_t count) {
  StartupSettings* s = SYS_getStartupSettings();
  s->rootClasses = table;
  s->rootClassCount = count;
}

void SYS_setScriptMemory(uint32_t perCall, uint32_t inAll) {
  StartupSettings* s = SYS_getStartupSettings();
  s->scriptCallMemory = perCall;
  s->scriptMemory = inAll;
}

void SYS_setScriptCallTime(uint32_t ms) { SYS_getStartupSettings()->scriptCallMs = ms; }

int SYS_checkVersion(const char* tag) {
  // The tag may be shorter than 6 bytes: stop at its terminator.
  static const char kVersion[6] = "v0.80";
  if (!tag) return 1;
  for (int i = 0; i < 6; ++i) {
    // "v0.80" matches through its terminator at i = 5 and gives 0; "v0.8" differs at i = 4 and
    // "v0.80b" at i = 5, so both give 1.
    if (tag[i] != kVersion[i]) return 1;
    if (!tag[i]) break;
  }
  return 0;
}
