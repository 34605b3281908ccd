// Phobos bosses for the Phobos tests: the Diemos fixture (whose Diemos3 a
// Phobos summons) with the three Phobos kinds registered, a written Phobos
// character (its pivot, pelvis, head, five collision nodes and one clip per
// animation name of the family's table in its "Ani" folder), and fakes that
// record the feedback files and sound banks asked for.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "enemies/diemos/diemos_fixture.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "shell/sound/sound.h"
#include "world/anim/animfile.h"
#include "world/anim/animnode.h"

namespace phobostest {

// One clip per animation name of the table, with its length in frames.
using diemostest::Clip;
inline const Clip kClips[] = {
    {"idle", 30, true},
    {"walk", 30, true},
    {"run", 30, true},
    {"hit_reaction_still", 40, false},
    {"hit_reaction_non_herc", 20, false},
    {"damaged", 70, false},
    {"recover", 60, false},
    {"Tele", 20, false},
    {"hit_reaction_start", 20, false},
    {"hit_reaction_end_pillar", 20, false},
    {"hit_reaction_end_fall", 20, false},
    {"summon", 120, false},
    {"Body_Slam", 70, false},
    {"Stomp", 50, false},
    {"Spin", 30, false},
    {"R_Swipe", 60, false},
    {"L_Swipe", 60, false},
    {"Beam", 120, false},
    {"Rest", 30, true},
    {"Rise", 30, false},
    {"Taunt", 160, false},
    {"lock_in_whirlwind", 20, false},
    {"whirlwind", 30, true},
    {"lock_out_whirlwind", 20, false},
};

inline std::string characterText() {
  std::string t =
      "skeleton\nlength 1\nbone PhobosPivot -\n"
      "bone \"cpBipPhob Pelvis\" PhobosPivot\npos \"cpBipPhob Pelvis\" 0 0 0 1\n"
      "bone \"cpBipPhob Head\" \"cpBipPhob Pelvis\"\npos \"cpBipPhob Head\" 0 0 0 2\n";
  for (int i = 1; i <= 5; ++i) {
    const std::string coll = "\"COLL:part" + std::to_string(i) + "\"";
    t += "bone " + coll + " PhobosPivot\npos " + coll + " 0 0 0 " + std::to_string(i) + "\ncoll " + coll +
         " 1 0.5 0.5\n";
  }
  for (const Clip& c : kClips)
    t += std::string("clip ") + c.name + "\nlength " + std::to_string(c.length) + "\n" + (c.loop ? "loop\n" : "") +
         "bone PhobosPivot -\n";
  return t;
}

struct Registered {
  std::string path;
  int32_t key;
};
inline std::vector<Registered>* g_registered = nullptr;
inline std::vector<std::string>* g_banks = nullptr;
inline std::vector<std::string>* g_feedbackFiles = nullptr;

// SE_forEachProcess callback: counts the processes of the event in
// `user` ({event handle, count}).
inline int countEventRuns(int32_t handle, void* user) {
  auto* c = static_cast<std::pair<int32_t, int>*>(user);
  if (SeProcess* p = SE_getProcess(handle))
    if (p->event == c->first) ++c->second;
  return 0;
}

}  // namespace phobostest

class PhobosUp : public DiemosUp {
 protected:
  void SetUp() override {
    DiemosUp::SetUp();
    if (HasFatalFailure()) return;
    phobostest::g_registered = &registered_;
    phobostest::g_banks = &banks_;
    phobostest::g_feedbackFiles = &feedbackFiles_;
    g_gameHooks.ui.FEEDBACK_runFile = [](const char* name) -> void* {
      phobostest::g_feedbackFiles->push_back(name);
      return nullptr;
    };
    g_gameHooks.ui.FEEDBACK_register = [](const char* path, int32_t key) {
      phobostest::g_registered->push_back({path, key});
    };
    g_gameHooks.front.AUDIO_bankGet = [](const char* name) -> void* {
      phobostest::g_banks->push_back(name);
      static SoundBank bank = {};
      return &bank;
    };
    writePhobos();
    if (HasFatalFailure()) return;
    PHOBOS_clear();
    PHOBOS_classInit();
    ASSERT_NE(ENTITY_findClass("Phobos1Class"), nullptr);
  }

  void TearDown() override {
    restoreKinds();
    killAll();
    BOSS_unloadAllResourceSlots();
    PHOBOS_clear();
    phobostest::g_registered = nullptr;
    phobostest::g_banks = nullptr;
    phobostest::g_feedbackFiles = nullptr;
    DiemosUp::TearDown();
  }

  void writePhobos() { writeFamily(phobostest::characterText(), "Phobos", phobostest::kClips); }

  // A Phobos of a kind at a place, in the default state.
  EntityRec* phobos(int32_t kind, VEC3 at = {0, 0, 0}, const char* name = "phobos") {
    static const char* const kClasses[3] = {"Phobos1Class", "Phobos2Class", "Phobos3Class"};
    return bossOf(kClasses[kind - 1], at, name);
  }
  static PhobosState* pst(EntityRec* e) { return PHOBOS_state(e); }

  // Runs the attack state as on its entry and answers the forced sequence
  // index it leaves for the next attack.
  static int32_t enterAttack(EntityRec* e) {
    BossDataBlock* d = BOSS_data(e);
    d->current = PHOBOS_attackState;
    d->previous = nullptr;
    PHOBOS_attackState(e);
    return d->forcedSequence;
  }

  // Plays an animation of the family's table at a frame and runs the
  // animation hook once.
  static void hookAt(EntityRec* e, int32_t id, float t) {
    BOSS_playAnim(PHOBOS_animTable(), id, e);
    if (AnimNode* n = BOSS_rootNode(e)) n->time = t;
    PHOBOS_animHook(e);
  }
  // Puts the root animation at its last frame: it ends with the next step.
  static void atEnd(EntityRec* e) {
    AnimNode* n = BOSS_rootNode(e);
    if (n && n->header) n->time = n->header->length;
  }
  // The running processes of a loaded event.
  static int eventRuns(int32_t event) {
    std::pair<int32_t, int> runs = {event, 0};
    SE_forEachProcess(phobostest::countEventRuns, &runs);
    return runs.second;
  }
  static float rootSpeed(EntityRec* e) {
    AnimNode* n = BOSS_rootNode(e);
    return n ? n->speed : -1.0f;
  }

  std::vector<phobostest::Registered> registered_;
  std::vector<std::string> banks_;
  std::vector<std::string> feedbackFiles_;
};
