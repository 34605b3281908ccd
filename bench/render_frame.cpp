// One frame of the FX context on the headless device with the trace off:
// 1,000 object instances of 2 draw items each (2 materials of 2 passes),
// one camera, the culling step hanging every instance under the camera,
// bucket sort, drawing, and 96 immediate-mode camera batches of 100 vertices
// opened, written and drawn between the buckets. The reference is the same
// frame with nothing in it: frame begin, present, the frame copy and the
// bloom gate.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "headless_device.h"
#include "platform/headless/gfx.h"
#include "render/core/pool.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "render/scene/stdcontext.h"
#include "shell/core/memory.h"
#include "shell/file/env.h"
#include "shell/sys/plat.h"
#include "standalone.h"
#include "wim_writer.h"

namespace {

constexpr int kInstances = 1000;
constexpr int kBatches = 96;
constexpr int kVertices = 100;

struct Rig {
  std::vector<HX_OBJECT> objects;
  std::vector<PBATCH> items;
  HX_MATERIAL* materials[2] = {};
  HX_CAMERA* camera = nullptr;
  int32_t full = -1, empty = -1;

  Rig() {
    const std::string dir = standalone::startFilesIn("/tmp/ember-bench-frame-XXXXXX", 512u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    ENV_set("HX", dir.c_str());
    ENV_set("RENDER", dir.c_str());
    WIM_writeBaseTextures(dir);
    PF_gfxTraceEnable(0);
    // What the device's start records: the windowed presentation, the
    // display mode, the depth surface and off-screen frames.
    PLAT_requestDisplayMode(640, 480, 32, 0);
    hx_dev.params.windowed = 1;
    hx_dev.params.backBufferWidth = 640;
    hx_dev.params.backBufferHeight = 480;
    hx_createDepthSurface(PF_GFX_FMT_D24S8);
    hx_offscreenAllowed = 1;
    HX_setOffscreenEnabled(1);
    hx_presentInit();
    hx_renderStateInit();
    HX_frontBuffersInit();
    HX_contextInit();
    HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
    for (int m = 0; m < 2; m++) {
      materials[m] = HX_materialCreate();
      materials[m]->sortKey = m * 100;
      materials[m]->passCount = 2;
    }
    objects.resize(kInstances);
    items.resize(2 * kInstances);
    for (int i = 0; i < kInstances; i++) {
      objects[i] = HX_OBJECT{};
      for (int b = 0; b < 2; b++) {
        PBATCH& p = items[2 * i + b];
        p = PBATCH{};
        p.object = &objects[i];
        p.material = materials[b];
      }
    }
    camera = HX_cameraCreate(1.2f, 0.0f, 1.0f, 1000.0f, 1);
    full = make("FX", true);
    empty = make("empty", false);
  }

  // The culling step: every instance is seen, with both its draw items.
  static void cull(HX_PROCESSOR* p, HX_CONTEXT*, HX_CONTEXT_ELEMENT* cameraElement) {
    auto* rig = static_cast<Rig*>(p->data);
    HX_CONTEXT_ELEMENT** at = &cameraElement->child;
    for (int i = 0; i < kInstances; i++) {
      HX_CONTEXT_ELEMENT* inst = hx_contextElementTake(&rig->objects[i]);
      if (!inst) return;
      *at = inst;
      at = &inst->sibling;
      HX_CONTEXT_ELEMENT** item = &inst->child;
      for (int b = 0; b < 2; b++) {
        HX_CONTEXT_ELEMENT* e = hx_contextElementTake(&rig->items[2 * i + b]);
        if (!e) return;
        *item = e;
        item = &e->sibling;
      }
    }
  }

  int32_t make(const char* name, bool withScene) {
    const int32_t id = HX_contextCreate(name);
    HX_contextSelect(id);
    HX_fxContextSetType();
    HX_contextCreateAll();
    HX_contextSelect(id);
    HX_contextAddCamera(camera);
    auto* p = static_cast<HX_PROCESSOR*>(HX_alloc("bench culling", sizeof(HX_PROCESSOR), MEM_ZERO_FILL));
    p->passKind = 1;
    p->loaded = p->enabled = withScene ? 1 : 0;
    p->data = this;
    p->camera = cull;
    HX_contextAddProcessor(p);
    return id;
  }

  // Only the chosen context is drawn.
  void only(int32_t id) {
    HX_contextSelect(full);
    HX_contextGetCurrent()->active = id == full;
    HX_contextSelect(empty);
    HX_contextGetCurrent()->active = id == empty;
    HX_contextSelect(id);
  }

  static void immediate() {
    HX_immSwapBuffers();
    HX_stateReset();
    for (int b = 0; b < kBatches; b++) {
      if (!HX_immBegin(HX_IMM_TRIANGLES, 0, kVertices, 1, nullptr, (b % 3) * 100 - 50, 0, 0, "bench", 0)) break;
      for (int v = 0; v < kVertices; v++) {
        HX_immColourPacked(0xFFFFFFFFu);
        HX_immTexCoord(0, 0.5f, 0.5f);
        HX_immVertex(static_cast<float>(v), 0.0f, 10.0f);
      }
      HX_immEnd();
    }
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_RenderFrame(benchmark::State& state) {
  Rig& r = rig();
  r.only(r.full);
  const uint32_t before = PF_headlessGfxCounters()->draws;
  for (auto _ : state) {
    Rig::immediate();
    HX_contextRenderAll();
  }
  if (PF_gfxErrorCount()) state.SkipWithError(PF_gfxErrorMessage(0));
  // Device draws per frame.
  state.counters["draws"] = static_cast<double>(PF_headlessGfxCounters()->draws - before) /
                            static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

void BM_EmptyFrameReference(benchmark::State& state) {
  Rig& r = rig();
  r.only(r.empty);
  for (auto _ : state) {
    HX_immSwapBuffers();
    HX_contextRenderAll();
  }
}
BENCHMARK(BM_EmptyFrameReference)->Unit(benchmark::kMicrosecond);

}  // namespace
