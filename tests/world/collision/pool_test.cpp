/*
 * Tests pools of equally sized elements and the linked lists built on them. A pool is a block of
 * at most 255 elements; when it is full another block is chained behind it, and a chained block
 * that becomes empty is released while the first one stays. Records and data normally come from
 * one named memory pool, whose count of used blocks shows what was taken and given back. The list
 * tests keep the list records in one element pool and the nodes in another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "shell/core/memory.h"
#include "world/collision/pool.h"
#include "world/collision_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using PoolTest = CollMemFixture;

// Divides the byte offset by the element size. It holds only for elements of the given block, not
// for those of blocks chained behind it.
int indexOf(ElemPool* block, void* element) {
  return static_cast<int>((static_cast<uint8_t*>(element) - block->data) / block->elemSize);
}

TEST_F(PoolTest, TheNamedPoolIsMadeOnFirstUse) {
  EXPECT_EQ(nullptr, MEM_poolFind(POOL_MEM_NAME));
  ElemPool* a = POOL_create(8, 10);
  ASSERT_NE(nullptr, a);
  // The name is written out here so that a change of POOL_MEM_NAME is noticed.
  MemPool* made = MEM_poolFind("MEMPOOL POOL");
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(1228800u, made->size);
  // Only the bits of the mask are compared; other flags may be set.
  EXPECT_EQ(0x80003u, made->flags & 0x80003u);
  EXPECT_EQ(made, MEM_poolOfAddress(a));
  EXPECT_EQ(made, MEM_poolOfAddress(a->data));
  ElemPool* b = POOL_create(4, 3);
  EXPECT_EQ(made, MEM_poolFind(POOL_MEM_NAME)) << "made once";
  EXPECT_EQ(8u, a->elemSize);
  EXPECT_EQ(10, a->capacity);
  EXPECT_EQ(10, a->freeCount);
  EXPECT_EQ(0, a->firstFree);
  POOL_destroy(a);
  POOL_destroy(b);
}

TEST_F(PoolTest, CreateRefusesCapacitiesAndSizesItCannotIndex) {
  EXPECT_EQ(nullptr, POOL_create(8, 0));
  // 255 is the largest capacity accepted, as the chaining test below uses it.
  EXPECT_EQ(nullptr, POOL_create(8, 256));
  EXPECT_EQ(nullptr, POOL_create(0, 10));
  EXPECT_EQ(nullptr, POOL_create(4u << 20, 2)) << "more than any pool holds";
}

TEST_F(PoolTest, ABlockTooBigForTheNamedPoolIsTakenFromTheRootPool) {
  // Two elements of the named pool's full size cannot fit in it, so the data goes elsewhere while
  // the small record stays.
  ElemPool* big = POOL_create(POOL_MEM_BYTES, 2);
  ASSERT_NE(nullptr, big);
  EXPECT_NE(MEM_poolFind(POOL_MEM_NAME), MEM_poolOfAddress(big->data));
  EXPECT_EQ(MEM_poolFind(POOL_MEM_NAME), MEM_poolOfAddress(big)) << "the record fits";
  POOL_destroy(big);
}

TEST_F(PoolTest, AFullBlockChainsAnotherAndAnEmptiedChainedBlockIsReleased) {
  ElemPool* pool = POOL_create(16, 255);
  ASSERT_NE(nullptr, pool);
  std::vector<void*> first;
  std::set<void*> distinct;
  for (int i = 0; i < 255; ++i) {
    void* e = POOL_alloc(pool);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(i, indexOf(pool, e)) << "in order from a fresh block";
    first.push_back(e);
    distinct.insert(e);
  }
  EXPECT_EQ(255u, distinct.size());
  EXPECT_EQ(nullptr, pool->next);
  EXPECT_EQ(0, pool->freeCount);
  // Taken while the first block is full, so that a later difference comes from chained blocks
  // alone.
  const uint32_t usedBefore = memtest::poolInfo(POOL_MEM_NAME).usedCount;

  void* extra[2] = {POOL_alloc(pool), POOL_alloc(pool)};
  ASSERT_NE(nullptr, pool->next) << "the 256th chains a block";
  ElemPool* second = pool->next;
  EXPECT_EQ(second->data, extra[0]);
  EXPECT_EQ(usedBefore + 2, memtest::poolInfo(POOL_MEM_NAME).usedCount) << "record and data";

  // A freed element of the first block is taken before the second block's.
  EXPECT_EQ(1, POOL_free(pool, first[7]));
  EXPECT_EQ(first[7], POOL_alloc(pool));

  // POOL_free answers 1 while the element's block still has others in use and 0 when the block has
  // just become empty. A refused pointer gives 0 too, so 0 alone does not tell the two apart.
  EXPECT_EQ(1, POOL_free(pool, extra[0]));
  EXPECT_EQ(0, POOL_free(pool, extra[1])) << "its block is completely free";
  EXPECT_EQ(nullptr, pool->next) << "and released";
  EXPECT_EQ(usedBefore, memtest::poolInfo(POOL_MEM_NAME).usedCount);

  // The first 254 frees leave something in use and answer 1; the last one answers 0, but the block
  // is kept because it is the pool itself.
  for (int i = 0; i < 254; ++i) EXPECT_EQ(1, POOL_free(pool, first[i]));
  EXPECT_EQ(0, POOL_free(pool, first[254]));
  EXPECT_EQ(255, pool->freeCount) << "the first block stays";
  EXPECT_NE(nullptr, POOL_alloc(pool));
  POOL_destroy(pool);
}

TEST_F(PoolTest, AFreedElementIsTheNextOneTaken) {
  ElemPool* pool = POOL_create(4, 5);
  void* e[5];
  for (void*& p : e) p = POOL_alloc(pool);
  // Each freed element goes to the front of the free list, so after 3 and then 1 the list reads 1,
  // 3.
  POOL_free(pool, e[3]);
  POOL_free(pool, e[1]);
  EXPECT_EQ(e[1], POOL_alloc(pool));
  EXPECT_EQ(e[3], POOL_alloc(pool));
  EXPECT_EQ(0, pool->freeCount);
  POOL_destroy(pool);
}

TEST_F(PoolTest, PointersThatAreNoElementStartChangeNothing) {
  ElemPool* pool = POOL_create(16, 4);
  void* a = POOL_alloc(pool);
  void* b = POOL_alloc(pool);
  ASSERT_NE(nullptr, b);
  uint8_t elsewhere[16];
  // A copy of the record, to compare the free list's head and count after each refused call.
  const ElemPool before = *pool;
  struct Case {
    const char* name;
    void* p;
  } cases[] = {
      {"inside an element", static_cast<uint8_t*>(a) + 4},
      {"inside the last element", pool->data + 3 * 16 + 15},
      {"before the block", pool->data - 16},
      {"another object", elsewhere},
  };
  // The elements start at offsets 0, 16, 32 and 48. Offset 4 and the block's last byte, 63, fail
  // as element starts; the pointer 16 bytes before the data is a whole element away, so only a
  // range check can catch it.
  for (const Case& c : cases) {
    EXPECT_EQ(0, POOL_free(pool, c.p)) << c.name;
    EXPECT_EQ(0, POOL_freeRun(pool, c.p, 2)) << c.name;
    EXPECT_EQ(before.firstFree, pool->firstFree) << c.name;
    EXPECT_EQ(before.freeCount, pool->freeCount) << c.name;
  }
  // Element 3 is a valid start, but a run of 2 would also need element 4, which a capacity of 4
  // does not have.
  EXPECT_EQ(0, POOL_freeRun(pool, pool->data + 3 * 16, 2)) << "a run past the block's end";
  EXPECT_EQ(before.freeCount, pool->freeCount);
  // The free list is intact: the two free elements come out, then a new block.
  EXPECT_EQ(pool->data + 2 * 16, POOL_alloc(pool));
  EXPECT_EQ(pool->data + 3 * 16, POOL_alloc(pool));
  EXPECT_EQ(nullptr, pool->next);
  POOL_destroy(pool);
}

TEST_F(PoolTest, RunsComeFromAscendingFreeElements) {
  ElemPool* pool = POOL_create(4, 8);
  void* run = POOL_allocRun(pool, 3);
  ASSERT_NE(nullptr, run);
  EXPECT_EQ(0, indexOf(pool, run)) << "elements 0, 1 and 2";
  EXPECT_EQ(5, pool->freeCount);
  // The free list is now 1, 3, 4, 5, 6, 7. Element 2 is still in use, so a run of 3 cannot begin
  // at 1 and is taken from 3.
  EXPECT_EQ(1, POOL_free(pool, pool->data + 4));  // element 1 alone
  void* next = POOL_allocRun(pool, 3);
  EXPECT_EQ(3, indexOf(pool, next)) << "elements 3 to 5";
  EXPECT_EQ(pool->data + 4, POOL_alloc(pool)) << "element 1 stayed first in the free list";
  // Elements 3 to 5 went to the run, so the list continues with 6.
  EXPECT_EQ(pool->data + 6 * 4, POOL_alloc(pool));
  POOL_destroy(pool);
}

TEST_F(PoolTest, RunSizesTakenAsAByteAndRunsThatDoNotFit) {
  ElemPool* pool = POOL_create(2, 6);
  EXPECT_EQ(nullptr, POOL_allocRun(pool, 0));
  EXPECT_EQ(nullptr, POOL_allocRun(pool, 256)) << "256 is 0 as a byte";
  EXPECT_EQ(nullptr, POOL_allocRun(pool, 7)) << "above the capacity";
  void* one = POOL_allocRun(pool, 257);  // 1 as a byte: a single element
  EXPECT_EQ(pool->data, one);
  EXPECT_EQ(5, pool->freeCount);
  // Element 0 is taken, so the run covers elements 1 to 4; at 2 bytes each it starts at offset 2.
  void* four = POOL_allocRun(pool, 4);
  EXPECT_EQ(pool->data + 2, four);
  // One element is left: a run of 2 takes the start of a chained block.
  void* chained = POOL_allocRun(pool, 2);
  ASSERT_NE(nullptr, pool->next);
  EXPECT_EQ(pool->next->data, chained);
  // The run took elements 0 and 1 of the new block, leaving 2 to 5 free.
  EXPECT_EQ(2, pool->next->firstFree);
  EXPECT_EQ(4, pool->next->freeCount);
  EXPECT_EQ(0, POOL_freeRun(pool, chained, 2)) << "its block is empty again";
  EXPECT_EQ(nullptr, pool->next);
  EXPECT_EQ(0, POOL_freeRun(pool, four, 0));
  EXPECT_EQ(0, POOL_freeRun(pool, four, 7)) << "above the capacity";
  EXPECT_EQ(1, pool->freeCount);
  // Element 0 is still in use, so the block is not empty and the answer is 1.
  EXPECT_EQ(1, POOL_freeRun(pool, four, 4));
  EXPECT_EQ(5, pool->freeCount);
  // Given back in ascending order, the run is found again in one piece.
  EXPECT_EQ(four, POOL_allocRun(pool, 4));
  POOL_destroy(pool);
}

TEST_F(PoolTest, DestroyGivesBackEveryBlock) {
  // Read before the first POOL_create, so that it does not yet include the memory of the named
  // pool.
  const uint32_t before = memtest::poolInfo(nullptr).usedCount;
  ElemPool* pool = POOL_create(8, 2);
  const uint32_t named = memtest::poolInfo(POOL_MEM_NAME).usedCount;
  for (int i = 0; i < 7; ++i) POOL_alloc(pool);  // four blocks
  // Seven elements at two per block need four blocks. The first was counted already; the other
  // three add a record and a data block each.
  EXPECT_EQ(named + 6, memtest::poolInfo(POOL_MEM_NAME).usedCount);
  POOL_destroy(pool);
  // Two below the earlier count, because the first block's record and data are gone as well.
  EXPECT_EQ(named - 2, memtest::poolInfo(POOL_MEM_NAME).usedCount);
  POOL_shutdown();
  EXPECT_EQ(nullptr, MEM_poolFind(POOL_MEM_NAME));
  EXPECT_EQ(before, memtest::poolInfo(nullptr).usedCount);
}

// Gives each test an empty list of 32-bit values. Both pools hold only 4 elements, so a fifth node
// already needs a chained block. The list is destroyed first, as its nodes and its record lie in
// the two pools.
class PoolListTest : public CollMemFixture {
 protected:
  void SetUp() override {
    CollMemFixture::SetUp();
    lists = POOL_create(sizeof(PoolList), 4);
    nodes = POOL_create(POOL_listNodeSize(sizeof(int32_t)), 4);
    list = POOL_listCreate(lists, nodes, sizeof(int32_t));
    ASSERT_NE(nullptr, list);
  }
  void TearDown() override {
    POOL_listDestroy(list);
    POOL_destroy(nodes);
    POOL_destroy(lists);
    CollMemFixture::TearDown();
  }
  // Reads the list through POOL_listGet, so comparing the result checks the lookup by index
  // together with the links.
  std::vector<int32_t> values() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < list->count; ++i) out.push_back(*static_cast<int32_t*>(POOL_listGet(list, i)));
    return out;
  }
  ElemPool* lists = nullptr;
  ElemPool* nodes = nullptr;
  PoolList* list = nullptr;
};

TEST_F(PoolListTest, AppendInsertGetAndRemoveByIndex) {
  for (int32_t v : {10, 20, 30, 40, 50}) ASSERT_NE(nullptr, POOL_listAppend(list, &v));
  EXPECT_EQ((std::vector<int32_t>{10, 20, 30, 40, 50}), values());
  int32_t v = 15;
  EXPECT_EQ(1, POOL_listInsertAt(list, &v, 1));
  v = 5;
  EXPECT_EQ(1, POOL_listInsertAt(list, &v, 0));
  v = 45;
  // The list is 5, 10, 15, 20, 30, 40, 50 at this point, and index 6 puts 45 before the 50.
  EXPECT_EQ(1, POOL_listInsertAt(list, &v, 6));  // from the far end
  EXPECT_EQ((std::vector<int32_t>{5, 10, 15, 20, 30, 40, 45, 50}), values());
  // Index 6 takes out 45 and index 0 takes out 5. Index 5 is then 50, the tail, so the last
  // pointer has to move back to 40.
  POOL_listRemoveAt(list, 6);
  POOL_listRemoveAt(list, 0);
  POOL_listRemoveAt(list, 5);
  EXPECT_EQ((std::vector<int32_t>{10, 15, 20, 30, 40}), values());
  EXPECT_EQ(*static_cast<int32_t*>(POOL_listGet(list, 4)), 40);
  EXPECT_EQ(list->last->data, POOL_listGet(list, 4));
  EXPECT_EQ(nullptr, list->last->next);
  EXPECT_EQ(nullptr, list->first->prev);
}

TEST_F(PoolListTest, IndicesOutsideTheListGiveNothing) {
  int32_t v = 1;
  POOL_listAppend(list, &v);
  POOL_listAppend(list, &v);
  EXPECT_EQ(nullptr, POOL_listGet(list, 2)) << "index = count";
  EXPECT_EQ(nullptr, POOL_listGet(list, -1));
  EXPECT_EQ(0, POOL_listInsertAt(list, &v, 2)) << "insert before the count is no append";
  POOL_listRemoveAt(list, 2);
  POOL_listRemoveAt(list, -1);
  EXPECT_EQ(2, list->count);
}

TEST_F(PoolListTest, ClearReturnsEveryNodeToItsPool) {
  for (int32_t v = 0; v < 6; ++v) POOL_listAppend(list, &v);  // the node pool chains a block
  ASSERT_NE(nullptr, nodes->next);
  POOL_listClear(list);
  EXPECT_EQ(0, list->count);
  EXPECT_EQ(nullptr, list->first);
  EXPECT_EQ(nullptr, list->last);
  // Six nodes filled one block and put two in a second; with all of them returned, the second
  // block is released.
  EXPECT_EQ(nullptr, nodes->next);
  EXPECT_EQ(4, nodes->freeCount);
}

TEST_F(PoolListTest, CreateRefusesMissingArgumentsAndNodesTooSmall) {
  ElemPool* small = POOL_create(sizeof(PoolListNode) + 2, 4);  // room, but not for 4 bytes
  ElemPool* odd = POOL_create(sizeof(PoolListNode) + 4, 4);    // unaligned nodes
  EXPECT_EQ(nullptr, POOL_listCreate(nullptr, nodes, 4));
  EXPECT_EQ(nullptr, POOL_listCreate(lists, nullptr, 4));
  EXPECT_EQ(nullptr, POOL_listCreate(lists, nodes, 0));
  EXPECT_EQ(nullptr, POOL_listCreate(lists, small, 4));
  EXPECT_EQ(nullptr, POOL_listCreate(lists, odd, 4));
  // The element size of the node pool is not that of a PoolList.
  EXPECT_EQ(nullptr, POOL_listCreate(nodes, nodes, 4)) << "list records need their own size";
  POOL_destroy(small);
  POOL_destroy(odd);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
