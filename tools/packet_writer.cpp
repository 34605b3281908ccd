/*
 * Serialises packet descriptions into little-endian byte vectors. The builders append field by
 * field through putU32, working out the true counts and lengths themselves, and a stated value
 * that is not negative replaces the written number. In the back-end and entity packets such a lie
 * leaves the real layout alone, while a flag's stated length and the pickup sizes do change how
 * many bytes are written. Where a packet has a cutTo, it is applied last, to the finished bytes.
 */
#include "packet_writer.h"

#include <cstring>

namespace {

// Shifting makes the order independent of the host: 0x01020304 becomes 04 03 02 01.
void putU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

uint32_t PKTW_floatBits(float value) {
  uint32_t bits;
  // Copying the bits avoids a numeric conversion; 1.0f gives 0x3F800000.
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
    // The mask keeps the bytes written in step with the length byte, which holds only the low 8
    // bits: a name of 300 characters states 44 and writes 44.
    for (size_t i = 0; i < (length & 0xff); ++i) out.push_back(i < f.name.size() ? static_cast<uint8_t>(f.name[i]) : 0);
    while (out.size() % 4) out.push_back(0);
  }
  if (out.size() > packet.cutTo) out.resize(packet.cutTo);
  return out;
}

std::vector<uint8_t> PKTW_pickups(const PacketWriterPickups& packet) {
  // At least 4 bytes are allocated so that the three writes below stay in range; the later resize
  // brings the head back to a headerSize under 4.
  std::vector<uint8_t> out(packet.headerSize < 4 ? 4 : packet.headerSize, 0);
  out[0] = packet.headerSize;
  out[1] = packet.entrySize;
  out[2] = static_cast<uint8_t>(packet.statedCount < 0 ? packet.entries.size() : static_cast<size_t>(packet.statedCount));
  out.resize(packet.headerSize);
  for (const PacketWriterPickupEntry& e : packet.entries) {
    std::vector<uint8_t> entry;
    putU32(&entry, e.key);
    putU32(&entry, e.ownedMask);
    // A size of 6 keeps the key and the low half of the mask, and 12 adds four zeros.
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
      // The true value counts this byte, the name and its zero.
      names.push_back(static_cast<uint8_t>(stated < 0 ? name.size() + 2 : static_cast<size_t>(stated)));
      names.insert(names.end(), name.begin(), name.end());
      names.push_back(0);
    }
    // The 12 bytes are the size, locked and state words. Names "ab" and "c" take 4 + 3 bytes, so
    // 19 rounds up to 20 and one zero follows.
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
  // These four bytes end at offset 20, so the option words are aligned without padding.
  out.insert(out.end(), s.counts, s.counts + 4);
  for (uint32_t word : s.options) putU32(&out, word);
  if (out.size() > s.cutTo) out.resize(s.cutTo);
  return out;
}

std::vector<uint8_t> PKTW_entities(const PacketWriterEntities& packet) {
  std::vector<uint8_t> out;
  for (const PacketWriterEntityLocation& loc : packet.locations) {
    std::vector<uint8_t> body;
    for (size_t k = 0; k < loc.names.size(); ++k) {
      const std::string& name = loc.names[k];
      // Unlike in the back-end packet, each name is padded by itself: "ab" takes 4 bytes and "abc"
      // 8.
      const size_t bytes = (name.size() + 2 + 3) & ~size_t{3};
      const int32_t stated = k < loc.statedNameBytes.size() ? loc.statedNameBytes[k] : -1;
      body.push_back(static_cast<uint8_t>(stated < 0 ? bytes : static_cast<size_t>(stated)));
      body.insert(body.end(), name.begin(), name.end());
      body.resize(body.size() + bytes - 1 - name.size(), 0);
    }
    for (const PacketWriterEntity& e : loc.entities) {
      // Distance from the head byte, at offset 12 of the entry, to the state data. For "gate" it
      // is 8: the byte, four letters, a zero and two of padding, so the data start at 20.
      const size_t head = ((13 + e.name.size() + 1 + 3) & ~size_t{3}) - 12;
      const size_t size = (12 + head + e.data.size() + 3) & ~size_t{3};
      std::vector<uint8_t> entry;
      putU32(&entry, static_cast<uint32_t>(e.statedSize < 0 ? size : static_cast<size_t>(e.statedSize)));
      putU32(&entry, e.kind);
      putU32(&entry, e.list);
      entry.push_back(static_cast<uint8_t>(e.statedHead < 0 ? head : static_cast<size_t>(e.statedHead)));
      entry.insert(entry.end(), e.name.begin(), e.name.end());
      entry.resize(12 + head, 0);
      entry.insert(entry.end(), e.data.begin(), e.data.end());
      entry.resize(size, 0);
      body.insert(body.end(), entry.begin(), entry.end());
    }
    // Needs no rounding, as the names and entries are already padded to multiples of 4.
    const size_t size = 12 + body.size();
    putU32(&out, static_cast<uint32_t>(loc.statedSize < 0 ? size : static_cast<size_t>(loc.statedSize)));
    putU32(&out, static_cast<uint32_t>(loc.statedCount < 0 ? loc.entities.size() : static_cast<size_t>(loc.statedCount)));
    putU32(&out, 0);
    out.insert(out.end(), body.begin(), body.end());
  }
  if (out.size() > packet.cutTo) out.resize(packet.cutTo);
  return out;
}

std::vector<uint8_t> PKTW_gateState(uint32_t state) {
  std::vector<uint8_t> out;
  putU32(&out, state);
  return out;
}

std::vector<uint8_t> PKTW_contextState(bool usable, bool usedUp) {
  std::vector<uint8_t> out;
  // The low half is fixed at 4 and the two bits sit above it: usable alone gives 0x00010004, both
  // give 0x00030004.
  putU32(&out, 4u | (usable ? 1u << 16 : 0u) | (usedUp ? 1u << 17 : 0u));
  return out;
}

std::vector<uint8_t> PKTW_breakableState(uint32_t state) {
  std::vector<uint8_t> out;
  // A fixed first word, so the state lies at offset 4.
  putU32(&out, 8);
  putU32(&out, state);
  return out;
}
