// Writes the game's save packets (the data a module hands to the save system)
// from plain descriptions, byte for byte as the game lays them out; and the
// lies a reader must survive: any stated count, any stated name length, data
// cut short. The bytes feed the slot writer for whole slot files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One entry of a FLAG packet: the flag's type (0 bool, 1 int, 2 float), its
// value word and its name. The stated name length is the name's own unless
// given (0..255); the bytes written are the name's, cut or zero-padded to it.
struct PacketWriterFlag {
  uint32_t type = 0;
  uint32_t value = 0;
  std::string name;
  int32_t statedLength = -1;
};

struct PacketWriterFlags {
  std::vector<PacketWriterFlag> flags;
  int64_t statedCount = -1;  // the count word; -1: the number of entries
  size_t cutTo = SIZE_MAX;   // the data ends here when it is longer
};

// The FLAG packet's data: the count, then per entry the type, the value word,
// the length byte and the name, padded with zeros to a multiple of 4 from the
// start of the data.
std::vector<uint8_t> PKTW_flags(const PacketWriterFlags& packet);
// The bits of a float value word.
uint32_t PKTW_floatBits(float value);

// One entry of a PUPS packet: a type key and the mask of its owned objects.
struct PacketWriterPickupEntry {
  uint32_t key = 0;
  uint32_t ownedMask = 0;
};

// The PUPS packet: a head of `headerSize` bytes (its first four the header
// size, entry size, entry count and 0; the rest zeros), then each entry's
// key and mask zero-padded to `entrySize` bytes (cut when shorter). Any
// stated size or count; the data cut short when longer than `cutTo`.
struct PacketWriterPickups {
  std::vector<PacketWriterPickupEntry> entries;
  uint8_t headerSize = 4;
  uint8_t entrySize = 8;
  int32_t statedCount = -1;  // -1: the number of entries
  size_t cutTo = SIZE_MAX;
};
std::vector<uint8_t> PKTW_pickups(const PacketWriterPickups& packet);

// One location record of an IVBE packet: locked word, state and its names
// (world, level, segment and, for an active location, the entry point). A
// stated record size (-1: the names' own, rounded up to 4) and stated name
// length bytes (-1: the name's length plus 2) may lie.
struct PacketWriterLocation {
  uint32_t locked = 0;
  uint32_t state = 1;
  std::vector<std::string> names;
  int64_t statedSize = -1;
  std::vector<int32_t> statedNameBytes;  // per name; missing entries: the truth
};
struct PacketWriterBackEnd {
  std::vector<PacketWriterLocation> locations;
  int64_t statedCount = -1;  // -1: the number of records
  size_t cutTo = SIZE_MAX;
};
// The IVBE packet: the record count, then each record's size, locked word,
// state and names, each as a length byte, the name and a zero byte, padded
// with zeros to the record size.
std::vector<uint8_t> PKTW_backEnd(const PacketWriterBackEnd& packet);

// The user block kept with a save slot: the two marks (16 bits each), the
// play time's hours, minutes and seconds, the four pickup counts (a byte
// each) and the four option words, 36 bytes; any value, out-of-range ones
// included, is written as given. The block is cut short when longer than
// `cutTo`.
struct PacketWriterSummary {
  uint16_t markA = 1;
  uint16_t markB = 1;
  uint32_t hours = 0, minutes = 0, seconds = 0;
  uint8_t counts[4] = {};  // health slots, titan tablets, emperor coins, priest amulets
  uint32_t options[4] = {1, 0, 100, 100};  // flags, option flags, music and effects volumes
  size_t cutTo = SIZE_MAX;
};
std::vector<uint8_t> PKTW_summary(const PacketWriterSummary& summary);

// One entity entry of a BENT packet: kind, physical list, name and the
// state data. The stated entry size (-1: the truth, rounded up to 4) and the
// stated head byte (-1: the bytes from it to the state data) may lie.
struct PacketWriterEntity {
  uint32_t kind = 0;
  uint32_t list = 1;
  std::string name;
  std::vector<uint8_t> data;
  int64_t statedSize = -1;
  int32_t statedHead = -1;
};
// One location record of a BENT packet: the world, level and segment names
// and the entries. A stated record size and entry count (-1: the truth) and
// stated name length bytes (-1: the name's length plus 2, rounded up to 4)
// may lie.
struct PacketWriterEntityLocation {
  std::vector<std::string> names;
  std::vector<PacketWriterEntity> entities;
  int64_t statedSize = -1;
  int64_t statedCount = -1;
  std::vector<int32_t> statedNameBytes;
};
struct PacketWriterEntities {
  std::vector<PacketWriterEntityLocation> locations;
  size_t cutTo = SIZE_MAX;
};
// The BENT packet: the location records one after another, each its size,
// entry count, a zero word, its names and its entries; an entry is its size,
// kind, list, the head byte, the name with a zero byte padded so that the
// state data start on a multiple of 4, the data and zeros to its size.
std::vector<uint8_t> PKTW_entities(const PacketWriterEntities& packet);
// The state data of a gate, a context model (its usable and used-up bits)
// and a breakable, as their kinds save them.
std::vector<uint8_t> PKTW_gateState(uint32_t state);
std::vector<uint8_t> PKTW_contextState(bool usable, bool usedUp);
std::vector<uint8_t> PKTW_breakableState(uint32_t state);
