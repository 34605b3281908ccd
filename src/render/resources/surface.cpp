/*
 * Creates colour and depth textures on the device, takes their level 0 surfaces, and keeps the
 * records in a linked list. A size passes through resolve and, when hx_pow2Only is set, pow2Below
 * before the device sees it; a negative size code is kept so that hx_surfaceResolveSize can repeat
 * this for another display size. A wrapping texture borrows the colour texture's pointer, so
 * release and re-creation both update it. The matrix functions at the end work apart from the
 * surfaces.
 */
#include "render/resources/surface.h"

#include <cmath>
#include <cstring>

#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/resources/database.h"
#include "render/resources/texture.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/sys/plat.h"

namespace {

struct SurfaceNode {
  HX_SURFACE* surface;
  SurfaceNode* next;
};
SurfaceNode* g_list = nullptr;
// The record that the next HX_surfaceCreate fills outside allocate-new mode; it is used once and
// then cleared.
HX_SURFACE* g_recreate = nullptr;

// Sizes of 0 and above pass through. On a display 1280 wide, -2 gives 1280 >> 1 = 640, and any
// code below -3 gives an eighth, 160.
int16_t resolve(int16_t v, int32_t display) {
  if (v >= 0) return v;
  const int32_t shift = v == HX_SIZE_FULL ? 0 : v == HX_SIZE_HALF ? 1 : v == HX_SIZE_QUARTER ? 2 : 3;
  return static_cast<int16_t>(display >> shift);
}

// Rounds down to a power of two: 640 gives 512, while 512 itself and values of 0 or less come back
// unchanged. The product p * 2 is an int, so 32767 ends at 16384 without overflow.
int16_t pow2Below(int16_t v) {
  if (v <= 0 || (v & (v - 1)) == 0) return v;
  int16_t p = 1;
  while (p * 2 <= v) p = static_cast<int16_t>(p * 2);
  return p;
}

void makeDeviceObjects(HX_SURFACE* s) {
  // Without a device the record stays valid but holds no device objects; hx_surfaceReinit can make
  // them later.
  if (!hx_d3dDevice) return;
  if (s->flags & HX_SURF_COLOUR) {
    const uint32_t w = s->width ? static_cast<uint32_t>(s->width) : 2, h = s->height ? static_cast<uint32_t>(s->height) : 2;
    uint32_t usage = 0;
    if (s->flags & HX_SURF_RENDERTARGET) usage |= PF_GFX_USAGE_RENDERTARGET;
    if (s->flags & HX_SURF_DYNAMIC) usage |= PF_GFX_USAGE_DYNAMIC;
    const uint32_t pool = (s->flags & HX_SURF_MANAGED) ? PF_GFX_POOL_MANAGED : PF_GFX_POOL_DEFAULT;
    if (PF_gfxCreateTexture(hx_d3dDevice, w, h, 1, usage, s->colourFormat, pool, &s->colourTexture) == PF_GFX_OK)
      PF_gfxTextureGetSurfaceLevel(s->colourTexture, 0, &s->colourSurface);
  }
  if (s->flags & HX_SURF_DEPTH) {
    if (PF_gfxCreateTexture(hx_d3dDevice, static_cast<uint32_t>(s->width), static_cast<uint32_t>(s->height), 1,
                            PF_GFX_USAGE_DEPTHSTENCIL, s->depthFormat, PF_GFX_POOL_DEFAULT,
                            &s->depthTexture) == PF_GFX_OK)
      PF_gfxTextureGetSurfaceLevel(s->depthTexture, 0, &s->depthSurface);
  }
}

void releaseDeviceObjects(HX_SURFACE* s) {
  if (s->colourSurface) PF_gfxRelease(s->colourSurface);
  if (s->colourTexture) PF_gfxRelease(s->colourTexture);
  if (s->depthSurface) PF_gfxRelease(s->depthSurface);
  if (s->depthTexture) PF_gfxRelease(s->depthTexture);
  // Cleared so that a second call finds nothing to release. The wrapping texture's copy goes too,
  // because it would point at a released object.
  s->colourSurface = s->depthSurface = nullptr;
  s->colourTexture = s->depthTexture = nullptr;
  if (s->texture) s->texture->deviceTexture = nullptr;
}

// The centre the 2x2 part turns and scales about: the image of (0.5, 0.5).
void centre(const HxTexMatrix* t, float* cx, float* cy) {
  *cx = (t->m[0][0] + t->m[1][0]) / 2 + t->m[3][0];
  *cy = (t->m[0][1] + t->m[1][1]) / 2 + t->m[3][1];
}
// Solves for the translation that puts the image of (0.5, 0.5) back at (cx, cy) once the 2x2 part
// has changed.
void recentre(HxTexMatrix* t, float cx, float cy) {
  t->m[3][0] = cx - (t->m[0][0] + t->m[1][0]) / 2;
  t->m[3][1] = cy - (t->m[0][1] + t->m[1][1]) / 2;
}

}  // namespace

void hx_surfaceSetRecreate(HX_SURFACE* surface) { g_recreate = surface; }

HX_SURFACE* HX_surfaceCreate(HX_SURFACE_DESC* desc) {
  HX_SURFACE* s;
  const bool fresh = DB_getAllocateNew() || !g_recreate;
  if (fresh) {
    s = static_cast<HX_SURFACE*>(HX_alloc("HX_SURFACE", sizeof(HX_SURFACE), MEM_ZERO_FILL));
    if (!s) return nullptr;
  } else {
    s = g_recreate;
    g_recreate = nullptr;
  }
  s->size = sizeof(HX_SURFACE);
  // A kept code of 0 marks a fixed size.
  s->widthCode = desc->width < 0 ? desc->width : 0;
  s->heightCode = desc->height < 0 ? desc->height : 0;
  int16_t w = resolve(desc->width, PLAT_getWidth()), h = resolve(desc->height, PLAT_getHeight());
  if (hx_pow2Only) {
    w = pow2Below(w);
    h = pow2Below(h);
  }
  desc->width = w;
  desc->height = h;
  s->flags = desc->flags;
  s->width = w;
  s->height = h;
  s->colourFormat = desc->colourFormat;
  s->depthFormat = desc->depthFormat;
  makeDeviceObjects(s);
  if (fresh) hx_surfaceListAdd(s);
  return s;
}

void HX_surfaceRelease(HX_SURFACE* surface) {
  releaseDeviceObjects(surface);
  // Outside allocate-new mode the record, its list node and its texture link all stay, so that the
  // same record can be filled again.
  if (DB_getAllocateNew()) {
    if (surface->texture) surface->texture->surface = nullptr;
    surface->texture = nullptr;
    hx_surfaceListRemove(surface);
    MEM_free(surface);
  }
}

void hx_surfaceReinit(HX_SURFACE* surface) {
  // The stored width and height are used as they are, so after a change of display size
  // hx_surfaceResolveSize has to come first.
  releaseDeviceObjects(surface);
  makeDeviceObjects(surface);
  if (surface->texture) surface->texture->deviceTexture = surface->colourTexture;
}

void hx_surfaceResolveSize(HX_SURFACE* surface) {
  int16_t w = surface->widthCode < 0 ? resolve(surface->widthCode, PLAT_getWidth()) : surface->width;
  int16_t h = surface->heightCode < 0 ? resolve(surface->heightCode, PLAT_getHeight()) : surface->height;
  if (hx_pow2Only) {
    w = pow2Below(w);
    h = pow2Below(h);
  }
  // Only the numbers change here; the device objects keep their old size until hx_surfaceReinit.
  surface->width = w;
  surface->height = h;
}

HX_TEXTURE* HX_textureFromSurface(const char* name, HX_SURFACE* surface) {
  auto* t = static_cast<HX_TEXTURE*>(HX_alloc("HX_TEXTURE", sizeof(HX_TEXTURE), MEM_ZERO_FILL));
  if (!t) return nullptr;
  t->name = HX_strdup("HX_TEXTURE:name", name, 0);
  t->source = HX_TEXSRC_SURFACE;
  t->type = HX_TEXTYPE_2D;
  t->width = static_cast<uint32_t>(surface->width);
  t->height = static_cast<uint32_t>(surface->height);
  hx_textureSetSurface(t, surface);
  return t;
}

void hx_textureSetSurface(HX_TEXTURE* texture, HX_SURFACE* surface) {
  if (!surface) DEBUG_ABORT("[HX] Errrr, Ozzam thinks something bad will happen here!!!");
  // Old partners are unlinked first, so that one texture and one surface point only at each other.
  // A displaced texture also loses its device texture, which belongs to this surface.
  if (texture->surface && texture->surface != surface) texture->surface->texture = nullptr;
  if (surface->texture && surface->texture != texture) {
    surface->texture->surface = nullptr;
    surface->texture->deviceTexture = nullptr;
  }
  texture->surface = surface;
  surface->texture = texture;
  texture->deviceTexture = surface->colourTexture;
}

void hx_surfaceListAdd(HX_SURFACE* surface) {
  auto* n = static_cast<SurfaceNode*>(HX_alloc("SURFACE DB", sizeof(SurfaceNode), MEM_ZERO_FILL));
  if (!n) return;
  n->surface = surface;
  n->next = g_list;
  g_list = n;
}

HX_SURFACE* hx_surfaceListNth(int32_t n) {
  SurfaceNode* node = g_list;
  for (int32_t i = 0; node && i < n; i++) node = node->next;
  return n >= 0 && node ? node->surface : nullptr;
}

void hx_surfaceListRemove(HX_SURFACE* surface) {
  // `at` is the address of the link that leads to the node, so the head is unlinked like any other
  // node.
  for (SurfaceNode** at = &g_list; *at; at = &(*at)->next)
    if ((*at)->surface == surface) {
      SurfaceNode* n = *at;
      *at = n->next;
      MEM_free(n);
      return;
    }
}

void hx_surfaceListClear() {
  while (SurfaceNode* n = g_list) {
    g_list = n->next;
    MEM_free(n);
  }
  g_recreate = nullptr;
}

void hx_texMatrixIdentity(HxTexMatrix* t) {
  std::memset(t, 0, sizeof *t);
  t->m[0][0] = t->m[1][1] = t->m[2][2] = 1.0f;
}

// Dividing by the axis length takes the scale out of the move. With the 2x2 part scaled by 2, du =
// 0.1 adds 2 * 0.5 * 0.1 = 0.1 to m[3][0], not 0.2.
void hx_texMatrixTranslate(HxTexMatrix* t, float du, float dv) {
  const float len = std::sqrt(t->m[0][0] * t->m[0][0] + t->m[1][0] * t->m[1][0]);
  if (len == 0.0f) return;  // a matrix scaled to nothing has no axes to move along
  const float e = 1.0f / len;
  t->m[3][0] += t->m[0][0] * e * du + t->m[1][0] * e * dv;
  t->m[3][1] += t->m[0][1] * e * du + t->m[1][1] * e * dv;
}

// Turns the 2x2 part while its centre stays put. A quarter turn of the identity gives m00 = 0, m01
// = -1, m10 = 1, m11 = 0 and a translation of (0, 1), so (u, v) maps to (v, 1 - u).
void hx_texMatrixRotate(HxTexMatrix* t, float angle) {
  float cx, cy;
  centre(t, &cx, &cy);
  const float s = std::sin(angle), c = std::cos(angle);
  // The old values are saved first, because each result needs two of them.
  const float m00 = t->m[0][0], m01 = t->m[0][1], m10 = t->m[1][0], m11 = t->m[1][1];
  t->m[0][0] = m01 * s + m00 * c;
  t->m[0][1] = m01 * c - m00 * s;
  t->m[1][1] = m11 * c - m10 * s;
  t->m[1][0] = m10 * c + m11 * s;
  recentre(t, cx, cy);
}

// Scales about the centre: factor 2 on the identity gives a translation of 0.5 - 1 = -0.5, so u
// from 0 to 1 maps to -0.5 to 1.5.
void hx_texMatrixScale(HxTexMatrix* t, float factor) {
  float cx, cy;
  centre(t, &cx, &cy);
  t->m[0][0] *= factor;
  t->m[0][1] *= factor;
  t->m[1][0] *= factor;
  t->m[1][1] *= factor;
  recentre(t, cx, cy);
}
