// Probe scenes on the OpenGL backend: each draws with the device's own
// states and reads pixels back, comparing with the formulas of gl_fixture.h.
#include "platform/gl_fixture.h"

#include <thread>

#include "platform/gfx_image.h"

namespace EMBER_TEST_FILE {

namespace {

using gltest::Rgba;

TEST_F(GlTest, ClearFillsTheViewportAndPresentShowsItInTheWindow) {
  GL_keepPresented(gl, 1);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF336699u, 1.0f, 0), PF_GFX_OK);
  PfRect corner = {0, 0, 8, 4};
  ASSERT_EQ(PF_gfxClear(device, 1, &corner, PF_GFX_CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), PF_GFX_OK);
  EXPECT_TRUE(near(pixel(10, 10), {0x33, 0x66, 0x99, 0xFF}, 0, true));
  EXPECT_TRUE(near(pixel(7, 3), {0xFF, 0, 0, 0xFF}, 0));
  EXPECT_TRUE(near(pixel(8, 3), {0x33, 0x66, 0x99, 0xFF}, 0));
  ASSERT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
  uint8_t bgra[4];
  // The window shows the back buffer the right way up: the red corner at the top left.
  ASSERT_EQ(GL_readWindow(gl, 7, 3, 1, 1, bgra), 1);
  EXPECT_TRUE(near({bgra[2], bgra[1], bgra[0], 255}, {0xFF, 0, 0, 255}, 0));
  ASSERT_EQ(GL_readWindow(gl, 7, kHeight - 1, 1, 1, bgra), 1);
  EXPECT_TRUE(near({bgra[2], bgra[1], bgra[0], 255}, {0x33, 0x66, 0x99, 255}, 0));
  GL_keepPresented(gl, 0);
}

// A skipped present leaves the window with the picture shown before it.
TEST_F(GlTest, ASkippedPresentLeavesTheWindowAsItWas) {
  GL_keepPresented(gl, 1);
  auto shown = [&](uint32_t clear) {
    EXPECT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, clear, 1.0f, 0), PF_GFX_OK);
    EXPECT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
    uint8_t bgra[4] = {};
    EXPECT_EQ(GL_readWindow(gl, 10, 10, 1, 1, bgra), 1);
    return Rgba{bgra[2], bgra[1], bgra[0], 255};
  };
  EXPECT_TRUE(near(shown(0xFFFF0000u), {0xFF, 0, 0, 255}, 0));
  GL_skipPresent(gl, 1);
  EXPECT_TRUE(near(shown(0xFF0000FFu), {0xFF, 0, 0, 255}, 0));
  GL_skipPresent(gl, 0);
  EXPECT_TRUE(near(shown(0xFF0000FFu), {0, 0, 0xFF, 255}, 0));
  GL_keepPresented(gl, 0);
}

}  // namespace

namespace {

using gltest::Col;
using gltest::toCol;
using gltest::toRgba;

// A screen quad drawn at pixel edges covers exactly the pixels inside.
TEST_F(GlTest, AScreenQuadCoversThePixelsInsideItsEdges) {
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  quad(10, 6, 20, 16, 0xFF00FF00u);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  const struct {
    int32_t x, y;
    bool inside;
  } cases[] = {{9, 10, false}, {10, 10, true}, {19, 10, true}, {20, 10, false},
               {15, 5, false}, {15, 6, true},  {15, 15, true}, {15, 16, false}};
  for (const auto& c : cases) {
    Rgba want = c.inside ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 255};
    EXPECT_TRUE(near(pixel(c.x, c.y), want, 0)) << c.x << ", " << c.y;
  }
}

// Buffers of the device: an indexed draw with a base vertex and a start
// index reads the vertices and indices it names.
TEST_F(GlTest, IndexedDrawsReadTheirBuffersFromTheBaseVertex) {
  using gltest::RhwVertex;
  PfGfxVertexBuffer* vb = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexBuffer(device, 8 * sizeof(RhwVertex), 0, gltest::kRhwFvf, PF_GFX_POOL_MANAGED, &vb),
            PF_GFX_OK);
  keep(vb);
  PfGfxIndexBuffer* ib = nullptr;
  ASSERT_EQ(PF_gfxCreateIndexBuffer(device, 12 * 2, 0, PF_GFX_FMT_INDEX16, PF_GFX_POOL_MANAGED, &ib), PF_GFX_OK);
  keep(ib);
  // Two quads: vertices 0-3 on the left in red, 4-7 on the right in green.
  RhwVertex* v = nullptr;
  ASSERT_EQ(PF_gfxVertexBufferLock(vb, 0, 0, reinterpret_cast<void**>(&v), 0), PF_GFX_OK);
  for (int q = 0; q < 2; q++) {
    float x0 = q ? 32.0f : 0.0f, x1 = x0 + 32;
    uint32_t c = q ? 0xFF00FF00u : 0xFFFF0000u;
    v[4 * q + 0] = {x0 - 0.5f, -0.5f, 0.5f, 1, c, 0, 0};
    v[4 * q + 1] = {x1 - 0.5f, -0.5f, 0.5f, 1, c, 0, 0};
    v[4 * q + 2] = {x0 - 0.5f, kHeight - 0.5f, 0.5f, 1, c, 0, 0};
    v[4 * q + 3] = {x1 - 0.5f, kHeight - 0.5f, 0.5f, 1, c, 0, 0};
  }
  ASSERT_EQ(PF_gfxVertexBufferUnlock(vb), PF_GFX_OK);
  uint16_t* idx = nullptr;
  ASSERT_EQ(PF_gfxIndexBufferLock(ib, 0, 0, reinterpret_cast<void**>(&idx), 0), PF_GFX_OK);
  const uint16_t indices[12] = {9, 9, 9, 9, 9, 9, 0, 1, 2, 2, 1, 3};
  std::memcpy(idx, indices, sizeof indices);
  ASSERT_EQ(PF_gfxIndexBufferUnlock(ib), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
  ASSERT_EQ(PF_gfxSetFVF(device, gltest::kRhwFvf), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetStreamSource(device, 0, vb, 0, sizeof(RhwVertex)), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetIndices(device, ib), PF_GFX_OK);
  // Indices 6-11 from base vertex 4: the right quad only.
  ASSERT_EQ(PF_gfxDrawIndexedPrimitive(device, PF_GFX_PT_TRIANGLELIST, 4, 0, 4, 6, 2), PF_GFX_OK);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  EXPECT_TRUE(near(pixel(10, 24), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(50, 24), {0, 255, 0, 255}, 0));
  // A plain draw from vertex 0: the left quad.
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  ASSERT_EQ(PF_gfxDrawPrimitive(device, PF_GFX_PT_TRIANGLESTRIP, 0, 2), PF_GFX_OK);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  EXPECT_TRUE(near(pixel(10, 24), {255, 0, 0, 255}, 0));
  ASSERT_EQ(PF_gfxSetStreamSource(device, 0, nullptr, 0, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetIndices(device, nullptr), PF_GFX_OK);
}

// The stage operations of the renderer's combine modes on one texel and one
// diffuse colour: argument 1 the texture, 2 and 0 the current colour.
TEST_F(GlTest, CombineModesMatchTheStageFormulas) {
  const uint32_t texel = 0x80C04020u, diffuse = 0xC0406080u;
  PfGfxTexture* t = texture(1, 1, {texel});
  ASSERT_NE(t, nullptr);
  const struct {
    int mode;
    uint32_t colorOp, alphaOp;
  } modes[] = {
      {0, PF_GFX_TOP_SELECTARG1, PF_GFX_TOP_SELECTARG1}, {1, PF_GFX_TOP_MODULATE, PF_GFX_TOP_MODULATE},
      {2, PF_GFX_TOP_ADD, PF_GFX_TOP_MODULATE},          {3, PF_GFX_TOP_SUBTRACT, PF_GFX_TOP_MODULATE},
      {4, PF_GFX_TOP_BLENDTEXTUREALPHA, PF_GFX_TOP_ADD}, {5, PF_GFX_TOP_MULTIPLYADD, PF_GFX_TOP_MODULATE},
      {6, PF_GFX_TOP_MODULATE, PF_GFX_TOP_MODULATE},     {7, PF_GFX_TOP_SELECTARG1, PF_GFX_TOP_SELECTARG2},
      {8, PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_SELECTARG1}, {9, PF_GFX_TOP_MODULATE, PF_GFX_TOP_SELECTARG2},
      {10, PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_SELECTARG1}, {11, PF_GFX_TOP_MODULATE, PF_GFX_TOP_SELECTARG2},
      {12, PF_GFX_TOP_MULTIPLYADD, PF_GFX_TOP_SELECTARG2}, {13, PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_SELECTARG2},
      {14, PF_GFX_TOP_SELECTARG2, PF_GFX_TOP_MODULATE},  {15, PF_GFX_TOP_ADD, PF_GFX_TOP_SELECTARG2},
  };
  Col T = toCol(texel), D = toCol(diffuse);
  for (const auto& m : modes) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    ASSERT_EQ(PF_gfxSetTexture(device, 0, t), PF_GFX_OK);
    setTss(0, PF_GFX_TSS_COLOROP, m.colorOp);
    setTss(0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
    setTss(0, PF_GFX_TSS_COLORARG2, PF_GFX_TA_CURRENT);
    setTss(0, PF_GFX_TSS_COLORARG0, PF_GFX_TA_CURRENT);
    setTss(0, PF_GFX_TSS_ALPHAOP, m.alphaOp);
    setTss(0, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TEXTURE);
    setTss(0, PF_GFX_TSS_ALPHAARG2, PF_GFX_TA_CURRENT);
    setTss(0, PF_GFX_TSS_ALPHAARG0, PF_GFX_TA_CURRENT);
    quad(0, 0, kWidth, kHeight, diffuse);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    auto ch = [&](uint32_t op, double t, double d) { return gltest::sat(gltest::stageOp(op, d, t, d, D.a, T.a, 0, D.a)); };
    Col want = {ch(m.colorOp, T.r, D.r), ch(m.colorOp, T.g, D.g), ch(m.colorOp, T.b, D.b), ch(m.alphaOp, T.a, D.a)};
    EXPECT_TRUE(near(pixel(32, 24), toRgba(want), 2, true)) << "mode " << m.mode;
  }
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
}

// A second stage, the texture factor and the temporary register.
TEST_F(GlTest, StagesChainThroughCurrentAndTemp) {
  const uint32_t diffuse = 0xFF808080u, factor = 0x80FF4000u;
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  setRs(PF_GFX_RS_TEXTUREFACTOR, factor);
  // Stage 0 writes diffuse x factor into TEMP; stage 1 adds TEMP to the diffuse.
  setTss(0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_MODULATE);
  setTss(0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_DIFFUSE);
  setTss(0, PF_GFX_TSS_COLORARG2, PF_GFX_TA_TFACTOR);
  setTss(0, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_SELECTARG1);
  setTss(0, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TFACTOR);
  setTss(0, PF_GFX_TSS_RESULTARG, PF_GFX_TA_TEMP);
  setTss(1, PF_GFX_TSS_COLOROP, PF_GFX_TOP_ADD);
  setTss(1, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEMP);
  setTss(1, PF_GFX_TSS_COLORARG2, PF_GFX_TA_CURRENT);
  setTss(1, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_SELECTARG1);
  setTss(1, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TEMP);
  quad(0, 0, kWidth, kHeight, diffuse);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  Col D = toCol(diffuse), F = toCol(factor);
  Col want = {D.r * F.r + D.r, D.g * F.g + D.g, D.b * F.b + D.b, F.a};
  EXPECT_TRUE(near(pixel(32, 24), toRgba(want), 2, true));
}

// The renderer's blend modes: operation, source and destination factors.
TEST_F(GlTest, BlendModesMatchTheBlendFormula) {
  const uint32_t dest = 0x60204080u, source = 0xA0C08040u;
  const struct {
    int mode;
    uint32_t op, src, dst;
  } modes[] = {
      {1, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_DESTCOLOR, PF_GFX_BLEND_ZERO},
      {6, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_ONE, PF_GFX_BLEND_ONE},
      {7, PF_GFX_BLENDOP_REVSUBTRACT, PF_GFX_BLEND_ONE, PF_GFX_BLEND_ONE},
      {8, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCALPHA, PF_GFX_BLEND_INVSRCALPHA},
      {9, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_INVSRCALPHA, PF_GFX_BLEND_SRCALPHA},
      {10, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_DESTCOLOR, PF_GFX_BLEND_ONE},
      {11, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCALPHA, PF_GFX_BLEND_ONE},
      {12, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCCOLOR, PF_GFX_BLEND_INVSRCCOLOR},
      {13, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCCOLOR, PF_GFX_BLEND_INVSRCALPHA},
      {14, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_DESTALPHA, PF_GFX_BLEND_ONE},
      {15, PF_GFX_BLENDOP_ADD, PF_GFX_BLEND_SRCALPHA, PF_GFX_BLEND_ZERO},
      {16, PF_GFX_BLENDOP_REVSUBTRACT, PF_GFX_BLEND_DESTALPHA, PF_GFX_BLEND_ONE},
  };
  Col S = toCol(source), Dc = toCol(dest);
  for (const auto& m : modes) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, dest, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    setRs(PF_GFX_RS_ALPHABLENDENABLE, 1);
    setRs(PF_GFX_RS_BLENDOP, m.op);
    setRs(PF_GFX_RS_SRCBLEND, m.src);
    setRs(PF_GFX_RS_DESTBLEND, m.dst);
    quad(0, 0, kWidth, kHeight, source);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    auto ch = [&](double s, double d) {
      double sf = gltest::blendFactor(m.src, s, S.a, d, Dc.a), df = gltest::blendFactor(m.dst, s, S.a, d, Dc.a);
      return gltest::sat(m.op == PF_GFX_BLENDOP_REVSUBTRACT ? d * df - s * sf : s * sf + d * df);
    };
    Col want = {ch(S.r, Dc.r), ch(S.g, Dc.g), ch(S.b, Dc.b), ch(S.a, Dc.a)};
    EXPECT_TRUE(near(pixel(32, 24), toRgba(want), 2)) << "mode " << m.mode;
  }
  // Mode 0: no blending, the source replaces the target.
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, dest, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  setRs(PF_GFX_RS_ALPHABLENDENABLE, 0);
  quad(0, 0, kWidth, kHeight, source);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  EXPECT_TRUE(near(pixel(32, 24), gltest::fromArgb(source), 0, true));
}

// Alpha test GREATEREQUAL at the reference value: equal passes, one below fails.
TEST_F(GlTest, AlphaTestKeepsAlphaAtTheReferenceValue) {
  const struct {
    uint32_t alpha, ref;
    bool drawn;
  } cases[] = {{0x80, 0x80, true}, {0x7F, 0x80, false}, {0xFF, 0xFF, true}, {0x00, 0x00, true}, {0x00, 0x01, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    setRs(PF_GFX_RS_ALPHATESTENABLE, 1);
    setRs(PF_GFX_RS_ALPHAFUNC, PF_GFX_CMP_GREATEREQUAL);
    setRs(PF_GFX_RS_ALPHAREF, c.ref);
    quad(0, 0, kWidth, kHeight, c.alpha << 24 | 0x00FFFFFFu);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(32, 24), c.drawn ? Rgba{255, 255, 255, 0} : Rgba{0, 0, 0, 255}, 0))
        << c.alpha << " against " << c.ref;
  }
}

// A projection whose w is the eye depth, and a quad filling the screen at one depth.
struct DepthQuad {
  float x, y, z;
  float nx, ny, nz;
};
void perspective(PfGfxDevice* device) {
  PfGfxMatrix p = gltest::eyeDepthPerspective();
  PfGfxMatrix id = gltest::identity();
  ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_PROJECTION, &p), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_VIEW, &id), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_WORLD, &id), PF_GFX_OK);
}
void depthQuad(PfGfxDevice* device, float half, float depth, float cx = 0, float cy = 0,
               float nx = 0, float ny = 0, float nz = -1) {
  DepthQuad v[4] = {{cx - half, cy + half, depth, nx, ny, nz},
                    {cx + half, cy + half, depth, nx, ny, nz},
                    {cx - half, cy - half, depth, nx, ny, nz},
                    {cx + half, cy - half, depth, nx, ny, nz}};
  ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ | PF_GFX_FVF_NORMAL), PF_GFX_OK);
  ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof(DepthQuad)), PF_GFX_OK);
}

TEST_F(GlTest, LinearFogMixesByEyeDepth) {
  const float start = 10, end = 20;
  const uint32_t fog = 0xFF2080C0u;
  for (float depth : {5.0f, 12.0f, 15.0f, 19.0f, 25.0f}) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    perspective(device);
    setRs(PF_GFX_RS_LIGHTING, 0);
    setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
    setRs(PF_GFX_RS_FOGENABLE, 1);
    setRs(PF_GFX_RS_FOGTABLEMODE, PF_GFX_FOG_LINEAR);
    setRs(PF_GFX_RS_FOGSTART, gltest::floatBits(start));
    setRs(PF_GFX_RS_FOGEND, gltest::floatBits(end));
    setRs(PF_GFX_RS_FOGCOLOR, fog);
    depthQuad(device, depth, depth);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    Col want = gltest::fogged({1, 1, 1, 1}, toCol(fog), gltest::fogKeep(depth, start, end));
    EXPECT_TRUE(near(pixel(32, 24), toRgba(want), 4)) << "depth " << depth;
  }
}

TEST_F(GlTest, DirectionalAndPointLightsFollowLambertAndAttenuation) {
  PfGfxMaterial mat = {};
  mat.diffuse = {0.8f, 0.6f, 1.0f, 1.0f};
  mat.ambient = {1, 1, 1, 1};
  const double s = std::sqrt(0.5);
  const struct {
    uint32_t type;
    double nx, ny, nz;        // the quad's normal
    double px, py, pz;        // point light position
    double a0, a1, a2;
  } cases[] = {
      {PF_GFX_LIGHT_DIRECTIONAL, 0, 0, -1, 0, 0, 0, 1, 0, 0},
      {PF_GFX_LIGHT_DIRECTIONAL, 0, s, -s, 0, 0, 0, 1, 0, 0},
      {PF_GFX_LIGHT_DIRECTIONAL, 0, 0, 1, 0, 0, 0, 1, 0, 0},
      {PF_GFX_LIGHT_POINT, 0, 0, -1, 0, 0, 2, 1, 0.1, 0},
      {PF_GFX_LIGHT_POINT, 0, 0, -1, 0, 0, 6, 0.5, 0, 0.05},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    perspective(device);
    setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
    setRs(PF_GFX_RS_LIGHTING, 1);
    setRs(PF_GFX_RS_AMBIENT, 0xFF202020u);
    ASSERT_EQ(PF_gfxSetMaterial(device, &mat), PF_GFX_OK);
    PfGfxLight l = {};
    l.type = c.type;
    l.diffuse = {1.0f, 0.5f, 0.25f, 1};
    l.direction = {0, 0, 1};
    l.position = {static_cast<float>(c.px), static_cast<float>(c.py), static_cast<float>(c.pz)};
    l.range = 100;
    l.attenuation0 = static_cast<float>(c.a0);
    l.attenuation1 = static_cast<float>(c.a1);
    l.attenuation2 = static_cast<float>(c.a2);
    ASSERT_EQ(PF_gfxSetLight(device, 0, &l), PF_GFX_OK);
    ASSERT_EQ(PF_gfxLightEnable(device, 0, 1), PF_GFX_OK);
    // The quad at depth 10; a point light on its axis is as far from each corner.
    const double depth = 10, half = 10;
    depthQuad(device, static_cast<float>(half), static_cast<float>(depth), 0, 0, static_cast<float>(c.nx),
              static_cast<float>(c.ny), static_cast<float>(c.nz));
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    double n[3] = {c.nx, c.ny, c.nz}, L[3], att = 1;
    if (c.type == PF_GFX_LIGHT_DIRECTIONAL) {
      L[0] = 0, L[1] = 0, L[2] = -1;
    } else {
      // Evaluated at a corner (equal at all four).
      double d[3] = {c.px - half, c.py - half, c.pz - depth};
      double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int i = 0; i < 3; i++) L[i] = d[i] / len;
      att = gltest::attenuation(c.a0, c.a1, c.a2, len);
    }
    double k = att * gltest::lambert(n, L);
    double amb = 0x20 / 255.0;
    Col want = {amb + mat.diffuse.r * 1.0 * k, amb + mat.diffuse.g * 0.5 * k, amb + mat.diffuse.b * 0.25 * k, 1};
    EXPECT_TRUE(near(pixel(32, 24), toRgba(want), 4)) << "light " << c.type << " normal " << c.ny << ", " << c.nz;
    ASSERT_EQ(PF_gfxLightEnable(device, 0, 0), PF_GFX_OK);
  }
}

// A 2x2 texture read through a translating texture matrix, point sampled,
// on a quad of untransformed vertices (pretransformed ones take their
// coordinates as given: gl_raster_test.cpp).
TEST_F(GlTest, TextureTransformsMoveTheCoordinates) {
  const uint32_t a = 0xFFFF0000u, b = 0xFF00FF00u, c = 0xFF0000FFu, d = 0xFFFFFFFFu;
  PfGfxTexture* t = texture(2, 2, {a, b, c, d});
  ASSERT_NE(t, nullptr);
  const struct {
    float du, dv;
    uint32_t topLeft, topRight, bottomLeft;
  } cases[] = {{0, 0, a, b, c}, {0.5f, 0, b, a, d}, {0, 0.5f, c, d, a}, {0.5f, 0.5f, d, c, b}};
  for (const auto& k : cases) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    showTexture(t);
    // The renderer's 2-D program matrix: rows (1, 0), (0, 1), translation in row 2.
    PfGfxMatrix m = gltest::identity();
    m.m[2][0] = k.du;
    m.m[2][1] = k.dv;
    ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_TEXTURE0, &m), PF_GFX_OK);
    setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, PF_GFX_TTFF_COUNT2);
    // The whole screen in clip space, (0, 0) at the top left.
    PfGfxMatrix id = gltest::identity();
    transforms(id, id, id);
    setRs(PF_GFX_RS_LIGHTING, 0);
    setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
    struct V {
      float x, y, z, u, v;
    } v[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ | PF_GFX_FVF_TEX1), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof(V)), PF_GFX_OK);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(8, 8), gltest::fromArgb(k.topLeft), 0)) << k.du << ", " << k.dv;
    EXPECT_TRUE(near(pixel(kWidth - 8, 8), gltest::fromArgb(k.topRight), 0)) << k.du << ", " << k.dv;
    EXPECT_TRUE(near(pixel(8, kHeight - 8), gltest::fromArgb(k.bottomLeft), 0)) << k.du << ", " << k.dv;
  }
  setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, 0);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
}

// Projected screen coordinates: camera-space positions through the
// projection scaled into texture space (x by 0.5, y by -0.5, half a texel
// added), divided by w. A texture of the screen's size then lands texel for
// pixel, row 0 at the top.
TEST_F(GlTest, ProjectedCameraSpacePositionsLandTexelForPixel) {
  std::vector<uint32_t> board(kWidth * kHeight);
  for (int32_t y = 0; y < kHeight; y++)
    for (int32_t x = 0; x < kWidth; x++) board[y * kWidth + x] = 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | ((x + y) & 1) * 255;
  PfGfxTexture* t = texture(kWidth, kHeight, board);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  perspective(device);
  setRs(PF_GFX_RS_LIGHTING, 0);
  setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
  showTexture(t);
  setTss(0, PF_GFX_TSS_TEXCOORDINDEX, PF_GFX_TSS_TCI_CAMERASPACEPOSITION);
  setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, PF_GFX_TTFF_COUNT4 | PF_GFX_TTFF_PROJECTED);
  PfGfxMatrix p;
  ASSERT_EQ(PF_gfxGetTransform(device, PF_GFX_TS_PROJECTION, &p), PF_GFX_OK);
  p.m[0][0] *= 0.5f;
  p.m[1][1] *= -0.5f;
  p.m[2][0] += 0.5f + 0.5f / kWidth;
  p.m[2][1] += 0.5f + 0.5f / kHeight;
  ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_TEXTURE0, &p), PF_GFX_OK);
  depthQuad(device, 12, 12);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  std::vector<uint8_t> got(kWidth * kHeight * 4);
  ASSERT_EQ(GL_readSurface(gl, backBuffer(), 0, 0, kWidth, kHeight, got.data()), 1);
  int wrong = 0;
  for (int32_t y = 1; y < kHeight - 1; y++)
    for (int32_t x = 1; x < kWidth - 1; x++) {
      Rgba want = gltest::fromArgb(board[y * kWidth + x]);
      const uint8_t* g = &got[(y * kWidth + x) * 4];
      wrong += g[2] != want.r || g[1] != want.g || g[0] != want.b;
    }
  EXPECT_EQ(wrong, 0);
  setTss(0, PF_GFX_TSS_TEXCOORDINDEX, 0);
  setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, 0);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
}

// A texture drawn into and then read keeps row 0 at its top, as the back
// buffer does: the corner drawn at the top left of the target is sampled at
// the top left of the screen.
TEST_F(GlTest, ATargetTextureReadsTheWayItWasDrawn) {
  PfGfxSurface* level = nullptr;
  PfGfxTexture* target = targetTexture(32, 32, &level);
  ASSERT_NE(level, nullptr);
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetRenderTarget(device, 0, &back), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, level), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  quad(0, 0, 16, 16, 0xFFFF0000u);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  EXPECT_TRUE(near(pixel(4, 4, PF_gfxBackendHandle(level)), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(20, 20, PF_gfxBackendHandle(level)), {0, 0, 0, 255}, 0));
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, back), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, target), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_MINFILTER, PF_GFX_TEXF_POINT), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_MAGFILTER, PF_GFX_TEXF_POINT), PF_GFX_OK);
  setTss(0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_SELECTARG1);
  setTss(0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
  quad(0, 0, 32, 32, 0xFFFFFFFFu);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  EXPECT_TRUE(near(pixel(4, 4), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(20, 4), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(4, 20), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(40, 40), {0, 0, 255, 255}, 0));
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
  PF_gfxRelease(level);
  PF_gfxRelease(back);
}

// A rectangle of the back buffer copied into a target, row 0 at the top in both.
TEST_F(GlTest, StretchRectCopiesTheRectangleItNames) {
  PfGfxSurface* target = nullptr;
  ASSERT_EQ(PF_gfxCreateRenderTarget(device, 16, 16, PF_GFX_FMT_A8R8G8B8, 0, 0, 0, &target), PF_GFX_OK);
  keep(target);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
  PfRect red = {8, 4, 16, 12};
  ASSERT_EQ(PF_gfxClear(device, 1, &red, PF_GFX_CLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), PF_GFX_OK);
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 0, 0, &back), PF_GFX_OK);
  PfRect from = {8, 4, 24, 20}, to = {0, 0, 16, 16};
  ASSERT_EQ(PF_gfxStretchRect(device, back, &from, target, &to, PF_GFX_TEXF_POINT), PF_GFX_OK);
  PF_gfxRelease(back);
  void* t = PF_gfxBackendHandle(target);
  EXPECT_TRUE(near(pixel(2, 2, t), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(10, 2, t), {0, 0, 0, 255}, 0));
  EXPECT_TRUE(near(pixel(2, 10, t), {0, 0, 0, 255}, 0));
}

// A picture of the back buffer's size reaches it with the same colours by a
// surface copy as by a quad that adds it to black texel for pixel: every
// pixel of a pattern that differs from pixel to pixel.
TEST_F(GlTest, AWholePictureCopyShowsTheColoursOfTheTexelForPixelQuad) {
  std::vector<uint32_t> pattern(kWidth * kHeight);
  for (uint32_t y = 0; y < kHeight; y++)
    for (uint32_t x = 0; x < kWidth; x++) pattern[y * kWidth + x] = 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | ((x ^ y) * 7 & 0xFF);
  PfGfxTexture* source = texture(kWidth, kHeight, pattern);
  PfGfxSurface* level = nullptr;
  PfGfxTexture* picture = targetTexture(kWidth, kHeight, &level);
  ASSERT_NE(level, nullptr);
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetBackBuffer(device, 0, 0, 0, &back), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  setRs(PF_GFX_RS_LIGHTING, 0);
  setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  // The picture: the pattern drawn into the target.
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, level), PF_GFX_OK);
  showTexture(source);
  quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
  // The quad: the picture's colour added to a black diffuse, alpha 0.
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, back), PF_GFX_OK);
  showTexture(picture);
  setTss(0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_ADD);
  setTss(0, PF_GFX_TSS_COLORARG2, PF_GFX_TA_CURRENT);
  quad(0, 0, kWidth, kHeight, 0x00000000u);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  std::vector<uint8_t> drawn(kWidth * kHeight * 4), copied(kWidth * kHeight * 4);
  ASSERT_EQ(GL_readSurface(gl, PF_gfxBackendHandle(back), 0, 0, kWidth, kHeight, drawn.data()), 1);
  // The copy, over a back buffer cleared to another colour.
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF808080u, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxStretchRect(device, level, nullptr, back, nullptr, PF_GFX_TEXF_POINT), PF_GFX_OK);
  ASSERT_EQ(GL_readSurface(gl, PF_gfxBackendHandle(back), 0, 0, kWidth, kHeight, copied.data()), 1);
  PF_gfxRelease(back);
  PF_gfxRelease(level);
  int32_t differ = 0;
  for (size_t i = 0; i < drawn.size(); i += 4) {
    if (std::memcmp(&drawn[i], &copied[i], 3) != 0) ++differ;  // B, G, R
    if (std::memcmp(&drawn[i], &pattern[i / 4], 3) != 0) ++differ;  // and both show the pattern
  }
  EXPECT_EQ(0, differ);
}

// A clear of the depth buffer alone reaches every pixel of the render target
// set, whatever smaller target was drawn into before: the quad behind the
// old depth shows across the whole back buffer once the depth is cleared.
TEST_F(GlTest, ADepthOnlyClearCoversTheWholeTargetAfterASmallerOne) {
  PfGfxSurface* level = nullptr;
  targetTexture(16, 16, &level);
  ASSERT_NE(level, nullptr);
  PfGfxSurface* back = nullptr;
  ASSERT_EQ(PF_gfxGetRenderTarget(device, 0, &back), PF_GFX_OK);
  // The back buffer's depth holds a near quad everywhere.
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0),
            PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 1);
  setRs(PF_GFX_RS_ZWRITEENABLE, 1);
  setRs(PF_GFX_RS_ZFUNC, PF_GFX_CMP_LESSEQUAL);
  quad(0, 0, kWidth, kHeight, 0xFF0000FFu, 0.2f);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  // A smaller target is cleared and drawn into, then the back buffer is set again.
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, level), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxSetRenderTarget(device, 0, back), PF_GFX_OK);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_ZBUFFER, 0, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  quad(0, 0, kWidth, kHeight, 0xFFFF0000u, 0.8f);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  for (const auto& at : {std::pair{4, 4}, std::pair{40, 30}, std::pair{kWidth - 2, kHeight - 2}})
    EXPECT_TRUE(near(pixel(at.first, at.second), {255, 0, 0, 255}, 0)) << at.first << ", " << at.second;
  PF_gfxRelease(level);
  PF_gfxRelease(back);
}

// Culling keeps the renderer's winding: with CULL_CCW a triangle clockwise on
// the screen is drawn and its mirror is not.
TEST_F(GlTest, CullingKeepsClockwiseTriangles) {
  using gltest::RhwVertex;
  const RhwVertex cw[3] = {{8, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0}, {40, 8, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
                           {8, 40, 0.5f, 1, 0xFFFFFFFFu, 0, 0}};
  const RhwVertex ccw[3] = {cw[0], cw[2], cw[1]};
  const struct {
    uint32_t cull;
    const RhwVertex* v;
    bool drawn;
  } cases[] = {{PF_GFX_CULL_CCW, cw, true}, {PF_GFX_CULL_CCW, ccw, false}, {PF_GFX_CULL_CW, cw, false},
               {PF_GFX_CULL_CW, ccw, true}, {PF_GFX_CULL_NONE, ccw, true}};
  for (const auto& c : cases) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF000000u, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    setRs(PF_GFX_RS_CULLMODE, c.cull);
    ASSERT_EQ(PF_gfxSetFVF(device, gltest::kRhwFvf), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLELIST, 1, c.v, sizeof(RhwVertex)), PF_GFX_OK);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(14, 14), c.drawn ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255}, 0))
        << "cull " << c.cull << (c.v == cw ? " clockwise" : " counter-clockwise");
  }
}

// Generated coordinates: the camera-space normal and position, through a
// matrix that scales them into the texture, pick one of four texels.
TEST_F(GlTest, GeneratedCoordinatesFollowNormalAndPosition) {
  const uint32_t a = 0xFFFF0000u, b = 0xFF00FF00u, c = 0xFF0000FFu, d = 0xFFFFFF00u;
  PfGfxTexture* t = texture(2, 2, {a, b, c, d});
  ASSERT_NE(t, nullptr);
  const double s = std::sqrt(0.5);
  const struct {
    uint32_t gen;
    double nx, ny, nz;  // the quad's normal
    float scale;        // the matrix's scale of x and y
    uint32_t want;
  } cases[] = {
      // u = 0.5 + 0.5 n.x, v = 0.5 + 0.5 n.y: a normal leaning right and up reads the right column, row 1.
      {PF_GFX_TSS_TCI_CAMERASPACENORMAL, s, s, -0.0, 0.5f, d},
      {PF_GFX_TSS_TCI_CAMERASPACENORMAL, -s, s, 0.0, 0.5f, c},
      {PF_GFX_TSS_TCI_CAMERASPACENORMAL, s, -s, 0.0, 0.5f, b},
      {PF_GFX_TSS_TCI_CAMERASPACENORMAL, -s, -s, 0.0, 0.5f, a},
      // Positions: the quad's centre pixel lies at eye (0, 0, 10), read through a matrix of scale 0.
      {PF_GFX_TSS_TCI_CAMERASPACEPOSITION, 0, 0, -1, 0.0f, d},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    perspective(device);
    setRs(PF_GFX_RS_LIGHTING, 0);
    setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
    showTexture(t);
    setTss(0, PF_GFX_TSS_TEXCOORDINDEX, k.gen);
    setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, PF_GFX_TTFF_COUNT2);
    PfGfxMatrix m = {};
    m.m[0][0] = k.scale;
    m.m[1][1] = k.scale;
    m.m[3][0] = k.scale ? 0.5f : 0.75f;
    m.m[3][1] = k.scale ? 0.5f : 0.75f;
    ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_TEXTURE0, &m), PF_GFX_OK);
    depthQuad(device, 10, 10, 0, 0, static_cast<float>(k.nx), static_cast<float>(k.ny), static_cast<float>(k.nz));
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(32, 24), gltest::fromArgb(k.want), 0)) << k.gen << " normal " << k.nx << ", " << k.ny;
  }
  setTss(0, PF_GFX_TSS_TEXCOORDINDEX, 0);
  setTss(0, PF_GFX_TSS_TEXTURETRANSFORMFLAGS, 0);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
}

// Compressed textures: one 4x4 block of each kind, every texel alike.
TEST_F(GlTest, DxtTexturesDecodeToTheirBlockColours) {
  const struct {
    uint32_t format;
    std::vector<uint8_t> block;
    Rgba want;
  } cases[] = {
      // Colour 0 pure red (5:6:5), every index 0.
      {PF_GFX_FMT_DXT1, {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0}, {255, 0, 0, 255}},
      // Explicit alpha 8 of 15 (0x88), colour 0 pure blue.
      {PF_GFX_FMT_DXT3, {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x1F, 0x00, 0x00, 0xF8, 0, 0, 0, 0},
       {0, 0, 255, 0x88}},
      // Interpolated alpha: alpha 0 = 0x40 at every index 0; colour 0 pure green.
      {PF_GFX_FMT_DXT5, {0x40, 0x00, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0x00, 0x00, 0, 0, 0, 0}, {0, 255, 0, 0x40}},
  };
  for (const auto& k : cases) {
    PfGfxTexture* t = nullptr;
    ASSERT_EQ(PF_gfxCreateTexture(device, 4, 4, 1, 0, k.format, PF_GFX_POOL_MANAGED, &t), PF_GFX_OK);
    keep(t);
    PfGfxLockedRect r;
    ASSERT_EQ(PF_gfxTextureLockRect(t, 0, &r, nullptr, 0), PF_GFX_OK);
    std::memcpy(r.bits, k.block.data(), k.block.size());
    ASSERT_EQ(PF_gfxTextureUnlockRect(t, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    ASSERT_EQ(PF_gfxSetTexture(device, 0, t), PF_GFX_OK);
    setTss(0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_SELECTARG1);
    setTss(0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
    setTss(0, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_SELECTARG1);
    setTss(0, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TEXTURE);
    quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(32, 24), k.want, 2, true)) << std::hex << k.format;
    ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
  }
}

// Compressed textures sampled texel by texel: two blocks side by side, each
// using all four colour indices (DXT5: all eight alpha ones, in both alpha
// modes), show exactly the texels the block decoding gives, the fourth
// colour of a three-colour DXT1 block transparent black.
TEST_F(GlTest, DxtTexturesShowTheTexelsTheirBlocksDecodeTo) {
  const struct {
    uint32_t format;
    std::vector<uint8_t> blocks;  // two, left then right
  } cases[] = {
      // Four-colour (c0 > c1) and three-colour (c0 <= c1) blocks, indices 0..3 in every row.
      {PF_GFX_FMT_DXT1, {0x3C, 0xE1, 0x85, 0x18, 0xE4, 0xE4, 0xE4, 0xE4,
                         0x85, 0x18, 0x3C, 0xE1, 0x1B, 0x1B, 0x1B, 0x1B}},
      // Explicit alpha 0..15 over the texels; colours as the DXT1 four-colour block.
      {PF_GFX_FMT_DXT3, {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x3C, 0xE1, 0x85, 0x18, 0xE4, 0xE4, 0xE4, 0xE4,
                         0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0x85, 0x18, 0x3C, 0xE1, 0x1B, 0x1B, 0x1B, 0x1B}},
      // Eight-alpha (a0 > a1) and six-alpha (a0 <= a1) blocks, every alpha index used.
      {PF_GFX_FMT_DXT5, {0xF0, 0x21, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA, 0x3C, 0xE1, 0x85, 0x18, 0xE4, 0xE4, 0xE4, 0xE4,
                         0x21, 0xF0, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA, 0x85, 0x18, 0x3C, 0xE1, 0x1B, 0x1B, 0x1B, 0x1B}},
  };
  for (const auto& k : cases) {
    const size_t blockBytes = k.blocks.size() / 2;
    PfGfxTexture* t = nullptr;
    ASSERT_EQ(PF_gfxCreateTexture(device, 8, 4, 1, 0, k.format, PF_GFX_POOL_MANAGED, &t), PF_GFX_OK);
    keep(t);
    PfGfxLockedRect r;
    ASSERT_EQ(PF_gfxTextureLockRect(t, 0, &r, nullptr, 0), PF_GFX_OK);
    std::memcpy(r.bits, k.blocks.data(), k.blocks.size());
    ASSERT_EQ(PF_gfxTextureUnlockRect(t, 0), PF_GFX_OK);
    uint32_t want[2][16];
    for (int b = 0; b < 2; b++) PF_gfxDecodeDxtBlock(k.format, k.blocks.data() + b * blockBytes, want[b]);
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    showTexture(t);
    setTss(0, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_SELECTARG1);
    setTss(0, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TEXTURE);
    quad(0, 0, 8, 4, 0xFFFFFFFFu);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    for (int32_t y = 0; y < 4; y++)
      for (int32_t x = 0; x < 8; x++) {
        EXPECT_TRUE(near(pixel(x, y), gltest::fromArgb(want[x / 4][y * 4 + x % 4]), 0, true))
            << std::hex << k.format << std::dec << " texel " << x << ", " << y;
      }
    ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
  }
}

// A compressed texture not yet filled reads on OpenGL as the headless
// device's copy of it does: blocks of zeros, decoded (opaque black for DXT1,
// transparent black for DXT3 and DXT5), in the top level and in a small one
// (a 2x2 quad of an 8x8 texture samples its 2x2 level).
TEST_F(GlTest, UnfilledDxtTexturesReadAsTheirZeroBlocksDecode) {
  const struct {
    uint32_t format;
    float size;  // of the quad, in pixels
  } cases[] = {
      {PF_GFX_FMT_DXT1, 8}, {PF_GFX_FMT_DXT1, 2}, {PF_GFX_FMT_DXT3, 8}, {PF_GFX_FMT_DXT5, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.format << std::dec << " quad " << k.size);
    PfGfxTexture* t = nullptr;
    ASSERT_EQ(PF_gfxCreateTexture(device, 8, 8, 0, 0, k.format, PF_GFX_POOL_MANAGED, &t), PF_GFX_OK);
    keep(t);
    // The front end's copy of the top level: what the headless device has.
    PfGfxSurface* top = nullptr;
    ASSERT_EQ(PF_gfxTextureGetSurfaceLevel(t, 0, &top), PF_GFX_OK);
    int32_t pitch = 0;
    const uint8_t* copy = PF_gfxSurfaceBytes(top, &pitch);
    ASSERT_NE(copy, nullptr);
    uint32_t want[16];
    PF_gfxDecodeDxtBlock(k.format, copy, want);
    PF_gfxRelease(top);
    if (k.format == PF_GFX_FMT_DXT1) {
      EXPECT_EQ(want[0], 0xFF000000u);
    }
    // Cleared to a colour no texel has, so that a texel not drawn shows.
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0x80FF8040u, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_ZENABLE, 0);
    showTexture(t);
    ASSERT_EQ(PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_MIPFILTER, PF_GFX_TEXF_POINT), PF_GFX_OK);
    setTss(0, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_SELECTARG1);
    setTss(0, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TEXTURE);
    quad(0, 0, k.size, k.size, 0xFFFFFFFFu);
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    EXPECT_TRUE(near(pixel(0, 0), gltest::fromArgb(want[0]), 0, true));
    EXPECT_TRUE(near(pixel(1, 1), gltest::fromArgb(want[0]), 0, true));
    ASSERT_EQ(PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_MIPFILTER, PF_GFX_TEXF_NONE), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
  }
}

// X8R8G8B8 texels whatever their top byte read with alpha 1.
TEST_F(GlTest, X8TexturesReadOpaque) {
  PfGfxTexture* t = texture(1, 1, {0x10336699u}, PF_GFX_FMT_X8R8G8B8);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, t), PF_GFX_OK);
  setTss(0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_SELECTARG1);
  setTss(0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
  setTss(0, PF_GFX_TSS_ALPHAOP, PF_GFX_TOP_SELECTARG1);
  setTss(0, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TEXTURE);
  quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  EXPECT_TRUE(near(pixel(32, 24), {0x33, 0x66, 0x99, 0xFF}, 0, true));
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
}

// The present copies 1:1: a checkerboard of single pixels arrives exactly.
TEST_F(GlTest, PresentCopiesACheckerboardExactly) {
  std::vector<uint32_t> board(kWidth * kHeight);
  for (int32_t y = 0; y < kHeight; y++)
    for (int32_t x = 0; x < kWidth; x++) board[y * kWidth + x] = ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  PfGfxTexture* t = texture(kWidth, kHeight, board);
  ASSERT_NE(t, nullptr);
  GL_keepPresented(gl, 1);
  ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
  setRs(PF_GFX_RS_ZENABLE, 0);
  showTexture(t);
  quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
  ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
  ASSERT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
  std::vector<uint8_t> win(kWidth * kHeight * 4);
  ASSERT_EQ(GL_readWindow(gl, 0, 0, kWidth, kHeight, win.data()), 1);
  int wrong = 0;
  for (int32_t i = 0; i < kWidth * kHeight; i++) {
    uint8_t want = (board[i] & 0xFF) ? 255 : 0;
    wrong += win[4 * i] != want || win[4 * i + 1] != want || win[4 * i + 2] != want;
  }
  EXPECT_EQ(wrong, 0);
  GL_keepPresented(gl, 0);
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
}

// The window shows the back buffer through the gamma ramp, whichever
// channels the ramp changes; the window, without an alpha of its own, reads
// opaque whatever the back buffer's alpha.
TEST_F(GlTest, ThePresentShowsTheBackBufferThroughEachChannelOfTheRamp) {
  const struct {
    const char* name;
    int blueOnly;  // the ramp halves blue alone, else it is the identity
    Rgba want;
  } cases[] = {
      {"identity", 0, {0x40, 0xC0, 0x11, 255}},
      {"blue halved", 1, {0x40, 0xC0, 0x11 / 2, 255}},
  };
  for (const auto& k : cases) {
    PfGfxGammaRamp ramp;
    for (int i = 0; i < 256; i++) {
      ramp.red[i] = ramp.green[i] = static_cast<uint16_t>(i * 257);
      ramp.blue[i] = static_cast<uint16_t>((k.blueOnly ? i / 2 : i) * 257);
    }
    PF_gfxSetGammaRamp(device, 0, PF_GFX_SGR_NO_CALIBRATION, &ramp);
    GL_keepPresented(gl, 1);
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0x0040C011u, 1.0f, 0), PF_GFX_OK);
    ASSERT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
    uint8_t bgra[4];
    ASSERT_EQ(GL_readWindow(gl, 20, 20, 1, 1, bgra), 1);
    EXPECT_TRUE(near({bgra[2], bgra[1], bgra[0], bgra[3]}, k.want, 0, true)) << k.name;
    GL_keepPresented(gl, 0);
  }
  PfGfxGammaRamp identity;
  for (int i = 0; i < 256; i++) identity.red[i] = identity.green[i] = identity.blue[i] = static_cast<uint16_t>(i * 257);
  PF_gfxSetGammaRamp(device, 0, PF_GFX_SGR_NO_CALIBRATION, &identity);
}

// The gamma ramp applies at present, windowed too.
TEST_F(GlTest, GammaRampAppliesAtPresent) {
  PfGfxGammaRamp ramp;
  for (int i = 0; i < 256; i++) {
    ramp.red[i] = static_cast<uint16_t>((255 - i) * 257);
    ramp.green[i] = static_cast<uint16_t>(i / 2 * 257);
    ramp.blue[i] = static_cast<uint16_t>(i * 257);
  }
  PF_gfxSetGammaRamp(device, 0, PF_GFX_SGR_NO_CALIBRATION, &ramp);
  GL_keepPresented(gl, 1);
  ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0xFF40C010u, 1.0f, 0), PF_GFX_OK);
  ASSERT_EQ(PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr), PF_GFX_OK);
  uint8_t bgra[4];
  ASSERT_EQ(GL_readWindow(gl, 20, 20, 1, 1, bgra), 1);
  EXPECT_TRUE(near({bgra[2], bgra[1], bgra[0], 255}, {255 - 0x40, 0xC0 / 2, 0x10, 255}, 0));
  for (int i = 0; i < 256; i++) ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(i * 257);
  PF_gfxSetGammaRamp(device, 0, PF_GFX_SGR_NO_CALIBRATION, &ramp);
  GL_keepPresented(gl, 0);
}

}  // namespace

namespace {

// The device belongs to the thread that made it: a call from another thread
// ends the program rather than corrupting the context.
TEST_F(GlTest, ACallFromAnotherThreadEndsTheProgram) {
  void* bb = backBuffer();
  GlDevice* d = gl;
  EXPECT_DEATH(
      {
        uint8_t px[4];
        std::thread other([&] { GL_readSurface(d, bb, 0, 0, 1, 1, px); });
        other.join();
      },
      "the graphics device was used from another thread \\(read\\)");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
