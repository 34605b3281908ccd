// Frame presentation and the lowest drawing layer: the frame target (the
// back buffer, or in off-screen mode one of two back-buffer-sized
// "frontBuffer" targets that alternate every frame so that the previous
// picture can be used as a texture), the present, clears, making a camera
// current, device scenes, the frame copy and the small state operations.
// Every device state goes through the render-state cache. Main thread only.
#pragma once
#include <cstdint>

#include "render/resources/surface.h"

struct HX_CAMERA;
struct HX_TEXTURE;

// The frame target: its colour surface is the back buffer or the current
// front buffer, its depth surface the device's.
extern HX_SURFACE hx_frameSurface;
// Stands for the previous picture in materials (front buffer A's texture).
extern HX_TEXTURE* hx_frontBufferTexture;
// 1 from the renderer's start until the first frame begin: nothing has been
// drawn that a present could show.
extern int32_t hx_nothingToPresent;

struct HxFrontBuffer {
  HX_SURFACE* surface;
  HX_TEXTURE* texture;
};
// The module's front buffers, the pair copy and the current one, for tests.
struct HxFrontBuffers {
  HxFrontBuffer a, b;
  HxFrontBuffer pair[2];
  HxFrontBuffer current;
  int32_t created, initialised, paired;
  PfGfxSurface* backBuffer;  // this frame's references, released at present
  PfGfxSurface* depth;
};
extern HxFrontBuffers hx_front;

// Clears the module's state (no device objects are released).
void hx_presentInit();

void HX_frontBuffersInit();
void hx_frontBuffersCreate();
void hx_frontBuffersRecreate();
void hx_frontBuffersFree();
// The texture of the front buffer that is not current: the previous picture.
HX_TEXTURE* hx_frontBufferPrevious();

void hx_frameTargetsBegin();
void HX_present();
void HX_clear(float r, float g, float b, float a, int32_t colour, int32_t depth);
int32_t HX_cameraApply(HX_CAMERA* camera);
void HX_beginScene();
void HX_endScene();
void HX_copyFrame(HX_SURFACE* surface);

void hx_rsFlatColour(float r, float g, float b);
void hx_rsDepthBiasLevel(int32_t n);
void hx_rsProjectionBias(int32_t n);
// A << 24 | R << 16 | G << 8 | B, each channel clamped to 0..1 and rounded.
uint32_t hx_colourPack(const float colour[4]);
