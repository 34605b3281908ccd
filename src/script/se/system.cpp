/*
 * Brings the scripted-event tables up in a fixed order from one block of settings and takes them
 * down again. The pool is made before the tables and destroyed after them, and the built-ins and
 * script library are registered last. One static record holds the settings and the flags that make
 * a repeated start do nothing.
 */
#include "script/se/system.h"

#include <cstring>

#include "script/se/builtins.h"
#include "script/se/command.h"
#include "script/se/compiler.h"
#include "script/se/dictionary.h"
#include "script/se/enumeration.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/pool.h"
#include "script/se/process.h"
#include "script/se/selib.h"

namespace {

const SeConfig kDefaults = {0x38000, 4096, 4096, 64, 64, 64, 64, 8, 8, 8, 8, 32, 32, 128, 128, 1600, 128};

struct SystemState {
  uint32_t flags;
  SeConfig config;
} g_sys;

int32_t word(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

void SE_configure(const SeConfig* config) {
  const uint32_t* given = reinterpret_cast<const uint32_t*>(config);
  const uint32_t* defaults = reinterpret_cast<const uint32_t*>(&kDefaults);
  uint32_t* out = reinterpret_cast<uint32_t*>(&g_sys.config);
  // Both structs are walked as word arrays, so kDefaults must keep SeConfig's field order. Given
  // {0, 8192, 0, ...}, poolBytes becomes 0x38000, dictBytes stays 8192 and dictGrowBytes becomes
  // 4096.
  for (size_t i = 0; i < sizeof(SeConfig) / sizeof(uint32_t); ++i)
    out[i] = given && given[i] ? given[i] : defaults[i];
  g_sys.flags |= SE_SYSTEM_CONFIGURED;
}

void SE_init(uint32_t scratchBytes) {
  if (g_sys.flags & SE_SYSTEM_STARTED) return;
  if (!(g_sys.flags & SE_SYSTEM_CONFIGURED)) SE_configure(nullptr);
  const SeConfig& c = g_sys.config;
  se_poolCreate(c.poolBytes);
  SE_eventInit(word(c.eventCount), word(c.eventGrowth), word(c.eventHashEntries));
  SE_commandInit(word(c.commandCount), word(c.commandGrowth), word(c.commandHashEntries));
  SE_processInit(word(c.processCount), word(c.processGrowth), scratchBytes);
  SE_dictInit(c.dictBytes, c.dictGrowBytes, word(c.dictHashEntries));
  SE_enumInit(word(c.enumCount), word(c.enumGrowth));
  SE_compilerInit();
  SE_globalInit(word(c.globalCount), word(c.globalGrowth), word(c.globalHashEntries));
  g_sys.flags |= SE_SYSTEM_STARTED;
  se_registerBuiltins();
  // Registers nothing without a script state, and a repeated SE_init returns before reaching this,
  // so the script state must exist first.
  se_registerLibrary();
}

void SE_shutdown() {
  if (g_sys.flags & SE_SYSTEM_STARTED) {
    SE_processShutdown();
    SE_eventShutdown();
    SE_globalShutdown();
    SE_compilerShutdown();
    SE_enumShutdown();
    SE_commandShutdown();
    SE_dictShutdown();
    se_poolDestroy();
  }
  // Also runs when the system was never started, dropping a configuration still waiting for
  // SE_init.
  std::memset(&g_sys, 0, sizeof g_sys);
}

uint32_t SE_getSystemFlags() { return g_sys.flags; }

const SeConfig* SE_getConfig() { return &g_sys.config; }

void SE_emptyFunction(EntityRec*) {}
