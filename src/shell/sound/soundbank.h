// Reading sound banks (".wsb") and wave banks (".wwb").
//
// Both files come from the data, so every count, offset and index is checked
// against the bytes there are before it is used; a damaged bank is refused
// with a reason. A parsed bank is a record of its own in "sound_pool" that
// holds offsets and values, never pointers written into the loaded bytes.
// The layouts are described in tools/sound_bank_writer.h.
#pragma once
#include <cstdint>

struct FileRecord;

// The pool every sound record comes from.
#define SOUND_POOL_NAME "sound_pool"

enum {
  SND_ERROR_SIZE = 160,  // bytes of a refusal reason
  SND_WSB_HEADER = 48,
  SND_WSB_SOUND = 56,    // a sound record before its track offsets
  SND_WSB_TRACK = 56,    // a track record before its wave entries
  SND_WSB_CUE = 8,       // a cue record before its sound indices
  SND_WWB_HEADER = 40,
  SND_WWB_ENTRY = 24,
  SND_WWB_NAME = 32,
};

struct SoundWaveRef {
  uint32_t bankHash;  // hash of the wave bank's own name
  uint32_t index;     // wave index in that bank
};

struct SoundTrack {
  uint32_t waveCount;  // at least 1
  uint32_t fadeInMs;
  uint32_t fadeOutMs;
  uint32_t loop;
  SoundWaveRef* waves;
};

struct SoundRecord {
  uint32_t category;  // hash of the category name
  int32_t is3D;
  int32_t fullLevel;  // 0: plays 600 hundredths of a decibel quieter
  int32_t volume;     // hundredths of a decibel
  uint32_t trackCount;
  uint32_t mode3D;    // 1: relative to the listener's head
  float minFactor, maxFactor, scale;
  SoundTrack* tracks;
};

struct SoundCue {
  uint32_t hash;            // hash of the cue's name
  uint32_t variationCount;  // at least 1
  uint32_t* sounds;         // sound indices, each below the sound count
};

// A parsed sound bank: one block holding the header and every array.
struct SoundBankInfo {
  int32_t soundCount;
  int32_t cueCount;
  SoundRecord* sounds;
  SoundCue* cues;
};

struct WaveEntry {
  uint32_t dataOffset;  // from the start of the wave bank file
  uint32_t rate;
  uint16_t bits;
  uint16_t channels;
  uint32_t length;      // bytes, whole frames
  uint32_t loopStart;
  uint32_t loopLength;
};

// A parsed wave bank; the entries follow the record in the same block.
struct WaveBank {
  int32_t waveCount;
  char name[SND_WWB_NAME];
  uint32_t hash;          // hash of the name
  int32_t streamingOnly;  // the file's flag
  WaveEntry* entries;
  int32_t streamed;       // read from `file` while playing
  FileRecord* file;
  const uint8_t* data;    // a resident bank's bytes; entries' offsets are into these
};

// Parses a sound bank of `size` bytes into a new SoundBankInfo from
// "sound_pool". Null, with the reason in `error` (SND_ERROR_SIZE bytes), when
// the bank is damaged (an offset or count reaching past the end, a cue with
// no variations or a sound index out of range, a track with no waves) or
// memory is short.
SoundBankInfo* snd_parseSoundBank(const uint8_t* data, uint32_t size, char* error);
void snd_freeSoundBank(SoundBankInfo* info);

// Parses a wave bank's header and entries from `bytes` (`available` bytes,
// at least the header and every entry) of a file of `fileSize` bytes into a
// new WaveBank from "sound_pool". Refused: a name without its terminator,
// entries past the end, a wave whose data lies outside the file, or a format
// other than 1 or 2 channels of 8 or 16 bits at 100 to 200000 Hz. A wave's
// length is cut to whole frames.
WaveBank* snd_parseWaveBankHeader(const uint8_t* bytes, uint32_t available, uint32_t fileSize, char* error);
// Bytes of the header and entries of a wave bank with `count` waves.
uint64_t snd_waveBankHeaderBytes(uint32_t count);
