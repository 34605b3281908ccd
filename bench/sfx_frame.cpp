// The special effects' frame: four weapon trails sampled every frame from a
// turning weapon (the blood trails released whenever they fill, as the
// weapon code does) and drawn into the "FX" context, and 8 looping lightning
// bolts sized by LIGHTNING_reCalcMem, updated and drawn. Beside it, in the
// same run, the reference: the vertices those frames produced, recorded
// beforehand, handed to immediate mode batch by batch. The program ends by
// printing the ratio and the time of one LIGHTNING_reCalcMem.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fx/lightning/lightning.h"
#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "fx/sfx/sfx.h"
#include "fx/sfx/trails.h"
#include "headless_device.h"
#include "platform/gfx.h"
#include "ratio.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/scene/camera.h"
#include "render/scene/context.h"
#include "standalone.h"
#include "world/camera/camera.h"

namespace {

constexpr int32_t kBolts = 8;
constexpr int32_t kRecorded = 256;
const char* const kTrails[] = {"sword_trail_1", "sword_trail_2", "sword_blood_trail_1", "sword_blood_trail_2"};

struct RecordedBatch {
  int32_t kind;
  uint32_t texSets;
  int32_t sortKey;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<uint32_t> colours;
  std::vector<float> coords;  // u, v per vertex when the batch has a set
};

HX_CAMERA* g_benchCamera = nullptr;
HX_CAMERA* benchCamera() { return g_benchCamera; }
CameraTarget* benchNoTarget(EntityRec*) { return nullptr; }

struct Rig {
  VEC3 ends[kBolts][2];
  int32_t frame = 0;
  double reCalcMs = 0;
  std::vector<std::vector<RecordedBatch>> recorded;

  Rig() {
    if (standalone::startFilesInTempFolder("ember-bench-sfx", 128u << 20).empty()) std::abort();
    standalone::startMessages();
    standalone::startHeadlessRenderer(64u << 20);
    PF_gfxTraceEnable(0);
    HX_contextInit();
    HX_immInit(96, 0x200000, 0x100000, 0, 0, 0, 256);
    HX_contextCreate("FX");
    g_benchCamera = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 0);
    const VEC3 at = {0, -10, 0}, look = {0, 0, 0};
    CAM_lookAt(&at, &look, 0, &g_benchCamera->world);
    HX_cameraUpdateView(g_benchCamera);
    CAM_new(benchCamera, benchNoTarget, 0, nullptr);
    PART_memInit(4u << 20);
    PART_initTables();
    SFX_trailInit();
    LIGHTNING_init(nullptr, 0, 0);
    for (int32_t k = 0; k < kBolts; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "bolt%d", k);
      LightningBolt* b = LIGHTNING_newBolt(4, 40, name);
      ends[k][0] = {static_cast<float>(k) - 4.0f, 0, 0};
      ends[k][1] = {static_cast<float>(k) - 3.0f, 0, 8};
      b->start = &ends[k][0];
      b->end = &ends[k][1];
      LIGHTNING_setParams(b, 0.5f, 0.3f, 0.3f, 0.5f, 0.3f, 0.05f, 0.4f, 0.2f, 0.4f, 0.3f, 3, 0.2f, 4, 0,
                          LIGHTNING_LOOP | LIGHTNING_WARM_DOWN | LIGHTNING_THIN_BRANCHES);
      const auto t0 = std::chrono::steady_clock::now();
      LIGHTNING_reCalcMem(b);
      reCalcMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    }
    for (int32_t f = 0; f < kRecorded; ++f) {
      HX_immSwapBuffers();
      step();
      recorded.push_back(record());
    }
  }

  // One frame of the effects.
  void step() {
    MTX weapon;
    MTX_rotationXYZ(0.3f * static_cast<float>(frame), 0.7f, 0.11f * static_cast<float>(frame), &weapon);
    weapon.m[3][0] = 1.0f;
    ++frame;
    for (const char* name : kTrails) {
      SfxTrail* t = SFX_findTrail(name);
      if (SFX_trailTestFlag(t, SFX_TRAIL_FULL))
        SFX_trailRelease(t);
      else
        SFX_trailAddPoint(t, &weapon, 1);
    }
    SFX_frame();
    LIGHTNING_update();
    LIGHTNING_draw();
  }

  static std::vector<RecordedBatch> record() {
    std::vector<RecordedBatch> out;
    for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) {
      RecordedBatch r{b->kind, b->texSets, b->sortKey, {}, {}, {}};
      const uint8_t* base = PF_gfxVertexBufferBytes(hx_immBatchBuffer(b)) + b->offset;
      for (uint32_t v = 0; v < b->written; ++v) {
        const uint8_t* p = base + static_cast<size_t>(v) * b->vertexSize;
        float xyz[3], uv[2];
        uint32_t colour;
        std::memcpy(xyz, p, sizeof xyz);
        std::memcpy(&colour, p + 12, 4);
        r.positions.insert(r.positions.end(), xyz, xyz + 3);
        r.colours.push_back(colour);
        if (b->texSets) {
          std::memcpy(uv, p + 16, sizeof uv);
          r.coords.insert(r.coords.end(), uv, uv + 2);
        }
      }
      out.push_back(std::move(r));
    }
    return out;
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

void BM_SfxFrame(benchmark::State& state) {
  Rig& r = rig();
  uint64_t vertices = 0;
  for (auto _ : state) {
    HX_immSwapBuffers();
    r.step();
    for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) vertices += b->written;
  }
  state.counters["vertices/frame"] = static_cast<double>(vertices) / static_cast<double>(state.iterations());
}

void BM_PrecomputedVertices(benchmark::State& state) {
  Rig& r = rig();
  uint64_t vertices = 0;
  size_t f = 0;
  for (auto _ : state) {
    HX_immSwapBuffers();
    for (const RecordedBatch& b : r.recorded[f++ % r.recorded.size()]) {
      HX_stateReset();
      const uint32_t n = static_cast<uint32_t>(b.colours.size());
      if (!HX_immBegin(b.kind, 0, n, b.texSets, nullptr, b.sortKey, 0, 0, __FILE__, __LINE__)) continue;
      for (uint32_t v = 0; v < n; ++v) {
        HX_immColourPacked(b.colours[v]);
        if (b.texSets) HX_immTexCoord(0, b.coords[2 * v], b.coords[2 * v + 1]);
        HX_immVertex(b.positions[3 * v], b.positions[3 * v + 1], b.positions[3 * v + 2]);
      }
      HX_immEnd();
      vertices += n;
    }
  }
  state.counters["vertices/frame"] = static_cast<double>(vertices) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SfxFrame);
BENCHMARK(BM_PrecomputedVertices);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_SfxFrame", "BM_PrecomputedVertices"}});
  std::printf("one LIGHTNING_reCalcMem (5000 trial strikes): %.2f ms\n", rig().reCalcMs);
  benchmark::Shutdown();
  return 0;
}
