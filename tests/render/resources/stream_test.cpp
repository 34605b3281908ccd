/*
 * Drives the streamed-read table with real files: a test starts a read, polls until it completes,
 * then checks the entry, its data and the callbacks recorded in g_calls. Completion is published
 * by a poll, so the tests loop over HX_streamPoll or HXLib_frameSync and do not trust a sleep
 * alone. Where a test needs a read to stay queued, it suspends reading before the start and
 * resumes afterwards. Data taken from an entry that is then removed belongs to the test, which
 * frees it.
 */
#include "render/resources/stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "render/render_fixture.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/sys/thread.h"

namespace EMBER_TEST_FILE {

namespace {

struct Call {
  std::string name;
  void* user;
};
// Global because the callback is a plain function with no test object to reach; SetUp empties it
// so that counts start at zero.
std::vector<Call> g_calls;
void recordCall(const char* name, void* user) { g_calls.push_back({name, user}); }

class StreamedFiles : public RenderUp {
 protected:
  void SetUp() override {
    RenderUp::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // looked for here.
    if (HasFatalFailure()) return;
    g_calls.clear();
    // The temporary stream closes at the end of the statement, so all 25 bytes are on disk before
    // a test opens the file.
    std::ofstream("tex.wim") << "0123456789abcdef-streamed";
  }
  static std::string path(const char* name) {
    char out[FILE_PATH_SIZE];
    FILE_expandPath(name, out);
    return out;
  }
  // Polls until the entry is done (up to 5 s).
  static bool pollUntilDone(const std::string& name) {
    // The poll inside the condition is what turns a finished read into a done entry; waiting
    // without it would run into the time limit.
    return waitFor([&] {
      HX_streamPoll();
      return hx_streamIsDone(name.c_str()) != 0;
    });
  }
};

TEST_F(StreamedFiles, AReadCompletesInAPollWithOneCallbackAndTheWholeFile) {
  const std::string p = path("tex.wim");
  int user = 0;
  ASSERT_NE(nullptr, HX_streamStart(p.c_str(), recordCall, &user));
  EXPECT_EQ(1, hx_streamExists(p.c_str()));
  EXPECT_EQ(0, hx_streamIsDone(p.c_str()));
  // However long the read takes, the callback waits for a poll.
  THREAD_sleepMs(50);
  EXPECT_TRUE(g_calls.empty());
  ASSERT_TRUE(pollUntilDone(p));
  ASSERT_EQ(1u, g_calls.size());
  EXPECT_EQ(p, g_calls[0].name);
  EXPECT_EQ(&user, g_calls[0].user);
  // One more poll after completion shows that the callback does not repeat.
  HX_streamPoll();
  EXPECT_EQ(1u, g_calls.size());
  const char* data = static_cast<const char*>(hx_streamData(p.c_str()));
  ASSERT_NE(nullptr, data);
  // The low four bits being zero means the buffer is aligned to 16 bytes.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) & 15);
  EXPECT_EQ(0, std::memcmp(data, "0123456789abcdef-streamed", 25));
  // Names match in any case.
  std::string upper = p;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  EXPECT_EQ(1, hx_streamIsDone(upper.c_str()));
}

TEST_F(StreamedFiles, AfterRemovalTheReaderOwnsTheDataAndFreesItOnce) {
  const std::string p = path("tex.wim");
  const int32_t before = file_openCount();
  ASSERT_NE(nullptr, HX_streamStart(p.c_str(), nullptr, nullptr));
  ASSERT_TRUE(pollUntilDone(p));
  EXPECT_EQ(before, file_openCount());  // the file was closed at completion
  // The pointer has to be fetched before the removal, because afterwards a lookup by name gives
  // null.
  void* data = hx_streamData(p.c_str());
  hx_streamRemove(p.c_str());
  EXPECT_EQ(0, hx_streamExists(p.c_str()));
  EXPECT_EQ(nullptr, hx_streamData(p.c_str()));
  EXPECT_EQ(0, hx_streamIsDone(p.c_str()));
  MEM_free(data);  // freed once; nothing of the table touches it again
  HX_streamPoll();
}

TEST_F(StreamedFiles, RemovingMovesLaterEntriesDown) {
  std::ofstream("a.bin") << "a";
  std::ofstream("b.bin") << "bb";
  const std::string a = path("a.bin"), b = path("b.bin"), t = path("tex.wim");
  ASSERT_NE(nullptr, HX_streamStart(a.c_str(), recordCall, nullptr));
  ASSERT_NE(nullptr, HX_streamStart(b.c_str(), recordCall, nullptr));
  ASSERT_NE(nullptr, HX_streamStart(t.c_str(), recordCall, nullptr));
  ASSERT_TRUE(pollUntilDone(t));
  ASSERT_TRUE(pollUntilDone(a));
  ASSERT_TRUE(pollUntilDone(b));
  void* da = hx_streamData(a.c_str());
  hx_streamRemove(a.c_str());
  // With the first entry gone, the other two must still be found under their own names with their
  // own first bytes.
  EXPECT_EQ('b', *static_cast<char*>(hx_streamData(b.c_str())));
  EXPECT_EQ('0', *static_cast<char*>(hx_streamData(t.c_str())));
  EXPECT_EQ(3u, g_calls.size());
  MEM_free(da);
}

TEST_F(StreamedFiles, CancellingAnUnknownNameDoesNothing) {
  const std::string p = path("tex.wim");
  ASSERT_NE(nullptr, HX_streamStart(p.c_str(), recordCall, nullptr));
  HX_streamCancel(path("other.wim").c_str());
  ASSERT_TRUE(pollUntilDone(p));
  EXPECT_EQ(1u, g_calls.size());
}

TEST_F(StreamedFiles, ACancelledQueuedReadNeverCompletesAndItsFileIsClosed) {
  const std::string p = path("tex.wim");
  const int32_t before = file_openCount();
  // Suspended first, so the read is certainly still queued when it is cancelled.
  hx_streamSuspend();
  ASSERT_NE(nullptr, HX_streamStart(p.c_str(), recordCall, nullptr));
  HX_streamCancel(p.c_str());
  EXPECT_EQ(before, file_openCount());
  hx_streamResume();
  THREAD_sleepMs(30);
  HX_streamPoll();
  EXPECT_EQ(0, hx_streamIsDone(p.c_str()));
  // A cancelled entry stays in the table, so the test removes it and frees its buffer itself.
  EXPECT_EQ(1, hx_streamExists(p.c_str()));
  EXPECT_TRUE(g_calls.empty());
  void* data = hx_streamData(p.c_str());
  hx_streamRemove(p.c_str());
  MEM_free(data);
}

TEST_F(StreamedFiles, SuspendHoldsReadsUntilResume) {
  const std::string p = path("tex.wim");
  hx_streamSuspend();
  ASSERT_NE(nullptr, HX_streamStart(p.c_str(), recordCall, nullptr));
  for (int i = 0; i < 5; ++i) {
    THREAD_sleepMs(10);
    HX_streamPoll();
  }
  EXPECT_EQ(0, hx_streamIsDone(p.c_str()));
  EXPECT_TRUE(g_calls.empty());
  hx_streamResume();
  ASSERT_TRUE(pollUntilDone(p));
  EXPECT_EQ(1u, g_calls.size());
}

TEST_F(StreamedFiles, A513thStartIsRefusedAndOpensNothing) {
  const std::string p = path("tex.wim");
  const int32_t base = file_openCount();
  hx_streamSuspend();
  // The same name is started over and over: duplicates are accepted and take a slot apiece.
  for (int i = 0; i < HX_STREAM_MAX; ++i) ASSERT_NE(nullptr, HX_streamStart(p.c_str(), nullptr, nullptr)) << i;
  const int32_t open = file_openCount();
  // Pool use is compared around the refused start, which must leave no block allocated.
  MemPoolInfo before = {};
  MEM_getPoolInfo("HX POOL", &before);
  EXPECT_EQ(nullptr, HX_streamStart(p.c_str(), recordCall, nullptr));
  MemPoolInfo after = {};
  MEM_getPoolInfo("HX POOL", &after);
  EXPECT_EQ(open, file_openCount());
  EXPECT_EQ(before.usedBlocks, after.usedBlocks);
  hx_streamResume();
  // Every entry started still completes.
  ASSERT_TRUE(waitFor([&] {
    HX_streamPoll();
    // The entries share one name, so a lookup cannot show that they have all finished; the
    // open-file count falling back to its base does.
    return file_openCount() == base;
  }));
  // Only the refused start was given recordCall, so an empty list shows that it never called back.
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(StreamedFiles, AFileThatCannotBeOpenedIsRefused) {
  EXPECT_EQ(nullptr, HX_streamStart(path("missing.wim").c_str(), recordCall, nullptr));
  EXPECT_EQ(0, hx_streamExists(path("missing.wim").c_str()));
}

TEST_F(StreamedFiles, FrameSyncPollsTheTable) {
  const std::string p = path("tex.wim");
  ASSERT_NE(nullptr, HX_streamStart(p.c_str(), recordCall, nullptr));
  ASSERT_TRUE(waitFor([&] {
    HXLib_frameSync();
    return !g_calls.empty();
  }));
  EXPECT_EQ(1, hx_streamIsDone(p.c_str()));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
