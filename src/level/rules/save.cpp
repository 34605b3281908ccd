#include "level/rules/save.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "game/hooks/hooks.h"
#include "game/hooks/rules.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/gates.h"
#include "level/helpers/contextmodels.h"
#include "level/rules/flags.h"
#include "level/rules/ingame.h"
#include "level/rules/pickups.h"
#include "level/rules/resources.h"
#include "level/rules/services.h"
#include "shell/core/bytes.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/sys/appinfo.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace {

// Names on the debug output what a loaded slot's packet could not bring back
// and what the game does instead: `save "<slot>": <message>`.
void reportSlot(const char* format, ...) __attribute__((format(printf, 1, 2)));
void reportSlot(const char* format, ...) {
  char message[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  DEBUG_output("save \"%s\": %s", SAVE_loadedSlotName(), message);
}

// The pickup types counted in the summary, in its byte order.
enum : int32_t { kHealthSlot = 7, kTitanTablet = 4, kEmperorCoin = 5, kPriestAmulet = 6 };

// One summary for each slot, and one more for the packets measured ahead of
// a write (SAVE_SLOT_MEASURED).
struct SaveState {
  SaveSlotSummary summaries[IV_SAVE_SLOT_COUNT + 1];
  uint8_t bytes[IV_SAVE_SLOT_COUNT + 1][IV_SAVE_SUMMARY_SIZE];
};
SaveState g_save;

struct PacketRow {
  char tag[5];
  const char* name;
  SaveWriteFn write;
  SaveReadFn read;
};

// Every finished command goes to the save flow, except the restore from the
// in-memory copy, which the checkpoint follows itself.
void commandDone(const SaveCommand* command) {
  if (command && command->code != SAVE_CMD_RESTORE_CAPTURE) g_gameHooks.front.SAVEUI_commandDone(command);
}
void savedNothing(int32_t) {}
void restoreDoneNothing() {}
int emptyTitle(int32_t, char* out, int32_t size, int32_t) {
  if (out && size > 0) out[0] = 0;
  return 1;
}

// The first player of the game entity list, none without one.
EntityRec* summaryPlayer() {
  return IV_globals.entityList ? ENTITY_findByName(IV_globals.entityList, nullptr, "PlayerClass") : nullptr;
}

bool slotInRange(int32_t slot) { return slot >= 0 && slot < IV_SAVE_SLOT_COUNT; }

}  // namespace

void IV_saveSummaryBytes(const SaveSlotSummary* s, uint8_t* out) {
  BYTES_putU16(out, s->markA);
  BYTES_putU16(out + 2, s->markB);
  BYTES_putU32(out + 4, s->hours);
  BYTES_putU32(out + 8, s->minutes);
  BYTES_putU32(out + 12, s->seconds);
  out[16] = s->healthSlots;
  out[17] = s->titanTablets;
  out[18] = s->emperorCoins;
  out[19] = s->priestAmulets;
  BYTES_putU32(out + 20, s->options.flags);
  BYTES_putU32(out + 24, s->options.optionFlags);
  BYTES_putU32(out + 28, static_cast<uint32_t>(s->options.musicVolume));
  BYTES_putU32(out + 32, static_cast<uint32_t>(s->options.fxVolume));
}

namespace {

void clearSummary(SaveSlotSummary* s) {
  *s = SaveSlotSummary{};
  s->markA = 1;
  s->markB = 1;
  IV_getOptions(&s->options);
}

}  // namespace

void IV_saveClearSlotSummary(int32_t slot) {
  if (slotInRange(slot)) clearSummary(&g_save.summaries[slot]);
}

const void* IV_saveFillSlotSummary(int32_t slot) {
  if (slot == SAVE_SLOT_MEASURED) slot = IV_SAVE_SLOT_COUNT;
  else if (!slotInRange(slot)) return nullptr;
  SaveSlotSummary& s = g_save.summaries[slot];
  clearSummary(&s);
  s.hours = CLOCK_getHours() + 24 * CLOCK_getDays();
  s.minutes = CLOCK_getMinutes();
  s.seconds = CLOCK_getSeconds();
  if (summaryPlayer()) {
    s.healthSlots = static_cast<uint8_t>(PUP_countOwned(kHealthSlot, 0));
    s.titanTablets = static_cast<uint8_t>(PUP_countOwned(kTitanTablet, 0));
    s.emperorCoins = static_cast<uint8_t>(PUP_countOwned(kEmperorCoin, 0));
    s.priestAmulets = static_cast<uint8_t>(PUP_countOwned(kPriestAmulet, 0));
  }
  IV_saveSummaryBytes(&s, g_save.bytes[slot]);
  return g_save.bytes[slot];
}

const SaveSlotSummary* IV_saveSlotSummary(int32_t slot) { return slotInRange(slot) ? &g_save.summaries[slot] : nullptr; }

void IV_saveInit() {
  for (int32_t slot = 0; slot < IV_SAVE_SLOT_COUNT; ++slot) IV_saveClearSlotSummary(slot);
  SaveConfig config = {};
  config.appName = SYS_getAppName();
  config.slotDataSize = IV_SAVE_SLOT_SIZE;
  config.slotCount = IV_SAVE_SLOT_COUNT;
  config.commandDone = commandDone;
  config.slotFolder = "$(GLOBAL)/save";
  config.userBlockSize = IV_SAVE_SUMMARY_SIZE;
  config.userBlock = IV_saveFillSlotSummary;
  config.saved = savedNothing;
  config.restoreDone = restoreDoneNothing;
  config.nameSuffix = emptyTitle;
  SAVE_init(&config);
  // The restore pump hands the packets back in its own order; this is the
  // order they are written in.
  static const PacketRow kPackets[] = {
      {"IVBE", "IV Back End", IV_backEndWrite, IV_backEndRead},
      {"BENT", "IV Entites", IV_entitiesWrite, IV_entitiesRead},
      {"FLAG", "IV Flags", FLAG_packetWrite, FLAG_packetRead},
      {"PLAY", "IV Player", PLAYER_packetWrite, PLAYER_packetRead},
      {"GAST", "IV GameState", IV_gameStateWrite, IV_gameStateRead},
      {"PUPS", "IV Pickups", PUP_packetWrite, PUP_packetRead},
  };
  for (const PacketRow& row : kPackets) {
    const char(&tag)[5] = row.tag;
    SAVE_registerPacket(SAVE_tag(tag), row.name, row.write, row.read);
  }
  // A restore that runs over several frames forgets its progress when its
  // data goes before it has finished.
  SAVE_setDroppedCallback(SAVE_tag("IVBE"), IV_backEndForget);
  SAVE_setDroppedCallback(SAVE_tag("BENT"), IV_entitiesForget);
}


namespace {

enum : int32_t { kStepRead = 0, kStepSecondPass = 1, kStepWait = 2, kStepFinish = 3, kStepCountDown = 4 };
enum : uint32_t { kRecordHead = 12, kEndMark = SAVE_tag("SVND") };

struct BackEndState {
  int32_t checkpointActive;
  int32_t step;
  int32_t countDown;
  int32_t waitFrames;
  int32_t switched;  // step 0 ran the first pass of a segment switch
  ResSwitchRequest request;
  std::vector<SaveLocationRecord> records;
};
BackEndState g_backEnd;

// A load puts saving off once it has brought its packets back, unless a save
// is under way (an autosave begun before the load): the save flow turns it
// off when it ends, and the save's write must not be refused meanwhile.
void releaseSaving() {
  if (!IV_mainState.saveInProgress) SAVE_enable(0);
}

int32_t namesOf(const SaveLocationRecord& r) { return r.state == BE_STATE_ACTIVE ? 4 : 3; }

// A loaded location of the last step, the only kind the packet keeps.
bool savedLocation(const LocationBlock* b) { return (b->flags & BE_LOC_LEAF) && b->state != BE_STATE_NOT_LOADED; }

// The names a location record holds: the three step names and, for an
// active location, its entry point.
int32_t locationNames(const LocationBlock* b, const char* out[4]) {
  out[0] = b->stepNames[1];
  out[1] = b->stepNames[2];
  out[2] = b->stepNames[3];
  out[3] = b->startTP;
  return b->state == BE_STATE_ACTIVE ? 4 : 3;
}

uint32_t recordSize(const LocationBlock* b) {
  const char* names[4];
  const int32_t n = locationNames(b, names);
  uint32_t size = kRecordHead;
  for (int32_t i = 0; i < n; ++i) size += static_cast<uint32_t>(std::strlen(names[i])) + 2;
  return (size + 3) & ~3u;
}

template <typename Fn>
void forEachSavedLocation(Fn fn) {
  int32_t index = 0;
  LocationBlock* b = nullptr;
  void* data = nullptr;
  while (BE_iterLocBlocks(nullptr, nullptr, nullptr, &index, &b, &data))
    if (b && savedLocation(b)) fn(b);
}

// Reads every record of the packet; false, with nothing kept, when any count,
// size or name runs outside the packet or its record.
bool parseBackEnd(const uint8_t* d, uint64_t size, std::vector<SaveLocationRecord>* table) {
  table->clear();
  std::vector<SaveLocationRecord> read;
  std::vector<SaveLocationRecord>* out = &read;
  if (!d || size < 4) return false;
  const uint64_t count = BYTES_getU32(d);
  uint64_t at = 4;
  for (uint64_t i = 0; i < count; ++i) {
    if (at + kRecordHead > size) return false;
    const uint64_t recSize = BYTES_getU32(d + at);
    if (recSize < kRecordHead || recSize % 4 || at + recSize > size) return false;
    SaveLocationRecord r = {};
    r.locked = BYTES_getU32(d + at + 4);
    r.state = BYTES_getU32(d + at + 8);
    uint64_t p = at + kRecordHead;
    for (int32_t k = 0; k < namesOf(r); ++k) {
      if (p >= at + recSize) return false;
      const uint64_t n = d[p];
      if (n < 2 || n - 2 >= sizeof r.names[k] || p + n > at + recSize || d[p + n - 1] != 0) return false;
      std::memcpy(r.names[k], d + p + 1, n - 2);
      p += n;
    }
    out->push_back(r);
    at += recSize;
  }
  table->swap(read);
  return true;
}

const SaveLocationRecord* activeRecord() {
  for (const SaveLocationRecord& r : g_backEnd.records)
    if (r.state == BE_STATE_ACTIVE) return &r;
  return nullptr;
}

bool inTable(const LocationBlock* b) {
  for (const SaveLocationRecord& r : g_backEnd.records)
    if (std::strcmp(r.names[0], b->stepNames[1]) == 0 && std::strcmp(r.names[1], b->stepNames[2]) == 0 &&
        std::strcmp(r.names[2], b->stepNames[3]) == 0)
      return true;
  return false;
}

// The state of the saved location of a record, NOT_LOADED when the layer
// does not have it.
uint32_t stateOf(const SaveLocationRecord& r) {
  LocationBlock* b = nullptr;
  void* data = nullptr;
  if (!BE_findLocBlock(&b, &data, r.names[0], r.names[1], r.names[2]) || !b) return BE_STATE_NOT_LOADED;
  return b->state;
}

void sendNames(const char* command, const SaveLocationRecord& r) { MSG_send(command, r.names[0], r.names[1], r.names[2]); }
void sendWithEntry(const char* command, const SaveLocationRecord& r) {
  MSG_send(command, r.names[0], r.names[1], r.names[2], r.names[3]);
}

void locationBack(LocationBlock*, void*) { g_backEnd.step = kStepFinish; }

// A packet's buffer: its bytes and the end mark after them, zeroed; none for
// a size beyond the save system's words.
uint8_t* packetBuffer(uint64_t size) {
  if (size > 0x7fffffff) return nullptr;
  return static_cast<uint8_t*>(MEM_alloc(static_cast<uint32_t>(size + 4), MEM_ZERO_FILL));
}

// Places the end mark after the packet and hands the packet over when the
// writer filled it exactly and the mark is intact; otherwise frees it and
// fails.
int handOver(SavePacketRecord* packet, uint8_t* data, uint64_t size, uint64_t written) {
  BYTES_putU32(data + size, kEndMark);
  if (written != size || BYTES_getU32(data + size) != kEndMark) {
    MEM_free(data);
    return 0;
  }
  packet->data = data;
  packet->size = static_cast<uint32_t>(size);
  packet->freeData = 1;
  return 1;
}

// Step 0: the table, and the first pass of the switch to the active record.
void readTable() {
  const SaveLocationRecord* active = activeRecord();
  LocationBlock* here = BE_getCurrentLoc();
  g_backEnd.switched = 0;
  if (!active || !here) return;
  ResSwitchRequest& q = g_backEnd.request;
  q = ResSwitchRequest{};
  q.restore = 1;
  for (int32_t k = 0; k < 4; ++k) std::memcpy(q.next[k], active->names[k], sizeof q.next[k]);
  for (int32_t k = 0; k < 3; ++k) std::snprintf(q.previous[k], sizeof q.previous[k], "%s", here->stepNames[k + 1]);
  RES_segmentSwitch(here, IV_currentLocationData(), 1, &q);
  g_backEnd.switched = 1;
}

// Step 1: the second pass, the locations the packet lacks freed, the dormant
// ones brought back.
void restoreDormant() {
  LocationBlock* here = BE_getCurrentLoc();
  if (g_backEnd.switched && here) RES_segmentSwitch(here, IV_currentLocationData(), 0, &g_backEnd.request);
  std::vector<SaveLocationRecord> dropped;
  forEachSavedLocation([&](LocationBlock* b) {
    if (inTable(b)) return;
    SaveLocationRecord r = {};
    r.state = b->state;
    r.locked = b->flags & BE_LOC_LOCKED;
    for (int32_t k = 0; k < 3; ++k) std::snprintf(r.names[k], sizeof r.names[k], "%s", b->stepNames[k + 1]);
    dropped.push_back(r);
  });
  for (const SaveLocationRecord& r : dropped) {
    if (r.state == BE_STATE_ACTIVE) sendNames(BE_LOC_DORMANT, r);
    if (r.locked) sendNames(BE_UNLOCK, r);
    sendNames(BE_LOC_FREE, r);
  }
  for (const SaveLocationRecord& r : g_backEnd.records) {
    if (r.state != BE_STATE_DORMANT) continue;
    const uint32_t now = stateOf(r);
    if (now == BE_STATE_ACTIVE) sendNames(BE_LOC_DORMANT, r);
    if (now == BE_STATE_ACTIVE || now == BE_STATE_DORMANT)
      sendNames(BE_LOC_RESET_ENTITIES, r);
    else
      sendNames(BE_LOC_DORMANT, r);
  }
}

// Step 4's last call: the active record restarted or activated.
void restoreActive() {
  for (const SaveLocationRecord& r : g_backEnd.records) {
    if (r.state != BE_STATE_ACTIVE) continue;
    const uint32_t now = stateOf(r);
    if (now == BE_STATE_ACTIVE) {
      // The restart takes the entry point alone: it restarts the current
      // location.
      MSG_send(BE_HOOK_RESTART, reinterpret_cast<void*>(locationBack));
      MSG_send(BE_LOC_RESTART_TP, r.names[3]);
      continue;
    }
    if (now == BE_STATE_DORMANT) sendNames(BE_LOC_RESET_ENTITIES, r);
    MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(locationBack), r.names[0], r.names[1], r.names[2]);
    sendWithEntry(BE_LOC_ACTIVATE, r);
  }
}

int finishBackEnd() {
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(locationBack));
  releaseSaving();
  g_gameHooks.level.GAMENT_unfreezeAll();
  g_backEnd.checkpointActive = 0;
  g_backEnd.step = kStepRead;
  g_backEnd.countDown = 0;
  g_backEnd.waitFrames = 0;
  IV_mainState.pauseAllowed = 1;
  return SAVE_STATE_DONE;
}

}  // namespace

int IV_backEndWrite(SavePacketRecord* packet) {
  uint32_t count = 0;
  uint64_t size = 4;
  forEachSavedLocation([&](LocationBlock* b) {
    ++count;
    size += recordSize(b);
  });
  if (!count) return 1;
  uint8_t* data = packetBuffer(size);
  if (!data) return 0;
  BYTES_putU32(data, count);
  uint64_t at = 4;
  forEachSavedLocation([&](LocationBlock* b) {
    const uint32_t recSize = recordSize(b);
    BYTES_putU32(data + at, recSize);
    BYTES_putU32(data + at + 4, (b->flags & BE_LOC_LOCKED) ? 1 : 0);
    BYTES_putU32(data + at + 8, b->state);
    const char* names[4];
    const int32_t n = locationNames(b, names);
    uint64_t p = at + kRecordHead;
    for (int32_t k = 0; k < n; ++k) {
      const size_t length = std::strlen(names[k]);
      data[p] = static_cast<uint8_t>(length + 2);
      std::memcpy(data + p + 1, names[k], length);
      p += length + 2;
    }
    at += recSize;
  });
  return handOver(packet, data, size, at);
}

int IV_backEndRead(SaveRestoreRecord* packet) {
  switch (g_backEnd.step) {
    case kStepRead:
      if (!parseBackEnd(static_cast<const uint8_t*>(packet->data), packet->size, &g_backEnd.records)) {
        reportSlot("the location packet does not fit its size; the locations start as new");
        return finishBackEnd();
      }
      readTable();
      g_backEnd.step = kStepSecondPass;
      return SAVE_STATE_FRAMESYNC;
    case kStepSecondPass:
      restoreDormant();
      g_backEnd.countDown = 4;
      g_backEnd.step = kStepCountDown;
      return SAVE_STATE_FRAMESYNC;
    case kStepCountDown:
      if (--g_backEnd.countDown > 0) return SAVE_STATE_FRAMESYNC;
      g_backEnd.waitFrames = 0;
      g_backEnd.step = kStepWait;
      restoreActive();  // the hook may already have moved the step on
      return SAVE_STATE_FRAMESYNC;
    case kStepWait:
      if (++g_backEnd.waitFrames >= IV_SLOT_WAIT_FRAMES) {
        const SaveLocationRecord* active = activeRecord();
        reportSlot("the location %s %s %s did not come back; the restore ends there", active ? active->names[0] : "",
                   active ? active->names[1] : "", active ? active->names[2] : "");
        return finishBackEnd();
      }
      return SAVE_STATE_FRAMESYNC;
    default:
      return finishBackEnd();
  }
}

void IV_backEndForget() {
  const int32_t active = g_backEnd.checkpointActive;
  g_backEnd = BackEndState{};
  g_backEnd.checkpointActive = active;
}

int32_t IV_backEndStep() { return g_backEnd.step; }
int32_t IV_backEndRecordCount() { return static_cast<int32_t>(g_backEnd.records.size()); }
const SaveLocationRecord* IV_backEndRecord(int32_t index) {
  return index >= 0 && index < IV_backEndRecordCount() ? &g_backEnd.records[index] : nullptr;
}
int32_t IV_isCheckpointActive() { return g_backEnd.checkpointActive; }

int32_t IV_isLoadUnderWay() { return g_backEnd.checkpointActive || SAVE_hasLoadedPackets() ? 1 : 0; }

void IV_saveShutdown() {
  SAVE_shutdown();
  g_save = SaveState{};
  g_backEnd = BackEndState{};
  IV_entitiesForget();
}

// ---------------------------------------------------------------------------
// The BENT packet: the saved states of the gates, context models and
// breakables of every loaded location of the last step.

namespace {

enum : uint32_t { kEntitiesVersion = 1, kEntityHead = 12, kLocationHead = 12 };

struct SavedKind {
  int32_t kind;
  GamentStateFn state;
};
const SavedKind kSavedKinds[] = {
    {GAMENT_KIND_GATE, GATE_stateFunction},
    {CONTEXT_TYPE_CODE, CONTEXT_stateFunction},
    {GAMENT_KIND_BREAKABLE, BRK_stateFunction},
};

GamentStateFn stateFunctionOf(int32_t kind) {
  for (const SavedKind& k : kSavedKinds)
    if (k.kind == kind) return k.state;
  return nullptr;
}

// A location name's bytes: the length byte, the name, a zero byte and zeros
// up to a multiple of 4.
uint32_t locationNameBytes(size_t length) { return static_cast<uint32_t>((length + 2 + 3) & ~size_t{3}); }

// The head of a location's entity lists: the game's global lists for the
// active location, the location's own chains otherwise.
EntityRec* listHead(LocationBlock* b, int32_t list) {
  if (b->state == BE_STATE_ACTIVE) {
    EntityList* global = list == 0 ? IV_globals.helperList : IV_globals.entityList;
    return global ? global->first : nullptr;
  }
  return b->chains[list];
}

// Every saved entity of the location, list 0 then list 1, each in list order.
template <typename Fn>
void forEachSavedEntity(LocationBlock* b, Fn fn) {
  for (int32_t list = 0; list < 2; ++list)
    for (EntityRec* e = listHead(b, list); e; e = e->next) {
      if (!(e->flags & ENTITY_LIVE)) continue;
      const int32_t kind = GAMENT_kind(e);
      if (GamentStateFn state = stateFunctionOf(kind)) fn(e, kind, list, state);
    }
}

// The entity's name: the record keeps its first ENTITY_NAME_CHARS - 1
// characters; a name that fills them may be longer and is asked of the
// script.
const char* savedName(EntityRec* e) {
  return std::strlen(e->name) < ENTITY_NAME_CHARS - 1 ? e->name : ENTITY_getName(e);
}

// One location's record: sized (out null) or written; its size in bytes, 0
// when it holds no saved entity.
uint64_t entitiesRecord(LocationBlock* b, uint8_t* out) {
  uint64_t size = kLocationHead;
  for (int32_t k = 1; k <= 3; ++k) size += locationNameBytes(std::strlen(b->stepNames[k]));
  uint32_t count = 0;
  uint8_t scratch[4];
  forEachSavedEntity(b, [&](EntityRec* e, int32_t kind, int32_t list, GamentStateFn state) {
    const char* name = savedName(e);
    if (!name) return;
    const size_t length = std::strlen(name);
    const int32_t head = IV_entityEntryHead(length);
    if (!head) {
      if (!out) DEBUG_output("save: the entity \"%.40s...\" has a name too long to save; its state is left out", name);
      return;
    }
    uint8_t* entry = out ? out + size : nullptr;
    const int32_t dataSize =
        entry ? state(GAMENT_STATE_SAVE, e, 1, entry + kEntityHead + head, 0x7fffffff) : state(GAMENT_STATE_SAVE, e, 0, scratch, 0);
    if (dataSize < 0) return;
    const uint32_t entrySize = (kEntityHead + static_cast<uint32_t>(head) + static_cast<uint32_t>(dataSize) + 3) & ~3u;
    if (entry) {
      BYTES_putU32(entry, entrySize);
      BYTES_putU32(entry + 4, static_cast<uint32_t>(kind));
      BYTES_putU32(entry + 8, static_cast<uint32_t>(list));
      entry[12] = static_cast<uint8_t>(head);
      std::memcpy(entry + 13, name, length);
    }
    size += entrySize;
    ++count;
  });
  if (!count) return 0;
  if (out) {
    BYTES_putU32(out, static_cast<uint32_t>(size));
    BYTES_putU32(out + 4, count);
    uint8_t* p = out + kLocationHead;
    for (int32_t k = 1; k <= 3; ++k) {
      const size_t length = std::strlen(b->stepNames[k]);
      p[0] = static_cast<uint8_t>(locationNameBytes(length));
      std::memcpy(p + 1, b->stepNames[k], length);
      p += p[0];
    }
  }
  return size;
}

// One entity entry of a checked packet.
struct EntityEntry {
  int32_t kind;
  int32_t list;
  const char* name;
  const uint8_t* data;
  int32_t dataSize;
};
struct EntityLocation {
  char names[3][BE_NAME_CHARS];
  std::vector<EntityEntry> entries;
  bool restored;
};

struct EntitiesState {
  bool parsed;
  std::vector<EntityLocation> locations;
};
EntitiesState g_entities;

// A zero-terminated text inside [p, end): its length, or -1 without a zero.
int64_t textIn(const uint8_t* p, const uint8_t* end) {
  const void* zero = p < end ? std::memchr(p, 0, static_cast<size_t>(end - p)) : nullptr;
  return zero ? static_cast<const uint8_t*>(zero) - p : -1;
}

// Reads every record of the packet; false, with nothing kept, when any size,
// count or name byte runs outside the packet, its record or its entry.
bool parseEntities(const uint8_t* d, uint64_t size, std::vector<EntityLocation>* out) {
  out->clear();
  std::vector<EntityLocation> read;
  if (!d && size) return false;
  uint64_t at = 0;
  while (at < size) {
    if (at + kLocationHead > size) return false;
    const uint64_t recSize = BYTES_getU32(d + at);
    const uint64_t count = BYTES_getU32(d + at + 4);
    if (recSize < kLocationHead || at + recSize > size) return false;
    const uint64_t recEnd = at + recSize;
    EntityLocation loc = {};
    uint64_t p = at + kLocationHead;
    for (int32_t k = 0; k < 3; ++k) {
      if (p >= recEnd) return false;
      const uint64_t n = d[p];
      if (n < 2 || p + n > recEnd) return false;
      const int64_t length = textIn(d + p + 1, d + p + n);
      if (length < 0 || length >= BE_NAME_CHARS) return false;
      std::memcpy(loc.names[k], d + p + 1, static_cast<size_t>(length));
      p += n;
    }
    // Each entry takes at least its head: a count beyond what the record can
    // hold fails before anything is kept.
    if (count > (recEnd - p) / (kEntityHead + 1)) return false;
    for (uint64_t i = 0; i < count; ++i) {
      if (p + kEntityHead + 1 > recEnd) return false;
      const uint64_t entrySize = BYTES_getU32(d + p);
      const uint64_t list = BYTES_getU32(d + p + 8);
      const uint64_t head = d[p + 12];
      if (entrySize < kEntityHead + 1 || p + entrySize > recEnd || list > 1 || head < 2 ||
          kEntityHead + head > entrySize || textIn(d + p + 13, d + p + kEntityHead + head) < 0)
        return false;
      EntityEntry e;
      e.kind = static_cast<int32_t>(BYTES_getU32(d + p + 4));
      e.list = static_cast<int32_t>(list);
      e.name = reinterpret_cast<const char*>(d + p + 13);
      e.data = d + p + kEntityHead + head;
      e.dataSize = static_cast<int32_t>(entrySize - kEntityHead - head);
      loc.entries.push_back(e);
      p += entrySize;
    }
    read.push_back(std::move(loc));
    at = recEnd;
  }
  out->swap(read);
  return true;
}

// The record keeps the first ENTITY_NAME_CHARS - 1 characters of the
// script's name: a name that fits is compared there, a longer one asks the
// script only for the records that begin with it.
bool sameName(EntityRec* e, const char* name, size_t length) {
  const size_t kept = ENTITY_NAME_CHARS - 1;
  if (length < kept) return strcasecmp(e->name, name) == 0;
  if (strncasecmp(e->name, name, kept) != 0) return false;
  const char* full = ENTITY_getName(e);
  return full && strcasecmp(full, name) == 0;
}

// The live entity of that name in the global list, looked for from `from`
// to the list's end and then from its start: the entries were written in
// list order, so the one after the last found is most often the next.
EntityRec* findSaved(int32_t list, const char* name, EntityRec* from) {
  EntityList* global = list == 0 ? IV_globals.helperList : IV_globals.entityList;
  EntityRec* first = global ? global->first : nullptr;
  const size_t length = std::strlen(name);
  for (EntityRec* e = from; e; e = e->next)
    if ((e->flags & ENTITY_LIVE) && sameName(e, name, length)) return e;
  for (EntityRec* e = first; e && e != from; e = e->next)
    if ((e->flags & ENTITY_LIVE) && sameName(e, name, length)) return e;
  return nullptr;
}

void restoreLocation(const EntityLocation& loc) {
  EntityRec* next[2] = {IV_globals.helperList ? IV_globals.helperList->first : nullptr,
                        IV_globals.entityList ? IV_globals.entityList->first : nullptr};
  for (const EntityEntry& entry : loc.entries) {
    EntityRec* e = findSaved(entry.list, entry.name, next[entry.list]);
    if (e) next[entry.list] = e->next;
    GamentStateFn state = stateFunctionOf(entry.kind);
    if (!e || !state || GAMENT_kind(e) != entry.kind) continue;
    // The restore copies at most the data's own size (the state functions
    // read no more than theirs).
    std::vector<uint8_t> data(entry.data, entry.data + entry.dataSize);
    state(GAMENT_STATE_RESTORE, e, 0, data.data(), entry.dataSize);
  }
}

}  // namespace

int32_t IV_entityEntryHead(size_t nameLength) {
  const size_t head = ((kEntityHead + 1 + nameLength + 1 + 3) & ~size_t{3}) - kEntityHead;
  return head <= 0xff ? static_cast<int32_t>(head) : 0;
}

int IV_entitiesWrite(SavePacketRecord* packet) {
  uint64_t size = 0;
  forEachSavedLocation([&](LocationBlock* b) { size += entitiesRecord(b, nullptr); });
  packet->valueA = kEntitiesVersion;
  packet->valueB = kEntitiesVersion;
  if (!size) return 1;
  uint8_t* data = packetBuffer(size);
  if (!data) return 0;
  uint64_t at = 0;
  forEachSavedLocation([&](LocationBlock* b) { at += entitiesRecord(b, data + at); });
  return handOver(packet, data, size, at);
}

int IV_entitiesRead(SaveRestoreRecord* packet) {
  if (packet->valueA != kEntitiesVersion || packet->valueB != kEntitiesVersion) {
    // A packet of another version is passed over whole: its entries may not
    // mean what this version's do.
    reportSlot("the entity packet is of version %u, not %u; the level's objects start as new",
               static_cast<unsigned>(packet->valueA != kEntitiesVersion ? packet->valueA : packet->valueB),
               static_cast<unsigned>(kEntitiesVersion));
    return SAVE_STATE_DONE;
  }
  if (!g_entities.parsed) {
    if (!parseEntities(static_cast<const uint8_t*>(packet->data), packet->size, &g_entities.locations)) {
      reportSlot("the entity packet does not fit its size; the level's objects start as new");
      return SAVE_STATE_DONE;
    }
    g_entities.parsed = true;
  }
  for (EntityLocation& loc : g_entities.locations) {
    if (loc.restored) continue;
    LocationBlock* b = nullptr;
    void* data = nullptr;
    if (!BE_findLocBlock(&b, &data, loc.names[0], loc.names[1], loc.names[2]) || !b) continue;
    if (b->state != BE_STATE_ACTIVE) return SAVE_STATE_FRAMESYNC;
    restoreLocation(loc);
    loc.restored = true;
  }
  IV_entitiesForget();
  return SAVE_STATE_DONE;
}

void IV_entitiesForget() { g_entities = EntitiesState{}; }

// ---------------------------------------------------------------------------
// The restore pump and the checkpoint commands.

void IV_checkpointRestore() {
  if (!SAVE_hasLoadedPackets()) return;
  SAVE_restorePacket(SAVE_tag("GAST"));
  SAVE_restorePacket(SAVE_tag("FLAG"));
  // The player may take frames; nothing after it runs before it is done.
  if (SAVE_restorePacket(SAVE_tag("PLAY")) != SAVE_STATE_IDLE) return;
  SAVE_restorePacket(SAVE_tag("PUPS"));
  // The entities wait for their locations, which the IVBE reader brings back.
  if (SAVE_restorePacket(SAVE_tag("IVBE")) == SAVE_STATE_IDLE) SAVE_restorePacket(SAVE_tag("BENT"));
  if (!SAVE_hasLoadedPackets()) releaseSaving();
}

namespace {

// The loading feedback's completion: everything that moves stands still
// while the packets come back from the in-memory copy.
void quickLoad(void*) {
  // A restore the save queue refuses (full) brings nothing back: the game
  // is not held for it, and plays on as it was.
  if (!SAVE_requestRestore()) {
    g_backEnd.checkpointActive = 0;
    IV_mainState.pauseAllowed = 1;
    releaseSaving();
    return;
  }
  g_gameHooks.level.GAMENT_freezeAll();
  g_gameHooks.front.UTIL_hideAutoSaveIcon();
  g_gameHooks.ui.UI_gotoScreen("BEQuickLoading");
}

enum : int32_t { kFeedbackLoading = 2, kFeedbackAfter = 12 };

}  // namespace

void IV_cmdLoadCheckpoint(const SeArg*, int32_t) {
  if (!SAVE_hasCapture()) return;
  g_backEnd.checkpointActive = 1;
  SAVE_enable(1);
  IV_mainState.pauseAllowed = 0;
  g_gameHooks.ui.FEEDBACK_run(kFeedbackLoading, reinterpret_cast<void*>(quickLoad), nullptr);
  g_gameHooks.ui.FEEDBACK_run(kFeedbackAfter, nullptr, nullptr);
}

void IV_cmdIfNotCheckpointGoto(const SeArg* args, int32_t count) {
  if (count >= 1 && !SAVE_hasCapture()) RULES_seJump(args[0]);
}
