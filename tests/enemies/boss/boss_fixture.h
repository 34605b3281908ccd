// Bosses for the boss tests: the enemy AI fixture (spatial list, written
// fighter character, players) with the boss class registered and a fixture
// boss kind whose instance init takes a copy of the template table with the
// fixture's animation ids, a small tuning (three levels, nine attacks, a
// few sequences and reaction rows), the fighter's animation table, mode 1
// and the default state. A recorder keeps the boss and fight messages; a
// written waypoint grid and floor mesh can be made the current level's.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "enemies/ai/ai_fixture.h"
#include "enemies/boss/boss.h"
#include "enemies/boss/combat.h"
#include "enemies/boss/gamehooks.h"
#include "enemies/boss/states.h"
#include "game/combat/arbitration.h"
#include "game/combat/worldcoll.h"
#include "shell/core/rand.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "wnd_writer.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/collision/wcoll.h"
#include "world/path/network.h"
#include "world/path/nodes.h"
#include "world/path/route.h"

namespace bosstest {

struct Message {
  std::string name;
  EntityRec* a;
  EntityRec* b;
  int32_t i;
  float f;
};
inline std::vector<Message>* g_messages = nullptr;

// A character text of named bones under one pivot, with five collision
// nodes (shape 5 exists) and the clip names of the fixture's animation
// table, for bosses and props whose links the boss code finds by name.
inline std::string rigText(std::initializer_list<const char*> bones) {
  std::string t = "skeleton\nlength 1\nbone RigPivot -\n";
  for (const char* b : bones) t += std::string("bone \"") + b + "\" RigPivot\n";
  for (int i = 1; i <= 5; ++i) {
    const std::string coll = "\"COLL:part" + std::to_string(i) + "\"";
    t += "bone " + coll + " RigPivot\npos " + coll + " 0 0 0 " + std::to_string(i) + "\ncoll " + coll + " 1 0.5 0.5\n";
  }
  for (const char* clip : {"idle", "walk", "attack", "lock", "hurt", "pose", "block"})
    t += std::string("clip ") + clip + "\nlength 30\nbone RigPivot -\n";
  return t;
}

inline const char* const kRecorded[] = {BOSS_ACTIVATE,   BOSS_DEACTIVATE, BOSS_DEATH_ANIM_FINISHED,
                                        BOSS_ATTACK,     BOSS_REACTION,   BOSS_DEADLY,
                                        FMESS_GOTHURT,   FIGHT_ATTACK_REQUEST};

}  // namespace bosstest

class BossUp : public EnemyAiUp {
 protected:
  void SetUp() override {
    EnemyAiUp::SetUp();
    if (HasFatalFailure()) return;
    s_self = this;
    bosstest::g_messages = &bossMessages_;
    boss_clear();
    savedLevel_ = ECOLL_currentLevel();
    // The game entities' reset message with its entity, as the entity
    // passes declare it (a handler added earlier declared it bare).
    if (!MSG_find(GAMENT_RESET) || MSG_getParamCount(MSG_find(GAMENT_RESET)) == 0) {
      declaredReset_ = !MSG_find(GAMENT_RESET);
      MSG_declare(GAMENT_RESET, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
    }
    BOSS_classInit();
    ASSERT_NE(ENTITY_findClass("BossClass"), nullptr);
    EntityClassDef* cls = ENTITY_registerClass("FixtureBossClass", "BossClass");
    ASSERT_NE(cls, nullptr);
    cls->init = fixtureInit;
    for (const char* name : bosstest::kRecorded) MSG_addHandler(recordBoss, name, 0);
    buildBossTuning();
    RAND_seed(7);
    // The animations advance one frame of the 30-a-second clips a step.
    savedFrameTime_ = ANM_module.frameTime;
    ANM_setFrameTime(g_clockTiming.step);
  }

  void TearDown() override {
    for (const char* name : bosstest::kRecorded) MSG_removeHandler(recordBoss, name);
    restoreKinds();
    killAll();
    ECOLL_setCurrentLevel(savedLevel_);
    if (net_) PATH_free(net_);
    net_ = nullptr;
    if (mesh_) WCOLL_free(mesh_);
    mesh_ = nullptr;
    PATH_shutdown();
    ANM_setFrameTime(savedFrameTime_);
    boss_clear();
    if (declaredReset_) MSG_undeclare(GAMENT_RESET);
    bosstest::g_messages = nullptr;
    s_self = nullptr;
    EnemyAiUp::TearDown();
  }

  // Levels 1..3 (health 10, 20, 30; models "lv1", "lv1", "lv3"), nine
  // attacks of 30-frame clips reaching 0..5 over a full arc, sequences of
  // one attack each, and hurt and dying reactions.
  void buildBossTuning() {
    static const char* const models[3] = {"lv1", "lv1", "lv3"};
    for (int i = 0; i < 3; ++i) {
      levels_[i] = BOSS_defaultLevelVars;
      levels_[i].model = models[i];
      levels_[i].health = 10.0f * static_cast<float>(i + 1);
      levels_[i].scale = 1.0f + 0.5f * static_cast<float>(i);
      levels_[i].damageModifier = 2.0f + static_cast<float>(i);
    }
    for (int i = 0; i < 9; ++i) {
      defs_[i] = BossAttackDef();
      defs_[i].leadIn = enemystates::kAttack;
      defs_[i].loop = enemystates::kHurt;
      defs_[i].leadOut = enemystates::kAttack;
      defs_[i].rangeMin = 0.0f;
      defs_[i].rangeMax = 5.0f;
      defs_[i].swingArc = 360.0f;
      defs_[i].speedModifier = 1.0f;
    }
    for (int i = 0; i < 4; ++i) {
      seqs_[i] = BossAttackSequence();
      seqs_[i].minLevel = 1;
      seqs_[i].count = 1;
      seqs_[i].probability = 1.0f;
      seqs_[i].attack1 = 1 + i;
    }
    reactions_.clear();
    reactions_.push_back({0, enemystates::kHurt, 1.0f, 0});
    reactions_.push_back({1, enemystates::kHurt, 1.0f, 0});
    tuning_ = BossTuning{levels_, 3, defs_, 9, seqs_, 1, reactions_.data(), static_cast<int32_t>(reactions_.size())};
  }

  static void fixtureInit(EntityRec* e) {
    BossDataBlock* d = BOSS_data(e);
    if (!d || !s_self) return;
    s_self->tables_.emplace_back();
    BossBehaviourTable* t = BOSS_copyBehaviourTable(&s_self->tables_.back());
    using namespace enemystates;
    const int32_t anims[13] = {0, 0, kPose, kAttack, 0, kIdle, kWalk, kLock, kHurt, kWalk, kWalk, kWalk, kWalk};
    for (int i = 0; i < 13; ++i) t->anims[i] = anims[i];
    d->table = t;
    d->tuning = &s_self->tuning_;
    d->animTable = &s_self->animTable_;
    d->sequences = s_self->seqs_;
    d->sequenceCount = s_self->tuning_.sequenceCount;
    d->identity = 2;
    d->turnRate = 0.1f;
  }

  // A boss with the fighter's model (or another written character's) and
  // volumes at a place, in mode 1 and the default state.
  EntityRec* boss(const char* name, VEC3 at = {0, 0, 0}, const char* model = "$(GLOBAL)/chars/fighter/fighter") {
    MSG_send(ET_NEW, name, "FixtureBossClass", static_cast<const char*>(nullptr));
    EntityRec* e = ENTITY_findGlobal(name);
    if (!e) return nullptr;
    IV_entitySetModel(e, model, 1, model);
    if (!ext(e)->model) return nullptr;
    ECOLL_setModelPosition(e, at);
    if (!ext(e)->hitVolumes) ECOLL_createVolumes(e);
    if (!ext(e)->hitVolumes) return nullptr;
    enlist(e);
    BossDataBlock* d = BOSS_data(e);
    d->mode = 1;
    d->current = d->table->states[BOSS_DEFAULT];
    BOSS_playAnim(d->animTable, enemystates::kIdle, e);
    bossMessages_.clear();
    return e;
  }
  static BossDataBlock* bd(EntityRec* e) { return BOSS_data(e); }

  // One frame of the three passes.
  void frame(EntityRec* e) {
    BOSS_action(e);
    BOSS_interaction(e);
    BOSS_brains(e);
  }

  // A w x h grid network one unit apart from (0, 0) made the current
  // level's, with a floor mesh under it.
  bool useNetwork(int32_t w, int32_t h) {
    PATH_init();
    const std::string file = path("bossnet.wnd");
    if (TOOLS_writeFile(file.c_str(), WND_build(WND_gridNetwork(w, h, 1.0f, 4, 2.0f))) != 1) return false;
    net_ = PATH_load(path("bossnet").c_str());
    if (!net_) return false;
    level_ = EcollLevel{nullptr, nullptr, net_};
    ECOLL_setCurrentLevel(&level_);
    return true;
  }
  int32_t occupied(EntityRec* e) {
    BossDataBlock* d = bd(e);
    return d && d->route && d->route->node.path ? d->route->current : -1;
  }

  std::vector<std::string> bossSent() const {
    std::vector<std::string> out;
    for (const auto& m : bossMessages_) out.push_back(m.name);
    return out;
  }
  int bossCount(const char* name) const {
    int n = 0;
    for (const auto& m : bossMessages_) n += m.name == name;
    return n;
  }

  static int recordBoss(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
    bosstest::Message m{message->name, static_cast<EntityRec*>(MSG_argPtr(args, 0)), nullptr, 0, 0.0f};
    const std::string n = message->name;
    if (n == BOSS_ATTACK || n == BOSS_REACTION) m.i = MSG_argInt(args, 1);
    if (n == BOSS_DEADLY) m.f = MSG_argFloat(args, 1);
    if (n == FMESS_GOTHURT || n == FIGHT_ATTACK_REQUEST) m.b = static_cast<EntityRec*>(MSG_argPtr(args, 1));
    if (n == FMESS_GOTHURT) m.f = MSG_argFloat(args, 2);
    if (bosstest::g_messages) bosstest::g_messages->push_back(m);
    return 0;
  }

  static inline BossUp* s_self = nullptr;
  std::deque<BossBehaviourTable> tables_;
  BossLevelVars levels_[3];
  BossAttackDef defs_[9];
  BossAttackSequence seqs_[4];
  std::vector<BossReactionRow> reactions_;
  BossTuning tuning_;
  std::vector<bosstest::Message> bossMessages_;
  EcollLevel* savedLevel_ = nullptr;
  float savedFrameTime_ = 0.0f;
  bool declaredReset_ = false;
  EcollLevel level_ = {};
  PathNetwork* net_ = nullptr;
  WcollMesh* mesh_ = nullptr;
};
