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

void unpoisonAll(BLOCKLIST* list) {
  for (BLOCKLIST* b = list; b; b = b->next) {
    const uint32_t cap = blocklist_capacity(b);
    for (uint32_t i = 0; i < cap; ++i) poisonElement(b, blocklist_element(b, i), false);
  }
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

// Adds a block of `grow` elements from the list's growth pool and answers it,
// with slot 0 taken. Kept out of line: allocation from a block with room is
// the hot path.
__attribute__((noinline)) BLOCKLIST* addBlock(BLOCKLIST* list, BLOCKLIST* last) {
  BLOCKLIST tmpl = *list;
  tmpl.flags |= BLOCKLIST_F_ADDED | BLOCKLIST_F_ALLOCATED;
  if (!layout(&tmpl, list->grow)) return nullptr;

  MemContext* ctx = MEM_getContext();
  int depth = ctx->poolDepth;
  MEM_pushPool(list->poolName);
  void* mem = MEM_alloc(tmpl.bytes, 0);
  // A full pool stack pushes nothing; pop only what was pushed.
  if (ctx->poolDepth > depth) MEM_popPool();
  if (!mem) return nullptr;

  BLOCKLIST* b = static_cast<BLOCKLIST*>(mem);
  std::memset(b, 0, tmpl.bytes);
  *b = tmpl;
  b->next = nullptr;
  b->used = 1;
  b->hint = -1;
  b->scanFrom = 1;
  blocklist_setMark(b, blocklist_marks(b), 0, b->mask);
  last->next = b;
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
  return list;
}

BLOCKLIST* BLOCKLIST_create(void* memory, uint32_t count, uint32_t elemSize, uint32_t inUseMask, uint32_t grow,
                            uint32_t createFlags) {
  return BLOCKLIST_createNamed(memory, count, elemSize, inUseMask, grow, createFlags, nullptr);
}

void* BLOCKLIST_alloc(BLOCKLIST* list) {
  if (!list) return nullptr;
  lockList(list);
  BLOCKLIST* last = list;
  for (BLOCKLIST* b = list; b; b = b->next) {
    last = b;
    const uint32_t cap = blocklist_capacity(b);
    if (static_cast<uint32_t>(b->used) >= cap) continue;
    if (void* elem = blocklist_take(b, cap, blocklist_marks(b))) {
      if (list->flags & BLOCKLIST_F_POISON_FREE) poisonElement(b, elem, false);
      unlockList(list);
      return elem;
    }
  }
  void* elem = nullptr;
  if (list->grow) {
    BLOCKLIST* b = addBlock(list, last);
    if (b) elem = blocklist_element(b, 0);
  }
  unlockList(list);
  return elem;
}

int blocklist_release(BLOCKLIST* list, void* elem) {
  if (!list) return 0;
  lockList(list);
  BLOCKLIST* prev = nullptr;
  BLOCKLIST* b = list;
  while (b && !holdsElement(b, elem)) {
    prev = b;
    b = b->next;
  }
  if (!b) {
    unlockList(list);
    return 0;
  }
  int result = 1;
  if (blocklist_putBack(b, blocklist_marks(b), blocklist_slotOf(b, elem))) {
    if (list->flags & BLOCKLIST_F_POISON_FREE) poisonElement(b, elem, true);
    // An emptied block that the list added goes back to its pool. The first
    // block is the list itself and stays until BLOCKLIST_destroy, whatever
    // the keep-first flag says: releasing it would free the caller's handle.
    if (b->used == 0 && prev && (b->flags & BLOCKLIST_F_ALLOCATED) &&
        !(list->flags & BLOCKLIST_F_NEVER_RELEASE)) {
      prev->next = b->next;
      b->next = nullptr;
      if (list->flags & BLOCKLIST_F_POISON_FREE) unpoisonAll(b);
      MEM_free(b);
      result = 2;
    }
  }
  unlockList(list);
  return result;
}

void BLOCKLIST_free(BLOCKLIST* list, void* elem) {
  if (!blocklist_release(list, elem)) DEBUG_ABORT("BLOCKLIST_free: Could not find object in lists\n");
}

int BLOCKLIST_owns(BLOCKLIST* list, const void* p) {
  if (!list) return 0;
  lockList(list);
  const unsigned char* q = static_cast<const unsigned char*>(p);
  int found = 0;
  for (BLOCKLIST* b = list; b && !found; b = b->next) {
    const unsigned char* start = reinterpret_cast<const unsigned char*>(b);
    found = q >= start && q <= start + b->bytes;
  }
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
  BLOCKLIST* b = list;
  while (b) {
    BLOCKLIST* next = b->next;
    if (b->flags & BLOCKLIST_F_ALLOCATED)
      MEM_free(b);
    else
      b->next = nullptr;  // caller memory: cut off the chain, keep the memory
    b = next;
  }
  if (locked) {
    CRIT_leave(lock);
    CRIT_destroy(lock);
  }
}
