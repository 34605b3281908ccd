// Writes save slot files: a header, a user block and packets, zero filling and
// the CRC, byte for byte as the save system lays them out; and damages them
// in the ways a reader must survive (a flipped byte, a cut file, a packet
// header that lies about its sizes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SlotWriterPacket {
  uint32_t tag;  // first character in the high byte (SLOTW_tag)
  uint16_t valueA;
  uint16_t valueB;
  std::vector<uint8_t> data;
};

struct SlotWriterSlot {
  uint32_t dataSize = 8192;  // D: the file is D + 2 bytes
  uint32_t userSize = 36;    // U
  std::vector<uint8_t> userBlock;  // cut or zero-padded to U
  std::string name = "No Name";
  // Flags beside the packet count and "packets present", which come from the
  // packets: 0x200 complete, 0x400 user block written.
  uint32_t flags = 0x200;
  std::vector<SlotWriterPacket> packets;
};

// Packet header fields a damaged file may lie in.
enum {
  SLOTW_FIELD_TOTAL = 4,
  SLOTW_FIELD_SIZE = 8,
};

uint32_t SLOTW_tag(const char* four);
// CRC-16, polynomial 0x1021, most significant bit first, start 0xFFFF.
uint16_t SLOTW_crc(const uint8_t* data, size_t n);
// The slot's bytes into out; 0 (out empty) when the packets do not end before D.
int SLOTW_build(const SlotWriterSlot& slot, std::vector<uint8_t>* out);
// Stores a fresh CRC over the first D bytes at D.
void SLOTW_reseal(std::vector<uint8_t>* image, uint32_t dataSize);
// The offset of packet `index`, following the totals; 0 when it lies past the image.
size_t SLOTW_packetOffset(const std::vector<uint8_t>& image, uint32_t userSize, int index);

// Damage. A flipped byte keeps the old CRC; a lie is resealed so that only a
// reader that checks the headers notices it.
void SLOTW_flipByte(std::vector<uint8_t>* image, size_t offset);
void SLOTW_cut(std::vector<uint8_t>* image, size_t size);
void SLOTW_lie(std::vector<uint8_t>* image, uint32_t dataSize, uint32_t userSize, int packet, int field, uint32_t value);
void SLOTW_setCount(std::vector<uint8_t>* image, uint32_t dataSize, uint8_t count);

// Writes bytes as a file (a host path, relative or absolute); 1 on success.
int SLOTW_writeFile(const char* path, const std::vector<uint8_t>& image);
