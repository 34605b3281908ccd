// Named memory pools, blocks, groups and per-thread memory contexts.
//
// All memory of the system comes from named pools. One root block taken from
// the operating system becomes the nameless root pool; every other pool is
// carved out of a block of an existing pool. Blocks are freed by address alone.
#pragma once
#include <cstddef>
#include <cstdint>

struct BLOCKLIST;
struct MemPool;

// Request and pool flags.
enum : uint32_t {
  MEM_ALIGN_MASK = 0x0000000f,   // alignment exponent n: 2^(n+1) bytes
  MEM_ZERO_FILL = 0x00010000,    // request: zero the requested bytes
  MEM_FROM_TOP = 0x00020000,     // request: take the highest free block
  MEM_POOL_FILL = 0x00020000,    // pool: fill new blocks with 0x2a
  MEM_POOL_ROOT_RETRY = 0x00080000,  // pool: retry once in the root pool when full
  MEM_POOL_INNER = 0x00800000,   // pool: its range is a block of another pool
  MEM_POOL_DETACHED = 0x02000000,  // pool: headers kept outside the range
  MEM_POOL_NO_GUARDS = 0x04000000, // pool with detached headers: no guard words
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
// Resets the default context's stacks so the root pool is current again
// (called at the game's screen changes); frees nothing.
void MEM_clearDefaultPool(int flag);

MemPool* MEM_poolCreate(void* memory, uint32_t size, uint32_t flags, const char* name);
int MEM_poolDestroy(const char* name);
MemPool* MEM_poolFind(const char* name);
MemPool* MEM_poolOfAddress(const void* p);
int MEM_poolAddBlist(const char* poolName, MemSizeClass* table, int count);
void MEM_setHeaderListSize(uint32_t count, uint32_t grow);

void* MEM_alloc(uint32_t size, uint32_t flags);
void* MEM_allocPool(uint32_t size, uint32_t flags, const char* poolName);
void* MEM_allocMemory(uint32_t size, uint32_t flags, MemPool* pool, int32_t group);
void MEM_free(void* p);
void* MEM_realloc(void* p, uint32_t size);
uint32_t MEM_getSize(const void* p);
void MEM_protect(void* address, uint32_t length, int kind);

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
