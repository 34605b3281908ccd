// The script library CLOCK over the game's play-time clock.
//
// The game clock lives in the world layer, above the scripts: when it starts
// it hands its functions over in a ScriptClockHooks record and the library is
// registered. An empty slot reads as 0 and sets nothing.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

#define SCRIPT_CLOCK_SLOTS(X)                       \
  /* The play time's parts (integers). */           \
  X(int32_t, getSeconds, ())                        \
  X(int32_t, getMinutes, ())                        \
  X(int32_t, getHours, ())                          \
  X(int32_t, getDays, ())                           \
  /* Set a part. */                                 \
  X(void, setSeconds, (int32_t n))                  \
  X(void, setMinutes, (int32_t n))                  \
  X(void, setHours, (int32_t n))                    \
  X(void, setDays, (int32_t n))                     \
  /* Pauses the game clock when nonzero, resumes it \
     when 0. */                                     \
  X(void, pause, (int32_t flag))

struct ScriptClockHooks {
  SCRIPT_CLOCK_SLOTS(HOOK_SLOT_NEUTRAL)
};
HOOK_TABLE(ScriptClockHooks, SCRIPT_CLOCK_SLOTS(HOOK_ROW))

// Keeps a copy of the hooks (null: none) and registers CLOCK; takes the
// script lock. Nothing happens before the script core has started.
void SCRIPT_openClockLib(const ScriptClockHooks* clock);
// The hooks kept.
const ScriptClockHooks* SCRIPT_clockHooks();
