/*
 * Exercises the shell's sound calls on a headless device whose clock the tests move by hand, so
 * each audio cycle happens when asked for and the mixed frames can be compared one by one. Helpers
 * build small wave and sound banks and write them as a .wwb and .wsb pair into the temporary
 * folder; a test then loads the pair, plays cues, advances the clock and looks at voices,
 * channels, device buffers and the captured mix. The tests lean on a fixed voice layout: 3-D plays
 * take voices from 0 up, 2-D plays from 32 up, and keys start at 100. The clock mode, the device
 * rate and the enabled switch outlive a test, so they are put back at its end.
 */
#include "shell/sound/sound.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/headless/sound.h"
#include "platform/sound.h"
#include "shell/core/bytes.h"
#include "shell/file/file.h"
#include "shell/core/hash.h"
#include "shell/core/maths.h"
#include "shell/core/memory.h"
#include "shell/shell_up.h"
#include "sound_bank_writer.h"

namespace EMBER_TEST_FILE {

namespace {

// A half of 2000 frames lasts 250 ms, so a channel's buffer of two halves holds 500 ms. One audio
// cycle is 16 ms or 128 frames, which gives the tick counts below: 70 ticks mix 8960 frames,
// enough for a check of 8000.
constexpr uint32_t kWaveRate = 8000;     // output and wave rate: a half holds 2000 frames
// Ample for the test banks: the frames of the "main" waves take (800 + 3000 + 8000) * 2 = 23600
// bytes.
constexpr uint32_t kPoolBytes = 1u << 20;

// Cues of the "main" bank.
enum { CUE_SHORT, CUE_LOOP, CUE_FADE_IN, CUE_FADE_OUT, CUE_3D, CUE_VARIED, CUE_MISSING, CUE_TWO_TRACKS, CUE_COUNT };
// The order must match the enum, and mainSounds() must add its cues in the same order, because
// tests pass the enum value as the cue index and CuesAreFoundByName expects to get it back.
const char* const kCueNames[CUE_COUNT] = {"short", "loop", "fadein", "fadeout", "threed", "varied", "missing", "two"};

// The wave is named by the wave bank's own name and an index in it, not by a file name. Fade times
// are in milliseconds, and 0 means no fade.
SbwTrack track(const char* bank, uint32_t wave, int loop, uint32_t fadeIn = 0, uint32_t fadeOut = 0) {
  SbwTrack t;
  t.waves = {{bank, wave}};
  t.loop = loop;
  t.fadeInMs = fadeIn;
  t.fadeOutMs = fadeOut;
  return t;
}

// Gives the sound a single track; a sound with more tracks has them pushed on afterwards, as
// mainSounds() does for sound 9. The category decides which volume setting acts on the sound.
SbwSound sound(const char* category, SbwTrack t, int is3D = 0) {
  SbwSound s;
  s.category = category;
  s.is3D = is3D;
  s.tracks = {t};
  return s;
}

// The "main" bank: waves of "mainwaves" at the output rate, so that what the
// device mixes at full volume is the wave itself.
//   wave 0: 800 frames counting 1, 2, ... (100 ms)
//   wave 1: 3000 frames counting 1, 11, 21, ... with a loop start in the middle
//   wave 2: a second of a 500 Hz tone
SbwWaveBank mainWaves() {
  // The ramps make a frame's value tell its position, so a skipped, repeated or stale frame shows
  // up as a wrong number. The steepest ramp ends at 1 + 10 * 2999 = 29991, which still fits 16
  // bits. The tone has 16 frames to a period and 500 whole periods, so it loops without a jump.
  SbwWaveBank w;
  w.name = "mainwaves";
  w.waves = {SBW_ramp(kWaveRate, 800, 1, 1), SBW_ramp(kWaveRate, 3000, 1, 10), SBW_tone(kWaveRate, 1, kWaveRate, 500.0, 8000)};
  // Set so that a test can tell whether the loop start is used: a loop back to frame 1000 would
  // continue with 10001, while a restart at the first frame continues with 1.
  w.waves[1].loopStart = 1000;
  w.waves[1].loopLength = 2000;
  return w;
}

// Cue and sound indices agree up to 5. The varied cue then takes sounds 5, 6 and 7, so the missing
// cue is index 6 but sound 8, and the two-track cue is index 7 but sound 9. Inserting a sound
// shifts these numbers, and EveryVariationOfACuePlays checks 5, 6 and 7 directly.
SbwSoundBank mainSounds() {
  SbwSoundBank s;
  s.sounds = {
      sound("fx", track("mainwaves", 0, 0)),                    // 0 short
      sound("fx", track("mainwaves", 1, 1)),                    // 1 loop
      sound("Music", track("mainwaves", 2, 1, 500)),            // 2 fade-in
      sound("Music", track("mainwaves", 2, 1, 0, 500)),         // 3 fade-out
      sound("fx", track("mainwaves", 2, 1), 1),                 // 4 3-D
      sound("fx", track("mainwaves", 2, 1)),                    // 5, 6, 7 variations
      sound("fx", track("mainwaves", 1, 1)),
      sound("fx", track("mainwaves", 0, 1)),
      sound("fx", track("nowaves", 0, 1)),                      // 8 wave bank never loaded
      sound("fx", track("mainwaves", 2, 1)),                    // 9 two tracks
  };
  // The first track loops and this one does not, so the two end at different times.
  s.sounds[9].tracks.push_back(track("mainwaves", 1, 0));
  s.cues = {{kCueNames[0], {0}}, {kCueNames[1], {1}}, {kCueNames[2], {2}},       {kCueNames[3], {3}},
            {kCueNames[4], {4}}, {kCueNames[5], {5, 6, 7}}, {kCueNames[6], {8}}, {kCueNames[7], {9}}};
  return s;
}

// Both files share the base name, which is what the load calls take; the wave bank's inner name
// may differ, as "mainwaves" does. Names are relative, so this must run after ShellUp::SetUp has
// changed into the temporary folder. A failed ASSERT here ends this function and marks the test
// failed, but the caller carries on.
void writeBank(const std::string& name, const SbwWaveBank& w, const SbwSoundBank& s) {
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SBW_buildWaveBank(w, &bytes), 1);
  ASSERT_EQ(SBW_writeFile((name + ".wwb").c_str(), bytes), 1);
  ASSERT_EQ(SBW_buildSoundBank(s, &bytes), 1);
  ASSERT_EQ(SBW_writeFile((name + ".wsb").c_str(), bytes), 1);
}

// The shell up in a temporary folder, the headless device at 8000 Hz on the
// manual clock keeping what it mixes, and sound started with the "main" bank
// on disk.
class Sound : public ShellUp {
 protected:
  // The order matters. The manual clock and the rate are in place before sound starts, the bank is
  // written once the working folder is the temporary one, and capture begins before any tick. A
  // cue played before the first tick therefore has its first frame at index 0 of the capture.
  void SetUp() override {
    PF_clockSetManual(1);
    PF_headlessSoundSetRate(kWaveRate);
    ShellUp::SetUp();
    writeBank("main", mainWaves(), mainSounds());
    SOUND_setEnabled(1);
    SOUND_init(kPoolBytes);
    ASSERT_TRUE(snd_engineHasDevice());
    PF_headlessSoundCapture(1);
  }

  // Sound goes down while the shell is still up. The rate and the clock are process-wide, so they
  // are reset last for tests that run later, such as those on the real clock.
  void TearDown() override {
    SOUND_shutdown();
    PF_headlessSoundCapture(0);
    ShellUp::TearDown();
    PF_headlessSoundSetRate(0);
    PF_clockSetManual(0);
  }

  // n cycles of the audio thread.
  static void tick(int n = 1) { PF_clockAdvance(SND_CYCLE_MS * n); }

  // A failed load is reported with the library's own message but does not stop the test, since a
  // function that returns a value cannot use ASSERT. The bank may then be null.
  static SoundBank* loadMain() {
    SoundBank* bank = SOUND_loadResidentBank("main");
    EXPECT_NE(bank, nullptr) << sound_lastError();
    return bank;
  }

  // The capture holds interleaved stereo, so n frames need 2 * n samples and the left ones sit at
  // even indices. It returns what was mixed since capture was switched on, not since the last
  // call.
  static std::vector<int16_t> heardLeft() {
    uint32_t n = PF_headlessSoundCaptureFrames();
    std::vector<int16_t> frames(2 * n);
    PF_headlessSoundReadCapture(0, frames.data(), n);
    std::vector<int16_t> left;
    for (uint32_t i = 0; i < n; ++i) left.push_back(frames[2 * i]);
    return left;
  }

  // Takes a voice index, not a key. The voice must hold a channel at the time of the call; a
  // pointer kept from it can be read later to see the channel's state change.
  static const SoundChannel* channelOf(int32_t voice) { return snd_getChannel(sound_getVoice(voice)->channel); }

  // Starts from 1 because the levels used here are 0 or below: a failed query cannot pass for full
  // volume.
  static int32_t deviceVolume(const SoundChannel* ch) {
    int32_t v = 1;
    EXPECT_EQ(PF_soundBufferGetVolume(ch->buffer, &v), 1);
    return v;
  }
};

// Keys go up by one for each successful play, whichever call made it, while voices are reused.
// Stopping key 101 frees voice 33, and the next 2-D play gets key 103, not 101 again, so an old
// key does not start to mean a new sound.
TEST_F(Sound, KeysCountFromOneHundred) {
  SoundBank* bank = loadMain();
  EXPECT_EQ(SOUND_play(bank, CUE_LOOP), 100);
  EXPECT_EQ(SOUND_play2D(bank, CUE_LOOP), 101);
  float at[3] = {1, 2, 3};
  EXPECT_EQ(SOUND_play3D(bank, CUE_3D, at, 0), 102);
  SOUND_stopNow(101);
  EXPECT_EQ(SOUND_isPlaying(100), 1);
  EXPECT_EQ(SOUND_isPlaying(101), 0);
  EXPECT_EQ(SOUND_isPlaying(102), 1);
  // A freed voice keeps its key readable until it is reused.
  EXPECT_EQ(sound_getVoice(33)->key, 101);
  EXPECT_EQ(sound_getVoice(33)->inUse, 0);
  EXPECT_EQ(SOUND_play(bank, CUE_LOOP), 103);
  // Refusals: no bank, cue -1 or out of range, no position.
  EXPECT_EQ(SOUND_play(nullptr, CUE_LOOP), -1);
  EXPECT_EQ(SOUND_play(bank, -1), -1);
  EXPECT_EQ(SOUND_play(bank, CUE_COUNT), -1);
  EXPECT_EQ(SOUND_play3D(bank, CUE_3D, nullptr, 0), -1);
  // The four refused calls used up no key: 103 is followed by 104.
  EXPECT_EQ(SOUND_play(bank, CUE_LOOP), 104);
}

// The comparison is exact, so "Short" does not find "short". A null bank is answered with -1, like
// an unknown name.
TEST_F(Sound, CuesAreFoundByName) {
  SoundBank* bank = loadMain();
  for (int i = 0; i < CUE_COUNT; ++i) EXPECT_EQ(SOUND_findCue(bank, kCueNames[i]), i);
  EXPECT_EQ(SOUND_findCue(bank, "Short"), -1);
  EXPECT_EQ(SOUND_findCue(bank, "nothing"), -1);
  EXPECT_EQ(SOUND_findCue(nullptr, "short"), -1);
}

// A bank is known by the last part of its path: folder, slash style and an unresolved $(NOWHERE)
// make no difference once "main" is loaded. The kind of load does not matter either, so asking for
// a streamed bank returns the resident one. The read counter proves that the answers came from
// memory.
TEST_F(Sound, LoadingACachedBankReadsNoFile) {
  SoundBank* bank = loadMain();
  ASSERT_NE(bank, nullptr);
  EXPECT_STREQ(bank->name, "main");
  EXPECT_EQ(bank->streamed, 0);
  // Resident loading counts both files in full, and this is the only bank loaded.
  EXPECT_EQ(sound_loadedBytes(), bank->waveSize + bank->soundSize);
  uint64_t reads = PF_fileReadCount();
  EXPECT_EQ(SOUND_loadResidentBank("main"), bank);
  // Another folder, even one that does not exist, with the same file name.
  EXPECT_EQ(SOUND_loadBank("elsewhere\\sub/main"), bank);
  EXPECT_EQ(SOUND_loadStreamedBank("$(NOWHERE)/main"), bank);
  EXPECT_EQ(SOUND_findBank("x/main"), bank);
  EXPECT_EQ(PF_fileReadCount(), reads);
  EXPECT_EQ(SOUND_findBank("other"), nullptr);
  SOUND_releaseBank(bank);
  EXPECT_EQ(SOUND_findBank("main"), nullptr);
  EXPECT_EQ(sound_loadedBytes(), 0u);
}

// The refusal must also close what it had opened, hence the count before and after. A streamed
// bank keeps one file open for as long as it is loaded and holds no wave data in memory; releasing
// it closes that file.
TEST_F(Sound, StreamingOnlyWaveBanksRefuseResidentLoading) {
  SbwWaveBank w = mainWaves();
  w.streamingOnly = 1;
  writeBank("music", w, mainSounds());
  int32_t open = file_openCount();
  EXPECT_EQ(SOUND_loadResidentBank("music"), nullptr);
  EXPECT_NE(std::string(sound_lastError()).find("for streaming only"), std::string::npos) << sound_lastError();
  EXPECT_EQ(file_openCount(), open);
  SoundBank* bank = SOUND_loadStreamedBank("music");
  ASSERT_NE(bank, nullptr) << sound_lastError();
  EXPECT_EQ(bank->streamed, 1);
  EXPECT_EQ(bank->waveData, nullptr);
  EXPECT_EQ(file_openCount(), open + 1);
  SOUND_releaseBank(bank);
  EXPECT_EQ(file_openCount(), open);
}

// The wave bank is looked up when the cue is played, not when the sound bank is loaded, so
// loadMain() succeeds. The failed play has to give back its voice and channels and use no key,
// which the next play shows by getting key 100 in voice 32.
TEST_F(Sound, AMissingWaveBankMakesThePlayFail) {
  SoundBank* bank = loadMain();
  EXPECT_EQ(SOUND_play(bank, CUE_MISSING), -1);
  EXPECT_EQ(sound_getVoice(32)->inUse, 0);
  for (int32_t i = 0; i < snd_channelCount(); ++i) EXPECT_EQ(snd_getChannel(i)->state, SND_FREE);
  // A later play still takes the first voice.
  EXPECT_EQ(SOUND_play(bank, CUE_LOOP), 100);
  EXPECT_EQ(sound_getVoice(32)->inUse, 1);
}

// Each play is stopped at once, so the next one lands in voice 32 again. The pointer difference
// turns the channel's sound into its index in the bank. If the three sounds were equally likely,
// 60 plays would miss one of them about once in ten billion runs.
TEST_F(Sound, EveryVariationOfACuePlays) {
  SoundBank* bank = loadMain();
  std::set<long> chosen;
  for (int i = 0; i < 60; ++i) {
    int32_t key = SOUND_play(bank, CUE_VARIED);
    ASSERT_GT(key, 0);
    chosen.insert(channelOf(32)->sound - bank->soundBank->sounds);
    SOUND_stopNow(key);
  }
  EXPECT_EQ(chosen, (std::set<long>{5, 6, 7}));
}

// The two kinds have separate limits: with the 32 3-D voices taken, 32 2-D plays still succeed. A
// prepared cue needs a voice just as a playing one does, so it is refused too.
TEST_F(Sound, ThirtyTwoVoicesOfEachKind) {
  SoundBank* bank = loadMain();
  float at[3] = {0, 5, 0};
  for (int i = 0; i < 32; ++i) ASSERT_GT(SOUND_play3D(bank, CUE_3D, at, 0), 0) << i;
  EXPECT_EQ(SOUND_play3D(bank, CUE_3D, at, 0), -1);
  for (int i = 0; i < 32; ++i) ASSERT_GT(SOUND_play(bank, CUE_LOOP), 0) << i;
  EXPECT_EQ(SOUND_play(bank, CUE_LOOP), -1);
  EXPECT_EQ(SOUND_prepare(bank, CUE_LOOP), -1);
  // A 3-D voice plays on a 3-D channel, a 2-D one on a 2-D channel.
  EXPECT_GE(sound_getVoice(0)->channel, SND_CHANNELS_2D);
  EXPECT_LT(sound_getVoice(32)->channel, SND_CHANNELS_2D);
}

// There are far fewer 2-D voices than 2-D channels, so SOUND_play alone could not use the channels
// up. snd_playCue takes channels without a voice and returns how many tracks it started.
// SOUND_play then fails for want of a channel although its voices are free, while 3-D channels are
// still to be had.
TEST_F(Sound, The129thTwoDWaveGetsNoChannel) {
  SoundBank* bank = loadMain();
  int32_t ch[SOUND_MAX_TRACKS];
  for (int i = 0; i < SND_CHANNELS_2D; ++i) ASSERT_EQ(snd_playCue(bank->soundBank, CUE_LOOP, -1, ch, 16), 1) << i;
  EXPECT_EQ(snd_playCue(bank->soundBank, CUE_LOOP, -1, ch, 16), 0);
  EXPECT_EQ(SOUND_play(bank, CUE_LOOP), -1);
  float at[3] = {0, 0, 0};
  EXPECT_GT(SOUND_play3D(bank, CUE_3D, at, 0), 0);
  EXPECT_EQ(snd_playCue(bank->soundBank, CUE_3D, -1, ch, 16), 1);
}

// The voice counts its running channels and is freed when the count reaches zero. 50 ticks are 800
// ms, well past the 375 ms of the second track.
TEST_F(Sound, ACueWithTwoTracksHoldsItsVoiceUntilBothEnd) {
  SoundBank* bank = loadMain();
  int32_t key = SOUND_play(bank, CUE_TWO_TRACKS);
  ASSERT_GT(key, 0);
  EXPECT_EQ(sound_getVoice(32)->channels, 2);
  // The second track (a 375 ms wave, not looping) ends first; the looping
  // first track keeps the voice.
  tick(50);
  EXPECT_EQ(sound_getVoice(32)->channels, 1);
  EXPECT_EQ(SOUND_isPlaying(key), 1);
  SOUND_stop(key);
  EXPECT_EQ(SOUND_isPlaying(key), 0);
  EXPECT_EQ(sound_getVoice(32)->inUse, 0);
}

// The channel is not freed at the wave's last frame but at a later cycle. The limit of 350 ms
// allows 21 ticks, as 21 * 16 = 336.
TEST_F(Sound, AShortWavePlaysOnceAndFreesItsChannelWithinOneMoreHalf) {
  SoundBank* bank = loadMain();
  int32_t key = SOUND_play(bank, CUE_SHORT);
  ASSERT_GT(key, 0);
  int32_t channel = sound_getVoice(32)->channel;
  int freedAt = 0;
  for (int t = 1; t <= 60 && !freedAt; ++t) {
    tick();
    if (snd_getChannel(channel)->state == SND_FREE) freedAt = t;
  }
  // The wave ends at 100 ms; its channel is free before another half (250 ms) has gone by.
  ASSERT_GT(freedAt, 0);
  EXPECT_LE(freedAt * SND_CYCLE_MS, 100 + 250);
  EXPECT_EQ(SOUND_isPlaying(key), 0);
  EXPECT_EQ(sound_getVoice(32)->inUse, 0);
  // Another 480 ms after the release, so the capture also shows that nothing of the wave is heard
  // again.
  tick(30);
  std::vector<int16_t> heard = heardLeft();
  ASSERT_GT(heard.size(), 2000u);
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], i < 800 ? static_cast<int16_t>(i + 1) : 0) << i;
}

// The wave's 3000 frames do not divide evenly into halves of 2000, so the restart falls in the
// middle of a half: frame 3000 must be 1 again, then 6000. The 8000 frames checked cover four
// halves.
TEST_F(Sound, ALoopingWaveRestartsAtItsFirstByte) {
  SoundBank* bank = loadMain();
  ASSERT_GT(SOUND_play(bank, CUE_LOOP), 0);
  tick(70);
  std::vector<int16_t> heard = heardLeft();
  ASSERT_GE(heard.size(), 8000u);
  // 3000 frames counting 1, 11, 21, ... over and over, across the halves.
  for (size_t i = 0; i < 8000; ++i) ASSERT_EQ(heard[i], static_cast<int16_t>(1 + 10 * (i % 3000))) << i;
}

TEST_F(Sound, AStreamedBankPlaysLikeAResidentOne) {
  writeBank("stream", mainWaves(), mainSounds());
  SoundBank* bank = SOUND_loadStreamedBank("stream");
  ASSERT_NE(bank, nullptr) << sound_lastError();
  ASSERT_GT(SOUND_play(bank, CUE_LOOP), 0);
  tick(70);
  std::vector<int16_t> heard = heardLeft();
  ASSERT_GE(heard.size(), 8000u);
  for (size_t i = 0; i < 8000; ++i) ASSERT_EQ(heard[i], static_cast<int16_t>(1 + 10 * (i % 3000))) << i;
}

// With the wave at 6000 frames, the play fills the first half with frames 0 to 1999 and the first
// tick fills the second. The next refill is thus the first to meet the shortened file, and the
// half it writes to still holds old frames that must not be heard again.
TEST_F(Sound, AShortStreamedReadLeavesSilenceNotStaleAudio) {
  SbwWaveBank w;
  w.name = "longwaves";
  w.waves = {SBW_ramp(kWaveRate, 6000, 1, 5)};
  SbwSoundBank s;
  s.sounds = {sound("Music", track("longwaves", 0, 1))};
  s.cues = {{"long", {0}}};
  writeBank("long", w, s);
  SoundBank* bank = SOUND_loadStreamedBank("long");
  ASSERT_NE(bank, nullptr) << sound_lastError();
  ASSERT_GT(SOUND_play(bank, 0), 0);
  tick();  // the second half is filled with frames 2000 to 3999
  // The file loses its waves behind the open bank's back.
  std::vector<uint8_t> bytes;
  SBW_buildWaveBank(w, &bytes);
  // Keeps 64 bytes. Frame 4000 lies 8000 bytes into the wave data, so the refill finds nothing to
  // read.
  bytes.resize(40 + 24);
  ASSERT_EQ(SBW_writeFile("long.wwb", bytes), 1);
  tick(50);
  std::vector<int16_t> heard = heardLeft();
  ASSERT_GE(heard.size(), 6000u);
  for (size_t i = 0; i < 4000; ++i) ASSERT_EQ(heard[i], static_cast<int16_t>(1 + 5 * i)) << i;
  // The first half's refill (frames 4000 to 5999) read nothing: silence,
  // not what the half held before.
  for (size_t i = 4000; i < 6000; ++i) ASSERT_EQ(heard[i], 0) << i;
}

// The channel volume climbs from SND_SILENT to 0 and must rise on each tick. fadeStep stays
// non-zero while the fade runs and is cleared on the tick that reaches 0. The Music level is 0
// here, so the device volume equals the channel's own.
TEST_F(Sound, AFiveHundredMillisecondFadeInTakesThirtyTicks) {
  SoundBank* bank = loadMain();
  ASSERT_GT(SOUND_play(bank, CUE_FADE_IN), 0);
  const SoundChannel* ch = channelOf(32);
  EXPECT_EQ(ch->volume, SND_SILENT);
  EXPECT_EQ(deviceVolume(ch), SND_SILENT);
  int32_t last = ch->volume;
  for (int t = 1; t < 30; ++t) {
    tick();
    EXPECT_GT(ch->volume, last) << t;
    EXPECT_LT(ch->volume, 0) << t;
    EXPECT_NE(ch->fadeStep, 0) << t;
    last = ch->volume;
  }
  tick();
  EXPECT_EQ(ch->volume, 0);
  EXPECT_EQ(ch->fadeStep, 0);
  EXPECT_EQ(deviceVolume(ch), 0);
}

// The device volume is the channel volume plus the category level. Setting the music volume to 50
// lowers it by 900 straight away, without waiting for a tick, and leaves the channel volume alone,
// so the fade goes on from where it was.
TEST_F(Sound, ACategoryChangeDuringAFadeAppliesAtOnce) {
  SoundBank* bank = loadMain();
  ASSERT_GT(SOUND_play(bank, CUE_FADE_IN), 0);
  const SoundChannel* ch = channelOf(32);
  tick(10);
  int32_t volume = ch->volume;
  EXPECT_EQ(deviceVolume(ch), volume);
  SOUND_setMusicVolume(50);
  EXPECT_EQ(deviceVolume(ch), volume - 900);
  tick();
  EXPECT_GT(ch->volume, volume);
  EXPECT_EQ(deviceVolume(ch), ch->volume - 900);
  // Other categories keep their level.
  ASSERT_GT(SOUND_play(bank, CUE_LOOP), 0);
  EXPECT_EQ(deviceVolume(channelOf(33)), 0);
}

// The fade runs on the channel volume, which starts high even though the category already holds
// the device at -6400. It therefore takes its full 30 ticks at any music volume. SOUND_isPlaying
// answers 0 as soon as the stop is asked for, but the voice stays in use until the fade ends.
TEST_F(Sound, TheFadeOutReachesSilenceAtALowMusicVolume) {
  SoundBank* bank = loadMain();
  SOUND_setMusicVolume(5);
  EXPECT_EQ(snd_categoryLevel(HASH_string("Music")), -6400);
  int32_t key = SOUND_play(bank, CUE_FADE_OUT);
  ASSERT_GT(key, 0);
  const SoundChannel* ch = channelOf(32);
  EXPECT_EQ(deviceVolume(ch), -6400);
  SOUND_stop(key);
  EXPECT_EQ(SOUND_isPlaying(key), 0);
  int32_t last = ch->volume;
  for (int t = 1; t < 30; ++t) {
    tick();
    ASSERT_EQ(sound_getVoice(32)->inUse, 1) << t;
    EXPECT_LT(ch->volume, last) << t;
    last = ch->volume;
  }
  tick();
  EXPECT_EQ(sound_getVoice(32)->inUse, 0);
  EXPECT_EQ(ch->state, SND_FREE);
}

TEST_F(Sound, StopWithoutAFadeOutEndsAtOnce) {
  SoundBank* bank = loadMain();
  int32_t key = SOUND_play(bank, CUE_LOOP);
  SOUND_stop(key);
  EXPECT_EQ(sound_getVoice(32)->inUse, 0);
  // Stopping every voice: -2.
  int32_t a = SOUND_play(bank, CUE_FADE_OUT), b = SOUND_play(bank, CUE_LOOP);
  // Voice 33 has no fade-out and ends at once; voice 32 starts its fade. Both keys count as
  // stopped, and it takes stopNow to cut the fade short.
  SOUND_stop(SOUND_ALL);
  EXPECT_EQ(SOUND_isPlaying(a), 0);
  EXPECT_EQ(SOUND_isPlaying(b), 0);
  EXPECT_EQ(sound_getVoice(32)->inUse, 1);  // still fading out
  SOUND_stopNow(SOUND_ALL);
  EXPECT_EQ(sound_getVoice(32)->inUse, 0);
  // Unknown keys change nothing.
  int32_t c = SOUND_play(bank, CUE_LOOP);
  // 0 and 99 lie below the first key, and -1 is what a refused play returns, so a caller may pass
  // on a failed key without touching another voice.
  SOUND_stop(0);
  SOUND_stop(99);
  SOUND_pause(-1);
  EXPECT_EQ(SOUND_isPlaying(c), 1);
}

// Releasing a bank ends its 2-D and 3-D voices first, since their channels would otherwise go on
// reading waves that are gone. The ticks at the end run the audio cycle once more with the bank
// released.
TEST_F(Sound, ReleasingAPlayingWaveBankStopsItsChannel) {
  SoundBank* bank = loadMain();
  int32_t key = SOUND_play(bank, CUE_LOOP);
  float at[3] = {1, 1, 1};
  int32_t key3 = SOUND_play3D(bank, CUE_3D, at, 1);
  int32_t channel = sound_getVoice(32)->channel;
  tick(5);
  SOUND_releaseBank(bank);
  EXPECT_EQ(snd_getChannel(channel)->state, SND_FREE);
  EXPECT_EQ(SOUND_isPlaying(key), 0);
  EXPECT_EQ(SOUND_isPlaying(key3), 0);
  EXPECT_EQ(sound_getVoice(32)->inUse, 0);
  EXPECT_EQ(sound_getVoice(0)->inUse, 0);
  tick(5);
}

// Each voice records how it was paused. SOUND_PAUSED comes from its own pause and survives
// resumeAll; SOUND_PAUSED_ALL comes from pauseAll and is undone by it. A game can thus pause
// everything for a menu without waking a sound that was already held.
TEST_F(Sound, PauseKeepsThePositionAndResumeGoesOn) {
  SoundBank* bank = loadMain();
  int32_t a = SOUND_play(bank, CUE_LOOP);
  int32_t b = SOUND_play(bank, CUE_LOOP);
  tick(3);
  const SoundChannel* ca = channelOf(32);
  SOUND_pause(a);
  uint32_t before = 0, after = 0;
  PF_soundBufferGetPlayPosition(ca->buffer, &before);
  tick(40);  // longer than a whole buffer: a paused channel is neither refilled nor ended
  PF_soundBufferGetPlayPosition(ca->buffer, &after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(ca->paused, 1);
  EXPECT_EQ(SOUND_isPlaying(a), 1);
  // Pausing everything leaves a voice paused by itself alone; resuming
  // everything resumes only what it paused.
  SOUND_pauseAll();
  EXPECT_EQ(sound_getVoice(33)->pauseState, SOUND_PAUSED_ALL);
  SOUND_resumeAll();
  EXPECT_EQ(sound_getVoice(33)->pauseState, SOUND_RUNNING);
  EXPECT_EQ(sound_getVoice(32)->pauseState, SOUND_PAUSED);
  SOUND_resume(a);
  EXPECT_EQ(ca->paused, 0);
  EXPECT_EQ(PF_soundBufferGetStatus(ca->buffer) & PF_SOUND_PLAYING, PF_SOUND_PLAYING);
  tick();
  PF_soundBufferGetPlayPosition(ca->buffer, &after);
  // Positions are in bytes: one tick of 16 ms is 128 frames of two bytes each. The match also
  // proves that the 40 paused ticks were not caught up on.
  EXPECT_EQ(after, before + 2 * 128);
  EXPECT_EQ(SOUND_isPlaying(b), 1);
}

// Preparing takes a voice, a channel and a key but starts no playback, however long the clock
// runs. The key already counts as playing, so isPlaying cannot tell a prepared cue from one that
// is heard.
TEST_F(Sound, APreparedCueWaitsForItsStart) {
  SoundBank* bank = loadMain();
  int32_t key = SOUND_prepare(bank, CUE_LOOP);
  ASSERT_EQ(key, 100);
  const SoundChannel* ch = channelOf(32);
  EXPECT_EQ(ch->state, SND_SET_UP);
  EXPECT_EQ(SOUND_isPlaying(key), 1);
  tick(40);
  EXPECT_EQ(ch->state, SND_SET_UP);
  SOUND_startPrepared(key);
  EXPECT_EQ(ch->state, SND_PLAYING);
  // Stopping a prepared cue frees it.
  int32_t other = SOUND_prepare(bank, CUE_LOOP);
  SOUND_stop(other);
  EXPECT_EQ(sound_getVoice(33)->inUse, 0);
}

// With the last argument 1 the voice goes back to the caller's array on each tick, so the array
// must outlive the voice. Movement is measured from the last position used: 0.75 along y is too
// little, but 0.75 and -2 together are about 2.1 units, and then both coordinates are taken over.
TEST_F(Sound, ThreeDVoicesFollowTheirPosition) {
  SoundBank* bank = loadMain();
  float at[3] = {10, 0, 0};
  ASSERT_GT(SOUND_play3D(bank, CUE_3D, at, 1), 0);
  const SoundChannel* ch = channelOf(0);
  PfSound3D s;
  ASSERT_EQ(PF_soundBufferGet3D(ch->buffer, &s), 1);
  EXPECT_EQ(s.x, 10.0f);
  EXPECT_EQ(s.minDistance, 1.0f);
  EXPECT_EQ(s.maxDistance, 100.0f);
  EXPECT_EQ(s.headRelative, 0);
  at[1] = 0.75f;  // less than a unit: not followed
  tick();
  PF_soundBufferGet3D(ch->buffer, &s);
  EXPECT_EQ(s.y, 0.0f);
  at[2] = -2.0f;
  tick();
  PF_soundBufferGet3D(ch->buffer, &s);
  EXPECT_EQ(s.y, 0.75f);
  EXPECT_EQ(s.z, -2.0f);
  // A voice that does not follow stays where it started.
  float other[3] = {0, 4, 0};
  ASSERT_GT(SOUND_play3D(bank, CUE_3D, other, 0), 0);
  other[0] = 50;
  tick();
  PF_soundBufferGet3D(channelOf(1)->buffer, &s);
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_EQ(s.y, 4.0f);
}

// Row 2 of the matrix becomes the front and row 3 the position. The vector (0, 0.6, 0.8) has
// length 1, so scaling it to unit length would not change the expected values.
TEST_F(Sound, TheListenerComesFromAMatrix) {
  PfSoundListener l;
  PF_soundListenerGet(&l);
  EXPECT_EQ(l.front[1], 1.0f);
  EXPECT_EQ(l.top[2], -1.0f);
  MTX m;
  MTX_rotationXYZ(0, 0, 0, &m);
  m.m[2][0] = 0, m.m[2][1] = 0.6f, m.m[2][2] = 0.8f;
  m.m[3][0] = 5, m.m[3][1] = 6, m.m[3][2] = 7;
  SOUND_setListener(&m);
  PF_soundListenerGet(&l);
  EXPECT_EQ(l.position[0], 5.0f);
  EXPECT_EQ(l.position[2], 7.0f);
  EXPECT_EQ(l.front[1], 0.6f);
  EXPECT_EQ(l.front[2], 0.8f);
  EXPECT_EQ(l.top[2], -1.0f);
  EXPECT_EQ(l.velocity[0], 0.0f);
}

// Settings are first limited to 0 to 100, and the limited value is what the getter returns. The
// level moves in steps, not smoothly: 55 gives the same -900 as 50 does elsewhere, and 9 falls to
// -6400 where 10 still gives -2600.
TEST_F(Sound, VolumesGoThroughTheTable) {
  struct Case {
    int32_t volume, kept, level;
  } cases[] = {{55, 55, -900}, {100, 100, 0}, {-5, 0, -6400}, {150, 100, 0}, {10, 10, -2600}, {90, 90, -100}, {9, 9, -6400}};
  for (const Case& c : cases) {
    SOUND_setMusicVolume(c.volume);
    EXPECT_EQ(SOUND_getMusicVolume(), c.kept) << c.volume;
    EXPECT_EQ(snd_categoryLevel(HASH_string("Music")), c.level) << c.volume;
    SOUND_setFxVolume(c.volume);
    EXPECT_EQ(SOUND_getFxVolume(), c.kept) << c.volume;
    EXPECT_EQ(snd_categoryLevel(HASH_string("fx")), c.level) << c.volume;
  }
}

// "cat15" is the sixteenth name and keeps its level of -10 * 16 = -160; the next finds no room and
// reads as 0, full volume. This needs all slots free at the start, so no music or effects volume
// may be set before the loop. A category already kept can still be changed when the table is full.
TEST_F(Sound, OnlySixteenCategoriesAreKept) {
  char names[20][8];
  for (int i = 0; i < 20; ++i) {
    std::snprintf(names[i], sizeof names[i], "cat%d", i);
    sound_setCategoryVolume(HASH_string(names[i]), -10 * (i + 1));
  }
  EXPECT_EQ(snd_categoryLevel(HASH_string(names[15])), -160);
  EXPECT_EQ(snd_categoryLevel(HASH_string(names[16])), 0);
  sound_setCategoryVolume(HASH_string(names[3]), -999);
  EXPECT_EQ(snd_categoryLevel(HASH_string(names[3])), -999);
}

// Each case changes one number in a good pair of files and expects both ways of loading to refuse
// it with a fitting message, leaving no file open and no bytes counted. For a wave bank "at" is a
// byte offset; for a sound bank it picks the field, 0 for the variation count and 1 for the first
// sound index. The index 10 is the smallest bad one, as the bank has sounds 0 to 9.
TEST_F(Sound, DamagedBanksAreRefused) {
  std::vector<uint8_t> wsb, wwb;
  ASSERT_EQ(SBW_buildSoundBank(mainSounds(), &wsb), 1);
  ASSERT_EQ(SBW_buildWaveBank(mainWaves(), &wwb), 1);
  struct Case {
    const char* what;
    bool waveBank;
    size_t at;
    uint32_t value;
    const char* reason;
  } cases[] = {
      {"cue without variations", false, 0, 0, "the cue has no variations"},
      {"wave data past the end", true, 40 + 24 * 2 + 12, 0x7fffffff, "lies outside the file"},
      {"sound index out of range", false, 1, 10, "is not below the sound count"},
  };
  int32_t open = file_openCount();
  for (const Case& c : cases) {
    std::vector<uint8_t> s = wsb, w = wwb;
    if (c.waveBank) {
      BYTES_putU32(w.data() + c.at, c.value);
    } else {
      // Cue 0's record: its variation count, or its first sound index.
      uint32_t cue = BYTES_getU32(s.data() + 48 + 4 * 10);
      BYTES_putU32(s.data() + cue + (c.at == 0 ? 4 : 8), c.value);
    }
    ASSERT_EQ(SBW_writeFile("bad.wsb", s), 1);
    ASSERT_EQ(SBW_writeFile("bad.wwb", w), 1);
    EXPECT_EQ(SOUND_loadResidentBank("bad"), nullptr) << c.what;
    EXPECT_NE(std::string(sound_lastError()).find(c.reason), std::string::npos) << c.what << ": " << sound_lastError();
    EXPECT_EQ(SOUND_loadStreamedBank("bad"), nullptr) << c.what;
    EXPECT_EQ(file_openCount(), open) << c.what;
    EXPECT_EQ(sound_loadedBytes(), 0u);
  }
  // A missing file is refused the same way.
  EXPECT_EQ(SOUND_loadResidentBank("absent"), nullptr);
  // The message names the .wwb, so the wave bank is the first of the two files to be missed.
  EXPECT_NE(std::string(sound_lastError()).find("absent.wwb"), std::string::npos);
  // The refused wave banks were taken off the list again.
  EXPECT_EQ(snd_findWaveBank(HASH_string("mainwaves")), nullptr);
}

// Switching off hides the bank and the volume but discards neither: the same pointer plays again
// afterwards and the volume is back at 100. The refused play used no key.
TEST_F(Sound, EverythingIsANoOpWhileAudioIsOff) {
  SoundBank* bank = loadMain();
  SOUND_setEnabled(0);
  EXPECT_EQ(SOUND_play(bank, CUE_LOOP), -1);
  EXPECT_EQ(SOUND_loadResidentBank("main"), nullptr);
  EXPECT_EQ(SOUND_findBank("main"), nullptr);
  EXPECT_EQ(SOUND_findCue(bank, "loop"), -1);
  EXPECT_EQ(SOUND_getMusicVolume(), 0);
  SOUND_setEnabled(1);
  EXPECT_EQ(SOUND_getMusicVolume(), 100);
  EXPECT_EQ(SOUND_play(bank, CUE_LOOP), 100);
}

// Uses no fixture, so no shell or memory system is brought up here and the calls must answer
// without them. The switch is turned back on at the end because SoundWithoutDevice does not set it
// itself.
TEST(SoundOff, NothingRunsBeforeInitOrWhenDisabled) {
  EXPECT_EQ(SOUND_play(nullptr, 0), -1);
  EXPECT_EQ(SOUND_loadBank("x"), nullptr);
  EXPECT_EQ(SOUND_isPlaying(100), 0);
  SOUND_setEnabled(0);
  SOUND_init(kPoolBytes);  // switched off: nothing starts (no memory is even touched)
  EXPECT_FALSE(snd_engineRunning());
  SOUND_shutdown();
  SOUND_setEnabled(1);
}

class SoundWithoutDevice : public ShellUp {
 protected:
  // The failing open is a process-wide setting, cleared here so that later tests get a device
  // again.
  void TearDown() override {
    SOUND_shutdown();
    PF_headlessSoundFailOpen(0);
    ShellUp::TearDown();
  }
};

// Without a device the engine still runs, banks load and volumes are kept, so a game needs no
// special path for a machine without sound. A play is refused and gives its voice back.
TEST_F(SoundWithoutDevice, BanksLoadButNothingPlays) {
  writeBank("main", mainWaves(), mainSounds());
  PF_headlessSoundFailOpen(1);
  SOUND_init(kPoolBytes);
  EXPECT_TRUE(snd_engineRunning());
  EXPECT_FALSE(snd_engineHasDevice());
  SoundBank* bank = SOUND_loadBank("main");
  ASSERT_NE(bank, nullptr) << sound_lastError();
  EXPECT_EQ(SOUND_play(bank, CUE_LOOP), -1);
  EXPECT_EQ(sound_getVoice(32)->inUse, 0);
  SOUND_setMusicVolume(30);
  EXPECT_EQ(SOUND_getMusicVolume(), 30);
}

TEST_F(Sound, FreeingAFollowedPositionIsCaughtInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "a debug-build check";
#else
  SoundBank* bank = loadMain();
  float* owned = static_cast<float*>(MEM_alloc(64, MEM_ZERO_FILL));
  ASSERT_NE(owned, nullptr);
  // The followed position lies 16 bytes inside the block, so the check has to compare against the
  // whole block and not just its start address.
  int32_t key = SOUND_play3D(bank, CUE_3D, owned + 4, 1);
  ASSERT_GT(key, 0);
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // An audio thread may be running, and a plain fork would copy the process without it. The
  // "threadsafe" style starts the test program anew and runs this test up to the EXPECT_EXIT. The
  // free happens in that child, so here the block is still allocated and the voice still plays.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(MEM_free(owned), testing::ExitedWithCode(1),
              testing::HasSubstr("SOUND_play3D(): the position followed by voice key 100 was freed while the voice plays"));
  GTEST_FLAG_SET(death_test_style, style);
  // Stopped first, the memory may go.
  SOUND_stopNow(key);
  MEM_free(owned);
  // Memory near a followed position is not mistaken for it.
  float* a = static_cast<float*>(MEM_alloc(16, 0));
  float* b = static_cast<float*>(MEM_alloc(16, 0));
  ASSERT_GT(SOUND_play3D(bank, CUE_3D, b, 1), 0);
  MEM_free(a);
  // The voice follows b, so it has to stop before b is freed.
  SOUND_stopNow(SOUND_ALL);
  MEM_free(b);
#endif
}

}  // namespace

}  // namespace EMBER_TEST_FILE
