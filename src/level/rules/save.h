// The game's use of the save system: its configuration, the table of the six
// packets every save holds (the location layer, the game entities, flags,
// player, game state and pickups) and the user block kept with each slot,
// a summary the save screens show without loading the slot. Main thread only.
#pragma once
#include <cstdint>

#include "game/main/options.h"

enum : int32_t {
  IV_SAVE_SLOT_COUNT = 3,
  IV_SAVE_SLOT_SIZE = 8192,
  IV_SAVE_SUMMARY_SIZE = 36,
};

// A slot's summary as a record; IV_saveSummaryBytes gives its bytes.
struct SaveSlotSummary {
  uint16_t markA;  // 1
  uint16_t markB;  // 1
  uint32_t hours;  // hours plus 24 times days of the play time
  uint32_t minutes;
  uint32_t seconds;
  uint8_t healthSlots;
  uint8_t titanTablets;
  uint8_t emperorCoins;
  uint8_t priestAmulets;
  GameOptions options;
};

// Clears the summaries, starts the save system with the game's configuration
// and registers the six packets in their order.
void IV_saveInit();
// Releases the save system and clears the summaries.
void IV_saveShutdown();
// Empty summary: the two marks, zeros and the current options.
void IV_saveClearSlotSummary(int32_t slot);
// Fills a slot's summary from the game clock, the player's pickups and the
// options, and gives its 36 bytes (null for a slot out of range).
const void* IV_saveFillSlotSummary(int32_t slot);
// The kept summary of a slot (null out of range).
const SaveSlotSummary* IV_saveSlotSummary(int32_t slot);
// Writes a summary's 36 bytes, field by field, little-endian.
void IV_saveSummaryBytes(const SaveSlotSummary* summary, uint8_t* out);

