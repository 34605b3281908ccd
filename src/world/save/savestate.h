// The save system's own state, shared by the command queue (save.cpp), the
// slot file input and output (slotio.cpp) and the command handlers
// (slotcmd.cpp). Nothing outside the save folder includes this.
#pragma once
#include <cstdint>

#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/save/save.h"

// One captured packet: its module, its header and a copy of its data.
struct SaveCaptureEntry {
  SaveModule* module;
  SavePacketHeader header;
  void* data;
};

struct SaveState {
  int32_t initialised;
  int32_t enabled;
  int32_t idle;
  int32_t statusArmed;   // SAVE_getStatus was called since the last update
  int32_t uiActive;
  int32_t summarySize;   // 84 + U
  int32_t summaryStride; // a summary's bytes in the buffer, kept 4-aligned
  SaveConfig config;
  SaveStatus status;
  SaveSlotStatus* slots;
  char folder[FILE_PATH_SIZE];  // the slot folder, ending in a separator
  char path[FILE_PATH_SIZE];    // the last slot file found
  char loadedFrom[FILE_PATH_SIZE];  // the name of the slot file last read, for messages

  SaveCommand ring[SAVE_QUEUE_SIZE];
  int32_t head;
  int32_t refusing;       // a request was refused and named since the ring was last empty

  SaveModule modules[SAVE_MAX_MODULES];
  int32_t moduleCount;
  int32_t measured;       // the packets below are held until released
  uint8_t* measuredUser;  // the user block of that moment (U bytes), kept from the first measure
  int32_t measuredUserHeld;  // measuredUser holds the block of the packets held
  int32_t packetCount;
  uint64_t packetBytes;   // their whole length in a slot

  SaveCaptureEntry capture[SAVE_MAX_MODULES];
  int32_t captureCount;
  int32_t capturePresent;
  int32_t loadedWaiting;
  int32_t restoring;

  MsgHandlerHandle frameHandler;
};

SaveState* save_state();

// Queues a command at the first free entry from the head; a full ring
// refuses it (named on the debug output) and answers null.
SaveCommand* save_addCmd(int32_t code, int32_t device, int32_t slot, int32_t silent);
// Queues a silent check carrying the rescan word.
void save_queueCheck(int32_t device, int32_t rescan);
// Runs a command's handler once: its result code, 1 to run again next frame.
int save_runCommand(SaveCommand* command);

// Packets: the modules' packet records are filled by SAVE_measurePackets and
// held until released (the data with the free flag is freed then).
void save_releasePackets();
// The packets held since the last measure, or a measure taken now when none
// are held (a write or a capture that no measure went before); their number.
int save_measureHeld();
// Frees the loaded data of every module (capture-owned data stays) and clears
// their states and the waiting word.
void save_dropLoaded();
// Frees the capture's data and empties it; modules holding captured data as
// their loaded packet let it go first.
void save_freeCapture();
// Appends a copy of a packet to the capture; 0 without memory.
int save_captureAdd(SaveModule* module, const SavePacketHeader* header, const void* data);
SaveModule* save_findModule(uint32_t tag);
// The header of a module's measured packet.
SavePacketHeader save_packetHeaderOf(const SaveModule* module);

// A slot's summary: its header, then its user block.
SlotHeader* save_summaryHeader(int32_t slot);
uint8_t* save_summaryUser(int32_t slot);
void save_setSlotStatus(int32_t slot, int32_t status);

// Slot files (slotio.cpp).
// The slot's file name ("Game%d", numbered from 1) with the folder in front
// when `full`, and the suffix the configuration supplies.
void save_makeSlotPath(int32_t slot, int full, int32_t flag, char* out);
// Finds the slot's file and leaves its path in the path buffer: the exact
// name first, else the first file of the folder whose name contains
// "Game%d". 1 when found.
int save_findSlotFile(int32_t slot);
// Deletes temporary files left in the slot folder by a write that never ended.
void save_deleteTemporaries();
// Reads the slot file in the path buffer into a new block of the current pool
// (freed by the caller) and checks it. SAVE_OK with *out, or SAVE_ERR_OPEN,
// SAVE_ERR_SIZE (not D + 2 bytes; nothing is read), SAVE_ERR_MEMORY,
// SAVE_ERR_READ or SAVE_ERR_CRC.
int save_readSlotImage(uint8_t** out);
// Writes a D + 2 byte image as the slot's file: under a temporary name in the
// slot folder, flushed to the disk, then renamed over the slot's full name and
// the folder synced, so the previous file stays whole until the rename. A
// file found under another name (`found`, or null) is deleted afterwards.
// 0, SAVE_ERR_OPEN when the temporary file cannot be made, or `writeError`
// when a write, the flush or the rename fails.
int save_writeSlotImage(int32_t slot, const uint8_t* image, const char* found, int writeError);
