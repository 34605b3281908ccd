// Materials, registered in the resource database under their name and the
// name of the model file they come from (their parent name).
#pragma once
#include <cstdint>

struct HX_MATERIAL {
  uint32_t size;
  char* name;
  char* parentName;  // the model file's entry name, or null
  HX_MATERIAL* next;  // database list
  int16_t refCount;
  uint32_t flags;
  void* bucket;
  int32_t sortKey;
};

// Frees the material with its names.
void HX_materialRelease(HX_MATERIAL* material);
