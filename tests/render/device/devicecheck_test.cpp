/*
 * Scripts device states, window events and display requests on a headless device, calls
 * HX_deviceCheck and reads back what changed. The fixture notes the reset count once the device is
 * up, so a test can tell a check that reset the device from one that waited or only cleared a
 * flag. Requests come first and act in a later check, and several tests count how many checks that
 * takes. The gamma step and the display mode lists are tested by direct calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render/device_fixture.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/shader.h"
#include "wim_writer.h"

namespace EMBER_TEST_FILE {

namespace {

class DeviceCheck : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    // A failed ASSERT in the base SetUp returns only from the base, so without this check the test
    // would go on with no device. Errors are cleared and resets counted from here, which leaves
    // the device start out of both.
    if (HasFatalFailure()) return;
    PF_gfxClearErrors();
    resets_ = PF_headlessGfxCounters()->resets;
  }
  uint32_t resetsSince() const { return PF_headlessGfxCounters()->resets - resets_; }
  const PfGfxPresentParams* params() const { return PF_gfxDeviceParams(hx_d3dDevice); }
  void resizeWindow(int32_t w, int32_t h) { PF_headlessPushEvent(PF_WEV_RESIZE, window_, w, h, PF_SIZE_RESTORED, 0); }
  void requestFullScreen(bool on) {
    PLAT_requestDisplayMode(PLAT_getWidth(), PLAT_getHeight(), 32, on ? static_cast<int32_t>(DISPLAY_FULLSCREEN) : 0);
  }
  uint32_t resets_ = 0;
};

TEST_F(DeviceCheck, LostDeviceWaitsThenResetsOnceKeepingEveryRecord) {
  // Resources of both kinds: a back-buffer-sized target (default pool), a
  // fixed-size one and a file texture.
  HX_SURFACE_DESC half = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, HX_SIZE_HALF, HX_SIZE_HALF, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE_DESC fixed = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, 128, 128, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE* a = HX_surfaceCreate(&half);
  HX_SURFACE* b = HX_surfaceCreate(&fixed);
  writeFile("rock.wim", WIM_write([] {
              WimDesc d;
              d.format = PF_GFX_FMT_A8R8G8B8;
              d.width = d.height = 8;
              d.levels = 1;
              d.images.push_back(WIM_pattern(d, 0));
              return d;
            }()));
  HX_TEXTURE* rock = get("rock");
  ASSERT_NE(nullptr, rock->deviceTexture);
  HX_TEXTURE* front = hx_front.a.texture;
  // One scripted answer is used up by each check: the two lost ones give 0 without a reset, the
  // third resets and returns 1, and the fourth finds the device working and resets nothing.
  PF_headlessGfxScriptCooperativeLevel(PF_GFX_DEVICELOST);
  PF_headlessGfxScriptCooperativeLevel(PF_GFX_DEVICELOST);
  PF_headlessGfxScriptCooperativeLevel(PF_GFX_DEVICENOTRESET);
  EXPECT_EQ(0, HX_deviceCheck());
  EXPECT_EQ(0, HX_deviceCheck());
  EXPECT_EQ(0u, resetsSince());
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1u, resetsSince());
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();  // no default-pool resource outlived the reset
  EXPECT_EQ(PF_GFX_OK, PF_gfxTestCooperativeLevel(hx_d3dDevice));
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1u, resetsSince());
  // The same records, with device objects again.
  EXPECT_EQ(a, hx_surfaceListNth(1));
  // New surfaces go to the front of the list, so b, created last, is entry 0. The reset must keep
  // this order as well as the addresses.
  EXPECT_EQ(b, hx_surfaceListNth(0));
  EXPECT_NE(nullptr, a->colourSurface);
  EXPECT_EQ(400, a->width);
  EXPECT_NE(nullptr, b->colourSurface);
  EXPECT_EQ(128, b->width);
  EXPECT_EQ(rock, hx_textureFind(rock->name));
  EXPECT_NE(nullptr, rock->deviceTexture);
  EXPECT_EQ(front, hx_front.a.texture);
  EXPECT_EQ(hx_front.a.surface->colourTexture, front->deviceTexture);
  EXPECT_NE(nullptr, hx_dev.depthSurface);
  EXPECT_EQ(1, HX_getOffscreenEnabled());
  EXPECT_EQ(1, DB_getAllocateNew());
  EXPECT_EQ(HX_RS_STALE_POINTER, reinterpret_cast<uintptr_t>(hx_rsWorld));  // the cache was invalidated
  HX_textureRelease(rock);
  HX_surfaceRelease(a);
  HX_surfaceRelease(b);
}

TEST_F(DeviceCheck, VertexShadersKeepTheirRecordsAndTheCacheSetsThemAgain) {
  static const PfGfxVertexElement decl[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
                                            PF_GFX_DECL_END};
  HX_VSHADER* v = HX_vshaderGet(nullptr, decl);
  HX_vshaderGet(nullptr, decl);
  ASSERT_EQ(2, v->refCount);
  hx_frameTargetsBegin();
  hx_rsResetAll();
  // Gives the cache and the device a declaration and wireframe before the reset. A cache that kept
  // them could take the same calls afterwards as repeats and send nothing.
  hx_rsSetVertexDecl(v->declaration);
  hx_rsWireframeOn();
  PF_gfxRelease(hx_front.backBuffer);  // the frame's references go at the present
  PF_gfxRelease(hx_front.depth);
  hx_front.backBuffer = hx_front.depth = nullptr;
  PF_headlessGfxScriptCooperativeLevel(PF_GFX_DEVICENOTRESET);
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1u, resetsSince());
  EXPECT_EQ(2, v->refCount);
  EXPECT_EQ(v, *reinterpret_cast<HX_VSHADER**>(DB_getList(DB_KIND_VSHADER)));
  ASSERT_NE(nullptr, v->declaration);
  // The reset left the device without a declaration and solid: the cache sends both again.
  EXPECT_EQ(PF_GFX_OK, hx_rsSetVertexDecl(v->declaration));
  EXPECT_EQ(v->declaration, PF_gfxDeviceState(hx_d3dDevice)->decl);
  hx_rsWireframeOn();
  EXPECT_EQ(PF_GFX_FILL_WIREFRAME, PF_gfxDeviceState(hx_d3dDevice)->renderState[PF_GFX_RS_FILLMODE]);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
  HX_vshaderRelease(v);
  HX_vshaderRelease(v);
}

TEST_F(DeviceCheck, MinimiseAndRestoreDoesNotReset) {
  resizeWindow(0, 0);  // a minimised window has no client area
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1, hx_dev.minimised);
  resizeWindow(800, 600);
  // Restoring takes two checks: the first leaves the resize pending, the second settles it. 800 x
  // 600 is the size the back buffer already has, so no reset follows.
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1, hx_dev.resizePending);
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(0, hx_dev.resizePending);
  EXPECT_EQ(0, hx_dev.minimised);
  EXPECT_EQ(0u, resetsSince());
}

TEST_F(DeviceCheck, DragResizeResetsOnceTheDisplaySizeMatches) {
  resizeWindow(1024, 700);
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1, hx_dev.resizePending);  // the shell still shows 800 x 600
  EXPECT_EQ(0u, resetsSince());
  // However often the check ran, the reset waited for the shell's size to equal the window's. It
  // then comes once, in the next check.
  PLAT_requestScreenSize(1024, 700);
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1u, resetsSince());
  EXPECT_EQ(0, hx_dev.resizePending);
  EXPECT_EQ(1024u, params()->backBufferWidth);
  EXPECT_EQ(700u, params()->backBufferHeight);
  EXPECT_EQ(1024, hx_front.a.surface->width);  // back-buffer-sized targets follow
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1u, resetsSince());
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(DeviceCheck, WindowChangeRecreatesOnTheNewWindowSize) {
  resizeWindow(640, 480);
  EXPECT_EQ(1, HX_deviceCheck());  // pending: not yet shown by the shell
  // The request says 800 x 600, but DISPLAY_WINDOW_CHANGED makes the window's own size win: the
  // shell and the back buffer both end at 640 x 480, and the flag is gone after the check.
  PLAT_requestDisplayMode(800, 600, 32, static_cast<int32_t>(DISPLAY_WINDOW_CHANGED));
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_GE(resetsSince(), 1u);
  EXPECT_EQ(0, PLAT_getDisplayFlags() & static_cast<int32_t>(DISPLAY_WINDOW_CHANGED));
  EXPECT_EQ(640, PLAT_getWidth());
  EXPECT_EQ(480, PLAT_getHeight());
  EXPECT_EQ(640u, params()->backBufferWidth);
  EXPECT_EQ(1, params()->windowed);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(DeviceCheck, WindowedAndFullScreenSwitchRecreate) {
  requestFullScreen(true);
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1u, resetsSince());
  EXPECT_EQ(0, params()->windowed);
  // Full screen flips with two back buffers and a window discards, so a switch has to rebuild the
  // present parameters and not just turn the windowed flag.
  EXPECT_EQ(PF_GFX_SWAPEFFECT_FLIP, params()->swapEffect);
  EXPECT_EQ(2u, params()->backBufferCount);
  EXPECT_EQ(800u, params()->backBufferWidth);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(1u, resetsSince());
  requestFullScreen(false);
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(2u, resetsSince());
  EXPECT_EQ(1, params()->windowed);
  EXPECT_EQ(PF_GFX_SWAPEFFECT_DISCARD, params()->swapEffect);
  EXPECT_EQ(800u, params()->backBufferWidth);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

// Gamma steps up from 0.3 to 0.31 and down from 0.6 to 0.59, while 0.5 itself counts as low and
// goes up to 0.51. With both gamma flags at 0 it stays put.
TEST_F(DeviceCheck, EachPresentationSwitchMovesGammaByAHundredth) {
  ASSERT_EQ(1, hx_fullScreenGamma);
  const struct {
    float before, after;
  } cases[] = {{0.5f, 0.51f}, {0.6f, 0.59f}, {0.3f, 0.31f}};
  // Runs the switch without HX_deviceCheck, so the device resources have to be released before it
  // and made again after it here.
  auto switchOnce = [this] {
    hx_deviceReleaseResources();
    EXPECT_EQ(PF_GFX_OK, switchPresentation(&hx_device, window_, 1)) << PF_gfxLastError();
    hx_deviceRecreateResources();
  };
  for (const auto& c : cases) {
    HX_setGamma(c.before);
    switchOnce();
    EXPECT_FLOAT_EQ(c.after, HX_getGamma()) << c.before;
  }
  hx_fullScreenGamma = hx_calibrateGamma = 0;
  HX_setGamma(0.5f);
  switchOnce();
  EXPECT_FLOAT_EQ(0.5f, HX_getGamma());
}

TEST_F(DeviceCheck, ModeListTakesEachSizeOnceAndThirtyTwoBitOnly) {
  HX_DISPLAYMODE list[16];
  const int32_t n = HX_enumDisplayModes(list, 16);
  ASSERT_EQ(4, n);
  const int16_t sizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  const HX_DEVICEINFO& rec = hx_device.adapters[0].devices[0];
  for (int i = 0; i < n; i++) {
    EXPECT_EQ(sizes[i][0], list[i].width);
    EXPECT_EQ(sizes[i][1], list[i].height);
    EXPECT_EQ(32, list[i].bits);
    EXPECT_EQ(static_cast<int16_t>(PF_GFX_FMT_X8R8G8B8), list[i].format);
    // modeIndex counts in the device record, not in the list. The record also holds 16-bit modes,
    // which the list leaves out, so the two positions differ.
    EXPECT_EQ(static_cast<uint32_t>(list[i].width), rec.modes[list[i].modeIndex].width);
  }
  EXPECT_EQ(2, HX_enumDisplayModes(list, 2));
}

TEST_F(DeviceCheck, ModeListFallsBackToSixteenBitAndSkipsSmallModes) {
  static HX_DEVICEINFO rec;
  rec.modeCount = 0;
  const HX_MODEINFO modes[] = {{320, 240, PF_GFX_FMT_R5G6B5, 0x40, 0},  {640, 480, PF_GFX_FMT_R5G6B5, 0x40, 0},
                               {640, 480, PF_GFX_FMT_R5G6B5, 0x40, 0},  {800, 400, PF_GFX_FMT_R5G6B5, 0x40, 0},
                               {800, 600, PF_GFX_FMT_X1R5G5B5, 0x40, 0}};
  for (const HX_MODEINFO& m : modes) rec.modes[rec.modeCount++] = m;
  HX_DISPLAYMODE list[8];
  // Entry 0 is too small, entry 2 repeats entry 1 and entry 3 is only 400 high, so entries 1 and 4
  // remain. X1R5G5B5 is accepted in the fallback just like R5G6B5.
  ASSERT_EQ(2, hx_displayModeList(&rec, list, 8));
  EXPECT_EQ(640, list[0].width);
  EXPECT_EQ(16, list[0].bits);
  EXPECT_EQ(1, list[0].modeIndex);
  EXPECT_EQ(800, list[1].width);
  EXPECT_EQ(4, list[1].modeIndex);
  rec.modes[rec.modeCount++] = {1024, 768, PF_GFX_FMT_X8R8G8B8, 0x40, 0};
  // A single 32-bit mode ends the fallback: the 16-bit entries are still in the record, yet the
  // list shrinks from two to one.
  ASSERT_EQ(1, hx_displayModeList(&rec, list, 8));
  EXPECT_EQ(32, list[0].bits);
}

TEST_F(DeviceCheck, SetDisplayModeWhileWindowedChangesNothing) {
  HX_DISPLAYMODE list[16];
  ASSERT_EQ(4, HX_enumDisplayModes(list, 16));
  HX_DEVICEINFO& rec = hx_device.adapters[hx_device.currentAdapter].devices[0];
  const uint32_t mode = rec.currentMode;
  // Entry 2 is 1024 x 768. In a window the call leaves the record, the request flag and the
  // shell's size as they were, so the check finds nothing to do.
  HX_setDisplayMode(list, 2);
  EXPECT_EQ(mode, rec.currentMode);
  EXPECT_EQ(0, hx_dev.modeChangeRequested);
  EXPECT_EQ(800, PLAT_getWidth());
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(0u, resetsSince());
}

TEST_F(DeviceCheck, SetDisplayModeInFullScreenChangesTheModeAtTheNextCheck) {
  requestFullScreen(true);
  ASSERT_EQ(1, HX_deviceCheck());
  HX_DISPLAYMODE list[16];
  ASSERT_EQ(4, HX_enumDisplayModes(list, 16));
  HX_setDisplayMode(list, 2);
  EXPECT_EQ(1, hx_dev.modeChangeRequested);
  // The shell's size moves at once and the back buffer waits for the next check, so between the
  // two calls the widths differ: 1024 against 800.
  EXPECT_EQ(1024, PLAT_getWidth());
  EXPECT_EQ(800u, params()->backBufferWidth);
  EXPECT_EQ(1, HX_deviceCheck());
  EXPECT_EQ(0, hx_dev.modeChangeRequested);
  EXPECT_EQ(1024u, params()->backBufferWidth);
  EXPECT_EQ(768u, params()->backBufferHeight);
  EXPECT_EQ(0, params()->windowed);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
