// The game's use of the save system: its configuration, the table of the six
// packets every save holds (the location layer, the game entities, flags,
// player, game state and pickups) and the user block kept with each slot,
// a summary the save screens show without loading the slot. Main thread only.
#pragma once
#include <cstddef>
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
struct SeArg;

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
// options, and gives its 36 bytes (null for a slot out of range); for
// SAVE_SLOT_MEASURED, a summary of its own, taken with the packets.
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
// Forgets the IVBE reader's progress (its data went before it finished).
void IV_backEndForget();
// 1 while a checkpoint is being restored, until the IVBE reader finishes.
int32_t IV_isCheckpointActive();
// 1 from a checkpoint load's request until every loaded packet is restored
// (a checkpoint's or a slot's), so that nothing of the game is taken as a
// moment to save while it is still being brought back.
int32_t IV_isLoadUnderWay();

// The BENT packet (both words 1): per loaded location of the last step that
// holds any, the saved states of its gates, context models and breakables,
// each asked of its kind's state function; an entity whose name does not fit
// the entry's one-byte head is left out. The reader skips a packet of
// another version, checks the whole packet against its size first and
// ignores one that does not fit; it restores each location once it is
// active (3 while a saved location still waits), passing over locations and
// entities the game no longer has.
int IV_entitiesWrite(SavePacketRecord* packet);
int IV_entitiesRead(SaveRestoreRecord* packet);
// Forgets the BENT reader's progress.
void IV_entitiesForget();
// The head byte of an entity entry for a name of that length: the bytes from
// the head byte to the state data; 0 when it does not fit one byte.
int32_t IV_entityEntryHead(size_t nameLength);

// The restore pump, first in every in-game frame while loaded packets wait:
// GAST, FLAG, then PLAY, which holds the rest of the frame while it still
// works; PUPS; IVBE; and BENT once IVBE is done. Save requests are disabled
// when no loaded packet is left.
void IV_checkpointRestore();
// save.loadCheckpoint: without an in-memory copy nothing; otherwise the
// checkpoint is active, save requests enabled, pausing forbidden, and the
// loading feedback's completion freezes the game, hides the autosave icon,
// shows "BEQuickLoading" and asks the restore from the copy.
void IV_cmdLoadCheckpoint(const SeArg* args, int32_t count);
// save.ifNotCheckpointGoto (L): jumps when there is no in-memory copy.
void IV_cmdIfNotCheckpointGoto(const SeArg* args, int32_t count);
