#include "shell/file/stream.h"

#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/crit.h"
#include "shell/file/file.h"
#include "shell/core/memory.h"
#include "shell/sys/thread.h"

namespace {

const uint32_t kNoWrap = 0xffffffffu;

struct FileStream {
  uint8_t* ring;
  uint32_t readOffset;   // where the oldest undelivered packet starts
  uint32_t writeOffset;  // where the next packet will be written
  uint32_t wrapPoint;    // where the writer last went back to 0 (kNoWrap: none pending)
  ThreadRecord* worker;
  CritSection* lock;
  StreamFile* files;  // the first is being read
  uint32_t ringSize;
  int32_t waiting;    // complete packets in the ring
  int32_t state;
  // The packet being read (worker only).
  uint32_t tag, length;
  // The current file's pass: whether it started at the loop offset, and the
  // packets it has delivered.
  bool loopPass;
  uint32_t passPackets;
};

FileStream* g_streams[STREAM_MAX];

FileStream* streamAt(int32_t index) { return index >= 0 && index < STREAM_MAX ? g_streams[index] : nullptr; }

void closeFile(StreamFile* f) {
  FILE_close(f->file);
  MEM_free(f);
}

// The current file has ended: it restarts at its loop offset when it loops,
// otherwise it leaves the queue. A pass from the loop offset that delivered no
// packet would deliver none the next time either (an empty file, a loop offset
// at or past the last packet): that file leaves the queue too, rather than
// being read again and again. Lock held.
void endFile(FileStream* s) {
  StreamFile* f = s->files;
  if (f->loop && !(s->loopPass && s->passPackets == 0)) {
    FILE_seek(f->file, f->loopOffset, FILE_SEEK_SET);
    s->loopPass = true;
    s->passPackets = 0;
    s->state = STREAM_HEADER;
    return;
  }
  s->files = f->next;
  closeFile(f);
  s->state = STREAM_IDLE;
}

// Reads `n` bytes into the ring at `offset`; 1 when they all came. A piece
// counts as the end of the file only when it brings fewer than a quarter of
// what it asked.
bool readData(FileStream* s, FileRecord* file, uint32_t offset, uint32_t n) {
  while (n > 0) {
    const uint32_t full = STREAM_READ_PIECE;
    uint32_t piece = n > full ? full : n;
    int32_t got = FILE_read(file, s->ring + offset, static_cast<int32_t>(piece));
    if (got < 0) got = 0;
    uint32_t enough = n > full ? full / 4 : piece;
    if (static_cast<uint32_t>(got) < enough) return false;
    offset += static_cast<uint32_t>(got);
    n -= static_cast<uint32_t>(got);
  }
  return true;
}

// One step of the header state. Lock held on entry and exit.
void readHeader(FileStream* s) {
  StreamFile* f = s->files;
  CRIT_leave(s->lock);
  uint8_t header[STREAM_PACKET_HEADER];
  int32_t got = FILE_read(f->file, header, STREAM_PACKET_HEADER);
  CRIT_enter(s->lock);
  if (s->state == STREAM_STOP) return;
  uint32_t tag = BYTES_getU32(header);
  uint32_t length = BYTES_getU32(header + 4);
  if (got != STREAM_PACKET_HEADER || tag == f->endTag || length == 0) {
    endFile(s);
    return;
  }
  s->tag = tag;
  s->length = length;
  s->state = STREAM_DATA;
}

// One step of the data state: answers false when the worker has to wait for a
// packet to be released. Lock held on entry and exit.
bool placePacket(FileStream* s) {
  // The length is checked before the header is added to it, so that a length
  // near the 32-bit limit cannot wrap round and pass the room checks.
  if (s->length >= s->ringSize - STREAM_PACKET_HEADER) {
    endFile(s);
    return true;
  }
  uint32_t need = s->length + STREAM_PACKET_HEADER;
  if (s->ringSize - s->writeOffset <= need) {
    if (s->waiting == 0) {
      // Empty ring: no release will come, and the consumer holds nothing, so
      // both offsets start again at 0.
      s->readOffset = s->writeOffset = 0;
      s->wrapPoint = kNoWrap;
      return true;
    }
    if (s->writeOffset > s->readOffset) {
      s->wrapPoint = s->writeOffset;
      s->writeOffset = 0;
      return true;
    }
    return false;
  }
  if (s->writeOffset <= s->readOffset && s->waiting > 0 && s->readOffset - s->writeOffset < need) return false;

  uint32_t at = s->writeOffset;
  BYTES_putU32(s->ring + at, s->tag);
  BYTES_putU32(s->ring + at + 4, s->length);
  FileRecord* file = s->files->file;
  uint32_t length = s->length;
  CRIT_leave(s->lock);
  bool whole = readData(s, file, at + STREAM_PACKET_HEADER, length);
  CRIT_enter(s->lock);
  if (s->state == STREAM_STOP) return true;
  if (!whole) {
    // The file ended inside the packet: the partial packet is dropped.
    endFile(s);
    return true;
  }
  s->writeOffset = at + need;
  ++s->waiting;
  ++s->passPackets;
  s->state = STREAM_HEADER;
  return true;
}

int worker(void* arg) {
  FileStream* s = g_streams[reinterpret_cast<intptr_t>(arg)];
  CRIT_enter(s->lock);
  for (;;) {
    bool wait = false;
    switch (s->state) {
      case STREAM_IDLE:
        if (s->files) {
          s->state = STREAM_HEADER;
          s->loopPass = false;
          s->passPackets = 0;
        } else {
          wait = true;
        }
        break;
      case STREAM_HEADER: readHeader(s); break;
      case STREAM_DATA: wait = !placePacket(s); break;
      default: break;
    }
    if (s->state == STREAM_STOP) break;
    if (wait) {
      CRIT_leave(s->lock);
      // A wake between the check and the sleep is kept by the thread's permit.
      THREAD_sleep(nullptr);
      CRIT_enter(s->lock);
    }
  }
  CRIT_leave(s->lock);
  return 0;
}

}  // namespace

int32_t STREAM_create(uint32_t blocks) {
  int32_t index = 0;
  while (index < STREAM_MAX && g_streams[index]) ++index;
  if (index == STREAM_MAX) return -1;
  uint64_t size = static_cast<uint64_t>(blocks & 0x3FFFFF) * STREAM_BLOCK_BYTES;
  if (size == 0 || size > 0x7fffffffu) return -1;
  FileStream* s = static_cast<FileStream*>(MEM_alloc(sizeof(FileStream), MEM_ZERO_FILL));
  if (!s) return -1;
  s->ringSize = static_cast<uint32_t>(size);
  s->ring = static_cast<uint8_t*>(MEM_alloc(s->ringSize, MEM_ZERO_FILL));
  s->lock = s->ring ? CRIT_create() : nullptr;
  if (!s->lock) {
    if (s->ring) MEM_free(s->ring);
    MEM_free(s);
    return -1;
  }
  s->wrapPoint = kNoWrap;
  g_streams[index] = s;
  s->worker = THREAD_create(worker, THREAD_CREATE_SUSPENDED, 0, reinterpret_cast<void*>(intptr_t{index}),
                            "File Stream ");
  if (!s->worker) {
    g_streams[index] = nullptr;
    CRIT_destroy(s->lock);
    MEM_free(s->ring);
    MEM_free(s);
    return -1;
  }
  return index;
}

int32_t STREAM_destroy(int32_t index) {
  FileStream* s = streamAt(index);
  if (!s) return 0;
  CRIT_enter(s->lock);
  s->state = STREAM_STOP;
  CRIT_leave(s->lock);
  thread_wakeUntilEnded(s->worker);
  while (StreamFile* f = s->files) {
    s->files = f->next;
    closeFile(f);
  }
  CRIT_destroy(s->lock);
  MEM_free(s->ring);
  MEM_free(s);
  g_streams[index] = nullptr;
  return 1;
}

StreamFile* STREAM_open(int32_t index, const char* path, uint32_t word, uint32_t endTag, int32_t loop,
                        int32_t loopOffset) {
  FileStream* s = streamAt(index);
  if (!s) return nullptr;
  FileRecord* file = FILE_open(path, FILE_MODE_READ);
  if (!file) return nullptr;
  StreamFile* f = static_cast<StreamFile*>(MEM_alloc(sizeof(StreamFile), MEM_ZERO_FILL));
  if (!f) {
    FILE_close(file);
    return nullptr;
  }
  f->file = file;
  f->word = word;
  f->endTag = endTag;
  f->loop = loop;
  f->loopOffset = loopOffset;
  CRIT_enter(s->lock);
  StreamFile** tail = &s->files;
  while (*tail) tail = &(*tail)->next;
  *tail = f;
  CRIT_leave(s->lock);
  THREAD_wake(s->worker);
  return f;
}

const uint8_t* STREAM_getPacket(int32_t index) {
  FileStream* s = streamAt(index);
  if (!s) return nullptr;
  CRIT_enter(s->lock);
  const uint8_t* packet = s->waiting > 0 ? s->ring + s->readOffset : nullptr;
  CRIT_leave(s->lock);
  return packet;
}

int STREAM_isDone(int32_t index) {
  FileStream* s = streamAt(index);
  if (!s) return 1;
  CRIT_enter(s->lock);
  const int done = s->waiting == 0 && !s->files ? 1 : 0;
  CRIT_leave(s->lock);
  return done;
}

void STREAM_releasePacket(int32_t index) {
  FileStream* s = streamAt(index);
  if (!s) return;
  CRIT_enter(s->lock);
  if (s->waiting == 0) {
    CRIT_leave(s->lock);
    return;
  }
  uint32_t length = BYTES_getU32(s->ring + s->readOffset + 4);
  uint32_t next = static_cast<uint32_t>((static_cast<uint64_t>(s->readOffset) + length + STREAM_PACKET_HEADER) %
                                        s->ringSize);
  if (next == s->wrapPoint) {
    // The writer went back to the start here.
    next = 0;
    s->wrapPoint = kNoWrap;
  }
  s->readOffset = next;
  --s->waiting;
  CRIT_leave(s->lock);
  THREAD_wake(s->worker);
}
