// Threads, locks and events of the platform layer.
#pragma once
#include <atomic>
#include <cstdint>

// A re-entrant lock: the thread that holds it may take it again; every enter
// needs a matching leave.
struct PfLock;

PfLock* PF_lockCreate();
void PF_lockDestroy(PfLock* lock);
void PF_lockEnter(PfLock* lock);
void PF_lockLeave(PfLock* lock);

// Threads. A created thread waits behind its start gate until PF_threadStart
// or the first PF_threadWake opens it; only then does it run its function.
// Every thread (created or adopted) owns one permit, a binary semaphore:
// PF_threadSleep takes it, waiting while it is not there, and PF_threadWake
// gives it. The gate and the permit are apart: a wake that comes after the
// gate was opened is kept even when the thread has not passed the gate yet,
// as is any wake that comes before the sleep, so it is never lost; several
// wakes before one sleep count as one.
struct PfThread;
typedef int (*PfThreadFn)(void* arg);

// Creates a thread that runs fn(arg) once woken. Null when the system refuses.
PfThread* PF_threadCreate(PfThreadFn fn, void* arg);
// Gives the calling thread (not made by PF_threadCreate) a PfThread of its own,
// so that it can sleep and be woken. Answers the one it already has.
PfThread* PF_threadAdopt();
// The calling thread's PfThread, or null when it has none.
PfThread* PF_threadSelf();
// Waits for a created thread to end and frees it; frees an adopted thread's
// record at once (an adopted thread is never waited for). Answers the thread
// function's result (0 for an adopted thread).
int PF_threadClose(PfThread* thread);
// One word the layer above keeps with a thread (its registry record).
void PF_threadSetUser(PfThread* thread, void* user);
void* PF_threadGetUser(const PfThread* thread);
// Identifier of a thread and of the calling thread; never 0.
uint64_t PF_threadId(const PfThread* thread);
uint64_t PF_threadCurrentId();

// Takes the calling thread's permit, waiting until it is given.
void PF_threadSleep();
// Opens a created thread's start gate without giving it its permit; nothing
// when the gate is already open.
void PF_threadStart(PfThread* thread);
// Gives a thread its permit; a created thread whose gate is still shut gets
// its gate opened instead.
void PF_threadWake(PfThread* thread);

// For tests: a function every created thread calls just before it waits at
// its start gate (null: none), so that a test can hold a new thread there.
typedef void (*PfGateHook)(PfThread* thread);
void PF_threadSetGateHook(PfGateHook hook);

// Priority levels; the system may refuse to raise a priority (without the
// right to), in which case the level is still remembered.
enum {
  PF_PRIORITY_LOWEST = -2,
  PF_PRIORITY_BELOW_NORMAL = -1,
  PF_PRIORITY_NORMAL = 0,
  PF_PRIORITY_ABOVE_NORMAL = 1,
  PF_PRIORITY_HIGHEST = 2,
};
// Answers 1 when the system applied the level, 0 when it refused.
int PF_threadSetPriority(PfThread* thread, int level);
int PF_threadGetPriority(const PfThread* thread);

// Sleeps the calling thread; 0 returns at once.
void PF_sleepMs(uint32_t ms);

// Events: auto-reset (a wait that succeeds clears the signal), not signalled
// when created.
struct PfEvent;
PfEvent* PF_eventCreate();
void PF_eventDestroy(PfEvent* event);
void PF_eventSet(PfEvent* event);
void PF_eventReset(PfEvent* event);
// Waits until the event is signalled or `timeoutMs` has passed (-1: no limit).
// Answers 1 when signalled, 0 on timeout.
int PF_eventWait(PfEvent* event, int32_t timeoutMs);

// The component runtime the system initialises per thread does not exist
// here: initialising is a counted no-op so that pairs can still be checked.
void PF_comInit();
void PF_comRelease();
int32_t PF_comCount();
// Sleeping on a word, the ground the shell's own locks are built on.
// PF_waitWord sleeps while `word` holds `expected`, for at most `timeoutMs`
// milliseconds; it may also return early (a wake, a change of the word, a
// signal), so callers look at the word again. PF_wakeWord wakes one thread
// sleeping on `word`.
void PF_waitWord(std::atomic<uint32_t>* word, uint32_t expected, uint32_t timeoutMs);
void PF_wakeWord(std::atomic<uint32_t>* word);

// A memory barrier on every running thread of the process at once: the
// heavy half of an asymmetric pair. Thread A stores, runs PF_processBarrier,
// then loads; thread B stores, keeps only the compiler from reordering (no
// fence instruction), then loads: they cannot both miss the other's store.
// It lets a lock's favoured thread do without atomic read-modify-write
// instructions, at a cost of microseconds to the others.
// PF_processBarrierInit answers 1 when the system offers such a barrier
// (checked once per process); PF_processBarrier may only be called then.
int PF_processBarrierInit();
void PF_processBarrier();

// The single-instance guard: an exclusive lock on a lock file of that name in
// the user's runtime or temporary folder, which the system releases when the
// process ends. Answers 1 when this process holds it (also when it already
// did), 0 when another process holds it, -1 when the lock file cannot be made
// (the guard is then ignored).
int PF_singleInstance(const char* name);
// Gives the guard up (tests).
void PF_singleInstanceRelease();
