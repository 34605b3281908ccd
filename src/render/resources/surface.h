// Render-target surfaces (colour and depth targets the renderer draws into,
// sized fixed or by a code from the display size), the list that holds them,
// textures that wrap a surface, and the 2-D texture matrices of the
// texture-coordinate programs.
#pragma once
#include <cstdint>

#include "platform/gfx.h"

struct HX_TEXTURE;

enum : uint32_t {
  HX_SURF_COLOUR = 0x1,
  HX_SURF_DEPTH = 0x2,
  HX_SURF_RENDERTARGET = 0x4,
  HX_SURF_DYNAMIC = 0x8,
  HX_SURF_MANAGED = 0x10,
};
// Size codes: the display size divided by 1, 2, 4 or 8.
enum { HX_SIZE_FULL = -1, HX_SIZE_HALF = -2, HX_SIZE_QUARTER = -3, HX_SIZE_EIGHTH = -4 };

struct HX_SURFACE_DESC {
  uint32_t flags;
  int16_t width, height;
  uint32_t colourFormat, depthFormat;
};

struct HX_SURFACE {
  uint32_t size;
  uint32_t flags;
  int16_t width, height;
  uint32_t colourFormat, depthFormat;
  int16_t widthCode, heightCode;
  PfGfxTexture* colourTexture;
  PfGfxTexture* depthTexture;
  PfGfxSurface* colourSurface;
  PfGfxSurface* depthSurface;
  HX_TEXTURE* texture;  // the texture wrapping the surface, or null
};

// Makes a surface; the resolved sizes are written back into the descriptor.
// In allocate-new mode a new record is made and listed; otherwise the record
// set by hx_surfaceSetRecreate is filled.
HX_SURFACE* HX_surfaceCreate(HX_SURFACE_DESC* desc);
void hx_surfaceSetRecreate(HX_SURFACE* surface);
// Releases the device objects; the wrapping texture loses its device
// texture. In allocate-new mode the surface also leaves the list, is freed
// and the wrapping texture is detached from it.
void HX_surfaceRelease(HX_SURFACE* surface);
// Re-creates the device objects from the surface's own flags, size and
// formats, and points the wrapping texture at the new colour texture.
void hx_surfaceReinit(HX_SURFACE* surface);
// Sizes given by a code take the display size again (and the power-of-two
// rule); fixed sizes are kept.
void hx_surfaceResolveSize(HX_SURFACE* surface);

// A texture (not in the database) named after `name` that wraps the surface.
HX_TEXTURE* HX_textureFromSurface(const char* name, HX_SURFACE* surface);
// Points texture and surface at each other (the surface's old texture, and
// the texture's old surface, are let go). A null surface is fatal.
void hx_textureSetSurface(HX_TEXTURE* texture, HX_SURFACE* surface);

// The surface list, newest first.
void hx_surfaceListAdd(HX_SURFACE* surface);
HX_SURFACE* hx_surfaceListNth(int32_t n);
void hx_surfaceListRemove(HX_SURFACE* surface);
// Frees the list's nodes (not the surfaces).
void hx_surfaceListClear();

// 2-D texture matrices: four rows of three; (u, v) maps to
// (u m00 + v m10 + m30, u m01 + v m11 + m31).
struct HxTexMatrix {
  float m[4][3];
};
void hx_texMatrixIdentity(HxTexMatrix* matrix);
// Moves along the matrix's own axes; nothing when the first axis has length 0.
void hx_texMatrixTranslate(HxTexMatrix* matrix, float du, float dv);
void hx_texMatrixRotate(HxTexMatrix* matrix, float angle);
void hx_texMatrixScale(HxTexMatrix* matrix, float factor);
