// Rasterizer and pixel rules of Direct3D 9 on the OpenGL backend: depth bias
// on every depth format, clears with rectangles, pretransformed vertices
// (texture coordinates as given, z outside [0, 1] drawn when depth is off),
// pixel programs 1.x reading constants clamped to [-1, 1], the alpha test on
// a ps_1_1 program, and a program the device cannot build reported as its
// error.
#include "platform/gl_fixture.h"
#include "shader_builder.h"

namespace EMBER_TEST_FILE {

namespace {

using gltest::Rgba;

const Rgba kBlack = {0, 0, 0, 255}, kRedPx = {255, 0, 0, 255}, kBluePx = {0, 0, 255, 255};

// DEPTHBIAS adds its value to the depth (a fraction of the depth range,
// whatever the format), clamped to [0, 1]. A blue reference quad is drawn at
// depth `ref`, then a red one at `z` with the bias under ZFUNC LESS: red shows
// where z + bias < ref.
TEST_F(GlTest, DepthBiasIsAFractionOfTheDepthRangeOnEveryFormat) {
  struct Case {
    float bias, z, ref;
    uint32_t func;
    bool shows;
  };
  const uint32_t less = PF_GFX_CMP_LESS;
  const Case cases[] = {
      {0.25f, 0.2f, 0.5f, less, true},    // 0.45 in front
      {0.25f, 0.3f, 0.5f, less, false},   // 0.55 behind
      {0.5f, 0.25f, 0.8f, less, true},    // 0.75
      {0.5f, 0.35f, 0.8f, less, false},   // 0.85
      {0.5f, 0.7f, 0.99f, less, false},   // 1.2, clamped to 1: behind 0.99 ...
      {0.5f, 0.7f, 1.0f, PF_GFX_CMP_LESSEQUAL, true},  // ... but drawn at 1, not clipped
      {-0.25f, 0.7f, 0.5f, less, true},   // a negative bias pulls forward: 0.45
      {1e-6f, 0.5f - 1e-4f, 0.5f, less, true},  // a tiny bias barely moves it
  };
  // A bias far below one step of 16-bit depth but many steps of 24 and 32.
  const Case fine[] = {{1e-6f, 0.5f - 5e-7f, 0.5f, less, false}, {0.0f, 0.5f - 5e-7f, 0.5f, less, true}};
  const uint32_t formats[] = {PF_GFX_FMT_D16, PF_GFX_FMT_D24S8, PF_GFX_FMT_D24X8, PF_GFX_FMT_D32};
  PfGfxSurface* old = nullptr;
  ASSERT_EQ(PF_gfxGetDepthStencilSurface(device, &old), PF_GFX_OK);
  for (uint32_t format : formats) {
    PfGfxSurface* ds = nullptr;
    ASSERT_EQ(PF_gfxCreateDepthStencilSurface(device, kWidth, kHeight, format, 0, 0, 0, &ds), PF_GFX_OK) << format;
    keep(ds);
    ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, ds), PF_GFX_OK);
    auto probe = [&](const Case& c) {
      ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0),
                PF_GFX_OK);
      ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
      setRs(PF_GFX_RS_ZENABLE, PF_GFX_ZB_TRUE);
      setRs(PF_GFX_RS_ZWRITEENABLE, 1);
      setRs(PF_GFX_RS_ZFUNC, c.func);
      setRsFloat(PF_GFX_RS_DEPTHBIAS, 0.0f);
      quad(0, 0, kWidth, kHeight, 0xFF0000FFu, c.ref);
      setRsFloat(PF_GFX_RS_DEPTHBIAS, c.bias);
      quad(0, 0, kWidth, kHeight, 0xFFFF0000u, c.z);
      setRsFloat(PF_GFX_RS_DEPTHBIAS, 0.0f);
      ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
      EXPECT_TRUE(near(pixel(32, 24), c.shows ? kRedPx : kBluePx, 0))
          << "format " << format << ": z " << c.z << " + bias " << c.bias << " against " << c.ref;
    };
    for (const auto& c : cases) probe(c);
    if (format != PF_GFX_FMT_D16)
      for (const auto& c : fine) probe(c);
  }
  ASSERT_EQ(PF_gfxSetDepthStencilSurface(device, old), PF_GFX_OK);
  PF_gfxRelease(old);
}

// SLOPESCALEDEPTHBIAS scales the depth slope per pixel: a quad whose depth
// climbs by 0.01 per pixel, biased by a slope scale of 20, moves 0.2 back.
TEST_F(GlTest, SlopeScaledDepthBiasScalesTheDepthSlope) {
  const struct {
    float slope;
    bool shows;
  } cases[] = {{0.0f, true}, {5.0f, true}, {20.0f, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0),
              PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, PF_GFX_ZB_TRUE);
    setRs(PF_GFX_RS_ZFUNC, PF_GFX_CMP_LESS);
    setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
    quad(0, 0, kWidth, kHeight, 0xFF0000FFu, 0.5f);
    setRsFloat(PF_GFX_RS_SLOPESCALEDEPTHBIAS, c.slope);
    // z = 0.01 x + 0.1: at pixel 32 (centre 32) 0.42, in front of 0.5 by 0.08.
    gltest::RhwVertex v[4] = {{-0.5f, -0.5f, 0.095f, 1, 0xFFFF0000u, 0, 0},
                              {kWidth - 0.5f, -0.5f, 0.735f, 1, 0xFFFF0000u, 0, 0},
                              {-0.5f, kHeight - 0.5f, 0.095f, 1, 0xFFFF0000u, 0, 0},
                              {kWidth - 0.5f, kHeight - 0.5f, 0.735f, 1, 0xFFFF0000u, 0, 0}};
    ASSERT_EQ(PF_gfxSetFVF(device, gltest::kRhwFvf), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof v[0]), PF_GFX_OK);
    setRsFloat(PF_GFX_RS_SLOPESCALEDEPTHBIAS, 0.0f);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(32, 24), c.shows ? kRedPx : kBluePx, 0)) << "slope scale " << c.slope;
  }
}

// Clear reads its rectangles only when both count and pointer are given: a
// count without rectangles clears the whole viewport, rectangles without a
// count clear nothing.
TEST_F(GlTest, ClearTakesRectanglesOnlyWithTheirCount) {
  PfRect corner = {0, 0, 8, 8};
  const struct {
    const char* name;
    uint32_t count;
    const PfRect* rects;
    bool inViewport, inCorner;
  } cases[] = {
      {"count 0, rectangles given", 0, &corner, false, false},
      {"count 1, no rectangles", 1, nullptr, true, false},
      {"count 1, a rectangle outside the viewport", 1, &corner, false, false},
      {"count 0, no rectangles", 0, nullptr, true, false},
  };
  for (const auto& c : cases) {
    PfGfxViewport whole = {0, 0, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight), 0, 1};
    ASSERT_EQ(PF_gfxSetViewport(device, &whole), PF_GFX_OK);
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), PF_GFX_OK);
    PfGfxViewport inner = {16, 16, 16, 16, 0, 1};
    ASSERT_EQ(PF_gfxSetViewport(device, &inner), PF_GFX_OK);
    ASSERT_EQ(PF_gfxClear(device, c.count, c.rects, PF_GFX_CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), PF_GFX_OK) << c.name;
    EXPECT_TRUE(near(pixel(20, 20), c.inViewport ? kRedPx : kBluePx, 0)) << c.name;
    EXPECT_TRUE(near(pixel(4, 4), c.inCorner ? kRedPx : kBluePx, 0)) << c.name;
    EXPECT_TRUE(near(pixel(40, 40), kBluePx, 0)) << c.name;
  }
  PfGfxViewport whole = {0, 0, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight), 0, 1};
  ASSERT_EQ(PF_gfxSetViewport(device, &whole), PF_GFX_OK);
}

// Pretransformed vertices: their texture coordinates are used as given,
// whatever TEXTURETRANSFORMFLAGS and the texture matrix say.
TEST_F(GlTest, PretransformedTextureCoordinatesIgnoreTextureTransforms) {
  const uint32_t a = 0xFFFF0000u, b = 0xFF00FF00u, c = 0xFF0000FFu, d = 0xFFFFFFFFu;
  PfGfxTexture* t = texture(2, 2, {a, b, c, d});
  ASSERT_NE(t, nullptr);
  const uint32_t flags[] = {PF_GFX_TTFF_COUNT2, PF_GFX_TTFF_COUNT3 | PF_GFX_TTFF_PROJECTED,
                            PF_GFX_TTFF_COUNT4 | PF_GFX_TTFF_PROJECTED};
  for (uint32_t f : flags) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    showTexture(t);
    // A matrix that would move the coordinates half the texture and scale
    // the third and fourth components (the projective divisors) by 4.
    PfGfxMatrix m = gltest::scaleMove(1, 1, 4, 0.5f, 0.5f);
    m.m[3][3] = 4;
    ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_TEXTURE0, &m), PF_GFX_OK);
    setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, f);
    quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(8, 8), gltest::fromArgb(a), 0)) << "flags " << f;
    EXPECT_TRUE(near(pixel(kWidth - 8, 8), gltest::fromArgb(b), 0)) << "flags " << f;
    EXPECT_TRUE(near(pixel(8, kHeight - 8), gltest::fromArgb(c), 0)) << "flags " << f;
    EXPECT_TRUE(near(pixel(kWidth - 8, kHeight - 8), gltest::fromArgb(d), 0)) << "flags " << f;
  }
  setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, 0);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
}

// With ZENABLE off, pretransformed vertices whose z lies outside [0, 1] are
// drawn, not clipped.
TEST_F(GlTest, PretransformedZOutsideTheRangeIsDrawnWithoutDepth) {
  for (float z : {-0.5f, 1.5f, -20.0f, 20.0f, 0.5f}) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0xFF000000u, 0.0f, 0),
              PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, PF_GFX_ZB_FALSE);
    quad(8, 8, 24, 24, 0xFFFF0000u, z);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(16, 16), kRedPx, 0)) << "z " << z;
    EXPECT_TRUE(near(pixel(30, 16), kBlack, 0)) << "z " << z;
  }
}

// A pixel program of the given version: r0 = c0 * c1 + c2, c2 defined in the
// program as (3, -2, 0.5, 1) and c0, c1 set by the caller.
std::vector<uint32_t> constantProgram(uint32_t major, uint32_t minor) {
  ShaderBuilder b;
  SB_begin(&b, 1, major, minor);
  SB_def(&b, SB_c(2), 3.0f, -2.0f, 0.5f, 1.0f);
  SB_op(&b, PF_GFX_SOP_MUL, {SB_r(0), SB_c(0), SB_c(1)});
  SB_op(&b, PF_GFX_SOP_ADD, {SB_r(0), SB_r(0), SB_c(2)});
  if (major >= 2) SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_r(0)});
  return SB_end(&b);
}

// Pixel programs 1.1 to 1.4 read constants clamped to [-1, 1], set and
// defined alike; 2.0 reads them as they are.
TEST_F(GlTest, PixelProgramsOneXReadConstantsClampedToPlusMinusOne) {
  // c0 (4, 4, 4, 1) x c1 (0.25, 0.125, 0.125, 1) + c2 (3, -2, 0.5, 1), the
  // colour written saturated:
  //   clamped: (1, 1, 1) x (0.25, 0.125, 0.125) + (1, -1, 0.5) = (1.25, -0.875, 0.625)
  //   as set:  (1, 0.5, 0.5) + (3, -2, 0.5)                    = (4, -1.5, 1)
  const struct {
    uint32_t major, minor;
    Rgba want;
  } cases[] = {
      {1, 1, {255, 0, 159, 255}},
      {1, 4, {255, 0, 159, 255}},
      {2, 0, {255, 0, 255, 255}},
  };
  const float c0c1[8] = {4, 4, 4, 1, 0.25f, 0.125f, 0.125f, 1};
  for (const auto& c : cases) {
    std::vector<uint32_t> words = constantProgram(c.major, c.minor);
    PfGfxPixelShader* ps = nullptr;
    ASSERT_EQ(PF_gfxCreatePixelShader(device, words.data(), &ps), PF_GFX_OK) << c.major << "." << c.minor;
    keep(ps);
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    ASSERT_EQ(PF_gfxSetPixelShaderConstantF(device, 0, c0c1, 2), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetPixelShader(device, ps), PF_GFX_OK);
    quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
    ASSERT_EQ(PF_gfxSetPixelShader(device, nullptr), PF_GFX_OK);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(32, 24), c.want, 1)) << "ps " << c.major << "." << c.minor;
  }
}

// ps_1_1 "mov r0, v0", kept by the test.
PfGfxPixelShader* colourProgram(GlTest* test) {
  ShaderBuilder b;
  SB_begin(&b, 1, 1, 1);
  SB_op(&b, PF_GFX_SOP_MOV, {SB_r(0), SB_v(0)});
  std::vector<uint32_t> words = SB_end(&b);
  PfGfxPixelShader* ps = nullptr;
  EXPECT_EQ(PF_gfxCreatePixelShader(test->device, words.data(), &ps), PF_GFX_OK);
  return test->keep(ps);
}

// ps_1_1 "mov r0, v0" under the alpha test: the vertex alpha 0x40 against the
// reference 0x80.
TEST_F(GlTest, APixelProgramOneOneTakesTheAlphaTest) {
  PfGfxPixelShader* ps = colourProgram(this);
  ASSERT_NE(ps, nullptr);
  const struct {
    uint32_t func;
    bool drawn;
  } cases[] = {{PF_GFX_CMP_ALWAYS, true}, {PF_GFX_CMP_LESS, true}, {PF_GFX_CMP_GREATER, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    setRs(PF_GFX_RS_ALPHATESTENABLE, 1);
    setRs(PF_GFX_RS_ALPHAFUNC, c.func);
    setRs(PF_GFX_RS_ALPHAREF, 0x80);
    ASSERT_EQ(PF_gfxSetPixelShader(device, ps), PF_GFX_OK);
    quad(0, 0, kWidth, kHeight, 0x40FF0000u);
    EXPECT_EQ(PF_gfxErrorCount(), 0u) << (PF_gfxLastError() ? PF_gfxLastError() : "");
    ASSERT_EQ(PF_gfxSetPixelShader(device, nullptr), PF_GFX_OK);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(32, 24), c.drawn ? kRedPx : kBlack, 0)) << "alpha function " << c.func;
  }
}

// A program text the compiler refuses: every draw with it is the device's
// error, carrying the compiler's log, and draws nothing.
TEST_F(GlTest, AProgramThatFailsToBuildIsADeviceErrorWithItsLog) {
  PfGfxPixelShader* ps = colourProgram(this);
  ASSERT_NE(ps, nullptr);
  std::string text = *GL_shaderText(PF_gfxBackendHandle(ps));
  size_t at = text.find("void main() {\n");
  ASSERT_NE(at, std::string::npos);
  GL_replaceShaderText(PF_gfxBackendHandle(ps), text.substr(0, at) + "void main() {\n  pfNoSuchName = 1.0;\n" +
                                                    text.substr(at + 14));
  for (int draw = 0; draw < 2; draw++) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    ASSERT_EQ(PF_gfxSetPixelShader(device, ps), PF_GFX_OK);
    PF_gfxClearErrors();
    using gltest::RhwVertex;
    const RhwVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                            {60, 0, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                            {0, 40, 0.5f, 1, 0xFFFFFFFFu, 0, 0}};
    ASSERT_EQ(PF_gfxSetFVF(device, gltest::kRhwFvf), PF_GFX_OK);
    EXPECT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLELIST, 1, v, sizeof v[0]), PF_GFX_DRIVERINTERNALERROR)
        << "draw " << draw;
    ASSERT_EQ(PF_gfxErrorCount(), 1u) << "draw " << draw;
    std::string error = PF_gfxErrorMessage(0);
    EXPECT_NE(error.find("failed to build"), std::string::npos) << error;
    EXPECT_NE(error.find("pfNoSuchName"), std::string::npos) << error;
    PF_gfxClearErrors();
    ASSERT_EQ(PF_gfxSetPixelShader(device, nullptr), PF_GFX_OK);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(8, 8), kBlack, 0)) << "draw " << draw;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
