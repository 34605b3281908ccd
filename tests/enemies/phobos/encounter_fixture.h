// The Phobos encounters over the Phobos fixture and the boss encounters'
// fakes: the seven encounter events, fakes that record the beam's colliders
// (the "PhobosBeam" group), the pillars' hit shapes, the environment's
// change of look and the enemies killed, and the light message as the level
// sends it.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/diemos/encounter_fixture.h"
#include "enemies/phobos/encounters.h"
#include "enemies/phobos/phobos_fixture.h"
#include "enemies/phobos/phoboslib.h"

namespace phobosenc {

struct Seen {
  std::vector<std::string> colliders;  // "add <name>" / "remove <name>"
  std::vector<GameEnvLook> looks;
  std::vector<float> lookSeconds;
  int killAll = 0;
};
inline Seen* g_seen = nullptr;
// The pillars' hit shapes, one per pillar entity.
inline CollShape g_shapes[3];
inline const char* const kBeamGroup = "PhobosBeam";

inline std::string shapeName(const CollShape* shape) {
  for (int i = 0; i < 3; ++i)
    if (shape == &g_shapes[i]) return "pillar" + std::to_string(i + 1);
  return "other";
}

}  // namespace phobosenc

class PhobosEncounterUp : public EncounterUpOf<PhobosUp> {
 protected:
  void SetUp() override {
    PhobosUp::SetUp();
    if (HasFatalFailure()) return;
    setUpEncounter({{"Greenhouse_hit1.se", "b:e"},
                    {"Greenhouse_hit2.se", ""},
                    {"Cavern_lightOff.se", ""},
                    {"Cavern_end.se", ""},
                    {"ColBoss_HOR.se", ""},
                    {"CB_HOR.se", "p:e h:e"},
                    {"ColBoss_end.se", ""}});
    phobosenc::g_seen = &seenEnc_;
    GameFxHooks& fx = g_gameHooks.fx;
    fx.PART_findGroup = [](const char* name) -> void* {
      return std::string(name) == phobosenc::kBeamGroup ? const_cast<char*>(phobosenc::kBeamGroup) : nullptr;
    };
    fx.PART_groupColliders = [](void* group) -> void* { return group; };
    fx.PART_addCollider = [](void*, CollShape* shape, float, float, float, float) {
      phobosenc::g_seen->colliders.push_back("add " + phobosenc::shapeName(shape));
    };
    fx.PART_removeCollider = [](void*, CollShape* shape) -> int32_t {
      phobosenc::g_seen->colliders.push_back("remove " + phobosenc::shapeName(shape));
      return 1;
    };
    g_gameHooks.level.HELPER_breakableHitShape = [](EntityRec* e) -> CollShape* {
      const std::string name = e->name;
      for (int i = 0; i < 3; ++i)
        if (name == "pillar" + std::to_string(i + 1)) return &phobosenc::g_shapes[i];
      return nullptr;
    };
    if (!MSG_find(BOSS_CAMERA_MSG)) {
      MSG_declare(BOSS_CAMERA_MSG, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0), MSG_IMMEDIATE);
      declaredCamera_ = true;
    }
    MSG_addHandler(recordCamera, BOSS_CAMERA_MSG, 0);
    g_gameHooks.front.GFX_envChangeLook = [](const GameEnvLook* look, float seconds) {
      phobosenc::g_seen->looks.push_back(*look);
      phobosenc::g_seen->lookSeconds.push_back(seconds);
    };
  }

  void closeEncounter() override {
    PHOBOS_phobos3LightsClose();
    switch (PHOBOS_globals()->setupDone) {
      case 1: PHOBOS_phobos1Close(); break;
      case 2: PHOBOS_phobos2Close(); break;
      case 3: PHOBOS_phobos3Close(); break;
      default: break;
    }
    phobosenc::g_seen = nullptr;
    MSG_removeHandler(recordCamera, BOSS_CAMERA_MSG);
    if (declaredCamera_) MSG_undeclare(BOSS_CAMERA_MSG);
    declaredCamera_ = false;
  }

  // The camera message: "camera <mode> <name>".
  static int recordCamera(MsgHandle, MsgHandlerHandle, MsgWord* args) {
    const auto* mode = static_cast<const char*>(MSG_argPtr(args, 0));
    const auto* name = static_cast<const char*>(MSG_argPtr(args, 1));
    encountertest::g_fakes->calls.push_back(std::string("camera ") + (mode ? mode : "-") + " " + (name ? name : "-"));
    return 0;
  }

  void command(const char* name, std::vector<SeArg> args = {}) { commandOf("PhobosSE.", name, std::move(args)); }

  // The light message as the level sends it, delivered as at the frame sync.
  static void light(EntityRec* lit, EntityRec* lamp, float amount = 1.0f) {
    MSG_send(PHOBOS_MSG_LIGHT, lit, amount, lamp);
    msg_deliverQueued();
  }
  // The breakable's message, delivered as at the frame sync.
  static void broken(EntityRec* breakable) {
    MSG_send(PHOBOS_MSG_BROKEN, static_cast<void*>(breakable));
    msg_deliverQueued();
  }

  // The processes running an event.
  static int32_t running(const char* path) {
    struct Count {
      int32_t event;
      int32_t n;
    } c = {SE_findEvent(path), 0};
    SE_forEachProcess(
        [](int32_t handle, void* user) {
          auto* k = static_cast<Count*>(user);
          const SeProcess* p = SE_getProcess(handle);
          k->n += p && k->event >= 0 && p->event == k->event;
          return 0;
        },
        &c);
    return c.n;
  }

  // The sounds recorded ("sound <entity> <bank> <cue>").
  std::vector<std::string> sounds() const {
    std::vector<std::string> out;
    for (const auto& c : fakes_.calls)
      if (c.rfind("sound ", 0) == 0) out.push_back(c);
    return out;
  }

  phobosenc::Seen seenEnc_;
  bool declaredCamera_ = false;
};
