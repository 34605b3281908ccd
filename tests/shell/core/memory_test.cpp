#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>

#include "shell/mem_fixture.h"
#include "platform/system.h"
#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

using memtest::MemFixture;
using memtest::makePool;
using memtest::peek32;
using memtest::peekPtr;
using memtest::poolInfo;

namespace {

const uint32_t kHdr = sizeof(MemBlockHeader);

// Header fields are packed: read them by value, never bind a reference.
template <typename T>
T val(T v) {
  return v;
}
const uint32_t kOwner = sizeof(void*) + 4;

MemBlockHeader* headerOf(void* p) {
  return static_cast<MemBlockHeader*>(peekPtr(static_cast<unsigned char*>(p) - kOwner));
}

bool sameUse(const MemPoolInfo& a, const MemPoolInfo& b) {
  return a.size == b.size && a.freeBytes == b.freeBytes && a.usedRequested == b.usedRequested &&
         a.usedBlocks == b.usedBlocks && a.usedCount == b.usedCount && a.freeCount == b.freeCount &&
         a.lentRequested == b.lentRequested && a.lentBlocks == b.lentBlocks;
}

TEST(MemLayout, GuardWordsCloseTheHeader) {
  // The header's last two words are the owner word and "OWNR" of a block
  // whose data starts right behind it.
  EXPECT_EQ(offsetof(MemBlockHeader, ownerTag) + 4, sizeof(MemBlockHeader));
  EXPECT_EQ(offsetof(MemBlockHeader, owner) + sizeof(void*), offsetof(MemBlockHeader, ownerTag));
  EXPECT_EQ(0u, offsetof(MemBlockHeader, tag));
  EXPECT_EQ(0u, offsetof(MemPool, tag));
}

TEST_F(MemFixture, RootPoolStartsAsOneFreeBlock) {
  MemPool* root = MEM_poolFind(nullptr);
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(MEM_TAG_POOL, root->tag);
  EXPECT_EQ(MEM_TAG_PEND, root->endTag);
  EXPECT_STREQ("", MEM_getPoolName());
  MemPoolInfo info = poolInfo(nullptr);
  EXPECT_EQ(memtest::kRootBytes, info.size);
  EXPECT_EQ(1u, info.freeCount);
  EXPECT_EQ(0u, info.usedCount);
  EXPECT_EQ(root->first->size, info.freeBytes);
  // The first header ends on the pool's alignment (16 bytes).
  EXPECT_EQ(0u, (reinterpret_cast<uintptr_t>(root->first) + kHdr) % 16);
  // A second nameless pool is refused.
  void* block = MEM_alloc(4096, 0);
  EXPECT_EQ(nullptr, MEM_poolCreate(block, 4096, 0, nullptr));
}

TEST_F(MemFixture, FreesInEveryOrderMergeBackToOneFreeBlock) {
  ASSERT_NE(nullptr, makePool("MERGE", 16384, 0));
  const MemPoolInfo start = poolInfo("MERGE");
  std::vector<int> order = {0, 1, 2, 3};
  do {
    void* p[4];
    for (int i = 0; i < 4; ++i) {
      p[i] = MEM_allocPool(100 + 50 * i, 0, "MERGE");
      ASSERT_NE(nullptr, p[i]);
    }
    EXPECT_EQ(4u, poolInfo("MERGE").usedCount);
    for (int i : order) MEM_free(p[i]);
    EXPECT_TRUE(sameUse(start, poolInfo("MERGE")));
    EXPECT_EQ(1u, poolInfo("MERGE").freeCount);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(MemFixture, FreeingTheBlockBetweenTwoFreeBlocksLeavesOne) {
  ASSERT_NE(nullptr, makePool("MID", 16384, 0));
  void* a = MEM_allocPool(64, 0, "MID");
  void* b = MEM_allocPool(64, 0, "MID");
  void* c = MEM_allocPool(64, 0, "MID");
  void* d = MEM_allocPool(64, 0, "MID");
  MEM_free(a);
  MEM_free(c);
  EXPECT_EQ(3u, poolInfo("MID").freeCount);  // a, c and the rest above d
  MEM_free(b);
  EXPECT_EQ(2u, poolInfo("MID").freeCount);
  MEM_free(d);
  EXPECT_EQ(1u, poolInfo("MID").freeCount);
}

TEST_F(MemFixture, TopAndBottomPlacement) {
  MemPool* pool = makePool("PLACE", 16384, 0);
  ASSERT_NE(nullptr, pool);
  unsigned char* end = pool->start + pool->size;
  unsigned char* low = static_cast<unsigned char*>(MEM_allocPool(100, 0, "PLACE"));
  unsigned char* high = static_cast<unsigned char*>(MEM_allocPool(100, MEM_FROM_TOP, "PLACE"));
  unsigned char* next = static_cast<unsigned char*>(MEM_allocPool(100, 0, "PLACE"));
  ASSERT_TRUE(low && high && next);
  EXPECT_LT(low, next);
  EXPECT_LT(next, high);
  // The top block is the last bytes of the range.
  MemBlockHeader* h = headerOf(high);
  EXPECT_EQ(end, reinterpret_cast<unsigned char*>(h) + h->size);
  EXPECT_LT(end - high, 256);
  // The lowest block is the first block of the pool.
  EXPECT_EQ(pool->first, headerOf(low));
  // Once low and next merge, the lowest block serves the next request again.
  MEM_free(low);
  MEM_free(next);
  EXPECT_EQ(low, MEM_allocPool(100, 0, "PLACE"));
  EXPECT_EQ(2u, poolInfo("PLACE").usedCount);
}

TEST_F(MemFixture, AlignmentFromRequestOrPool) {
  ASSERT_NE(nullptr, makePool("ALIGN", 65536, 0));
  for (uint32_t n = 1; n <= 8; ++n) {
    for (uint32_t where : {0u, static_cast<uint32_t>(MEM_FROM_TOP)}) {
      void* p = MEM_allocPool(40 + n, n | where, "ALIGN");
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % (2u << n)) << "exponent " << n << " flags " << where;
      EXPECT_EQ(40 + n, MEM_getSize(p));
    }
  }
  // Exponent 0 takes the pool's alignment; a pool created with 0 gets 16 bytes.
  void* p = MEM_allocPool(3, 0, "ALIGN");
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
  ASSERT_NE(nullptr, makePool("ALIGN64", 8192, 5));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(MEM_allocPool(10, 0, "ALIGN64")) % 64);
}

TEST_F(MemFixture, GuardWordsOfUsedAndFreeBlocks) {
  ASSERT_NE(nullptr, makePool("GUARD", 16384, 0));
  unsigned char* p = static_cast<unsigned char*>(MEM_allocPool(24, 0, "GUARD"));
  unsigned char* q = static_cast<unsigned char*>(MEM_allocPool(24, 5, "GUARD"));
  ASSERT_TRUE(p && q);
  for (unsigned char* u : {p, q}) {
    MemBlockHeader* h = headerOf(u);
    EXPECT_EQ(MEM_TAG_OWNR, peek32(u - 4));
    EXPECT_EQ(MEM_TAG_HEAD, h->tag);
    EXPECT_EQ(MEM_TAG_TAIL, peek32(u + 24));
    EXPECT_EQ(24u, h->requested);
    EXPECT_EQ(static_cast<uintptr_t>(u - reinterpret_cast<unsigned char*>(h)), val(h->data));
    EXPECT_EQ(nullptr, val(h->prevFree));
    EXPECT_EQ(nullptr, val(h->nextFree));
  }
  // p's data starts right behind its header: the guard words are the header's
  // last two words.
  MemBlockHeader* hp = headerOf(p);
  EXPECT_EQ(kHdr, val(hp->data));
  EXPECT_EQ(static_cast<void*>(hp), val(hp->owner));
  EXPECT_EQ(MEM_TAG_OWNR, hp->ownerTag);
  EXPECT_EQ(5u, headerOf(q)->flags & MEM_ALIGN_MASK);

  // A free block: "TAIL" in its last bytes, owner and "OWNR" in its header.
  MEM_free(q);
  MemPool* pool = MEM_poolFind("GUARD");
  MemBlockHeader* f = pool->lastFree;
  unsigned char* fend = reinterpret_cast<unsigned char*>(f) + f->size;
  EXPECT_EQ(MEM_TAG_TAIL, peek32(fend - 4));
  EXPECT_EQ(static_cast<void*>(f), val(f->owner));
  EXPECT_EQ(MEM_TAG_OWNR, f->ownerTag);
  EXPECT_EQ(0u, f->requested);
  EXPECT_EQ(kHdr, val(f->data));
  EXPECT_EQ(nullptr, val(f->group));
}

TEST_F(MemFixture, FillPatternAndZeroFill) {
  ASSERT_NE(nullptr, makePool("FILL", 8192, MEM_POOL_FILL));
  unsigned char* p = static_cast<unsigned char*>(MEM_allocPool(40, 0, "FILL"));
  ASSERT_NE(nullptr, p);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(0x2a, p[i]);
  std::memset(p, 7, 40);
  MEM_free(p);
  unsigned char* z = static_cast<unsigned char*>(MEM_allocPool(40, MEM_ZERO_FILL, "FILL"));
  ASSERT_EQ(p, z);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(0, z[i]);
}

TEST_F(MemFixture, StatisticsFollowUseAndPeaks) {
  ASSERT_NE(nullptr, makePool("STATS", 16384, 0));
  const MemPoolInfo start = poolInfo("STATS");
  void* a = MEM_allocPool(100, 0, "STATS");
  void* b = MEM_allocPool(300, 0, "STATS");
  MemPoolInfo mid = poolInfo("STATS");
  EXPECT_EQ(2u, mid.usedCount);
  EXPECT_EQ(400u, mid.usedRequested);
  EXPECT_EQ(headerOf(a)->size + headerOf(b)->size, mid.usedBlocks);
  EXPECT_EQ(start.freeBytes - mid.usedBlocks, mid.freeBytes);
  MEM_free(a);
  MEM_free(b);
  MemPoolInfo end = poolInfo("STATS");
  EXPECT_TRUE(sameUse(start, end));
  EXPECT_EQ(400u, end.peakRequested);
  EXPECT_EQ(mid.usedBlocks, end.peakBlocks);
}

TEST_F(MemFixture, FreeIgnoresNullForeignAndFreedPointers) {
  ASSERT_NE(nullptr, makePool("IGN", 8192, 0));
  void* a = MEM_allocPool(64, 0, "IGN");
  void* b = MEM_allocPool(64, 0, "IGN");
  int outside = 0;
  MEM_free(nullptr);
  MEM_free(&outside);
  MEM_free(a);
  const MemPoolInfo once = poolInfo("IGN");
  MEM_free(a);
  EXPECT_TRUE(sameUse(once, poolInfo("IGN")));
  EXPECT_EQ(0u, MEM_getSize(a));
  EXPECT_EQ(64u, MEM_getSize(b));
  EXPECT_EQ(0u, MEM_getSize(&outside));
}

TEST_F(MemFixture, ReallocKeepsContentsAndFlags) {
  ASSERT_NE(nullptr, makePool("RE", 16384, 0));
  unsigned char* p = static_cast<unsigned char*>(MEM_allocPool(32, 6, "RE"));
  for (int i = 0; i < 32; ++i) p[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(p, MEM_realloc(p, 32));
  unsigned char* q = static_cast<unsigned char*>(MEM_realloc(p, 200));
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(q) % 128);
  EXPECT_EQ(200u, MEM_getSize(q));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(i, q[i]);
  unsigned char* r = static_cast<unsigned char*>(MEM_realloc(q, 8));
  ASSERT_NE(nullptr, r);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(i, r[i]);
  EXPECT_EQ(1u, poolInfo("RE").usedCount);
  EXPECT_EQ(nullptr, MEM_realloc(nullptr, 10));
  MEM_free(r);
  EXPECT_EQ(nullptr, MEM_realloc(r, 10));  // a free block
  // No room: null, the old block is kept.
  void* s = MEM_allocPool(100, 0, "RE");
  EXPECT_EQ(nullptr, MEM_realloc(s, 100000));
  EXPECT_EQ(100u, MEM_getSize(s));
}

// --- Size classes ------------------------------------------------------------

class MemClasses : public MemFixture {
 protected:
  void SetUp() override {
    MemFixture::SetUp();
    ASSERT_NE(nullptr, makePool("CLS", 65536, 0));
    ASSERT_EQ(1, MEM_poolAddBlist("CLS", rows_, 2));
  }
  MemSizeClass rows_[2] = {
      {"T 1-16", 1, 16, 8, 4, nullptr, {7, 7}},
      {"T 17-32", 17, 32, 8, 4, nullptr, {7, 7}},
  };
};

TEST_F(MemClasses, SmallRequestsComeFromTheirClass) {
  EXPECT_NE(nullptr, rows_[0].list);
  EXPECT_EQ(0u, rows_[1].reserved[0]);
  const MemPoolInfo before = poolInfo("CLS");
  void* p = MEM_allocPool(24, 0, "CLS");
  ASSERT_NE(nullptr, p);
  EXPECT_TRUE(BLOCKLIST_owns(rows_[1].list, p));
  EXPECT_EQ(32u, MEM_getSize(p));
  EXPECT_EQ(p, BLOCKLIST_getUsed(rows_[1].list, 0));
  EXPECT_TRUE(sameUse(before, poolInfo("CLS")));  // the pool's free list is not touched
  MEM_free(p);
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(rows_[1].list, 0));
  EXPECT_EQ(p, MEM_allocPool(20, 0, "CLS"));  // the slot freed last comes back
  // Larger requests go to the free list.
  void* big = MEM_allocPool(33, 0, "CLS");
  EXPECT_FALSE(BLOCKLIST_owns(rows_[1].list, big));
  EXPECT_EQ(33u, MEM_getSize(big));
}

TEST_F(MemFixture, ClassElementsOfAnOddSizeStayPointerAligned) {
  ASSERT_NE(nullptr, makePool("ODD", 65536, 0));
  MemSizeClass rows[1] = {{"T 97-180", 97, 180, 4, 4, nullptr, {0, 0}}};
  ASSERT_EQ(1, MEM_poolAddBlist("ODD", rows, 1));
  void* p[3];
  for (void*& q : p) {
    q = MEM_allocPool(100, 0, "ODD");
    ASSERT_NE(nullptr, q);
    EXPECT_TRUE(BLOCKLIST_owns(rows[0].list, q));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(q) % 8);
  }
  for (void* q : p) MEM_free(q);
}

TEST_F(MemClasses, ZeroFillClearsTheWholeElement) {
  unsigned char* p = static_cast<unsigned char*>(MEM_allocPool(5, 0, "CLS"));
  std::memset(p, 0xee, 16);
  MEM_free(p);
  unsigned char* q = static_cast<unsigned char*>(MEM_allocPool(5, MEM_ZERO_FILL, "CLS"));
  ASSERT_EQ(p, q);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0, q[i]);
}

TEST_F(MemClasses, AlignedRequestsSkipClassesThatCannotHonourThem) {
  // Elements of 32 bytes are 16-byte aligned; a request for 64 must not get one.
  struct Case {
    uint32_t flags;
    bool element;
  } cases[] = {{0, true}, {2, true}, {3, true}, {4, false}, {5, false}};
  for (const Case& c : cases) {
    void* p = MEM_allocPool(24, c.flags, "CLS");
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(c.element, BLOCKLIST_owns(rows_[1].list, p) != 0) << "flags " << c.flags;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % (c.flags ? 2u << c.flags : 16u)) << "flags " << c.flags;
  }
}

TEST_F(MemClasses, ClassListsGrowOutsideGroups) {
  ASSERT_EQ(1, MEM_groupCreate("G"));
  ASSERT_EQ(1, MEM_pushGroup("G"));
  std::vector<void*> elems;
  for (int i = 0; i < 12; ++i) elems.push_back(MEM_allocPool(30, 0, "CLS"));
  ASSERT_EQ(1, MEM_popGroup());
  EXPECT_NE(nullptr, rows_[1].list->next);  // grew
  EXPECT_EQ(1, MEM_groupFree("G"));
  for (void* e : elems) EXPECT_EQ(32u, MEM_getSize(e));
  for (void* e : elems) MEM_free(e);
  EXPECT_EQ(nullptr, rows_[1].list->next);  // the added block went back
}

TEST_F(MemClasses, ReallocOfAnElement) {
  unsigned char* p = static_cast<unsigned char*>(MEM_allocPool(20, 0, "CLS"));
  for (int i = 0; i < 32; ++i) p[i] = static_cast<unsigned char>(i + 1);
  unsigned char* q = static_cast<unsigned char*>(MEM_realloc(p, 100));
  ASSERT_NE(nullptr, q);
  EXPECT_EQ(100u, MEM_getSize(q));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(i + 1, q[i]);
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(rows_[1].list, 0));
}

TEST_F(MemClasses, GroupFreeSparesElementsAcrossPools) {
  ASSERT_NE(nullptr, makePool("OTHER", 16384, 0));
  ASSERT_EQ(1, MEM_groupCreate("LEVEL"));
  ASSERT_EQ(1, MEM_pushGroup("LEVEL"));
  void* inRoot = MEM_alloc(1000, 0);
  void* inOther = MEM_allocPool(500, 0, "OTHER");
  void* inCls = MEM_allocPool(700, 0, "CLS");
  void* element = MEM_allocPool(24, 0, "CLS");
  ASSERT_EQ(1, MEM_popGroup());
  void* kept = MEM_allocPool(500, 0, "OTHER");
  ASSERT_TRUE(inRoot && inOther && inCls && element && kept);
  EXPECT_EQ(1, MEM_groupFree("LEVEL"));
  EXPECT_EQ(0u, MEM_getSize(inRoot));
  EXPECT_EQ(0u, MEM_getSize(inOther));
  EXPECT_EQ(0u, MEM_getSize(inCls));
  EXPECT_EQ(32u, MEM_getSize(element));
  EXPECT_EQ(element, BLOCKLIST_getUsed(rows_[1].list, 0));
  EXPECT_EQ(500u, MEM_getSize(kept));
  EXPECT_EQ(1u, poolInfo("OTHER").usedCount);
  EXPECT_EQ(0, MEM_groupFree("NOPE"));
}

TEST_F(MemClasses, AddingClassesToAnUnknownPoolIsFatal) {
  EXPECT_EXIT(MEM_poolAddBlist("NOPE", rows_, 2), testing::ExitedWithCode(1),
              testing::MatchesRegex("\nABORT in file .*memory\\.cpp at line [0-9]+\n\n"
                                    "  MEM_poolAddBlist: Can't find mem pool 'NOPE'\n\n"));
}

TEST_F(MemFixture, RootClassesFromTheStartUpSettings) {
  static MemSizeClass rows[] = {{"R 1-64", 1, 64, 16, 8, nullptr, {0, 0}}};
  memtest::stopMemory();
  memtest::startMemory(0, rows, 1);
  void* p = MEM_alloc(10, 0);
  EXPECT_TRUE(BLOCKLIST_owns(rows[0].list, p));
  EXPECT_EQ(64u, MEM_getSize(p));
  MEM_free(p);
}

// --- Finding elements by address ---------------------------------------------
// MEM_free, MEM_getSize and MEM_realloc know an element by its address alone:
// elements of first blocks through the module's index of them, elements of
// added blocks through the chains.

int usedCount(BLOCKLIST* list) {
  int n = 0;
  while (BLOCKLIST_getUsed(list, n)) ++n;
  return n;
}

class MemClassLookup : public MemFixture {
 protected:
  void SetUp() override {
    MemFixture::SetUp();
    ASSERT_NE(nullptr, makePool("LOOK", 65536, 0));
    ASSERT_EQ(1, MEM_poolAddBlist("LOOK", rows_, 4));
  }
  // Small lists: several first blocks share a page, and two element sizes
  // are not powers of two.
  MemSizeClass rows_[4] = {
      {"L 1-8", 1, 8, 6, 2, nullptr, {0, 0}},
      {"L 9-24", 9, 24, 5, 3, nullptr, {0, 0}},
      {"L 25-64", 25, 64, 40, 4, nullptr, {0, 0}},
      {"L 65-200", 65, 200, 30, 2, nullptr, {0, 0}},
  };
};

TEST_F(MemClassLookup, EveryElementOfFirstAndAddedBlocksGoesBack) {
  const MemPoolInfo start = poolInfo("LOOK");
  for (MemSizeClass& row : rows_) {
    SCOPED_TRACE(row.name);
    BLOCKLIST* list = row.list;
    // The first block and two added blocks.
    const uint32_t n = row.count + 2 * row.grow;
    std::vector<void*> elems;
    for (uint32_t i = 0; i < n; ++i) {
      void* e = MEM_allocPool(row.maxSize, 0, "LOOK");
      ASSERT_TRUE(BLOCKLIST_owns(list, e));
      EXPECT_EQ(row.maxSize, MEM_getSize(e));
      elems.push_back(e);
    }
    ASSERT_NE(nullptr, list->next);
    ASSERT_NE(nullptr, list->next->next);
    // Freed in an order that alternates between the blocks. The first block
    // with room serves the next request, with the slot freed last there.
    uint32_t lastInFirst = 0;
    for (uint32_t i = 0; i < n; i += 2) {
      MEM_free(elems[i]);
      if (i < row.count) lastInFirst = i;
    }
    EXPECT_EQ(elems[lastInFirst], MEM_allocPool(row.minSize, 0, "LOOK"));
    MEM_free(elems[lastInFirst]);
    for (uint32_t i = 1; i < n; i += 2) MEM_free(elems[i]);
    EXPECT_EQ(0, usedCount(list));
    EXPECT_EQ(nullptr, list->next);  // the added blocks went back
  }
  EXPECT_TRUE(sameUse(start, poolInfo("LOOK")));
}

TEST_F(MemClassLookup, ReallocAndSizeOfAnElementOfAnAddedBlock) {
  MemSizeClass& row = rows_[1];
  std::vector<unsigned char*> elems;
  for (uint32_t i = 0; i <= row.count; ++i) elems.push_back(static_cast<unsigned char*>(MEM_allocPool(20, 0, "LOOK")));
  unsigned char* added = elems.back();
  ASSERT_EQ(reinterpret_cast<unsigned char*>(row.list->next) + row.list->next->elemOffset, added);
  EXPECT_EQ(24u, MEM_getSize(added));
  for (int i = 0; i < 24; ++i) added[i] = static_cast<unsigned char>(i + 1);
  unsigned char* moved = static_cast<unsigned char*>(MEM_realloc(added, 300));
  ASSERT_NE(nullptr, moved);
  EXPECT_EQ(300u, MEM_getSize(moved));
  for (int i = 0; i < 24; ++i) EXPECT_EQ(i + 1, moved[i]);
  EXPECT_EQ(nullptr, row.list->next);  // its only element left: the block went back
  EXPECT_EQ(static_cast<int>(row.count), usedCount(row.list));
}

TEST_F(MemClassLookup, PointersNextToClassBlocksAreNotElements) {
  // One element in use in the first block and one in an added block (of 360
  // bytes: larger than every class, so an ordinary block of the pool).
  MemSizeClass& row = rows_[2];
  std::vector<void*> elems;
  for (uint32_t i = 0; i <= row.count; ++i) elems.push_back(MEM_allocPool(64, 0, "LOOK"));
  for (uint32_t i = 1; i < row.count; ++i) MEM_free(elems[i]);
  const MemPoolInfo before = poolInfo("LOOK");
  for (BLOCKLIST* b : {row.list, row.list->next}) {
    unsigned char* at = reinterpret_cast<unsigned char*>(b);
    struct Case {
      const char* what;
      unsigned char* p;
    } cases[] = {
        {"inside the block's header", at + 8},
        {"the byte before element 0", at + b->elemOffset - 1},
        {"the byte past the last element", at + b->bytes},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(0u, MEM_getSize(c.p));
      MEM_free(c.p);
      EXPECT_EQ(2, usedCount(row.list));
      EXPECT_TRUE(sameUse(before, poolInfo("LOOK")));
    }
  }
  EXPECT_EQ(elems[0], BLOCKLIST_getUsed(row.list, 0));
  EXPECT_EQ(elems[row.count], BLOCKLIST_getUsed(row.list, 1));
}

TEST_F(MemClassLookup, AddedBlocksInsideElementsOfALargerClass) {
  // A block added to "L 1-8" has 120 bytes: it is an element of "L 65-200".
  BLOCKLIST* small = rows_[0].list;
  BLOCKLIST* large = rows_[3].list;
  std::vector<void*> elems;
  for (uint32_t i = 0; i <= rows_[0].count; ++i) elems.push_back(MEM_allocPool(8, 0, "LOOK"));
  BLOCKLIST* added = small->next;
  ASSERT_NE(nullptr, added);
  EXPECT_EQ(static_cast<void*>(added), BLOCKLIST_getUsed(large, 0));
  EXPECT_EQ(200u, MEM_getSize(added));
  void* inside = elems.back();
  EXPECT_EQ(8u, MEM_getSize(inside));
  // Its elements go back to the small class; the emptied block goes back to
  // the large one.
  void* second = MEM_allocPool(8, 0, "LOOK");
  ASSERT_TRUE(BLOCKLIST_owns(small, second) && second > static_cast<void*>(added));
  MEM_free(inside);
  EXPECT_EQ(added, small->next);
  EXPECT_EQ(static_cast<void*>(added), BLOCKLIST_getUsed(large, 0));
  MEM_free(second);
  EXPECT_EQ(nullptr, small->next);
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(large, 0));
  // The large class's elements are plain elements again.
  void* big = MEM_allocPool(150, 0, "LOOK");
  EXPECT_EQ(static_cast<void*>(added), big);
  MEM_free(big);
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(large, 0));
  for (uint32_t i = 0; i < rows_[0].count; ++i) MEM_free(elems[i]);
  EXPECT_EQ(0, usedCount(small));
}

TEST_F(MemClassLookup, AddingClassesAgainReplacesThem) {
  void* old = MEM_allocPool(20, 0, "LOOK");
  MemSizeClass other[1] = {{"M 1-32", 1, 32, 4, 0, nullptr, {0, 0}}};
  ASSERT_EQ(1, MEM_poolAddBlist("LOOK", other, 1));
  void* e = MEM_allocPool(20, 0, "LOOK");
  EXPECT_TRUE(BLOCKLIST_owns(other[0].list, e));
  EXPECT_EQ(32u, MEM_getSize(e));
  MEM_free(e);
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(other[0].list, 0));
  // The old lists are not the pool's any more.
  EXPECT_EQ(0u, MEM_getSize(old));
  MEM_free(old);
  EXPECT_EQ(old, BLOCKLIST_getUsed(rows_[1].list, 0));
  // Requests past every class go to the free list.
  EXPECT_EQ(100u, MEM_getSize(MEM_allocPool(100, 0, "LOOK")));
}

TEST_F(MemClassLookup, ThreadsShareThePoolAndItsClasses) {
  // The test thread, which started the module and takes its lock the cheap
  // way, works beside other threads, which take it the other way. Each
  // thread keeps a few elements and blocks of its own (of this pool, its
  // classes and the root pool's), filled with its own byte, and checks them
  // before it frees them.
  MemSizeClass rootRows[2] = {{"R 1-32", 1, 32, 16, 4, nullptr, {0, 0}}, {"R 33-96", 33, 96, 8, 4, nullptr, {0, 0}}};
  ASSERT_EQ(1, MEM_poolAddBlist(nullptr, rootRows, 2));
  const MemPoolInfo start = poolInfo("LOOK");
  const MemPoolInfo rootStart = poolInfo(nullptr);
  auto work = [](unsigned char mark, int rounds) {
    const uint32_t sizes[] = {5, 20, 60, 150, 300};
    unsigned char* held[8] = {};
    uint32_t heldSize[8] = {};
    for (int i = 0; i < rounds; ++i) {
      const int k = i % 8;
      if (held[k]) {
        for (uint32_t b = 0; b < heldSize[k]; ++b) ASSERT_EQ(mark, held[k][b]);
        MEM_free(held[k]);
      }
      heldSize[k] = sizes[(i * 7 + mark) % 5];
      held[k] = static_cast<unsigned char*>(k == 3 ? MEM_alloc(heldSize[k], MEM_ZERO_FILL)
                                                   : MEM_allocPool(heldSize[k], 0, "LOOK"));
      ASSERT_NE(nullptr, held[k]);
      if (k == 3) {
        for (uint32_t b = 0; b < heldSize[k]; ++b) {
          ASSERT_EQ(0, held[k][b]);
        }
      }
      std::memset(held[k], mark, heldSize[k]);
    }
    for (unsigned char* p : held) MEM_free(p);
  };
  const int guestCounts[] = {1, 3};
  for (int guests : guestCounts) {
    SCOPED_TRACE(guests);
    std::vector<std::thread> threads;
    for (int g = 1; g <= guests; ++g) threads.emplace_back(work, static_cast<unsigned char>(g), 3000);
    work(0x55, 30000);
    for (std::thread& t : threads) t.join();
    for (MemSizeClass& row : rows_) EXPECT_EQ(0, usedCount(row.list)) << row.name;
    for (MemSizeClass& row : rootRows) EXPECT_EQ(0, usedCount(row.list)) << row.name;
    EXPECT_TRUE(sameUse(start, poolInfo("LOOK")));
    EXPECT_TRUE(sameUse(rootStart, poolInfo(nullptr)));
  }
}

TEST_F(MemFixture, ManyPoolsWithClasses) {
  // More pools with classes, and more first blocks, than the module keeps
  // quick tables for: the rest are found by walking.
  constexpr int kPools = 12;
  std::vector<std::vector<MemSizeClass>> tables(kPools);
  std::vector<std::string> names;
  for (int i = 0; i < kPools; ++i) names.push_back("MANY " + std::to_string(i));
  for (int i = 0; i < kPools; ++i) {
    for (uint32_t k = 0; k < 7; ++k) tables[i].push_back({"C", k * 8 + 1, k * 8 + 8, 3, 2, nullptr, {0, 0}});
    ASSERT_NE(nullptr, makePool(names[i].c_str(), 8192, 0));
    ASSERT_EQ(1, MEM_poolAddBlist(names[i].c_str(), tables[i].data(), 7));
  }
  for (int i = 0; i < kPools; ++i) {
    const MemPoolInfo start = poolInfo(names[i].c_str());
    for (MemSizeClass& row : tables[i]) {
      std::vector<void*> elems;
      for (uint32_t n = 0; n < row.count + row.grow; ++n) {
        void* e = MEM_allocPool(row.maxSize, 0, names[i].c_str());
        ASSERT_TRUE(BLOCKLIST_owns(row.list, e)) << names[i] << " " << row.maxSize;
        EXPECT_EQ(row.maxSize, MEM_getSize(e));
        elems.push_back(e);
      }
      for (void* e : elems) MEM_free(e);
      EXPECT_EQ(0, usedCount(row.list)) << names[i] << " " << row.maxSize;
    }
    EXPECT_TRUE(sameUse(start, poolInfo(names[i].c_str()))) << names[i];
  }
}

TEST_F(MemFixture, PoolsInsidePoolsKeepTheirOwnClasses) {
  static MemSizeClass rootRows[] = {{"R 1-32", 1, 32, 8, 4, nullptr, {0, 0}}};
  memtest::stopMemory();
  memtest::startMemory(0, rootRows, 1);
  MemSizeClass innerRows[1] = {{"I 1-32", 1, 32, 8, 4, nullptr, {0, 0}}};
  void* block = MEM_alloc(8192, 0);
  void* fence = MEM_alloc(100, 0);  // keeps the block's space from merging
  ASSERT_NE(nullptr, MEM_poolCreate(block, 8192, 0, "INNER"));
  ASSERT_EQ(1, MEM_poolAddBlist("INNER", innerRows, 1));

  void* outer = MEM_alloc(20, 0);
  void* inner = MEM_allocPool(20, 0, "INNER");
  EXPECT_TRUE(BLOCKLIST_owns(rootRows[0].list, outer));
  EXPECT_TRUE(BLOCKLIST_owns(innerRows[0].list, inner));
  MEM_free(inner);
  EXPECT_EQ(outer, BLOCKLIST_getUsed(rootRows[0].list, 0));
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(innerRows[0].list, 0));
  inner = MEM_allocPool(20, 0, "INNER");
  MEM_free(outer);
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(rootRows[0].list, 0));
  EXPECT_EQ(inner, BLOCKLIST_getUsed(innerRows[0].list, 0));

  // Once the pool is gone its space is an ordinary block again: an address
  // where an element was is nothing but a place inside that block.
  ASSERT_EQ(1, MEM_poolDestroy("INNER"));
  MEM_free(block);
  void* again = MEM_alloc(8000, 0);  // a hole must exceed the request by a header
  ASSERT_EQ(block, again);
  const MemPoolInfo used = poolInfo(nullptr);
  EXPECT_EQ(0u, MEM_getSize(inner));
  MEM_free(inner);
  EXPECT_TRUE(sameUse(used, poolInfo(nullptr)));
  EXPECT_EQ(8000u, MEM_getSize(again));
  MEM_free(again);
  MEM_free(fence);
  EXPECT_EQ(used.usedCount - 2, poolInfo(nullptr).usedCount);
}

// --- Pools inside pools ------------------------------------------------------

TEST_F(MemFixture, InnerPoolsBorrowFromTheirParent) {
  const MemPoolInfo rootBefore = poolInfo(nullptr);
  void* block = MEM_alloc(8192, 0);
  MemPool* pool = MEM_poolCreate(block, 8192, 0, "INNER");
  ASSERT_NE(nullptr, pool);
  EXPECT_TRUE(pool->flags & MEM_POOL_INNER);
  EXPECT_EQ(3u, pool->flags & MEM_ALIGN_MASK);
  EXPECT_TRUE(headerOf(block)->flags & MEM_BLOCK_HOLDS_POOL);
  MemPoolInfo root = poolInfo(nullptr);
  EXPECT_EQ(8192u, root.lentRequested);
  EXPECT_EQ(headerOf(block)->size, root.lentBlocks);
  EXPECT_EQ(pool, MEM_poolOfAddress(MEM_allocPool(10, 0, "INNER")));
  EXPECT_EQ(MEM_poolFind(nullptr), MEM_poolOfAddress(MEM_alloc(10, 0)));

  // A block that holds a live pool is not freed by address.
  MEM_free(block);
  EXPECT_EQ(pool, MEM_poolFind("INNER"));

  MemTotals totals;
  MEM_getTotals(&totals);
  EXPECT_EQ(memtest::kRootBytes, totals.size);
  EXPECT_EQ(2u, totals.poolCount);
  EXPECT_EQ(1u, totals.groupCount);

  EXPECT_EQ(1, MEM_poolDestroy("INNER"));
  EXPECT_EQ(nullptr, MEM_poolFind("INNER"));
  EXPECT_EQ(0u, poolInfo(nullptr).lentRequested);
  EXPECT_EQ(0, MEM_poolDestroy("INNER"));
  MEM_free(block);
  // The small root block is still out.
  EXPECT_EQ(rootBefore.usedCount + 1, poolInfo(nullptr).usedCount);
}

TEST_F(MemFixture, PoolCreationRefusals) {
  unsigned char* block = static_cast<unsigned char*>(MEM_alloc(4096, 0));
  ASSERT_NE(nullptr, MEM_poolCreate(block, 4096, 0, "TWICE"));
  void* other = MEM_alloc(4096, 0);
  EXPECT_EQ(nullptr, MEM_poolCreate(other, 4096, 0, "TWICE"));     // existing name
  EXPECT_EQ(nullptr, MEM_poolCreate(other, 8192, 0, "BIGGER"));    // larger than its block
  unsigned char* mid = static_cast<unsigned char*>(MEM_alloc(4096, 0));
  EXPECT_EQ(nullptr, MEM_poolCreate(mid + 64, 1024, 0, "MIDDLE"));  // not a block's start
  EXPECT_EQ(nullptr, MEM_poolCreate(block, 4096, 0, "AGAIN"));     // already holds a pool
  EXPECT_EQ(0, MEM_poolDestroy(nullptr));                          // the root pool stays
}

TEST_F(MemFixture, DestroyingAPoolDestroysThePoolsInsideIt) {
  ASSERT_NE(nullptr, makePool("OUTER", 32768, 0));
  ASSERT_EQ(1, MEM_pushPool("OUTER"));
  ASSERT_NE(nullptr, makePool("NESTED", 4096, 0));
  ASSERT_EQ(1, MEM_popPool());
  EXPECT_EQ(1, MEM_poolDestroy("OUTER"));
  EXPECT_EQ(nullptr, MEM_poolFind("NESTED"));
  EXPECT_EQ(nullptr, MEM_poolFind("OUTER"));
}

TEST_F(MemFixture, RootRetryWhenThePoolIsFull) {
  ASSERT_NE(nullptr, makePool("RETRY", 4096, MEM_POOL_ROOT_RETRY));
  ASSERT_NE(nullptr, makePool("NORETRY", 4096, 0));
  void* p = MEM_allocPool(6000, 0, "RETRY");
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(MEM_poolFind(nullptr), MEM_poolOfAddress(p));
  EXPECT_EQ(nullptr, MEM_allocPool(6000, 0, "NORETRY"));
  EXPECT_EQ(nullptr, MEM_allocPool(10, 0, "NO SUCH POOL"));
}

// --- Detached headers --------------------------------------------------------

TEST_F(MemFixture, DetachedHeadersWithGuardWords) {
  MEM_setHeaderListSize(4, 2);
  MemPool* pool = makePool("DET", 8192, MEM_POOL_DETACHED);
  ASSERT_NE(nullptr, pool);
  ASSERT_NE(nullptr, pool->descriptors);
  EXPECT_STREQ("Mem Pool Stripped Headers", pool->descriptors->name);
  EXPECT_FALSE(MEM_poolOfAddress(pool) == pool);  // the record lives elsewhere
  const MemPoolInfo start = poolInfo("DET");
  EXPECT_EQ(8192u, start.freeBytes);

  std::vector<unsigned char*> blocks;
  for (int i = 0; i < 6; ++i) {
    unsigned char* p = static_cast<unsigned char*>(MEM_allocPool(40, i % 2 ? static_cast<uint32_t>(MEM_FROM_TOP) : 0u, "DET"));
    ASSERT_NE(nullptr, p);
    MemBlockHeader* d = headerOf(p);
    EXPECT_TRUE(BLOCKLIST_owns(pool->descriptors, d));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p), val(d->data));
    EXPECT_EQ(MEM_TAG_HEAD, peek32(d->owner));
    EXPECT_EQ(MEM_TAG_OWNR, peek32(p - 4));
    EXPECT_EQ(MEM_TAG_TAIL, peek32(p + 40));
    EXPECT_TRUE(d->flags & MEM_BLOCK_DETACHED);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    blocks.push_back(p);
  }
  EXPECT_EQ(40u, MEM_getSize(blocks[3]));
  std::swap(blocks[1], blocks[4]);
  for (unsigned char* p : blocks) MEM_free(p);
  EXPECT_TRUE(sameUse(start, poolInfo("DET")));
  EXPECT_NE(nullptr, BLOCKLIST_getUsed(pool->descriptors, 0));  // one descriptor left
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(pool->descriptors, 1));
  MemSizeClass row = {"X", 1, 8, 4, 4, nullptr, {0, 0}};
  EXPECT_EQ(0, MEM_poolAddBlist("DET", &row, 1));
  EXPECT_EQ(1, MEM_poolDestroy("DET"));
}

TEST_F(MemFixture, DetachedHeadersWithoutGuardWords) {
  ASSERT_NE(nullptr, makePool("BARE", 4096, MEM_POOL_DETACHED | MEM_POOL_NO_GUARDS | 1));
  unsigned char* a = static_cast<unsigned char*>(MEM_allocPool(100, 0, "BARE"));
  unsigned char* b = static_cast<unsigned char*>(MEM_allocPool(100, 0, "BARE"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a + 104, b);  // no guard words, 4-byte alignment: blocks touch
  EXPECT_EQ(100u, MEM_getSize(b));
  MEM_free(a);
  MEM_free(b);
  EXPECT_EQ(1u, poolInfo("BARE").freeCount);
  EXPECT_EQ(4096u, poolInfo("BARE").freeBytes);
}

// --- Contexts and groups -----------------------------------------------------

TEST_F(MemFixture, PoolStackIsEightDeep) {
  ASSERT_NE(nullptr, makePool("P", 4096, 0));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(1, MEM_pushPool("P")) << i;
  MemContext* ctx = MEM_getContext();
  EXPECT_EQ(8, ctx->poolDepth);
  EXPECT_EQ(0, MEM_pushPool(nullptr));  // the ninth changes nothing
  EXPECT_EQ(8, ctx->poolDepth);
  EXPECT_STREQ("P", MEM_getPoolName());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(1, MEM_popPool());
  EXPECT_EQ(0, MEM_popPool());
  EXPECT_STREQ("", MEM_getPoolName());
}

TEST_F(MemFixture, PushingAnUnknownPoolKeepsTheCurrentOne) {
  ASSERT_NE(nullptr, makePool("CURRENT", 4096, 0));
  ASSERT_NE(nullptr, makePool("NEWEST", 4096, 0));
  ASSERT_EQ(1, MEM_pushPool("CURRENT"));
  EXPECT_EQ(0, MEM_pushPool("MISSING"));
  EXPECT_STREQ("CURRENT", MEM_getPoolName());
  EXPECT_EQ(2, MEM_getContext()->poolDepth);  // the caller's pop still balances
  EXPECT_EQ(1, MEM_popPool());
  EXPECT_STREQ("CURRENT", MEM_getPoolName());
  EXPECT_EQ(1, MEM_popPool());
  EXPECT_STREQ("", MEM_getPoolName());
}

TEST_F(MemFixture, ClearDefaultPoolReturnsToTheBasePool) {
  ASSERT_NE(nullptr, makePool("A", 4096, 0));
  ASSERT_NE(nullptr, makePool("B", 4096, 0));
  void* keep = MEM_allocPool(100, 0, "A");
  ASSERT_EQ(1, MEM_pushPool("A"));
  ASSERT_EQ(1, MEM_pushPool("B"));
  MEM_clearDefaultPool(1);
  EXPECT_STREQ("", MEM_getPoolName());
  EXPECT_EQ(0, MEM_getContext()->poolDepth);
  EXPECT_EQ(100u, MEM_getSize(keep));  // nothing is freed
}

TEST_F(MemFixture, DestroyedPoolsLeaveTheContext) {
  ASSERT_NE(nullptr, makePool("GONE", 4096, 0));
  ASSERT_EQ(1, MEM_pushPool("GONE"));
  ASSERT_EQ(1, MEM_poolDestroy("GONE"));
  EXPECT_STREQ("", MEM_getPoolName());
  EXPECT_NE(nullptr, MEM_alloc(10, 0));
  EXPECT_EQ(1, MEM_popPool());
}

TEST_F(MemFixture, GroupTableAndStack) {
  EXPECT_EQ(0, MEM_groupCreate(""));
  EXPECT_EQ(0, MEM_groupCreate(nullptr));
  char name[8];
  for (int i = 0; i < 32; ++i) {
    std::snprintf(name, sizeof name, "G%d", i);
    EXPECT_EQ(1, MEM_groupCreate(name));
  }
  EXPECT_EQ(0, MEM_groupCreate("ONE MORE"));
  EXPECT_EQ(0, MEM_groupCreate("G3"));
  MemTotals totals;
  MEM_getTotals(&totals);
  EXPECT_EQ(33u, totals.groupCount);

  MemContext* ctx = MEM_getContext();
  EXPECT_EQ(1, MEM_setGroup("G5"));
  EXPECT_EQ(5, ctx->group);
  EXPECT_EQ(0, MEM_pushGroup("MISSING"));  // pushed with no group current
  EXPECT_EQ(-1, ctx->group);
  EXPECT_EQ(1, MEM_popGroup());
  EXPECT_EQ(5, ctx->group);
  EXPECT_EQ(1, MEM_pushNoGroup());
  EXPECT_EQ(-1, ctx->group);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(1, MEM_pushGroup("G1"));
  EXPECT_EQ(0, MEM_pushGroup("G2"));
  EXPECT_EQ(0, MEM_pushNoGroup());
  EXPECT_EQ(1, ctx->group);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(1, MEM_popGroup());
  EXPECT_EQ(0, MEM_popGroup());
  EXPECT_EQ(5, ctx->group);
  EXPECT_EQ(0, MEM_setGroup("MISSING"));
  EXPECT_EQ(1, MEM_setGroup(nullptr));
  EXPECT_EQ(-1, ctx->group);
}

TEST_F(MemFixture, BlocksCarryTheirGroupUntilItIsDestroyed) {
  ASSERT_EQ(1, MEM_groupCreate("TAGGED"));
  ASSERT_EQ(1, MEM_setGroup("TAGGED"));
  void* p = MEM_alloc(100, 0);
  EXPECT_STREQ("TAGGED", headerOf(p)->group);
  EXPECT_EQ(1, MEM_groupDestroy("TAGGED"));
  EXPECT_EQ(0u, MEM_getSize(p));
  EXPECT_EQ(-1, MEM_getContext()->group);
  EXPECT_EQ(0, MEM_groupDestroy("TAGGED"));
  EXPECT_EQ(nullptr, val(headerOf(MEM_alloc(100, 0))->group));
}

TEST_F(MemFixture, NamesAreCutAtThirtyTwoCharacters) {
  const char* longName = "0123456789abcdef0123456789ABCDEF-and-more";
  ASSERT_NE(nullptr, makePool(longName, 4096, 0));
  EXPECT_NE(nullptr, MEM_poolFind("0123456789abcdef0123456789ABCDEF"));
  EXPECT_EQ(nullptr, MEM_poolFind("0123456789abcdef0123456789ABCDE"));
  ASSERT_EQ(1, MEM_pushPool(longName));
  EXPECT_STREQ("0123456789abcdef0123456789ABCDEF", MEM_getPoolName());
  MEM_popPool();
}

// --- Page protection ---------------------------------------------------------

TEST_F(MemFixture, ProtectedBlocksAreWritableAgainWhenReused) {
  const uint32_t page = PF_pageSize();
  const uint32_t size = 6 * page;
  unsigned char* p = static_cast<unsigned char*>(MEM_alloc(size, 0));
  ASSERT_NE(nullptr, p);
  std::memset(p, 1, size);
  MEM_protect(p, size, 1);
  EXPECT_EQ(1, p[2 * page]);  // readable
  MEM_free(p);
  unsigned char* q = static_cast<unsigned char*>(MEM_alloc(size, 0));
  ASSERT_EQ(p, q);
  std::memset(q, 2, size);  // would fault on a page left read-only
  EXPECT_EQ(2, q[3 * page]);
  MEM_protect(q, size, 1);
  MEM_protect(q, size, 2);
  std::memset(q, 3, size);
  MEM_free(q);
}

TEST_F(MemFixture, ProtectingReadOnlyStopsWrites) {
  const uint32_t page = PF_pageSize();
  unsigned char* p = static_cast<unsigned char*>(MEM_alloc(4 * page, 0));
  MEM_protect(p, 4 * page, 1);
  EXPECT_DEATH(p[2 * page] = 5, "");
  MEM_free(p);
}

TEST_F(MemFixture, PageBlocksAreProtectedWhole) {
  const uint32_t page = PF_pageSize();
  unsigned char* before = static_cast<unsigned char*>(MEM_alloc(64, 0));
  unsigned char* p = static_cast<unsigned char*>(MEM_allocPages(page + 1, 0));
  unsigned char* after = static_cast<unsigned char*>(MEM_alloc(64, 0));
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % page);
  EXPECT_EQ(2 * page, MEM_getSize(p));  // whole pages
  EXPECT_EQ(0, MEM_protectPages(p, 3));
  EXPECT_EQ(1, MEM_protectPages(p, 1));
  EXPECT_EQ(0, p[0]);
  // Every page of the block, the first and the last, refuses writes; the
  // neighbours do not.
  EXPECT_DEATH(p[0] = 1, "");
  EXPECT_DEATH(p[2 * page - 1] = 1, "");
  std::memset(before, 1, 64);
  std::memset(after, 1, 64);
  EXPECT_EQ(1, MEM_protectPages(p, 2));
  p[0] = 1;
  EXPECT_EQ(1, MEM_protectPages(p, 1));
  MEM_free(p);  // made writable before its space is reused
  unsigned char* q = static_cast<unsigned char*>(MEM_allocPages(2 * page, 0));
  ASSERT_EQ(p, q);
  std::memset(q, 2, 2 * page);
  MEM_free(q);
  // A block that does not start on a page is left alone.
  unsigned char* odd = static_cast<unsigned char*>(MEM_alloc(3 * page, 0));
  if (reinterpret_cast<uintptr_t>(odd) % page) {
    EXPECT_EQ(0, MEM_protectPages(odd, 1));
  }
  std::memset(odd, 3, 3 * page);
  MEM_free(odd);
  MEM_free(before);
  MEM_free(after);
}

// --- AddressSanitizer --------------------------------------------------------

TEST_F(MemFixture, OverrunIntoTheNextBlockIsCaught) {
  if (!MEMTEST_ASAN) GTEST_SKIP() << "needs AddressSanitizer";
  ASSERT_NE(nullptr, makePool("ASAN", 8192, 0));
  volatile unsigned char* a = static_cast<unsigned char*>(MEM_allocPool(24, 0, "ASAN"));
  void* b = MEM_allocPool(24, 0, "ASAN");
  ASSERT_NE(nullptr, b);
  a[23] = 1;  // inside
  EXPECT_DEATH(a[24] = 1, "use-after-poison");
  MEM_free(const_cast<unsigned char*>(a));
  EXPECT_DEATH(a[0] = 1, "use-after-poison");
  // Pool free space is poisoned as well.
  EXPECT_DEATH(a[1000] = 1, "use-after-poison");
}

// Every byte of a free block's data is poisoned (with attached headers only
// the header stays readable), whichever neighbours a free
// merges with: the freed block alone, with the free block below, above, or
// both, in pools with attached and with detached headers.
TEST_F(MemFixture, FreeSpaceStaysPoisonedWhateverAFreeMergesWith) {
  if (!MEMTEST_ASAN) GTEST_SKIP() << "needs AddressSanitizer";
#if MEMTEST_ASAN
  struct Case {
    const char* name;
    uint32_t flags;
  };
  for (const Case& c : {Case{"POISON", 0u}, Case{"POISOND", static_cast<uint32_t>(MEM_POOL_DETACHED)}}) {
    SCOPED_TRACE(c.name);
    MemPool* pool = makePool(c.name, 8192, c.flags);
    ASSERT_NE(nullptr, pool);
    const bool detached = (c.flags & MEM_POOL_DETACHED) != 0;
    auto checkFreeSpace = [&] {
      for (MemBlockHeader* h = pool->first; h; h = h->next) {
        if (!h->prevFree && !h->nextFree && pool->firstFree != h) continue;
        unsigned char* area = detached ? static_cast<unsigned char*>(h->owner) : reinterpret_cast<unsigned char*>(h);
        unsigned char* data = detached ? area : area + kHdr;
        // The sanitizer poisons by 8-byte granules: the last bytes of a
        // block that share a granule with the readable start of the next
        // block cannot be poisoned.
        unsigned char* end = area + val(h->size);
        end -= reinterpret_cast<uintptr_t>(end) % 8;
        for (unsigned char* q = data; q < end; ++q)
          ASSERT_TRUE(__asan_address_is_poisoned(q)) << "byte " << (q - area) << " of a free block of " << val(h->size);
      }
    };
    std::vector<int> order = {0, 1, 2, 3, 4};
    do {
      unsigned char* p[5];
      for (int i = 0; i < 5; ++i) {
        p[i] = static_cast<unsigned char*>(MEM_allocPool(60 + 28 * i, 0, c.name));
        ASSERT_NE(nullptr, p[i]);
        std::memset(p[i], 0x5a, 60 + 28 * i);
      }
      for (int i : order) {
        MEM_free(p[i]);
        checkFreeSpace();
        if (HasFatalFailure()) return;
      }
      EXPECT_EQ(1u, poolInfo(c.name).freeCount);
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(1, MEM_poolDestroy(c.name));
  }
#endif
}

// --- Start-up ----------------------------------------------------------------

void* noRoot(size_t) { return nullptr; }

TEST(MemStartup, NoRootMemoryHaltsSilently) {
  EXPECT_EXIT(
      {
        sys_clearSettings();
        mem_clear();
        CRIT_init();
        MEM_setAllocator(noRoot);
        MEM_init();
      },
      testing::ExitedWithCode(1), testing::Eq(""));
  EXPECT_EXIT(
      {
        sys_clearSettings();
        mem_clear();
        CRIT_init();
        MEM_init();
      },
      testing::ExitedWithCode(1), testing::Eq(""));
}

TEST(MemStartup, RootFlagsAreNormalised) {
  memtest::startMemory(MEM_POOL_DETACHED | 1 | 0x10400000);
  MemPool* root = MEM_poolFind(nullptr);
  EXPECT_EQ(3u, root->flags & MEM_ALIGN_MASK);
  EXPECT_FALSE(root->flags & MEM_POOL_DETACHED);
  EXPECT_EQ(0x10400000u, root->flags & 0x10400000u);
  memtest::stopMemory();
}

// A root block fresh from the system, handed over as zero-filled: the pool
// writes its record, the first header and the closing guard word, and
// leaves every other page alone until it is used.
class MemZeroedRoot : public ::testing::Test {
 protected:
  static constexpr uint32_t kBytes = 4u << 20;
  void SetUp() override {
    block_ = PF_allocRoot(kBytes);
    ASSERT_NE(nullptr, block_);
    sys_clearSettings();
    mem_clear();
    MEM_setZeroedAllocator([](size_t) { return block_; });
    SYS_setMemoryConfig(0, kBytes, 0);
    CRIT_init();
    MEM_init();
  }
  void TearDown() override {
    memtest::stopMemory();
    munmap(block_, kBytes);
  }
  // Pages of [p, p + n) that the process has touched.
  static size_t touchedPages(const void* p, size_t n) {
    const uintptr_t page = PF_pageSize();
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(p) + n + page - 1) & ~(page - 1);
    std::vector<unsigned char> in((last - first) / page);
    if (mincore(reinterpret_cast<void*>(first), last - first, in.data()) != 0) return ~size_t{0};
    return static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
  }
  static bool allZero(const void* p, size_t n) {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    return std::all_of(c, c + n, [](unsigned char b) { return b == 0; });
  }
  static void* block_;
};
void* MemZeroedRoot::block_ = nullptr;

TEST_F(MemZeroedRoot, StartingTouchesOnlyTheFirstAndLastPage) {
  EXPECT_EQ(2u, touchedPages(block_, kBytes));
  const MemPoolInfo info = poolInfo(nullptr);
  EXPECT_EQ(1u, info.freeCount);
  // Clearing memory that is zero already is what is left out; the pool's
  // own words are all there.
  MemPool* root = MEM_poolFind(nullptr);
  EXPECT_EQ(MEM_TAG_POOL, root->tag);
  EXPECT_EQ(MEM_TAG_PEND, root->endTag);
  EXPECT_FALSE(root->flags & MEM_POOL_ZEROED);
  EXPECT_EQ(MEM_TAG_TAIL, peek32(static_cast<unsigned char*>(block_) + kBytes - 4));
}

TEST_F(MemZeroedRoot, ZeroFillOfUntouchedPagesLeavesThemUntouched) {
  // Only the pages of the header and of the guard word after the data are
  // written, whatever the request's placement.
  const uint32_t kSize = 1u << 20;
  const uint32_t placements[] = {0, MEM_FROM_TOP};
  for (uint32_t where : placements) {
    SCOPED_TRACE(where);
    const size_t before = touchedPages(block_, kBytes);
    unsigned char* p = static_cast<unsigned char*>(MEM_alloc(kSize, where | MEM_ZERO_FILL));
    ASSERT_NE(nullptr, p);
    EXPECT_LE(touchedPages(block_, kBytes), before + 2);
    EXPECT_TRUE(allZero(p, kSize));
  }
}

TEST_F(MemZeroedRoot, ZeroFillClearsWhatWasUsedBefore) {
  // A freed block that was written merges back into the untouched space; a
  // zero-fill request that covers both reads zero throughout, and so does a
  // plain request from untouched space, as from a pool that was cleared.
  struct Case {
    const char* name;
    uint32_t where;
  };
  const Case cases[] = {{"from the bottom", 0}, {"from the top", MEM_FROM_TOP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* used = MEM_alloc(10000, c.where);
    std::memset(used, 0xee, 10000);
    MEM_free(used);
    unsigned char* p = static_cast<unsigned char*>(MEM_alloc(100000, c.where | MEM_ZERO_FILL));
    ASSERT_NE(nullptr, p);
    EXPECT_TRUE(allZero(p, 100000));
    std::memset(p, 0xdd, 100000);
    unsigned char* plain = static_cast<unsigned char*>(MEM_alloc(50000, c.where));
    EXPECT_TRUE(allZero(plain, 50000));
    MEM_free(p);
    MEM_free(plain);
    // Everything written lies below (or above) a last block taken over it.
    unsigned char* again = static_cast<unsigned char*>(MEM_alloc(200000, c.where | MEM_ZERO_FILL));
    EXPECT_TRUE(allZero(again, 200000));
    MEM_free(again);
  }
  EXPECT_EQ(1u, poolInfo(nullptr).freeCount);
}

TEST_F(MemZeroedRoot, InnerPoolsAreClearedUnlessTheirRangeIsZero) {
  // A block that was written and given back, then taken again for a pool:
  // made without the flag, the pool clears it; a zero-filled block from
  // untouched space, made into a pool with the flag, stays untouched.
  const uint32_t kSize = 256u << 10;
  void* dirty = MEM_alloc(kSize, 0);
  std::memset(dirty, 0xcc, kSize);
  MEM_free(dirty);
  void* block = MEM_alloc(kSize, 0);
  ASSERT_EQ(dirty, block);
  ASSERT_NE(nullptr, MEM_poolCreate(block, kSize, 0, "CLEARED"));
  unsigned char* p = static_cast<unsigned char*>(MEM_allocPool(kSize / 2, 0, "CLEARED"));
  EXPECT_TRUE(allZero(p, kSize / 2));

  void* fresh = MEM_alloc(kSize, MEM_ZERO_FILL);
  const size_t before = touchedPages(block_, kBytes);
  MemPool* pool = MEM_poolCreate(fresh, kSize, MEM_POOL_ZEROED, "FRESH");
  ASSERT_NE(nullptr, pool);
  EXPECT_FALSE(pool->flags & MEM_POOL_ZEROED);
  EXPECT_LE(touchedPages(block_, kBytes), before + 2);
  unsigned char* q = static_cast<unsigned char*>(MEM_allocPool(kSize / 2, MEM_ZERO_FILL, "FRESH"));
  EXPECT_LE(touchedPages(block_, kBytes), before + 3);
  EXPECT_TRUE(allZero(q, kSize / 2));
  EXPECT_EQ(1, MEM_poolDestroy("FRESH"));
  EXPECT_EQ(1, MEM_poolDestroy("CLEARED"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
