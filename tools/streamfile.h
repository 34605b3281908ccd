// Writer of streamed packet files: each packet is a 32-bit tag, a 32-bit data
// length (both little-endian) and the data.
#pragma once
#include <cstdint>
#include <vector>

struct StreamPacketSpec {
  uint32_t tag;
  uint32_t length;     // the length written in the header
  const void* data;    // `dataBytes` bytes written after the header (may differ
  uint32_t dataBytes;  // from `length` to make damaged files)
};

// Appends the packets' bytes to `out`.
void TOOLS_appendStreamPackets(std::vector<uint8_t>* out, const StreamPacketSpec* packets, int count);
// Writes bytes to a host file; 1 on success.
int TOOLS_writeFile(const char* hostPath, const std::vector<uint8_t>& bytes);
// Reads a whole host file; 1 on success.
int TOOLS_readFile(const char* hostPath, std::vector<uint8_t>* out);
