// Lights that come from model files, registered in the resource database
// under their file name, name and index.
#pragma once
#include <cstdint>

#include "render/scene/mtxlink.h"

struct HX_LIGHT {
  HX_LIGHT* next;  // database list
  char* name;
  char* fileName;
  int32_t index;  // within its file
  int16_t refCount;
  HX_MTXLINK link;
};

// Frees the light with its names.
void HX_lightFree(HX_LIGHT* light);
