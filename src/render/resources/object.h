// Objects: the drawable parts of models, registered in the resource
// database under their file name and either a name or a numeric key.
#pragma once
#include <cstdint>

struct HX_MODEL;

enum : uint32_t {
  HX_OBJECT_MASTER = 1,   // read from a file
  HX_OBJECT_DYNAMIC = 2,
  HX_OBJECT_NAMED = 4,    // keyed by name, else by number
  HX_OBJECT_SKINNED = 8,
};

struct HX_OBJECT {
  uint32_t size;
  union {
    uintptr_t key;  // unnamed: the object's index in its file
    char* name;     // named: its name
  };
  uint32_t flags;
  uint32_t cameraMask;
  uint32_t batchCount;  // of the level in use
  void** batches;
  uint32_t totalBatchCount;
  uint32_t levelCount;
  void* levelTable;
  HX_OBJECT* masterObject;  // null for a master object
  HX_MODEL* model;          // owning model, or null
  HX_OBJECT* next;          // database list
  const char* fileName;     // the file entry's name (shared)
  int16_t refCount;
};

// Frees the name of a named master, the level table and the record.
void hx_objectFree(HX_OBJECT* object);
