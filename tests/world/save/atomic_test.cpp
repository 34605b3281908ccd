// A slot is never left half written: failures of the disk and a killed
// process leave the previous file whole; damaged files are found and never
// handed to the modules.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "world/save/save.h"
#include "world/save_fixture.h"

namespace savetest {
namespace EMBER_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using SaveAtomicTest = SaveFixture;

struct Fault {
  int operation;
  uint32_t nth;
  bool fired;
};
Fault g_fault;

int failOne(int operation, uint32_t count) {
  if (operation != g_fault.operation || count != g_fault.nth) return 0;
  g_fault.fired = true;
  return 1;
}

struct Writer {
  const char* what;
  int code;
  int failure;  // the result when the disk fails
  int (*request)();
};

const Writer kWriters[] = {
    {"save", SAVE_CMD_SAVE, SAVE_ERR_WRITE, [] { return SAVE_requestSave(0, 0, 0, 0); }},
    {"clear", SAVE_CMD_CLEAR, SAVE_ERR_WRITE_FILE, [] { return SAVE_requestClearSlot(0, 0); }},
    {"user block", SAVE_CMD_WRITE_USER_BLOCK, SAVE_ERR_WRITE_FILE,
     [] { return SAVE_requestWriteUserBlock(0, 0, g_userBlock + 1); }},
};

// Fails each write (every n until none is left), the flush and the rename of
// each command that rewrites a slot: the previous file stays byte for byte.
TEST_F(SaveAtomicTest, AFailingDiskLeavesThePreviousSlotWhole) {
  start();
  formatAll();
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
  ASSERT_EQ(resultOf(run(), SAVE_CMD_SAVE), 0);
  g_modules[1].data = pattern(300, 99);  // the next save changes the file
  const std::vector<uint8_t> first = readHostFile(slotPath(0));
  for (const Writer& w : kWriters) {
    for (int operation : {FILE_OP_WRITE, FILE_OP_FLUSH, FILE_OP_RENAME}) {
      for (uint32_t n = 1;; ++n) {
        SCOPED_TRACE(testing::Message() << w.what << ", operation " << operation << " #" << n);
        const std::vector<uint8_t> before = readHostFile(slotPath(0));
        g_fault = {operation, n, false};
        FILE_setFaultHook(failOne);
        ASSERT_EQ(w.request(), 1);
        int result = resultOf(run(), w.code);
        FILE_setFaultHook(nullptr);
        if (!g_fault.fired) {
          // Past the last operation of its kind: the command went through.
          EXPECT_EQ(n, operation == FILE_OP_WRITE ? 4u : 2u);
          EXPECT_EQ(result, 0);
          break;
        }
        EXPECT_EQ(result, w.failure);
        EXPECT_EQ(readHostFile(slotPath(0)), before);
        EXPECT_FALSE(fs::exists("save/~slot1.tmp"));
        ASSERT_EQ(SAVE_requestCheck(0), 1);
        EXPECT_EQ(resultOf(run(), SAVE_CMD_CHECK), 0);
        int32_t status = -1;
        SAVE_getSlotStatus(0, &status);
        EXPECT_EQ(status, 0);
      }
    }
  }
  EXPECT_NE(readHostFile(slotPath(0)), first);
}

// The child process kills itself at the hook; the parent finds the previous
// slot intact and the temporary file, which the next check deletes.
int g_killOperation;
uint32_t g_killCount;
int killAt(int operation, uint32_t count) {
  if (operation == g_killOperation && count == g_killCount) raise(SIGKILL);
  return 0;
}

TEST_F(SaveAtomicTest, AProcessKilledWhileSavingLeavesThePreviousSlot) {
  start();
  formatAll();
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
  ASSERT_EQ(resultOf(run(), SAVE_CMD_SAVE), 0);
  const std::vector<uint8_t> before = readHostFile(slotPath(0));
  g_modules[0].data = pattern(1000, 5);

  struct Kill {
    const char* what;
    int operation;
    uint32_t count;
    uintmax_t tempSize;  // what the killed write left
  };
  const Kill kills[] = {
      {"between the written file and the rename", FILE_OP_RENAME, 1, kD + 2},
      {"in the middle of the write", FILE_OP_WRITE, 2, 4096},
  };
  for (const Kill& k : kills) {
    SCOPED_TRACE(k.what);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_killOperation = k.operation;
      g_killCount = k.count;
      FILE_setFaultHook(killAt);
      SAVE_requestSave(0, 0, 0, 0);
      for (int i = 0; i < 6; ++i) SYS_frameSync();
      _exit(3);  // the hook was never reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);

    EXPECT_EQ(readHostFile(slotPath(0)), before);
    ASSERT_TRUE(fs::exists("save/~slot1.tmp"));
    EXPECT_EQ(fs::file_size("save/~slot1.tmp"), k.tempSize);
    ASSERT_EQ(SAVE_requestCheck(0), 1);
    EXPECT_EQ(resultOf(run(), SAVE_CMD_CHECK), 0);
    int32_t slotStatus = -1;
    SAVE_getSlotStatus(0, &slotStatus);
    EXPECT_EQ(slotStatus, 0);
    EXPECT_FALSE(fs::exists("save/~slot1.tmp"));
    EXPECT_EQ(readHostFile(slotPath(0)), before);
  }
}

// One flipped byte anywhere: the check reports the CRC, and the load hands
// nothing to any module.
TEST_F(SaveAtomicTest, AFlippedByteIsFoundAndNothingIsHandedOut) {
  start();
  formatAll();
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
  ASSERT_EQ(resultOf(run(), SAVE_CMD_SAVE), 0);
  const std::vector<uint8_t> sound = readHostFile(slotPath(0));
  const size_t offsets[] = {0, 9, 40, 90, 84 + kU + 4, 84 + kU + 21, 84 + kU + 24 + 50, 4000, kD - 1, kD, kD + 1};
  for (size_t at : offsets) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> image = sound;
    SLOTW_flipByte(&image, at);
    ASSERT_EQ(SLOTW_writeFile(slotPath(0).c_str(), image), 1);
    ASSERT_EQ(SAVE_requestCheck(0), 1);
    EXPECT_EQ(resultOf(run(), SAVE_CMD_CHECK), SAVE_ERR_DAMAGED);
    int32_t status = -1;
    SAVE_getSlotStatus(0, &status);
    EXPECT_EQ(status, SAVE_ERR_CRC);
    ASSERT_EQ(SAVE_requestLoad(0, 0, 1), 1);
    EXPECT_EQ(resultOf(run(), SAVE_CMD_LOAD), SAVE_ERR_DAMAGED);
    EXPECT_EQ(SAVE_hasLoadedPackets(), 0);
    EXPECT_EQ(SAVE_hasCapture(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SAVE_restorePacket(SLOTW_tag(g_modules[i].tag)), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(g_modules[i].received.empty());
  }
  // A file cut short: status 23 at the check, 20 at the load, also 23.
  std::vector<uint8_t> cut = sound;
  SLOTW_cut(&cut, kD + 1);
  ASSERT_EQ(SLOTW_writeFile(slotPath(0).c_str(), cut), 1);
  ASSERT_EQ(SAVE_requestLoad(0, 0, 0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_LOAD), SAVE_ERR_DAMAGED);
  int32_t status = -1;
  SAVE_getSlotStatus(0, &status);
  EXPECT_EQ(status, SAVE_ERR_SIZE);
}

// Packet headers that lie, with a CRC that matches them: each load ends with
// 20 and hands nothing out.
TEST_F(SaveAtomicTest, PacketHeadersAreCheckedAgainstTheSlotBeforeAnythingIsRead) {
  start();
  formatAll();
  givePackets();
  std::vector<uint8_t> sound;
  ASSERT_EQ(SLOTW_build(writerSlot(), &sound), 1);
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>* image);
  };
  const Case cases[] = {
      {"a total beyond D", [](std::vector<uint8_t>* b) { SLOTW_lie(b, kD, kU, 2, SLOTW_FIELD_TOTAL, kD); }},
      {"a huge total", [](std::vector<uint8_t>* b) { SLOTW_lie(b, kD, kU, 1, SLOTW_FIELD_TOTAL, 0xFFFFFFF0u); }},
      {"a total below 20 + size", [](std::vector<uint8_t>* b) { SLOTW_lie(b, kD, kU, 2, SLOTW_FIELD_TOTAL, 24); }},
      {"a total of 0", [](std::vector<uint8_t>* b) { SLOTW_lie(b, kD, kU, 0, SLOTW_FIELD_TOTAL, 0); }},
      {"a size beyond D", [](std::vector<uint8_t>* b) { SLOTW_lie(b, kD, kU, 0, SLOTW_FIELD_SIZE, kD + 1); }},
      {"a size of 4 GB", [](std::vector<uint8_t>* b) { SLOTW_lie(b, kD, kU, 1, SLOTW_FIELD_SIZE, 0xFFFFFFFFu); }},
      {"255 packets running past D", [](std::vector<uint8_t>* b) { SLOTW_setCount(b, kD, 255); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = sound;
    c.damage(&image);
    ASSERT_NE(image, sound);
    ASSERT_EQ(SLOTW_writeFile(slotPath(1).c_str(), image), 1);
    ASSERT_EQ(SAVE_requestLoad(0, 1, 1), 1);
    EXPECT_EQ(resultOf(run(), SAVE_CMD_LOAD), SAVE_ERR_DAMAGED);
    EXPECT_EQ(SAVE_hasLoadedPackets(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SAVE_restorePacket(SLOTW_tag(g_modules[i].tag)), 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(g_modules[i].received.empty());
  }
  // The sound file loads.
  ASSERT_EQ(SLOTW_writeFile(slotPath(1).c_str(), sound), 1);
  ASSERT_EQ(SAVE_requestLoad(0, 1, 0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_LOAD), 0);
  EXPECT_EQ(SAVE_hasLoadedPackets(), 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace savetest
