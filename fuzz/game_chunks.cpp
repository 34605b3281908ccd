// Feeds arbitrary bytes to the chunk walk: the first four bytes are the tag
// looked for, the rest is the run of chunks. A chunk it answers must lie
// wholly inside what it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/core/bytes.h"
#include "world/loc/gamestate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t tag = BYTES_getU32(data);
  const uint8_t* run = data + 4;
  const uint32_t length = static_cast<uint32_t>(size - 4);
  uint32_t chunkSize = 0;
  const uint8_t* found = static_cast<const uint8_t*>(GAMESTATE_findChunk(tag, run, length, &chunkSize));
  if (found) {
    if (found < run + 8 || found + chunkSize > run + length) std::abort();
    if (BYTES_getU32(found - 8) != tag || BYTES_getU32(found - 4) != chunkSize) std::abort();
  }
  return 0;
}
