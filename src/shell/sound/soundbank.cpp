/*
 * Turns raw bank bytes into parsed records and refuses damaged input before a record is made. A
 * sound bank takes two passes: check proves the offsets and adds up the sizes, then
 * snd_parseSoundBank walks the same path without tests and copies into a block sized from those
 * sums. A wave bank is tested entry by entry and then copied within one function. The two walks
 * must stay in step: a field read by the second has to be covered by a test in the first.
 */
#include "shell/sound/soundbank.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"

namespace {

bool fail(char* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Gives false in each case, so that check can report and refuse in one return statement. Text
// beyond 159 characters is cut, and a null buffer only drops the text.
bool fail(char* error, const char* format, ...) {
  if (error) {
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(error, SND_ERROR_SIZE, format, ap);
    va_end(ap);
  }
  return false;
}

uint32_t u32(const uint8_t* base, uint64_t at) { return BYTES_getU32(base + at); }

// Copying the bits keeps the float's exact pattern without reading the bytes through a float
// pointer.
float f32(const uint8_t* base, uint64_t at) {
  uint32_t bits = u32(base, at);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Low byte first: the bytes 0x44 0xAC give 0xAC44, which is 44100.
uint16_t u16(const uint8_t* base, uint64_t at) {
  return static_cast<uint16_t>(base[at] | (base[at + 1] << 8));
}

// Counts of what a sound bank holds, found by the checking pass.
struct Counts {
  // Counted per reference, not per distinct record: a track named by two sounds counts twice,
  // because the copying pass makes a copy for each.
  uint64_t tracks;
  uint64_t waves;
  uint64_t indices;
};

// Checks every offset, count and index of a sound bank, reading nothing
// outside its bytes.
bool check(const uint8_t* d, uint64_t size, char* error, Counts* c) {
  std::memset(c, 0, sizeof *c);
  if (size < SND_WSB_HEADER) return fail(error, "%llu bytes: shorter than the header", (unsigned long long)size);
  // Widened to 64 bits so that sums and products of file values cannot wrap round and slip under
  // the size. Two sounds and one cue need 48 + 4 * 3 = 60 bytes.
  uint64_t s = u32(d, 0), k = u32(d, 4);
  if (SND_WSB_HEADER + 4 * (s + k) > size)
    return fail(error, "%llu sounds and %llu cues: the offset tables reach past the end", (unsigned long long)s,
                (unsigned long long)k);
  for (uint64_t i = 0; i < s; ++i) {
    uint64_t at = u32(d, SND_WSB_HEADER + 4 * i);
    if (at + SND_WSB_SOUND > size) return fail(error, "sound %llu: its record lies past the end", (unsigned long long)i);
    // Readable only because the fixed 56 bytes were just shown to lie inside the bank. Each level
    // proves its fixed part first, then uses the count found in it.
    uint64_t t = u32(d, at + 28);
    if (at + SND_WSB_SOUND + 4 * t > size)
      return fail(error, "sound %llu: %llu track offsets reach past the end", (unsigned long long)i,
                  (unsigned long long)t);
    for (uint64_t j = 0; j < t; ++j) {
      uint64_t tat = u32(d, at + SND_WSB_SOUND + 4 * j);
      if (tat + SND_WSB_TRACK > size)
        return fail(error, "sound %llu track %llu: its record lies past the end", (unsigned long long)i,
                    (unsigned long long)j);
      uint64_t v = u32(d, tat);
      // setUpChannel picks a wave by a remainder of this count, so zero has to be refused.
      if (v == 0)
        return fail(error, "sound %llu track %llu: the track has no waves", (unsigned long long)i,
                    (unsigned long long)j);
      if (tat + SND_WSB_TRACK + 8 * v > size)
        return fail(error, "sound %llu track %llu: %llu wave entries reach past the end", (unsigned long long)i,
                    (unsigned long long)j, (unsigned long long)v);
      c->waves += v;
    }
    c->tracks += t;
  }
  for (uint64_t i = 0; i < k; ++i) {
    uint64_t at = u32(d, SND_WSB_HEADER + 4 * (s + i));
    if (at + SND_WSB_CUE > size) return fail(error, "cue %llu: its record lies past the end", (unsigned long long)i);
    uint64_t n = u32(d, at + 4);
    if (n == 0) return fail(error, "cue %llu: the cue has no variations", (unsigned long long)i);
    if (at + SND_WSB_CUE + 4 * n > size)
      return fail(error, "cue %llu: %llu sound indices reach past the end", (unsigned long long)i,
                  (unsigned long long)n);
    for (uint64_t j = 0; j < n; ++j) {
      // Proven once here, so snd_playCue can index the sounds array with it directly.
      uint64_t index = u32(d, at + SND_WSB_CUE + 4 * j);
      if (index >= s)
        return fail(error, "cue %llu: sound index %llu is not below the sound count %llu", (unsigned long long)i,
                    (unsigned long long)index, (unsigned long long)s);
    }
    c->indices += n;
  }
  return true;
}

}  // namespace

SoundBankInfo* snd_parseSoundBank(const uint8_t* d, uint32_t size, char* error) {
  Counts c;
  if (!d || !check(d, size, error, &c)) return nullptr;
  const uint32_t s = u32(d, 0), k = u32(d, 4);
  // Every array of the bank in one block, each part pointer-aligned.
  uint64_t bytes = sizeof(SoundBankInfo) + sizeof(SoundRecord) * uint64_t(s) + sizeof(SoundCue) * uint64_t(k) +
                   sizeof(SoundTrack) * c.tracks + sizeof(SoundWaveRef) * c.waves + sizeof(uint32_t) * c.indices;
  // Keeps the total within what the 32-bit cast for MEM_allocPool can carry.
  if (bytes > 0x7fffffff) {
    fail(error, "too large");
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(MEM_allocPool(static_cast<uint32_t>(bytes), MEM_ZERO_FILL | 3, SOUND_POOL_NAME));
  if (!block) {
    fail(error, "out of memory (%llu bytes)", (unsigned long long)bytes);
    return nullptr;
  }
  SoundBankInfo* info = reinterpret_cast<SoundBankInfo*>(block);
  uint8_t* at = block + sizeof(SoundBankInfo);
  info->soundCount = static_cast<int32_t>(s);
  info->cueCount = static_cast<int32_t>(k);
  info->sounds = reinterpret_cast<SoundRecord*>(at);
  at += sizeof(SoundRecord) * s;
  info->cues = reinterpret_cast<SoundCue*>(at);
  at += sizeof(SoundCue) * k;
  // tracks, waves and indices are cursors which the loops below move through arrays shared by the
  // whole bank. They stay inside the block because check counted the same references.
  SoundTrack* tracks = reinterpret_cast<SoundTrack*>(at);
  at += sizeof(SoundTrack) * c.tracks;
  SoundWaveRef* waves = reinterpret_cast<SoundWaveRef*>(at);
  at += sizeof(SoundWaveRef) * c.waves;
  // Last in the block, since an odd number of 32-bit values would misalign an array of pointers
  // placed behind it.
  uint32_t* indices = reinterpret_cast<uint32_t*>(at);

  for (uint32_t i = 0; i < s; ++i) {
    const uint64_t r = u32(d, SND_WSB_HEADER + 4ull * i);
    SoundRecord& sound = info->sounds[i];
    sound.category = u32(d, r + 4);
    sound.is3D = u32(d, r + 12) != 0;
    sound.fullLevel = u32(d, r + 16) != 0;
    sound.volume = static_cast<int32_t>(u32(d, r + 20));
    sound.trackCount = u32(d, r + 28);
    sound.mode3D = u32(d, r + 32);
    sound.minFactor = f32(d, r + 36);
    sound.maxFactor = f32(d, r + 40);
    sound.scale = f32(d, r + 44);
    // Taken before the inner loop moves the cursor, so it marks the sound's first track. The waves
    // and indices cursors are used the same way.
    sound.tracks = tracks;
    for (uint32_t j = 0; j < sound.trackCount; ++j) {
      const uint64_t t = u32(d, r + SND_WSB_SOUND + 4ull * j);
      SoundTrack& track = *tracks++;
      track.waveCount = u32(d, t);
      track.fadeInMs = u32(d, t + 28);
      track.fadeOutMs = u32(d, t + 40);
      track.loop = u32(d, t + 52);
      track.waves = waves;
      for (uint32_t n = 0; n < track.waveCount; ++n) {
        waves->bankHash = u32(d, t + SND_WSB_TRACK + 8ull * n);
        waves->index = u32(d, t + SND_WSB_TRACK + 8ull * n + 4);
        ++waves;
      }
    }
  }
  for (uint32_t i = 0; i < k; ++i) {
    const uint64_t r = u32(d, SND_WSB_HEADER + 4ull * (s + i));
    SoundCue& cue = info->cues[i];
    cue.hash = u32(d, r);
    cue.variationCount = u32(d, r + 4);
    cue.sounds = indices;
    for (uint32_t j = 0; j < cue.variationCount; ++j) *indices++ = u32(d, r + SND_WSB_CUE + 4ull * j);
  }
  return info;
}

// One free drops the record and its arrays together. Channels point at its sounds and tracks, so
// snd_releaseSoundBankChannels has to run first.
void snd_freeSoundBank(SoundBankInfo* info) { MEM_free(info); }

// Worked out in 64 bits so a huge count cannot wrap. Two waves give 40 + 24 * 2 = 88.
uint64_t snd_waveBankHeaderBytes(uint32_t count) { return SND_WWB_HEADER + uint64_t(SND_WWB_ENTRY) * count; }

WaveBank* snd_parseWaveBankHeader(const uint8_t* b, uint32_t available, uint32_t fileSize, char* error) {
  if (!b || available < SND_WWB_HEADER || available > fileSize) {
    fail(error, "%u bytes: shorter than the header", fileSize);
    return nullptr;
  }
  // Has to pass before HASH_string, which is given no length, reads the copied name.
  if (!std::memchr(b, 0, SND_WWB_NAME)) {
    fail(error, "the bank's name has no terminator");
    return nullptr;
  }
  const uint32_t w = u32(b, 32);
  if (snd_waveBankHeaderBytes(w) > available) {
    fail(error, "%u wave entries reach past the end", w);
    return nullptr;
  }
  for (uint32_t i = 0; i < w; ++i) {
    const uint64_t e = SND_WWB_HEADER + uint64_t(SND_WWB_ENTRY) * i;
    // 64-bit values, so offset + length cannot wrap and pass the test against the file size.
    uint64_t offset = u32(b, e), length = u32(b, e + 12);
    uint32_t rate = u32(b, e + 4);
    uint16_t bits = u16(b, e + 8), channels = u16(b, e + 10);
    if (offset + length > fileSize) {
      fail(error, "wave %u: its data (%llu bytes at %llu) lies outside the file of %u bytes", i,
           (unsigned long long)length, (unsigned long long)offset, fileSize);
      return nullptr;
    }
    // Also keeps the frame size below from being zero, and the buffer in setUpChannel from being
    // empty: 100 Hz, 8-bit mono still gives 50 bytes.
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate < 100 || rate > 200000) {
      fail(error, "wave %u: unplayable format (%u Hz, %u bits, %u channels)", i, rate, bits, channels);
      return nullptr;
    }
  }
  uint64_t bytes = sizeof(WaveBank) + sizeof(WaveEntry) * uint64_t(w);
  if (bytes > 0x7fffffff) {
    fail(error, "too large");
    return nullptr;
  }
  // The zero fill leaves streamed, file and data empty. The engine sets them afterwards, according
  // to how the bank is read.
  WaveBank* bank =
      static_cast<WaveBank*>(MEM_allocPool(static_cast<uint32_t>(bytes), MEM_ZERO_FILL | 3, SOUND_POOL_NAME));
  if (!bank) {
    fail(error, "out of memory (%llu bytes)", (unsigned long long)bytes);
    return nullptr;
  }
  bank->waveCount = static_cast<int32_t>(w);
  std::memcpy(bank->name, b, SND_WWB_NAME);
  bank->hash = HASH_string(bank->name);
  bank->streamingOnly = u32(b, 36) != 0;
  bank->entries = reinterpret_cast<WaveEntry*>(bank + 1);
  for (uint32_t i = 0; i < w; ++i) {
    const uint64_t e = SND_WWB_HEADER + uint64_t(SND_WWB_ENTRY) * i;
    WaveEntry& entry = bank->entries[i];
    entry.dataOffset = u32(b, e);
    entry.rate = u32(b, e + 4);
    entry.bits = u16(b, e + 8);
    entry.channels = u16(b, e + 10);
    const uint32_t frame = entry.bits / 8u * entry.channels;
    // A 16-bit stereo frame has 4 bytes, so a length of 1003 becomes 1000.
    entry.length = u32(b, e + 12) / frame * frame;
    entry.loopStart = u32(b, e + 16);
    entry.loopLength = u32(b, e + 20);
  }
  return bank;
}
