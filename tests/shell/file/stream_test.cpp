#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "shell/core/bytes.h"
#include "shell/file/stream.h"
#include "shell/sys/thread.h"
#include "shell/shell_up.h"
#include "streamfile.h"

namespace EMBER_TEST_FILE {

namespace {

// One-block streams (a ring of 5120 bytes) over packet files written in the
// test's folder.
class Streams : public ShellUp {
 protected:
  void SetUp() override {
    ShellUp::SetUp();
    stream_ = STREAM_create(1);
    ASSERT_GE(stream_, 0);
  }
  void TearDown() override {
    if (stream_ >= 0) {
      EXPECT_EQ(STREAM_destroy(stream_), 1);
    }
    ShellUp::TearDown();
  }

  // A packet whose data is `length` bytes of `fill`.
  struct Packet {
    uint32_t tag;
    uint32_t length;
    uint8_t fill;
  };
  void writeFile(const char* name, const std::vector<Packet>& packets, uint32_t cutLast = 0) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < packets.size(); ++i) {
      const Packet& p = packets[i];
      std::vector<uint8_t> data(p.length, p.fill);
      uint32_t dataBytes = p.length;
      if (i + 1 == packets.size() && cutLast) dataBytes -= cutLast;
      StreamPacketSpec spec = {p.tag, p.length, data.data(), dataBytes};
      TOOLS_appendStreamPackets(&bytes, &spec, 1);
    }
    ASSERT_EQ(TOOLS_writeFile(name, bytes), 1);
  }
  void writeRaw(const char* name, uint32_t tag, uint32_t length) {
    std::vector<uint8_t> bytes;
    StreamPacketSpec spec = {tag, length, nullptr, 0};
    TOOLS_appendStreamPackets(&bytes, &spec, 1);
    ASSERT_EQ(TOOLS_writeFile(name, bytes), 1);
  }

  // Waits for the next packet (up to 5 s); null when none came.
  const uint8_t* next(int32_t stream) {
    const uint8_t* p = nullptr;
    waitFor([&] { return (p = STREAM_getPacket(stream)) != nullptr; });
    return p;
  }
  const uint8_t* next() { return next(stream_); }
  // Takes the next packet, checks it and releases it; answers its address.
  const uint8_t* take(uint32_t tag, uint32_t length, uint8_t fill) { return take(stream_, tag, length, fill); }
  const uint8_t* take(int32_t stream, uint32_t tag, uint32_t length, uint8_t fill) {
    const uint8_t* p = next(stream);
    EXPECT_NE(p, nullptr);
    if (!p) return nullptr;
    EXPECT_EQ(BYTES_getU32(p), tag);
    EXPECT_EQ(BYTES_getU32(p + 4), length);
    for (uint32_t i = 0; i < length; ++i) {
      if (p[8 + i] != fill) {
        ADD_FAILURE() << "byte " << i << " of packet " << tag;
        break;
      }
    }
    STREAM_releasePacket(stream);
    return p;
  }
  // Nothing more arrives within a short wait.
  void expectNoMore() {
    THREAD_sleepMs(50);
    EXPECT_EQ(STREAM_getPacket(stream_), nullptr);
  }

  int32_t stream_ = -1;
};

TEST_F(Streams, PacketThatExactlyFillsTheRestWrapsToTheStart) {
  // The first packet takes 1000 bytes; the second needs exactly the 4120 left
  // before the ring's end, which is not enough: the writer goes back to 0 and
  // waits there until the first packet has been released.
  writeFile("wrap.str", {{1, 992, 0xA1}, {2, 4112, 0xB2}, {3, 16, 0xC3}});
  ASSERT_NE(STREAM_open(stream_, "wrap.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  const uint8_t* first = take(1, 992, 0xA1);
  const uint8_t* second = take(2, 4112, 0xB2);
  EXPECT_EQ(second, first);  // both at the ring's start
  take(3, 16, 0xC3);
  expectNoMore();
}

TEST_F(Streams, EndTagAndZeroLengthEndAFileAndTheNextOnePlays) {
  writeFile("tagged.str", {{5, 4, 0x11}, {0, 4, 0x22}, {6, 4, 0x33}});
  writeFile("zero.str", {{7, 4, 0x44}, {8, 0, 0}, {9, 4, 0x55}});
  writeFile("last.str", {{10, 4, 0x66}});
  ASSERT_NE(STREAM_open(stream_, "tagged.str", 0, 0, 0, 0), nullptr);
  ASSERT_NE(STREAM_open(stream_, "zero.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  ASSERT_NE(STREAM_open(stream_, "last.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  take(5, 4, 0x11);
  take(7, 4, 0x44);
  take(10, 4, 0x66);
  expectNoMore();
}

TEST_F(Streams, LoopingFileRestartsAtItsLoopOffset) {
  writeFile("loop.str", {{1, 8, 0x01}, {2, 8, 0x02}, {3, 8, 0x03}});
  // The loop starts at the second packet (16 bytes in).
  ASSERT_NE(STREAM_open(stream_, "loop.str", 0, 0xFFFFFFFF, 1, 16), nullptr);
  writeFile("never.str", {{9, 8, 0x09}});
  ASSERT_NE(STREAM_open(stream_, "never.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  take(1, 8, 0x01);
  for (int round = 0; round < 40; ++round) {
    take(2, 8, 0x02);
    take(3, 8, 0x03);
  }
}

double processCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double wallMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

TEST_F(Streams, LoopPassWithoutAPacketEndsTheFileAndTheWorkerRests) {
  // Looping files whose pass from the loop offset can bring no packet. Each
  // plays what it has once, then leaves the queue like a file that does not
  // loop; the file queued after it plays, and the worker waits without using
  // the processor.
  const uint32_t kEnd = 0xE0Du;
  struct Case {
    const char* name;
    std::vector<Packet> packets;
    int32_t loopOffset;
    std::vector<uint32_t> tags;  // the packets that arrive, 4 bytes of the tag each
  } cases[] = {
      {"atend.str", {{1, 4, 1}, {2, 4, 2}}, 24, {1, 2}},
      {"empty.str", {}, 0, {}},
      {"pastend.str", {{3, 4, 3}}, 1000, {3}},
      {"endtag.str", {{4, 4, 4}, {kEnd, 4, 0}}, 12, {4}},
  };
  writeFile("after.str", {{9, 4, 9}});
  std::vector<int32_t> streams;
  for (const Case& c : cases) {
    writeFile(c.name, c.packets);
    int32_t s = STREAM_create(1);
    ASSERT_GE(s, 0);
    streams.push_back(s);
    ASSERT_NE(STREAM_open(s, c.name, 0, kEnd, 1, c.loopOffset), nullptr) << c.name;
    ASSERT_NE(STREAM_open(s, "after.str", 0, kEnd, 0, 0), nullptr);
  }
  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    for (uint32_t tag : cases[i].tags) take(streams[i], tag, 4, static_cast<uint8_t>(tag));
    take(streams[i], 9, 4, 9);
  }
  const double cpu = processCpuMs();
  THREAD_sleepMs(1000);
  EXPECT_LT(processCpuMs() - cpu, 50.0) << "processor time over one second of rest";
  for (size_t i = 0; i < streams.size(); ++i) {
    EXPECT_EQ(STREAM_getPacket(streams[i]), nullptr) << cases[i].name;
    const double start = wallMs();
    EXPECT_EQ(STREAM_destroy(streams[i]), 1);
    EXPECT_LT(wallMs() - start, 500.0) << cases[i].name;
  }
}

TEST_F(Streams, PacketTheRingCanNeverHoldEndsItsFile) {
  // length + 8 equal to the ring size, and a length that wraps round 32 bits
  // when the header is added to it.
  writeFile("big.str", {{1, 5120 - 8, 0x01}, {2, 4, 0x02}});
  writeRaw("huge.str", 3, 0xFFFFFFF8u);
  writeFile("fits.str", {{4, 5120 - 9, 0x04}});
  ASSERT_NE(STREAM_open(stream_, "big.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  ASSERT_NE(STREAM_open(stream_, "huge.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  ASSERT_NE(STREAM_open(stream_, "fits.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  take(4, 5120 - 9, 0x04);
  expectNoMore();
}

TEST_F(Streams, FileEndingInsideAPacketDropsIt) {
  writeFile("cut.str", {{1, 4, 0x01}, {2, 3000, 0x02}}, 100);
  writeFile("after.str", {{3, 4, 0x03}});
  ASSERT_NE(STREAM_open(stream_, "cut.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  ASSERT_NE(STREAM_open(stream_, "after.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  take(1, 4, 0x01);
  take(3, 4, 0x03);
  expectNoMore();
}

TEST_F(Streams, PacketsLargerThanAReadPieceArriveWhole) {
  ASSERT_EQ(STREAM_destroy(stream_), 1);
  stream_ = STREAM_create(8);  // 40960 bytes
  ASSERT_GE(stream_, 0);
  writeFile("long.str", {{1, 3 * 8192 + 5, 0x5A}, {2, 8192, 0x5B}});
  ASSERT_NE(STREAM_open(stream_, "long.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  take(1, 3 * 8192 + 5, 0x5A);
  take(2, 8192, 0x5B);
}

TEST_F(Streams, SlotsAndRefusals) {
  EXPECT_EQ(STREAM_open(stream_, "missing.str", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(STREAM_open(STREAM_MAX, "missing.str", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(STREAM_getPacket(stream_), nullptr);
  STREAM_releasePacket(stream_);  // nothing waiting: nothing happens
  EXPECT_EQ(STREAM_create(0), -1);
  EXPECT_EQ(STREAM_create(0x400000), -1);  // only the low 22 bits count: 0 blocks
  std::vector<int32_t> streams;
  for (int i = 1; i < STREAM_MAX; ++i) {
    int32_t s = STREAM_create(1);
    ASSERT_GE(s, 0);
    streams.push_back(s);
  }
  EXPECT_EQ(STREAM_create(1), -1);
  for (int32_t s : streams) EXPECT_EQ(STREAM_destroy(s), 1);
  EXPECT_EQ(STREAM_destroy(streams[0]), 0);
}

TEST_F(Streams, DestroyClosesQueuedFiles) {
  writeFile("a.str", {{1, 4000, 0x01}, {2, 4000, 0x02}});
  writeFile("b.str", {{3, 4, 0x03}});
  ASSERT_NE(STREAM_open(stream_, "a.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  ASSERT_NE(STREAM_open(stream_, "b.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  ASSERT_NE(next(), nullptr);  // the worker now waits for room
  EXPECT_EQ(STREAM_destroy(stream_), 1);
  stream_ = -1;
}

}  // namespace

TEST_F(Streams, DoneOnlyOnceEveryFileHasEndedAndItsPacketsAreTaken) {
  EXPECT_EQ(STREAM_isDone(stream_), 1) << "nothing queued";
  EXPECT_EQ(STREAM_isDone(-1), 1);
  writeFile("done.str", {{1, 4, 0x01}, {2, 0, 0}});
  ASSERT_NE(STREAM_open(stream_, "done.str", 0, 0xFFFFFFFF, 0, 0), nullptr);
  EXPECT_EQ(STREAM_isDone(stream_), 0) << "a file queued, or its packet waiting";
  take(1, 4, 0x01);
  EXPECT_TRUE(waitFor([&] { return STREAM_isDone(stream_) == 1; }));
}

}  // namespace EMBER_TEST_FILE
