#include "platform/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/headless/sound.h"
#include "platform/window.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr uint32_t kRate = 8000;

// The headless device on the manual clock, keeping what it mixes.
class SoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    PF_selectBackend("headless");
    PF_clockSetManual(1);
    PF_headlessSoundSetRate(kRate);
    ASSERT_EQ(PF_soundOpen(), 1);
    PF_headlessSoundCapture(1);
  }
  void TearDown() override {
    PF_headlessSoundCapture(0);
    PF_soundClose();
    PF_headlessSoundSetRate(0);
    PF_clockSetManual(0);
  }

  // A buffer of 16-bit samples (mono or interleaved stereo).
  static PfSoundBuffer* make16(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                               uint32_t flags = 0) {
    PfSoundFormat f = {rate, 16, channels};
    PfSoundBuffer* b = PF_soundBufferCreate(&f, static_cast<uint32_t>(samples.size() * 2), flags);
    if (b) write(b, 0, samples.data(), static_cast<uint32_t>(samples.size() * 2));
    return b;
  }

  static void write(PfSoundBuffer* b, uint32_t offset, const void* bytes, uint32_t n) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(PF_soundBufferLock(b, offset, n, &p1, &n1, &p2, &n2), 1);
    std::memcpy(p1, bytes, n1);
    if (n2) std::memcpy(p2, static_cast<const uint8_t*>(bytes) + n1, n2);
    ASSERT_EQ(PF_soundBufferUnlock(b), 1);
  }

  // Mixes n frames and answers them.
  static std::vector<int16_t> hear(uint32_t n) {
    uint32_t first = PF_headlessSoundCaptureFrames();
    PF_headlessSoundMix(n);
    std::vector<int16_t> out(2 * n);
    EXPECT_EQ(PF_headlessSoundReadCapture(first, out.data(), n), n);
    return out;
  }

  static int16_t peak(const std::vector<int16_t>& frames, int side) {
    int16_t m = 0;
    for (size_t i = side; i < frames.size(); i += 2) m = std::max<int16_t>(m, std::abs(frames[i]));
    return m;
  }
};

std::vector<int16_t> ramp(int n, int from, int by) {
  std::vector<int16_t> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<int16_t>(from + i * by));
  return v;
}

TEST_F(SoundDevice, FullVolumeMonoAtTheOutputRateIsCopiedExactly) {
  PfSoundBuffer* b = make16(ramp(16, 100, 100), 1, kRate);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(PF_soundBufferPlay(b, 0), 1);
  EXPECT_EQ(PF_soundBufferGetStatus(b), PF_SOUND_PLAYING);
  std::vector<int16_t> out = hear(20);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(out[2 * i], 100 + 100 * i) << i;
    EXPECT_EQ(out[2 * i + 1], 100 + 100 * i) << i;
  }
  // Not looping: it stopped at its end, the cursor back at the start.
  for (int i = 16; i < 20; ++i) EXPECT_EQ(out[2 * i], 0);
  EXPECT_EQ(PF_soundBufferGetStatus(b), 0u);
  uint32_t pos = 99;
  EXPECT_EQ(PF_soundBufferGetPlayPosition(b, &pos), 1);
  EXPECT_EQ(pos, 0u);
}

TEST_F(SoundDevice, LoopingWrapsAndTheCursorCountsBytes) {
  PfSoundBuffer* b = make16(ramp(10, 1000, 1000), 1, kRate);
  ASSERT_EQ(PF_soundBufferPlay(b, 1), 1);
  EXPECT_EQ(PF_soundBufferGetStatus(b), PF_SOUND_PLAYING | PF_SOUND_LOOPING);
  std::vector<int16_t> out = hear(25);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(out[2 * i], 1000 + 1000 * (i % 10)) << i;
  uint32_t pos = 0;
  PF_soundBufferGetPlayPosition(b, &pos);
  EXPECT_EQ(pos, 5u * 2);
  // Stopping keeps the cursor; playing goes on from it.
  PF_soundBufferStop(b);
  EXPECT_EQ(hear(3)[0], 0);
  PF_soundBufferPlay(b, 1);
  EXPECT_EQ(hear(1)[0], 6000);
}

TEST_F(SoundDevice, ResamplesLinearly) {
  // Half the output rate: every second output frame lies half-way.
  PfSoundBuffer* b = make16({0, 1000, 2000, 3000}, 1, kRate / 2);
  PF_soundBufferPlay(b, 0);
  std::vector<int16_t> out = hear(8);
  std::vector<int16_t> left;
  for (int i = 0; i < 8; ++i) left.push_back(out[2 * i]);
  EXPECT_EQ(left, (std::vector<int16_t>{0, 500, 1000, 1500, 2000, 2500, 3000, 3000}));
}

TEST_F(SoundDevice, VolumeIsTenToTheVolumeOver2000) {
  struct Case {
    int32_t volume;
    double gain;
  } cases[] = {{0, 1.0}, {-600, 0.501187}, {-2000, 0.1}, {-20000, 0.00001}, {500, 1.0}};
  for (const Case& c : cases) {
    PfSoundBuffer* b = make16(std::vector<int16_t>(64, 20000), 1, kRate);
    PF_soundBufferSetVolume(b, c.volume);
    int32_t kept = 1;
    PF_soundBufferGetVolume(b, &kept);
    EXPECT_EQ(kept, std::min(0, std::max(-10000, c.volume)));
    PF_soundBufferPlay(b, 1);
    std::vector<int16_t> out = hear(4);
    EXPECT_NEAR(out[0], 20000 * c.gain, 1.0) << c.volume;
    PF_soundBufferRelease(b);
  }
}

TEST_F(SoundDevice, EightBitStereoAndTheMixOfTwoBuffersClamp) {
  PfSoundFormat f = {kRate, 8, 2};
  PfSoundBuffer* b = PF_soundBufferCreate(&f, 9, 0);  // 4 whole frames
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(PF_soundBufferGetSize(b), 8u);
  const uint8_t bytes[8] = {0x80, 0xc0, 0x40, 0x80, 0xff, 0x00, 0x80, 0x80};
  write(b, 0, bytes, 8);
  PfSoundBuffer* loud = make16(std::vector<int16_t>(4, 30000), 1, kRate);
  PF_soundBufferPlay(b, 0);
  std::vector<int16_t> out = hear(4);
  EXPECT_EQ(out, (std::vector<int16_t>{0, 64 * 256, -64 * 256, 0, 127 * 256, -128 * 256, 0, 0}));
  PF_soundBufferPlay(b, 0);
  PF_soundBufferPlay(loud, 0);
  out = hear(4);
  EXPECT_EQ(out[1], 32767);  // 30000 + 16384 is clamped
  EXPECT_EQ(out[3], 30000);
  EXPECT_EQ(out[4], 32767);  // 30000 + 32512
  EXPECT_EQ(out[5], 30000 - 32768);
}

TEST_F(SoundDevice, LockComesInTwoPartsAcrossTheEnd) {
  PfSoundBuffer* b = make16(std::vector<int16_t>(8, 0), 1, kRate);
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(PF_soundBufferLock(b, 12, 8, &p1, &n1, &p2, &n2), 1);
  EXPECT_EQ(n1, 4u);
  EXPECT_EQ(n2, 4u);
  EXPECT_NE(p2, nullptr);
  // One lock at a time; a bad region is refused.
  void *q1, *q2;
  uint32_t m1, m2;
  EXPECT_EQ(PF_soundBufferLock(b, 0, 2, &q1, &m1, &q2, &m2), 0);
  int16_t tail[2] = {7, 8}, head[2] = {5, 6};
  std::memcpy(p1, tail, 4);
  std::memcpy(p2, head, 4);
  // Nothing is heard of the locked region before the unlock.
  PF_soundBufferPlay(b, 1);
  EXPECT_EQ(hear(1)[0], 0);
  PF_soundBufferUnlock(b);
  std::vector<int16_t> out = hear(8);
  std::vector<int16_t> left;
  for (int i = 0; i < 8; ++i) left.push_back(out[2 * i]);
  EXPECT_EQ(left, (std::vector<int16_t>{6, 0, 0, 0, 0, 7, 8, 5}));
  EXPECT_EQ(PF_soundBufferLock(b, 16, 2, &q1, &m1, &q2, &m2), 0);
  EXPECT_EQ(PF_soundBufferLock(b, 0, 17, &q1, &m1, &q2, &m2), 0);
  EXPECT_EQ(PF_soundBufferLock(b, 0, 0, &q1, &m1, &q2, &m2), 0);
  EXPECT_EQ(PF_soundBufferUnlock(b), 0);
}

TEST_F(SoundDevice, BadFormatsAreRefused) {
  PfSoundFormat bad[] = {{kRate, 12, 1}, {kRate, 16, 3}, {kRate, 16, 0}, {50, 16, 1}, {300000, 8, 1}};
  for (const PfSoundFormat& f : bad) EXPECT_EQ(PF_soundBufferCreate(&f, 64, 0), nullptr);
  PfSoundFormat ok = {kRate, 16, 2};
  EXPECT_EQ(PF_soundBufferCreate(&ok, 3, 0), nullptr);  // not one whole frame
  EXPECT_EQ(PF_soundBufferCreate(nullptr, 64, 0), nullptr);
}

TEST_F(SoundDevice, ThreeDSettingsWaitForTheCommit) {
  PfSoundBuffer* b = make16(std::vector<int16_t>(64, 10000), 1, kRate, PF_SOUND_BUFFER_3D);
  PF_soundBufferPlay(b, 1);
  // At the listener: both sides at full level.
  std::vector<int16_t> out = hear(2);
  EXPECT_EQ(out[0], 10000);
  EXPECT_EQ(out[1], 10000);
  PF_soundBufferSet3DPosition(b, 4, 0, 0);
  PF_soundBufferSetDistances(b, 1, 100);
  EXPECT_EQ(hear(1)[0], 10000);
  PfSound3D s;
  PF_soundBufferGet3D(b, &s);
  EXPECT_EQ(s.x, 0.0f);
  PF_soundListenerCommit();
  PF_soundBufferGet3D(b, &s);
  EXPECT_EQ(s.x, 4.0f);
  EXPECT_EQ(s.maxDistance, 100.0f);
  // Four units to the right: a quarter of the level, on the right only.
  out = hear(1);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 2500);
  // A 2-D buffer takes no 3-D setting.
  PfSoundBuffer* flat = make16({1}, 1, kRate);
  EXPECT_EQ(PF_soundBufferSet3DPosition(flat, 1, 2, 3), 0);
  EXPECT_EQ(PF_soundBufferGet3D(flat, &s), 0);
}

TEST_F(SoundDevice, DistanceAndPanFollowTheListener) {
  PfSoundBuffer* b = make16(std::vector<int16_t>(64, 8000), 1, kRate, PF_SOUND_BUFFER_3D);
  PF_soundBufferPlay(b, 1);
  PF_soundBufferSetDistances(b, 2, 10);
  struct Case {
    float src[3];
    float listener[3];
    float front[3];
    float top[3];
    int headRelative;
    int16_t left, right;
  } cases[] = {
      // Inside the minimum distance: full level, straight ahead.
      {{0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, 8000, 8000},
      // Four units ahead: min / distance = 1/2.
      {{0, 0, 4}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, 4000, 4000},
      // Beyond the maximum distance the level stays at min / max.
      {{0, 0, 40}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, 1600, 1600},
      // The listener moved: the source is 2 units to its left.
      {{0, 0, 0}, {2, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, 8000, 0},
      // The listener faces +y with the top (0, 0, -1): +x is still its right.
      {{3, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, -1}, 0, 0, 5333},
      // Turned round, +x is on the left.
      {{3, 0, 0}, {0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 0, 5333, 0},
      // Head-relative: the position is taken in the listener's space as it is.
      {{-3, 0, 0}, {50, 50, 50}, {0, 0, -1}, {0, 1, 0}, 1, 5333, 0},
      // Half-way to the right: the left side is attenuated by the pan.
      {{2, 0, 2}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0, 1657, 5657},
  };
  for (const Case& c : cases) {
    PF_soundBufferSet3DPosition(b, c.src[0], c.src[1], c.src[2]);
    PF_soundBufferSetHeadRelative(b, c.headRelative);
    PF_soundListenerSetPosition(c.listener[0], c.listener[1], c.listener[2]);
    PF_soundListenerSetOrientation(c.front[0], c.front[1], c.front[2], c.top[0], c.top[1], c.top[2]);
    PF_soundListenerCommit();
    std::vector<int16_t> out = hear(1);
    EXPECT_NEAR(out[0], c.left, 1) << c.src[0] << "," << c.src[1] << "," << c.src[2];
    EXPECT_NEAR(out[1], c.right, 1) << c.src[0] << "," << c.src[1] << "," << c.src[2];
  }
  PF_soundListenerSetVelocity(1, 2, 3);
  PF_soundListenerCommit();
  PfSoundListener l;
  PF_soundListenerGet(&l);
  EXPECT_EQ(l.velocity[2], 3.0f);
  EXPECT_EQ(l.top[1], 1.0f);
}

TEST_F(SoundDevice, StereoThreeDBuffersAreHeardAsMono) {
  PfSoundBuffer* b = make16({1000, 3000, 1000, 3000}, 2, kRate, PF_SOUND_BUFFER_3D);
  PF_soundBufferPlay(b, 1);
  std::vector<int16_t> out = hear(1);
  EXPECT_EQ(out[0], 2000);
  EXPECT_EQ(out[1], 2000);
}

TEST_F(SoundDevice, TheManualClockDrivesTheMix) {
  uint64_t before = PF_headlessSoundMixedFrames();
  PF_clockAdvance(100);
  EXPECT_EQ(PF_headlessSoundMixedFrames() - before, kRate / 10);
  // A buffer started now hears nothing of the time before it.
  PfSoundBuffer* b = make16(ramp(8000, 1, 1), 1, kRate);
  PF_soundBufferPlay(b, 0);
  PF_clockAdvance(250);
  uint32_t pos = 0;
  PF_soundBufferGetPlayPosition(b, &pos);
  EXPECT_EQ(pos, 2u * kRate / 4);
}

TEST(SoundDeviceClosed, EverythingFailsQuietly) {
  PF_selectBackend("headless");
  PF_headlessSoundFailOpen(1);
  EXPECT_EQ(PF_soundOpen(), 0);
  EXPECT_EQ(PF_soundIsOpen(), 0);
  PF_headlessSoundFailOpen(0);
  PfSoundFormat f = {22050, 16, 1};
  EXPECT_EQ(PF_soundBufferCreate(&f, 64, 0), nullptr);
  EXPECT_EQ(PF_soundOutputRate(), 0u);
  int16_t out[4] = {1, 2, 3, 4};
  PF_soundMixOutput(out, 2);
  EXPECT_EQ(out[3], 0);
  // Closing releases the buffers still alive.
  ASSERT_EQ(PF_soundOpen(), 1);
  EXPECT_EQ(PF_soundOpen(), 1);
  EXPECT_EQ(PF_soundOutputRate(), 44100u);
  PfSoundBuffer* b = PF_soundBufferCreate(&f, 64, 0);
  ASSERT_NE(b, nullptr);
  PF_soundClose();
  EXPECT_EQ(PF_soundBufferGetStatus(b), 0u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
