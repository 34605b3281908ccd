// Countdown timers driven by the frame sync, counted in ticks of 1/30 s (30
// one second, 1800 one minute). Each live timer has its own frame-sync
// handler; it fires once (its callback runs with the user value) when the
// game time since its creation reaches its duration, and is then freed.
//
// A timer is addressed by a handle that carries a serial: once the timer has
// fired or been freed, every operation on its handle does nothing (the user
// value reads null), even when its record has been reused.
#pragma once
#include <cstdint>

typedef void (*UtilTimerFn)(void* user);
typedef void* UtilTimerHandle;

// Null when ticks is not above 0 or no callback is given.
UtilTimerHandle UTIL_timerCreate(float ticks, UtilTimerFn callback, void* user);
void UTIL_timerPause(UtilTimerHandle timer);
void UTIL_timerResume(UtilTimerHandle timer);
// Runs the callback now, then frees the timer.
void UTIL_timerFire(UtilTimerHandle timer);
// Frees without running the callback.
void UTIL_timerFree(UtilTimerHandle timer);
void* UTIL_timerGetUser(UtilTimerHandle timer);
// The remaining fraction (1 at creation, 0 spent); -1 for a gone timer.
float UTIL_timerRemaining(UtilTimerHandle timer);
// Live timers.
int32_t UTIL_timerCount();
// Frees every live timer and its table (the utilities' shut-down).
void util_timersShutdown();
