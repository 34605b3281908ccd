// The effect helpers in a fight frame: 30 hits on 30 enemies (blood spurts,
// the sword's blood, the throttled splats), 16 of them wading in water
// (ripples moving with them) and two players walking (footsteps by
// surface), then the frame sync. The reference delivers the very same
// messages with no effect handler on them, in the same program. The
// particle groups are hand-made records the group functions act on; the
// sound engine is not started, so every cue look-up finds no bank. Target: a
// ratio of at most 1.5.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "enemies/core/enemy.h"
#include "fx/particles/groups.h"
#include "fx/particles/memory.h"
#include "fx/particles/records.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/player.h"
#include "headless_device.h"
#include "hxd_writer.h"
#include "level/helpers/fx.h"
#include "ratio.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script_rig.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "standalone.h"
#include "streamfile.h"
#include "walker_rig.h"
#include "world/anim/animcache.h"
#include "world/collision/shapeset.h"
#include "world/collision/wcollsurface.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

constexpr int kEnemies = 30;
constexpr int kWading = 16;
constexpr int kPlayers = 2;
constexpr float kWater = 0.5f;
constexpr float kStep = 0.05f;
const char* const kBones[] = {"cpBipDorran Head", "cpBipDorran Pelvis", "cpBipDorran L Foot", "cpBipDorran R Foot"};
const float kBoneHeights[] = {1.7f, 1.0f, 0.05f, 0.05f};
const char* const kGroups[] = {"BloodSpurt",      "BloodSword",     "WaterRippleStatEnemy", "WaterRippleDynEnemy",
                               "WaterRippleStat", "WaterRippleDyn", "WaterSplashSingle",    "WaterRippleSingle"};

struct Body {
  EntityClassDef cls = {};
  EntityRec* rec = nullptr;
  WorldCollideState state = {};
  EnemyDataBlock enemy = {};
  PlayerDataBlock player = {};
  HX_MTXLINK* bones[4] = {};
  HitVolumeSet volumes = {};  // the effects only ask whether there is a set
};

struct Rig {
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  std::string dir;
  std::vector<Body*> enemies;
  std::vector<Body*> players;
  std::deque<PartGroup> groups;
  std::deque<PartSystem> systems;
  FightDamageRecord hits[kEnemies] = {};
  WcollSurface water = {};
  WcollSurface ground = {};

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-fxhelpers-XXXXXX", 128u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 500, 16, 300)) std::abort();
    COLL_initShapeSets();
    benchscript::start(rows);
    ENTITY_init(64);
    if (!ENTITY_newList(64, 64, GAME_ENTITY_RECORD_SIZE, "EntityClass", 0)) std::abort();
    if (!PART_memInit(1u << 20)) std::abort();
    for (const char* name : kGroups) group(name);
    writeCharacter();
    MSG_declare(FMESS_DAMAGED, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), 0);
    for (int i = 0; i < kEnemies; ++i) enemies.push_back(spawn(("enemy" + std::to_string(i)).c_str(), 2, i));
    for (int i = 0; i < kPlayers; ++i) players.push_back(spawn(("player" + std::to_string(i)).c_str(), 1, i));
    for (int i = 0; i < kEnemies; ++i) {
      Body* b = enemies[i];
      GAME_ext(b->rec)->classData = &b->enemy;
      GAME_ext(b->rec)->health = 10.0f;
      b->enemy.type = ENEMY_TYPE_SWORDMAN;
      hits[i].victimVolume = 0;
      hits[i].victimLink = b->bones[1];
      hits[i].attackerVolume = -1;
    }
    for (Body* p : players) GAME_ext(p->rec)->classData = &p->player;
    std::memcpy(&water.value, &kWater, sizeof water.value);
    ground.value = 2;
    HELPER_fxRegister();
  }

  void group(const char* name) {
    PartGroup& g = groups.emplace_back();
    PartSystem& s = systems.emplace_back();
    std::strncpy(g.name, name, sizeof g.name - 1);
    g.id = static_cast<int32_t>(groups.size());
    g.systems = &s;
    g.systemCount = 1;
    g.next = *PART_groupList();
    if (g.next) g.next->prev = &g;
    *PART_groupList() = &g;
    PART_groupListEdited();
  }

  // A one-object model with a collision cylinder (the hit volume) and the
  // bones the effects read.
  void writeCharacter() {
    AnwAnim a = benchrig::walkerAnim();
    for (int k = 0; k < 4; ++k) {
      AnwBone b;
      b.name = kBones[k];
      b.parent = 0;
      AnwKey at;
      at.v[2] = kBoneHeights[k];
      b.pos.push_back(at);
      b.rot.push_back(AnwKey());
      a.bones.push_back(b);
    }
    benchrig::writeCharacter(dir, "wader", a);
  }

  Body* spawn(const char* name, int32_t kind, int i) {
    auto* b = new Body();
    MSG_send(ET_NEW, name, "EntityClass", static_cast<const char*>(nullptr));
    b->rec = ENTITY_findGlobal(name);
    if (!b->rec) std::abort();
    b->cls = *b->rec->cls;
    b->cls.typeCode = kind;
    b->rec->cls = &b->cls;
    GameEntityExt* x = new (GAME_ext(b->rec)) GameEntityExt();
    IV_entitySetModel(b->rec, (dir + "/wader").c_str(), 1, nullptr);
    if (!x->model) std::abort();
    x->worldCollide = &b->state;
    x->gameFlags = ECOLL_FLAG_ON_FLOOR;
    x->referenceLink = kBones[1];
    x->hitVolumes = &b->volumes;
    for (int k = 0; k < 4; ++k) {
      b->bones[k] = MODEL_findLink(x->model, kBones[k]);
      if (!b->bones[k]) std::abort();
      MTX_translation(static_cast<float>(i) * 2.0f + (k == 2 ? -0.2f : k == 3 ? 0.2f : 0.0f),
                      kind == 1 ? 10.0f : 0.0f, kBoneHeights[k], &b->bones[k]->world);
    }
    for (uint32_t k = 0; k < 64; ++k)
      if (MODEL_getLink(x->model, k) == b->bones[0]) x->anchorBone = static_cast<int32_t>(k);
    return b;
  }

  // Everyone moves on: the bones step along y (a foot lifts every frame).
  void move() {
    for (std::vector<Body*>* set : {&enemies, &players})
      for (Body* b : *set)
        for (HX_MTXLINK* bone : b->bones) bone->world.m[3][1] += kStep * 6.0f;
  }

  // The fight frame's messages.
  void frame() {
    move();
    for (int i = 0; i < kEnemies; ++i)
      MSG_send(FMESS_DAMAGED, static_cast<void*>(enemies[i]->rec), static_cast<void*>(&hits[i]));
    for (int i = 0; i < kWading; ++i)
      MSG_send(ECOLL_WATER, static_cast<void*>(enemies[i]->rec), static_cast<void*>(&water), 2);
    for (Body* p : players) MSG_send(ECOLL_GRND, static_cast<void*>(p->rec), static_cast<void*>(&ground), 2);
    MSG_send(SYSMSG_FRAMESYNC);
    msg_deliverQueued();
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_FxHelpersFrame(benchmark::State& state) {
  Rig& r = rig();
  HELPER_fxRegister();
  for (auto _ : state) r.frame();
  state.counters["ripples"] = benchmark::Counter(HELPER_fxWaterEntries());
}
BENCHMARK(BM_FxHelpersFrame)->Unit(benchmark::kMicrosecond);

// Reference: the same messages with no effect handler installed.
void BM_FightMessagesFrame(benchmark::State& state) {
  Rig& r = rig();
  HELPER_fxUnregister();
  for (auto _ : state) r.frame();
  HELPER_fxRegister();
}
BENCHMARK(BM_FightMessagesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_FxHelpersFrame", "BM_FightMessagesFrame"}});
  return 0;
}
