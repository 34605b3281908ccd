// Gibs: body parts and chunks that fly out of enemies cut apart. A ring of
// 32 gib entities is made once and recycled; enemies queue launch records
// (at most 11 wait, the last queued is launched first, one a frame), each gib
// flies on an arc with a bouncing height curve while its animation plays,
// lands, and later shrinks into the ground when the ring needs room or its
// location goes.
#pragma once
#include <cstdint>

#include "game/hooks/gibrows.h"
#include "shell/core/maths.h"

struct EntityRec;
struct EntityClassDef;
struct LocationBlock;

#define GIB_MODEL_FOLDER "$(GLOBAL)/chars/giblets/"

enum : int32_t {
  GIB_POOL = 32,
  GIB_QUEUE = 11,
  GIB_MODELS = 8,
};

// The eight gib models (the folder + "gib_head", ...).
extern const char* const GIB_modelNames[GIB_MODELS];

void GIB_registerClass(EntityClassDef* cls);
void GIB_shutdown();
void GIB_clear();

// Queues the records; link records are resolved against the entity's model
// now and dropped when a link is missing; past eleven waiting, dropped.
void GAMENT_gibQueue(const void* records, int32_t count, EntityRec* entity);

// The decal routine a landing gib may ask (blood on the ground at the point,
// due after the delay); none by default.
typedef void (*GibDecalFn)(const VEC3* at, uint32_t delayMs);
void GIB_setDecalFn(GibDecalFn fn);

// The location hook: every landed gib starts to fade.
void GIB_onLocationGone(LocationBlock* block, void* user);
// The frame handler's work (on SYSMSG_FRAMESYNC).
void GIB_frame();

// State for tests and the benchmark.
int32_t GIB_queued();
// Gibs launched since start-up (those that found ground).
int32_t GIB_launchTotal();
int32_t GIB_launched();
int32_t GIB_fading();
// Pool entity i (0 to 31), null past the pool; the ring's oldest index.
EntityRec* GIB_entity(int32_t index);
int32_t GIB_oldest();
int32_t GIB_isLanded(EntityRec* gib);
int32_t GIB_isFading(EntityRec* gib);
int32_t GIB_inUse(EntityRec* gib);
