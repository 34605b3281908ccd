#include "world/loc/gamestate.h"

#include "shell/core/bytes.h"

const void* GAMESTATE_findChunk(uint32_t tag, const void* data, uint32_t length, uint32_t* size) {
  if (!data) return nullptr;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Sizes come from files: sums are kept in 64 bits and every chunk must fit
  // in what is left.
  uint64_t pos = 0;
  while (pos + 8 <= length) {
    uint32_t chunkTag = BYTES_getU32(bytes + pos);
    uint32_t chunkSize = BYTES_getU32(bytes + pos + 4);
    if (pos + 8 + chunkSize > length) return nullptr;
    if (chunkTag == tag) {
      if (size) *size = chunkSize;
      return bytes + pos + 8;
    }
    pos += 8 + static_cast<uint64_t>(chunkSize);
  }
  return nullptr;
}
