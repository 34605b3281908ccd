#include "packet_writer.h"

#include <cstring>

namespace {

void putU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

uint32_t PKTW_floatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

std::vector<uint8_t> PKTW_flags(const PacketWriterFlags& packet) {
  std::vector<uint8_t> out;
  const int64_t count = packet.statedCount < 0 ? static_cast<int64_t>(packet.flags.size()) : packet.statedCount;
  putU32(&out, static_cast<uint32_t>(count));
  for (const PacketWriterFlag& f : packet.flags) {
    const size_t length = f.statedLength < 0 ? f.name.size() : static_cast<size_t>(f.statedLength);
    putU32(&out, f.type);
    putU32(&out, f.value);
    out.push_back(static_cast<uint8_t>(length));
    for (size_t i = 0; i < (length & 0xff); ++i) out.push_back(i < f.name.size() ? static_cast<uint8_t>(f.name[i]) : 0);
    while (out.size() % 4) out.push_back(0);
  }
  if (out.size() > packet.cutTo) out.resize(packet.cutTo);
  return out;
}

std::vector<uint8_t> PKTW_pickups(const PacketWriterPickups& packet) {
  std::vector<uint8_t> out(packet.headerSize < 4 ? 4 : packet.headerSize, 0);
  out[0] = packet.headerSize;
  out[1] = packet.entrySize;
  out[2] = static_cast<uint8_t>(packet.statedCount < 0 ? packet.entries.size() : static_cast<size_t>(packet.statedCount));
  out.resize(packet.headerSize);
  for (const PacketWriterPickupEntry& e : packet.entries) {
    std::vector<uint8_t> entry;
    putU32(&entry, e.key);
    putU32(&entry, e.ownedMask);
    entry.resize(packet.entrySize, 0);
    out.insert(out.end(), entry.begin(), entry.end());
  }
  if (out.size() > packet.cutTo) out.resize(packet.cutTo);
  return out;
}

std::vector<uint8_t> PKTW_backEnd(const PacketWriterBackEnd& packet) {
  std::vector<uint8_t> out;
  putU32(&out, static_cast<uint32_t>(packet.statedCount < 0 ? packet.locations.size()
                                                            : static_cast<size_t>(packet.statedCount)));
  for (const PacketWriterLocation& loc : packet.locations) {
    std::vector<uint8_t> names;
    for (size_t k = 0; k < loc.names.size(); ++k) {
      const std::string& name = loc.names[k];
      const int32_t stated = k < loc.statedNameBytes.size() ? loc.statedNameBytes[k] : -1;
      names.push_back(static_cast<uint8_t>(stated < 0 ? name.size() + 2 : static_cast<size_t>(stated)));
      names.insert(names.end(), name.begin(), name.end());
      names.push_back(0);
    }
    const size_t size = (12 + names.size() + 3) & ~size_t{3};
    putU32(&out, static_cast<uint32_t>(loc.statedSize < 0 ? size : static_cast<size_t>(loc.statedSize)));
    putU32(&out, loc.locked);
    putU32(&out, loc.state);
    out.insert(out.end(), names.begin(), names.end());
    out.resize(out.size() + (size - 12 - names.size()), 0);
  }
  if (out.size() > packet.cutTo) out.resize(packet.cutTo);
  return out;
}

std::vector<uint8_t> PKTW_summary(const PacketWriterSummary& s) {
  std::vector<uint8_t> out;
  for (uint16_t mark : {s.markA, s.markB}) {
    out.push_back(static_cast<uint8_t>(mark));
    out.push_back(static_cast<uint8_t>(mark >> 8));
  }
  putU32(&out, s.hours);
  putU32(&out, s.minutes);
  putU32(&out, s.seconds);
  out.insert(out.end(), s.counts, s.counts + 4);
  for (uint32_t word : s.options) putU32(&out, word);
  if (out.size() > s.cutTo) out.resize(s.cutTo);
  return out;
}
