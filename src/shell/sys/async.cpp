/*
 * Runs file reads on a worker thread per queue, with results collected by polling or by callback.
 * A request is linked into the pending list, read by the worker while it still stands there, and
 * moved to the finished list once its callback has returned. There it stays until ASYNC_release or
 * ASYNC_destroyQueue frees it. The queue's lock guards both lists, the request status and the stop
 * and suspend flags, but is not held during the read or the callback.
 */
#include "shell/sys/async.h"

#include <cstring>

#include "shell/core/crit.h"
#include "shell/file/file.h"
#include "shell/core/memory.h"
#include "shell/sys/thread.h"

namespace {

struct AsyncQueue {
  ThreadRecord* worker;
  CritSection* lock;
  AsyncRequest* pending;   // arrival order
  AsyncRequest* finished;  // completion order
  int32_t stop;
  int32_t suspended;
  FileRecord* current;
};

AsyncQueue* g_queues[ASYNC_MAX_QUEUES];

AsyncQueue* queueAt(int32_t index) {
  return index >= 0 && index < ASYNC_MAX_QUEUES ? g_queues[index] : nullptr;
}

void append(AsyncRequest** head, AsyncRequest* req) {
  req->next = nullptr;
  while (*head) head = &(*head)->next;
  *head = req;
}

bool unlink(AsyncRequest** head, AsyncRequest* req) {
  for (; *head; head = &(*head)->next) {
    if (*head == req) {
      *head = req->next;
      req->next = nullptr;
      return true;
    }
  }
  return false;
}

// Compares addresses without reading through req, so a pointer to a request already freed can be
// asked about.
bool holds(AsyncRequest* head, AsyncRequest* req) {
  for (; head; head = head->next)
    if (head == req) return true;
  return false;
}

void freeList(AsyncRequest* head) {
  while (head) {
    AsyncRequest* next = head->next;
    MEM_free(head);
    head = next;
  }
}

int worker(void* arg) {
  AsyncQueue* q = g_queues[reinterpret_cast<intptr_t>(arg)];
  for (;;) {
    CRIT_enter(q->lock);
    // Stop is tested before the list, so reads still pending at that point are not started.
    if (q->stop) {
      CRIT_leave(q->lock);
      break;
    }
    AsyncRequest* req = q->suspended ? nullptr : q->pending;
    if (!req) {
      CRIT_leave(q->lock);
      // A wake between the check and the sleep is kept by the thread's permit.
      THREAD_sleep(nullptr);
      continue;
    }
    // Set under the lock, so ASYNC_release sees either a queued request it may take out or one
    // being read that it must leave.
    req->status = ASYNC_READING;
    CRIT_leave(q->lock);

    int32_t got = FILE_read(req->file, req->destination, req->size);
    // A failed read counts as zero bytes: the callback gets 0 and the stream below starts and ends
    // at the same address.
    if (got < 0) got = 0;
    uint8_t* start = static_cast<uint8_t*>(req->destination);
    // The stream belongs to the file, so the next read on that file replaces it.
    req->file->stream = MemStream{start, start + got, start};
    if (req->callback) req->callback(req->destination, got, 1);

    // Done and moved in one step, after the callback: until then the request
    // counts as being read, so its owner cannot free it under the worker.
    CRIT_enter(q->lock);
    req->status = ASYNC_DONE;
    unlink(&q->pending, req);
    append(&q->finished, req);
    CRIT_leave(q->lock);
  }
  return 0;
}

AsyncRequest* queueRead(int32_t index, FileRecord* file, void* destination, int32_t size, AsyncCallback callback) {
  AsyncQueue* q = queueAt(index);
  if (!q || !file) return nullptr;
  AsyncRequest* req = static_cast<AsyncRequest*>(MEM_alloc(sizeof(AsyncRequest), MEM_ZERO_FILL));
  if (!req) return nullptr;
  req->destination = destination;
  req->file = file;
  req->callback = callback;
  req->size = size;
  req->status = ASYNC_QUEUED;
  CRIT_enter(q->lock);
  append(&q->pending, req);
  CRIT_leave(q->lock);
  THREAD_wake(q->worker);
  return req;
}

}  // namespace

int32_t ASYNC_createQueue() {
  int32_t index = 0;
  while (index < ASYNC_MAX_QUEUES && g_queues[index]) ++index;
  if (index == ASYNC_MAX_QUEUES) return -1;
  AsyncQueue* q = static_cast<AsyncQueue*>(MEM_alloc(sizeof(AsyncQueue), MEM_ZERO_FILL));
  if (!q) return -1;
  q->lock = CRIT_create();
  if (!q->lock) {
    MEM_free(q);
    return -1;
  }
  // The slot is filled before the thread is made, because the worker gets only the index and looks
  // its queue up in the table.
  g_queues[index] = q;
  q->worker = THREAD_create(worker, THREAD_CREATE_SUSPENDED, 0, reinterpret_cast<void*>(intptr_t{index}),
                            " File Async ");
  if (!q->worker) {
    g_queues[index] = nullptr;
    CRIT_destroy(q->lock);
    MEM_free(q);
    return -1;
  }
  return index;
}

int32_t ASYNC_createFileQueue() { return ASYNC_createQueue(); }

void ASYNC_destroyQueue(int32_t index) {
  AsyncQueue* q = queueAt(index);
  if (!q) return;
  CRIT_enter(q->lock);
  q->stop = 1;
  CRIT_leave(q->lock);
  // A read in progress still completes and calls back before the thread ends; only then can the
  // lists be freed without the lock. Request pointers the callers still hold are invalid
  // afterwards.
  thread_wakeUntilEnded(q->worker);
  freeList(q->pending);
  freeList(q->finished);
  CRIT_destroy(q->lock);
  MEM_free(q);
  g_queues[index] = nullptr;
}

void ASYNC_setFile(int32_t index, FileRecord* file) {
  AsyncQueue* q = queueAt(index);
  if (!q) return;
  CRIT_enter(q->lock);
  // Later ASYNC_readCurrent calls use this file; queued requests keep the one they were made with.
  q->current = file;
  CRIT_leave(q->lock);
}

AsyncRequest* ASYNC_readCurrent(int32_t index, void* destination, int32_t size, AsyncCallback callback) {
  AsyncQueue* q = queueAt(index);
  if (!q) return nullptr;
  CRIT_enter(q->lock);
  FileRecord* file = q->current;
  CRIT_leave(q->lock);
  return queueRead(index, file, destination, size, callback);
}

AsyncRequest* ASYNC_read(int32_t index, FileRecord* file, void* destination, int32_t size, AsyncCallback callback) {
  return queueRead(index, file, destination, size, callback);
}

int32_t ASYNC_getStatus(int32_t index, AsyncRequest* req) {
  AsyncQueue* q = queueAt(index);
  if (!q || !req) return -1;
  CRIT_enter(q->lock);
  int32_t status = (holds(q->pending, req) || holds(q->finished, req)) ? req->status : -1;
  CRIT_leave(q->lock);
  return status;
}

int32_t ASYNC_release(int32_t index, AsyncRequest* req) {
  AsyncQueue* q = queueAt(index);
  if (!q || !req) return 0;
  CRIT_enter(q->lock);
  bool freed = false;
  // The request being read is still in the pending list with status ASYNC_READING, so it fits
  // neither branch and the answer is 0.
  if (holds(q->pending, req) && req->status == ASYNC_QUEUED)
    freed = unlink(&q->pending, req);
  else if (holds(q->finished, req))
    freed = unlink(&q->finished, req);
  CRIT_leave(q->lock);
  if (freed) MEM_free(req);
  return freed ? 1 : 0;
}

void ASYNC_suspend(int32_t index) {
  AsyncQueue* q = queueAt(index);
  if (!q) return;
  CRIT_enter(q->lock);
  q->suspended = 1;
  CRIT_leave(q->lock);
}

void ASYNC_resume(int32_t index) {
  AsyncQueue* q = queueAt(index);
  if (!q) return;
  CRIT_enter(q->lock);
  q->suspended = 0;
  CRIT_leave(q->lock);
  // The worker sleeps while suspended, even with requests waiting, so clearing the flag needs a
  // wake.
  THREAD_wake(q->worker);
}

MemStream* ASYNC_getStream(AsyncRequest* req) { return req && req->file ? &req->file->stream : nullptr; }
