// Waving banners: a strip of control nodes moved every other frame by a
// looping wind wave, smoothed into two edges by a cubic B-spline, shaded by
// their displacement and drawn as a textured, alpha-tested triangle strip.
// A banner may have instances: further copies of its cloth drawn with their
// own matrix, scale, brightness and texture. Banners belong to the location
// current when they were made: textures are held while it is active and the
// banner goes with it.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct HX_TEXTURE;
struct HX_IMM;
struct LocationBlock;

enum : uint32_t {
  SFX_BANNER_ACTIVE = 1,
  SFX_BANNER_PAUSED = 2,
  SFX_BANNER_USE_MATRIX = 4,
  SFX_BANNER_GRAVITY = 0x10,
  SFX_BANNER_GRAVITY_PERP = 0x20,
  SFX_BANNER_FLIP_VERT = 0x80,
  SFX_BANNER_FLIP_HORIZ = 0x100,
};

enum : int32_t {
  SFX_BANNER_NAME = 64,
  // Texture names are kept whole up to a path's length.
  SFX_BANNER_TEXTURE_NAME = 260,
  SFX_BANNER_SORT_KEY = 62,
};

struct SfxBannerParams {
  float length, widthMin, widthMax;
  float dispPerpMax, dispParrMax, dispLattMax;
  float speedPerpMin, speedPerpMax, speedParrMin, speedParrMax, speedLattMin, speedLattMax;
  float weight;
  float windStep;     // 1 / windSpeed
  int32_t windSpeed;  // the wind period in cloth ticks
  float brightness, shadeIntensity, opacity;
};

struct SfxBannerNode {
  SfxBannerNode* next;
  SfxBannerNode* prev;
  VEC3 top, bottom;  // banner space
  int32_t wave1, wave2;
};

// One wave entry: perpendicular, parallel and lateral displacement.
struct SfxBannerWave {
  float perp, parr, latt;
};

struct SfxBannerInst {
  SfxBannerInst* next;
  SfxBannerInst* prev;
  MTX matrix;
  float scaleX, scaleY, scaleZ;
  float brightness;
  VEC3 centre;
  float radius;
  char name[SFX_BANNER_NAME];
  char textureName[SFX_BANNER_TEXTURE_NAME];
  HX_TEXTURE* texture;
  uint32_t flags;
};

struct SfxBanner {
  SfxBanner* next;
  SfxBanner* prev;
  SfxBannerNode* nodes;
  VEC3* top;
  VEC3* bottom;
  float* topShade;
  float* bottomShade;
  MTX matrix;
  uint32_t samples;
  SfxBannerParams params;
  uint32_t flags;
  SfxBannerWave* wave;
  uint32_t waveLength;
  int32_t nodeCount;
  int32_t phase;
  VEC3 centre;
  float radius;
  char name[SFX_BANNER_NAME];
  char textureName[SFX_BANNER_TEXTURE_NAME];
  float topLength;
  HX_TEXTURE* texture;
  LocationBlock* location;
  SfxBannerInst* instances;
};

// Makes a banner in the current location; null when the name exists or with
// fewer than 4 nodes. The sample count is raised to a multiple of nodes + 1.
SfxBanner* SFX_bannerCreate(const char* name, const char* texture, int32_t nodes, uint32_t samples,
                            const SfxBannerParams* params, uint32_t flags);
// The instance of that name in any banner, or a new one on this banner.
SfxBannerInst* SFX_bannerInstCreate(SfxBanner* banner, const char* name, const char* texture, const MTX* matrix,
                                    uint32_t flags);
// One cloth tick.
void SFX_bannerUpdate(SfxBanner* banner);
// Draws the banner and its instances.
void SFX_bannerDraw(SfxBanner* banner);
SfxBanner* SFX_findBanner(const char* name);
void SFX_bannerPauseAll(int32_t paused);
SfxBanner* SFX_bannerList();
// Frees every banner (program end and tests).
void SFX_bannerFreeAll();

// The location hooks.
void SFX_bannerOnActivate(LocationBlock* block, void* userData);
void SFX_bannerOnDormant(LocationBlock* block, void* userData);
void SFX_bannerOnFree(LocationBlock* block, void* userData);
