/*
 * Builds wave bank and sound bank images from descriptions, and makes both from a short text of
 * named tones. Each builder reserves its header and offset tables first, then appends records and
 * fills in their offsets as they become known. SBW_writeTextBank drives the whole path:
 * SBW_bankFromText parses the lines and synthesises the waves, the two builders lay out the bytes,
 * and the results are stored beside each other. Sound banks refer to wave banks by the hash of
 * their name, so both sides must use the same name.
 */
#include "sound_bank_writer.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/files.h"
#include "shell/core/bytes.h"
#include "shell/core/hash.h"
#include "streamfile.h"

namespace {

void putF32(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  BYTES_putU32(p, bits);
}

void putU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Appends n zero bytes and answers the offset where they start.
uint32_t grow(std::vector<uint8_t>* out, size_t n) {
  // An offset is answered because resizing may move the bytes. Pointers into the buffer taken
  // before a call are stale afterwards and must be formed again from out->data().
  uint32_t at = static_cast<uint32_t>(out->size());
  out->resize(out->size() + n, 0);
  return at;
}

}  // namespace

int SBW_buildWaveBank(const SbwWaveBank& bank, std::vector<uint8_t>* out) {
  out->clear();
  // The name field is 32 bytes, so 31 characters still leave a closing zero.
  if (!bank.name || std::strlen(bank.name) > 31) return 0;
  const uint32_t w = static_cast<uint32_t>(bank.waves.size());
  // Header and entry table come first, the sample data after them: with two waves the first data
  // starts at 40 + 48 = 88.
  grow(out, 40 + 24u * w);
  std::memcpy(out->data(), bank.name, std::strlen(bank.name));
  BYTES_putU32(out->data() + 32, w);
  BYTES_putU32(out->data() + 36, bank.streamingOnly ? 1 : 0);
  for (uint32_t i = 0; i < w; ++i) {
    const SbwWave& wave = bank.waves[i];
    uint32_t at = grow(out, wave.data.size());
    if (!wave.data.empty()) std::memcpy(out->data() + at, wave.data.data(), wave.data.size());
    // The entry pointer is formed after grow, which may have moved the table.
    uint8_t* e = out->data() + 40 + 24u * i;
    BYTES_putU32(e, at);
    BYTES_putU32(e + 4, wave.rate);
    putU16(e + 8, wave.bits);
    putU16(e + 10, wave.channels);
    BYTES_putU32(e + 12, static_cast<uint32_t>(wave.data.size()));
    BYTES_putU32(e + 16, wave.loopStart);
    BYTES_putU32(e + 20, wave.loopLength);
  }
  return 1;
}

int SBW_buildSoundBank(const SbwSoundBank& bank, std::vector<uint8_t>* out) {
  out->clear();
  const uint32_t s = static_cast<uint32_t>(bank.sounds.size());
  const uint32_t k = static_cast<uint32_t>(bank.cues.size());
  // The sound offsets start at 48 and the cue offsets follow them. With one sound of one track and
  // one wave, plus one cue, the sound record is at 56, its track at 116 and the cue at 180.
  grow(out, 48 + 4u * s + 4u * k);
  BYTES_putU32(out->data(), s);
  BYTES_putU32(out->data() + 4, k);
  for (uint32_t i = 0; i < s; ++i) {
    const SbwSound& sound = bank.sounds[i];
    const uint32_t t = static_cast<uint32_t>(sound.tracks.size());
    uint32_t at = grow(out, 56 + 4u * t);
    BYTES_putU32(out->data() + 48 + 4u * i, at);
    uint8_t* r = out->data() + at;
    BYTES_putU32(r + 4, HASH_string(sound.category));
    BYTES_putU32(r + 12, sound.is3D ? 1 : 0);
    BYTES_putU32(r + 16, sound.fullLevel ? 1 : 0);
    BYTES_putU32(r + 20, static_cast<uint32_t>(sound.volume));
    BYTES_putU32(r + 28, t);
    BYTES_putU32(r + 32, sound.headRelative ? 1 : 0);
    putF32(r + 36, sound.minFactor);
    putF32(r + 40, sound.maxFactor);
    putF32(r + 44, sound.scale);
    for (uint32_t j = 0; j < t; ++j) {
      const SbwTrack& track = sound.tracks[j];
      const uint32_t v = static_cast<uint32_t>(track.waves.size());
      uint32_t tat = grow(out, 56 + 8u * v);
      // The write goes through out->data() again because the grow for this track may have left r
      // pointing at the old buffer.
      BYTES_putU32(out->data() + at + 56 + 4u * j, tat);
      uint8_t* tr = out->data() + tat;
      BYTES_putU32(tr, v);
      BYTES_putU32(tr + 28, track.fadeInMs);
      BYTES_putU32(tr + 40, track.fadeOutMs);
      BYTES_putU32(tr + 52, track.loop ? 1 : 0);
      for (uint32_t n = 0; n < v; ++n) {
        if (!track.waves[n].bank) {
          // Failure empties the output, so no half-built bank is left for the caller to store.
          out->clear();
          return 0;
        }
        BYTES_putU32(tr + 56 + 8u * n, HASH_string(track.waves[n].bank));
        BYTES_putU32(tr + 60 + 8u * n, track.waves[n].index);
      }
    }
  }
  for (uint32_t i = 0; i < k; ++i) {
    const SbwCue& cue = bank.cues[i];
    if (!cue.name) {
      out->clear();
      return 0;
    }
    const uint32_t n = static_cast<uint32_t>(cue.sounds.size());
    uint32_t at = grow(out, 8 + 4u * n);
    BYTES_putU32(out->data() + 48 + 4u * s + 4u * i, at);
    uint8_t* c = out->data() + at;
    BYTES_putU32(c, HASH_string(cue.name));
    BYTES_putU32(c + 4, n);
    // Sound numbers are written unchecked; each has to be below the number of sounds in the bank.
    for (uint32_t j = 0; j < n; ++j) BYTES_putU32(c + 8 + 4u * j, cue.sounds[j]);
  }
  return 1;
}

int SBW_writeFile(const char* path, const std::vector<uint8_t>& bytes) {
  int32_t handle = PF_fileOpen(path, PF_OPEN_REPLACE);
  if (handle < 0) return 0;
  int64_t written = bytes.empty() ? 0 : PF_fileWrite(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
  PF_fileClose(handle);
  return written == static_cast<int64_t>(bytes.size()) ? 1 : 0;
}

SbwWave SBW_tone(uint32_t rate, uint16_t channels, uint32_t frames, double frequency, int16_t amplitude) {
  SbwWave w;
  w.rate = rate;
  w.bits = 16;
  w.channels = channels;
  w.data.resize(static_cast<size_t>(frames) * 2 * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    // At a rate of 22050, a 441 Hz tone repeats every 50 frames. The rate must not be 0 when
    // frames are asked for.
    double v = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
    uint16_t s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
    // All channels of a frame get the same sample, interleaved.
    for (uint16_t c = 0; c < channels; ++c) putU16(w.data.data() + (static_cast<size_t>(i) * channels + c) * 2, s);
  }
  return w;
}

SbwWave SBW_ramp(uint32_t rate, uint32_t frames, int16_t first, int16_t step) {
  SbwWave w;
  w.rate = rate;
  w.bits = 16;
  w.channels = 1;
  w.data.resize(static_cast<size_t>(frames) * 2);
  // Only the low 16 bits are kept, so the ramp wraps around: 32767 with step 1 is followed by
  // -32768. The product is unsigned, which keeps negative steps and long ramps well defined.
  for (uint32_t i = 0; i < frames; ++i)
    putU16(w.data.data() + 2u * i, static_cast<uint16_t>(static_cast<int16_t>(first + static_cast<int32_t>(step) * i)));
  return w;
}

namespace {

constexpr uint32_t kTextRate = 22050;
constexpr int16_t kTextAmplitude = 6000;
constexpr uint32_t kTextLongestMs = 60000;

bool textNumber(const std::string& word, double* out) {
  if (word.empty()) return false;
  // The whole word has to be used up, so 440x is refused, as are infinity and NaN, which strtod
  // accepts.
  char* end = nullptr;
  *out = std::strtod(word.c_str(), &end);
  return end && *end == 0 && std::isfinite(*out);
}

}  // namespace

int SBW_bankFromText(const char* text, const std::string& bankName, SbwTextBank* out, std::string* error) {
  *out = SbwTextBank();
  // 29 characters plus the two of the suffix make 31, the longest name SBW_buildWaveBank takes.
  out->waveName = bankName.substr(0, 29) + "_w";
  std::istringstream lines(text ? text : "");
  std::string line;
  struct Tone {
    double hz, ms;
    bool loop;
  };
  std::vector<Tone> tones;
  // Blank and comment lines count too, so an error names the line as seen in the text. On failure,
  // out may already hold the cue names of earlier lines.
  for (int n = 1; std::getline(lines, line); ++n) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(n) + ": " + why;
      return 0;
    };
    if (w[0] != "cue") return fail("unknown statement \"" + w[0] + "\"");
    // The size is tested first, which makes the look at w[2] and w[5] valid.
    if (w.size() < 5 || w.size() > 6 || w[2] != "tone" || (w.size() == 6 && w[5] != "loop"))
      return fail("expected: cue <name> tone <Hz> <ms> [loop]");
    Tone t = {};
    // The frequency must stay below half the sample rate, 11025 Hz, the limit of what the samples
    // can represent.
    if (!textNumber(w[3], &t.hz) || t.hz <= 0 || t.hz >= kTextRate / 2.0) return fail("bad frequency " + w[3]);
    if (!textNumber(w[4], &t.ms) || t.ms <= 0 || t.ms > kTextLongestMs) return fail("bad length " + w[4]);
    t.loop = w.size() == 6;
    for (const std::string& name : out->cueNames)
      if (name == w[1]) return fail("cue \"" + w[1] + "\" named twice");
    out->cueNames.push_back(w[1]);
    tones.push_back(t);
  }
  if (tones.empty()) {
    *error = "no cue";
    return 0;
  }
  // From here on the banks hold pointers into the strings of out itself. They are taken after the
  // last cue name is added, since a growing list could move the strings; out must stay in place
  // and unchanged while its banks are in use.
  out->waves.name = out->waveName.c_str();
  for (size_t i = 0; i < tones.size(); ++i) {
    // 100 ms makes 2205 frames. Very short tones would round to none, so at least one frame is
    // made.
    const auto frames = static_cast<uint32_t>(std::lround(tones[i].ms * kTextRate / 1000.0));
    out->waves.waves.push_back(SBW_tone(kTextRate, 1, frames ? frames : 1, tones[i].hz, kTextAmplitude));
    SbwTrack track;
    // Wave, sound and cue i all belong to the tone of the i-th cue line, which is why one index
    // serves all three.
    track.waves = {{out->waveName.c_str(), static_cast<uint32_t>(i)}};
    track.loop = tones[i].loop ? 1 : 0;
    SbwSound sound;
    sound.tracks = {track};
    out->sounds.sounds.push_back(sound);
    out->sounds.cues.push_back({out->cueNames[i].c_str(), {static_cast<uint32_t>(i)}});
  }
  return 1;
}

int SBW_writeTextBank(const std::string& text, const std::string& path, std::string* error) {
  SbwTextBank bank;
  // Only the last part of the path names the bank: sounds/ui gives the wave bank ui_w in
  // sounds/ui.wwb and the cues in sounds/ui.wsb.
  const std::string name = std::filesystem::path(path).filename().string();
  if (!SBW_bankFromText(text.c_str(), name, &bank, error)) return 0;
  std::vector<uint8_t> bytes;
  if (!SBW_buildWaveBank(bank.waves, &bytes) || !TOOLS_writeFile((path + ".wwb").c_str(), bytes)) {
    *error = path + ".wwb: cannot write";
    return 0;
  }
  // The wave bank is already stored at this point and stays there if this step fails.
  if (!SBW_buildSoundBank(bank.sounds, &bytes) || !TOOLS_writeFile((path + ".wsb").c_str(), bytes)) {
    *error = path + ".wsb: cannot write";
    return 0;
  }
  return 1;
}
