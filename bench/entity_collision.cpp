// One frame of character collision: 30 characters milling in a crowd on a
// 5,000-triangle mesh, each walking round the crowd's centre (half of them
// each way) and pulled back when it strays more than 4 units from it. Timed: the frame list, the resolve of GAMENT_interaction and
// ECOLL_worldUpdate for all of them. The volume update of the same
// characters, which every frame makes anyway, is timed apart as a reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "headless_device.h"
#include "render/resources/model.h"
#include "standalone.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/entity/entityclass.h"
#include "walker_rig.h"
#include "world/loc/location.h"

namespace {

constexpr int kCharacters = 30;
constexpr int kColumns = 6;
constexpr float kSpacing = 1.5f;
constexpr float kCentre = 25.0f;  // of the 50 x 50 grid

SpatialList* g_list = nullptr;

struct Character {
  EntityClassDef cls = {};
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec = nullptr;
  WorldCollideState state = {};
};

struct Rig {
  std::string dir;
  std::vector<Character*> characters;
  std::vector<EntityRec*> records;  // the characters' records
  alignas(16) unsigned char location[sizeof(LocationBlock)] = {};
  EcollLevel level = {};
  float time = 0;

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-ecoll-XXXXXX", 256u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 500, 16, 300)) std::abort();
    COLL_initShapeSets();
    g_clockTiming.rate = 60.0f;
    g_clockTiming.step = 1.0f / 60.0f;
    g_clockTiming.step60 = 1.0f;
    // 50 x 50 squares of two triangles, gently sloped.
    if (!TOOLS_writeFile((dir + "/level.wcd").c_str(), WCD_build(WCD_gridMesh(50, 50, 1.0f, 0.0f, 0.02f, 0.01f))))
      std::abort();
    auto* loc = reinterpret_cast<LocationBlock*>(location);
    std::snprintf(loc->map, sizeof loc->map, "%s/level", dir.c_str());
    ECOLL_worldInit();
    ECOLL_openLevelCollision(loc, &level);
    if (!level.mesh || level.mesh->faceCount != 5000) std::abort();
    ECOLL_setCurrentLevel(&level);
    g_list = level.list;
    EcollHooks hooks = {};
    hooks.locationList = [](LocationBlock*) { return g_list; };
    ECOLL_setHooks(&hooks);
    benchrig::writeWalker(dir);
    for (int i = 0; i < kCharacters; ++i) spawn(i);
  }

  void spawn(int i) {
    auto* c = new Character();
    c->cls.typeCode = i % 3 ? 2 : 1;
    c->rec = new (c->storage) EntityRec();
    c->rec->cls = &c->cls;
    c->rec->location = reinterpret_cast<LocationBlock*>(location);
    GameEntityExt* x = new (GAME_ext(c->rec)) GameEntityExt();
    IV_entitySetModel(c->rec, (dir + "/walker").c_str(), 1, nullptr);
    if (!x->model) std::abort();
    MTX& m = MODEL_getRootLink(x->model)->local;
    m.m[3][0] = kCentre + (i % kColumns - kColumns / 2) * kSpacing;
    m.m[3][1] = kCentre + (i / kColumns - 2) * kSpacing;
    HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
    x->previousPosition = {m.m[3][0], m.m[3][1], 0};
    x->worldCollide = &c->state;
    x->gameFlags = ECOLL_FLAG_ON_FLOOR;
    ECOLL_createVolumes(c->rec);
    if (!x->hitVolumes) std::abort();
    ECOLL_resetWorldCollision(c->rec);
    characters.push_back(c);
    records.push_back(c->rec);
  }

  // Each character's walk of this frame: round the centre, back towards it
  // when too far.
  void walk() {
    time += 1.0f;
    for (size_t i = 0; i < characters.size(); ++i) {
      GameEntityExt* x = GAME_ext(characters[i]->rec);
      MTX& m = MODEL_getRootLink(x->model)->local;
      x->previousPosition = {m.m[3][0], m.m[3][1], m.m[3][2]};
      const float dx = kCentre - m.m[3][0], dy = kCentre - m.m[3][1];
      const float d = std::sqrt(dx * dx + dy * dy) + 1e-3f;
      const float turn = (i % 2 ? 1.0f : -1.0f) * 0.04f;
      const float pull = d > 4.0f ? 0.03f : 0.0f;
      m.m[3][0] += pull * dx / d - turn * dy / d;
      m.m[3][1] += pull * dy / d + turn * dx / d;
      HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
    }
  }

};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_CollisionFrame(benchmark::State& state) {
  Rig& r = rig();
  double passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.walk();
    state.ResumeTiming();
    benchrig::collideFrame(r.records);
    passes += ECOLL_lastPassCount();
  }
  state.counters["passes/frame"] = benchmark::Counter(passes / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CollisionFrame)->Unit(benchmark::kMicrosecond);

// Reference: the volume update of the same 30 characters.
void BM_VolumeUpdate(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state)
    for (Character* c : r.characters) ECOLL_updateVolumes(c->rec);
}
BENCHMARK(BM_VolumeUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
