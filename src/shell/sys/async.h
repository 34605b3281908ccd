// Asynchronous read queues: a worker thread per queue reads whole blocks of
// already opened files into caller memory, one request after the other, and
// calls each request's completion callback on the worker thread.
//
// Queues live in a table of 32 slots; callers hold the slot index. Queues are
// created, used and destroyed from one thread (the main thread).
#pragma once
#include <cstdint>

struct FileRecord;
struct MemStream;

enum { ASYNC_MAX_QUEUES = 32 };

// Request status.
enum { ASYNC_QUEUED = 0, ASYNC_READING = 1, ASYNC_DONE = 2 };

// Called on the worker thread as callback(destination, bytes read, 1).
typedef void (*AsyncCallback)(void* destination, int32_t bytesRead, int32_t one);

struct AsyncRequest {
  AsyncRequest* next;
  void* destination;
  FileRecord* file;
  AsyncCallback callback;
  int32_t size;
  int32_t status;
};

// Both create a queue in the first free slot and answer its index, or -1 when
// every slot is taken or memory runs out.
int32_t ASYNC_createFileQueue();
int32_t ASYNC_createQueue();
// Stops the worker and waits for it to end, frees every request and the queue.
void ASYNC_destroyQueue(int32_t queue);
void ASYNC_setFile(int32_t queue, FileRecord* file);
// Queue a read of `size` bytes into `destination`: from the queue's current
// file, or from `file`. Answer the request, or null when it cannot be made
// (no such queue, no file, or no memory).
AsyncRequest* ASYNC_readCurrent(int32_t queue, void* destination, int32_t size, AsyncCallback callback);
AsyncRequest* ASYNC_read(int32_t queue, FileRecord* file, void* destination, int32_t size, AsyncCallback callback);
// The request's status, or -1 when the queue does not hold it.
int32_t ASYNC_getStatus(int32_t queue, AsyncRequest* request);
// Removes and frees a request that is queued or done: 1, or 0 when it is
// being read (its callback included) or unknown.
int32_t ASYNC_release(int32_t queue, AsyncRequest* request);
// A suspended worker finishes the read it is doing and takes no new request
// until resumed.
void ASYNC_suspend(int32_t queue);
void ASYNC_resume(int32_t queue);
// The memory stream over the bytes the request read.
MemStream* ASYNC_getStream(AsyncRequest* request);
