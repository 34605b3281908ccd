// Named memory pools, blocks, groups and per-thread memory contexts.
//
// All memory of the system comes from named pools. One root block taken from
// the operating system becomes the nameless root pool; every other pool is
// carved out of a block of an existing pool. Blocks are freed by address alone.
#pragma once
#include <cstddef>
#include <cstdint>

struct BLOCKLIST;

// Request and pool flags.
enum : uint32_t {
  MEM_ALIGN_MASK = 0x0000000f,   // alignment exponent n: 2^(n+1) bytes
  MEM_ZERO_FILL = 0x00010000,    // request: zero the requested bytes
  MEM_FROM_TOP = 0x00020000,     // request: take the highest free block
  MEM_POOL_FILL = 0x00020000,    // pool: fill new blocks with 0x2a
  MEM_POOL_ROOT_RETRY = 0x00080000,  // pool: retry once in the root pool when full
  MEM_POOL_INNER = 0x00800000,   // pool: its range is a block of another pool
  MEM_POOL_ZEROED = 0x01000000,  // pool create: the range is zero already, do not clear it
                                 // (not kept in the pool's flags)
  MEM_POOL_DETACHED = 0x02000000,  // pool: headers kept outside the range
  MEM_POOL_NO_GUARDS = 0x04000000, // pool with detached headers: no guard words
};

// Flags the module adds to a block header beside the request's flags.
enum : uint32_t {
  MEM_BLOCK_HOLDS_POOL = 0x00040000,  // the block's data is the range of another pool
  MEM_BLOCK_DETACHED = 0x00080000,    // a detached header
  MEM_BLOCK_NO_GUARDS = 0x00100000,   // a detached header without guard words
  MEM_BLOCK_PROTECTED = 0x00200000,   // MEM_protect made pages of the block read-only
};

// Guard words and record tags, as little-endian words.
enum : uint32_t {
  MEM_TAG_HEAD = 0x44414548,  // "HEAD"
  MEM_TAG_OWNR = 0x524e574f,  // "OWNR"
  MEM_TAG_TAIL = 0x4c494154,  // "TAIL"
  MEM_TAG_POOL = 0x4c4f4f50,  // "POOL"
  MEM_TAG_PEND = 0x444e4550,  // "PEND"
};

// Pool and group names are compared over 32 zero-padded bytes; the field has
// one more byte that always holds 0, so a name can be read as text.
enum { MEM_NAME_BYTES = 32 };
typedef char MemName[MEM_NAME_BYTES + 1];

// The header of one block. In an ordinary pool it starts the block and its two
// last words are the guard words of a block whose data starts right behind it,
// so the record is packed to 4 bytes: the header's address and "OWNR" then sit
// in the 12 bytes before the user pointer. With detached headers it comes from
// the pool's descriptor list instead.
#pragma pack(push, 4)
struct MemBlockHeader {
  uint32_t tag;                // "HEAD"
  MemBlockHeader* prev;        // address order
  MemBlockHeader* next;
  MemBlockHeader* prevFree;    // free list, also in address order
  MemBlockHeader* nextFree;
  uint32_t size;               // block size in bytes, header included
  uint32_t requested;          // requested size, 0 while free
  uintptr_t data;              // ordinary: offset from the header to the user data
                               // detached: address of the user data
  uint32_t flags;              // request flags plus MEM_BLOCK_*
  char* group;                 // the group's name field, null for none
  void* owner;                 // ordinary: this header; detached: data area address
  uint32_t ownerTag;           // ordinary: "OWNR"; detached: data area size
};
#pragma pack(pop)

// A named pool over one memory range.
struct MemPool {
  uint32_t tag;  // "POOL"
  MemPool* next;
  uint32_t size;   // bytes of the range
  uint32_t flags;  // MEM_ALIGN_MASK and MEM_POOL_*
  MemName name;    // empty for the root pool
  MemBlockHeader* first;      // lowest block
  MemBlockHeader* firstFree;  // free list, in address order
  MemBlockHeader* lastFree;
  unsigned char* start;       // start of the range
  BLOCKLIST* descriptors;     // detached headers: "Mem Pool Stripped Headers"
  uint32_t usedCount;
  uint32_t usedRequested;
  uint32_t usedBlocks;
  uint32_t freeCount;
  uint32_t freeBytes;
  uint32_t lentRequested;  // bytes lent to pools made inside this one
  uint32_t lentBlocks;
  uint32_t peakRequested;
  uint32_t peakBlocks;
  struct MemSizeClass* classes;
  int32_t classCount;
  // Bytes of the range known to be zero: never written since the range was
  // cleared (or handed over zero). Zero-fill requests that land there need
  // no clearing, and pages there stay untouched. Empty (both null) for
  // pools with detached headers.
  unsigned char* cleanFrom;
  unsigned char* cleanTo;
  const struct MemSizeTable* sizeTable;  // the module's table of its classes by size, or null
  uint32_t endTag;  // "PEND"
};

// A size class: a block list attached to a pool for small requests. The caller
// provides the rows in its own memory; MEM_poolAddBlist fills `list`.
struct MemSizeClass {
  const char* name;
  uint32_t minSize;
  uint32_t maxSize;  // also the element size
  uint32_t count;
  uint32_t grow;
  BLOCKLIST* list;
  uint32_t reserved[2];
};

// Per-thread context: stacks of current pools and groups.
struct MemContext {
  MemPool* pool;
  int32_t group;  // index into the group table, -1 none
  int32_t poolDepth;
  int32_t groupDepth;
  MemPool* poolStack[8];
  int32_t groupStack[8];
};

struct MemPoolInfo {
  uint32_t size;
  uint32_t freeBytes;
  uint32_t usedRequested;
  uint32_t usedBlocks;
  uint32_t lentRequested;
  uint32_t lentBlocks;
  uint32_t usedCount;
  uint32_t freeCount;
  uint32_t peakRequested;
  uint32_t peakBlocks;
};

struct MemTotals {
  uint32_t size;
  uint32_t freeBytes;
  uint32_t usedRequested;
  uint32_t usedBlocks;
  uint32_t poolCount;
  uint32_t groupCount;
  uint32_t usedCount;
  uint32_t freeCount;
};

typedef void* (*MemRootAllocator)(size_t size);

void mem_clear();
void mem_shutdown();
void MEM_init();
void MEM_setAllocator(MemRootAllocator fn);
// The same for an allocator whose blocks are zero-filled, as fresh pages from
// the system are: the root pool then leaves them untouched until they are used.
void MEM_setZeroedAllocator(MemRootAllocator fn);
// Resets the default context's stacks so the root pool is current again
// (called at the game's screen changes); frees nothing.
void MEM_clearDefaultPool(int flag);

MemPool* MEM_poolCreate(void* memory, uint32_t size, uint32_t flags, const char* name);
int MEM_poolDestroy(const char* name);
MemPool* MEM_poolFind(const char* name);
MemPool* MEM_poolOfAddress(const void* p);
int MEM_poolAddBlist(const char* poolName, MemSizeClass* table, int count);
void MEM_setHeaderListSize(uint32_t count, uint32_t grow);

// A check MEM_free runs before it frees a block: it is called with the block
// and its requested size, outside the memory lock, on the freeing thread.
// Used by debug builds to catch memory freed while something still reads
// it. One watch at a time; null removes it.
typedef void (*MemFreeWatch)(const void* block, uint32_t size);
void MEM_setFreeWatch(MemFreeWatch watch);

void* MEM_alloc(uint32_t size, uint32_t flags);
void* MEM_allocPool(uint32_t size, uint32_t flags, const char* poolName);
void* MEM_allocMemory(uint32_t size, uint32_t flags, MemPool* pool, int32_t group);
void MEM_free(void* p);
void* MEM_realloc(void* p, uint32_t size);
uint32_t MEM_getSize(const void* p);
void MEM_protect(void* address, uint32_t length, int kind);
// A block of whole pages from the calling thread's current pool: page
// aligned, its size rounded up to whole pages, so no other block shares any
// of its pages. Data that is made read-only as a whole (loaded files that
// must not change after they are parsed) lives in such a block.
void* MEM_allocPages(uint32_t size, uint32_t flags);
// Changes the protection of every page of a block made by MEM_allocPages:
// kind 1 read-only, 2 read-write. Freeing a read-only block makes its pages
// writable again first. Answers 1, or 0 (nothing changed) for another kind
// or a block that does not start on a page boundary.
int MEM_protectPages(void* block, int kind);

void MEM_initContext(MemContext* ctx);
MemContext* MEM_getContext();  // the calling thread's context
int MEM_pushPool(const char* name);
int MEM_popPool();
const char* MEM_getPoolName();

int MEM_groupCreate(const char* name);
int MEM_groupDestroy(const char* name);
int MEM_groupFree(const char* name);
int MEM_pushGroup(const char* name);
int MEM_pushNoGroup();
int MEM_popGroup();
int MEM_setGroup(const char* name);

int MEM_getPoolInfo(const char* name, MemPoolInfo* out);
void MEM_getTotals(MemTotals* out);
