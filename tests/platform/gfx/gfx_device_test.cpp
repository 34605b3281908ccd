// The graphics device through its headless backend: every profile end to end,
// the device behaviours the renderer relies on, the trace.
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "gfx_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

struct Vertex {
  float x, y, z;
};

// Three corners of three floats each, so 12 bytes a corner and 36 in all. The same array fills a
// vertex buffer and is handed straight to draws from memory, which is why those calls pass a
// stride of 12.
const float kTriangle[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// A vs_1_1 program reading a position and a colour.
std::vector<uint32_t> colourShader() {
  // The second argument of SB_begin is 0 here and 1 in textureShader, which tells a vertex program
  // from a pixel program. M4x4 reads four constants from c0 on, the ones the profile test sets as
  // an identity matrix. The two inputs match the POSITION and COLOR elements of that test's
  // declaration.
  ShaderBuilder b;
  SB_begin(&b, 0, 1, 1);
  SB_comment(&b, "position and colour");
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_dcl(&b, PF_GFX_DECLUSAGE_COLOR, 0, SB_v(1));
  SB_op(&b, PF_GFX_SOP_M4x4, {SB_oPos(), SB_v(0), SB_c(0)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(0), SB_v(1)});
  return SB_end(&b);
}

// The two forms follow the rules of their shader versions. From 2.0 on, texture coordinates and
// samplers must be declared, the sampling names both, and the result goes to oC0. In 1.x the
// sampling instruction names just t0, which then holds the texel, and the result is what is left
// in r0. The caller picks 2.0 or 1.1 from the device's caps.
std::vector<uint32_t> textureShader(uint32_t major, uint32_t minor) {
  ShaderBuilder b;
  SB_begin(&b, 1, major, minor);
  if (major >= 2) {
    SB_dcl(&b, 0, 0, SB_mask(SB_t(0), "xy"));
    SB_dclSampler(&b, PF_GFX_STT_2D, SB_s(0));
    SB_op(&b, PF_GFX_SOP_TEX, {SB_r(0), SB_t(0), SB_s(0)});
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_r(0)});
  } else {
    SB_op(&b, PF_GFX_SOP_TEX, {SB_t(0)});
    SB_op(&b, PF_GFX_SOP_MUL, {SB_r(0), SB_t(0), SB_v(0)});
  }
  return SB_end(&b);
}

// ---------------------------------------------------------------------------
// Every profile: make the device, every resource kind, every state group,
// draw in a scene, lose and reset the device, read the trace.

class GfxProfile : public GfxTest, public ::testing::WithParamInterface<const char*> {};

// One device lives through the whole test, and later steps lean on earlier ones: the bytes put
// into the managed texture are looked for again after the reset, the trace checks count on exactly
// three draws, and the ambient colour must be set once before it can be seen to go back to 0. An
// added draw or state change has to be reflected in those checks.
TEST_P(GfxProfile, DeviceResourcesStatesDrawsLossAndReset) {
  const std::string profile = GetParam();
  // The profile is chosen before the factory is made, since the questions put to that factory are
  // meant to be answered by the profile.
  ASSERT_EQ(PF_headlessGfxUseProfile(profile.c_str()), 1);
  gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
  ASSERT_NE(gfx, nullptr);
  ASSERT_EQ(PF_gfxGetAdapterCount(gfx), 1u);
  EXPECT_FLOAT_EQ(PF_gfxRuntimeVersion(), 9.0f);

  // The device type and flags the profile offers.
  PfGfxCaps caps;
  // The hardware type serves the other profiles; "no-hal" refuses it, so there the rest of the
  // test runs on the reference type.
  uint32_t type = PF_GFX_DEVTYPE_HAL;
  if (profile == "no-hal") {
    EXPECT_EQ(PF_gfxGetDeviceCaps(gfx, 0, PF_GFX_DEVTYPE_HAL, &caps), PF_GFX_NOTAVAILABLE);
    type = PF_GFX_DEVTYPE_REF;
  }
  ASSERT_EQ(PF_gfxGetDeviceCaps(gfx, 0, type, &caps), PF_GFX_OK);
  // Asking for hardware vertex processing where the caps lack it fails the creation, as the
  // "old-vs" rows of ProfilesDecideWhatTheDeviceAccepts show, so the flag is derived from the caps
  // instead of being fixed.
  uint32_t flags = (caps.devCaps & PF_GFX_DEVCAPS_HWTRANSFORMANDLIGHT) ? PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING
                                                                       : PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING;
  PfGfxDisplayMode desktop;
  ASSERT_EQ(PF_gfxGetAdapterDisplayMode(gfx, 0, &desktop), PF_GFX_OK);
  // A window has to share the desktop's format. Where the profile refuses that, the device is made
  // full screen below with a format and size of its own, and width and height follow the same
  // choice.
  bool windowed = PF_gfxCheckDeviceType(gfx, 0, type, desktop.format, desktop.format, 1) == PF_GFX_OK;
  EXPECT_EQ(windowed, profile != "windowed-other-format");
  params = windowedParams();
  if (!windowed) {
    params.windowed = 0;
    params.backBufferWidth = 800;
    params.backBufferHeight = 600;
    params.backBufferFormat = PF_GFX_FMT_X8R8G8B8;
    params.backBufferCount = 2;
    params.swapEffect = PF_GFX_SWAPEFFECT_FLIP;
  }
  ASSERT_EQ(PF_gfxCreateDevice(gfx, 0, type, window, flags, &params, &device), PF_GFX_OK) << lastError();
  uint32_t width = windowed ? 640u : 800u, height = windowed ? 480u : 600u;
  // Creation takes params by pointer. What it holds afterwards has to be the size in use, 640 in a
  // window or 800 full screen, because the resets below are given the same structure.
  EXPECT_EQ(params.backBufferWidth, width);

  // Every resource kind, made and locked.
  PfGfxTexture* managed = texture(64, 64, 0, PF_GFX_POOL_MANAGED, PF_GFX_FMT_A8R8G8B8, 0);
  ASSERT_NE(managed, nullptr);
  // The level count passed is 0, which asks for the full chain down to one pixel: 64, 32, 16, 8,
  // 4, 2, 1 makes seven.
  EXPECT_EQ(PF_gfxTextureGetLevelCount(managed), 7u);
  PfGfxLockedRect lr;
  // Level 2 is 64 halved twice, 16 pixels a side. At 4 bytes a pixel its rows are 64 bytes with no
  // gap between them, so the single memset of 16 * 16 * 4 bytes stays within the level.
  ASSERT_EQ(PF_gfxTextureLockRect(managed, 2, &lr, nullptr, 0), PF_GFX_OK);
  EXPECT_EQ(lr.pitch, 16 * 4);
  std::memset(lr.bits, 0xAB, 16 * 16 * 4);
  ASSERT_EQ(PF_gfxTextureUnlockRect(managed, 2), PF_GFX_OK);
  PfGfxTexture* dxt = texture(16, 16, 0, PF_GFX_POOL_MANAGED, PF_GFX_FMT_DXT5);
  ASSERT_EQ(PF_gfxTextureLockRect(dxt, 0, &lr, nullptr, 0), PF_GFX_OK);
  // DXT5 stores blocks of 4 x 4 pixels in 16 bytes each, and the pitch counts one row of blocks,
  // not of pixels: 16 / 4 = 4 blocks, 64 bytes.
  EXPECT_EQ(lr.pitch, 4 * 16);
  ASSERT_EQ(PF_gfxTextureUnlockRect(dxt, 0), PF_GFX_OK);
  PfGfxTexture* target = texture(128, 128, PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
  PfGfxTexture* dynamic = texture(32, 32, PF_GFX_USAGE_DYNAMIC, PF_GFX_POOL_DEFAULT);
  // Discarding is meant for dynamic resources: the old contents are given up, so the lock need not
  // wait for draws that still use them. The texture is made with the dynamic usage for this.
  ASSERT_EQ(PF_gfxTextureLockRect(dynamic, 0, &lr, nullptr, PF_GFX_LOCK_DISCARD), PF_GFX_OK);
  ASSERT_EQ(PF_gfxTextureUnlockRect(dynamic, 0), PF_GFX_OK);
  PfGfxCubeTexture* cube = nullptr;
  ASSERT_EQ(PF_gfxCreateCubeTexture(device, 32, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &cube), PF_GFX_OK);
  keep(cube);
  ASSERT_EQ(PF_gfxCubeTextureLockRect(cube, PF_GFX_CUBE_NEGATIVE_Z, 0, &lr, nullptr, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxCubeTextureUnlockRect(cube, PF_GFX_CUBE_NEGATIVE_Z, 0), PF_GFX_OK);
  PfGfxSurface* depth = nullptr;
  ASSERT_EQ(PF_gfxCreateDepthStencilSurface(device, width, height, PF_GFX_FMT_D24S8, 0, 0, 1, &depth), PF_GFX_OK);
  keep(depth);
  PfGfxSurface* colour = nullptr;
  // The 1 before the result pointer makes the target lockable, which the lock that follows depends
  // on.
  ASSERT_EQ(PF_gfxCreateRenderTarget(device, 64, 32, PF_GFX_FMT_X8R8G8B8, 0, 0, 1, &colour), PF_GFX_OK);
  keep(colour);
  ASSERT_EQ(PF_gfxSurfaceLockRect(colour, &lr, nullptr, 0), PF_GFX_OK);
  EXPECT_EQ(lr.pitch, 64 * 4);
  ASSERT_EQ(PF_gfxSurfaceUnlockRect(colour), PF_GFX_OK);
  PfGfxSurface* plain = nullptr;
  ASSERT_EQ(PF_gfxCreateOffscreenPlainSurface(device, 16, 16, PF_GFX_FMT_X8R8G8B8, PF_GFX_POOL_SYSTEMMEM, &plain),
            PF_GFX_OK);
  keep(plain);
  ASSERT_EQ(PF_gfxSurfaceLockRect(plain, &lr, nullptr, PF_GFX_LOCK_READONLY), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSurfaceUnlockRect(plain), PF_GFX_OK);
  PfGfxVertexBuffer* vb = positions(3);
  void* bytes;
  // An offset and a size of 0 lock the whole buffer. It holds three positions of 12 bytes, exactly
  // the 36 bytes of kTriangle.
  ASSERT_EQ(PF_gfxVertexBufferLock(vb, 0, 0, &bytes, 0), PF_GFX_OK);
  std::memcpy(bytes, kTriangle, sizeof kTriangle);
  ASSERT_EQ(PF_gfxVertexBufferUnlock(vb), PF_GFX_OK);
  PfGfxIndexBuffer* ib = nullptr;
  // Six bytes are three 16-bit indices, one triangle.
  ASSERT_EQ(PF_gfxCreateIndexBuffer(device, 6, PF_GFX_USAGE_WRITEONLY, PF_GFX_FMT_INDEX16, PF_GFX_POOL_MANAGED, &ib),
            PF_GFX_OK);
  keep(ib);
  ASSERT_EQ(PF_gfxIndexBufferLock(ib, 0, 6, &bytes, 0), PF_GFX_OK);
  const uint16_t idx[] = {0, 1, 2};
  std::memcpy(bytes, idx, sizeof idx);
  ASSERT_EQ(PF_gfxIndexBufferUnlock(ib), PF_GFX_OK);
  // Positions come from stream 0 and colours from stream 1, so the draw with the shader needs both
  // streams bound, with strides of 12 and 4 bytes. The usages are what ties these elements to the
  // inputs that colourShader declares.
  const PfGfxVertexElement elements[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
                                         {1, 0, PF_GFX_DECLTYPE_D3DCOLOR, 0, PF_GFX_DECLUSAGE_COLOR, 0},
                                         PF_GFX_DECL_END};
  PfGfxVertexDecl* decl = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexDeclaration(device, elements, &decl), PF_GFX_OK) << lastError();
  keep(decl);
  PfGfxVertexShader* vs = nullptr;
  std::vector<uint32_t> vsWords = colourShader();
  ASSERT_EQ(PF_gfxCreateVertexShader(device, vsWords.data(), &vs), PF_GFX_OK) << lastError();
  keep(vs);
  PfGfxPixelShader* ps = nullptr;
  std::vector<uint32_t> psWords = textureShader(caps.pixelShaderVersion >= PF_gfxPsVersion(2, 0) ? 2 : 1,
                                                caps.pixelShaderVersion >= PF_gfxPsVersion(2, 0) ? 0 : 1);
  ASSERT_EQ(PF_gfxCreatePixelShader(device, psWords.data(), &ps), PF_GFX_OK) << lastError();
  keep(ps);

  // Every state group.
  EXPECT_EQ(PF_gfxSetRenderState(device, PF_GFX_RS_AMBIENT, 0x00404040), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetRenderState(device, PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE), PF_GFX_OK);
  // Stage 1 is off by default. Switched on here, it makes the draws without a pixel shader read
  // the cube texture as well as the one on stage 0, so both have to stay alive until the draws are
  // done.
  EXPECT_EQ(PF_gfxSetTextureStageState(device, 1, PF_GFX_TSS_COLOROP, PF_GFX_TOP_MODULATE), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_ADDRESSU, PF_GFX_TADDRESS_CLAMP), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetTexture(device, 0, managed), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetTexture(device, 1, cube), PF_GFX_OK);
  PfGfxMatrix m = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}}};
  EXPECT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_WORLD, &m), PF_GFX_OK);
  PfGfxMaterial mat = {};
  mat.diffuse = {1, 0, 0, 1};
  EXPECT_EQ(PF_gfxSetMaterial(device, &mat), PF_GFX_OK);
  PfGfxLight light = {};
  light.type = PF_GFX_LIGHT_POINT;
  light.range = 10;
  EXPECT_EQ(PF_gfxSetLight(device, 0, &light), PF_GFX_OK);
  EXPECT_EQ(PF_gfxLightEnable(device, 0, 1), PF_GFX_OK);
  PfGfxViewport vp = {10, 10, 100, 100, 0, 1};
  EXPECT_EQ(PF_gfxSetViewport(device, &vp), PF_GFX_OK);
  PfGfxPaletteEntry palette[256] = {};
  EXPECT_EQ(PF_gfxSetPaletteEntries(device, 0, palette), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetCurrentTexturePalette(device, 0), PF_GFX_OK);
  float consts[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Four constants from register 0 form an identity matrix, which is the whole range that the M4x4
  // of colourShader reads.
  EXPECT_EQ(PF_gfxSetVertexShaderConstantF(device, 0, consts, 4), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetPixelShaderConstantF(device, 0, consts, 1), PF_GFX_OK);
  PfGfxGammaRamp ramp = {};
  PF_gfxSetGammaRamp(device, 0, PF_GFX_SGR_NO_CALIBRATION, &ramp);
  // The clear below asks for depth and stencil, and such a clear is refused without a depth
  // surface or with a format that has no stencil. D24S8 has both.
  EXPECT_EQ(PF_gfxSetDepthStencilSurface(device, depth), PF_GFX_OK);

  // Draws in a scene: with the shader and declaration, with a vertex format,
  // from memory.
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  EXPECT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL, 0, 1.0f, 0),
            PF_GFX_OK);
  PfGfxVertexBuffer* colours = nullptr;
  // Three colours of 4 bytes, one for each vertex the indexed draw reads.
  ASSERT_EQ(PF_gfxCreateVertexBuffer(device, 12, 0, 0, PF_GFX_POOL_MANAGED, &colours), PF_GFX_OK);
  keep(colours);
  EXPECT_EQ(PF_gfxSetVertexDeclaration(device, decl), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetVertexShader(device, vs), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetPixelShader(device, ps), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetStreamSource(device, 0, vb, 0, 12), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetStreamSource(device, 1, colours, 0, 4), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetIndices(device, ib), PF_GFX_OK);
  EXPECT_EQ(PF_gfxDrawIndexedPrimitive(device, PF_GFX_PT_TRIANGLELIST, 0, 0, 3, 0, 1), PF_GFX_OK) << lastError();
  // Null shaders hand the draw back to the fixed pipeline. The vertex format set next replaces the
  // two-stream declaration, so from here on positions alone are read, from stream 0.
  EXPECT_EQ(PF_gfxSetVertexShader(device, nullptr), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetPixelShader(device, nullptr), PF_GFX_OK);
  EXPECT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ), PF_GFX_OK);
  EXPECT_EQ(PF_gfxDrawPrimitive(device, PF_GFX_PT_TRIANGLELIST, 0, 1), PF_GFX_OK) << lastError();
  // Here the vertices come from kTriangle and not from a buffer. Such a draw leaves stream 0
  // unbound, so it comes last; a buffer draw after it would have to bind the stream again.
  EXPECT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 1, kTriangle, 12), PF_GFX_OK) << lastError();
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  EXPECT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
  EXPECT_EQ(PF_headlessGfxCounters()->draws, 3u);

  // The trace: one ambient setting, the last draw with its state.
  EXPECT_EQ(PF_gfxTraceCountOf(PF_GFXCALL_SetRenderState, {PF_gfxArg(device), PF_GFX_RS_AMBIENT, 0x00404040}), 1u);
  const PfGfxTraceDraw* last = PF_gfxTraceLastDraw();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->call, PF_GFXCALL_DrawPrimitiveUP);
  EXPECT_EQ(last->draw.primitiveType, PF_GFX_PT_TRIANGLESTRIP);
  EXPECT_EQ(last->draw.userStride, 12u);
  EXPECT_EQ(last->state.renderState[PF_GFX_RS_AMBIENT], 0x00404040u);
  EXPECT_EQ(last->state.fvf, static_cast<uint32_t>(PF_GFX_FVF_XYZ));
  // The draw was made between BeginScene and EndScene and before the first Present, hence scene 1
  // and frame 0. Present ends a frame, so a later draw would be counted in frame 1.
  EXPECT_EQ(PF_gfxTraceEntry(last->entry)->scene, 1);
  EXPECT_EQ(PF_gfxTraceEntry(last->entry)->frame, 0u);

  // Lost, then ready for a reset.
  ASSERT_EQ(PF_headlessGfxScriptCooperativeLevel(PF_GFX_DEVICELOST), 1);
  ASSERT_EQ(PF_headlessGfxScriptCooperativeLevel(PF_GFX_DEVICENOTRESET), 1);
  EXPECT_EQ(PF_gfxTestCooperativeLevel(device), PF_GFX_DEVICELOST);
  EXPECT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_DEVICELOST);
  EXPECT_EQ(PF_gfxTestCooperativeLevel(device), PF_GFX_DEVICENOTRESET);
  // The default pool goes first; the managed texture keeps its bytes.
  EXPECT_EQ(PF_gfxReset(device, &params), PF_GFX_INVALIDCALL);
  expectRefused("resources of the default pool live");
  for (void* o : {static_cast<void*>(target), static_cast<void*>(dynamic), static_cast<void*>(depth),
                  static_cast<void*>(colour)})
    EXPECT_EQ(PF_gfxRelease(o), 0u);
  ASSERT_EQ(PF_gfxReset(device, &params), PF_GFX_OK) << lastError();
  EXPECT_EQ(PF_gfxTestCooperativeLevel(device), PF_GFX_OK);
  // The first and the last byte of the level are checked, so a copy that was restored only in part
  // would show.
  ASSERT_EQ(PF_gfxTextureLockRect(managed, 2, &lr, nullptr, PF_GFX_LOCK_READONLY), PF_GFX_OK);
  EXPECT_EQ(static_cast<uint8_t*>(lr.bits)[0], 0xAB);
  EXPECT_EQ(static_cast<uint8_t*>(lr.bits)[16 * 16 * 4 - 1], 0xAB);
  ASSERT_EQ(PF_gfxTextureUnlockRect(managed, 2), PF_GFX_OK);
  // A reset puts the states back.
  uint32_t v;
  ASSERT_EQ(PF_gfxGetRenderState(device, PF_GFX_RS_AMBIENT, &v), PF_GFX_OK);
  EXPECT_EQ(v, 0u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, GfxProfile,
                         ::testing::Values("gl-default", "pow2-only", "no-border", "p8-ok", "old-vs", "no-hal",
                                           "windowed-other-format"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Names of parameterized tests may hold only letters, digits and
                           // underscores, so "gl-default" becomes "gl_default". Two profiles must
                           // not differ only in a dash against an underscore, or their names would
                           // clash.
                           std::string s = info.param;
                           for (char& ch : s)
                             if (ch == '-') ch = '_';
                           return s;
                         });

// What each profile answers about itself.
TEST_F(GfxTest, ProfilesAnswerTheirCapsAndFormats) {
  struct Row {
    const char* profile;
    uint32_t textureFormat;
    int32_t formatOk;
    uint32_t capsBit;  // in textureCaps, textureAddressCaps or nothing
    int32_t pow2, border;
    uint32_t vsVersion, streams;
  };
  // "gl-default" has two rows, as one row can ask about one texture format: DXT5 is offered and P8
  // is not. "no-hal" has no row because the loop asks for the hardware type, which that profile
  // refuses.
  const Row rows[] = {
      {"gl-default", PF_GFX_FMT_DXT5, 1, 0, 0, 1, PF_gfxVsVersion(2, 0), 16},
      {"gl-default", PF_GFX_FMT_P8, 0, 0, 0, 1, PF_gfxVsVersion(2, 0), 16},
      {"pow2-only", PF_GFX_FMT_DXT1, 1, 0, 1, 1, PF_gfxVsVersion(2, 0), 16},
      {"no-border", PF_GFX_FMT_DXT3, 1, 0, 0, 0, PF_gfxVsVersion(2, 0), 16},
      {"p8-ok", PF_GFX_FMT_P8, 1, 0, 0, 1, PF_gfxVsVersion(2, 0), 16},
      {"old-vs", PF_GFX_FMT_A8R8G8B8, 1, 0, 0, 1, PF_gfxVsVersion(0, 0), 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.profile);
    // Each row makes a factory of its own after choosing its profile, and the release at the end
    // of the loop must bring its count to 0, so nothing of one profile is still alive when the
    // next is chosen.
    ASSERT_EQ(PF_headlessGfxUseProfile(r.profile), 1);
    PfGfx* f = PF_gfxCreate(PF_GFX_SDK_VERSION);
    ASSERT_NE(f, nullptr);
    PfGfxCaps caps;
    ASSERT_EQ(PF_gfxGetDeviceCaps(f, 0, PF_GFX_DEVTYPE_HAL, &caps), PF_GFX_OK);
    EXPECT_EQ(PF_gfxCheckDeviceFormat(f, 0, PF_GFX_DEVTYPE_HAL, PF_GFX_FMT_X8R8G8B8, 0, PF_GFX_RTYPE_TEXTURE,
                                      r.textureFormat) == PF_GFX_OK,
              r.formatOk != 0);
    // The POW2 bit alone restricts textures to powers of two. With NONPOW2CONDITIONAL beside it
    // other sizes are allowed under conditions, so the profile counts as restricted only when the
    // first bit is set and the second is not.
    bool pow2 = (caps.textureCaps & PF_GFX_PTEXTURECAPS_POW2) && !(caps.textureCaps & PF_GFX_PTEXTURECAPS_NONPOW2CONDITIONAL);
    EXPECT_EQ(pow2, r.pow2 != 0);
    EXPECT_EQ((caps.textureAddressCaps & PF_GFX_PTADDRESSCAPS_BORDER) != 0, r.border != 0);
    EXPECT_NE(caps.rasterCaps & PF_GFX_PRASTERCAPS_DEPTHBIAS, 0u);
    EXPECT_EQ(caps.vertexShaderVersion, r.vsVersion);
    EXPECT_EQ(caps.maxStreams, r.streams);
    // Matching a depth format is asked with the display format and the target format apart: D24S8
    // has to go with an A8R8G8B8 target on an X8R8G8B8 display.
    EXPECT_EQ(PF_gfxCheckDepthStencilMatch(f, 0, PF_GFX_DEVTYPE_HAL, PF_GFX_FMT_X8R8G8B8, PF_GFX_FMT_A8R8G8B8,
                                           PF_GFX_FMT_D24S8),
              PF_GFX_OK);
    EXPECT_EQ(PF_gfxCheckDeviceFormat(f, 0, PF_GFX_DEVTYPE_HAL, PF_GFX_FMT_X8R8G8B8, PF_GFX_USAGE_DEPTHSTENCIL,
                                      PF_GFX_RTYPE_SURFACE, PF_GFX_FMT_D24X4S4),
              PF_GFX_NOTAVAILABLE);
    EXPECT_EQ(PF_gfxRelease(f), 0u);
  }
  EXPECT_EQ(PF_headlessGfxUseProfile("no-such-profile"), 0);
}

TEST_F(GfxTest, ModesDifferingOnlyInRefreshRateAreListedTwice) {
  gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
  ASSERT_NE(gfx, nullptr);
  uint32_t n = PF_gfxGetAdapterModeCount(gfx, 0, PF_GFX_FMT_X8R8G8B8);
  // The format of a display mode has no alpha, so the same question for A8R8G8B8 finds no mode at
  // all. Code that walks the modes must cope with a count of 0.
  ASSERT_EQ(n, 5u);
  EXPECT_EQ(PF_gfxGetAdapterModeCount(gfx, 0, PF_GFX_FMT_A8R8G8B8), 0u);
  int at1024 = 0;
  for (uint32_t i = 0; i < n; i++) {
    PfGfxDisplayMode m;
    ASSERT_EQ(PF_gfxEnumAdapterModes(gfx, 0, PF_GFX_FMT_X8R8G8B8, i, &m), PF_GFX_OK);
    EXPECT_EQ(m.format, static_cast<uint32_t>(PF_GFX_FMT_X8R8G8B8));
    // The comparison adds 1 for each mode of that size. A total of 2 means that a list built from
    // width and height alone would show 1024 x 768 twice.
    at1024 += m.width == 1024 && m.height == 768;
  }
  EXPECT_EQ(at1024, 2);
  PfGfxDisplayMode m;
  // Valid indices run from 0 to n - 1, so n itself, 5 here, is the first one past the end.
  EXPECT_EQ(PF_gfxEnumAdapterModes(gfx, 0, PF_GFX_FMT_X8R8G8B8, n, &m), PF_GFX_INVALIDCALL);
  expectRefused("does not exist");
}

TEST_F(GfxTest, FactoryVersionRuntimeVersionAndErrorNames) {
  // A wrong interface version gives a null factory and a recorded message, not a factory that
  // fails later.
  EXPECT_EQ(PF_gfxCreate(30), nullptr);
  expectRefused("version 30");
  PF_headlessGfxSetRuntimeVersion(0.0f);
  EXPECT_FLOAT_EQ(PF_gfxRuntimeVersion(), 0.0f);
  // The scripted failure serves one call: this creation returns null and the next one, a few lines
  // down, succeeds. That success also shows that a runtime version of 0 does not by itself stop
  // the factory from being made.
  PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_FACTORY, 0);
  EXPECT_EQ(PF_gfxCreate(PF_GFX_SDK_VERSION), nullptr);
  // The adapter answers the identifier a test gives it.
  PfGfxAdapterIdentifier id = {};
  std::strcpy(id.description, "old card");
  id.vendorId = 0x10DE;
  id.driverVersion = 0x0006000E000A11AAull;
  // The identifier is set before the factory is made, and the factory has to hand back the same
  // description, vendor and 64-bit driver version.
  PF_headlessGfxSetIdentifier(&id);
  gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
  ASSERT_NE(gfx, nullptr);
  PfGfxAdapterIdentifier got;
  ASSERT_EQ(PF_gfxGetAdapterIdentifier(gfx, 0, 0, &got), PF_GFX_OK);
  EXPECT_STREQ(got.description, "old card");
  EXPECT_EQ(got.vendorId, 0x10DEu);
  EXPECT_EQ(got.driverVersion, 0x0006000E000A11AAull);
  // GetAdapterCount answers 1, so 0 is the only adapter number that can be used.
  EXPECT_EQ(PF_gfxGetAdapterIdentifier(gfx, 1, 0, &got), PF_GFX_INVALIDCALL);
  expectRefused("no adapter 1");
  struct Row {
    int32_t result;
    const char* name;
  };
  const Row rows[] = {{PF_GFX_DEVICELOST, "D3DERR_DEVICELOST"},
                      {PF_GFX_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
                      {PF_GFX_E_OUTOFMEMORY, "E_OUTOFMEMORY"},
                      {PF_GFX_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
                      {PF_GFX_INVALIDCALL, "D3DERR_INVALIDCALL"},
                      {PF_GFX_E_FAIL, "E_FAIL"},
                      {PF_GFX_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"}};
  for (const Row& r : rows) EXPECT_STREQ(PF_gfxErrorName(r.result), r.name);
  // A code without a name gives null, not an empty or made-up string, so a caller that prints the
  // name has to check for that.
  EXPECT_EQ(PF_gfxErrorName(0x82000001), nullptr);
  // The numbers the renderer's messages print.
  EXPECT_EQ(static_cast<uint32_t>(PF_GFX_DEVICELOST), 0x88760868u);
  // These values are pinned because they appear in text.
  // AReleasedObjectIsCaughtWithTheCallThatMadeIt, for one, expects 21 for A8R8G8B8 in the recorded
  // call.
  EXPECT_EQ(static_cast<uint32_t>(PF_GFX_DEVICENOTRESET), 0x88760869u);
  EXPECT_EQ(PF_GFX_FMT_A8R8G8B8, 21u);
  EXPECT_EQ(PF_GFX_FMT_D24S8, 75u);
  EXPECT_EQ(PF_GFX_FMT_DXT1, 0x31545844u);
  EXPECT_EQ(PF_GFX_RS_AMBIENT, 139u);
}

// ---------------------------------------------------------------------------
// Behaviours the renderer relies on.

TEST_F(GfxTest, SetRenderTargetMakesTheViewportTheWholeTarget) {
  makeDevice();
  // Each value differs from what the viewport must become, the depth range included, so a field
  // that SetRenderTarget failed to set would be seen.
  PfGfxViewport vp = {5, 6, 70, 80, 0.25f, 0.75f};
  ASSERT_EQ(PF_gfxSetViewport(device, &vp), PF_GFX_OK);
  PfGfxTexture* t = texture(256, 128, PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
  PfGfxSurface* level = nullptr;
  ASSERT_EQ(PF_gfxTextureGetSurfaceLevel(t, 0, &level), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, level), PF_GFX_OK);
  // The target is answered with a reference, on its texture.
  PfGfxSurface* current = nullptr;
  // A level surface has no count of its own but shares its texture's: one reference from the
  // creation and one from GetSurfaceLevel make 2. Setting the surface as the target adds none.
  EXPECT_EQ(PF_gfxRefCount(t), 2u);
  ASSERT_EQ(PF_gfxGetRenderTarget(device, 0, &current), PF_GFX_OK);
  EXPECT_EQ(current, level);
  EXPECT_EQ(PF_gfxRefCount(t), 3u);
  // GetRenderTarget did add one, giving 3, and releasing the surface takes it off the shared count
  // again. Code that asks for the target and forgets this release keeps the texture alive and
  // blocks a later reset.
  EXPECT_EQ(PF_gfxRelease(current), 2u);
  PfGfxViewport got;
  ASSERT_EQ(PF_gfxGetViewport(device, &got), PF_GFX_OK);
  EXPECT_EQ(got.x, 0u);
  EXPECT_EQ(got.y, 0u);
  EXPECT_EQ(got.width, 256u);
  EXPECT_EQ(got.height, 128u);
  EXPECT_EQ(got.minZ, 0.0f);
  EXPECT_EQ(got.maxZ, 1.0f);
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &back), PF_GFX_OK);
  // The back buffer becomes the target before the level is given up, and the viewport must follow
  // once more, from 256 x 128 to 640 x 480.
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, back), PF_GFX_OK);
  ASSERT_EQ(PF_gfxGetViewport(device, &got), PF_GFX_OK);
  EXPECT_EQ(got.width, 640u);
  EXPECT_EQ(got.height, 480u);
  PF_gfxRelease(back);
  PF_gfxRelease(level);
}

TEST_F(GfxTest, GetBackBufferAndDepthSurfaceCountReferences) {
  makeDevice();
  PfGfxSurface* back = nullptr;
  PfGfxSurface* again = nullptr;
  // Without an automatic depth surface and with none set, the answer is NOTFOUND and a null
  // pointer. That is a normal state of a device, which a renderer has to tell apart from a
  // failure.
  EXPECT_EQ(PF_gfxGetDepthStencilSurface(device, &back), PF_GFX_NOTFOUND);
  EXPECT_EQ(back, nullptr);
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &back), PF_GFX_OK);
  // The count shows what callers hold, not the device's own hold on its back buffer, so the first
  // GetBackBuffer gives 1. Asking twice gives the same surface with 2.
  EXPECT_EQ(PF_gfxRefCount(back), 1u);
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &again), PF_GFX_OK);
  EXPECT_EQ(again, back);
  EXPECT_EQ(PF_gfxRefCount(back), 2u);
  EXPECT_EQ(PF_gfxRelease(again), 1u);
  // Held once more than the device holds it: no reset.
  EXPECT_EQ(PF_gfxReset(device, &params), PF_GFX_INVALIDCALL);
  expectRefused("the back buffer is still held (1 references)");
  // A count of 0 does not end the back buffer, since the device still owns it. It does clear the
  // way for the reset that was refused just before.
  EXPECT_EQ(PF_gfxRelease(back), 0u);
  EXPECT_EQ(PF_gfxReset(device, &params), PF_GFX_OK);
  // The device's back buffer stays the device's: released once more is refused.
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &back), PF_GFX_OK);
  EXPECT_EQ(PF_gfxRelease(back), 0u);
  // The second release has no reference to take. It answers 0 again and does not go below it, and
  // the mistake is recorded as a message.
  EXPECT_EQ(PF_gfxRelease(back), 0u);
  expectRefused("released more often than it was referenced");
  // A depth surface set on the device is answered with a reference.
  PfGfxSurface* depth = nullptr;
  ASSERT_EQ(PF_gfxCreateDepthStencilSurface(device, 640, 480, PF_GFX_FMT_D24S8, 0, 0, 1, &depth), PF_GFX_OK);
  keep(depth);
  ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, depth), PF_GFX_OK);
  PfGfxSurface* got = nullptr;
  ASSERT_EQ(PF_gfxGetDepthStencilSurface(device, &got), PF_GFX_OK);
  EXPECT_EQ(got, depth);
  // One reference is the creator's and one comes from the Get call. Being set on the device is not
  // counted, so the creator must keep its own reference for as long as the surface is in use.
  EXPECT_EQ(PF_gfxRefCount(depth), 2u);
  EXPECT_EQ(PF_gfxRelease(got), 1u);
}

TEST_F(GfxTest, ResetWaitsForTheDefaultTextureAndKeepsManagedBytes) {
  makeDevice();
  PfGfxTexture* def = texture(64, 64, PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
  PfGfxTexture* managed = texture(4, 4, 0, PF_GFX_POOL_MANAGED);
  PfGfxTexture* system = texture(4, 4, 0, PF_GFX_POOL_SYSTEMMEM);
  PfGfxLockedRect lr;
  ASSERT_EQ(PF_gfxTextureLockRect(managed, 0, &lr, nullptr, 0), PF_GFX_OK);
  // Sixteen different values, 0x11223344 up to 0x11223353, fill the 4 x 4 texture, so bytes that
  // were lost, shifted or mixed up by the reset would all be noticed.
  for (int i = 0; i < 16; i++) static_cast<uint32_t*>(lr.bits)[i] = 0x11223344u + i;
  ASSERT_EQ(PF_gfxTextureUnlockRect(managed, 0), PF_GFX_OK);
  EXPECT_EQ(PF_gfxReset(device, &params), PF_GFX_INVALIDCALL);
  expectRefused("CreateTexture(0x");  // names the call that made the texture that lives
  // Only the default-pool texture has to go. The managed and the system memory texture stay alive
  // across the reset that now succeeds.
  EXPECT_EQ(PF_gfxRelease(def), 0u);
  ASSERT_EQ(PF_gfxReset(device, &params), PF_GFX_OK);
  ASSERT_EQ(PF_gfxTextureLockRect(managed, 0, &lr, nullptr, PF_GFX_LOCK_READONLY), PF_GFX_OK);
  for (int i = 0; i < 16; i++) EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[i], 0x11223344u + i);
  ASSERT_EQ(PF_gfxTextureUnlockRect(managed, 0), PF_GFX_OK);
  EXPECT_EQ(PF_gfxRefCount(system), 1u);
  // A failed reset leaves the device waiting for one that works.
  PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_RESET, PF_GFX_DEVICELOST);
  // The device was working before this call. The failed reset leaves it unusable: it reports
  // DEVICENOTRESET, Present answers DEVICELOST, and only a reset that succeeds brings it back.
  EXPECT_EQ(PF_gfxReset(device, &params), PF_GFX_DEVICELOST);
  EXPECT_EQ(PF_gfxTestCooperativeLevel(device), PF_GFX_DEVICENOTRESET);
  EXPECT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_DEVICELOST);
  EXPECT_EQ(PF_gfxReset(device, &params), PF_GFX_OK);
  EXPECT_EQ(PF_gfxTestCooperativeLevel(device), PF_GFX_OK);
}

TEST_F(GfxTest, AReleasedObjectIsCaughtWithTheCallThatMadeIt) {
  makeDevice();
  PfGfxTexture* t = nullptr;
  ASSERT_EQ(PF_gfxCreateTexture(device, 32, 16, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &t), PF_GFX_OK);
  std::string origin = PF_gfxCreatedBy(t);
  EXPECT_EQ(origin.rfind("CreateTexture(0x", 0), 0u) << origin;
  // The first argument is the device's address, which changes from run to run, so the comparison
  // starts at the first comma. After the size 32 x 16 come one level, no usage, format 21
  // (A8R8G8B8) and the managed pool.
  EXPECT_EQ(origin.substr(origin.find(", ")), ", 32, 16, 1, 0, 21, 1)");
  ASSERT_EQ(PF_gfxSetTexture(device, 0, t), PF_GFX_OK);
  // The texture is bound to stage 0, yet its count drops to 0. A binding holds no reference, so a
  // renderer must unbind a texture or replace it before the next draw that would read it.
  EXPECT_EQ(PF_gfxRelease(t), 0u);
  EXPECT_EQ(PF_gfxSetTexture(device, 1, t), PF_GFX_INVALIDCALL);
  expectRefused(("SetTexture: uses a released texture made by " + origin).c_str());
  // Still bound to stage 0: the draw that would read it is refused too.
  PfGfxVertexBuffer* vb = positions(3);
  ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetStreamSource(device, 0, vb, 0, 12), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  EXPECT_EQ(PF_gfxDrawPrimitive(device, PF_GFX_PT_TRIANGLELIST, 0, 1), PF_GFX_INVALIDCALL);
  expectRefused("DrawPrimitive: uses a released texture made by CreateTexture");
  // With stage 0 switched off the texture is not read.
  ASSERT_EQ(PF_gfxSetTextureStageState(device, 0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_DISABLE), PF_GFX_OK);
  EXPECT_EQ(PF_gfxDrawPrimitive(device, PF_GFX_PT_TRIANGLELIST, 0, 1), PF_GFX_OK);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  // A released object cannot be brought back. AddRef answers 0 and records the misuse.
  EXPECT_EQ(PF_gfxAddRef(t), 0u);
  expectRefused("AddRef: uses a released texture");
}

// A program that makes and releases resources for ever (levels loaded and
// left) holds a bounded number of records: the released ones are kept only
// for a while, to name them when they are used, and for as long as a live
// device has them bound.
TEST_F(GfxTest, ReleasedRecordsStayBoundedWhileTheRecentAndTheBoundAreNamed) {
  makeDevice();
  // The count is taken after the device is made, so whatever the device itself needs is part of
  // the baseline and not of the growth measured below.
  const uint32_t start = PF_gfxRecordsKept(gfx);
  PfGfxTexture* bound = nullptr;
  ASSERT_EQ(PF_gfxCreateTexture(device, 8, 8, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &bound), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, bound), PF_GFX_OK);
  // Released first and still bound, this texture is the oldest candidate for dropping during the
  // whole loop. Only the binding keeps its record.
  EXPECT_EQ(PF_gfxRelease(bound), 0u);
  PfGfxTexture* last = nullptr;
  for (int i = 0; i < 3000; i++) {
    // A texture and its three level surfaces: four records each.
    ASSERT_EQ(PF_gfxCreateTexture(device, 4, 4, 3, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &last), PF_GFX_OK);
    EXPECT_EQ(PF_gfxRelease(last), 0u);
  }
  const uint32_t kept = PF_gfxRecordsKept(gfx);
  // The loop makes 3000 * 4 = 12000 records. If released ones were never dropped, the count would
  // rise by that much; the limit allows fewer than 1100 above the start.
  EXPECT_LT(kept, start + 1100u) << "records of released resources pile up";
  // The last one released is still caught and named, and so is the first:
  // it is still bound to stage 0.
  EXPECT_EQ(PF_gfxSetTexture(device, 1, last), PF_GFX_INVALIDCALL);
  expectRefused("SetTexture: uses a released texture made by CreateTexture(");
  EXPECT_EQ(PF_gfxSetTexture(device, 1, bound), PF_GFX_INVALIDCALL);
  expectRefused("SetTexture: uses a released texture made by CreateTexture(");
  // Unbound, it goes with the next releases; the count stays where it was.
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(PF_gfxCreateTexture(device, 4, 4, 3, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &last), PF_GFX_OK);
    EXPECT_EQ(PF_gfxRelease(last), 0u);
  }
  // Two more textures bring eight new records. The count may not rise even so, because older ones,
  // with the unbound texture now among them, have to give way.
  EXPECT_LE(PF_gfxRecordsKept(gfx), kept);
}

// Records come from storage the factory keeps: a record dropped from the
// released ones kept goes back to it and the next resource of its kind takes
// it. Resources that come and go for ever (a movie's texture, each level's
// buffers) stop allocating once the records kept are at their bound, and a
// dropped record reads as no graphics object until it is taken again.
TEST_F(GfxTest, ResourcesThatComeAndGoReuseTheStorageOfDroppedRecords) {
  makeDevice();
  PfGfxTexture* last = nullptr;
  const auto comeAndGo = [&](int times) {
    // One round makes five records: a texture, its three levels and a vertex buffer. The buffer is
    // released before the texture, so after the last round the texture is the most recent release
    // and can still be named.
    for (int i = 0; i < times; i++) {
      PfGfxVertexBuffer* vb = nullptr;
      ASSERT_EQ(PF_gfxCreateTexture(device, 4, 4, 3, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &last), PF_GFX_OK);
      ASSERT_EQ(PF_gfxCreateVertexBuffer(device, 48, 0, 0, PF_GFX_POOL_MANAGED, &vb), PF_GFX_OK);
      EXPECT_EQ(PF_gfxRelease(vb), 0u);
      EXPECT_EQ(PF_gfxRelease(last), 0u);
    }
  };
  comeAndGo(1500);
  // 1500 rounds are 7500 records, far beyond the roughly 1100 that the test above allows to be
  // kept, so by now dropped records are going round. Taken earlier, the figure would still be
  // growing and the comparison would fail.
  const size_t bytes = PF_gfxRecordBytes(gfx);
  EXPECT_GT(bytes, 0u);
  comeAndGo(3000);
  // Equality is asked for, not a limit: 3000 further rounds may not take one more byte from the
  // system.
  EXPECT_EQ(PF_gfxRecordBytes(gfx), bytes) << "released records are not reused";
  EXPECT_EQ(PF_gfxSetTexture(device, 1, last), PF_GFX_INVALIDCALL);
  expectRefused("SetTexture: uses a released texture made by CreateTexture(");

  // Made together and released together: the first ones released are
  // dropped by the later releases, and nothing has taken their records yet.
  std::vector<PfGfxTexture*> many(1200);
  for (PfGfxTexture*& t : many)
    ASSERT_EQ(PF_gfxCreateTexture(device, 4, 4, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &t), PF_GFX_OK);
  // 1200 textures of one level are 2400 records, more than are kept, so the releases at the end
  // push out those at the start. No creation comes between, which matters: a new texture could
  // take over the first record, and its pointer would then name a live object.
  for (PfGfxTexture* t : many) EXPECT_EQ(PF_gfxRelease(t), 0u);
  // The pointer is stale, but the storage behind it still belongs to the factory, so it can be
  // examined and refused. The message is the general one because the dropped record no longer
  // tells which call made it.
  EXPECT_EQ(PF_gfxSetTexture(device, 1, many.front()), PF_GFX_INVALIDCALL);
  expectRefused("is not a graphics object");
  EXPECT_EQ(PF_gfxSetTexture(device, 1, many.back()), PF_GFX_INVALIDCALL);
  expectRefused("SetTexture: uses a released texture made by CreateTexture(");
}

TEST_F(GfxTest, ClearFillsTheTargetWithinTheViewportAndRefusesDepthWithoutASurface) {
  makeDevice();
  PfGfxTexture* t = texture(4, 4, PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
  PfGfxSurface* s = nullptr;
  ASSERT_EQ(PF_gfxTextureGetSurfaceLevel(t, 0, &s), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, s), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, nullptr), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), PF_GFX_OK);
  int32_t pitch;
  // The pointer is kept and read again after the later clears. Those cover only a part of the
  // surface or are refused. A clear of the whole surface may be held back until the bytes are
  // asked for, so after one of those PF_gfxSurfaceBytes would have to be called again.
  const uint8_t* bits = PF_gfxSurfaceBytes(s, &pitch);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(reinterpret_cast<const uint32_t*>(bits + y * pitch)[x], 0xFFFFFFFFu);
  // Depth with no depth surface: nothing is cleared, colour included.
  EXPECT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0),
            PF_GFX_INVALIDCALL);
  expectRefused("without a depth surface");
  // The refused clear asked for colour and depth together. The colour part could have been done,
  // but the pixel must still hold the earlier white: a clear is carried out as a whole or not at
  // all.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(bits)[0], 0xFFFFFFFFu);
  // The viewport limits it, and so does a rectangle.
  PfGfxViewport vp = {1, 1, 2, 2, 0, 1};
  ASSERT_EQ(PF_gfxSetViewport(device, &vp), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0x00000000u, 1.0f, 0), PF_GFX_OK);
  PfRect r = {0, 0, 2, 2};
  ASSERT_EQ(PF_gfxClear(device, 1, &r, PF_GFX_CLEAR_TARGET, 0x12345678u, 1.0f, 0), PF_GFX_OK);
  // The first clear sets the four middle pixels to 0, and the second changes just the shared pixel
  // to 0x12345678. The border keeps the white from the start of the test.
  const uint32_t want[4][4] = {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
                               {0xFFFFFFFF, 0x12345678, 0, 0xFFFFFFFF},
                               {0xFFFFFFFF, 0, 0, 0xFFFFFFFF},
                               {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(reinterpret_cast<const uint32_t*>(bits + y * pitch)[x], want[y][x]) << x << "," << y;
  // Stencil needs a format with stencil.
  PfGfxSurface* d16 = nullptr;
  ASSERT_EQ(PF_gfxCreateDepthStencilSurface(device, 4, 4, PF_GFX_FMT_D16, 0, 0, 1, &d16), PF_GFX_OK);
  keep(d16);
  ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, d16), PF_GFX_OK);
  // D16 has depth bits only. Asking for stencil as well refuses the whole call, while depth alone,
  // on the next line but one, is accepted.
  EXPECT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL, 0, 1.0f, 0), PF_GFX_INVALIDCALL);
  expectRefused("without stencil");
  EXPECT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_ZBUFFER, 0, 0.5f, 0), PF_GFX_OK);
  PF_gfxRelease(s);
}

// A surface's bytes are filled only when they do not hold the value already,
// and a whole fill is written when the bytes are first read or written: a
// fresh surface reads 0 and a clear to 0 leaves it so; every reader and
// writer sees the last fill; a clear repeated after anything wrote to the
// surface fills it again, whatever wrote.
TEST_F(GfxTest, ARepeatedClearFillsAgainAfterAnyWrite) {
  makeDevice();
  const uint32_t kClear = 0xFF203040u, kOther = 0xFF0A0B0Cu;
  struct Case {
    const char* between;  // what happens between two clears to kClear
    int kind;
  };
  // The kinds drive two switches below: the first does what comes between the clears, the second
  // says what each pixel must then hold. A new kind needs an entry in both, or it is checked as if
  // nothing had been written.
  enum { kNothing, kLockWrite, kLockReadOnly, kCopyOnto, kPartClear, kPartClearSame };
  const Case cases[] = {{"nothing", kNothing},
                        {"a lock that writes a pixel", kLockWrite},
                        {"a read-only lock", kLockReadOnly},
                        {"a copy onto part of it", kCopyOnto},
                        {"a clear of part to another value", kPartClear},
                        {"a clear of part to the same value", kPartClearSame}};
  // Small, and large enough for its bytes to come straight from the system.
  for (uint32_t size : {16u, 512u}) {
    // At 4 bytes a pixel the two sizes take 1 KiB and 1 MiB.
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << size << ": " << c.between);
      PfGfxSurface* s = nullptr;
      ASSERT_EQ(PF_gfxCreateRenderTarget(device, size, size, PF_GFX_FMT_A8R8G8B8, 0, 0, 1, &s), PF_GFX_OK);
      keep(s);
      // Takes a function that gives the expected value of a pixel and stops at the first one that
      // differs. The bytes are asked for anew at each call, which is also what makes a held-back
      // fill be written, so a check here counts as a read of the surface.
      auto holds = [&](auto want) {
        int32_t pitch = 0;
        const uint8_t* bits = PF_gfxSurfaceBytes(s, &pitch);
        for (uint32_t y = 0; y < size; y++)
          for (uint32_t x = 0; x < size; x++)
            if (reinterpret_cast<const uint32_t*>(bits + y * pitch)[x] != want(x, y))
              return testing::AssertionFailure() << "pixel " << x << ", " << y;
        return testing::AssertionSuccess();
      };
      EXPECT_TRUE(holds([](uint32_t, uint32_t) { return 0u; })) << "fresh";
      ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, s), PF_GFX_OK);
      ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
      EXPECT_TRUE(holds([](uint32_t, uint32_t) { return 0u; })) << "cleared to 0";
      ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, kClear, 1.0f, 0), PF_GFX_OK);
      const PfRect part = {2, 2, 6, 6};
      switch (c.kind) {
        case kLockWrite:
        case kLockReadOnly: {
          PfGfxLockedRect r;
          ASSERT_EQ(PF_gfxSurfaceLockRect(s, &r, nullptr, c.kind == kLockReadOnly ? static_cast<uint32_t>(PF_GFX_LOCK_READONLY) : 0u),
                    PF_GFX_OK);
          // Three rows down and three pixels in, found through the pitch of this lock because rows
          // need not follow each other without a gap. The check after the switch looks for kOther
          // at (3, 3) alone.
          if (c.kind == kLockWrite) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + 3 * r.pitch)[3] = kOther;
          ASSERT_EQ(PF_gfxSurfaceUnlockRect(s), PF_GFX_OK);
          break;
        }
        case kCopyOnto: {
          PfGfxSurface* from = nullptr;
          ASSERT_EQ(PF_gfxCreateRenderTarget(device, 8, 8, PF_GFX_FMT_A8R8G8B8, 0, 0, 0, &from), PF_GFX_OK);
          keep(from);
          // Clears reach a surface only while it is the render target, so the source has to be set
          // as target to get its colour, and s has to be set again afterwards. Without the second
          // switch the repeated clear below would go to the small surface.
          ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, from), PF_GFX_OK);
          ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, kOther, 1.0f, 0), PF_GFX_OK);
          // The null rectangle stands for the whole 8 x 8 source, which is scaled onto the 4 x 4
          // pixels of part. As the source is of one colour, the scaling cannot be seen in the
          // result.
          ASSERT_EQ(PF_gfxStretchRect(device, from, nullptr, s, &part, PF_GFX_TEXF_POINT), PF_GFX_OK);
          ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, s), PF_GFX_OK);
          break;
        }
        case kPartClear:
        case kPartClearSame:
          ASSERT_EQ(PF_gfxClear(device, 1, &part, PF_GFX_CLEAR_TARGET, c.kind == kPartClear ? kOther : kClear, 1.0f, 0),
                    PF_GFX_OK);
          break;
        default: break;
      }
      EXPECT_TRUE(holds([&](uint32_t x, uint32_t y) {
        // The right and bottom edges of a rectangle are not part of it: {2, 2, 6, 6} covers 2 to 5
        // each way, 16 pixels.
        const bool inPart = x >= 2 && x < 6 && y >= 2 && y < 6;
        switch (c.kind) {
          case kLockWrite: return x == 3 && y == 3 ? kOther : kClear;
          case kCopyOnto:
          case kPartClear: return inPart ? kOther : kClear;
          default: return kClear;
        }
      })) << "between";
      // The colour is the same as in the last whole clear. A device that skips a fill because the
      // colour has not changed would leave the pixels written in between, so it must also notice
      // each way of writing that the cases go through.
      ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, kClear, 1.0f, 0), PF_GFX_OK);
      EXPECT_TRUE(holds([&](uint32_t, uint32_t) { return kClear; })) << "cleared again";
      // A clear of part on a surface of one value changes that part only.
      ASSERT_EQ(PF_gfxClear(device, 1, &part, PF_GFX_CLEAR_TARGET, kOther, 1.0f, 0), PF_GFX_OK);
      EXPECT_TRUE(holds([&](uint32_t x, uint32_t y) {
        return x >= 2 && x < 6 && y >= 2 && y < 6 ? kOther : kClear;
      }));
    }
  }
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &back), PF_GFX_OK);
  // Makes the back buffer the target again, so the device does not finish with one of the test's
  // own surfaces set.
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, back), PF_GFX_OK);
  PF_gfxRelease(back);
}

// A copy between surfaces takes the nearest source pixel for each one of
// the destination's rectangle, scaled or not, and leaves the rest alone.
TEST_F(GfxTest, ACopyTakesTheNearestSourcePixelOfItsRectangles) {
  makeDevice();
  const uint32_t kFill = 0xFF000001u;
  PfGfxSurface* from = nullptr;
  ASSERT_EQ(PF_gfxCreateRenderTarget(device, 8, 4, PF_GFX_FMT_A8R8G8B8, 0, 0, 1, &from), PF_GFX_OK);
  keep(from);
  PfGfxLockedRect r;
  ASSERT_EQ(PF_gfxSurfaceLockRect(from, &r, nullptr, 0), PF_GFX_OK);
  // Each pixel carries its own place, 0xFF000000 | y << 8 | x. Pixel (5, 2) holds 0xFF000205, so
  // the copied value tells exactly which source pixel it came from.
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 8; x++)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + y * r.pitch)[x] = 0xFF000000u | y << 8 | x;
  ASSERT_EQ(PF_gfxSurfaceUnlockRect(from), PF_GFX_OK);
  struct Case {
    const char* what;
    PfRect source, dest;
  };
  // The rectangles are left, top, right and bottom. The first case keeps the size and changes the
  // place, the second turns 8 columns into 4, and the third turns 2 rows into 4 while the columns
  // keep their number.
  const Case cases[] = {{"unscaled, both moved", {1, 1, 5, 3}, {2, 0, 6, 2}},
                        {"halved across", {0, 0, 8, 2}, {0, 1, 4, 3}},
                        {"doubled down", {3, 0, 7, 2}, {1, 0, 5, 4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PfGfxSurface* to = nullptr;
    ASSERT_EQ(PF_gfxCreateRenderTarget(device, 8, 4, PF_GFX_FMT_A8R8G8B8, 0, 0, 1, &to), PF_GFX_OK);
    keep(to);
    ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, to), PF_GFX_OK);
    // The colour differs from all 32 source values, so a pixel that was written outside the
    // destination rectangle cannot pass for an untouched one.
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, kFill, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxStretchRect(device, from, &c.source, to, &c.dest, PF_GFX_TEXF_POINT), PF_GFX_OK);
    int32_t pitch = 0;
    const uint8_t* bits = PF_gfxSurfaceBytes(to, &pitch);
    const int32_t sw = c.source.right - c.source.left, sh = c.source.bottom - c.source.top;
    const int32_t dw = c.dest.right - c.dest.left, dh = c.dest.bottom - c.dest.top;
    for (int32_t y = 0; y < 4; y++)
      for (int32_t x = 0; x < 8; x++) {
        const bool in = x >= c.dest.left && x < c.dest.right && y >= c.dest.top && y < c.dest.bottom;
        // Whole-number division rounds down. In the halved case, column 3 takes source column 0 +
        // 3 * 8 / 4 = 6; in the doubled case, row 3 takes source row 0 + 3 * 2 / 4 = 1. Outside
        // the rectangle the result can be meaningless, but the comparison does not use it there.
        const uint32_t sx = static_cast<uint32_t>(c.source.left + (x - c.dest.left) * sw / dw);
        const uint32_t sy = static_cast<uint32_t>(c.source.top + (y - c.dest.top) * sh / dh);
        EXPECT_EQ(in ? 0xFF000000u | sy << 8 | sx : kFill, reinterpret_cast<const uint32_t*>(bits + y * pitch)[x])
            << "pixel " << x << ", " << y;
      }
  }
}

// A copy from a surface that holds one value all over (fresh, cleared, or
// cleared and read since) gives that value to every pixel of the
// destination's rectangle, onto the whole surface or a part of it, scaled or
// not; the destination keeps it when the source changes after, and a pixel
// written into it afterwards changes that pixel only.
TEST_F(GfxTest, ACopyFromASurfaceOfOneValueGivesThatValueToItsRectangle) {
  makeDevice();
  const uint32_t kBefore = 0xFF112233u, kSource = 0xFF405060u, kLater = 0xFF0A0B0Cu;
  enum { kFresh, kCleared, kClearedAndRead };
  struct Case {
    const char* what;
    int source;
    uint32_t sourceSide;
    bool whole;
  };
  const Case cases[] = {{"a cleared source onto the whole", kCleared, 8, true},
                        {"a cleared source scaled onto the whole", kCleared, 4, true},
                        {"a fresh source onto the whole", kFresh, 8, true},
                        {"a source cleared and read onto the whole", kClearedAndRead, 8, true},
                        {"a cleared source onto a part", kCleared, 8, false},
                        {"a source cleared and read onto a part", kClearedAndRead, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PfGfxSurface* from = nullptr;
    PfGfxSurface* to = nullptr;
    ASSERT_EQ(PF_gfxCreateRenderTarget(device, c.sourceSide, c.sourceSide, PF_GFX_FMT_A8R8G8B8, 0, 0, 1, &from), PF_GFX_OK);
    keep(from);
    ASSERT_EQ(PF_gfxCreateRenderTarget(device, 8, 8, PF_GFX_FMT_A8R8G8B8, 0, 0, 1, &to), PF_GFX_OK);
    keep(to);
    // A surface that was never cleared reads as 0, so that is what a copy from a fresh one has to
    // deliver.
    const uint32_t value = c.source == kFresh ? 0u : kSource;
    if (c.source != kFresh) {
      ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, from), PF_GFX_OK);
      ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, kSource, 1.0f, 0), PF_GFX_OK);
    }
    // Reading the bytes forces a held-back fill to be written. The copy then starts from real
    // pixels, where in the plain cleared case it may start from the remembered value; both ways
    // have to end alike.
    if (c.source == kClearedAndRead) {
      int32_t pitch = 0;
      ASSERT_EQ(kSource, *reinterpret_cast<const uint32_t*>(PF_gfxSurfaceBytes(from, &pitch)));
    }
    ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, to), PF_GFX_OK);
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, kBefore, 1.0f, 0), PF_GFX_OK);
    const PfRect part = {1, 2, 7, 5};
    // Without a rectangle the destination is the whole 8 x 8 surface. The part covers columns 1 to
    // 6 and rows 2 to 4. Since the target was cleared to kBefore first, pixels the copy should not
    // touch can be told from copied ones.
    ASSERT_EQ(PF_gfxStretchRect(device, from, nullptr, to, c.whole ? nullptr : &part, PF_GFX_TEXF_POINT), PF_GFX_OK);
    // The source changes after the copy; a pixel of the destination is written.
    ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, from), PF_GFX_OK);
    // If the copy only noted that the two surfaces hold the same value, this clear could reach the
    // destination as well. The colour must stay in the source.
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, kLater, 1.0f, 0), PF_GFX_OK);
    PfGfxLockedRect r;
    ASSERT_EQ(PF_gfxSurfaceLockRect(to, &r, nullptr, 0), PF_GFX_OK);
    // Writes the last pixel, (7, 7). It lies within the whole-surface copies and outside the part,
    // so the write has to work on top of a copied value and on top of the earlier clear.
    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.bits) + 7 * r.pitch)[7] = kLater;
    ASSERT_EQ(PF_gfxSurfaceUnlockRect(to), PF_GFX_OK);
    int32_t pitch = 0;
    const uint8_t* bits = PF_gfxSurfaceBytes(to, &pitch);
    for (int32_t y = 0; y < 8; y++)
      for (int32_t x = 0; x < 8; x++) {
        const bool in = c.whole || (x >= part.left && x < part.right && y >= part.top && y < part.bottom);
        // The written pixel is tested before the rectangle, because in the whole-surface cases it
        // also lies inside that, and the later write wins there.
        const uint32_t want = x == 7 && y == 7 ? kLater : in ? value : kBefore;
        EXPECT_EQ(want, reinterpret_cast<const uint32_t*>(bits + y * pitch)[x]) << "pixel " << x << ", " << y;
      }
  }
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &back), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, back), PF_GFX_OK);
  PF_gfxRelease(back);
}

TEST_F(GfxTest, ClearsOfTheBackBufferFollowItsFormat) {
  gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
  ASSERT_NE(gfx, nullptr);
  // The 16-bit format is used full screen. The window settings that windowedParams filled in are
  // replaced below by an explicit size, two back buffers and flipping.
  params = windowedParams(PF_GFX_FMT_R5G6B5);
  params.windowed = 0;
  params.backBufferWidth = 640;
  params.backBufferHeight = 480;
  params.swapEffect = PF_GFX_SWAPEFFECT_FLIP;
  params.backBufferCount = 2;
  // With this set the device makes its own depth surface, which is why depth testing starts
  // switched on here, while DeviceDefaultStates finds it off. It also lets the clear below name
  // depth and stencil without a surface being set first.
  params.enableAutoDepthStencil = 1;
  params.autoDepthStencilFormat = PF_GFX_FMT_D24S8;
  ASSERT_EQ(PF_gfxCreateDevice(gfx, 0, PF_GFX_DEVTYPE_HAL, window, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &params,
                               &device),
            PF_GFX_OK)
      << lastError();
  uint32_t z;
  ASSERT_EQ(PF_gfxGetRenderState(device, PF_GFX_RS_ZENABLE, &z), PF_GFX_OK);
  EXPECT_EQ(z, PF_GFX_ZB_TRUE);  // with an automatic depth surface
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL,
                        0xFFFF0000u, 1.0f, 3),
            PF_GFX_OK);
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 1, PF_GFX_BACKBUFFER_TYPE_MONO, &back), PF_GFX_OK);
  int32_t pitch;
  // Red of full strength in 5-6-5 is five set bits at the top, 31 << 11 = 0xF800. Green and blue
  // are 0, and the alpha of the clear colour has no place in this format.
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(PF_gfxSurfaceBytes(back, &pitch))[0], 0xF800);
  // 640 pixels of 2 bytes.
  EXPECT_EQ(pitch, 1280);
  PfGfxSurface* depth = nullptr;
  ASSERT_EQ(PF_gfxGetDepthStencilSurface(device, &depth), PF_GFX_OK);
  // Depth takes the upper 24 bits and stencil the lower 8: a depth of 1.0 gives 0xFFFFFF, and the
  // stencil value 3 fills the last byte.
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(PF_gfxSurfaceBytes(depth, nullptr))[0], 0xFFFFFF03u);
  PF_gfxRelease(depth);
  PF_gfxRelease(back);
}

TEST_F(GfxTest, FixedFunctionVertexFormatsMakeTheirDeclarations) {
  makeDevice();
  struct Row {
    uint32_t fvf;
    uint32_t size;
    uint32_t elements;  // without the end element
    uint8_t lastUsage, lastType;
  };
  // The sizes add up from the parts of each format. In the first row a transformed position takes
  // 16 bytes, a colour 4 and a pair of coordinates 8, which makes 28. In the last row the second
  // set of coordinates has three floats, so 12 + 8 + 12 = 32. With LASTBETA_UBYTE4 the last blend
  // value becomes four bytes of indices, so 12 + 4 + 4 = 20.
  const Row rows[] = {
      {PF_GFX_FVF_XYZRHW | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1, 28, 3, PF_GFX_DECLUSAGE_TEXCOORD, PF_GFX_DECLTYPE_FLOAT2},
      {PF_GFX_FVF_XYZRHW | PF_GFX_FVF_TEX1, 24, 2, PF_GFX_DECLUSAGE_TEXCOORD, PF_GFX_DECLTYPE_FLOAT2},
      {PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1, 24, 3, PF_GFX_DECLUSAGE_TEXCOORD, PF_GFX_DECLTYPE_FLOAT2},
      {PF_GFX_FVF_XYZRHW, 16, 1, PF_GFX_DECLUSAGE_POSITIONT, PF_GFX_DECLTYPE_FLOAT4},
      {PF_GFX_FVF_XYZ | PF_GFX_FVF_NORMAL | PF_GFX_FVF_SPECULAR, 28, 3, PF_GFX_DECLUSAGE_COLOR, PF_GFX_DECLTYPE_D3DCOLOR},
      {PF_GFX_FVF_XYZB2 | PF_GFX_FVF_LASTBETA_UBYTE4, 20, 3, PF_GFX_DECLUSAGE_BLENDINDICES, PF_GFX_DECLTYPE_UBYTE4},
      {PF_GFX_FVF_XYZ | PF_GFX_FVF_TEX2 | PF_gfxFvfTexCoordSize(1, 3), 32, 3, PF_GFX_DECLUSAGE_TEXCOORD,
       PF_GFX_DECLTYPE_FLOAT3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fvf);
    ASSERT_EQ(PF_gfxSetFVF(device, r.fvf), PF_GFX_OK);
    uint32_t got;
    ASSERT_EQ(PF_gfxGetFVF(device, &got), PF_GFX_OK);
    EXPECT_EQ(got, r.fvf);
    // Setting a vertex format makes a matching declaration and binds it, so the check reads the
    // declaration from the device's state as a draw would use it.
    const PfGfxState* s = PF_gfxDeviceState(device);
    PfGfxVertexElement e[PF_GFX_MAX_DECL_ELEMENTS];
    uint32_t count;
    ASSERT_EQ(PF_gfxVertexDeclGetDeclaration(s->decl, e, &count), PF_GFX_OK);
    ASSERT_EQ(count, r.elements + 1);
    const PfGfxVertexElement& last = e[r.elements - 1];
    EXPECT_EQ(last.usage, r.lastUsage);
    EXPECT_EQ(last.type, r.lastType);
    // Indexed by element type, in the order FLOAT1 to FLOAT4, D3DCOLOR, UBYTE4. A row ending in
    // another type would read past the end, so the table has to grow with the rows.
    uint32_t sizes[] = {4, 8, 12, 16, 4, 4};
    // The elements are packed without gaps, so the end of the last one is the size of a whole
    // vertex. The element after it is the end mark, known by its stream number 0xFF.
    EXPECT_EQ(last.offset + sizes[last.type], r.size);
    EXPECT_EQ(e[r.elements].stream, 0xFF);
  }
  for (uint32_t bad : {0x001u, 0x900u, 0x4004u}) {
    EXPECT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ | bad), PF_GFX_INVALIDCALL);
    expectRefused("vertex format 0x");
  }
  // A declaration forgets the vertex format.
  const PfGfxVertexElement el[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0}, PF_GFX_DECL_END};
  PfGfxVertexDecl* decl = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexDeclaration(device, el, &decl), PF_GFX_OK);
  keep(decl);
  ASSERT_EQ(PF_gfxSetVertexDeclaration(device, decl), PF_GFX_OK);
  // Starts at 1 so that a call that succeeds without writing its answer does not pass for the
  // expected 0.
  uint32_t got = 1;
  ASSERT_EQ(PF_gfxGetFVF(device, &got), PF_GFX_OK);
  EXPECT_EQ(got, 0u);
}

TEST_F(GfxTest, ADrawFromMemoryLeavesStreamZeroUnbound) {
  makeDevice();
  PfGfxVertexBuffer* vb = positions(3);
  ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetStreamSource(device, 0, vb, 0, 12), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  // The buffer bound just above is gone after this call. A renderer that mixes both kinds of draw
  // has to set stream 0 again, even to the same buffer, or its next buffer draw is refused.
  ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLELIST, 1, kTriangle, 12), PF_GFX_OK);
  EXPECT_EQ(PF_gfxDeviceState(device)->stream[0].buffer, nullptr);
  EXPECT_EQ(PF_gfxDrawPrimitive(device, PF_GFX_PT_TRIANGLELIST, 0, 1), PF_GFX_INVALIDCALL);
  expectRefused("stream 0 is not bound");
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
}

TEST_F(GfxTest, DeviceDefaultStates) {
  makeDevice();
  struct Row {
    uint32_t state, value;
  };
  // States are plain 32-bit words, and those that mean a float hold its bits: 0x3F800000 is 1.0f.
  // Depth testing starts off because makeDevice asks for no automatic depth surface.
  const Row rows[] = {{PF_GFX_RS_ZENABLE, PF_GFX_ZB_FALSE},   {PF_GFX_RS_CULLMODE, PF_GFX_CULL_CCW},
                      {PF_GFX_RS_LIGHTING, 1},                {PF_GFX_RS_SRCBLEND, PF_GFX_BLEND_ONE},
                      {PF_GFX_RS_DESTBLEND, PF_GFX_BLEND_ZERO}, {PF_GFX_RS_ALPHAFUNC, PF_GFX_CMP_ALWAYS},
                      {PF_GFX_RS_FOGEND, 0x3F800000u},        {PF_GFX_RS_COLORWRITEENABLE, 0xF},
                      {PF_GFX_RS_TEXTUREFACTOR, 0xFFFFFFFFu}, {PF_GFX_RS_BLENDOP, PF_GFX_BLENDOP_ADD}};
  for (const Row& r : rows) {
    uint32_t v;
    ASSERT_EQ(PF_gfxGetRenderState(device, r.state, &v), PF_GFX_OK);
    EXPECT_EQ(v, r.value) << "state " << r.state;
  }
  uint32_t v;
  ASSERT_EQ(PF_gfxGetTextureStageState(device, 0, PF_GFX_TSS_COLOROP, &v), PF_GFX_OK);
  EXPECT_EQ(v, PF_GFX_TOP_MODULATE);
  // Of the stages, the first starts switched on and the second off, so one texture shows without
  // any setup and a second one needs its operation set.
  ASSERT_EQ(PF_gfxGetTextureStageState(device, 1, PF_GFX_TSS_COLOROP, &v), PF_GFX_OK);
  EXPECT_EQ(v, PF_GFX_TOP_DISABLE);
  // The default differs from stage to stage: each one uses the set of coordinates with its own
  // number.
  ASSERT_EQ(PF_gfxGetTextureStageState(device, 3, PF_GFX_TSS_TEXCOORDINDEX, &v), PF_GFX_OK);
  EXPECT_EQ(v, 3u);
  ASSERT_EQ(PF_gfxGetSamplerState(device, 2, PF_GFX_SAMP_MINFILTER, &v), PF_GFX_OK);
  EXPECT_EQ(v, PF_GFX_TEXF_POINT);
  PfGfxMatrix m;
  ASSERT_EQ(PF_gfxGetTransform(device, PF_GFX_TS_PROJECTION, &m), PF_GFX_OK);
  EXPECT_EQ(m.m[0][0], 1.0f);
  EXPECT_EQ(m.m[3][2], 0.0f);
}

TEST_F(GfxTest, ResourcesKeepTheirDeviceAndTheDeviceItsFactory) {
  makeDevice();
  PfGfxVertexBuffer* vb = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexBuffer(device, 64, 0, 0, PF_GFX_POOL_MANAGED, &vb), PF_GFX_OK);
  // The buffer holds a reference to the device and the device one to its factory, so both counts
  // stand at 2 before anything is released.
  EXPECT_EQ(PF_gfxRefCount(device), 2u);
  EXPECT_EQ(PF_gfxRefCount(gfx), 2u);
  // Releasing the device and the factory out of order is allowed. Each keeps the one reference
  // held from below, and the device stays alive as long as the buffer does.
  EXPECT_EQ(PF_gfxRelease(device), 1u);
  EXPECT_EQ(PF_gfxRelease(gfx), 1u);
  EXPECT_EQ(PF_headlessGfxCounters()->devicesAlive, 1u);
  // The last resource takes the device and the factory with it.
  EXPECT_EQ(PF_gfxRelease(vb), 0u);
  EXPECT_EQ(PF_headlessGfxCounters()->devicesAlive, 0u);
  // Both went with the buffer. The fixture's members are cleared so that nothing tries to release
  // them a second time.
  device = nullptr;
  gfx = nullptr;
}

TEST_F(GfxTest, ScriptedCreationFailuresHitTheNextCallOfTheirKind) {
  makeDevice();
  PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_TEXTURE, PF_GFX_OUTOFVIDEOMEMORY);
  // An invalid pointer that is not null, so the check below proves that a failed creation writes
  // null to its result. Callers can test the pointer and need not set it beforehand.
  PfGfxTexture* t = reinterpret_cast<PfGfxTexture*>(1);
  EXPECT_EQ(PF_gfxCreateTexture(device, 8, 8, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &t),
            PF_GFX_OUTOFVIDEOMEMORY);
  EXPECT_EQ(t, nullptr);
  // The scripted failure is used up, so the same kind of call has to work again.
  keep(texture(8, 8, 0, PF_GFX_POOL_MANAGED));
  PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_VERTEXBUFFER, PF_GFX_E_OUTOFMEMORY);
  PfGfxVertexBuffer* vb = nullptr;
  EXPECT_EQ(PF_gfxCreateVertexBuffer(device, 12, 0, 0, PF_GFX_POOL_MANAGED, &vb), PF_GFX_E_OUTOFMEMORY);
  PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_SHADER, PF_GFX_E_OUTOFMEMORY);
  std::vector<uint32_t> words = colourShader();
  PfGfxVertexShader* vs = nullptr;
  EXPECT_EQ(PF_gfxCreateVertexShader(device, words.data(), &vs), PF_GFX_E_OUTOFMEMORY);
  EXPECT_EQ(vs, nullptr);
  // The first device is still alive here; the failure concerns the making of a second one and
  // leaves the first alone.
  PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_DEVICE, PF_GFX_NOTAVAILABLE);
  PfGfxDevice* second = nullptr;
  PfGfxPresentParams p = windowedParams();
  EXPECT_EQ(PF_gfxCreateDevice(gfx, 0, PF_GFX_DEVTYPE_HAL, window, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &p, &second),
            PF_GFX_NOTAVAILABLE);
  EXPECT_EQ(second, nullptr);
}

TEST_F(GfxTest, ACallFromAnotherThreadIsRefused) {
  makeDevice();
  int32_t result = 0;
  std::thread other([&] { result = PF_gfxSetRenderState(device, PF_GFX_RS_LIGHTING, 0); });
  // The join comes before result is read, so the two threads never touch it at the same time.
  other.join();
  EXPECT_EQ(result, PF_GFX_INVALIDCALL);
  expectRefused("SetRenderState: called from a thread other than the one that made the factory");
  uint32_t v;
  ASSERT_EQ(PF_gfxGetRenderState(device, PF_GFX_RS_LIGHTING, &v), PF_GFX_OK);
  // Lighting is on by default, so 1 shows that the refused call from the other thread changed
  // nothing.
  EXPECT_EQ(v, 1u);
}

// ---------------------------------------------------------------------------
// The trace.

TEST_F(GfxTest, TraceKeepsCallsFramesScenesAndMarks) {
  makeDevice();
  // Two triangles in a strip need four vertices, since each one after the first adds a single
  // vertex.
  PfGfxVertexBuffer* vb = positions(4);
  ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetStreamSource(device, 0, vb, 0, 12), PF_GFX_OK);
  for (int frame = 0; frame < 3; frame++) {
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    // The frames set 100, 101 and 102. The counts below rest on these: a search for 100 finds the
    // first frame and the extra call after the mark, and the last draw must show 102.
    ASSERT_EQ(PF_gfxSetRenderState(device, PF_GFX_RS_ALPHAREF, 100 + frame), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitive(device, PF_GFX_PT_TRIANGLESTRIP, 0, 2), PF_GFX_OK);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    ASSERT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
  }
  uint32_t mark = PF_gfxTraceMark();
  ASSERT_EQ(PF_gfxSetRenderState(device, PF_GFX_RS_ALPHAREF, 100), PF_GFX_OK);
  EXPECT_EQ(PF_gfxTraceCountOf(PF_GFXCALL_SetRenderState, {PF_gfxArg(device), PF_GFX_RS_ALPHAREF, 100}), 2u);
  // The mark was taken before the extra call, so counting from it leaves out the three frames.
  EXPECT_EQ(PF_gfxTraceCountOf(PF_GFXCALL_SetRenderState, {PF_gfxArg(device), PF_GFX_RS_ALPHAREF, 100}, mark), 1u);
  // Arguments are compared as far as they are given. With the value left out, all four settings of
  // this state match, and the empty list on the next line matches any draw of that kind.
  EXPECT_EQ(PF_gfxTraceCountOf(PF_GFXCALL_SetRenderState, {PF_gfxArg(device), PF_GFX_RS_ALPHAREF}), 4u);
  EXPECT_EQ(PF_gfxTraceCountOf(PF_GFXCALL_DrawPrimitive, {}), 3u);
  EXPECT_EQ(PF_gfxFrameNumber(device), 3u);
  // The last draw was in frame 2, inside its scene; its entry reads back as text.
  const PfGfxTraceDraw* d = PF_gfxTraceLastDraw();
  ASSERT_NE(d, nullptr);
  const PfGfxTraceEntry* e = PF_gfxTraceEntry(d->entry);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->frame, 2u);
  EXPECT_EQ(e->scene, 1);
  // The state belongs to the moment of the draw. The reference value has been set back to 100
  // since then, but the record still shows 102.
  EXPECT_EQ(d->state.renderState[PF_GFX_RS_ALPHAREF], 102u);
  EXPECT_EQ(d->draw.primitiveCount, 2u);
  // One element for the position and one for the end mark.
  EXPECT_EQ(d->elementCount, 2u);
  char text[128];
  PF_gfxTraceFormat(d->entry, text, sizeof text);
  // The text before the first comma holds the device's address and changes between runs, so it is
  // checked by its beginning only. The rest is the strip type 5, start vertex 0 and two triangles.
  EXPECT_STREQ(std::strchr(text, ','), ", 5, 0, 2)");
  EXPECT_EQ(std::string(text).rfind("DrawPrimitive(0x", 0), 0u);
  // Refused calls are traced with their result.
  EXPECT_EQ(PF_gfxSetRenderState(device, 1000, 0), PF_GFX_INVALIDCALL);
  expectRefused("unknown render state 1000");
  // The mark is the number the next entry would get, so the newest entry stands one before it.
  EXPECT_EQ(PF_gfxTraceEntry(PF_gfxTraceMark() - 1)->result, PF_GFX_INVALIDCALL);
  // Off: nothing more is kept.
  PF_gfxTraceEnable(0);
  ASSERT_EQ(PF_gfxSetRenderState(device, PF_GFX_RS_ALPHAREF, 7), PF_GFX_OK);
  EXPECT_EQ(PF_gfxTraceMark(), 0u);
  EXPECT_EQ(PF_gfxTraceLastDraw(), nullptr);
}

}  // namespace

namespace {

// What a profile lets the device make: one row per profile rule.
TEST_F(GfxTest, ProfilesDecideWhatTheDeviceAccepts) {
  struct Row {
    const char* profile;
    // The call gets the fixture as an argument because the rows are built before any factory or
    // device exists. The loop makes those for each row and then runs the call on them.
    std::function<int32_t(GfxTest*)> call;
    int32_t result;
    const char* message;  // null when accepted
  };
  auto makeTexture = [](uint32_t w, uint32_t h, uint32_t format) {
    // Copies the size and the format into the returned function. It runs in the loop, long after
    // makeTexture has returned, so references to the parameters would no longer be valid.
    return [=](GfxTest* t) {
      PfGfxTexture* tex = nullptr;
      int32_t r = PF_gfxCreateTexture(t->device, w, h, 1, 0, format, PF_GFX_POOL_MANAGED, &tex);
      t->keep(tex);
      return r;
    };
  };
  const Row rows[] = {
      {"gl-default", makeTexture(48, 48, PF_GFX_FMT_A8R8G8B8), PF_GFX_OK, nullptr},
      {"pow2-only", makeTexture(48, 48, PF_GFX_FMT_A8R8G8B8), PF_GFX_INVALIDCALL, "size 48x48 is not a power of two"},
      {"pow2-only", makeTexture(64, 32, PF_GFX_FMT_A8R8G8B8), PF_GFX_OK, nullptr},
      {"gl-default", makeTexture(16, 16, PF_GFX_FMT_P8), PF_GFX_INVALIDCALL, "format 41 is not offered"},
      {"p8-ok", makeTexture(16, 16, PF_GFX_FMT_P8), PF_GFX_OK, nullptr},
      {"old-vs",
       [](GfxTest* t) {
         // This row asks the factory for another device, since the loop's own device uses software
         // vertex processing and so does not reach the check.
         PfGfxPresentParams p = GfxTest::windowedParams();
         PfGfxDevice* d = nullptr;
         return PF_gfxCreateDevice(t->gfx, 0, PF_GFX_DEVTYPE_HAL, t->window, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &p,
                                   &d);
       },
       PF_GFX_INVALIDCALL, "hardware vertex processing is not offered"},
      {"old-vs",
       [](GfxTest* t) { return PF_gfxSetTextureStageState(t->device, 4, PF_GFX_TSS_COLOROP, PF_GFX_TOP_DISABLE); },
       PF_GFX_INVALIDCALL, "stage 4 of 4"},
      {"old-vs",
       [](GfxTest* t) {
         // The profile has four streams, 0 to 3, so 4 is the first one refused. The row after this
         // one shows that the limit is for real buffers: a null buffer is accepted even on stream
         // 7.
         PfGfxVertexBuffer* vb = t->positions(1);
         return PF_gfxSetStreamSource(t->device, 4, vb, 0, 12);
       },
       PF_GFX_INVALIDCALL, "stream 4 of 4"},
      {"old-vs", [](GfxTest* t) { return PF_gfxSetStreamSource(t->device, 7, nullptr, 0, 0); }, PF_GFX_OK, nullptr},
      {"no-hal",
       [](GfxTest* t) {
         PfGfxPresentParams p = GfxTest::windowedParams();
         PfGfxDevice* d = nullptr;
         return PF_gfxCreateDevice(t->gfx, 0, PF_GFX_DEVTYPE_HAL, t->window, PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                   &d);
       },
       PF_GFX_NOTAVAILABLE, "no device of type 1 on adapter 0"},
      {"windowed-other-format",
       [](GfxTest* t) {
         PfGfxPresentParams p = GfxTest::windowedParams(PF_GFX_FMT_X8R8G8B8);
         PfGfxDevice* d = nullptr;
         return PF_gfxCreateDevice(t->gfx, 0, PF_GFX_DEVTYPE_REF, t->window, PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING, &p,
                                   &d);
       },
       PF_GFX_NOTAVAILABLE, nullptr},
      {"windowed-other-format",
       [](GfxTest* t) { return PF_gfxCheckDeviceType(t->gfx, 0, PF_GFX_DEVTYPE_HAL, PF_GFX_FMT_R5G6B5, PF_GFX_FMT_R5G6B5, 1); },
       PF_GFX_OK, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.profile) + " " + (r.message ? r.message : ""));
    ASSERT_EQ(PF_headlessGfxUseProfile(r.profile), 1);
    // A device of the profile: software vertex processing and the reference
    // device serve every profile.
    gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
    ASSERT_NE(gfx, nullptr);
    params = windowedParams();
    PfGfxDisplayMode desktop;
    PF_gfxGetAdapterDisplayMode(gfx, 0, &desktop);
    // For the profile whose window needs another format the test falls back to full screen.
    // Otherwise the common device below could not be made and the row would never run its call.
    if (PF_gfxCheckDeviceType(gfx, 0, PF_GFX_DEVTYPE_REF, desktop.format, desktop.format, 1) != PF_GFX_OK) {
      params.windowed = 0;
      params.backBufferWidth = 640;
      params.backBufferHeight = 480;
      params.backBufferFormat = PF_GFX_FMT_X8R8G8B8;
    }
    ASSERT_EQ(PF_gfxCreateDevice(gfx, 0, PF_GFX_DEVTYPE_REF, window, PF_GFX_CREATE_SOFTWARE_VERTEXPROCESSING, &params,
                                 &device),
              PF_GFX_OK)
        << lastError();
    // Drops whatever was recorded while the device was made, so that a message found afterwards
    // comes from the row's own call.
    PF_gfxClearErrors();
    EXPECT_EQ(r.call(this), r.result);
    // A null message means that only the result is checked. That covers the accepted calls and
    // also one row that is refused.
    if (r.message) {
      expectRefused(r.message);
    }
    PF_gfxClearErrors();
    // Gives up this row's device and factory before the next profile is chosen. Without it the
    // next row would write over gfx and device while they are still held.
    releaseAll();
  }
}

}  // namespace

namespace {

// The last draw's state follows every change, the lights and shader constants
// included, and a second device's draw shows that device's state.
TEST_F(GfxTest, TheLastDrawShowsTheStateOfItsDeviceAtTheDraw) {
  makeDevice();
  PfGfxVertexBuffer* vb = positions(3);
  ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetStreamSource(device, 0, vb, 0, 12), PF_GFX_OK);
  // Opens and closes a scene around each draw and takes the device as an argument, so that the
  // second device below can use it as well.
  auto draw = [&](PfGfxDevice* d) {
    ASSERT_EQ(PF_gfxBeginScene(d), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitive(d, PF_GFX_PT_TRIANGLELIST, 0, 1), PF_GFX_OK) << lastError();
    ASSERT_EQ(PF_gfxEndScene(d), PF_GFX_OK);
  };
  const float one[4] = {1, 2, 3, 4}, two[4] = {5, 6, 7, 8};
  PfGfxLight light = {};
  light.type = PF_GFX_LIGHT_DIRECTIONAL;
  ASSERT_EQ(PF_gfxSetVertexShaderConstantF(device, 10, one, 1), PF_GFX_OK);
  draw(device);
  EXPECT_EQ(PF_gfxTraceLastDraw()->state.vsConst[10][3], 4.0f);
  // This is the starting point for the steps that follow: light 2 is off, and register 10 holds
  // the first set of values, whose fourth is 4.
  EXPECT_EQ(PF_gfxTraceLastDraw()->state.lightEnabled[2], 0);
  ASSERT_EQ(PF_gfxSetVertexShaderConstantF(device, 10, two, 1), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetLight(device, 2, &light), PF_GFX_OK);
  ASSERT_EQ(PF_gfxLightEnable(device, 2, 1), PF_GFX_OK);
  draw(device);
  EXPECT_EQ(PF_gfxTraceLastDraw()->state.vsConst[10][3], 8.0f);
  EXPECT_EQ(PF_gfxTraceLastDraw()->state.lightEnabled[2], 1);
  // Only a render state changes before the next draw. The constants and lights must still show
  // their earlier values there, so a trace that records just what changed has to carry the rest
  // forward.
  ASSERT_EQ(PF_gfxSetRenderState(device, PF_GFX_RS_FOGENABLE, 1), PF_GFX_OK);
  draw(device);
  EXPECT_EQ(PF_gfxTraceLastDraw()->state.vsConst[10][3], 8.0f);
  EXPECT_EQ(PF_gfxTraceLastDraw()->state.lightEnabled[2], 1);
  EXPECT_EQ(PF_gfxTraceLastDraw()->state.renderState[PF_GFX_RS_FOGENABLE], 1u);
  // A second device, with its own constants.
  PfGfxDevice* other = nullptr;
  PfGfxPresentParams p = windowedParams();
  ASSERT_EQ(PF_gfxCreateDevice(gfx, 0, PF_GFX_DEVTYPE_HAL, window, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &p, &other),
            PF_GFX_OK);
  PfGfxVertexBuffer* vb2 = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexBuffer(other, 36, 0, 0, PF_GFX_POOL_MANAGED, &vb2), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetFVF(other, PF_GFX_FVF_XYZ), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetStreamSource(other, 0, vb2, 0, 12), PF_GFX_OK);
  draw(other);
  // The first device has 8 in this register and light 2 switched on. Zeros here show that the
  // record was built from the drawing device and not from whatever was recorded last.
  EXPECT_EQ(PF_gfxTraceLastDraw()->state.vsConst[10][3], 0.0f);
  EXPECT_EQ(PF_gfxTraceLastDraw()->state.lightEnabled[2], 0);
  // The buffer goes first because it holds a reference to its device; the other way round,
  // releasing the device would answer 1.
  EXPECT_EQ(PF_gfxRelease(vb2), 0u);
  EXPECT_EQ(PF_gfxRelease(other), 0u);
}

}  // namespace

namespace {

// The SDL window backend draws through OpenGL; its factory answers exactly
// as the headless "gl-default" profile does.
TEST_F(GfxTest, TheSdlWindowBackendAnswersTheGlDefaultCaps) {
  if (!PF_selectBackend("sdl")) GTEST_SKIP() << "built without SDL";
  PfGfx* f = PF_gfxCreate(PF_GFX_SDK_VERSION);
  // The backend is switched back before the check on f, so a failed check cannot leave the tests
  // that follow on the window backend. The factory already made goes on answering for the backend
  // that made it.
  PF_selectBackend("headless");
  ASSERT_NE(f, nullptr);
  PfGfxCaps caps, reference;
  EXPECT_EQ(PF_gfxGetDeviceCaps(f, 0, PF_GFX_DEVTYPE_HAL, &caps), PF_GFX_OK);
  // P8 is not offered: such textures are converted before they reach the device.
  EXPECT_EQ(PF_gfxCheckDeviceFormat(f, 0, PF_GFX_DEVTYPE_HAL, PF_GFX_FMT_X8R8G8B8, 0, PF_GFX_RTYPE_TEXTURE,
                                    PF_GFX_FMT_P8),
            PF_GFX_NOTAVAILABLE);
  EXPECT_EQ(PF_gfxRelease(f), 0u);
  ASSERT_EQ(PF_headlessGfxUseProfile("gl-default"), 1);
  PfGfx* h = PF_gfxCreate(PF_GFX_SDK_VERSION);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(PF_gfxGetDeviceCaps(h, 0, PF_GFX_DEVTYPE_HAL, &reference), PF_GFX_OK);
  // The structures are compared byte for byte, so a difference in a field that no other test looks
  // at is found too. Any change to the caps of one backend has to be made in the other.
  EXPECT_EQ(std::memcmp(&caps, &reference, sizeof caps), 0);
  EXPECT_EQ(PF_gfxRelease(h), 0u);
}
}  // namespace

namespace {

// The calls a renderer makes to start the device, draw a frame through an
// off-screen target and come back from a lost device, in the order it makes
// them: none of them is refused.
TEST_F(GfxTest, ARendererStartFrameAndResetPassEveryCheck) {
  gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
  ASSERT_NE(gfx, nullptr);
  PfGfxDisplayMode desktop;
  ASSERT_EQ(PF_gfxGetAdapterDisplayMode(gfx, 0, &desktop), PF_GFX_OK);
  PfGfxAdapterIdentifier id;
  ASSERT_EQ(PF_gfxGetAdapterIdentifier(gfx, 0, 0, &id), PF_GFX_OK);
  // Formats and their depth formats.
  const uint32_t formats[] = {PF_GFX_FMT_X8R8G8B8, PF_GFX_FMT_A8R8G8B8, PF_GFX_FMT_R5G6B5};
  // Counts the formats that can be used in a window as they are. Exactly one of the three may
  // pass, the one the desktop has.
  int windowedOk = 0;
  for (uint32_t f : formats) {
    for (uint32_t i = 0; i < PF_gfxGetAdapterModeCount(gfx, 0, f); i++) {
      PfGfxDisplayMode m;
      ASSERT_EQ(PF_gfxEnumAdapterModes(gfx, 0, f, i, &m), PF_GFX_OK);
    }
    windowedOk += PF_gfxCheckDeviceType(gfx, 0, PF_GFX_DEVTYPE_HAL, f, f, 1) == PF_GFX_OK;
    // The answer does not matter here, only that asking is allowed: the error count at the end
    // must be 0, so a question answered with no must not be recorded as a misuse.
    PF_gfxCheckDeviceType(gfx, 0, PF_GFX_DEVTYPE_REF, f, f, 1);
  }
  EXPECT_EQ(windowedOk, 1);
  EXPECT_EQ(PF_gfxCheckDeviceFormat(gfx, 0, PF_GFX_DEVTYPE_HAL, desktop.format, PF_GFX_USAGE_DEPTHSTENCIL,
                                    PF_GFX_RTYPE_SURFACE, PF_GFX_FMT_D24S8),
            PF_GFX_OK);
  EXPECT_EQ(PF_gfxCheckDepthStencilMatch(gfx, 0, PF_GFX_DEVTYPE_HAL, desktop.format, desktop.format, PF_GFX_FMT_D24S8),
            PF_GFX_OK);
  // The device, windowed, with its own depth surface.
  params = windowedParams(PF_GFX_FMT_A8R8G8B8);
  // The size is spelled out because the depth surface and the two front buffers below are made to
  // the same 640 x 480.
  params.backBufferWidth = 640;
  params.backBufferHeight = 480;
  ASSERT_EQ(PF_gfxCreateDevice(gfx, 0, PF_GFX_DEVTYPE_HAL, window,
                               PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING | PF_GFX_CREATE_PUREDEVICE, &params, &device),
            PF_GFX_OK)
      << lastError();
  PfGfxSurface* depth = nullptr;
  ASSERT_EQ(PF_gfxCreateDepthStencilSurface(device, 640, 480, PF_GFX_FMT_D24S8, 0, 0, 1, &depth), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, depth), PF_GFX_OK);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER | PF_GFX_CLEAR_STENCIL, 0,
                          1.0f, 0),
              PF_GFX_OK);
    ASSERT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
  }
  // First states, every stage, and the shared quad indices.
  const uint32_t first[][2] = {{PF_GFX_RS_CULLMODE, PF_GFX_CULL_CCW},      {PF_GFX_RS_LIGHTING, 0},
                               {PF_GFX_RS_ALPHABLENDENABLE, 1},            {PF_GFX_RS_DESTBLEND, PF_GFX_BLEND_ZERO},
                               {PF_GFX_RS_SRCBLEND, PF_GFX_BLEND_ONE},     {PF_GFX_RS_BLENDOP, PF_GFX_BLENDOP_ADD},
                               {PF_GFX_RS_ALPHATESTENABLE, 1},             {PF_GFX_RS_ALPHAFUNC, PF_GFX_CMP_GREATEREQUAL},
                               {PF_GFX_RS_ALPHAREF, 100},                  {PF_GFX_RS_ZENABLE, PF_GFX_ZB_TRUE},
                               {PF_GFX_RS_DEPTHBIAS, 0},                   {PF_GFX_RS_FILLMODE, PF_GFX_FILL_SOLID}};
  for (const auto& rs : first) ASSERT_EQ(PF_gfxSetRenderState(device, rs[0], rs[1]), PF_GFX_OK) << rs[0];
  PfGfxCaps caps;
  ASSERT_EQ(PF_gfxGetDeviceCaps(device, &caps), PF_GFX_OK);
  // Goes up to the number of textures the device reports, not a fixed one, since stages beyond the
  // profile's limit are refused.
  for (uint32_t i = 0; i < caps.maxSimultaneousTextures; i++) {
    ASSERT_EQ(PF_gfxSetTexture(device, i, nullptr), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetTextureStageState(device, i, PF_GFX_TSS_COLOROP, PF_GFX_TOP_DISABLE), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetTextureStageState(device, i, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetTextureStageState(device, i, PF_GFX_TSS_COLORARG2, PF_GFX_TA_CURRENT), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetTextureStageState(device, i, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_DISABLE), PF_GFX_OK);
    for (uint32_t s : {PF_GFX_SAMP_MAGFILTER, PF_GFX_SAMP_MINFILTER, PF_GFX_SAMP_MIPFILTER})
      ASSERT_EQ(PF_gfxSetSamplerState(device, i, s, PF_GFX_TEXF_LINEAR), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetSamplerState(device, i, PF_GFX_SAMP_BORDERCOLOR, 0), PF_GFX_OK);
  }
  PfGfxIndexBuffer* quads = nullptr;
  // 256 quads joined into one strip take 256 * 4 indices and 2 more at each of the 255 joints:
  // 1024 + 510 = 1534, which at 2 bytes each is 3068.
  ASSERT_EQ(PF_gfxCreateIndexBuffer(device, 3068, PF_GFX_USAGE_WRITEONLY, PF_GFX_FMT_INDEX16, PF_GFX_POOL_MANAGED, &quads),
            PF_GFX_OK);
  keep(quads);
  void* bytes;
  ASSERT_EQ(PF_gfxIndexBufferLock(quads, 0, 0, &bytes, 0), PF_GFX_OK);
  uint16_t* idx = static_cast<uint16_t*>(bytes);
  for (int q = 0, n = 0; q < 256; q++) {
    // Before each quad but the first, the last vertex of the previous one and the first of this
    // one are repeated: 0 1 2 3, 3 4, 4 5 6 7. The triangles that use a repeated vertex have no
    // area, so the quads are drawn apart within one strip. The highest index is 1023 and fits 16
    // bits.
    if (q) {
      idx[n++] = static_cast<uint16_t>(4 * q - 1);
      idx[n++] = static_cast<uint16_t>(4 * q);
    }
    for (int k = 0; k < 4; k++) idx[n++] = static_cast<uint16_t>(4 * q + k);
  }
  ASSERT_EQ(PF_gfxIndexBufferUnlock(quads), PF_GFX_OK);
  // Two front buffers as render-target textures, cleared.
  PfGfxTexture* front[2];
  PfGfxSurface* frontSurface[2];
  for (int i = 0; i < 2; i++) {
    front[i] = texture(640, 480, PF_GFX_USAGE_RENDERTARGET, PF_GFX_POOL_DEFAULT);
    // The surface adds a reference to its texture, so each front buffer stands at 2 and needs two
    // releases before the reset.
    ASSERT_EQ(PF_gfxTextureGetSurfaceLevel(front[i], 0, &frontSurface[i]), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, frontSurface[i]), PF_GFX_OK);
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
  }
  // A frame: billboards through the quad indices into front buffer A, then
  // the copy of A to the back buffer with a quad from memory.
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 0, PF_GFX_BACKBUFFER_TYPE_MONO, &back), PF_GFX_OK);
  PfGfxSurface* ds = nullptr;
  // Raises the depth surface's count to 2. It is kept in ds so that it can be set again after the
  // copy has switched depth off.
  ASSERT_EQ(PF_gfxGetDepthStencilSurface(device, &ds), PF_GFX_OK);
  PfGfxVertexBuffer* boards = nullptr;
  // A quad has four vertices of 24 bytes, 12 for the position, 4 for the colour and 8 for the
  // coordinates: 96 bytes for each of the 256 quads.
  ASSERT_EQ(PF_gfxCreateVertexBuffer(device, 256 * 96, 0, 0, PF_GFX_POOL_MANAGED, &boards), PF_GFX_OK);
  keep(boards);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, frontSurface[0]), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, ds), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetStreamSource(device, 0, boards, 0, 24), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetIndices(device, quads), PF_GFX_OK);
  // Front buffer 1 is read while front buffer 0 is drawn to. The same texture must not be both at
  // once, which is why there are two.
  ASSERT_EQ(PF_gfxSetTexture(device, 0, front[1]), PF_GFX_OK);  // the previous picture
  ASSERT_EQ(PF_gfxSetTextureStageState(device, 0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_MODULATE), PF_GFX_OK);
  // A strip of 1534 indices makes 1532 triangles, and 6 * 256 - 4 is that number. One more would
  // read past the end of the index buffer.
  ASSERT_EQ(PF_gfxDrawIndexedPrimitive(device, PF_GFX_PT_TRIANGLESTRIP, 0, 0, 4 * 256, 0, 6 * 256 - 4), PF_GFX_OK)
      << lastError();
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  // The layout has to match the vertex format set before the draw: a transformed position of four
  // floats, a colour and one pair of coordinates, 28 bytes, which is the stride passed.
  struct QuadVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
  };
  // The corners are given in pixels. In Direct3D 9 the centre of a pixel lies on whole
  // coordinates, so the quad is moved by half a pixel up and left. Each texel then falls on
  // exactly one pixel and the copy is not blurred.
  const QuadVertex quad[4] = {{-0.5f, -0.5f, 1, 1, 0, 0, 0},
                              {639.5f, -0.5f, 1, 1, 0, 1, 0},
                              {-0.5f, 479.5f, 1, 1, 0, 0, 1},
                              {639.5f, 479.5f, 1, 1, 0, 1, 1}};
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  // The target changes before front buffer 0 is bound as a texture, so it is no longer being drawn
  // to when the quad reads it.
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, back), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, nullptr), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, front[0]), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetVertexShader(device, nullptr), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZRHW | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetPixelShader(device, nullptr), PF_GFX_OK);
  ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)), PF_GFX_OK)
      << lastError();
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  // Takes the front buffers off the stages. Bindings hold no references, so a front buffer
  // released later while still bound would make the next draw that reads it fail.
  for (uint32_t i = 0; i < 4; i++) ASSERT_EQ(PF_gfxSetTexture(device, i, nullptr), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetIndices(device, nullptr), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, ds), PF_GFX_OK);
  EXPECT_EQ(PF_gfxRelease(back), 0u);
  // The creator's reference is the one left. The surface has been set on the device again just
  // before, and that does not add to the count.
  EXPECT_EQ(PF_gfxRelease(ds), 1u);
  ASSERT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
  // Lost, then reset: the default pool is given back first, then made again.
  ASSERT_EQ(PF_headlessGfxScriptCooperativeLevel(PF_GFX_DEVICENOTRESET), 1);
  ASSERT_EQ(PF_gfxTestCooperativeLevel(device), PF_GFX_DEVICENOTRESET);
  for (int i = 0; i < 2; i++) {
    // The surface goes first and leaves the texture at 1, so the release of the texture then has
    // to answer 0. With the depth surface released as well, nothing of the default pool stands in
    // the way of the reset.
    PF_gfxRelease(frontSurface[i]);
    EXPECT_EQ(PF_gfxRelease(front[i]), 0u);
  }
  EXPECT_EQ(PF_gfxRelease(depth), 0u);
  ASSERT_EQ(PF_gfxReset(device, &params), PF_GFX_OK) << lastError();
  ASSERT_EQ(PF_gfxCreateDepthStencilSurface(device, 640, 480, PF_GFX_FMT_D24S8, 0, 0, 1, &depth), PF_GFX_OK);
  keep(depth);
  ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, depth), PF_GFX_OK);
  // The reset has put the states back to their defaults, with lighting on, so the renderer has to
  // send its own settings again.
  ASSERT_EQ(PF_gfxSetRenderState(device, PF_GFX_RS_LIGHTING, 0), PF_GFX_OK);
  EXPECT_EQ(PF_gfxTestCooperativeLevel(device), PF_GFX_OK);
  // One refused call anywhere in the sequence would be counted here, even where its result was not
  // looked at.
  EXPECT_EQ(PF_gfxErrorCount(), 0u) << allErrors();
}

}  // namespace

// Where a picture goes in a drawable of another size, and which picture
// pixel a drawable pixel shows: the rounding of the scaled side, the odd
// pixel of two bars, sizes that leave no room.
TEST(GfxFitPicture, ScaledWholeCentredWithTheShapeKept) {
  struct Case {
    int32_t pw, ph, aw, ah;
    PfRect want;
  };
  // The second case is limited by its height: 720 / 480 = 1.5 gives a width of 960, and half of
  // the remaining 320 columns is the left edge, 160. The third is limited by its width: 500 * 480
  // / 640 = 375 rows. In the narrow case the height would be 0.75 and is held at 1.
  const Case cases[] = {
      {640, 480, 640, 480, {0, 0, 640, 480}},
      {640, 480, 1280, 720, {160, 0, 1120, 720}},
      {640, 480, 500, 500, {0, 62, 500, 437}},    // 125 rows of bars: 62 above, 63 below
      {640, 480, 641, 480, {0, 0, 640, 480}},     // one column too many: the bar right
      {640, 480, 1, 1000, {0, 499, 1, 500}},      // never thinner than a pixel
      {640, 480, 0, 480, {0, 0, 0, 0}},
      {0, 480, 640, 480, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const PfRect r = PF_gfxFitPicture(c.pw, c.ph, c.aw, c.ah);
    EXPECT_TRUE(r.left == c.want.left && r.top == c.want.top && r.right == c.want.right && r.bottom == c.want.bottom)
        << c.pw << " x " << c.ph << " in " << c.aw << " x " << c.ah << ": " << r.left << ", " << r.top << ", "
        << r.right << ", " << r.bottom;
  }
}

TEST(GfxFitPicture, DrawablePixelsMapBackToPicturePixels) {
  struct Case {
    int32_t aw, ah, x, y, wantX, wantY;
  };
  // A 640 x 480 picture.
  const Case cases[] = {
      {1280, 720, 160, 0, 0, 0},        // the picture's corners
      {1280, 720, 1119, 719, 639, 479},
      {500, 500, 499, 436, 639, 479},   // shrunk: the last pixel is still the last
      {1280, 720, 0, 360, 0, 240},      // on a bar: held to the picture's edge
      {1280, 720, 1279, 360, 639, 240},
      {500, 500, 250, 0, 320, 0},
      {640, 480, 17, 33, 17, 33},       // the same size: unchanged
      {0, 0, 17, 33, 17, 33},           // no drawable: unchanged
  };
  for (const Case& c : cases) {
    // The function changes the two numbers in place, so it works on copies and the case keeps its
    // values for the failure message.
    int32_t x = c.x, y = c.y;
    PF_gfxPictureFromArea(640, 480, c.aw, c.ah, &x, &y);
    EXPECT_EQ(x, c.wantX) << c.x << ", " << c.y << " in " << c.aw << " x " << c.ah;
    EXPECT_EQ(y, c.wantY) << c.x << ", " << c.y << " in " << c.aw << " x " << c.ah;
  }
}

}  // namespace EMBER_TEST_FILE
