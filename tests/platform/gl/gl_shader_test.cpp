// Translated shaders on the OpenGL backend: every shader the game's data
// holds compiles, and a translated program draws what the fixed-function
// path draws for the same scene.
#include "bloom_shaders.h"
#include "modifier_shaders.h"
#include "platform/gl_fixture.h"
#include "shader_builder.h"

namespace EMBER_TEST_FILE {

namespace {

using gltest::Rgba;

TEST_F(GlTest, EveryArchiveAndBloomShaderCompiles) {
  struct Named {
    std::string name;
    std::vector<uint32_t> words;
    int32_t pixel;
  };
  std::vector<Named> all;
  for (const ModShaderFile& f : MODS_allShaders()) all.push_back({f.name, f.words, 0});
  all.push_back({"hx_fsbloom_a_pc.pso", BLOOM_shaderA(), 1});
  all.push_back({"hx_fsbloom_b_pc.pso", BLOOM_shaderB(), 1});
  ASSERT_GT(all.size(), 2u);
  for (const Named& n : all) {
    void* shader = nullptr;
    if (n.pixel) {
      PfGfxPixelShader* s = nullptr;
      ASSERT_EQ(PF_gfxCreatePixelShader(device, n.words.data(), &s), PF_GFX_OK) << n.name;
      keep(s);
      shader = PF_gfxBackendHandle(s);
    } else {
      PfGfxVertexShader* s = nullptr;
      ASSERT_EQ(PF_gfxCreateVertexShader(device, n.words.data(), &s), PF_GFX_OK) << n.name;
      keep(s);
      shader = PF_gfxBackendHandle(s);
    }
    std::string log;
    EXPECT_EQ(GL_compileText(gl, n.pixel, *GL_shaderText(shader), &log), 1) << n.name << "\n" << log;
    while (held > 0) {
      void* o = objects[--held];
      while (PF_gfxRefCount(o) > 0) PF_gfxRelease(o);
    }
  }
}

// A vs_2_0 program transforming by c0-c3 and passing the colour, with the
// generated fragment stages, against the same quad through the fixed path.
TEST_F(GlTest, ATranslatedVertexProgramDrawsAsTheFixedPath) {
  ShaderBuilder b;
  SB_begin(&b, 0, 2, 0);
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_dcl(&b, PF_GFX_DECLUSAGE_COLOR, 0, SB_v(1));
  SB_op(&b, PF_GFX_SOP_M4x4, {SB_oPos(), SB_v(0), SB_c(0)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(0), SB_v(1)});
  std::vector<uint32_t> words = SB_end(&b);
  PfGfxVertexShader* vs = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexShader(device, words.data(), &vs), PF_GFX_OK);
  keep(vs);
  struct V {
    float x, y, z;
    uint32_t c;
  };
  // A quad over the left half of the screen in clip space (x from -1 to 0).
  const V quadLeft[4] = {{-1, 1, 0.5f, 0xFF3080C0u}, {0, 1, 0.5f, 0xFF3080C0u}, {-1, -1, 0.5f, 0xFF3080C0u},
                         {0, -1, 0.5f, 0xFF3080C0u}};
  // The matrix as constants: the shader's m4x4 takes rows c0-c3 as dot
  // products, so the transpose of the row-vector matrix; a shift right by 1.
  PfGfxMatrix shift = gltest::identity();
  shift.m[3][0] = 1.0f;
  float constants[16];
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) constants[r * 4 + c] = shift.m[c][r];
  Rgba got[2];
  for (int pass = 0; pass < 2; pass++) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    setRs(PF_GFX_RS_LIGHTING, 0);
    setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
    ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE), PF_GFX_OK);
    if (pass == 0) {
      ASSERT_EQ(PF_gfxSetVertexShaderConstantF(device, 0, constants, 4), PF_GFX_OK);
      ASSERT_EQ(PF_gfxSetVertexShader(device, vs), PF_GFX_OK);
    } else {
      PfGfxMatrix id = gltest::identity();
      ASSERT_EQ(PF_gfxSetVertexShader(device, nullptr), PF_GFX_OK);
      ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_WORLD, &shift), PF_GFX_OK);
      ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_VIEW, &id), PF_GFX_OK);
      ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_PROJECTION, &id), PF_GFX_OK);
    }
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, quadLeft, sizeof(V)), PF_GFX_OK);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    // Shifted right by one: the right half is drawn, the left is not.
    EXPECT_TRUE(near(pixel(8, 24), {0, 0, 0, 255}, 0)) << "pass " << pass;
    got[pass] = pixel(48, 24);
  }
  ASSERT_EQ(PF_gfxSetVertexShader(device, nullptr), PF_GFX_OK);
  EXPECT_TRUE(near(got[0], {0x30, 0x80, 0xC0, 255}, 4));
  EXPECT_TRUE(near(got[0], got[1], 0));
}

// A ps_2_0 program: the texel times a constant, worked out by hand.
TEST_F(GlTest, ATranslatedPixelProgramScalesItsTexel) {
  ShaderBuilder b;
  SB_begin(&b, 1, 2, 0);
  SB_dcl(&b, 0, 0, SB_t(0));
  SB_dclSampler(&b, PF_GFX_STT_2D, SB_s(0));
  SB_op(&b, PF_GFX_SOP_TEX, {SB_r(0), SB_t(0), SB_s(0)});
  SB_op(&b, PF_GFX_SOP_MUL, {SB_r(0), SB_r(0), SB_c(0)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_r(0)});
  std::vector<uint32_t> words = SB_end(&b);
  PfGfxPixelShader* ps = nullptr;
  ASSERT_EQ(PF_gfxCreatePixelShader(device, words.data(), &ps), PF_GFX_OK);
  keep(ps);
  PfGfxTexture* t = texture(1, 1, {0xFF80C040u});
  ASSERT_NE(t, nullptr);
  const float scale[4] = {0.5f, 1.0f, 2.0f, 1.0f};
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, t), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetPixelShaderConstantF(device, 0, scale, 1), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetPixelShader(device, ps), PF_GFX_OK);
  quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  EXPECT_TRUE(near(pixel(32, 24), {0x40, 0xC0, 0x80, 255}, 4));
  ASSERT_EQ(PF_gfxSetPixelShader(device, nullptr), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
}

// A state seen before builds no program.
TEST_F(GlTest, AStateSeenBeforeCompilesNothing) {
  auto frame = [&](uint32_t op) {
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    setTss(0, PF_GFX_TSS_COLOROP, op);
    setTss(0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_DIFFUSE);
    setTss(0, PF_GFX_TSS_COLORARG2, PF_GFX_TA_TFACTOR);
    quad(0, 0, 8, 8, 0xFF808080u);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  };
  frame(PF_GFX_TOP_ADD);
  frame(PF_GFX_TOP_SUBTRACT);
  uint32_t linked = GL_counters(gl)->programsLinked;
  for (int i = 0; i < 3; i++) {
    frame(PF_GFX_TOP_ADD);
    frame(PF_GFX_TOP_SUBTRACT);
  }
  EXPECT_EQ(GL_counters(gl)->programsLinked, linked);
}

}  // namespace

namespace {

// A quad skinned through the skinning shader of two bones, lit by light 0:
// each vertex moves by the weighted sum of its bones' translations, and its
// colour is the ambient plus the light times N.L.
TEST_F(GlTest, ASkinnedQuadMovesByItsWeightedBones) {
  const uint32_t tt[4] = {1, 0, 0, 0};
  std::vector<uint32_t> words = MODS_skinShader(2, 1, tt);
  PfGfxVertexShader* vs = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexShader(device, words.data(), &vs), PF_GFX_OK);
  keep(vs);
  struct V {
    float x, y, z, nx, ny, nz, u0, v0, u1, v1, w0, w1;
    uint8_t index[4];
  };
  const PfGfxVertexElement decl[] = {
      {0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
      {0, 12, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_NORMAL, 0},
      {0, 24, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 0},
      {0, 32, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 1},
      {0, 40, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_BLENDWEIGHT, 0},
      {0, 48, PF_GFX_DECLTYPE_UBYTE4, 0, PF_GFX_DECLUSAGE_BLENDINDICES, 0},
      PF_GFX_DECL_END};
  PfGfxVertexDecl* d = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexDeclaration(device, decl, &d), PF_GFX_OK);
  keep(d);
  const float w0 = 0.25f, w1 = 0.75f;
  V v[4];
  const float xs[4] = {-1, 0, -1, 0}, ys[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; i++) v[i] = {xs[i], ys[i], 0.5f, 0, 0, -1, 0, 0, 0, 0, w0, w1, {0, 1, 0, 0}};
  // Constants as the skinning modifier loads them.
  float c[42][4] = {};
  c[0][0] = 4;                                              // registers per palette entry
  c[1][0] = 0.1f, c[1][1] = 0.2f, c[1][2] = 0.3f, c[1][3] = 1;  // ambient
  c[3][2] = -1;                                             // light direction
  c[4][0] = 0.5f, c[4][1] = 0.25f, c[4][2] = 0.125f;         // light colour
  for (int k = 0; k < 4; k++) c[30 + k][k] = 1;             // world x view x projection: identity
  const float move[2] = {1.0f, -0.2f};                      // the bones' x translations
  for (int b = 0; b < 2; b++)
    for (int k = 0; k < 3; k++) {
      c[34 + 4 * b + k][k] = 1;
      if (k == 0) c[34 + 4 * b][3] = move[b];
    }
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
  ASSERT_EQ(PF_gfxSetVertexDeclaration(device, d), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetVertexShaderConstantF(device, 0, &c[0][0], 42), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetVertexShader(device, vs), PF_GFX_OK);
  ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof(V)), PF_GFX_OK);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetVertexShader(device, nullptr), PF_GFX_OK);
  // x from -1 and 0 moved by 0.25 x 1 + 0.75 x -0.2 = 0.1: pixels whose
  // centres lie between -0.9 and 0.1 (columns 4 to 35 of 64).
  const double shift = w0 * move[0] + w1 * move[1];
  for (int32_t x : {1, 2, 6, 20, 33, 38, 50}) {
    double ndc = 2.0 * x / kWidth - 1.0;
    bool inside = ndc > -1 + shift && ndc < shift;
    Rgba want = inside ? gltest::toRgba({0.1 + 0.5, 0.2 + 0.25, 0.3 + 0.125, 1}) : Rgba{0, 0, 0, 255};
    EXPECT_TRUE(near(pixel(x, 24), want, 4)) << "column " << x;
  }
}

}  // namespace

namespace {

// A shadow map drawn into a target, projected onto a plane through the
// receiver shader's projector pass (P1S): each pixel shows the texel its
// projected coordinates (x / w, y / w scaled and biased by c11) fall on.
TEST_F(GlTest, AShadowMapProjectsThroughTheReceiverShader) {
  std::vector<uint32_t> words = MODS_receiverShader(0, "P1S");
  PfGfxVertexShader* vs = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexShader(device, words.data(), &vs), PF_GFX_OK);
  keep(vs);
  // The map: 4 x 4, white, its top-left quarter black, its bottom-right grey.
  PfGfxTexture* map = nullptr;
  ASSERT_EQ(PF_gfxCreateTexture(device, 4, 4, 1, PF_GFX_USAGE_RENDERTARGET, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_DEFAULT,
                                &map),
            PF_GFX_OK);
  keep(map);
  PfGfxSurface* level = nullptr;
  ASSERT_EQ(PF_gfxTextureGetSurfaceLevel(map, 0, &level), PF_GFX_OK);
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetRenderTarget(device, 0, &back), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, level), PF_GFX_OK);
  PfRect topLeft = {0, 0, 2, 2}, bottomRight = {2, 2, 4, 4};
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 1, &topLeft, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 1, &bottomRight, PF_GFX_CLEAR_TARGET, 0xFF808080u, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, back), PF_GFX_OK);
  PF_gfxRelease(level);
  PF_gfxRelease(back);
  auto texel = [](int col, int row) -> uint32_t {
    if (col < 2 && row < 2) return 0xFF000000u;
    if (col >= 2 && row >= 2) return 0xFF808080u;
    return 0xFFFFFFFFu;
  };
  // The plane fills the screen; camera and projector both identity.
  struct V {
    float x, y, z, nx, ny, nz, u0, v0, u1, v1;
  };
  const V v[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0, 0, 0}, {1, 1, 0.5f, 0, 0, -1, 0, 0, 0, 0},
                  {-1, -1, 0.5f, 0, 0, -1, 0, 0, 0, 0}, {1, -1, 0.5f, 0, 0, -1, 0, 0, 0, 0}};
  float c[22][4] = {};
  for (int k = 0; k < 4; k++) c[1 + k][k] = 1, c[18 + k][k] = 1;
  c[9][0] = c[9][1] = c[9][2] = c[9][3] = 1;  // projector colour
  c[11][0] = 0.5f, c[11][1] = 0.5f;           // bias
  c[12][1] = 1;
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
  ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ | PF_GFX_FVF_NORMAL | PF_GFX_FVF_TEX2), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetVertexShaderConstantF(device, 0, &c[0][0], 22), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetVertexShader(device, vs), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, map), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_MINFILTER, PF_GFX_TEXF_POINT), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_MAGFILTER, PF_GFX_TEXF_POINT), PF_GFX_OK);
  setTss(0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_SELECTARG1);
  setTss(0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
  setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, PF_GFX_TTFF_COUNT4 | PF_GFX_TTFF_PROJECTED);
  ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof(V)), PF_GFX_OK);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetVertexShader(device, nullptr), PF_GFX_OK);
  setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, 0);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
  for (int32_t y : {6, 18, 30, 42})
    for (int32_t x : {8, 24, 40, 56}) {
      // s = 0.5 (x_ndc + 1), t = 0.5 (y_ndc + 1), pixel centres at integers.
      double s = 0.5 * ((2.0 * x / kWidth - 1) + 1), t = 0.5 * ((1 - 2.0 * y / kHeight) + 1);
      uint32_t want = texel(static_cast<int>(s * 4), static_cast<int>(t * 4));
      EXPECT_TRUE(near(pixel(x, y), gltest::fromArgb(want), 4)) << x << ", " << y;
    }
}

}  // namespace

namespace {

// Bloom on one bright pixel: the bright pass scales the texel by its weighted
// luminance, the four-tap blur averages four neighbours; the bright pixel
// spreads a quarter of itself over the four pixels that reach it.
TEST_F(GlTest, BloomSpreadsOneBrightPixel) {
  const uint32_t bright = 0xFFFFE0C0u;
  std::vector<uint32_t> image(16 * 16, 0xFF000000u);
  image[5 * 16 + 5] = bright;
  PfGfxTexture* source = texture(16, 16, image);
  ASSERT_NE(source, nullptr);
  std::vector<uint32_t> a = BLOOM_shaderA(), b = BLOOM_shaderB();
  PfGfxPixelShader* psA = nullptr;
  PfGfxPixelShader* psB = nullptr;
  ASSERT_EQ(PF_gfxCreatePixelShader(device, a.data(), &psA), PF_GFX_OK);
  keep(psA);
  ASSERT_EQ(PF_gfxCreatePixelShader(device, b.data(), &psB), PF_GFX_OK);
  keep(psB);
  PfGfxTexture* reduced = nullptr;
  ASSERT_EQ(PF_gfxCreateTexture(device, 16, 16, 1, PF_GFX_USAGE_RENDERTARGET, PF_GFX_FMT_A8R8G8B8,
                                PF_GFX_POOL_DEFAULT, &reduced),
            PF_GFX_OK);
  keep(reduced);
  struct V {
    float x, y, z, rhw;
    float uv[4][2];
  };
  // A 16 x 16 screen quad; stage k reads one texel right (k & 1) and down (k & 2).
  auto quad16 = [&](bool shifted) {
    V v[4];
    const float xs[4] = {0, 16, 0, 16}, ys[4] = {0, 0, 16, 16};
    for (int i = 0; i < 4; i++) {
      v[i] = {xs[i] - 0.5f, ys[i] - 0.5f, 0.5f, 1, {}};
      for (int k = 0; k < 4; k++) {
        v[i].uv[k][0] = xs[i] / 16 + (shifted && (k & 1) ? 1.0f / 16 : 0);
        v[i].uv[k][1] = ys[i] / 16 + (shifted && (k & 2) ? 1.0f / 16 : 0);
      }
    }
    ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZRHW | PF_GFX_FVF_TEX4), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof(V)), PF_GFX_OK);
  };
  for (uint32_t s = 0; s < 4; s++) {
    ASSERT_EQ(PF_gfxSetSamplerState(device, s, PF_GFX_SAMP_MINFILTER, PF_GFX_TEXF_POINT), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetSamplerState(device, s, PF_GFX_SAMP_MAGFILTER, PF_GFX_TEXF_POINT), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetSamplerState(device, s, PF_GFX_SAMP_ADDRESSU, PF_GFX_TADDRESS_CLAMP), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetSamplerState(device, s, PF_GFX_SAMP_ADDRESSV, PF_GFX_TADDRESS_CLAMP), PF_GFX_OK);
  }
  // The bright pass into the target.
  PfGfxSurface* level = nullptr;
  ASSERT_EQ(PF_gfxTextureGetSurfaceLevel(reduced, 0, &level), PF_GFX_OK);
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetRenderTarget(device, 0, &back), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, level), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  const float weights[4] = {0.299f, 0.587f, 0.114f, 0};
  ASSERT_EQ(PF_gfxSetPixelShaderConstantF(device, 0, weights, 1), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetPixelShader(device, psA), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, source), PF_GFX_OK);
  quad16(false);
  // The blur onto the back buffer.
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, back), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetPixelShader(device, psB), PF_GFX_OK);
  for (uint32_t s = 0; s < 4; s++) ASSERT_EQ(PF_gfxSetTexture(device, s, reduced), PF_GFX_OK);
  quad16(true);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetPixelShader(device, nullptr), PF_GFX_OK);
  for (uint32_t s = 0; s < 4; s++) ASSERT_EQ(PF_gfxSetTexture(device, s, nullptr), PF_GFX_OK);
  PF_gfxRelease(level);
  PF_gfxRelease(back);
  gltest::Col t = gltest::toCol(bright);
  double lum = t.r * weights[0] + t.g * weights[1] + t.b * weights[2];
  gltest::Col spread = {t.r * lum / 4, t.g * lum / 4, t.b * lum / 4, 1};
  for (int32_t y = 2; y < 8; y++)
    for (int32_t x = 2; x < 8; x++) {
      bool lit = (x == 4 || x == 5) && (y == 4 || y == 5);
      Rgba want = lit ? gltest::toRgba(spread) : Rgba{0, 0, 0, 255};
      EXPECT_TRUE(near(pixel(x, y), want, 8)) << x << ", " << y;
    }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
