// The pool of re-entrant critical sections every lock of the system comes from.
#pragma once
#include <atomic>
#include <cstdint>

// The lock of a section: one word holding the holder's thread number shifted
// left by one, with bit 0 set while threads wait for it; 0 when free. The
// holder may enter again (balanced leaves); `depth` counts those extra
// enters. Entering a free lock is one compare-and-swap and leaving a lock
// that nobody waits for one plain store, so the memory module's lock costs
// little on its hot path. A thread that finds the lock held spins briefly,
// then sleeps until the holder lets go (crit.cpp tells how the cheap leave
// stays safe).
struct CritLock {
  std::atomic<uint32_t> state;
  uint32_t depth;  // enters of the holder beyond the first
};

// A pool element: the in-use word (bit 31) and the lock.
struct CritSection {
  uint32_t inUse;
  CritLock lock;
};

void CRIT_init();
void CRIT_shutdown();
CritSection* CRIT_create();
void CRIT_destroy(CritSection* section);

// The calling thread's number: nonzero, below 2^31, different for every
// thread; handed out on the thread's first lock.
uint32_t crit_newThreadNumber();
inline uint32_t crit_threadNumber() {
  static thread_local uint32_t number = 0;
  if (__builtin_expect(number == 0, 0)) number = crit_newThreadNumber();
  return number;
}

// Enters a lock that CRIT_enter found taken (its word was `seen`): again by
// its holder, or after waiting until it is free.
void crit_enterTaken(CritLock* lock, uint32_t seen);
// Frees a lock that threads wait for and wakes one of them.
void crit_release(CritLock* lock);

inline void CRIT_enter(CritSection* section) {
  if (!section) return;
  CritLock* lock = &section->lock;
  uint32_t seen = 0;
  if (!lock->state.compare_exchange_strong(seen, crit_threadNumber() << 1, std::memory_order_acquire,
                                           std::memory_order_relaxed))
    crit_enterTaken(lock, seen);
}

inline void CRIT_leave(CritSection* section) {
  if (!section) return;
  CritLock* lock = &section->lock;
  if (lock->depth) {
    lock->depth--;
    return;
  }
  if (!(lock->state.load(std::memory_order_relaxed) & 1))
    lock->state.store(0, std::memory_order_release);
  else
    crit_release(lock);
}
