// Fixed-size element pools kept in chained blocks.
//
// The first block of a list starts with the list header; every further block
// starts with a copy of it. An element is in use when its in-use word AND the
// list's mask is nonzero; the word is either the element's first word or, for
// a list created with mask 0, a separate word per element placed after the
// header.
#pragma once
#include <cstdint>
#include <cstring>

struct CritSection;

// Create flags.
enum : uint32_t {
  BLOCKLIST_KEEP_FIRST = 1,
  BLOCKLIST_NEVER_RELEASE = 2,
  BLOCKLIST_OWN_LOCK = 4,
};

// Header flags.
enum : uint32_t {
  BLOCKLIST_F_SEPARATE_MARKS = 0x01,
  BLOCKLIST_F_ADDED = 0x02,
  BLOCKLIST_F_ALLOCATED = 0x04,
  BLOCKLIST_F_LOCKED = 0x08,
  BLOCKLIST_F_KEEP_FIRST = 0x10,
  BLOCKLIST_F_NEVER_RELEASE = 0x20,
  BLOCKLIST_F_POISON_FREE = 0x40,
  BLOCKLIST_F_HAS_ROOM = 0x80,  // an added block on the list of blocks with room
};

struct BlocklistIndex;

struct BLOCKLIST {
  BLOCKLIST* next;        // next block of the chain, null at the end
  uint32_t bytes;         // bytes of this block, header included
  uint32_t count;         // elements of the first block
  uint32_t elemSize;      // element size in bytes
  uint32_t grow;          // elements per added block; 0: the list never grows
  uint32_t mask;          // in-use mask
  uint32_t scanFrom;      // separate marks: every slot below it is in use
  CritSection* lock;      // own lock, or null
  const char* name;       // "BLOCKLIST_MEM" unless named
  const char* poolName;   // pool that added blocks come from (null: the root pool)
  uint32_t marksOffset;   // offset of the separate in-use words, 0 for in-element marks
  uint32_t elemOffset;    // offset of element 0
  int32_t used;           // elements in use in this block
  int32_t hint;           // slot freed last in this block, or -1
  uint32_t flags;         // BLOCKLIST_F_*
  uint32_t blocks;        // first block only: added blocks in the chain
  BLOCKLIST* prev;        // previous block of the chain, null for the first
  BLOCKLIST* roomNext;    // added blocks with a free slot: the next one
  BLOCKLIST* roomPrev;    // and the one before (null for the list's first)
  // Kept up to date in the first block only, so that taking, giving back and
  // finding the block of an element never walk the chain:
  BLOCKLIST* last;         // last block of the chain
  BLOCKLIST* room;         // first added block with a free slot, or null
  BlocklistIndex* index;   // the added blocks by address, once there are many
};
static_assert(sizeof(BLOCKLIST) % 16 == 0, "elements behind the header keep a 16-byte alignment");

BLOCKLIST* BLOCKLIST_createNamed(void* memory, uint32_t count, uint32_t elemSize, uint32_t inUseMask,
                                 uint32_t grow, uint32_t createFlags, const char* name);
BLOCKLIST* BLOCKLIST_create(void* memory, uint32_t count, uint32_t elemSize, uint32_t inUseMask,
                            uint32_t grow, uint32_t createFlags);
void* BLOCKLIST_alloc(BLOCKLIST* list);
void BLOCKLIST_free(BLOCKLIST* list, void* elem);
int BLOCKLIST_owns(BLOCKLIST* list, const void* p);
void* BLOCKLIST_getUsed(BLOCKLIST* list, int n);
typedef int (*BlocklistPredicate)(BLOCKLIST* list, void* elem, void* user);
void* BLOCKLIST_find(BLOCKLIST* list, BlocklistPredicate pred, void* user);
void BLOCKLIST_destroy(BLOCKLIST* list);
// Under AddressSanitizer, elements given back from then on stay poisoned (all
// but their in-use word) until they are taken again, so that a read of a
// released element is reported; off again, every element is readable. No
// effect in other builds.
void BLOCKLIST_setPoisonFree(BLOCKLIST* list, int on);

// Returns an element to the list when one of its blocks holds it: 0 when no
// block does, 2 when the element's block was released with it, 1 otherwise
// (an element that is not in use is left alone).
int blocklist_release(BLOCKLIST* list, void* elem);
// The block of the list whose range, from its start up to and including its
// end address, holds `p`, or null; it costs the same whatever the length of
// the chain. The caller holds whatever lock guards the list.
BLOCKLIST* blocklist_blockOf(BLOCKLIST* list, const void* p);
// Size of the caller memory a list of `count` elements of `elemSize` bytes
// with in-element marks needs.
constexpr uint32_t blocklist_bytesFor(uint32_t count, uint32_t elemSize) {
  return static_cast<uint32_t>(sizeof(BLOCKLIST)) + count * elemSize;
}

// --- Slots of one block -----------------------------------------------------
// The hot steps of taking and giving back an element, shared by the list's
// own functions and by the memory module, whose size classes work on a
// list's first block directly. The caller holds whatever lock guards the
// list. `marks` is the block's separate in-use words (blocklist_marks), or
// null for in-element marks; a caller that knows which gets code without the
// other case.

inline uint32_t blocklist_capacity(const BLOCKLIST* b) {
  return (b->flags & BLOCKLIST_F_ADDED) ? b->grow : b->count;
}

inline unsigned char* blocklist_element(BLOCKLIST* b, uint32_t slot) {
  return reinterpret_cast<unsigned char*>(b) + b->elemOffset + static_cast<size_t>(slot) * b->elemSize;
}

inline uint32_t* blocklist_marks(BLOCKLIST* b) {
  if (!(b->flags & BLOCKLIST_F_SEPARATE_MARKS)) return nullptr;
  return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(b) + b->marksOffset);
}

// The in-use word of a slot: a separate word, or the element's first word
// (read bytewise: elements need not be 4-byte aligned).
inline uint32_t blocklist_mark(BLOCKLIST* b, uint32_t* marks, uint32_t slot) {
  if (marks) return marks[slot];
  uint32_t v;
  std::memcpy(&v, blocklist_element(b, slot), sizeof v);
  return v;
}

inline void blocklist_setMark(BLOCKLIST* b, uint32_t* marks, uint32_t slot, uint32_t v) {
  if (marks)
    marks[slot] = v;
  else
    std::memcpy(blocklist_element(b, slot), &v, sizeof v);
}

inline bool blocklist_slotInUse(BLOCKLIST* b, uint32_t slot) {
  return (blocklist_mark(b, blocklist_marks(b), slot) & b->mask) != 0;
}

// The slot at `offset` bytes from element 0; a shift for the usual
// power-of-two sizes keeps a division off the path.
inline uint32_t blocklist_slotAt(uint32_t offset, uint32_t elemSize) {
  return (elemSize & (elemSize - 1)) == 0 ? offset >> __builtin_ctz(elemSize) : offset / elemSize;
}

// The slot of an element of block `b`.
inline uint32_t blocklist_slotOf(BLOCKLIST* b, const void* elem) {
  return blocklist_slotAt(static_cast<uint32_t>(static_cast<const unsigned char*>(elem) - blocklist_element(b, 0)),
                          b->elemSize);
}

// Takes a slot of block `b`, which has room (used below its capacity `cap`):
// the slot freed last when it is still free, else the first free slot. Null
// when every mark is set (owners may set in-element marks themselves).
//
// Separate marks are written by the list alone: the hinted slot, freed last
// and not taken since, is free without a look at its mark, and the search
// starts past the slots known to be in use (every slot below scanFrom).
inline void* blocklist_take(BLOCKLIST* b, uint32_t cap, uint32_t* marks) {
  const uint32_t hint = static_cast<uint32_t>(b->hint);  // -1: none, above any slot
  b->hint = -1;
  uint32_t slot;
  if (hint < cap && (marks || !(blocklist_mark(b, marks, hint) & b->mask))) {
    slot = hint;
  } else {
    slot = marks ? b->scanFrom : 0;
    while (slot < cap && (blocklist_mark(b, marks, slot) & b->mask)) ++slot;
    if (slot == cap) return nullptr;
    if (marks) b->scanFrom = slot + 1;
  }
  blocklist_setMark(b, marks, slot, b->mask);
  b->used++;
  return blocklist_element(b, slot);
}

// Gives back a slot of block `b`: its in-use word becomes 0 (the element
// keeps its contents) and it is the block's hint. Answers 1, or 0 when the
// slot was not in use (then nothing changes).
inline int blocklist_putBack(BLOCKLIST* b, uint32_t* marks, uint32_t slot) {
  if (!(blocklist_mark(b, marks, slot) & b->mask)) return 0;
  blocklist_setMark(b, marks, slot, 0);
  b->hint = static_cast<int32_t>(slot);
  if (slot < b->scanFrom) b->scanFrom = slot;
  b->used--;
  return 1;
}
