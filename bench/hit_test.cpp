// One frame of combat volumes: 20 characters of 12 hit volumes each in one
// spatial list, 4 of them swinging a weapon at a time; every character's
// volumes are updated and hit-tested against its neighbours
// (ECOLL_updateVolumes and ECOLL_hitTest for all). The frame's pose
// evaluation, which the volumes follow, is timed apart as a reference.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "headless_device.h"
#include "hxd_writer.h"
#include "streamfile.h"
#include "render/resources/model.h"
#include "standalone.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/clock/gameclock.h"
#include "world/collision/shapeset.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace {

// Times hit testing on a grid of animated characters that share one model and one animation, both
// written to a temporary directory at start-up. A single rig, built on first use, starts the
// services, writes the files and spawns the characters, and both benchmarks then reuse it. A frame
// first poses the characters, then moves their volumes to the new pose, then tests them; the first
// benchmark leaves the posing out of its time and the second times nothing else. Hits come back
// through a message handler that raises a global counter.
constexpr int kCharacters = 20;
constexpr int kColumns = 5;
constexpr float kSpacing = 1.2f;

// Global because the location hook is a lambda without captures and has no other way to reach the
// list.
SpatialList* g_list = nullptr;
int g_hits = 0;

int onDamaged(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_hits;
  return 0;
}
float unitModifier(EntityRec*) { return 1.0f; }

// The record lives inside storage and points back at cls, so a Character must stay at one address;
// the rig therefore holds pointers to them.
struct Character {
  EntityClassDef cls = {};
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec = nullptr;
};

struct Rig {
  std::string dir;
  std::vector<Character*> characters;
  alignas(16) unsigned char location[sizeof(LocationBlock)] = {};
  float time = 0;

  Rig() {
    dir = standalone::startFilesIn("/tmp/ember-bench-hit-XXXXXX", 256u << 20);
    if (dir.empty()) std::abort();
    standalone::startHeadlessRenderer(64u << 20);
    standalone::startMessages();
    if (!ANM_init(0, 500, 16, 300)) std::abort();
    COLL_initShapeSets();
    g_list = COLL_spatialCreate();
    EcollHooks hooks = {};
    hooks.locationList = [](LocationBlock*) { return g_list; };
    ECOLL_setHooks(&hooks);
    GameEnemyHooks enemies;
    enemies.ENEMY_getDamageModifier = unitModifier;
    GAME_setEnemyHooks(&enemies);
    MSG_declare("FMESS_DAMAGED_INFO", nullptr,
                MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_FLOAT, MSG_PARAM_POINTER, 0), MSG_IMMEDIATE);
    MSG_declare("FMESS_DAMAGED", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_BLOCK, 0, 0), MSG_IMMEDIATE);
    MSG_addHandler(onDamaged, "FMESS_DAMAGED", MSG_HANDLER_RAW);
    g_clockTiming.rate = 60.0f;
    g_clockTiming.step = 1.0f / 60.0f;
    // The files must exist before the first spawn, which loads them by their shared base name.
    writeCharacter();
    for (int i = 0; i < kCharacters; ++i) spawn(i);
  }

  // A body cylinder, ten vulnerable boxes up the body and a weapon box whose
  // attack is keyed from frame 10 to 20 of 30.
  void writeCharacter() {
    if (!TOOLS_writeFile((dir + "/fighter.hxd").c_str(), HXD_write(HXD_oneObject("body")))) std::abort();
    AnwAnim a = ANW_withRoot(30);
    // Adds a bone under bone 0 with a collision shape on it, and returns the bone's index so that
    // value tracks can be attached. The position has a second key at frame 30, 0.2 further along
    // x, so the volumes shift as the animation plays.
    auto bone = [&](const std::string& name, float x, float y, float z, int32_t shape, float sa, float sb,
                    float sc) {
      AnwBone b;
      b.name = name;
      b.parent = 0;
      AnwKey k0, k1;
      k0.v[0] = x;
      k0.v[1] = y;
      k0.v[2] = z;
      k1 = k0;
      k1.time = 30;
      k1.v[0] = x + 0.2f;
      b.pos = {k0, k1};
      b.rot.push_back(AnwKey());
      a.bones.push_back(b);
      AnwColl c;
      c.bone = static_cast<int32_t>(a.bones.size()) - 1;
      c.shape = shape;
      c.a = sa;
      c.b = sb;
      c.c = sc;
      a.coll.push_back(c);
      return c.bone;
    };
    bone("COLL:body", 0, 0, 0, 2, 0.4f, 1.8f, 0);
    for (int i = 0; i < 10; ++i) {
      const int32_t b = bone("COLL:part" + std::to_string(i), 0, 0, 0.18f * i, 0, 0.3f, 0.3f, 0.2f);
      AnwVar v;
      v.bone = b;
      v.id = 12;
      v.keys.push_back({0, 1.0f, 0, 0});
      a.vars.push_back(v);
      AnwVar w = v;
      w.id = 25;  // keeps the part a volume of its own
      a.vars.push_back(w);
    }
    const int32_t weapon = bone("COLL:weapon", 0, -0.7f, 1.0f, 0, 0.1f, 1.0f, 0.1f);
    AnwVar attack;
    attack.bone = weapon;
    attack.id = 13;
    // The keys at 9 and 10, and at 20 and 21, confine each change of value to a single frame.
    // Swinging characters are posed at frames 10 to 19, so they stay within the stretch where the
    // value is 2.
    attack.keys = {{0, 0, 0, 0}, {9, 0, 0, 0}, {10, 2.0f, 0, 0}, {20, 2.0f, 0, 0}, {21, 0, 0, 0}};
    a.vars.push_back(attack);
    if (!ANW_writeFile((dir + "/fighter.ANI").c_str(), ANW_build(a, AnwOptions()))) std::abort();
  }

  void spawn(int i) {
    auto* c = new Character();
    // With five columns, alternating by index gives a chequerboard: character 7 has type 2, while
    // 6 and 8 beside it and 2 and 12 in the next rows have type 1.
    c->cls.typeCode = i % 2 ? 2 : 1;
    c->rec = new (c->storage) EntityRec();
    c->rec->cls = &c->cls;
    c->rec->location = reinterpret_cast<LocationBlock*>(location);
    // The extension must be constructed before the model is set, because the model pointer is kept
    // in it.
    new (GAME_ext(c->rec)) GameEntityExt();
    IV_entitySetModel(c->rec, (dir + "/fighter").c_str(), 1, nullptr);
    HX_MODEL* model = GAME_ext(c->rec)->model;
    if (!model || !model->animator) std::abort();
    MTX& m = MODEL_getRootLink(model)->local;
    // Row 3 of the matrix holds the translation: character 7 stands at x 2.4, y 1.2. The link is
    // updated before the volumes are created, so that they can start from this place.
    m.m[3][0] = (i % kColumns) * kSpacing;
    m.m[3][1] = (i / kColumns) * kSpacing;
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
    ECOLL_createVolumes(c->rec);
    if (!GAME_ext(c->rec)->hitVolumes) std::abort();
    characters.push_back(c);
  }

  // Poses every character at this frame's time; one in five swings.
  void pose() {
    time += 1.0f;
    for (size_t i = 0; i < characters.size(); ++i) {
      HX_MODEL* model = GAME_ext(characters[i]->rec)->model;
      // Characters 0, 5, 10 and 15, the first column, cycle through frames 10 to 19; the first
      // call gives them frame 11. The rest are evaluated too, but stay at frame 0.
      const float t = i % 5 == 0 ? 10.0f + static_cast<float>(static_cast<int>(time) % 10) : 0.0f;
      ANM_nodeSetTime(model->animator->root, t);
      ANM_evaluate(model->animator);
      MODEL_applyAnimation(model);
      HX_mtxLinkUpdate(MODEL_getRootLink(model));
    }
  }

  void volumesAndHits() {
    // Two separate passes, so that no character is tested against a neighbour whose volumes are
    // still at the previous frame's pose.
    for (Character* c : characters) ECOLL_updateVolumes(c->rec);
    for (Character* c : characters) ECOLL_hitTest(c->rec);
  }
};

Rig& rig() {
  static Rig r;  // once: the root block is never given back
  return r;
}

void BM_HitFrame(benchmark::State& state) {
  Rig& r = rig();
  // The library may call this function several times while it settles the iteration count, so hits
  // from an earlier call must not be carried over.
  g_hits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    r.pose();
    state.ResumeTiming();
    r.volumesAndHits();
  }
  state.counters["hits/frame"] = benchmark::Counter(static_cast<double>(g_hits) / state.iterations());
  // One character's count stands for the others, as they are all built from the same files.
  state.counters["volumes"] = GAME_ext(r.characters[0]->rec)->hitVolumes->count;
}
BENCHMARK(BM_HitFrame)->Unit(benchmark::kMicrosecond);

// Reference: the pose evaluation of the same 20 characters.
void BM_PoseFrame(benchmark::State& state) {
  Rig& r = rig();
  for (auto _ : state) r.pose();
}
BENCHMARK(BM_PoseFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
