// Two bosses, each with a player as its target, on a floor of 5,000
// triangles under a waypoint grid of 1,024 nodes: per iteration both bosses'
// action, interaction and brains callbacks, as the game-entity passes run
// them (targets kept, attack countdown and choice, steering, route upkeep
// and planning, the model step, hit tests and wall probes). The reference
// is one fixture enemy's think, the frame list's pass and its brains on the
// same character, floor and list. Target: under 0.3 ms a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "character_writer.h"
#include "enemies/boss/boss.h"
#include "enemies/boss/states.h"
#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "fighter_rig.h"
#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "headless_device.h"
#include "ratio.h"
#include "render/resources/model.h"
#include "standalone.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "wnd_writer.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/collision/spatial.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/collision/pool.h"
#include "world/path/network.h"
#include "world/path/route.h"

namespace {

// A record of the game-entity list.
struct Slot {
  EntityRec* rec = nullptr;
};

alignas(16) unsigned char g_location[4096];

struct Rig {
  std::string dir;
  std::vector<Slot*> slots;
  AnimTableEntry entries[3];
  AnimTable table = {};
  EcollLevel level = {};
  BossBehaviourTable tables[2];
  BossLevelVars levels[1];
  BossAttackDef defs[2];
  BossAttackSequence seqs[2];
  BossReactionRow reactions[2];
  BossTuning tuning = {};
  EnemyStateTable enemyTable = {};
  EntityRec* bosses[2] = {};
  EntityRec* enemy = nullptr;

  Rig() {
    dir = fighterrig::start("boss_frame", "/tmp/ember-bench-boss-XXXXXX");
    writeFiles();
    // Every character is on screen.
    fighterrig::openLevel("boss_frame", dir, &level);
    BOSS_fillTemplate(&g_boss.templ);
    ENEMY_fillBaseTable(&g_enemy.baseTable);
    tune();
    EntityRec* p0 = character(1, {12.0f, 10.0f, 0.0f});
    EntityRec* p1 = character(1, {20.0f, 23.0f, 0.0f});
    GAME_ext(p0)->gameFlags |= 0x3u;
    GAME_ext(p1)->gameFlags |= 0x3u;
    bosses[0] = boss(0, {10.0f, 10.0f, 0.0f}, p0);
    bosses[1] = boss(1, {20.0f, 20.0f, 0.0f}, p1);
    enemy = fighter({5.0f, 25.0f, 0.0f}, p0);
  }

  void writeFiles() {
    static const char* const roles[3] = {"idle", "walk", "attack"};
    static std::string names[3], base;
    fighterrig::writeFighter("boss_frame", dir, CHW_swordsmanText(), roles, nullptr, 3, 2, names, entries, &base, &table);
    // 50 x 50 squares of two triangles; 32 x 32 waypoints over them.
    if (!TOOLS_writeFile((dir + "/floor.wcd").c_str(), WCD_build(WCD_gridMesh(50, 50, 1.0f)))) std::abort();
    if (!TOOLS_writeFile((dir + "/net.wnd").c_str(), WND_build(WND_gridNetwork(32, 32, 1.0f, 8, 2.0f))))
      std::abort();
  }

  void tune() {
    levels[0] = BOSS_defaultLevelVars;
    for (BossAttackDef& d : defs) {
      d = BossAttackDef();
      d.leadIn = 3;
      d.rangeMax = 4.0f;
      d.swingArc = 90.0f;
      d.speedModifier = 1.0f;
      d.rotSpeed = 2.0f;
    }
    for (int i = 0; i < 2; ++i) {
      seqs[i] = BossAttackSequence();
      seqs[i].minLevel = 1;
      seqs[i].count = 1;
      seqs[i].probability = 1.0f;
      seqs[i].attack1 = i + 1;
    }
    reactions[0] = {0, 1, 1.0f, 0};
    reactions[1] = {1, 1, 1.0f, 0};
    tuning = BossTuning{levels, 1, defs, 2, seqs, 2, reactions, 2};
  }

  // A placed record of the game list of a kind, with the fighter's model
  // and volumes.
  EntityRec* character(int32_t kind, VEC3 at) {
    static const char* const names[4] = {"", "BenchPlayerClass", "BenchEnemyClass", "BenchBossClass"};
    EntityRec* e = fighterrig::character("boss_frame", dir, names[kind], kind,
                                         reinterpret_cast<LocationBlock*>(g_location), at);
    auto* s = new Slot();
    s->rec = e;
    slots.push_back(s);
    return e;
  }

  EntityRec* boss(int i, VEC3 at, EntityRec* target) {
    EntityRec* e = character(BOSS_CLASS_KIND, at);
    BOSS_createData(e);
    BossDataBlock* d = BOSS_data(e);
    if (!d) std::abort();
    BOSS_copyBehaviourTable(&tables[i]);
    tables[i].anims[BOSS_ANIM_IDLE - BOSS_ANIM_DYING] = 1;
    tables[i].anims[BOSS_ANIM_WALK - BOSS_ANIM_DYING] = 2;
    tables[i].anims[BOSS_ANIM_ALERT - BOSS_ANIM_DYING] = 1;
    for (int k = BOSS_ANIM_MOVE1; k <= BOSS_ANIM_MOVE4; ++k) tables[i].anims[k - BOSS_ANIM_DYING] = 2;
    d->table = &tables[i];
    d->tuning = &tuning;
    d->animTable = &table;
    d->sequences = seqs;
    d->sequenceCount = 2;
    d->identity = 2;
    d->turnRate = 0.1f;
    d->stateFlags |= BOSS_SF_ACTIVE;
    d->mode = 1;
    d->current = tables[i].states[BOSS_DEFAULT];
    ENEMY_refSet(&d->target, target);
    BOSS_playAnim(&table, 1, e);
    return e;
  }

  EntityRec* fighter(VEC3 at, EntityRec* target) {
    EntityRec* e = character(ENEMY_CLASS_KIND, at);
    ENEMY_createData(e);
    EnemyDataBlock* d = ENEMY_data(e);
    if (!d) std::abort();
    ENEMY_copyStateTable(&enemyTable);
    enemyTable.anims[ENEMY_ANIM_IDLE - 25] = 1;
    enemyTable.anims[ENEMY_ANIM_WALK - 25] = 2;
    enemyTable.anims[ENEMY_ANIM_LOCK_IDLE - 25] = 1;
    d->stateTable = &enemyTable;
    d->animTable = &table;
    d->activity |= ENEMY_ACT_ACTIVE;
    d->status |= ENEMY_ST_WAS_ACTIVE;
    ENEMY_refSet(&d->target, target);
    ENEMY_enterState(e, ENEMY_STATE_IDLE);
    return e;
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_BossFrame(benchmark::State& state) {
  Rig& r = rig();
  int64_t attacking = 0, routed = 0;
  for (auto _ : state) {
    for (EntityRec* b : r.bosses) BOSS_action(b);
    for (EntityRec* b : r.bosses) BOSS_interaction(b);
    for (EntityRec* b : r.bosses) BOSS_brains(b);
    for (EntityRec* b : r.bosses) {
      BossDataBlock* d = BOSS_data(b);
      attacking += d->current == BOSS_attackState;
      routed += d->route && d->route->node.path && d->route->node.path->count > 0;
    }
  }
  // The share of boss frames spent attacking and with a planned route.
  const double frames = 2.0 * static_cast<double>(state.iterations());
  state.counters["attacking"] = frames > 0 ? static_cast<double>(attacking) / frames : 0.0;
  state.counters["routed"] = frames > 0 ? static_cast<double>(routed) / frames : 0.0;
  for (EntityRec* b : r.bosses)
    if (!ENEMY_refGet(&BOSS_data(b)->target)) state.SkipWithError("a boss lost its target");
}
BENCHMARK(BM_BossFrame)->Unit(benchmark::kMicrosecond);

// Reference: one fixture enemy's think, the frame list and its brains.
void BM_EnemyFrame(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    ENEMY_think(r.enemy);
    ENEMY_runFrameList();
    ENEMY_brains(r.enemy);
  }
}
BENCHMARK(BM_EnemyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_BossFrame", "BM_EnemyFrame"}});
  return 0;
}
