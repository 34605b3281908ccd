/*
 * Builds a save slot image in memory, damages it on request and writes it out. SLOTW_build lays
 * down header, user block and packets and seals them with SLOTW_reseal; the damage functions then
 * edit that finished image in place. SLOTW_lie and SLOTW_setCount seal it again, while
 * SLOTW_flipByte and SLOTW_cut leave the stored CRC alone.
 */
#include "slot_writer.h"

#include "platform/files.h"

namespace {

void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// The tag is a number with the first letter on top, "SLOT" being 0x534C4F54. As put32 stores the
// low byte first, the file shows the letters reversed, "TOLS".
uint32_t SLOTW_tag(const char* four) {
  uint32_t t = 0;
  for (int i = 0; i < 4; ++i) t = t << 8 | static_cast<uint8_t>(four[i]);
  return t;
}

uint16_t SLOTW_crc(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    // The byte enters at the top of the register, and eight shifts then push it through. Empty
    // data gives the start value 0xFFFF.
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<uint16_t>(crc << 1 ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

int SLOTW_build(const SlotWriterSlot& slot, std::vector<uint8_t>* out) {
  out->clear();
  std::vector<uint8_t> b(slot.dataSize + 2, 0);
  // The end is summed in 64 bits so that large sizes cannot wrap past the check. Each packet takes
  // a 20 byte header plus its data rounded up to 4: 5 data bytes make 20 + 8 = 28. Passing the
  // check also proves that the 84 byte header fits.
  uint64_t at = 84 + static_cast<uint64_t>(slot.userSize);
  for (const SlotWriterPacket& p : slot.packets) at += 20 + ((p.data.size() + 3) & ~size_t{3});
  if (at >= slot.dataSize) return 0;

  uint32_t count = static_cast<uint32_t>(slot.packets.size());
  put32(&b[0], SLOTW_tag("SLOT"));
  put32(&b[4], 84);
  put32(&b[8], (count & 0xff) | (count ? 0x100u : 0u) | slot.flags);
  // Stopping at 63 characters leaves the last byte of the 64 byte field, 12 to 75, as a closing
  // zero.
  for (size_t i = 0; i < slot.name.size() && i < 63; ++i) b[12 + i] = static_cast<uint8_t>(slot.name[i]);
  put32(&b[76], slot.userSize);
  for (size_t i = 0; i < slot.userBlock.size() && i < slot.userSize; ++i) b[84 + i] = slot.userBlock[i];

  size_t o = 84 + slot.userSize;
  for (const SlotWriterPacket& p : slot.packets) {
    uint32_t size = static_cast<uint32_t>(p.data.size());
    uint32_t total = 20 + ((size + 3) & ~3u);
    put32(&b[o], p.tag);
    put32(&b[o + 4], total);
    put32(&b[o + 8], size);
    put16(&b[o + 14], p.valueA);
    put16(&b[o + 16], p.valueB);
    for (uint32_t i = 0; i < size; ++i) b[o + 20 + i] = p.data[i];
    o += total;
  }
  *out = std::move(b);
  SLOTW_reseal(out, slot.dataSize);
  return 1;
}

void SLOTW_reseal(std::vector<uint8_t>* image, uint32_t dataSize) {
  if (image->size() < dataSize + 2u) return;
  put16(image->data() + dataSize, SLOTW_crc(image->data(), dataSize));
}

// Packets start at 84 or later, so 0 is free to mean failure. With a user size of 36, packet 0 is
// at 120. The index must be below the packet count, which is not looked up here.
size_t SLOTW_packetOffset(const std::vector<uint8_t>& image, uint32_t userSize, int index) {
  size_t o = 84 + userSize;
  for (int i = 0; i < index; ++i) {
    if (o + 8 > image.size()) return 0;
    o += get32(&image[o + 4]);
  }
  return o + 20 <= image.size() ? o : 0;
}

void SLOTW_flipByte(std::vector<uint8_t>* image, size_t offset) {
  if (offset < image->size()) (*image)[offset] ^= 0xFF;
}

void SLOTW_cut(std::vector<uint8_t>* image, size_t size) {
  if (size < image->size()) image->resize(size);
}

void SLOTW_lie(std::vector<uint8_t>* image, uint32_t dataSize, uint32_t userSize, int packet, int field,
               uint32_t value) {
  size_t o = SLOTW_packetOffset(*image, userSize, packet);
  if (!o) return;
  // The field is a byte offset into the packet header. A changed total also moves where
  // SLOTW_packetOffset finds the later packets.
  put32(image->data() + o + field, value);
  SLOTW_reseal(image, dataSize);
}

void SLOTW_setCount(std::vector<uint8_t>* image, uint32_t dataSize, uint8_t count) {
  if (image->size() < 12) return;
  (*image)[8] = count;
  if (count) (*image)[9] |= 0x01;  // packets present
  SLOTW_reseal(image, dataSize);
}

int SLOTW_writeFile(const char* path, const std::vector<uint8_t>& image) {
  int32_t handle = PF_fileOpen(path, PF_OPEN_REPLACE);
  if (handle < 0) return 0;
  int64_t written = image.empty() ? 0 : PF_fileWrite(handle, image.data(), static_cast<uint32_t>(image.size()));
  PF_fileClose(handle);
  // A short write counts as failure; an empty image needs no write and succeeds.
  return written == static_cast<int64_t>(image.size()) ? 1 : 0;
}
