// The thread registry and the pool of events.
//
// Every thread the system starts is registered: it has a name, a priority, its
// own memory context and file context, and it is reaped after it has finished.
// The main thread is registered at start-up as "Main Thread".
#pragma once
#include <cstdint>

#include "shell/file/file.h"
#include "shell/core/memory.h"

struct CritSection;
struct EventHandle;
struct PfThread;

// State word bits.
enum : uint32_t {
  THREAD_IN_USE = 0x80000000u,    // the registry's in-use mark
  THREAD_PRIORITY_MASK = 0xffu,   // the priority kind last set
  THREAD_SUSPENDED = 0x100u,      // asleep, or created suspended and not woken yet
  THREAD_LOOKED_AT = 0x800u,      // a release or a reaping pass has looked at it
};

// Priority kinds (the low byte of the creation flags); anything else is normal.
enum {
  THREAD_PRIORITY_LOWEST = 1,
  THREAD_PRIORITY_BELOW_NORMAL = 2,
  THREAD_PRIORITY_ABOVE_NORMAL = 3,
  THREAD_PRIORITY_HIGHEST = 4,
};
// Creation flag: the thread stays suspended until THREAD_wake.
enum : uint32_t { THREAD_CREATE_SUSPENDED = 0x100u };

// The registry's block in each record: 22 words, of which the registry fills
// the first six.
struct ThreadUserBlock {
  uintptr_t first;  // 8
  uintptr_t zero[2];
  CritSection* lock;
  EventHandle* events[2];
  uintptr_t spare[16];
};

struct ThreadRecord {
  uint32_t state;
  uint64_t id;        // the platform's thread identifier
  int32_t finished;   // set by the thread when its function has returned
  ThreadUserBlock user;
  PfThread* handle;
  MemContext memory;
  FileContext file;
  const char* name;   // not copied
};

typedef int (*ThreadFn)(void* arg);

void THREAD_init();
ThreadRecord* THREAD_create(ThreadFn fn, uint32_t flags, uint32_t ignored, void* arg, const char* name);
ThreadRecord* THREAD_start(ThreadFn fn, const char* name);
// Frees a finished thread's record (null: the calling thread's); 1 when freed,
// 0 when the thread has not finished or is not registered.
int THREAD_release(ThreadRecord* record);
// Marks the thread suspended and, when it is the calling thread (or null),
// waits until THREAD_wake gives it its permit. A wake that came first is kept,
// so the sleep then returns at once. A thread cannot put another thread to
// sleep: for another thread's record only the mark is set. Answers the
// previous suspend count: 1 when the mark was already set, else 0.
int THREAD_sleep(ThreadRecord* record);
// Clears the mark and gives the thread its permit; the first wake of a thread
// created suspended opens its start gate instead. Answers the previous
// suspend count.
int THREAD_wake(ThreadRecord* record);
// Wakes a thread that has been told to stop until it has ended, then frees
// its record (workers that sleep when idle are stopped this way).
void thread_wakeUntilEnded(ThreadRecord* record);
void THREAD_setPriority(ThreadRecord* record, int kind);
void THREAD_sleepMs(uint32_t ms);
// The calling thread's memory context (part 0) or file context (any other
// part); null when the calling thread is not registered.
void* THREAD_getContext(int part);
// The calling thread's record, or null.
ThreadRecord* THREAD_getCurrent();
// Resets every registered record's memory and file contexts (after MEM_init).
void thread_resetContexts();
// Last step of the shut-down: the registry's lock went with the pool of
// critical sections and the records' contexts with the memory module, so the
// registry is no longer consulted (the threads keep running unregistered).
void thread_forgetRegistry();

void EVENT_init();
void EVENT_shutdown();
// An unnamed, auto-reset event, not signalled; null when none can be had.
EventHandle* EVENT_create();
void EVENT_destroy(EventHandle* event);
