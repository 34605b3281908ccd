// The handlers of the save commands, run one per frame from the command ring.
//
// Every handler that changes a slot file builds the whole file in memory
// (header, user block, packets, zero filling, CRC last) and hands it to
// save_writeSlotImage, which replaces the file in one rename: a failure or a
// crash at any point leaves the previous file as it was.
#include <cstring>

#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "world/save/savestate.h"
#include "world/save/slotfile.h"

namespace {

// The code a device error ends every device command with.
int deviceCode(int32_t error) {
  static const int kMap[] = {MEMCARD_STATUS_OK,         MEMCARD_STATUS_UNSUPPORTED,  MEMCARD_STATUS_NO_SUPPORT,
                             MEMCARD_STATUS_UNFORMATTED, MEMCARD_STATUS_UNSUPPORTED,  MEMCARD_STATUS_BUSY,
                             MEMCARD_STATUS_NOCARD,      MEMCARD_STATUS_FILENOTFOUND, MEMCARD_STATUS_CARDFULL,
                             MEMCARD_STATUS_OVERFLOW,    MEMCARD_STATUS_NO_SUPPORT};
  if (error >= 0 && error < static_cast<int32_t>(sizeof kMap / sizeof kMap[0])) return kMap[error];
  return SAVE_ERR_DEVICE;
}

SaveState& S() { return *save_state(); }
uint32_t dataSize() { return static_cast<uint32_t>(S().config.slotDataSize); }
uint32_t userSize() { return static_cast<uint32_t>(S().config.userBlockSize); }
bool validSlot(int32_t slot) { return slot >= 0 && slot < S().config.slotCount; }

// A zeroed image of D + 2 bytes from the current pool; null without memory.
uint8_t* newImage() { return static_cast<uint8_t*>(MEM_alloc(dataSize() + 2, MEM_ZERO_FILL)); }

// Fills an image as an empty slot: a new header and a zero user block.
void emptyImage(uint8_t* image, SlotHeader* header) {
  SLOT_newHeader(header, userSize());
  std::memset(image, 0, dataSize() + 2);
  SLOT_putHeader(image, header);
  SLOT_seal(image, dataSize());
}

// Creates the slot folder when it is missing; 0 when it cannot be made.
int ensureFolder() { return FILE_pathExists(S().folder) || FILE_createDir(S().folder); }

// Reads the found slot file for a command that keeps most of it. A file of
// the wrong size or with a wrong CRC ends the command with 20 and marks the
// slot; nothing is rewritten over a damaged file.
int readForCommand(int32_t slot, uint8_t** image) {
  int r = save_readSlotImage(image);
  if (r == SAVE_ERR_SIZE || r == SAVE_ERR_CRC) {
    save_setSlotStatus(slot, r);
    return SAVE_ERR_DAMAGED;
  }
  if (r == SAVE_ERR_READ) return SAVE_ERR_READ;
  return r;  // SAVE_OK, SAVE_ERR_OPEN or SAVE_ERR_MEMORY
}

// Command 1: which slots have a sound file; their summaries.
int checkSlots(SaveCommand* c) {
  SaveState& s = S();
  save_deleteTemporaries();
  int32_t count = s.config.slotCount;
  bool any = false;
  for (int32_t i = 0; i < count && !any; ++i) any = save_findSlotFile(i);
  if (!s.status.summaries && count) {
    s.status.summaries = static_cast<uint8_t*>(MEM_alloc(static_cast<uint32_t>(count * s.summaryStride), MEM_ZERO_FILL));
    if (!s.status.summaries) return SAVE_ERR_MEMORY;
  }
  bool damaged = false;
  if (any) {
    for (int32_t i = 0; i < count; ++i) {
      int status = SAVE_ERR_MISSING;
      uint8_t* image = nullptr;
      if (save_findSlotFile(i)) {
        int r = save_readSlotImage(&image);
        status = r == SAVE_ERR_READ ? SAVE_ERR_OPEN : r;
      }
      if (status == SAVE_OK) {
        SLOT_getHeader(image, save_summaryHeader(i));
        std::memcpy(save_summaryUser(i), image + SAVE_SLOT_HEADER_SIZE, userSize());
      } else {
        damaged = true;
      }
      if (image) MEM_free(image);
      save_setSlotStatus(i, status);
    }
    s.status.slotsUsable = 1;
  }
  int32_t change;
  if (!s.status.firstCheckDone) {
    change = 1;
    s.status.firstCheckDone = 1;
  } else {
    change = c->rescan ? c->rescan : s.status.slotsChanged;
  }
  s.status.checkDone = 1;
  s.status.devicePresent = 1;
  s.status.changed = change;
  s.status.slotsChanged = change;
  return damaged ? SAVE_ERR_DAMAGED : SAVE_OK;
}

// Command 2: writes empty slot files (slot -2: every slot).
int format(SaveCommand* c) {
  SaveState& s = S();
  if (s.status.slotsUsable) return SAVE_ERR_FORMATTED;
  if (c->slot != -2 && !validSlot(c->slot)) return SAVE_ERR_MISSING;
  if (!ensureFolder()) return SAVE_ERR_FOLDER;
  uint8_t* image = newImage();
  if (!image) return SAVE_ERR_MEMORY;
  SlotHeader header;
  emptyImage(image, &header);
  int32_t first = c->slot == -2 ? 0 : c->slot;
  int32_t last = c->slot == -2 ? s.config.slotCount - 1 : c->slot;
  int r = SAVE_OK;
  for (int32_t i = first; i <= last && r == SAVE_OK; ++i) {
    const char* found = save_findSlotFile(i) ? s.path : nullptr;
    r = save_writeSlotImage(i, image, found, SAVE_ERR_WRITE_FILE);
  }
  MEM_free(image);
  if (r != SAVE_OK) return r;
  s.status.slotsChanged = 1;
  s.status.slotsUsable = 1;
  s.status.folderPresent = 1;
  save_queueCheck(c->device, 1);
  return SAVE_OK;
}

// Command 3: the modules' packets into a slot.
int writeSlot(SaveCommand* c) {
  SaveState& s = S();
  if (!s.status.slotsUsable || !save_summaryHeader(c->slot)) return SAVE_ERR_UNUSABLE;
  if (!save_findSlotFile(c->slot)) return SAVE_ERR_MISSING;
  char found[FILE_PATH_SIZE];
  std::strcpy(found, s.path);

  int32_t count = save_measureHeld();
  SlotHeader header = *save_summaryHeader(c->slot);
  header.flags &= ~(SAVE_FLAG_COUNT_MASK | SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE);
  header.flags |= static_cast<uint32_t>(count) & SAVE_FLAG_COUNT_MASK;
  if (count > 0) header.flags |= SAVE_FLAG_PACKETS;
  const uint8_t* user = save_summaryUser(c->slot);
  if (userSize() && s.config.userBlock) {
    // The summary taken with the packets, of their moment; the block of
    // now only when it could not be kept.
    user = s.measuredUserHeld ? s.measuredUser : static_cast<const uint8_t*>(s.config.userBlock(c->slot));
    header.flags |= SAVE_FLAG_USER_BLOCK;
  }

  // Every packet must end before D; sizes are summed in 64 bits.
  uint64_t offset = SAVE_SLOT_HEADER_SIZE + static_cast<uint64_t>(userSize());
  for (int32_t i = 0; i < s.moduleCount; ++i) {
    const SavePacketRecord& p = s.modules[i].packet;
    if (!p.data) continue;
    if (offset + SLOT_packetTotal(p.size) >= dataSize()) {
      save_releasePackets();
      save_queueCheck(c->device, 0);
      return SAVE_ERR_NO_ROOM;
    }
    offset += SLOT_packetTotal(p.size);
  }

  uint8_t* image = newImage();
  if (!image) {
    save_releasePackets();
    return SAVE_ERR_MEMORY;
  }
  header.flags |= SAVE_FLAG_COMPLETE;
  SLOT_putHeader(image, &header);
  if (user && userSize()) std::memcpy(image + SAVE_SLOT_HEADER_SIZE, user, userSize());
  uint32_t at = SAVE_SLOT_HEADER_SIZE + userSize();
  for (int32_t i = 0; i < s.moduleCount; ++i) {
    const SaveModule& m = s.modules[i];
    if (!m.packet.data) continue;
    SavePacketHeader ph = save_packetHeaderOf(&m);
    SLOT_putPacketHeader(image + at, &ph);
    std::memcpy(image + at + SAVE_PACKET_HEADER_SIZE, m.packet.data, m.packet.size);
    at += ph.total;
  }
  SLOT_seal(image, dataSize());
  int r = save_writeSlotImage(c->slot, image, found, SAVE_ERR_WRITE);
  MEM_free(image);
  c->offset = static_cast<int32_t>(at);
  if (r != SAVE_OK) {
    save_releasePackets();
    return r;
  }

  *save_summaryHeader(c->slot) = header;
  if (c->captureSave) save_freeCapture();
  for (int32_t i = 0; i < s.moduleCount; ++i) {
    SaveModule* m = &s.modules[i];
    if (!m->packet.data) continue;
    m->writtenSize = m->packet.size;
    if (c->captureSave) {
      SavePacketHeader ph = save_packetHeaderOf(m);
      save_captureAdd(m, &ph, m->packet.data);
    }
  }
  s.config.saved(0);
  save_releasePackets();
  s.capturePresent = c->captureSave ? 1 : 0;
  return SAVE_OK;
}

// Command 4: a slot's packets to their modules. The file is checked whole
// (size, CRC, every packet header against D) before anything is handed out.
int readSlot(SaveCommand* c) {
  SaveState& s = S();
  if (!s.status.slotsUsable) return SAVE_ERR_UNUSABLE;
  if (!validSlot(c->slot) || !save_findSlotFile(c->slot)) return SAVE_ERR_MISSING;
  save_dropLoaded();
  uint8_t* image = nullptr;
  int r = readForCommand(c->slot, &image);
  if (r != SAVE_OK) return r;

  SlotHeader header;
  SLOT_getHeader(image, &header);
  uint32_t count = header.flags & SAVE_FLAG_COUNT_MASK;
  if (!(header.flags & SAVE_FLAG_PACKETS)) r = SAVE_ERR_UNUSABLE;
  else if (!(header.flags & SAVE_FLAG_COMPLETE)) r = SAVE_ERR_WRITE;
  else if (!SLOT_checkPackets(image, dataSize(), userSize(), count)) r = SAVE_ERR_DAMAGED;
  if (r != SAVE_OK) {
    MEM_free(image);
    return r;
  }

  if (c->captureLoad) save_freeCapture();
  uint32_t offset = SAVE_SLOT_HEADER_SIZE + userSize();
  for (uint32_t i = 0; i < count && r == SAVE_OK; ++i) {
    SavePacketHeader ph;
    SLOT_getPacketHeader(image + offset, &ph);
    const uint8_t* data = image + offset + SAVE_PACKET_HEADER_SIZE;
    offset += ph.total;
    SaveModule* m = save_findModule(ph.tag);
    if (!m) continue;  // a packet of a module this game does not have
    void* copy = MEM_alloc(ph.size ? ph.size : 4, 0);
    if (!copy) {
      r = SAVE_ERR_MEMORY;
      break;
    }
    std::memcpy(copy, data, ph.size);
    if (m->loadedData && !m->captureOwned) MEM_free(m->loadedData);
    m->loadedData = copy;
    m->loadedSize = ph.size;
    m->loadedHeader = ph;
    m->captureOwned = 0;
    m->state = SAVE_STATE_LOADED;
    s.loadedWaiting = 1;
    if (c->captureLoad && save_captureAdd(m, &ph, data)) s.capturePresent = 1;
  }
  MEM_free(image);
  c->offset = static_cast<int32_t>(offset);
  if (r != SAVE_OK) save_dropLoaded();
  if (r == SAVE_OK) {
    const char* name = s.path;
    for (const char* at = s.path; *at; ++at)
      if (*at == '/' || *at == '\\') name = at + 1;
    STR_printfN(s.loadedFrom, sizeof s.loadedFrom, "%s", name);
  }
  return r;
}

// Command 5: the slot rewritten as an empty slot.
int clearSlot(SaveCommand* c) {
  SaveState& s = S();
  if (!s.status.slotsUsable) return SAVE_ERR_UNUSABLE;
  if (!validSlot(c->slot)) return SAVE_ERR_MISSING;
  const char* found = save_findSlotFile(c->slot) ? s.path : nullptr;
  if (!found && !ensureFolder()) return SAVE_ERR_FOLDER;
  uint8_t* image = newImage();
  if (!image) return SAVE_ERR_MEMORY;
  SlotHeader header;
  emptyImage(image, &header);
  int r = save_writeSlotImage(c->slot, image, found, SAVE_ERR_WRITE_FILE);
  MEM_free(image);
  if (r != SAVE_OK) return r;
  if (SlotHeader* summary = save_summaryHeader(c->slot)) *summary = header;
  save_queueCheck(c->device, 0);
  return SAVE_OK;
}

// Command 6: deletes the slot's file.
int deleteFile(SaveCommand* c) {
  SaveState& s = S();
  if (!validSlot(c->slot) || !save_findSlotFile(c->slot) || !FILE_delete(s.path)) return SAVE_ERR_DELETE;
  s.status.slotsUsable = 0;
  s.status.folderPresent = 0;
  s.status.slotsChanged = 1;
  save_queueCheck(c->device, 0);
  return SAVE_OK;
}

// Command 8: a new name (the command's header name) for a slot.
int renameSlot(SaveCommand* c) {
  SaveState& s = S();
  if (!s.status.slotsUsable) return SAVE_ERR_UNUSABLE;
  if (!validSlot(c->slot) || !save_findSlotFile(c->slot)) return SAVE_ERR_MISSING;
  char found[FILE_PATH_SIZE];
  std::strcpy(found, s.path);
  uint8_t* image = nullptr;
  int r = readForCommand(c->slot, &image);
  if (r != SAVE_OK) return r;
  SlotHeader header;
  SLOT_getHeader(image, &header);
  STR_copyN(header.name, c->header.name, SAVE_SLOT_NAME_SIZE);
  SLOT_putHeader(image, &header);
  SLOT_seal(image, dataSize());
  r = save_writeSlotImage(c->slot, image, found, SAVE_ERR_WRITE_FILE);
  MEM_free(image);
  if (r != SAVE_OK) return r;
  if (SlotHeader* summary = save_summaryHeader(c->slot)) *summary = header;
  save_queueCheck(c->device, 0);
  return SAVE_OK;
}

// Command 9: the address of the slot's user block in the summaries.
int getUserBlock(SaveCommand* c) {
  c->userBlock = validSlot(c->slot) ? save_summaryUser(c->slot) : nullptr;
  return c->userBlock ? SAVE_OK : SAVE_ERR_UNUSABLE;
}

// Command 10: a new user block for a slot.
int writeUserBlock(SaveCommand* c) {
  SaveState& s = S();
  if (!s.status.slotsUsable || !save_summaryHeader(c->slot)) return SAVE_ERR_UNUSABLE;
  if (!save_findSlotFile(c->slot)) return SAVE_ERR_MISSING;
  char found[FILE_PATH_SIZE];
  std::strcpy(found, s.path);
  uint8_t* image = nullptr;
  int r = readForCommand(c->slot, &image);
  if (r != SAVE_OK) return r;
  SlotHeader header = *save_summaryHeader(c->slot);
  header.flags |= SAVE_FLAG_USER_BLOCK;
  SLOT_putHeader(image, &header);
  if (c->userBlock && userSize()) std::memcpy(image + SAVE_SLOT_HEADER_SIZE, c->userBlock, userSize());
  SLOT_seal(image, dataSize());
  r = save_writeSlotImage(c->slot, image, found, SAVE_ERR_WRITE_FILE);
  if (r == SAVE_OK) {
    *save_summaryHeader(c->slot) = header;
    std::memcpy(save_summaryUser(c->slot), image + SAVE_SLOT_HEADER_SIZE, userSize());
    save_queueCheck(c->device, 0);
  }
  MEM_free(image);
  return r;
}

// Command 11: the capture handed back as if it had been loaded.
int restoreCapture(SaveCommand*) {
  SaveState& s = S();
  if (!s.capturePresent) return SAVE_ERR_NO_CAPTURE;
  save_dropLoaded();
  for (int32_t i = 0; i < s.captureCount; ++i) {
    SaveCaptureEntry& e = s.capture[i];
    SaveModule* m = save_findModule(e.header.tag);
    if (!m) continue;
    m->loadedData = e.data;
    m->loadedSize = e.header.size;
    m->loadedHeader = e.header;
    m->captureOwned = 1;
    m->state = SAVE_STATE_LOADED;
  }
  s.loadedWaiting = 1;
  s.restoring = 1;
  return SAVE_OK;
}

}  // namespace

int save_runCommand(SaveCommand* c) {
  if (c->code == SAVE_CMD_NOP) return SAVE_OK;
  if (c->code == SAVE_CMD_RESTORE_CAPTURE) return restoreCapture(c);
  if (c->code < SAVE_CMD_CHECK || c->code > SAVE_CMD_WRITE_USER_BLOCK) return SAVE_OK;
  // Device commands end at once while the device reports an error.
  if (S().status.deviceError) return deviceCode(S().status.deviceError);
  switch (c->code) {
    case SAVE_CMD_CHECK: return checkSlots(c);
    case SAVE_CMD_FORMAT: return format(c);
    case SAVE_CMD_SAVE: return validSlot(c->slot) ? writeSlot(c) : SAVE_ERR_MISSING;
    case SAVE_CMD_LOAD: return readSlot(c);
    case SAVE_CMD_CLEAR: return clearSlot(c);
    case SAVE_CMD_DELETE: return deleteFile(c);
    case SAVE_CMD_RENAME: return renameSlot(c);
    case SAVE_CMD_GET_USER_BLOCK: return getUserBlock(c);
    case SAVE_CMD_WRITE_USER_BLOCK: return validSlot(c->slot) ? writeUserBlock(c) : SAVE_ERR_MISSING;
    default: return SAVE_OK;
  }
}
