/*
 * Tests the layer that remembers what the device was last given and skips a call when the value is
 * the same. A test sets something through an hx_rs function and then looks at the calls traced
 * since mark_, at the device's own state, or at the record hx_renderState. The fixture opens a
 * frame and resets the cache before it turns on the trace, so tests begin from known entries and
 * do not count the setup. Case tables cover blend modes, stage modes and texture transforms; the
 * rest covers matrices, targets, palette frames, invalidation and the applying of a whole
 * snapshot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "render/device_fixture.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/core/viewport.h"
#include "render/scene/camera.h"

namespace EMBER_TEST_FILE {

namespace {

using StatePair = std::pair<uint32_t, uint32_t>;

class StateCache : public DeviceUp {
 protected:
  void SetUp() override {
    DeviceUp::SetUp();
    if (HasFatalFailure()) return;
    hx_frameTargetsBegin();
    hx_rsResetAll();
    PF_gfxTraceEnable(1);
    mark_ = PF_gfxTraceMark();
  }
  void TearDown() override {
    PF_gfxTraceEnable(0);
    // Freed while the device is still up; tests without a camera leave the pointer null.
    if (camera_) HX_cameraFree(camera_);
    DeviceUp::TearDown();
  }
  // Call this after the preparations within a test, so that the next check sees only what follows.
  void remark() { mark_ = PF_gfxTraceMark(); }
  // The render states set since the mark, in order.
  std::vector<StatePair> renderStates() const {
    std::vector<StatePair> out;
    for (uint32_t i = mark_; i < PF_gfxTraceMark(); i++) {
      const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
      // Argument 0 is the device, so the state and its value are arguments 1 and 2.
      if (e->call == PF_GFXCALL_SetRenderState)
        out.emplace_back(static_cast<uint32_t>(e->args[1]), static_cast<uint32_t>(e->args[2]));
    }
    return out;
  }
  uint32_t callsSinceMark() const { return PF_gfxTraceMark() - mark_; }
  const PfGfxState* dev() const { return PF_gfxDeviceState(hx_d3dDevice); }
  uint32_t tss(uint32_t stage, uint32_t type) const { return dev()->stageState[stage][type]; }
  uint32_t samp(uint32_t stage, uint32_t type) const { return dev()->samplerState[stage][type]; }
  // A current camera with fog on and an orange fog colour.
  HX_CAMERA* foggyCamera() {
    // Call this at most once in a test: camera_ holds a single camera, and teardown frees only
    // that one.
    camera_ = HX_cameraCreate(1.0f, 0.0f, 1.0f, 100.0f, 0);
    HX_cameraFogOn(camera_);
    HX_cameraSetFogNear(camera_, 5.0f);
    HX_cameraSetFogFar(camera_, 50.0f);
    HX_cameraSetFogColor(camera_, 1.0f, 0.5f, 0.0f, 1.0f);
    // Made current directly instead of being applied, so fog finds its camera without the clear
    // and the matrix calls that applying one would bring.
    hx_rsCurrentCamera = camera_;
    return camera_;
  }

  uint32_t mark_ = 0;
  HX_CAMERA* camera_ = nullptr;
};

// ---- Blend modes ------------------------------------------------------------

struct BlendCase {
  int32_t mode;
  uint32_t op, src, dst;
  uint32_t fog;  // the fog colour with fog on; 0 = the camera's
};
class BlendModes : public StateCache, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(BlendModes, SetBlendingThenFogColour) {
  const BlendCase& c = GetParam();
  hx_rsSetBlendMode(c.mode);
  // The reset left fog off in the record, so the sequence ends with FOGENABLE 0 and sends no other
  // fog state.
  const std::vector<StatePair> want = {{PF_GFX_RS_ALPHABLENDENABLE, 1},
                                       {PF_GFX_RS_BLENDOP, c.op},
                                       {PF_GFX_RS_SRCBLEND, c.src},
                                       {PF_GFX_RS_DESTBLEND, c.dst},
                                       {PF_GFX_RS_FOGENABLE, 0}};
  EXPECT_EQ(want, renderStates());
  // With fog in the record and on the camera, the mode picks the fog colour.
  hx_rsSetBlendMode(0);
  // The switch to mode 0 just before is needed: setting the same mode again would send nothing,
  // and the fog part would not be reached.
  foggyCamera();
  hx_renderState.fog = 1;
  remark();
  hx_rsSetBlendMode(c.mode);
  // The camera's 0.5 green becomes 127.5, cut to 0x7F.
  const uint32_t colour = c.fog ? c.fog : 0xFFFF7F00u;  // a, r, g, b of (1, 0.5, 0, 1)
  // The vectors are compared whole, so the order of the calls counts as well as their values. Fog
  // start and end travel as the bits of their floats.
  const std::vector<StatePair> fog = {{PF_GFX_RS_ALPHABLENDENABLE, 1},  {PF_GFX_RS_BLENDOP, c.op},
                                      {PF_GFX_RS_SRCBLEND, c.src},       {PF_GFX_RS_DESTBLEND, c.dst},
                                      {PF_GFX_RS_FOGENABLE, 1},          {PF_GFX_RS_FOGCOLOR, colour},
                                      {PF_GFX_RS_FOGSTART, bits(5.0f)},  {PF_GFX_RS_FOGEND, bits(50.0f)},
                                      {PF_GFX_RS_FOGTABLEMODE, PF_GFX_FOG_LINEAR},
                                      {PF_GFX_RS_RANGEFOGENABLE, 0}};
  EXPECT_EQ(fog, renderStates());
}

// The fog colour has to suit the blend. Mode 6 adds the source to the target, so black fog adds
// nothing. Mode 1 multiplies the two, so white fog leaves the target as it is. Mode 8 mixes by
// alpha and can take the camera's own colour.
INSTANTIATE_TEST_SUITE_P(
    Table, BlendModes,
    ::testing::Values(
        BlendCase{1, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_DESTCOLOR, PF_GFX_BLEND_ZERO, 0xFFFFFFFFu},
        BlendCase{6, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_ONE, PF_GFX_BLEND_ONE, 0xFF000000u},
        BlendCase{7, PF_GFX_BLENDOP_REVSUBTRACT, PF_GFX_BLEND_ONE, PF_GFX_BLEND_ONE, 0xFF000000u},
        BlendCase{8, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCALPHA, PF_GFX_BLEND_INVSRCALPHA, 0},
        BlendCase{10, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_DESTCOLOR, PF_GFX_BLEND_ONE, 0xFF000000u},
        BlendCase{11, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCALPHA, PF_GFX_BLEND_ONE, 0xFF000000u},
        BlendCase{12, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCCOLOR, PF_GFX_BLEND_INVSRCCOLOR, 0xFF000000u},
        BlendCase{13, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCCOLOR, PF_GFX_BLEND_INVSRCALPHA, 0xFF000000u},
        BlendCase{14, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_DESTALPHA, PF_GFX_BLEND_ONE, 0xFF000000u},
        BlendCase{15, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCALPHA, PF_GFX_BLEND_ZERO, 0xFFFFFFFFu},
        BlendCase{16, PF_GFX_BLENDOP_REVSUBTRACT, PF_GFX_BLEND_DESTALPHA, PF_GFX_BLEND_ONE, 0xFF000000u}));

TEST_F(StateCache, BlendModeZeroTakesTheCameraFogColourAndTheFogOptionDecides) {
  foggyCamera();
  hx_renderState.fog = 1;
  hx_rsSetBlendMode(8);
  // The option wins although both the record and the camera ask for fog.
  HX_setFogEnabled(0);
  remark();
  hx_rsSetBlendMode(0);
  // Fog colour, start and end are missing because mode 8 already sent the camera's values and they
  // have not changed. The table mode and the range flag are sent again all the same.
  const std::vector<StatePair> want = {{PF_GFX_RS_ALPHABLENDENABLE, 0},
                                       {PF_GFX_RS_FOGENABLE, 0},
                                       {PF_GFX_RS_FOGTABLEMODE, PF_GFX_FOG_LINEAR},
                                       {PF_GFX_RS_RANGEFOGENABLE, 0}};
  EXPECT_EQ(want, renderStates());
}

TEST_F(StateCache, SameBlendModeTwiceIsOneSequenceAndZeroOnlySwitchesBlendingOff) {
  hx_rsSetBlendMode(8);
  const uint32_t first = callsSinceMark();
  EXPECT_GT(first, 0u);
  hx_rsSetBlendMode(8);
  EXPECT_EQ(first, callsSinceMark());
  remark();
  hx_rsSetBlendMode(0);
  // FOGENABLE goes out again although mode 8 already left it at 0; operation and factors are not
  // sent, as they have no effect with blending off.
  const std::vector<StatePair> want = {{PF_GFX_RS_ALPHABLENDENABLE, 0}, {PF_GFX_RS_FOGENABLE, 0}};
  EXPECT_EQ(want, renderStates());
  EXPECT_EQ(PF_GFX_BLEND_SRCALPHA, dev()->renderState[PF_GFX_RS_SRCBLEND]);  // factors stay
}

using StateCacheDeath = StateCache;

TEST_F(StateCacheDeath, UnsupportedBlendModesEndTheProgram) {
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run and the
  // loop can go on to the next mode.
  for (int32_t mode : {2, 3, 4, 5, 17, -2})
    EXPECT_EXIT(hx_rsSetBlendMode(mode), ::testing::ExitedWithCode(1), "\\[HX\\] Unrecognized blend mode!")
        << mode;
}

TEST_F(StateCacheDeath, BlendModeNineWorksWithoutFogAndEndsTheProgramWithFog) {
  // The factors are those of mode 8 with source and destination exchanged. With fog off no fog
  // colour is looked up, so the mode works.
  hx_rsSetBlendMode(9);
  EXPECT_EQ(PF_GFX_BLEND_INVSRCALPHA, dev()->renderState[PF_GFX_RS_SRCBLEND]);
  EXPECT_EQ(PF_GFX_BLEND_SRCALPHA, dev()->renderState[PF_GFX_RS_DESTBLEND]);
  // Leaves mode 9, so that setting it again below counts as a change and gets as far as the fog
  // colour.
  hx_rsSetBlendMode(0);
  foggyCamera();
  hx_renderState.fog = 1;
  EXPECT_EXIT(hx_rsSetBlendMode(9), ::testing::ExitedWithCode(1),
              "\\[HX\\] The fog colour modifier has not been implemented for this blend mode!");
}

// ---- Stage combine modes ----------------------------------------------------

struct StageCase {
  int32_t mode;
  uint32_t colour, alpha;
};
class StageModes : public StateCache, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageModes, ColourAndAlphaOperations) {
  const StageCase& c = GetParam();
  hx_rsSetStageOp(1, c.mode);
  EXPECT_EQ(c.colour, tss(1, PF_GFX_TSS_COLOROP));
  EXPECT_EQ(c.alpha, tss(1, PF_GFX_TSS_ALPHAOP));
  EXPECT_EQ(PF_GFX_TA_TEXTURE, tss(1, PF_GFX_TSS_ALPHAARG1));
  EXPECT_EQ(PF_GFX_TA_CURRENT, tss(1, PF_GFX_TSS_ALPHAARG2));
  EXPECT_EQ(PF_GFX_TA_CURRENT, tss(1, PF_GFX_TSS_RESULTARG));
  // Neither of these two operations reads colour argument 1, so its value is left unchecked for
  // them.
  if (c.colour != PF_GFX_TOP_DISABLE && c.colour != PF_GFX_TOP_SELECTARG2) {
    EXPECT_EQ(PF_GFX_TA_TEXTURE, tss(1, PF_GFX_TSS_COLORARG1));
  }
  // Multiply-add takes a third input: argument 0 is added to the product of the other two.
  if (c.colour == PF_GFX_TOP_MULTIPLYADD) {
    EXPECT_EQ(PF_GFX_TA_CURRENT, tss(1, PF_GFX_TSS_COLORARG0));
  }
  EXPECT_EQ(c.mode, hx_renderState.stages[1].stageOp);
}

// Several modes share their operations: 1 with 6, 8 with 10, and 9 with 11. This table cannot tell
// those apart; the next test checks what mode 6 does with alpha argument 0.
INSTANTIATE_TEST_SUITE_P(
    Table, StageModes,
    ::testing::Values(StageCase{-1, PF_GFX_TOP_DISABLE, PF_GFX_TOP_DISABLE},
                      StageCase{0, PF_GFX_TOP_SELECTARG1, PF_GFX_TOP_SELECTARG1},
                      StageCase{1, PF_GFX_TOP_MODULATE, PF_GFX_TOP_MODULATE},
                      StageCase{2, PF_GFX_TOP_ADD, PF_GFX_TOP_MODULATE},
                      StageCase{3, PF_GFX_TOP_SUBTRACT, PF_GFX_TOP_MODULATE},
                      StageCase{4, PF_GFX_TOP_BLENDTEXTUREALPHA, PF_GFX_TOP_ADD},
                      StageCase{5, PF_GFX_TOP_MULTIPLYADD, PF_GFX_TOP_MODULATE},
                      StageCase{6, PF_GFX_TOP_MODULATE, PF_GFX_TOP_MODULATE},
                      StageCase{7, PF_GFX_TOP_SELECTARG1, PF_GFX_TOP_SELECTARG2},
                      StageCase{8, PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_SELECTARG1},
                      StageCase{9, PF_GFX_TOP_MODULATE, PF_GFX_TOP_SELECTARG2},
                      StageCase{10, PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_SELECTARG1},
                      StageCase{11, PF_GFX_TOP_MODULATE, PF_GFX_TOP_SELECTARG2},
                      StageCase{12, PF_GFX_TOP_MULTIPLYADD, PF_GFX_TOP_SELECTARG2},
                      StageCase{13, PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_SELECTARG2},
                      StageCase{14, PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_MODULATE},
                      StageCase{15, PF_GFX_TOP_ADD, PF_GFX_TOP_SELECTARG2}));

TEST_F(StateCache, StageModeSixReadsCurrentAsAlphaArgumentZeroAndUnknownModesOnlySetTheArguments) {
  hx_rsSetStageOp(0, 6);
  EXPECT_EQ(PF_GFX_TA_CURRENT, tss(0, PF_GFX_TSS_ALPHAARG0));
  const uint32_t colourOp = tss(0, PF_GFX_TSS_COLOROP);
  // 16 lies past the table. The operation left by mode 6 stays on the device, while the record
  // takes the new number.
  hx_rsSetStageOp(0, 16);
  EXPECT_EQ(colourOp, tss(0, PF_GFX_TSS_COLOROP));
  EXPECT_EQ(16, hx_renderState.stages[0].stageOp);
}

// ---- Address and filter modes -----------------------------------------------

TEST_F(StateCache, AddressModesAndBorderWithoutBorderAddressing) {
  const struct {
    int32_t mode;
    int32_t border;
    uint32_t want;
  } cases[] = {{0, 1, PF_GFX_TADDRESS_WRAP},  {1, 1, PF_GFX_TADDRESS_CLAMP},  {2, 1, PF_GFX_TADDRESS_MIRROR},
               {3, 1, PF_GFX_TADDRESS_BORDER}, {3, 0, PF_GFX_TADDRESS_CLAMP}};
  for (const auto& c : cases) {
    // Where the device has no border addressing, mode 3 falls back to clamp.
    hx_borderAddressing = c.border;
    // Putting -1 in the record makes the next set a change. Without it the last case would be
    // skipped, because it sets mode 3 again right after mode 3 and only the border flag differs.
    hx_rsSetAddressU(2, -1);  // recorded, nothing set
    hx_rsSetAddressV(2, -1);
    hx_rsSetAddressU(2, c.mode);
    hx_rsSetAddressV(2, c.mode);
    EXPECT_EQ(c.want, samp(2, PF_GFX_SAMP_ADDRESSU)) << c.mode << " border " << c.border;
    EXPECT_EQ(c.want, samp(2, PF_GFX_SAMP_ADDRESSV)) << c.mode << " border " << c.border;
  }
}

TEST_F(StateCache, FilterModes) {
  // One filter number drives two sampler states. 0 and 1 both sample by point and differ only in
  // whether mip levels are used; 3 is anisotropic within a level but still linear between levels.
  const struct {
    int32_t filter;
    uint32_t min, mip;
  } mins[] = {{0, PF_GFX_TEXF_POINT, PF_GFX_TEXF_NONE},
              {1, PF_GFX_TEXF_POINT, PF_GFX_TEXF_POINT},
              {2, PF_GFX_TEXF_LINEAR, PF_GFX_TEXF_LINEAR},
              {3, PF_GFX_TEXF_ANISOTROPIC, PF_GFX_TEXF_LINEAR}};
  for (const auto& c : mins) {
    hx_rsSetMinFilter(1, -1);
    hx_rsSetMinFilter(1, c.filter);
    EXPECT_EQ(c.min, samp(1, PF_GFX_SAMP_MINFILTER)) << c.filter;
    EXPECT_EQ(c.mip, samp(1, PF_GFX_SAMP_MIPFILTER)) << c.filter;
  }
  hx_rsSetMagFilter(1, 0);
  EXPECT_EQ(PF_GFX_TEXF_POINT, samp(1, PF_GFX_SAMP_MAGFILTER));
  hx_rsSetMagFilter(1, 1);
  EXPECT_EQ(PF_GFX_TEXF_LINEAR, samp(1, PF_GFX_SAMP_MAGFILTER));
  remark();
  hx_rsSetMagFilter(1, 7);  // outside the table: recorded only
  EXPECT_EQ(0u, callsSinceMark());
  EXPECT_EQ(7, hx_renderState.stages[1].magFilter);
}

TEST_F(StateCache, TheSameValueTwiceMakesOneCall) {
  hx_rsZTestOff();
  hx_rsZTestOff();
  hx_rsSetCullMode(2);
  hx_rsSetCullMode(2);
  hx_rsSetAlphaRef(40);
  hx_rsSetAlphaRef(40);
  hx_rsSetTexTransformFlags(3, PF_GFX_TTFF_COUNT2);
  hx_rsSetTexTransformFlags(3, PF_GFX_TTFF_COUNT2);
  // Six calls give three entries, in the order of the first call of each pair. The transform flags
  // are a texture stage state, so they are missing from this list and counted separately below.
  const std::vector<StatePair> want = {
      {PF_GFX_RS_ZENABLE, 0}, {PF_GFX_RS_CULLMODE, PF_GFX_CULL_CW}, {PF_GFX_RS_ALPHAREF, 40}};
  EXPECT_EQ(want, renderStates());
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_SetTextureStageState,
                                   {PF_gfxArg(hx_d3dDevice), 3, PF_GFX_TSS_TEXTURETRANSFORMFLAGS}, mark_));
}

// ---- Texture transforms -------------------------------------------------------

struct KindCase {
  int32_t kind;
  uint32_t coordIndex;
  uint32_t flags;
  // False where the kind leaves the stage's texture matrix on the device as it was.
  bool matrix;
};
class TransformKinds : public StateCache, public ::testing::WithParamInterface<KindCase> {};

// Sets one kind on stage 1 and checks the coordinate source, the flags and the matrix. The
// expected matrix is built by hand from the same view and projection.
TEST_P(TransformKinds, CoordinateIndexMatrixAndFlags) {
  const KindCase& c = GetParam();
  // A view turned about Z and a projection with distinct elements.
  static MTX view, proj;
  // The matrices are static because the cache keeps their addresses, not copies; a local would
  // leave it with a dangling pointer after the test body.
  MTX_rotationXYZ(0.0f, 0.0f, 0.5f, &view);
  MTX_identity(&proj);
  proj.m[0][0] = 2.0f;
  proj.m[1][1] = 3.0f;
  proj.m[2][0] = 0.25f;
  proj.m[2][1] = 0.125f;
  hx_rsSetView(&view);
  hx_rsSetProjection(&proj);
  // Read before the kind is set, so that kinds without a matrix can be shown to have left it
  // alone.
  PfGfxMatrix before;
  PF_gfxGetTransform(hx_d3dDevice, PF_GFX_TS_TEXTURE0 + 1, &before);
  hx_rsSetTexCoordIndex(1, 1);
  // COUNT3 goes in first, so kind 0 has to bring the flags back to DISABLE, and kinds 1 and 6 have
  // to lower them to COUNT2.
  hx_rsSetTexTransformFlags(1, PF_GFX_TTFF_COUNT3);
  hx_rsSetTexTransform(1, c.kind, nullptr);
  EXPECT_EQ(c.coordIndex, tss(1, PF_GFX_TSS_TEXCOORDINDEX));
  EXPECT_EQ(c.flags, tss(1, PF_GFX_TSS_TEXTURETRANSFORMFLAGS));
  PfGfxMatrix m;
  PF_gfxGetTransform(hx_d3dDevice, PF_GFX_TS_TEXTURE0 + 1, &m);
  if (!c.matrix) {
    EXPECT_EQ(0, std::memcmp(&before, &m, sizeof m));
    return;
  }
  MTX want;
  std::memset(&want, 0, sizeof want);
  switch (c.kind) {
    case 1:
      // A normal's x and y run from -1 to 1. Half of that plus 0.5 runs from 0 to 1, and the minus
      // sign turns v over: x = 1 gives u = 1, y = 1 gives v = 0.
      want.m[0][0] = 0.5f;
      want.m[1][1] = -0.5f;
      want.m[3][0] = want.m[3][1] = 0.5f;
      break;
    case 3:
      // The transpose of a rotation is its inverse, so this turns camera-space normals back into
      // world space.
      for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++) want.m[r][k] = view.m[k][r];
      break;
    case 4:  // no texture bound: no half-texel offset
      // The scales are halved, with v turned over: 2 becomes 1 and 3 becomes -1.5. The 0.5 is
      // added in the third row, 0.25 to 0.75 and 0.125 to 0.625, because with w equal to z, as in
      // a perspective projection, it comes out of the divide as a constant offset.
      want = proj;
      want.m[0][0] = 1.0f;
      want.m[1][1] = -1.5f;
      want.m[2][0] = 0.75f;
      want.m[2][1] = 0.625f;
      break;
    case 6:
      // The transpose of kind 3 followed by the scale and offset of kind 1, so the lookup goes by
      // the world-space normal.
      for (int r = 0; r < 3; r++) {
        want.m[r][0] = 0.5f * view.m[0][r];
        want.m[r][1] = -0.5f * view.m[1][r];
      }
      want.m[3][0] = want.m[3][1] = 0.5f;
      break;
  }
  for (int r = 0; r < 4; r++)
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(want.m[r][k], m.m[r][k]) << r << "," << k;
}

// Only kind 0 uses the coordinate set chosen with hx_rsSetTexCoordIndex, here 1; the others have
// the device generate coordinates. Kind 4 adds PROJECTED, so that the device divides by the last
// coordinate.
INSTANTIATE_TEST_SUITE_P(
    Table, TransformKinds,
    ::testing::Values(KindCase{0, 1, PF_GFX_TTFF_DISABLE, false},
                      KindCase{1, PF_GFX_TSS_TCI_CAMERASPACENORMAL, PF_GFX_TTFF_COUNT2, true},
                      KindCase{2, PF_GFX_TSS_TCI_CAMERASPACEREFLECTIONVECTOR, PF_GFX_TTFF_COUNT3, false},
                      KindCase{3, PF_GFX_TSS_TCI_CAMERASPACENORMAL, PF_GFX_TTFF_COUNT3, true},
                      KindCase{4, PF_GFX_TSS_TCI_CAMERASPACEPOSITION, PF_GFX_TTFF_COUNT4 | PF_GFX_TTFF_PROJECTED, true},
                      KindCase{6, PF_GFX_TSS_TCI_CAMERASPACENORMAL, PF_GFX_TTFF_COUNT2, true}));

TEST_F(StateCache, CoordinateIndexReachesTheDeviceOnlyWithKindZero) {
  hx_rsSetTexTransform(0, 2, nullptr);
  // Recorded while kind 2 generates the coordinates, so the device does not see it yet. Going back
  // to kind 0 sends the recorded 3.
  hx_rsSetTexCoordIndex(0, 3);
  EXPECT_EQ(PF_GFX_TSS_TCI_CAMERASPACEREFLECTIONVECTOR, tss(0, PF_GFX_TSS_TEXCOORDINDEX));
  hx_rsSetTexTransform(0, 0, nullptr);
  EXPECT_EQ(3u, tss(0, PF_GFX_TSS_TEXCOORDINDEX));
}

// ---- Matrices ---------------------------------------------------------------

TEST_F(StateCache, MatricesComparedByAddressAndTheTransposedProduct) {
  static MTX w, v, p;
  MTX_translation(1, 2, 3, &w);
  MTX_rotationXYZ(0.3f, 0.2f, 0.1f, &v);
  MTX_scaling(2, 3, 4, &p);
  // A w term in the projection makes the bottom row of the transposed product differ from that of
  // an affine matrix, so a missing transpose is noticed.
  p.m[2][3] = 1.0f;
  hx_rsSetWorld(&w);
  hx_rsSetView(&v);
  hx_rsSetProjection(&p);
  MTX wv, wvp, want;
  // Multiplied in the order world, view, projection and transposed last. hx_worldViewProj is
  // already up to date after the three setters, with no further call.
  MTX_multiply(&w, &v, &wv);
  MTX_multiply(&wv, &p, &wvp);
  MTX_transpose(&wvp, &want);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_FLOAT_EQ(want.m[r][c], hx_worldViewProj.m[r][c]);
  // Changed in place at the same address: not sent again until forced.
  remark();
  w.m[3][0] = 9.0f;
  hx_rsSetWorld(&w);
  EXPECT_EQ(0u, callsSinceMark());
  // Code that edits a matrix in place has to use the force call, since the ordinary setter
  // compares only the pointer.
  hx_rsForceWorld(&w);
  PfGfxMatrix got;
  PF_gfxGetTransform(hx_d3dDevice, PF_GFX_TS_WORLD, &got);
  EXPECT_EQ(9.0f, got.m[3][0]);
}

// ---- Targets ------------------------------------------------------------------

TEST_F(StateCache, RenderTargetAlreadyCachedDoesNothingAnotherForgetsViewportAndCamera) {
  HX_SURFACE_DESC d = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, 64, 64, PF_GFX_FMT_A8R8G8B8, 0};
  HX_SURFACE* s = HX_surfaceCreate(&d);
  ASSERT_NE(nullptr, s);
  hx_rsSetRenderTarget(s);
  EXPECT_EQ(s->colourSurface, dev()->renderTarget);
  HX_VIEWPORT* vp = HX_viewportCreate(0, 8, 8, 16, 16);
  hx_rsSetViewport(vp);
  EXPECT_EQ(16u, dev()->viewport.width);
  remark();
  // The same target again makes no call, and the viewport set for it stays valid.
  hx_rsSetRenderTarget(s);
  EXPECT_EQ(0u, callsSinceMark());
  EXPECT_EQ(vp, hx_renderState.viewport);
  foggyCamera();
  // Null selects the frame's own target. The viewport and the current camera belonged to the old
  // target, so both are dropped and the projection goes back to identity; they have to be set
  // again after a change of target.
  hx_rsSetRenderTarget(nullptr);
  EXPECT_EQ(nullptr, hx_renderState.viewport);
  EXPECT_EQ(nullptr, hx_rsCurrentCamera);
  EXPECT_EQ(&hx_rsIdentity, hx_rsProjection);
  EXPECT_EQ(hx_frameSurface.colourSurface, dev()->renderTarget);
  HX_surfaceRelease(s);
}

TEST_F(StateCache, ViewportIsClippedToTheTargetAndAnEmptyOneMarksTheCamera) {
  HX_VIEWPORT* vp = HX_viewportCreate(0, -100, 400, 320, 240);  // 800 x 600 target
  HX_CAMERA* cam = foggyCamera();
  EXPECT_EQ(1, hx_rsSetTarget(cam, nullptr, vp));
  // X runs from -100 to 220, so 0 to 220 remains. Y runs from 400 to 640 and is cut at 600, which
  // leaves a height of 200.
  EXPECT_EQ(0u, dev()->viewport.x);
  EXPECT_EQ(400u, dev()->viewport.y);
  EXPECT_EQ(220u, dev()->viewport.width);
  EXPECT_EQ(200u, dev()->viewport.height);
  EXPECT_EQ(&cam->projection, hx_rsProjection);
  // Starts at x = 900, beyond the 800 wide target. The result 0 and the flag on the camera both
  // say that nothing can be drawn.
  HX_VIEWPORT* off = HX_viewportCreate(0, 900, 0, 50, 50);
  EXPECT_EQ(0, hx_rsSetTarget(cam, nullptr, off));
  EXPECT_TRUE(cam->flags & HX_CAMERA_VIEWPORT_EMPTY);
}

// ---- Texture frames -------------------------------------------------------------

TEST_F(StateCache, AFrameAtOrAbovethePaletteCountSelectsFrameZero) {
  PfGfxTexture* frames[2] = {};
  for (auto& f : frames)
    ASSERT_EQ(PF_GFX_OK, PF_gfxCreateTexture(hx_d3dDevice, 4, 4, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &f));
  void* table[2] = {frames[0], frames[1]};
  HX_TEXTURE t = {};
  t.type = HX_TEXTYPE_2D;
  t.converted = 1;
  t.paletteCount = 2;
  t.paletteTable = table;
  hx_rsSetTexture(0, &t);
  EXPECT_EQ(frames[0], dev()->texture[0]);
  // No stage is passed: the frame is chosen for the texture bound to stage 0.
  hx_rsSetTextureFrame(1);
  EXPECT_EQ(frames[1], dev()->texture[0]);
  remark();
  hx_rsSetTextureFrame(1);  // the same frame: nothing
  EXPECT_EQ(0u, callsSinceMark());
  // 2 is not below the count of 2, so frame 0 is taken instead of an entry past the end of the
  // table, and the texture's own index goes back to 0 as well.
  hx_rsSetTextureFrame(2);
  EXPECT_EQ(frames[0], dev()->texture[0]);
  EXPECT_EQ(0, t.paletteIndex);
  // Unbound before the release, so that stage 0 refers neither to the released frames nor to t,
  // which is a local.
  hx_rsSetTexture(0, nullptr);
  for (auto& f : frames) PF_gfxRelease(f);
}

// ---- Whole-cache operations ---------------------------------------------------------

TEST_F(StateCache, ResetAllAndInvalidateLeaveTheirCoordinateSetsAndStates) {
  // These first checks read what the reset in SetUp left behind: each stage uses the coordinate
  // set of its own number, here 2.
  EXPECT_EQ(2u, tss(2, PF_GFX_TSS_TEXCOORDINDEX));
  EXPECT_EQ(PF_GFX_TOP_DISABLE, tss(2, PF_GFX_TSS_COLOROP));
  EXPECT_EQ(PF_GFX_TADDRESS_WRAP, samp(2, PF_GFX_SAMP_ADDRESSU));
  EXPECT_EQ(PF_GFX_TEXF_LINEAR, samp(2, PF_GFX_SAMP_MIPFILTER));
  EXPECT_EQ(0u, dev()->renderState[PF_GFX_RS_ALPHATESTENABLE]);
  EXPECT_EQ(0xFu, dev()->renderState[PF_GFX_RS_COLORWRITEENABLE]);
  EXPECT_EQ(-1, hx_renderState.cameraSlot);
  EXPECT_EQ(&hx_rsIdentity, hx_rsWorld);
  // Marks the cached entries as stale and leaves the device in another state than the reset does:
  // coordinate set 0 on all stages, clamp instead of wrap, and alpha test on.
  hx_rsInvalidate();
  for (uint32_t s = 0; s < HX_RS_STAGES; s++) {
    EXPECT_EQ(0u, tss(s, PF_GFX_TSS_TEXCOORDINDEX)) << s;
    EXPECT_EQ(PF_GFX_TA_DIFFUSE, tss(s, PF_GFX_TSS_COLORARG1)) << s;
    EXPECT_EQ(PF_GFX_TADDRESS_CLAMP, samp(s, PF_GFX_SAMP_ADDRESSV)) << s;
    EXPECT_EQ(PF_GFX_TEXF_NONE, samp(s, PF_GFX_SAMP_MIPFILTER)) << s;
    EXPECT_EQ(HX_RS_STALE_FLAGS, hx_renderState.stages[s].resultArg) << s;
  }
  EXPECT_EQ(1u, dev()->renderState[PF_GFX_RS_ALPHATESTENABLE]);
  // The stale marks are not addresses that may be followed, so they are compared as integers.
  EXPECT_EQ(HX_RS_STALE_POINTER, reinterpret_cast<uintptr_t>(hx_rsWorld));
  EXPECT_EQ(HX_RS_STALE_STREAM, reinterpret_cast<uintptr_t>(hx_renderState.indices));
  // Stale entries reach the device at the next set.
  remark();
  // The identity was the world matrix before the invalidation too. Without the stale mark this set
  // would be skipped as unchanged.
  hx_rsSetWorld(&hx_rsIdentity);
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_SetTransform, {PF_gfxArg(hx_d3dDevice), PF_GFX_TS_WORLD}, mark_));
}

TEST_F(StateCache, ApplyStateTakesTheSnapshotAndThePixelShaderLast) {
  HX_stateReset();
  HX_stateZWriteOff();
  HX_stateAlphaTestOn();
  HX_stateSetAlphaRef(77);
  HX_stateSetCullMode(1);
  HX_stateSetBlendMode(6);
  HX_stateSetAddressU(1, 2);
  HX_stateSetTexTransformFlags(1, PF_GFX_TTFF_COUNT2);
  // A copy is needed because hx_renderState is also the cache, which the next call fills with
  // stale marks. The apply then compares the snapshot with those marks.
  HX_RENDERSTATE snapshot = hx_renderState;
  hx_rsInvalidate();  // the pixel shader entry is stale: the snapshot's none reaches the device
  hx_rsApplyState(&snapshot);
  EXPECT_EQ(0u, dev()->renderState[PF_GFX_RS_ZWRITEENABLE]);
  EXPECT_EQ(1u, dev()->renderState[PF_GFX_RS_ALPHATESTENABLE]);
  EXPECT_EQ(PF_GFX_CMP_GREATEREQUAL, dev()->renderState[PF_GFX_RS_ALPHAFUNC]);
  EXPECT_EQ(77u, dev()->renderState[PF_GFX_RS_ALPHAREF]);
  EXPECT_EQ(PF_GFX_CULL_CCW, dev()->renderState[PF_GFX_RS_CULLMODE]);
  EXPECT_EQ(PF_GFX_BLEND_ONE, dev()->renderState[PF_GFX_RS_SRCBLEND]);
  EXPECT_EQ(PF_GFX_TADDRESS_MIRROR, samp(1, PF_GFX_SAMP_ADDRESSU));
  EXPECT_EQ(PF_GFX_TOP_SELECTARG1, tss(1, PF_GFX_TSS_COLOROP));  // combine mode 0
  EXPECT_EQ(PF_GFX_TTFF_COUNT2, tss(1, PF_GFX_TSS_TEXTURETRANSFORMFLAGS));
  EXPECT_EQ(0, hx_materialPassMarker);
  // The last entry of the trace shows that the pixel shader is set after all the other states.
  const PfGfxTraceEntry* last = PF_gfxTraceEntry(PF_gfxTraceMark() - 1);
  EXPECT_EQ(PF_GFXCALL_SetPixelShader, last->call);
}

TEST_F(StateCache, ShadowMapBorderIsALineStripOfEightVerticesKeptFromTheFirstSize) {
  hx_borderAddressing = 1;
  // With border addressing available the sampler can supply the border, so the call returns
  // without touching the device.
  hx_shadowMapBorder(256.0f);
  EXPECT_EQ(0u, callsSinceMark());
  hx_borderAddressing = 0;
  PF_gfxBeginScene(hx_d3dDevice);
  hx_shadowMapBorder(256.0f);
  // The second size is ignored: the vertices were worked out for 256 at the first draw and are
  // used again.
  hx_shadowMapBorder(64.0f);
  PF_gfxEndScene(hx_d3dDevice);
  // The last pixel of a 256 wide map is 255.
  const float m = 255.0f;
  // The first five vertices go once round the square and close it. The last three go back along
  // the left, bottom and right edges.
  const float want[8][2] = {{0, 0}, {m, 0}, {m, m}, {0, m}, {0, 0}, {0, m}, {m, m}, {m, 0}};
  const float (*v)[4] = hx_shadowMapBorderVertices();
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(want[i][0], v[i][0]) << i;
    EXPECT_EQ(want[i][1], v[i][1]) << i;
    EXPECT_EQ(1.0f, v[i][2]);
    EXPECT_EQ(1.0f, v[i][3]);
  }
  // One draw for each of the two calls made within the scene, with 8 vertices joined by 7
  // segments.
  EXPECT_EQ(2u, PF_gfxTraceCountOf(PF_GFXCALL_DrawPrimitiveUP,
                                   {PF_gfxArg(hx_d3dDevice), PF_GFX_PT_LINESTRIP, 7}, mark_));
  EXPECT_EQ(PF_GFX_FVF_XYZRHW, hx_renderState.fvf);
  EXPECT_EQ(0xFF000000u, dev()->renderState[PF_GFX_RS_TEXTUREFACTOR]);
  EXPECT_EQ(PF_GFX_TADDRESS_CLAMP, samp(0, PF_GFX_SAMP_ADDRESSU));
  EXPECT_EQ(PF_GFX_TEXF_POINT, samp(0, PF_GFX_SAMP_MAGFILTER));
  EXPECT_EQ(0u, PF_gfxErrorCount());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
