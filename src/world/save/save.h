// The save system: modules, packets and the command queue.
//
// Each module of the game contributes one packet to a save, registered under
// a four-character tag. A save asks every module's save callback for its
// packet and writes them one after another into a slot file (slotfile.h); a
// load reads them back and hands each to its module's restore callback.
// Slot work is queued: a ring of 12 commands served one per frame at the frame
// sync, so the game never waits for the disk. The packets can also be captured
// into memory and handed back without a file (checkpoints).
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

enum {
  SAVE_MAX_MODULES = 32,
  SAVE_QUEUE_SIZE = 12,
  SAVE_SLOT_HEADER_SIZE = 84,
  SAVE_PACKET_HEADER_SIZE = 20,
  SAVE_SLOT_NAME_SIZE = 64,
  // The slot the user block is asked for when the packets are measured
  // ahead of the write: the block of that moment, for whichever slot they
  // are written to.
  SAVE_SLOT_MEASURED = -1,
};

// Command codes.
enum {
  SAVE_CMD_NONE = 0,
  SAVE_CMD_CHECK = 1,
  SAVE_CMD_FORMAT = 2,
  SAVE_CMD_SAVE = 3,
  SAVE_CMD_LOAD = 4,
  SAVE_CMD_CLEAR = 5,
  SAVE_CMD_DELETE = 6,
  SAVE_CMD_NOP = 7,
  SAVE_CMD_RENAME = 8,
  SAVE_CMD_GET_USER_BLOCK = 9,
  SAVE_CMD_WRITE_USER_BLOCK = 10,
  SAVE_CMD_RESTORE_CAPTURE = 11,
};

// Command result codes and per-slot status codes.
enum {
  SAVE_OK = 0,
  SAVE_PENDING = 1,
  SAVE_ERR_NO_ROOM = 7,
  SAVE_ERR_WRITE = 8,
  SAVE_ERR_FORMATTED = 9,
  SAVE_ERR_UNUSABLE = 11,
  SAVE_ERR_MISSING = 12,
  SAVE_ERR_FOLDER = 13,
  SAVE_ERR_WRITE_FILE = 14,
  SAVE_ERR_DELETE = 15,
  SAVE_ERR_READ = 16,
  SAVE_ERR_MEMORY = 17,
  SAVE_ERR_OPEN = 18,
  SAVE_ERR_NO_CAPTURE = 19,
  SAVE_ERR_DAMAGED = 20,
  SAVE_ERR_CRC = 22,
  SAVE_ERR_SIZE = 23,
  SAVE_ERR_DEVICE = 24,
};

// The codes a device error maps to.
enum {
  MEMCARD_STATUS_OK = 0,
  MEMCARD_STATUS_NO_SUPPORT = 1,
  MEMCARD_STATUS_BUSY = 2,
  MEMCARD_STATUS_UNFORMATTED = 3,
  MEMCARD_STATUS_UNSUPPORTED = 4,
  MEMCARD_STATUS_NOCARD = 5,
  MEMCARD_STATUS_FILENOTFOUND = 6,
  MEMCARD_STATUS_CARDFULL = 7,
  MEMCARD_STATUS_OVERFLOW = 8,
  MEMCARD_STATUS_INCOMPLETE = 9,
};

// Slot header flags.
enum : uint32_t {
  SAVE_FLAG_COUNT_MASK = 0xff,
  SAVE_FLAG_PACKETS = 0x100,
  SAVE_FLAG_COMPLETE = 0x200,
  SAVE_FLAG_USER_BLOCK = 0x400,
};

// A tag from its four characters, the first in the high byte.
constexpr uint32_t SAVE_tag(const char (&s)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// A slot file's header as a record (the file holds it field by field).
struct SlotHeader {
  uint32_t tag;         // "SLOT"
  uint32_t headerSize;  // 84
  uint32_t flags;       // SAVE_FLAG_*; the low byte the packet count
  char name[SAVE_SLOT_NAME_SIZE];  // zero-terminated
  uint32_t userSize;    // the user block's size
  uint32_t reserved;    // 0
};
static_assert(sizeof(SlotHeader) == SAVE_SLOT_HEADER_SIZE);

// A packet header in the file: the tag, the packet's whole length (20 + the
// data rounded up to 4), the data size and the module's two values.
struct SavePacketHeader {
  uint32_t tag;
  uint32_t total;
  uint32_t size;
  uint16_t valueA;
  uint16_t valueB;
};

// Cleared before each call of a module's save callback and filled by it.
struct SavePacketRecord {
  void* data;
  uint32_t size;
  int32_t freeData;  // nonzero: freed with MEM_free once written
  uint16_t valueA;
  uint16_t valueB;
};

// Given to a module's restore callback.
struct SaveRestoreRecord {
  uint32_t tag;
  void* data;
  uint32_t size;
  uint16_t valueA;
  uint16_t valueB;
};

// Save callback: nonzero when the module has a packet. Restore callback: the
// module's next hand-back state (2 when it is done with the data).
typedef int (*SaveWriteFn)(SavePacketRecord* packet);
typedef int (*SaveReadFn)(SaveRestoreRecord* packet);

// Hand-back states.
enum {
  SAVE_STATE_IDLE = 0,
  SAVE_STATE_LOADED = 1,     // waits for SAVE_restorePacket
  SAVE_STATE_DONE = 2,       // a restore callback's answer: the data may go
  SAVE_STATE_FRAMESYNC = 3,  // handed back at each frame sync
};

struct SaveModule {
  uint32_t tag;
  SaveWriteFn save;
  SaveReadFn restore;
  uint32_t writtenSize;
  const char* name;
  int32_t captureOwned;  // the loaded data belongs to the capture
  SavePacketRecord packet;
  void* loadedData;
  uint32_t loadedSize;
  int32_t state;         // SAVE_STATE_*
  SavePacketHeader loadedHeader;
  void (*dropped)();     // told when the loaded data is dropped unrestored
};

struct SaveCommand;
// The configuration handed to SAVE_init (copied), its data fields and its
// callbacks (the slots) in one list, in their order. A
// callback left empty does nothing once SAVE_init has copied it; only an
// empty user block stays empty.
#define SAVE_CONFIG_FIELDS(X, D)                                                          \
  D(const char*, appName, )                                                               \
  /* D: the slot file holds D bytes and a 2-byte CRC. */                                  \
  D(int32_t, slotDataSize, )                                                              \
  D(int32_t, slotCount, )                                                                 \
  /* Told when a command that is not silent has ended. */                                 \
  X(void, commandDone, (const SaveCommand* command))                                      \
  D(const char*, slotFolder, )                                                            \
  /* Set to 1 by SAVE_init. */                                                            \
  D(int32_t, initWord, )                                                                  \
  D(int32_t, unusedWord, )                                                                \
  /* U. */                                                                                \
  D(int32_t, userBlockSize, )                                                             \
  /* The user block stored with a slot being saved, asked for when the packets are */     \
  /* measured (slot SAVE_SLOT_MEASURED), so that a slot's summary and its packets come */   \
  /* from the same moment. Empty: the slot keeps the block of its summary and is not */     \
  /* marked as holding one, so this slot gets no default. */                                \
  X(const void*, userBlock, (int32_t slot))                                               \
  /* Told when a slot has been saved completely. */                                       \
  X(void, saved, (int32_t zero))                                                          \
  /* Told when every handed-back packet has been taken by its module. */                  \
  X(void, restoreDone, ())                                                                \
  /* Writes a suffix for a slot's file name into out; nonzero when it did. */             \
  X(int, nameSuffix, (int32_t slot, char* out, int32_t size, int32_t flag))

struct SaveConfig {
  SAVE_CONFIG_FIELDS(HOOK_SLOT, HOOK_FIELD)
};
HOOK_TABLE(SaveConfig, SAVE_CONFIG_FIELDS(HOOK_ROW, HOOK_FIELD_SKIP))

struct SaveCommand {
  int32_t code;    // 0 free
  int32_t result;  // 1 while pending
  int32_t device;
  int32_t slot;
  SlotHeader header;        // command 8: the new name in header.name
  SavePacketHeader packet;
  const void* userBlock;    // command 10: the block to write; command 9: the answer
  int32_t rescan;           // command 1
  int32_t captureLoad;      // command 4
  int32_t captureSave;      // command 3
  int32_t started;
  int32_t offset;
  int32_t silent;
};

// Read by the save screens.
struct SaveStatus {
  int32_t checkDone;
  int32_t devicePresent;
  int32_t changed;          // one-shot
  int32_t deviceReady;
  int32_t slotsChanged;     // one-shot
  int32_t cleared;
  int32_t deviceError;      // nonzero: device commands end with its mapped code
  int32_t slotsUsable;
  int32_t folderPresent;
  int32_t firstCheckDone;
  uint8_t* summaries;       // per slot: its SlotHeader, then the user block
};

struct SaveSlotStatus {
  int32_t slot;
  int32_t status;
};

// Life cycle.
void SAVE_init(const SaveConfig* config);
// The configuration SAVE_init copied, its empty callbacks filled.
const SaveConfig* SAVE_getConfig();
void SAVE_shutdown();
int SAVE_registerPacket(uint32_t tag, const char* name, SaveWriteFn save, SaveReadFn restore);
void SAVE_enable(int on);
int SAVE_isEnabled();

// Requests: each answers 0 while requests are disabled, else 1. A request
// whose commands do not all fit the ring (SAVE_QUEUE_SIZE) queues none of
// them and answers 0; the first refused since the ring was last empty is
// named on the debug output (one line for a burst of requests). A caller
// that is refused goes on without the command.
int SAVE_requestCheck(int32_t device);
int SAVE_requestRescan(int32_t device, int32_t rescan);
int SAVE_requestFormat(int32_t device, int32_t slot);  // slot -2: every slot
int SAVE_requestClearSlot(int32_t device, int32_t slot);
int SAVE_requestSave(int32_t device, int32_t slot, int32_t capture, int32_t checkFirst);
int SAVE_requestLoad(int32_t device, int32_t slot, int32_t capture);
int SAVE_requestWriteUserBlock(int32_t device, int32_t slot, const void* userBlock);
int SAVE_requestRestore();

// Runs the head command; 1 while it needs more frames.
int SAVE_update();
int SAVE_isIdle();
// The frame-sync step: SAVE_update, then the hand-back of loaded packets.
void SAVE_handBack();

SaveStatus* SAVE_getStatus();
int SAVE_getSlotStatus(int32_t slot, int32_t* out);
void SAVE_setUiActive(int32_t word);
SlotHeader* SAVE_getSlotHeader(int32_t device, int32_t slot);
uint8_t* SAVE_getSlotUserData(int32_t device, int32_t slot);
int32_t SAVE_getSlotsSize();

// Asks every module for its packet, and the configuration for the user block
// (SAVE_SLOT_MEASURED): both are held, as of this moment, until a write or a
// capture releases them, so that what a write puts in a slot (packets and
// summary) is of one moment, however late it comes. Each call takes the
// moment anew, letting go of what an earlier one held. The number of
// packets.
int SAVE_measurePackets();
// Lets go of the packets measured ahead when no write took them (a save that
// ended without writing), so that no later write or capture puts that old
// moment in a slot.
void SAVE_releaseMeasure();
int SAVE_capture();
int SAVE_hasCapture();
void SAVE_clearModules();
int SAVE_restorePacket(uint32_t tag);
int SAVE_hasLoadedPackets();
// The file name of the slot last read ("Game1"), for the messages of the
// modules its packets are handed to; "" before any.
const char* SAVE_loadedSlotName();
void SAVE_freeLoadedPackets();
// Tells the module of the tag when its loaded data is dropped (freed, or
// taken back with the capture) without its restore having finished, so a
// restore that runs over several calls can forget its progress. 0 when no
// module has the tag.
int SAVE_setDroppedCallback(uint32_t tag, void (*dropped)());
