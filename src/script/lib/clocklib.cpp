/*
 * Registers the script library CLOCK, whose functions each pass through pushPart or setPart to one
 * slot of g_clock. SCRIPT_openClockLib fills that record before it registers anything, because the
 * slots are called without a null test.
 */
#include "script/lib/clocklib.h"

#include "script/core/script.h"
#include "script/core/scriptargs.h"

namespace {

ScriptClockHooks g_clock;

typedef int32_t (*ClockGetFn)();
typedef void (*ClockSetFn)(int32_t);

int pushPart(lua_State* L, ClockGetFn get) {
  // Scripts get the integer as a float, exact up to 16,777,216.
  lua_pushnumber(L, static_cast<float>(get()));
  return 1;
}

int setPart(lua_State* L, ClockSetFn set) {
  int32_t n = 0;
  SCRIPT_getArgs(L, "I", &n);
  set(n);
  return 0;
}

// The slot is read at each call, so hooks replaced by a later SCRIPT_openClockLib take effect
// without registering again.
int clock_getSeconds(lua_State* L) { return pushPart(L, g_clock.getSeconds); }
int clock_getMinutes(lua_State* L) { return pushPart(L, g_clock.getMinutes); }
int clock_getHours(lua_State* L) { return pushPart(L, g_clock.getHours); }
int clock_getDays(lua_State* L) { return pushPart(L, g_clock.getDays); }
int clock_setSeconds(lua_State* L) { return setPart(L, g_clock.setSeconds); }
int clock_setMinutes(lua_State* L) { return setPart(L, g_clock.setMinutes); }
int clock_setHours(lua_State* L) { return setPart(L, g_clock.setHours); }
int clock_setDays(lua_State* L) { return setPart(L, g_clock.setDays); }
int clock_pause(lua_State* L) { return setPart(L, g_clock.pause); }

const ScriptLibEntry kClock[] = {
    {"getSeconds", clock_getSeconds}, {"getMinutes", clock_getMinutes}, {"getHours", clock_getHours},
    {"getDays", clock_getDays},       {"setSeconds", clock_setSeconds}, {"setMinutes", clock_setMinutes},
    {"setHours", clock_setHours},     {"setDays", clock_setDays},       {"pause", clock_pause},
};

}  // namespace

void SCRIPT_openClockLib(const ScriptClockHooks* clock) {
  g_clock = clock ? *clock : ScriptClockHooks();
  // Must come before registration: it fills the slots left empty, including all of them when clock
  // was null.
  HOOK_fillNeutral(g_clock);
  // The hooks are kept even without a state, but CLOCK is then not registered, and another call is
  // needed once there is one.
  if (!SCRIPT_getState()) return;
  lua_State* L = SCRIPT_lock();
  SCRIPT_registerLibrary(L, "CLOCK", kClock, sizeof kClock / sizeof kClock[0]);
  SCRIPT_unlock();
}

const ScriptClockHooks* SCRIPT_clockHooks() { return &g_clock; }
