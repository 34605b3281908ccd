// The slot summary read from a user block the player can change: the game's
// own bytes read back, a short block refused, the play time clamped and the
// options handed on only when they make sense.
#include "frontend/save/summary.h"

#include <gtest/gtest.h>

#include <vector>

#include "level/rules/save.h"
#include "packet_writer.h"

namespace EMBER_TEST_FILE {

namespace {

// Summary bytes come from the game's writer, IV_saveSummaryBytes, or from the test writer,
// PKTW_summary, and go through SAVEUI_readSummary. The first test compares the two writers byte
// for byte, so the later ones can build their input with the test writer alone. Results are judged
// by the return value, the filled struct and a separate flag for the options, with
// SAVEUI_summarySeconds turning the times into one total.
TEST(SaveSummary, TheGamesOwnBlockReadsBackFieldByField) {
  SaveSlotSummary written = {};
  written.markA = 1;
  written.markB = 1;
  written.hours = 26;
  written.minutes = 3;
  written.seconds = 4;
  written.healthSlots = 5;
  written.titanTablets = 6;
  written.emperorCoins = 7;
  written.priestAmulets = 255;
  written.options = {1, 0x0a0b0c0d, 70, 40};
  uint8_t bytes[IV_SAVE_SUMMARY_SIZE];
  IV_saveSummaryBytes(&written, bytes);
  PacketWriterSummary w;
  w.hours = 26;
  w.minutes = 3;
  w.seconds = 4;
  const uint8_t counts[4] = {5, 6, 7, 255};
  std::copy(counts, counts + 4, w.counts);
  const uint32_t options[4] = {1, 0x0a0b0c0d, 70, 40};
  std::copy(options, options + 4, w.options);
  // The marks are not set on w, so equality here also needs the test writer to start with both at
  // 1.
  EXPECT_EQ(PKTW_summary(w), std::vector<uint8_t>(bytes, bytes + IV_SAVE_SUMMARY_SIZE));

  SaveSlotSummary read;
  int32_t optionsValid = 0;
  ASSERT_EQ(SAVEUI_readSummary(bytes, IV_SAVE_SUMMARY_SIZE, &read, &optionsValid), 1);
  EXPECT_EQ(read.hours, 26u);
  EXPECT_EQ(read.minutes, 3u);
  EXPECT_EQ(read.seconds, 4u);
  EXPECT_EQ(read.priestAmulets, 255);
  EXPECT_EQ(read.emperorCoins, 7);
  EXPECT_EQ(read.options.optionFlags, 0x0a0b0c0du);
  EXPECT_EQ(read.options.musicVolume, 70);
  EXPECT_EQ(optionsValid, 1);
  EXPECT_EQ(SAVEUI_summarySeconds(&read), 26 * 3600 + 3 * 60 + 4);
}

TEST(SaveSummary, ABlockShorterThanTheSummaryIsRefused) {
  const std::vector<uint8_t> whole = PKTW_summary(PacketWriterSummary{});
  SaveSlotSummary read;
  // Both outputs start non-zero, so the zeroes expected after the refusal show they were reset and
  // not merely left alone.
  read.hours = 9;
  int32_t optionsValid = 1;
  EXPECT_EQ(SAVEUI_readSummary(whole.data(), IV_SAVE_SUMMARY_SIZE - 1, &read, &optionsValid), 0);
  EXPECT_EQ(read.hours, 0u);
  EXPECT_EQ(optionsValid, 0);
  EXPECT_EQ(SAVEUI_readSummary(nullptr, IV_SAVE_SUMMARY_SIZE, &read, nullptr), 0);
  EXPECT_EQ(SAVEUI_readSummary(whole.data(), -1, &read, nullptr), 0);
  // The full size succeeds with a null flag pointer, so that pointer is not what refused the two
  // calls above.
  EXPECT_EQ(SAVEUI_readSummary(whole.data(), IV_SAVE_SUMMARY_SIZE, &read, nullptr), 1);
}

TEST(SaveSummary, PlayTimesOutOfRangeAreClamped) {
  struct Row {
    uint32_t hours, minutes, seconds;
    // 99:59:59 gives 356400 + 3540 + 59 = 359999. 1:75:00 gives 3600 + 4500 = 8100 and must read
    // back as 2:15:00 to keep the minutes under 60.
    int32_t total;
  } const rows[] = {
      {99, 59, 59, SAVEUI_MAX_PLAY_SECONDS},
      {100, 0, 0, SAVEUI_MAX_PLAY_SECONDS},
      {0xffffffffu, 0xffffffffu, 0xffffffffu, SAVEUI_MAX_PLAY_SECONDS},
      {0, 0, 3600, 3600},  // an hour written as seconds
      {1, 75, 0, 3600 + 75 * 60},
  };
  for (const Row& r : rows) {
    PacketWriterSummary w;
    w.hours = r.hours;
    w.minutes = r.minutes;
    w.seconds = r.seconds;
    const std::vector<uint8_t> bytes = PKTW_summary(w);
    SaveSlotSummary read;
    ASSERT_EQ(SAVEUI_readSummary(bytes.data(), static_cast<int32_t>(bytes.size()), &read, nullptr), 1);
    EXPECT_EQ(SAVEUI_summarySeconds(&read), r.total) << r.hours << " " << r.minutes << " " << r.seconds;
    EXPECT_LE(read.hours, 99u);
    EXPECT_LT(read.minutes, 60u);
    EXPECT_LT(read.seconds, 60u);
  }
}

TEST(SaveSummary, OptionsAreHandedOnOnlyWithBothMarksAndVolumesInRange) {
  // Volumes run from 0 to 100 with both ends allowed, so 101 fails, and 0xffffffff must not slip
  // through as -1. A mark counts when it is non-zero, as 7 and 9 show.
  struct Row {
    uint16_t markA, markB;
    uint32_t music, fx;
    int32_t valid;
  } const rows[] = {
      {1, 1, 100, 0, 1},   {1, 1, 300, 50, 0},          {1, 1, 50, 101, 0},
      {0, 1, 50, 50, 0},   {1, 0, 50, 50, 0},           {1, 1, 0xffffffffu, 50, 0},
      {7, 9, 0, 100, 1},
  };
  for (const Row& r : rows) {
    PacketWriterSummary w;
    w.markA = r.markA;
    w.markB = r.markB;
    w.options[2] = r.music;
    w.options[3] = r.fx;
    const std::vector<uint8_t> bytes = PKTW_summary(w);
    SaveSlotSummary read;
    // Neither valid answer, so a read that left the flag unwritten would fail. Bad options clear
    // the flag but the read itself still returns 1.
    int32_t valid = -1;
    ASSERT_EQ(SAVEUI_readSummary(bytes.data(), static_cast<int32_t>(bytes.size()), &read, &valid), 1);
    EXPECT_EQ(valid, r.valid) << r.markA << " " << r.markB << " " << r.music << " " << r.fx;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
