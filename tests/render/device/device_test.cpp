/*
 * Tests how the renderer picks and starts its graphics device on the headless graphics backend,
 * where a named profile decides what the pretend hardware can do. HX_apiStart leads from the
 * adapter's modes through the checks on behaviour and depth format to a created device, then sets
 * its default states. Tests that need another profile, mode or trace arrange it before the start,
 * since the choices are made there. The DeviceRules tests call the single decisions directly,
 * without a device. Failures are seen through the last message box and the result.
 */
#include "render/device/device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/device_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// A device failure's box text: the text, then the result's name.
std::string withName(const char* text, int32_t result) {
  // A result without a name leaves the text alone, without the two newlines.
  const char* name = PF_gfxErrorName(result);
  return std::string(text) + (name ? std::string("\n\n") + name : "");
}

class DeviceStart : public DeviceUp {};

TEST_F(DeviceStart, ChoosesAdapterDeviceModeBehaviourAndDepth) {
  ASSERT_NE(nullptr, hx_d3d);
  ASSERT_NE(nullptr, hx_d3dDevice);
  // The global and the record must name the same device, since code may reach it through either.
  EXPECT_EQ(hx_d3dDevice, hx_device.device);
  EXPECT_EQ(1u, hx_device.adapterCount);
  EXPECT_EQ(0u, hx_device.currentAdapter);
  EXPECT_EQ(1, hx_device.windowed);
  const HX_ADAPTERINFO* a = hx_device.ops->currentAdapter(&hx_device);
  ASSERT_GE(a->deviceCount, 1u);
  const HX_DEVICEINFO& rec = a->devices[a->currentDevice];
  EXPECT_EQ(PF_GFX_DEVTYPE_HAL, rec.type);
  EXPECT_STREQ("HAL", rec.name);
  EXPECT_EQ(1, rec.canDoWindowed);
  const HX_MODEINFO& m = rec.modes[rec.currentMode];
  EXPECT_EQ(800u, m.width);  // the shell's 800x600 in a 32-bit format: no A8R8G8B8 mode exists
  EXPECT_EQ(600u, m.height);
  EXPECT_EQ(PF_GFX_FMT_X8R8G8B8, m.format);
  EXPECT_EQ(0x40u, m.behaviour);  // the pure device is never accepted
  EXPECT_EQ(PF_GFX_FMT_D24S8, m.depthFormat);
  // Modes sorted by format (higher value first), then width, then height.
  EXPECT_EQ(PF_GFX_FMT_R5G6B5, rec.modes[0].format);
  EXPECT_EQ(640u, rec.modes[0].width);
  // The X8R8G8B8 desktop gives an A8R8G8B8 back buffer.
  const PfGfxPresentParams* p = PF_gfxDeviceParams(hx_d3dDevice);
  EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, p->backBufferFormat);
  EXPECT_EQ(1, p->windowed);
  EXPECT_EQ(PF_GFX_SWAPEFFECT_DISCARD, p->swapEffect);
  // In a window the back buffer follows the shell's window size.
  EXPECT_EQ(static_cast<uint32_t>(PLAT_getWidth()), p->backBufferWidth);
  EXPECT_NE(nullptr, hx_dev.depthSurface);
  // A normal start raises no box at all, neither warning nor error.
  EXPECT_EQ(0, PF_headlessLastBox()->count);
  EXPECT_EQ(0, hx_pow2Only);
  EXPECT_EQ(1, hx_offscreenAllowed);
  EXPECT_EQ(1, hx_borderAddressing);
  EXPECT_EQ(1, hx_depthBiasSupported);
}

TEST_F(DeviceStart, QuadIndicesDrawAStripWithDegenerateJoins) {
  ASSERT_NE(nullptr, hx_quadIndices);
  EXPECT_EQ(256u, hx_quadCount);
  PfGfxIndexBufferDesc desc;
  ASSERT_EQ(PF_GFX_OK, PF_gfxIndexBufferGetDesc(hx_quadIndices, &desc));
  // 256 quads take 4 indices each and the 255 joins between them 2 each: 1024 + 510 = 1534
  // indices, at 2 bytes each 3068. The last quad needs no join.
  EXPECT_EQ(3068u, desc.size);
  const auto* idx = reinterpret_cast<const uint16_t*>(PF_gfxIndexBufferBytes(hx_quadIndices));
  // Quad 0 is 0 1 2 3; the join repeats 3 and then 4, the next quad's first index. Triangles with
  // a repeated index have no area, so one strip can draw separate quads.
  const std::vector<uint16_t> head(idx, idx + 10);
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 3, 4, 4, 5, 6, 7}), head);
  // A quad and its join take 6 indices, so the last quad starts at 255 * 6 = 1530 with vertex 255
  // * 4 = 1020, and the join before it lies at 1528 and 1529.
  EXPECT_EQ(1019, idx[1528]);  // the last join
  EXPECT_EQ(1020, idx[1529]);
  EXPECT_EQ(1023, idx[1533]);
}

TEST_F(DeviceStart, MissingBlendCapsShowABoxAndGoOn) {
  // The pointer leads to the caps that applyCapabilities reads, so an edit here takes effect. The
  // copy is needed to put them back.
  PfGfxCaps* caps = hx_device.ops->currentCaps(&hx_device);
  const PfGfxCaps saved = *caps;
  // Clears a single blend bit and leaves the others, so just one box is due.
  caps->srcBlendCaps &= ~PF_gfxBlendCap(PF_GFX_BLEND_SRCALPHA);
  hx_device.ops->applyCapabilities(&hx_device);
  *caps = saved;
  EXPECT_EQ(1, PF_headlessLastBox()->count);
  EXPECT_STREQ("HX ERROR", PF_headlessLastBox()->title);
  EXPECT_EQ(withName("Texture Blend Error", PF_GFX_E_FAIL), PF_headlessLastBox()->text);
  EXPECT_NE(nullptr, hx_dev.depthSurface);  // re-made in its remembered format
  // With the caps restored the call adds no box, and the count stays at 1.
  hx_device.ops->applyCapabilities(&hx_device);
  EXPECT_EQ(1, PF_headlessLastBox()->count);
}

TEST_F(DeviceStart, StopReleasesEverything) {
  hx_frontBuffersFree();  // the renderer's shut-down frees them before the device stops
  HX_apiStop();
  EXPECT_EQ(nullptr, hx_d3d);
  EXPECT_EQ(nullptr, hx_d3dDevice);
  EXPECT_EQ(nullptr, hx_quadIndices);
  EXPECT_EQ(0u, PF_headlessGfxCounters()->devicesAlive);
}

class DeviceStates : public DeviceUp {
 protected:
  void SetUp() override {
    // Has to be set before the base SetUp, which reads it; the test then calls HX_apiStart itself,
    // once the trace, profile or mode is ready.
    startDevice_ = false;
    DeviceUp::SetUp();
  }
};

TEST_F(DeviceStates, DefaultStatesAreSetInOrder) {
  // Tracing starts before the device does, so the calls made during the start are on record.
  PF_gfxTraceEnable(1);
  ASSERT_EQ(0, HX_apiStart());
  std::vector<std::pair<uint64_t, uint64_t>> states;
  uint32_t textures = 0, samplers = 0;
  // The mark is the number of entries so far, so the loop covers the trace from its beginning.
  for (uint32_t i = 0; i < PF_gfxTraceMark(); i++) {
    const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
    // The arguments at 1 and 2 are the state and its value.
    if (e->call == PF_GFXCALL_SetRenderState) states.emplace_back(e->args[1], e->args[2]);
    if (e->call == PF_GFXCALL_SetTexture) textures++;
    if (e->call == PF_GFXCALL_SetSamplerState) samplers++;
  }
  const std::vector<std::pair<uint64_t, uint64_t>> want = {
      {PF_GFX_RS_CULLMODE, PF_GFX_CULL_CCW},      {PF_GFX_RS_LIGHTING, 0},
      {PF_GFX_RS_ALPHABLENDENABLE, 1},            {PF_GFX_RS_DESTBLEND, PF_GFX_BLEND_ZERO},
      {PF_GFX_RS_SRCBLEND, PF_GFX_BLEND_ONE},     {PF_GFX_RS_BLENDOP, PF_GFX_BLENDOP_ADD},
      {PF_GFX_RS_ALPHATESTENABLE, 1},             {PF_GFX_RS_ALPHAFUNC, PF_GFX_CMP_GREATEREQUAL},
      {PF_GFX_RS_ALPHAREF, 100},                  {PF_GFX_RS_ZENABLE, PF_GFX_ZB_TRUE},
      {PF_GFX_RS_DEPTHBIAS, 0},                   {PF_GFX_RS_FILLMODE, PF_GFX_FILL_SOLID},
  };
  // Compares the whole list, so a state that is added, dropped or moved in the start fails here
  // and the table has to change with it.
  EXPECT_EQ(want, states);
  PfGfxCaps caps;
  PF_gfxGetDeviceCaps(hx_d3dDevice, &caps);
  // One SetTexture and four sampler calls for each texture the device can use at once: 8 textures
  // would give 32 sampler calls.
  EXPECT_EQ(caps.maxSimultaneousTextures, textures);
  EXPECT_EQ(caps.maxSimultaneousTextures * 4, samplers);
  const PfGfxState* s = PF_gfxDeviceState(hx_d3dDevice);
  // Slots 0, 7 and 3 are looked at to show that the defaults go beyond the first stage and
  // sampler.
  EXPECT_EQ(PF_GFX_TOP_DISABLE, s->stageState[0][PF_GFX_TSS_COLOROP]);
  EXPECT_EQ(PF_GFX_TA_CURRENT, s->stageState[7][PF_GFX_TSS_ALPHAARG2]);
  EXPECT_EQ(PF_GFX_TEXF_LINEAR, s->samplerState[3][PF_GFX_SAMP_MIPFILTER]);
  PF_gfxTraceEnable(0);
}

// Start failures: the code's box and HX_apiStart answering -1.
struct Failure {
  const char* name;
  const char* profile;
  // Runs just before the start to set up the fault; null where the profile alone makes the start
  // fail.
  void (*arrange)();
  const char* title;
  // The full text expected in the box, with the result's name already added where there is one.
  std::string text;
};

class DeviceFailure : public DeviceUp, public ::testing::WithParamInterface<Failure> {
 protected:
  // Each case brings its own profile, which the base fixture asks for through this method.
  const char* profile() const override { return GetParam().profile; }
  void SetUp() override {
    startDevice_ = false;
    DeviceUp::SetUp();
  }
};
TEST_P(DeviceFailure, ShowsTheBoxAndFails) {
  if (GetParam().arrange) GetParam().arrange();
  EXPECT_EQ(-1, HX_apiStart());
  const PfHeadlessBox* box = PF_headlessLastBox();
  // Exactly one box: a caller further up must not report the same failure again.
  EXPECT_EQ(1, box->count);
  EXPECT_EQ(PF_BOX_ERROR, box->kind);
  EXPECT_STREQ(GetParam().title, box->title);
  EXPECT_EQ(GetParam().text, box->text);
  // A failed start must leave the global null, because other code tests it for a device.
  EXPECT_EQ(nullptr, hx_d3dDevice);
}
// The two "HX ERROR" boxes end with the result's name, while the "HX ENGINE" boxes are fixed text
// without it. The box for a failed creation also gives the size and formats that were tried. The
// lambda at the end turns the name field into the test's name, so it may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Profiles, DeviceFailure,
    ::testing::Values(
        Failure{"oldRuntime", "gl-default", [] { PF_headlessGfxSetRuntimeVersion(0.0f); }, "HX ERROR",
                withName("Requires DirectX 9 or above", PF_GFX_E_FAIL)},
        Failure{"noFactory", "gl-default", [] { PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_FACTORY, 0); },
                "HX ENGINE",
                "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is "
                "correctly installed on your\nsystem.  Also make sure that this program\nwas compiled with header "
                "files that match\nthe installed DirectX DLLs."},
        Failure{"noHal", "no-hal", nullptr, "HX ENGINE", "No hardware-accelerated Direct3D devices\nwere found."},
        Failure{"windowedOtherFormat", "windowed-other-format", nullptr, "HX ENGINE",
                "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop display "
                "settings.\n"},
        Failure{"createFails", "gl-default",
                [] { PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_DEVICE, PF_GFX_NOTAVAILABLE); }, "HX ERROR",
                withName("Failed to Create a D3D Device! \n\n Width = 800\n Height = 600\n Format = "
                         "D3DFMT_A8R8G8B8\n Stencil Format = D3DFMT_D24S8\n",
                         PF_GFX_NOTAVAILABLE)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceStates, FullScreenTakesTheChosenMode) {
  // Requested before the start, which reads the shell's mode when it chooses between window and
  // full screen.
  PLAT_requestDisplayMode(1024, 768, 32, static_cast<int32_t>(DISPLAY_FULLSCREEN));
  ASSERT_EQ(0, HX_apiStart());
  const PfGfxPresentParams* p = PF_gfxDeviceParams(hx_d3dDevice);
  EXPECT_EQ(0, p->windowed);
  EXPECT_EQ(1024u, p->backBufferWidth);
  EXPECT_EQ(768u, p->backBufferHeight);
  // Full screen flips between two back buffers, where the windowed start discards.
  EXPECT_EQ(2u, p->backBufferCount);
  EXPECT_EQ(PF_GFX_SWAPEFFECT_FLIP, p->swapEffect);
  EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, p->backBufferFormat);  // the X8R8G8B8 mode, promoted
  EXPECT_EQ(1, hx_dev.showWindow);
}

TEST_F(DeviceStates, AnOldDriverIsWarnedAboutAndTheStartGoesOn) {
  struct Case {
    uint32_t vendor;
    uint64_t version;
    int boxes;
  } cases[] = {{0x10DE, 0x0006000E000A11AAull, 1}, {0x10DE, 0x0006000E000A11ABull, 0}, {0x8086, 1, 0}};
  for (const Case& c : cases) {
    // Each round starts afresh. On the first one no device is running yet, so HX_apiStop must also
    // cope with that.
    HX_apiStop();
    hx_deviceReset0();
    ASSERT_EQ(1, PF_headlessGfxUseProfile("gl-default"));
    // Clears the recorded boxes too: the second round expects none right after the first has shown
    // one.
    PF_headlessReset(nullptr);
    PfGfxAdapterIdentifier id = {};
    std::snprintf(id.description, sizeof id.description, "card");
    id.vendorId = c.vendor;
    id.driverVersion = c.version;
    // Set after the profile is chosen and before the start, which reads the identifier for its
    // driver check.
    PF_headlessGfxSetIdentifier(&id);
    // Still 0 for the old driver: the box is a warning and does not stop the start.
    ASSERT_EQ(0, HX_apiStart());
    EXPECT_EQ(c.boxes, PF_headlessLastBox()->count) << std::hex << c.version;
    if (c.boxes) {
      EXPECT_STREQ("Warning", PF_headlessLastBox()->title);
    }
  }
}

TEST_F(DeviceStates, OldVertexShadersStartWithSoftwareProcessing) {
  HX_apiStop();
  hx_deviceReset0();
  ASSERT_EQ(1, PF_headlessGfxUseProfile("old-vs"));
  ASSERT_EQ(0, HX_apiStart());
  const HX_DEVICEINFO& rec = hx_device.adapters[0].devices[0];
  // 0x20 where the default profile gives 0x40: the weaker vertex shader support turns the hardware
  // behaviour down.
  EXPECT_EQ(0x20u, rec.modes[rec.currentMode].behaviour);
}

TEST_F(DeviceStates, PowerOfTwoDevicesGetNoOffscreenFeatures) {
  ASSERT_EQ(1, PF_headlessGfxUseProfile("pow2-only"));
  ASSERT_EQ(0, HX_apiStart());
  // The one limit carries through: no offscreen targets are allowed, and so bloom and feedback,
  // which depend on them, are off as well.
  EXPECT_EQ(1, hx_pow2Only);
  EXPECT_EQ(0, hx_offscreenAllowed);
  EXPECT_EQ(0, hx_offscreenEnabled);
  EXPECT_EQ(0, HX_getBloomEnabled());
  EXPECT_EQ(0, HX_getFeedbackEnabled());
}

TEST_F(DeviceStates, AnAbsentVideoModeIsFatal) {
  // Only the third slot is filled, and its 0 refuses the mode; the null slots stand for hooks that
  // aren't installed.
  const PlatHookFn table[PLAT_HOOK_COUNT] = {nullptr, nullptr, [](void*) { return 0; }};
  PLAT_installHooks("HX", table);
  // The start ends the process here and does not return -1, so it runs in a child; the text is
  // matched against what the child writes to stderr.
  EXPECT_EXIT(HX_apiStart(), ::testing::ExitedWithCode(1), "Error initialising videomode");
}

TEST(DeviceRules, AcceptBehaviour) {
  hx_deviceReset0();
  // With shader version 1.1, 8 streams and 4 stages pass while 7 streams fail, yet versions 0.0
  // and 1.0 pass with only 1 or 2 of each. 0x50 is refused with the same caps that pass with 0x40,
  // so the added 0x10 is what fails.
  struct Case {
    uint32_t vs, streams, stages, flags;
    int32_t want;
  } cases[] = {
      {PF_gfxVsVersion(0, 0), 1, 1, 0x40, PF_GFX_OK},  {PF_gfxVsVersion(1, 0), 2, 2, 0x20, PF_GFX_OK},
      {PF_gfxVsVersion(1, 1), 8, 4, 0x40, PF_GFX_OK},  {PF_gfxVsVersion(1, 1), 7, 4, 0x40, PF_GFX_E_FAIL},
      {PF_gfxVsVersion(2, 0), 8, 3, 0x80, PF_GFX_E_FAIL}, {PF_gfxVsVersion(0, 0), 1, 1, 0x50, PF_GFX_E_FAIL},
  };
  for (const Case& c : cases) {
    // Only the three caps under test are filled in; the rest of the record stays zero.
    HX_DEVICEINFO rec = {};
    rec.caps.vertexShaderVersion = c.vs;
    rec.caps.maxStreams = c.streams;
    rec.caps.maxTextureBlendStages = c.stages;
    EXPECT_EQ(c.want, hx_device.ops->acceptBehaviour(&hx_device, &rec, c.flags, PF_GFX_FMT_X8R8G8B8))
        << std::hex << c.vs << " " << c.flags;
  }
}

TEST(DeviceRules, ChooseMode) {
  hx_deviceReset0();
  HX_DEVICEINFO rec = {};
  // Left unsorted on purpose of the cases below: their last number is an index into this list, 0
  // to 4.
  const HX_MODEINFO modes[] = {{640, 480, PF_GFX_FMT_R5G6B5, 0, 0},   {800, 600, PF_GFX_FMT_R5G6B5, 0, 0},
                               {640, 480, PF_GFX_FMT_X8R8G8B8, 0, 0}, {1024, 768, PF_GFX_FMT_X8R8G8B8, 0, 0},
                               {800, 600, PF_GFX_FMT_A8R8G8B8, 0, 0}};
  for (const HX_MODEINFO& m : modes) rec.modes[rec.modeCount++] = m;
  struct Case {
    uint32_t preferred, w, h, want;
  } cases[] = {
      {PF_GFX_FMT_A8R8G8B8, 800, 600, 4},  // the preferred format at that size
      {PF_GFX_FMT_X8R8G8B8, 800, 600, 3},  // none: the first 32-bit at least that big
      {0, 640, 480, 2},                    // no preference: 32-bit first
      {0, 800, 600, 4},
      {PF_GFX_FMT_R5G6B5, 2000, 2000, 0},  // nothing that big: entry 0
  };
  for (const Case& c : cases) {
    // The preference is a global that chooseMode reads, so it is set for each case and put back to
    // A8R8G8B8 after the loop.
    hx_preferredFormat = c.preferred;
    // For X8R8G8B8 at 800 by 600 there is no exact match: entry 2 is too small, so entry 3, 1024
    // by 768, is taken.
    chooseMode(&rec, c.w, c.h);
    EXPECT_EQ(c.want, rec.currentMode) << c.preferred << " " << c.w;
  }
  hx_preferredFormat = PF_GFX_FMT_A8R8G8B8;
  // With an empty list currentMode is still 0, though no counted entry stands behind it; a caller
  // has to look at modeCount.
  rec.modeCount = 0;
  chooseMode(&rec, 800, 600);
  EXPECT_EQ(0u, rec.currentMode);
}

TEST(DeviceRules, OldDriverBoundaries) {
  // The high half is compared before the low one: 0x0006000D000A11FF is old although its low half
  // is above that of the limit, 0x0006000E000A11AB. The second vendor has its own limit, ending in
  // 18D8, and a version equal to the limit is not old.
  struct Case {
    uint32_t vendor;
    uint64_t version;
    int want;
  } cases[] = {
      {0x10DE, 0x0006000E000A11ABull, 0}, {0x10DE, 0x0006000E000A11AAull, 1}, {0x10DE, 0x0006000D000A11FFull, 1},
      {0x10DE, 0x0007000000000000ull, 0}, {0x1002, 0x0006000E000A18D7ull, 1}, {0x1002, 0x0006000E000A18D8ull, 0},
      {0x8086, 0, 0},                     {0x10DE, 0xFFFFFFFF00000000ull, 1},  // a negative high word is older
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, hx_driverIsOld(c.vendor, c.version)) << std::hex << c.version;
}

// Needs a started device, unlike the DeviceRules tests, because the search asks the backend which
// depth formats it supports.
class DepthFormats : public DeviceUp {};
TEST_F(DepthFormats, FindDepthFormatFollowsTheBitsAsked) {
  // A supported preference wins without its bits being compared, so D32 is returned for 24 and 8
  // although it has no stencil. Without one, 24 and 0 give D24X8, not D24S8. The answer 0 means
  // that no format holds the bits, as with 32 and 8.
  struct Case {
    uint32_t preferred, depth, stencil, want;
  } cases[] = {
      {PF_GFX_FMT_D24S8, 24, 8, PF_GFX_FMT_D24S8},
      {0, 24, 8, PF_GFX_FMT_D24S8},
      {PF_GFX_FMT_D32, 24, 8, PF_GFX_FMT_D32},
      {0, 16, 0, PF_GFX_FMT_D16},
      {0, 24, 0, PF_GFX_FMT_D24X8},
      {0, 32, 0, PF_GFX_FMT_D32},
      {0, 32, 8, 0},
      {PF_GFX_FMT_D15S1, 15, 1, PF_GFX_FMT_D24S8},  // not on this device: the next that holds the bits
  };
  for (const Case& c : cases) {
    // The preference is a global but the minimum bits belong to the device record; all three are
    // set anew for each case, so none carries over.
    hx_preferredDepthFormat = c.preferred;
    hx_device.minDepthBits = c.depth;
    hx_device.minStencilBits = c.stencil;
    EXPECT_EQ(c.want, findDepthFormat(&hx_device, 0, PF_GFX_DEVTYPE_HAL, PF_GFX_FMT_X8R8G8B8))
        << c.preferred << " " << c.depth << " " << c.stencil;
  }
}

TEST(DeviceRules, FormatNames) {
  EXPECT_STREQ("D3DFMT_A8R8G8B8", hx_formatName(PF_GFX_FMT_A8R8G8B8));
  EXPECT_STREQ("D3DFMT_DXT5", hx_formatName(PF_GFX_FMT_DXT5));
  // An unlisted value still gives a string, not null, so the name can go straight into a message.
  EXPECT_STREQ("D3DFMT_UNKNOWN", hx_formatName(12345));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
