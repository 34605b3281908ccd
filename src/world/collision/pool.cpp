// Element pools and pooled lists.
#include "world/collision/pool.h"

#include <cstring>

#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

struct PoolState {
  int made;         // "MEMPOOL POOL" exists
  void* range;      // its memory, taken from the pool current at first use
  MemPool* handle;
} g_pool;

int makeMemPool() {
  if (g_pool.made) return 1;
  // Zero-filled where its memory was used before; the pool leaves it alone.
  void* range = MEM_alloc(POOL_MEM_BYTES, MEM_ZERO_FILL);
  if (!range) return 0;
  MemPool* handle = MEM_poolCreate(range, POOL_MEM_BYTES, static_cast<uint32_t>(POOL_MEM_FLAGS) | static_cast<uint32_t>(MEM_POOL_ZEROED), POOL_MEM_NAME);
  if (!handle) {
    MEM_free(range);
    return 0;
  }
  g_pool.made = 1;
  g_pool.range = range;
  g_pool.handle = handle;
  return 1;
}

uint8_t* elementAt(ElemPool* b, uint32_t index) { return b->data + index * b->elemSize; }

// Where an element pointer lies in a block: -1 outside the block's elements,
// -2 inside but not at an element's start, else its index.
int indexIn(ElemPool* b, const void* element) {
  const uint8_t* p = static_cast<const uint8_t*>(element);
  const uint8_t* last = elementAt(b, b->capacity - 1u);
  if (p < b->data || p > last) return -1;
  const size_t offset = static_cast<size_t>(p - b->data);
  if (offset % b->elemSize) return -2;
  return static_cast<int>(offset / b->elemSize);
}

void releaseBlock(ElemPool* b) {
  MEM_free(b->data);
  MEM_free(b);
}

// Gives back `n` elements from `element` on to the block of the chain that
// holds them; an emptied chained block is unlinked and released. Returns 1
// when that block still holds taken elements, 0 when it became completely
// free or nothing was given back.
int giveBack(ElemPool* pool, void* element, uint32_t n, const char* caller) {
  ElemPool* previous = nullptr;
  for (ElemPool* b = pool; b; previous = b, b = b->next) {
    const int index = indexIn(b, element);
    if (index == -1) continue;
    if (index == -2 || index + n > b->capacity) {
      DEBUG_developerNotice("%s: %p is not the start of an element run of %u in its pool\n", caller, element, n);
      return 0;
    }
    for (uint32_t k = 0; k + 1 < n; ++k) *elementAt(b, index + k) = static_cast<uint8_t>(index + k + 1);
    *elementAt(b, index + n - 1) = b->firstFree;
    b->firstFree = static_cast<uint8_t>(index);
    b->freeCount = static_cast<uint8_t>(b->freeCount + n);
    if (b->freeCount < b->capacity) return 1;
    if (previous) {
      previous->next = b->next;
      releaseBlock(b);
    }
    return 0;
  }
  DEBUG_developerNotice("%s: %p is in none of its pool's blocks\n", caller, element);
  return 0;
}

// Takes the first free element of a block with one.
void* takeFirst(ElemPool* b) {
  uint8_t* element = elementAt(b, b->firstFree);
  b->firstFree = *element;
  b->freeCount--;
  return element;
}

// A new block like `like`, chained at the end.
ElemPool* chainBlock(ElemPool* like) {
  ElemPool* last = like;
  while (last->next) last = last->next;
  ElemPool* b = POOL_create(like->elemSize, like->capacity);
  if (b) last->next = b;
  return b;
}

}  // namespace

ElemPool* POOL_create(uint32_t elemSize, uint32_t capacity) {
  if (elemSize == 0 || capacity == 0 || capacity > 255 || elemSize > 0xffffffffu / 255u) return nullptr;
  if (!makeMemPool()) return nullptr;
  ElemPool* b = static_cast<ElemPool*>(MEM_allocPool(sizeof(ElemPool), MEM_ZERO_FILL, POOL_MEM_NAME));
  if (!b) return nullptr;
  b->data = static_cast<uint8_t*>(MEM_allocPool(elemSize * capacity, MEM_ZERO_FILL, POOL_MEM_NAME));
  if (!b->data) {
    MEM_free(b);
    return nullptr;
  }
  b->elemSize = elemSize;
  b->capacity = static_cast<uint8_t>(capacity);
  b->firstFree = 0;
  b->freeCount = static_cast<uint8_t>(capacity);
  // Element i links to i + 1; the last one's byte is never read, the free
  // count bounds the list.
  for (uint32_t i = 0; i + 1 < capacity; ++i) *elementAt(b, i) = static_cast<uint8_t>(i + 1);
  return b;
}

void POOL_destroy(ElemPool* pool) {
  if (!pool) return;
  // From the end of the chain back to the first block.
  while (pool->next) {
    ElemPool* previous = pool;
    ElemPool* last = pool->next;
    while (last->next) previous = last, last = last->next;
    previous->next = nullptr;
    releaseBlock(last);
  }
  releaseBlock(pool);
}

void* POOL_alloc(ElemPool* pool) {
  if (!pool) return nullptr;
  for (ElemPool* b = pool; b; b = b->next)
    if (b->freeCount) return takeFirst(b);
  ElemPool* b = chainBlock(pool);
  return b ? takeFirst(b) : nullptr;
}

int POOL_free(ElemPool* pool, void* element) {
  if (!pool || !element) return 0;
  return giveBack(pool, element, 1, "POOL_free");
}

void* POOL_allocRun(ElemPool* pool, uint32_t n) {
  n &= 0xff;
  if (!pool || n == 0) return nullptr;
  if (n == 1) return POOL_alloc(pool);
  for (ElemPool* b = pool;; b = b->next) {
    if (b->capacity < n) return nullptr;
    if (b->freeCount >= n) {
      // Along the free list, the first n entries whose indices ascend one by
      // one.
      int beforeRun = -1;  // list entry before the run, -1: the head
      int runStart = -1, runLength = 0, previous = -1;
      uint32_t index = b->firstFree;
      for (uint32_t k = 0; k < b->freeCount && index < b->capacity; ++k) {
        if (runLength && static_cast<int>(index) == previous + 1) {
          ++runLength;
        } else {
          beforeRun = previous;
          runStart = static_cast<int>(index);
          runLength = 1;
        }
        if (runLength == static_cast<int>(n)) {
          const uint8_t after = *elementAt(b, index);
          if (beforeRun < 0)
            b->firstFree = after;
          else
            *elementAt(b, beforeRun) = after;
          b->freeCount = static_cast<uint8_t>(b->freeCount - n);
          return elementAt(b, runStart);
        }
        previous = static_cast<int>(index);
        index = *elementAt(b, index);
      }
    }
    if (!b->next) {
      ElemPool* added = chainBlock(pool);
      if (!added) return nullptr;
      added->firstFree = static_cast<uint8_t>(n);
      added->freeCount = static_cast<uint8_t>(added->capacity - n);
      return added->data;
    }
  }
}

int POOL_freeRun(ElemPool* pool, void* first, uint32_t n) {
  n &= 0xff;
  if (!pool || !first || n == 0 || n > pool->capacity) return 0;
  return giveBack(pool, first, n, "POOL_freeRun");
}

// ---- Pooled lists ------------------------------------------------------------

namespace {

PoolListNode* nodeAt(PoolList* list, int32_t i) {
  if (i < 0 || i >= list->count) return nullptr;
  PoolListNode* node;
  if (i > list->count / 2) {
    node = list->last;
    for (int32_t k = list->count - i - 1; k > 0; --k) node = node->prev;
  } else {
    node = list->first;
    for (int32_t k = i; k > 0; --k) node = node->next;
  }
  return node;
}

PoolListNode* newNode(PoolList* list, const void* element) {
  PoolListNode* node = static_cast<PoolListNode*>(POOL_alloc(list->nodePool));
  if (!node) return nullptr;
  node->data = node + 1;
  std::memcpy(node->data, element, list->elemSize);
  return node;
}

}  // namespace

PoolList* POOL_listCreate(ElemPool* listPool, ElemPool* nodePool, uint32_t elemSize) {
  if (!listPool || !nodePool || elemSize == 0) return nullptr;
  // A node must hold its three words and the copy, and every node of a block
  // must be aligned for its pointers.
  if (listPool->elemSize < sizeof(PoolList) || listPool->elemSize % alignof(PoolList)) return nullptr;
  if (nodePool->elemSize < sizeof(PoolListNode) + elemSize || nodePool->elemSize % alignof(PoolListNode))
    return nullptr;
  PoolList* list = static_cast<PoolList*>(POOL_alloc(listPool));
  if (!list) return nullptr;
  std::memset(list, 0, sizeof *list);
  list->elemSize = elemSize;
  list->listPool = listPool;
  list->nodePool = nodePool;
  return list;
}

PoolListNode* POOL_listAppend(PoolList* list, const void* element) {
  PoolListNode* node = newNode(list, element);
  if (!node) return nullptr;
  node->next = nullptr;
  node->prev = list->last;
  if (list->last)
    list->last->next = node;
  else
    list->first = node;
  list->last = node;
  list->count++;
  return node;
}

int POOL_listInsertAt(PoolList* list, const void* element, int32_t i) {
  PoolListNode* at = nodeAt(list, i);
  if (!at) return 0;
  PoolListNode* node = newNode(list, element);
  if (!node) return 0;
  node->next = at;
  node->prev = at->prev;
  if (at->prev)
    at->prev->next = node;
  else
    list->first = node;
  at->prev = node;
  list->count++;
  return 1;
}

void* POOL_listGet(PoolList* list, int32_t i) {
  PoolListNode* node = nodeAt(list, i);
  return node ? node->data : nullptr;
}

void POOL_listRemoveAt(PoolList* list, int32_t i) {
  PoolListNode* node = nodeAt(list, i);
  if (!node) return;
  if (node->prev)
    node->prev->next = node->next;
  else
    list->first = node->next;
  if (node->next)
    node->next->prev = node->prev;
  else
    list->last = node->prev;
  list->count--;
  POOL_free(list->nodePool, node);
}

void POOL_listClear(PoolList* list) {
  while (list->count > 0) POOL_listRemoveAt(list, 0);
}

void POOL_listDestroy(PoolList* list) {
  if (!list) return;
  POOL_listClear(list);
  POOL_free(list->listPool, list);
}

void POOL_shutdown() {
  if (g_pool.made) {
    MEM_poolDestroy(POOL_MEM_NAME);
    MEM_free(g_pool.range);
  }
  std::memset(&g_pool, 0, sizeof g_pool);
}
