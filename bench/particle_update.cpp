// One frame of the particle layers with 10,000 live particles in 40 sprite
// systems (10 groups of 4, each on one matrix), every system with an
// attractor, gravity with the floor bounce and one collider testing every
// particle, simulated and drawn by PART_HX_render into headless immediate
// mode; beside it in the same run the renderer's particle engine updating
// and drawing 10,000 particles with its usual operator chain. Target: the
// layers' frame at most twice the engine's step.
#include <benchmark/benchmark.h>

#include <string>

#include "fx/layers/render.h"
#include "fx/particles/colliders.h"
#include "fx/particles/forces.h"
#include "fx/particles/groups.h"
#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "pe_rig.h"
#include "psy_writer.h"
#include "render/scene/camera.h"
#include "shell/msg/msg.h"
#include "streamfile.h"
#include "world/camera/camera.h"
#include "world/clock/gameclock.h"
#include "world/collision/volume.h"

namespace {

constexpr const char* kPrefix = "ember-bench-particles";
constexpr int32_t kGroups = 10;
constexpr int32_t kSystemsPerGroup = 4;
constexpr int32_t kPerSystem = 250;
constexpr int32_t kLife = 100;

HX_CAMERA* g_camera = nullptr;
HX_CAMERA* renderCamera() { return g_camera; }
CameraTarget* noTarget(EntityRec*) { return nullptr; }

PsyLibrary library() {
  PsyLibrary lib;
  lib.name = "bench";
  for (int32_t g = 0; g < kGroups; ++g) {
    PsyGroup group;
    group.name = "group" + std::to_string(g);
    for (int32_t k = 0; k < kSystemsPerGroup; ++k) {
      PsySystem s;
      s.name = "system" + std::to_string(k);
      s.count = kPerSystem;
      s.life = kLife;
      s.gravity = 0.01f;
      s.flags = 0x01 | 0x02 | 0x800;  // loop, gravity, floor bounce
      PsyShape shape;
      shape.type = 1;
      shape.points = {{0, 0, 0.5f}};
      shape.polarSpread = 1.5f;
      shape.azSpread = 6.28f;
      shape.minSpeed = 0.02f;
      shape.maxSpeed = 0.05f;
      shape.speedRange = 1;
      s.shape = shape;
      PsyRender render;
      PsySprite sprite;
      sprite.texture = "spark";
      sprite.blendSrc = 4;
      sprite.blendDst = 5;
      sprite.frames.push_back(PsyFrame());
      render.sprite = sprite;
      s.render = render;
      // Life x rate = count: as many born as die each frame.
      s.emission.rangeEnd = 1.0f;
      s.emission.points = {{0, 2.5f, 0, 0}, {1, 2.5f, 0, 1}};
      group.systems.push_back(s);
    }
    lib.groups.push_back(group);
  }
  return lib;
}

struct LayersRig {
  MTX matrices[kGroups];
  VEC3 targets[kGroups];
  CollVolume spheres[kGroups];

  LayersRig() {
    const std::string& folder = perig::startRenderer(kPrefix);
    MSG_init();
    PART_memInit(32u << 20);
    PART_initTables();
    PART_setBasePath((folder + "/").c_str());
    TOOLS_writeFile((folder + "/bench.psy").c_str(), PSY_build(library()));
    PartGroup* list = PART_loadLibrary("bench.psy");
    if (!list) std::abort();
    *PART_groupList() = list;
    g_camera = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 1000.0f, 0);
    const VEC3 at = {0, -40, 10}, look = {0, 0, 0};
    CAM_lookAt(&at, &look, 0, &g_camera->world);
    HX_cameraUpdateView(g_camera);
    HX_cameraUpdateFrustum(g_camera);
    if (!CAM_new(renderCamera, noTarget, 0, nullptr)) std::abort();
    int32_t k = 0;
    for (PartGroup* g = list; g; g = g->next, ++k) {
      PART_allocParticles(g);
      MTX_translation(static_cast<float>(k % 5) * 6.0f - 12.0f, static_cast<float>(k / 5) * 6.0f, 0, &matrices[k]);
      PART_addRefMatrix(g, &matrices[k]);
      targets[k] = {matrices[k].m[3][0], matrices[k].m[3][1], 2.0f};
      COLL_volumeInit(&spheres[k], COLL_SPHERE);
      spheres[k].pos = {targets[k].x + 1.0f, targets[k].y, 1.0f};
      spheres[k].dims.x = 0.5f;
      for (PartSystem* s = g->systems; s; s = s->next) {
        PART_setEntityLink(s, &targets[k], 0.001f, 100.0f, 0, 0, 0, 0);
        PART_addCollider(s, &spheres[k], nullptr, 0, 1, 0.0f);
      }
      PART_setGroupStatus(g, 1);
    }
    g_clockTiming.step60 = 1.0f;
    // Into the steady state: every particle born and the first ones dying.
    for (int32_t f = 0; f < kLife + 10; ++f) frame();
  }
  static void frame() {
    HX_immSwapBuffers();
    PART_HX_render();
  }
  static int32_t live() {
    int32_t n = 0;
    for (PartGroup* g = *PART_groupList(); g; g = g->next)
      for (PartSystem* s = g->systems; s; s = s->next) n += s->liveCount;
    return n;
  }
};

void BM_EngineReference10000(benchmark::State& state) {
  static perig::Rig rig(kPrefix);
  for (auto _ : state) {
    HX_immSwapBuffers();
    HX_PE_update(rig.engine);
    benchmark::DoNotOptimize(rig.system->live);
  }
  state.counters["live"] = rig.system->live;
}
BENCHMARK(BM_EngineReference10000)->Unit(benchmark::kMillisecond);

void BM_LayersFrame10000(benchmark::State& state) {
  static LayersRig rig;
  for (auto _ : state) {
    LayersRig::frame();
    benchmark::DoNotOptimize(*PART_particleClock());
  }
  HX_IMM* b = part_hxLastBatch();
  state.counters["live"] = LayersRig::live();
  state.counters["batch_vertices"] = b ? b->written : 0;
}
BENCHMARK(BM_LayersFrame10000)->Unit(benchmark::kMillisecond);

}  // namespace
