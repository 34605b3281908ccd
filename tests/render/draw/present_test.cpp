/*
 * Drives the end of a frame: presenting, clearing, applying a camera, copying the picture, and a
 * few state helpers. Tests open the frame with hx_frameTargetsBegin, make the call, and then look
 * at the traced graphics calls, the device state or the pixels of a surface. In offscreen mode two
 * front buffers take turns, and HX_present swaps them, so which one is current depends on the
 * presents that came before. The last tests start a device per profile and check the front buffers
 * found after the start.
 */
#include "render/draw/present.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/device_fixture.h"
#include "render/core/viewport.h"
#include "render/draw/renderstate.h"
#include "render/scene/camera.h"

namespace EMBER_TEST_FILE {

namespace {

// The first pixel of a surface's CPU copy.
uint32_t pixel(PfGfxSurface* s) {
  // The pitch has to be asked for but is not needed, as the first pixel lies at the start of the
  // data whatever the row length.
  int32_t pitch;
  const uint8_t* b = PF_gfxSurfaceBytes(s, &pitch);
  uint32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

class Present : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    // A fatal assertion in the base SetUp returns only from that function. Without this check the
    // lines below would run with no device.
    if (HasFatalFailure()) return;
    HX_frontBuffersInit();  // as the renderer's start does after the device start
    ASSERT_EQ(hx_front.a.texture, hx_frontBufferTexture);
    // Errors from the start are dropped, so that the counts checked at the end of the tests cover
    // only the calls made from here on.
    PF_gfxClearErrors();
    PF_gfxTraceEnable(1);
  }
  void TearDown() override {
    PF_gfxTraceEnable(0);
    // Cameras go before the device does, while the renderer they were made in is still up.
    for (HX_CAMERA* c : cameras_) HX_cameraFree(c);
    DeviceUp::TearDown();
  }
  // The calls since the mark, by name.
  std::vector<std::string> calls(uint32_t since, std::initializer_list<uint32_t> only) const {
    // Order is kept and calls not asked for are left out. A call that is asked for but missing
    // from the expected list is thereby shown not to have happened, as with DrawPrimitiveUP where
    // a surface copy is enough.
    std::vector<std::string> out;
    for (uint32_t i = since; i < PF_gfxTraceMark(); i++) {
      const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
      for (uint32_t c : only)
        if (e->call == c) out.push_back(PF_gfxCallName(c));
    }
    return out;
  }
  const PfGfxState* dev() const { return PF_gfxDeviceState(hx_d3dDevice); }
  HX_CAMERA* camera() {
    // Near plane 1 and far plane 100; the projection bias test works its expected value out from
    // these.
    cameras_.push_back(HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 1));
    return cameras_.back();
  }
  std::vector<HX_CAMERA*> cameras_;
};

TEST_F(Present, OffscreenFramesAlternateAndTheCurrentOneIsCopiedToTheBackBuffer) {
  ASSERT_EQ(1, HX_getOffscreenEnabled());
  hx_frameTargetsBegin();
  ASSERT_EQ(1, hx_front.paired);
  EXPECT_EQ(hx_front.a.surface, hx_front.current.surface);
  EXPECT_EQ(hx_front.a.surface->colourSurface, hx_frameSurface.colourSurface);
  // Kept in a local because the present leaves hx_front.backBuffer null.
  PfGfxSurface* back = hx_front.backBuffer;
  const uint32_t mark = PF_gfxTraceMark();
  HX_present();
  // The picture is the back buffer's size and format: a surface copy, no draw.
  EXPECT_EQ((std::vector<std::string>{"BeginScene", "StretchRect", "EndScene", "Present"}),
            calls(mark, {PF_GFXCALL_BeginScene, PF_GFXCALL_DrawPrimitiveUP, PF_GFXCALL_StretchRect,
                         PF_GFXCALL_EndScene, PF_GFXCALL_Present}));
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_StretchRect,
                                   {PF_gfxArg(hx_d3dDevice), PF_gfxArg(hx_front.a.surface->colourSurface), 0,
                                    PF_gfxArg(back), 0, PF_GFX_TEXF_POINT},
                                   mark));
  // The states the quad would have left are left all the same.
  EXPECT_EQ(0u, dev()->renderState[PF_GFX_RS_ZENABLE]);
  EXPECT_EQ(PF_GFX_FVF_XYZRHW | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1, hx_renderState.fvf);
  // Swapped: frame N + 1 draws into B and reads A as the previous picture.
  EXPECT_EQ(hx_front.b.surface, hx_front.current.surface);
  EXPECT_EQ(hx_front.a.texture, hx_frontBufferPrevious());
  EXPECT_EQ(nullptr, hx_front.backBuffer);
  EXPECT_EQ(nullptr, dev()->indices);
  hx_frameTargetsBegin();
  EXPECT_EQ(hx_front.b.surface->colourSurface, hx_frameSurface.colourSurface);
  // A material pass asking for the previous picture gets A; outside a pass, itself.
  hx_materialPassMarker = 1;
  hx_rsSetTexture(0, hx_frontBufferTexture);
  hx_materialPassMarker = 0;
  EXPECT_EQ(hx_front.a.surface->colourTexture, dev()->texture[0]);
  // The second present swaps the pair back, so A is current again.
  HX_present();
  EXPECT_EQ(hx_front.a.surface, hx_front.current.surface);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

// A back buffer that is not the picture's size (nor its format) gets the
// picture drawn across it, point-sampled texel for pixel.
TEST_F(Present, APictureUnlikeTheBackBufferIsDrawnIntoIt) {
  hx_frameTargetsBegin();
  struct Case {
    const char* what;
    uint32_t width, height, format;
  };
  // The second case keeps the picture's width and height, which shows that a different format
  // alone is enough to force the draw.
  const Case cases[] = {{"smaller", 256, 256, PF_GFX_FMT_A8R8G8B8},
                        {"another format", static_cast<uint32_t>(hx_front.a.surface->width),
                         static_cast<uint32_t>(hx_front.a.surface->height), PF_GFX_FMT_R5G6B5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hx_frameTargetsBegin();
    PfGfxSurface* back = nullptr;
    ASSERT_EQ(PF_GFX_OK, PF_gfxCreateRenderTarget(hx_d3dDevice, c.width, c.height, c.format, 0, 0, 0, &back));
    // The pointer is about to be replaced, so the surface it holds is released first, or its
    // reference would be lost.
    PF_gfxRelease(hx_front.backBuffer);  // the present releases the one it is given
    hx_front.backBuffer = back;
    // Read before the present, which moves current on to the other buffer.
    HX_SURFACE* drawn = hx_front.current.surface;
    const uint32_t mark = PF_gfxTraceMark();
    HX_present();
    EXPECT_EQ((std::vector<std::string>{"BeginScene", "DrawPrimitiveUP", "EndScene", "Present"}),
              calls(mark, {PF_GFXCALL_BeginScene, PF_GFXCALL_DrawPrimitiveUP, PF_GFXCALL_StretchRect,
                           PF_GFXCALL_EndScene, PF_GFXCALL_Present}));
    const PfGfxTraceDraw* d = PF_gfxTraceLastDraw();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(PF_GFX_PT_TRIANGLESTRIP, d->draw.primitiveType);
    EXPECT_EQ(2u, d->draw.primitiveCount);
    // Four floats of position (16 bytes), a packed colour (4) and one pair of texture coordinates
    // (8) make 28.
    EXPECT_EQ(28u, d->draw.userStride);
    EXPECT_EQ(back, d->state.renderTarget);
    EXPECT_EQ(nullptr, d->state.depthStencil);  // the back buffer is drawn without depth
    EXPECT_EQ(drawn->colourTexture, d->state.texture[0]);
    EXPECT_EQ(PF_GFX_TOP_ADD, d->state.stageState[0][PF_GFX_TSS_COLOROP]);
    EXPECT_EQ(PF_GFX_TEXF_POINT, d->state.samplerState[0][PF_GFX_SAMP_MINFILTER]);
    EXPECT_EQ(0u, d->state.renderState[PF_GFX_RS_ZENABLE]);
    EXPECT_EQ(PF_GFX_FVF_XYZRHW | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1, hx_renderState.fvf);
    EXPECT_NE(drawn, hx_front.current.surface);
  }
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(Present, WithoutOffscreenTheBackBufferIsPresentedAndThePreviousPictureIsWhite) {
  HX_setOffscreenEnabled(0);
  hx_frameTargetsBegin();
  EXPECT_EQ(hx_front.backBuffer, hx_frameSurface.colourSurface);
  const uint32_t mark = PF_gfxTraceMark();
  HX_present();
  // BeginScene and DrawPrimitiveUP are asked for as well, so their absence shows that no quad is
  // drawn in this mode.
  EXPECT_EQ((std::vector<std::string>{"Clear", "Present"}),
            calls(mark, {PF_GFXCALL_BeginScene, PF_GFXCALL_DrawPrimitiveUP, PF_GFXCALL_Clear, PF_GFXCALL_Present}));
  EXPECT_EQ(hx_front.a.texture, hx_frontBufferTexture);
  EXPECT_EQ(0xFFFFFFFFu, pixel(hx_front.a.surface->colourSurface));
  hx_frameTargetsBegin();
  // With offscreen off there is no earlier picture to hand out, so a material pass that asks for
  // it reads A, which is white throughout the frame.
  hx_materialPassMarker = 1;
  hx_rsSetTexture(0, hx_frontBufferTexture);
  hx_materialPassMarker = 0;
  EXPECT_EQ(hx_front.a.surface->colourTexture, dev()->texture[0]);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(Present, ClearWrapsChannelsWhereColourPackClamps) {
  hx_frameTargetsBegin();
  hx_rsResetAll();
  uint32_t mark = PF_gfxTraceMark();
  // The last two arguments choose colour and depth. With both 0 the trace does not grow, so the
  // device is not called at all.
  HX_clear(1, 1, 1, 1, 0, 0);
  EXPECT_EQ(mark, PF_gfxTraceMark());
  // 0.5 x 255 = 127.5 is cut to 0x7F here.
  HX_clear(2.0f, 0.5f, 0.0f, 1.0f, 1, 0);
  const PfGfxTraceEntry* e = PF_gfxTraceEntry(PF_gfxTraceMark() - 1);
  ASSERT_EQ(PF_GFXCALL_Clear, e->call);
  EXPECT_EQ(PF_GFX_CLEAR_TARGET, e->args[3]);
  EXPECT_EQ(0xFFFE7F00u, e->args[4]);  // 2.0 x 255 = 510 keeps its low byte 0xFE
  // The depth flag clears depth and stencil together and leaves the colour alone.
  HX_clear(0, 0, 0, 0, 0, 1);
  e = PF_gfxTraceEntry(PF_gfxTraceMark() - 1);
  EXPECT_EQ(PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL, e->args[3]);
  // The pack limits 2.0 to 0xFF and -1.0 to 0, and makes 0x80 of 0.5 where the clear makes 0x7F.
  // The floats come as red, green, blue, alpha, while alpha is the top byte of the result.
  const struct {
    float c[4];
    uint32_t want;
  } packs[] = {{{2.0f, 0.5f, -1.0f, 1.0f}, 0xFFFF8000u}, {{0.2f, 1.0f, 0.0f, 0.0f}, 0x0033FF00u}};
  for (const auto& p : packs) EXPECT_EQ(p.want, hx_colourPack(p.c));
}

TEST_F(Present, CameraApplyClearsDepthOnlyWhereTheTargetHasADepthSurface) {
  hx_frameTargetsBegin();
  hx_rsResetAll();
  // Colour without a depth surface: the camera's clear has to leave out depth and stencil here,
  // and the error count below watches over that.
  HX_SURFACE_DESC d = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, 64, 64, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE* s = HX_surfaceCreate(&d);
  HX_CAMERA* c = camera();
  c->target = s;
  HX_cameraSetClearColor(c, 0.0f, 1.0f, 0.0f);
  PF_gfxBeginScene(hx_d3dDevice);
  EXPECT_EQ(1, HX_cameraApply(c));
  PF_gfxEndScene(hx_d3dDevice);
  const PfGfxTraceEntry* e = PF_gfxTraceEntry(PF_gfxTraceMark() - 1);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
  // Alpha is masked off, since the clear colour was given as red, green and blue only.
  EXPECT_EQ(0x0000FF00u, pixel(s->colourSurface) & 0x00FFFFFFu);
  EXPECT_EQ(c->slotBit, hx_renderState.cameraSlot);
  EXPECT_EQ(c, hx_rsCurrentCamera);
  EXPECT_EQ(&c->view, hx_rsView);
  EXPECT_EQ(&hx_rsIdentity, hx_rsWorld);
  EXPECT_EQ(&c->projection, hx_rsProjection);
  (void)e;
  // The frame target has a depth surface: all three are cleared.
  HX_CAMERA* f = camera();
  const uint32_t mark = PF_gfxTraceMark();
  EXPECT_EQ(1, HX_cameraApply(f));
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_Clear,
                                   {PF_gfxArg(hx_d3dDevice), 0, 0,
                                    PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL},
                                   mark));
  // No camera: the frame target, no slot, identity matrices.
  EXPECT_EQ(1, HX_cameraApply(nullptr));
  EXPECT_EQ(-1, hx_renderState.cameraSlot);
  EXPECT_EQ(nullptr, hx_rsCurrentCamera);
  EXPECT_EQ(&hx_rsIdentity, hx_rsView);
  // An empty viewport: nothing is drawn for the camera.
  HX_VIEWPORT* off = HX_viewportCreate(0, -500, 0, 100, 100);
  HX_cameraSetViewport(f, off);
  EXPECT_EQ(0, HX_cameraApply(f));
  HX_cameraSetViewport(f, nullptr);
  HX_surfaceRelease(s);
}

TEST_F(Present, CopyFrameByDistortionAndOffscreen) {
  HX_SURFACE_DESC d = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, 128, 128, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE* s = HX_surfaceCreate(&d);
  hx_frameTargetsBegin();
  hx_rsResetAll();
  // The two options give three outcomes. With distortion off the target reads 0. With distortion
  // on but offscreen off it becomes white, as there is no picture to copy. With both on, the
  // current front buffer is drawn into it.
  HX_setDistortionEnabled(0);
  HX_copyFrame(s);
  EXPECT_EQ(0u, pixel(s->colourSurface));
  HX_setDistortionEnabled(1);
  HX_setOffscreenEnabled(0);
  HX_copyFrame(s);
  EXPECT_EQ(0xFFFFFFFFu, pixel(s->colourSurface));
  HX_setOffscreenEnabled(1);
  const uint32_t mark = PF_gfxTraceMark();
  HX_copyFrame(s);
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_DrawPrimitiveUP, {PF_gfxArg(hx_d3dDevice), PF_GFX_PT_TRIANGLESTRIP, 2},
                                   mark));
  const PfGfxTraceDraw* draw = PF_gfxTraceLastDraw();
  // Four floats of position and two of texture coordinates: 24 bytes. Unlike the quad of the
  // present, these vertices carry no colour.
  EXPECT_EQ(24u, draw->draw.userStride);
  EXPECT_EQ(s->colourSurface, draw->state.renderTarget);
  EXPECT_EQ(hx_front.current.surface->colourTexture, draw->state.texture[0]);
  EXPECT_EQ(PF_GFX_FVF_XYZRHW | PF_GFX_FVF_TEX1, hx_renderState.fvf);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
  HX_surfaceRelease(s);
}

TEST_F(Present, DepthBiasFlatColourAndProjectionBias) {
  hx_frameTargetsBegin();
  hx_rsResetAll();
  hx_rsDepthBiasLevel(3);
  // Render states are 32-bit words, so the float -0.0003 is compared by its bits.
  EXPECT_EQ(bits(3.0f * -0.0001f), dev()->renderState[PF_GFX_RS_DEPTHBIAS]);
  // Without support the call does nothing: level 0 does not reach the device, which keeps the
  // value of level 3.
  hx_depthBiasSupported = 0;
  hx_rsDepthBiasLevel(0);
  EXPECT_EQ(bits(3.0f * -0.0001f), dev()->renderState[PF_GFX_RS_DEPTHBIAS]);
  hx_rsFlatColour(1.0f, 0.5f, 0.0f);
  EXPECT_EQ(0xFFFF7F00u, dev()->renderState[PF_GFX_RS_TEXTUREFACTOR]);
  // Stage 0 passes on the constant factor alone and stage 1 is off, so no texture takes part in
  // the colour.
  EXPECT_EQ(PF_GFX_TA_TFACTOR, dev()->stageState[0][PF_GFX_TSS_COLORARG1]);
  EXPECT_EQ(PF_GFX_TOP_SELECTARG1, dev()->stageState[0][PF_GFX_TSS_COLOROP]);
  EXPECT_EQ(PF_GFX_TOP_DISABLE, dev()->stageState[1][PF_GFX_TSS_COLOROP]);
  HX_CAMERA* c = camera();
  ASSERT_EQ(1, HX_cameraApply(c));
  hx_rsProjectionBias(3);
  // The bias changes only the matrix sent to the device, and the camera keeps its far plane of
  // 100.
  EXPECT_EQ(100.0f, c->clipFar);
  PfGfxMatrix p;
  PF_gfxGetTransform(hx_d3dDevice, PF_GFX_TS_PROJECTION, &p);
  // This element is far / (far - near). Level 3 gives 130 / (130 - 1), a far plane moved from 100
  // to 130 with the near plane still at 1.
  EXPECT_FLOAT_EQ(130.0f / 129.0f, p.m[2][2]);
}

struct StartCase {
  const char* profile;
  int32_t offscreen;
  int16_t width, height;
};
// The parameter names the profile, which the base fixture gets through the virtual profile(), so
// each case starts a device of its own.
class DeviceStartFrontBuffers : public DeviceUp, public ::testing::WithParamInterface<StartCase> {
 protected:
  const char* profile() const override { return GetParam().profile; }
};

TEST_P(DeviceStartFrontBuffers, MadeByTheCapabilitiesWithOffscreenModeByTheTextureRule) {
  const StartCase& c = GetParam();
  EXPECT_EQ(c.offscreen, HX_getOffscreenEnabled());
  // Unlike Present, this fixture does not call HX_frontBuffersInit itself; the buffers have to
  // exist once the base SetUp is done.
  ASSERT_EQ(1, hx_front.created);
  for (const HxFrontBuffer* f : {&hx_front.a, &hx_front.b}) {
    ASSERT_NE(nullptr, f->surface);
    EXPECT_EQ(c.width, f->surface->width);
    EXPECT_EQ(c.height, f->surface->height);
    EXPECT_EQ(HX_SIZE_FULL, f->surface->widthCode);
    EXPECT_EQ(hx_preferredFormat, f->surface->colourFormat);
    ASSERT_NE(nullptr, f->texture);
    EXPECT_STREQ("frontBuffer", f->texture->name);
    EXPECT_EQ(f->surface->colourTexture, f->texture->deviceTexture);
  }
  EXPECT_EQ(0u, pixel(hx_front.b.surface->colourSurface));  // cleared to 0 when made
  EXPECT_NE(nullptr, hx_dev.depthSurface);
}

// The power-of-two profile starts with offscreen mode off, yet its front buffers are made all the
// same. 512 is the largest power of two that fits within both 800 and 600.
INSTANTIATE_TEST_SUITE_P(Profiles, DeviceStartFrontBuffers,
                         ::testing::Values(StartCase{"gl-default", 1, 800, 600},
                                           StartCase{"pow2-only", 0, 512, 512}));

}  // namespace

}  // namespace EMBER_TEST_FILE
