#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "shell/mem_fixture.h"
#include "platform/thread.h"
#include "shell/core/crit.h"

namespace EMBER_TEST_FILE {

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

// The lock that favours its owner: the test thread makes itself the owner;
// other threads are guests.
class CritOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override { CRIT_ownerLockInit(&lock_); }
  CritOwnerLock lock_;
};

TEST_F(CritOwnerTest, TheThreadThatInitialisesItOwnsIt) {
  // A system without the process-wide barrier has no owner; every thread
  // then takes the guests' lock, which the tests below exercise as well.
  if (!PF_processBarrierInit()) GTEST_SKIP() << "no process-wide barrier here";
  EXPECT_EQ(crit_threadNumber(), lock_.owner.load());
  EXPECT_EQ(CRIT_AS_OWNER, CRIT_ownerEnter(&lock_));
  EXPECT_EQ(CRIT_AS_OWNER_AGAIN, CRIT_ownerEnter(&lock_));
  EXPECT_EQ(1u, lock_.ownerIn.load());
  EXPECT_EQ(0u, lock_.guests.state.load());  // the owner's way takes no lock word
  CRIT_ownerLeave(&lock_, CRIT_AS_OWNER_AGAIN);
  EXPECT_EQ(1u, lock_.ownerIn.load());
  CRIT_ownerLeave(&lock_, CRIT_AS_OWNER);
  EXPECT_EQ(0u, lock_.ownerIn.load());
  std::thread([&] {
    EXPECT_EQ(CRIT_AS_GUEST, CRIT_ownerEnter(&lock_));
    EXPECT_EQ(CRIT_AS_GUEST, CRIT_ownerEnter(&lock_));
    CRIT_ownerLeave(&lock_, CRIT_AS_GUEST);
    EXPECT_EQ(1u, lock_.guestIn.load());
    CRIT_ownerLeave(&lock_, CRIT_AS_GUEST);
    EXPECT_EQ(0u, lock_.guestIn.load());
  }).join();
}

TEST_F(CritOwnerTest, EachSideWaitsForTheOthersLastLeave) {
  struct Case {
    const char* name;
    bool ownerHolds;  // else a guest holds it and the owner waits
  };
  const Case cases[] = {{"guest waits for the owner", true}, {"owner waits for a guest", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> step{0};
    std::atomic<bool> waiterIn{false};
    auto holdTwice = [&] {
      const int outer = CRIT_ownerEnter(&lock_);
      const int inner = CRIT_ownerEnter(&lock_);
      step = 1;
      // Long enough for the waiter to give up spinning and sleep.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      CRIT_ownerLeave(&lock_, inner);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_FALSE(waiterIn.load());
      CRIT_ownerLeave(&lock_, outer);
    };
    auto waitThenEnter = [&] {
      while (step.load() == 0) std::this_thread::yield();
      const int outer = CRIT_ownerEnter(&lock_);
      const int inner = CRIT_ownerEnter(&lock_);  // re-entrant on the waiting side too
      waiterIn = true;
      CRIT_ownerLeave(&lock_, inner);
      CRIT_ownerLeave(&lock_, outer);
    };
    std::thread guest(c.ownerHolds ? std::function<void()>(waitThenEnter) : std::function<void()>(holdTwice));
    if (c.ownerHolds)
      holdTwice();
    else
      waitThenEnter();
    guest.join();
    EXPECT_TRUE(waiterIn.load());
    // Both sides are out: the owner gets in at once, and so does a guest.
    CRIT_ownerLeave(&lock_, CRIT_ownerEnter(&lock_));
    std::thread([&] { CRIT_ownerLeave(&lock_, CRIT_ownerEnter(&lock_)); }).join();
    EXPECT_EQ(0u, lock_.ownerIn.load());
    EXPECT_EQ(0u, lock_.guestIn.load());
  }
}

TEST_F(CritOwnerTest, OwnerAndGuestsExcludeEachOther) {
  // A plain counter and a pair of words that must always agree: any two
  // threads inside at once would lose updates or see them torn.
  long counter = 0;
  long twin[2] = {0, 0};
  std::atomic<bool> torn{false};
  auto work = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      const int outer = CRIT_ownerEnter(&lock_);
      const int inner = i % 8 == 0 ? CRIT_ownerEnter(&lock_) : -1;
      if (twin[0] != twin[1]) torn = true;
      ++twin[0];
      ++counter;
      ++twin[1];
      if (inner >= 0) CRIT_ownerLeave(&lock_, inner);
      CRIT_ownerLeave(&lock_, outer);
    }
  };
  // Guests pay a process-wide barrier per enter: fewer rounds for them.
  std::vector<std::thread> guests;
  for (int i = 0; i < 2; ++i) guests.emplace_back(work, 3000);
  work(200000);
  for (std::thread& t : guests) t.join();
  EXPECT_EQ(206000, counter);
  EXPECT_FALSE(torn.load());
  EXPECT_EQ(0u, lock_.ownerIn.load());
  EXPECT_EQ(0u, lock_.guestIn.load());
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

}  // namespace EMBER_TEST_FILE
