// The Diemos encounters over the boss fixture: a stand-in Diemos (a
// fixture boss of identity 1, registered, with a DiemosState and a table
// that gives the Diemos animation ids the fighter's clips), the encounter
// events written as small scripted events under $(SEGMENT), arena lights
// made of fixture beams and stand-in umbras, and fakes of the hook records
// that record timers (fired, paused and freed by hand), special cameras,
// the render camera, particle groups, breakables and entity animations.
// The fight module's hit handler copies hits into the victim as in the
// game, so the encounter's own handler runs after it.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/arenalights.h"
#include "enemies/boss/boss_fixture.h"
#include "enemies/boss/bosslib.h"
#include "enemies/boss/registry.h"
#include "enemies/diemos/diemos.h"
#include "enemies/diemos/diemoslib.h"
#include "enemies/diemos/encounters.h"
#include "game/combat/fight.h"
#include "game/hooks/hooks.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "shell/file/env.h"
#include "world/collision/shapeset.h"

namespace diemostest {

struct Timer {
  float ticks;
  void (*callback)(void*);
  void* user;
  bool live;
  bool paused;
};

struct Umbra {
  CollShape shape;
  HX_MTXLINK link;
  uint32_t flags;
};

struct Fakes {
  std::deque<Timer> timers;
  std::map<std::string, void (*)()> cameras;
  std::vector<std::string> calls;
  std::map<EntityRec*, Umbra> umbras;
  HX_CAMERA camera;
  int32_t groups[3];  // "DiemosPre", "DiemosDraw", "DiemosShoot"
};
inline Fakes* g_fakes = nullptr;

inline Umbra* umbraOf(EntityRec* e) {
  auto it = g_fakes->umbras.find(e);
  return it != g_fakes->umbras.end() ? &it->second : nullptr;
}

// The Diemos ids the encounters play, on the fighter's clips.
inline const int32_t kTableIds[][2] = {
    {DIEMOS_ANIM_IDLE, enemystates::kIdle},          {DIEMOS_ANIM_KNOCK_BACK, enemystates::kHurt},
    {DIEMOS_ANIM_DEMATERIALISE, enemystates::kHurt}, {DIEMOS_ANIM_REMATERIALISE, enemystates::kHurt},
    {DIEMOS_ANIM_SAGGING, enemystates::kLock},       {DIEMOS_ANIM_KNOCK_BACK_RISE, enemystates::kHurt},
    {DIEMOS_ANIM_SWEEP_ATTACK, enemystates::kIdle},
};

}  // namespace diemostest

class DiemosEncounterUp : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    if (HasFatalFailure()) return;
    diemostest::g_fakes = &fakes_;
    fakes_.timers.clear();
    fakes_.cameras.clear();
    fakes_.calls.clear();
    fakes_.umbras.clear();
    ENV_set("SEGMENT", dir_.c_str());
    writeEvent("TR_lightOn.se", "p:e s:e");
    writeEvent("Throneroom_end.se", "");
    writeEvent("G2_lightOn.se", "s:e");
    writeEvent("G2_bigLightOn.se", "p:e");
    writeEvent("G2_end.se", "");
    buildTable();
    savedHooks_ = g_gameHooks;
    installFakes();
    declareHits();
    DIEMOS_clear();
    // The kinds' class set-up registers the library and the commands.
    DIEMOS_classInit();
  }

  void TearDown() override {
    // The lights first: a close forgets them.
    BOSS_lightsFree(DIEMOS_globals()->arenaLights);
    DIEMOS_globals()->arenaLights = nullptr;
    switch (DIEMOS_globals()->setupDone) {
      case 1: DIEMOS_diemos1Close(); break;
      case 2: DIEMOS_diemos2Close(); break;
      case 3: DIEMOS_diemos3Close(); break;
      default: break;
    }
    DIEMOS_clear();
    // The kinds' class init published their tunings to the boss library.
    BOSS_clearTunings();
    for (EntityRec* e : diemos_)
      if (BossDataBlock* d = BOSS_data(e)) d->encounterRecord = nullptr;
    diemos_.clear();
    MSG_removeHandler(FIGHT_damagedHandler, FMESS_DAMAGED);
    if (declaredDamaged_) MSG_undeclare(FMESS_DAMAGED);
    if (declaredBroken_) MSG_undeclare(DIEMOS_MSG_BROKEN);
    MSG_removeHandler(recordSound, DIEMOS_PLAYENTITYSOUND);
    if (declaredSound_) MSG_undeclare(DIEMOS_PLAYENTITYSOUND);
    g_gameHooks = savedHooks_;
    diemostest::g_fakes = nullptr;
    BossUp::TearDown();
    states_.clear();
    ANIMTAB_unloadAll(&diemosTable_);
  }

  void writeEvent(const char* name, const char* params) {
    std::ofstream out(dir_ + "/" + name);
    out << "[PARAMS] " << params << "\nwaitFrame\n";
  }

  void buildTable() {
    using diemostest::kTableIds;
    const int32_t n = static_cast<int32_t>(sizeof kTableIds / sizeof kTableIds[0]);
    for (int32_t i = 0; i < n; ++i) {
      const AnimTableEntry& from = entries_[kTableIds[i][1] - 1];
      tableEntries_[i] = AnimTableEntry{kTableIds[i][0], from.name, from.flags, 30.0f, 0, 0};
    }
    diemosTable_ = AnimTable{tableEntries_, n, "$(GLOBAL)/chars/fighter", nullptr, 0, nullptr};
    ANIMTAB_preload(&diemosTable_, 1);
  }

  void installFakes() {
    using diemostest::g_fakes;
    GameFrontHooks& front = g_gameHooks.front;
    front.UTIL_timerCreate = [](float ticks, void (*cb)(void*), void* user) -> void* {
      g_fakes->timers.push_back({ticks, cb, user, true, false});
      return &g_fakes->timers.back();
    };
    front.UTIL_timerFire = [](void* t) {
      auto* timer = static_cast<diemostest::Timer*>(t);
      if (!timer->live) return;
      timer->live = false;
      timer->callback(timer->user);
    };
    front.UTIL_timerFree = [](void* t) { static_cast<diemostest::Timer*>(t)->live = false; };
    front.UTIL_timerPause = [](void* t) { static_cast<diemostest::Timer*>(t)->paused = true; };
    front.UTIL_timerResume = [](void* t) { static_cast<diemostest::Timer*>(t)->paused = false; };
    front.GCAM_addSpecialCamera = [](const char* name, void (*fn)()) { g_fakes->cameras[name] = fn; };
    front.GCAM_removeSpecialCamera = [](const char* name) {
      g_fakes->cameras.erase(name);
      g_fakes->calls.push_back(std::string("remove camera ") + name);
    };
    front.GCAM_getRenderCamera = []() -> HX_CAMERA* { return &g_fakes->camera; };
    GameLevelHooks& level = g_gameHooks.level;
    level.GAMENT_setAnim = [](EntityRec* e, const char* anim) {
      g_fakes->calls.push_back(std::string("anim ") + e->name + " " + anim);
      return 1;
    };
    level.BRK_setUnbreakable = [](EntityRec* e, int32_t flag) {
      g_fakes->calls.push_back(std::string("unbreakable ") + e->name + " " + std::to_string(flag));
    };
    level.TRIGGER_shape = [](EntityRec* e) -> CollShape* {
      diemostest::Umbra* u = diemostest::umbraOf(e);
      return u ? &u->shape : nullptr;
    };
    level.TRIGGER_link = [](EntityRec* e) -> HX_MTXLINK* {
      diemostest::Umbra* u = diemostest::umbraOf(e);
      return u ? &u->link : nullptr;
    };
    level.HELPER_flagsWord = [](EntityRec* e) -> uint32_t* {
      diemostest::Umbra* u = diemostest::umbraOf(e);
      return u ? &u->flags : nullptr;
    };
    level.TRIGGER_updateBounds = [](EntityRec*) {};
    GameFxHooks& fx = g_gameHooks.fx;
    fx.PART_findGroup = [](const char* name) -> void* {
      const std::string n = name;
      int32_t* g = g_fakes->groups;
      return n == DIEMOS_FX_PRE ? &g[0] : n == DIEMOS_FX_DRAW ? &g[1] : n == DIEMOS_FX_SHOOT ? &g[2] : nullptr;
    };
    fx.PART_setGroupStatus = [](void* group, int32_t on) { *static_cast<int32_t*>(group) = on; };
  }

  // The hit message as the fight module declares it, with its handler.
  void declareHits() {
    if (!MSG_find(FMESS_DAMAGED)) {
      MSG_declare(FMESS_DAMAGED, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), MSG_IMMEDIATE);
      declaredDamaged_ = true;
    }
    MSG_addHandler(FIGHT_damagedHandler, FMESS_DAMAGED, 0);
    if (!MSG_find(DIEMOS_MSG_BROKEN)) {
      MSG_declare(DIEMOS_MSG_BROKEN, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
      declaredBroken_ = true;
    }
    if (!MSG_find(DIEMOS_PLAYENTITYSOUND)) {
      MSG_declare(DIEMOS_PLAYENTITYSOUND, nullptr,
                  MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0), MSG_IMMEDIATE);
      declaredSound_ = true;
    }
    MSG_addHandler(recordSound, DIEMOS_PLAYENTITYSOUND, 0);
  }
  static int recordSound(MsgHandle, MsgHandlerHandle, MsgWord* args) {
    const auto* e = static_cast<const EntityRec*>(MSG_argPtr(args, 0));
    diemostest::g_fakes->calls.push_back(std::string("sound ") + (e ? e->name : "-") + " " +
                                         static_cast<const char*>(MSG_argPtr(args, 1)) + " " +
                                         static_cast<const char*>(MSG_argPtr(args, 2)));
    return 0;
  }

  // A Diemos of a kind at a place: identity 1, registered, stage 1, the
  // kind's drift, phase 2, mode 1 in the default state.
  EntityRec* diemos(int32_t kind, VEC3 at = {0, 0, 0}) {
    EntityRec* e = boss(("diemos" + std::to_string(diemos_.size())).c_str(), at);
    if (!e) return nullptr;
    BossDataBlock* d = bd(e);
    states_.push_back(std::make_unique<DiemosState>());
    DiemosState* s = states_.back().get();
    s->kind = kind;
    s->phase = DIEMOS_PHASE_NORMAL;
    s->driftSpeed = kind == 1 ? 0.05f : kind == 2 ? 0.06f : 0.075f;
    d->encounterRecord = s;
    d->identity = BOSS_ID_DIEMOS;
    d->animTable = &diemosTable_;
    d->encounter[DIEMOS_ENC_STAGE] = 1;
    ext(e)->health = 2.0f;
    ext(e)->maxHealth = 2.0f;
    BOSS_register(e);
    diemos_.push_back(e);
    return e;
  }
  static DiemosState* ds(EntityRec* e) { return DIEMOS_state(e); }
  static int32_t stage(EntityRec* e) { return *DIEMOS_stage(e); }
  static int32_t slot(EntityRec* e) { return bd(e)->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING]; }
  static int32_t rootId(EntityRec* e) {
    AnimNode* n = BOSS_rootNode(e);
    return n ? n->id : -1;
  }
  // Plays an id in the slot, as the sub-states do.
  static void playSlot(EntityRec* e, int32_t id) {
    bd(e)->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING] = id;
    BOSS_playAnim(bd(e)->animTable, id, e);
  }
  // Frames until the root animation is about to end (at most `limit`).
  void runToEnd(EntityRec* e, int limit = 90) {
    for (int i = 0; i < limit && !BOSS_animWillEnd(e); ++i) frame(e);
  }

  // Light n (1-based, as the level names it): a beam and an umbra circle of
  // the radius at (x, 0, 0).
  void placeLight(int32_t n, float x, float radius = 2.0f) {
    const std::string id = std::to_string(n);
    ASSERT_NE(boss(("beam" + id).c_str(), {x, 0, 0}), nullptr);
    EntityRec* u = boss(("umbra" + id).c_str(), {x, 0, 0});
    ASSERT_NE(u, nullptr);
    diemostest::Umbra& a = fakes_.umbras[u];
    a = diemostest::Umbra();
    COLL_volumeInit(&a.shape.volume, COLL_SPHERE);
    a.shape.volume.dims.x = radius;
    HX_mtxLinkInit(&a.link);
    a.link.local.m[3][0] = x;
    HX_mtxLinkUpdate(&a.link);
  }
  bool lit(int32_t n) {
    EntityRec* u = ENTITY_findGlobal(("umbra" + std::to_string(n)).c_str());
    diemostest::Umbra* a = u ? diemostest::umbraOf(u) : nullptr;
    return a && (a->flags & BOSS_UMBRA_LIT);
  }

  // A command of "DiemosSE." called as a scripted event calls it.
  void command(const char* name, std::vector<SeArg> args = {}) {
    const int32_t handle = SE_findCommand((std::string("DiemosSE.") + name).c_str());
    ASSERT_GE(handle, 0) << name;
    SeCall call = {};
    SE_callCommand(handle, args.data(), static_cast<int32_t>(args.size()), &call);
  }
  static SeArg entityArg(EntityRec* e) {
    SeArg a = {};
    a.letter = 'E';
    a.v.p = e;
    return a;
  }

  // The light message on an entity, delivered as at the frame sync.
  static void light(EntityRec* e) {
    MSG_send(DIEMOS_MSG_LIGHT, e, 1.0f, e);
    msg_deliverQueued();
  }
  // The player's weapon hit on an entity.
  static void weaponHit(EntityRec* victim, EntityRec* attacker, float damage, int32_t magicKind = 0) {
    FightDamageRecord hit = {};
    hit.victimVolume = -1;
    hit.damage = damage;
    hit.attacker = attacker;
    hit.attackerSerial = attacker->serial;
    hit.attackerState = 1;
    hit.magicKind = magicKind;
    MSG_send(FMESS_DAMAGED, victim, static_cast<void*>(&hit));
  }

  std::vector<const diemostest::Timer*> liveTimers() const {
    std::vector<const diemostest::Timer*> out;
    for (const auto& t : fakes_.timers)
      if (t.live) out.push_back(&t);
    return out;
  }
  bool called(const std::string& call) const {
    for (const auto& c : fakes_.calls)
      if (c == call) return true;
    return false;
  }

  diemostest::Fakes fakes_;
  GameHooks savedHooks_;
  bool declaredDamaged_ = false;
  bool declaredSound_ = false;
  bool declaredBroken_ = false;
  AnimTableEntry tableEntries_[8];
  AnimTable diemosTable_ = {};
  std::vector<std::unique_ptr<DiemosState>> states_;
  std::vector<EntityRec*> diemos_;
};
