// A frame of 30 enemies fighting one player: Swordmen, Axemen and TwoSwords
// (each type's compiled-in tuning, its attacks on the written fighter's
// attack clip, whose blade carries the attack variable) start on a ring of
// radius 8 round the player on a 5,000-triangle mesh under a 1,000-node
// waypoint network, and find it, close in (the walk's root motion) and
// attack it. Timed per frame: every enemy's think, the frame list
// (animation, root motion, posing, hit volumes, node claims and the corpse
// cull), every enemy's physics (hit tests, world collision, ground probes)
// and brains, the message sync and the player's arbitration of the attack
// requests. The player takes no damage (its pending hit is dropped each
// frame), so the fight goes on for the whole run. Every character counts as
// on screen.
// The reference, in the same run: the posing and hit-volume updates of the
// same 30 with no thinking. Target: under 2 ms a frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "character_writer.h"
#include "enemies/ai/route.h"
#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/core/tuning.h"
#include "enemies/types/typetuning.h"
#include "fighter_rig.h"
#include "game/anim/animtable.h"
#include "game/combat/arbitration.h"
#include "game/combat/contact.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "headless_device.h"
#include "ratio.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "standalone.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "wnd_writer.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"
#include "world/collision/pool.h"
#include "world/collision/shapeset.h"
#include "world/collision/spatial.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/path/network.h"

namespace {

constexpr int kEnemies = 30;
constexpr float kCentreX = 25.0f, kCentreY = 15.0f;
constexpr float kRing = 8.0f;

alignas(16) unsigned char g_location[4096];

[[noreturn]] void fail(const char* what) { fighterrig::fail("enemy_frame", what); }

// The fighter: pivot, pelvis, head, body, hand and blade; the walk moves the
// pivot 1 ahead (-y) in 20 frames with that travel as its root offset.
#define ENEMYFRAME_BONES               \
  "bone SwordmanPivot -\n"             \
  "bone Pelvis SwordmanPivot\n"        \
  "pos Pelvis 0 0 0 1\n"               \
  "bone Head Pelvis\n"                 \
  "pos Head 0 0 0 0.7\n"               \
  "bone \"COLL:body\" Pelvis\n"        \
  "coll \"COLL:body\" 2 0.5 0.9\n"     \
  "bone Hand Pelvis\n"                 \
  "pos Hand 0 0 -0.3 0.2\n"            \
  "bone \"COLL:blade\" Hand\n"         \
  "pos \"COLL:blade\" 0 0 -1.1 0\n"    \
  "coll \"COLL:blade\" 0 0.4 2.0 0.3\n"

const char* const kFighterText =
    "skeleton\nlength 1\n" ENEMYFRAME_BONES
    "clip idle\nlength 30\nloop\nbone SwordmanPivot -\npos SwordmanPivot 0 0 0 0\n"
    "clip walk\nlength 20\nloop\nbone SwordmanPivot -\npos SwordmanPivot 0 0 0 0\n"
    "pos SwordmanPivot 20 0 -1 0\nroof 0 -1 0\n"
    "clip attack\nlength 30\nbone SwordmanPivot -\n";
// The attack clip, written whole: the blade's attack variable on from frame
// 10 to 20.
const char* const kAttackText = "length 30\n" ENEMYFRAME_BONES
                                "var \"COLL:blade\" 13 0 0\nvar \"COLL:blade\" 13 10 1\nvar \"COLL:blade\" 13 20 0\n";

// A type's compiled-in tuning with its attacks on the fixture's clips.
struct TypeTuning {
  int32_t type = 0;
  EnemyTypeTuning tuning = {};
  std::vector<EnemyAttackDef> defs;
};

struct Rig {
  std::string dir;
  AnimTableEntry entries[3];
  AnimTable table = {};
  EcollLevel level = {};
  EnemyStateTable stateTable = {};
  TypeTuning types[3];
  EntityRec* player = nullptr;
  PlayerDataBlock playerData = {};
  std::vector<EntityRec*> enemies;

  Rig() {
    dir = fighterrig::start("enemy_frame", "/tmp/ember-bench-enemyframe-XXXXXX");
    FIGHT_messagesInit();
    writeFiles();
    fighterrig::openLevel("enemy_frame", dir, &level);
    if (level.mesh->faceCount != 5000) fail("not 5,000 triangles");
    if (static_cast<PathNetwork*>(level.waypoints)->nodeCount != 1000) fail("not 1,000 nodes");
    ENEMY_fillBaseTable(&g_enemy.baseTable);
    ENEMY_copyStateTable(&stateTable);
    stateTable.anims[ENEMY_ANIM_IDLE - 25] = 1;
    stateTable.anims[ENEMY_ANIM_WALK - 25] = 2;
    stateTable.anims[ENEMY_ANIM_LOCK_IDLE - 25] = 1;
    for (int32_t w = ENEMY_ANIM_LOCK_IN; w <= ENEMY_ANIM_LOCK_RIGHT; ++w) stateTable.anims[w - 25] = 2;
    stateTable.anims[ENEMY_ANIM_TAUNT - 25] = 1;
    stateTable.anims[ENEMY_ANIM_VICTORY - 25] = 1;
    stateTable.anims[ENEMY_ANIM_BLOCK - 25] = 1;
    tune(&types[0], ENEMY_TYPE_SWORDMAN, "Swordman");
    tune(&types[1], ENEMY_TYPE_AXEMAN, "Axeman");
    tune(&types[2], ENEMY_TYPE_TWOSWORDS, "TwoSwords");
    RAND_seed(1234);
    player = character(1, {kCentreX, kCentreY, 0.0f});
    GAME_ext(player)->classData = &playerData;
    GAME_ext(player)->gameFlags |= PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING;
    GAME_ext(player)->health = GAME_ext(player)->maxHealth = 100.0f;
    for (int i = 0; i < kEnemies; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / kEnemies;
      enemies.push_back(enemy(types[i % 3], {kCentreX + kRing * std::cos(a), kCentreY + kRing * std::sin(a), 0.0f}));
    }
  }

  // The written fighter with its idle, walk and attack clips; 50 x 50
  // squares of two triangles; 40 x 25 nodes 1.25 apart.
  void writeFiles() {
    static const char* const roles[3] = {"idle", "walk", "attack"};
    static const char* const whole[3] = {nullptr, nullptr, kAttackText};
    static std::string names[3], base;
    fighterrig::writeFighter("enemy_frame", dir, kFighterText, roles, whole, 3, 2, names, entries, &base, &table);
    if (!TOOLS_writeFile((dir + "/floor.wcd").c_str(), WCD_build(WCD_gridMesh(50, 50, 1.0f)))) fail("floor");
    if (!TOOLS_writeFile((dir + "/net.wnd").c_str(), WND_build(WND_gridNetwork(40, 25, 1.25f, 5, 4.0f))))
      fail("network");
  }

  static void tune(TypeTuning* t, int32_t type, const char* name) {
    const EnemyTypeTuning* compiled = ENEMY_compiledTuning(name);
    if (!compiled) fail(name);
    t->type = type;
    t->tuning = *compiled;
    t->defs.assign(compiled->attackDefs, compiled->attackDefs + compiled->attackDefCount);
    for (EnemyAttackDef& def : t->defs) def.anim = def.kind == 2 ? 1 : 3;
    t->tuning.attackDefs = t->defs.data();
  }

  EntityRec* character(int32_t kind, VEC3 at) {
    static const char* const names[3] = {"", "BenchPlayerClass", "BenchEnemyClass"};
    return fighterrig::character("enemy_frame", dir, names[kind], kind, reinterpret_cast<LocationBlock*>(g_location),
                                 at);
  }

  EntityRec* enemy(TypeTuning& t, VEC3 at) {
    EntityRec* e = character(ENEMY_CLASS_KIND, at);
    ENEMY_createData(e);
    EnemyDataBlock* d = ENEMY_data(e);
    if (!d) fail("no enemy data");
    GameEntityExt* x = GAME_ext(e);
    d->type = t.type;
    d->tuning = &t.tuning;
    d->attackDefs = t.tuning.attackDefs;
    d->attackDefCount = t.tuning.attackDefCount;
    d->sequences = t.tuning.sequences;
    d->sequenceCount = t.tuning.sequenceCount;
    ENEMY_setLevel(e, 1);
    d->stateTable = &stateTable;
    d->animTable = &table;
    d->turnRate = 3.14159265f / 12.0f;
    d->activity |= ENEMY_ACT_ACTIVE | ENEMY_ACT_WAYPOINTS;
    d->status |= ENEMY_ST_WAS_ACTIVE;
    x->visualRange = 20.0f;
    x->audioRange = 20.0f;
    x->visualFov = 360.0f;
    x->maxHeightDifference = 2.0f;
    // The walk's root motion moves the enemy, seated on the floor.
    ANM_setRootBone(x->model->animator, "SwordmanPivot");
    ANM_setFlags(x->model->animator, ANM_AF_CONTROL_BITS);
    if (!x->worldCollide || WCOLL_fullSearch(level.mesh, &at, x->worldCollide) != 1) fail("not on the floor");
    x->worldCollide->mesh = level.mesh;
    ENEMY_routeCreate(e);
    ENEMY_enterState(e, ENEMY_STATE_IDLE);
    return e;
  }

  // One frame of the fight.
  void fight() {
    ENEMY_frameBegin();
    GameEntityExt* px = GAME_ext(player);
    px->previousPosition = ECOLL_modelPosition(player);  // as the entity passes keep it
    for (EntityRec* e : enemies) ENEMY_think(e);
    ENEMY_runFrameList();
    for (EntityRec* e : enemies) ENEMY_physics(e);
    for (EntityRec* e : enemies) ENEMY_brains(e);
    msg_deliverQueued();
    FIGHT_updateAttackers(player);
    px->pendingHit = FightDamageRecord();
  }

  // The reference: posing and hit volumes of the same 30.
  void pose() {
    for (EntityRec* e : enemies) {
      HX_MODEL* model = GAME_ext(e)->model;
      ANM_advance(model->animator);
      ANM_evaluate(model->animator);
      MODEL_applyAnimation(model);
      HX_mtxLinkUpdate(MODEL_getRootLink(model));
      ECOLL_updateVolumes(e);
    }
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_EnemyFrame(benchmark::State& state) {
  Rig& r = rig();
  double targeting = 0, attacking = 0, near = 0;
  for (auto _ : state) {
    r.fight();
    state.PauseTiming();
    const VEC3 p = ECOLL_modelPosition(r.player);
    for (EntityRec* e : r.enemies) {
      EnemyDataBlock* d = ENEMY_data(e);
      targeting += ENEMY_refGet(&d->target) == r.player;
      attacking += (d->requests & ENEMY_RQ_ATTACK) != 0;
      const VEC3 q = ECOLL_modelPosition(e);
      near += (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) < 4.0f * 4.0f;
    }
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations()) * kEnemies;
  state.counters["targeting"] = targeting / n;
  state.counters["attacking"] = attacking / n;
  state.counters["within_4"] = near / n;
}
BENCHMARK(BM_EnemyFrame)->Unit(benchmark::kMicrosecond);

void BM_PoseFrame(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) r.pose();
}
BENCHMARK(BM_PoseFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_EnemyFrame", "BM_PoseFrame"}});
  return 0;
}
