/*
 * Computes a CRC-16 one byte at a time from a table built at compile time.
 */
#include "shell/file/crc.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> makeTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    // Bits above the low 16 pile up here and the cast below drops them: entry 1 ends as 0x11021
    // and is stored as 0x1021.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = makeTable();

}  // namespace

uint16_t CRC_update(const void* data, uint32_t length, uint16_t start) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint16_t crc = start;
  for (uint32_t i = 0; i < length; ++i)
    crc = static_cast<uint16_t>(kTable[((crc >> 8) ^ p[i]) & 0xff] ^ (crc << 8));
  return crc;
}
