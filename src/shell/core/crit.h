// The pool of re-entrant critical sections every lock of the system comes
// from, and a lock that favours one thread (below).
#pragma once
#include <atomic>
#include <cstdint>

// The lock of a section: one word holding the holder's thread number shifted
// left by one, with bit 0 set while threads wait for it; 0 when free. The
// holder may enter again (balanced leaves); `depth` counts those extra
// enters. Entering a free lock is one compare-and-swap and leaving a lock
// that nobody waits for one plain store. A thread that finds the lock held
// spins briefly, then sleeps until the holder lets go (crit.cpp tells how
// the cheap leave stays safe).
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

inline void crit_lockEnter(CritLock* lock) {
  uint32_t seen = 0;
  if (!lock->state.compare_exchange_strong(seen, crit_threadNumber() << 1, std::memory_order_acquire,
                                           std::memory_order_relaxed))
    crit_enterTaken(lock, seen);
}

inline void crit_lockLeave(CritLock* lock) {
  if (lock->depth) {
    lock->depth--;
    return;
  }
  if (!(lock->state.load(std::memory_order_relaxed) & 1))
    lock->state.store(0, std::memory_order_release);
  else
    crit_release(lock);
}

inline void CRIT_enter(CritSection* section) {
  if (section) crit_lockEnter(&section->lock);
}

inline void CRIT_leave(CritSection* section) {
  if (section) crit_lockLeave(&section->lock);
}

// --- A lock that favours one thread ------------------------------------------
// A re-entrant lock whose owner, one chosen thread, enters and leaves it with
// plain loads and stores: no atomic read-modify-write instruction, which
// costs several nanoseconds on many processors. The memory module's lock is
// one: the main thread takes it on every allocation, other threads (the audio
// thread, the readers) now and then.
//
// Every other thread is a guest. Guests take `guests` among themselves, then
// meet the owner in a handshake that needs no read-modify-write on the
// owner's side: the owner sets `ownerIn` and then reads `guestIn`; a guest
// sets `guestIn`, runs a process-wide barrier (PF_processBarrier, a few
// microseconds) and then waits until `ownerIn` is clear. The barrier makes
// sure that they cannot both miss the other's word. An owner that finds a
// guest in, or about to come in, clears its word and queues for `guests`
// like a guest does.
//
// Without the barrier (a system that lacks it), or before an owner is set,
// every thread is a guest and the lock is a CritLock.
struct CritOwnerLock {
  std::atomic<uint32_t> ownerIn;  // the owner is inside; written by the owner alone
  std::atomic<uint32_t> guestIn;  // a guest is inside or waits for the owner to leave
  std::atomic<uint32_t> owner;    // the owner's thread number, 0 for none
  CritLock guests;
};

// Clears the lock and makes the calling thread its owner, when the system
// offers the barrier the owner's side needs. Call it before other threads use
// the lock.
void CRIT_ownerLockInit(CritOwnerLock* lock);

void crit_guestEnter(CritOwnerLock* lock);
// The owner's first enter when a guest is in: waits for `guests`; answers
// CRIT_AS_OWNER_QUEUED.
int crit_ownerQueue(CritOwnerLock* lock);
// Every leave but the owner's that took the quick way in.
void crit_leaveSlow(CritOwnerLock* lock, int as);
// Wakes a guest that may sleep until the owner is out.
void crit_wakeGuest(CritOwnerLock* lock);

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer knows nothing of the process-wide barrier: both sides
// order their store and load by the language's sequential consistency
// instead, which costs the owner an exchange instruction in these builds only.
inline constexpr std::memory_order kCritOwnerStore = std::memory_order_seq_cst;
inline constexpr std::memory_order kCritOwnerLoad = std::memory_order_seq_cst;
#else
inline constexpr std::memory_order kCritOwnerStore = std::memory_order_relaxed;
inline constexpr std::memory_order kCritOwnerLoad = std::memory_order_acquire;
#endif

// Enters the lock. The answer goes to the matching CRIT_ownerLeave: it tells
// a guest from the owner, and the owner's first enter from the others, so
// that the owner's leave needs no look at the lock.
enum : int { CRIT_AS_GUEST = 0, CRIT_AS_OWNER = 1, CRIT_AS_OWNER_AGAIN = 2, CRIT_AS_OWNER_QUEUED = 3 };

inline int CRIT_ownerEnter(CritOwnerLock* lock) {
  if (lock->owner.load(std::memory_order_relaxed) != crit_threadNumber()) {
    crit_guestEnter(lock);
    return CRIT_AS_GUEST;
  }
  if (__builtin_expect(lock->ownerIn.load(std::memory_order_relaxed) != 0, 0)) return CRIT_AS_OWNER_AGAIN;
  lock->ownerIn.store(1, kCritOwnerStore);
  // Only the compiler must keep the store before the load; the guests'
  // barrier orders them for the processor.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (__builtin_expect(lock->guestIn.load(kCritOwnerLoad) != 0, 0)) return crit_ownerQueue(lock);
  return CRIT_AS_OWNER;
}

inline void CRIT_ownerLeave(CritOwnerLock* lock, int as) {
  if (__builtin_expect(as != CRIT_AS_OWNER, 0)) {
    crit_leaveSlow(lock, as);
    return;
  }
  lock->ownerIn.store(0, std::memory_order_release);
  // A guest that sleeps waiting for the owner is woken; one that set its word
  // in the very instant after this look still wakes by itself within a nap.
  if (__builtin_expect(lock->guestIn.load(std::memory_order_relaxed) != 0, 0)) crit_wakeGuest(lock);
}
