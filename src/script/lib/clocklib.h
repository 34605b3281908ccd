// The script library CLOCK over the game's play-time clock.
//
// The game clock lives in the world layer, above the scripts: when it starts
// it hands its functions over in a ScriptClockHooks record and the library is
// registered. An empty slot reads as 0 and sets nothing.
//   getSeconds, getMinutes, getHours, getDays  the play time's parts (integers)
//   setSeconds(n), setMinutes(n), setHours(n), setDays(n)  set a part
//   pause(flag)  pauses the game clock when nonzero, resumes it when 0
#pragma once
#include <cstdint>

struct ScriptClockHooks {
  int32_t (*getSeconds)();
  int32_t (*getMinutes)();
  int32_t (*getHours)();
  int32_t (*getDays)();
  void (*setSeconds)(int32_t n);
  void (*setMinutes)(int32_t n);
  void (*setHours)(int32_t n);
  void (*setDays)(int32_t n);
  void (*pause)(int32_t flag);
};

// Keeps a copy of the hooks (null: none) and registers CLOCK; takes the
// script lock. Nothing happens before the script core has started.
void SCRIPT_openClockLib(const ScriptClockHooks* clock);
