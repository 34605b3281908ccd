// A device on the OpenGL backend for the probe tests: SDL's offscreen video
// driver and Mesa's software rasterizer, no display needed. One window,
// factory and device per test suite; each test starts from a reset device.
// A suite skips only when no GL context can be made.
//
// Probes read the back buffer (or the window after a present) and compare
// with what the probe's inputs give by the formulas below, one helper per
// formula.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/gl/device.h"
#include "platform/headless/gfx.h"
#include "platform/window.h"

namespace gltest {

// A colour as four 0-255 channels.
struct Rgba {
  int r, g, b, a;
};
inline Rgba fromArgb(uint32_t c) {
  return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF),
          static_cast<int>(c >> 24)};
}
inline uint32_t toArgb(Rgba c) {
  return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 |
         static_cast<uint32_t>(c.b);
}

// Floating colours for the formulas.
struct Col {
  double r, g, b, a;
};
inline Col toCol(uint32_t argb) {
  Rgba c = fromArgb(argb);
  return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
}
inline double sat(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline Rgba toRgba(Col c) {
  auto q = [](double v) { return static_cast<int>(std::floor(sat(v) * 255.0 + 0.5)); };
  return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

// One texture-stage operation on one channel (arguments 0, 1, 2, and the
// alphas the blending operations read).
inline double stageOp(uint32_t op, double a0, double a1, double a2, double diffuseA, double textureA,
                      double factorA, double currentA) {
  switch (op) {
    case PF_GFX_TOP_SELECTARG1: return a1;
    case PF_GFX_TOP_SELECTARG2: return a2;
    case PF_GFX_TOP_MODULATE: return a1 * a2;
    case PF_GFX_TOP_MODULATE2X: return 2 * a1 * a2;
    case PF_GFX_TOP_MODULATE4X: return 4 * a1 * a2;
    case PF_GFX_TOP_ADD: return a1 + a2;
    case PF_GFX_TOP_ADDSIGNED: return a1 + a2 - 0.5;
    case PF_GFX_TOP_ADDSIGNED2X: return 2 * (a1 + a2 - 0.5);
    case PF_GFX_TOP_SUBTRACT: return a1 - a2;
    case PF_GFX_TOP_ADDSMOOTH: return a1 + a2 - a1 * a2;
    case PF_GFX_TOP_BLENDDIFFUSEALPHA: return a1 * diffuseA + a2 * (1 - diffuseA);
    case PF_GFX_TOP_BLENDTEXTUREALPHA: return a1 * textureA + a2 * (1 - textureA);
    case PF_GFX_TOP_BLENDFACTORALPHA: return a1 * factorA + a2 * (1 - factorA);
    case PF_GFX_TOP_BLENDCURRENTALPHA: return a1 * currentA + a2 * (1 - currentA);
    case PF_GFX_TOP_MULTIPLYADD: return a0 + a1 * a2;
    case PF_GFX_TOP_LERP: return a0 * a1 + (1 - a0) * a2;
    default: return a1;
  }
}

// A blend factor for one channel.
inline double blendFactor(uint32_t f, double src, double srcA, double dst, double dstA) {
  switch (f) {
    case PF_GFX_BLEND_ZERO: return 0;
    case PF_GFX_BLEND_ONE: return 1;
    case PF_GFX_BLEND_SRCCOLOR: return src;
    case PF_GFX_BLEND_INVSRCCOLOR: return 1 - src;
    case PF_GFX_BLEND_SRCALPHA: return srcA;
    case PF_GFX_BLEND_INVSRCALPHA: return 1 - srcA;
    case PF_GFX_BLEND_DESTALPHA: return dstA;
    case PF_GFX_BLEND_INVDESTALPHA: return 1 - dstA;
    case PF_GFX_BLEND_DESTCOLOR: return dst;
    case PF_GFX_BLEND_INVDESTCOLOR: return 1 - dst;
    default: return 1;
  }
}
// The blended colour (blend operation ADD).
inline Col blend(uint32_t srcF, uint32_t dstF, Col s, Col d) {
  auto ch = [&](double sc, double dc) {
    return sat(sc * blendFactor(srcF, sc, s.a, dc, d.a) + dc * blendFactor(dstF, sc, s.a, dc, d.a));
  };
  return {ch(s.r, d.r), ch(s.g, d.g), ch(s.b, d.b), ch(s.a, d.a)};
}

// Linear fog on eye depth: the fraction of the object's colour kept.
inline double fogKeep(double depth, double start, double end) { return sat((end - depth) / (end - start)); }
inline Col fogged(Col c, Col fog, double keep) {
  return {c.r * keep + fog.r * (1 - keep), c.g * keep + fog.g * (1 - keep), c.b * keep + fog.b * (1 - keep), c.a};
}

// Lambert lighting of one light: a diffuse colour times max(N.L, 0), scaled by
// the attenuation 1 / (a0 + a1 d + a2 d^2).
inline double lambert(const double n[3], const double l[3]) {
  double d = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
  return d > 0 ? d : 0;
}
inline double attenuation(double a0, double a1, double a2, double d) { return 1.0 / (a0 + a1 * d + a2 * d * d); }

inline float asFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}
inline uint32_t floatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, sizeof v);
  return v;
}

inline PfGfxMatrix identity() {
  PfGfxMatrix m = {};
  for (int i = 0; i < 4; i++) m.m[i][i] = 1;
  return m;
}
// Scales along the axes, then moves (row vectors: the move in row 3).
inline PfGfxMatrix scaleMove(float sx, float sy, float sz, float tx = 0, float ty = 0, float tz = 0) {
  PfGfxMatrix m = identity();
  m.m[0][0] = sx;
  m.m[1][1] = sy;
  m.m[2][2] = sz;
  m.m[3][0] = tx;
  m.m[3][1] = ty;
  m.m[3][2] = tz;
  return m;
}
// A perspective projection whose w is the eye depth and whose x and y are
// divided by it: eye (z, z, z) lands on the top right corner.
inline PfGfxMatrix eyeDepthPerspective() {
  PfGfxMatrix p = {};
  p.m[0][0] = 1;
  p.m[1][1] = 1;
  p.m[2][2] = 0.5f;
  p.m[2][3] = 1;
  return p;
}

// A screen-space vertex with a colour and one coordinate set.
struct RhwVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
constexpr uint32_t kRhwFvf = PF_GFX_FVF_XYZRHW | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1;

}  // namespace gltest

// The test program's leak suppressions name Mesa's EGL and the GL
// dispatcher, which LeakSanitizer can only tell while they are loaded; SDL
// loads them with a window and unloads them when its last window goes,
// often inside one test, and a leak from an unloaded library reads as one of
// an unknown module that nothing suppresses. So this program loads the two
// (where installed) before any test, never to be unloaded, and SDL's loads
// find them there.
inline const bool g_keepGlLibrariesLoaded = [] {
  for (const char* name : {"libEGL_mesa.so.0", "libGLdispatch.so.0"}) dlopen(name, RTLD_NOW | RTLD_NODELETE);
  return true;
}();

class GlTest : public ::testing::Test {
 public:
  static constexpr int32_t kWidth = 64, kHeight = 48;

  static void SetUpTestSuite() {
    const char* old = std::getenv("SDL_VIDEODRIVER");
    s_oldDriver = old ? old : "";
    s_hadDriver = old != nullptr;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!PF_selectBackend("sdl")) {
      s_skip = "built without SDL";
      return;
    }
    if (!PF_windowOpen()) {
      s_skip = "SDL's offscreen video driver did not start";
      PF_selectBackend("headless");
      return;
    }
    s_window = PF_windowCreate("gl", 0, 0, kWidth, kHeight);
    s_gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
    if (!s_window || !s_gfx) {
      s_skip = "no window or factory";
      return;
    }
    PfGfxPresentParams p = params();
    if (PF_gfxCreateDevice(s_gfx, 0, PF_GFX_DEVTYPE_HAL, s_window, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &p,
                           &s_device) != PF_GFX_OK) {
      s_skip = "no OpenGL 3.3 context could be made";
      s_device = nullptr;
      return;
    }
    s_gl = static_cast<GlDevice*>(PF_gfxBackendHandle(s_device));
    std::printf("[ renderer ] %s\n", GL_deviceRenderer(s_gl));
  }

  static void TearDownTestSuite() {
    if (s_device) {
      EXPECT_EQ(PF_gfxRelease(s_device), 0u);
    }
    if (s_gfx) {
      EXPECT_EQ(PF_gfxRelease(s_gfx), 0u);
    }
    s_device = nullptr;
    s_gfx = nullptr;
    s_gl = nullptr;
    // Every GL object the backend made is gone with the device.
    EXPECT_EQ(GL_liveObjects(), 0);
    if (s_window) PF_windowDestroy(s_window);
    s_window = nullptr;
    PF_windowClose();
    PF_selectBackend("headless");
    if (s_hadDriver)
      setenv("SDL_VIDEODRIVER", s_oldDriver.c_str(), 1);
    else
      unsetenv("SDL_VIDEODRIVER");
    s_skip.clear();
  }

  static PfGfxPresentParams params() {
    PfGfxPresentParams p = {};
    p.windowed = 1;
    p.backBufferWidth = kWidth;
    p.backBufferHeight = kHeight;
    p.backBufferCount = 1;
    p.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
    p.backBufferFormat = PF_GFX_FMT_A8R8G8B8;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = PF_GFX_FMT_D24S8;
    p.presentationInterval = PF_GFX_PRESENT_INTERVAL_IMMEDIATE;
    return p;
  }

  void SetUp() override {
    if (!s_skip.empty()) GTEST_SKIP() << s_skip;
    PfGfxPresentParams p = params();
    ASSERT_EQ(PF_gfxReset(s_device, &p), PF_GFX_OK);
    device = s_device;
    gl = s_gl;
    PF_gfxClearErrors();
  }

  void TearDown() override {
    if (!device) return;
    while (held > 0) {
      void* o = objects[--held];
      while (PF_gfxRefCount(o) > 0) PF_gfxRelease(o);
    }
    for (uint32_t i = 0; i < PF_gfxErrorCount() && i < 64; i++) ADD_FAILURE() << "unexpected refusal: " << PF_gfxErrorMessage(i);
    PF_gfxClearErrors();
  }

  template <typename T>
  T* keep(T* object) {
    if (object) objects[held++] = object;
    return object;
  }

  // The back buffer's handle for reading.
  void* backBuffer() {
    PfGfxSurface* s = nullptr;
    EXPECT_EQ(PF_gfxGetBackBuffer(device, 0, 0, 0, &s), PF_GFX_OK);
    void* h = PF_gfxBackendHandle(s);
    PF_gfxRelease(s);
    return h;
  }

  // One pixel of a colour surface (the back buffer when null).
  gltest::Rgba pixel(int32_t x, int32_t y, void* surface = nullptr) {
    uint8_t bgra[4] = {};
    EXPECT_EQ(GL_readSurface(gl, surface ? surface : backBuffer(), x, y, 1, 1, bgra), 1);
    return {bgra[2], bgra[1], bgra[0], bgra[3]};
  }

  // Draws an axis-aligned screen quad [x0, x1) x [y0, y1) of one colour.
  void quad(float x0, float y0, float x1, float y1, uint32_t diffuse, float z = 0.5f) {
    using gltest::RhwVertex;
    // Pixel centres at integer coordinates: edges half a pixel before them.
    RhwVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, diffuse, 0, 0},
                      {x1 - 0.5f, y0 - 0.5f, z, 1, diffuse, 1, 0},
                      {x0 - 0.5f, y1 - 0.5f, z, 1, diffuse, 0, 1},
                      {x1 - 0.5f, y1 - 0.5f, z, 1, diffuse, 1, 1}};
    ASSERT_EQ(PF_gfxSetFVF(device, gltest::kRhwFvf), PF_GFX_OK);
    ASSERT_EQ(PF_gfxDrawPrimitiveUP(device, PF_GFX_PT_TRIANGLESTRIP, 2, v, sizeof(RhwVertex)), PF_GFX_OK);
  }

  // A texture of one level in A8R8G8B8 (or another 32-bit format) from ARGB words, rows top first.
  PfGfxTexture* texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& argb,
                        uint32_t format = PF_GFX_FMT_A8R8G8B8) {
    PfGfxTexture* t = nullptr;
    EXPECT_EQ(PF_gfxCreateTexture(device, w, h, 1, 0, format, PF_GFX_POOL_MANAGED, &t), PF_GFX_OK);
    if (!t) return nullptr;
    keep(t);
    PfGfxLockedRect r;
    EXPECT_EQ(PF_gfxTextureLockRect(t, 0, &r, nullptr, 0), PF_GFX_OK);
    for (uint32_t y = 0; y < h; y++)
      std::memcpy(static_cast<uint8_t*>(r.bits) + y * r.pitch, argb.data() + y * w, w * 4);
    EXPECT_EQ(PF_gfxTextureUnlockRect(t, 0), PF_GFX_OK);
    return t;
  }

  // A render-target texture of one level in A8R8G8B8, kept by the fixture;
  // `level` receives its level 0, which the caller releases.
  PfGfxTexture* targetTexture(uint32_t w, uint32_t h, PfGfxSurface** level) {
    PfGfxTexture* t = nullptr;
    *level = nullptr;
    EXPECT_EQ(PF_gfxCreateTexture(device, w, h, 1, PF_GFX_USAGE_RENDERTARGET, PF_GFX_FMT_A8R8G8B8,
                                  PF_GFX_POOL_DEFAULT, &t),
              PF_GFX_OK);
    if (!t) return nullptr;
    keep(t);
    EXPECT_EQ(PF_gfxTextureGetSurfaceLevel(t, 0, level), PF_GFX_OK);
    return t;
  }

  // Stage 0 shows texture `t` as it is, point sampled.
  void showTexture(PfGfxTexture* t) {
    ASSERT_EQ(PF_gfxSetTexture(device, 0, t), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_MINFILTER, PF_GFX_TEXF_POINT), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_MAGFILTER, PF_GFX_TEXF_POINT), PF_GFX_OK);
    setTss(0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_SELECTARG1);
    setTss(0, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
  }
  void setRs(uint32_t state, uint32_t value) { ASSERT_EQ(PF_gfxSetRenderState(device, state, value), PF_GFX_OK); }
  void setRsFloat(uint32_t state, float value) { setRs(state, gltest::floatBits(value)); }
  void transforms(const PfGfxMatrix& world, const PfGfxMatrix& view, const PfGfxMatrix& projection) {
    ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_WORLD, &world), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_VIEW, &view), PF_GFX_OK);
    ASSERT_EQ(PF_gfxSetTransform(device, PF_GFX_TS_PROJECTION, &projection), PF_GFX_OK);
  }
  void setTss(uint32_t stage, uint32_t type, uint32_t value) {
    ASSERT_EQ(PF_gfxSetTextureStageState(device, stage, type, value), PF_GFX_OK);
  }

  // Colour channels within `tolerance` of the expectation (alpha when asked).
  static ::testing::AssertionResult near(gltest::Rgba got, gltest::Rgba want, int tolerance, bool alpha = false) {
    bool ok = std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
              std::abs(got.b - want.b) <= tolerance && (!alpha || std::abs(got.a - want.a) <= tolerance);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                         << "), want (" << want.r << ", " << want.g << ", " << want.b << ", "
                                         << want.a << ") within " << tolerance;
  }

  PfGfxDevice* device = nullptr;
  GlDevice* gl = nullptr;
  void* objects[64];
  int held = 0;

  static inline PfWindow* s_window = nullptr;
  static inline PfGfx* s_gfx = nullptr;
  static inline PfGfxDevice* s_device = nullptr;
  static inline GlDevice* s_gl = nullptr;
  static inline std::string s_skip;
  static inline std::string s_oldDriver;
  static inline bool s_hadDriver = false;
};
