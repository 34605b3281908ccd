// Slot files: their bytes, the round trip through save and load, and the
// commands that check, format, clear and rewrite them.
#include <gtest/gtest.h>

#include <filesystem>

#include "world/save/save.h"
#include "world/save/slotfile.h"
#include "world/save_fixture.h"

namespace savetest {
namespace EMBER_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using SlotFileTest = SaveFixture;

// CRC-16/CCITT with start 0xFFFF, bit by bit.
uint16_t crcByHand(const std::vector<uint8_t>& b, size_t n) {
  uint32_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    // Bytes enter at the high end and bits leave at the top, so the order is most significant bit
    // first. The register is 32 bits wide, so each shift is masked back to 16; without the mask,
    // bits above 0xFFFF would stay in it.
    crc ^= static_cast<uint32_t>(b[i]) << 8;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return static_cast<uint16_t>(crc);
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // Low byte first. The last byte is cast before the shift because a uint8_t promotes to int,
  // where 0x80 << 24 would run into the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(SlotFileTest, ASavedSlotIsLaidOutByteForByte) {
  start();
  formatAll();
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 1), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_SAVE), 0);
  std::vector<uint8_t> file = readHostFile(slotPath(0));
  ASSERT_EQ(file.size(), kD + 2);
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8), bytes({0x54, 0x4F, 0x4C, 0x53, 0x54, 0, 0, 0}));
  EXPECT_EQ(le32(file, 8), 3u | 0x100 | 0x200 | 0x400);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[12])), "No Name");
  EXPECT_EQ(le32(file, 76), kU);
  // Packets: 4 bytes take 24, 72 take 92, 5 take 28; each starts 4-aligned.
  const size_t first = 84 + kU;
  // With the 36-byte user block the packets start at 120, 144 and 236, and the last ends at 264.
  // Each total is a 20-byte packet header plus the data, rounded up to a multiple of 4: 5 bytes
  // make 25, stored as 28.
  const size_t starts[] = {first, first + 24, first + 24 + 92};
  const uint32_t totals[] = {24, 92, 28};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(starts[i] % 4, 0u);
    EXPECT_EQ(le32(file, starts[i]), SLOTW_tag(g_modules[i].tag));
    EXPECT_EQ(le32(file, starts[i] + 4), totals[i]);
    // The data size is stored unrounded, so padding can be told from data: 5 here against a total
    // of 28.
    EXPECT_EQ(le32(file, starts[i] + 8), g_modules[i].data.size());
    // valueA sits in the upper half of its word with the lower half zero, so 0x0102 reads back as
    // 0x01020000. valueB, in the next word, takes the lower half.
    EXPECT_EQ(le32(file, starts[i] + 12), static_cast<uint32_t>(g_modules[i].valueA) << 16);
    EXPECT_EQ(le32(file, starts[i] + 16), g_modules[i].valueB);
  }
  const size_t end = starts[2] + 28;
  // The padding after 20 header and 5 data bytes, at 261 to 263, must be zero, as must the unused
  // rest up to kD. The CRC covers both, so stray bytes there would change it.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + starts[2] + 25, file.begin() + end), bytes({0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + end, file.begin() + kD), std::vector<uint8_t>(kD - end, 0));
  // The CRC covers the first kD bytes and follows them low byte first, so it does not cover
  // itself.
  EXPECT_EQ(file[kD] | file[kD + 1] << 8, crcByHand(file, kD));
  // The count runs from SetUp, so this also shows that formatting the three slots did not call the
  // saved callback.
  EXPECT_EQ(g_savedCalls, 1);
  // The temporary file went with the rename.
  EXPECT_FALSE(fs::exists("save/~slot1.tmp"));
}

TEST_F(SlotFileTest, RoundTripWithTheWriter) {
  start();
  formatAll();
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 1, 0, 0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_SAVE), 0);
  std::vector<uint8_t> written;
  ASSERT_EQ(SLOTW_build(writerSlot(), &written), 1);
  EXPECT_EQ(readHostFile(slotPath(1)), written);

  // Slot 2 holds the writer's file with other values; loading it hands each
  // module its packet in registration order.
  g_modules[1].valueA = 0x7777;
  // writerSlot() reads the modules as they are now, so it has to come after the change to valueA.
  // The new value tells this file from the one saved to slot 1.
  SlotWriterSlot other = writerSlot();
  ASSERT_EQ(SLOTW_build(other, &written), 1);
  ASSERT_EQ(SLOTW_writeFile(slotPath(2).c_str(), written), 1);
  ASSERT_EQ(SAVE_requestLoad(0, 2, 0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_LOAD), 0);
  // Drops the "save" lines logged by the first save, leaving restores alone to compare.
  g_log.clear();
  // AAAA answers 1, then 2; BBBB answers 3, then 2 once its list has run out; CCCC answers 2 at
  // once. In the expected log BBBB comes again without a second request, AAAA comes again after
  // its second request, and "done" follows when all three have answered 2.
  g_modules[0].answers = {1, 2};
  g_modules[1].answers = {3};
  for (int i = 0; i < 3; ++i) SAVE_restorePacket(SLOTW_tag(g_modules[i].tag));
  frame();
  SAVE_restorePacket(SAVE_tag("AAAA"));
  frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"restore AAAA", "restore BBBB", "restore CCCC", "restore BBBB",
                                             "restore AAAA", "done"}));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // AAAA and BBBB were called twice, so the last entry is the one from the call that finished
    // the restore.
    EXPECT_EQ(g_modules[i].received.back(), g_modules[i].data);
    EXPECT_EQ(g_modules[i].values.back(), std::make_pair(g_modules[i].valueA, g_modules[i].valueB));
  }
}

TEST_F(SlotFileTest, SavingWithTheCaptureFlagKeepsACopyForACheckpoint) {
  start();
  formatAll();
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 0, 1, 0), 1);
  run();
  EXPECT_EQ(SAVE_hasCapture(), 1);
  ASSERT_EQ(SAVE_requestRestore(), 1);
  // Code 11 is the restore command. Comparing the whole list also shows that no check is queued
  // behind it.
  EXPECT_EQ(run(), (std::vector<std::pair<int, int>>{{11, 0}}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SAVE_restorePacket(SLOTW_tag(g_modules[i].tag)), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_modules[i].received.at(0), g_modules[i].data);
  // A save without the flag leaves the capture unmarked.
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
  run();
  EXPECT_EQ(SAVE_hasCapture(), 0);
}

TEST_F(SlotFileTest, LoadingWithTheCaptureFlagAlsoFillsTheCapture) {
  start();
  formatAll();
  givePackets();
  std::vector<uint8_t> image;
  ASSERT_EQ(SLOTW_build(writerSlot(), &image), 1);
  ASSERT_EQ(SLOTW_writeFile(slotPath(0).c_str(), image), 1);
  ASSERT_EQ(SAVE_requestLoad(0, 0, 1), 1);
  run();
  EXPECT_EQ(SAVE_hasCapture(), 1);
  // With the loaded packets gone, the data handed to BBBB below can come from the capture alone.
  SAVE_freeLoadedPackets();
  ASSERT_EQ(SAVE_requestRestore(), 1);
  run();
  EXPECT_EQ(SAVE_restorePacket(SAVE_tag("BBBB")), 0);
  EXPECT_EQ(g_modules[1].received.at(0), g_modules[1].data);
}

// One way to spoil a slot file and the status the check must then report. The function edits a
// copy of a sound image in place.
struct CheckCase {
  const char* what;
  void (*damage)(std::vector<uint8_t>* image);  // null: the file is missing
  int status;
};

TEST_F(SlotFileTest, TheCheckGivesEachSlotItsStatus) {
  // A sound file has exactly kD + 2 = 8194 bytes, so 8195, 8193 and 0 are all size errors. The
  // flip at kD + 1 hits the stored CRC and the one at 200 hits the data it covers; both give the
  // same status.
  const CheckCase cases[] = {
      {"sound", [](std::vector<uint8_t>*) {}, SAVE_OK},
      {"one byte more", [](std::vector<uint8_t>* b) { b->push_back(0); }, SAVE_ERR_SIZE},
      {"one byte less", [](std::vector<uint8_t>* b) { SLOTW_cut(b, kD + 1); }, SAVE_ERR_SIZE},
      {"empty", [](std::vector<uint8_t>* b) { b->clear(); }, SAVE_ERR_SIZE},
      {"wrong CRC", [](std::vector<uint8_t>* b) { SLOTW_flipByte(b, kD + 1); }, SAVE_ERR_CRC},
      {"flipped data", [](std::vector<uint8_t>* b) { SLOTW_flipByte(b, 200); }, SAVE_ERR_CRC},
      {"missing", nullptr, SAVE_ERR_MISSING},
  };
  start();
  formatAll();
  std::vector<uint8_t> sound = readHostFile(slotPath(0));
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts again from the sound image, so damage does not add up from case to case.
    std::vector<uint8_t> image = sound;
    if (c.damage) {
      c.damage(&image);
      ASSERT_EQ(SLOTW_writeFile(slotPath(1).c_str(), image), 1);
    } else {
      fs::remove(slotPath(1));
    }
    ASSERT_EQ(SAVE_requestCheck(0), 1);
    // The command ends with 20 for every kind of damage, a missing file included; the slot's
    // status tells the kinds apart.
    EXPECT_EQ(run(), (std::vector<std::pair<int, int>>{{1, c.status == SAVE_OK ? 0 : 20}}));
    // Starting at -1 keeps a status that was never filled in from passing as 0.
    int32_t statuses[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(SAVE_getSlotStatus(i, &statuses[i]), 1);
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(statuses[1], c.status);
    EXPECT_EQ(statuses[2], 0);
  }
}

TEST_F(SlotFileTest, NoSlotFilesAtAllIsNoErrorAndLeavesTheStatuses) {
  start();
  formatAll();
  // Gives the statuses a mix of values first. A later check that reset them to 0 would show at
  // slot 1, and one that marked everything missing would show at slots 0 and 2.
  fs::remove(slotPath(1));
  ASSERT_EQ(SAVE_requestCheck(0), 1);
  ASSERT_EQ(resultOf(run(), SAVE_CMD_CHECK), SAVE_ERR_DAMAGED);
  fs::remove_all("save");
  SAVE_enable(0);  // the device is no longer usable
  SAVE_enable(1);
  ASSERT_EQ(SAVE_requestCheck(0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_CHECK), 0);
  const int32_t expected[3] = {0, SAVE_ERR_MISSING, 0};
  for (int i = 0; i < 3; ++i) {
    int32_t st = -1;
    ASSERT_EQ(SAVE_getSlotStatus(i, &st), 1);
    EXPECT_EQ(st, expected[i]) << i;
  }
  EXPECT_EQ(SAVE_getStatus()->slotsUsable, 0);
  // Not usable: saving and loading are refused.
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
  ASSERT_EQ(SAVE_requestLoad(0, 0, 0), 1);
  // Both requests are accepted with 1; the refusal arrives as result 11 when each command runs,
  // and no check follows.
  EXPECT_EQ(run(), (std::vector<std::pair<int, int>>{{3, 11}, {4, 11}}));
}

TEST_F(SlotFileTest, FormattingCreatesEverySlotOnceAndOneSlotAlone) {
  start();
  ASSERT_EQ(SAVE_requestFormat(0, -2), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_FORMAT), 0);
  // Apart from the user block size this is the writer's default slot, so a change to those
  // defaults changes what a formatted file is expected to hold.
  SlotWriterSlot empty;
  empty.userSize = kU;
  std::vector<uint8_t> expected;
  ASSERT_EQ(SLOTW_build(empty, &expected), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(readHostFile(slotPath(i)), expected) << i;
  SaveStatus* st = SAVE_getStatus();
  EXPECT_EQ(st->slotsUsable, 1);
  EXPECT_EQ(st->folderPresent, 1);
  ASSERT_EQ(SAVE_requestFormat(0, -2), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_FORMAT), SAVE_ERR_FORMATTED);

  // One slot of an unusable device: only that file.
  fs::remove_all("save");
  // Switching off and on drops the usable state left by the first format; a usable device refuses
  // to be formatted, as just seen.
  SAVE_enable(0);
  SAVE_enable(1);
  ASSERT_EQ(SAVE_requestFormat(0, 1), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_FORMAT), 0);
  EXPECT_FALSE(fs::exists(slotPath(0)));
  // The folder was removed above, so formatting one slot has to create it again too.
  EXPECT_TRUE(fs::exists(slotPath(1)));
}

TEST_F(SlotFileTest, LoadRefusesClearedAndIncompleteSlots) {
  start();
  formatAll();
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
  run();
  ASSERT_EQ(SAVE_requestClearSlot(0, 0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_CLEAR), 0);
  ASSERT_EQ(SAVE_requestLoad(0, 0, 0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_LOAD), SAVE_ERR_UNUSABLE);

  SlotWriterSlot incomplete = writerSlot();
  // writerSlot() sets 0x200 | 0x400. Leaving out 0x200 is the one difference, and the writer
  // builds the image with it, so the refusal rests on that flag and not on a wrong size or CRC.
  incomplete.flags = 0x400;
  std::vector<uint8_t> image;
  ASSERT_EQ(SLOTW_build(incomplete, &image), 1);
  ASSERT_EQ(SLOTW_writeFile(slotPath(1).c_str(), image), 1);
  ASSERT_EQ(SAVE_requestLoad(0, 1, 0), 1);
  EXPECT_EQ(resultOf(run(), SAVE_CMD_LOAD), SAVE_ERR_WRITE);
  EXPECT_EQ(SAVE_hasLoadedPackets(), 0);
}

// A packet that would reach D ends the save with 7 and writes nothing; so
// does a size whose sum overflows 32 bits.
TEST_F(SlotFileTest, PacketsReachingTheEndDoNotFitAndTheOldSlotStays) {
  start();
  formatAll();
  givePackets();
  ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
  run();
  // 8192 - 120 - 24 - 92 = 7956 bytes, which must hold the third packet's 20-byte header as well
  // as its data.
  const uint32_t room = kD - (84 + kU) - 24 - 92;  // left for the third packet
  static uint8_t big[kD];
  struct Case {
    const char* what;
    uint32_t size;
    int result;
  };
  // room - 20 = 7936 ends at 8192 and is refused; room - 24 = 7932 ends at 8188 and fits.
  // 0xFFFFFFF0 plus the 20-byte header wraps to 4 in 32 bits, so a limit test on the wrapped sum
  // would let it through.
  const Case cases[] = {
      {"ends exactly at D", room - 20, SAVE_ERR_NO_ROOM},
      {"ends one word before D", room - 24, SAVE_OK},
      {"far beyond D", 0xFFFF, SAVE_ERR_NO_ROOM},
      {"a size that overflows 32-bit sums", 0xFFFFFFF0u, SAVE_ERR_NO_ROOM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The third module claims the size; its data is read only when it fits.
    bool real = c.size <= sizeof big;
    // Sizes above 8192 are merely claimed, with 4 real bytes behind them, so the save must refuse
    // before it copies anything. A claimedSize of 0 makes the module report its data's true size.
    g_modules[2].data.assign(big, big + (real ? c.size : 4));
    g_modules[2].claimedSize = real ? 0 : c.size;
    // Read anew for each case, because the case that fits rewrites the slot and later refusals
    // must leave that newer file in place.
    const std::vector<uint8_t> before = readHostFile(slotPath(0));
    ASSERT_EQ(SAVE_requestSave(0, 0, 0, 0), 1);
    EXPECT_EQ(resultOf(run(), SAVE_CMD_SAVE), c.result);
    if (c.result != SAVE_OK) {
      EXPECT_EQ(readHostFile(slotPath(0)), before);
    }
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
}  // namespace savetest
