// Streamed files: whole files read in the background into blocks of the
// renderer pool, so that resources can be made from memory later. One read
// queue serves the table; completion is seen only in HX_streamPoll, on the
// main thread, where the callbacks run.
#pragma once
#include <cstdint>

struct AsyncRequest;
struct FileRecord;

enum { HX_STREAM_MAX = 512 };

typedef void (*HxStreamCallback)(const char* name, void* userData);

struct HxStream {
  char* name;  // the expanded path
  void* data;  // the file's bytes; owned by whoever takes them
  FileRecord* file;
  AsyncRequest* request;
  int32_t done;
  HxStreamCallback callback;
  void* userData;
  int32_t callbackDone;
};

// Creates the read queue and empties the table.
void HX_streamInit();
// Empties the table and destroys the queue.
void HX_streamShutdown();
// Starts reading the whole file at `path` (an expanded path). Answers the
// read request, or null, with nothing opened, allocated or queued, when the
// table is full or the file cannot be read.
AsyncRequest* HX_streamStart(const char* path, HxStreamCallback callback, void* userData);
// Releases the read request of the first entry of that name; the entry
// stays. Answers 1 when no read of the entry is left in flight, 0 when its
// read is in progress (it cannot be withdrawn; the next poll closes it).
int HX_streamCancel(const char* name);
// Frees the first matching entry's name and removes it; its data is not
// freed.
void hx_streamRemove(const char* name);
int hx_streamExists(const char* name);
int hx_streamIsDone(const char* name);
void* hx_streamData(const char* name);
// For each entry not done whose read is done: the request is released, the
// file closed, the entry marked done and its callback run once.
void HX_streamPoll();
void hx_streamSuspend();
void hx_streamResume();
