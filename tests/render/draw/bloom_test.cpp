/*
 * Runs the bloom pass and the feedback effect on the headless device and reads the outcome from
 * its call trace, its device state and the global hx_bloom. Each test starts with bloom cleared
 * and switched on; apply() then performs one pass in a scene, creating the targets when they are
 * needed. Other tests check the quad coordinates, the colour and cut-off settings, and the path of
 * the two pixel shaders from generated words through files to the loaded targets. Feedback goes
 * another way: it queues an immediate-mode batch that appears in the trace only after a flush.
 */
#include "render/draw/bloom.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/headless/gfx.h"
#include "bloom_shaders.h"
#include "platform/gfx_shader.h"
#include "render/frame_fixture.h"
#include "render/resources/database.h"
#include "render/resources/shader.h"
#include "shell/sys/plat.h"

namespace EMBER_TEST_FILE {

namespace {

class Bloom : public FrameUp {
 protected:
  void SetUp() override {
    FrameUp::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so this must stop
    // before the device is used.
    if (HasFatalFailure()) return;
    // hx_bloom is global; clearing it makes every test begin without targets, whatever ran before.
    std::memset(&hx_bloom, 0, sizeof hx_bloom);
    ASSERT_EQ(1, hx_offscreenAllowed);
    HX_setBloomEnabled(1);
    HX_setFeedbackEnabled(1);
    HX_bloomSetMode(1);
  }
  void TearDown() override {
    // The order matters: the targets are freed while the base fixture is still up, and before the
    // memset wipes the pointers to them.
    HX_bloomFree();
    std::memset(&hx_bloom, 0, sizeof hx_bloom);
    FrameUp::TearDown();
  }
  // One bloom pass inside a scene; answers the calls it made.
  uint32_t apply() {
    PF_gfxBeginScene(hx_d3dDevice);
    // The mark is set after the scene begins and read before it ends, so the count holds only
    // calls made by bloom itself and 0 means that it did nothing.
    const uint32_t mark = PF_gfxTraceMark();
    HX_bloomApply();
    const uint32_t calls = PF_gfxTraceMark() - mark;
    PF_gfxEndScene(hx_d3dDevice);
    return calls;
  }
};

TEST_F(Bloom, NothingHappensUnlessModeOptionAndOffscreenAllowIt) {
  // Each row switches off exactly one of the three conditions, so each is shown to be enough to
  // stop the pass. The targets must not be created either.
  const struct {
    int32_t mode, option, offscreen;
  } cases[] = {{0, 1, 1}, {1, 0, 1}, {2, 1, 0}};
  for (const auto& c : cases) {
    HX_bloomSetMode(c.mode);
    HX_setBloomEnabled(c.option);
    hx_offscreenAllowed = c.offscreen;
    EXPECT_EQ(0u, apply()) << c.mode << c.option << c.offscreen;
    EXPECT_EQ(0, hx_bloom.created);
  }
  // The flag is global and SetUp asserts that it is 1, so it is put back for the tests that
  // follow.
  hx_offscreenAllowed = 1;
}

TEST_F(Bloom, TargetsFollowTheDisplaySize) {
  EXPECT_LT(0u, apply());
  ASSERT_EQ(1, hx_bloom.created);
  // From a display of 800 by 600: half in both directions, then a quarter of the width, then a
  // quarter of both.
  const int16_t want[3][2] = {{400, 300}, {200, 300}, {200, 150}};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(want[i][0], hx_bloom.surfaces[i]->width) << i;
    EXPECT_EQ(want[i][1], hx_bloom.surfaces[i]->height) << i;
    EXPECT_EQ(hx_bloom.textures[i], hx_bloom.surfaces[i]->texture) << i;
  }
  HX_SURFACE* before = hx_bloom.surfaces[0];
  apply();
  EXPECT_EQ(before, hx_bloom.surfaces[0]);  // kept from frame to frame
  // A new display size makes the next pass rebuild the targets: 640 / 2 = 320 wide for the first
  // and 480 / 4 = 120 high for the last.
  PLAT_requestScreenSize(640, 480);
  apply();
  EXPECT_EQ(640, hx_bloom.width);
  EXPECT_EQ(320, hx_bloom.surfaces[0]->width);
  EXPECT_EQ(120, hx_bloom.surfaces[2]->height);
  // Puts back the size on which the expected numbers of the other tests rest.
  PLAT_requestScreenSize(800, 600);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(Bloom, QuadsReadOneTexelInAndBlurAcrossFourStages) {
  HxBloomReduceVertex r[4];
  hx_bloomReduceQuad(800, 600, r);
  // The inset is one texel of the full picture, 1/800 and 1/600. It shifts the whole quad, so the
  // right edge reads at 1 + 1/800 and not at 1 - 1/800.
  EXPECT_FLOAT_EQ(0.00125f, r[0].u);
  EXPECT_NEAR(0.001667f, r[0].v, 1e-6f);
  EXPECT_EQ(400.0f, r[3].x);
  EXPECT_EQ(300.0f, r[3].y);
  EXPECT_FLOAT_EQ(1.00125f, r[1].u);
  HxBloomBlurVertex h[4], v[4];
  hx_bloomBlurQuad(200, 300, 800, 600, 0, h);
  hx_bloomBlurQuad(200, 150, 800, 600, 1, v);
  // Taps in full-size pixels, 4 apart and centred on 2. The horizontal pass spreads them over u
  // and the vertical pass over v, while the other coordinate stays the same for all four stages.
  const float offsets[4] = {-4, 0, 4, 8};
  for (int k = 0; k < 4; k++) {
    EXPECT_FLOAT_EQ(offsets[k] / 800, h[0].uv[k][0]) << k;
    EXPECT_FLOAT_EQ(1.0f / 600, h[0].uv[k][1]) << k;
    EXPECT_FLOAT_EQ(2.0f / 800, v[0].uv[k][0]) << k;
    EXPECT_FLOAT_EQ(offsets[k] / 600, v[0].uv[k][1]) << k;
  }
  EXPECT_EQ(200.0f, h[3].x);
  EXPECT_EQ(150.0f, v[3].y);
}

TEST_F(Bloom, TheAddPassModulatesOnlyWhenTheColourIsNotWhite) {
  // The choice rests on the packed colour, not on the floats. 0.999 x 255 = 254.7 rounds to 255
  // and counts as white; 0.99 x 255 = 252.45 becomes 0xFC and needs the modulate. Black is still
  // drawn.
  const struct {
    float rgb[3];
    uint32_t packed;
    bool modulated;
  } cases[] = {{{1, 1, 1}, 0xFFFFFF, false},
               {{1, 1, 0.999f}, 0xFFFFFF, false},
               {{1, 1, 0.99f}, 0xFFFFFC, true},
               {{0, 0, 0}, 0x000000, true}};
  for (const auto& c : cases) {
    HX_bloomSetColour(c.rgb[0], c.rgb[1], c.rgb[2]);
    apply();
    // The add is the last draw of a pass, so its state shows the smallest target being added, one
    // to one, onto the frame surface.
    const PfGfxTraceDraw* d = PF_gfxTraceLastDraw();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(PF_GFXCALL_DrawPrimitiveUP, d->call);
    // Position with rhw 16 + colour 4 + one texture set 8 = 28 bytes.
    EXPECT_EQ(28u, d->draw.userStride);
    EXPECT_EQ(PF_GFX_FVF_XYZRHW | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1, d->state.fvf);
    EXPECT_EQ(hx_bloom.surfaces[2]->colourTexture, d->state.texture[0]);
    EXPECT_EQ(hx_frameSurface.colourSurface, d->state.renderTarget);
    EXPECT_EQ(PF_GFX_BLEND_ONE, d->state.renderState[PF_GFX_RS_SRCBLEND]);
    EXPECT_EQ(PF_GFX_BLEND_ONE, d->state.renderState[PF_GFX_RS_DESTBLEND]);
    EXPECT_EQ(c.modulated, d->state.stageState[0][PF_GFX_TSS_COLOROP] == PF_GFX_TOP_MODULATE) << c.packed;
    EXPECT_EQ(c.packed, hx_bloomChannel(c.rgb[0]) << 16 | hx_bloomChannel(c.rgb[1]) << 8 | hx_bloomChannel(c.rgb[2]));
  }
}

TEST_F(Bloom, ModeTwoGivesTheCutOffWeights) {
  HX_bloomSetMode(2);
  HX_bloomSetCutOff(2.0f);
  const uint32_t mark = PF_gfxTraceMark();
  apply();
  EXPECT_EQ(1u, PF_gfxTraceCountOf(PF_GFXCALL_SetPixelShaderConstantF, {PF_gfxArg(hx_d3dDevice), 0}, mark));
  const float* c0 = PF_gfxDeviceState(hx_d3dDevice)->psConst[0];
  // The constant holds the usual luma weights 0.299, 0.587 and 0.114 times the cut-off: 2 x 0.299
  // = 0.598. The shader register is written once in a pass.
  EXPECT_FLOAT_EQ(0.598f, c0[0]);
  EXPECT_FLOAT_EQ(1.174f, c0[1]);
  EXPECT_FLOAT_EQ(0.228f, c0[2]);
  EXPECT_EQ(0.0f, c0[3]);
  EXPECT_EQ(4u, PF_gfxTraceCountOf(PF_GFXCALL_DrawPrimitiveUP, {}, mark));  // reduce, two blurs, add
}

TEST_F(Bloom, SettingsAreKeptWithinRange) {
  // Values are clamped to 0..1 when set. The getter answers the pointer it was given, so a null
  // comes back as null.
  HX_bloomSetColour(-0.5f, 2.0f, 0.25f);
  float out[3];
  EXPECT_EQ(out, HX_bloomGetColour(out));
  EXPECT_EQ(0.0f, out[0]);
  EXPECT_EQ(1.0f, out[1]);
  EXPECT_EQ(0.25f, out[2]);
  EXPECT_EQ(nullptr, HX_bloomGetColour(nullptr));
}

TEST_F(Bloom, FeedbackQueuesTheLastPictureWithItsOpacity) {
  // A negative opacity queues nothing, while 0 still queues a fully transparent quad. Above 1 it
  // is clamped, and 0.5 x 255 = 127.5 is cut to 0x7F, not rounded up as the bloom colour is.
  const struct {
    float a;
    bool queued;
    uint32_t colour;
  } cases[] = {{-0.1f, false, 0}, {0.0f, true, 0x00FFFFFFu}, {3.0f, true, 0xFFFFFFFFu}, {0.5f, true, 0x7FFFFFFFu}};
  for (const auto& c : cases) {
    // Starts a new frame with no temporary batches, so the count below is this call's alone.
    HX_immSwapBuffers();
    HX_fxFeedback(c.a);
    ASSERT_EQ(c.queued ? 1u : 0u, hx_immTemporaryCount(0)) << c.a;
    if (!c.queued) continue;
    PF_gfxBeginScene(hx_d3dDevice);
    HX_immFlushAll(nullptr, nullptr, 1, 0);
    PF_gfxEndScene(hx_d3dDevice);
    const PfGfxTraceDraw* d = PF_gfxTraceLastDraw();
    ASSERT_NE(nullptr, d);
    // The batch may lie anywhere in the shared buffer, so its first vertex is found from the
    // stream offset plus the start vertex times 24 bytes (position 12, colour 4, texture 8).
    const uint8_t* v = PF_gfxVertexBufferBytes(d->state.stream[0].buffer) + d->state.stream[0].offset +
                       d->draw.startVertex * 24;
    uint32_t colour;
    float p[3], uv[2];
    std::memcpy(p, v, 12);
    std::memcpy(&colour, v + 12, 4);
    std::memcpy(uv, v + 16, 8);
    EXPECT_EQ(c.colour, colour) << c.a;
    EXPECT_EQ(-1.0f, p[0]);
    EXPECT_EQ(-1.0f, p[1]);
    EXPECT_EQ(0.0f, p[2]);
    // The bottom left corner takes the bottom of the picture, v = 1, and both coordinates are
    // moved by half a texel of the 800 by 600 frame.
    EXPECT_FLOAT_EQ(0.5f / 800, uv[0]);
    EXPECT_FLOAT_EQ(1 + 0.5f / 600, uv[1]);
    EXPECT_EQ(PF_GFX_BLEND_SRCALPHA, d->state.renderState[PF_GFX_RS_SRCBLEND]);
  }
  HX_immSwapBuffers();
  HX_setFeedbackEnabled(0);
  HX_fxFeedback(0.5f);
  EXPECT_EQ(0u, hx_immTemporaryCount(0));
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

}  // namespace

namespace {

TEST(BloomShaders, BothAreValidPixelShadersTheDeviceTakes) {
  for (const auto& words : {BLOOM_shaderA(), BLOOM_shaderB()}) {
    PfGfxShaderProgram program;
    char error[256] = "";
    // Parsing has to succeed before the program may be validated or freed, hence the fatal
    // assertion here and the plain one after it.
    ASSERT_EQ(1, PF_gfxShaderParse(words.data(), words.size(), &program, error, sizeof error)) << error;
    EXPECT_EQ(1, PF_gfxShaderValidate(&program, error, sizeof error)) << error;
    EXPECT_EQ(0xFFFF0200u, words[0]);  // ps_2_0
    PF_gfxShaderFree(&program);
  }
}

TEST_F(Bloom, TheShaderFilesAreTheWordsLittleEndian) {
  ASSERT_EQ(2, BLOOM_writeShaders(dir_));
  FILE* f = std::fopen((dir_ + "/hx_fsbloom_b_pc.pso").c_str(), "rb");
  ASSERT_NE(nullptr, f);
  // The buffer is larger than the file is expected to be and is cut to the bytes read, so the size
  // comparison catches both a short and a long file.
  std::vector<uint8_t> bytes(4096);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  const std::vector<uint32_t> words = BLOOM_shaderB();
  ASSERT_EQ(words.size() * 4, bytes.size());
  // The first word 0xFFFF0200 stored with its low byte first reads 00 02 FF FF.
  EXPECT_EQ(0x00, bytes[0]);
  EXPECT_EQ(0x02, bytes[1]);
  EXPECT_EQ(0xFF, bytes[3]);
  PfGfxPixelShader* shader = nullptr;
  EXPECT_EQ(PF_GFX_OK, PF_gfxCreatePixelShader(hx_d3dDevice, words.data(), &shader));
  if (shader) PF_gfxRelease(shader);
}

}  // namespace

namespace {

TEST_F(Bloom, TheTargetsTakeTheShadersFromThePixelShaderFolder) {
  ASSERT_EQ(2, BLOOM_writeShaders(dir_));
  // The archive named here does not exist, so the shaders can come only from the folder just
  // written. The name looked up is the file name without its _pc.pso ending.
  DB_setShaderPaths("absent.mfs", "vertex shaders", dir_.c_str());
  HX_bloomCreate();
  ASSERT_NE(nullptr, hx_bloom.shaderA);
  ASSERT_NE(nullptr, hx_bloom.shaderB);
  EXPECT_NE(nullptr, hx_bloom.shaderA->shader);
  EXPECT_NE(nullptr, hx_bloom.shaderB->shader);
  EXPECT_STREQ("hx_fsbloom_b", hx_bloom.shaderB->name);
  // TearDown frees once more after this, so a second HX_bloomFree with nothing created has to be
  // harmless.
  HX_bloomFree();
  EXPECT_EQ(nullptr, hx_bloom.shaderA);
  EXPECT_EQ(0, hx_bloom.created);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
