// The boss encounters over a boss family's fixture (EncounterUpOf): the
// encounter events written as small scripted events under $(SEGMENT), arena
// lights made of fixture beams and stand-in umbras, and further fakes in the
// hook records that record special cameras, the render camera, breakables,
// entity animations and paused timers. The fight module's hit handler copies
// hits into the victim as in the game, so the encounter's own handler runs
// after it. DiemosEncounterUp is the Diemos encounters' fixture.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <utility>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/arenalights.h"
#include "enemies/diemos/diemos_fixture.h"
#include "enemies/diemos/diemoslib.h"
#include "enemies/diemos/encounters.h"
#include "game/combat/fight.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "script/se/process.h"
#include "shell/file/env.h"
#include "world/collision/shapeset.h"

namespace encountertest {

struct Umbra {
  CollShape shape;
  HX_MTXLINK link;
  uint32_t flags;
};

// One set-up of an encounter library with its close, the kind it records,
// the special cameras it registers and the events it loads.
struct SetupCase {
  const char* title;
  void (*setup)();
  void (*close)();
  int32_t kind;
  std::vector<std::string> cameras;
  std::vector<const char*> events;
};

struct Fakes {
  std::map<std::string, void (*)()> cameras;
  std::vector<std::string> calls;
  std::map<EntityRec*, Umbra> umbras;
  std::set<void*> paused;
  HX_CAMERA camera;
};
inline Fakes* g_fakes = nullptr;

inline Umbra* umbraOf(EntityRec* e) {
  auto it = g_fakes->umbras.find(e);
  return it != g_fakes->umbras.end() ? &it->second : nullptr;
}

}  // namespace encountertest

template <class Base>
class EncounterUpOf : public Base {
 protected:
  // The events the encounter's set-ups load: {file name, parameters}.
  void setUpEncounter(std::initializer_list<std::pair<const char*, const char*>> events) {
    encountertest::g_fakes = &fakes_;
    ENV_set("SEGMENT", this->dir_.c_str());
    for (const auto& e : events) writeEvent(e.first, e.second);
    installEncounterFakes();
    declareHits();
  }

  // Closes the set-up in force and frees the encounter's lights.
  virtual void closeEncounter() = 0;

  void TearDown() override {
    closeEncounter();
    MSG_removeHandler(FIGHT_damagedHandler, FMESS_DAMAGED);
    if (declaredDamaged_) MSG_undeclare(FMESS_DAMAGED);
    if (declaredBroken_) MSG_undeclare(DIEMOS_MSG_BROKEN);
    MSG_removeHandler(recordSound, DIEMOS_PLAYENTITYSOUND);
    if (declaredSound_) MSG_undeclare(DIEMOS_PLAYENTITYSOUND);
    Base::TearDown();
    encountertest::g_fakes = nullptr;
    fakes_ = encountertest::Fakes();
    declaredDamaged_ = declaredBroken_ = declaredSound_ = false;
  }

  void writeEvent(const char* name, const char* params) {
    std::ofstream out(this->dir_ + "/" + name);
    out << "[PARAMS] " << params << "\nwaitFrame\n";
  }

  void installEncounterFakes() {
    using encountertest::g_fakes;
    GameFrontHooks& front = g_gameHooks.front;
    front.UTIL_timerPause = [](void* t) { g_fakes->paused.insert(t); };
    front.UTIL_timerResume = [](void* t) { g_fakes->paused.erase(t); };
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
      encountertest::Umbra* u = encountertest::umbraOf(e);
      return u ? &u->shape : nullptr;
    };
    level.TRIGGER_link = [](EntityRec* e) -> HX_MTXLINK* {
      encountertest::Umbra* u = encountertest::umbraOf(e);
      return u ? &u->link : nullptr;
    };
    level.HELPER_flagsWord = [](EntityRec* e) -> uint32_t* {
      encountertest::Umbra* u = encountertest::umbraOf(e);
      return u ? &u->flags : nullptr;
    };
    level.TRIGGER_updateBounds = [](EntityRec*) {};
  }

  // The hit message as the fight module declares it, with its handler; the
  // breakables' message; the sound message, recorded.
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
    encountertest::g_fakes->calls.push_back(std::string("sound ") + (e ? e->name : "-") + " " +
                                            static_cast<const char*>(MSG_argPtr(args, 1)) + " " +
                                            static_cast<const char*>(MSG_argPtr(args, 2)));
    return 0;
  }

  static DiemosState* ds(EntityRec* e) { return DIEMOS_state(e); }
  static int32_t slot(EntityRec* e) { return Base::slotOf(e); }
  static int32_t rootId(EntityRec* e) {
    AnimNode* n = BOSS_rootNode(e);
    return n ? n->id : -1;
  }
  // Frames until the root animation is about to end (at most `limit`).
  void runToEnd(EntityRec* e, int limit = 120) {
    for (int i = 0; i < limit && !BOSS_animWillEnd(e); ++i) this->frame(e);
  }

  // Light n (1-based, as the level names it): a beam and an umbra circle of
  // the radius at (x, 0, 0).
  void placeLight(int32_t n, float x, float radius = 2.0f) {
    const std::string id = std::to_string(n);
    ASSERT_NE(this->boss(("beam" + id).c_str(), {x, 0, 0}), nullptr);
    EntityRec* u = this->boss(("umbra" + id).c_str(), {x, 0, 0});
    ASSERT_NE(u, nullptr);
    umbraAt(u, x, radius);
  }
  // Makes an entity a stand-in umbra: a circle of the radius at (x, 0, 0).
  void umbraAt(EntityRec* u, float x, float radius) {
    encountertest::Umbra& a = fakes_.umbras[u];
    a = encountertest::Umbra();
    COLL_volumeInit(&a.shape.volume, COLL_SPHERE);
    a.shape.volume.dims.x = radius;
    HX_mtxLinkInit(&a.link);
    a.link.local.m[3][0] = x;
    HX_mtxLinkUpdate(&a.link);
  }
  // Each set-up holds until its own close: a second set-up of any kind and
  // the other kinds' closes change nothing; its close takes back the
  // cameras and events. `check` adds the family's own checks, with the
  // set-up in force or closed.
  void expectSetUpsHold(const std::vector<encountertest::SetupCase>& cases, const int32_t* setupDone,
                        void (*check)(const encountertest::SetupCase& c, bool inForce)) {
    for (const encountertest::SetupCase& c : cases) {
      SCOPED_TRACE(c.title);
      fakes_.cameras.clear();
      c.setup();
      EXPECT_EQ(*setupDone, c.kind);
      std::vector<std::string> expected = c.cameras;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(cameraNames(), expected);
      check(c, true);
      for (const char* event : c.events) EXPECT_GE(SE_findEvent(event), 0) << event;
      for (const encountertest::SetupCase& other : cases) {
        other.setup();
        if (other.kind != c.kind) other.close();
      }
      EXPECT_EQ(*setupDone, c.kind);
      EXPECT_EQ(cameraNames(), expected);
      c.close();
      EXPECT_EQ(*setupDone, 0);
      EXPECT_TRUE(fakes_.cameras.empty());
      check(c, false);
      for (const char* event : c.events) EXPECT_LT(SE_findEvent(event), 0) << event;
    }
  }
  // A close without its set-up touches none of the fakes.
  void expectClosesAloneDoNothing(const std::vector<encountertest::SetupCase>& cases) {
    for (const encountertest::SetupCase& c : cases) {
      SCOPED_TRACE(c.title);
      fakes_.calls.clear();
      c.close();
      EXPECT_TRUE(fakes_.calls.empty());
    }
  }

  // The special cameras registered, by name.
  std::vector<std::string> cameraNames() const {
    std::vector<std::string> out;
    for (const auto& c : fakes_.cameras) out.push_back(c.first);
    return out;
  }
  bool lit(int32_t n) {
    EntityRec* u = ENTITY_findGlobal(("umbra" + std::to_string(n)).c_str());
    encountertest::Umbra* a = u ? encountertest::umbraOf(u) : nullptr;
    return a && (a->flags & BOSS_UMBRA_LIT);
  }

  // A command of a table (its prefix with the dot) called as a scripted
  // event calls it.
  void commandOf(const char* prefix, const char* name, std::vector<SeArg> args = {}) {
    const int32_t handle = SE_findCommand((std::string(prefix) + name).c_str());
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

  // The timers not yet fired or freed.
  std::vector<const diemostest::Seen::Timer*> liveTimers() const {
    std::vector<const diemostest::Seen::Timer*> out;
    for (const auto& t : this->seen_.timers)
      if (!t.done) out.push_back(&t);
    return out;
  }
  bool called(const std::string& call) const {
    for (const auto& c : fakes_.calls)
      if (c == call) return true;
    return false;
  }
  int32_t groupStatus(const char* name) const {
    auto it = this->seen_.groupStatus.find(name);
    return it != this->seen_.groupStatus.end() ? it->second : -1;
  }

  encountertest::Fakes fakes_;
  bool declaredDamaged_ = false;
  bool declaredSound_ = false;
  bool declaredBroken_ = false;
};

class DiemosEncounterUp : public EncounterUpOf<DiemosUp> {
 protected:
  void SetUp() override {
    DiemosUp::SetUp();
    if (HasFatalFailure()) return;
    setUpEncounter({{"TR_lightOn.se", "p:e s:e"},
                    {"Throneroom_end.se", ""},
                    {"G2_lightOn.se", "s:e"},
                    {"G2_bigLightOn.se", "p:e"},
                    {"G2_end.se", ""}});
  }

  void closeEncounter() override {
    // The lights first: a close forgets them.
    BOSS_lightsFree(DIEMOS_globals()->arenaLights);
    DIEMOS_globals()->arenaLights = nullptr;
    switch (DIEMOS_globals()->setupDone) {
      case 1: DIEMOS_diemos1Close(); break;
      case 2: DIEMOS_diemos2Close(); break;
      case 3: DIEMOS_diemos3Close(); break;
      default: break;
    }
  }

  void command(const char* name, std::vector<SeArg> args = {}) { commandOf("DiemosSE.", name, std::move(args)); }

  // The light message on an entity, delivered as at the frame sync.
  static void light(EntityRec* e) {
    MSG_send(DIEMOS_MSG_LIGHT, e, 1.0f, e);
    msg_deliverQueued();
  }
};
