/*
 * Checks a pointer set through its public calls and through the pool's usage count. Most tests
 * flatten the set into a vector by walking its nodes, so one comparison covers membership, order
 * and duplicates together. Sets draw their nodes from one shared list, so the tests also follow
 * that list as it grows and as sets sharing it are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "shell/mem_fixture.h"
#include "shell/core/rand.h"
#include "shell/core/set.h"

namespace EMBER_TEST_FILE {

using memtest::MemFixture;
using memtest::poolInfo;

namespace {

std::vector<void*> contents(PointerSet* set) {
  std::vector<void*> out;
  for (SetNode* n = SET_next(set, nullptr); n; n = SET_next(set, n)) out.push_back(SET_nodeValue(n));
  return out;
}

class SetTest : public MemFixture {
 protected:
  void SetUp() override {
    MemFixture::SetUp();
    SET_init(&set_);
  }
  // Reverse order of SetUp: the set gives up its nodes before the base fixture is torn down.
  void TearDown() override {
    SET_destroy(&set_);
    MemFixture::TearDown();
  }
  PointerSet set_;
  int v_[8] = {};
};

TEST_F(SetTest, IteratesFromNewestToOldestWithoutDuplicates) {
  SET_add(&set_, &v_[1]);
  SET_add(&set_, &v_[2]);
  SET_add(&set_, &v_[3]);
  EXPECT_EQ((std::vector<void*>{&v_[3], &v_[2], &v_[1]}), contents(&set_));
  // Adding a present pointer changes neither the count nor its place; it does not move to the
  // front.
  SET_add(&set_, &v_[2]);
  EXPECT_EQ(3, SET_count(&set_));
  EXPECT_EQ((std::vector<void*>{&v_[3], &v_[2], &v_[1]}), contents(&set_));
  EXPECT_EQ(1, SET_contains(&set_, &v_[2]));
  EXPECT_EQ(0, SET_contains(&set_, &v_[4]));
}

TEST_F(SetTest, RemoveUnlinksFromAnyPosition) {
  for (int i = 0; i < 5; ++i) SET_add(&set_, &v_[i]);
  SET_remove(&set_, &v_[4]);  // first
  SET_remove(&set_, &v_[2]);  // middle
  SET_remove(&set_, &v_[0]);  // last
  SET_remove(&set_, &v_[7]);  // absent
  EXPECT_EQ((std::vector<void*>{&v_[3], &v_[1]}), contents(&set_));
  EXPECT_EQ(2, SET_count(&set_));
  SET_add(&set_, &v_[0]);
  EXPECT_EQ((std::vector<void*>{&v_[0], &v_[3], &v_[1]}), contents(&set_));
}

TEST_F(SetTest, ShuffleOfOneLeavesItAlone) {
  SET_add(&set_, &v_[5]);
  SET_shuffle(&set_);
  EXPECT_EQ((std::vector<void*>{&v_[5]}), contents(&set_));
  SET_remove(&set_, &v_[5]);
  SET_shuffle(&set_);  // empty
  EXPECT_EQ(0, SET_count(&set_));
}

TEST_F(SetTest, ShuffleSwapsEachPositionWithADrawnOne) {
  for (int i = 0; i < 4; ++i) SET_add(&set_, &v_[i]);  // order: 3 2 1 0
  RAND_seed(99);
  std::vector<uint32_t> draws;
  for (int i = 0; i < 4; ++i) draws.push_back(RAND_next() % 4);
  std::vector<void*> expected = contents(&set_);
  // Position i swaps with draws[i], in order and on the already changed list: from 3 2 1 0, a
  // first draw of 2 gives 1 2 3 0.
  for (int i = 0; i < 4; ++i) std::swap(expected[i], expected[draws[i]]);
  // Seeding again makes the shuffle consume the same four draws.
  RAND_seed(99);
  SET_shuffle(&set_);
  EXPECT_EQ(expected, contents(&set_));
}

TEST_F(SetTest, NodesComeFromOneSharedListThatGrows) {
  PointerSet other;
  SET_init(&other);
  std::vector<int> many(700);
  for (int& x : many) SET_add(&other, &x);  // more than the first 660 nodes
  SET_add(&set_, &v_[0]);
  EXPECT_EQ(700, SET_count(&other));
  // Index 680 is the 681st add, so its node lies past the first 660.
  EXPECT_EQ(1, SET_contains(&other, &many[680]));
  SET_destroy(&other);
  EXPECT_EQ(0, SET_count(&other));
  EXPECT_EQ(1, SET_contains(&set_, &v_[0]));
}

// Uses the plain fixture because the set in SetTest would already hold the list, hiding its
// creation and release from the count.
TEST_F(MemFixture, TheLastSetTakesTheNodeListWithIt) {
  const uint32_t used = poolInfo(nullptr).usedCount;
  PointerSet a, b;
  SET_init(&a);
  SET_init(&b);
  EXPECT_EQ(used + 1, poolInfo(nullptr).usedCount);
  SET_add(&a, &a);
  SET_destroy(&a);
  EXPECT_EQ(used + 1, poolInfo(nullptr).usedCount);
  SET_destroy(&b);
  EXPECT_EQ(used, poolInfo(nullptr).usedCount);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
