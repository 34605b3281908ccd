// The scripted-event system as a whole: its configuration, start-up and
// shut-down.
//
// Start-up makes the pool "MEMPOOL:ScriptedEvents", in which every table,
// hash, record and text of the system lives, then the event table, the command
// registry, the process table, the dictionary, the enumerations and the
// globals, registers the built-in commands and the script library SE.
#pragma once
#include <cstdint>

// Seventeen words; a word given as 0 takes its default.
struct SeConfig {
  uint32_t poolBytes;          // 0x38000
  uint32_t dictBytes;          // 4096
  uint32_t dictGrowBytes;      // 4096
  uint32_t eventCount;         // 64
  uint32_t eventGrowth;        // 64
  uint32_t commandCount;       // 64
  uint32_t commandGrowth;      // 64
  uint32_t processCount;       // 8
  uint32_t processGrowth;      // 8
  uint32_t enumCount;          // 8
  uint32_t enumGrowth;         // 8
  uint32_t globalCount;        // 32
  uint32_t globalGrowth;       // 32
  uint32_t eventHashEntries;   // 128
  uint32_t commandHashEntries; // 128
  uint32_t dictHashEntries;    // 1600
  uint32_t globalHashEntries;  // 128
};
static_assert(sizeof(SeConfig) == 17 * 4, "SeConfig is 17 words");

// System flags.
enum : uint32_t {
  SE_SYSTEM_STARTED = 1,
  SE_SYSTEM_CONFIGURED = 4,
};

// Takes the configuration (defaults for zeros) for the next SE_init.
void SE_configure(const SeConfig* config);
// Starts the system; every process gets a zero-filled scratch block of
// `scratchBytes` (0 for none). Configures with defaults when SE_configure was
// not called. Does nothing when the system is started.
void SE_init(uint32_t scratchBytes);
// Ends every process, frees everything with the pool and forgets the
// configuration.
void SE_shutdown();
// SE_SYSTEM_* flags.
uint32_t SE_getSystemFlags();
// The configuration in use (defaults filled in).
const SeConfig* SE_getConfig();

struct EntityRec;
// Does nothing: the free callback of the entity classes that free nothing
// of their own.
void SE_emptyFunction(EntityRec* entity);
