// The corpse cull once per frame over 200 corpses near the camera, all too
// young to go: every frame the cull looks at each corpse's visibility (the
// test answers at once), then walks the whole list by numbers measuring
// distances and ages. The reference is one walk over the same 200 records
// reading their ages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "enemies/core/corpses.h"
#include "enemies/core/enemy.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "headless_device.h"
#include "hxd_writer.h"
#include "ratio.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "render/scene/mtxlink.h"
#include "shell/msg/sysmsg.h"
#include "standalone.h"
#include "streamfile.h"
#include "world/anim/animcache.h"
#include "world/entity/entityclass.h"

namespace {

constexpr int kCorpses = 200;

HX_CAMERA g_camera;

struct Corpse {
  EntityClassDef cls = {};
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec = nullptr;
  EnemyDataBlock data = {};
};

struct Rig {
  std::string dir;
  std::vector<Corpse*> corpses;

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-cull-XXXXXX", 64u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(32u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 500, 16, 300)) std::abort();
    if (!TOOLS_writeFile((dir + "/corpse.hxd").c_str(), HXD_write(HXD_oneObject("body")))) std::abort();
    MTX_identity(&g_camera.world);
    GameFrontHooks front = g_gameHooks.front;
    front.GCAM_getRenderCamera = []() -> HX_CAMERA* { return &g_camera; };
    GAME_setFrontHooks(&front);
    ENEMY_corpsesClear();
    // Many corpses allowed on screen, and none is old or far enough.
    DeathCullSettings s = ENEMY_standardDeathSettings;
    s.time = 1000;
    s.distance = 1000.0f;
    *ENEMY_deathSettings() = s;
    for (int i = 0; i < kCorpses; ++i) spawn(i);
    if (ENEMY_corpseCount() != kCorpses) std::abort();
  }

  void spawn(int i) {
    auto* c = new Corpse();
    c->cls.typeCode = ENEMY_CLASS_KIND;
    c->rec = new (c->storage) EntityRec();
    c->rec->cls = &c->cls;
    GameEntityExt* x = new (GAME_ext(c->rec)) GameEntityExt();
    x->classData = &c->data;
    IV_entitySetModel(c->rec, (dir + "/corpse").c_str(), 1, nullptr);
    if (!x->model) std::abort();
    MTX& m = MODEL_getRootLink(x->model)->local;
    m.m[3][0] = static_cast<float>(i % 20) * 0.5f;
    m.m[3][1] = static_cast<float>(i / 20) * 0.5f;
    ENEMY_addCorpse(c->rec);
    corpses.push_back(c);
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_CullFrame(benchmark::State& state) {
  rig();
  int32_t culled = 0;
  for (auto _ : state) culled += ENEMY_cullDead();
  if (culled) state.SkipWithError("a corpse was culled");
}
BENCHMARK(BM_CullFrame)->Unit(benchmark::kMicrosecond);

// Reference: one walk over the same records reading their ages.
void BM_AgeWalk(benchmark::State& state) {
  rig();
  for (auto _ : state) {
    const uint32_t now = TIME_getGameMs();
    uint32_t sum = 0;
    for (EnemyCorpse* r = ENEMY_corpseList(); r; r = r->next) sum += (now - r->deathTime) / 1000;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_AgeWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_CullFrame", "BM_AgeWalk"}});
  return 0;
}
