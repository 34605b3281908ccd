// Vertex lighting on the OpenGL backend as Direct3D 9 defines it, per vertex
// and interpolated:
//   diffuse  = Cd * sum(Ld * max(N.L, 0) * atten * spot)
//   specular = Cs * sum(Ls * (N.H)^power * atten * spot), where N.L > 0,
//              H = normalize(L + V), V the unit vector from the vertex to
//              the eye with LOCALVIEWER, else the view axis back toward the
//              eye, the same for every vertex: (0, 0, -1) in a view space
//              whose eye looks along +z; added to the colour after the
//              texture stages when SPECULARENABLE is on;
//   spot     = 1 inside theta / 2 of the spot's axis, 0 outside phi / 2,
//              ((cos a - cos(phi / 2)) / (cos(theta / 2) - cos(phi / 2)))^falloff
//              between, a the angle between the axis and the light-to-vertex
//              direction;
//   N        = the normal through the upper 3x3 of the inverse transpose of
//              the world x view matrix (no renormalizing unless asked).
// The probes read pixels that lie exactly on the vertices of a lit grid.
#include <cmath>

#include "platform/gl_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using gltest::Rgba;

const double kPi = 3.14159265358979323846;

int channel(double v) { return static_cast<int>(std::floor(gltest::sat(v) * 255.0 + 0.5)); }
Rgba grey(double v) { return {channel(v), channel(v), channel(v), 255}; }

class GlLighting : public GlTest {
 public:
  void begin(uint32_t ambient = 0) {
    ASSERT_EQ(PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0),
              PF_GFX_OK);
    ASSERT_EQ(PF_gfxBeginScene(device), PF_GFX_OK);
    setRs(PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
    setRs(PF_GFX_RS_LIGHTING, 1);
    setRs(PF_GFX_RS_AMBIENT, ambient);
  }
  void material(double diffuse, double specular, float power) {
    PfGfxMaterial m = {};
    float d = static_cast<float>(diffuse), s = static_cast<float>(specular);
    m.diffuse = {d, d, d, 1};
    m.ambient = {1, 1, 1, 1};
    m.specular = {s, s, s, 1};
    m.power = power;
    ASSERT_EQ(PF_gfxSetMaterial(device, &m), PF_GFX_OK);
  }
  void light(const PfGfxLight& l) {
    ASSERT_EQ(PF_gfxSetLight(device, 0, &l), PF_GFX_OK);
    ASSERT_EQ(PF_gfxLightEnable(device, 0, 1), PF_GFX_OK);
  }
  // A grid facing the eye at eye depth `depth` under the eye-depth
  // perspective, filling the screen, with a vertex on every 8th pixel centre
  // (pixel centres lie at integer screen coordinates); normal (0, 0, -1).
  void grid(float depth) {
    struct V {
      float x, y, z, nx, ny, nz;
    };
    auto at = [&](int px, int py) {
      // screen x = (ndc x + 1) / 2 * width, screen y = (1 - ndc y) / 2 * height
      float nx = 2.0f * px / kWidth - 1.0f, ny = 1.0f - 2.0f * py / kHeight;
      return V{nx * depth, ny * depth, depth, 0, 0, -1};
    };
    std::vector<V> v;
    for (int y = 0; y < kHeight; y += 8)
      for (int x = 0; x < kWidth; x += 8) {
        V a = at(x, y), b = at(x + 8, y), c = at(x, y + 8), d = at(x + 8, y + 8);
        v.insert(v.end(), {a, b, c, c, b, d});
      }
    ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ | PF_GFX_FVF_NORMAL), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLELIST, static_cast<uint32_t>(v.size() / 3), v.data(),
                                    sizeof(V)),
              PF_GFX_OK);
  }
  void end() {
    ASSERT_EQ(PF_gfxEndScene(device), PF_GFX_OK);
    ASSERT_EQ(PF_gfxLightEnable(device, 0, 0), PF_GFX_OK);
  }
};

PfGfxLight directional(double x, double y, double z) {
  PfGfxLight l = {};
  l.type = PF_GFX_LIGHT_DIRECTIONAL;
  l.diffuse = {1, 1, 1, 1};
  l.specular = {1, 1, 1, 1};
  l.direction = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  return l;
}

// The grid at depth 10 with normal (0, 0, -1), read at its centre vertex
// (eye (0, 0, 10), so the local viewer's V is (0, 0, -1)).
TEST_F(GlLighting, SpecularHighlightsFollowTheHalfVector) {
  // A light 60 degrees off the view axis: L = (0, sin 60, -cos 60).
  const double s60 = std::sin(kPi / 3), c60 = std::cos(kPi / 3);
  // Local viewer: H = normalize(L + (0, 0, -1)), N.H = cos 30.
  const double tilted = std::pow(std::cos(kPi / 6), 8);
  const struct {
    const char* name;
    double dx, dy, dz;  // light direction
    uint32_t specularEnable, localViewer;
    bool textured;
    double want;
  } cases[] = {
      // Facing the viewer: N.H = 1, white over the diffuse 0.25.
      {"facing, local viewer", 0, 0, 1, 1, 1, false, 1.0},
      {"facing, specular off", 0, 0, 1, 0, 1, false, 0.25},
      {"tilted, local viewer", 0, -s60, c60, 1, 1, false, 0.25 * c60 + tilted},
      // On the view axis the viewer at infinity is the local viewer.
      {"tilted, viewer at infinity", 0, -s60, c60, 1, 0, false, 0.25 * c60 + tilted},
      // Added after the stages: diffuse x a 50% grey texture, plus specular.
      {"tilted, textured", 0, -s60, c60, 1, 1, true, 0.25 * c60 * (128.0 / 255.0) + tilted},
      // A light behind the surface adds no highlight.
      {"behind", 0, 0, -1, 1, 1, false, 0.0},
  };
  PfGfxTexture* t = texture(1, 1, {0xFF808080u});
  ASSERT_NE(t, nullptr);
  for (const auto& c : cases) {
    begin();
    transforms(gltest::identity(), gltest::identity(), gltest::eyeDepthPerspective());
    material(0.25, 1.0, 8.0f);
    light(directional(c.dx, c.dy, c.dz));
    setRs(PF_GFX_RS_SPECULARENABLE, c.specularEnable);
    setRs(PF_GFX_RS_LOCALVIEWER, c.localViewer);
    ASSERT_EQ(PF_gfxSetTexture(device, 0, c.textured ? t : nullptr), PF_GFX_OK);
    setTss(0, PF_GFX_TSS_COLOROP, c.textured ? PF_GFX_TOP_MODULATE : PF_GFX_TOP_SELECTARG2);
    setTss(0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
    setTss(0, PF_GFX_TSS_COLORARG2, PF_GFX_TA_DIFFUSE);
    grid(10.0f);
    end();
    EXPECT_TRUE(near(pixel(32, 24), grey(c.want), 3)) << c.name;
  }
  ASSERT_EQ(PF_gfxSetTexture(device, 0, nullptr), PF_GFX_OK);
}

// The viewer at infinity against the local one, on the grid at depth 10 with
// specular alone (power 8). A vertex at the angle a off the view axis has the
// local viewer's V = -normalize(P), P its eye position, so:
//   a directional light along the view, L = (0, 0, -1): at infinity H = N
//     (N.H = 1 everywhere); local H halves the angle (N.H = cos(a / 2));
//   a point light at the eye, L = V local: local H = L (N.H = cos a); at
//     infinity H halves the angle (N.H = cos(a / 2)).
TEST_F(GlLighting, ADistantViewerTakesTheViewAxisAtEveryVertex) {
  enum Kind { kAlongView, kAtEye };
  // Vertices of the grid: the centre, along x, and two corners off both axes.
  const int vertices[][2] = {{32, 24}, {40, 24}, {56, 24}, {56, 40}, {0, 0}};
  auto cosOff = [&](int px, int py) {
    double x = (2.0 * px / kWidth - 1.0) * 10, y = (1.0 - 2.0 * py / kHeight) * 10;
    return 10.0 / std::sqrt(x * x + y * y + 100.0);
  };
  auto half = [](double c) { return std::sqrt((1.0 + c) / 2.0); };
  const struct {
    const char* name;
    Kind kind;
    uint32_t localViewer;
    double (*nh)(double cosA, double cosHalf);
  } cases[] = {
      {"along the view, at infinity", kAlongView, 0, [](double, double) { return 1.0; }},
      {"along the view, local", kAlongView, 1, [](double, double h) { return h; }},
      {"point at the eye, at infinity", kAtEye, 0, [](double, double h) { return h; }},
      {"point at the eye, local", kAtEye, 1, [](double c, double) { return c; }},
  };
  for (const auto& c : cases) {
    begin();
    transforms(gltest::identity(), gltest::identity(), gltest::eyeDepthPerspective());
    material(0.0, 1.0, 8.0f);
    PfGfxLight l = directional(0, 0, 1);
    if (c.kind == kAtEye) {
      l.type = PF_GFX_LIGHT_POINT;
      l.position = {0, 0, 0};
      l.range = 100;
      l.attenuation0 = 1;
    }
    light(l);
    setRs(PF_GFX_RS_SPECULARENABLE, 1);
    setRs(PF_GFX_RS_LOCALVIEWER, c.localViewer);
    setTss(0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_SELECTARG2);
    setTss(0, PF_GFX_TSS_COLORARG2, PF_GFX_TA_DIFFUSE);
    grid(10.0f);
    end();
    for (const auto& v : vertices) {
      double cosA = cosOff(v[0], v[1]);
      EXPECT_TRUE(near(pixel(v[0], v[1]), grey(std::pow(c.nh(cosA, half(cosA)), 8)), 3))
          << c.name << ", vertex (" << v[0] << ", " << v[1] << ")";
    }
  }
}

// A spot light at the eye along +z over the grid at depth 10: the vertex at
// screen x = 32 + 8k lies at angle atan(k / 4) off the axis, and its diffuse
// N.L is the cosine of that angle.
TEST_F(GlLighting, SpotLightsFollowTheirCone) {
  const double cosTheta = std::cos(10.0 * kPi / 180), cosPhi = std::cos(30.0 * kPi / 180);
  auto lit = [&](int k, double falloff) {
    double a = std::atan(k / 4.0), rho = std::cos(a);
    double spot = rho > cosTheta ? 1.0 : rho <= cosPhi ? 0.0 : std::pow((rho - cosPhi) / (cosTheta - cosPhi), falloff);
    return spot * rho;
  };
  const struct {
    float falloff, range;
    int k;
    double want;
  } cases[] = {
      {1.0f, 100.0f, 0, 1.0},            // on the axis: inside theta
      {1.0f, 100.0f, 1, lit(1, 1.0)},    // 14 degrees: between theta and phi
      {1.0f, 100.0f, 2, lit(2, 1.0)},    // 26.6 degrees
      {1.0f, 100.0f, 3, 0.0},            // 36.9 degrees: outside phi
      {2.0f, 100.0f, 1, lit(1, 2.0)},
      {2.0f, 100.0f, 2, lit(2, 2.0)},
      {1.0f, 5.0f, 0, 0.0},              // the grid is beyond the range
  };
  for (const auto& c : cases) {
    begin();
    transforms(gltest::identity(), gltest::identity(), gltest::eyeDepthPerspective());
    material(1.0, 0.0, 0.0f);
    PfGfxLight l = {};
    l.type = PF_GFX_LIGHT_SPOT;
    l.diffuse = {1, 1, 1, 1};
    l.position = {0, 0, 0};
    l.direction = {0, 0, 1};
    l.range = c.range;
    l.attenuation0 = 1;
    l.theta = static_cast<float>(20.0 * kPi / 180);
    l.phi = static_cast<float>(60.0 * kPi / 180);
    l.falloff = c.falloff;
    light(l);
    grid(10.0f);
    end();
    EXPECT_TRUE(near(pixel(32 + 8 * c.k, 24), grey(c.want), 3)) << "falloff " << c.falloff << ", vertex " << c.k;
  }
}

// Normals through odd world matrices, lit by a white directional light along
// +z on a white material over an ambient of 0x20.
TEST_F(GlLighting, NormalsFollowTheInverseTransposeOfWorldView) {
  // Row vectors: x' = x, y' = y, z' = 0.5 z - 0.5, w' = z. Its 4x4 inverse has
  // the upper 3x3 diag(1, 1, 0): the normal (0, 0, -1) becomes 0.
  PfGfxMatrix projective = gltest::identity();
  projective.m[2][2] = 0.5f;
  projective.m[2][3] = 1.0f;
  projective.m[3][2] = -0.5f;
  projective.m[3][3] = 0.0f;
  const double ambient = 0x20 / 255.0;
  const struct {
    const char* name;
    PfGfxMatrix world, view, projection;
    float half, z;
    double want;
  } cases[] = {
      // The grid flattened onto z = 0 and moved to depth 10 by the view: no
      // inverse exists, and the normal of the plane it lies in still lights it.
      {"singular", gltest::scaleMove(1, 1, 0), gltest::scaleMove(1, 1, 1, 0, 0, 10), gltest::eyeDepthPerspective(),
       10.0f, 3.0f, ambient + 1.0},
      // w = z: clip (x, y, 0.5, 2) for the quad at z 2, on screen, unlit.
      {"non-affine", projective, gltest::identity(), gltest::identity(), 2.0f, 2.0f, ambient},
      // Scaled by 2: the normal shrinks to half and is not renormalized.
      {"scaled", gltest::scaleMove(2, 2, 2), gltest::identity(), gltest::eyeDepthPerspective(), 5.0f, 5.0f,
       ambient + 0.5},
  };
  for (const auto& c : cases) {
    begin(0xFF202020u);
    transforms(c.world, c.view, c.projection);
    material(1.0, 0.0, 0.0f);
    light(directional(0, 0, 1));
    struct V {
      float x, y, z, nx, ny, nz;
    };
    const V v[4] = {{-c.half, c.half, c.z, 0, 0, -1},
                    {c.half, c.half, c.z, 0, 0, -1},
                    {-c.half, -c.half, c.z, 0, 0, -1},
                    {c.half, -c.half, c.z, 0, 0, -1}};
    ASSERT_EQ(PF_gfxSetFVF(device, PF_GFX_FVF_XYZ | PF_GFX_FVF_NORMAL), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof(V)), PF_GFX_OK);
    end();
    EXPECT_TRUE(near(pixel(32, 24), grey(c.want), 3)) << c.name;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
