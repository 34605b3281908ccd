// A player on the update fixture's entities with animations of its own: an
// animation table whose files our writer makes (one per id, of a chosen
// length, the fighter's bones), the sword's state table, a fixed frame of
// 1/30 s, and the messages the moves and states send recorded as text.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/anim/animtable.h"
#include "game/player/actions.h"
#include "game/player/behaviours.h"
#include "game/player/moves.h"
#include "game/player/statehelp.h"
#include "game/player/update_fixture.h"
#include "shell/core/debug.h"
#include "shell/core/rand.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/plat.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"

namespace movetest {

inline std::vector<std::string>& lines() {
  static std::vector<std::string> l;
  return l;
}
inline int recordText(void* data) {
  lines().push_back(static_cast<const DebugTextHook*>(data)->text);
  return 1;
}
inline int onPtr(MsgHandle m, MsgHandlerHandle, MsgWord* a) {
  playertest::sent().push_back(std::string(m->name) + " " + playertest::ptrName(MSG_argPtr(a, 0)));
  return 0;
}
inline int onPtrFloat(MsgHandle m, MsgHandlerHandle, MsgWord* a) {
  playertest::sent().push_back(std::string(m->name) + " " + playertest::ptrName(MSG_argPtr(a, 0)) + " " +
                               playertest::num(MSG_argFloat(a, 1)));
  return 0;
}

struct Own {
  const char* name;
  MsgSignature signature;
  MsgHandlerFn fn;
};
inline const std::vector<Own>& own() {
  using S = MsgSignature;
  static const std::vector<Own> r = {
      {"PLAYER_ATTACK", S(MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0)), playertest::onPtrInt},
      {"PLAYER_DEADLY", S(MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_FLOAT, 0, 0)), onPtrFloat},
      {"ENTITY_KILLED", S(MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0)), onPtr},
      {"PCON_DEATH_ANIM_FINISHED", S(MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0)), onPtr},
  };
  return r;
}

// The lengths (frames) of the animations the fixture writes; ids not listed
// are 40 frames long. Looping ids loop.
inline const std::map<int32_t, float>& lengths() {
  static const std::map<int32_t, float> l = {
      {1, 70},  {2, 40},  {3, 20},  {4, 20},  {5, 20},  {6, 20},  {7, 20},  {8, 80},  {17, 60}, {19, 30},
      {20, 30}, {23, 40}, {24, 30}, {25, 20}, {27, 20}, {28, 40}, {30, 30}, {31, 30}, {33, 30}, {42, 30},
      {43, 30}, {46, 20}, {47, 20}, {56, 20}, {57, 40}, {58, 20}, {64, 60}, {29, 40}, {44, 20}, {45, 20}, {66, 0},
  };
  return l;
}
inline bool loops(int32_t id) {
  return id == 1 || id == 2 || id == 3 || id == 8 || id == 9 || id == 10 || id == 11 || id == 12 || id == 23 ||
         id == 28 || id == 57;
}

}  // namespace movetest

class MovesUp : public PlayerUpdateUp {
 protected:
  void SetUp() override {
    PlayerUpdateUp::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& r : movetest::own()) {
      MSG_declare(r.name, nullptr, r.signature, MSG_IMMEDIATE);
      MSG_addHandler(r.fn, r.name, 0);
    }
    savedTiming_ = SYS_frameTiming;
    SYS_frameTiming = {30.0f, 1.0f / 30.0f, 1.0f, 2.0f};
    ANM_setFrameTime(1.0f / 30.0f);
    RAND_seed(1);
    plat_clearHooks();
    PlatHookFn table[PLAT_HOOK_COUNT] = {};
    table[PLAT_HOOK_DEBUG_TEXT] = movetest::recordText;
    PLAT_installHooks("test", table);
    DEBUG_setOrigin(0, 0);
    DEBUG_enablePrint(1);
    help_clear();
    movetest::lines().clear();
    std::filesystem::create_directories(path("dorran"));
    for (int32_t id = 1; id <= 68; ++id) {
      if (std::find(missing_.begin(), missing_.end(), id) != missing_.end()) continue;
      const auto it = movetest::lengths().find(id);
      writeAnim(path("dorran/a" + std::to_string(id) + ".ANI"), it == movetest::lengths().end() ? 40.0f : it->second);
    }
    names_.reserve(68);
    for (int32_t id = 1; id <= 68; ++id) {
      names_.push_back("a" + std::to_string(id));
      entries_.push_back({id, names_.back().c_str(), movetest::loops(id) ? 1u : 0u, 30.0f, id == 2 ? 3 : 0, 0});
    }
    base_ = path("dorran");
    table_ = {entries_.data(), static_cast<int32_t>(entries_.size()), base_.c_str(), nullptr, 0, nullptr};
    ANIMTAB_preload(&table_, 0);
    player_ = spawnPlayer("hero", 0, 0, PLAYER_weaponStates(1));
    ASSERT_NE(player_, nullptr);
    data(player_)->moves.animTable = &table_;
    data(player_)->attackSpeed = 1.0f;
    data(player_)->weaponKind = WEAPON_SWORD;
    data(player_)->ownedWeapons = 14;
    ext(player_)->maxHealth = ext(player_)->health = 100.0f;
  }

  void TearDown() override {
    for (EntityRec* e : spawned_)
      if (GAME_ext(e)->model) ANIMTAB_clearBlends(e);
    ANIMTAB_unloadAll(&table_);
    help_clear();
    HELP_setEnabled(0);
    plat_clearHooks();
    SYS_frameTiming = savedTiming_;
    for (const auto& r : movetest::own()) {
      MSG_removeHandler(r.fn, r.name);
      MSG_undeclare(r.name);
    }
    PlayerUpdateUp::TearDown();
  }

  // The fighter's bones over `frames` frames.
  void writeAnim(const std::string& file, float frames) {
    AnwAnim a = ANW_withRoot(frames);
    for (const CombatBone& cb : heroBones()) {
      AnwBone b;
      b.name = cb.name;
      b.parent = 0;
      AnwKey k;
      k.v[0] = cb.at[0];
      k.v[1] = cb.at[1];
      k.v[2] = cb.at[2];
      b.pos.push_back(k);
      b.rot.push_back(AnwKey());
      a.bones.push_back(b);
      a.coll.push_back({static_cast<int32_t>(a.bones.size() - 1), cb.shape, cb.a, cb.b, cb.c});
    }
    ASSERT_EQ(ANW_writeFile(file.c_str(), ANW_build(a, AnwOptions())), 1);
  }

  // The player in a state with an animation playing at a time; previous :=
  // current so the state's enter does not run.
  void enter(int32_t state, int32_t anim, float time = 0.0f) {
    ext(player_)->state = ext(player_)->previousState = state;
    if (anim) {
      ASSERT_EQ(ANIMTAB_play(&table_, anim, player_), 1);
      ANM_nodeSetTime(root(), time);
    }
  }
  // One frame of the state machine, as the update runs it.
  void frame() {
    PLAYER_stateStep(player_);
    ext(player_)->previousState = ext(player_)->state;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The stick as a world direction of the heading (degrees), with magnitude.
  void stick(float degrees, float magnitude = 1.0f) {
    const float a = degrees * 3.14159265f / 180.0f;
    data(player_)->moveDirection = {-std::sin(a) * magnitude, -std::cos(a) * magnitude, 0.0f};
    data(player_)->stickMagnitude = magnitude;
  }
  void neutral() {
    data(player_)->moveDirection = {0, 0, 0};
    data(player_)->stickMagnitude = 0;
  }
  void actions(uint32_t bits) { data(player_)->actionBits = bits; }
  static void placeEntity(EntityRec* e, float x, float y, float z = 0.0f) {
    HX_MTXLINK* link = MODEL_getRootLink(GAME_ext(e)->model);
    link->local.m[3][0] = x;
    link->local.m[3][1] = y;
    link->local.m[3][2] = z;
    HX_mtxLinkUpdate(link);
  }
  AnimNode* root() { return ext(player_)->model->animator->root; }
  AnimNode* node(int32_t id) { return ANM_findNodeById(ext(player_)->model->animator, id); }
  int32_t state() { return ext(player_)->state; }
  // An opponent locked on by the player (lock mode, targetable, auto target).
  EntityRec* lockOn(float x, float y) {
    EntityRec* enemy = spawnEnemy("enemy", x, y);
    if (!enemy) return nullptr;
    ScriptRef ref = enemy->script;
    ext(player_)->autoTarget = ref;
    data(player_)->lockTarget = ref;
    ext(player_)->gameFlags |= PLAYER_GF_LOCK_MODE;
    return enemy;
  }

  FrameTiming savedTiming_ = {};
  std::vector<int32_t> missing_;  // ids whose files are not written
  std::vector<std::string> names_;
  std::vector<AnimTableEntry> entries_;
  std::string base_;
  AnimTable table_ = {};
  EntityRec* player_ = nullptr;
};
