// CRC-16 with the polynomial 0x1021, most significant bit first, no
// reflection and no final inversion. Started from 0xFFFF it is the common
// CRC-16/CCITT-FALSE.
#pragma once
#include <cstdint>

// Continues the CRC `start` over `length` bytes; a length of 0 answers `start`.
uint16_t CRC_update(const void* data, uint32_t length, uint16_t start);
