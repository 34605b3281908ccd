#include "shell/core/blocklist.h"

#include <cstring>

#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

#if defined(__SANITIZE_ADDRESS__) || EMBER_ASAN
#include <sanitizer/asan_interface.h>
#define BLOCKLIST_POISONING 1
#endif

namespace {

// The element's bytes past its in-use word (all of them with separate
// marks); the caller holds the list.
void poisonElement(const BLOCKLIST* b, void* elem, bool on) {
#if BLOCKLIST_POISONING
  const uint32_t skip = (b->flags & BLOCKLIST_F_SEPARATE_MARKS) ? 0u : static_cast<uint32_t>(sizeof(uint32_t));
  if (b->elemSize <= skip) return;
  unsigned char* from = static_cast<unsigned char*>(elem) + skip;
  if (on)
    ASAN_POISON_MEMORY_REGION(from, b->elemSize - skip);
  else
    ASAN_UNPOISON_MEMORY_REGION(from, b->elemSize - skip);
#else
  (void)b;
  (void)elem;
  (void)on;
#endif
}

void unpoisonBlock(BLOCKLIST* b) {
  const uint32_t cap = blocklist_capacity(b);
  for (uint32_t i = 0; i < cap; ++i) poisonElement(b, blocklist_element(b, i), false);
}

void unpoisonAll(BLOCKLIST* list) {
  for (BLOCKLIST* b = list; b; b = b->next) unpoisonBlock(b);
}

const char kDefaultName[] = "BLOCKLIST_MEM";
const uint32_t kHeaderBytes = sizeof(BLOCKLIST);

uint32_t roundUp16(uint32_t v) { return (v + 15u) & ~15u; }

// Lays out a block of `n` elements: separate in-use words after the header,
// rounded up to 16 bytes, then the elements. Answers 0 when it would not fit
// in 32 bits.
uint32_t layout(BLOCKLIST* b, uint32_t n) {
  uint64_t offset = kHeaderBytes;
  if (b->flags & BLOCKLIST_F_SEPARATE_MARKS) {
    b->marksOffset = kHeaderBytes;
    offset = roundUp16(kHeaderBytes + n * 4u);
    if (static_cast<uint64_t>(kHeaderBytes) + static_cast<uint64_t>(n) * 4u > 0xfffffff0u) return 0;
  } else {
    b->marksOffset = 0;
  }
  uint64_t bytes = offset + static_cast<uint64_t>(n) * b->elemSize;
  if (bytes > 0xffffffffu) return 0;
  b->elemOffset = static_cast<uint32_t>(offset);
  b->bytes = static_cast<uint32_t>(bytes);
  return b->bytes;
}

// Whether `p` lies among the elements of block `b`.
bool holdsElement(BLOCKLIST* b, const void* p) {
  const unsigned char* start = blocklist_element(b, 0);
  const unsigned char* end = start + static_cast<size_t>(blocklist_capacity(b)) * b->elemSize;
  const unsigned char* q = static_cast<const unsigned char*>(p);
  return q >= start && q < end;
}

void lockList(BLOCKLIST* list) {
  if (list->flags & BLOCKLIST_F_LOCKED) CRIT_enter(list->lock);
}

void unlockList(BLOCKLIST* list) {
  if (list->flags & BLOCKLIST_F_LOCKED) CRIT_leave(list->lock);
}

// A list with at most this many added blocks finds the block of an address
// by a walk of them; past it, the added blocks are indexed by address.
const uint32_t kWalkBlocks = 8;

}  // namespace

// The added blocks of a list by address: an open-addressed table keyed by
// the granule of an address. A granule is larger than an added block (all
// added blocks of a list have one size), so a block lies in at most two
// granules and a granule meets at most three blocks.
struct BlocklistIndex {
  uint32_t capacity;  // slots, a power of two
  uint32_t count;     // slots in use
  uint32_t shift;     // a granule is 1 << shift bytes
  uint32_t bits;      // capacity == 1 << bits
};

namespace {

struct IndexSlot {
  uintptr_t granule;
  BLOCKLIST* block;  // null: empty
};

IndexSlot* slotsOf(BlocklistIndex* ix) { return reinterpret_cast<IndexSlot*>(ix + 1); }

uint32_t homeOf(const BlocklistIndex* ix, uintptr_t granule) {
  return static_cast<uint32_t>((static_cast<uint64_t>(granule) * 0x9E3779B97F4A7C15ull) >> (64 - ix->bits));
}

bool rangeHolds(const BLOCKLIST* b, const void* p) {
  const unsigned char* start = reinterpret_cast<const unsigned char*>(b);
  const unsigned char* q = static_cast<const unsigned char*>(p);
  return q >= start && q <= start + b->bytes;
}

void indexPut(BlocklistIndex* ix, uintptr_t granule, BLOCKLIST* b) {
  IndexSlot* slots = slotsOf(ix);
  const uint32_t mask = ix->capacity - 1;
  uint32_t i = homeOf(ix, granule);
  while (slots[i].block) i = (i + 1) & mask;
  slots[i] = {granule, b};
  ix->count++;
}

// Removes one entry; the entries behind it move up, so that every entry
// stays reachable from its home without marks of removed ones.
void indexTake(BlocklistIndex* ix, uintptr_t granule, BLOCKLIST* b) {
  IndexSlot* slots = slotsOf(ix);
  const uint32_t mask = ix->capacity - 1;
  uint32_t i = homeOf(ix, granule);
  while (slots[i].block && !(slots[i].block == b && slots[i].granule == granule)) i = (i + 1) & mask;
  if (!slots[i].block) return;
  for (uint32_t j = (i + 1) & mask; slots[j].block; j = (j + 1) & mask) {
    const uint32_t k = homeOf(ix, slots[j].granule);
    const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    slots[i] = slots[j];
    i = j;
  }
  slots[i].block = nullptr;
  ix->count--;
}

// Adds (or, with `add` false, removes) the entries of block `b`: one per
// granule its range, end address included, meets.
void indexBlock(BlocklistIndex* ix, BLOCKLIST* b, bool add) {
  const uintptr_t from = reinterpret_cast<uintptr_t>(b) >> ix->shift;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(b) + b->bytes) >> ix->shift;
  for (uintptr_t g = from; g <= to; ++g) {
    if (add)
      indexPut(ix, g, b);
    else
      indexTake(ix, g, b);
  }
}

BLOCKLIST* indexFind(BlocklistIndex* ix, const void* p) {
  const uintptr_t granule = reinterpret_cast<uintptr_t>(p) >> ix->shift;
  IndexSlot* slots = slotsOf(ix);
  const uint32_t mask = ix->capacity - 1;
  for (uint32_t i = homeOf(ix, granule); slots[i].block; i = (i + 1) & mask)
    if (slots[i].granule == granule && rangeHolds(slots[i].block, p)) return slots[i].block;
  return nullptr;
}

// Memory from the list's growth pool.
void* allocForList(const BLOCKLIST* list, uint32_t bytes) {
  MemContext* ctx = MEM_getContext();
  int depth = ctx->poolDepth;
  MEM_pushPool(list->poolName);
  void* mem = MEM_alloc(bytes, 0);
  // A full pool stack pushes nothing; pop only what was pushed.
  if (ctx->poolDepth > depth) MEM_popPool();
  return mem;
}

// Makes sure the index of a list that is to have `blocks` added blocks, each
// of `blockBytes` bytes, has room for one more: made when the walk would
// grow too long, doubled when half full. False when no memory could be had
// (the list is as it was).
bool reserveIndex(BLOCKLIST* list, uint32_t blocks, uint32_t blockBytes) {
  BlocklistIndex* old = list->index;
  if (!old && blocks <= kWalkBlocks) return true;
  const uint32_t entries = (old ? old->count : 0) + 2 * (old ? 1 : blocks);
  if (old && entries * 2 <= old->capacity) return true;
  uint32_t bits = old ? old->bits : 4;
  while ((1u << bits) < entries * 2) ++bits;
  const uint32_t capacity = 1u << bits;
  auto* ix = static_cast<BlocklistIndex*>(
      allocForList(list, static_cast<uint32_t>(sizeof(BlocklistIndex) + capacity * sizeof(IndexSlot))));
  if (!ix) return false;
  ix->capacity = capacity;
  ix->count = 0;
  ix->bits = bits;
  ix->shift = static_cast<uint32_t>(64 - __builtin_clzll(blockBytes));  // 1 << shift > blockBytes
  std::memset(static_cast<void*>(slotsOf(ix)), 0, capacity * sizeof(IndexSlot));
  for (BLOCKLIST* b = list->next; b; b = b->next) indexBlock(ix, b, true);
  list->index = ix;
  MEM_free(old);
  return true;
}

// The list of added blocks with a free slot.
void roomAdd(BLOCKLIST* list, BLOCKLIST* b) {
  b->flags |= BLOCKLIST_F_HAS_ROOM;
  b->roomPrev = nullptr;
  b->roomNext = list->room;
  if (list->room) list->room->roomPrev = b;
  list->room = b;
}

void roomRemove(BLOCKLIST* list, BLOCKLIST* b) {
  if (!(b->flags & BLOCKLIST_F_HAS_ROOM)) return;
  b->flags &= ~BLOCKLIST_F_HAS_ROOM;
  if (b->roomPrev)
    b->roomPrev->roomNext = b->roomNext;
  else
    list->room = b->roomNext;
  if (b->roomNext) b->roomNext->roomPrev = b->roomPrev;
  b->roomNext = b->roomPrev = nullptr;
}

// The added block whose range holds `p`, or null.
BLOCKLIST* addedBlockOf(BLOCKLIST* list, const void* p) {
  if (list->index) return indexFind(list->index, p);
  for (BLOCKLIST* b = list->next; b; b = b->next)
    if (rangeHolds(b, p)) return b;
  return nullptr;
}

// Takes emptied added block `b` off the list; the caller frees it.
void unlinkBlock(BLOCKLIST* list, BLOCKLIST* b) {
  roomRemove(list, b);
  if (list->index) indexBlock(list->index, b, false);
  b->prev->next = b->next;
  if (b->next)
    b->next->prev = b->prev;
  else
    list->last = b->prev;
  b->next = b->prev = nullptr;
  // The index goes with the last added block.
  if (--list->blocks == 0 && list->index) {
    MEM_free(list->index);
    list->index = nullptr;
  }
}

// Adds a block of `grow` elements from the list's growth pool and answers it,
// with slot 0 taken. Kept out of line: allocation from a block with room is
// the hot path.
__attribute__((noinline)) BLOCKLIST* addBlock(BLOCKLIST* list) {
  BLOCKLIST tmpl = *list;
  tmpl.flags |= BLOCKLIST_F_ADDED | BLOCKLIST_F_ALLOCATED;
  if (!layout(&tmpl, list->grow)) return nullptr;

  void* mem = allocForList(list, tmpl.bytes);
  if (!mem) return nullptr;
  if (!reserveIndex(list, list->blocks + 1, tmpl.bytes)) {
    MEM_free(mem);
    return nullptr;
  }

  BLOCKLIST* b = static_cast<BLOCKLIST*>(mem);
  std::memset(b, 0, tmpl.bytes);
  *b = tmpl;
  b->next = nullptr;
  b->last = b->room = nullptr;
  b->index = nullptr;
  b->blocks = 0;
  b->used = 1;
  b->hint = -1;
  b->scanFrom = 1;
  blocklist_setMark(b, blocklist_marks(b), 0, b->mask);
  BLOCKLIST* last = list->last ? list->last : list;
  b->prev = last;
  last->next = b;
  list->last = b;
  list->blocks++;
  if (list->index) indexBlock(list->index, b, true);
  if (list->grow > 1) roomAdd(list, b);
  return b;
}

}  // namespace

BLOCKLIST* BLOCKLIST_createNamed(void* memory, uint32_t count, uint32_t elemSize, uint32_t inUseMask,
                                 uint32_t grow, uint32_t createFlags, const char* name) {
  if (elemSize == 0) return nullptr;
  // In-element marks need a whole word in every element.
  if (inUseMask != 0 && elemSize < sizeof(uint32_t)) return nullptr;
  // Caller memory has room for the elements only, not for separate marks.
  if (memory && inUseMask == 0) return nullptr;

  BLOCKLIST h;
  std::memset(&h, 0, sizeof h);
  h.count = count;
  h.elemSize = elemSize;
  h.grow = grow;
  h.mask = inUseMask ? inUseMask : 1u;
  h.name = name ? name : kDefaultName;
  h.poolName = MEM_getPoolName();
  h.hint = -1;
  if (inUseMask == 0) h.flags |= BLOCKLIST_F_SEPARATE_MARKS;
  if (createFlags & BLOCKLIST_KEEP_FIRST) h.flags |= BLOCKLIST_F_KEEP_FIRST;
  if (createFlags & BLOCKLIST_NEVER_RELEASE) h.flags |= BLOCKLIST_F_NEVER_RELEASE;
  if (!layout(&h, count)) return nullptr;

  BLOCKLIST* list;
  if (memory) {
    list = static_cast<BLOCKLIST*>(memory);
  } else {
    list = static_cast<BLOCKLIST*>(MEM_alloc(h.bytes, MEM_ZERO_FILL));
    if (!list) return nullptr;
    h.flags |= BLOCKLIST_F_ALLOCATED;
  }
  if (createFlags & BLOCKLIST_OWN_LOCK) {
    h.lock = CRIT_create();
    if (!h.lock) {
      if (!memory) MEM_free(list);
      return nullptr;
    }
    h.flags |= BLOCKLIST_F_LOCKED;
  }
  *list = h;
  list->last = list;
  return list;
}

BLOCKLIST* BLOCKLIST_create(void* memory, uint32_t count, uint32_t elemSize, uint32_t inUseMask, uint32_t grow,
                            uint32_t createFlags) {
  return BLOCKLIST_createNamed(memory, count, elemSize, inUseMask, grow, createFlags, nullptr);
}

// The first block is looked at first, so that it fills first; then the
// added blocks that have room, then a new block.
void* BLOCKLIST_alloc(BLOCKLIST* list) {
  if (!list) return nullptr;
  lockList(list);
  BLOCKLIST* b = list;
  void* elem = static_cast<uint32_t>(list->used) < list->count
                   ? blocklist_take(list, list->count, blocklist_marks(list))
                   : nullptr;
  while (!elem && list->room) {
    b = list->room;
    const uint32_t cap = blocklist_capacity(b);
    elem = blocklist_take(b, cap, blocklist_marks(b));
    // Full, or every mark set by the owner: no room until a slot comes back.
    if (!elem || static_cast<uint32_t>(b->used) >= cap) roomRemove(list, b);
  }
  if (elem) {
    if (list->flags & BLOCKLIST_F_POISON_FREE) poisonElement(b, elem, false);
  } else if (list->grow) {
    b = addBlock(list);
    if (b) elem = blocklist_element(b, 0);
  }
  unlockList(list);
  return elem;
}

int blocklist_release(BLOCKLIST* list, void* elem) {
  if (!list) return 0;
  lockList(list);
  BLOCKLIST* b = holdsElement(list, elem) ? list : addedBlockOf(list, elem);
  if (!b || !holdsElement(b, elem)) {
    unlockList(list);
    return 0;
  }
  int result = 1;
  if (blocklist_putBack(b, blocklist_marks(b), blocklist_slotOf(b, elem))) {
    if (list->flags & BLOCKLIST_F_POISON_FREE) poisonElement(b, elem, true);
    // An emptied block that the list added goes back to its pool. The first
    // block is the list itself and stays until BLOCKLIST_destroy, whatever
    // the keep-first flag says: releasing it would free the caller's handle.
    if (b == list) {
      // the first block: nothing more
    } else if (b->used == 0 && (b->flags & BLOCKLIST_F_ALLOCATED) && !(list->flags & BLOCKLIST_F_NEVER_RELEASE)) {
      unlinkBlock(list, b);
      if (list->flags & BLOCKLIST_F_POISON_FREE) unpoisonBlock(b);
      MEM_free(b);
      result = 2;
    } else if (!(b->flags & BLOCKLIST_F_HAS_ROOM)) {
      roomAdd(list, b);
    }
  }
  unlockList(list);
  return result;
}

void BLOCKLIST_free(BLOCKLIST* list, void* elem) {
  if (!blocklist_release(list, elem)) DEBUG_ABORT("BLOCKLIST_free: Could not find object in lists\n");
}

BLOCKLIST* blocklist_blockOf(BLOCKLIST* list, const void* p) {
  if (!list) return nullptr;
  return rangeHolds(list, p) ? list : addedBlockOf(list, p);
}

int BLOCKLIST_owns(BLOCKLIST* list, const void* p) {
  if (!list) return 0;
  lockList(list);
  const int found = blocklist_blockOf(list, p) != nullptr;
  unlockList(list);
  return found;
}

void* BLOCKLIST_getUsed(BLOCKLIST* list, int n) {
  if (!list || n < 0) return nullptr;
  lockList(list);
  void* found = nullptr;
  for (BLOCKLIST* b = list; b && !found; b = b->next) {
    if (b->used <= 0) continue;
    if (n >= b->used) {
      n -= b->used;
      continue;
    }
    uint32_t cap = blocklist_capacity(b);
    for (uint32_t i = 0; i < cap; ++i) {
      if (blocklist_slotInUse(b, i) && n-- == 0) {
        found = blocklist_element(b, i);
        break;
      }
    }
  }
  unlockList(list);
  return found;
}

void* BLOCKLIST_find(BLOCKLIST* list, BlocklistPredicate pred, void* user) {
  if (!list || !pred) return nullptr;
  lockList(list);
  void* found = nullptr;
  for (BLOCKLIST* b = list; b && !found; b = b->next) {
    uint32_t cap = blocklist_capacity(b);
    for (uint32_t i = 0; i < cap; ++i) {
      if (blocklist_slotInUse(b, i) && pred(list, blocklist_element(b, i), user)) {
        found = blocklist_element(b, i);
        break;
      }
    }
  }
  unlockList(list);
  return found;
}

void BLOCKLIST_setPoisonFree(BLOCKLIST* list, int on) {
  if (!list) return;
  lockList(list);
  if (on) {
    list->flags |= BLOCKLIST_F_POISON_FREE;
  } else {
    list->flags &= ~BLOCKLIST_F_POISON_FREE;
    unpoisonAll(list);
  }
  unlockList(list);
}

void BLOCKLIST_destroy(BLOCKLIST* list) {
  if (!list) return;
  bool locked = (list->flags & BLOCKLIST_F_LOCKED) != 0;
  CritSection* lock = list->lock;
  if (locked) CRIT_enter(lock);
  if (list->flags & BLOCKLIST_F_POISON_FREE) unpoisonAll(list);
  MEM_free(list->index);
  const bool callerMemory = !(list->flags & BLOCKLIST_F_ALLOCATED);
  BLOCKLIST* b = list;
  while (b) {
    BLOCKLIST* next = b->next;
    if (b->flags & BLOCKLIST_F_ALLOCATED)
      MEM_free(b);
    else
      b->next = nullptr;  // caller memory: cut off the chain, keep the memory
    b = next;
  }
  if (callerMemory) {
    list->last = list;
    list->room = nullptr;
    list->index = nullptr;
    list->blocks = 0;
  }
  if (locked) {
    CRIT_leave(lock);
    CRIT_destroy(lock);
  }
}
