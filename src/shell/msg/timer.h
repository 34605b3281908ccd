// The system's millisecond and microsecond clocks, and a table of 16 periodic
// callbacks driven by a one-shot timer that is re-armed at every tick.
#pragma once
#include <cstdint>

struct TimerSlot;
typedef void (*TimerSlotFn)(TimerSlot* slot);

enum : uint32_t { TIMER_SLOT_ACTIVE = 0x80000000u };
enum { TIMER_SLOT_COUNT = 16 };

struct TimerSlot {
  uint32_t flags;    // TIMER_SLOT_ACTIVE while the slot is in use
  uint32_t period;   // milliseconds between calls
  TimerSlotFn callback;
  int32_t countdown; // milliseconds left until the next call
  uintptr_t owner;   // the slot owner's word
};

// System milliseconds (wraps at 32 bits); any thread.
uint32_t TIME_getMs();
// Microseconds of the high-resolution clock; any thread.
uint64_t TIME_getUs();

// First pass of the start-up: clears the slots and the timer state.
void timer_clear();
// Arms the one-shot timer (20 ms) that runs the slots.
void TIMER_init();
// Stops the timer; no tick runs once this has returned.
void TIMER_shutdown();

// Puts a periodic callback in slot `index` (0 to 15): the callback runs on the
// timer thread every `periodMs` milliseconds, first after one period. Answers
// 1, or 0 for a bad index, a zero period or a null callback.
int TIMER_setSlot(int index, uint32_t periodMs, TimerSlotFn callback, uintptr_t owner);
// Frees slot `index`; its callback is not called again.
void TIMER_clearSlot(int index);
