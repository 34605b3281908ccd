// The memory manager: pools, their blocks and size classes, contexts, groups
// and statistics. It stays one file: every part reads and writes one static
// record (g_mem: the registry lock, the pools, the groups, the index and
// granule map of the size classes' first blocks, the size tables), and the
// allocator's invariants (free lists in address order, the guard words and
// owner words around each block, the poisoning of free space, the class
// index matching the lists' first blocks) are kept by helpers that the quick
// ways of MEM_alloc and MEM_free inline. Split, that record and those helpers
// would be shared through a header with every part, and the quick ways
// would lose their inlining.
#include "shell/core/memory.h"

#include <atomic>
#include <cstring>

#include "platform/system.h"
#include "shell/core/blocklist.h"
#include "shell/core/crit.h"
#include "shell/core/debug.h"
#include "shell/sys/settings.h"
#include "shell/sys/thread.h"

#if defined(__SANITIZE_ADDRESS__) || EMBER_ASAN
#include <sanitizer/asan_interface.h>
#define MEM_POISONING 1
#endif

namespace {

constexpr uint32_t kHeaderBytes = sizeof(MemBlockHeader);
// Owner word and "OWNR" right before the user pointer.
constexpr uint32_t kOwnerBytes = sizeof(void*) + 4;
// Guard words of a detached-header block: "HEAD", owner, "OWNR", "TAIL".
constexpr uint32_t kDetachedGuardBytes = 4 + kOwnerBytes + 4;
constexpr int kGroupCount = 32;
constexpr int kStackDepth = 8;
constexpr uint32_t kRequestFlags = MEM_ALIGN_MASK | MEM_ZERO_FILL | MEM_FROM_TOP;
const char kDescriptorListName[] = "Mem Pool Stripped Headers";

// Where the elements of a size-class list's first block lie. The first block
// of a list holds most of its elements, so MEM_free finds most elements here,
// by address, without walking the pools and the classes' chains of blocks.
//
// Blocks can nest: a block that a list adds comes from MEM_alloc like any
// other and may be an element of a larger class. `nested` counts the
// elements of the first block that are such blocks; while there are any, an
// address in the first block is looked up among all the pool's blocks.
// One cache line each.
struct alignas(64) ClassBlock {
  const unsigned char* begin;  // element 0
  const unsigned char* end;    // past the last element
  BLOCKLIST* list;             // the first block itself
  uint32_t* marks;             // its in-use words
  uint32_t elemSize;
  uint32_t nested;
  MemSizeClass* row;
  MemPool* pool;
};
constexpr int kClassBlocks = 64;
// The granules of the class-block map: 2^kGranuleShift bytes each, mapped
// onto kGranules slots.
constexpr uint32_t kGranuleShift = 12;
constexpr uint32_t kGranules = 512;

// The list of the class of a pool that serves each request size up to
// kSizeTableMax bytes (null: none), so that MEM_alloc does not scan the
// rows. Larger requests that some class may serve, and pools beyond the
// kSizeTables slots, scan them.
constexpr int kSizeTables = 8;
constexpr uint32_t kSizeTableMax = 256;
}  // namespace

// Each pool with classes points at its table (MemPool::sizeTable).
struct MemSizeTable {
  MemPool* pool;     // null: a free slot
  uint32_t largest;  // the largest size any class serves
  BLOCKLIST* listOf[kSizeTableMax + 1];
};

namespace {

struct {
  uint32_t status;
  // The registry lock. It also guards the size classes' lists, which have
  // no lock of their own, so a size-class request takes one lock once. It
  // favours the thread that started the module, which makes nearly every
  // request: that thread takes it without any atomic read-modify-write, so
  // a size-class request costs no more on processors where those are dear.
  // Other threads (the audio thread, the readers) pay a few microseconds
  // per enter. It lives here rather than in the critical-section pool: every
  // pool operation takes it, and a lock at a fixed address saves a load.
  CritOwnerLock lock;
  uint32_t flags;
  MemPool* pools;  // newest first; the root pool is last
  MemPool* root;
  MemName groups[kGroupCount];
  MemRootAllocator allocator;
  bool allocatorZeroes;  // the allocator hands over zero-filled blocks
  uint32_t headerCount;
  uint32_t headerGrow;
  MemContext defaultContext;
  std::atomic<MemFreeWatch> freeWatch;  // read by every thread that frees
  // First blocks of every pool's class lists, in address order; they never
  // overlap. classLo and classHi bound them all.
  ClassBlock classBlocks[kClassBlocks];
  int classBlockCount;
  const unsigned char* classLo;
  const unsigned char* classHi;
  // A direct-mapped map in front of them: the slot of a granule (address
  // >> kGranuleShift, modulo kGranules) holds copies of the first blocks,
  // two at most, that overlap the granule and hold no nested blocks, so
  // that most lookups read one slot and nothing else: the granule where one
  // list's first block ends and the next one's begins holds both. Anything
  // else (a third block, a slot that another granule took) is found in
  // classBlocks.
  ClassBlock classGranules[kGranules][2];
  // Set when a first block could not be indexed (the table was full, or the
  // block lies inside another one): from then on lookups also walk the first
  // blocks of the chains.
  bool classBlocksPartial;
  MemSizeTable sizeTables[kSizeTables];
} g_mem;

// ---------------------------------------------------------------------------
// AddressSanitizer: free space and everything but the user data of a used
// block is poisoned; block headers and the owner words before a user pointer
// stay readable so the module can walk its lists.

void poison(const void* p, size_t n) {
#if MEM_POISONING
  if (n) ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

void unpoison(const void* p, size_t n) {
#if MEM_POISONING
  if (n) ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

bool readable(const void* p, size_t n) {
#if MEM_POISONING
  return __asan_region_is_poisoned(const_cast<void*>(p), n) == nullptr;
#else
  (void)p;
  (void)n;
  return true;
#endif
}

// Words inside blocks need not be aligned to their size.
uint32_t get32(const void* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void put32(void* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

void* getPtr(const void* at) {
  void* v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void putPtr(void* at, const void* v) { std::memcpy(at, &v, sizeof v); }

// Writes a guard word that lies in poisoned space and leaves it poisoned.
void putGuard(void* at, uint32_t v) {
  unpoison(at, 4);
  put32(at, v);
  poison(at, 4);
}

// Writes the closing guard word of a free block. The sanitizer keeps one
// state for the start of each 8-byte granule, so writing the word made the
// free bytes before it in its granule readable: they are poisoned again.
void putFreeGuard(unsigned char* at) {
  putGuard(at, MEM_TAG_TAIL);
  poison(at - 4, 8);
}

// ---------------------------------------------------------------------------
// Locking and names.

// lock() answers whether the caller entered as the lock's owner; unlock()
// takes that answer back.
int lock() { return CRIT_ownerEnter(&g_mem.lock); }
void unlock(int asOwner) { CRIT_ownerLeave(&g_mem.lock, asOwner); }

void padName(const char* name, MemName out) {
  std::memset(out, 0, sizeof(MemName));
  if (name) std::strncpy(out, name, MEM_NAME_BYTES);
}

bool sameName(const MemName a, const MemName b) { return std::memcmp(a, b, MEM_NAME_BYTES) == 0; }

MemPool* findPadded(const MemName padded) {
  for (MemPool* p = g_mem.pools; p; p = p->next)
    if (sameName(p->name, padded)) return p;
  return nullptr;
}

MemPool* findPool(const char* name) {
  if (!name) return g_mem.root;
  MemName padded;
  padName(name, padded);
  return findPadded(padded);
}

int findGroup(const char* name) {
  if (!name || !name[0]) return -1;
  MemName padded;
  padName(name, padded);
  for (int i = 0; i < kGroupCount; ++i)
    if (g_mem.groups[i][0] && sameName(g_mem.groups[i], padded)) return i;
  return -1;
}

char* groupField(int32_t group) {
  if (group < 0 || group >= kGroupCount || !g_mem.groups[group][0]) return nullptr;
  return g_mem.groups[group];
}

int32_t groupIndex(const char* field) {
  if (!field) return -1;
  return static_cast<int32_t>((field - g_mem.groups[0]) / static_cast<ptrdiff_t>(sizeof(MemName)));
}

// Allocations the module makes for itself (pool records, descriptor and
// size-class lists) belong to no group, so that freeing a group never takes
// the module's own structures with it.
int32_t beginNoGroup() {
  MemContext* ctx = MEM_getContext();
  int32_t saved = ctx->group;
  ctx->group = -1;
  return saved;
}

void endNoGroup(int32_t saved) { MEM_getContext()->group = saved; }

// ---------------------------------------------------------------------------
// Pool and block geometry.

uint32_t alignOf(uint32_t flags) { return 2u << (flags & MEM_ALIGN_MASK); }
bool isDetached(const MemPool* p) { return (p->flags & MEM_POOL_DETACHED) != 0; }
bool hasGuards(const MemPool* p) { return !isDetached(p) || !(p->flags & MEM_POOL_NO_GUARDS); }
uint32_t detachedFlags(const MemPool* p) {
  return MEM_BLOCK_DETACHED | (hasGuards(p) ? 0u : static_cast<uint32_t>(MEM_BLOCK_NO_GUARDS));
}

unsigned char* alignUp(unsigned char* p, uint32_t a) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  return p + ((a - (v & (a - 1))) & (a - 1));
}

bool inRange(const MemPool* p, const void* q) {
  const unsigned char* c = static_cast<const unsigned char*>(q);
  return c >= p->start && c < p->start + p->size;
}

unsigned char* areaOf(const MemPool* p, MemBlockHeader* h) {
  return isDetached(p) ? static_cast<unsigned char*>(h->owner) : reinterpret_cast<unsigned char*>(h);
}

unsigned char* userOf(const MemPool* p, MemBlockHeader* h) {
  return isDetached(p) ? reinterpret_cast<unsigned char*>(h->data) : reinterpret_cast<unsigned char*>(h) + h->data;
}

bool isFree(const MemPool* p, const MemBlockHeader* h) {
  return h->prevFree || h->nextFree || p->firstFree == h;
}

MemPool* poolOfAddress(const void* q) {
  // Inner pools are newer than the pool they live in, so the first match is
  // the innermost pool.
  for (MemPool* p = g_mem.pools; p; p = p->next)
    if (inRange(p, q)) return p;
  return nullptr;
}

// Initialises the header of an ordinary free block at `at`.
MemBlockHeader* initHeader(unsigned char* at, uint32_t size) {
  unpoison(at, kHeaderBytes);
  MemBlockHeader* h = reinterpret_cast<MemBlockHeader*>(at);
  std::memset(static_cast<void*>(h), 0, kHeaderBytes);
  h->tag = MEM_TAG_HEAD;
  h->size = size;
  h->data = kHeaderBytes;
  h->owner = h;
  h->ownerTag = MEM_TAG_OWNR;
  return h;
}

// Takes a detached header for the data area [area, area + size).
MemBlockHeader* newDescriptor(MemPool* p, unsigned char* area, uint32_t size) {
  int32_t saved = beginNoGroup();
  MemBlockHeader* d = static_cast<MemBlockHeader*>(BLOCKLIST_alloc(p->descriptors));
  endNoGroup(saved);
  if (!d) return nullptr;
  std::memset(static_cast<void*>(d), 0, kHeaderBytes);
  d->tag = MEM_TAG_HEAD;
  d->size = size;
  d->data = reinterpret_cast<uintptr_t>(area);
  d->flags = detachedFlags(p);
  d->owner = area;
  d->ownerTag = size;
  return d;
}

// Gives a free block its free state: no group, the data offset back, its
// guard words rewritten and the part [from, to) of its data poisoned. The
// rest of the data must be poisoned already: a block that absorbed free
// neighbours poisons only what was not free before, so that a free costs in
// proportion to the block freed and not to the free space around it.
void markFreeRange(MemPool* p, MemBlockHeader* h, unsigned char* from, unsigned char* to) {
  h->requested = 0;
  h->group = nullptr;
  unsigned char* area = areaOf(p, h);
  unsigned char* data = isDetached(p) ? area : area + kHeaderBytes;
  if (from < data) from = data;
  if (to > area + h->size) to = area + h->size;
  if (isDetached(p)) {
    h->data = reinterpret_cast<uintptr_t>(area);
    h->flags = detachedFlags(p);
    h->ownerTag = h->size;
  } else {
    h->data = kHeaderBytes;
    h->flags = 0;
    h->owner = h;
    h->ownerTag = MEM_TAG_OWNR;
    putFreeGuard(area + h->size - 4);
  }
  if (to > from) poison(from, static_cast<size_t>(to - from));
}

// The same with the whole of the block's data poisoned.
void markFree(MemPool* p, MemBlockHeader* h) {
  unsigned char* area = areaOf(p, h);
  markFreeRange(p, h, area, area + h->size);
}

// Links `n` into the address list right after `h`.
void linkAfter(MemBlockHeader* h, MemBlockHeader* n) {
  n->prev = h;
  n->next = h->next;
  if (h->next) h->next->prev = n;
  h->next = n;
}

// Puts `n` in the free list where `h` was.
void replaceInFreeList(MemPool* p, MemBlockHeader* h, MemBlockHeader* n) {
  n->prevFree = h->prevFree;
  n->nextFree = h->nextFree;
  if (h->prevFree)
    h->prevFree->nextFree = n;
  else
    p->firstFree = n;
  if (h->nextFree)
    h->nextFree->prevFree = n;
  else
    p->lastFree = n;
  h->prevFree = h->nextFree = nullptr;
}

void unlinkFree(MemPool* p, MemBlockHeader* h) {
  if (h->prevFree)
    h->prevFree->nextFree = h->nextFree;
  else
    p->firstFree = h->nextFree;
  if (h->nextFree)
    h->nextFree->prevFree = h->prevFree;
  else
    p->lastFree = h->prevFree;
  h->prevFree = h->nextFree = nullptr;
}

// Inserts a block into the free list at its address position.
void insertFree(MemPool* p, MemBlockHeader* h) {
  unsigned char* at = areaOf(p, h);
  MemBlockHeader* below = p->lastFree;
  while (below && areaOf(p, below) > at) below = below->prevFree;
  h->prevFree = below;
  h->nextFree = below ? below->nextFree : p->firstFree;
  if (h->nextFree)
    h->nextFree->prevFree = h;
  else
    p->lastFree = h;
  if (below)
    below->nextFree = h;
  else
    p->firstFree = h;
}

// `lo` absorbs its address successor `hi`; both are free and adjacent.
void absorb(MemPool* p, MemBlockHeader* lo, MemBlockHeader* hi) {
  lo->size += hi->size;
  lo->next = hi->next;
  if (hi->next) hi->next->prev = lo;
  lo->nextFree = hi->nextFree;
  if (hi->nextFree)
    hi->nextFree->prevFree = lo;
  else
    p->lastFree = lo;
  p->freeCount--;
  if (isDetached(p)) {
    BLOCKLIST_free(p->descriptors, hi);
  } else {
    hi->tag = 0;
  }
}

MemBlockHeader* mergeBlocks(MemPool* p, MemBlockHeader* h) {
  if (h->next && isFree(p, h->next) && areaOf(p, h) + h->size == areaOf(p, h->next)) absorb(p, h, h->next);
  if (h->prev && isFree(p, h->prev) && areaOf(p, h->prev) + h->prev->size == areaOf(p, h)) {
    MemBlockHeader* lo = h->prev;
    absorb(p, lo, h);
    h = lo;
  }
  return h;
}

// Finds the header of the block whose user pointer is `ptr`; null when `ptr`
// is not the user pointer of a block of the pool.
MemBlockHeader* headerOf(MemPool* p, const void* ptr) {
  const unsigned char* q = static_cast<const unsigned char*>(ptr);
  if (!hasGuards(p)) {
    for (MemBlockHeader* d = p->first; d; d = d->next)
      if (!isFree(p, d) && reinterpret_cast<const unsigned char*>(d->data) == q) return d;
    return nullptr;
  }
  if (q < p->start + kOwnerBytes || !inRange(p, q)) return nullptr;
  if (!readable(q - kOwnerBytes, kOwnerBytes) || get32(q - 4) != MEM_TAG_OWNR) return nullptr;
  MemBlockHeader* h = static_cast<MemBlockHeader*>(getPtr(q - kOwnerBytes));
  uintptr_t hv = reinterpret_cast<uintptr_t>(h);
  if (!h || (hv & 3)) return nullptr;
  if (isDetached(p)) {
    if (!BLOCKLIST_owns(p->descriptors, h)) return nullptr;
  } else {
    const unsigned char* hc = reinterpret_cast<const unsigned char*>(h);
    if (hc < p->start || hc + kHeaderBytes > p->start + p->size) return nullptr;
    if (!readable(h, kHeaderBytes)) return nullptr;
  }
  if (h->tag != MEM_TAG_HEAD || userOf(p, h) != q) return nullptr;
  return h;
}

// The alignment every element of a size class has: elements follow a header
// and marks that are a multiple of 16 bytes, in a block aligned to the pool.
uint32_t classAlign(const MemPool* p, uint32_t elemSize) {
  uint32_t a = elemSize & (0u - elemSize);
  uint32_t pa = alignOf(p->flags);
  if (a > pa) a = pa;
  if (a > 16) a = 16;
  return a;
}

// The index of first blocks. It changes only when classes are added to a
// pool or a pool goes, under the lock like every reader.

// Redoes the bounds and the granule map after the index changed.
void mapClassBlocks() {
  const ClassBlock* blocks = g_mem.classBlocks;
  const int n = g_mem.classBlockCount;
  g_mem.classLo = n ? blocks[0].begin : nullptr;
  g_mem.classHi = n ? blocks[n - 1].end : nullptr;
  std::memset(static_cast<void*>(g_mem.classGranules), 0, sizeof g_mem.classGranules);
  for (int i = 0; i < n; ++i) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(blocks[i].begin) >> kGranuleShift;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(blocks[i].end) - 1) >> kGranuleShift;
    for (uintptr_t g = first; g <= last; ++g) {
      ClassBlock* slot = g_mem.classGranules[g % kGranules];
      if (blocks[i].nested) continue;
      if (!slot[0].list)
        slot[0] = blocks[i];
      else if (!slot[1].list)
        slot[1] = blocks[i];
    }
  }
}

void indexClassBlock(MemPool* p, MemSizeClass* row) {
  BLOCKLIST* list = row->list;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(list);
  ClassBlock entry = {at + list->elemOffset, at + list->bytes, list, blocklist_marks(list), list->elemSize, 0, row, p};
  if (entry.begin == entry.end) return;  // no elements
  ClassBlock* blocks = g_mem.classBlocks;
  int i = 0;
  while (i < g_mem.classBlockCount && blocks[i].begin < entry.begin) ++i;
  const bool overlaps = (i > 0 && blocks[i - 1].end > entry.begin) ||
                        (i < g_mem.classBlockCount && blocks[i].begin < entry.end);
  if (g_mem.classBlockCount == kClassBlocks || overlaps) {
    g_mem.classBlocksPartial = true;
    return;
  }
  std::memmove(&blocks[i + 1], &blocks[i], sizeof(ClassBlock) * (g_mem.classBlockCount - i));
  blocks[i] = entry;
  g_mem.classBlockCount++;
  mapClassBlocks();
}

void forgetClassBlocks(MemPool* p) {
  int kept = 0;
  for (int i = 0; i < g_mem.classBlockCount; ++i)
    if (g_mem.classBlocks[i].pool != p) g_mem.classBlocks[kept++] = g_mem.classBlocks[i];
  g_mem.classBlockCount = kept;
  mapClassBlocks();
  for (MemSizeTable& t : g_mem.sizeTables)
    if (t.pool == p) t.pool = nullptr;
  p->sizeTable = nullptr;
}

// The first class of pool `p` whose sizes enclose `size`, or null.
MemSizeClass* scanClasses(MemPool* p, uint32_t size) {
  MemSizeClass* row = p->classes;
  for (MemSizeClass* const end = row + p->classCount; row < end; ++row)
    if (size >= row->minSize && size <= row->maxSize) return row;
  return nullptr;
}

// Makes the size table of a pool that has just been given its classes.
void tableClassSizes(MemPool* p) {
  for (MemSizeTable& t : g_mem.sizeTables) {
    if (t.pool) continue;
    t.pool = p;
    p->sizeTable = &t;
    t.largest = 0;
    for (int i = 0; i < p->classCount; ++i)
      if (p->classes[i].maxSize > t.largest) t.largest = p->classes[i].maxSize;
    for (uint32_t size = 0; size <= kSizeTableMax; ++size) {
      MemSizeClass* row = scanClasses(p, size);
      t.listOf[size] = row ? row->list : nullptr;
    }
    return;
  }
}

// The list of the first class of pool `p` whose sizes enclose `size`; null
// when there is none or it has no list.
inline BLOCKLIST* classListFor(MemPool* p, uint32_t size) {
  if (const MemSizeTable* t = p->sizeTable) {
    if (size <= kSizeTableMax) return t->listOf[size];
    if (size > t->largest) return nullptr;
  }
  MemSizeClass* row = scanClasses(p, size);
  return row ? row->list : nullptr;
}

// The index entry of the first block that holds `q` as an element, or null,
// from the sorted entries: the lookups that the granule map does not answer.
__attribute__((noinline)) ClassBlock* scanClassBlocks(const void* ptr) {
  const unsigned char* q = static_cast<const unsigned char*>(ptr);
  if (q < g_mem.classLo || q >= g_mem.classHi) return nullptr;
  for (ClassBlock *b = g_mem.classBlocks, *e = b + g_mem.classBlockCount; b < e && q >= b->begin; ++b)
    if (q < b->end) return b;
  return nullptr;
}

// The copy in the granule map of the first block that holds `ptr` as an
// element, or null (then scanClassBlocks knows).
inline const ClassBlock* mappedBlockOf(const void* ptr) {
  const unsigned char* q = static_cast<const unsigned char*>(ptr);
  const ClassBlock* b = g_mem.classGranules[(reinterpret_cast<uintptr_t>(q) >> kGranuleShift) % kGranules];
  if (q >= b[0].begin && q < b[0].end) return &b[0];
  return q >= b[1].begin && q < b[1].end ? &b[1] : nullptr;
}

// The index entry of the first block that holds `ptr` as an element, or null.
const ClassBlock* indexedBlockOf(const void* ptr) {
  const ClassBlock* b = mappedBlockOf(ptr);
  return b ? b : scanClassBlocks(ptr);
}

// Counts a block of a class list that is an element of the first block of
// index entry `e` (delta +1), or that is no longer one (-1). A first block
// with nested blocks leaves the granule map.
void noteNested(ClassBlock* e, int delta) {
  e->nested += delta;
  mapClassBlocks();
}

// The block of `list`'s chain that holds `q` as an element, or null; with
// `withFirst` false, an added block only.
BLOCKLIST* blockHolding(BLOCKLIST* list, const void* ptr, bool withFirst = true) {
  const unsigned char* q = static_cast<const unsigned char*>(ptr);
  BLOCKLIST* b = blocklist_blockOf(list, q);
  if (!b || (b == list && !withFirst)) return nullptr;
  const unsigned char* at = reinterpret_cast<const unsigned char*>(b);
  return q >= at + b->elemOffset && q < at + b->bytes ? b : nullptr;
}

// The class of pool `p` whose list holds `q` as an element, from the
// chains: the added blocks, and the first blocks as well when `withFirst`.
// Of nested blocks the innermost, the one that starts last, is the answer.
MemSizeClass* classAmongBlocks(MemPool* p, const void* q, bool withFirst) {
  MemSizeClass* found = nullptr;
  const BLOCKLIST* foundBlock = nullptr;
  for (int i = 0; i < p->classCount; ++i) {
    BLOCKLIST* list = p->classes[i].list;
    if (!list) continue;
    BLOCKLIST* b = blockHolding(list, q, withFirst);
    if (b && b > foundBlock) {
      found = &p->classes[i];
      foundBlock = b;
    }
  }
  return found;
}

// The class whose list holds `q` as an element, or null. `p` is the pool
// that holds `q` (null: none) and `c` its index entry (indexedBlockOf).
MemSizeClass* classOf(MemPool* p, const void* q, const ClassBlock* c) {
  if (c && !c->nested) return c->row;
  if (!p) return c ? c->row : nullptr;
  // Not in a first block, or in one with nested blocks.
  return classAmongBlocks(p, q, c || g_mem.classBlocksPartial);
}

// Gives an element back to its class list.
void releaseElement(MemSizeClass* row, void* ptr) {
  BLOCKLIST* b = blockHolding(row->list, ptr);
  if (!b) return;
  unsigned char* elem = blocklist_element(b, blocklist_slotOf(b, ptr));
  // A block that goes back with its last element stops nesting in the first
  // block that holds it.
  ClassBlock* holder = b != row->list ? scanClassBlocks(b) : nullptr;
  const int r = blocklist_release(row->list, ptr);
  // A block that went back with the element was poisoned whole by the pool.
  if (r == 1) poison(elem, row->maxSize);
  if (r == 2 && holder) noteNested(holder, -1);
}

// An element from a list whose first block is full: from an added block, or
// from a block the list adds now. The new block belongs to no group.
__attribute__((noinline)) void* allocFromAddedBlocks(BLOCKLIST* list) {
  BLOCKLIST* last = list->last ? list->last : list;
  int32_t saved = beginNoGroup();
  void* e = BLOCKLIST_alloc(list);
  endNoGroup(saved);
  // A block added now may be an element of a first block.
  if (list->last != last)
    if (ClassBlock* holder = scanClassBlocks(list->last)) noteNested(holder, +1);
  return e;
}

// An element of the first class whose sizes enclose the request, or null
// (then the pool's free list serves it).
inline void* allocFromClass(MemPool* p, uint32_t size, uint32_t flags) {
  BLOCKLIST* list = classListFor(p, size);
  if (!list) return nullptr;
  // The element size is the class's largest size.
  const uint32_t elemSize = list->elemSize;
  // An explicitly aligned request that the elements cannot honour goes to
  // the free list.
  if ((flags & MEM_ALIGN_MASK) && alignOf(flags) > classAlign(p, elemSize)) return nullptr;
  // The first block, where the list looks first, serves most requests. Class
  // lists keep separate in-use words (they are made with mask 0).
  void* e = static_cast<uint32_t>(list->used) < list->count ? blocklist_take(list, list->count, blocklist_marks(list))
                                                            : nullptr;
  if (!e) e = allocFromAddedBlocks(list);
  if (e) {
    unpoison(e, elemSize);
    if (flags & MEM_ZERO_FILL) std::memset(e, 0, elemSize);
  }
  return e;
}

// Zeroes the user data [user, user + size) but for the part that is known to
// be zero already.
void zeroOutsideClean(const MemPool* p, unsigned char* user, uint32_t size) {
  unsigned char* const end = user + size;
  unsigned char* const cleanFrom = p->cleanFrom > user ? p->cleanFrom : user;
  unsigned char* const cleanTo = p->cleanTo < end ? p->cleanTo : end;
  if (cleanFrom >= cleanTo) {
    std::memset(user, 0, size);
    return;
  }
  std::memset(user, 0, static_cast<size_t>(cleanFrom - user));
  std::memset(cleanTo, 0, static_cast<size_t>(end - cleanTo));
}

// Takes the bytes [from, to), which the pool has written or handed out, off
// the pool's clean bytes; of a clean range cut in two the larger part stays.
void noteWritten(MemPool* p, unsigned char* from, unsigned char* to) {
  if (to <= p->cleanFrom || from >= p->cleanTo) return;
  const size_t below = from > p->cleanFrom ? static_cast<size_t>(from - p->cleanFrom) : 0;
  const size_t above = to < p->cleanTo ? static_cast<size_t>(p->cleanTo - to) : 0;
  if (above >= below)
    p->cleanFrom = to > p->cleanFrom ? to : p->cleanFrom;
  else
    p->cleanTo = from;
  if (p->cleanFrom >= p->cleanTo) p->cleanFrom = p->cleanTo = nullptr;
}

// Allocates from the pool's free list.
__attribute__((noinline)) void* allocBlock(MemPool* p, uint32_t size, uint32_t flags, int32_t group) {
  const bool detached = isDetached(p);
  const uint32_t a = (flags & MEM_ALIGN_MASK) ? alignOf(flags) : alignOf(p->flags);
  const uint32_t poolAlign = alignOf(p->flags);
  uint64_t need;
  if (detached)
    need = (static_cast<uint64_t>(hasGuards(p) ? kDetachedGuardBytes : 0) + a + size + 3) & ~3ull;
  else
    need = (static_cast<uint64_t>(kHeaderBytes) + 4 + a + size + 3) & ~3ull;
  const uint64_t qualify = need + (detached ? 0 : kHeaderBytes);
  const uint64_t splitOver = static_cast<uint64_t>(poolAlign) + 4 + (detached ? 0 : kHeaderBytes);
  if (qualify > p->size) return nullptr;

  // First fit from the lowest free block upwards, or from the highest down.
  const bool top = (flags & MEM_FROM_TOP) != 0;
  MemBlockHeader* f = top ? p->lastFree : p->firstFree;
  while (f && f->size < qualify) f = top ? f->prevFree : f->nextFree;
  if (!f) return nullptr;

  unsigned char* area = areaOf(p, f);
  unsigned char* end = area + f->size;
  MemBlockHeader* h = f;
  bool split = false;
  // What the pool writes besides the user data: the whole block unless a
  // split leaves part of it free and untouched.
  unsigned char* writtenFrom = area;
  unsigned char* writtenTo = end;
  if (f->size - need > splitOver) {
    if (!top) {
      // The remainder's header ends on the request's alignment.
      unsigned char* r = detached ? area + need : alignUp(area + need + kHeaderBytes, a) - kHeaderBytes;
      if (r < end && static_cast<uint64_t>(end - r) > splitOver) {
        MemBlockHeader* n = detached ? newDescriptor(p, r, static_cast<uint32_t>(end - r))
                                     : initHeader(r, static_cast<uint32_t>(end - r));
        if (n) {
          if (!detached) putFreeGuard(end - 4);
          linkAfter(f, n);
          replaceInFreeList(p, f, n);
          f->size = static_cast<uint32_t>(r - area);
          split = true;
          writtenTo = r + (detached ? 0 : kHeaderBytes);
        }
      }
    } else {
      // The used part is the last `need` bytes; the lower part stays free.
      unsigned char* u = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(end - need) & ~uintptr_t(3));
      MemBlockHeader* n = detached ? newDescriptor(p, u, static_cast<uint32_t>(end - u))
                                   : initHeader(u, static_cast<uint32_t>(end - u));
      if (n) {
        f->size = static_cast<uint32_t>(u - area);
        if (!detached) putFreeGuard(u - 4);
        linkAfter(f, n);
        h = n;
        split = true;
        writtenFrom = u - 4;
      }
    }
  }
  if (!split) {
    unlinkFree(p, f);
    p->freeCount--;
  }

  // The used block: user pointer, guard words, flags and group.
  unsigned char* user;
  if (detached) {
    unsigned char* ha = areaOf(p, h);
    if (hasGuards(p)) {
      putGuard(ha, MEM_TAG_HEAD);
      user = alignUp(ha + 4 + kOwnerBytes, a);
    } else {
      user = alignUp(ha, a);
    }
    h->data = reinterpret_cast<uintptr_t>(user);
    h->flags = (flags & kRequestFlags) | detachedFlags(p);
  } else {
    unsigned char* ha = reinterpret_cast<unsigned char*>(h);
    user = alignUp(ha + kHeaderBytes, a);
    h->data = static_cast<uintptr_t>(user - ha);
    h->flags = flags & kRequestFlags;
  }
  h->requested = size;
  h->group = groupField(group);
  if (hasGuards(p)) {
    unpoison(user - kOwnerBytes, kOwnerBytes);
    putPtr(user - kOwnerBytes, h);
    put32(user - 4, MEM_TAG_OWNR);
    putGuard(user + size, MEM_TAG_TAIL);
  }
  unpoison(user, size);

  if (flags & MEM_ZERO_FILL)
    zeroOutsideClean(p, user, size);
  else if (p->flags & MEM_POOL_FILL)
    std::memset(user, 0x2a, size);
  noteWritten(p, writtenFrom, writtenTo);

  p->usedCount++;
  p->usedRequested += size;
  p->usedBlocks += h->size;
  p->freeBytes -= h->size;
  if (p->usedRequested > p->peakRequested) p->peakRequested = p->usedRequested;
  if (p->usedBlocks > p->peakBlocks) p->peakBlocks = p->usedBlocks;
  return user;
}

// Everything after the size classes: the pool's free list, then, for a pool
// that allows it, the root pool (its classes first). Kept out of line: the
// classes serve most requests.
__attribute__((noinline)) void* allocPastClasses(uint32_t size, uint32_t flags, MemPool* pool, int32_t group) {
  void* user = allocBlock(pool, size, flags, group);
  MemPool* root = g_mem.root;
  if (!user && (pool->flags & MEM_POOL_ROOT_RETRY) && root && pool != root) {
    if (root->classCount) user = allocFromClass(root, size, flags);
    if (!user) user = allocBlock(root, size, flags, group);
  }
  return user;
}

// Size classes first, then the free list.
inline void* allocMemory(uint32_t size, uint32_t flags, MemPool* pool, int32_t group) {
  void* user = allocFromClass(pool, size, flags);
  return user ? user : allocPastClasses(size, flags, pool, group);
}

int destroyPool(MemPool* p);

// Makes read-only pages of a block writable again before its space is reused.
void unprotectBlock(MemPool* p, MemBlockHeader* h) {
  uintptr_t page = PF_pageSize();
  // From the first page that starts at or after the user data: the page that
  // holds an unaligned user pointer is shared with the header and was never
  // protected; a page-aligned block's own first page may have been.
  uintptr_t first = (reinterpret_cast<uintptr_t>(userOf(p, h)) + page - 1) & ~(page - 1);
  uintptr_t last = reinterpret_cast<uintptr_t>(areaOf(p, h) + h->size) & ~(page - 1);
  if (last > first) PF_protectPages(reinterpret_cast<void*>(first), last - first, 0);
  h->flags &= ~MEM_BLOCK_PROTECTED;
}

// Frees a used block; answers the free block that holds it afterwards.
MemBlockHeader* releaseBlock(MemPool* p, MemBlockHeader* h) {
  if (h->flags & MEM_BLOCK_HOLDS_POOL) {
    // The pool that lives in the block goes first.
    unsigned char* user = userOf(p, h);
    for (MemPool* q = g_mem.pools; q; q = q->next) {
      if (q->start == user && (q->flags & MEM_POOL_INNER)) {
        destroyPool(q);
        break;
      }
    }
    h->flags &= ~MEM_BLOCK_HOLDS_POOL;
  }
  if (h->flags & MEM_BLOCK_PROTECTED) unprotectBlock(p, h);
  p->usedCount--;
  p->usedRequested -= h->requested;
  p->usedBlocks -= h->size;
  p->freeBytes += h->size;
  p->freeCount++;
  // What becomes free space: the block, and the header of a free successor
  // it absorbs (the successor's data is poisoned already). A free
  // predecessor's guard word may share an 8-byte granule with readable bytes
  // of this block, so that it could not be poisoned: it is poisoned now.
  unsigned char* from = areaOf(p, h) - 8;
  unsigned char* to = areaOf(p, h) + h->size;
  insertFree(p, h);
  h = mergeBlocks(p, h);
  if (!isDetached(p) && areaOf(p, h) + h->size > to) to += kHeaderBytes;
  markFreeRange(p, h, from, to);
  return h;
}

// Frees a block by its user pointer; a block that holds a live pool is only
// freed by force.
void freeBlock(MemPool* p, void* ptr, bool forced) {
  MemBlockHeader* h = headerOf(p, ptr);
  if (!h || isFree(p, h)) return;
  if ((h->flags & MEM_BLOCK_HOLDS_POOL) && !forced) return;
  releaseBlock(p, h);
}

// Gives back an element of the first block of index entry `c`, which holds
// no nested blocks; the block stays whatever happens. The entry holds what
// the slot needs, which keeps the chain of loads short.
inline void putBackElement(const ClassBlock* c, void* ptr) {
  const uint32_t offset = static_cast<uint32_t>(static_cast<unsigned char*>(ptr) - c->begin);
  const uint32_t slot = blocklist_slotAt(offset, c->elemSize);
  // Class lists keep separate in-use words, so the entry always has them.
  if (!c->marks) __builtin_unreachable();
  blocklist_putBack(c->list, c->marks, slot);
  poison(c->begin + static_cast<size_t>(slot) * c->elemSize, c->elemSize);
}

// MEM_free of a pointer that the granule map does not know: an element goes
// back to its list, anything else is a block of the pool that holds it.
__attribute__((noinline)) void freeUnmapped(void* ptr) {
  const ClassBlock* c = scanClassBlocks(ptr);
  if (c && !c->nested) {
    putBackElement(c, ptr);
    return;
  }
  MemPool* p = poolOfAddress(ptr);
  if (!p) return;
  if (MemSizeClass* row = classOf(p, ptr, c))
    releaseElement(row, ptr);
  else
    freeBlock(p, ptr, false);
}

// Replaces a vanishing pool in the default context by the root pool.
void forgetPool(MemPool* p) {
  MemContext* ctx = &g_mem.defaultContext;
  if (ctx->pool == p) ctx->pool = g_mem.root;
  for (int i = 0; i < kStackDepth; ++i)
    if (ctx->poolStack[i] == p) ctx->poolStack[i] = g_mem.root;
}

int destroyPool(MemPool* p) {
  if (p == g_mem.root) return 0;
  if (p->flags & MEM_POOL_INNER) {
    if (get32(p->start - 4) != MEM_TAG_OWNR) return 0;
    for (MemPool* q = g_mem.pools; q; q = q->next) {
      if (q == p || !inRange(q, p->start)) continue;
      MemBlockHeader* holder = headerOf(q, p->start);
      if (holder) {
        q->lentRequested -= holder->requested;
        q->lentBlocks -= holder->size;
        holder->flags &= ~MEM_BLOCK_HOLDS_POOL;
      }
      break;
    }
  }
  // Free the lowest used block until the pool is one free block.
  MemBlockHeader* h = p->first;
  while (h) {
    if (!isFree(p, h)) {
      releaseBlock(p, h);
      h = p->first;
    } else {
      h = h->next;
    }
  }
  forgetClassBlocks(p);
  for (int i = 0; i < p->classCount; ++i) p->classes[i].list = nullptr;

  MemPool** link = &g_mem.pools;
  while (*link && *link != p) link = &(*link)->next;
  if (*link) *link = p->next;
  forgetPool(p);

  unsigned char* start = p->start;
  uint32_t size = p->size;
  if (isDetached(p)) {
    BLOCKLIST_destroy(p->descriptors);
    p->tag = 0;
    MEM_free(p);
  } else {
    p->tag = 0;
    p->endTag = 0;
  }
  // The range goes back to whoever gave it, usable as it was.
  unpoison(start, size);
  return 1;
}

// Frees, by force, every block tagged with `field` in every pool.
void freeGroup(const char* field) {
  for (MemPool* p = g_mem.pools; p; p = p->next) {
    MemBlockHeader* h = p->first;
    while (h) {
      if (!isFree(p, h) && h->group == field)
        h = releaseBlock(p, h)->next;
      else
        h = h->next;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Module life cycle.

void mem_clear() {
  std::memset(static_cast<void*>(&g_mem), 0, sizeof g_mem);
  g_mem.headerCount = 1024;
  g_mem.headerGrow = 512;
  g_mem.defaultContext.group = -1;
  g_mem.status = 1;
}

void mem_shutdown() {
  // Nothing goes back to the operating system; the ranges are left usable.
  for (MemPool* p = g_mem.pools; p; p = p->next) unpoison(p->start, p->size);
  mem_clear();
  g_mem.status = 0;
}

void MEM_setAllocator(MemRootAllocator fn) {
  g_mem.allocator = fn;
  g_mem.allocatorZeroes = false;
}

void MEM_setZeroedAllocator(MemRootAllocator fn) {
  g_mem.allocator = fn;
  g_mem.allocatorZeroes = true;
}

void MEM_init() {
  StartupSettings* settings = SYS_getStartupSettings();
  uint32_t size = settings->rootSize;
  uint32_t flags = settings->rootFlags;
  void* block = g_mem.allocator ? g_mem.allocator(size) : nullptr;
  if (!block) DEBUG_halt();
  CRIT_ownerLockInit(&g_mem.lock);

  if ((flags & MEM_ALIGN_MASK) < 2) flags = (flags & ~MEM_ALIGN_MASK) | 3;
  flags &= ~MEM_POOL_DETACHED;
  g_mem.flags |= flags;

  g_mem.root = MEM_poolCreate(block, size, flags | (g_mem.allocatorZeroes ? MEM_POOL_ZEROED : 0u), nullptr);
  if (!g_mem.root) DEBUG_halt();
  MEM_initContext(&g_mem.defaultContext);
  g_mem.status |= 2;

  if (settings->rootClasses && settings->rootClassCount > 0)
    MEM_poolAddBlist(nullptr, settings->rootClasses, settings->rootClassCount);
}

void MEM_clearDefaultPool(int) {
  MemContext* ctx = &g_mem.defaultContext;
  if (ctx->poolDepth > 0) ctx->pool = ctx->poolStack[0];
  ctx->poolDepth = 0;
}

// ---------------------------------------------------------------------------
// Pools.

MemPool* MEM_poolCreate(void* memory, uint32_t size, uint32_t flags, const char* name) {
  if (!memory) return nullptr;
  const int asOwner = lock();
  MemName padded;
  padName(name, padded);
  MemPool* result = nullptr;
  do {
    if (padded[0] ? findPadded(padded) != nullptr : g_mem.pools != nullptr) break;

    // A range inside another pool must be the data of one of its used blocks.
    MemPool* parent = poolOfAddress(memory);
    MemBlockHeader* holder = nullptr;
    if (parent) {
      holder = headerOf(parent, memory);
      if (!holder || isFree(parent, holder) || (holder->flags & MEM_BLOCK_HOLDS_POOL) || holder->requested < size)
        break;
    }
    if (!(flags & MEM_ALIGN_MASK)) flags |= 3;
    const uint32_t a = alignOf(flags);
    unsigned char* start = static_cast<unsigned char*>(memory);

    MemPool* p;
    if (flags & MEM_POOL_DETACHED) {
      if (size < 4) break;
      MemContext* ctx = MEM_getContext();
      if (!ctx->pool) break;
      p = static_cast<MemPool*>(allocMemory(sizeof(MemPool), MEM_ZERO_FILL, ctx->pool, -1));
      if (!p) break;
      int32_t saved = beginNoGroup();
      p->descriptors = BLOCKLIST_createNamed(nullptr, g_mem.headerCount, kHeaderBytes, 0, g_mem.headerGrow, 0,
                                             kDescriptorListName);
      endNoGroup(saved);
      p->start = start;
      p->size = size;
      p->flags = flags & ~MEM_POOL_ZEROED;
      MemBlockHeader* d = p->descriptors ? newDescriptor(p, start, size & ~3u) : nullptr;
      if (!d) {
        BLOCKLIST_destroy(p->descriptors);
        MEM_free(p);
        break;
      }
      p->first = p->firstFree = p->lastFree = d;
      markFree(p, d);
    } else {
      // The record sits at the start of the range; the first header follows
      // it so that the header ends on the pool's alignment.
      if (reinterpret_cast<uintptr_t>(start) & (alignof(MemPool) - 1)) break;
      unsigned char* h = alignUp(start + sizeof(MemPool) + kHeaderBytes, a) - kHeaderBytes;
      if (h + kHeaderBytes + 4 > start + size) break;
      uint32_t blockSize = static_cast<uint32_t>((start + size) - h) & ~3u;
      // A range that is zero already is left alone but for the record and
      // the first header, so that its pages stay untouched until used.
      if (flags & MEM_POOL_ZEROED) {
        unpoison(start, sizeof(MemPool));
        std::memset(start, 0, sizeof(MemPool));
      } else {
        unpoison(start, size);
        std::memset(start, 0, size);
      }
      p = reinterpret_cast<MemPool*>(start);
      p->start = start;
      p->size = size;
      p->flags = flags & ~MEM_POOL_ZEROED;
      MemBlockHeader* first = initHeader(h, blockSize);
      p->first = p->firstFree = p->lastFree = first;
      markFree(p, first);
      // Between the first header and the free block's closing guard word.
      p->cleanFrom = h + kHeaderBytes;
      p->cleanTo = h + blockSize - 4;
    }
    p->tag = MEM_TAG_POOL;
    p->endTag = MEM_TAG_PEND;
    std::memcpy(p->name, padded, sizeof(MemName));
    p->freeCount = 1;
    p->freeBytes = p->first->size;
    if (parent) {
      holder->flags |= MEM_BLOCK_HOLDS_POOL;
      parent->lentRequested += holder->requested;
      parent->lentBlocks += holder->size;
      p->flags |= MEM_POOL_INNER;
    }
    p->next = g_mem.pools;
    g_mem.pools = p;
    result = p;
  } while (false);
  unlock(asOwner);
  return result;
}

int MEM_poolDestroy(const char* name) {
  const int asOwner = lock();
  MemPool* p = findPool(name);
  int r = p ? destroyPool(p) : 0;
  unlock(asOwner);
  return r;
}

MemPool* MEM_poolFind(const char* name) {
  const int asOwner = lock();
  MemPool* p = findPool(name);
  unlock(asOwner);
  return p;
}

MemPool* MEM_poolOfAddress(const void* ptr) {
  const int asOwner = lock();
  MemPool* p = poolOfAddress(ptr);
  unlock(asOwner);
  return p;
}

int MEM_poolAddBlist(const char* poolName, MemSizeClass* table, int count) {
  const int asOwner = lock();
  MemPool* p = findPool(poolName);
  if (!p) {
    unlock(asOwner);
    DEBUG_ABORT("MEM_poolAddBlist: Can't find mem pool '%s'\n", poolName ? poolName : "");
  }
  if (isDetached(p)) {
    unlock(asOwner);
    return 0;
  }
  // The lists are made in the pool they serve and grow there.
  MemContext* ctx = MEM_getContext();
  MemPool* savedPool = ctx->pool;
  ctx->pool = p;
  int32_t savedGroup = beginNoGroup();
  p->classCount = 0;
  forgetClassBlocks(p);
  for (int i = 0; i < count; ++i) {
    MemSizeClass& row = table[i];
    // Elements are laid out at their size: a size that is not a multiple of
    // 8 is rounded up so that every element can hold native pointers.
    const uint32_t elemSize = (row.maxSize + 7u) & ~7u;
    row.list = BLOCKLIST_createNamed(nullptr, row.count, elemSize, 0, row.grow, 0, row.name);
    row.reserved[0] = row.reserved[1] = 0;
    if (row.list) indexClassBlock(p, &row);
  }
  endNoGroup(savedGroup);
  ctx->pool = savedPool;
  p->classes = table;
  p->classCount = count > 0 ? count : 0;
  tableClassSizes(p);
  unlock(asOwner);
  return 1;
}

void MEM_setHeaderListSize(uint32_t count, uint32_t grow) {
  g_mem.headerCount = count;
  g_mem.headerGrow = grow;
}

// ---------------------------------------------------------------------------
// Blocks.

void* MEM_allocMemory(uint32_t size, uint32_t flags, MemPool* pool, int32_t group) {
  if (!pool) return nullptr;
  const int asOwner = lock();
  void* user = allocMemory(size, flags, pool, group);
  unlock(asOwner);
  return user;
}

namespace {

// The common case of MEM_alloc, under the lock: a request without alignment
// that a class of the pool's size table serves from its first block. Null
// for anything else. Class lists keep separate in-use words.
inline void* takeQuick(const MemPool* pool, uint32_t size, uint32_t flags) {
  const MemSizeTable* t = pool ? pool->sizeTable : nullptr;
  if (!t || size > kSizeTableMax || (flags & MEM_ALIGN_MASK)) return nullptr;
  BLOCKLIST* list = t->listOf[size];
  if (!list || static_cast<uint32_t>(list->used) >= list->count) return nullptr;
  uint32_t* marks = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(list) + list->marksOffset);
  return blocklist_take(list, list->count, marks);
}

// Everything MEM_alloc's quick way leaves: allocates under the lock the
// caller holds, then leaves it.
__attribute__((noinline)) void* allocAndLeave(MemContext* ctx, uint32_t size, uint32_t flags, int asOwner) {
  MemPool* pool = ctx->pool;
  void* user = pool ? allocMemory(size, flags, pool, ctx->group) : nullptr;
  unlock(asOwner);
  return user;
}

// MEM_free of anything but an element of a mapped first block, under the
// lock the caller holds, which it then leaves.
__attribute__((noinline)) void freeAndLeave(void* ptr, int asOwner) {
  freeUnmapped(ptr);
  unlock(asOwner);
}

// MEM_free while a free watch is set.
__attribute__((noinline)) void freeWatched(MemFreeWatch watch, void* ptr) {
  if (uint32_t size = MEM_getSize(ptr)) watch(ptr, size);
  const int asOwner = lock();
  if (const ClassBlock* c = mappedBlockOf(ptr)) {
    putBackElement(c, ptr);
    unlock(asOwner);
    return;
  }
  freeAndLeave(ptr, asOwner);
}

}  // namespace

// The quick ways of MEM_alloc and MEM_free keep few values alive across
// calls and end in tail calls, so that the common case saves and restores
// hardly any registers.
void* MEM_alloc(uint32_t size, uint32_t flags) {
  MemContext* ctx = MEM_getContext();
  const int asOwner = lock();
  BLOCKLIST* list = nullptr;
  void* e = takeQuick(ctx->pool, size, flags);
  if (__builtin_expect(!e, 0)) return allocAndLeave(ctx, size, flags, asOwner);
  list = ctx->pool->sizeTable->listOf[size];
  const uint32_t elemSize = list->elemSize;
  unlock(asOwner);
  // The element is the caller's now: no lock is needed to prepare it.
  unpoison(e, elemSize);
  if (flags & MEM_ZERO_FILL) return std::memset(e, 0, elemSize);
  return e;
}

void* MEM_allocPool(uint32_t size, uint32_t flags, const char* poolName) {
  const int asOwner = lock();
  MemPool* p = findPool(poolName);
  void* user = p ? allocMemory(size, flags, p, MEM_getContext()->group) : nullptr;
  unlock(asOwner);
  return user;
}

void MEM_setFreeWatch(MemFreeWatch watch) { g_mem.freeWatch.store(watch, std::memory_order_release); }

void MEM_free(void* ptr) {
  if (!ptr) return;
  if (MemFreeWatch watch = g_mem.freeWatch.load(std::memory_order_acquire)) return freeWatched(watch, ptr);
  const int asOwner = lock();
  const ClassBlock* c = mappedBlockOf(ptr);
  if (__builtin_expect(!c, 0)) return freeAndLeave(ptr, asOwner);
  putBackElement(c, ptr);
  unlock(asOwner);
}

void* MEM_realloc(void* ptr, uint32_t size) {
  if (!ptr) return nullptr;
  const int asOwner = lock();
  void* result = nullptr;
  MemPool* p = poolOfAddress(ptr);
  if (MemSizeClass* row = classOf(p, ptr, indexedBlockOf(ptr))) {
    // An element moves to a block of the pool that holds it.
    if (p) result = allocMemory(size, 3, p, -1);
    if (result) {
      std::memcpy(result, ptr, row->maxSize < size ? row->maxSize : size);
      releaseElement(row, ptr);
    }
  } else if (p) {
    MemBlockHeader* h = headerOf(p, ptr);
    if (h && !isFree(p, h) && !(h->flags & MEM_BLOCK_HOLDS_POOL)) {
      if (size == h->requested) {
        result = ptr;
      } else {
        // The new block keeps the old one's flags and group.
        uint32_t old = h->requested;
        result = allocMemory(size, h->flags & kRequestFlags, p, groupIndex(h->group));
        if (result) {
          std::memcpy(result, ptr, old < size ? old : size);
          freeBlock(p, ptr, false);
        }
      }
    }
  }
  unlock(asOwner);
  return result;
}

uint32_t MEM_getSize(const void* ptr) {
  if (!ptr) return 0;
  const int asOwner = lock();
  uint32_t size = 0;
  MemPool* p = poolOfAddress(ptr);
  if (MemSizeClass* row = classOf(p, ptr, indexedBlockOf(ptr))) {
    size = row->maxSize;
  } else if (p) {
    MemBlockHeader* h = headerOf(p, ptr);
    if (h && !isFree(p, h)) size = h->requested;
  }
  unlock(asOwner);
  return size;
}

void MEM_protect(void* address, uint32_t length, int kind) {
  if (kind != 1 && kind != 2) return;
  uint32_t page = PF_pageSize();
  if (length < page) return;
  uint32_t pages = (length - page) / page;
  if (!pages) return;
  uintptr_t first = (reinterpret_cast<uintptr_t>(address) & ~uintptr_t(page - 1)) + page;
  if (kind == 1) {
    // Remember the block, so that freeing it makes its pages writable again.
    const int asOwner = lock();
    MemPool* p = poolOfAddress(address);
    if (p) {
      unsigned char* q = static_cast<unsigned char*>(address);
      for (MemBlockHeader* h = p->first; h; h = h->next) {
        if (q >= areaOf(p, h) && q < areaOf(p, h) + h->size) {
          if (!isFree(p, h)) h->flags |= MEM_BLOCK_PROTECTED;
          break;
        }
      }
    }
    unlock(asOwner);
  }
  PF_protectPages(reinterpret_cast<void*>(first), static_cast<size_t>(pages) * page, kind == 1);
}

void* MEM_allocPages(uint32_t size, uint32_t flags) {
  const uint32_t page = PF_pageSize();
  if (!size || size > UINT32_MAX - (page - 1)) return nullptr;
  // Alignment exponent n gives 2^(n+1) bytes.
  uint32_t n = 0;
  while ((2u << n) < page) ++n;
  if (n > MEM_ALIGN_MASK) return nullptr;
  const uint32_t whole = (size + page - 1) & ~(page - 1);
  return MEM_alloc(whole, (flags & ~MEM_ALIGN_MASK) | n);
}

int MEM_protectPages(void* block, int kind) {
  if (!block || (kind != 1 && kind != 2)) return 0;
  const uintptr_t page = PF_pageSize();
  if (reinterpret_cast<uintptr_t>(block) & (page - 1)) return 0;
  const int asOwner = lock();
  size_t bytes = 0;
  if (MemPool* p = poolOfAddress(block)) {
    MemBlockHeader* h = headerOf(p, block);
    if (h && !isFree(p, h)) {
      // Only the whole pages of the requested size: those are the block's own.
      bytes = h->requested & ~(page - 1);
      if (kind == 1)
        h->flags |= MEM_BLOCK_PROTECTED;
      else
        h->flags &= ~MEM_BLOCK_PROTECTED;
    }
  }
  unlock(asOwner);
  if (!bytes) return 0;
  PF_protectPages(block, bytes, kind == 1);
  return 1;
}

// ---------------------------------------------------------------------------
// Contexts.

void MEM_initContext(MemContext* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->pool = g_mem.root;
  ctx->group = -1;
}

MemContext* MEM_getContext() {
  // A registered thread has a context of its own; every other thread shares
  // the default context.
  MemContext* own = static_cast<MemContext*>(THREAD_getContext(0));
  return own ? own : &g_mem.defaultContext;
}

int MEM_pushPool(const char* name) {
  MemContext* ctx = MEM_getContext();
  if (ctx->poolDepth >= kStackDepth) return 0;
  ctx->poolStack[ctx->poolDepth++] = ctx->pool;
  const int asOwner = lock();
  MemPool* p = findPool(name);
  unlock(asOwner);
  // An unknown name keeps the previous pool current; the stack stays pushed
  // so that the caller's pop still balances.
  if (!p) return 0;
  ctx->pool = p;
  return 1;
}

int MEM_popPool() {
  MemContext* ctx = MEM_getContext();
  if (ctx->poolDepth <= 0) return 0;
  ctx->pool = ctx->poolStack[--ctx->poolDepth];
  return 1;
}

const char* MEM_getPoolName() {
  MemPool* p = MEM_getContext()->pool;
  return p ? p->name : nullptr;
}

// ---------------------------------------------------------------------------
// Groups.

int MEM_groupCreate(const char* name) {
  if (!name || !name[0]) return 0;
  const int asOwner = lock();
  int r = 0;
  if (findGroup(name) < 0) {
    for (int i = 0; i < kGroupCount; ++i) {
      if (!g_mem.groups[i][0]) {
        padName(name, g_mem.groups[i]);
        r = 1;
        break;
      }
    }
  }
  unlock(asOwner);
  return r;
}

int MEM_groupDestroy(const char* name) {
  const int asOwner = lock();
  int i = findGroup(name);
  if (i >= 0) {
    freeGroup(g_mem.groups[i]);
    std::memset(g_mem.groups[i], 0, sizeof(MemName));
    // A slot that is reused must not inherit the old group's place in a context.
    MemContext* ctx = &g_mem.defaultContext;
    if (ctx->group == i) ctx->group = -1;
    for (int k = 0; k < kStackDepth; ++k)
      if (ctx->groupStack[k] == i) ctx->groupStack[k] = -1;
  }
  unlock(asOwner);
  return i >= 0;
}

int MEM_groupFree(const char* name) {
  const int asOwner = lock();
  int i = findGroup(name);
  if (i >= 0) freeGroup(g_mem.groups[i]);
  unlock(asOwner);
  return i >= 0;
}

int MEM_pushGroup(const char* name) {
  MemContext* ctx = MEM_getContext();
  if (ctx->groupDepth >= kStackDepth) return 0;
  ctx->groupStack[ctx->groupDepth++] = ctx->group;
  ctx->group = -1;
  const int asOwner = lock();
  int i = findGroup(name);
  unlock(asOwner);
  if (i < 0) return 0;
  ctx->group = i;
  return 1;
}

int MEM_pushNoGroup() {
  MemContext* ctx = MEM_getContext();
  if (ctx->groupDepth >= kStackDepth) return 0;
  ctx->groupStack[ctx->groupDepth++] = ctx->group;
  ctx->group = -1;
  return 1;
}

int MEM_popGroup() {
  MemContext* ctx = MEM_getContext();
  if (ctx->groupDepth <= 0) return 0;
  ctx->group = ctx->groupStack[--ctx->groupDepth];
  return 1;
}

int MEM_setGroup(const char* name) {
  MemContext* ctx = MEM_getContext();
  if (!name) {
    ctx->group = -1;
    return 1;
  }
  const int asOwner = lock();
  int i = findGroup(name);
  unlock(asOwner);
  if (i < 0) return 0;
  ctx->group = i;
  return 1;
}

// ---------------------------------------------------------------------------
// Statistics.

int MEM_getPoolInfo(const char* name, MemPoolInfo* out) {
  const int asOwner = lock();
  MemPool* p = findPool(name);
  if (p) {
    out->size = p->size;
    out->freeBytes = p->freeBytes;
    out->usedRequested = p->usedRequested;
    out->usedBlocks = p->usedBlocks;
    out->lentRequested = p->lentRequested;
    out->lentBlocks = p->lentBlocks;
    out->usedCount = p->usedCount;
    out->freeCount = p->freeCount;
    out->peakRequested = p->peakRequested;
    out->peakBlocks = p->peakBlocks;
  }
  unlock(asOwner);
  return p ? 1 : 0;
}

void MEM_getTotals(MemTotals* out) {
  std::memset(out, 0, sizeof *out);
  const int asOwner = lock();
  for (MemPool* p = g_mem.pools; p; p = p->next) {
    // An inner pool's range is already counted as used in its parent: its
    // size comes off the used figures instead of adding to the total.
    if (p->flags & MEM_POOL_INNER) {
      out->usedRequested -= p->size;
      out->usedBlocks -= p->size;
    } else {
      out->size += p->size;
    }
    out->freeBytes += p->freeBytes;
    out->usedRequested += p->usedRequested;
    out->usedBlocks += p->usedBlocks;
    out->usedCount += p->usedCount;
    out->freeCount += p->freeCount;
    out->poolCount++;
  }
  out->groupCount = 1;
  for (int i = 0; i < kGroupCount; ++i)
    if (g_mem.groups[i][0]) out->groupCount++;
  unlock(asOwner);
}
