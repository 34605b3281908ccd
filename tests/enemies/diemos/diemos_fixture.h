// Diemos bosses for the Diemos tests: the boss fixture with the three Diemos
// kinds registered, a written Diemos character (its pivot, pelvis, head and
// hands, five collision nodes, and one clip per animation of the family's
// table in its "Ani" folder), and fakes in the hook records: an enemies
// group whose members never leave it, timers fired by hand, the fight
// gauge, feedback, the effect helpers and the particle groups, each
// recording what it was asked.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "enemies/boss/boss_fixture.h"
#include "character_writer.h"
#include "enemies/boss/registry.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/internal.h"
#include "game/hooks/hooks.h"
#include "script/core/script.h"
#include "world/entity/entity.h"

namespace diemostest {

// One clip per animation name of the table, with its length in frames.
struct Clip {
  const char* name;
  int32_t length;
  bool loop;
};
inline const Clip kClips[] = {
    {"idle", 30, true},          {"Knock_back", 20, false},   {"reaction_floor", 20, false},
    {"dematerialise", 10, false}, {"rematerialise", 10, false}, {"Drop", 10, false},
    {"Sagging", 10, true},        {"Rise", 10, false},         {"Knock_back_rise", 10, false},
    {"Sun_struggle", 90, false},  {"sweep_attack", 20, false}, {"BeamAttack_in", 45, false},
    {"BeamAttack", 20, false},    {"BeamAttack_out", 10, false},
};

inline std::string characterText() {
  std::string t =
      "skeleton\nlength 1\nbone DeimosPivot -\n"
      "bone \"cpBipDeimos Pelvis\" DeimosPivot\npos \"cpBipDeimos Pelvis\" 0 0 0 1\n"
      "bone \"cpBipDeimos Head\" \"cpBipDeimos Pelvis\"\npos \"cpBipDeimos Head\" 0 0 0 0.7\n"
      "bone \"cpBipDeimos L Hand\" \"cpBipDeimos Pelvis\"\npos \"cpBipDeimos L Hand\" 0 -0.5 0 0.5\n"
      "bone \"cpBipDeimos R Hand\" \"cpBipDeimos Pelvis\"\npos \"cpBipDeimos R Hand\" 0 0.5 0 0.5\n";
  for (int i = 1; i <= 5; ++i) {
    const std::string coll = "\"COLL:part" + std::to_string(i) + "\"";
    t += "bone " + coll + " DeimosPivot\npos " + coll + " 0 0 0 " + std::to_string(i) + "\ncoll " + coll +
         " 1 0.5 0.5\n";
  }
  for (const Clip& c : kClips)
    t += std::string("clip ") + c.name + "\nlength " + std::to_string(c.length) + "\n" + (c.loop ? "loop\n" : "") +
         "bone DeimosPivot -\n";
  return t;
}

// What the fakes saw.
struct Seen {
  std::vector<EntityRec*> members;  // the enemies group: nobody ever leaves
  std::vector<EntityRec*> added;
  std::vector<std::string> fx;      // effect helpers and particle groups
  std::vector<int32_t> gauge;       // hidden values
  std::vector<int32_t> feedback;
  struct Timer {
    float duration;
    void (*callback)(void*);
    void* user;
    bool done;
  };
  std::deque<Timer> timers;
  int32_t fired = 0;
  std::map<std::string, int32_t> groupStatus;
  VEC3 blackSpawnAt = {0, 0, 0};
};
inline Seen* g_seen = nullptr;

}  // namespace diemostest

class DiemosUp : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    if (HasFatalFailure()) return;
    using namespace diemostest;
    g_seen = &seen_;
    savedHooks_ = g_gameHooks;
    installFakes();
    writeDiemos();
    if (HasFatalFailure()) return;
    // The object list the spawned enemies are made in.
    ASSERT_EQ(0, SCRIPT_runString("beGameInfo = {currObjList = {}}", "=diemos"));
    DIEMOS_clear();
    DIEMOS_classInit();
    ASSERT_NE(ENTITY_findClass("Diemos1Class"), nullptr);
  }

  void TearDown() override {
    restoreKinds();
    killAll();
    BOSS_unloadAllResourceSlots();
    DIEMOS_clear();
    SCRIPT_runString("beGameInfo = nil", "=diemos");
    g_gameHooks = savedHooks_;
    diemostest::g_seen = nullptr;
    BossUp::TearDown();
  }

  void installFakes() {
    using diemostest::g_seen;
    GameLevelHooks& lv = g_gameHooks.level;
    lv.HELPER_groupForEach = [](EntityRec*, int (*fn)(EntityRec*, void*), void* user) {
      const std::vector<EntityRec*> copy = g_seen->members;
      for (EntityRec* m : copy)
        if (fn(m, user)) break;
    };
    lv.HELPER_groupAdd = [](EntityRec*, EntityRec* e) {
      g_seen->members.push_back(e);
      g_seen->added.push_back(e);
    };
    lv.HELPER_fxDiemosCreate = [](EntityRec*) { g_seen->fx.push_back("create"); };
    lv.HELPER_fxDiemosBlackSpawn = [](EntityRec*, const VEC3* at, int32_t corpse) {
      g_seen->blackSpawnAt = *at;
      g_seen->fx.push_back(corpse ? "blackspawn corpse" : "blackspawn");
    };
    GameFrontHooks& fr = g_gameHooks.front;
    fr.UTIL_timerCreate = [](float duration, void (*cb)(void*), void* user) -> void* {
      g_seen->timers.push_back({duration, cb, user, false});
      return &g_seen->timers.back();
    };
    fr.UTIL_timerFire = [](void* t) {
      auto* timer = static_cast<diemostest::Seen::Timer*>(t);
      ++g_seen->fired;
      if (timer && !timer->done) {
        timer->done = true;
        timer->callback(timer->user);
      }
    };
    fr.UTIL_timerFree = [](void* t) {
      if (t) static_cast<diemostest::Seen::Timer*>(t)->done = true;
    };
    fr.HUD_setFightGaugeHidden = [](int32_t hidden) { g_seen->gauge.push_back(hidden); };
    g_gameHooks.ui.FEEDBACK_run = [](int32_t key, void*, void*) -> void* {
      g_seen->feedback.push_back(key);
      return nullptr;
    };
    GameFxHooks& fx = g_gameHooks.fx;
    fx.PART_findGroup = [](const char* name) -> void* {
      static const char* const kNames[] = {DIEMOS_FX_PRE, DIEMOS_FX_DRAW, DIEMOS_FX_SHOOT};
      for (const char* n : kNames)
        if (std::string(n) == name) return const_cast<char*>(n);
      return nullptr;
    };
    fx.PART_setGroupStatus = [](void* group, int32_t on) {
      g_seen->groupStatus[static_cast<const char*>(group)] = on;
    };
  }

  // The model and its clips where the kinds and their table look for them.
  void writeDiemos() { writeFamily(diemostest::characterText(), "Diemos", diemostest::kClips); }
  // A boss family's character in "chars/<name>", its clips in "Ani".
  template <size_t N>
  void writeFamily(const std::string& text, const std::string& name, const diemostest::Clip (&clips)[N]) {
    ChwCharacter c;
    std::string error;
    ASSERT_EQ(1, CHW_parse(text, &c, &error)) << error;
    const std::string folder = path("chars/" + name);
    ASSERT_EQ(1, CHW_write(c, folder, name, "data/chars/" + name + "/" + name, &error)) << error;
    std::filesystem::create_directories(folder + "/Ani");
    for (const diemostest::Clip& clip : clips)
      std::filesystem::rename(folder + "/" + CHW_clipFile(name, clip.name), folder + "/Ani/" + clip.name + ".ANI");
  }

  // A Diemos of a kind at a place, in the default state.
  EntityRec* diemos(int32_t kind, VEC3 at = {0, 0, 0}, const char* name = "diemos") {
    static const char* const kClasses[3] = {"Diemos1Class", "Diemos2Class", "Diemos3Class"};
    return bossOf(kClasses[kind - 1], at, name);
  }
  // A boss of a class at a place, with its model and volumes, in the
  // default state.
  EntityRec* bossOf(const char* cls, VEC3 at, const char* name) {
    MSG_send(ET_NEW, name, cls, static_cast<const char*>(nullptr));
    EntityRec* e = ENTITY_findGlobal(name);
    if (!e || !ext(e)->model || !ext(e)->hitVolumes) return nullptr;
    ECOLL_setModelPosition(e, at);
    enlist(e);
    bossMessages_.clear();
    return e;
  }
  // Kills an entity and lets the lists release it.
  void release(EntityRec* e) {
    MSG_send(ET_KILL, e);
    upkeep();
  }
  static DiemosState* st(EntityRec* e) { return DIEMOS_state(e); }
  static int32_t slotOf(EntityRec* e) { return bd(e)->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING]; }
  static int32_t stage(EntityRec* e) { return *DIEMOS_stage(e); }

  // A stand-in for the enemies group (its members are the fake's).
  EntityRec* useGroup() {
    EntityRec* g = ENTITY_findGlobal("enemiesGroup");
    if (!g) g = fighter("enemiesGroup");
    ENEMY_refSet(&DIEMOS_globals()->enemiesGroup, g);
    return g;
  }

  // Fires every timer not yet done, in order; answers how many ran.
  int fireTimers() {
    int n = 0;
    for (size_t i = 0; i < seen_.timers.size(); ++i)
      if (!seen_.timers[i].done) {
        g_gameHooks.front.UTIL_timerFire(&seen_.timers[i]);
        ++n;
      }
    return n;
  }

  // Frames until the boss's slot shows the animation (at most `limit`).
  bool runUntilSlot(EntityRec* e, int32_t id, int limit = 400) {
    for (int i = 0; i < limit; ++i) {
      if (slotOf(e) == id) return true;
      frame(e);
    }
    return slotOf(e) == id;
  }

  diemostest::Seen seen_;
  GameHooks savedHooks_;
};
