// Spawners in a frame: 10 spawn-point managers, each driving 20 points
// through a spawn list ("grouplimit 6", then "spawnall") with 60 enemies
// alive in the location's entity-collision list, a third of the points with
// an enemy standing on them. Every point is due on every frame and waits on
// a named entity that is not a standing breakable (one per manager, a plain
// helper here), so each frame each point makes its blocking query, checks
// the entity and nothing spawns: the steady state of a wave held back.
// Timed: the spawners' frame handler. The reference runs the 200 sphere
// queries of the spatial list the points make each frame, alone, in the
// same program. Target: a ratio of at most 2.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "level/helpers/helper.h"
#include "level/spawn/manager.h"
#include "level/spawn/spawnpoint.h"
#include "ratio.h"
#include "script/se/system.h"
#include "script_rig.h"
#include "standalone.h"
#include "world/clock/gameclock.h"
#include "world/collision/spatial.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"
#include "world/loc/location.h"

namespace {

constexpr int kManagers = 10;
constexpr int kPointsEach = 20;
constexpr int kEnemies = 60;
constexpr int kEnemyKind = 2;
constexpr float kSpacing = 3.0f;  // between points on a manager's row
constexpr float kMinDelta = 0.5f;

SpatialList* g_list = nullptr;

// An enemy as the blocking query sees it: a game-entity record of the enemy
// kind whose hit-volume set stands in the spatial list.
struct Standing {
  EntityClassDef cls = {};
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec = nullptr;
  uint32_t data = 0;  // the data block's flags word
  HitVolumeSet set = {};
};

struct Rig {
  std::string dir;
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  alignas(16) unsigned char location[sizeof(LocationBlock)] = {};
  std::vector<std::unique_ptr<Standing>> enemies;
  std::vector<EntityRec*> managers;
  std::vector<VEC3> pointPositions;

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-spawners-XXXXXX", 128u << 20);
    if (dir.empty()) std::abort();
    standalone::startMessages();
    GAME_clearHooks();
    benchscript::start(rows);
    SE_init(8);
    if (!ENTITY_init(64)) std::abort();
    ENTITY_newList(256, 64, GAME_ENTITY_RECORD_SIZE, "HelperClass", 0);
    ENTITY_newList(64, 64, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 1);
    g_list = COLL_spatialCreate();
    EcollHooks hooks = {};
    hooks.locationList = [](LocationBlock*) { return g_list; };
    ECOLL_setHooks(&hooks);
    HELPER_init();
    if (!ENTITY_findClass("SpawnPointManager")) std::abort();
    // Two clock frames: the managers run from then on.
    CLOCK_update(nullptr);
    CLOCK_update(nullptr);
    g_clockTiming.rate = 30.0f;
    g_clockTiming.step = 1.0f / 30.0f;
    std::ofstream(dir + "/wave.spm") << "grouplimit 6\nspawnall\n";
    makeSpawners();
    makeEnemies();
  }

  void makeSpawners() {
    for (int m = 0; m < kManagers; ++m) {
      const std::string vase = "vase_" + std::to_string(m);
      entity_scriptNewFields(vase.c_str(), "HelperClass", nullptr, nullptr, 0);
      if (!ENTITY_findGlobal(vase.c_str())) std::abort();
      const std::string name = "spm_" + std::to_string(m);
      entity_scriptNewFields(name.c_str(), "SpawnPointManager", nullptr, nullptr, 0);
      EntityRec* manager = ENTITY_findGlobal(name.c_str());
      SpawnManagerData* data = SPM_manager(manager);
      if (!data) std::abort();
      for (int i = 0; i < kPointsEach; ++i) {
        const std::string pname = "sp_" + std::to_string(m) + "_" + std::to_string(i);
        entity_scriptNewFields(pname.c_str(), "SpawnPoint", nullptr, nullptr, 0);
        EntityRec* point = ENTITY_findGlobal(pname.c_str());
        SpawnPointData* p = SPM_point(point);
        if (!p) std::abort();
        point->location = reinterpret_cast<LocationBlock*>(location);
        p->createType = ENTITY_findClass("GameEntityClass");
        p->limit = p->drive.remaining = -1;
        p->drive.repeatInterval = 0.0f;
        p->minDelta = kMinDelta;
        p->toWobble = static_cast<char*>(std::malloc(16));
        std::snprintf(p->toWobble, 16, "vase_%d", m);
        HX_MTXLINK* link = &HELPER_base(point)->link;
        const VEC3 at = {kSpacing * static_cast<float>(i), kSpacing * 4.0f * static_cast<float>(m), 0.0f};
        link->local.m[3][0] = at.x;
        link->local.m[3][1] = at.y;
        HX_mtxLinkUpdate(link);
        pointPositions.push_back(at);
        SET_add(&data->points, point);
      }
      SPM_setScriptFile(manager, (dir + "/wave.spm").c_str());
      if (!data->list) std::abort();
      SPM_setActive(manager, 1);
      managers.push_back(manager);
    }
  }

  // The first 60 points of the rows get an enemy 0.3 beside them.
  void makeEnemies() {
    for (int i = 0; i < kEnemies; ++i) {
      auto e = std::make_unique<Standing>();
      e->cls.typeCode = kEnemyKind;
      e->cls.physicalIndex = 1;
      e->rec = new (e->storage) EntityRec();
      e->rec->cls = &e->cls;
      e->rec->flags = ENTITY_LIVE;
      GameEntityExt* x = new (GAME_ext(e->rec)) GameEntityExt();
      x->classData = &e->data;
      e->set.owner = e->rec;
      e->set.node.owner = &e->set;
      const VEC3 near = pointPositions[static_cast<size_t>(i) * pointPositions.size() / kEnemies];
      const VEC3 at = {near.x + 0.3f, near.y, 0.0f};
      if (!COLL_spatialInsert(g_list, 0.5f, &at, &e->set.node)) std::abort();
      enemies.push_back(std::move(e));
    }
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_SpawnersFrame(benchmark::State& state) {
  Rig& r = rig();
  double held = 0;
  for (auto _ : state) SPM_frameUpdate();
  for (EntityRec* m : r.managers)
    for (SetNode* n = SET_next(&SPM_manager(m)->points, nullptr); n; n = SET_next(&SPM_manager(m)->points, n))
      held += (HELPER_base(static_cast<EntityRec*>(SET_nodeValue(n)))->flags & HELPER_HELD_BACK) ? 1 : 0;
  state.counters["points_held"] = benchmark::Counter(held);
  state.counters["live_list_entries"] = benchmark::Counter(static_cast<double>(g_list->count));
}
BENCHMARK(BM_SpawnersFrame)->Unit(benchmark::kMicrosecond);

int countFound(SpatialNode*, SpatialNode*, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

// Reference: the points' 200 sphere queries alone.
void BM_PointQueries(benchmark::State& state) {
  Rig& r = rig();
  int found = 0;
  for (auto _ : state)
    for (const VEC3& at : r.pointPositions) COLL_spatialQuerySphere(g_list, &at, kMinDelta, countFound, &found);
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_PointQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_SpawnersFrame", "BM_PointQueries"}});
  return 0;
}
