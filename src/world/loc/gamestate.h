// Chunks of game data: runs of {32-bit tag, 32-bit size, size bytes}, all
// little-endian.
#pragma once
#include <cstdint>

// The data of the first chunk with the tag in the `length` bytes at `data`,
// its size stored in *size when asked; null when no chunk has the tag or a
// chunk's size runs past the end (the walk then stops).
const void* GAMESTATE_findChunk(uint32_t tag, const void* data, uint32_t length, uint32_t* size);
