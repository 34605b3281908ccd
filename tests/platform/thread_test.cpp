#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// PF_waitWord may return early, so these tests bound its sleeps from above.

TEST(WordWait, ReturnsAtOnceWhenTheWordDiffers) {
  std::atomic<uint32_t> word{1};
  const Clock::time_point start = Clock::now();
  PF_waitWord(&word, 0, 10000);
  EXPECT_LT(msSince(start), 5000.0);
}

TEST(WordWait, SleepsNoLongerThanItsTimeout) {
  std::atomic<uint32_t> word{0};
  const Clock::time_point start = Clock::now();
  PF_waitWord(&word, 0, 20);
  EXPECT_LT(msSince(start), 5000.0);
  EXPECT_EQ(0u, word.load());
}

TEST(WordWait, AWakeEndsTheSleep) {
  std::atomic<uint32_t> word{0};
  std::thread sleeper([&] {
    while (word.load() == 0) PF_waitWord(&word, 0, 60000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Clock::time_point start = Clock::now();
  word.store(1);
  PF_wakeWord(&word);
  sleeper.join();
  EXPECT_LT(msSince(start), 30000.0);
}

TEST(WordWait, WakingNobodyIsHarmless) {
  std::atomic<uint32_t> word{0};
  PF_wakeWord(&word);
  EXPECT_EQ(0u, word.load());
}

}  // namespace
