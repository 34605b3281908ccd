// The clock concern of the platform layer: monotonic millisecond and
// microsecond clocks, and one-shot timer events served by one timer thread.
//
// Besides the real clock there is a manual clock for tests: while it is on,
// time stands still except when PF_clockAdvance moves it, and timer events
// that fall due fire inside PF_clockAdvance, on the calling thread, with the
// clock set to each event's due time. Every timing test is exact that way.
#pragma once
#include <cstdint>

// Monotonic milliseconds (wraps at 32 bits); the same time base as
// PF_clockUs, truncated.
uint32_t PF_clockMs();
// Monotonic microseconds.
uint64_t PF_clockUs();

// Where the manual clock starts each time it is switched on: ten seconds,
// like a machine that has been up for a while.
enum : uint64_t { PF_CLOCK_MANUAL_START_US = 10000000 };

// Switches the manual clock on (starting at PF_CLOCK_MANUAL_START_US) or back
// to the real clock. Waiting timer events keep the time they still had to wait.
void PF_clockSetManual(int on);
int PF_clockIsManual();
// Moves the manual clock forward, firing the timer events that fall due in
// order; nothing while the real clock runs.
void PF_clockAdvance(uint32_t ms);
void PF_clockAdvanceUs(uint64_t us);

typedef void (*PfTimerFn)(void* user);

// Arms a one-shot event: after `delayMs` milliseconds (at least 1) fn(user)
// runs once on the timer thread (on the advancing thread under the manual
// clock). Answers the event's id, never 0; 0 when no event can be armed.
uint32_t PF_timerArm(uint32_t delayMs, PfTimerFn fn, void* user);
// Cancels an event. When its callback is running on another thread at that
// moment, waits until it has returned. Answers 1 when the event was still
// waiting, 0 otherwise.
int PF_timerCancel(uint32_t id);
