// Activating a segment and freeing it again with the program's location
// rules, beside the bare loads as the reference: a writer-made segment of a
// scene of 200 objects, a 5,000-triangle collision mesh, a 500-node waypoint
// network, its own effect file and a resource list of 32 entries, on the
// headless renderer. The rules add the environment, the effect file and the
// resource list to the reference's scene, collision and network; target: at
// most twice the reference's time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "game/combat/worldcoll.h"
#include "game/hooks/rules.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "level/rules/ingame.h"
#include "level/rules/resources.h"
#include "pe_rig.h"
#include "ratio.h"
#include "level/entities/breakables.h"
#include "render/particles/particles.h"
#include "render/scene/context.h"
#include "render/world/worldcontext.h"
#include "script/core/script.h"
#include "shell/core/str.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "smd_writer.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "wnd_writer.h"
#include "world/collision/shapeset.h"
#include "world/loc/location.h"
#include "world/path/network.h"

namespace {

const char kEffect[] =
    "GROUP NAME:SPARKS ENABLED:1\n"
    "NEWSYSTEM COUNT:64 NAME:HITSPARKS ENABLED:1\n"
    "ADDPOP TYPE:POINTEMITTERS COUNT:2 LIFESPAN:20 VELOCITY:(0,1,0)\n"
    "ADDPOP TYPE:TICKAGE\n"
    "ADDPOP TYPE:KILLBYAGE\n"
    "ADDPOP TYPE:UPDATEPOS_VEL\n"
    "ADDPOP TYPE:SETRENDERSTATES BLEND:ADD ZWRITE:0\n"
    "ADDPOP TYPE:RENDERBILLBOARDS SIZE:0.5\n";

// The segment "S1" in the folder "seg", the renderer, the game's world
// context, the script state with the segment's resource list and the
// particle engine; once per program.
void setUp() {
  static bool up = false;
  if (up) return;
  up = true;
  const std::string folder = perig::startRenderer("ember-bench-loc");
  const std::string seg = folder + "/seg";
  std::filesystem::create_directories(seg);
  SmdScene scene = SMD_scene(20, 64, 8);
  for (int32_t i = 0; scene.model.objects.size() < 200; ++i) {
    const float x = static_cast<float>(i % 16) - 8.0f, z = static_cast<float>(i / 16) - 8.0f;
    scene.model.objects.push_back(SMD_cubeObject(scene.model.materials[0].name, x, 0.0f, z, x + 0.5f, 0.5f, z + 0.5f));
  }
  TOOLS_writeFile((seg + "/S1.hxd").c_str(), HXD_write(scene.model));
  TOOLS_writeFile((seg + "/S1.smd").c_str(), SMD_write(scene.tree));
  TOOLS_writeFile((seg + "/S1.wcd").c_str(), WCD_build(WCD_gridMesh(50, 50, 1.0f)));
  TOOLS_writeFile((seg + "/S1.wnd").c_str(), WND_build(WND_gridNetwork(25, 20, 1.0f, 5, 4.0f)));
  TOOLS_writeFile((seg + "/S1.pea").c_str(), std::vector<uint8_t>(kEffect, kEffect + sizeof kEffect - 1));
  ENV_init();
  ENV_open();
  ENV_set("HERE", seg.c_str());

  const int32_t id = HX_contextCreate("Vextarion");
  HX_contextSelect(id);
  HX_worldContextSetType();
  HX_contextCreateAll();
  HX_contextSelect(id);
  IV_mainState.gameContext = id;
  IV_mainState.particleEngine = HX_PE_engineCreate();
  standalone::startMessages();
  MSG_declare(IV_RENDER_CLEANUP, nullptr, 0, 0);
  SCRIPT_init(IV_getScriptBlockLists(), IV_SCRIPT_BLOCK_LISTS);
  COLL_initShapeSets();
  PATH_init();
  RES_init();
  // The resource list loads breakable types, whose effect calls start as
  // the level's start-up leaves them.
  BRK_setEffectOps(nullptr);
  std::string list = "beS1SegmentInfo = { resources = {";
  for (int i = 0; i < 32; ++i) list += " { Res.type.breakable, 'all', Res.sku.pc, " + std::to_string(i) + ", 4 },";
  list += " } }";
  SCRIPT_runString(list.c_str(), "bench");
}

LocationBlock g_block;
LocationGameData g_data;

void resetBlock() {
  g_block = LocationBlock();
  g_data = LocationGameData();
  g_block.flags = BE_LOC_LEAF;
  STR_copyN(g_block.stepNames[0], "Game", BE_NAME_CHARS);
  STR_copyN(g_block.stepNames[1], "W", BE_NAME_CHARS);
  STR_copyN(g_block.stepNames[2], "L", BE_NAME_CHARS);
  STR_copyN(g_block.stepNames[3], "S1", BE_NAME_CHARS);
  STR_copyN(g_block.map, "seg/S1", BE_FOLDER_CHARS);
  STR_copyN(g_block.segmentType, "Normal", BE_TYPE_CHARS);
}

template <typename Activate, typename Free>
void cycle(benchmark::State& state, Activate activate, Free free, bool effect) {
  setUp();
  for (auto _ : state) {
    resetBlock();
    if (activate(&g_block, &g_data) != 1 || !g_data.mesh || !g_data.waypoints || (effect && !g_data.effectGroup)) {
      state.SkipWithError("the segment did not load");
      break;
    }
    g_block.state = BE_STATE_ACTIVE;
    free(&g_block, &g_data);
    ECOLL_setCurrentLevel(nullptr);
  }
}

void BM_RulesActivateAndFree(benchmark::State& state) {
  cycle(state, IV_rulesLocActivate, IV_rulesLocFree, true);
  state.counters["target_ratio"] = 2.0;
}
// The reference: the scene, the level collision and the waypoint network
// loaded, then unloaded, with nothing of the rules around them.
void sceneCommand(int32_t kind, LocationBlock* block) {
  HX_contextSelect(IV_mainState.gameContext);
  HX_contextCommand(kind, block->map);
}
int bareActivate(LocationBlock* block, void* userData) {
  auto* data = static_cast<LocationGameData*>(userData);
  sceneCommand(HXW_LOAD_SCENE, block);
  ECOLL_openLevelCollision(block, data);
  data->waypoints = PATH_load(block->map);
  return 1;
}
int bareFree(LocationBlock* block, void* userData) {
  auto* data = static_cast<LocationGameData*>(userData);
  sceneCommand(HXW_UNLOAD_SCENE, block);
  ECOLL_closeLevelCollision(block, data);
  PATH_free(IV_locationNetwork(data));
  data->waypoints = nullptr;
  return BE_STATE_NOT_LOADED;
}
void BM_DefaultActivateAndFree(benchmark::State& state) { cycle(state, bareActivate, bareFree, false); }
BENCHMARK(BM_RulesActivateAndFree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultActivateAndFree)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_RulesActivateAndFree", "BM_DefaultActivateAndFree"}});
  benchmark::Shutdown();
  return 0;
}
