// Textures, kept in the texture list of the resource database.
#pragma once
#include <cstdint>

struct HX_TEXTURE {
  uint32_t size;
  char* name;
  int16_t refCount;
  HX_TEXTURE* next;  // database list
};

// Above 0 the count is lowered; at 0 the texture leaves the database list and
// is freed. A texture that is not in the list is fatal.
void HX_textureRelease(HX_TEXTURE* texture);
