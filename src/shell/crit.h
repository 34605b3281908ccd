// The pool of re-entrant critical sections every lock of the system comes from.
#pragma once
#include <atomic>
#include <cstdint>

// The lock of a section: a thread that holds it may enter again (balanced
// leaves). Entering a free lock is one compare-and-swap and leaving it one
// atomic exchange; a thread that finds the lock held sleeps until the holder
// lets go.
struct CritLock {
  std::atomic<uint32_t> state;   // 0 free, 1 held, 2 held with threads waiting
  std::atomic<uintptr_t> owner;  // the holding thread, 0 when free
  uint32_t depth;                // enters of the holder not yet left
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

// A value that tells the calling thread apart from every other live thread.
inline uintptr_t crit_threadIdentity() {
  static thread_local char marker;
  return reinterpret_cast<uintptr_t>(&marker);
}

// Waits until the lock is free and takes it.
void crit_wait(CritLock* lock);
// Wakes a thread waiting for the lock.
void crit_wake(CritLock* lock);

inline void CRIT_enter(CritSection* section) {
  if (!section) return;
  CritLock* lock = &section->lock;
  const uintptr_t self = crit_threadIdentity();
  // Only the holder can find itself in the owner word.
  if (lock->owner.load(std::memory_order_relaxed) == self) {
    lock->depth++;
    return;
  }
  uint32_t expected = 0;
  if (!lock->state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
    crit_wait(lock);
  lock->owner.store(self, std::memory_order_relaxed);
  lock->depth = 1;
}

inline void CRIT_leave(CritSection* section) {
  if (!section) return;
  CritLock* lock = &section->lock;
  if (--lock->depth) return;
  lock->owner.store(0, std::memory_order_relaxed);
  if (lock->state.exchange(0, std::memory_order_release) == 2) crit_wake(lock);
}
