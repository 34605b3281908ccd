// The whole program's in-game frame on CX00 (game_scene.h's fight: the HUD
// up, the arena's wave fighting the player, every effect running) drawn
// through the OpenGL backend on SDL's offscreen video driver (Mesa's
// software rasterizer), beside the headless frame of the same scene in the
// same run: the ratio of their medians is the cost of drawing. Each runs in
// a child process of its own; pad 0 is a virtual pad under both. Target: a
// median under 16.7 ms with the program pinned to two cores. The counters
// give the draws and state calls of a frame as the renderer makes them (and
// of the render, stage and sampler states and the textures set, those that
// change a value), the OpenGL device's draws per frame and the programs it
// linked during the measured frames.
//
// The passes' shares of that frame: the fight again, and the fights of the
// enemy hall EN00 and the Phobos arena BS00, one pass off at a time
// (the scene's world context, decals, shadow maps, particles, the HUD, bloom
// and feedback, the previous-picture copy, the present) in interleaved blocks
// of frames; a pass's share is what its removal takes off the median frame.
//
// Then frames at 640 x 480 on the OpenGL device alone: a clear, 200 textured,
// lit and fogged quads in four materials, the present; each frame waits for
// the rasterizer (a pixel is read back). A second case times the CPU side of
// one draw (front end and backend, with the GL driver's own call cost) with
// tiny triangles. The counter "links" gives the programs linked after the
// first 10 frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game_scene.h"
#include "platform/gfx.h"
#include "platform/gl/device.h"
#include "platform/window.h"
#include "render/device/options.h"
#include "render/draw/renderstate.h"

namespace {

// Frames measured of each: a few hundred, so that the OpenGL run takes
// seconds.
const int32_t kGameFrames = 300;

// Registered first: their children are forked before this process has a
// window or a GL context of its own.
gamescene::Result& headlessFight() {
  static gamescene::Result r = gamescene::runScene(gamescene::Scene::kFight, "headless", kGameFrames);
  return r;
}
gamescene::Result& glFight() {
  static gamescene::Result r = gamescene::runScene(gamescene::Scene::kFight, "sdl", kGameFrames);
  return r;
}

void BM_HeadlessGameFrameCX00(benchmark::State& state) { gamescene::reportFight(state, headlessFight()); }
BENCHMARK(BM_HeadlessGameFrameCX00)
    ->UseManualTime()
    ->Iterations(kGameFrames)
    ->Unit(benchmark::kMillisecond);

void BM_GlGameFrameCX00(benchmark::State& state) {
  const gamescene::Result& r = glFight();
  gamescene::reportFight(state, r);
  state.counters["gl_draws_per_frame"] = r.figures.backendDraws;
  state.counters["gl_programs_linked"] = r.figures.programsLinked;
  const double headless = gamescene::percentile(headlessFight().seconds, 50);
  if (headless > 0.0) state.counters["ratio_to_headless"] = gamescene::percentile(r.seconds, 50) / headless;
  state.counters["target_median_ms"] = 16.7;
}
BENCHMARK(BM_GlGameFrameCX00)->UseManualTime()->Iterations(kGameFrames)->Unit(benchmark::kMillisecond);

// The passes switched off one at a time, all in one run so that every pass
// meets the same load of the machine: the measured frames go in blocks of
// kPassBlock, block b with pass b mod kPassCount off (block 0 with nothing
// off), round and round. The first kPassSettle frames of a block are not
// counted: a frame's picture is presented, and the rasterizer may finish it,
// in the frame after it. The switches are applied at the particle, feedback
// and render steps; the child is forked with the steps set here, which the
// scene's run then times.
enum Pass {
  kNothingOff,
  kSceneOff,
  kDecalsOff,
  kShadowsOff,
  kParticlesOff,
  kHudOff,
  kBloomFeedbackOff,
  kPreviousPictureOff,
  kPresentOff,
  kPassCount
};
// Each pass's name in the table and in the counters.
const struct {
  const char* name;
  const char* key;
} kPasses[kPassCount] = {
    {"nothing", "none"}, {"scene", "scene"}, {"decals", "decals"},
    {"shadow maps", "shadows"}, {"particles", "particles"}, {"HUD", "hud"},
    {"bloom+feedback", "bloom_feedback"}, {"prev. copy", "previous_copy"}, {"present", "present"}};
const int32_t kPassBlock = 6, kPassSettle = 2, kPassRounds = 60;
const int32_t kPassFrames = kPassBlock * kPassCount * kPassRounds;

Pass passOfFrame(size_t measured) { return static_cast<Pass>(measured / kPassBlock % kPassCount); }

// The steps as the game has them.
void (*g_realRender)() = nullptr;
void (*g_realParticles)() = nullptr;
void (*g_realFeedback)() = nullptr;

// The pass off in the frame being run: none outside the measured frames.
Pass passNow() {
  return gamescene::measuring() ? passOfFrame(gamescene::g_run.seconds.size()) : kNothingOff;
}

// The OpenGL draws of the counted frames of each pass, printed by the child
// at the end of the measured frames: what each switch took out.
double g_passDraws[kPassCount];
int32_t g_passFrames[kPassCount];
bool g_drawsPrinted = false;

void countDraws(Pass off, uint32_t draws) {
  const size_t measured = gamescene::g_run.seconds.size();
  if (gamescene::measuring() && static_cast<int32_t>(measured % kPassBlock) >= kPassSettle) {
    g_passDraws[off] += draws;
    g_passFrames[off] += 1;
  }
  if (g_drawsPrinted || gamescene::measuring() || measured == 0) return;
  g_drawsPrinted = true;
  std::printf("OpenGL draws a frame, by the pass off:");
  for (int32_t p = 0; p < kPassCount; ++p)
    std::printf("%s %s %.1f", p ? "," : "", kPasses[p].name, g_passFrames[p] ? g_passDraws[p] / g_passFrames[p] : 0.0);
  std::printf("\n");
  std::fflush(stdout);
}

// Sets a context's active flag; answers what it was.
int32_t setContextActive(int32_t id, int32_t on) {
  const int32_t current = HX_contextGetCurrentId();
  int32_t was = 0;
  if (HX_contextSelect(id)) {
    was = HX_contextGetCurrent()->active;
    HX_contextGetCurrent()->active = on;
  }
  HX_contextSelect(current);
  return was;
}

// The effect layer's particles: their update and their batches.
void particlesWithPassOff() {
  if (passNow() != kParticlesOff) g_realParticles();
}
void feedbackWithPassOff() {
  if (passNow() != kBloomFeedbackOff) g_realFeedback();
}

// The render step with the frame's pass off, the game's settings given back
// after it.
void renderWithPassOff() {
  const Pass off = passNow();
  GameMainState& m = IV_mainState;
  GlDevice* gl = gamescene::glDevice();
  const int32_t decals = HX_getDecalsEnabled(), shadows = HX_getShadowsEnabled(), bloom = HX_getBloomEnabled();
  const int32_t offscreen = HX_getOffscreenEnabled();
  void* engine = m.particleEngine;
  int32_t active = 1;
  switch (off) {
    case kSceneOff: active = setContextActive(m.gameContext, 0); break;  // the world context whole
    case kDecalsOff: HX_setDecalsEnabled(0); break;
    case kShadowsOff: HX_setShadowsEnabled(0); break;
    case kParticlesOff: m.particleEngine = nullptr; break;  // the engine neither runs nor draws
    case kHudOff: active = setContextActive(m.uiContext, 0); break;  // the interface context
    case kBloomFeedbackOff: HX_setBloomEnabled(0); break;
    case kPreviousPictureOff: HX_setOffscreenEnabled(0); break;  // drawn straight into the back buffer
    case kPresentOff:
      if (gl) GL_skipPresent(gl, 1);
      break;
    default: break;
  }
  const uint32_t drawsBefore = gl ? GL_counters(gl)->draws : 0;
  g_realRender();
  if (gl) countDraws(off, GL_counters(gl)->draws - drawsBefore);
  if (off == kSceneOff) setContextActive(m.gameContext, active);
  if (off == kHudOff) setContextActive(m.uiContext, active);
  HX_setDecalsEnabled(decals);
  HX_setShadowsEnabled(shadows);
  HX_setBloomEnabled(bloom);
  HX_setOffscreenEnabled(offscreen);
  m.particleEngine = engine;
  if (gl) GL_skipPresent(gl, 0);
}

// The passes' run of a scene, once per scene.
gamescene::Result runPasses(gamescene::Scene scene) {
  {
    const GameMainSteps steps = IV_mainSteps;
    g_realRender = steps.renderContexts;
    g_realParticles = steps.particleRender;
    g_realFeedback = steps.fxFeedback;
    IV_mainSteps.renderContexts = renderWithPassOff;
    IV_mainSteps.particleRender = particlesWithPassOff;
    IV_mainSteps.fxFeedback = feedbackWithPassOff;
    gamescene::Result run = gamescene::runScene(scene, "sdl", kPassFrames);
    IV_mainSteps = steps;
    return run;
  }
}

void reportPasses(benchmark::State& state, const gamescene::Result& r, const char* scene) {
  // The counted frames of each pass; those with nothing off also split by
  // round parity, whose difference is the noise of a median.
  std::vector<double> frames[kPassCount], evenRounds, oddRounds;
  for (size_t i = 0; i < r.seconds.size(); ++i) {
    if (static_cast<int32_t>(i % kPassBlock) < kPassSettle) continue;
    const Pass p = passOfFrame(i);
    frames[p].push_back(r.seconds[i] * 1e3);
    if (p == kNothingOff) (i / (kPassBlock * kPassCount) % 2 ? oddRounds : evenRounds).push_back(r.seconds[i] * 1e3);
  }
  const double full = gamescene::percentile(frames[kNothingOff], 50);
  for (auto _ : state) state.SetIterationTime(full * 1e-3);
  if (full <= 0.0) {
    state.SkipWithError("the game's run failed");
    return;
  }
  const double noise = gamescene::percentile(evenRounds, 50) - gamescene::percentile(oddRounds, 50);
  state.counters["full_median_ms"] = full;
  state.counters["noise_ms"] = noise;
  std::printf("\nOpenGL game frame %s, %zu frames a pass; nothing off: median %.2f ms (even rounds - odd rounds "
              "%+.2f ms)\n",
              scene, frames[kNothingOff].size(), full, noise);
  std::printf("  %-16s %10s %10s %8s\n", "off", "median ms", "saved ms", "share");
  for (int32_t p = 1; p < kPassCount; ++p) {
    const double median = gamescene::percentile(frames[p], 50);
    const double share = 100.0 * (full - median) / full;
    std::printf("  %-16s %10.2f %10.2f %7.1f%%\n", kPasses[p].name, median, full - median, share);
    state.counters[std::string("share_pct_") + kPasses[p].key] = share;
  }
  std::fflush(stdout);
}
void BM_GlGameFramePassesCX00(benchmark::State& state) {
  static const gamescene::Result r = runPasses(gamescene::Scene::kFight);
  reportPasses(state, r, "CX00 (the arena's wave)");
}
BENCHMARK(BM_GlGameFramePassesCX00)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GlGameFramePassesEN00(benchmark::State& state) {
  static const gamescene::Result r = runPasses(gamescene::Scene::kHall);
  reportPasses(state, r, "EN00 (the hall's first bay)");
}
BENCHMARK(BM_GlGameFramePassesEN00)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GlGameFramePassesBS00(benchmark::State& state) {
  static const gamescene::Result r = runPasses(gamescene::Scene::kArena);
  reportPasses(state, r, "BS00 (the Phobos arena)");
}
BENCHMARK(BM_GlGameFramePassesBS00)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

struct Vertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t c;
  float u, v;
};
constexpr uint32_t kFvf = PF_GFX_FVF_XYZ | PF_GFX_FVF_NORMAL | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1;

struct Scene {
  PfWindow* window = nullptr;
  PfGfx* gfx = nullptr;
  PfGfxDevice* device = nullptr;
  GlDevice* gl = nullptr;
  PfGfxVertexBuffer* vb = nullptr;
  PfGfxTexture* textures[4] = {};

  Scene() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!PF_selectBackend("sdl") || !PF_windowOpen()) std::abort();
    window = PF_windowCreate("bench", 0, 0, 640, 480);
    gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
    PfGfxPresentParams p = {};
    p.windowed = 1;
    p.backBufferWidth = 640;
    p.backBufferHeight = 480;
    p.backBufferFormat = PF_GFX_FMT_A8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = PF_GFX_FMT_D24S8;
    p.presentationInterval = PF_GFX_PRESENT_INTERVAL_IMMEDIATE;
    if (!gfx || PF_gfxCreateDevice(gfx, 0, PF_GFX_DEVTYPE_HAL, window, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &p,
                                   &device) != PF_GFX_OK)
      std::abort();
    gl = static_cast<GlDevice*>(PF_gfxBackendHandle(device));
    // 200 quads of 40 x 30 units at depths 5 to 25, in a grid over the view.
    if (PF_gfxCreateVertexBuffer(device, 200 * 4 * sizeof(Vertex), 0, kFvf, PF_GFX_POOL_MANAGED, &vb) != PF_GFX_OK)
      std::abort();
    Vertex* v = nullptr;
    PF_gfxVertexBufferLock(vb, 0, 0, reinterpret_cast<void**>(&v), 0);
    for (int q = 0; q < 200; q++) {
      float z = 5.0f + static_cast<float>(q % 20);
      float cx = (static_cast<float>(q % 20) - 9.5f) * z / 10.0f, cy = (static_cast<float>(q / 20) - 4.5f) * z / 5.0f;
      float h = z * 0.2f;
      const float xs[4] = {-h, h, -h, h}, ys[4] = {h, h, -h, -h}, us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
      for (int i = 0; i < 4; i++) v[q * 4 + i] = {cx + xs[i], cy + ys[i], z, 0, 0, -1, 0xFFFFFFFFu, us[i], vs[i]};
    }
    PF_gfxVertexBufferUnlock(vb);
    for (int i = 0; i < 4; i++) {
      if (PF_gfxCreateTexture(device, 64, 64, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &textures[i]) != PF_GFX_OK)
        std::abort();
      PfGfxLockedRect r;
      PF_gfxTextureLockRect(textures[i], 0, &r, nullptr, 0);
      for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
          static_cast<uint32_t*>(r.bits)[y * r.pitch / 4 + x] = ((x ^ y) & 8) ? 0xFF204080u << i : 0xFFC0C0C0u;
      PF_gfxTextureUnlockRect(textures[i], 0);
    }
  }
  ~Scene() {
    for (PfGfxTexture* t : textures) PF_gfxRelease(t);
    PF_gfxRelease(vb);
    PF_gfxRelease(device);
    PF_gfxRelease(gfx);
    PF_windowDestroy(window);
    PF_windowClose();
  }

  void states() {
    PfGfxMatrix id = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    PfGfxMatrix proj = {{{1, 0, 0, 0}, {0, 1.333f, 0, 0}, {0, 0, 1.01f, 1}, {0, 0, -0.1f, 0}}};
    PF_gfxSetTransform(device, PF_GFX_TS_WORLD, &id);
    PF_gfxSetTransform(device, PF_GFX_TS_VIEW, &id);
    PF_gfxSetTransform(device, PF_GFX_TS_PROJECTION, &proj);
    PF_gfxSetFVF(device, kFvf);
    PF_gfxSetStreamSource(device, 0, vb, 0, sizeof(Vertex));
    PfGfxMaterial m = {};
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    PF_gfxSetMaterial(device, &m);
    PfGfxLight l = {};
    l.type = PF_GFX_LIGHT_DIRECTIONAL;
    l.diffuse = {1, 0.9f, 0.8f, 1};
    l.direction = {0.3f, -0.3f, 1};
    PF_gfxSetLight(device, 0, &l);
    PF_gfxLightEnable(device, 0, 1);
    PF_gfxSetRenderState(device, PF_GFX_RS_LIGHTING, 1);
    PF_gfxSetRenderState(device, PF_GFX_RS_AMBIENT, 0xFF303030u);
    PF_gfxSetRenderState(device, PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE);
    PF_gfxSetRenderState(device, PF_GFX_RS_FOGENABLE, 1);
    PF_gfxSetRenderState(device, PF_GFX_RS_FOGTABLEMODE, PF_GFX_FOG_LINEAR);
    float start = 10, end = 30;
    uint32_t s, e;
    std::memcpy(&s, &start, 4);
    std::memcpy(&e, &end, 4);
    PF_gfxSetRenderState(device, PF_GFX_RS_FOGSTART, s);
    PF_gfxSetRenderState(device, PF_GFX_RS_FOGEND, e);
  }

  void frame() {
    PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET | PF_GFX_CLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
    PF_gfxBeginScene(device);
    states();
    for (int q = 0; q < 200; q++) {
      int material = q % 4;
      PF_gfxSetTexture(device, 0, textures[material]);
      PF_gfxSetRenderState(device, PF_GFX_RS_ALPHABLENDENABLE, material == 3);
      PF_gfxSetRenderState(device, PF_GFX_RS_SRCBLEND, PF_GFX_BLEND_SRCALPHA);
      PF_gfxSetRenderState(device, PF_GFX_RS_DESTBLEND, PF_GFX_BLEND_INVSRCALPHA);
      PF_gfxSetTextureStageState(device, 0, PF_GFX_TSS_COLOROP, material == 2 ? PF_GFX_TOP_ADD : PF_GFX_TOP_MODULATE);
      PF_gfxDrawPrimitive(device, PF_GFX_PT_TRIANGLESTRIP, static_cast<uint32_t>(q * 4), 2);
    }
    PF_gfxEndScene(device);
    PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr);
    PfGfxSurface* bb = nullptr;
    PF_gfxGetBackBuffer(device, 0, 0, 0, &bb);
    uint8_t px[4];
    GL_readSurface(gl, PF_gfxBackendHandle(bb), 320, 240, 1, 1, px);
    PF_gfxRelease(bb);
  }
};

Scene* g_scene;
Scene& scene() {
  if (!g_scene) g_scene = new Scene();
  return *g_scene;
}

void BM_GlFrame640x480(benchmark::State& state) {
  Scene& s = scene();
  for (int i = 0; i < 10; i++) s.frame();
  uint32_t linked = GL_counters(s.gl)->programsLinked;
  for (auto _ : state) s.frame();
  state.counters["links"] = GL_counters(s.gl)->programsLinked - linked;
}
BENCHMARK(BM_GlFrame640x480)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The CPU side of a draw: one state change and a one-triangle draw, never
// waited for.
void BM_GlDrawCpu(benchmark::State& state) {
  Scene& s = scene();
  PF_gfxBeginScene(s.device);
  s.states();
  int n = 0;
  for (auto _ : state) {
    if (state.range(0)) PF_gfxSetTexture(s.device, 0, s.textures[n & 3]);
    PF_gfxDrawPrimitive(s.device, PF_GFX_PT_TRIANGLELIST, 0, 1);
    if (++n % 4096 == 0) {
      // Keep the driver's queue from growing without end.
      PF_gfxEndScene(s.device);
      PF_gfxPresent(s.device, nullptr, nullptr, nullptr, nullptr);
      PF_gfxBeginScene(s.device);
    }
  }
  PF_gfxEndScene(s.device);
}
BENCHMARK(BM_GlDrawCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

// The backend's own cost of a draw, without a GL driver: every GL function
// is a stub that does nothing, so the time is the program key, the cache
// look-up, the uniforms worked out from the state, the state mapping and the
// vertex layout. (The front end's cost of a draw is bench_gfx_frontend's.)
namespace nullgl {

void noop() {}
GLuint one() { return 1; }
GLint zero() { return 0; }
GLenum complete() { return GL_FRAMEBUFFER_COMPLETE; }
const GLubyte* name() { return reinterpret_cast<const GLubyte*>("null"); }
void ok(GLuint, GLenum, GLint* v) { *v = 1; }
void* lookup(const char* n) {
  if (!std::strcmp(n, "glCreateShader") || !std::strcmp(n, "glCreateProgram")) return reinterpret_cast<void*>(one);
  if (!std::strcmp(n, "glGetUniformLocation") || !std::strcmp(n, "glGetError")) return reinterpret_cast<void*>(zero);
  if (!std::strcmp(n, "glCheckFramebufferStatus")) return reinterpret_cast<void*>(complete);
  if (!std::strcmp(n, "glGetString")) return reinterpret_cast<void*>(name);
  if (!std::strcmp(n, "glGetShaderiv") || !std::strcmp(n, "glGetProgramiv")) return reinterpret_cast<void*>(ok);
  return reinterpret_cast<void*>(noop);
}
void swap(void*) {}
void size(void*, int32_t* w, int32_t* h) { *w = 640, *h = 480; }

}  // namespace nullgl

void BM_GlBackendDrawNoDriver(benchmark::State& state) {
  PfGl gl;
  if (!PF_glLoad(&gl, nullgl::lookup, nullptr)) std::abort();
  GlHost host = {nullptr, nullgl::swap, nullgl::size};
  char error[128];
  GlDevice* d = GL_deviceCreate(&gl, &host, error, sizeof error);
  if (!d) std::abort();
  // A state as a device starts with, lit and fogged, drawing from memory.
  static PfGfxState s;
  std::memset(&s, 0, sizeof s);
  for (int i = 0; i < PF_GFX_TRANSFORMS; i++)
    for (int j = 0; j < 4; j++) s.transform[i].m[j][j] = 1;
  s.viewport = {0, 0, 640, 480, 0, 1};
  s.renderState[PF_GFX_RS_LIGHTING] = 1;
  s.renderState[PF_GFX_RS_FOGENABLE] = 1;
  s.renderState[PF_GFX_RS_FOGTABLEMODE] = PF_GFX_FOG_LINEAR;
  s.renderState[PF_GFX_RS_COLORWRITEENABLE] = 0xF;
  s.light[0].type = PF_GFX_LIGHT_DIRECTIONAL;
  s.lightEnabled[0] = 1;
  s.stageState[0][PF_GFX_TSS_COLOROP] = PF_GFX_TOP_MODULATE;
  s.stageState[0][PF_GFX_TSS_COLORARG1] = PF_GFX_TA_TEXTURE;
  s.stageState[0][PF_GFX_TSS_COLORARG2] = PF_GFX_TA_CURRENT;
  s.stageState[1][PF_GFX_TSS_COLOROP] = PF_GFX_TOP_DISABLE;
  const PfGfxVertexElement elements[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0},
                                         {0, 12, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_NORMAL, 0},
                                         {0, 24, PF_GFX_DECLTYPE_D3DCOLOR, 0, PF_GFX_DECLUSAGE_COLOR, 0},
                                         {0, 28, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 0},
                                         PF_GFX_DECL_END};
  static Vertex v[3] = {};
  PfGfxDrawCall call = {};
  call.primitiveType = PF_GFX_PT_TRIANGLELIST;
  call.primitiveCount = 1;
  call.userVertices = v;
  call.userStride = sizeof(Vertex);
  call.elements = elements;
  call.state = &s;
  int n = 0;
  for (auto _ : state) {
    s.stageState[0][PF_GFX_TSS_COLOROP] = (n++ & 1) ? PF_GFX_TOP_MODULATE : PF_GFX_TOP_ADD;
    GL_draw(d, &call, error, sizeof error);
  }
  GL_deviceDestroy(d);
}
BENCHMARK(BM_GlBackendDrawNoDriver);
