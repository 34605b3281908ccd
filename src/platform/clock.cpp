#include "platform/clock.h"

#include <pthread.h>
#include <time.h>

#include <atomic>

namespace {

const int kMaxEvents = 32;

struct TimerEvent {
  uint32_t id;
  uint64_t due;  // microseconds of the clock in use
  PfTimerFn fn;
  void* user;
};

// Plain records and atomics only: nothing here has a destructor, so a timer
// thread still ending at process exit never sees its state torn down.
struct ClockState {
  pthread_mutex_t mutex;
  pthread_cond_t wake;  // the timer thread waits here for work or its next due time
  pthread_cond_t done;  // signalled when a callback has returned
  int threadStarted;
  TimerEvent events[kMaxEvents];
  int eventCount;
  uint32_t lastId;
  int firing;  // a callback is running
  uint32_t firingId;
  pthread_t firingThread;
};

ClockState g_clock = {PTHREAD_MUTEX_INITIALIZER, {}, {}, 0, {}, 0, 0, 0, 0, {}};
pthread_once_t g_once = PTHREAD_ONCE_INIT;
std::atomic<int> g_manual{0};
std::atomic<uint64_t> g_manualUs{PF_CLOCK_MANUAL_START_US};

// The condition variables measure their time-outs on the monotonic clock.
void initConditions() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&g_clock.wake, &attr);
  pthread_cond_init(&g_clock.done, &attr);
  pthread_condattr_destroy(&attr);
}

uint64_t realUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

uint64_t nowUs() { return g_manual.load() ? g_manualUs.load() : realUs(); }

// Index of the waiting event due first (the first armed among equal ones),
// -1 when none waits. Caller holds the mutex.
int earliestEvent() {
  int best = -1;
  for (int i = 0; i < g_clock.eventCount; ++i)
    if (best < 0 || g_clock.events[i].due < g_clock.events[best].due) best = i;
  return best;
}

// Takes event i out of the table, keeping the others in arming order.
TimerEvent takeEvent(int i) {
  TimerEvent ev = g_clock.events[i];
  for (int j = i + 1; j < g_clock.eventCount; ++j) g_clock.events[j - 1] = g_clock.events[j];
  --g_clock.eventCount;
  return ev;
}

// Runs a callback without the mutex; the caller holds it before and after.
void fire(const TimerEvent& ev) {
  g_clock.firing = 1;
  g_clock.firingId = ev.id;
  g_clock.firingThread = pthread_self();
  pthread_mutex_unlock(&g_clock.mutex);
  ev.fn(ev.user);
  pthread_mutex_lock(&g_clock.mutex);
  g_clock.firing = 0;
  g_clock.firingId = 0;
  pthread_cond_broadcast(&g_clock.done);
}

bool firingElsewhere() {
  return g_clock.firing && !pthread_equal(g_clock.firingThread, pthread_self());
}

void* timerThread(void*) {
  pthread_mutex_lock(&g_clock.mutex);
  for (;;) {
    if (g_clock.eventCount == 0) {
      // Nothing armed: the thread ends, so no idle thread outlives the timers
      // (a later arm starts a new one).
      g_clock.threadStarted = 0;
      break;
    }
    int i = g_manual.load() ? -1 : earliestEvent();
    if (i < 0) {
      pthread_cond_wait(&g_clock.wake, &g_clock.mutex);
      continue;
    }
    uint64_t due = g_clock.events[i].due;
    if (due <= realUs()) {
      TimerEvent ev = takeEvent(i);
      fire(ev);
      continue;
    }
    timespec ts;
    ts.tv_sec = static_cast<time_t>(due / 1000000u);
    ts.tv_nsec = static_cast<long>(due % 1000000u) * 1000;
    pthread_cond_timedwait(&g_clock.wake, &g_clock.mutex, &ts);
  }
  pthread_mutex_unlock(&g_clock.mutex);
  return nullptr;
}

// Starts the timer thread on first use. Caller holds the mutex.
bool ensureThread() {
  if (g_clock.threadStarted) return true;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, timerThread, nullptr) != 0) return false;
  pthread_detach(thread);
  g_clock.threadStarted = 1;
  return true;
}

}  // namespace

uint64_t PF_clockUs() { return nowUs(); }

uint32_t PF_clockMs() { return static_cast<uint32_t>(nowUs() / 1000u); }

int PF_clockIsManual() { return g_manual.load(); }

void PF_clockSetManual(int on) {
  pthread_once(&g_once, initConditions);
  pthread_mutex_lock(&g_clock.mutex);
  uint64_t before = nowUs();
  g_manual.store(on ? 1 : 0);
  if (on) g_manualUs.store(PF_CLOCK_MANUAL_START_US);
  uint64_t after = nowUs();
  for (int i = 0; i < g_clock.eventCount; ++i) {
    uint64_t due = g_clock.events[i].due;
    g_clock.events[i].due = after + (due > before ? due - before : 0);
  }
  pthread_cond_broadcast(&g_clock.wake);
  pthread_mutex_unlock(&g_clock.mutex);
}

void PF_clockAdvance(uint32_t ms) { PF_clockAdvanceUs(static_cast<uint64_t>(ms) * 1000u); }

void PF_clockAdvanceUs(uint64_t us) {
  if (!g_manual.load()) return;
  pthread_once(&g_once, initConditions);
  pthread_mutex_lock(&g_clock.mutex);
  uint64_t target = g_manualUs.load() + us;
  for (;;) {
    while (firingElsewhere()) pthread_cond_wait(&g_clock.done, &g_clock.mutex);
    int i = earliestEvent();
    if (i < 0 || g_clock.events[i].due > target) break;
    TimerEvent ev = takeEvent(i);
    if (ev.due > g_manualUs.load()) g_manualUs.store(ev.due);
    fire(ev);
  }
  if (target > g_manualUs.load()) g_manualUs.store(target);
  pthread_mutex_unlock(&g_clock.mutex);
}

uint32_t PF_timerArm(uint32_t delayMs, PfTimerFn fn, void* user) {
  if (!fn) return 0;
  if (delayMs < 1) delayMs = 1;
  pthread_once(&g_once, initConditions);
  pthread_mutex_lock(&g_clock.mutex);
  uint32_t id = 0;
  if (ensureThread() && g_clock.eventCount < kMaxEvents) {
    if (++g_clock.lastId == 0) ++g_clock.lastId;
    id = g_clock.lastId;
    g_clock.events[g_clock.eventCount++] = {id, nowUs() + static_cast<uint64_t>(delayMs) * 1000u, fn, user};
    // On the manual clock the timer thread fires nothing (the thread that
    // advances the clock does): waking it for each arm only cost a switch
    // to it and back, at every tick of the sound engine's cycle.
    if (!g_manual.load()) pthread_cond_broadcast(&g_clock.wake);
  }
  pthread_mutex_unlock(&g_clock.mutex);
  return id;
}

int PF_timerCancel(uint32_t id) {
  if (id == 0) return 0;
  pthread_once(&g_once, initConditions);
  pthread_mutex_lock(&g_clock.mutex);
  int waiting = 0;
  for (int i = 0; i < g_clock.eventCount; ++i) {
    if (g_clock.events[i].id == id) {
      takeEvent(i);
      waiting = 1;
      // The timer thread re-plans, or ends when idle; on the manual clock
      // it has nothing to re-plan.
      if (!g_manual.load() || g_clock.eventCount == 0) pthread_cond_broadcast(&g_clock.wake);
      break;
    }
  }
  while (!waiting && firingElsewhere() && g_clock.firingId == id)
    pthread_cond_wait(&g_clock.done, &g_clock.mutex);
  pthread_mutex_unlock(&g_clock.mutex);
  return waiting;
}
