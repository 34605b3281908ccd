// Objects and primitive batches. An object is one drawable part of a model: a
// list of primitive batches per level of detail and, for a dynamic object,
// its own transform link and bounding sphere. A batch is one draw call's
// worth of geometry: a material, vertex streams in managed vertex buffers,
// an index buffer and the bone palette that skinning uses. Objects read from
// model files are registered in the resource database under their file name
// and either a name or a numeric key; each model instance gets object
// instances whose batch instances share every device buffer of their batch.
#pragma once
#include <cstdint>

#include "platform/gfx.h"
#include "render/scene/mtxlink.h"

struct HX_MODEL;
struct HX_MATERIAL;
struct HX_MODIFIER;
struct HX_VELEMENT;
struct HXDInfo;

enum : uint32_t {
  HX_OBJECT_MASTER = 1,  // read from a file
  HX_OBJECT_DYNAMIC = 2,
  HX_OBJECT_NAMED = 4,  // keyed by name, else by number
  HX_OBJECT_SKINNED = 8,
};

// The object flags of a file (second word of its object-information block).
enum : uint32_t { HXD_OBJECTS_NAMED = 1, HXD_OBJECTS_DYNAMIC = 2, HXD_OBJECTS_SPHERE = 4 };

enum : uint32_t {
  HX_PRIMITIVETYPE_D3DPT = 1,         // drawn without indices
  HX_PRIMITIVETYPE_D3DPT_INDEX16 = 2, // drawn with 16-bit indices
  HX_PRIMITIVETYPE_BILLBOARD = 0x80000000u,
  HX_BILLBOARD_VERTEX_BYTES = 96,     // per billboard
};

// A vertex stream of a batch: its elements and the buffer it reads.
struct HX_STREAMDATA {
  uint32_t elementCount;
  HX_VELEMENT* elements;
  uint32_t vertexSize;
  PfGfxVertexBuffer* buffer;  // one device reference per stream
};

struct HX_OBJECT;

struct PBATCH {
  uint32_t size;
  HX_OBJECT* object;  // the owning object or object instance
  HX_MATERIAL* material;
  HX_MODIFIER** modifiers;  // per pass of the material; null when no pass has one
  void** modifierData;      // per pass
  uint32_t frameParam;      // the last value of message code 10
  uint32_t streamCount;
  uint32_t vertexCount;
  HX_STREAMDATA* streams;  // "Vertex Stream Data": the records, then the elements
  uint32_t type;           // HX_PRIMITIVETYPE_*
  uint32_t primitiveType;  // 4 triangle list, 5 triangle strip
  uint32_t primitiveCount; // billboards: the billboard count
  PfGfxIndexBuffer* indices;
  PfGfxVertexBuffer* billboardBuffer;
  void* billboardInfo;
  uint32_t billboardInfoSize;
  uint32_t flags;       // bit 0 from the file
  uint32_t cameraMask;  // 2 bits per camera slot
  uint32_t skinned;     // bone weights per vertex, 0 when not skinned
  uint32_t paletteCount;
  int32_t* palette;  // bone indices (or -1), stored after a master batch's record
  float box[8][3];
};

// A level of detail: its batches.
struct HX_LODINFO {
  uint32_t batchCount;
  PBATCH** batches;
};

// A master object read from a file, or an object instance inside a model
// instance (the database fields of an instance are unused).
struct HX_OBJECT {
  uint32_t size;
  union {
    uintptr_t key;  // unnamed: the object's index in its file
    char* name;     // named: its name
  };
  uint32_t flags;  // HX_OBJECT_*
  uint32_t cameraMask;
  uint32_t batchCount;  // of the level in use
  PBATCH** batches;
  uint32_t totalBatchCount;
  uint32_t levelCount;
  HX_LODINFO* levelTable;  // "PBATCH-LOD-INFO": the pairs, then the batch lists
  HX_OBJECT* masterObject; // null for a master object
  HX_MODEL* model;         // owning model, or null
  HX_OBJECT* next;         // database list
  const char* fileName;    // the file entry's name (shared)
  int16_t refCount;
  // Dynamic objects only.
  HX_MTXLINK link;
  float sphere[4];  // centre x, y, z, radius
  float sphere2[4];
};
typedef HX_OBJECT HX_OBJECT_INSTANCE;

// Reads one object with its batches from the entry's current source and
// registers it; null when the source held a malformed object (the loader's
// fail routine has run).
HX_OBJECT* hx_objectLoad(HXDInfo* entry, uint32_t index);
// Frees the name of a named master, every batch of every level, the level
// table and the record.
void hx_objectFree(HX_OBJECT* object);
// One more reference on the object, and its instance with one batch instance
// per batch.
HX_OBJECT_INSTANCE* HX_instanceCreate(HX_OBJECT* object);
void HX_instanceGetBoundSphere(const HX_OBJECT_INSTANCE* instance, float* sphere);
void HX_instanceSetBoundSphere(HX_OBJECT_INSTANCE* instance, const float* sphere);
// Whether the instance's camera mask has the seen bit of the camera whose
// slot bit is given (1 << slot bit, the slot bit taken modulo 32).
int HX_instanceInCameraMask(const HX_OBJECT_INSTANCE* instance, int32_t slotBit);
void hx_objectSetModifierParam(HX_OBJECT* object, int32_t code, uintptr_t value);

PBATCH* hx_pbatchLoad(HXDInfo* entry);
PBATCH* hx_pbatchCreate(HXDInfo* entry);
PBATCH* hx_billboardBatchCreate(HXDInfo* entry);
PBATCH* hx_pbatchInstance(PBATCH* batch);
void hx_pbatchModifierArrays(PBATCH* batch, HX_MATERIAL* material);
void hx_pbatchSetModifierParam(PBATCH* batch, int32_t code, uintptr_t value);
void hx_pbatchFree(PBATCH* batch);
void hx_pbatchFreeDevice(PBATCH* batch);

// Size helpers.
uint32_t hx_roundUp(uint32_t value, uint32_t step);
int hx_isPowerOfTwo(uint32_t value);
uint32_t hx_nextPowerOfTwo(uint32_t value);
