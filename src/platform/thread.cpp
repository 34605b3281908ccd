/*
 * Builds locks, threads, auto-reset events and sleeping on a word from pthreads and Linux system
 * calls. A thread record carries its own mutex and condition, through which the gate and the
 * permit pass: PF_threadCreate starts trampoline, which publishes its kernel id, applies its level
 * and waits at the gate until PF_threadStart or PF_threadWake lets it call the function.
 * PF_threadClose then joins it and frees the record. The thread-local t_self and t_id tie a
 * running thread to its record and identifier, and PF_threadAdopt fills them in for a thread begun
 * elsewhere.
 */
#include "platform/thread.h"

#include <atomic>
#include <cerrno>
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <new>
#include <sys/resource.h>

// The futex calls below cast the atomic's address to a plain uint32_t pointer, which needs equal
// size and no hidden lock.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

struct PfLock {
  pthread_mutex_t mutex;
};

PfLock* PF_lockCreate() {
  PfLock* lock = new (std::nothrow) PfLock;
  if (!lock) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&lock->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return lock;
}

void PF_lockDestroy(PfLock* lock) {
  if (!lock) return;
  pthread_mutex_destroy(&lock->mutex);
  delete lock;
}

void PF_lockEnter(PfLock* lock) { pthread_mutex_lock(&lock->mutex); }
void PF_lockLeave(PfLock* lock) { pthread_mutex_unlock(&lock->mutex); }

// ---------------------------------------------------------------------------
// Threads

struct PfThread {
  pthread_t handle;
  uint64_t id;
  PfThreadFn fn;
  void* arg;
  int result;
  bool adopted;
  std::atomic<void*> user;
  // The gate, the permit and the kernel thread id are guarded by `mutex`.
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool gateOpen;  // an adopted thread has none: it is open from the start
  bool permit;
  pid_t tid;  // 0 until the thread runs
  int level;
};

static std::atomic<uint64_t> g_nextId{1};
static std::atomic<PfGateHook> g_gateHook{nullptr};
static thread_local PfThread* t_self = nullptr;
static thread_local uint64_t t_id = 0;

static void initSync(PfThread* t) {
  pthread_mutex_init(&t->mutex, nullptr);
  pthread_cond_init(&t->cond, nullptr);
}

static void freeThread(PfThread* t) {
  pthread_cond_destroy(&t->cond);
  pthread_mutex_destroy(&t->mutex);
  delete t;
}

// Nice values run against the levels, a lower number favouring the thread: PF_PRIORITY_HIGHEST (2)
// becomes -10 and PF_PRIORITY_LOWEST (-2) becomes 10.
static int niceOf(int level) {
  switch (level) {
    case PF_PRIORITY_LOWEST: return 10;
    case PF_PRIORITY_BELOW_NORMAL: return 5;
    case PF_PRIORITY_ABOVE_NORMAL: return -5;
    case PF_PRIORITY_HIGHEST: return -10;
    default: return 0;
  }
}

static int applyLevel(pid_t tid, int level) {
  // On Linux, PRIO_PROCESS with a kernel thread id changes that one thread, not the whole process.
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceOf(level)) == 0 ? 1 : 0;
}

static void takePermit(PfThread* t) {
  pthread_mutex_lock(&t->mutex);
  while (!t->permit) pthread_cond_wait(&t->cond, &t->mutex);
  t->permit = false;
  pthread_mutex_unlock(&t->mutex);
}

static void* trampoline(void* p) {
  PfThread* t = static_cast<PfThread*>(p);
  t_self = t;
  t_id = t->id;
  pthread_mutex_lock(&t->mutex);
  // The id and the level are exchanged in one locked section: a PF_threadSetPriority before it
  // finds tid 0 and leaves its level to be read here, and one after it finds the id and applies
  // the level itself.
  t->tid = static_cast<pid_t>(syscall(SYS_gettid));
  int level = t->level;
  pthread_mutex_unlock(&t->mutex);
  if (level != PF_PRIORITY_NORMAL) applyLevel(t->tid, level);
  if (PfGateHook hook = g_gateHook.load()) hook(t);
  // The start gate: the creator finishes setting up before the function runs.
  pthread_mutex_lock(&t->mutex);
  while (!t->gateOpen) pthread_cond_wait(&t->cond, &t->mutex);
  pthread_mutex_unlock(&t->mutex);
  t->result = t->fn(t->arg);
  return nullptr;
}

PfThread* PF_threadCreate(PfThreadFn fn, void* arg) {
  if (!fn) return nullptr;
  PfThread* t = new (std::nothrow) PfThread{};
  if (!t) return nullptr;
  initSync(t);
  // The identifier, function and argument have to be in place before pthread_create, as trampoline
  // may read them at once.
  t->id = g_nextId.fetch_add(1);
  t->fn = fn;
  t->arg = arg;
  if (pthread_create(&t->handle, nullptr, trampoline, t) != 0) {
    freeThread(t);
    return nullptr;
  }
  return t;
}

PfThread* PF_threadAdopt() {
  if (t_self) return t_self;
  PfThread* t = new (std::nothrow) PfThread{};
  if (!t) return nullptr;
  initSync(t);
  t->adopted = true;
  t->gateOpen = true;
  // Takes the identifier the thread may already have been given, so adopting does not change what
  // PF_threadCurrentId answers.
  t->id = PF_threadCurrentId();
  t->handle = pthread_self();
  t->tid = static_cast<pid_t>(syscall(SYS_gettid));
  t_self = t;
  return t;
}

PfThread* PF_threadSelf() { return t_self; }

int PF_threadClose(PfThread* t) {
  if (!t) return 0;
  int result = 0;
  if (t->adopted) {
    if (t_self == t) t_self = nullptr;
  } else {
    // The join must come before the result is read and the record freed, since the thread uses the
    // record until it ends. It does not return while the gate is shut, so a created thread must
    // have been started or woken before it is closed.
    pthread_join(t->handle, nullptr);
    result = t->result;
  }
  freeThread(t);
  return result;
}

void PF_threadSetUser(PfThread* t, void* user) {
  if (t) t->user.store(user);
}

void* PF_threadGetUser(const PfThread* t) { return t ? t->user.load() : nullptr; }

uint64_t PF_threadId(const PfThread* t) { return t ? t->id : 0; }

uint64_t PF_threadCurrentId() {
  if (!t_id) t_id = g_nextId.fetch_add(1);
  return t_id;
}

void PF_threadSleep() {
  // Adopting here lets a thread sleep without any preparation; when there is no memory for a
  // record the call returns at once.
  PfThread* t = PF_threadAdopt();
  if (t) takePermit(t);
}

void PF_threadStart(PfThread* t) {
  if (!t) return;
  pthread_mutex_lock(&t->mutex);
  t->gateOpen = true;
  pthread_cond_signal(&t->cond);
  pthread_mutex_unlock(&t->mutex);
}

void PF_threadWake(PfThread* t) {
  if (!t) return;
  pthread_mutex_lock(&t->mutex);
  // A wake on a shut gate is spent on opening it and leaves no permit. After two wakes on a new
  // thread its first PF_threadSleep returns at once, while after one wake it waits.
  if (t->gateOpen)
    t->permit = true;
  else
    t->gateOpen = true;
  // The thread waits either at its gate or for its permit, never both.
  pthread_cond_signal(&t->cond);
  pthread_mutex_unlock(&t->mutex);
}

void PF_threadSetGateHook(PfGateHook hook) { g_gateHook.store(hook); }

int PF_threadSetPriority(PfThread* t, int level) {
  if (!t) return 0;
  if (level < PF_PRIORITY_LOWEST || level > PF_PRIORITY_HIGHEST) level = PF_PRIORITY_NORMAL;
  pthread_mutex_lock(&t->mutex);
  t->level = level;
  pid_t tid = t->tid;
  pthread_mutex_unlock(&t->mutex);
  // A thread that has not run yet takes its level when it starts.
  return tid ? applyLevel(tid, level) : 1;
}

int PF_threadGetPriority(const PfThread* t) {
  if (!t) return PF_PRIORITY_NORMAL;
  PfThread* m = const_cast<PfThread*>(t);
  pthread_mutex_lock(&m->mutex);
  int level = m->level;
  pthread_mutex_unlock(&m->mutex);
  return level;
}

void PF_sleepMs(uint32_t ms) {
  if (ms == 0) return;
  timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // nanosleep writes the time left back into ts, so a sleep interrupted by a signal resumes for
  // the remainder only.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------------------
// Events

struct PfEvent {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  bool signalled;
};

PfEvent* PF_eventCreate() {
  PfEvent* e = new (std::nothrow) PfEvent;
  if (!e) return nullptr;
  pthread_mutex_init(&e->mutex, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // PF_eventWait takes its deadline from the monotonic clock, so the condition must measure by the
  // same one; setting the wall clock then neither stretches nor shortens a wait.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&e->cond, &attr);
  pthread_condattr_destroy(&attr);
  e->signalled = false;
  return e;
}

void PF_eventDestroy(PfEvent* e) {
  if (!e) return;
  pthread_cond_destroy(&e->cond);
  pthread_mutex_destroy(&e->mutex);
  delete e;
}

void PF_eventSet(PfEvent* e) {
  pthread_mutex_lock(&e->mutex);
  e->signalled = true;
  pthread_cond_signal(&e->cond);
  pthread_mutex_unlock(&e->mutex);
}

void PF_eventReset(PfEvent* e) {
  pthread_mutex_lock(&e->mutex);
  e->signalled = false;
  pthread_mutex_unlock(&e->mutex);
}

int PF_eventWait(PfEvent* e, int32_t timeoutMs) {
  pthread_mutex_lock(&e->mutex);
  if (timeoutMs < 0) {
    while (!e->signalled) pthread_cond_wait(&e->cond, &e->mutex);
  } else {
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += timeoutMs / 1000;
    until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Both parts are below one second, so a single carry is enough: 700 ms past the second plus a
    // timeout of 2500 ms gives 1200000000 ns, which becomes one more second and 200000000 ns.
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    while (!e->signalled) {
      if (pthread_cond_timedwait(&e->cond, &e->mutex, &until) == ETIMEDOUT) break;
    }
  }
  // The flag is read again after the loop, still under the mutex, so a signal that arrives just as
  // the time runs out counts as a success.
  int got = e->signalled ? 1 : 0;
  e->signalled = false;  // auto-reset
  pthread_mutex_unlock(&e->mutex);
  return got;
}

// ---------------------------------------------------------------------------

static std::atomic<int32_t> g_comCount{0};

void PF_comInit() { g_comCount.fetch_add(1); }
void PF_comRelease() { g_comCount.fetch_sub(1); }
int32_t PF_comCount() { return g_comCount.load(); }
void PF_waitWord(std::atomic<uint32_t>* word, uint32_t expected, uint32_t timeoutMs) {
  timespec timeout;
  timeout.tv_sec = timeoutMs / 1000;
  timeout.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
  // The kernel compares the word with `expected` before it sleeps, so a
  // change made before the call is never slept through.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, &timeout, nullptr, 0);
}

void PF_wakeWord(std::atomic<uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

namespace {

// The private expedited membarrier interrupts every processor that runs a
// thread of this process; a process registers for it once.
int registerBarrier() {
  long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
  if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return 0;
  return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0 ? 1 : 0;
}

}  // namespace

int PF_processBarrierInit() {
  // The static's initialiser runs once even when several threads make the first call together;
  // later calls repeat its answer.
  static const int available = registerBarrier();
  return available;
}

void PF_processBarrier() { syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0); }
