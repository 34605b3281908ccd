// The particle engine: engines own a tree of groups, groups own lists of
// particle systems, systems own a fixed number of particle slots stored as
// parallel streams and a chain of operators that do all the work (emit,
// age, move, colour, kill, draw). Effects are loaded from ".pea" text files
// and driven by 16-bit ids. Main thread only.
#pragma once
#include <cstdint>

#include "render/scene/mtxlink.h"
#include "shell/core/maths.h"

struct HX_CAMERA;
struct HxPeSystem;
struct HxPeOp;
struct HxPeNoise;

enum { HX_PE_KINDS = 45, HX_PE_GROUP_NAME = 64, HX_PE_SYSTEM_NAME = 32 };

// Stream bits.
enum : uint32_t {
  HX_PE_LIFE = 0x01,
  HX_PE_AGE = 0x02,
  HX_PE_POS = 0x04,
  HX_PE_VEL = 0x08,
  HX_PE_S10 = 0x10,
  HX_PE_COL = 0x20,
  HX_PE_S40 = 0x40,
  HX_PE_SCALE = 0x80,
  HX_PE_UV = 0x100,
};

struct HxPeColour {
  float r, g, b, a;
};
struct HxPeUv {
  float u, v;
};
struct HxPeSpare48 {
  uint8_t bytes[48];
};

typedef void (*HxPeOpFn)(HxPeSystem* system, HxPeOp* op);
typedef int32_t (*HxPePreStepFn)(HxPeSystem* system);

struct HxPeGroup {
  HxPeGroup* parent;
  HxPeGroup* next;
  HxPeGroup* prev;
  HxPeGroup* firstChild;
  uint16_t id;
  char name[HX_PE_GROUP_NAME];
  int32_t enabled;
  HxPeSystem* firstSystem;
  int32_t duplicate;
};

struct HxPeEngine {
  HxPeGroup* firstGroup;
  HxPeNoise* noise;
  float step;
  HX_CAMERA* camera;
  MTX matrix;
  MTX prevMatrix;
  VEC3 delta;
  uint32_t lastSystemId;
  uint32_t groupCounter;
};

struct HxPeSystem {
  HxPeSystem* prev;
  HxPeSystem* next;
  HxPeGroup* group;
  HxPeEngine* engine;
  uint32_t id;
  char name[HX_PE_SYSTEM_NAME];
  int32_t active;
  int32_t restart;
  float warmup;
  int32_t endRequested;
  int32_t selfDestruct;
  float selfDestructTime;
  int32_t matrixFlag;
  HX_MTXLINK link;
  int32_t matrixUnset;
  MTX prevLocal;
  VEC3 delta;
  uint32_t capacity;
  float* life;
  float* age;
  VEC3* pos;
  VEC3* vel;
  HxPeSpare48* spare10;
  HxPeColour* col;
  VEC3* spare40;
  float* scale;
  HxPeUv* uv;
  uint32_t present;
  uint32_t required;
  HxPeOp* firstOp;
  float step;
  int32_t live;
  uint32_t cursor;
  HxPePreStepFn preStep;
  uint32_t user;
  int32_t duplicate;
  int32_t priority;
  HX_CAMERA* cameraOverride;
};

struct HxPeOp {
  HxPeOp* next;
  uint16_t key;
  int32_t kind;
  uint32_t streams;
  int32_t initialised;
  int32_t enabled;
  void* data;
  uint32_t dataSize;
  int32_t frameComp;
  HxPeOpFn fn;
};

// The operator table, shared by every engine.
struct HxPeOpTable {
  HxPeOpFn fn[HX_PE_KINDS];
  HxPeOpFn free[HX_PE_KINDS];
  HxPeOpFn duplicate[HX_PE_KINDS];
  uint32_t size[HX_PE_KINDS];
  int32_t registered;
};
extern HxPeOpTable HX_PE_OP_TABLE;

// Engine.
HxPeEngine* HX_PE_engineCreate();
void HX_PE_engineDestroy(HxPeEngine* engine);
void HX_PE_update(HxPeEngine* engine);
void HX_PE_setMatrix(HxPeEngine* engine, MTX matrix);
void HX_PE_setCamera(HxPeEngine* engine, HX_CAMERA* camera);

// Groups.
HxPeGroup* HX_PE_groupCreate(HxPeEngine* engine, HxPeGroup* parent);
void HX_PE_groupFree(HxPeEngine* engine, HxPeGroup* group);
void hx_PE_groupFreeTree(HxPeEngine* engine, HxPeGroup* group);
void HX_PE_groupReset(HxPeEngine* engine, HxPeGroup* group);
void hx_PE_groupResetTree(HxPeGroup* group);
HxPeGroup* HX_PE_groupDuplicate(HxPeEngine* engine, HxPeGroup* group, HxPeGroup* parent);
void hx_PE_systemMoveToGroup(HxPeEngine* engine, HxPeSystem* system, HxPeGroup* group);

// Systems.
HxPeSystem* HX_PE_systemCreate(HxPeEngine* engine, HxPeGroup* group, uint32_t capacity);
void HX_PE_systemFree(HxPeEngine* engine, HxPeSystem* system);
void HX_PE_systemFreeStreams(HxPeSystem* system);
void HX_PE_systemAllocStreams(HxPeSystem* system);
void HX_PE_systemUpdate(HxPeSystem* system);
HxPeSystem* HX_PE_systemDuplicate(HxPeEngine* engine, HxPeSystem* system);
void HX_PE_systemEnd(HxPeSystem* system);
void HX_PE_systemSetMatrix(HxPeSystem* system, const MTX* matrix);
HxPeSystem* HX_PE_globalSystemCreate(HxPeEngine* engine, uint32_t id);
// Sets a name, cut to the field.
void hx_PE_groupSetName(HxPeGroup* group, const char* name);
void hx_PE_systemSetName(HxPeSystem* system, const char* name);

// Operators.
HxPeOp* HX_PE_opCreate(HxPeSystem* system, int32_t kind);
HxPeOp* HX_PE_systemAddOp(HxPeSystem* system, int32_t kind);
void HX_PE_registerOps();

// Effect files.
HxPeGroup* HX_PE_fileParse(HxPeEngine* engine, const char* path);
// Reads an effect from text already in memory (upper-cased in place);
// `source` names the text in debug lines (its file, or null).
HxPeGroup* hx_PE_parseText(HxPeEngine* engine, char* text, uint32_t length, const char* source = nullptr);
// The most warm-up steps a system runs when it starts: thirty seconds of
// simulated time at 30 steps a second (the engine's step of 1 is one frame
// at that rate). An effect file's larger WARMUP is cut to this.
constexpr float HX_PE_MAX_WARMUP = 900.0f;
// The most particles a system of an effect file holds: a larger COUNT is cut
// to it, so that the system's streams can be had.
constexpr uint32_t HX_PE_MAX_CAPACITY = 65536;
int32_t hx_PE_parseFloatKey(const char* text, uint32_t length, uint32_t lineStart, const char* key, float* out);
int32_t hx_PE_parseStringKey(const char* text, uint32_t length, uint32_t lineStart, const char* key, char* out,
                             uint32_t outSize);
int32_t hx_PE_parseVec3Key(const char* text, uint32_t length, uint32_t lineStart, const char* key, float* out);
int32_t hx_PE_parseVec4Key(const char* text, uint32_t length, uint32_t lineStart, const char* key, float* out);
void hx_PE_parseOperator(HxPeEngine* engine, HxPeSystem* system, const char* text, uint32_t length,
                         uint32_t lineStart);

// Control by id.
HxPeGroup* HX_PE_loadEffect(HxPeEngine* engine, const char* path);
HxPeGroup* HX_PE_groupFind(HxPeEngine* engine, uint16_t id);
HxPeSystem* HX_PE_systemFind(HxPeEngine* engine, uint16_t id);
uint16_t HX_PE_groupFindIdByName(HxPeEngine* engine, const char* name, uint16_t startId);
uint16_t HX_PE_systemFindIdByName(HxPeGroup* group, const char* name);
HxPeOp* HX_PE_systemFindOp(HxPeEngine* engine, uint16_t id, uint16_t key);
// The transform link an operator's data carries (the emitters, colliders and
// the other linked kinds), null for one without.
HX_MTXLINK* HX_PE_opLink(HxPeOp* op);
// Operator `key` of system `id` follows `parent`; nothing when the operator,
// its link or the parent is missing.
void HX_PE_opAttachById(HxPeEngine* engine, uint16_t id, uint16_t key, HX_MTXLINK* parent);
void HX_PE_systemStartById(HxPeEngine* engine, uint16_t id);
void HX_PE_systemStopById(HxPeEngine* engine, uint16_t id);
void HX_PE_systemEndById(HxPeEngine* engine, uint16_t id);
void HX_PE_systemSelfDestructById(HxPeEngine* engine, uint16_t id);
void HX_PE_systemResetById(HxPeEngine* engine, uint16_t id);
void HX_PE_systemDestroyById(HxPeEngine* engine, uint16_t id);
uint16_t HX_PE_systemDuplicateById(HxPeEngine* engine, uint16_t id);
void HX_PE_systemAttachById(HxPeEngine* engine, uint16_t id, HX_MTXLINK* link);
void HX_PE_systemEnableOp(HxPeEngine* engine, uint16_t id, uint16_t key);
void HX_PE_systemDisableOp(HxPeEngine* engine, uint16_t id, uint16_t key);
void HX_PE_groupEnableById(HxPeEngine* engine, uint16_t id);
void HX_PE_groupDisableById(HxPeEngine* engine, uint16_t id);
void HX_PE_groupRestartById(HxPeEngine* engine, uint16_t id);
void HX_PE_groupEndById(HxPeEngine* engine, uint16_t id);
void HX_PE_groupResetById(HxPeEngine* engine, uint16_t id);
void HX_PE_groupDestroyById(HxPeEngine* engine, uint16_t id);
uint16_t HX_PE_groupDuplicateById(HxPeEngine* engine, uint16_t id);
void HX_PE_groupAttachById(HxPeEngine* engine, uint16_t id, HX_MTXLINK* link);

// Allocation flags of every particle record: zero-filled, pointer aligned.
uint32_t hx_PE_allocFlags();
