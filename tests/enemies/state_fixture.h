// Enemies that run the real state machine: the enemy fixture with the steps
// of the core's own modules in place (damage, requests, roar, corpses) and
// the AI's steps as fakes that write the trace; a written swordsman whose
// clips carry an attack variable keyed from frame 10 to 20, a one-pose
// clip, and an animation table over them; a recorder of the enemy and
// fight messages. The clock's frame steps are one frame at 30 per second.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character_writer.h"
#include "enemies/core/corpses.h"
#include "enemies/core/damage.h"
#include "enemies/core/states.h"
#include "enemies/enemy_fixture.h"
#include "game/anim/animtable.h"
#include "game/combat/contact.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/clock/gameclock.h"

namespace enemystates {

// Animation ids of the fixture table.
enum : int32_t { kIdle = 1, kWalk = 2, kAttack = 3, kLock = 4, kHurt = 5, kPose = 6, kBlock = 7 };

// The skeleton's bones with their collision nodes; the attack clip is the
// same skeleton 30 frames long with the blade's attack variable keyed.
#define ENEMYSTATES_BONES                    \
  "bone SwordmanPivot -\n"                    \
  "bone Pelvis SwordmanPivot\n"               \
  "pos Pelvis 0 0 0 1\n"                      \
  "bone Head Pelvis\n"                        \
  "pos Head 0 0 0 0.7\n"                      \
  "bone \"COLL:body\" Pelvis\n"               \
  "coll \"COLL:body\" 1 0.5 0.5\n"            \
  "bone \"COLL:blade\" Pelvis\n"              \
  "coll \"COLL:blade\" 0 0.1 0.6 0.1\n"

inline const char* characterText() {
  return "skeleton\n"
         "length 1\n" ENEMYSTATES_BONES
         "var \"COLL:blade\" 13 0 0\n"
         "clip idle\nlength 30\nloop\nbone SwordmanPivot -\n"
         "clip walk\nlength 20\nloop\nbone SwordmanPivot -\n"
         "clip attack\nlength 30\nbone SwordmanPivot -\n"
         "clip lock\nlength 30\nloop\nbone SwordmanPivot -\n"
         "clip hurt\nlength 20\nbone SwordmanPivot -\n"
         "clip pose\nlength 0\nbone SwordmanPivot -\n"
         "clip block\nlength 30\nloop\nbone SwordmanPivot -\n";
}

inline const char* attackClipText() {
  return "length 30\n" ENEMYSTATES_BONES
         "var \"COLL:blade\" 13 0 0\nvar \"COLL:blade\" 13 10 1\nvar \"COLL:blade\" 13 20 0\n";
}

struct Message {
  std::string name;
  EntityRec* a;
  EntityRec* b;
  float f;
  int32_t i;
};
inline std::vector<Message>* g_messages = nullptr;

}  // namespace enemystates

class EnemyStatesUp : public EnemyUp {
 protected:
  void SetUp() override {
    EnemyUp::SetUp();
    if (HasFatalFailure()) return;
    using namespace enemystates;
    g_messages = &messages_;
    savedTiming_ = g_clockTiming;
    g_clockTiming.step = 1.0f / 30.0f;
    g_clockTiming.step30 = 1.0f;
    g_clockTiming.step60 = 2.0f;
    savedGlobals_ = IV_globals;
    writeCharacter();
    if (HasFatalFailure()) return;
    if (!MSG_find(FMESS_GOTHURT)) {
      MSG_declare(FMESS_GOTHURT, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_FLOAT, 0),
                  MSG_IMMEDIATE);
      declared_.push_back(FMESS_GOTHURT);
    }
    if (!MSG_find(FMESS_DEATHBLOW)) {
      MSG_declare(FMESS_DEATHBLOW, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), MSG_IMMEDIATE);
      declared_.push_back(FMESS_DEATHBLOW);
    }
    for (const char* name : kRecorded) MSG_addHandler(record, name, 0);
    realSteps();
    ENEMY_copyStateTable(&table_);
    table_.anims[ENEMY_ANIM_IDLE - 25] = kIdle;
    table_.anims[ENEMY_ANIM_WALK - 25] = kWalk;
    table_.anims[ENEMY_ANIM_LOCK_IDLE - 25] = kLock;
    for (int32_t w = ENEMY_ANIM_LOCK_IN; w <= ENEMY_ANIM_LOCK_RIGHT; ++w) table_.anims[w - 25] = kWalk;
    table_.anims[ENEMY_ANIM_TAUNT - 25] = kIdle;
    table_.anims[ENEMY_ANIM_VICTORY - 25] = kIdle;
    table_.anims[ENEMY_ANIM_BLOCK - 25] = kBlock;
    ENEMY_corpsesClear();
  }

  void TearDown() override {
    for (const char* name : kRecorded) MSG_removeHandler(record, name);
    killAll();
    ENEMY_corpsesClear();
    for (const char* name : declared_) MSG_undeclare(name);
    if (animTableLoaded_) ANIMTAB_unloadAll(&animTable_);
    g_clockTiming = savedTiming_;
    IV_globals = savedGlobals_;
    enemystates::g_messages = nullptr;
    EnemyUp::TearDown();
  }

  // The core's steps, with the AI's as trace-writing fakes.
  void realSteps() {
    using enemytest::note;
    ENEMY_resetSteps();
    EnemySteps& s = g_enemySteps;
    s.updateTarget = [](EntityRec*) {};
    s.updateMove = [](EntityRec*) {};
    s.decide = [](EntityRec*) {};
    s.alertOthers = [](EntityRec*) {};
    s.chooseAttack = [](EntityRec*) { note("choose attack"); };
    s.turnToTarget = [](EntityRec*, float rate) { note(("turn to target " + std::to_string(int(rate))).c_str()); };
    s.testAttack = [](EntityRec*, const EnemyAttackDef*) { return s_testBits; };
    s.queueRoarSound = [](EntityRec*, const char* cue) { note((std::string("cue ") + cue).c_str()); };
    s_testBits = 0;
  }

  void writeCharacter() {
    using namespace enemystates;
    ChwCharacter c;
    std::string error;
    ASSERT_EQ(1, CHW_parse(characterText(), &c, &error)) << error;
    ASSERT_EQ(1, CHW_write(c, path("chars/fighter"), "fighter", "data/chars/fighter/fighter", &error)) << error;
    // Clips carry no variables: the attack clip is written whole.
    AnwAnim attack;
    AnwOptions options;
    ASSERT_EQ(1, ANW_parseText(attackClipText(), &attack, &options, &error)) << error;
    ASSERT_EQ(1, ANW_writeFile(path("chars/fighter/" + CHW_clipFile("fighter", "attack")).c_str(),
                               ANW_build(attack, options)));
    static const char* const roles[] = {"idle", "walk", "attack", "lock", "hurt", "pose", "block"};
    for (int i = 0; i < 7; ++i) {
      names_[i] = std::string("fighter_") + roles[i];
      entries_[i] = AnimTableEntry{i + 1, names_[i].c_str(), (i == 0 || i == 1 || i == 3 || i == 6) ? 1u : 0u,
                                   30.0f, 0, 0};
    }
    animTable_ = AnimTable{entries_, 7, "$(GLOBAL)/chars/fighter", nullptr, 0, nullptr};
    ANIMTAB_preload(&animTable_, 1);
    animTableLoaded_ = true;
  }

  // An active enemy on the fixture table, with the written model when
  // asked, at a place.
  EntityRec* fighter(const char* name, bool withModel = false, VEC3 at = {0, 0, 0}) {
    EntityRec* e = enemy(name);
    if (!e) return nullptr;
    EnemyDataBlock* d = block(e);
    d->stateTable = &table_;
    d->activity |= ENEMY_ACT_ACTIVE;
    d->status |= ENEMY_ST_WAS_ACTIVE;
    if (withModel) {
      static const EnemyVariantRow rows[] = {{0, "$(GLOBAL)/chars/fighter/fighter", "$(GLOBAL)/chars/fighter/fighter"},
                                             {7, nullptr, nullptr}};
      d->variantRows = rows;
      ENEMY_applyVariant(e);
      d->animTable = &animTable_;
      if (ext(e)->model) {
        ECOLL_setModelPosition(e, at);
        if (!ext(e)->hitVolumes) ECOLL_createVolumes(e);
      }
    }
    fakes_.trace.clear();
    messages_.clear();
    return e;
  }

  // A slot of a recording table: notes "slot N" when called.
  template <int N>
  static void slotNote(EntityRec*) {
    enemytest::note(("slot " + std::to_string(N)).c_str());
  }
  // Every state slot of `t` a recorder but `keep`, which runs `state`.
  static void recordingTable(EnemyStateTable* t, int32_t keep, EnemyStateFn state) {
    EnemyStateFn rec[ENEMY_STATE_SLOTS] = {
        slotNote<0>,  slotNote<1>,  slotNote<2>,  slotNote<3>,  slotNote<4>,  slotNote<5>,  slotNote<6>,
        slotNote<7>,  slotNote<8>,  slotNote<9>,  slotNote<10>, slotNote<11>, slotNote<12>, slotNote<13>,
        slotNote<14>, slotNote<15>, slotNote<16>, slotNote<17>, slotNote<18>, slotNote<19>, slotNote<20>,
        slotNote<21>, slotNote<22>, slotNote<23>, slotNote<24>};
    for (int32_t i = 0; i < ENEMY_STATE_SLOTS; ++i)
      if (i != ENEMY_STATE_DEATH_CHOOSER && i != ENEMY_STATE_HURT_CHOOSER) t->states[i] = rec[i];
    t->states[keep] = state;
  }

  // A placed target (an enemy entity standing in for a player).
  EntityRec* standIn(const char* name, VEC3 at) {
    EntityRec* t = enemy(name);
    if (!t) return nullptr;
    IV_entitySetModel(t, "$(GLOBAL)/chars/fighter/fighter", 1, "$(GLOBAL)/chars/fighter/fighter");
    if (ext(t)->model) ECOLL_setModelPosition(t, at);
    return t;
  }

  // The names of the recorded messages, in order.
  std::vector<std::string> sent() const {
    std::vector<std::string> out;
    for (const auto& m : messages_) out.push_back(m.name);
    return out;
  }
  int count(const char* name) const {
    int n = 0;
    for (const auto& m : messages_) n += m.name == name;
    return n;
  }

  static int record(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
    enemystates::Message m{message->name, static_cast<EntityRec*>(MSG_argPtr(args, 0)), nullptr, 0.0f, 0};
    const std::string n = message->name;
    if (n == ENEMY_ATTACK || n == ENEMY_REACTION) m.i = MSG_argInt(args, 1);
    if (n == ENEMY_DEADLY) m.f = MSG_argFloat(args, 1);
    if (n == FMESS_GOTHURT || n == FMESS_DEATHBLOW) m.b = static_cast<EntityRec*>(MSG_argPtr(args, 1));
    if (n == FMESS_GOTHURT) m.f = MSG_argFloat(args, 2);
    enemystates::g_messages->push_back(m);
    return 0;
  }

  static inline const char* const kRecorded[] = {ENEMY_ATTACK,    ENEMY_DEADLY,     ENEMY_TIMETODIE,
                                                 ENEMY_DEACTIVATE, ENEMY_DEATH_ANIM_FINISHED, ENEMY_REACTION,
                                                 FMESS_GOTHURT,   FMESS_DEATHBLOW,  ET_KILL};
  static inline uint32_t s_testBits = 0;
  std::vector<enemystates::Message> messages_;
  std::vector<const char*> declared_;
  EnemyStateTable table_;
  std::string names_[7];
  AnimTableEntry entries_[7];
  AnimTable animTable_;
  bool animTableLoaded_ = false;
  GameClockTiming savedTiming_;
  GameGlobals savedGlobals_;
};
