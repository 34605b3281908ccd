// Enemies for the enemies' tests: the player fixture's game (script core,
// entity lists, a player class) with the enemy class registered on top and
// a fixture Swordman class whose instance init is the common one over a
// small tuning block of five levels, four attack definitions (the last a
// block) and sixteen sequences. The steps the core calls into other
// enemy modules are fakes that write a trace; the level hooks' visibility
// test and game flags are fakes too. The clock is the manual one.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/core/enemy.h"
#include "enemies/core/gamehooks.h"
#include "enemies/core/steps.h"
#include "enemies/core/tuning.h"
#include "game/player_fixture.h"
#include "platform/clock.h"
#include "shell/core/rand.h"
#include "shell/msg/sysmsg.h"

namespace enemytest {

struct Fakes {
  std::vector<std::string> trace;   // steps in the order they ran
  std::vector<std::string> models;  // models set, in order
  int32_t flags[6] = {};            // the six done-flags
  int32_t visible = 1;              // what the visibility test finds
  int32_t groupUses[16][6] = {};
};
inline Fakes* g_fakes = nullptr;

inline const EnemyVariantRow kRows[] = {
    {0, "m0", "t0"}, {1, "m1", nullptr}, {3, "m3", "t3"}, {4, "m4", "t4"}, {5, "m5", "t5"}, {7, nullptr, nullptr}};

inline void note(const char* what) { g_fakes->trace.push_back(what); }

}  // namespace enemytest

class EnemyUp : public PlayerUp {
 protected:
  void SetUp() override {
    PlayerUp::SetUp();
    if (HasFatalFailure()) return;
    wasManual_ = PF_clockIsManual();
    if (!wasManual_) PF_clockSetManual(1);
    enemytest::g_fakes = &fakes_;
    enemy_clear();
    ENEMY_clearTunings();
    installSteps();
    installLevelFakes();
    ENEMY_installGameHooks();
    buildTuning();
    ENEMY_setTuning("Swordman", &tuning_);
    beforeClassInit();
    ENEMY_classInit();
    ASSERT_NE(ENTITY_findClass("EnemyClass"), nullptr);
    s_tuning = &tuning_;
    // The fixture's Swordman: the class the enemy class init registered, with
    // the common init over the fixture's tuning.
    EntityClassDef* cls = ENTITY_findClass("SwordmanClass");
    if (!cls) cls = ENTITY_registerClass("SwordmanClass", "EnemyClass");
    ASSERT_NE(cls, nullptr);
    cls->init = [](EntityRec* e) { ENEMY_initCommon(e, ENEMY_TYPE_SWORDMAN, s_tuning, enemytest::kRows); };
    ENEMY_registerMethods(cls);
    ENEMY_setSkinCounts(ENEMY_TYPE_SWORDMAN, 4, 2, 5);
  }

  void TearDown() override {
    killAll();
    ENEMY_moduleShutdown();
    enemy_clear();
    ENEMY_clearTunings();
    ENEMY_resetSteps();
    enemytest::g_fakes = nullptr;
    if (!wasManual_) PF_clockSetManual(0);
    PlayerUp::TearDown();
  }

  // What a test puts in place before the class init (character scripts).
  virtual void beforeClassInit() {}

  // Five level rows (health 10, 20, ...), four definitions (the fourth a
  // block), sixteen sequences of levels 1 to 5.
  void buildTuning() {
    for (int i = 0; i < 5; ++i) {
      levels_[i] = ENEMY_defaultLevelRow;
      levels_[i].health = 10.0f * static_cast<float>(i + 1);
      levels_[i].scale = 1.0f + 0.1f * static_cast<float>(i);
      levels_[i].minAttackWeight = 0.2f;
      levels_[i].maxAttackWeight = 0.3f;
      levels_[i].minAttackRange = 1.0f;
      levels_[i].maxAttackRange = 3.0f;
      levels_[i].damageModifier = 1.0f + static_cast<float>(i);
      levels_[i].drainModifier = 0.5f;
    }
    for (int i = 0; i < 4; ++i) {
      defs_[i] = EnemyAttackDef();
      defs_[i].kind = i == 3 ? 2 : 0;
      defs_[i].rangeMin = 1.0f + static_cast<float>(i);
      defs_[i].rangeMax = 2.0f + static_cast<float>(i);
    }
    for (int i = 0; i < 16; ++i) {
      seqs_[i] = EnemyAttackSequence();
      seqs_[i].level = 1 + i % 5;
      seqs_[i].count = 1;
      seqs_[i].attack1 = 1 + i % 3;
      seqs_[i].probability = 1.0f;
    }
    tuning_ = EnemyTypeTuning();
    tuning_.levels = levels_;
    tuning_.levelCount = 5;
    tuning_.attackDefs = defs_;
    tuning_.attackDefCount = 4;
    tuning_.sequences = seqs_;
    tuning_.sequenceCount = 16;
  }

  void installSteps() {
    using enemytest::note;
    ENEMY_resetSteps();
    EnemySteps& s = g_enemySteps;
    s.takeDamage = [](EntityRec*) { note("damage"); };
    s.applyRequests = [](EntityRec*) { note("requests"); };
    s.roar = [](EntityRec*) { note("roar"); };
    s.updateTarget = [](EntityRec*) { note("target"); };
    s.updateMove = [](EntityRec*) { note("move"); };
    s.decide = [](EntityRec*) { note("decide"); };
    s.alertOthers = [](EntityRec*) { note("alert"); };
    s.chooseAttack = [](EntityRec*) { note("attack"); };
    s.corpseCull = []() { note("cull"); };
    s.setModel = [](EntityRec*, const EnemyVariantRow* row) {
      enemytest::g_fakes->models.push_back(std::string(row->model) + "/" + (row->text ? row->text : "-"));
    };
    s.useGroup = [](int32_t type, int32_t group, int32_t delta) {
      if (type >= 0 && type < 16 && group >= 0 && group < 6) enemytest::g_fakes->groupUses[type][group] += delta;
    };
  }

  void installLevelFakes() {
    GameLevelHooks level = g_gameHooks.level;
    level.FLAG_getValue = [](const char* name) -> int32_t {
      static const char* const names[] = {"doneSoR", "doneCaves", "doneCity", "doneSwamp", "doneGrotto", "doneOrvel2"};
      for (int i = 0; i < 6; ++i)
        if (std::string(name) == names[i]) return enemytest::g_fakes->flags[i];
      return 0;
    };
    level.GAMENT_testVisible = [](EntityRec* e) {
      if (enemytest::g_fakes->visible)
        GAME_ext(e)->gameFlags |= GAMEFLAG_VISIBLE;
      else
        GAME_ext(e)->gameFlags &= ~GAMEFLAG_VISIBLE;
    };
    GAME_setLevelHooks(&level);
  }

  EntityRec* enemy(const char* name) {
    MSG_send(ET_NEW, name, "SwordmanClass", static_cast<const char*>(nullptr));
    return ENTITY_findGlobal(name);
  }
  static EnemyDataBlock* block(EntityRec* e) { return ENEMY_data(e); }

  static inline EnemyTypeTuning* s_tuning = nullptr;
  enemytest::Fakes fakes_;
  EnemyLevelRow levels_[5];
  EnemyAttackDef defs_[4];
  EnemyAttackSequence seqs_[16];
  EnemyTypeTuning tuning_;
  int wasManual_ = 0;
};
