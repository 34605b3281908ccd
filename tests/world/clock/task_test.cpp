/*
 * Checks a list of callbacks that is sorted by key and run in one walk. Each callback appends its
 * data to the shared g_ran, so a test compares the order of the runs with an expected vector. A
 * callback's answer decides whether its task stays in the list. Memory must be started before
 * TASK_init, and the list is emptied before the task module and then the memory are shut down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/mem_fixture.h"
#include "world/clock/task.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<int> g_ran;

int record(uintptr_t data) {
  g_ran.push_back(static_cast<int>(data));
  return 1;
}

// Answers 0, which takes the task out of the list after this run; record answers 1 and stays.
int once(uintptr_t data) {
  g_ran.push_back(static_cast<int>(data));
  return 0;
}

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memtest::startMemory();
    TASK_init();
    TASK_start();
    g_ran.clear();
  }
  void TearDown() override {
    while (TASK_first()) TASK_remove(TASK_first());
    TASK_shutdown();
    memtest::stopMemory();
  }
};

TEST_F(TaskTest, KeysOrderTheTasks) {
  struct Case {
    std::vector<std::pair<int32_t, int>> added;  // key, data
    std::vector<int> order;
  } cases[] = {
      {{{5, 1}, {2, 2}, {5, 3}}, {2, 1, 3}},                    // equal keys: older first
      {{{5, 1}, {2, 2}, {0, 3}}, {3, 2, 1}},                    // 0 in front
      {{{5, 1}, {-1, 2}, {7, 3}}, {1, 2, 3}},                   // -1 after those present; never stops a walk
      {{{0, 1}, {0, 2}}, {2, 1}},                               // each 0 goes to the very front
      {{{-1, 1}, {3, 2}, {-1, 3}, {1, 4}}, {1, 4, 2, 3}},
  };
  // In the last row, key 3 passes the -1 and goes to the end, the second -1 goes behind it, and
  // key 1 passes the first -1 but stops at key 3: data 1, 4, 2, 3.
  for (const Case& c : cases) {
    for (auto [key, data] : c.added) ASSERT_NE(nullptr, TASK_add(record, key, static_cast<uintptr_t>(data)));
    g_ran.clear();
    TASK_runAll();
    EXPECT_EQ(c.order, g_ran);
    while (TASK_first()) TASK_remove(TASK_first());
  }
}

TEST_F(TaskTest, ATaskAnsweringZeroRunsOnce) {
  TASK_add(once, 3, 1);
  TASK_add(record, 4, 2);
  TASK_runAll();
  TASK_runAll();
  EXPECT_EQ((std::vector<int>{1, 2, 2}), g_ran);
}

int addBehind(uintptr_t data) {
  g_ran.push_back(static_cast<int>(data));
  if (data == 1) TASK_add(once, 2, 9);  // behind the running task (key 1)
  return 0;
}

TEST_F(TaskTest, ATaskAddedBehindTheRunningOneRunsInTheSameWalk) {
  TASK_add(addBehind, 1, 1);
  TASK_add(record, 5, 5);
  TASK_runAll();
  EXPECT_EQ((std::vector<int>{1, 9, 5}), g_ran);
  // Both tasks that answered 0 are gone, so the one with key 5 now leads the list.
  EXPECT_EQ(5u, TASK_first()->data);
}

// Set by the test before the walk, since a callback receives nothing but its data.
FrameTask* g_other;

int removeSelfAndNext(uintptr_t data) {
  g_ran.push_back(static_cast<int>(data));
  // The running task has the lowest key, so it is the first in the list. It still answers 1 after
  // its removal, and that must not bring it back.
  FrameTask* self = TASK_first();
  TASK_remove(self);
  TASK_remove(g_other);
  return 1;
}

TEST_F(TaskTest, ACallbackMayRemoveItselfAndTheNextTask) {
  TASK_add(removeSelfAndNext, 1, 1);
  g_other = TASK_add(record, 2, 2);
  TASK_add(record, 3, 3);
  TASK_runAll();
  EXPECT_EQ((std::vector<int>{1, 3}), g_ran);
  ASSERT_NE(nullptr, TASK_first());
  EXPECT_EQ(3u, TASK_first()->data);
  EXPECT_EQ(nullptr, TASK_first()->next);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
