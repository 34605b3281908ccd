// Sound on the real clock: the audio thread paces itself, and with SDL's
// "disk" audio driver the mix goes to a file that the test reads back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/window.h"
#include "shell/sound/sound.h"
#include "shell/shell_up.h"
#include "sound_bank_writer.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr uint32_t kRate = 44100;
constexpr double kTone = 440.0;
constexpr int16_t kAmplitude = 12000;

void writeToneBank(int loop, uint32_t frames) {
  SbwWaveBank w;
  w.name = "tonewaves";
  w.waves = {SBW_tone(kRate, 1, frames, kTone, kAmplitude)};
  SbwSound s;
  s.tracks.resize(1);
  s.tracks[0].waves = {{"tonewaves", 0}};
  s.tracks[0].loop = loop;
  SbwSoundBank b;
  b.sounds = {s};
  b.cues = {{"tone", {0}}};
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SBW_buildWaveBank(w, &bytes), 1);
  ASSERT_EQ(SBW_writeFile("tone.wwb", bytes), 1);
  ASSERT_EQ(SBW_buildSoundBank(b, &bytes), 1);
  ASSERT_EQ(SBW_writeFile("tone.wsb", bytes), 1);
}

// Waits on the real clock until `done` holds or `ms` have passed.
template <typename F>
bool waitForMs(F done, int ms) {
  for (int i = 0; i < ms / 5 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

class SoundRealClock : public ShellUp {
 protected:
  void SetUp() override {
    PF_clockSetManual(0);
    ShellUp::SetUp();
  }
  void TearDown() override {
    SOUND_shutdown();
    PF_selectBackend("headless");
    ShellUp::TearDown();
  }
};

TEST_F(SoundRealClock, TheAudioThreadEndsAShortWaveByItself) {
  writeToneBank(0, kRate / 10);
  SOUND_init(1u << 20);
  SoundBank* bank = SOUND_loadBank("tone");
  ASSERT_NE(bank, nullptr) << sound_lastError();
  int32_t key = SOUND_play(bank, 0);
  ASSERT_EQ(key, 100);
  EXPECT_TRUE(waitForMs([&] { return SOUND_isPlaying(key) == 0; }, 5000));
}

TEST_F(SoundRealClock, TheSdlDiskDriverWritesTheTone) {
  if (!PF_selectBackend("sdl")) GTEST_SKIP() << "built without SDL";
  const std::string out = dir_ + "/heard.raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  writeToneBank(1, kRate);
  SOUND_init(1u << 20);
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
  if (!snd_engineHasDevice()) GTEST_SKIP() << "SDL has no disk audio driver here";
  SoundBank* bank = SOUND_loadBank("tone");
  ASSERT_NE(bank, nullptr) << sound_lastError();
  ASSERT_GT(SOUND_play(bank, 0), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  SOUND_shutdown();  // closes the device and its file

  std::ifstream f(out, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(raw.size(), 4u * kRate / 4) << "less than a quarter second was written";
  std::vector<int16_t> left;
  for (size_t i = 0; i + 3 < raw.size(); i += 4)
    left.push_back(static_cast<int16_t>(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8)));
  size_t first = 0;
  while (first < left.size() && left[first] == 0) ++first;
  // A quarter second of the tone once it has started.
  ASSERT_GE(left.size() - first, size_t(kRate / 4));
  const size_t n = kRate / 4;
  int crossings = 0;
  double sum = 0;
  for (size_t i = first; i < first + n; ++i) {
    if (i > first && (left[i - 1] < 0) != (left[i] < 0)) ++crossings;
    sum += double(left[i]) * left[i];
  }
  double frequency = crossings / 2.0 / (double(n) / kRate);
  double rms = std::sqrt(sum / n);
  EXPECT_NEAR(frequency, kTone, 8.0);
  EXPECT_NEAR(rms, kAmplitude / std::sqrt(2.0), kAmplitude * 0.03);
  RecordProperty("frequency", std::to_string(frequency));
  RecordProperty("rms", std::to_string(rms));
  std::printf("disk driver: %zu frames written, tone %.1f Hz, rms %.0f (expected %.1f Hz, %.0f)\n", left.size(),
              frequency, rms, kTone, kAmplitude / std::sqrt(2.0));
}

// Without a sound card (here ALSA asked for a card that does not exist) the
// game plays silent: one line says so, and the sound library's own error
// lines stay out of the terminal.
TEST_F(SoundRealClock, NoOutputDeviceIsOneLineAndTheGamePlaysSilent) {
  if (!PF_selectBackend("sdl")) GTEST_SKIP() << "built without SDL";
  auto openWithoutCard = [] {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "hw:97", 1);
    SOUND_init(1u << 20);
    const bool silent = !snd_engineHasDevice();
    SOUND_shutdown();
    std::exit(silent ? 0 : 2);
  };
  EXPECT_EXIT(openWithoutCard(), ::testing::ExitedWithCode(0),
              ::testing::Eq("sound: no output device, playing silent\n"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
