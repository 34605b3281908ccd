#include "shell/sys/thread.h"

#include <cstring>

#include "platform/thread.h"
#include "shell/core/blocklist.h"
#include "shell/core/crit.h"

static const uint32_t kRegistryCount = 8;
static const uint32_t kRegistryGrow = 16;
static const uint32_t kEventCount = 32;
static const uint32_t kEventGrow = 16;

struct EventHandle {
  uint32_t inUse;  // the pool's in-use mark
  PfEvent* event;
};

// The first blocks of both lists live here, so that threads and events work
// before the memory module has made the root pool.
alignas(16) static unsigned char g_registryBlock[blocklist_bytesFor(kRegistryCount, sizeof(ThreadRecord))];
alignas(16) static unsigned char g_eventBlock[blocklist_bytesFor(kEventCount, sizeof(EventHandle))];

static struct {
  uint32_t status;
  BLOCKLIST* list;
} g_threads;

static struct {
  uint32_t status;
  BLOCKLIST* list;
} g_events;

// ---------------------------------------------------------------------------
// Events

void EVENT_init() {
  std::memset(&g_events, 0, sizeof g_events);
  std::memset(g_eventBlock, 0, sizeof g_eventBlock);
  g_events.list = BLOCKLIST_createNamed(g_eventBlock, kEventCount, sizeof(EventHandle), 0x80000000u, kEventGrow,
                                        BLOCKLIST_KEEP_FIRST | BLOCKLIST_OWN_LOCK, "EVENTS");
  g_events.status = 3;
}

static int closeEvent(BLOCKLIST*, void* elem, void*) {
  EventHandle* e = static_cast<EventHandle*>(elem);
  PF_eventDestroy(e->event);
  e->event = nullptr;
  return 0;
}

void EVENT_shutdown() {
  if (g_events.list) {
    BLOCKLIST_find(g_events.list, closeEvent, nullptr);
    BLOCKLIST_destroy(g_events.list);
  }
  std::memset(&g_events, 0, sizeof g_events);
}

EventHandle* EVENT_create() {
  if (!g_events.list) return nullptr;
  EventHandle* e = static_cast<EventHandle*>(BLOCKLIST_alloc(g_events.list));
  if (!e) return nullptr;
  e->event = PF_eventCreate();
  if (!e->event) {
    BLOCKLIST_free(g_events.list, e);
    return nullptr;
  }
  return e;
}

void EVENT_destroy(EventHandle* e) {
  if (!e || !g_events.list) return;
  PF_eventDestroy(e->event);
  e->event = nullptr;
  BLOCKLIST_free(g_events.list, e);
}

// ---------------------------------------------------------------------------
// Registry

// The registry's lock is the list's own; it is re-entrant, so the compound
// steps below hold it around the list's own operations.
static void lockRegistry() { CRIT_enter(g_threads.list->lock); }
static void unlockRegistry() { CRIT_leave(g_threads.list->lock); }

static void resetContexts(ThreadRecord* rec) {
  MEM_initContext(&rec->memory);
  FILE_initThreadBase(&rec->file);
}

static void setUpUserBlock(ThreadRecord* rec) {
  std::memset(&rec->user, 0, sizeof rec->user);
  rec->user.first = 8;
  rec->user.lock = CRIT_create();
  rec->user.events[0] = EVENT_create();
  rec->user.events[1] = EVENT_create();
}

static void tearDownUserBlock(ThreadRecord* rec) {
  if (rec->user.lock) CRIT_destroy(rec->user.lock);
  EVENT_destroy(rec->user.events[0]);
  EVENT_destroy(rec->user.events[1]);
  std::memset(&rec->user, 0, sizeof rec->user);
}

// Closes a finished thread's handle, tears its block down and frees the record.
// Registry lock held.
static void freeRecord(ThreadRecord* rec) {
  PF_threadClose(rec->handle);
  rec->handle = nullptr;
  tearDownUserBlock(rec);
  BLOCKLIST_free(g_threads.list, rec);
}

static int isFinished(BLOCKLIST*, void* elem, void*) {
  return __atomic_load_n(&static_cast<ThreadRecord*>(elem)->finished, __ATOMIC_ACQUIRE) != 0;
}

static int levelOf(int kind) {
  switch (kind) {
    case THREAD_PRIORITY_LOWEST: return PF_PRIORITY_LOWEST;
    case THREAD_PRIORITY_BELOW_NORMAL: return PF_PRIORITY_BELOW_NORMAL;
    case THREAD_PRIORITY_ABOVE_NORMAL: return PF_PRIORITY_ABOVE_NORMAL;
    case THREAD_PRIORITY_HIGHEST: return PF_PRIORITY_HIGHEST;
    default: return PF_PRIORITY_NORMAL;
  }
}

void THREAD_init() {
  std::memset(&g_threads, 0, sizeof g_threads);
  std::memset(g_registryBlock, 0, sizeof g_registryBlock);
  g_threads.list = BLOCKLIST_createNamed(g_registryBlock, kRegistryCount, sizeof(ThreadRecord), THREAD_IN_USE,
                                         kRegistryGrow, BLOCKLIST_KEEP_FIRST | BLOCKLIST_OWN_LOCK, "THREADS");
  if (!g_threads.list) return;
  g_threads.status = 3;

  // The calling thread becomes "Main Thread"; its priority is left alone.
  PfThread* self = PF_threadAdopt();
  ThreadRecord* rec = static_cast<ThreadRecord*>(BLOCKLIST_alloc(g_threads.list));
  if (!rec || !self) return;
  rec->state = THREAD_IN_USE;
  rec->handle = self;
  rec->id = PF_threadId(self);
  rec->name = "Main Thread";
  setUpUserBlock(rec);
  resetContexts(rec);
  PF_threadSetUser(self, rec);
}

void thread_forgetRegistry() { std::memset(&g_threads, 0, sizeof g_threads); }

ThreadRecord* THREAD_getCurrent() {
  if (!g_threads.list) return nullptr;
  PfThread* self = PF_threadSelf();
  ThreadRecord* rec = static_cast<ThreadRecord*>(PF_threadGetUser(self));
  // The handle is written before the thread runs and cleared only after it has
  // ended, so no lock is needed (none may be: the memory module asks this on
  // every allocation). A record of an earlier registry no longer names it.
  return rec && rec->handle == self ? rec : nullptr;
}

void* THREAD_getContext(int part) {
  ThreadRecord* rec = THREAD_getCurrent();
  if (!rec) return nullptr;
  return part == 0 ? static_cast<void*>(&rec->memory) : static_cast<void*>(&rec->file);
}

void thread_resetContexts() {
  if (!g_threads.list) return;
  lockRegistry();
  for (int n = 0;; ++n) {
    ThreadRecord* rec = static_cast<ThreadRecord*>(BLOCKLIST_getUsed(g_threads.list, n));
    if (!rec) break;
    resetContexts(rec);
  }
  unlockRegistry();
}

struct StartBlock {
  ThreadFn fn;
  void* arg;
};

// First code of every created thread.
static int threadEntry(void* p) {
  StartBlock* start = static_cast<StartBlock*>(p);
  ThreadFn fn = start->fn;
  void* arg = start->arg;
  MEM_free(start);
  PF_comInit();
  int result = fn(arg);
  PF_comRelease();
  ThreadRecord* rec = THREAD_getCurrent();
  if (rec) __atomic_store_n(&rec->finished, 1, __ATOMIC_RELEASE);
  return result;
}

ThreadRecord* THREAD_create(ThreadFn fn, uint32_t flags, uint32_t, void* arg, const char* name) {
  if (!g_threads.list || !fn) return nullptr;
  lockRegistry();
  // Reaping: every finished thread's record goes back to the list.
  while (ThreadRecord* done = static_cast<ThreadRecord*>(BLOCKLIST_find(g_threads.list, isFinished, nullptr))) {
    done->state |= THREAD_LOOKED_AT;
    freeRecord(done);
  }
  ThreadRecord* rec = static_cast<ThreadRecord*>(BLOCKLIST_alloc(g_threads.list));
  // A reused record keeps its old contents: clear them before anyone can look.
  if (rec) std::memset(reinterpret_cast<char*>(rec) + sizeof rec->state, 0, sizeof *rec - sizeof rec->state);
  unlockRegistry();
  if (!rec) return nullptr;

  StartBlock* start = static_cast<StartBlock*>(MEM_alloc(sizeof(StartBlock), 0));
  PfThread* handle = start ? PF_threadCreate(threadEntry, start) : nullptr;
  if (!handle) {
    if (start) MEM_free(start);
    lockRegistry();
    BLOCKLIST_free(g_threads.list, rec);
    unlockRegistry();
    return nullptr;
  }
  start->fn = fn;
  start->arg = arg;

  // The thread waits behind its start gate while its record is filled in.
  rec->handle = handle;
  rec->id = PF_threadId(handle);
  rec->name = name;
  rec->state = THREAD_IN_USE | (flags & THREAD_PRIORITY_MASK);
  PF_threadSetPriority(handle, levelOf(static_cast<int>(flags & THREAD_PRIORITY_MASK)));
  resetContexts(rec);
  setUpUserBlock(rec);
  PF_threadSetUser(handle, rec);
  // Started, the gate opens apart from the permit, so a THREAD_wake that
  // comes before the thread has passed its gate is kept for its first sleep.
  if (flags & THREAD_CREATE_SUSPENDED)
    rec->state |= THREAD_SUSPENDED;
  else
    PF_threadStart(handle);
  return rec;
}

ThreadRecord* THREAD_start(ThreadFn fn, const char* name) { return THREAD_create(fn, 0, 0, nullptr, name); }

int THREAD_release(ThreadRecord* record) {
  if (!g_threads.list) return 0;
  ThreadRecord* rec = record ? record : THREAD_getCurrent();
  if (!rec) return 0;
  lockRegistry();
  if (!BLOCKLIST_owns(g_threads.list, rec) || !(rec->state & THREAD_IN_USE)) {
    unlockRegistry();
    return 0;
  }
  rec->state |= THREAD_LOOKED_AT;
  if (!isFinished(nullptr, rec, nullptr)) {
    unlockRegistry();
    return 0;
  }
  freeRecord(rec);
  unlockRegistry();
  return 1;
}

int THREAD_sleep(ThreadRecord* record) {
  ThreadRecord* self = THREAD_getCurrent();
  ThreadRecord* rec = record ? record : self;
  if (!rec) {
    // An unregistered thread can still wait for its permit.
    if (!record) PF_threadSleep();
    return 0;
  }
  lockRegistry();
  int previous = (rec->state & THREAD_SUSPENDED) ? 1 : 0;
  rec->state |= THREAD_SUSPENDED;
  unlockRegistry();
  if (rec == self) {
    PF_threadSleep();
    // Woken (or a wake was already waiting): running again.
    lockRegistry();
    rec->state &= ~THREAD_SUSPENDED;
    unlockRegistry();
  }
  return previous;
}

int THREAD_wake(ThreadRecord* record) {
  ThreadRecord* rec = record ? record : THREAD_getCurrent();
  if (!rec) return 0;
  lockRegistry();
  int previous = (rec->state & THREAD_SUSPENDED) ? 1 : 0;
  rec->state &= ~THREAD_SUSPENDED;
  PfThread* handle = rec->handle;
  unlockRegistry();
  PF_threadWake(handle);
  return previous;
}

void THREAD_setPriority(ThreadRecord* record, int kind) {
  ThreadRecord* rec = record ? record : THREAD_getCurrent();
  if (!rec) return;
  lockRegistry();
  rec->state = (rec->state & ~THREAD_PRIORITY_MASK) | (static_cast<uint32_t>(kind) & THREAD_PRIORITY_MASK);
  PfThread* handle = rec->handle;
  unlockRegistry();
  PF_threadSetPriority(handle, levelOf(kind));
}

void THREAD_sleepMs(uint32_t ms) { PF_sleepMs(ms); }

void thread_wakeUntilEnded(ThreadRecord* record) {
  if (!record) return;
  // The registry frees the record only once the thread has ended.
  for (;;) {
    THREAD_wake(record);
    if (THREAD_release(record)) break;
    THREAD_sleepMs(1);
  }
}
