// Decals and the projector process of a world render context.
//
// The game queues decal requests (blood splats and other marks); the decal
// process builds each into one persistent immediate-mode batch on the scene
// batches its ray hits, keeps the built decals within a byte budget,
// animates their textures, fades them out once their life has passed and
// removes them. Scene batches take part through surface entries made when a
// scene is loaded or shown. Decals are drawn only while the display option
// for splats is on; while it is off the requests wait.
//
// The projector process finds, for every projector light of a context, the
// draw items it falls on and tells their projection-receiver modifiers; a
// light with a material first renders it into its own surface.
//
// Main thread only: both processes run inside a context's gather.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct HX_CONTEXT;
struct HX_IMM;
struct HX_MODEL;
struct HX_TEXTURE;
struct PBATCH;
struct PfGfxVertexBuffer;
struct HX_DECAL;

enum {
  HX_DECAL_SURFACES = 2048,
  HX_DECAL_REQUESTS = 32,
  HX_DECALS = 1024,
  HX_DECAL_WORKING = 32,      // triangles of the clip list
  HX_DECAL_MAX_TRIANGLES = 512,  // triangles of one decal
  HX_DECAL_SORT_KEY = 63,
};

typedef void (*HxDecalCallback)(HX_DECAL* decal);

// Where a batch's positions and normals are in its vertex buffers.
struct HX_DECAL_POSNORMAL {
  PfGfxVertexBuffer* positionBuffer;
  PfGfxVertexBuffer* normalBuffer;
  uint32_t positionOffset, positionStride;
  uint32_t normalOffset, normalStride;
};

struct HX_DECAL_SURFACE {
  PBATCH* batch;  // null when free
  float planes[6][4];  // of the batch's box; outside where a x + b y + c z + d > 0
  float hit;
  int32_t inUse;
  HX_DECAL_POSNORMAL* access;
};

// What the game passes with world command 27.
struct HX_DECAL_DESC {
  MTX matrix;  // rows: x axis, y axis, projection direction, ray origin
  void* owner;
  HxDecalCallback callback;
  float width, height;
  float nearFade, farFade;
  float rayLength;
  int32_t blendMode;
  HX_TEXTURE* texture;
  uint32_t inCount;
  HX_TEXTURE** inFrames;
  uint32_t outCount;
  HX_TEXTURE** outFrames;
  uint32_t inDuration, hold, outDuration;  // milliseconds
  uint32_t start, deadline, life;          // game milliseconds
  uint32_t unused;
  float fadeRate;  // alpha falls by 0.06024096 x rate per millisecond
};

struct HX_DECAL_REQUEST {
  HX_DECAL_DESC desc;  // the caller's record, copied
  int32_t lock;
};

struct HX_DECAL {
  float hit[3];
  int32_t started;
  int32_t lock;
  void* owner;
  HxDecalCallback callback;
  HX_TEXTURE* texture;
  uint32_t inCount;
  HX_TEXTURE** inFrames;
  uint32_t outCount;
  HX_TEXTURE** outFrames;
  uint32_t inDuration, hold, outDuration;
  float centre[3];
  float radius;
  uint32_t start, appear, life;
  float alpha;
  float fadeRate;
  HX_IMM* geometry;
  uint32_t bytes;
};

struct HX_WORLD_LISTS {
  uint32_t highest;  // largest used surface index
  HX_DECAL_SURFACE surfaces[HX_DECAL_SURFACES];
  uint32_t requestCount;
  HX_DECAL_REQUEST requests[HX_DECAL_REQUESTS];
  uint32_t decalCount;
  HX_DECAL decals[HX_DECALS];
  uint32_t budget;
  uint32_t used;
  // The game time of the previous decal update, once there was one.
  uint32_t previous;
  int32_t havePrevious;
};

void hx_worldInitLists(HX_WORLD_LISTS* lists);
void hx_worldFreeLists(HX_WORLD_LISTS* lists);
void hx_worldSetDecalBudget(HX_WORLD_LISTS* lists, uint32_t bytes);
// Appends a copy with its lock flag 0; answers 0 when 32 are queued (dropped).
int hx_worldAddDecalRequest(HX_WORLD_LISTS* lists, const HX_DECAL_DESC* desc);
int hx_worldClearDecals(HX_WORLD_LISTS* lists);
void hx_worldRemoveDecals(HX_WORLD_LISTS* lists, void* owner);
void hx_worldLockDecals(HX_WORLD_LISTS* lists, void* owner);
void hx_worldUnlockDecals(HX_WORLD_LISTS* lists, void* owner);
void hx_decalBuildSurface(HX_WORLD_LISTS* lists, HX_MODEL* model);
void hx_decalFreeSurface(HX_WORLD_LISTS* lists, HX_MODEL* model);
// 1 when `bytes` more fit in the budget, after evicting the started,
// unlocked decals of the smallest life (the earliest on ties) as needed.
int hx_worldDecalMakeRoom(HX_WORLD_LISTS* lists, uint32_t bytes);
// Removes decal i: its batch and bytes go, the later ones move down.
void hx_worldRemoveDecal(HX_WORLD_LISTS* lists, uint32_t index);
// The texture a decal shows t milliseconds after it appeared.
HX_TEXTURE* hx_decalTexture(const HX_DECAL* decal, uint32_t t);

// The decal process and the projector process.
void hx_procDecals(HX_CONTEXT* context, HX_WORLD_LISTS* lists);
void hx_procProjmap(HX_CONTEXT* context);

// Decal building.
// Recomputes the six planes of every used surface entry from its batch's box.
void hx_decalRefreshPlanes(HX_WORLD_LISTS* lists);
// Builds request i into a decal and removes it from the queue, whatever the
// outcome.
void hx_decalBuild(HX_WORLD_LISTS* lists, uint32_t request, uint32_t now);
void hx_decalBoxCorners(float (*out)[3], const MTX* matrix, float depth, float width, float height);
void hx_decalBoxPlanes(float (*out)[4], const float (*corners)[3]);
void hx_decalClassifyCorners(const float* plane, const float (*corners)[3], uint32_t* outcodes, uint32_t bit);
int hx_decalBoxesOverlap(const float (*cornersA)[3], const float (*planesA)[4], const float (*cornersB)[3],
                         const float (*planesB)[4]);
int hx_segmentHitsTriangle(const VEC3* a, const VEC3* b, const VEC3* c, const float* plane, const VEC3* start,
                           const VEC3* end, const VEC3* segment);
int hx_segmentHitsBox(const float (*corners)[3], const float (*planes)[4], const VEC3* start, const VEC3* end);
int hx_decalRayBatch(HX_WORLD_LISTS* lists, uint32_t surface, const VEC3* start, const VEC3* end, float* t);
// The texture matrix of a decal box: takes a point of the box to x and y in
// -0.5 .. 0.5 and z in 0 .. near + far fade (z = near fade on the surface).
void hx_decalTextureMatrix(MTX* out, const MTX* box, float width, float height);
void hx_decalVertexUv(const VEC3* p, const MTX* texture, float* u, float* v, float* alpha, float nearFade,
                      float farFade);

// The output of the build in progress (tests read it).
struct HxDecalOutput {
  uint32_t count;
  VEC3 position[HX_DECAL_MAX_TRIANGLES][3];
  VEC3 normal[HX_DECAL_MAX_TRIANGLES][3];
  float uv[HX_DECAL_MAX_TRIANGLES][3][2];
  float alpha[HX_DECAL_MAX_TRIANGLES][3];
  uint32_t overflows;  // triangles given up because the clip list was full
};
extern HxDecalOutput hx_decalOutput;
void hx_decalClipTriangle(const VEC3* positions, const VEC3* normals, const float (*planes)[4], const MTX* texture,
                          float nearFade, float farFade);
