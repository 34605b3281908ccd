/*
 * Puts video frames on the screen: each frame's 32-bit pixels are copied into one texture, which
 * is drawn as a quad over the whole back buffer and presented. Opening records the video size and
 * makes the texture. The frame call then checks the device's reset count, makes the texture again
 * if need be, uploads and draws. All steps share one static state, so there is one movie at a
 * time, and closing releases the texture and drops the renderer's cached states.
 */
#include "ui/media/moviedraw.h"

#include <cstring>

#include "platform/gfx.h"
#include "render/device/device.h"
#include "render/draw/renderstate.h"

namespace {

MovieDraw g_draw;

// The field order follows the vertex format set in setStates: position (12 bytes), diffuse colour
// (4), one texture coordinate pair (8). The size is also the stride of the draw call, so padding
// or a new field would shift what the device reads.
struct QuadVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(QuadVertex) == 24, "the quad's vertices are 24 bytes");

// The smallest power of two not below n: 640 gives 1024, 512 stays 512, and 0 gives 1.
uint32_t raiseToPowerOfTwo(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

bool makeTexture(PfGfxDevice* device) {
  PfGfxCaps caps = {};
  PF_gfxGetDeviceCaps(device, &caps);
  // The conditional capability is enough for the video's own size, as the texture has a single
  // level and is sampled clamped.
  const bool pow2 = (caps.textureCaps & PF_GFX_PTEXTURECAPS_POW2) &&
                    !(caps.textureCaps & PF_GFX_PTEXTURECAPS_NONPOW2CONDITIONAL);
  g_draw.textureWidth = pow2 ? raiseToPowerOfTwo(g_draw.videoWidth) : g_draw.videoWidth;
  g_draw.textureHeight = pow2 ? raiseToPowerOfTwo(g_draw.videoHeight) : g_draw.videoHeight;
  // The part of the texture the video fills: 640x480 in a 1024x512 texture gives 0.625 and 0.9375,
  // and without rounding both are 1.
  g_draw.uMax = static_cast<float>(g_draw.videoWidth) / static_cast<float>(g_draw.textureWidth);
  g_draw.vMax = static_cast<float>(g_draw.videoHeight) / static_cast<float>(g_draw.textureHeight);
  // The managed pool keeps the texture through a reset of the device.
  if (PF_gfxCreateTexture(device, g_draw.textureWidth, g_draw.textureHeight, 1, 0, PF_GFX_FMT_A8R8G8B8,
                          PF_GFX_POOL_MANAGED, &g_draw.texture) != PF_GFX_OK) {
    g_draw.texture = nullptr;
    return false;
  }
  // Remembered so that MOVIEDRAW_frame can tell that the device was reset since.
  g_draw.resetCount = HX_getDeviceResetCount();
  ++g_draw.texturesMade;
  return true;
}

void releaseTexture(PfGfxDevice* device) {
  if (!g_draw.texture) return;
  // Unbound first, so that stage 0 does not go on referring to the released texture.
  if (device) PF_gfxSetTexture(device, 0, nullptr);
  PF_gfxRelease(g_draw.texture);
  g_draw.texture = nullptr;
}

bool upload(const uint8_t* pixels, int32_t pitch) {
  PfGfxLockedRect locked;
  const PfRect rect = {0, 0, static_cast<int32_t>(g_draw.videoWidth), static_cast<int32_t>(g_draw.videoHeight)};
  if (PF_gfxTextureLockRect(g_draw.texture, 0, &locked, &rect, 0) != PF_GFX_OK) return false;
  // Four bytes a pixel. Rows are copied one by one because the source pitch and the locked pitch
  // may differ from this and from each other.
  const size_t row = static_cast<size_t>(g_draw.videoWidth) * 4;
  for (uint32_t y = 0; y < g_draw.videoHeight; y++)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * static_cast<size_t>(locked.pitch),
                pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch), row);
  PF_gfxTextureUnlockRect(g_draw.texture, 0);
  ++g_draw.uploads;
  return true;
}

// The quad's states: no culling, lighting, depth or fog, source-alpha
// blending without alpha test, stage 0 texture x diffuse for colour and
// alpha, stages 1 to 3 off, clamped linear sampling, identity transforms.
void setStates(PfGfxDevice* d) {
  // Without shaders the fixed pipeline runs, which the stage states and transforms below rely on.
  PF_gfxSetVertexShader(d, nullptr);
  PF_gfxSetPixelShader(d, nullptr);
  PF_gfxSetRenderState(d, PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
  PF_gfxSetRenderState(d, PF_GFX_RS_LIGHTING, 0);
  PF_gfxSetRenderState(d, PF_GFX_RS_ZENABLE, PF_GFX_ZB_FALSE);
  PF_gfxSetRenderState(d, PF_GFX_RS_FOGENABLE, 0);
  PF_gfxSetRenderState(d, PF_GFX_RS_ALPHABLENDENABLE, 1);
  PF_gfxSetRenderState(d, PF_GFX_RS_SRCBLEND, PF_GFX_BLEND_SRCALPHA);
  PF_gfxSetRenderState(d, PF_GFX_RS_DESTBLEND, PF_GFX_BLEND_INVSRCALPHA);
  PF_gfxSetRenderState(d, PF_GFX_RS_ALPHATESTENABLE, 0);
  PF_gfxSetRenderState(d, PF_GFX_RS_ALPHAFUNC, PF_GFX_CMP_ALWAYS);
  PF_gfxSetTextureStageState(d, 0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_MODULATE);
  PF_gfxSetTextureStageState(d, 0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
  PF_gfxSetTextureStageState(d, 0, PF_GFX_TSS_COLORARG2, PF_GFX_TA_DIFFUSE);
  PF_gfxSetTextureStageState(d, 0, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_MODULATE);
  PF_gfxSetTextureStageState(d, 0, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TEXTURE);
  PF_gfxSetTextureStageState(d, 0, PF_GFX_TSS_ALPHAARG2, PF_GFX_TA_DIFFUSE);
  for (uint32_t stage = 1; stage < 4; stage++) {
    PF_gfxSetTextureStageState(d, stage, PF_GFX_TSS_COLOROP, PF_GFX_TOP_DISABLE);
    PF_gfxSetTextureStageState(d, stage, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_DISABLE);
    PF_gfxSetTexture(d, stage, nullptr);
  }
  PF_gfxSetSamplerState(d, 0, PF_GFX_SAMP_ADDRESSU, PF_GFX_TADDRESS_CLAMP);
  PF_gfxSetSamplerState(d, 0, PF_GFX_SAMP_ADDRESSV, PF_GFX_TADDRESS_CLAMP);
  PF_gfxSetSamplerState(d, 0, PF_GFX_SAMP_MAGFILTER, PF_GFX_TEXF_LINEAR);
  PF_gfxSetSamplerState(d, 0, PF_GFX_SAMP_MINFILTER, PF_GFX_TEXF_LINEAR);
  PF_gfxSetSamplerState(d, 0, PF_GFX_SAMP_MIPFILTER, PF_GFX_TEXF_LINEAR);
  // With identity transforms the quad's corners at -1 and 1 are the edges of the viewport.
  PfGfxMatrix identity = {};
  for (int i = 0; i < 4; i++) identity.m[i][i] = 1.0f;
  PF_gfxSetTransform(d, PF_GFX_TS_WORLD, &identity);
  PF_gfxSetTransform(d, PF_GFX_TS_VIEW, &identity);
  PF_gfxSetTransform(d, PF_GFX_TS_PROJECTION, &identity);
  PF_gfxSetFVF(d, PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1);
  PF_gfxSetTexture(d, 0, g_draw.texture);
}

void drawQuad(PfGfxDevice* d) {
  const float u = g_draw.uMax, v = g_draw.vMax;
  // Strip order: top left, bottom left, top right, bottom right. White diffuse leaves the
  // texture's colours unchanged when multiplied.
  const QuadVertex quad[4] = {
      {-1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
      {-1.0f, -1.0f, 0.0f, 0xFFFFFFFFu, 0.0f, v},
      {1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, u, 0.0f},
      {1.0f, -1.0f, 0.0f, 0xFFFFFFFFu, u, v},
  };
  PfGfxSurface* back = nullptr;
  if (PF_gfxGetBackBuffer(d, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &back) == PF_GFX_OK) {
    PF_gfxSetRenderTarget(d, 0, back);
    // Getting the back buffer added a reference, which is given back here.
    PF_gfxRelease(back);
  }
  // Opaque black is what shows through where the frame's alpha is below full.
  PF_gfxClear(d, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0);
  if (PF_gfxBeginScene(d) == PF_GFX_OK) {
    setStates(d);
    PF_gfxDrawPrimitiveUP(d, PF_GFX_PT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex));
    PF_gfxEndScene(d);
  }
  PF_gfxPresent(d, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int MOVIEDRAW_open(uint32_t width, uint32_t height) {
  // Closed before the state is overwritten, or the handle of an earlier texture would be lost.
  MOVIEDRAW_close();
  g_draw = MovieDraw{};
  PfGfxDevice* device = HX_getGfxDevice();
  if (!device || !width || !height) return 0;
  g_draw.videoWidth = width;
  g_draw.videoHeight = height;
  return makeTexture(device) ? 1 : 0;
}

int MOVIEDRAW_frame(const uint8_t* pixels, int32_t pitch) {
  PfGfxDevice* device = HX_getGfxDevice();
  if (!device || !g_draw.videoWidth) return 0;
  // The device's resources were made again: so is the texture.
  if (g_draw.texture && g_draw.resetCount != HX_getDeviceResetCount()) releaseTexture(device);
  // Also tries again after an earlier creation failed, since the video size is kept.
  if (!g_draw.texture && !makeTexture(device)) return 0;
  if (!upload(pixels, pitch)) return 0;
  drawQuad(device);
  return 1;
}

void MOVIEDRAW_close() {
  PfGfxDevice* device = HX_getGfxDevice();
  // Read before the release, which clears the pointer.
  const bool had = g_draw.texture != nullptr;
  releaseTexture(device);
  // The quad's states were set behind the renderer's cache.
  if (had && device) hx_rsInvalidate();
}

const MovieDraw* MOVIEDRAW_get() { return &g_draw; }
