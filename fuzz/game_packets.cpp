// Feeds arbitrary bytes to the readers of the game's save packets, against a
// fixture game. The first input byte picks the reader and the mode: bits 1
// and 2 pick the FLAG reader over a table of flags of every type, names of
// 0 to 31 characters, two of them matching no entry (0), the PUPS reader
// over the pickup table (1), the IVBE reader (2) or the BENT reader (3),
// both over a location layer made by hand of two locations, W/L/S1 active
// and W/L/S2 dormant. Bit 0 builds the packet with the packet writer from
// records in the rest; otherwise the rest is the packet as it is.
// FLAG records: type, value, stated name length, name bytes, with a stated
// count from the second byte, cut to the length the third byte gives.
// PUPS records: a type key and an owned mask, after a head of four bytes
// (head size, entry size, stated count when bit 7 is set, cut length).
// IVBE and BENT records: names drawn from the two locations' and a missing
// one's, stated sizes, counts and name bytes from the input.
// Whatever the bytes, the reader stays inside the packet and applies either
// every entry or none: FLAG changes only the value words of the flags the
// entries name, PUPS owns exactly the objects the entries' masks name. IVBE
// runs to its end (at the latest when its wait gives up) and keeps no record
// of a packet it ignores; BENT ends once the dormant location is made active.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "level/rules/flags.h"
#include "level/rules/ingame.h"
#include "level/rules/pickups.h"
#include "level/rules/save.h"
#include "packet_writer.h"
#include "script/se/command.h"
#include "script/se/dictionary.h"
#include "script/se/enumeration.h"
#include "script/se/pool.h"
#include "shell/core/blocklist.h"
#include "shell/core/bytes.h"
#include "shell/core/str.h"
#include "shell/msg/msg.h"
#include "world/loc/locint.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace {

const char* const kNames[] = {"", "a", "doneSoR", "ratio", "Kills", "name31charactersxxxxxxxxxxxxxxx"};
const int32_t kTypes[] = {0, 1, 2, 1, 1, 2};
const int32_t kFlags = static_cast<int32_t>(sizeof kNames / sizeof kNames[0]);

void createFlags() {
  standalone::startMemory(PF_allocRoot, 8u << 20);  // a small root: fuzz_setup.h
  se_poolCreate(0x10000);
  SE_dictInit(256, 256, 4);
  SE_enumInit(4, 4);
  FLAG_create();
  const SeCommandDef& create = FLAG_commands[1];
  const SeCommandDef& end = FLAG_commands[0];
  for (int32_t i = 0; i < kFlags; ++i) {
    SeArg args[4] = {{'S', {.s = kNames[i]}}, {'I', {.i = kTypes[i]}}, {'I', {.i = i}}, {'I', {.i = 0}}};
    create.func(args, 4);
  }
  end.func(nullptr, 0);
  if (FLAG_count() != kFlags) std::abort();
}

// The values the packet may give: every entry inside the packet, or none.
bool wholePacket(const std::vector<uint8_t>& p) {
  if (p.size() < 4) return false;
  const uint32_t n = BYTES_getU32(p.data());
  size_t at = 4;
  for (uint32_t i = 0; i < n; ++i) {
    if (p.size() < at + 9 || p.size() < at + 9 + p[at + 8]) return false;
    at += (9 + p[at + 8] + 3) & ~size_t{3};
  }
  return true;
}

// The PUPS packet's entries, when the head and every entry lie inside it.
bool pickupsWhole(const std::vector<uint8_t>& p) {
  if (p.size() < 4) return false;
  const uint64_t h = p[0], e = p[1], n = p[2];
  return h >= 3 && (n == 0 || e >= 8) && h + n * e <= p.size();
}

// Whether the packet's entries own object `index` of type `key`.
bool pickupsOwn(const std::vector<uint8_t>& p, int32_t key, int32_t index) {
  if (!pickupsWhole(p)) return false;
  for (size_t i = 0; i < p[2]; ++i) {
    const uint8_t* entry = p.data() + p[0] + i * p[1];
    if (BYTES_getU32(entry) == static_cast<uint32_t>(key) && (BYTES_getU32(entry + 4) >> index & 1u)) return true;
  }
  return false;
}

std::vector<uint8_t> flagsPacket(const uint8_t* data, size_t size) {
  PacketWriterFlags d;
  size_t at = 3;
  while (at + 4 <= size) {
    PacketWriterFlag f;
    f.type = data[at] % 4;
    f.value = static_cast<uint32_t>(data[at + 1]) * 0x01010101u;
    f.statedLength = data[at + 2] % 40;
    const size_t n = data[at + 3] % 34;
    for (size_t i = 0; i < n && at + 4 + i < size; ++i) f.name.push_back(static_cast<char>(data[at + 4 + i]));
    // Names of the fixture, so that entries match.
    if (data[at + 3] & 0x80) f.name = kNames[data[at + 3] % kFlags];
    d.flags.push_back(f);
    at += 4 + n;
  }
  if (size > 1 && (data[1] & 0x80)) d.statedCount = data[1] & 0x7f;
  if (size > 2 && data[2]) d.cutTo = data[2];
  return PKTW_flags(d);
}

std::vector<uint8_t> pickupsPacket(const uint8_t* data, size_t size) {
  PacketWriterPickups d;
  if (size > 1) d.headerSize = data[1];
  if (size > 2) d.entrySize = data[2];
  if (size > 3 && (data[3] & 0x80)) d.statedCount = data[3] & 0x7f;
  if (size > 4 && data[4]) d.cutTo = data[4];
  // Keys mostly of the table (the byte's low four bits), some beyond it.
  for (size_t at = 5; at + 5 <= size; at += 5)
    d.entries.push_back({static_cast<uint32_t>(data[at] & 0x0f), BYTES_getU32(data + at + 1)});
  return PKTW_pickups(d);
}

void readFlags(std::vector<uint8_t>& packet) {
  FLAG_resetAll();
  SaveRestoreRecord r = {SAVE_tag("FLAG"), packet.empty() ? nullptr : packet.data(),
                         static_cast<uint32_t>(packet.size()), 1, 0};
  if (FLAG_packetRead(&r) != SAVE_STATE_DONE) std::abort();
  const bool whole = wholePacket(packet);
  for (int32_t i = 0; i < kFlags; ++i) {
    const FlagRecord* f = FLAG_get(i);
    if (f->type != kTypes[i] || std::strcmp(f->name, kNames[i]) != 0) std::abort();
    if (!whole && f->value != f->defaultValue) std::abort();
  }
}

void readPickups(std::vector<uint8_t>& packet) {
  PUP_reset();
  SaveRestoreRecord r = {SAVE_tag("PUPS"), packet.empty() ? nullptr : packet.data(),
                         static_cast<uint32_t>(packet.size()), 1, 0};
  if (PUP_packetRead(&r) != SAVE_STATE_DONE) std::abort();
  for (int32_t key = 0; key < PUP_TYPE_COUNT; ++key) {
    const PickupType* t = PUP_type(key);
    if (!t) std::abort();
    for (int32_t j = 0; j < t->objectCount; ++j) {
      const int32_t expected = pickupsOwn(packet, key, j) ? PUP_STATE_OWNED : PUP_STATE_FREE;
      if (PUP_state(key, j) != expected) std::abort();
    }
  }
}

// The location layer by hand: its block list with the two locations; the
// readers' commands go to the message registry, which nobody answers.
LocationBlock* g_locations[2] = {};

void createLocations() {
  MSG_init();
  g_be.userDataSize = 64;
  g_be.blockSize = static_cast<uint32_t>(sizeof(LocationBlock)) + g_be.userDataSize;
  g_be.steps = 4;
  g_be.blocks = BLOCKLIST_createNamed(nullptr, 4, g_be.blockSize, 0, 4, 0, "FUZZ_LOCATIONS");
  const char* const segments[2] = {"S1", "S2"};
  for (int32_t i = 0; i < 2; ++i) {
    LocationBlock* b = static_cast<LocationBlock*>(BLOCKLIST_alloc(g_be.blocks));
    if (!b) std::abort();
    std::memset(b, 0, g_be.blockSize);
    b->flags = BE_LOC_LEAF;
    STR_copyN(b->stepNames[0], "Game", BE_NAME_CHARS);
    STR_copyN(b->stepNames[1], "W", BE_NAME_CHARS);
    STR_copyN(b->stepNames[2], "L", BE_NAME_CHARS);
    STR_copyN(b->stepNames[3], segments[i], BE_NAME_CHARS);
    g_locations[i] = b;
  }
}

void resetLocations() {
  g_locations[0]->state = BE_STATE_ACTIVE;
  g_locations[1]->state = BE_STATE_DORMANT;
}

const char* const kLocationNames[] = {"W", "L", "S1", "S2", "S9", "", "TP1", "a name far longer than a step name"};

std::string locationName(uint8_t byte) { return kLocationNames[byte % (sizeof kLocationNames / sizeof kLocationNames[0])]; }

std::vector<uint8_t> backEndPacket(const uint8_t* data, size_t size) {
  PacketWriterBackEnd d;
  if (size > 1 && (data[1] & 0x80)) d.statedCount = data[1] & 0x7f;
  if (size > 2 && data[2]) d.cutTo = data[2] * 2u;
  // Records of five bytes: state, three names, a lie.
  for (size_t at = 3; at + 5 <= size; at += 5) {
    PacketWriterLocation loc;
    loc.state = data[at] % 5;
    loc.locked = data[at] >> 7;
    for (int32_t k = 0; k < 3; ++k) loc.names.push_back(locationName(data[at + 1 + k]));
    if (loc.state == BE_STATE_ACTIVE && !(data[at + 4] & 0x40)) loc.names.push_back(locationName(data[at + 4]));
    if (data[at + 4] & 0x80) loc.statedSize = data[at + 4] & 0x3f;
    if ((data[at + 4] & 0x30) == 0x30) loc.statedNameBytes = {data[at + 1], data[at + 2]};
    d.locations.push_back(loc);
  }
  return PKTW_backEnd(d);
}

std::vector<uint8_t> entitiesPacket(const uint8_t* data, size_t size) {
  PacketWriterEntities d;
  if (size > 1 && data[1]) d.cutTo = data[1] * 2u;
  // A location of four bytes (three names, the entry count) and its
  // entries of four bytes (kind, list, name length, a lie).
  size_t at = 2;
  while (at + 4 <= size) {
    PacketWriterEntityLocation loc;
    for (int32_t k = 0; k < 3; ++k) loc.names.push_back(locationName(data[at + k]));
    const size_t entries = data[at + 3] % 5;
    if (data[at + 3] & 0x80) loc.statedCount = (data[at + 3] >> 3) & 0x0f;
    at += 4;
    for (size_t i = 0; i < entries && at + 4 <= size; ++i, at += 4) {
      PacketWriterEntity e;
      const uint32_t kinds[] = {15, 11, 13, 4};
      e.kind = kinds[data[at] % 4];
      e.list = data[at + 1] % 3;
      e.name.assign(data[at + 2] % 80, 'e');
      e.data = e.kind == 13 ? PKTW_breakableState(data[at + 3] % 6) : PKTW_gateState(data[at + 3] % 3);
      if (data[at + 3] & 0x80) e.statedSize = data[at + 3] & 0x7c;
      if ((data[at + 3] & 0x60) == 0x60) e.statedHead = data[at + 2];
      loc.entities.push_back(e);
    }
    d.locations.push_back(loc);
  }
  return PKTW_entities(d);
}

void readBackEnd(std::vector<uint8_t>& packet) {
  resetLocations();
  SaveRestoreRecord r = {SAVE_tag("IVBE"), packet.empty() ? nullptr : packet.data(),
                         static_cast<uint32_t>(packet.size()), 0, 0};
  // Steps 0 and 1, four calls of step 4, the wait and its end.
  const int32_t most = 2 + 4 + IV_SLOT_WAIT_FRAMES + 1;
  int32_t calls = 1;
  while (IV_backEndRead(&r) != SAVE_STATE_DONE)
    if (++calls > most) std::abort();
  // Each record kept takes at least its 12-byte head after the count.
  const uint64_t kept = static_cast<uint64_t>(IV_backEndRecordCount());
  if (kept && kept * 12 + 4 > packet.size()) std::abort();
  if (IV_backEndStep() != 0 || IV_isCheckpointActive()) std::abort();
}

void readEntities(std::vector<uint8_t>& packet, uint16_t version) {
  resetLocations();
  SaveRestoreRecord r = {SAVE_tag("BENT"), packet.empty() ? nullptr : packet.data(),
                         static_cast<uint32_t>(packet.size()), version, version};
  int32_t calls = 1;
  while (IV_entitiesRead(&r) != SAVE_STATE_DONE) {
    // The dormant location comes back after a few frames.
    if (calls == 3) g_locations[1]->state = BE_STATE_ACTIVE;
    if (++calls > 5) std::abort();
  }
  IV_entitiesForget();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::defaultFlags(argc, argv, {"-entropic=0"});
  createFlags();
  PUP_create();
  createLocations();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const int32_t reader = (data[0] >> 1) & 3;
  const bool built = (data[0] & 1) != 0;
  std::vector<uint8_t> packet;
  if (built) {
    switch (reader) {
      case 0: packet = flagsPacket(data, size); break;
      case 1: packet = pickupsPacket(data, size); break;
      case 2: packet = backEndPacket(data, size); break;
      default: packet = entitiesPacket(data, size); break;
    }
  } else {
    packet.assign(data + 1, data + size);
  }
  switch (reader) {
    case 0: readFlags(packet); break;
    case 1: readPickups(packet); break;
    case 2: readBackEnd(packet); break;
    default: readEntities(packet, (data[0] & 8) ? 2 : 1); break;
  }
  return 0;
}
