#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "shell/mem_fixture.h"
#include "shell/core/crit.h"

using memtest::MemFixture;
using memtest::poolInfo;

namespace {

using CritTest = MemFixture;

TEST_F(CritTest, SectionsAreReEntrantForTheirHolder) {
  CritSection* s = CRIT_create();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(0x80000000u, s->inUse & 0x80000000u);
  CRIT_enter(s);
  CRIT_enter(s);
  // Another thread cannot enter until both leaves.
  bool entered = false;
  std::thread other([&] {
    CRIT_enter(s);
    entered = true;
    CRIT_leave(s);
  });
  CRIT_leave(s);
  EXPECT_FALSE(entered);
  CRIT_leave(s);
  other.join();
  EXPECT_TRUE(entered);
  CRIT_destroy(s);
  EXPECT_EQ(0u, s->inUse);
}

TEST_F(CritTest, SectionsExcludeOtherThreads) {
  CritSection* s = CRIT_create();
  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      CRIT_enter(s);
      CRIT_enter(s);
      ++counter;
      CRIT_leave(s);
      CRIT_leave(s);
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(80000, counter);
  CRIT_destroy(s);
}

TEST_F(CritTest, WaitersSleepUntilTheHolderLeavesAndAllGetIn) {
  // The waiters stop spinning and sleep while the holder keeps the lock;
  // each leave wakes the next one.
  CritSection* s = CRIT_create();
  std::atomic<int> entered{0};
  CRIT_enter(s);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      CRIT_enter(s);
      entered++;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      CRIT_leave(s);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, entered.load());
  CRIT_leave(s);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(4, entered.load());
  // Free again, for this thread as for any other.
  CRIT_enter(s);
  CRIT_leave(s);
  CRIT_destroy(s);
}

TEST_F(CritTest, ThePoolGrowsPastItsStaticBlockIntoTheRootPool) {
  // 32 sections fit in the static block; the rest take an added block.
  const uint32_t used = poolInfo(nullptr).usedCount;
  std::vector<CritSection*> sections;
  for (int i = 0; i < 40; ++i) {
    CritSection* s = CRIT_create();
    ASSERT_NE(nullptr, s);
    sections.push_back(s);
  }
  EXPECT_EQ(used + 1, poolInfo(nullptr).usedCount);
  for (CritSection* s : sections) {
    CRIT_enter(s);
    CRIT_leave(s);
  }
  for (CritSection* s : sections) CRIT_destroy(s);
  EXPECT_EQ(used, poolInfo(nullptr).usedCount);
  CRIT_destroy(nullptr);
}

TEST(CritStartup, SectionsBeforeMemoryAndAfterShutdown) {
  CRIT_init();
  CritSection* s = CRIT_create();  // from the static block, no memory yet
  ASSERT_NE(nullptr, s);
  CRIT_enter(s);
  CRIT_leave(s);
  CRIT_shutdown();  // deletes what is still in the pool
  EXPECT_EQ(nullptr, CRIT_create());
  CRIT_destroy(s);  // after shut-down: nothing happens
}

}  // namespace
