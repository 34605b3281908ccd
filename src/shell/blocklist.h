// Fixed-size element pools kept in chained blocks.
//
// The first block of a list starts with the list header; every further block
// starts with a copy of it. An element is in use when its in-use word AND the
// list's mask is nonzero; the word is either the element's first word or, for
// a list created with mask 0, a separate word per element placed after the
// header.
#pragma once
#include <cstdint>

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
};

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
};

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

// Returns an element to the list when one of its blocks holds it: 0 when no
// block does, 2 when the element's block was released with it, 1 otherwise
// (an element that is not in use is left alone).
int blocklist_release(BLOCKLIST* list, void* elem);
// Size of the caller memory a list of `count` elements of `elemSize` bytes
// with in-element marks needs.
constexpr uint32_t blocklist_bytesFor(uint32_t count, uint32_t elemSize) {
  return static_cast<uint32_t>(sizeof(BLOCKLIST)) + count * elemSize;
}
