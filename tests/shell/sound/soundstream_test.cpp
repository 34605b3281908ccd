/*
 * Drives the streaming sound output against the headless device with a manual clock, so playback
 * moves only when a test advances the time. Tests write constant-level blocks, step the clock, and
 * compare the played count and the captured samples with exact frame numbers. At 44100 Hz, 100 ms
 * are 4410 frames. The fixture sets up clock and device rate before the shell and the sound engine
 * start, and puts both back at the end.
 */
#include "shell/sound/soundstream.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/headless/sound.h"
#include "shell/shell_up.h"
#include "shell/sound/sound.h"
#include "shell/sound/soundengine.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr uint32_t kStreamRate = 44100;

class SoundStream : public ShellUp {
 protected:
  void SetUp() override {
    // Clock and rate are global platform state and must be in place before SOUND_init opens the
    // device.
    PF_clockSetManual(1);
    PF_headlessSoundSetRate(kStreamRate);
    ShellUp::SetUp();
    SOUND_setEnabled(1);
    SOUND_init(1u << 20);
    ASSERT_TRUE(snd_engineHasDevice());
  }
  void TearDown() override {
    // Some tests have shut the sound down already, so this may be the second call in a row.
    SOUND_shutdown();
    PF_headlessSoundCapture(0);
    ShellUp::TearDown();
    PF_headlessSoundSetRate(0);
    PF_clockSetManual(0);
  }
  // Stereo frames of one constant value.
  static std::vector<int16_t> level(uint32_t frames, int16_t value) { return std::vector<int16_t>(frames * 2, value); }
};

// Of 44100 frames offered, 22050 are taken and the next write gets 0. After 100 ms 4410 frames
// have been played, and exactly that many fit again.
TEST_F(SoundStream, RingTakesHalfASecondAheadAndTheClockFollowsTheDevice) {
  ASSERT_EQ(SOUND_streamOpen(kStreamRate, 2), 1);
  EXPECT_EQ(SOUND_streamRate(), kStreamRate);
  const auto block = level(kStreamRate, 1000);
  EXPECT_EQ(SOUND_streamWrite(block.data(), kStreamRate), kStreamRate / 2);
  EXPECT_EQ(SOUND_streamWrite(block.data(), 10), 0u);
  EXPECT_EQ(SOUND_streamPlayed(), 0u);
  PF_clockAdvance(100);
  EXPECT_EQ(SOUND_streamPlayed(), kStreamRate / 10);
  // What was played makes room again.
  EXPECT_EQ(SOUND_streamWrite(block.data(), kStreamRate), kStreamRate / 10);
}

TEST_F(SoundStream, PlaysWhatIsWrittenThenSilenceAndItsClockRunsOn) {
  ASSERT_EQ(SOUND_streamOpen(kStreamRate, 2), 1);
  PF_headlessSoundCapture(1);
  const auto block = level(kStreamRate / 10, 2000);
  ASSERT_EQ(SOUND_streamWrite(block.data(), kStreamRate / 10), kStreamRate / 10);
  // Starved for a whole second, looked at as a player does: the old sound
  // is never played again.
  for (int i = 0; i < 50; i++) {
    PF_clockAdvance(20);
    // Each 20 ms step adds 882 frames, also after the 4410 written ones have run out.
    EXPECT_EQ(SOUND_streamPlayed(), (i + 1) * kStreamRate / 50);
  }
  std::vector<int16_t> heard(2 * kStreamRate);
  ASSERT_EQ(PF_headlessSoundReadCapture(0, heard.data(), kStreamRate), kStreamRate);
  EXPECT_EQ(heard[2 * 100], 2000);
  // Starts 16 frames past the end of the written block to leave a margin there, and samples every
  // 97th frame of the rest.
  for (uint32_t i = kStreamRate / 10 + 16; i < kStreamRate; i += 97) ASSERT_EQ(heard[2 * i], 0) << i;
  // Writing goes on at the play cursor.
  ASSERT_EQ(SOUND_streamWrite(block.data(), kStreamRate / 10), kStreamRate / 10);
  // The capture is read 10 frames past the first second, where the new block must already sound.
  // Had it been queued behind the silence, this frame would still be 0.
  PF_clockAdvance(50);
  std::vector<int16_t> after(2);
  ASSERT_EQ(PF_headlessSoundReadCapture(kStreamRate + 10, after.data(), 1), 1u);
  EXPECT_EQ(after[0], 2000);
}

// 1300 ms are 57330 frames, more than two fillings of 22050. With no look in between, the position
// in the ring alone could not tell how many rounds have passed.
TEST_F(SoundStream, ClockCountsWholeRoundsBetweenLooks) {
  ASSERT_EQ(SOUND_streamOpen(kStreamRate, 2), 1);
  PF_clockAdvance(1300);
  EXPECT_EQ(SOUND_streamPlayed(), kStreamRate * 13 / 10);
}

TEST_F(SoundStream, VolumeIsTheBuffersInHundredthsOfADecibel) {
  ASSERT_EQ(SOUND_streamOpen(kStreamRate, 2), 1);
  SOUND_streamSetVolume(-900);
  EXPECT_EQ(SOUND_streamGetVolume(), -900);
  SOUND_streamClose();
  EXPECT_EQ(SOUND_streamIsOpen(), 0);
  // The volume belongs to the open stream; with none open, 0 is reported.
  EXPECT_EQ(SOUND_streamGetVolume(), 0);
}

TEST_F(SoundStream, RefusedFormatsAndAudioOff) {
  EXPECT_EQ(SOUND_streamOpen(kStreamRate, 3), 0);
  EXPECT_EQ(SOUND_streamOpen(50, 2), 0);
  // From here on there is no device: opening fails, and writing and the clock give 0 instead of
  // failing hard.
  SOUND_shutdown();
  EXPECT_EQ(SOUND_streamDeviceRate(), 0u);
  EXPECT_EQ(SOUND_streamOpen(kStreamRate, 2), 0);
  const auto block = level(10, 1);
  EXPECT_EQ(SOUND_streamWrite(block.data(), 10), 0u);
  EXPECT_EQ(SOUND_streamPlayed(), 0u);
}

TEST_F(SoundStream, ShutdownClosesTheStream) {
  ASSERT_EQ(SOUND_streamOpen(kStreamRate, 1), 1);
  SOUND_shutdown();
  EXPECT_EQ(SOUND_streamIsOpen(), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
