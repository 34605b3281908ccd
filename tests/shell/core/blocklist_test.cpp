#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || EMBER_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "shell/mem_fixture.h"
#include "shell/core/blocklist.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

using memtest::MemFixture;
using memtest::poolInfo;

namespace {

struct Rec {
  uint32_t word;  // in-use mark and owner bits
  uint32_t value;
};

using BlocklistTest = MemFixture;

TEST_F(BlocklistTest, GrowsByAddedBlocksAndReleasesThem) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 4, sizeof(Rec), 0x80000000u, 2, BLOCKLIST_KEEP_FIRST);
  ASSERT_NE(nullptr, list);
  EXPECT_STREQ("BLOCKLIST_MEM", list->name);
  const uint32_t rootUsed = poolInfo(nullptr).usedCount;
  Rec* r[5];
  for (int i = 0; i < 4; ++i) r[i] = static_cast<Rec*>(BLOCKLIST_alloc(list));
  EXPECT_EQ(nullptr, list->next);
  r[4] = static_cast<Rec*>(BLOCKLIST_alloc(list));
  ASSERT_NE(nullptr, r[4]);
  ASSERT_NE(nullptr, list->next);  // the fifth takes an added block
  EXPECT_EQ(rootUsed + 1, poolInfo(nullptr).usedCount);
  BLOCKLIST* added = list->next;
  EXPECT_EQ(BLOCKLIST_F_ADDED | BLOCKLIST_F_ALLOCATED, added->flags & (BLOCKLIST_F_ADDED | BLOCKLIST_F_ALLOCATED));
  EXPECT_EQ(1, added->used);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(added) + added->elemOffset, reinterpret_cast<unsigned char*>(r[4]));

  BLOCKLIST_free(list, r[4]);
  EXPECT_EQ(nullptr, list->next);  // emptied: released
  EXPECT_EQ(rootUsed, poolInfo(nullptr).usedCount);
  for (int i = 0; i < 4; ++i) BLOCKLIST_free(list, r[i]);
  EXPECT_EQ(0, list->used);
  EXPECT_TRUE(BLOCKLIST_owns(list, r[0]));  // the first block stays
  BLOCKLIST_destroy(list);
  EXPECT_EQ(rootUsed - 1, poolInfo(nullptr).usedCount);
}

#if defined(__SANITIZE_ADDRESS__) || EMBER_ASAN
struct Wide {
  uint32_t word;
  uint32_t pad;
  uint64_t body[3];
};

TEST_F(BlocklistTest, PoisonedFreeElementsKeepOnlyTheirInUseWordReadable) {
  // In-element marks with an added block, and separate marks.
  for (uint32_t mask : {0x80000000u, 0u}) {
    SCOPED_TRACE(mask);
    BLOCKLIST* list = BLOCKLIST_create(nullptr, 1, sizeof(Wide), mask, 1, 0);
    ASSERT_NE(nullptr, list);
    BLOCKLIST_setPoisonFree(list, 1);
    auto* a = static_cast<Wide*>(BLOCKLIST_alloc(list));
    auto* b = static_cast<Wide*>(BLOCKLIST_alloc(list));  // in an added block
    ASSERT_TRUE(a && b);
    a->body[0] = 1;
    BLOCKLIST_free(list, a);
    EXPECT_TRUE(__asan_address_is_poisoned(&a->body[0]));
    EXPECT_EQ(mask != 0, !__asan_address_is_poisoned(&a->word));
    EXPECT_FALSE(__asan_address_is_poisoned(&b->body[0]));
    EXPECT_EQ(a, BLOCKLIST_alloc(list));  // taken again: readable
    EXPECT_FALSE(__asan_address_is_poisoned(&a->body[2]));
    BLOCKLIST_free(list, b);  // the emptied added block goes back whole
    BLOCKLIST_free(list, a);
    BLOCKLIST_setPoisonFree(list, 0);
    EXPECT_FALSE(__asan_address_is_poisoned(&a->body[0]));
    BLOCKLIST_setPoisonFree(list, 1);
    a = static_cast<Wide*>(BLOCKLIST_alloc(list));
    BLOCKLIST_free(list, a);
    BLOCKLIST_destroy(list);
  }
}
#endif

TEST_F(BlocklistTest, TheFirstBlockIsTheListAndIsNeverReleasedByFree) {
  // Without the keep-first flag an emptied first block would take the list
  // with it; it stays until the list is destroyed.
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 2, 8, 0, 2, 0);
  void* a = BLOCKLIST_alloc(list);
  BLOCKLIST_free(list, a);
  EXPECT_EQ(a, BLOCKLIST_alloc(list));
  BLOCKLIST_destroy(list);
}

TEST_F(BlocklistTest, NeverReleaseKeepsEmptiedBlocks) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 1, 16, 0, 1, BLOCKLIST_NEVER_RELEASE);
  void* a = BLOCKLIST_alloc(list);
  void* b = BLOCKLIST_alloc(list);
  ASSERT_NE(nullptr, list->next);
  BLOCKLIST_free(list, b);
  EXPECT_NE(nullptr, list->next);
  EXPECT_EQ(b, BLOCKLIST_alloc(list));
  BLOCKLIST_free(list, a);
  BLOCKLIST_destroy(list);
}

TEST_F(BlocklistTest, AListThatCannotGrowAnswersNullWhenFull) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 3, 8, 0, 0, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NE(nullptr, BLOCKLIST_alloc(list));
  EXPECT_EQ(nullptr, BLOCKLIST_alloc(list));
  BLOCKLIST_destroy(list);
}

TEST_F(BlocklistTest, TheSlotFreedLastIsTakenFirst) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 8, 12, 0, 0, 0);
  void* e[8];
  for (void*& p : e) p = BLOCKLIST_alloc(list);
  BLOCKLIST_free(list, e[2]);
  BLOCKLIST_free(list, e[6]);
  EXPECT_EQ(6, list->hint);
  EXPECT_EQ(e[6], BLOCKLIST_alloc(list));
  EXPECT_EQ(-1, list->hint);
  EXPECT_EQ(e[2], BLOCKLIST_alloc(list));  // then the first free slot
  BLOCKLIST_destroy(list);
}

TEST_F(BlocklistTest, SeparateMarksFollowTheHeader) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 5, 24, 0, 0, 0);
  EXPECT_EQ(BLOCKLIST_F_SEPARATE_MARKS, list->flags & BLOCKLIST_F_SEPARATE_MARKS);
  EXPECT_EQ(1u, list->mask);
  EXPECT_EQ(sizeof(BLOCKLIST), list->marksOffset);
  EXPECT_EQ((sizeof(BLOCKLIST) + 5 * 4 + 15) / 16 * 16, list->elemOffset);
  EXPECT_EQ(list->elemOffset + 5 * 24, list->bytes);
  unsigned char* e = static_cast<unsigned char*>(BLOCKLIST_alloc(list));
  EXPECT_EQ(reinterpret_cast<unsigned char*>(list) + list->elemOffset, e);
  // The element is the caller's from its first byte.
  std::memset(e, 0, 24);
  EXPECT_EQ(e, BLOCKLIST_getUsed(list, 0));
  BLOCKLIST_destroy(list);
}

TEST_F(BlocklistTest, InElementMarksUseTheMaskBits) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 4, sizeof(Rec), 0x80000000u, 0, 0);
  Rec* a = static_cast<Rec*>(BLOCKLIST_alloc(list));
  EXPECT_EQ(0x80000000u, a->word);
  a->word |= 0x1234;  // the owner's bits beside the mark
  a->value = 77;
  EXPECT_EQ(a, BLOCKLIST_getUsed(list, 0));
  // A word whose mask bit is clear counts as free, whatever else it holds.
  Rec* b = static_cast<Rec*>(BLOCKLIST_alloc(list));
  b->word = 0x7fffffff;
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(list, 1));
  EXPECT_EQ(b, BLOCKLIST_alloc(list));  // the first slot without the mask bit
  BLOCKLIST_free(list, a);
  EXPECT_EQ(0u, a->word);   // the whole word is cleared
  EXPECT_EQ(77u, a->value);  // the rest is kept
  BLOCKLIST_destroy(list);
}

int nth(BLOCKLIST*, void* elem, void* user) {
  auto* seen = static_cast<std::vector<void*>*>(user);
  seen->push_back(elem);
  return 0;
}

int valueIs(BLOCKLIST*, void* elem, void* user) {
  return static_cast<Rec*>(elem)->value == *static_cast<uint32_t*>(user);
}

TEST_F(BlocklistTest, GetUsedAndFindVisitTheSameElementsInOrder) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 3, sizeof(Rec), 0x80000000u, 2, 0);
  std::vector<Rec*> all;
  for (uint32_t i = 0; i < 9; ++i) {
    Rec* r = static_cast<Rec*>(BLOCKLIST_alloc(list));
    r->value = i;
    all.push_back(r);
  }
  // Holes in the first and in an added block.
  BLOCKLIST_free(list, all[1]);
  BLOCKLIST_free(list, all[5]);
  std::vector<void*> byIndex;
  for (int n = 0;; ++n) {
    void* e = BLOCKLIST_getUsed(list, n);
    if (!e) break;
    byIndex.push_back(e);
  }
  std::vector<void*> byFind;
  EXPECT_EQ(nullptr, BLOCKLIST_find(list, nth, &byFind));
  EXPECT_EQ(byIndex, byFind);
  EXPECT_EQ(7u, byIndex.size());
  EXPECT_EQ(all[0], byIndex[0]);
  EXPECT_EQ(all[2], byIndex[1]);
  EXPECT_EQ(all[8], byIndex[6]);
  EXPECT_EQ(nullptr, BLOCKLIST_getUsed(list, -1));
  uint32_t want = 6;
  EXPECT_EQ(all[6], BLOCKLIST_find(list, valueIs, &want));
  want = 5;
  EXPECT_EQ(nullptr, BLOCKLIST_find(list, valueIs, &want));
  EXPECT_EQ(nullptr, BLOCKLIST_find(list, nullptr, nullptr));
  BLOCKLIST_destroy(list);
}

TEST_F(BlocklistTest, OwnsCoversEveryBlockOfTheChain) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 1, 32, 0, 1, 0);
  unsigned char* a = static_cast<unsigned char*>(BLOCKLIST_alloc(list));
  unsigned char* b = static_cast<unsigned char*>(BLOCKLIST_alloc(list));
  int outside = 0;
  EXPECT_TRUE(BLOCKLIST_owns(list, a));
  EXPECT_TRUE(BLOCKLIST_owns(list, b + 31));
  EXPECT_TRUE(BLOCKLIST_owns(list, reinterpret_cast<unsigned char*>(list) + list->bytes));  // end included
  EXPECT_FALSE(BLOCKLIST_owns(list, &outside));
  BLOCKLIST_destroy(list);
}

// Thousands of added blocks: every element taken is distinct and owned,
// gives back once in any order, and the emptied blocks and the list's index
// of them go back to the pool.
TEST_F(BlocklistTest, ThousandsOfBlocksTakeGiveBackAndOwnEveryElement) {
  const uint32_t rootUsed = poolInfo(nullptr).usedCount;
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 2, 16, 0, 3, BLOCKLIST_KEEP_FIRST);
  ASSERT_NE(nullptr, list);
  const int n = 6002;  // 2 in the first block, 2000 full added blocks of 3
  std::vector<uint32_t*> elems;
  for (int i = 0; i < n; ++i) {
    auto* e = static_cast<uint32_t*>(BLOCKLIST_alloc(list));
    ASSERT_NE(nullptr, e);
    *e = static_cast<uint32_t>(i);
    elems.push_back(e);
  }
  EXPECT_EQ(2000u, list->blocks);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(static_cast<uint32_t>(i), *elems[i]);  // no element was handed out twice
    ASSERT_TRUE(BLOCKLIST_owns(list, elems[i]));
  }
  int outside = 0;
  EXPECT_FALSE(BLOCKLIST_owns(list, &outside));

  // Give back every other element (never a whole block) in a scattered
  // order and take as many again: the slots given back are the ones taken,
  // no block is added.
  uint32_t state = 12345;
  auto next = [&state](uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  std::vector<uint32_t*> given;
  for (int i = 1; i < n; i += 2) given.push_back(elems[i]);
  for (size_t i = given.size() - 1; i > 0; --i) std::swap(given[i], given[next(static_cast<uint32_t>(i + 1))]);
  const uint32_t blocks = list->blocks;
  for (uint32_t* e : given) ASSERT_EQ(1, blocklist_release(list, e));
  std::vector<uint32_t*> again;
  for (size_t i = 0; i < given.size(); ++i) again.push_back(static_cast<uint32_t*>(BLOCKLIST_alloc(list)));
  EXPECT_EQ(blocks, list->blocks);
  std::sort(given.begin(), given.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(given, again);

  for (int i = n - 1; i > 0; --i) std::swap(elems[i], elems[next(static_cast<uint32_t>(i + 1))]);
  for (uint32_t* e : elems) BLOCKLIST_free(list, e);
  EXPECT_EQ(0, list->used);
  EXPECT_EQ(nullptr, list->next);
  EXPECT_EQ(0u, list->blocks);
  EXPECT_EQ(rootUsed + 1, poolInfo(nullptr).usedCount);  // the first block alone
  BLOCKLIST_destroy(list);
  EXPECT_EQ(rootUsed, poolInfo(nullptr).usedCount);
}

// Taking, giving back and owning do not walk the chain of blocks: with the
// chain cut in its middle, as a walk would see it, the blocks past the cut
// still answer.
TEST_F(BlocklistTest, TheBlockOfAnElementIsFoundWithoutAWalkOfTheChain) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 1, 16, 0, 2, BLOCKLIST_KEEP_FIRST);
  std::vector<void*> elems;
  for (int i = 0; i < 201; ++i) elems.push_back(BLOCKLIST_alloc(list));  // 100 added blocks, all full
  BLOCKLIST* cut = list;
  for (int i = 0; i < 50; ++i) cut = cut->next;
  BLOCKLIST* rest = cut->next;
  cut->next = nullptr;

  void* late = elems[180];
  EXPECT_TRUE(BLOCKLIST_owns(list, late));
  BLOCKLIST* lateBlock = blocklist_blockOf(list, late);
  ASSERT_NE(nullptr, lateBlock);
  EXPECT_EQ(1, blocklist_release(list, late));
  EXPECT_FALSE(blocklist_slotInUse(lateBlock, blocklist_slotOf(lateBlock, late)));
  EXPECT_EQ(late, BLOCKLIST_alloc(list));  // the block with room, past the cut
  EXPECT_EQ(nullptr, cut->next);           // no block was added at the cut

  cut->next = rest;
  for (void* e : elems) BLOCKLIST_free(list, e);
  EXPECT_EQ(nullptr, list->next);
  BLOCKLIST_destroy(list);
}

TEST_F(BlocklistTest, CallerMemoryHoldsTheFirstBlock) {
  alignas(16) unsigned char memory[blocklist_bytesFor(4, sizeof(Rec))] = {};
  EXPECT_EQ(nullptr, BLOCKLIST_create(memory, 4, sizeof(Rec), 0, 0, 0));  // needs a mask
  BLOCKLIST* list = BLOCKLIST_createNamed(memory, 4, sizeof(Rec), 1, 2, 0, "MINE");
  ASSERT_EQ(static_cast<void*>(memory), list);
  EXPECT_STREQ("MINE", list->name);
  EXPECT_EQ(blocklist_bytesFor(4, sizeof(Rec)), list->bytes);
  std::vector<void*> e;
  for (int i = 0; i < 6; ++i) e.push_back(BLOCKLIST_alloc(list));
  EXPECT_NE(nullptr, list->next);
  for (void* p : e) BLOCKLIST_free(list, p);
  EXPECT_EQ(nullptr, list->next);
  EXPECT_NE(nullptr, BLOCKLIST_alloc(list));
  BLOCKLIST_alloc(list);
  BLOCKLIST_alloc(list);
  BLOCKLIST_alloc(list);
  BLOCKLIST_alloc(list);  // grows again
  const uint32_t rootUsed = poolInfo(nullptr).usedCount;
  BLOCKLIST_destroy(list);
  EXPECT_EQ(nullptr, list->next);  // cut off, the memory is the caller's
  EXPECT_EQ(rootUsed - 1, poolInfo(nullptr).usedCount);
}

TEST_F(BlocklistTest, AddedBlocksComeFromThePoolCurrentAtCreation) {
  ASSERT_NE(nullptr, memtest::makePool("HOME", 16384, 0));
  ASSERT_EQ(1, MEM_pushPool("HOME"));
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 1, 16, 0, 1, 0);
  ASSERT_EQ(1, MEM_popPool());
  EXPECT_STREQ("HOME", list->poolName);
  BLOCKLIST_alloc(list);
  BLOCKLIST_alloc(list);
  EXPECT_EQ(MEM_poolFind("HOME"), MEM_poolOfAddress(list->next));
  EXPECT_STREQ("", MEM_getPoolName());
  EXPECT_EQ(0, MEM_getContext()->poolDepth);
  BLOCKLIST_destroy(list);
}

TEST_F(BlocklistTest, OwnLockComesFromTheSectionPool) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 2, 8, 0, 2, BLOCKLIST_OWN_LOCK);
  ASSERT_NE(nullptr, list->lock);
  EXPECT_TRUE(list->flags & BLOCKLIST_F_LOCKED);
  void* a = BLOCKLIST_alloc(list);
  void* b = BLOCKLIST_alloc(list);
  void* c = BLOCKLIST_alloc(list);
  EXPECT_TRUE(BLOCKLIST_owns(list, c));
  BLOCKLIST_free(list, a);
  BLOCKLIST_free(list, b);
  BLOCKLIST_free(list, c);
  CritSection* lock = list->lock;
  BLOCKLIST_destroy(list);
  EXPECT_EQ(0u, lock->inUse);  // the lock went back to its pool
}

TEST_F(BlocklistTest, FreeingAForeignElementIsFatal) {
  BLOCKLIST* list = BLOCKLIST_create(nullptr, 2, 8, 0, 0, 0);
  int foreign = 0;
  EXPECT_EXIT(BLOCKLIST_free(list, &foreign), testing::ExitedWithCode(1),
              testing::MatchesRegex("\nABORT in file .*blocklist\\.cpp at line [0-9]+\n\n"
                                    "  BLOCKLIST_free: Could not find object in lists\n\n"));
  // The header is no element either.
  EXPECT_EXIT(BLOCKLIST_free(list, list), testing::ExitedWithCode(1),
              testing::HasSubstr("  BLOCKLIST_free: Could not find object in lists\n"));
  BLOCKLIST_destroy(list);
}

TEST_F(BlocklistTest, CreationRefusals) {
  EXPECT_EQ(nullptr, BLOCKLIST_create(nullptr, 4, 0, 0, 0, 0));
  EXPECT_EQ(nullptr, BLOCKLIST_create(nullptr, 4, 2, 1, 0, 0));  // no room for a mark word
  EXPECT_EQ(nullptr, BLOCKLIST_create(nullptr, 1u << 30, 64, 0, 0, 0));  // larger than any pool
  EXPECT_EQ(nullptr, BLOCKLIST_alloc(nullptr));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
