// Screen effects: the timed full-screen colour overlay, the environment's
// sky and fog, the wall effects and the effects' interpolators, drawn by a
// frame task (the effects pass) over the game's scene. Also the three
// response curves the player's magic effects use and the frame time.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct InterpolatorTable;
struct HX_TEXTURE;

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
  MTX camera;          // the game camera's matrix after the last camera update
  MTX previousCamera;  // the one before
  int32_t started;
};
GfxEffectsState* gfx_effectsState();

void GFX_init();
void GFX_shutdown();
// Stops every effects interpolator and resets the overlay (location load).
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
// After each camera update: the previous copy takes the current one, the
// current one the game camera's world matrix.
void gfx_effectsCameraCopy();
