#include "frontend/util/timers.h"

#include <cstring>

#include "game/main/gamestate.h"
#include "shell/core/memory.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/gameclock.h"

namespace {

// The frame-sync handlers of the timers: called with the argument words,
// result ignored.
const uint32_t kTimerHandlerFlags = MSG_HANDLER_RAW;

struct TimerRec {
  float fraction;  // 1 at creation, 0 spent
  float rate;      // 1 / ticks
  UtilTimerFn callback;
  void* user;
  int32_t paused;
  int32_t live;
  uint32_t serial;  // new each time the record is taken
  MsgHandlerHandle handler;
};

struct TimerState {
  TimerRec* records;
  int32_t capacity;
  int32_t live;
};
TimerState g_timers;
// Serials come from one counter that outlives a shut-down, so a handle kept
// from before never names a later timer.
uint32_t g_nextSerial;

// A handle: the record's serial in the high word, its index + 1 in the low.
UtilTimerHandle makeHandle(int32_t index, uint32_t serial) {
  const uintptr_t word = (static_cast<uintptr_t>(serial) << 32) | static_cast<uintptr_t>(index + 1);
  return reinterpret_cast<UtilTimerHandle>(word);
}

// The live record a handle names, null when it is gone.
TimerRec* recordOf(UtilTimerHandle handle) {
  const uintptr_t word = reinterpret_cast<uintptr_t>(handle);
  const int64_t index = static_cast<int64_t>(word & 0xffffffffu) - 1;
  const uint32_t serial = static_cast<uint32_t>(word >> 32);
  if (index < 0 || index >= g_timers.capacity) return nullptr;
  TimerRec& r = g_timers.records[index];
  return r.live && r.serial == serial ? &r : nullptr;
}

void release(TimerRec* r) {
  if (r->handler) MSG_removeHandle(r->handler);
  r->handler = nullptr;
  r->live = 0;
  r->callback = nullptr;
  r->user = nullptr;
  --g_timers.live;
}

// Runs the callback, then frees the timer unless the callback already has.
void fire(int32_t index) {
  TimerRec& r = g_timers.records[index];
  const uint32_t serial = r.serial;
  r.fraction = 0.0f;
  UtilTimerFn callback = r.callback;
  void* user = r.user;
  callback(user);
  // The table may have grown in the callback: look the record up again.
  if (TimerRec* again = recordOf(makeHandle(index, serial))) release(again);
}

int timerStep(MsgHandle, MsgHandlerHandle handler, MsgWord*) {
  const int32_t index = static_cast<int32_t>(handler->userData);
  if (index < 0 || index >= g_timers.capacity) return 0;
  TimerRec& r = g_timers.records[index];
  if (!r.live || r.handler != handler) return 0;
  if (IV_mainState.frozen || r.paused) return 0;
  r.fraction -= g_clockTiming.step30 * r.rate;
  if (r.fraction <= 0.0f) fire(index);
  return 0;
}

int32_t freeIndex() {
  for (int32_t i = 0; i < g_timers.capacity; ++i)
    if (!g_timers.records[i].live) return i;
  const int32_t grown = g_timers.capacity ? g_timers.capacity * 2 : 32;
  const uint32_t bytes = static_cast<uint32_t>(grown * sizeof(TimerRec));
  void* block = g_timers.records ? MEM_realloc(g_timers.records, bytes) : MEM_alloc(bytes, 0);
  if (!block) return -1;
  g_timers.records = static_cast<TimerRec*>(block);
  std::memset(g_timers.records + g_timers.capacity, 0, (grown - g_timers.capacity) * sizeof(TimerRec));
  const int32_t index = g_timers.capacity;
  g_timers.capacity = grown;
  return index;
}

}  // namespace

UtilTimerHandle UTIL_timerCreate(float ticks, UtilTimerFn callback, void* user) {
  if (!(ticks > 0.0f) || !callback) return nullptr;
  const int32_t index = freeIndex();
  if (index < 0) return nullptr;
  TimerRec& r = g_timers.records[index];
  MsgHandlerHandle handler = MSG_addHandler(timerStep, SYSMSG_FRAMESYNC, kTimerHandlerFlags);
  if (!handler) return nullptr;
  handler->userData = static_cast<uintptr_t>(index);
  if (++g_nextSerial == 0) g_nextSerial = 1;
  r.serial = g_nextSerial;
  r.fraction = 1.0f;
  r.rate = 1.0f / ticks;
  r.callback = callback;
  r.user = user;
  r.paused = 0;
  r.live = 1;
  r.handler = handler;
  ++g_timers.live;
  return makeHandle(index, r.serial);
}

void UTIL_timerPause(UtilTimerHandle timer) {
  if (TimerRec* r = recordOf(timer)) r->paused = 1;
}

void UTIL_timerResume(UtilTimerHandle timer) {
  if (TimerRec* r = recordOf(timer)) r->paused = 0;
}

void UTIL_timerFire(UtilTimerHandle timer) {
  if (TimerRec* r = recordOf(timer)) fire(static_cast<int32_t>(r - g_timers.records));
}

void UTIL_timerFree(UtilTimerHandle timer) {
  if (TimerRec* r = recordOf(timer)) release(r);
}

void* UTIL_timerGetUser(UtilTimerHandle timer) {
  TimerRec* r = recordOf(timer);
  return r ? r->user : nullptr;
}

float UTIL_timerRemaining(UtilTimerHandle timer) {
  TimerRec* r = recordOf(timer);
  return r ? r->fraction : -1.0f;
}

int32_t UTIL_timerCount() { return g_timers.live; }

void util_timersShutdown() {
  for (int32_t i = 0; i < g_timers.capacity; ++i)
    if (g_timers.records[i].live) release(&g_timers.records[i]);
  if (g_timers.records) MEM_free(g_timers.records);
  g_timers = TimerState{};
}
