// Writes sound banks: the sound bank (".wsb": cues, sounds and tracks) and
// the wave bank (".wwb": named, holding PCM waves). Tracks name their waves
// by the wave bank's name and the wave's index; cues and categories are
// stored as hashes of their names (HASH_string), as the engine looks them up.
//
// Sound bank layout (little-endian, offsets from the start of the file):
//   0 sound count S, 4 cue count K, 8..47 zero, 48 S sound offsets,
//   48 + 4S K cue offsets, then the records.
//   Sound (56 + 4T bytes): +4 category hash, +12 3-D flag, +16 full-level
//   flag, +20 volume, +28 track count T, +32 3-D mode, +36 minimum distance
//   factor, +40 maximum distance factor, +44 distance scale (floats),
//   +56 T track offsets.
//   Track (56 + 8V bytes): +0 wave count V, +28 fade-in ms, +40 fade-out ms,
//   +52 loop flag, +56 V entries {wave bank name hash, wave index}.
//   Cue (8 + 4N bytes): +0 name hash, +4 variation count N, +8 N sound indices.
// Wave bank layout: 0 name (32 bytes, zero-terminated), 32 wave count W,
//   36 streaming-only flag, 40 W entries of 24 bytes {data offset, rate,
//   bits (16-bit), channels (16-bit), length, loop start, loop length}, then
//   the wave data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SbwWave {
  uint32_t rate = 22050;
  uint16_t bits = 16;
  uint16_t channels = 1;
  std::vector<uint8_t> data;
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
};

struct SbwWaveBank {
  const char* name = "";  // at most 31 characters
  int streamingOnly = 0;
  std::vector<SbwWave> waves;
};

struct SbwWaveRef {
  const char* bank;  // the wave bank's own name
  uint32_t index;
};

struct SbwTrack {
  std::vector<SbwWaveRef> waves;
  uint32_t fadeInMs = 0;
  uint32_t fadeOutMs = 0;
  int loop = 0;
};

struct SbwSound {
  const char* category = "fx";
  int is3D = 0;
  int fullLevel = 1;
  int32_t volume = 0;  // hundredths of a decibel
  int headRelative = 0;
  float minFactor = 1.0f;
  float maxFactor = 100.0f;
  float scale = 1.0f;
  std::vector<SbwTrack> tracks;
};

struct SbwCue {
  const char* name;
  std::vector<uint32_t> sounds;  // sound indices, one per variation
};

struct SbwSoundBank {
  std::vector<SbwSound> sounds;
  std::vector<SbwCue> cues;
};

// Builds the bytes into `out`; answers 1, or 0 (with `out` empty) when a name
// does not fit.
int SBW_buildWaveBank(const SbwWaveBank& bank, std::vector<uint8_t>* out);
int SBW_buildSoundBank(const SbwSoundBank& bank, std::vector<uint8_t>* out);

// Writes bytes to a file (a path of the host, relative to the working folder
// or absolute, in either slash form), replacing it. Answers 1 on success.
int SBW_writeFile(const char* path, const std::vector<uint8_t>& bytes);

// Waves made for tests and demo data: a sine tone of `frames` frames at the
// given frequency and amplitude (16-bit; both channels alike), and a 16-bit
// mono ramp whose samples count up from `first` by `step`.
SbwWave SBW_tone(uint32_t rate, uint16_t channels, uint32_t frames, double frequency, int16_t amplitude);
SbwWave SBW_ramp(uint32_t rate, uint32_t frames, int16_t first, int16_t step);

// A bank written as text, one statement a line ('#' starts a comment):
//   cue <name> tone <Hz> <ms> [loop]
// Each cue plays one sound of one track: a sine tone of that frequency and
// length (22050 Hz, mono, 16-bit), looping with `loop`. The wave bank is
// named after the bank (its first 29 characters and "_w").
struct SbwTextBank {
  std::string waveName;
  std::vector<std::string> cueNames;
  SbwWaveBank waves;
  SbwSoundBank sounds;
};

// Reads the text into `out` for the bank of that name; 1, or 0 with the line
// and the reason in `error` (an unknown statement, a missing or bad number, a
// tone of 0 Hz or past half the rate, a length of 0 or more than 60 s, a cue
// named twice, no cue at all).
int SBW_bankFromText(const char* text, const std::string& bankName, SbwTextBank* out, std::string* error);
// Writes "<path>.wsb" and "<path>.wwb" from a bank text, the bank named after
// the path's file name; 1, or 0 with the reason in `error`.
int SBW_writeTextBank(const std::string& text, const std::string& path, std::string* error);
