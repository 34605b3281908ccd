#include "shell/msg/timer.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/thread.h"

namespace {

const uint32_t kIdleDelayMs = 20;     // the timer ticks this often without work
const uint32_t kLateDelayMs = 2;      // delay when the due slot is already late
const int32_t kHorizonMs = 1000;      // slots further away are not picked

struct TimerState {
  uint32_t status;
  TimerSlot slots[TIMER_SLOT_COUNT];
  TimerSlot* due;      // the slot found due for the next tick
  uint32_t event;      // the armed one-shot event
  uint32_t armedDelay; // the delay it was armed with
  int stopping;        // set by TIMER_shutdown: ticks no longer re-arm
};

TimerState g_timer;
// Guards the slots and the timer state between the timer thread and the
// threads that change slots. Made once and kept for the life of the process,
// because a tick may still be waiting for it while the timer shuts down.
PfLock* g_timerLock;

PfLock* timerLock() {
  if (!g_timerLock) g_timerLock = PF_lockCreate();
  return g_timerLock;
}

// Counts every active slot down by the delay just elapsed and picks the slot
// with the smallest countdown below the horizon (the first of equal ones). Its
// countdown is the next delay; with no such slot the timer idles.
uint32_t findNext() {
  TimerSlot* best = nullptr;
  for (TimerSlot& slot : g_timer.slots) {
    if (!(slot.flags & TIMER_SLOT_ACTIVE)) continue;
    slot.countdown -= static_cast<int32_t>(g_timer.armedDelay);
    if (slot.countdown < kHorizonMs && (!best || slot.countdown < best->countdown)) best = &slot;
  }
  g_timer.due = best;
  if (!best) return kIdleDelayMs;
  // A zero delay cannot be armed; a slot that is due now or late waits 2 ms.
  return best->countdown > 0 ? static_cast<uint32_t>(best->countdown) : kLateDelayMs;
}

void fireSlot(TimerSlot* slot) {
  if (!(slot->flags & TIMER_SLOT_ACTIVE)) return;
  slot->countdown += static_cast<int32_t>(slot->period);
  if (slot->callback) slot->callback(slot);
}

void tick(void*) {
  PF_lockEnter(timerLock());
  if (g_timer.stopping) {
    PF_lockLeave(timerLock());
    return;
  }
  if (g_timer.due) {
    TimerSlot* slot = g_timer.due;
    g_timer.due = nullptr;
    fireSlot(slot);
  }
  uint32_t delay = findNext();
  g_timer.event = PF_timerArm(delay, tick, nullptr);
  g_timer.armedDelay = delay;
  PF_lockLeave(timerLock());
}

}  // namespace

uint32_t TIME_getMs() { return PF_clockMs(); }

uint64_t TIME_getUs() { return PF_clockUs(); }

void timer_clear() {
  PF_lockEnter(timerLock());
  std::memset(&g_timer, 0, sizeof g_timer);
  g_timer.status = 1;
  PF_lockLeave(timerLock());
}

void TIMER_init() {
  PF_lockEnter(timerLock());
  if (g_timer.status & 2) {
    PF_lockLeave(timerLock());
    return;
  }
  g_timer.due = nullptr;
  g_timer.stopping = 0;
  g_timer.armedDelay = kIdleDelayMs;
  g_timer.event = PF_timerArm(kIdleDelayMs, tick, nullptr);
  g_timer.status |= 3;
  PF_lockLeave(timerLock());
}

void TIMER_shutdown() {
  PF_lockEnter(timerLock());
  g_timer.stopping = 1;
  uint32_t event = g_timer.event;
  g_timer.event = 0;
  PF_lockLeave(timerLock());
  // Outside the lock: a tick that is already running waits for the lock,
  // sees the stop and arms nothing more; a tick that re-armed before the stop
  // left its new event in g_timer.event, which is the one cancelled here.
  PF_timerCancel(event);
  PF_lockEnter(timerLock());
  std::memset(&g_timer, 0, sizeof g_timer);
  PF_lockLeave(timerLock());
}

int TIMER_setSlot(int index, uint32_t periodMs, TimerSlotFn callback, uintptr_t owner) {
  if (index < 0 || index >= TIMER_SLOT_COUNT || periodMs == 0 || !callback) return 0;
  PF_lockEnter(timerLock());
  TimerSlot& slot = g_timer.slots[index];
  slot.period = periodMs;
  slot.callback = callback;
  slot.countdown = static_cast<int32_t>(periodMs);
  slot.owner = owner;
  slot.flags = TIMER_SLOT_ACTIVE;
  PF_lockLeave(timerLock());
  return 1;
}

void TIMER_clearSlot(int index) {
  if (index < 0 || index >= TIMER_SLOT_COUNT) return;
  PF_lockEnter(timerLock());
  if (g_timer.due == &g_timer.slots[index]) g_timer.due = nullptr;
  std::memset(&g_timer.slots[index], 0, sizeof(TimerSlot));
  PF_lockLeave(timerLock());
}
