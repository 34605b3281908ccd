// Feeds arbitrary bytes to the sound bank and wave bank readers: a bank they
// accept must hold only indices and ranges inside what they were given.
#include <cstddef>
#include <cstdint>

#include "platform/system.h"
#include "shell/core/crit.h"
#include "shell/core/memory.h"
#include "shell/sound/soundbank.h"
#include "shell/sys/settings.h"
#include "standalone.h"

namespace {

uint64_t g_sink;

void bringUp() {
  static bool up = false;
  if (up) return;
  standalone::startMemory(PF_allocRoot, 12u << 20);  // a small root: fuzz_setup.h
  // The 8 MB sound pool is one block out of the 12 MB root, made on the first input and reused by
  // later ones.
  void* block = MEM_alloc(8u << 20, 0);
  if (!block || !MEM_poolCreate(block, 8u << 20, 0, SOUND_POOL_NAME)) __builtin_trap();
  up = true;
}

void touchSoundBank(const SoundBankInfo* info) {
  for (int32_t i = 0; i < info->cueCount; ++i) {
    const SoundCue& cue = info->cues[i];
    // An accepted cue has at least one variation, and each variation must name a sound below
    // soundCount.
    if (cue.variationCount == 0) __builtin_trap();
    for (uint32_t j = 0; j < cue.variationCount; ++j)
      if (cue.sounds[j] >= static_cast<uint32_t>(info->soundCount)) __builtin_trap();
  }
  for (int32_t i = 0; i < info->soundCount; ++i) {
    const SoundRecord& sound = info->sounds[i];
    for (uint32_t t = 0; t < sound.trackCount; ++t) {
      const SoundTrack& track = sound.tracks[t];
      if (track.waveCount == 0) __builtin_trap();
      // Wave references are read but not range-checked, because the sound bank is parsed on its
      // own, without a wave bank to compare them with.
      for (uint32_t w = 0; w < track.waveCount; ++w) g_sink += track.waves[w].bankHash + track.waves[w].index;
    }
  }
}

void touchWaveBank(const WaveBank* bank, const uint8_t* data, size_t size) {
  for (int32_t i = 0; i < bank->waveCount; ++i) {
    const WaveEntry& e = bank->entries[i];
    // The sum is taken in 64 bits: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 in 32
    // bits and pass.
    if (uint64_t(e.dataOffset) + e.length > size) __builtin_trap();
    // Samples the range instead of reading all of it: a length of 200 reads bytes 0, 97 and 194.
    for (uint32_t k = 0; k < e.length; k += 97) g_sink += data[e.dataOffset + k];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > 0x100000) return 0;
  char why[SND_ERROR_SIZE];
  uint32_t n = static_cast<uint32_t>(size);
  if (SoundBankInfo* info = snd_parseSoundBank(data, n, why)) {
    touchSoundBank(info);
    snd_freeSoundBank(info);
  }
  // Both readers get the same bytes, and a null result just means refusal.
  if (WaveBank* bank = snd_parseWaveBankHeader(data, n, n, why)) {
    touchWaveBank(bank, data, size);
    MEM_free(bank);
  }
  return 0;
}
