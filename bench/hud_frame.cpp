// The HUD's frame: the screen "hud" of the demo layout with the HUD's update
// (all rings filling, the fight gauge scrolling, three counter pulses
// running) and the interface draw, beside the draw of the same screen with
// its update switched off, in the same run. The program ends by printing
// the ratio: the HUD update's share on top of the draw.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/hud/fightgauge.h"
#include "frontend/hud/hud.h"
#include "frontend/hud/hudcounters.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "level/rules/pickups.h"
#include "platform/clock.h"
#include "ratio.h"
#include "render/particles/particles.h"
#include "render/scene/interp.h"
#include "script/se/globals.h"
#include "script/se/system.h"
#include "shell/file/env.h"
#include "shell/msg/sysmsg.h"
#include "tdb_writer.h"
#include "text_rig.h"
#include "ui/core/uisystem.h"
#include "ui/text/lang.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

EntityList* g_list = nullptr;
void entityLists(EntityList** helpers, EntityList** game) {
  if (helpers) *helpers = nullptr;
  if (game) *game = g_list;
}

struct Rig {
  UiScreen* hud = nullptr;
  PlayerDataBlock data = {};
  EntityRec* player = nullptr;
  int32_t flip = 0;

  Rig() {
    int32_t scene = -1;
    const std::string dir = bench::startTextRig("/tmp/ember-bench-hud-XXXXXX", &scene);
    standalone::startMessages();
    HX_interpInit();
    UI_init(scene, nullptr);
    UI_start();
    UI_setEffectEngine(HX_PE_engineCreate());
    LANG_start();
    LANG_initFallback();
    const std::vector<uint8_t> table = TDB_write({{156, u"%d/%d"}, {579, u"%d:%02d"}, {41, u"Stage"}});
    if (!TOOLS_writeFile((dir + "/hud.tdb").c_str(), table) || !LANG_loadDatabase((dir + "/hud.tdb").c_str(), 1))
      std::abort();
    // The demo tree's layout and effects under "$(UI)".
    const std::string data = std::string(EMBER_DATA_DIR) + "/global/UI/newUI";
    std::filesystem::create_directories(dir + "/newUI/Hud");
    std::filesystem::create_directories(dir + "/newUI/PEA");
    std::filesystem::copy_file(data + "/Hud/hud.slf", dir + "/newUI/Hud/hud.slf");
    std::filesystem::copy_file(data + "/PEA/HUD.pea", dir + "/newUI/PEA/HUD.pea");
    ENV_set("UI", dir.c_str());
    // The player: three magics half full, 9 health units at three quarters,
    // the sword with its gauge half way.
    SE_init(8);
    SeArg none = {};
    none.letter = 'E';
    SE_addGlobal("player", 'E', &none);
    if (ENTITY_init(16) != 1) std::abort();
    g_list = ENTITY_newList(4, 4, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 1);
    ENTITY_registerClass("PlayerClass", "GameEntityClass");
    player = ENTITY_create(ENTITY_findClass("PlayerClass"));
    if (!g_list || !player) std::abort();
    this->data.healthUnits = 9;
    this->data.ownedMagic = 2 | 4 | 8;
    this->data.blood = 5.0f;
    this->data.bloodLimit = 10.0f;
    this->data.weaponKind = WEAPON_SWORD;
    this->data.weaponLevels[0] = 2;
    this->data.gauge.levels[WEAPON_SWORD] = 4;
    this->data.gauge.value = 50.0f;
    GAME_ext(player)->classData = &this->data;
    GAME_ext(player)->health = 75.0f;
    GAME_ext(player)->maxHealth = 100.0f;
    GameLevelHooks level = g_gameHooks.level;
    level.IV_getEntityLists = entityLists;
    GAME_setLevelHooks(&level);
    PUP_create();
    PickupType* units = PUP_type(7);
    for (int32_t j = 0; j < 6 && j < units->objectCount; ++j) units->ownership->states[j] = PUP_STATE_OWNED;
    HUD_register();
    hud = UI_findScreen("hud");
    HUD_initMessages(hud);
    UI_gotoScreen("hud");
    UI_frameUpdate();
    // Past the pulses of the first values (health and sword rows): from
    // here on the three toggled rows pulse.
    for (int i = 0; i < 300; ++i) frame();
  }

  // One frame of 16 ms; the counters change every 3 seconds, so three
  // pulses keep running.
  void frame() {
    PF_clockAdvance(16);
    if (++flip % 190 == 1) {
      const uint8_t state = flip % 380 == 1 ? PUP_STATE_OWNED : PUP_STATE_FREE;
      for (int32_t type : {4, 5, 6}) PUP_type(type)->ownership->states[0] = state;
    }
    data.gauge.value = 40.0f + static_cast<float>(flip % 50);
    HX_interpUpdate();
    UI_frameUpdate();
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

int busyPulses() {
  int n = 0;
  for (int32_t i = 0; i < HUD_PULSE_SLOTS; ++i) n += HUD_pulseSlot(i)->object != nullptr;
  return n;
}

void BM_HudFrame(benchmark::State& state) {
  Rig& r = rig();
  r.hud->update = HUD_update;
  for (auto _ : state) r.frame();
  if (busyPulses() != 3 || !HUD_fightGauge()->shown) state.SkipWithError("the HUD is not in its measured state");
}

void BM_HudDrawOnly(benchmark::State& state) {
  Rig& r = rig();
  r.hud->update = nullptr;
  for (auto _ : state) r.frame();
  r.hud->update = HUD_update;
}

BENCHMARK(BM_HudFrame);
BENCHMARK(BM_HudDrawOnly);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_HudFrame", "BM_HudDrawOnly"}});
  benchmark::Shutdown();
  return 0;
}
