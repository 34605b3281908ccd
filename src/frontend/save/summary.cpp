/*
 * Turns the summary bytes of a slot's user block into a summary with a bounded play time, judges
 * whether its options may be applied, and gives the play time back in seconds.
 */
#include "frontend/save/summary.h"

#include "shell/core/bytes.h"

int32_t SAVEUI_readSummary(const uint8_t* block, int32_t size, SaveSlotSummary* out, int32_t* optionsValid) {
  if (optionsValid) *optionsValid = 0;
  if (!out) return 0;
  *out = SaveSlotSummary{};
  // The output is already cleared here, so a missing or short block leaves zeros and not old
  // values.
  if (!block || size < IV_SAVE_SUMMARY_SIZE) return 0;
  out->markA = BYTES_getU16(block);
  out->markB = BYTES_getU16(block + 2);
  // The three time words as the file has them, summed wide so that no value
  // overflows, then clamped and split again.
  const uint64_t total = static_cast<uint64_t>(BYTES_getU32(block + 4)) * 3600u +
                         static_cast<uint64_t>(BYTES_getU32(block + 8)) * 60u + BYTES_getU32(block + 12);
  // Words of 1 hour, 75 minutes and 30 seconds sum to 8130, which splits into 2, 15 and 30.
  const uint32_t seconds = static_cast<uint32_t>(total > SAVEUI_MAX_PLAY_SECONDS ? uint64_t{SAVEUI_MAX_PLAY_SECONDS} : total);
  out->hours = seconds / 3600u;
  out->minutes = seconds / 60u % 60u;
  out->seconds = seconds % 60u;
  out->healthSlots = block[16];
  out->titanTablets = block[17];
  out->emperorCoins = block[18];
  out->priestAmulets = block[19];
  out->options.flags = BYTES_getU32(block + 20);
  out->options.optionFlags = BYTES_getU32(block + 24);
  out->options.musicVolume = static_cast<int32_t>(BYTES_getU32(block + 28));
  out->options.fxVolume = static_cast<int32_t>(BYTES_getU32(block + 32));
  const auto volumeOk = [](int32_t v) { return v >= 0 && v <= SAVEUI_MAX_VOLUME; };
  // The options are copied even when they fail, so callers must look at this flag; the answer 1
  // means that the block was read.
  if (optionsValid)
    *optionsValid = out->markA && out->markB && volumeOk(out->options.musicVolume) && volumeOk(out->options.fxVolume);
  return 1;
}

int32_t SAVEUI_summarySeconds(const SaveSlotSummary* s) {
  if (!s) return 0;
  // Widened before multiplying, so large fields cannot wrap below the limit.
  const uint64_t total = static_cast<uint64_t>(s->hours) * 3600u + static_cast<uint64_t>(s->minutes) * 60u + s->seconds;
  return static_cast<int32_t>(total > SAVEUI_MAX_PLAY_SECONDS ? uint64_t{SAVEUI_MAX_PLAY_SECONDS} : total);
}
