// A Fetter, Gimps and a player for the Fetter's and the Gimp's tests: the
// AI fixture's written fighter as the model of each, standing in its
// spatial list so the Gimp search finds them, the Fetter with its compiled
// tuning, its type's state table, brain and record, the Gimps with their
// own table and brain. The fight's damage messages are recorded (target,
// attacker, damage) and their records freed. Frames are 1/30 s.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/ai/ai_fixture.h"
#include "enemies/ai/turn.h"
#include "enemies/types/fetter.h"
#include "enemies/types/gimp.h"
#include "enemies/types/typeinfo.h"
#include "game/combat/fight.h"
#include "shell/core/blocklist.h"
#include "shell/core/memory.h"
#include "world/clock/gameclock.h"

namespace fettertest {

struct Damage {
  EntityRec* target;
  EntityRec* attacker;
  float damage;
};
inline std::vector<Damage>* g_damage = nullptr;

}  // namespace fettertest

class FetterUp : public EnemyAiUp {
 protected:
  void SetUp() override {
    EnemyAiUp::SetUp();
    if (HasFatalFailure()) return;
    fettertest::g_damage = &damage_;
    for (const char* name : {FMESS_DAMAGED, FMESS_DAMAGED_INFO}) {
      if (MSG_find(name)) continue;
      MSG_declare(name, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0),
                  MSG_IMMEDIATE);
      fetterDeclared_.push_back(name);
    }
    MSG_addHandler(recordDamage, FMESS_DAMAGED, 0);
    fetterTable_ = *ENEMY_typeStateTable(ENEMY_TYPE_FETTER);
    gimpTable_ = *ENEMY_typeStateTable(ENEMY_TYPE_GIMP);
    g_enemySteps.turnToTarget = ENEMY_turnToTarget;
    g_enemy.counters.streak = 0;
  }
  void TearDown() override {
    MSG_removeHandler(recordDamage, FMESS_DAMAGED);
    killAll();
    for (const char* name : fetterDeclared_) MSG_undeclare(name);
    fettertest::g_damage = nullptr;
    EnemyAiUp::TearDown();
  }

  // A Fetter at a place, at a level (from 1), facing -y.
  EntityRec* fetter(const char* name, VEC3 at, int32_t level = 1) {
    EntityRec* e = fighter(name, true, at);
    if (!e || !ext(e)->hitVolumes) return nullptr;
    enlist(e);
    EnemyDataBlock* d = block(e);
    d->type = ENEMY_TYPE_FETTER;
    d->stateTable = &fetterTable_;
    d->animTable = &fetterAnims_;
    d->tuning = ENEMY_typeTuning(ENEMY_TYPE_FETTER);
    ENEMY_setLevel(e, level);
    d->brain = FETTER_brain;
    FETTER_createRecord(e);
    return e;
  }
  // An active Gimp at a place.
  EntityRec* gimp(const char* name, VEC3 at) {
    EntityRec* g = fighter(name, true, at);
    if (!g || !ext(g)->hitVolumes) return nullptr;
    enlist(g);
    EnemyDataBlock* d = block(g);
    d->type = ENEMY_TYPE_GIMP;
    d->stateTable = &gimpTable_;
    d->brain = GIMP_brain;
    d->state = g_enemy.baseTable.states[ENEMY_STATE_IDLE];
    ext(g)->health = ext(g)->maxHealth = 3.0f;
    return g;
  }
  // A player within reach that the Fetter targets.
  EntityRec* victim(EntityRec* f, VEC3 at) {
    EntityRec* p = player(at);
    if (!p) return nullptr;
    ENEMY_refSet(&block(f)->target, p);
    VEC3 me;
    ENEMY_position(f, &me);
    block(f)->targetDistance = std::sqrt((at.x - me.x) * (at.x - me.x) + (at.y - me.y) * (at.y - me.y));
    return p;
  }
  static FetterState* rec(EntityRec* f) { return FETTER_state(f); }
  // Brain steps of a frame each.
  void think(EntityRec* f, int32_t frames = 1) {
    for (int32_t i = 0; i < frames; ++i) {
      PF_clockAdvance(33);
      FETTER_brain(f);
    }
  }

  static int recordDamage(MsgHandle, MsgHandlerHandle, MsgWord* args) {
    auto* r = static_cast<FightDamageRecord*>(MSG_argPtr(args, 1));
    if (fettertest::g_damage && r)
      fettertest::g_damage->push_back({static_cast<EntityRec*>(MSG_argPtr(args, 0)), r->attacker, r->damage});
    MEM_free(r);
    return 0;
  }

  // The Fetter's animations: none, so every state it enters has nothing
  // playing and ends at once.
  AnimTable fetterAnims_ = {nullptr, 0, "$(GLOBAL)/chars/fighter", nullptr, 0, nullptr};
  EnemyStateTable fetterTable_;
  EnemyStateTable gimpTable_;
  std::vector<fettertest::Damage> damage_;
  std::vector<const char*> fetterDeclared_;
};
