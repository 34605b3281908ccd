// The summary kept in a save slot's user block (play time, four pickup
// counts, the game options), read for the save screens. The block comes from
// a file the player can change, so every field is read by its byte offset
// and checked before use.
#pragma once
#include <cstdint>

#include "level/rules/save.h"

enum : int32_t {
  SAVEUI_MAX_PLAY_SECONDS = 99 * 3600 + 59 * 60 + 59,
  SAVEUI_MAX_VOLUME = 100,
};

// Reads a user block of `size` bytes into `out`: 0 (out cleared) when the
// block is missing or shorter than the summary. The play time is clamped to
// 0 .. 99 h 59 m 59 s (and given back as hours, minutes and seconds below 60).
// `optionsValid` (may be null) says whether the block's options may be
// applied: both leading words non-zero and both volumes in 0..100.
int32_t SAVEUI_readSummary(const uint8_t* block, int32_t size, SaveSlotSummary* out, int32_t* optionsValid);
// hours x 3600 + minutes x 60 + seconds.
int32_t SAVEUI_summarySeconds(const SaveSlotSummary* summary);
