// Wall effects: the shimmering fans the level's magic walls and gates show,
// drawn in the effects pass around the base point of their matrix. They fade
// in and out over a second of game time; a faded-out effect frees itself.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct HX_TEXTURE;

struct GfxWallEffect {
  GfxWallEffect* prev;
  GfxWallEffect* next;
  MTX matrix;  // rows 0 to 2 the axes X, Y, Z; row 3 the base point P
  float width, height;
  float c1[4];  // inner
  float c2[4];  // centre
  float c3[4];  // outer
  float c4[4];  // rim, always clear
  float phase;  // starts at a uniform random value in 0..1
  uint32_t fadeEnd;  // game ms, 0 while not fading out
};

enum { GFX_WALL_SECTORS = 6, GFX_WALL_SECTOR_VERTICES = 15, GFX_WALL_VERTICES = 90, GFX_WALL_FADE_MS = 1000 };

struct GfxWallVertex {
  VEC3 position;
  float colour[4];
  float u, v;
};

GfxWallEffect* GFX_wallEffectNew(const MTX* matrix, float width, float height, int32_t instant);
void GFX_wallEffectSetMatrix(GfxWallEffect* effect, const MTX* matrix, float width, float height);
// Only for an effect of the list: fades its colours out over a second.
void GFX_wallEffectFadeOut(GfxWallEffect* effect);

GfxWallEffect* gfx_wallEffectFirst();
// Frees every wall effect (module shut-down).
void gfx_wallEffectFreeAll();
// The seven outline points L0, L1, M1, T, M2, R1, R0 at the effect's phase.
void gfx_wallEffectOutline(const GfxWallEffect* effect, VEC3 out[7]);
// The 90 triangle-list vertices of the effect's six fan sectors.
void gfx_wallEffectGeometry(const GfxWallEffect* effect, GfxWallVertex out[GFX_WALL_VERTICES]);
// One pass: each effect's phase moves on by the frame time (seconds), its
// vertices are drawn in one batch with the noise texture, and effects whose
// fade has ended are freed.
void gfx_wallEffectsDraw(float frameSeconds, HX_TEXTURE* noise);
