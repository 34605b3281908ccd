/*
 * Checks the asynchronous file queues: requests are handed to a worker thread, which reads the
 * file, runs the callback and then marks the request done. Each test gets an open file and one
 * queue from the fixture, and polls the status with waitFor() instead of assuming any timing. A
 * global log carries what the callback saw back to the test thread. Two events can hold the
 * callback in place, which pins the worker in the middle of a request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/thread.h"
#include "shell/sys/async.h"
#include "shell/file/file.h"
#include "shell/core/memory.h"
#include "shell/sys/thread.h"
#include "shell/shell_up.h"
#include "streamfile.h"

namespace EMBER_TEST_FILE {

namespace {

// A queue over a file of 100 numbered bytes in the test's folder.
class Async : public ShellUp {
 protected:
  void SetUp() override {
    ShellUp::SetUp();
    std::vector<uint8_t> bytes(100);
    // Each byte equals its offset, so the first byte of a buffer tells where its read began.
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(TOOLS_writeFile("data.bin", bytes), 1);
    file_ = FILE_open("data.bin", FILE_MODE_READ);
    ASSERT_NE(file_, nullptr);
    queue_ = ASYNC_createQueue();
    ASSERT_GE(queue_, 0);
  }
  void TearDown() override {
    // The queue goes before the file, since its worker may still be using the file. Both checks
    // are needed because this also runs when SetUp stopped halfway.
    if (queue_ >= 0) ASYNC_destroyQueue(queue_);
    if (file_) FILE_close(file_);
    ShellUp::TearDown();
  }
  FileRecord* file_ = nullptr;
  // -1 means no queue to destroy; a test that destroys it itself puts -1 back.
  int32_t queue_ = -1;
};

// Written by the worker and read by the test, hence the atomics. The byte count starts at -1 so
// that a read of zero bytes could be told from no call at all.
struct AsyncCallLog {
  std::atomic<int> calls{0};
  std::atomic<int32_t> bytes{-1};
  std::atomic<const char*> thread{nullptr};
  PfEvent* entered = nullptr;
  PfEvent* leave = nullptr;
};
// The callback finds its log here. The log lives on the test's stack, so the pointer is set before
// the read and cleared once the request is finished.
AsyncCallLog* g_asyncLog = nullptr;

void logCallback(void*, int32_t bytes, int32_t one) {
  EXPECT_EQ(one, 1);
  ThreadRecord* self = THREAD_getCurrent();
  g_asyncLog->thread.store(self ? self->name : "unregistered");
  g_asyncLog->bytes.store(bytes);
  if (g_asyncLog->entered) PF_eventSet(g_asyncLog->entered);
  if (g_asyncLog->leave) PF_eventWait(g_asyncLog->leave, -1);
  // Counted last, so a count of 1 means that the thread name and byte count are already stored.
  g_asyncLog->calls.fetch_add(1);
}

TEST_F(Async, ReadCompletesOnTheWorkerWithItsStream) {
  AsyncCallLog log;
  g_asyncLog = &log;
  uint8_t buffer[64] = {};
  FILE_seek(file_, 90, FILE_SEEK_SET);
  AsyncRequest* req = ASYNC_read(queue_, file_, buffer, 64, logCallback);
  ASSERT_NE(req, nullptr);
  // The request turns to done only after its callback has returned, so the log can be checked
  // straight away.
  ASSERT_TRUE(waitFor([&] { return ASYNC_getStatus(queue_, req) == ASYNC_DONE; }));
  EXPECT_EQ(log.calls.load(), 1);
  EXPECT_EQ(log.bytes.load(), 10);  // only 10 bytes were left
  EXPECT_STREQ(log.thread.load(), " File Async ");
  EXPECT_EQ(buffer[0], 90);
  EXPECT_EQ(buffer[9], 99);
  MemStream* stream = ASYNC_getStream(req);
  EXPECT_EQ(stream->start, buffer);
  // The stream ends after the 10 bytes read, not after the 64 asked for.
  EXPECT_EQ(stream->end, buffer + 10);
  EXPECT_EQ(stream->cursor, buffer);
  EXPECT_EQ(ASYNC_release(queue_, req), 1);
  EXPECT_EQ(ASYNC_getStatus(queue_, req), -1);
  g_asyncLog = nullptr;
}

// Both reads go on from the file's own position, so the second starts at byte 10, where the first
// stopped. Swapped requests would swap the two first bytes.
TEST_F(Async, RequestsRunInArrivalOrderFromTheCurrentFile) {
  uint8_t a[10], b[10];
  ASYNC_setFile(queue_, file_);
  AsyncRequest* ra = ASYNC_readCurrent(queue_, a, 10, nullptr);
  AsyncRequest* rb = ASYNC_readCurrent(queue_, b, 10, nullptr);
  ASSERT_TRUE(waitFor([&] { return ASYNC_getStatus(queue_, rb) == ASYNC_DONE; }));
  EXPECT_EQ(ASYNC_getStatus(queue_, ra), ASYNC_DONE);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(ASYNC_release(queue_, ra), 1);
  EXPECT_EQ(ASYNC_release(queue_, rb), 1);
}

TEST_F(Async, ReleaseRules) {
  AsyncCallLog log;
  log.entered = PF_eventCreate();
  log.leave = PF_eventCreate();
  g_asyncLog = &log;
  uint8_t buffer[8];
  AsyncRequest* busy = ASYNC_read(queue_, file_, buffer, 8, logCallback);
  // Once this event is set the worker is inside the callback and stays there until leave is set,
  // which makes the states below certain rather than a matter of timing.
  ASSERT_EQ(PF_eventWait(log.entered, 5000), 1);
  // Being read (its callback still runs): left alone.
  EXPECT_EQ(ASYNC_getStatus(queue_, busy), ASYNC_READING);
  EXPECT_EQ(ASYNC_release(queue_, busy), 0);

  // A request still queued behind it can be released.
  uint8_t other[8];
  AsyncRequest* queued = ASYNC_read(queue_, file_, other, 8, nullptr);
  EXPECT_EQ(ASYNC_getStatus(queue_, queued), ASYNC_QUEUED);
  EXPECT_EQ(ASYNC_release(queue_, queued), 1);

  PF_eventSet(log.leave);
  ASSERT_TRUE(waitFor([&] { return ASYNC_getStatus(queue_, busy) == ASYNC_DONE; }));
  EXPECT_EQ(ASYNC_release(queue_, busy), 1);
  EXPECT_EQ(ASYNC_release(queue_, busy), 0);  // unknown now
  // The callback has returned by now, so nothing waits on the events any more.
  PF_eventDestroy(log.entered);
  PF_eventDestroy(log.leave);
  g_asyncLog = nullptr;
}

TEST_F(Async, SuspendedWorkerTakesNoNewRequestUntilResumed) {
  ASYNC_suspend(queue_);
  uint8_t buffer[4];
  AsyncRequest* req = ASYNC_read(queue_, file_, buffer, 4, nullptr);
  // Gives a worker that wrongly kept running the time to pick the request up.
  THREAD_sleepMs(30);
  EXPECT_EQ(ASYNC_getStatus(queue_, req), ASYNC_QUEUED);
  ASYNC_resume(queue_);
  EXPECT_TRUE(waitFor([&] { return ASYNC_getStatus(queue_, req) == ASYNC_DONE; }));
}

TEST_F(Async, BadArgumentsAreRefused) {
  uint8_t buffer[4];
  EXPECT_EQ(ASYNC_readCurrent(queue_, buffer, 4, nullptr), nullptr);  // no current file
  EXPECT_EQ(ASYNC_read(-1, file_, buffer, 4, nullptr), nullptr);
  EXPECT_EQ(ASYNC_read(ASYNC_MAX_QUEUES, file_, buffer, 4, nullptr), nullptr);
  // It was never queued, so its address is unknown: the status is -1 and the release does nothing.
  AsyncRequest stranger = {};
  EXPECT_EQ(ASYNC_getStatus(queue_, &stranger), -1);
  EXPECT_EQ(ASYNC_release(queue_, &stranger), 0);
}

TEST_F(Async, ThirtyThirdQueueIsRefusedUntilASlotIsFreed) {
  std::vector<int32_t> queues = {queue_};
  // Starts at 1 because the fixture's queue already takes a slot. Queues from
  // ASYNC_createFileQueue() draw on the same slots as the others.
  for (int i = 1; i < ASYNC_MAX_QUEUES; ++i) {
    int32_t q = ASYNC_createFileQueue();
    ASSERT_GE(q, 0);
    queues.push_back(q);
  }
  EXPECT_EQ(ASYNC_createQueue(), -1);
  ASYNC_destroyQueue(queues[5]);
  // The freed index is handed out again, so the list still names live queues and the loop below
  // can destroy them all.
  EXPECT_EQ(ASYNC_createQueue(), queues[5]);
  for (int32_t q : queues)
    if (q != queue_) ASYNC_destroyQueue(q);
}

TEST_F(Async, DestroyFreesRequestsLeftBehind) {
  // Keeps both requests in the queue, so that destroying it has something to free.
  ASYNC_suspend(queue_);
  MemPoolInfo before;
  ASSERT_EQ(MEM_getPoolInfo(nullptr, &before), 1);
  uint8_t buffer[4];
  ASSERT_NE(ASYNC_read(queue_, file_, buffer, 4, nullptr), nullptr);
  ASSERT_NE(ASYNC_read(queue_, file_, buffer, 4, nullptr), nullptr);
  ASYNC_destroyQueue(queue_);
  queue_ = -1;
  // Both requests went, with the queue and the worker's start block.
  MemPoolInfo after;
  ASSERT_EQ(MEM_getPoolInfo(nullptr, &after), 1);
  // The queue and the start block were counted before, the two requests were not. The count falls
  // by 2 only if the requests are freed as well; leaving them behind would bring it back to the
  // old number.
  EXPECT_EQ(after.usedCount, before.usedCount - 2);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
