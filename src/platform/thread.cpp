#include "platform/thread.h"

#include <pthread.h>
#include <new>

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
