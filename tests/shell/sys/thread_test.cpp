/*
 * Checks the thread records, their contexts, sleep and wake, priorities and the event pool on a
 * shell brought up by ShellUp. A test hands its worker a variable or small struct from its own
 * stack, waits until the record is marked finished, and only then reads the results and releases
 * the record. That wait also keeps the argument alive for as long as the worker may use it. Where
 * the order of two threads matters, an event or GateHold fixes it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "gate_hold.h"
#include "platform/thread.h"
#include "shell/core/memory.h"
#include "shell/sys/thread.h"
#include "shell/shell_up.h"

namespace EMBER_TEST_FILE {

namespace {

class Threads : public ShellUp {};

// Another thread sets the flag, so it is read atomically; with acquire order, what the worker
// wrote before a matching release store is visible once this answers true.
bool finished(ThreadRecord* rec) { return __atomic_load_n(&rec->finished, __ATOMIC_ACQUIRE) != 0; }

int doNothing(void*) { return 0; }

int setFlag(void* arg) {
  static_cast<std::atomic<int>*>(arg)->store(1);
  return 0;
}

TEST_F(Threads, MainThreadIsRegisteredWithItsOwnContexts) {
  ThreadRecord* main = THREAD_getCurrent();
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(main->name, "Main Thread");
  EXPECT_EQ(main->user.first, 8u);
  EXPECT_NE(main->user.lock, nullptr);
  EXPECT_NE(main->user.events[0], nullptr);
  EXPECT_NE(main->user.events[1], nullptr);
  // Index 0 is the memory context and 1 the file context. Both addresses lie inside the thread's
  // own record, so they are valid only as long as the record is.
  EXPECT_EQ(THREAD_getContext(0), &main->memory);
  EXPECT_EQ(THREAD_getContext(1), &main->file);
  EXPECT_EQ(MEM_getContext(), &main->memory);
}

TEST_F(Threads, SuspendedCreationRunsOnlyAfterWake) {
  std::atomic<int> ran{0};
  ThreadRecord* rec = THREAD_create(setFlag, THREAD_CREATE_SUSPENDED, 0, &ran, "suspended");
  ASSERT_NE(rec, nullptr);
  EXPECT_TRUE(rec->state & THREAD_SUSPENDED);
  // Time for a thread that wrongly started to set the flag; without the pause the next check could
  // pass merely by being early.
  THREAD_sleepMs(30);
  EXPECT_EQ(ran.load(), 0);
  // Another thread cannot be put to sleep: its record is only marked (it
  // already was), and the call returns at once.
  EXPECT_EQ(THREAD_sleep(rec), 1);
  EXPECT_EQ(THREAD_wake(rec), 1);
  EXPECT_FALSE(rec->state & THREAD_SUSPENDED);
  ASSERT_TRUE(waitFor([&] { return finished(rec); }));
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(THREAD_release(rec), 1);
}

TEST_F(Threads, FinishedRecordIsReapedAndReusedByTheNextCreate) {
  std::atomic<int> ran{0};
  ThreadRecord* first = THREAD_start(doNothing, "first");
  ASSERT_NE(first, nullptr);
  // The next create can take this record only once its thread has finished; before that it would
  // have to use another one.
  ASSERT_TRUE(waitFor([&] { return finished(first); }));
  // The first record is never released by the test: this call reaps it. Both pointers then name
  // one record, so a single release at the end is enough.
  ThreadRecord* second = THREAD_create(setFlag, 0, 0, &ran, "second");
  EXPECT_EQ(second, first);
  EXPECT_STREQ(second->name, "second");
  ASSERT_TRUE(waitFor([&] { return finished(second); }));
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(THREAD_release(second), 1);
}

struct Gate {
  PfEvent* go;
};

// Stays unfinished until the test sets the event, which gives the test a thread that is certainly
// still running.
int waitForGate(void* arg) {
  PF_eventWait(static_cast<Gate*>(arg)->go, -1);
  return 0;
}

TEST_F(Threads, ReleasingARunningThreadOnlyMarksIt) {
  Gate gate = {PF_eventCreate()};
  ThreadRecord* rec = THREAD_create(waitForGate, THREAD_PRIORITY_BELOW_NORMAL, 0, &gate, "running");
  ASSERT_NE(rec, nullptr);
  ThreadRecord before;
  // A byte copy taken before the release, to show afterwards that nothing but one bit of the state
  // changed.
  std::memcpy(&before, rec, sizeof before);
  EXPECT_EQ(THREAD_release(rec), 0);
  EXPECT_EQ(rec->state, before.state | THREAD_LOOKED_AT);
  // Compares all bytes behind the state, which relies on the state being the record's first field.
  EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(rec) + sizeof rec->state,
                        reinterpret_cast<char*>(&before) + sizeof before.state, sizeof before - sizeof before.state),
            0);
  // The event may be destroyed only after the worker has finished, since the worker waits on it.
  PF_eventSet(gate.go);
  ASSERT_TRUE(waitFor([&] { return finished(rec); }));
  EXPECT_EQ(THREAD_release(rec), 1);
  PF_eventDestroy(gate.go);
}

TEST_F(Threads, UnregisteredThreadHasNoContextAndUsesTheSharedOne) {
  // Starts as a non-null address, so that the null found later must have come from
  // THREAD_getContext.
  void* context = &context;
  MemContext* memory = nullptr;
  std::thread outsider([&] {
    context = THREAD_getContext(0);
    memory = MEM_getContext();
  });
  // The join comes before the results are read; until then the other thread may still be writing
  // to these locals.
  outsider.join();
  EXPECT_EQ(context, nullptr);
  ASSERT_NE(memory, nullptr);
  EXPECT_NE(memory, static_cast<MemContext*>(THREAD_getContext(0)));
}

struct SleepProbe {
  PfEvent* aboutToSleep;
  std::atomic<int> woke{0};
};

int sleepOnce(void* arg) {
  SleepProbe* p = static_cast<SleepProbe*>(arg);
  PF_eventSet(p->aboutToSleep);
  // Give the waker every chance to come first.
  THREAD_sleepMs(30);
  // Null stands for the calling thread. The wake sent during the pause above must be remembered,
  // or this call would never return.
  THREAD_sleep(nullptr);
  p->woke.store(1);
  return 0;
}

TEST_F(Threads, WakeBeforeTheSleepIsNotLost) {
  SleepProbe probe;
  probe.aboutToSleep = PF_eventCreate();
  ThreadRecord* rec = THREAD_create(sleepOnce, 0, 0, &probe, "sleeper");
  ASSERT_NE(rec, nullptr);
  // Answers 1 when the event was set within the 5000 ms. After it the worker is known to be
  // running, in its pause before the sleep.
  ASSERT_EQ(PF_eventWait(probe.aboutToSleep, 5000), 1);
  THREAD_wake(rec);  // the worker has not gone to sleep yet
  EXPECT_TRUE(waitFor([&] { return probe.woke.load() == 1; }));
  ASSERT_TRUE(waitFor([&] { return finished(rec); }));
  // The early wake must be used up without leaving the record marked as suspended.
  EXPECT_FALSE(rec->state & THREAD_SUSPENDED);
  EXPECT_EQ(THREAD_release(rec), 1);
  PF_eventDestroy(probe.aboutToSleep);
}

// Sleeps without any pause, so a wake given before the thread's start can only be met by this
// first sleep.
int sleepAtOnce(void* arg) {
  THREAD_sleep(nullptr);
  static_cast<std::atomic<int>*>(arg)->store(1);
  return 0;
}

TEST_F(Threads, WakeBeforeTheStartGateIsKept) {
  // The wake comes while the new thread has not passed its start gate: the
  // gate's opening must not swallow it, so the first sleep returns at once.
  GateHold hold;
  std::atomic<int> woke{0};
  ThreadRecord* rec = THREAD_create(sleepAtOnce, 0, 0, &woke, "early wake");
  ASSERT_NE(rec, nullptr);
  // The order makes the race certain: the new thread has reached the gate, the wake is given, and
  // only then is the gate opened.
  hold.waitForArrival();
  THREAD_wake(rec);
  hold.release();
  EXPECT_TRUE(waitFor([&] { return woke.load() == 1; }));
  if (!woke.load()) THREAD_wake(rec);  // the wake was lost: let the thread end
  ASSERT_TRUE(waitFor([&] { return finished(rec); }));
  EXPECT_EQ(THREAD_release(rec), 1);
}

TEST_F(Threads, PriorityKindsAreStoredAndUnknownOnesAreNormal) {
  ThreadRecord* main = THREAD_getCurrent();
  // Null means the calling thread, here the main one. The unknown kind 7 is kept as it is in the
  // state's priority bits, while the platform thread gets normal priority.
  THREAD_setPriority(nullptr, 7);
  EXPECT_EQ(main->state & THREAD_PRIORITY_MASK, 7u);
  EXPECT_EQ(PF_threadGetPriority(main->handle), PF_PRIORITY_NORMAL);
  THREAD_setPriority(main, THREAD_PRIORITY_LOWEST);
  EXPECT_EQ(PF_threadGetPriority(main->handle), PF_PRIORITY_LOWEST);
  // Kind 0 also gives normal priority, and puts the main thread back after the lowest one.
  THREAD_setPriority(main, 0);
  EXPECT_EQ(PF_threadGetPriority(main->handle), PF_PRIORITY_NORMAL);
}

TEST_F(Threads, WorkersGetTheirOwnContextsAndBaseFolder) {
  struct Probe {
    void* memory;
    FileContext* file;
    ThreadRecord* self;
  } probe = {};
  // The lambda captures nothing, so that it converts to the plain function pointer a thread needs;
  // the probe travels through the argument instead.
  ThreadRecord* rec = THREAD_create(
      [](void* arg) {
        Probe* p = static_cast<Probe*>(arg);
        p->memory = THREAD_getContext(0);
        p->file = static_cast<FileContext*>(THREAD_getContext(1));
        p->self = THREAD_getCurrent();
        return 0;
      },
      0, 0, &probe, "worker");
  ASSERT_NE(rec, nullptr);
  ASSERT_TRUE(waitFor([&] { return finished(rec); }));
  EXPECT_EQ(probe.self, rec);
  EXPECT_EQ(probe.memory, &rec->memory);
  EXPECT_EQ(probe.file, &rec->file);
  // The base folder is the working folder, like the main thread's.
  ThreadRecord* main = THREAD_getCurrent();
  EXPECT_STREQ(rec->file.base, main->file.base);
  // Two empty folders would also compare equal, so the worker's must have some text.
  EXPECT_NE(rec->file.base[0], 0);
  EXPECT_EQ(THREAD_release(rec), 1);
}

TEST_F(Threads, EventsComeFromThePoolAndTheShutDownClosesThoseLeft) {
  EventHandle* a = EVENT_create();
  EventHandle* b = EVENT_create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // Given back while b is still in use, so the next create shows that the pool takes up the freed
  // element and does not hand out b's.
  EVENT_destroy(a);
  EXPECT_EQ(EVENT_create(), a);  // the freed element is taken again
  // b and the new a are left for the shut-down to close.
}

}  // namespace

}  // namespace EMBER_TEST_FILE
