// Characters with combat volumes for the game's tests: a model and an
// animation written by our writers, whose "COLL:" bones carry collision nodes
// and combat variables, on entities of a chosen type code in one spatial list.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "render/hxd_fixture.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/clock/gameclock.h"
#include "world/collision/pool.h"
#include "world/collision/shapeset.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

// Entity type codes the combat tests give their characters.
constexpr int32_t kPlayer = 1, kEnemy = 2;
// Half a turn in radians, as facings are measured.
constexpr float kPi = 3.14159265f;

// One "COLL:" bone: a child of the root at a place, its collision node and
// its variable keys (id, then {time, value} pairs).
struct CombatBone {
  std::string name;
  float at[3];
  int32_t shape;  // 0 box, 1 sphere, 2 cylinder
  float a, b, c;
  std::vector<std::pair<int32_t, std::vector<std::array<float, 2>>>> vars;
};

// An entity of the game list's record size, with its own class.
struct CombatEntity {
  EntityClassDef cls = {};
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec = nullptr;
  GameEntityExt* ext = nullptr;
};

class CombatUp : public HxdUp {
 protected:
  void SetUp() override {
    GAME_clearHooks();
    HxdUp::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
    COLL_initShapeSets();
    list_ = COLL_spatialCreate();
    s_list = list_;
    EcollHooks hooks = {};
    hooks.locationList = [](LocationBlock*) { return s_list; };
    ECOLL_setHooks(&hooks);
    g_clockTiming.rate = 30.0f;
    g_clockTiming.step = 1.0f / 30.0f;
  }
  void TearDown() override {
    for (auto& e : entities_) {
      if (e->ext->hitVolumes) ECOLL_freeRecord(e->ext->hitVolumes, 0);
      IV_entityFreeModel(e->rec);
    }
    entities_.clear();
    COLL_spatialFree(list_);
    s_list = nullptr;
    ECOLL_setHooks(nullptr);
    COLL_shutdownShapeSets();
    POOL_shutdown();
    ANM_shutdown();
    HxdUp::TearDown();
    GAME_clearHooks();
  }

  // Writes model and animation `name`: a root and the bones, 10 frames.
  void writeCharacter(const std::string& name, const std::vector<CombatBone>& bones) {
    writeHxd(name, HXD_oneObject("body"));
    AnwAnim a = ANW_withRoot(10);
    for (const CombatBone& cb : bones) {
      AnwBone b;
      b.name = cb.name;
      b.parent = 0;
      AnwKey k;
      k.v[0] = cb.at[0];
      k.v[1] = cb.at[1];
      k.v[2] = cb.at[2];
      b.pos.push_back(k);
      b.rot.push_back(AnwKey());
      const int32_t index = static_cast<int32_t>(a.bones.size());
      a.bones.push_back(b);
      AnwColl c;
      c.bone = index;
      c.shape = cb.shape;
      c.a = cb.a;
      c.b = cb.b;
      c.c = cb.c;
      a.coll.push_back(c);
      for (const auto& var : cb.vars) {
        AnwVar v;
        v.bone = index;
        v.id = var.first;
        for (const auto& key : var.second) v.keys.push_back({key[0], key[1], 0, 0});
        a.vars.push_back(v);
      }
    }
    ASSERT_EQ(ANW_writeFile(path(name + ".ANI").c_str(), ANW_build(a, AnwOptions())), 1);
  }

  // An entity of the type code with the character's model at (x, y, 0),
  // its volumes made and in the list.
  CombatEntity* spawn(const std::string& name, int32_t type, float x = 0, float y = 0) {
    auto e = std::make_unique<CombatEntity>();
    e->cls.typeCode = type;
    e->rec = new (e->storage) EntityRec();
    e->rec->cls = &e->cls;
    e->rec->serial = 3000 + static_cast<uint32_t>(entities_.size());
    e->rec->location = reinterpret_cast<LocationBlock*>(&location_);
    e->ext = new (GAME_ext(e->rec)) GameEntityExt();
    e->ext->tracked[0].link = e->ext->tracked[1].link = -1;
    IV_entitySetModel(e->rec, path(name).c_str(), 1, nullptr);
    EXPECT_NE(e->ext->model, nullptr);
    if (!e->ext->model) return nullptr;
    placeAt(e.get(), x, y);
    HX_mtxLinkUpdate(MODEL_getRootLink(e->ext->model));
    e->ext->previousPosition = {x, y, 0};
    ECOLL_createVolumes(e->rec);
    entities_.push_back(std::move(e));
    return entities_.back().get();
  }

  static void placeAt(CombatEntity* e, float x, float y) {
    MTX& m = MODEL_getRootLink(e->ext->model)->local;
    m.m[3][0] = x;
    m.m[3][1] = y;
  }

  // Poses the entity's animation at frame t and updates its volumes.
  static void pose(CombatEntity* e, float t) {
    HX_MODEL* model = e->ext->model;
    ANM_nodeSetTime(model->animator->root, t);
    ANM_evaluate(model->animator);
    MODEL_applyAnimation(model);
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
    ECOLL_updateVolumes(e->rec);
  }

  static HitVolume& volume(CombatEntity* e, int32_t i) { return e->ext->hitVolumes->volumes[i]; }

  static inline SpatialList* s_list = nullptr;
  SpatialList* list_ = nullptr;
  std::vector<std::unique_ptr<CombatEntity>> entities_;
  alignas(16) unsigned char location_[sizeof(LocationBlock)] = {};
};

// A fighter: a plain body cylinder, a head that is only vulnerable, a sword
// that deals 2 from frame 5 to 6 and nothing outside, and the base bone.
inline std::vector<CombatBone> heroBones() {
  return {
      {"COLL:body", {0, 0, 0}, 2, 0.5f, 2.0f, 0.0f, {}},
      {"COLL:head", {0, 0, 1.0f}, 0, 0.4f, 0.4f, 0.4f, {{12, {{{0, 1.0f}}}}}},
      {"COLL:sword", {0, -0.5f, 1.0f}, 0, 0.2f, 1.0f, 0.2f, {{13, {{{0, 0}, {4, 0}, {5, 2}, {6, 2}, {7, 0}}}}}},
      {"COLL:base_FRIG1", {0, 0, 0}, 0, 1.0f, 1.0f, 0.1f, {}},
  };
}
