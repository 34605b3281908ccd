// One frame of 5,000 draws, each after 10 state changes, through the headless
// graphics device: the time per iteration is the front end's cost of a frame
// (checks, state keeping and, in the second case, the trace).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/gfx.h"
#include "platform/headless/gfx.h"
#include "platform/headless/window.h"
#include "platform/window.h"

namespace {

// Builds a scene on the headless device once per benchmark run, then times only the repeated calls
// to its frame method. Both cases issue identical calls and differ in the trace switch, which is
// set after the scene is built. After the loop each case reads the error count, and a count above
// zero marks the run as failed, since rejected calls would make its time meaningless.
constexpr int kDraws = 5000;

struct Scene {
  PfWindow* window = nullptr;
  PfGfx* gfx = nullptr;
  PfGfxDevice* device = nullptr;
  PfGfxVertexBuffer* vb = nullptr;
  PfGfxIndexBuffer* ib = nullptr;
  PfGfxTexture* textures[4] = {};

  Scene() {
    PF_selectBackend("headless");
    PF_headlessReset(nullptr);
    PF_headlessGfxUseProfile("gl-default");
    window = PF_windowCreate("bench", 0, 0, 640, 480);
    gfx = PF_gfxCreate(PF_GFX_SDK_VERSION);
    PfGfxPresentParams p = {};
    p.windowed = 1;
    p.backBufferFormat = PF_GFX_FMT_A8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
    if (!gfx || PF_gfxCreateDevice(gfx, 0, PF_GFX_DEVTYPE_HAL, window, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &p,
                                   &device) != PF_GFX_OK)
      std::abort();
    const uint32_t fvf = PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1;
    // A vertex of this format takes 24 bytes: 12 for the position, 4 for the colour and 8 for one
    // texture coordinate pair. The stride given to the stream below must match.
    if (PF_gfxCreateVertexBuffer(device, 1024 * 24, 0, fvf, PF_GFX_POOL_MANAGED, &vb) != PF_GFX_OK ||
        PF_gfxCreateIndexBuffer(device, 1536 * 2, 0, PF_GFX_FMT_INDEX16, PF_GFX_POOL_MANAGED, &ib) != PF_GFX_OK)
      std::abort();
    for (PfGfxTexture*& t : textures)
      if (PF_gfxCreateTexture(device, 64, 64, 0, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &t) != PF_GFX_OK) std::abort();
    PF_gfxSetFVF(device, fvf);
    PF_gfxSetStreamSource(device, 0, vb, 0, 24);
    PF_gfxSetIndices(device, ib);
  }
  ~Scene() {
    // Resources are released before the device that made them, and the window goes last because
    // the device was created on it.
    for (PfGfxTexture* t : textures) PF_gfxRelease(t);
    PF_gfxRelease(ib);
    PF_gfxRelease(vb);
    PF_gfxRelease(device);
    PF_gfxRelease(gfx);
    PF_windowDestroy(window);
  }

  // The frame: what a material pass sets before each draw.
  void frame() {
    PfGfxMatrix world = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    PF_gfxBeginScene(device);
    PF_gfxClear(device, 0, nullptr, PF_GFX_CLEAR_TARGET, 0, 1.0f, 0);
    for (int i = 0; i < kDraws; i++) {
      // The bits of k make states change at different rates, while others, such as the source
      // blend, get the same value every time. Draw 5 sets lighting 1, the cull value two above
      // none, blending 0, depth writes 1 and texture 1.
      uint32_t k = static_cast<uint32_t>(i);
      world.m[3][0] = static_cast<float>(i);
      PF_gfxSetTransform(device, PF_GFX_TS_WORLD, &world);
      PF_gfxSetRenderState(device, PF_GFX_RS_LIGHTING, k & 1);
      PF_gfxSetRenderState(device, PF_GFX_RS_CULLMODE, PF_GFX_CULL_NONE + k % 3);
      PF_gfxSetRenderState(device, PF_GFX_RS_ALPHABLENDENABLE, (k >> 1) & 1);
      PF_gfxSetRenderState(device, PF_GFX_RS_SRCBLEND, PF_GFX_BLEND_SRCALPHA);
      PF_gfxSetRenderState(device, PF_GFX_RS_ZWRITEENABLE, (k >> 2) & 1);
      PF_gfxSetTexture(device, 0, textures[k & 3]);
      PF_gfxSetTextureStageState(device, 0, PF_GFX_TSS_COLOROP, PF_GFX_TOP_MODULATE);
      PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_ADDRESSU, PF_GFX_TADDRESS_WRAP + (k & 1));
      PF_gfxSetSamplerState(device, 0, PF_GFX_SAMP_MINFILTER, PF_GFX_TEXF_LINEAR);
      // A strip of 1022 triangles reads 1024 indices, within the 1536 the buffer holds.
      PF_gfxDrawIndexedPrimitive(device, PF_GFX_PT_TRIANGLESTRIP, 0, 0, 1024, 0, 1022);
    }
    PF_gfxEndScene(device);
    PF_gfxPresent(device, nullptr, nullptr, nullptr, nullptr);
  }
};

void BM_FrameTraceOff(benchmark::State& state) {
  Scene scene;
  PF_gfxTraceEnable(0);
  for (auto _ : state) scene.frame();
  if (PF_gfxErrorCount()) state.SkipWithError(PF_gfxLastError());
}
BENCHMARK(BM_FrameTraceOff)->Unit(benchmark::kMillisecond);

void BM_FrameTraceOn(benchmark::State& state) {
  Scene scene;
  PF_gfxTraceEnable(1);
  for (auto _ : state) {
    // Keeps the trace to one frame, so it doesn't grow with the iteration count; the clearing is
    // timed too.
    PF_gfxTraceClear();
    scene.frame();
  }
  // The switch doesn't belong to the scene, so left on it would outlast this case.
  PF_gfxTraceEnable(0);
  if (PF_gfxErrorCount()) state.SkipWithError(PF_gfxLastError());
}
BENCHMARK(BM_FrameTraceOn)->Unit(benchmark::kMillisecond);

}  // namespace
