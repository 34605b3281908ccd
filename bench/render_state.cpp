// The render-state cache on the headless device: one recorded frame of 1,000
// draw items over 20 materials of 2 passes, sorted by material as a context
// draws them, replayed through the cache beside the same states sent to the
// device every time (device calls counted on the trace and reported as
// counters); a cached setter that changes nothing; and the "TFC" processor
// culling 5,000 object instances for one camera.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "platform/headless/gfx.h"
#include "platform/window.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/draw/renderstate.h"
#include "render/draw/present.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "standalone.h"

namespace {

// The states of one material pass.
struct Pass {
  // The values are the cache setters' own numbers, which applyDirect translates for the device:
  // blend 0 is off, a negative stageOp disables the stage, and address 0 wraps while other values
  // clamp.
  int32_t blend, cull, zWrite, alphaTest, lighting;
  uint8_t alphaRef;
  HX_TEXTURE* texture[2];
  int32_t stageOp[2], address[2], minFilter[2];
};

struct Rig {
  PfWindow* window = nullptr;
  // Each Pass keeps pointers to these elements, so the vector must keep its size of 12.
  std::vector<HX_TEXTURE> textures = std::vector<HX_TEXTURE>(12);
  std::vector<Pass> passes;       // 20 materials x 2 passes
  std::vector<int> frame;         // material of each of the 1,000 items, sorted

  // The steps build on each other: memory and locks, the renderer's pool, the headless backend, a
  // window, and then the device that is created for that window. Any failure that is checked
  // aborts, as no benchmark could run without the device.
  Rig() {
    standalone::prepareMemory(PF_allocRoot, 32u << 20);
    standalone::startLocksAndMemory();
    HX_LIBCONFIG config = {8u << 20, nullptr, 0};
    hx_setLibConfig(&config);
    if (!HX_poolCreate()) std::abort();
    PF_selectBackend("headless");
    window = PF_windowCreate("bench", 0, 0, 640, 480);
    PF_headlessGfxUseProfile("gl-default");
    hx_deviceReset0();
    hx_renderStateInit();
    hx_presentInit();
    hx_device.d3d = hx_d3d = PF_gfxCreate(PF_GFX_SDK_VERSION);
    PfGfxPresentParams p = {};
    p.windowed = 1;
    p.backBufferCount = 1;
    p.swapEffect = PF_GFX_SWAPEFFECT_DISCARD;
    p.backBufferFormat = PF_GFX_FMT_A8R8G8B8;
    if (PF_gfxCreateDevice(hx_d3d, 0, PF_GFX_DEVTYPE_HAL, window, PF_GFX_CREATE_HARDWARE_VERTEXPROCESSING, &p,
                           &hx_d3dDevice) != PF_GFX_OK)
      std::abort();
    // The same device is kept in two places: hx_device for the renderer, and hx_d3dDevice, which
    // applyDirect reads.
    hx_device.device = hx_d3dDevice;
    for (HX_TEXTURE& t : textures) {
      PfGfxTexture* device = nullptr;
      // One level of 8 x 8 pixels that is never filled: the frame only binds textures and draws
      // nothing with them.
      PF_gfxCreateTexture(hx_d3dDevice, 8, 8, 1, 0, PF_GFX_FMT_A8R8G8B8, PF_GFX_POOL_MANAGED, &device);
      t.type = HX_TEXTYPE_2D;
      t.width = t.height = 8;
      t.deviceTexture = device;
    }
    // First passes use the first three modes, second passes all five: material 0 gets 0 and then
    // 8, material 4 gets 8 and then 0.
    static const int32_t kBlend[] = {0, 8, 6, 10, 1};
    for (int m = 0; m < 20; m++)
      for (int pass = 0; pass < 2; pass++) {
        Pass s = {};
        s.blend = pass ? kBlend[(m + 1) % 5] : kBlend[m % 3];
        s.cull = m % 3;
        s.zWrite = pass == 0;
        s.alphaTest = m % 4 == 0;
        s.alphaRef = static_cast<uint8_t>(m % 4 == 0 ? 128 : 0);
        s.lighting = m % 2;
        // The second texture lies five places on and wraps around: material 19 uses textures 7 and
        // 0. First passes leave stage 1 without a texture and disabled.
        s.texture[0] = &textures[m % 12];
        s.texture[1] = pass ? &textures[(m + 5) % 12] : nullptr;
        s.stageOp[0] = 1;
        s.stageOp[1] = pass ? 2 : -1;
        s.address[0] = m % 2;
        s.address[1] = 1;
        s.minFilter[0] = 2;
        s.minFilter[1] = 2;
        // Material m has its passes at 2 * m and 2 * m + 1; drawFrame indexes by this rule.
        passes.push_back(s);
      }
    // Integer division gives 50 items in a row to each material: items 0 to 49 use material 0,
    // item 50 starts material 1 and item 999 uses material 19.
    for (int i = 0; i < 1000; i++) frame.push_back(i * 20 / 1000);
    hx_frameTargetsBegin();
  }
};

// Built on the first call and then shared. Each benchmark calls it before its timed loop, so the
// set-up is not measured and the device exists before a state is set.
Rig& rig() {
  static Rig r;
  return r;
}

// Asks for every state each time and leaves it to the cache to decide what reaches the device. The
// alpha reference is set only while the test is on, as in applyDirect, so both paths describe the
// same pass.
void applyCached(const Pass& p) {
  hx_rsSetBlendMode(p.blend);
  hx_rsSetCullMode(p.cull);
  hx_rsZTestOn();
  p.zWrite ? hx_rsZWriteOn() : hx_rsZWriteOff();
  hx_rsSetAlphaTest(p.alphaTest);
  if (p.alphaTest) hx_rsSetAlphaRef(p.alphaRef);
  p.lighting ? hx_rsLightingOn() : hx_rsLightingOff();
  for (uint32_t s = 0; s < 2; s++) {
    hx_rsSetTexture(s, p.texture[s]);
    hx_rsSetStageOp(s, p.stageOp[s]);
    hx_rsSetAddressU(s, p.address[s]);
    hx_rsSetAddressV(s, p.address[s]);
    hx_rsSetMinFilter(s, p.minFilter[s]);
  }
}

// The same states, each sent to the device every time.
void applyDirect(const Pass& p) {
  PfGfxDevice* d = hx_d3dDevice;
  static const uint32_t kCull[3] = {PF_GFX_CULL_NONE, PF_GFX_CULL_CCW, PF_GFX_CULL_CW};
  // Only zero or nonzero matters here: every blended mode costs the same three further calls with
  // the same factors.
  PF_gfxSetRenderState(d, PF_GFX_RS_ALPHABLENDENABLE, p.blend != 0);
  if (p.blend) {
    PF_gfxSetRenderState(d, PF_GFX_RS_BLENDOP, PF_GFX_BLENDOP_ADD);
    PF_gfxSetRenderState(d, PF_GFX_RS_SRCBLEND, PF_GFX_BLEND_SRCALPHA);
    PF_gfxSetRenderState(d, PF_GFX_RS_DESTBLEND, PF_GFX_BLEND_INVSRCALPHA);
  }
  PF_gfxSetRenderState(d, PF_GFX_RS_FOGENABLE, 0);
  PF_gfxSetRenderState(d, PF_GFX_RS_CULLMODE, kCull[p.cull]);
  PF_gfxSetRenderState(d, PF_GFX_RS_ZENABLE, 1);
  PF_gfxSetRenderState(d, PF_GFX_RS_ZFUNC, PF_GFX_CMP_LESSEQUAL);
  PF_gfxSetRenderState(d, PF_GFX_RS_ZWRITEENABLE, static_cast<uint32_t>(p.zWrite));
  PF_gfxSetRenderState(d, PF_GFX_RS_ALPHATESTENABLE, static_cast<uint32_t>(p.alphaTest));
  if (p.alphaTest) {
    PF_gfxSetRenderState(d, PF_GFX_RS_ALPHAFUNC, PF_GFX_CMP_GREATEREQUAL);
    PF_gfxSetRenderState(d, PF_GFX_RS_ALPHAREF, p.alphaRef);
  }
  PF_gfxSetRenderState(d, PF_GFX_RS_LIGHTING, static_cast<uint32_t>(p.lighting));
  for (uint32_t s = 0; s < 2; s++) {
    // A stage without a texture is sent a null pointer, so that the texture of an earlier pass
    // does not stay bound.
    PF_gfxSetTexture(d, s, p.texture[s] ? p.texture[s]->deviceTexture : nullptr);
    PF_gfxSetTextureStageState(d, s, PF_GFX_TSS_ALPHAARG1, PF_GFX_TA_TEXTURE);
    PF_gfxSetTextureStageState(d, s, PF_GFX_TSS_ALPHAARG2, PF_GFX_TA_CURRENT);
    PF_gfxSetTextureStageState(d, s, PF_GFX_TSS_RESULTARG, PF_GFX_TA_CURRENT);
    PF_gfxSetTextureStageState(d, s, PF_GFX_TSS_COLOROP, p.stageOp[s] < 0 ? PF_GFX_TOP_DISABLE : PF_GFX_TOP_MODULATE);
    PF_gfxSetTextureStageState(d, s, PF_GFX_TSS_COLORARG1, PF_GFX_TA_TEXTURE);
    PF_gfxSetTextureStageState(d, s, PF_GFX_TSS_COLORARG2, PF_GFX_TA_CURRENT);
    PF_gfxSetTextureStageState(d, s, PF_GFX_TSS_ALPHAOP, p.stageOp[s] < 0 ? PF_GFX_TOP_DISABLE : PF_GFX_TOP_MODULATE);
    PF_gfxSetSamplerState(d, s, PF_GFX_SAMP_ADDRESSU, p.address[s] ? PF_GFX_TADDRESS_CLAMP : PF_GFX_TADDRESS_WRAP);
    PF_gfxSetSamplerState(d, s, PF_GFX_SAMP_ADDRESSV, p.address[s] ? PF_GFX_TADDRESS_CLAMP : PF_GFX_TADDRESS_WRAP);
    PF_gfxSetSamplerState(d, s, PF_GFX_SAMP_MINFILTER, PF_GFX_TEXF_LINEAR);
    PF_gfxSetSamplerState(d, s, PF_GFX_SAMP_MIPFILTER, PF_GFX_TEXF_LINEAR);
  }
}

// Draws the frame as a context does: the items sorted by material, each
// material pass by pass, and the pass's states set for every item.
template <typename Apply>
void drawFrame(Apply apply) {
  const std::vector<int>& frame = rig().frame;
  for (size_t first = 0; first < frame.size();) {
    // Finds the run [first, end) of items with one material. All its items go through pass 0
    // before pass 1 begins, so neighbouring calls mostly ask for the same states, which is what
    // the cache profits from. end is at least first + 1, so the outer loop always moves on.
    size_t end = first;
    while (end < frame.size() && frame[end] == frame[first]) end++;
    for (int pass = 0; pass < 2; pass++)
      for (size_t i = first; i < end; i++) apply(rig().passes[2 * frame[first] + pass]);
    first = end;
  }
}

// The device calls of one frame.
template <typename Apply>
uint32_t countCalls(Apply apply) {
  // The trace is on only while counting, so that recording does not slow the timed loops. The
  // difference of two marks is the number of calls, and unsigned subtraction keeps it right even
  // if the counter wraps.
  PF_gfxTraceEnable(1);
  const uint32_t mark = PF_gfxTraceMark();
  drawFrame(apply);
  const uint32_t calls = PF_gfxTraceMark() - mark;
  PF_gfxTraceEnable(0);
  return calls;
}

void BM_FrameThroughCache(benchmark::State& state) {
  rig();
  hx_rsResetAll();
  // Counts the first frame after the reset, not a later one that starts from the states the frame
  // before left.
  const uint32_t cached = countCalls(applyCached);
  // Each direct pass makes 32 calls, 3 more with blending and 2 more with the alpha test. Of the
  // 40 passes 29 blend and 10 test, so a frame of 50 items per pass makes 50 * (1280 + 87 + 20) =
  // 69,350 calls.
  const uint32_t direct = countCalls(applyDirect);
  for (auto _ : state) drawFrame(applyCached);
  state.counters["deviceCalls"] = cached;
  state.counters["directCalls"] = direct;
  state.counters["fewerTimes"] = static_cast<double>(direct) / cached;
}

void BM_FrameDirect(benchmark::State& state) {
  rig();
  for (auto _ : state) drawFrame(applyDirect);
}

void BM_SetterWithoutChange(benchmark::State& state) {
  rig();
  hx_rsResetAll();
  // Sets the mode once before timing, so that even the first timed call asks for what is already
  // set.
  hx_rsSetBlendMode(8);
  for (auto _ : state) {
    hx_rsSetBlendMode(8);
    benchmark::ClobberMemory();
  }
}

// 5,000 dynamic instances of one drawable batch in two levels, scattered
// around a camera so that about a quarter are in view.
struct CullRig {
  // The objects point into lists and levels, and lists into batches, so none of these vectors may
  // be resized after the constructor.
  std::vector<HX_OBJECT> objects = std::vector<HX_OBJECT>(5000);
  std::vector<PBATCH> batches = std::vector<PBATCH>(5000);
  std::vector<PBATCH*> lists = std::vector<PBATCH*>(5000);
  std::vector<HX_LODINFO> levels = std::vector<HX_LODINFO>(10000);
  HX_MATERIAL material = {};
  HX_SURFACE target = {};
  HX_CAMERA* camera = nullptr;
  HX_PROCESSOR* tfc = nullptr;

  CullRig() {
    rig();
    HX_contextInit();
    HX_contextSelect(HX_contextCreate("bench"));
    material.flags = 1;
    // A fixed seed scatters the objects the same way in every run, so results can be compared.
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      // Drops the low 8 bits, the least random ones of such a generator, and divides the remaining
      // 24 by 2^24: the result is at least 0 and below 1, and a float holds it exactly.
      return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (size_t i = 0; i < objects.size(); i++) {
      HX_OBJECT& o = objects[i];
      o.flags = HX_OBJECT_DYNAMIC;
      // Spreads the objects over -200 to 200 in x and y and -50 to 150 in z.
      MTX_translation(next() * 400 - 200, next() * 400 - 200, next() * 200 - 50, &o.link.world);
      o.sphere[3] = 1.0f + next();
      batches[i].material = &material;
      lists[i] = &batches[i];
      // Both levels lead to the same single batch, so the level chosen does not change what is
      // drawn, only the work of choosing.
      levels[2 * i] = levels[2 * i + 1] = {1, &lists[i]};
      o.levelCount = 2;
      o.levelTable = &levels[2 * i];
      o.batchCount = 1;
      o.batches = &lists[i];
      SET_add(&HX_contextGetCurrent()->objects, &o);
    }
    target.width = 640;
    target.height = 480;
    camera = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 150.0f, 1);
    camera->target = &target;
    HX_cameraUpdateView(camera);
    HX_cameraUpdateFrustum(camera);
    tfc = HX_tfcCreate();
    tfc->maskUpdate = 1;
  }
};

void BM_TfcFiveThousandInstances(benchmark::State& state) {
  // Kept for the whole process: its context stays selected, so HX_contextGetCurrent returns the
  // one that holds the 5,000 objects.
  static CullRig r;
  HX_CONTEXT* context = HX_contextGetCurrent();
  uint32_t hung = 0;
  for (auto _ : state) {
    HX_CONTEXT_ELEMENT* e = hx_contextElementTake(r.camera);
    context->frameList = e;
    r.tfc->camera(r.tfc, context, e);
    // Elements in use are the total less the free ones, the camera's own included. This has to be
    // read before HX_contextFinish closes the frame. The scene does not move, so the last
    // iteration's value stands for all.
    hung = HX_CONTEXT_ELEMENTS - hx_contextElementsFree();
    HX_contextFinish(context);
  }
  state.counters["elements"] = hung;
}

}  // namespace

BENCHMARK(BM_TfcFiveThousandInstances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameThroughCache)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetterWithoutChange);
