// Element pools and pooled lists.
//
// An ElemPool is a block of up to 255 equal elements whose free list lives in
// the free elements themselves (the first byte of a free element holds the
// index of the next free one), chained to further blocks when full. A
// PoolList is a doubly linked list whose nodes come from a pool and carry a
// copy of the element. All blocks come from the named memory pool
// "MEMPOOL POOL", made on first use.
#pragma once
#include <cstddef>
#include <cstdint>

#define POOL_MEM_NAME "MEMPOOL POOL"
enum : uint32_t {
  POOL_MEM_BYTES = 0x12c000,  // 1,228,800
  POOL_MEM_FLAGS = 0x80003,
};

// One block of a chain.
struct ElemPool {
  uint32_t elemSize;  // bytes per element
  ElemPool* next;     // next block of the chain
  uint8_t* data;      // capacity x elemSize bytes
  uint8_t capacity;   // 1..255
  uint8_t firstFree;  // index of the first free element
  uint8_t freeCount;
};

// A node: three words, then the element copy its data pointer points at.
struct PoolListNode {
  void* data;
  PoolListNode* prev;
  PoolListNode* next;
};

struct PoolList {
  int32_t count;
  uint32_t elemSize;
  PoolListNode* first;
  PoolListNode* last;
  ElemPool* listPool;  // pool of this record
  ElemPool* nodePool;  // pool of the nodes
};

// The element size a list's node pool needs for elements of `elemSize`
// bytes: the node's three words and the copy, rounded so that every node of
// a block stays aligned for its pointers.
constexpr uint32_t POOL_listNodeSize(uint32_t elemSize) {
  return static_cast<uint32_t>((sizeof(PoolListNode) + elemSize + alignof(PoolListNode) - 1) &
                               ~(alignof(PoolListNode) - 1));
}

// A pool of `capacity` (1..255) elements of `elemSize` bytes (at least 1),
// zero-filled; null when "MEMPOOL POOL" has no room or the arguments are out
// of range.
ElemPool* POOL_create(uint32_t elemSize, uint32_t capacity);
void POOL_destroy(ElemPool* pool);
// The first free element of the first block with one; a full chain grows by
// a block. Null when that fails.
void* POOL_alloc(ElemPool* pool);
// Gives an element back. Returns 1 when its block still holds taken
// elements, 0 when the block is completely free afterwards (an emptied
// chained block is released) or when nothing was freed: a pointer found in
// no block, or one inside a block that is not at an element's start (a
// debug message), changes nothing.
int POOL_free(ElemPool* pool, void* element);
// n consecutive elements (n taken as a byte) of one block, or null.
void* POOL_allocRun(ElemPool* pool, uint32_t n);
// Gives back a run taken by POOL_allocRun; results as POOL_free.
int POOL_freeRun(ElemPool* pool, void* first, uint32_t n);

// A list whose nodes come from nodePool, whose element size must be at least
// POOL_listNodeSize (elemSize) and a multiple of the node's alignment. Null
// when an argument is 0 or unfit or the list pool is exhausted.
PoolList* POOL_listCreate(ElemPool* listPool, ElemPool* nodePool, uint32_t elemSize);
// Appends a copy of the element; the node or null.
PoolListNode* POOL_listAppend(PoolList* list, const void* element);
// Inserts a copy before element i: 1, or 0 when i is not below the count or
// no node can be had.
int POOL_listInsertAt(PoolList* list, const void* element, int32_t i);
// The copy of element i, or null when i is not below the count.
void* POOL_listGet(PoolList* list, int32_t i);
void POOL_listRemoveAt(PoolList* list, int32_t i);
void POOL_listClear(PoolList* list);
void POOL_listDestroy(PoolList* list);

// Destroys "MEMPOOL POOL" and forgets it; every pool must have been
// destroyed first. The next POOL_create makes it again.
void POOL_shutdown();
