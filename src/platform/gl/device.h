// The graphics device on OpenGL 3.3 core, free of any window-system type:
// the window system makes the context current, hands over the function table
// and a swap function, and fills the driver record's window-system slots
// (see platform/sdl/gfx.cpp); everything else of the driver record is here.
//
// Resources are mirrored on upload: textures as GL textures (A8R8G8B8 and
// X8R8G8B8 as BGRA, X8's alpha read as 1; R5G6B5; 16-bit colours; A8, L8,
// A8L8 through swizzles; DXT1/3/5 decoded to BGRA), colour surfaces as textures drawn
// through one framebuffer object, depth surfaces as renderbuffers, buffers
// as buffer objects. Draws take a program from a cache keyed by the
// fixed-function state or the bound shaders (platform/gl/ffgen.h,
// platform/gl/translate.h). The device is used from the thread that made it
// only; any other thread ends the program.
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx.h"
#include "platform/gl/gl.h"

struct GlDevice;

// What the window system gives the device.
struct GlHost {
  void* window;                      // the window system's own
  void (*swap)(void* window);        // shows the window's back buffer
  void (*drawableSize)(void* window, int32_t* width, int32_t* height);
};

// Makes the device on the current context; null (with the reason in
// `error`) when the context lacks what the device needs.
GlDevice* GL_deviceCreate(const PfGl* gl, const GlHost* host, char* error, uint32_t errorSize);
void GL_deviceDestroy(GlDevice* d);
// The renderer string of the context.
const char* GL_deviceRenderer(GlDevice* d);
const GlHost* GL_deviceHost(GlDevice* d);

// Driver record slots, `dev` being a GlDevice.
int32_t GL_present(void* dev, void* backBuffer);
void GL_setGammaRamp(void* dev, const PfGfxGammaRamp* ramp);
int32_t GL_createResource(void* dev, const PfGfxResourceInfo* info, void** out);
void GL_destroyResource(void* dev, void* resource);
void GL_upload(void* dev, void* resource, uint32_t sub, const PfRect* rect, uint32_t offset, uint32_t size,
               const void* bits, int32_t pitch);
int32_t GL_createShader(void* dev, int32_t pixel, const uint32_t* tokens, uint32_t count, void** out);
void GL_destroyShader(void* dev, void* shader);
void GL_clear(void* dev, const PfGfxClearCall* call);
int32_t GL_draw(void* dev, const PfGfxDrawCall* call, char* error, uint32_t errorSize);
void GL_stretchRect(void* dev, void* source, const PfRect* sourceRect, void* dest, const PfRect* destRect,
                    uint32_t filter);

// ---------------------------------------------------------------------------
// For tests and benchmarks.

struct GlCounters {
  int32_t liveObjects;     // GL objects made and not yet deleted, by every device
  uint32_t programsLinked; // programs linked since the device was made
  uint32_t draws;
};
const GlCounters* GL_counters(GlDevice* d);
int32_t GL_liveObjects();
// Reads a rectangle of a colour surface (a backend handle: the back buffer,
// a render target or a texture's level 0) as BGRA bytes, rows top first.
int GL_readSurface(GlDevice* d, void* surface, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out);
// Compiles one program text alone (a vertex or pixel program's translation,
// the epilogue filled in): 1 when it compiles, else 0 with the log.
int GL_compileText(GlDevice* d, int32_t pixel, const std::string& text, std::string* log);
// The text a shader handle was translated to; the replacement stands in for
// it in the programs built after (a text the compiler refuses, say).
const std::string* GL_shaderText(void* shader);
void GL_replaceShaderText(void* shader, const std::string& text);
// While on, each present keeps what it put in the window (after the gamma
// ramp and the flip); GL_readWindow reads it as BGRA bytes, rows top first.
void GL_keepPresented(GlDevice* d, int on);
int GL_readWindow(GlDevice* d, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out);
// While on, a present leaves the window alone: no copy into it and no swap,
// only the device's queued work sent on; for benchmarks that weigh the
// present's share of a frame.
void GL_skipPresent(GlDevice* d, int on);
