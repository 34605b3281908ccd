// The animation module and the anim cache.
//
// The module is one static record holding what every animator shares: two
// per-bone channel buffers through which poses are evaluated, a matrix
// scratch array, the animator and live node lists, the operator pool
// "ANM_OP_LIST", the frame time, the stream hooks, the note handlers and the
// anim cache. The cache keeps each animation file loaded and parsed once,
// keyed by the hash of its name, with a count of the nodes that play it.
//
// File data is loaded into its own block of whole pages (MEM_allocPages) and
// made read-only as a whole (MEM_protectPages) once the first node has done
// every write its first use needs; neighbouring blocks of the pool never
// share its pages. Before the data is freed it is made writable again.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "world/anim/animfile.h"
#include "world/anim/tcb.h"

struct Animator;
struct AnimNode;
struct AnimBoneControl;
struct BLOCKLIST;

// One bone of a channel buffer.
struct AnimChannel {
  VEC3 scale;
  QUAT rotation;
  VEC3 position;
  int32_t written;  // 1 once an operator wrote the bone in this evaluation
};

struct AnimOp;
typedef int (*AnimOpAdvanceFn)(AnimNode* node, AnimOp* op, float speed);
typedef void (*AnimOpEvaluateFn)(AnimNode* node, AnimOp* op, AnimBoneControl* controls, int32_t controlCount);
typedef int (*AnimNodeCallback)(AnimNode* node, void* user);

// An operator of a node's list, from "ANM_OP_LIST".
struct AnimOp {
  int32_t kind;  // 0 to 7
  AnimOpAdvanceFn advance;
  AnimOpEvaluateFn evaluate;
  // Bit 0 ramp running, bit 2 step by the speed ratio, bit 3 keep the speed
  // after the completion callback.
  uint32_t flags;
  float remaining;  // ramp time left
  // The end callback of kinds 3 and 4 and its user data.
  AnimNodeCallback endCallback;
  void* endUser;
  float value;
  float rate;
  float speed;
  AnimNodeCallback done;
  void* doneUser;
  float* boneWeights;
  AnimOp* next;
};

typedef void (*AnimNoteHandlerFn)(Animator* animator, int32_t bone, const char* text, void* owner);
struct AnimNoteHandler {
  const char* prefix;  // the caller's text, not copied
  int32_t prefixLength;
  AnimNoteHandlerFn handler;
};

// Supplies the next data window of a streamed animation: a new block (from
// the memory pools) that starts with the window's chunks, or null.
typedef void* (*AnimStreamReader)(uint32_t streamKey);

struct AnimCacheEntry {
  uint32_t hash;
  uint8_t* data;     // the whole file, or the stream header block
  uint32_t size;     // file bytes; 0 for data supplied in memory
  AnimHeader* header;
  int32_t refCount;  // nodes made from the entry and not destroyed
  uint32_t flags;    // ANM_CF_*
  MTX* bind[2];      // the two bind sets, built by the first node that needs them
  TcbBoneEntry* tcb[3];  // position, rotation and scale tables
  int32_t alignment;
  // A stream's current data window (or the last one after the reader ran
  // dry): the key tables refer into it, so it lives as long as the entry.
  uint8_t* window;
  uint32_t windowSize;
};

enum : uint32_t {
  ANM_MF_STARTED = 0x1,
  ANM_MF_FIRST_USE = 0x2,       // the node being made created its entry
  ANM_MF_RELEASE_AT_ZERO = 0x4, // release an entry when its last node goes
};

// Node creation flags the cache step reads.
enum : uint32_t {
  ANM_NODE_LINEAR_ONLY = 0x400,
  ANM_NODE_STREAMED = 0x20000,
};

enum {
  ANM_OP_BLOCK = 64,
  ANM_NOTE_HANDLERS = 16,
  ANM_BUFFER_HEADROOM = 50,
};

struct AnimModule {
  uint32_t flags;
  uint32_t alignment;  // of the file or window being parsed
  int32_t boneCapacity;
  int32_t currentIndex;
  AnimChannel* current;
  AnimChannel* previous;
  AnimChannel* channels[2];
  MTX* scratch;
  Animator* animators;
  AnimNode* nodes;
  int32_t cacheCapacity;
  int32_t cacheCount;
  int32_t cacheGrowth;
  AnimCacheEntry* cache;
  float frameTime;
  BLOCKLIST* ops;
  uint8_t* streamHeader;  // pending for the next cache entry made
  uint8_t* streamWindow;
  AnimStreamReader streamReader;
  int32_t noteHandlerCount;
  AnimNoteHandler noteHandlers[ANM_NOTE_HANDLERS];
};

extern AnimModule ANM_module;

// Starts the module (flags, cache capacity and growth, bone capacity);
// answers 1, or 0 with the module cleared.
int ANM_init(uint32_t flags, int32_t cacheCapacity, int32_t cacheGrowth, int32_t boneCapacity);
void ANM_shutdown();
void ANM_setFrameTime(float seconds);

uint32_t ANM_nameHash(const char* name);

AnimCacheEntry* ANM_cacheFindByKey(uint32_t hash);
AnimCacheEntry* ANM_cacheFindByName(const char* name);
// Frees an entry without references and removes it; nothing otherwise.
// Entry references are valid until the next entry is made or released.
void ANM_cacheRelease(AnimCacheEntry* entry);
// Loads and parses a file (or the pending stream blocks) into a new entry;
// the entry or null. Used by node creation.
AnimCacheEntry* ANM_cacheCreate(const char* name, uint32_t hash);

// The cache step of node creation: finds or makes the entry of the name,
// grows the shared buffers to its bone count, adds a reference and, on the
// file's first use, prepares it (TCB tables or linear-only, flags 0x2000 and
// 0x4000 with the scale keys snapped, then the data made read-only). The
// entry, or null when the file cannot be had.
AnimCacheEntry* ANM_cacheAcquire(const char* name, uint32_t nodeFlags);
// The cache step of node destruction: drops a reference; at 0 the entry is
// released when module flag 0x4 is set or it holds a stream.
void ANM_cacheDrop(uint32_t hash);

// Grows the channel buffers and the matrix scratch to bones + 50 when the
// capacity is below `bones`; a failure is fatal.
void ANM_growBuffers(int32_t bones);

// Stream hooks. The pending header block and first window are taken by the
// next entry made (both freed when the stream is refused).
void ANM_setStreamReader(AnimStreamReader reader);
void ANM_setPendingStream(void* headerBlock, void* firstWindow);
// "AnimStream:%08x" with the stream key (at least 20 bytes).
void ANM_streamName(uint32_t streamKey, char* out);
// Replaces the entry's data window by the reader's next one: the TCB tables
// are freed, the key chunks of the new window resolved, the tables rebuilt
// and the window start advanced by the window length. Answers 1; 0 when the
// reader has no further window or its window is refused (then the entry
// keeps the last window's keys and no further window is asked for).
int ANM_streamNextWindow(AnimCacheEntry* entry, uint32_t streamKey);

// The last refusal of a file, as written to the debug output.
const char* ANM_lastRefusal();
