// The level's props in a frame: 200 breakables (half idle, half wobbling),
// 20 gates moving between their ends and the 32 gibs flying over a
// 5,000-triangle collision mesh, through the level objects' passes and the
// gibs' frame handler. Two references run the same 252 models as plain
// animated models (AnimModelClass) through the same passes:
// - BM_PlainMoving: the same models with the same animations, moving the same
//   way: the 100 wobbling vases and the 20 gates re-posed every frame (a
//   moving prop must be, seen or not, so its hit volumes follow it), the 32
//   gibs advancing unposed as unseen flying gibs do. The ratio against it is
//   what the props' own logic costs: the target, at most 2.
// - BM_PlainModels: the same models standing still, never posed; against it
//   the moving props also pay for their 120 poses a frame.
// Each side's entities are asleep while another side runs. The wobble, gate
// and gib animations are long, so everything keeps moving for the whole run;
// no camera sees the models.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "game/combat/fight.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "headless_device.h"
#include "hxd_writer.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/gates.h"
#include "level/entities/gibs.h"
#include "level/hooks/gamehooks.h"
#include "ratio.h"
#include "script/core/script.h"
#include "script/lua4/luamem.h"
#include "script/se/system.h"
#include "level_rig.h"
#include "script_rig.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"
#include "world/loc/location.h"

namespace {

constexpr int kBreakables = 200;
constexpr int kGates = 20;
constexpr int kLongFrames = 1000000;  // frames of the wobble, gate and gib animations

struct Rig {
  std::string dir;
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  alignas(16) unsigned char location[sizeof(LocationBlock)] = {};
  EcollLevel level = {};
  std::vector<EntityRec*> props;
  std::vector<EntityRec*> plain;
  std::vector<EntityRec*> moving;  // the same models with the props' animations
  std::vector<EntityRec*> reposed;  // those of `moving` a moving prop re-poses every frame
  GibPoint point = {};
  GibLaunchRecord gib = {};

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-props-XXXXXX", 256u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 1000, 64, 300)) std::abort();
    COLL_initShapeSets();
    CLOCK_setRate(60.0f);
    ANM_setFrameTime(g_clockTiming.step);
    ENV_set("GLOBAL", dir.c_str());
    writeFiles();
    auto* loc = reinterpret_cast<LocationBlock*>(location);
    std::snprintf(loc->map, sizeof loc->map, "%s/level", dir.c_str());
    ECOLL_openLevelCollision(loc, &level);
    if (!level.mesh || level.mesh->faceCount != 5000) std::abort();
    ECOLL_setCurrentLevel(&level);

    benchlevel::start(rows, 800, 64);
    BRK_type(0)->wobbleFlags = BRK_PLAYER_BRUSH;
    makeProps();
    makePlain();
    ENTITY_updateList(IV_globals.entityList);
  }

  void writeModel(const std::string& name, bool model, int frames) const {
    benchlevel::writeModel(dir, name, model, frames);
  }

  void writeFiles() {
    for (const char* folder : {"/breakables", "/chars/giblets", "/scripts"})
      std::filesystem::create_directories(dir + folder);
    writeModel("breakables/clayvase01", true, 30);
    writeModel("breakables/clayvase01_wobble", false, kLongFrames);
    writeModel("breakables/clayvase01_breaking", true, 30);
    writeModel("gate", true, 30);
    writeModel("gate_open", false, kLongFrames);
    writeModel("gate_close", false, kLongFrames);
    for (int i = 0; i < GIB_MODELS; ++i) {
      const std::string name = std::string(GIB_modelNames[i]).substr(std::strlen("$(GLOBAL)/"));
      writeModel(name, true, kLongFrames);
    }
    if (!TOOLS_writeFile((dir + "/level.wcd").c_str(), WCD_build(WCD_gridMesh(50, 50, 1.0f, 0.0f, 0.02f, 0.01f))))
      std::abort();
  }

  void place(EntityRec* e, int i) {
    MTX* m = GAMENT_matrix(e);
    if (!m) std::abort();
    m->m[3][0] = 1.0f + static_cast<float>(i % 20) * 2.4f;
    m->m[3][1] = 1.0f + static_cast<float>(i / 20) * 2.4f;
  }

  void makeProps() {
    for (int i = 0; i < kBreakables; ++i) {
      EntityRec* e = benchlevel::make("BreakableClass", "brk" + std::to_string(i), {"Type", "Clay Vase1"});
      place(e, i);
      if (i % 2) BRK_setState(e, BRK_WOBBLE);
      props.push_back(e);
    }
    const std::string gateModel = dir + "/gate";
    for (int i = 0; i < kGates; ++i) {
      EntityRec* e = benchlevel::make("GateClass", "gate" + std::to_string(i), {"modelFile", gateModel.c_str()});
      place(e, kBreakables + i);
      GATE_changeState(e, i % 2 ? GATE_OPEN : GATE_CLOSED);
      props.push_back(e);
    }
    point.position = {25.0f, 25.0f, 2.0f};
    point.direction = {1.0f, 0.0f, 0.0f};
    gib.kind = GIB_AT_POINT;
    gib.geometry = &point;
    gib.model = GIB_modelNames[0];
    gib.scale = 1.0f;
    gib.speedMin = gib.speedMax = 0.001f;
    gib.rateMin = gib.rateMax = 30.0f;
    gib.spread = 6.0f;
    gib.bounces = 3.0f;
    for (int i = 0; i < GIB_POOL; ++i) {
      GAMENT_gibQueue(&gib, 1, nullptr);
      GIB_frame();
    }
    if (GIB_launched() != GIB_POOL) std::abort();
  }

  // The reference models: standing still (`plain`), and with the animations
  // the props play (`moving`): odd vases wobble, gates open, gibs fly.
  void makePlain() {
    const std::string vase = dir + "/breakables/clayvase01";
    const std::string wobble = vase + "_wobble";
    const std::string gate = dir + "/gate";
    const std::string gateOpen = gate + "_open";
    const std::string gibModel = dir + "/" + std::string(GIB_modelNames[0]).substr(std::strlen("$(GLOBAL)/"));
    for (int i = 0; i < kBreakables + kGates + GIB_POOL; ++i) {
      const std::string& model = i < kBreakables ? vase : i < kBreakables + kGates ? gate : gibModel;
      EntityRec* e = benchlevel::make("AnimModelClass", "plain" + std::to_string(i), {"modelFile", model.c_str()});
      place(e, i);
      plain.push_back(e);
      const bool wobbles = i < kBreakables && i % 2;
      const std::string* anim = wobbles ? &wobble : i < kBreakables ? nullptr : i < kBreakables + kGates ? &gateOpen : &gibModel;
      std::vector<const char*> fields = {"modelFile", model.c_str()};
      if (anim) fields.insert(fields.end(), {"animFile", anim->c_str()});
      EntityRec* m = benchlevel::make("AnimModelClass", "moving" + std::to_string(i), fields);
      place(m, i);
      moving.push_back(m);
      if (i < kBreakables + kGates && anim) reposed.push_back(m);
    }
  }

  void sleep(std::vector<EntityRec*>& set, bool on) {
    for (EntityRec* e : set) {
      const bool dormant = (e->flags & ENTITY_DORMANT) != 0;
      if (dormant != on) MSG_send(on ? ET_DORMANT : ET_ACTIVATE, static_cast<void*>(e));
    }
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_Props(benchmark::State& state) {
  Rig& r = rig();
  r.sleep(r.plain, true);
  r.sleep(r.moving, true);
  r.sleep(r.props, false);
  for (int i = 1; i < kBreakables; i += 2) BRK_setState(r.props[i], BRK_WOBBLE);
  for (auto _ : state) {
    GAMENT_update();
    GIB_frame();
  }
  state.counters["gibs"] = GIB_launched();
}
BENCHMARK(BM_Props)->Unit(benchmark::kMicrosecond);

// The same props at rest (breakables idle, gates at an end, the gibs flying
// on): what the props' own logic costs beside the re-posing of moving ones.
void BM_PropsAtRest(benchmark::State& state) {
  Rig& r = rig();
  r.sleep(r.plain, true);
  r.sleep(r.moving, true);
  r.sleep(r.props, false);
  for (int i = 0; i < kBreakables; ++i) BRK_setState(r.props[i], BRK_IDLE);
  for (int i = 0; i < kGates; ++i) GATE_setState(r.props[kBreakables + i], GATE_OPEN);
  for (auto _ : state) {
    GAMENT_update();
    GIB_frame();
  }
}
BENCHMARK(BM_PropsAtRest)->Unit(benchmark::kMicrosecond);

void BM_PlainMoving(benchmark::State& state) {
  Rig& r = rig();
  r.sleep(r.props, true);
  r.sleep(r.plain, true);
  r.sleep(r.moving, false);
  for (auto _ : state) {
    // What the wobble and gate updates do first while their prop moves.
    for (EntityRec* e : r.reposed) GAME_ext(e)->gameFlags &= ~GAMEFLAG_POSE_VALID;
    GAMENT_update();
  }
}
BENCHMARK(BM_PlainMoving)->Unit(benchmark::kMicrosecond);

void BM_PlainModels(benchmark::State& state) {
  Rig& r = rig();
  r.sleep(r.props, true);
  r.sleep(r.moving, true);
  r.sleep(r.plain, false);
  for (auto _ : state) GAMENT_update();
}
BENCHMARK(BM_PlainModels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(
      {{"BM_Props", "BM_PlainMoving"}, {"BM_Props", "BM_PlainModels"}, {"BM_PropsAtRest", "BM_PlainModels"}});
  benchmark::Shutdown();
  return 0;
}
