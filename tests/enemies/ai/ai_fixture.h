// Enemies and players whose hit volumes stand in one spatial list, so the
// AI's queries of the shapes near an enemy find them: enemies facing -y with
// perception values, players with the fixture model and the game flags of a
// target.
#pragma once
#include <gtest/gtest.h>

#include "enemies/state_fixture.h"
#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/player/update.h"
#include "world/collision/spatial.h"
#include "world/entity/entityclass.h"

#include <deque>

inline constexpr uint32_t kTargetSeenFlags = PLAYER_GF_CANDIDATE | PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING;

class EnemyAiUp : public EnemyStatesUp {
 protected:
  void SetUp() override {
    EnemyStatesUp::SetUp();
    if (HasFatalFailure()) return;
    list_ = COLL_spatialCreate();
    s_aiList = list_;
    EcollHooks hooks = {};
    hooks.locationList = [](LocationBlock*) { return s_aiList; };
    ECOLL_setHooks(&hooks);
  }
  void TearDown() override {
    restoreKinds();
    killAll();
    ECOLL_setHooks(nullptr);
    COLL_spatialFree(list_);
    s_aiList = nullptr;
    EnemyStatesUp::TearDown();
  }

  // Puts the entity's volumes into the fixture's list at its place.
  void enlist(EntityRec* e) {
    e->location = reinterpret_cast<LocationBlock*>(location_);
    ECOLL_settle(e);
    ECOLL_spatialMove(ext(e)->hitVolumes);
  }
  // An enemy facing -y at a place, with the perception values.
  EntityRec* watcher(const char* name, VEC3 at, float fov = 360.0f) {
    EntityRec* e = fighter(name, true, at);
    if (!e || !ext(e)->hitVolumes) return nullptr;
    enlist(e);
    ext(e)->visualRange = 10.0f;
    ext(e)->visualFov = fov;
    ext(e)->audioRange = 5.0f;
    ext(e)->maxHeightDifference = 2.0f;
    return e;
  }
  // A player with the fixture model and volumes at a place.
  EntityRec* player(VEC3 at, uint32_t flags = kTargetSeenFlags) {
    EntityRec* p = spawn();
    if (!p) return nullptr;
    IV_entitySetModel(p, "$(GLOBAL)/chars/fighter/fighter", 1, "$(GLOBAL)/chars/fighter/fighter");
    if (!ext(p)->model) return nullptr;
    ECOLL_setModelPosition(p, at);
    if (!ext(p)->hitVolumes) ECOLL_createVolumes(p);
    if (!ext(p)->hitVolumes) return nullptr;
    enlist(p);
    ext(p)->gameFlags = (ext(p)->gameFlags & ~kTargetSeenFlags) | flags;
    return p;
  }

  // A placed entity of another kind (an obstacle) with a shape radius: an
  // enemy record whose class is a copy with the kind changed, given back
  // by restoreKinds before the record is killed.
  EntityRec* obstacle(const char* name, VEC3 at, int32_t kind, float radius) {
    EntityRec* o = fighter(name, true, at);
    if (!o || !ext(o)->hitVolumes) return nullptr;
    enlist(o);
    ext(o)->hitVolumes->node.radius = radius;
    kinds_.push_back({o, o->cls, *o->cls});
    kinds_.back().copy.typeCode = kind;
    o->cls = &kinds_.back().copy;
    return o;
  }
  void restoreKinds() {
    for (auto& k : kinds_) k.entity->cls = k.original;
    kinds_.clear();
  }

  struct KindSwap {
    EntityRec* entity;
    EntityClassDef* original;
    EntityClassDef copy;
  };
  std::deque<KindSwap> kinds_;
  static inline SpatialList* s_aiList = nullptr;
  SpatialList* list_ = nullptr;
  // Stands in for the location the list belongs to; only its address is used.
  alignas(16) unsigned char location_[4096] = {};
};
