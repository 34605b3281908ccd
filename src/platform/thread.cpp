#include "platform/thread.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <new>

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
