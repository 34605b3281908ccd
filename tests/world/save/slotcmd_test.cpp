// The less common save commands, device errors and the slot finder.
#include <gtest/gtest.h>

#include <filesystem>

#include "world/save/save.h"
#include "world/save/savestate.h"
#include "world/save/slotfile.h"
#include "world/save_fixture.h"

namespace savetest {
namespace EMBER_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using SlotCommandTest = SaveFixture;

// Runs what is queued, then queues one command directly (codes 6 to 9 have no
// request) and runs it.
int runCommand(int code, int slot, SaveCommand** out = nullptr, const char* name = nullptr) {
  for (int i = 0; i < 6; ++i) SYS_frameSync();
  SaveCommand* c = save_addCmd(code, 0, slot, 0);
  if (name) std::strcpy(c->header.name, name);
  if (out) *out = c;
  g_results.clear();
  SAVE_update();
  return g_results.empty() ? -1 : g_results[0].second;
}

TEST_F(SlotCommandTest, ADeviceErrorEndsEveryDeviceCommandWithItsMappedCode) {
  start();
  formatAll();
  // Errors 2 and 10 map to 1, which keeps the command at the head (below).
  const int mapped[][2] = {{1, 4}, {3, 3}, {4, 4}, {5, 2}, {6, 5}, {7, 6}, {8, 7}, {9, 8}, {11, 24}, {-1, 24}};
  SaveStatus* st = SAVE_getStatus();
  for (const auto& m : mapped) {
    SCOPED_TRACE(m[0]);
    st->deviceError = m[0];
    for (int code : {SAVE_CMD_CHECK, SAVE_CMD_FORMAT, SAVE_CMD_SAVE, SAVE_CMD_LOAD, SAVE_CMD_CLEAR,
                     SAVE_CMD_WRITE_USER_BLOCK})
      EXPECT_EQ(runCommand(code, 0), m[1]) << code;
    EXPECT_EQ(runCommand(SAVE_CMD_NOP, 0), 0);
    EXPECT_EQ(runCommand(SAVE_CMD_RESTORE_CAPTURE, 0), SAVE_ERR_NO_CAPTURE);  // no device involved
  }
  // Unformatted: no headers for the screens.
  st->deviceError = 3;
  EXPECT_EQ(SAVE_getSlotHeader(0, 0), nullptr);
  st->deviceError = 0;
  EXPECT_NE(SAVE_getSlotHeader(0, 0), nullptr);
}

TEST_F(SlotCommandTest, ADeviceErrorMappedToOneKeepsTheCommandUntilItClears) {
  start();
  formatAll();
  SaveStatus* st = SAVE_getStatus();
  for (int error : {2, 10}) {
    SCOPED_TRACE(error);
    st->deviceError = error;
    ASSERT_EQ(SAVE_requestCheck(0), 1);
    EXPECT_TRUE(run(3).empty());
    EXPECT_EQ(SAVE_update(), 1);
    st->deviceError = 0;
    EXPECT_EQ(run(), (std::vector<std::pair<int, int>>{{1, 0}}));
  }
}

TEST_F(SlotCommandTest, WritingTheUserBlockKeepsThePacketsAndUpdatesTheSummary) {
  start();
  formatAll();
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
  run();
  uint8_t block[kU];
  for (uint32_t i = 0; i < kU; ++i) block[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(SAVE_requestWriteUserBlock(0, 0, block), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_WRITE_USER_BLOCK), 0);
  SlotWriterSlot expected = writerSlot();
  expected.userBlock.assign(block, block + kU);
  std::vector<uint8_t> image;
  ASSERT_EQ(SLOTW_build(expected, &image), 1);
  EXPECT_EQ(readHostFile(slotPath(0)), image);
  ASSERT_NE(SAVE_getSlotUserData(0, 0), nullptr);
  EXPECT_EQ(std::memcmp(SAVE_getSlotUserData(0, 0), block, kU), 0);
  EXPECT_EQ(SAVE_getSlotHeader(0, 0)->flags & SAVE_FLAG_USER_BLOCK, SAVE_FLAG_USER_BLOCK);

  SaveCommand* c = nullptr;
  EXPECT_EQ(runCommand(SAVE_CMD_GET_USER_BLOCK, 0, &c), 0);
  EXPECT_EQ(c->userBlock, SAVE_getSlotUserData(0, 0));
}

// A command that keeps most of a file never rewrites a damaged one with a
// fresh CRC: that would make the damage look sound.
TEST_F(SlotCommandTest, RewritingCommandsLeaveADamagedFileAlone) {
  start();
  formatAll();
  std::vector<uint8_t> image = readHostFile(slotPath(0));
  SLOTW_flipByte(&image, 300);
  ASSERT_EQ(SLOTW_writeFile(slotPath(0).c_str(), image), 1);
  ASSERT_EQ(SAVE_requestWriteUserBlock(0, 0, g_userBlock), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_WRITE_USER_BLOCK), SAVE_ERR_DAMAGED);
  EXPECT_EQ(runCommand(SAVE_CMD_RENAME, 0, nullptr, "Renamed"), SAVE_ERR_DAMAGED);
  EXPECT_EQ(readHostFile(slotPath(0)), image);
  int32_t st = -1;
  SAVE_getSlotStatus(0, &st);
  EXPECT_EQ(st, SAVE_ERR_CRC);
}

TEST_F(SlotCommandTest, RenamingASlotKeepsTheNameTerminated) {
  start();
  formatAll();
  std::string longName(80, 'x');
  EXPECT_EQ(runCommand(SAVE_CMD_RENAME, 1, nullptr, "Chapter Two"), 0);
  std::vector<uint8_t> file = readHostFile(slotPath(1));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[12])), "Chapter Two");
  EXPECT_STREQ(SAVE_getSlotHeader(0, 1)->name, "Chapter Two");
  run();
  SaveCommand* c = save_addCmd(SAVE_CMD_RENAME, 0, 1, 0);
  std::memset(c->header.name, 'x', sizeof c->header.name);  // no terminator
  SAVE_update();
  file = readHostFile(slotPath(1));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[12])), std::string(63, 'x'));
  EXPECT_EQ(file[12 + 63], 0);
  run();  // the queued check
  EXPECT_EQ(std::string(SAVE_getSlotHeader(0, 1)->name), std::string(63, 'x'));
}

TEST_F(SlotCommandTest, ANameWithoutTerminatorInAFileIsCutInTheSummary) {
  start();
  formatAll();
  std::vector<uint8_t> image = readHostFile(slotPath(2));
  std::memset(&image[12], 'N', 64);
  SLOTW_reseal(&image, kD);
  ASSERT_EQ(SLOTW_writeFile(slotPath(2).c_str(), image), 1);
  ASSERT_EQ(SAVE_requestCheck(0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_CHECK), 0);
  EXPECT_EQ(std::string(SAVE_getSlotHeader(0, 2)->name), std::string(63, 'N'));
}

TEST_F(SlotCommandTest, DeletingASlotFile) {
  start();
  formatAll();
  EXPECT_EQ(runCommand(SAVE_CMD_DELETE, 2), 0);
  EXPECT_FALSE(fs::exists(slotPath(2)));
  SaveStatus* st = SAVE_getStatus();
  EXPECT_EQ(st->slotsUsable, 0);
  EXPECT_EQ(st->folderPresent, 0);
  EXPECT_EQ(runCommand(SAVE_CMD_DELETE, 2), SAVE_ERR_DELETE);
  run();  // the queued check finds two slots and one missing
  int32_t s2 = -1;
  SAVE_getSlotStatus(2, &s2);
  EXPECT_EQ(s2, SAVE_ERR_MISSING);
  EXPECT_EQ(st->slotsUsable, 1);
}

TEST_F(SlotCommandTest, ClearingRecreatesAMissingFolder) {
  start();
  formatAll();
  fs::remove_all("save");
  ASSERT_EQ(SAVE_requestClearSlot(0, 0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_CLEAR), 0);
  EXPECT_EQ(fs::file_size(slotPath(0)), kD + 2);
}

// The slot finder takes the exact name first, and otherwise the first file
// whose name contains "Game%d"; never a temporary file.
TEST_F(SlotCommandTest, TheFinderPrefersTheExactName) {
  start();
  formatAll();
  std::vector<uint8_t> exact = readHostFile(slotPath(0));
  std::vector<uint8_t> other = exact;
  SLOTW_flipByte(&other, 500);
  ASSERT_EQ(SLOTW_writeFile("save/AGame1", other), 1);  // lists before "Game1"
  ASSERT_EQ(save_findSlotFile(0), 1);
  EXPECT_STREQ(save_state()->path, "save/Game1");
  fs::remove(slotPath(0));
  ASSERT_EQ(save_findSlotFile(0), 1);
  EXPECT_STREQ(save_state()->path, "save/AGame1");
  // Saving over a file found under another name leaves only the full name.
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_SAVE), 0);
  EXPECT_TRUE(fs::exists(slotPath(0)));
  EXPECT_FALSE(fs::exists("save/AGame1"));
  fs::remove(slotPath(0));
  ASSERT_EQ(SLOTW_writeFile("save/~slot1.tmp", exact), 1);
  EXPECT_EQ(save_findSlotFile(0), 0);
}

// With a suffix callback, files are named "Game%d" and the suffix.
int suffix(int32_t slot, char* out, int32_t, int32_t) {
  std::sprintf(out, ".s%d", slot);
  return 1;
}

TEST_F(SlotCommandTest, TheSuffixCallbackNamesTheFiles) {
  SaveConfig c = config();
  c.nameSuffix = suffix;
  c.slotFolder = "save\\";
  start(3, c);
  ASSERT_EQ(SAVE_requestFormat(0, -2), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_FORMAT), 0);
  EXPECT_TRUE(fs::exists("save/Game1.s0"));
  EXPECT_TRUE(fs::exists("save/Game3.s2"));
  EXPECT_EQ(SAVE_getSlotsSize(), static_cast<int32_t>(kD * 3));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace savetest
