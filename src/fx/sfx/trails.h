// Weapon trails: ribbons that follow a swinging weapon. Each trail owns a
// fixed number of segments (two edge points of the blade in the world, a
// length and an alpha), cut once from the trail pool "FX_TRAIL_MEMORY" and
// moved between a free list and an active list (newest first), so nothing is
// allocated while the game runs. The weapon code samples a trail every frame
// of a swing and releases it step by step when the swing ends; the effects'
// frame handler draws every trail into the "FX" render context.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct HX_TEXTURE;

enum : uint32_t {
  SFX_TRAIL_SAMPLING = 1,
  SFX_TRAIL_PAUSED = 2,
  SFX_TRAIL_STOP_WHEN_FULL = 4,
  SFX_TRAIL_FULL = 8,
};

enum : int32_t {
  SFX_TRAIL_POOL_BYTES = 0x9000,
  SFX_TRAIL_NAME = 32,
  // The kind whose strip shows the "FX" context's frame texture through the
  // 0.85 texture program.
  SFX_TRAIL_KIND_FRAME = 9,
  // Capture effects draw this kind themselves.
  SFX_TRAIL_KIND_CAPTURE = 4,
};

struct SfxTrailSegment {
  SfxTrailSegment* next;
  SfxTrailSegment* prev;
  VEC3 a, b;     // the edge points in the world
  float length;  // squared distance from b to the next older segment's b; 0 for the oldest
  float alpha;
};

struct SfxTrail {
  SfxTrail* next;
  SfxTrail* prev;
  SfxTrailSegment* head;  // newest active segment
  SfxTrailSegment* tail;  // oldest active segment
  SfxTrailSegment* free;
  int32_t count;
  int32_t capacity;
  MTX previous;  // the weapon matrix of the last sample
  VEC3 edgeA, edgeB;
  float totalLength;
  float fadeStep;
  int8_t releaseCount;
  int32_t subdivision;  // below 2: a fixed 5 steps between samples
  float sinkStep;
  float longest;  // of the current stroke
  char name[SFX_TRAIL_NAME];
  HX_TEXTURE* texture;
  int32_t kind;
  uint32_t flags;
};

// Sets up the pool and the texture program (once each), the frame handler
// and the four preset trails.
void SFX_trailInit();
// Makes a trail from the pool (fatal when the pool cannot hold it) and links
// it at the head of the list. The texture is looked up in the particle
// library's texture folder; null or empty for none.
SfxTrail* SFX_trailCreate(const char* name, int32_t capacity, const VEC3* edgeA, const VEC3* edgeB, float fadeStep,
                          int8_t releaseCount, float sinkStep, int32_t subdivision, const char* texture,
                          int32_t kind, uint32_t flags);
// The trail of that name (case-sensitive), or null.
SfxTrail* SFX_findTrail(const char* name);
// Samples the weapon at its world matrix; `exact` blends in-between matrices
// row by row (keeping the z axis) rather than by slerp.
void SFX_trailAddPoint(SfxTrail* trail, const MTX* weapon, int32_t exact);
// One step of ending a stroke; called every frame until bit 1 clears.
void SFX_trailRelease(SfxTrail* trail);
// Non-zero when any of the bits is set; 0 for no trail.
int32_t SFX_trailTestFlag(const SfxTrail* trail, uint32_t bits);
// The two edge points in the weapon's frame, used from the next sample.
void SFX_trailSetOffsets(SfxTrail* trail, const VEC3* a, const VEC3* b);
// Sets (1) or clears (0) the paused bit of every trail.
void SFX_trailPauseAll(int32_t paused);
// Draws every trail of two or more segments into the "FX" context.
void SFX_trailDrawAll();
// Forgets every trail and gives back their textures; the pool stays for the
// next SFX_trailInit.
void SFX_trailShutdown();
// SFX_trailShutdown, then gives the pool and the texture program back
// (program end and tests).
void sfx_trailPoolRelease();

// The newest trail, the pool's free bytes, and the batch the last drawn trail
// was written into (null before any): for tests and benchmarks.
SfxTrail* SFX_trailList();
uint32_t SFX_trailPoolFree();
struct HX_IMM;
HX_IMM* sfx_trailLastBatch();
// The strip colour of a kind.
void SFX_trailColour(int32_t kind, float* red, float* green, float* blue);
