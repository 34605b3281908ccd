// Models: a master read from a model file, or an instance that copies one.
// The resource database registers masters by name and counts references.
#pragma once
#include <cstdint>

#include "render/scene/mtxlink.h"

struct HX_OBJECT;
struct Animator;

struct HX_MODEL {
  uint32_t size;   // bytes the model accounts for
  char* name;      // the expanded file name without extension
  int32_t master;  // 1 for a master read from a file, 0 for an instance
  HX_MODEL* next;  // database list
  int16_t refCount;
  HX_MODEL* masterModel;  // an instance's master, null for a master
  HX_MTXLINK root;
  uint32_t objectCount;
  HX_OBJECT** objects;
  uint32_t boneCount;
  char** boneNames;
  MTX* frame0Bones;
  HX_MTXLINK* boneLinks;
  uint32_t extraLinkCount;
  char** extraLinkNames;
  HX_MTXLINK* extraLinks;
  Animator* animator;
  char** linkNames;
};

// A new master record named `name` (copied), count 0, no objects.
HX_MODEL* MODEL_create(const char* name);
// A new instance of the master: one more reference on the master, a copy of
// its record with its own root link; null when memory is short.
HX_MODEL* MODEL_createInstance(HX_MODEL* master);
// Releases the model's objects and frees what it owns, then the record.
void MODEL_free(HX_MODEL* model);
