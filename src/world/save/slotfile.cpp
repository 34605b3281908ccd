/*
 * Turns slot and packet headers into bytes at fixed offsets and back, and seals and checks whole
 * slot images. A writer fills in header, user block and packets before calling SLOT_seal, because
 * a later change below D no longer matches the stored CRC. When reading, SLOT_checkImage tests
 * size and CRC, then SLOT_checkPackets follows the chain of packet totals before a caller walks
 * it. Nothing here keeps state or allocates; buffers belong to the caller.
 */
#include "world/save/slotfile.h"

#include <cstring>

#include "shell/core/bytes.h"
#include "shell/file/crc.h"

namespace {

const uint16_t kCrcStart = 0xFFFF;

}  // namespace

void SLOT_newHeader(SlotHeader* header, uint32_t userSize) {
  std::memset(header, 0, sizeof *header);
  header->tag = SLOT_TAG;
  header->headerSize = SAVE_SLOT_HEADER_SIZE;
  // Complete but without SAVE_FLAG_PACKETS: the load command answers such a slot with
  // SAVE_ERR_UNUSABLE.
  header->flags = SAVE_FLAG_COMPLETE;
  std::strcpy(header->name, "No Name");
  header->userSize = userSize;
}

void SLOT_putHeader(uint8_t* at, const SlotHeader* header) {
  BYTES_putU32(at, header->tag);
  BYTES_putU32(at + 4, header->headerSize);
  BYTES_putU32(at + 8, header->flags);
  // Clears what a longer old name left when a rename writes over an existing image; at most 63
  // characters follow, so a zero ends the field.
  std::memset(at + 12, 0, SAVE_SLOT_NAME_SIZE);
  size_t len = strnlen(header->name, SAVE_SLOT_NAME_SIZE - 1);
  std::memcpy(at + 12, header->name, len);
  BYTES_putU32(at + 76, header->userSize);
  BYTES_putU32(at + 80, header->reserved);
}

void SLOT_getHeader(const uint8_t* at, SlotHeader* header) {
  header->tag = BYTES_getU32(at);
  header->headerSize = BYTES_getU32(at + 4);
  header->flags = BYTES_getU32(at + 8);
  std::memcpy(header->name, at + 12, SAVE_SLOT_NAME_SIZE);
  header->name[SAVE_SLOT_NAME_SIZE - 1] = 0;
  header->userSize = BYTES_getU32(at + 76);
  header->reserved = BYTES_getU32(at + 80);
}

void SLOT_putPacketHeader(uint8_t* at, const SavePacketHeader* header) {
  BYTES_putU32(at, header->tag);
  BYTES_putU32(at + 4, header->total);
  BYTES_putU32(at + 8, header->size);
  BYTES_putU16(at + 12, 0);
  BYTES_putU16(at + 14, header->valueA);
  BYTES_putU16(at + 16, header->valueB);
  BYTES_putU16(at + 18, 0);
}

void SLOT_getPacketHeader(const uint8_t* at, SavePacketHeader* header) {
  header->tag = BYTES_getU32(at);
  header->total = BYTES_getU32(at + 4);
  header->size = BYTES_getU32(at + 8);
  header->valueA = BYTES_getU16(at + 14);
  header->valueB = BYTES_getU16(at + 16);
}

uint16_t SLOT_computeCrc(const uint8_t* image, uint32_t dataSize) { return CRC_update(image, dataSize, kCrcStart); }

uint16_t SLOT_storedCrc(const uint8_t* image, uint32_t dataSize) { return BYTES_getU16(image + dataSize); }

void SLOT_seal(uint8_t* image, uint32_t dataSize) { BYTES_putU16(image + dataSize, SLOT_computeCrc(image, dataSize)); }

int SLOT_checkImage(const uint8_t* image, uint64_t fileSize, uint32_t dataSize) {
  if (fileSize != static_cast<uint64_t>(dataSize) + 2) return SAVE_ERR_SIZE;
  return SLOT_storedCrc(image, dataSize) == SLOT_computeCrc(image, dataSize) ? SAVE_OK : SAVE_ERR_CRC;
}

int SLOT_checkPackets(const uint8_t* image, uint32_t dataSize, uint32_t userSize, uint32_t count) {
  uint64_t offset = SAVE_SLOT_HEADER_SIZE + static_cast<uint64_t>(userSize);
  for (uint32_t i = 0; i < count; ++i) {
    if (offset + SAVE_PACKET_HEADER_SIZE > dataSize) return 0;
    SavePacketHeader h;
    SLOT_getPacketHeader(image + offset, &h);
    // A size of 5 needs a total of at least 20 + 8 = 28. No accepted total is below 20, so the
    // walk moves on each time and an oversized count fails at D.
    if (h.size > dataSize || h.total < SLOT_packetTotal(h.size) || offset + h.total > dataSize) return 0;
    offset += h.total;
  }
  return 1;
}
