/*
 * Carries a frame's picture to the window and sets up targets, clears and cameras on the device.
 * With off-screen mode on, hx_frameTargetsBegin points hx_frameSurface at the current one of two
 * front buffers; HX_present then moves that picture into the back buffer and makes the other
 * buffer current, which leaves the finished picture readable through hx_frontBufferPrevious.
 * Without it, the frame is drawn straight into the back buffer. The back buffer and depth
 * references in hx_front are held only from hx_frameTargetsBegin to HX_present.
 */
#include "render/draw/present.h"

#include <cstring>
#include <initializer_list>

#include "render/device/device.h"
#include "render/device/options.h"
#include "render/draw/renderstate.h"
#include "render/resources/database.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "shell/sys/plat.h"

HX_SURFACE hx_frameSurface;
HX_TEXTURE* hx_frontBufferTexture = nullptr;
int32_t hx_nothingToPresent = 1;
HxFrontBuffers hx_front;

namespace {

// Binds the surface on the device directly and leaves it bound, without recording it in
// hx_renderState. Code that goes on drawing must set its target again, as HX_present does.
void clearTarget(PfGfxSurface* colour, uint32_t rgba) {
  PF_gfxSetRenderTarget(hx_d3dDevice, 0, colour);
  PF_gfxClear(hx_d3dDevice, 0, nullptr, PF_GFX_CLEAR_TARGET, rgba, 1.0f, 0);
}

HxFrontBuffer makeFrontBuffer() {
  HX_SURFACE_DESC desc = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, HX_SIZE_FULL, HX_SIZE_FULL, hx_preferredFormat, 0};
  HxFrontBuffer f = {HX_surfaceCreate(&desc), nullptr};
  if (f.surface) f.texture = HX_textureFromSurface("frontBuffer", f.surface);
  return f;
}

// Re-creates a front buffer's device objects in its own records.
void recreateFrontBuffer(HxFrontBuffer& f) {
  // The surface and texture records are reused, not replaced, so the copies of their pointers in
  // `pair`, `current` and hx_frontBufferTexture stay valid. The texture keeps its own width and
  // height, which have to follow the newly resolved surface size.
  if (!f.surface) return;
  f.surface->colourFormat = hx_preferredFormat;
  HX_surfaceRelease(f.surface);
  f.surface->widthCode = f.surface->heightCode = HX_SIZE_FULL;
  hx_surfaceResolveSize(f.surface);
  hx_surfaceReinit(f.surface);
  if (f.texture) {
    f.texture->width = static_cast<uint32_t>(f.surface->width);
    f.texture->height = static_cast<uint32_t>(f.surface->height);
  }
}

void releaseFrontBuffer(HxFrontBuffer& f) {
  if (f.surface) HX_surfaceRelease(f.surface);
  if (f.texture) HX_textureDestroy(f.texture);
  f.surface = nullptr;
  f.texture = nullptr;
}

// Stage 0 shows a texture: clamped, filtered as given, combined by `op`.
void textureStage(HX_TEXTURE* texture, int32_t op, int32_t filter) {
  hx_rsSetTexture(0, texture);
  hx_rsSetStageOp(0, op);
  // Filter 0 gives 0 for both filters; filter 1 gives 2 for min and 1 for mag, the same pair
  // HX_stateReset uses.
  hx_rsSetMinFilter(0, filter ? 2 : 0);
  hx_rsSetMagFilter(0, filter);
  hx_rsSetAddressU(0, 1);
  hx_rsSetAddressV(0, 1);
}

}  // namespace

// Zeroes the handles without releasing anything, so it has to run before any front buffer exists.
void hx_presentInit() {
  std::memset(&hx_front, 0, sizeof hx_front);
  std::memset(&hx_frameSurface, 0, sizeof hx_frameSurface);
  hx_frontBufferTexture = nullptr;
  hx_nothingToPresent = 1;
}

void HX_frontBuffersInit() {
  // This flag is not cleared by hx_frontBuffersFree, so buffers freed there are built again
  // through hx_frontBuffersCreate, not through here.
  if (hx_front.initialised) return;
  hx_front.initialised = 1;
  hx_frontBuffersCreate();
  hx_frontBufferTexture = hx_front.a.texture;
}

void hx_frontBuffersCreate() {
  // Does nothing while buffers are live; hx_frontBuffersFree clears `created` and so lets the next
  // call build them.
  if (hx_front.created && hx_front.a.surface) return;
  if (!hx_front.created && hx_front.a.surface) HX_surfaceRelease(hx_front.a.surface);
  hx_front.a.surface = nullptr;
  if (hx_front.a.texture) HX_textureDestroy(hx_front.a.texture);
  hx_front.a.texture = nullptr;
  releaseFrontBuffer(hx_front.b);
  hx_front.a = makeFrontBuffer();
  hx_front.b = makeFrontBuffer();
  if (hx_d3dDevice) {
    // A new render target's contents are undefined, so both are cleared before anything can read
    // them as the previous picture.
    for (HxFrontBuffer* f : {&hx_front.a, &hx_front.b})
      if (f->surface) clearTarget(f->surface->colourSurface, 0);
  }
  hx_front.created = 1;
}

void hx_frontBuffersRecreate() {
  PfGfxDisplayMode desktop;
  if (hx_d3d && PF_gfxGetAdapterDisplayMode(hx_d3d, 0, &desktop) == PF_GFX_OK)
    setBackBufferFormat(&hx_device, desktop.format);
  recreateFrontBuffer(hx_front.a);
  recreateFrontBuffer(hx_front.b);
  if (hx_d3dDevice) {
    for (HxFrontBuffer* f : {&hx_front.a, &hx_front.b})
      if (f->surface) clearTarget(f->surface->colourSurface, 0);
  }
}

void hx_frontBuffersFree() {
  releaseFrontBuffer(hx_front.a);
  releaseFrontBuffer(hx_front.b);
  // `pair` and `current` hold copies of the handles just released. Clearing `paired` makes
  // hx_frameTargetsBegin copy the new ones.
  std::memset(hx_front.pair, 0, sizeof hx_front.pair);
  hx_front.current = {};
  hx_front.created = hx_front.paired = 0;
  hx_frontBufferTexture = nullptr;
}

HX_TEXTURE* hx_frontBufferPrevious() {
  // Compared by surface. Before the buffers are paired all of these are null, and so is the
  // result.
  return hx_front.current.surface == hx_front.pair[0].surface ? hx_front.pair[1].texture : hx_front.pair[0].texture;
}

void hx_frameTargetsBegin() {
  // Still set only if the last frame did not reach HX_present; released here so that the
  // references do not pile up.
  if (hx_front.backBuffer) PF_gfxRelease(hx_front.backBuffer);
  if (hx_front.depth) PF_gfxRelease(hx_front.depth);
  hx_front.backBuffer = hx_front.depth = nullptr;
  PF_gfxGetBackBuffer(hx_d3dDevice, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &hx_front.backBuffer);
  PF_gfxGetDepthStencilSurface(hx_d3dDevice, &hx_front.depth);
  hx_frameSurface.colourSurface = hx_front.backBuffer;
  hx_frameSurface.depthSurface = hx_dev.depthSurface;
  hx_frameSurface.width = static_cast<int16_t>(PLAT_getWidth());
  hx_frameSurface.height = static_cast<int16_t>(PLAT_getHeight());
  if (HX_getOffscreenEnabled() && hx_front.a.surface && hx_front.b.surface) {
    // Done once per pair of buffers, starting on `a`. Later frames keep the `current` that
    // HX_present chose.
    if (!hx_front.paired) {
      hx_front.pair[0] = hx_front.a;
      hx_front.pair[1] = hx_front.b;
      hx_front.current = hx_front.a;
      hx_front.paired = 1;
    }
    hx_frameSurface.colourSurface = hx_front.current.surface->colourSurface;
  }
}

namespace {

// The frame's picture, when it is the back buffer's size, goes into the back
// buffer by a plain surface copy: the same pixels as the full-screen quad
// (point-sampled texel for pixel, colour added to black), without a draw of
// every pixel. Only the alpha channel differs (the copy keeps the picture's
// where the quad wrote 0), and nothing shows the back buffer's alpha: the
// present sets it opaque for a window that has alpha.
bool copyPictureToBackBuffer() {
  PfGfxSurface* picture = hx_front.current.surface->colourSurface;
  PfGfxSurfaceDesc from, to;
  // The null checks come first, and a failed query returns at once, so `from` and `to` are
  // compared only when both are filled in.
  if (!picture || !hx_front.backBuffer || PF_gfxSurfaceGetDesc(picture, &from) != PF_GFX_OK ||
      PF_gfxSurfaceGetDesc(hx_front.backBuffer, &to) != PF_GFX_OK)
    return false;
  // Any mismatch leaves the work to the quad, which can scale: a 1280x720 picture in a 1920x1080
  // window goes that way.
  if (from.width != to.width || from.height != to.height || from.format != to.format ||
      from.width != static_cast<uint32_t>(PLAT_getWidth()) || from.height != static_cast<uint32_t>(PLAT_getHeight()))
    return false;
  return PF_gfxStretchRect(hx_d3dDevice, picture, nullptr, hx_front.backBuffer, nullptr, PF_GFX_TEXF_POINT) ==
         PF_GFX_OK;
}

}  // namespace

void HX_present() {
  const bool offscreen = HX_getOffscreenEnabled() && hx_front.current.surface;
  if (offscreen) {
    PF_gfxBeginScene(hx_d3dDevice);
    hx_rsResetAll();
    hx_rsZTestOff();
    hx_rsZWriteOff();
    hx_rsLightingOff();
    hx_rsSetAlphaTest(0);
    // hx_frameSurface stands for the back buffer until the scene ends, then gets the current
    // picture's surface back.
    hx_frameSurface.colourSurface = hx_front.backBuffer;
    // Overwrites the remembered target, so that a null already stored there cannot make the next
    // call look redundant.
    hx_renderState.target = reinterpret_cast<HX_SURFACE*>(HX_RS_STALE_POINTER);
    hx_presentMarker = 1;
    hx_rsSetRenderTarget(nullptr);
    hx_presentMarker = 0;
    hx_rsSetBlendMode(0);
    textureStage(hx_front.current.texture, 2, 0);
    PF_gfxSetRenderState(hx_d3dDevice, PF_GFX_RS_WRAP0, 0);
    hx_rsSetVertexShader(nullptr);
    hx_rsSetFvf(PF_GFX_FVF_XYZRHW | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1);
    hx_rsSetPixelShader(nullptr);
    struct Vertex {
      float x, y, z, rhw;
      uint32_t colour;
      float u, v;
    };
    const float W = static_cast<float>(PLAT_getWidth()), H = static_cast<float>(PLAT_getHeight());
    const float black[4] = {0, 0, 0, 0};
    const uint32_t c = hx_colourPack(black);
    // Positions are already in pixels. The half-pixel shift lines up texel and pixel centres: with
    // W at 1280, pixel 0 samples u = 0.5/1280, the middle of texel 0.
    const Vertex quad[4] = {{-0.5f, -0.5f, 1, 1, c, 0, 0},
                            {W - 0.5f, -0.5f, 1, 1, c, 1, 0},
                            {-0.5f, H - 0.5f, 1, 1, c, 0, 1},
                            {W - 0.5f, H - 0.5f, 1, 1, c, 1, 1}};
    // The states above are set either way: the next frame starts from them.
    if (!copyPictureToBackBuffer()) {
      const bool wire = hx_renderState.wireframe == 1;
      // In wireframe the quad would show only its edges, so it is drawn solid and the mode is put
      // back.
      if (wire) hx_rsWireframeOff();
      PF_gfxDrawPrimitiveUP(hx_d3dDevice, PF_GFX_PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
      if (wire) hx_rsWireframeOn();
    }
    PF_gfxEndScene(hx_d3dDevice);
    hx_frameSurface.colourSurface = hx_front.current.surface->colourSurface;
  }
  // Stage 0 still holds the current picture, which is about to be bound as the target again; a
  // surface must not be read and written at the same time.
  for (uint32_t s = 0; s < HX_RS_STAGES; s++) hx_rsSetTexture(s, nullptr);
  hx_rsSetIndices(nullptr, 0);
  hx_rsSetRenderTarget(&hx_frameSurface);
  hx_rsSetViewport(nullptr);
  if (offscreen) {
    // The picture just shown becomes the previous one. If pair[0] was presented, the next frame
    // draws into pair[1].
    hx_front.current = hx_front.current.surface == hx_front.pair[0].surface ? hx_front.pair[1] : hx_front.pair[0];
  } else if (!HX_getOffscreenEnabled()) {
    // Without off-screen mode the previous picture reads as white.
    hx_frontBufferTexture = hx_front.a.texture;
    if (hx_front.a.surface && hx_d3dDevice) {
      clearTarget(hx_front.a.surface->colourSurface, 0xFFFFFFFFu);
      // clearTarget left the front buffer bound, so the default target is set again.
      hx_rsSetTarget(nullptr, nullptr, nullptr);
    }
  }
  if (hx_front.backBuffer) PF_gfxRelease(hx_front.backBuffer);
  if (hx_front.depth) PF_gfxRelease(hx_front.depth);
  hx_front.backBuffer = hx_front.depth = nullptr;
  PF_gfxPresent(hx_d3dDevice, nullptr, nullptr, nullptr, nullptr);
}

void HX_clear(float r, float g, float b, float a, int32_t colour, int32_t depth) {
  // Only a value of exactly 1 selects a clear. Depth always takes stencil with it, to 1.0 and 0.
  const uint32_t flags = (colour == 1 ? PF_GFX_CLEAR_TARGET : 0u) |
                         (depth == 1 ? PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL : 0u);
  if (!flags) return;
  const uint32_t rgba = hx_channelByte(a) << 24 | hx_channelByte(r) << 16 | hx_channelByte(g) << 8 | hx_channelByte(b);
  PF_gfxClear(hx_d3dDevice, 0, nullptr, flags, rgba, 1.0f, 0);
}

// Returns 0 when there is no device or the target cannot be set, and then the matrices are left
// alone. The pending target and viewport are stored before that, so they change even on failure. A
// null camera selects the default target with identity world and view, and clears nothing.
int32_t HX_cameraApply(HX_CAMERA* camera) {
  if (!hx_d3d || !hx_d3dDevice) return 0;
  if (!camera) {
    hx_renderState.viewport = nullptr;
    hx_renderState.target = nullptr;
    hx_rsSetCameraSlot(-1);
    if (!hx_rsSetTarget(nullptr, nullptr, nullptr)) return 0;
    hx_rsSetWorld(&hx_rsIdentity);
    hx_rsSetView(&hx_rsIdentity);
    return 1;
  }
  hx_renderState.viewport = camera->viewport;
  hx_renderState.target = camera->target;
  hx_rsSetCameraSlot(camera->slotBit);
  if (!hx_rsSetTarget(camera, camera->target, camera->viewport)) return 0;
  // Depth and stencil are cleared only where the target has a depth surface:
  // asking for them without one makes the device refuse the colour clear too.
  const PfGfxSurface* depth = camera->target ? camera->target->depthSurface : hx_dev.depthSurface;
  const uint32_t flags = (camera->clearColourOn == 1 ? PF_GFX_CLEAR_TARGET : 0u) |
                         (camera->clearDepth == 1 && depth ? PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL : 0u);
  if (flags) {
    // The top byte stays 0, so a camera's colour clear writes zero alpha.
    const uint32_t rgb = hx_channelByte(camera->clearColour[0]) << 16 | hx_channelByte(camera->clearColour[1]) << 8 |
                         hx_channelByte(camera->clearColour[2]);
    PF_gfxClear(hx_d3dDevice, 0, nullptr, flags, rgb, 1.0f, 0);
  }
  hx_rsSetWorld(&hx_rsIdentity);
  HX_cameraUpdateView(camera);
  hx_rsSetView(&camera->view);
  return 1;
}

void HX_beginScene() { PF_gfxBeginScene(hx_d3dDevice); }
void HX_endScene() { PF_gfxEndScene(hx_d3dDevice); }

// Fills a surface with the current picture, stretched to its size. With distortion off it is
// cleared to zero instead, and with distortion on but no off-screen picture, to white. It has to
// run before HX_present, which moves `current` on to the other buffer. The surface stays bound as
// the target.
void HX_copyFrame(HX_SURFACE* surface) {
  HX_beginScene();
  if (!HX_getDistortionEnabled() || !HX_getOffscreenEnabled() || !hx_front.current.texture) {
    hx_rsSetRenderTarget(surface);
    if (!HX_getDistortionEnabled())
      HX_clear(0, 0, 0, 0, 1, 0);
    else
      HX_clear(1, 1, 1, 1, 1, 0);
    HX_endScene();
    return;
  }
  hx_rsResetAll();
  hx_rsZTestOff();
  hx_rsZWriteOff();
  hx_rsSetRenderTarget(surface);
  hx_rsSetBlendMode(0);
  hx_rsSetCullMode(0);
  textureStage(hx_front.current.texture, 0, 1);
  hx_rsSetStageOp(1, 0);
  hx_rsSetVertexShader(nullptr);
  hx_rsSetFvf(PF_GFX_FVF_XYZRHW | PF_GFX_FVF_TEX1);
  const float w = static_cast<float>(surface->width), h = static_cast<float>(surface->height);
  const float quad[4][6] = {{0, 0, 1, 1, 0, 0}, {w, 0, 1, 1, 1, 0}, {0, h, 1, 1, 0, 1}, {w, h, 1, 1, 1, 1}};
  // The stride of 24 bytes is six floats: x, y, z, rhw, u, v.
  PF_gfxDrawPrimitiveUP(hx_d3dDevice, PF_GFX_PT_TRIANGLESTRIP, 2, quad, 24);
  HX_endScene();
}

void hx_rsFlatColour(float r, float g, float b) {
  PF_gfxSetRenderState(hx_d3dDevice, PF_GFX_RS_TEXTUREFACTOR,
                       0xFF000000u | hx_channelByte(r) << 16 | hx_channelByte(g) << 8 | hx_channelByte(b));
  hx_rsSetTexture(0, nullptr);
  hx_rsSetColourArg1(0, PF_GFX_TA_TFACTOR);
  // Selecting the first argument alone keeps vertex colour and texture out of the result.
  hx_rsSetColourOp(0, PF_GFX_TOP_SELECTARG1);
  for (uint32_t s = 1; s < HX_RS_STAGES; s++) {
    hx_rsSetTexture(s, nullptr);
    hx_rsSetStageOp(s, -1);
  }
  hx_rsSetBlendMode(0);
}

void hx_rsDepthBiasLevel(int32_t n) {
  if (!hx_depthBiasSupported) return;
  // The state takes the float's bits as an integer. Level 3 gives -0.0003, which pulls the
  // geometry towards the viewer; level 0 removes the bias.
  PF_gfxSetRenderState(hx_d3dDevice, PF_GFX_RS_DEPTHBIAS, hx_floatWord(static_cast<float>(n) * -0.0001f));
  PF_gfxSetRenderState(hx_d3dDevice, PF_GFX_RS_SLOPESCALEDEPTHBIAS, 0);
}

// Shifts depth by building the current camera's projection with a far plane 10 units further out
// per level, so 5 adds 50. The far distance is restored at the end, but camera->projection keeps
// the biased matrix until it is rebuilt; a call with 0 does that.
void hx_rsProjectionBias(int32_t n) {
  HX_CAMERA* camera = hx_rsCurrentCamera;
  if (!camera) return;
  camera->flags |= HX_CAMERA_PROJECTION_DIRTY;
  // The matrix changes in place at the same address, so the remembered pointer is spoiled to keep
  // the new contents from passing as already set.
  hx_rsProjection = reinterpret_cast<const MTX*>(HX_RS_STALE_POINTER);
  const float far = camera->clipFar;
  camera->clipFar += 10.0f * static_cast<float>(n);
  HX_cameraUpdateProjection(camera);
  hx_rsSetProjection(&camera->projection);
  camera->clipFar = far;
}

uint32_t hx_colourPack(const float colour[4]) {
  auto channel = [](float c) -> uint32_t {
    if (c >= 1.0f) return 255;
    // Written as a negated test so that NaN also gives 0. In range, 0.5 becomes 128.
    if (!(c > 0.0f)) return 0;
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
  };
  return channel(colour[3]) << 24 | channel(colour[0]) << 16 | channel(colour[1]) << 8 | channel(colour[2]);
}
