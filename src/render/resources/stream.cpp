/*
 * Reads whole files in the background and keeps their bytes findable by path. HX_streamInit must
 * run first, since it makes the queue that HX_streamStart reads through. A start fills the next
 * slot of a packed table; HX_streamPoll later moves finished reads to done and runs their
 * callbacks. Lookups, cancels and removals search the same table by name.
 */
#include "render/resources/stream.h"

#include <cstring>
#include <strings.h>

#include "render/core/pool.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/sys/async.h"

namespace {

// Data blocks are aligned to 16 bytes.
constexpr uint32_t kDataFlags = 3;

// The first `count` entries are in use, with no gaps between them; a queue of -1 means that none
// exists.
struct StreamTable {
  HxStream entries[HX_STREAM_MAX];
  int32_t count;
  int32_t queue;
};
StreamTable g_stream = {{}, 0, -1};

// Ignores case and compares with the stored expanded path, so callers must pass the expanded form.
// The pointer holds only until a removal shifts the entries.
HxStream* find(const char* name) {
  for (int32_t i = 0; i < g_stream.count; ++i)
    if (strcasecmp(g_stream.entries[i].name, name) == 0) return &g_stream.entries[i];
  return nullptr;
}

void closeFile(HxStream* s) {
  if (s->file) FILE_close(s->file);
  s->file = nullptr;
}

}  // namespace

void HX_streamInit() {
  g_stream.queue = ASYNC_createQueue();
  g_stream.count = 0;
}

void HX_streamShutdown() {
  // The queue goes first, so that no read is still writing into a block.
  if (g_stream.queue >= 0) ASYNC_destroyQueue(g_stream.queue);
  g_stream.queue = -1;
  for (int32_t i = 0; i < g_stream.count; ++i) {
    closeFile(&g_stream.entries[i]);
    MEM_free(g_stream.entries[i].name);
  }
  std::memset(g_stream.entries, 0, sizeof g_stream.entries);
  g_stream.count = 0;
}

AsyncRequest* HX_streamStart(const char* path, HxStreamCallback callback, void* userData) {
  if (g_stream.count >= HX_STREAM_MAX) return nullptr;
  char expanded[FILE_PATH_SIZE];
  FILE_expandPath(path, expanded);
  const uint32_t size = FILE_getPathSize(expanded);
  FileRecord* file = FILE_open(expanded, FILE_MODE_READ);
  if (!file) return nullptr;
  // An empty file still asks for one byte, so a null block here means a failed allocation and not
  // an empty file.
  void* data = HX_alloc("Streamed file data", size ? size : 1, kDataFlags);
  char* name = HX_strdup("HX Stream filename", expanded, 0);
  AsyncRequest* request =
      (data && name) ? ASYNC_read(g_stream.queue, file, data, static_cast<int32_t>(size), nullptr) : nullptr;
  if (!request) {
    FILE_close(file);
    MEM_free(data);
    MEM_free(name);
    return nullptr;
  }
  // The slot is claimed after the read is queued, so a failed start leaves the table as it was.
  HxStream* s = &g_stream.entries[g_stream.count++];
  s->name = name;
  s->data = data;
  s->file = file;
  s->request = request;
  s->done = 0;
  s->callback = callback;
  s->userData = userData;
  s->callbackDone = 0;
  return request;
}

int HX_streamCancel(const char* name) {
  HxStream* s = find(name);
  if (!s || !s->request) return 1;
  // A read in progress cannot be withdrawn: it finishes and the next poll
  // closes the entry as usual.
  if (!ASYNC_release(g_stream.queue, s->request)) return 0;
  // With no request and `done` still 0, the poll skips this entry from now on.
  s->request = nullptr;
  closeFile(s);
  return 1;
}

void hx_streamRemove(const char* name) {
  HxStream* s = find(name);
  if (!s) return;
  closeFile(s);
  MEM_free(s->name);
  const int32_t i = static_cast<int32_t>(s - g_stream.entries);
  // Closes the gap to keep the table packed: with 5 entries, removing index 1 moves 5 - 1 - 1 = 3
  // entries down.
  std::memmove(&g_stream.entries[i], &g_stream.entries[i + 1],
               sizeof(HxStream) * static_cast<size_t>(g_stream.count - i - 1));
  g_stream.count--;
  std::memset(&g_stream.entries[g_stream.count], 0, sizeof(HxStream));
}

int hx_streamExists(const char* name) { return find(name) ? 1 : 0; }

int hx_streamIsDone(const char* name) {
  const HxStream* s = find(name);
  return s ? s->done : 0;
}

void* hx_streamData(const char* name) {
  const HxStream* s = find(name);
  return s ? s->data : nullptr;
}

void HX_streamPoll() {
  for (int32_t i = 0; i < g_stream.count; ++i) {
    HxStream* s = &g_stream.entries[i];
    if (s->done || !s->request || ASYNC_getStatus(g_stream.queue, s->request) != ASYNC_DONE) continue;
    ASYNC_release(g_stream.queue, s->request);
    s->request = nullptr;
    closeFile(s);
    // The entry is settled before its callback runs, so the callback already sees hx_streamIsDone
    // answer 1.
    s->done = 1;
    if (s->callback && !s->callbackDone) {
      s->callbackDone = 1;
      s->callback(s->name, s->userData);
    }
  }
}

void hx_streamSuspend() { ASYNC_suspend(g_stream.queue); }
void hx_streamResume() { ASYNC_resume(g_stream.queue); }
