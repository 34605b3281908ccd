// Fighters for the fight tests: the combat fixture's renderer, animation and
// volumes, with the script core (the class constructor of system.lua
// loaded) and the entity core with one game-entity list, so that fighters
// are real records that the list upkeep kills, releases and reuses.
//
// Classes "Hero" (type code 1), "Foe" (2) and "Overlord" (3) derive from
// "GameEntityClass"; every fighter gets a GameEntityExt, health 100 and,
// when asked, the fixture character's model at a place.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "game/combat_fixture.h"
#include "game/combat/fight.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "game/player/player.h"
#include "script/script_fixture.h"
#include "shell/core/blocklist.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

class FightUp : public CombatUp {
 protected:
  enum { kPlayer = 1, kEnemy = 2, kBoss = 3 };

  void SetUp() override {
    CombatUp::SetUp();
    if (HasFatalFailure()) return;
    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
    std::ifstream in(std::string(EMBER_TEST_DATA) + "/../../data/global/scripts/system.lua");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty());
    ASSERT_EQ(0, SCRIPT_runString(text.str().c_str(), "=system.lua"));
    ASSERT_EQ(1, ENTITY_init(16));
    elist_ = ENTITY_newList(8, 8, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 0);
    ASSERT_NE(nullptr, elist_);
    // Released records stay poisoned until reused: a read of one is reported.
    BLOCKLIST_setPoisonFree(elist_->blocks, 1);
    const char* names[] = {"Hero", "Foe", "Overlord"};
    for (int k = 0; k < 3; ++k) {
      classes_[k] = ENTITY_registerClass(names[k], "GameEntityClass");
      ASSERT_NE(nullptr, classes_[k]);
      classes_[k]->typeCode = k + 1;
    }
    for (const char* state : {"animFinished", "noInput", "actionFinished", "invincible", "deadlyToAttack", "plutonian"})
      ENTITY_addState(classes_[0], state);
    ENTITY_findClass("GameEntityClass")->free = freeFighter;
    writeCharacter("fighter", heroBones());
  }

  void TearDown() override {
    if (elist_) {
      for (EntityRec* e = elist_->first; e; e = e->next) e->flags &= ~ENTITY_LIVE;
      ENTITY_destroyList(elist_);
    }
    elist_ = nullptr;
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    entityscript_clear();
    entity_clear();
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    CombatUp::TearDown();
  }

  // The game's part of a fighter goes with its record.
  static void freeFighter(EntityRec* e) {
    IV_setReactionList(e, nullptr);
    IV_entityFreeModel(e);
  }

  // A live fighter of the kind (1 player, 2 enemy, 3 boss); with a model at
  // (x, y) when `model` is set.
  EntityRec* fighter(int kind, bool model = false, float x = 0, float y = 0) {
    EntityRec* e = ENTITY_create(classes_[kind - 1]);
    EXPECT_NE(nullptr, e);
    if (!e) return nullptr;
    // A table stands in for the script object (the player's records name
    // entities by its reference); the upkeep releases the record as soon as
    // the entity dies.
    const std::string name = "fighter" + std::to_string(e->serial);
    EXPECT_EQ(0, SCRIPT_runString((name + " = {}").c_str(), "=fighter"));
    e->script = SCRIPT_refGlobal(name.c_str(), 1);
    e->flags |= ENTITY_OBJECT_COLLECTED;
    GameEntityExt* x0 = new (GAME_ext(e)) GameEntityExt();
    x0->tracked[0].link = x0->tracked[1].link = -1;
    x0->health = x0->maxHealth = 100.0f;
    x0->pendingHit.attackerState = -1;
    if (model) {
      IV_entitySetModel(e, path("fighter").c_str(), 1, nullptr);
      EXPECT_NE(nullptr, x0->model);
      moveTo(e, x, y);
    }
    return e;
  }

  // A player with a data block: pad 0, the sword at level 0, blood gain 1.0
  // and a blood limit of 100.
  EntityRec* player(bool model = false, float x = 0, float y = 0) {
    EntityRec* e = fighter(kPlayer, model, x, y);
    if (!e) return nullptr;
    blocks_.push_back(std::make_unique<PlayerDataBlock>());
    PlayerDataBlock* d = blocks_.back().get();
    d->padIndex = 0;
    d->weaponKind = 1;
    d->maxAttackWeight = 1.01f;
    d->damageMultiplier = 1.0f;
    d->bloodGain = 1.0f;
    d->bloodLimit = 100.0f;
    d->bloodMax = 100.0f;
    d->bloodDrainFactor = 1.0f;
    GAME_ext(e)->classData = d;
    GAME_ext(e)->damageTakenFactor = 1.0f;
    return e;
  }

  static void moveTo(EntityRec* e, float x, float y) {
    HX_MODEL* model = GAME_ext(e)->model;
    MTX& m = MODEL_getRootLink(model)->local;
    m.m[3][0] = x;
    m.m[3][1] = y;
    HX_mtxLinkUpdate(MODEL_getRootLink(model));
  }

  // Kills the entity and runs the list upkeep that releases it.
  void release(EntityRec* e) {
    e->flags &= ~ENTITY_LIVE;
    ENTITY_updateList(elist_);
  }

  // New fighters of the kind until one takes the released record `old`
  // (the block list hands free slots back in its own order); null when none
  // does.
  EntityRec* reuse(EntityRec* old, int kind) {
    for (int i = 0; i < 64; ++i) {
      EntityRec* e = fighter(kind);
      if (!e || e == old) return e;
    }
    return nullptr;
  }

  // A hit record as the volume test makes it.
  static FightDamageRecord* hit(EntityRec* attacker, EntityRec* target, float damage, int32_t state = 0) {
    FightDamageRecord* r = FIGHT_newDamageRecord(attacker, target);
    if (r) {
      r->damage = damage;
      r->attackerState = state;
      r->victimVolume = -1;
    }
    return r;
  }

  std::string eval(const std::string& expression) { return scripttest::evalLocked(L, expression); }

  std::vector<std::unique_ptr<PlayerDataBlock>> blocks_;
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
  EntityList* elist_ = nullptr;
  EntityClassDef* classes_[3] = {};
};
