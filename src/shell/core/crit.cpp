#include "shell/core/crit.h"

#include <cstring>
#include <new>

#include "platform/thread.h"
#include "shell/core/blocklist.h"

namespace {

const uint32_t kFirstCount = 32;
const uint32_t kGrow = 16;
const uint32_t kInUse = 0x80000000u;
// Rounds a waiting thread spins before it sleeps, and its longest sleep.
const int kSpins = 100;
const uint32_t kNapMs = 1;

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The first block lives in static memory so that locks can be had before the
// memory module exists; more sections come from the root pool.
alignas(16) unsigned char g_firstBlock[blocklist_bytesFor(kFirstCount, sizeof(CritSection))];

struct {
  BLOCKLIST* pool;
  // Guards the pool itself: sections are created and destroyed from any thread.
  PfLock* guard;
} g_crit;

}  // namespace

void CRIT_init() {
  if (g_crit.pool) CRIT_shutdown();
  std::memset(static_cast<void*>(&g_crit), 0, sizeof g_crit);
  std::memset(g_firstBlock, 0, sizeof g_firstBlock);
  g_crit.guard = PF_lockCreate();
  g_crit.pool = BLOCKLIST_createNamed(g_firstBlock, kFirstCount, sizeof(CritSection), kInUse, kGrow,
                                      BLOCKLIST_KEEP_FIRST, "CRITICAL SECTIONS");
}

void CRIT_shutdown() {
  // The locks hold no system resources; the pool's added blocks go back.
  if (g_crit.pool) BLOCKLIST_destroy(g_crit.pool);
  PF_lockDestroy(g_crit.guard);
  std::memset(static_cast<void*>(&g_crit), 0, sizeof g_crit);
}

CritSection* CRIT_create() {
  if (!g_crit.pool) return nullptr;
  PF_lockEnter(g_crit.guard);
  CritSection* section = static_cast<CritSection*>(BLOCKLIST_alloc(g_crit.pool));
  if (section) new (&section->lock) CritLock{{0}, 0};
  PF_lockLeave(g_crit.guard);
  return section;
}

void CRIT_destroy(CritSection* section) {
  if (!section || !g_crit.pool) return;
  PF_lockEnter(g_crit.guard);
  // A section of a pool that was shut down in between is no longer in use.
  if (BLOCKLIST_owns(g_crit.pool, section) && (section->inUse & kInUse)) BLOCKLIST_free(g_crit.pool, section);
  PF_lockLeave(g_crit.guard);
}

namespace {

// Waits until the lock is free and takes it with the word `self`.
void waitFor(CritLock* lock, uint32_t self) {
  // The system's locks are mostly held for a few instructions: spin a little
  // before going to sleep.
  for (int i = 0; i < kSpins; ++i) {
    cpuRelax();
    uint32_t seen = 0;
    if (lock->state.load(std::memory_order_relaxed) == 0 &&
        lock->state.compare_exchange_weak(seen, self, std::memory_order_acquire, std::memory_order_relaxed))
      return;
  }
  // Set the waiters bit, then sleep until the holder lets go. A thread that
  // took the lock after sleeping keeps the bit, as others may still sleep.
  //
  // A holder that saw no waiters bit frees the lock with a plain store and
  // wakes nobody. A waiter that set the bit in the instant between that look
  // and the store could sleep through the release, so no sleep lasts longer
  // than kNapMs before the waiter looks again.
  for (;;) {
    uint32_t seen = lock->state.load(std::memory_order_relaxed);
    if (seen == 0) {
      if (lock->state.compare_exchange_weak(seen, self | 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
      continue;
    }
    if (!(seen & 1) &&
        !lock->state.compare_exchange_weak(seen, seen | 1, std::memory_order_relaxed, std::memory_order_relaxed))
      continue;
    PF_waitWord(&lock->state, seen | 1, kNapMs);
  }
}

// The last thread number handed out. It lives outside the module record and
// is never reset: threads keep their numbers for life, across CRIT_init.
std::atomic<uint32_t> g_threadNumbers{0};

}  // namespace

uint32_t crit_newThreadNumber() {
  uint32_t n;
  do n = g_threadNumbers.fetch_add(1, std::memory_order_relaxed) + 1;
  while ((n & 0x7fffffffu) == 0);
  return n & 0x7fffffffu;
}

void crit_enterTaken(CritLock* lock, uint32_t seen) {
  const uint32_t self = crit_threadNumber() << 1;
  // Only the holder finds its own number in the word.
  if ((seen & ~1u) == self) {
    lock->depth++;
    return;
  }
  waitFor(lock, self);
}

void crit_release(CritLock* lock) {
  lock->state.store(0, std::memory_order_release);
  PF_wakeWord(&lock->state);
}

// ---------------------------------------------------------------------------
// The lock that favours its owner.

void CRIT_ownerLockInit(CritOwnerLock* lock) {
  lock->ownerIn.store(0, std::memory_order_relaxed);
  lock->guestIn.store(0, std::memory_order_relaxed);
  lock->guests.state.store(0, std::memory_order_relaxed);
  lock->guests.depth = 0;
  lock->owner.store(PF_processBarrierInit() ? crit_threadNumber() : 0, std::memory_order_release);
}

void crit_guestEnter(CritOwnerLock* lock) {
  crit_lockEnter(&lock->guests);
  // A guest that enters again is already past the owner.
  if (lock->guests.depth || !lock->owner.load(std::memory_order_relaxed)) return;
  lock->guestIn.store(1, std::memory_order_seq_cst);
  PF_processBarrier();
  // The owner holds the lock for a few instructions mostly: spin a little
  // before going to sleep. An owner that leaves while it sees this guest's
  // word wakes it; one that missed the word is noticed after a nap at most.
  for (int i = 0;; ++i) {
    const uint32_t in = lock->ownerIn.load(std::memory_order_acquire);
    if (!in) break;
    if (i < kSpins)
      cpuRelax();
    else
      PF_waitWord(&lock->ownerIn, in, kNapMs);
  }
}

int crit_ownerQueue(CritOwnerLock* lock) {
  // Let the guest in, then wait behind it (and any other guest) for `guests`,
  // which keeps every guest out until the owner's last leave. Guests that
  // come meanwhile wait for `guests` and never look at the owner's word, and
  // the owner's own further enters see it set.
  lock->ownerIn.store(0, std::memory_order_release);
  PF_wakeWord(&lock->ownerIn);
  crit_lockEnter(&lock->guests);
  lock->ownerIn.store(1, std::memory_order_relaxed);
  return CRIT_AS_OWNER_QUEUED;
}

void crit_leaveSlow(CritOwnerLock* lock, int as) {
  switch (as) {
    case CRIT_AS_GUEST:
      if (!lock->guests.depth && lock->owner.load(std::memory_order_relaxed))
        lock->guestIn.store(0, std::memory_order_release);
      crit_lockLeave(&lock->guests);
      return;
    case CRIT_AS_OWNER_QUEUED:
      lock->ownerIn.store(0, std::memory_order_relaxed);
      crit_lockLeave(&lock->guests);
      return;
    default:  // an inner leave of the owner
      return;
  }
}

void crit_wakeGuest(CritOwnerLock* lock) { PF_wakeWord(&lock->ownerIn); }
