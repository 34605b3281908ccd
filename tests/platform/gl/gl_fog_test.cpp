// Fog on the OpenGL backend as Direct3D 9 defines it. The fraction of the
// object's colour kept, f, comes from a depth d:
//   linear  f = (end - d) / (end - start), clamped to [0, 1];
//   EXP     f = e^(-density d);   EXP2  f = e^(-(density d)^2);
// and the pixel is f * colour + (1 - f) * fog colour. Where d comes from:
//   vertex fog (table mode none) on untransformed vertices: the eye-space z,
//     or the distance to the eye with range fog, per vertex, interpolated;
//   pretransformed vertices under vertex fog: no computation, f is the
//     specular colour's alpha;
//   a vertex program, unless table fog is on: f is its oFog output, 0 when
//     it writes none, whatever the vertex fog mode (none included);
//   table fog: per pixel, z after projection when the projection is
//     orthogonal (fourth column 0, 0, 0, 1), else the eye-space w; range fog
//     does not apply. Linear table fog with start = end keeps the colour of
//     a pixel nearer than the start and fogs one beyond it fully.
// Every probe draws a red object under green fog, so a pixel reads
// (255 f, 255 (1 - f), 0).
#include <cmath>

#include "platform/gl_fixture.h"
#include "shader_builder.h"

namespace EMBER_TEST_FILE {

namespace {

using gltest::Rgba;

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

Rgba keeping(double f) {
  int r = static_cast<int>(std::floor(255.0 * f + 0.5));
  return {r, 255 - r, 0, 255};
}

class GlFog : public GlTest {
 public:
  // Fog on, green, in one mode; the other mode none.
  void fog(bool table, uint32_t mode, float start, float end, float density = 1.0f) {
    setRs(PF_GFX_RS_FOGENABLE, 1);
    setRs(PF_GFX_RS_FOGCOLOR, kGreen);
    setRs(PF_GFX_RS_FOGTABLEMODE, table ? mode : PF_GFX_FOG_NONE);
    setRs(PF_GFX_RS_FOGVERTEXMODE, table ? PF_GFX_FOG_NONE : mode);
    setRsFloat(PF_GFX_RS_FOGSTART, start);
    setRsFloat(PF_GFX_RS_FOGEND, end);
    setRsFloat(PF_GFX_RS_FOGDENSITY, density);
  }
  void begin() {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0),
              PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_LIGHTING, 0);
    setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
    setRs(PF_GFX_RS_ZENABLE, 0);
  }
  // A red quad of model-space half size `half` at model depth z.
  void quadAt(float half, float z) {
    struct V {
      float x, y, z;
      uint32_t c;
    } v[4] = {{-half, half, z, kRed}, {half, half, z, kRed}, {-half, -half, z, kRed}, {half, -half, z, kRed}};
    ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof(V)), PF_GFX_OK);
  }
  Rgba centre() {
    EXPECT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    return pixel(kWidth / 2, kHeight / 2);
  }
  // A vs_1_1 program passing the position (as clip position) and the colour,
  // with oFog = c0.x when asked, else no fog output.
  PfGfxVertexShader* passThrough(bool writesFog) {
    ShaderBuilder b;
    SB_begin(&b, 0, 1, 1);
    SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
    SB_dcl(&b, PF_GFX_DECLUSAGE_COLOR, 0, SB_v(1));
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oPos(), SB_v(0)});
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(0), SB_v(1)});
    if (writesFog) SB_op(&b, PF_GFX_SOP_MOV, {SB_oFog(), SB_swizzle(SB_c(0), "x")});
    std::vector<uint32_t> words = SB_end(&b);
    PfGfxVertexShader* vs = nullptr;
    EXPECT_EQ(PF_gfxCreateVertexShader(device, words.data(), &vs), PF_GFX_OK);
    return keep(vs);
  }
  // A ps_1_1 or ps_2_0 program that outputs the diffuse colour.
  PfGfxPixelShader* diffuseOut(uint32_t major) {
    ShaderBuilder b;
    if (major == 1) {
      SB_begin(&b, 1, 1, 1);
      SB_op(&b, PF_GFX_SOP_MOV, {SB_r(0), SB_v(0)});
    } else {
      SB_begin(&b, 1, 2, 0);
      SB_dcl(&b, 0, 0, SB_v(0));
      SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_v(0)});
    }
    std::vector<uint32_t> words = SB_end(&b);
    PfGfxPixelShader* ps = nullptr;
    EXPECT_EQ(PF_gfxCreatePixelShader(device, words.data(), &ps), PF_GFX_OK);
    return keep(ps);
  }
  // The red quad of quadAt under the given programs (none for the fixed
  // stages), the programs unset after it.
  void quadThrough(PfGfxVertexShader* vs, PfGfxPixelShader* ps, float half, float z) {
    ASSERT_EQ(PF_gfxSetVertexShader(device, vs), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetPixelShader(device, ps), PF_GFX_OK);
    quadAt(half, z);
    ASSERT_EQ(PF_gfxSetVertexShader(device, nullptr), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetPixelShader(device, nullptr), PF_GFX_OK);
  }
};

// An orthogonal projection that halves z: eye depths 0-2 stay inside the
// depth range while x and y pass as they are.
const PfGfxMatrix kOrtho = gltest::scaleMove(1, 1, 0.5f);

// Vertex fog on the eye-space depth, under a projection whose w is 1 (so a
// fog on clip w would fog everything with range 0-1).
TEST_F(GlFog, VertexFogTakesTheEyeDepth) {
  const struct {
    float start, end, z;
    double keep;
  } cases[] = {
      {0.0f, 1.0f, 0.1f, 0.9},  // near: nearly unfogged
      {0.0f, 1.0f, 1.0f, 0.0},  // at the end: all fog
      // start = end fogs fully on both sides
      {0.5f, 0.5f, 0.4f, 0.0},
      {0.5f, 0.5f, 0.6f, 0.0},
      // reversed fog (start > end) as given: f = (0.2 - z) / (0.2 - 0.8)
      {0.8f, 0.2f, 0.1f, 0.0},
      {0.8f, 0.2f, 0.4f, 1.0 / 3.0},
      {0.8f, 0.2f, 0.7f, 5.0 / 6.0},
      {0.8f, 0.2f, 0.9f, 1.0},
  };
  for (const auto& c : cases) {
    begin();
    transforms(gltest::identity(), gltest::identity(), kOrtho);
    fog(false, PF_GFX_FOG_LINEAR, c.start, c.end);
    quadAt(1.0f, c.z);
    EXPECT_TRUE(near(centre(), keeping(c.keep), 3)) << c.start << "-" << c.end << " at " << c.z;
  }
}

// Range fog: the distance to the eye, not z, under vertex fog only. The quad's
// corners (+-0.8, +-0.8, 0.6) are all 1.28 from the eye, so the interpolated
// factor is the same everywhere.
TEST_F(GlFog, RangeFogAppliesToVertexFogAndNotToTableFog) {
  const double distance = std::sqrt(0.8 * 0.8 * 2 + 0.6 * 0.6);
  const struct {
    bool table, range;
    double keep;
  } cases[] = {
      {false, false, (2.0 - 0.6) / 2.0},
      {false, true, (2.0 - distance) / 2.0},
      // table fog under the orthogonal projection: z after projection (0.3)
      {true, false, (2.0 - 0.3) / 2.0},
      {true, true, (2.0 - 0.3) / 2.0},
  };
  for (const auto& c : cases) {
    begin();
    transforms(gltest::identity(), gltest::identity(), kOrtho);
    fog(c.table, PF_GFX_FOG_LINEAR, 0.0f, 2.0f);
    setRs(PF_GFX_RS_RANGEFOGENABLE, c.range ? 1 : 0);
    quadAt(0.8f, 0.6f);
    EXPECT_TRUE(near(centre(), keeping(c.keep), 3)) << (c.table ? "table" : "vertex") << (c.range ? " range" : "");
  }
}

// Pretransformed vertices under vertex fog: the specular alpha is the factor,
// whatever the fog range and the vertex's z or rhw.
TEST_F(GlFog, PretransformedVerticesTakeTheSpecularAlphaAsTheFactor) {
  const struct {
    uint32_t specularAlpha;
    float start, end;
    double keep;
  } cases[] = {
      {0xFF, 0.0f, 1.0f, 1.0},
      {0x00, 0.0f, 1.0f, 0.0},
      {0x80, 0.0f, 1.0f, 128.0 / 255.0},
      {0xFF, 100.0f, 200.0f, 1.0},
      {0x00, 100.0f, 200.0f, 0.0},
  };
  for (const auto& c : cases) {
    begin();
    fog(false, PF_GFX_FOG_LINEAR, c.start, c.end);
    struct V {
      float x, y, z, rhw;
      uint32_t diffuse, specular;
    };
    const uint32_t spec = c.specularAlpha << 24;
    const float w = kWidth - 0.5f, h = kHeight - 0.5f;
    const V v[4] = {{-0.5f, -0.5f, 0.5f, 0.5f, kRed, spec},
                    {w, -0.5f, 0.5f, 0.5f, kRed, spec},
                    {-0.5f, h, 0.5f, 0.5f, kRed, spec},
                    {w, h, 0.5f, 0.5f, kRed, spec}};
    ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZRHW | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_SPECULAR), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof(V)), PF_GFX_OK);
    EXPECT_TRUE(near(centre(), keeping(c.keep), 2)) << "specular alpha " << c.specularAlpha << ", range " << c.start
                                                    << "-" << c.end;
  }
}

// Table fog per pixel: z after an orthogonal projection (here 0.5 z + 0.25,
// so moved by the projection's z offset and by a world matrix that moves z),
// the eye-space w under a perspective one.
TEST_F(GlFog, TableFogTakesProjectedZOrEyeW) {
  const PfGfxMatrix orthoOffset = gltest::scaleMove(1, 1, 0.5f, 0, 0, 0.25f);
  const struct {
    const char* name;
    PfGfxMatrix world, projection;
    float half, z, start, end;
    double keep;
  } cases[] = {
      {"orthogonal, z 0.5", gltest::identity(), orthoOffset, 1.0f, 0.5f, 0.0f, 1.0f, 1.0 - 0.5},
      {"orthogonal, z 1", gltest::identity(), orthoOffset, 1.0f, 1.0f, 0.0f, 1.0f, 1.0 - 0.75},
      {"orthogonal, world moves z by 1", gltest::scaleMove(1, 1, 1, 0, 0, 1), orthoOffset, 1.0f, 0.0f, 0.0f, 1.0f,
       1.0 - 0.75},
      {"perspective, eye depth 12", gltest::identity(), gltest::eyeDepthPerspective(), 12.0f, 12.0f, 10.0f, 20.0f,
       0.8},
      {"perspective, world moves z by 6", gltest::scaleMove(1, 1, 1, 0, 0, 6), gltest::eyeDepthPerspective(), 12.0f,
       6.0f, 10.0f, 20.0f, 0.8},
  };
  for (const auto& c : cases) {
    begin();
    transforms(c.world, gltest::identity(), c.projection);
    fog(true, PF_GFX_FOG_LINEAR, c.start, c.end);
    quadAt(c.half, c.z);
    EXPECT_TRUE(near(centre(), keeping(c.keep), 3)) << c.name;
  }
}

// EXP and EXP2 in both modes, on the same depths as linear fog.
TEST_F(GlFog, ExponentialFogInBothModes) {
  const struct {
    const char* name;
    bool table;
    uint32_t mode;
    PfGfxMatrix projection;
    float half, z, density;
    double keep;
  } cases[] = {
      {"vertex EXP, eye z 0.5", false, PF_GFX_FOG_EXP, kOrtho, 1.0f, 0.5f, 2.0f, std::exp(-1.0)},
      {"vertex EXP2, eye z 0.5", false, PF_GFX_FOG_EXP2, kOrtho, 1.0f, 0.5f, 2.0f, std::exp(-1.0)},
      {"vertex EXP2, eye z 0.25", false, PF_GFX_FOG_EXP2, kOrtho, 1.0f, 0.25f, 2.0f, std::exp(-0.25)},
      {"table EXP, projected z 0.5", true, PF_GFX_FOG_EXP, kOrtho, 1.0f, 1.0f, 2.0f, std::exp(-1.0)},
      {"table EXP2, projected z 0.5", true, PF_GFX_FOG_EXP2, kOrtho, 1.0f, 1.0f, 1.0f, std::exp(-0.25)},
      {"table EXP, eye w 10", true, PF_GFX_FOG_EXP, gltest::eyeDepthPerspective(), 10.0f, 10.0f, 0.1f,
       std::exp(-1.0)},
      {"table EXP2, eye w 10", true, PF_GFX_FOG_EXP2, gltest::eyeDepthPerspective(), 10.0f, 10.0f, 0.05f,
       std::exp(-0.25)},
      {"vertex EXP, density 0", false, PF_GFX_FOG_EXP, kOrtho, 1.0f, 0.5f, 0.0f, 1.0},
  };
  for (const auto& c : cases) {
    begin();
    transforms(gltest::identity(), gltest::identity(), c.projection);
    // Start and end that linear fog would fog everything with.
    fog(c.table, c.mode, 0.0f, 0.0f, c.density);
    quadAt(c.half, c.z);
    EXPECT_TRUE(near(centre(), keeping(c.keep), 3)) << c.name;
  }
}

// A vertex program's oFog is the factor under vertex fog; table fog ignores
// it and takes the projected depth of oPos.
TEST_F(GlFog, AVertexProgramsFogOutputIsTheFactor) {
  ShaderBuilder b;
  SB_begin(&b, 0, 1, 1);
  SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_dcl(&b, PF_GFX_DECLUSAGE_COLOR, 0, SB_v(1));
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oPos(), SB_v(0)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(0), SB_v(1)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oFog(), SB_swizzle(SB_c(0), "x")});
  std::vector<uint32_t> words = SB_end(&b);
  PfGfxVertexShader* vs = nullptr;
  ASSERT_EQ(PF_gfxCreateVertexShader(device, words.data(), &vs), PF_GFX_OK);
  keep(vs);
  const struct {
    bool table;
    float oFog, start, end;
    double keep;
  } cases[] = {
      {false, 0.25f, 100.0f, 200.0f, 0.25},
      {false, 0.75f, 0.0f, 1.0f, 0.75},
      {false, 1.5f, 0.0f, 1.0f, 1.0},   // clamped
      {false, -1.0f, 0.0f, 1.0f, 0.0},  // clamped
      // table fog: clip z 0.5 of the quad under linear 0-1
      {true, 0.25f, 0.0f, 1.0f, 0.5},
  };
  for (const auto& c : cases) {
    begin();
    transforms(gltest::identity(), gltest::identity(), kOrtho);
    fog(c.table, PF_GFX_FOG_LINEAR, c.start, c.end);
    const float constant[4] = {c.oFog, 0, 0, 0};
    ASSERT_EQ(PF_gfxSetVertexShaderConstantF(device, 0, constant, 1), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetVertexShader(device, vs), PF_GFX_OK);
    quadAt(1.0f, 0.5f);
    ASSERT_EQ(PF_gfxSetVertexShader(device, nullptr), PF_GFX_OK);
    EXPECT_TRUE(near(centre(), keeping(c.keep), 3)) << (c.table ? "table" : "vertex") << ", oFog " << c.oFog;
  }
}

// Linear table fog with start = end: a pixel nearer than that depth keeps
// its colour, one beyond it is all fog; the fixed stages, a vertex program
// and pixel programs of both versions alike. The pass-through vertex program
// hands over the model position as clip position, so under the identity
// projection the fog depth is the quad's z for every path.
TEST_F(GlFog, TableFogWithStartEqualToEndSplitsAtTheStart) {
  PfGfxVertexShader* vs = passThrough(false);
  PfGfxPixelShader* ps11 = diffuseOut(1);
  PfGfxPixelShader* ps20 = diffuseOut(2);
  ASSERT_TRUE(vs && ps11 && ps20);
  const struct {
    const char* name;
    PfGfxVertexShader* vs;
    PfGfxPixelShader* ps;
    PfGfxMatrix projection;
    float half, z, at;
    double keep;
  } cases[] = {
      {"fixed, nearer", nullptr, nullptr, gltest::identity(), 1.0f, 0.4f, 0.5f, 1.0},
      {"fixed, beyond", nullptr, nullptr, gltest::identity(), 1.0f, 0.6f, 0.5f, 0.0},
      {"fixed, eye w nearer", nullptr, nullptr, gltest::eyeDepthPerspective(), 12.0f, 12.0f, 15.0f, 1.0},
      {"fixed, eye w beyond", nullptr, nullptr, gltest::eyeDepthPerspective(), 18.0f, 18.0f, 15.0f, 0.0},
      {"vertex program, nearer", vs, nullptr, gltest::identity(), 1.0f, 0.4f, 0.5f, 1.0},
      {"vertex program, beyond", vs, nullptr, gltest::identity(), 1.0f, 0.6f, 0.5f, 0.0},
      {"ps_1_1, nearer", nullptr, ps11, gltest::identity(), 1.0f, 0.4f, 0.5f, 1.0},
      {"ps_1_1, beyond", nullptr, ps11, gltest::identity(), 1.0f, 0.6f, 0.5f, 0.0},
      {"ps_2_0, nearer", nullptr, ps20, gltest::identity(), 1.0f, 0.4f, 0.5f, 1.0},
      {"ps_2_0, beyond", nullptr, ps20, gltest::identity(), 1.0f, 0.6f, 0.5f, 0.0},
      {"both programs, nearer", vs, ps20, gltest::identity(), 1.0f, 0.4f, 0.5f, 1.0},
      {"both programs, beyond", vs, ps20, gltest::identity(), 1.0f, 0.6f, 0.5f, 0.0},
  };
  for (const auto& c : cases) {
    begin();
    transforms(gltest::identity(), gltest::identity(), c.projection);
    fog(true, PF_GFX_FOG_LINEAR, c.at, c.at);
    quadThrough(c.vs, c.ps, c.half, c.z);
    EXPECT_TRUE(near(centre(), keeping(c.keep), 3)) << c.name;
  }
}

// Fog on with both modes none: a vertex program's oFog is still the factor,
// and one that writes no fog output gives 0 (all fog), with or without a
// pixel program after it. The fixed stages draw unfogged.
TEST_F(GlFog, AVertexProgramFogsWithBothModesNone) {
  PfGfxVertexShader* writes = passThrough(true);
  PfGfxVertexShader* silent = passThrough(false);
  PfGfxPixelShader* ps11 = diffuseOut(1);
  PfGfxPixelShader* ps20 = diffuseOut(2);
  ASSERT_TRUE(writes && silent && ps11 && ps20);
  const struct {
    const char* name;
    PfGfxVertexShader* vs;
    PfGfxPixelShader* ps;
    double keep;
  } cases[] = {
      {"oFog 0.25", writes, nullptr, 0.25},
      {"no oFog", silent, nullptr, 0.0},
      {"oFog 0.25, ps_1_1", writes, ps11, 0.25},
      {"no oFog, ps_1_1", silent, ps11, 0.0},
      {"oFog 0.25, ps_2_0", writes, ps20, 0.25},
      {"no oFog, ps_2_0", silent, ps20, 0.0},
      {"fixed stages", nullptr, nullptr, 1.0},
      {"fixed vertex stage, ps_2_0", nullptr, ps20, 1.0},
  };
  const float constant[4] = {0.25f, 0, 0, 0};
  for (const auto& c : cases) {
    begin();
    transforms(gltest::identity(), gltest::identity(), kOrtho);
    fog(false, PF_GFX_FOG_NONE, 0.0f, 1.0f);
    ASSERT_EQ(PF_gfxSetVertexShaderConstantF(device, 0, constant, 1), PF_GFX_OK);
    quadThrough(c.vs, c.ps, 1.0f, 0.5f);
    EXPECT_TRUE(near(centre(), keeping(c.keep), 3)) << c.name;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
