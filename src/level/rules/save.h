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

struct SavePacketRecord;
struct SaveRestoreRecord;

// One location record of the IVBE packet as read back.
struct SaveLocationRecord {
  uint32_t locked;
  uint32_t state;  // 1 active, 2 dormant, 3 and 4 streaming
  char names[4][32];  // world, level, segment; the entry point of an active one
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

// The IVBE packet: the loaded locations of the last step. The writer gives
// no data without one. The reader runs over several frames (3 until its last
// call, then 2): it checks the whole packet against its size first and
// ignores one that does not fit, brings the saved locations back and waits
// for the saved active one at most IV_SLOT_WAIT_FRAMES frames.
int IV_backEndWrite(SavePacketRecord* packet);
int IV_backEndRead(SaveRestoreRecord* packet);
// The IVBE reader's step (0, 1, 4, 2, 3) and the records it kept.
int32_t IV_backEndStep();
int32_t IV_backEndRecordCount();
const SaveLocationRecord* IV_backEndRecord(int32_t index);
// 1 while a checkpoint is being restored, until the IVBE reader finishes.
int32_t IV_isCheckpointActive();
