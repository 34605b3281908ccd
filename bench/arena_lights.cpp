// A boss arena's lights in a frame: eight lit beams (animated models of the
// level) over sphere triggers of radius 2 on a waypoint grid of 1,000 nodes,
// each beam's update closing the nodes under its circle again, growing or
// holding its width, applying its model and sizing its spot light; then the
// arena camera's framing of the player. The reference in the same run is
// one PATH_routeTo across a copy of the same grid with nothing closed, from
// one corner to the other. Target: under 0.1 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "enemies/boss/arenacam.h"
#include "enemies/boss/arenalights.h"
#include "game/combat/contact.h"
#include "game/combat/fight.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "headless_device.h"
#include "hxd_writer.h"
#include "level/entities/gament.h"
#include "level/helpers/helper.h"
#include "level/hooks/gamehooks.h"
#include "ratio.h"
#include "render/scene/camera.h"
#include "script/core/script.h"
#include "script/lua4/luamem.h"
#include "script/se/system.h"
#include "level_rig.h"
#include "script_rig.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "streamfile.h"
#include "wnd_writer.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"
#include "world/path/network.h"
#include "world/path/nodes.h"
#include "world/path/route.h"

namespace {

constexpr int kLights = 8;
constexpr int kGridW = 40;
constexpr int kGridH = 25;  // 1,000 nodes, one unit apart

HX_CAMERA g_alCamera;

struct Rig {
  std::string dir;
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  EcollLevel level = {};
  PathNetwork* net = nullptr;   // the level's grid, closed under the lights
  PathNetwork* open = nullptr;  // the reference's copy, nothing closed
  ArenaLightSet* set = nullptr;
  std::vector<EntityRec*> beams;

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-lights-XXXXXX", 128u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 200, 16, 300)) std::abort();
    COLL_initShapeSets();
    PATH_init();
    CLOCK_setRate(30.0f);
    ANM_setFrameTime(g_clockTiming.step);
    ENV_set("GLOBAL", dir.c_str());
    writeFiles();
    net = PATH_load((dir + "/net").c_str());
    open = PATH_load((dir + "/net").c_str());
    if (!net || !open || net->nodeCount != kGridW * kGridH) std::abort();
    level.waypoints = net;
    ECOLL_setCurrentLevel(&level);

    benchlevel::start(rows, 32, 8);
    HELPER_init();
    g_alCamera = HX_CAMERA();
    MTX_identity(&g_alCamera.world);
    GameFrontHooks front = g_gameHooks.front;
    front.GCAM_getRenderCamera = []() -> HX_CAMERA* { return &g_alCamera; };
    GAME_setFrontHooks(&front);

    for (int i = 0; i < kLights; ++i) {
      const std::string n = std::to_string(i + 1);
      const float x = 3.0f + 4.5f * static_cast<float>(i), y = 12.0f;
      EntityRec* beam = benchlevel::make("AnimModelClass", "beam" + n, {"modelFile", (dir + "/beam").c_str()});
      MTX* m = GAMENT_matrix(beam);
      if (!m || !GAME_ext(beam)->model) std::abort();
      m->m[3][0] = x;
      m->m[3][1] = y;
      benchlevel::make("SphereClass", "umbra" + n, {});
      char code[160];
      std::snprintf(code, sizeof code, "Global.umbra%d:setRadius(2) Global.umbra%d:setPos(vector(%g, %g, 0))", i + 1,
                    i + 1, static_cast<double>(x), static_cast<double>(y));
      if (SCRIPT_runString(code, "=bench") != 0) std::abort();
      beams.push_back(beam);
    }
    ENTITY_updateList(IV_globals.entityList);
    player({20.0f, 2.0f, 0.0f});
    BOSS_setArenaCentre(20.0f, 12.0f, 0.0f);
    set = BOSS_lightsCreate(kLights, 0);
    if (!set) std::abort();
    for (int i = 0; i < kLights; ++i)
      if (BOSS_lightOn(set, i, 0.5f, 0.5f) != 1) std::abort();
  }

  void writeFiles() {
    if (!TOOLS_writeFile((dir + "/beam.hxd").c_str(), HXD_write(HXD_oneObject("shaft")))) std::abort();
    AnwAnim a = ANW_withRoot(30.0f);
    AnwBone b;
    b.name = "shaft";
    b.parent = 0;
    b.pos = {AnwKey(), AnwKey()};
    b.pos[1].time = 30.0f;
    b.rot.push_back(AnwKey());
    a.bones.push_back(b);
    if (!ANW_writeFile((dir + "/beam.ANI").c_str(), ANW_build(a, AnwOptions()))) std::abort();
    if (!TOOLS_writeFile((dir + "/net.wnd").c_str(), WND_build(WND_gridNetwork(kGridW, kGridH, 1.0f, 8, 2.0f))))
      std::abort();
  }

  // The arena camera's player: a placed record of "PlayerClass" with the
  // beam's model.
  void player(VEC3 at) {
    EntityClassDef* cls = ENTITY_findClass("PlayerClass");
    if (!cls) cls = ENTITY_newClass("PlayerClass", "GameEntityClass", -1);
    EntityRec* e = cls ? ENTITY_create(cls) : nullptr;
    if (!e) std::abort();
    e->flags |= ENTITY_LIVE;
    GameEntityExt* x = new (GAME_ext(e)) GameEntityExt();
    x->timeFactor = 1.0f;
    IV_entitySetModel(e, (dir + "/beam").c_str(), 1, (dir + "/beam").c_str());
    if (!x->model) std::abort();
    ECOLL_setModelPosition(e, at);
  }

  int32_t closedNodes() const {
    int32_t n = 0;
    for (int32_t i = 0; i < net->nodeCount; ++i) n += !PATH_isNodeEnabled(net, i);
    return n;
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_ArenaLights(benchmark::State& state) {
  Rig& r = rig();
  int64_t framed = 0;
  for (auto _ : state) {
    for (EntityRec* b : r.beams) BOSS_lightBeamUpdate(b);
    VEC3 dir, pos;
    float pitch, blend = 0.2f;
    framed += BOSS_arenaCamCompute(&dir, &pos, &pitch, &blend);
  }
  state.counters["closed_nodes"] = r.closedNodes();
  state.counters["framed"] = state.iterations() ? static_cast<double>(framed) / state.iterations() : 0.0;
  if (r.closedNodes() == 0) state.SkipWithError("no node closed");
}
BENCHMARK(BM_ArenaLights)->Unit(benchmark::kMicrosecond);

// Reference: one route across the open copy of the grid.
void BM_RouteAcross(benchmark::State& state) {
  Rig& r = rig();
  PathRoute route;
  PATH_routeReset(&route);
  route.flags = 0;
  route.moverSize = 0.5f;
  PATH_routeInit(r.open, &route, 0);
  int64_t failed = 0;
  for (auto _ : state) {
    PATH_routeSetNode(r.open, &route, 0);
    PATH_routeTo(r.open, &route, kGridW * kGridH - 1);
    failed += (route.flags & PATH_ROUTE_STATE) == PATH_ROUTE_FAILED;
  }
  state.counters["failed"] = static_cast<double>(failed);
  PATH_routeFree(r.open, &route);
}
BENCHMARK(BM_RouteAcross)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_ArenaLights", "BM_RouteAcross"}});
  return 0;
}
