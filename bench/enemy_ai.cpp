// One frame of enemy AI: 30 enemies of a small type (five level rows, four
// attack definitions, sixteen sequences) round one player on a 5,000-triangle
// mesh with a 1,000-node waypoint network. Timed: for every enemy the ground
// probes, the AI steps in the order think runs them (target, move vector,
// decision, alerts, attack choice), the route update of the brains and the
// claim of the frame list. Between frames, untimed, each enemy steps 0.05
// along its wanted direction and goes back to its place on the ring when it
// comes within 2.5 of the player (its stand point is 2 from it) or leaves
// the floor; a started attack is ended at once. The reference is the entity-collision resolve of the same
// 30 entities (as bench/entity_collision.cpp times it), run in the same
// program. Target: under 1 ms per frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "enemies/ai/attack.h"
#include "enemies/ai/move.h"
#include "enemies/ai/probes.h"
#include "enemies/ai/route.h"
#include "enemies/ai/steer.h"
#include "enemies/ai/target.h"
#include "enemies/core/enemy.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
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
#include "script_rig.h"
#include "walker_rig.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "wnd_writer.h"
#include "world/anim/animcache.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/collision/wcoll.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"
#include "world/path/network.h"

namespace {

constexpr int kEnemies = 30;
constexpr float kCentreX = 25.0f, kCentreY = 15.0f;
constexpr float kRing = 8.0f;
constexpr float kStep = 0.05f;
// Nearer the player than this, an enemy goes back to the ring (its stand
// point is 2 from the player), so that the routes keep being followed.
constexpr float kBack = 2.5f;

SpatialList* g_list = nullptr;

struct Body {
  EntityClassDef cls = {};
  EntityRec* rec = nullptr;
  WorldCollideState state = {};
  EnemyDataBlock data = {};
  PlayerDataBlock player = {};
  VEC3 home = {};
};

struct Rig {
  MemSizeClass rows[LUAMEM_GAME_CLASS_COUNT];
  std::string dir;
  EntityList* list = nullptr;
  std::vector<Body*> enemies;
  std::vector<EntityRec*> records;  // the enemies' records
  Body* player = nullptr;
  alignas(16) unsigned char location[sizeof(LocationBlock)] = {};
  EcollLevel level = {};
  EnemyLevelRow levels[5];
  EnemyAttackDef defs[4];
  EnemyAttackSequence seqs[16];
  EnemyTypeTuning tuning = {};

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-enemyai-XXXXXX", 256u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 500, 16, 300)) std::abort();
    COLL_initShapeSets();
    PATH_init();
    g_clockTiming.rate = 30.0f;
    g_clockTiming.step = 1.0f / 30.0f;
    g_clockTiming.step30 = 1.0f;
    g_clockTiming.step60 = 2.0f;
    enemy_clear();  // the module defaults: aggression and patience
    startEntities();
    writeLevel();
    benchrig::writeWalker(dir);
    buildTuning();
    player = spawn("player", 1, {kCentreX, kCentreY, 0.0f});
    player->rec->flags |= ENTITY_LIVE;
    GAME_ext(player->rec)->classData = &player->player;
    GAME_ext(player->rec)->gameFlags = PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING;
    for (int i = 0; i < kEnemies; ++i) {
      const float a = 6.2831853f * static_cast<float>(i) / kEnemies;
      const VEC3 at = {kCentreX + kRing * std::cos(a), kCentreY + kRing * std::sin(a), 0.0f};
      Body* b = spawn(("enemy" + std::to_string(i)).c_str(), ENEMY_CLASS_KIND, at);
      setUpEnemy(b, i);
      enemies.push_back(b);
      records.push_back(b->rec);
    }
    RAND_seed(1234);
  }

  // The script core's class constructor and an entity list of game-entity
  // records, so that kept references find their records.
  void startEntities() {
    benchscript::start(rows);
    ENTITY_init(64);
    list = ENTITY_newList(64, 64, GAME_ENTITY_RECORD_SIZE, "EntityClass", 0);
    if (!list) std::abort();
  }

  // 50 x 50 squares of two triangles (5,000), and 40 x 25 nodes 1.25 apart
  // (1,000) in regions of 5 x 5.
  void writeLevel() {
    if (!TOOLS_writeFile((dir + "/level.wcd").c_str(), WCD_build(WCD_gridMesh(50, 50, 1.0f)))) std::abort();
    if (!TOOLS_writeFile((dir + "/level.wnd").c_str(), WND_build(WND_gridNetwork(40, 25, 1.25f, 5, 4.0f))))
      std::abort();
    auto* loc = reinterpret_cast<LocationBlock*>(location);
    std::snprintf(loc->map, sizeof loc->map, "%s/level", dir.c_str());
    ECOLL_worldInit();
    ECOLL_openLevelCollision(loc, &level);
    if (!level.mesh || level.mesh->faceCount != 5000) std::abort();
    PathNetwork* net = PATH_load(loc->map);
    if (!net || net->nodeCount != 1000) std::abort();
    level.waypoints = net;
    ECOLL_setCurrentLevel(&level);
    g_list = level.list;
    EcollHooks hooks = {};
    hooks.locationList = [](LocationBlock*) { return g_list; };
    ECOLL_setHooks(&hooks);
  }

  void buildTuning() {
    for (int i = 0; i < 5; ++i) {
      levels[i] = ENEMY_defaultLevelRow;
      levels[i].minAttackWeight = 0.2f;
      levels[i].maxAttackWeight = 0.3f;
      levels[i].minAttackRange = 1.0f;
      levels[i].maxAttackRange = 3.0f;
    }
    for (int i = 0; i < 4; ++i) {
      defs[i] = EnemyAttackDef();
      defs[i].rangeMin = 1.0f + static_cast<float>(i);
      defs[i].rangeMax = 2.0f + static_cast<float>(i);
    }
    for (int i = 0; i < 16; ++i) {
      seqs[i] = EnemyAttackSequence();
      seqs[i].level = 1 + i % 5;
      seqs[i].count = 1;
      seqs[i].attack1 = 1 + i % 3;
      seqs[i].probability = 1.0f;
    }
    tuning.levels = levels;
    tuning.levelCount = 5;
    tuning.attackDefs = defs;
    tuning.attackDefCount = 4;
    tuning.sequences = seqs;
    tuning.sequenceCount = 16;
  }

  // A record of the list with its own class of the kind, a model with a
  // collision volume at a place, standing on the mesh.
  Body* spawn(const char* name, int32_t kind, VEC3 at) {
    auto* b = new Body();
    MSG_send(ET_NEW, name, "EntityClass", static_cast<const char*>(nullptr));
    b->rec = ENTITY_findGlobal(name);
    if (!b->rec) std::abort();
    b->cls = *b->rec->cls;
    b->cls.typeCode = kind;
    b->rec->cls = &b->cls;
    b->rec->location = reinterpret_cast<LocationBlock*>(location);
    GameEntityExt* x = new (GAME_ext(b->rec)) GameEntityExt();
    IV_entitySetModel(b->rec, (dir + "/walker").c_str(), 1, nullptr);
    if (!x->model) std::abort();
    b->home = at;
    place(b, at);
    x->worldCollide = &b->state;
    x->gameFlags = ECOLL_FLAG_ON_FLOOR;
    ECOLL_createVolumes(b->rec);
    if (!x->hitVolumes) std::abort();
    ECOLL_resetWorldCollision(b->rec);
    ECOLL_settle(b->rec);
    ECOLL_spatialMove(x->hitVolumes);
    return b;
  }

  static void place(Body* b, VEC3 at) {
    GameEntityExt* x = GAME_ext(b->rec);
    MTX& m = MODEL_getRootLink(x->model)->local;
    m.m[3][0] = at.x;
    m.m[3][1] = at.y;
    m.m[3][2] = at.z;
    HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
    x->previousPosition = at;
  }

  void setUpEnemy(Body* b, int i) {
    GameEntityExt* x = GAME_ext(b->rec);
    x->classData = &b->data;
    x->visualRange = 20.0f;
    x->audioRange = 20.0f;
    x->visualFov = 360.0f;
    x->maxHeightDifference = 2.0f;
    x->health = x->maxHealth = 10.0f;
    EnemyDataBlock* d = &b->data;
    d->activity = ENEMY_ACT_ACTIVE | ENEMY_ACT_WAYPOINTS;
    d->tuning = &tuning;
    d->levelIndex = i % 3;
    d->level = levels[d->levelIndex];
    d->level.reach = 3.0f;
    d->attackDefs = defs;
    d->attackDefCount = 4;
    d->sequences = seqs;
    d->sequenceCount = 16;
    d->attackRange = 2.0f;
    d->attackWeight = 0.25f;
    d->turnRate = 0.1f;
    d->stageWait = -1.0f;
    ENEMY_routeCreate(b->rec);
    if (!d->route.node.path) std::abort();
    // The arbitration's stand point: 2 from the player on the enemy's side.
    const float dx = b->home.x - kCentreX, dy = b->home.y - kCentreY;
    const float l = std::sqrt(dx * dx + dy * dy);
    d->goalValid = 1;
    d->goal = {kCentreX + 2.0f * dx / l, kCentreY + 2.0f * dy / l, 0.0f};
  }

  // The timed frame of the AI.
  void think() {
    for (Body* b : enemies) ENEMY_probeGround(b->rec);
    for (Body* b : enemies) {
      EntityRec* e = b->rec;
      ENEMY_updateTarget(e);
      ENEMY_updateMove(e);
      ENEMY_decide(e);
      ENEMY_alertOthers(e);
      ENEMY_chooseAttack(e);
    }
    for (Body* b : enemies) ENEMY_routeUpdate(b->rec);
    for (Body* b : enemies) ENEMY_routeClaim(b->rec);
  }

  // The untimed legs and the end of every attack.
  void walk() {
    for (Body* b : enemies) {
      EnemyDataBlock* d = &b->data;
      GameEntityExt* x = GAME_ext(b->rec);
      d->requests &= ~ENEMY_RQ_ATTACK;
      d->attackCommitted = 0;
      const MTX& m = MODEL_getRootLink(x->model)->local;
      VEC3 at = {m.m[3][0], m.m[3][1], m.m[3][2]};
      const float wx = d->wantedDirection.x, wy = d->wantedDirection.y;
      const float wl = std::sqrt(wx * wx + wy * wy);
      if (wl > 1e-6f) at = {at.x + wx / wl * kStep, at.y + wy / wl * kStep, at.z};
      const float dx = at.x - kCentreX, dy = at.y - kCentreY;
      WcollWalkResult walk = {};
      if (dx * dx + dy * dy < kBack * kBack || WCOLL_locate(level.mesh, &b->state, &walk, &at) == WCOLL_BLOCKED) {
        at = b->home;
        ECOLL_resetWorldCollision(b->rec);
      }
      place(b, at);
      ECOLL_settle(b->rec);
      ECOLL_spatialMove(x->hitVolumes);
    }
  }

};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_EnemyAiFrame(benchmark::State& state) {
  Rig& r = rig();
  double targets = 0, routed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.walk();
    state.ResumeTiming();
    r.think();
    state.PauseTiming();
    for (Body* b : r.enemies) {
      targets += ENEMY_refGet(&b->data.target) ? 1 : 0;
      VEC3 way;
      routed += ENEMY_routeDirection(b->rec, &way);
    }
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["with_target"] = benchmark::Counter(targets / n);
  state.counters["with_route"] = benchmark::Counter(routed / n);
}
BENCHMARK(BM_EnemyAiFrame)->Unit(benchmark::kMicrosecond);

// Reference: the entity-collision resolve of the same 30 enemies.
void BM_CollisionFrame(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) {
    state.PauseTiming();
    r.walk();
    state.ResumeTiming();
    benchrig::collideFrame(r.records);
  }
}
BENCHMARK(BM_CollisionFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios({{"BM_EnemyAiFrame", "BM_CollisionFrame"}});
  return 0;
}
