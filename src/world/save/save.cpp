/*
 * Holds the save system's single state record and drives it once per frame. Requests place
 * commands in a ring, the frame-sync handler runs the head command through SAVE_update, and
 * SAVE_handBack then gives loaded packets to their modules. Going out, packets are measured into
 * the module records and held there until they are released or copied into the capture; coming in,
 * they stay in loadedData until the restore callback answers that it is done. SAVE_init has to
 * come before any registration because it clears the whole state, and requests are refused until
 * SAVE_enable turns them on.
 */
#include "world/save/save.h"

#include <cstring>

#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/msg/sysmsg.h"
#include "world/save/savestate.h"
#include "world/save/slotfile.h"

static SaveState g_save;

SaveState* save_state() { return &g_save; }

namespace {

// The tag's four characters, high byte first, for the fatal messages.
struct TagText {
  char text[5];
};
// For 0x41424344 the shifts are 24, 16, 8 and 0, which gives "ABCD". The text is returned by
// value, so it lasts until the end of the expression that prints it.
TagText tagText(uint32_t tag) {
  TagText t;
  for (int i = 0; i < 4; ++i) t.text[i] = static_cast<char>(tag >> (24 - 8 * i));
  t.text[4] = 0;
  return t;
}

int frameSync(MsgHandle, MsgHandlerHandle, MsgWord*) {
  SAVE_handBack();
  return 0;
}

// Calls a module's restore callback on its loaded packet; the answer becomes
// its state, and 2 lets the data go.
void restoreModule(SaveModule* m) {
  SaveRestoreRecord record;
  record.tag = m->tag;
  record.data = m->loadedData;
  record.size = m->loadedSize;
  record.valueA = m->loadedHeader.valueA;
  record.valueB = m->loadedHeader.valueB;
  // A module without a restore callback counts as done at once, so its packet cannot hold up the
  // end of the hand-back.
  m->state = m->restore ? m->restore(&record) : SAVE_STATE_DONE;
  if (m->state == SAVE_STATE_DONE) {
    // Captured data is only let go of here: the capture entry still points at it, and
    // save_freeCapture frees it.
    if (!m->captureOwned && m->loadedData) MEM_free(m->loadedData);
    m->loadedData = nullptr;
    m->loadedSize = 0;
    m->captureOwned = 0;
    // The module ends idle rather than done, because SAVE_handBack waits for every module to be
    // idle.
    m->state = SAVE_STATE_IDLE;
  }
}

// Idle drops as soon as a request is accepted, not when its command starts; SAVE_update raises it
// again once the head of the ring is empty. A format leaves the word as it was.
void clearRequestIdle(int code) {
  if (code != SAVE_CMD_FORMAT) g_save.idle = 0;
}

// The callbacks a configuration leaves empty do nothing (no suffix for the
// name); the user block has no default, its absence being an answer of its
// own.
SaveConfig emptyCallbacks() {
  SaveConfig d = {};
  HOOK_fillNeutral(d);
  d.userBlock = nullptr;
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

void SAVE_init(const SaveConfig* config) {
  // A second call changes nothing, not even the configuration, until SAVE_shutdown has run.
  if (g_save.initialised) return;
  std::memset(&g_save, 0, sizeof g_save);
  g_save.config = *config;
  static const SaveConfig kEmpty = emptyCallbacks();
  HOOK_fill(g_save.config, kEmpty);
  g_save.config.initWord = 1;
  int32_t userSize = g_save.config.userBlockSize > 0 ? g_save.config.userBlockSize : 0;
  g_save.config.userBlockSize = userSize;
  g_save.summarySize = SAVE_SLOT_HEADER_SIZE + userSize;
  // Rounds up to a multiple of 4 so that each SlotHeader in the summary buffer stays aligned: a
  // user block of 10 bytes gives a size of 94 and a stride of 96.
  g_save.summaryStride = (g_save.summarySize + 3) & ~3;
  g_save.status.deviceReady = 1;
  g_save.status.slotsChanged = 1;

  const char* folder = config->slotFolder ? config->slotFolder : "";
  STR_copyN(g_save.folder, folder, FILE_PATH_SIZE - 1);
  size_t len = std::strlen(g_save.folder);
  // Either kind of separator is accepted at the end. An empty folder stays empty, since a lone "/"
  // would name the root.
  if (len && g_save.folder[len - 1] != '/' && g_save.folder[len - 1] != '\\') std::strcat(g_save.folder, "/");

  int32_t count = g_save.config.slotCount > 0 ? g_save.config.slotCount : 0;
  g_save.config.slotCount = count;
  // Without slots the array stays null, which the slot status functions test for before they index
  // it.
  if (count) {
    g_save.slots = static_cast<SaveSlotStatus*>(MEM_alloc(sizeof(SaveSlotStatus) * count, MEM_ZERO_FILL));
    if (!g_save.slots) DEBUG_ABORT("SAVE_init(): no memory for %d slots\n", count);
    for (int32_t i = 0; i < count; ++i) g_save.slots[i].slot = i;
  }
  g_save.frameHandler = MSG_addHandler(frameSync, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  g_save.initialised = 1;
}

const SaveConfig* SAVE_getConfig() { return &g_save.config; }

// The handler goes first so that no frame sync reaches state being torn down. Everything owned is
// freed before the final clear, which would lose the pointers. That clear also forgets the
// registered modules, so they must register again after a new SAVE_init.
void SAVE_shutdown() {
  if (!g_save.initialised) return;
  if (g_save.frameHandler) MSG_removeHandle(g_save.frameHandler);
  save_releasePackets();
  save_dropLoaded();
  save_freeCapture();
  if (g_save.status.summaries) MEM_free(g_save.status.summaries);
  if (g_save.measuredUser) MEM_free(g_save.measuredUser);
  if (g_save.slots) MEM_free(g_save.slots);
  std::memset(&g_save, 0, sizeof g_save);
}

// Tags must be unique because save_findModule answers the first match. Both checks come before an
// entry is taken, and the cleared entry starts idle, with no dropped callback.
int SAVE_registerPacket(uint32_t tag, const char* name, SaveWriteFn save, SaveReadFn restore) {
  if (g_save.moduleCount >= SAVE_MAX_MODULES)
    DEBUG_ABORT("SAVE_registerPacket(): Max number of modules registered, increases SAVE_MAX_MODULES: %.4s!!\n",
                tagText(tag).text);
  if (save_findModule(tag))
    DEBUG_ABORT("SAVE_registerPacket(): This ID tag already registered: %.4s!!\n", tagText(tag).text);
  SaveModule* m = &g_save.modules[g_save.moduleCount++];
  std::memset(m, 0, sizeof *m);
  m->tag = tag;
  m->name = name;
  m->save = save;
  m->restore = restore;
  return 1;
}

// Turning on clears firstCheckDone, so the next SAVE_update that finds the ring empty queues a
// check by itself. Turning off resets the status words but leaves queued commands in the ring,
// where they wait until the system is enabled again.
void SAVE_enable(int on) {
  if (on) {
    g_save.enabled = 1;
    g_save.status.firstCheckDone = 0;
    return;
  }
  g_save.enabled = 0;
  g_save.status.cleared = 0;
  g_save.status.deviceError = 0;
  g_save.status.slotsUsable = 0;
  g_save.status.folderPresent = 0;
  g_save.status.deviceReady = 1;
  g_save.status.slotsChanged = 1;
}

int SAVE_isEnabled() { return g_save.enabled; }

// ---------------------------------------------------------------------------
// The command ring

namespace {

int32_t freeEntries() {
  int32_t free = 0;
  for (const SaveCommand& c : g_save.ring) free += c.code == SAVE_CMD_NONE ? 1 : 0;
  return free;
}

// Whether `needed` commands fit the ring. A request that does not fit is
// refused whole and named: a burst of requests (a script that asks to load
// the checkpoint again and again) must not end the game, and a check queued
// without the command it leads would run for nothing.
bool roomFor(int32_t code, int32_t needed) {
  if (freeEntries() >= needed) return true;
  // Once for a burst: until the ring has emptied again.
  if (!g_save.refusing)
    DEBUG_output("SAVE_addCmd: Queue is full, adding command code %d; the request is refused, as are those "
                 "that find it full before it has emptied\n", code);
  g_save.refusing = 1;
  return false;
}

}  // namespace

// Searching from the head keeps commands in the order they were asked for: with the head at 10 and
// entries 10, 11 and 0 taken, i = 3 gives (10 + 3) % 12 = 1. A negative device becomes 0.
SaveCommand* save_addCmd(int32_t code, int32_t device, int32_t slot, int32_t silent) {
  if (!roomFor(code, 1)) return nullptr;
  for (int32_t i = 0; i < SAVE_QUEUE_SIZE; ++i) {
    SaveCommand* c = &g_save.ring[(g_save.head + i) % SAVE_QUEUE_SIZE];
    if (c->code != SAVE_CMD_NONE) continue;
    std::memset(c, 0, sizeof *c);
    c->code = code;
    c->result = SAVE_PENDING;
    c->device = device < 0 ? 0 : device;
    c->slot = slot;
    c->silent = silent;
    return c;
  }
  return nullptr;
}

// A full ring drops the check, and the null answer keeps the rescan word from being written.
void save_queueCheck(int32_t device, int32_t rescan) {
  if (SaveCommand* c = save_addCmd(SAVE_CMD_CHECK, device, 0, 1)) c->rescan = rescan;
}

int SAVE_requestCheck(int32_t device) {
  // Room is tested before idle is cleared, so a refused request leaves no trace in the idle word.
  // The other requests follow the same order.
  if (!g_save.enabled || !roomFor(SAVE_CMD_CHECK, 1)) return 0;
  clearRequestIdle(SAVE_CMD_CHECK);
  save_addCmd(SAVE_CMD_CHECK, device, 0, 0);
  return 1;
}

int SAVE_requestRescan(int32_t device, int32_t rescan) {
  if (!g_save.enabled || !roomFor(SAVE_CMD_CHECK, 1)) return 0;
  clearRequestIdle(SAVE_CMD_CHECK);
  // The room found above means save_addCmd cannot answer null here; the requests below that write
  // through its result rely on the same test.
  save_addCmd(SAVE_CMD_CHECK, device, 0, 0)->rescan = rescan;
  return 1;
}

int SAVE_requestFormat(int32_t device, int32_t slot) {
  if (!g_save.enabled || !roomFor(SAVE_CMD_FORMAT, 2)) return 0;
  clearRequestIdle(SAVE_CMD_FORMAT);
  // The leading check is silent, so commandDone is called for the format alone. Room for both
  // entries was tested together, so the pair is queued whole or not at all.
  save_addCmd(SAVE_CMD_CHECK, device, slot, 1);
  save_addCmd(SAVE_CMD_FORMAT, device, slot, 0);
  return 1;
}

int SAVE_requestClearSlot(int32_t device, int32_t slot) {
  if (!g_save.enabled || !roomFor(SAVE_CMD_CLEAR, 2)) return 0;
  clearRequestIdle(SAVE_CMD_CLEAR);
  save_addCmd(SAVE_CMD_CHECK, device, slot, 1);
  save_addCmd(SAVE_CMD_CLEAR, device, slot, 0);
  return 1;
}

int SAVE_requestSave(int32_t device, int32_t slot, int32_t capture, int32_t checkFirst) {
  // The optional check takes an entry of its own, hence two entries with it and one without.
  if (!g_save.enabled || !roomFor(SAVE_CMD_SAVE, checkFirst ? 2 : 1)) return 0;
  clearRequestIdle(SAVE_CMD_SAVE);
  if (checkFirst) save_addCmd(SAVE_CMD_CHECK, device, slot, 1);
  save_addCmd(SAVE_CMD_SAVE, device, slot, 0)->captureSave = capture;
  return 1;
}

int SAVE_requestLoad(int32_t device, int32_t slot, int32_t capture) {
  if (!g_save.enabled || !roomFor(SAVE_CMD_LOAD, 2)) return 0;
  clearRequestIdle(SAVE_CMD_LOAD);
  save_addCmd(SAVE_CMD_CHECK, device, slot, 1);
  save_addCmd(SAVE_CMD_LOAD, device, slot, 0)->captureLoad = capture;
  return 1;
}

int SAVE_requestWriteUserBlock(int32_t device, int32_t slot, const void* userBlock) {
  if (!g_save.enabled || !roomFor(SAVE_CMD_WRITE_USER_BLOCK, 2)) return 0;
  clearRequestIdle(SAVE_CMD_WRITE_USER_BLOCK);
  save_addCmd(SAVE_CMD_CHECK, device, slot, 1);
  // The ring keeps the pointer and not a copy, so the block must stay valid until the command has
  // ended.
  save_addCmd(SAVE_CMD_WRITE_USER_BLOCK, device, slot, 0)->userBlock = userBlock;
  return 1;
}

int SAVE_requestRestore() {
  if (!g_save.enabled || !roomFor(SAVE_CMD_RESTORE_CAPTURE, 1)) return 0;
  clearRequestIdle(SAVE_CMD_RESTORE_CAPTURE);
  save_addCmd(SAVE_CMD_RESTORE_CAPTURE, 0, 0, 0);
  return 1;
}

int SAVE_update() {
  if (!g_save.enabled) return 0;
  // The one-shot words are cleared only after SAVE_getStatus has been called, so a change stays
  // visible until someone has had the chance to read it.
  if (g_save.statusArmed) {
    g_save.status.changed = 0;
    g_save.status.slotsChanged = 0;
    g_save.statusArmed = 0;
  }
  SaveCommand* c = &g_save.ring[g_save.head];
  if (c->code == SAVE_CMD_NONE) {
    g_save.idle = 1;
    g_save.refusing = 0;
    // The ring is empty here, so the check lands in the head entry, the one c points at. The
    // second test then sees its code, and the check runs in this same call.
    if (!g_save.status.firstCheckDone) save_queueCheck(0, 0);
    if (c->code == SAVE_CMD_NONE) return 0;
  }
  int result = save_runCommand(c);
  // Set after the run, so a handler finds 0 on its first call and 1 on each later one.
  c->started = 1;
  if (result == SAVE_PENDING) return 1;
  c->result = result;
  // The entry is still occupied during the callback: its code and result can be read, and a
  // request made from inside is queued behind it. The entry is freed and the head moves on only
  // afterwards.
  if (!c->silent) g_save.config.commandDone(c);
  c->code = SAVE_CMD_NONE;
  g_save.head = (g_save.head + 1) % SAVE_QUEUE_SIZE;
  return 0;
}

int SAVE_isIdle() { return g_save.idle; }

void SAVE_handBack() {
  if (g_save.enabled) SAVE_update();
  if (!g_save.loadedWaiting) return;
  for (int32_t i = 0; i < g_save.moduleCount; ++i) {
    SaveModule* m = &g_save.modules[i];
    // A module in the loaded state is passed over: it waits for SAVE_restorePacket, and until then
    // the loop below holds back restoreDone. A callback that answers SAVE_STATE_FRAMESYNC is
    // called again at the next frame sync.
    if (m->state == SAVE_STATE_FRAMESYNC) restoreModule(m);
  }
  for (int32_t i = 0; i < g_save.moduleCount; ++i)
    if (g_save.modules[i].state != SAVE_STATE_IDLE) return;
  // Cleared before the callback, so SAVE_hasLoadedPackets already answers 0 inside restoreDone.
  g_save.loadedWaiting = 0;
  g_save.restoring = 0;
  g_save.config.restoreDone();
}

// ---------------------------------------------------------------------------
// Status and summaries

SaveStatus* SAVE_getStatus() {
  // The caller gets the live record, whose one-shot words are cleared by the next SAVE_update
  // while the system is enabled.
  g_save.statusArmed = 1;
  return &g_save.status;
}

int SAVE_getSlotStatus(int32_t slot, int32_t* out) {
  if (!g_save.slots || slot < 0 || slot >= g_save.config.slotCount) return 0;
  if (out) *out = g_save.slots[slot].status;
  return 1;
}

void save_setSlotStatus(int32_t slot, int32_t status) {
  // A slot outside the range, such as SAVE_SLOT_MEASURED, is ignored.
  if (g_save.slots && slot >= 0 && slot < g_save.config.slotCount) g_save.slots[slot].status = status;
}

void SAVE_setUiActive(int32_t word) { g_save.uiActive = word; }

SlotHeader* save_summaryHeader(int32_t slot) {
  if (!g_save.status.summaries || slot < 0 || slot >= g_save.config.slotCount) return nullptr;
  // With a stride of 96, slot 2 starts at byte 192. The user block follows its header directly, at
  // byte 276.
  return reinterpret_cast<SlotHeader*>(g_save.status.summaries + static_cast<size_t>(slot) * g_save.summaryStride);
}

uint8_t* save_summaryUser(int32_t slot) {
  SlotHeader* h = save_summaryHeader(slot);
  return h ? reinterpret_cast<uint8_t*>(h) + SAVE_SLOT_HEADER_SIZE : nullptr;
}

SlotHeader* SAVE_getSlotHeader(int32_t, int32_t slot) {
  if (!g_save.status.deviceReady || g_save.status.deviceError == MEMCARD_STATUS_UNFORMATTED) return nullptr;
  SlotHeader* h = save_summaryHeader(slot);
  // This edits the stored summary itself and not a copy, so the packet count and both flags stay
  // cleared for later readers too. The name and the user block flag are kept.
  if (h && !g_save.status.slotsUsable) h->flags &= ~(SAVE_FLAG_COUNT_MASK | SAVE_FLAG_PACKETS | SAVE_FLAG_COMPLETE);
  return h;
}

// Goes through SAVE_getSlotHeader and not save_summaryUser, so the device conditions and the
// clearing of flags apply here as well.
uint8_t* SAVE_getSlotUserData(int32_t device, int32_t slot) {
  SlotHeader* h = SAVE_getSlotHeader(device, slot);
  return h ? reinterpret_cast<uint8_t*>(h) + SAVE_SLOT_HEADER_SIZE : nullptr;
}

// Counts the data bytes only; the two CRC bytes at the end of each file are left out.
int32_t SAVE_getSlotsSize() { return g_save.config.slotDataSize * g_save.config.slotCount; }

// ---------------------------------------------------------------------------
// Packets

SaveModule* save_findModule(uint32_t tag) {
  for (int32_t i = 0; i < g_save.moduleCount; ++i)
    if (g_save.modules[i].tag == tag) return &g_save.modules[i];
  return nullptr;
}

SavePacketHeader save_packetHeaderOf(const SaveModule* m) {
  // The total covers the header and padding while size stays exact: 10 data bytes give 20 + 12 =
  // 32.
  return SavePacketHeader{m->tag, static_cast<uint32_t>(SLOT_packetTotal(m->packet.size)), m->packet.size,
                          m->packet.valueA, m->packet.valueB};
}

int SAVE_measurePackets() {
  // A measure left from a save that wrote nothing is of its own moment, not
  // of this one: it goes.
  save_releasePackets();
  return save_measureHeld();
}

void SAVE_releaseMeasure() { save_releasePackets(); }

int save_measureHeld() {
  // While packets are held, the save callbacks are not asked again; a second round would mix two
  // moments and overwrite pointers still to be freed.
  if (g_save.measured) return g_save.packetCount;
  g_save.packetCount = 0;
  g_save.packetBytes = 0;
  for (int32_t i = 0; i < g_save.moduleCount; ++i) {
    SaveModule* m = &g_save.modules[i];
    std::memset(&m->packet, 0, sizeof m->packet);
    int has = m->save ? m->save(&m->packet) : 0;
    // A packet counts only when the callback answers nonzero and also supplies data.
    if (has && m->packet.data) {
      ++g_save.packetCount;
      g_save.packetBytes += SLOT_packetTotal(m->packet.size);
    } else {
      m->packet.size = 0;
    }
  }
  // The summary of the same moment.
  const uint32_t userSize = static_cast<uint32_t>(g_save.config.userBlockSize);
  const void* user = userSize && g_save.config.userBlock ? g_save.config.userBlock(SAVE_SLOT_MEASURED) : nullptr;
  // The buffer is allocated once and reused by later measures, as the block's size is fixed by
  // SAVE_init. If the allocation fails, measuredUserHeld stays 0 and the packets are still held.
  if (user && !g_save.measuredUser) g_save.measuredUser = static_cast<uint8_t*>(MEM_alloc(userSize, 0));
  if (user && g_save.measuredUser) std::memcpy(g_save.measuredUser, user, userSize);
  g_save.measuredUserHeld = user && g_save.measuredUser ? 1 : 0;
  // Set even when no module had a packet, so a measure of zero packets is held too.
  g_save.measured = 1;
  return g_save.packetCount;
}

void save_releasePackets() {
  for (int32_t i = 0; i < g_save.moduleCount; ++i) {
    SavePacketRecord* p = &g_save.modules[i].packet;
    // Data without the free flag remains the module's own. Clearing the record afterwards means a
    // repeated release frees nothing twice.
    if (p->freeData && p->data) MEM_free(p->data);
    std::memset(p, 0, sizeof *p);
  }
  g_save.measured = 0;
  g_save.measuredUserHeld = 0;
  g_save.packetCount = 0;
  g_save.packetBytes = 0;
}

void save_dropLoaded() {
  for (int32_t i = 0; i < g_save.moduleCount; ++i) {
    SaveModule* m = &g_save.modules[i];
    if (m->loadedData && !m->captureOwned) MEM_free(m->loadedData);
    // The data may already be freed at this point, so the callback is for forgetting progress and
    // not for a last look at the packet.
    if (m->loadedData && m->dropped) m->dropped();
    m->loadedData = nullptr;
    m->loadedSize = 0;
    m->captureOwned = 0;
    m->state = SAVE_STATE_IDLE;
  }
  g_save.loadedWaiting = 0;
}

// Modules are detached before the entries are freed, because their loadedData can point straight
// into the capture. Packets read from a file are not capture-owned and keep their state.
void save_freeCapture() {
  for (int32_t i = 0; i < g_save.moduleCount; ++i) {
    SaveModule* m = &g_save.modules[i];
    if (!m->captureOwned) continue;
    // The data goes with the capture: the module must not be handed it later.
    if (m->loadedData && m->dropped) m->dropped();
    m->loadedData = nullptr;
    m->loadedSize = 0;
    m->captureOwned = 0;
    m->state = SAVE_STATE_IDLE;
  }
  for (int32_t i = 0; i < g_save.captureCount; ++i)
    if (g_save.capture[i].data) MEM_free(g_save.capture[i].data);
  std::memset(g_save.capture, 0, sizeof g_save.capture);
  g_save.captureCount = 0;
  g_save.capturePresent = 0;
}

int save_captureAdd(SaveModule* module, const SavePacketHeader* header, const void* data) {
  if (g_save.captureCount >= SAVE_MAX_MODULES) return 0;
  // An empty packet still gets 4 bytes, so a null answer can only mean that memory ran out.
  void* copy = MEM_alloc(header->size ? header->size : 4, 0);
  if (!copy) return 0;
  if (header->size) std::memcpy(copy, data, header->size);
  SaveCaptureEntry* e = &g_save.capture[g_save.captureCount++];
  e->module = module;
  e->header = *header;
  e->data = copy;
  return 1;
}

int SAVE_capture() {
  // Packets already held are captured as they are; otherwise they are measured now, while the
  // previous capture still exists.
  save_measureHeld();
  save_freeCapture();
  for (int32_t i = 0; i < g_save.moduleCount; ++i) {
    SaveModule* m = &g_save.modules[i];
    if (!m->packet.data) continue;
    SavePacketHeader h = save_packetHeaderOf(m);
    if (!save_captureAdd(m, &h, m->packet.data)) break;
  }
  g_save.capturePresent = 1;
  // The capture has its own copies, so the measured originals can go, and the next save takes a
  // new moment.
  save_releasePackets();
  return 1;
}

int SAVE_hasCapture() { return g_save.capturePresent; }

// Only the capture is emptied; the modules stay registered.
void SAVE_clearModules() { save_freeCapture(); }

int SAVE_restorePacket(uint32_t tag) {
  SaveModule* m = save_findModule(tag);
  if (!m) return 0;
  // Only a waiting packet is restored here; one in the frame-sync state is left to SAVE_handBack.
  // An answer of 0 means either that no module has the tag or that the module is idle, as it is
  // once its restore has finished.
  if (m->state == SAVE_STATE_LOADED) restoreModule(m);
  return m->state;
}

int SAVE_hasLoadedPackets() { return g_save.loadedWaiting; }

const char* SAVE_loadedSlotName() { return g_save.loadedFrom; }

void SAVE_freeLoadedPackets() {
  if (g_save.loadedWaiting) save_dropLoaded();
}

int SAVE_setDroppedCallback(uint32_t tag, void (*dropped)()) {
  SaveModule* m = save_findModule(tag);
  if (!m) return 0;
  // Registration clears this field, so the callback has to be set after SAVE_registerPacket. A
  // later call replaces the earlier callback, and null removes it.
  m->dropped = dropped;
  return 1;
}
