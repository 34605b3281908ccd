/*
 * Builds small sound and wave banks in memory with the SBW_ builders, parses them back and
 * compares the results field by field. sample() and waves() give one known bank of each kind, and
 * the round-trip tests and the damage tables both start from them. A damage case changes a few
 * bytes of a freshly built bank, then expects a null result and a matching text in the why buffer.
 * The byte offsets in those cases follow from the contents of the two banks, so a change to either
 * bank can move them.
 */
#include "shell/sound/soundbank.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shell/mem_fixture.h"
#include "shell/shell_up.h"
#include "shell/core/bytes.h"
#include "shell/core/hash.h"
#include "sound_bank_writer.h"

namespace EMBER_TEST_FILE {

namespace {

class SoundBankParse : public ShellUp {
 protected:
  void SetUp() override {
    ShellUp::SetUp();
    // The base set-up has to come first, since the pool is made inside the running shell.
    ASSERT_NE(memtest::makePool(SOUND_POOL_NAME, 1 << 20, 0), nullptr);
  }

  // Two sounds (one 3-D with two tracks), two cues, waves of two banks.
  static SbwSoundBank sample() {
    SbwSoundBank bank;
    SbwSound a;
    a.category = "Music";
    a.volume = -300;
    a.fullLevel = 0;
    SbwTrack t;
    // The bank "other" is not built anywhere here. A track names its waves by bank hash and index,
    // and the parse accepts them without looking the bank up.
    t.waves = {{"waves", 1}, {"other", 0}};
    t.fadeInMs = 500;
    t.fadeOutMs = 250;
    t.loop = 1;
    a.tracks = {t};
    SbwSound b;
    b.is3D = 1;
    b.headRelative = 1;
    b.minFactor = 2.0f;
    b.maxFactor = 50.0f;
    b.scale = 1.5f;
    SbwTrack u;
    u.waves = {{"waves", 0}};
    // Two copies of one track give b a track count that differs from a's, so a mix-up of the two
    // records shows.
    b.tracks = {u, u};
    bank.sounds = {a, b};
    // The variations 1, 0, 1 differ from their own positions, so a parse that stored the position
    // instead of the sound index would fail.
    bank.cues = {{"theme", {0}}, {"hit", {1, 0, 1}}};
    return bank;
  }

  static SbwWaveBank waves() {
    SbwWaveBank w;
    w.name = "waves";
    w.waves = {SBW_ramp(22050, 10, 0, 1), SBW_tone(44100, 2, 7, 440.0, 1000)};
    // Ten 16-bit mono frames take 20 bytes; this makes the stored data 21 bytes long, while the
    // parsed length must stay 20.
    w.waves[0].data.push_back(0xee);  // an odd byte: not a whole frame
    w.waves[1].loopStart = 4;
    w.waves[1].loopLength = 8;
    return w;
  }
};

TEST_F(SoundBankParse, SoundBankRoundTrip) {
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SBW_buildSoundBank(sample(), &bytes), 1);
  char why[SND_ERROR_SIZE] = "";
  SoundBankInfo* info = snd_parseSoundBank(bytes.data(), static_cast<uint32_t>(bytes.size()), why);
  ASSERT_NE(info, nullptr) << why;
  ASSERT_EQ(info->soundCount, 2);
  ASSERT_EQ(info->cueCount, 2);
  const SoundRecord& a = info->sounds[0];
  EXPECT_EQ(a.category, HASH_string("Music"));
  EXPECT_EQ(a.volume, -300);
  EXPECT_EQ(a.fullLevel, 0);
  EXPECT_EQ(a.is3D, 0);
  ASSERT_EQ(a.trackCount, 1u);
  EXPECT_EQ(a.tracks[0].fadeInMs, 500u);
  EXPECT_EQ(a.tracks[0].fadeOutMs, 250u);
  EXPECT_EQ(a.tracks[0].loop, 1u);
  ASSERT_EQ(a.tracks[0].waveCount, 2u);
  EXPECT_EQ(a.tracks[0].waves[0].bankHash, HASH_string("waves"));
  EXPECT_EQ(a.tracks[0].waves[0].index, 1u);
  EXPECT_EQ(a.tracks[0].waves[1].bankHash, HASH_string("other"));
  const SoundRecord& b = info->sounds[1];
  EXPECT_EQ(b.is3D, 1);
  // Comes from headRelative = 1 in sample().
  EXPECT_EQ(b.mode3D, 1u);
  EXPECT_EQ(b.minFactor, 2.0f);
  EXPECT_EQ(b.maxFactor, 50.0f);
  EXPECT_EQ(b.scale, 1.5f);
  EXPECT_EQ(b.trackCount, 2u);
  EXPECT_EQ(b.tracks[1].waves[0].index, 0u);
  EXPECT_EQ(info->cues[1].hash, HASH_string("hit"));
  ASSERT_EQ(info->cues[1].variationCount, 3u);
  EXPECT_EQ(info->cues[1].sounds[1], 0u);
  // The parse keeps nothing of the loaded bytes.
  std::fill(bytes.begin(), bytes.end(), 0xff);
  // Had the cue kept a pointer into the buffer, this would now read 0xff bytes instead of 1.
  EXPECT_EQ(info->cues[1].sounds[2], 1u);
  snd_freeSoundBank(info);
}

TEST_F(SoundBankParse, WaveBankRoundTrip) {
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SBW_buildWaveBank(waves(), &bytes), 1);
  char why[SND_ERROR_SIZE] = "";
  uint32_t size = static_cast<uint32_t>(bytes.size());
  // The first size is the number of bytes at hand, the second that of the whole file. They are
  // equal here because everything is loaded; further down only the first one shrinks.
  WaveBank* bank = snd_parseWaveBankHeader(bytes.data(), size, size, why);
  ASSERT_NE(bank, nullptr) << why;
  EXPECT_STREQ(bank->name, "waves");
  EXPECT_EQ(bank->hash, HASH_string("waves"));
  EXPECT_EQ(bank->streamingOnly, 0);
  ASSERT_EQ(bank->waveCount, 2);
  const WaveEntry& r = bank->entries[0];
  // A 40-byte header and two entries of 24 bytes come before the data, so the first wave starts at
  // 88. Offsets count from the start of the file.
  EXPECT_EQ(r.dataOffset, 40u + 48u);
  EXPECT_EQ(r.rate, 22050u);
  EXPECT_EQ(r.bits, 16);
  EXPECT_EQ(r.channels, 1);
  EXPECT_EQ(r.length, 20u);  // the odd byte is cut off
  // The second sample of the ramp is 1, and its low byte is stored first.
  EXPECT_EQ(bytes[r.dataOffset + 2], 1);
  const WaveEntry& t = bank->entries[1];
  // The data of wave 0 takes 21 bytes in the file, so wave 1 follows at 109, although only 20 of
  // them count as sound.
  EXPECT_EQ(t.dataOffset, 40u + 48u + 21u);
  EXPECT_EQ(t.channels, 2);
  // Seven frames of two 16-bit channels: 7 * 2 * 2 = 28.
  EXPECT_EQ(t.length, 28u);
  EXPECT_EQ(t.loopStart, 4u);
  EXPECT_EQ(t.loopLength, 8u);
  MEM_free(bank);

  // Only the header and entries are needed when the file's size is known.
  bank = snd_parseWaveBankHeader(bytes.data(), 40 + 48, size, why);
  ASSERT_NE(bank, nullptr) << why;
  MEM_free(bank);
}

using Damage = std::function<void(std::vector<uint8_t>&)>;

// One way to spoil a bank: what labels a failure, damage edits the built bytes in place, and
// reason is a piece of text the parser's message must contain.
struct DamageCase {
  const char* what;
  Damage damage;
  const char* reason;
};

// Neither helper checks bounds, so four bytes must exist at the given offset.
void put(std::vector<uint8_t>& b, size_t at, uint32_t v) { BYTES_putU32(b.data() + at, v); }
uint32_t get(const std::vector<uint8_t>& b, size_t at) { return BYTES_getU32(b.data() + at); }

// The sound count is at 0 and the cue count at 4; the two sound offsets start at 48, the two cue
// offsets at 56. Counts are picked so that careless 32-bit sums would pass: 0x40000000 offsets of
// 4 bytes wrap to 0. The sound offset of size - 10 lies inside the file, but the record behind it
// does not fit.
TEST_F(SoundBankParse, DamagedSoundBanksAreRefused) {
  // sample(): S = 2, K = 2; sound 0's record at get(48), its track at +56.
  const DamageCase cases[] = {
      {"cut inside the header", [](auto& b) { b.resize(40); }, "shorter than the header"},
      {"huge sound count", [](auto& b) { put(b, 0, 0x40000000); }, "offset tables reach past the end"},
      {"huge cue count", [](auto& b) { put(b, 4, 0xffffffff); }, "offset tables reach past the end"},
      {"sound offset past the end", [](auto& b) { put(b, 48, static_cast<uint32_t>(b.size()) - 10); },
       "sound 0: its record lies past the end"},
      {"huge track count", [](auto& b) { put(b, get(b, 48) + 28, 0x10000000); },
       "sound 0: 268435456 track offsets reach past the end"},
      {"track offset past the end", [](auto& b) { put(b, get(b, 48) + 56, 0xfffffff0); },
       "sound 0 track 0: its record lies past the end"},
      {"track without waves", [](auto& b) { put(b, get(b, get(b, 48) + 56), 0); },
       "sound 0 track 0: the track has no waves"},
      {"huge wave count", [](auto& b) { put(b, get(b, get(b, 48) + 56), 5000); },
       "sound 0 track 0: 5000 wave entries reach past the end"},
      {"cue offset past the end", [](auto& b) { put(b, 60, static_cast<uint32_t>(b.size())); },
       "cue 1: its record lies past the end"},
      {"cue without variations", [](auto& b) { put(b, get(b, 56) + 4, 0); }, "cue 0: the cue has no variations"},
      {"huge variation count", [](auto& b) { put(b, get(b, 60) + 4, 1000); },
       "cue 1: 1000 sound indices reach past the end"},
      {"sound index out of range", [](auto& b) { put(b, get(b, 60) + 12, 2); },
       "cue 1: sound index 2 is not below the sound count 2"},
  };
  for (const DamageCase& c : cases) {
    std::vector<uint8_t> bytes;
    // Built anew for each case, so that one damage does not carry over into the next.
    ASSERT_EQ(SBW_buildSoundBank(sample(), &bytes), 1);
    c.damage(bytes);
    char why[SND_ERROR_SIZE] = "";
    EXPECT_EQ(snd_parseSoundBank(bytes.data(), static_cast<uint32_t>(bytes.size()), why), nullptr) << c.what;
    // A null result alone could come from another check; the text shows that the intended one
    // refused the bank.
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

// In an entry the data offset is at 0, the rate at 4, the bits at 8, the channels at 10 and the
// length at 12. The wave count 0x0aaaaaab times 24 is 2^32 + 8, which wraps to 8. An offset of
// 0xfffffff0 plus a length of 0x20 wraps to 0x10. The offset of size - 27 leaves the 28 bytes of
// wave 1 just one byte short.
TEST_F(SoundBankParse, DamagedWaveBanksAreRefused) {
  // waves(): W = 2; entry i at 40 + 24 i.
  const DamageCase cases[] = {
      {"cut inside the header", [](auto& b) { b.resize(39); }, "shorter than the header"},
      {"name without terminator", [](auto& b) { std::memset(b.data(), 'x', 32); }, "no terminator"},
      {"huge wave count", [](auto& b) { put(b, 32, 0x0aaaaaab); }, "wave entries reach past the end"},
      {"data offset past the end", [](auto& b) { put(b, 64, static_cast<uint32_t>(b.size()) - 27); },
       "wave 1: its data (28 bytes at"},
      {"data length past the end", [](auto& b) { put(b, 40 + 12, 0xfffffff0); }, "wave 0: its data"},
      {"offset and length wrapping", [](auto& b) { put(b, 40, 0xfffffff0), put(b, 40 + 12, 0x20); },
       "lies outside the file"},
      {"twelve bits", [](auto& b) { b[40 + 8] = 12; }, "wave 0: unplayable format (22050 Hz, 12 bits, 1 channels)"},
      {"three channels", [](auto& b) { b[64 + 10] = 3; }, "wave 1: unplayable format"},
      {"50 Hz", [](auto& b) { put(b, 64 + 4, 50); }, "wave 1: unplayable format (50 Hz"},
  };
  for (const DamageCase& c : cases) {
    std::vector<uint8_t> bytes;
    ASSERT_EQ(SBW_buildWaveBank(waves(), &bytes), 1);
    c.damage(bytes);
    char why[SND_ERROR_SIZE] = "";
    // Taken after the damage, so that the cut case passes the shortened length.
    uint32_t size = static_cast<uint32_t>(bytes.size());
    EXPECT_EQ(snd_parseWaveBankHeader(bytes.data(), size, size, why), nullptr) << c.what;
    EXPECT_NE(std::string(why).find(c.reason), std::string::npos) << c.what << ": " << why;
  }
}

TEST(SoundBankWriter, RefusesNamesThatDoNotFit) {
  std::vector<uint8_t> bytes;
  SbwWaveBank w;
  // The name field has 32 bytes including its terminator, so 31 characters are the longest name
  // that fits.
  w.name = "a name of thirty-two characters!";
  EXPECT_EQ(SBW_buildWaveBank(w, &bytes), 0);
  EXPECT_TRUE(bytes.empty());
  SbwSoundBank s;
  s.cues = {{nullptr, {0}}};
  EXPECT_EQ(SBW_buildSoundBank(s, &bytes), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
