// The game entities' frame: 500 entities of the game-entity list (300
// animated models, half of them paused so their pose stands still, 50
// casting shadows, 50 with animation-frame sounds) through the level
// objects' passes and upkeep, against the game's default passes over the
// same list and callbacks. No camera sees the models (they are posed once,
// then advanced without posing); the shadow requests go to a world command
// that does nothing and the sound slots are the neutral ones, so what is
// measured is the passes' and the upkeep's own work.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "game/hooks/defaults.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/setup.h"
#include "hxd_writer.h"
#include "level/entities/gament.h"
#include "level/entities/models.h"
#include "ratio.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "headless_device.h"
#include "standalone.h"
#include "streamfile.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

constexpr int kEntities = 500;
constexpr int kAnimated = 300;
constexpr int kShadows = 50;
constexpr int kSounds = 50;

int g_plainCalls = 0;
void plainAction(EntityRec*) { ++g_plainCalls; }

SoundSlot g_slots[kSounds][4];
AnimSoundList g_lists[kSounds];

struct Slot {
  EntityClassDef cls = {};
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec = nullptr;
};

struct Rig {
  std::string dir;
  std::vector<Slot*> slots;
  EntityList list = {};

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-gament-XXXXXX", 256u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 500, 16, 300)) std::abort();
    CLOCK_setRate(60.0f);
    ANM_setFrameTime(g_clockTiming.step);
    if (!TOOLS_writeFile((dir + "/prop.hxd").c_str(), HXD_write(HXD_oneObject("body")))) std::abort();
    AnwAnim a = ANW_withRoot(30);
    for (int i = 0; i < 8; ++i) {
      AnwBone b;
      b.name = "bone" + std::to_string(i);
      b.parent = 0;
      AnwKey k0, k1;
      k0.v[2] = 0.1f * i;
      k1 = k0;
      k1.time = 30;
      k1.v[0] = 0.5f;
      b.pos = {k0, k1};
      b.rot.push_back(AnwKey());
      a.bones.push_back(b);
    }
    if (!ANW_writeFile((dir + "/prop.ANI").c_str(), ANW_build(a, AnwOptions()))) std::abort();
    GAMENT_setWorldCommand([](int32_t, void*) {});
    for (int i = 0; i < kEntities; ++i) spawn(i);
    IV_globals.entityList = &list;
  }

  void spawn(int i) {
    auto* s = new Slot();
    s->cls.typeCode = 4;
    s->rec = new (s->storage) EntityRec();
    s->rec->cls = &s->cls;
    s->rec->flags = ENTITY_LIVE;
    s->rec->priority = i;
    GameEntityExt* x = new (GAME_ext(s->rec)) GameEntityExt();
    x->timeFactor = 1.0f;
    x->shadowSizeFactor = 1.2f;
    if (i < kAnimated) {
      IV_entitySetModel(s->rec, (dir + "/prop").c_str(), 1, nullptr);
      if (!x->model || !x->model->animator) std::abort();
      x->action = GAMENT_animModelUpdate;
      if (i % 2) x->gameFlags |= GAMEFLAG_ANIM_PAUSED;
    } else {
      IV_entitySetModel(s->rec, (dir + "/prop").c_str(), 0, nullptr);
      x->action = plainAction;
    }
    if (i % (kEntities / kShadows) == 0) x->gameFlags |= GAMEFLAG_SHADOW;
    if (i < kAnimated && (i / 2) % (kAnimated / 2 / kSounds) == 0 && i % 2 == 0) {
      const int n = (i / 2) / (kAnimated / 2 / kSounds);
      if (n < kSounds) {
        AnimSoundList& l = g_lists[n];
        l.slots = g_slots[n];
        l.capacity = 4;
        l.count = 4;
        for (int k = 0; k < 4; ++k) l.slots[k].key = 5 * k + 1;
        x->animSounds = &l;
        x->gameFlags |= GAMEFLAG_ANIM_SOUNDS;
      }
    }
    entity_listInsert(&list.first, s->rec);
    slots.push_back(s);
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_LevelPasses(benchmark::State& state) {
  rig();
  GAME_entityPassesShutdown();
  GAMENT_passesInit();
  for (auto _ : state) GAMENT_update();
  GAMENT_passesShutdown();
}
BENCHMARK(BM_LevelPasses)->Unit(benchmark::kMicrosecond);

void BM_DefaultPasses(benchmark::State& state) {
  rig();
  GAMENT_passesShutdown();
  GAME_entityPassesInit();
  for (auto _ : state) GAME_defaultEntityUpdate();
  GAME_entityPassesShutdown();
}
BENCHMARK(BM_DefaultPasses)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_LevelPasses", "BM_DefaultPasses"}});
  benchmark::Shutdown();
  return 0;
}
