// Screen effects: the timed full-screen colour overlay, the environment's
// sky and fog, the wall effects and the effects' interpolators, drawn by a
// frame task (the effects pass) over the game's scene. Also the three
// response curves the player's magic effects use and the frame time.
#pragma once
#include <cstdint>

#include "render/scene/mtxlink.h"
#include "shell/core/maths.h"

struct InterpolatorTable;
struct HX_CAMERA;
struct HX_TEXTURE;

// A script's screen quad: a textured rectangle standing on its link.
struct GfxQuad {
  GfxQuad* prev;
  GfxQuad* next;
  float height, width;  // 1, 1
  int32_t blendMode;    // 8
  HX_TEXTURE* texture;  // one reference held, none at first
  float colour[4];      // 1, 1, 1, 1
  HX_MTXLINK link;
};

struct GfxQuadVertex {
  VEC3 position;
  float u, v;
};

struct GfxEffectsState {
  float overlay[4];  // r, g, b, a; starts (1, 1, 1, 0)
  float overlayTarget[4];
  int32_t focalOn;
  float focalDistance;  // 20
  float focalAlpha;     // 0.8
  uint32_t lastPassMs;
  float frameTime;  // game ms between the last two passes
  InterpolatorTable* curves[3];
  HX_TEXTURE* noise;
  HX_CAMERA* fxCamera;  // the "FX" context's camera, following the game camera
  MTX camera;          // the game camera's matrix after the last camera update
  MTX previousCamera;  // the one before
  int32_t started;
};
GfxEffectsState* gfx_effectsState();

void GFX_init();
void GFX_shutdown();
// Stops every effects interpolator and the clouds system and resets the
// overlay (location load).
void GFX_stopInterpolators();
// Blends the overlay colour to (r, g, b, a) over `seconds`; 0 sets it at once.
void GFX_screenColorFade(float r, float g, float b, float a, float seconds);
// Curve 1 to 3, null for any other index.
InterpolatorTable* GFX_getCurve(int32_t index);
float GFX_getFrameTime();
// One effects pass (the frame task's body): steps the interpolators, the
// frame time, and draws while the picture is not held, the in-game loop runs
// and the location has an environment. Answers 1 (the task stays).
int gfx_effectsPass(uintptr_t data);
// Screen quads: a new one at the end of the list; its texture by name (none
// for null), its link made a child of `parent` (or left alone), its local
// matrix, size and colour.
GfxQuad* GFX_quadNew();
void GFX_quadSetTexture(GfxQuad* quad, const char* name);
void GFX_quadSetParent(GfxQuad* quad, HX_MTXLINK* parent);
void GFX_quadSetTransform(GfxQuad* quad, const MTX* matrix);
void GFX_quadSetSize(GfxQuad* quad, float width, float height);
void GFX_quadSetColor(GfxQuad* quad, float r, float g, float b, float a);
GfxQuad* gfx_quadFirst();
// The six vertices of its two triangles: the bottom edge centred on the
// link's world position along its X axis, rising `height` along its Z axis;
// (0, 0) at the top left to (1, 1) at the bottom right.
void gfx_quadGeometry(const GfxQuad* quad, GfxQuadVertex out[6]);
// Focal plane on at a distance with an alpha, or off.
void GFX_enableFocalPlane(float distance, float alpha);
void GFX_disableFocalPlane();
// The focal plane's two triangles for a camera matrix (row 2 the viewing
// axis, row 3 the eye) and field of view: centred `distance` along the axis,
// half width tan(fov / 2) x distance, half height 0.75 of that; (0, 0) at
// the picture's top left to (1, 1) at its bottom right, so the FX context's
// copy of the frame lies over the picture it was taken from.
void gfx_focalPlaneGeometry(const MTX* camera, float fov, float distance, GfxQuadVertex out[6]);

// After each camera update: the previous copy takes the current one, the
// current one the game camera's world matrix, which the FX camera (with the
// game camera's field of view and the present fog) and the particle
// engine's camera take too.
void gfx_effectsCameraCopy();
