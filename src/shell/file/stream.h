// File streams: a worker thread per stream reads files made of packets into a
// ring buffer ahead of a consumer that takes one packet at a time.
//
// A packet is a 32-bit tag, a 32-bit data length (both little-endian) and the
// data. A header whose tag is the file's end tag, or whose length is 0, ends
// the file; so does a packet the ring could never hold. A looping file starts
// again at its loop offset when it ends, until a pass from the loop offset
// brings no packet: then it ends like any other. Streams live in a table of 32
// slots; callers hold the slot index.
#pragma once
#include <cstdint>

struct FileRecord;

enum {
  STREAM_MAX = 32,
  STREAM_BLOCK_BYTES = 5120,  // the ring holds a whole number of these
  STREAM_PACKET_HEADER = 8,
  STREAM_READ_PIECE = 8192,   // data is read into the ring in pieces of this size
};

// Worker states.
enum { STREAM_IDLE = 0, STREAM_HEADER = 3, STREAM_DATA = 4, STREAM_STOP = 6 };

struct StreamFile {
  StreamFile* next;
  FileRecord* file;
  uint32_t word;  // the caller's, unused
  uint32_t endTag;
  int32_t loop;
  int32_t loopOffset;
};

// Creates a stream whose ring holds (blocks & 0x3FFFFF) x 5120 bytes. Answers
// the slot index, or -1 when every slot is taken, the size is 0 or too large,
// or memory runs out.
int32_t STREAM_create(uint32_t blocks);
// 0 when the slot is empty; otherwise stops the worker, waits for it to end,
// closes every queued file, frees the stream and answers 1.
int32_t STREAM_destroy(int32_t stream);
// Queues a file (opened unbuffered); files play one after the other. Answers
// the queued file, or null when the slot is empty, the file cannot be opened or
// memory runs out.
StreamFile* STREAM_open(int32_t stream, const char* path, uint32_t word, uint32_t endTag, int32_t loop,
                        int32_t loopOffset);
// The oldest complete packet in the ring, header first; null when none is
// waiting. Valid until it is released.
const uint8_t* STREAM_getPacket(int32_t stream);
// 1 when no packet waits and every queued file has ended, so that none will
// come any more (also for an empty slot).
int STREAM_isDone(int32_t stream);
// Frees the oldest packet and wakes the worker.
void STREAM_releasePacket(int32_t stream);
