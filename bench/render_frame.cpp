// One frame of the FX context on the headless device with the trace off:
// 1,000 dynamic object instances of 2 draw items each (2 materials of 2
// passes, every item a plain triangle list), one camera, the context's TFC
// processor culling every instance and hanging it under the camera, bucket
// sort, the material passes and the item draws, and 96 immediate-mode camera
// batches of 100 vertices opened, written and drawn between the buckets. The
// reference is the same frame with nothing in it: frame begin, present, the
// frame copy, the TFC over no objects and the bloom gate.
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
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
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

const PfGfxVertexElement kPosition[] = {{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0}, PF_GFX_DECL_END};

struct Rig {
  std::vector<HX_OBJECT> objects;
  std::vector<HX_OBJECT*> objectList;
  std::vector<PBATCH> items;
  std::vector<PBATCH*> itemLists;
  HX_MODEL model = {};
  HX_MATERIAL* materials[2] = {};
  HX_VSHADER* vshader = nullptr;
  HX_STREAMDATA stream = {};
  uint32_t streamValues[1] = {0};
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
    vshader = HX_vshaderGet(nullptr, kPosition);
    if (PF_gfxCreateVertexBuffer(hx_d3dDevice, 12 * 36, 0, 0, PF_GFX_POOL_MANAGED, &stream.buffer) != PF_GFX_OK)
      std::abort();
    stream.vertexSize = 12;
    for (int m = 0; m < 2; m++) {
      materials[m] = HX_materialCreate();
      materials[m]->sortKey = m * 100;
      materials[m]->passCount = 2;
      for (HX_RPASS& p : materials[m]->passes) {
        p.streamCount = 1;
        p.streamValues = streamValues;
        p.vshader = vshader;
        p.blendMode = 0;
        p.cullMode = 1;
        p.depthTest = 1;
      }
    }
    // A grid of 40 x 25 instances 60 units in front of the camera, all seen.
    objects.resize(kInstances);
    objectList.resize(kInstances);
    items.resize(2 * kInstances);
    itemLists.resize(2 * kInstances);
    for (int i = 0; i < kInstances; i++) {
      HX_OBJECT& o = objects[i];
      o = HX_OBJECT{};
      o.flags = HX_OBJECT_DYNAMIC;
      MTX_translation(static_cast<float>(i % 40 - 20), static_cast<float>(i / 40 - 12), 60.0f, &o.link.world);
      o.sphere[3] = 0.5f;
      o.batchCount = 2;
      o.batches = &itemLists[2 * i];
      objectList[i] = &o;
      for (int b = 0; b < 2; b++) {
        PBATCH& p = items[2 * i + b];
        p = PBATCH{};
        p.object = &o;
        p.material = materials[b];
        p.streams = &stream;
        p.streamCount = 1;
        p.vertexCount = 36;
        p.type = HX_PRIMITIVETYPE_D3DPT;
        p.primitiveType = PF_GFX_PT_TRIANGLELIST;
        p.primitiveCount = 12;
        itemLists[2 * i + b] = &p;
      }
    }
    model.objectCount = kInstances;
    model.objects = objectList.data();
    camera = HX_cameraCreate(1.2f, 0.0f, 1.0f, 1000.0f, 1);
    full = make("FX", true);
    empty = make("empty", false);
  }

  // An FX context with the camera; the full one holds the instances.
  int32_t make(const char* name, bool withScene) {
    const int32_t id = HX_contextCreate(name);
    HX_contextSelect(id);
    HX_fxContextSetType();
    HX_contextCreateAll();
    HX_contextSelect(id);
    HX_contextAddCamera(camera);
    if (withScene) HX_contextAddModel(&model);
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
  // Device draws per frame: 4,000 item draws, the 96 batches and the
  // off-screen picture drawn to the back buffer at the present.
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
