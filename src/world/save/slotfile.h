// The slot file format: D + 2 bytes, little-endian.
//
//   0        the slot header (84 bytes): tag "SLOT", header size, flags, name,
//            user block size, 0
//   84       the user block (U bytes)
//   84 + U   the packets one after another, each a 20-byte header (tag, total
//            length, data size, 0, value A, value B, 0) and its data padded
//            with zeros to 4 bytes
//   ...      zeros up to D
//   D        CRC-16 (start 0xFFFF) over bytes 0 to D - 1
//
// These functions only encode, decode and check bytes in memory.
#pragma once
#include <cstdint>

#include "world/save/save.h"

// The tag of a slot header.
inline constexpr uint32_t SLOT_TAG = SAVE_tag("SLOT");

// A packet's whole length for a data size, in 64 bits so no size overflows.
inline uint64_t SLOT_packetTotal(uint64_t dataSize) { return SAVE_PACKET_HEADER_SIZE + ((dataSize + 3) & ~uint64_t{3}); }

// A new empty header: complete, "No Name", no packets.
void SLOT_newHeader(SlotHeader* header, uint32_t userSize);
void SLOT_putHeader(uint8_t* at, const SlotHeader* header);
// The name comes out terminated within its 64 bytes.
void SLOT_getHeader(const uint8_t* at, SlotHeader* header);
void SLOT_putPacketHeader(uint8_t* at, const SavePacketHeader* header);
void SLOT_getPacketHeader(const uint8_t* at, SavePacketHeader* header);

// The CRC over the first D bytes of an image, and the one stored at D.
uint16_t SLOT_computeCrc(const uint8_t* image, uint32_t dataSize);
uint16_t SLOT_storedCrc(const uint8_t* image, uint32_t dataSize);
// Stores the CRC at D.
void SLOT_seal(uint8_t* image, uint32_t dataSize);
// 0 when a file of `fileSize` bytes holding `image` is a sound slot file,
// SAVE_ERR_SIZE when its size is not D + 2, SAVE_ERR_CRC when its CRC differs.
int SLOT_checkImage(const uint8_t* image, uint64_t fileSize, uint32_t dataSize);
// Checks the headers of the first `count` packets against D: each lies wholly
// before D, its total is at least 20 + its data rounded up to 4, and its data
// fits. 1 when all do.
int SLOT_checkPackets(const uint8_t* image, uint32_t dataSize, uint32_t userSize, uint32_t count);
