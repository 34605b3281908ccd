// Enemy effects for the effect and health-bar tests: the resource fixture
// with a particle engine as the game's, the text effect file
// tests/data/enemies/EnemyEffects.pea as "$(GLOBAL)/FX/EnemyEffects.pea", and
// the swordsman replaced by a character whose bones carry the node names the
// effects bind to (each with a prefix, since nodes are found by the text they
// contain). The game camera's renderer camera is a fixture camera whose view
// and projection are identities.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <strings.h>

#include "enemies/effects/effects.h"
#include "enemies/effects/healthbar.h"
#include "enemies/res/res_fixture.h"
#include "game/main/gamestate.h"
#include "render/particles/opdata.h"
#include "render/particles/particles.h"
#include "render/scene/camera.h"

namespace fxtest {

inline const char* const kBones[] = {"Pelvis",    "Head",       "L Hand",     "L Forearm", "L UpperArm",
                                     "R UpperArm", "R Forearm", "R Hand",     "L Foot",    "L Calf",
                                     "R Calf",     "R Foot",    "L Clavicle", "R Clavicle", "L Thigh",
                                     "R Thigh"};

inline std::string characterText() {
  std::string t = "skeleton\nlength 1\nbone \"Bip01 Pivot\" -\n";
  for (const char* b : kBones) t += std::string("bone \"Bip01 ") + b + "\" \"Bip01 Pivot\"\n";
  t += "pos \"Bip01 Head\" 0 0 0 1.7\n";
  t += "clip idle\nlength 30\nloop\nbone \"Bip01 Pivot\" -\npos \"Bip01 Pivot\" 0 0 0 0\n";
  t += "clip walk\nlength 20\nloop\nbone \"Bip01 Pivot\" -\npos \"Bip01 Pivot\" 0 0 0 0\n";
  t += "clip attack\nlength 30\nbone \"Bip01 Pivot\" -\npos \"Bip01 Pivot\" 0 0 0 0\n";
  return t;
}

inline HX_CAMERA* g_camera = nullptr;

}  // namespace fxtest

class EffectsUp : public ResUp {
 protected:
  void beforeClassInit() override {
    engine_ = HX_PE_engineCreate();
    IV_mainState.particleEngine = engine_;
    std::filesystem::create_directories(dir_ + "/FX");
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/enemies/EnemyEffects.pea",
                               dir_ + "/FX/EnemyEffects.pea", std::filesystem::copy_options::overwrite_existing);
  }
  void SetUp() override {
    ResUp::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(g_enemyFx.group, 0);
    ChwCharacter c;
    std::string error;
    ASSERT_EQ(1, CHW_parse(fxtest::characterText(), &c, &error)) << error;
    ASSERT_EQ(1, CHW_write(c, path("chars/swordman"), "swordman", "data/chars/swordman/swordman", &error)) << error;
    fxtest::g_camera = HX_cameraCreate(1.5707964f, 0.0f, 1.0f, 100.0f, 1);
    ASSERT_NE(fxtest::g_camera, nullptr);
    MTX_identity(&fxtest::g_camera->view);
    MTX_identity(&fxtest::g_camera->projection);
    fxtest::g_camera->clipNear = 0.0f;
    GameFrontHooks front = g_gameHooks.front;
    front.GCAM_getRenderCamera = []() { return fxtest::g_camera; };
    GAME_setFrontHooks(&front);
  }
  void TearDown() override {
    ResUp::TearDown();
    if (fxtest::g_camera) HX_cameraFree(fxtest::g_camera);
    fxtest::g_camera = nullptr;
    IV_mainState.particleEngine = nullptr;
    if (engine_) HX_PE_engineDestroy(engine_);
    engine_ = nullptr;
  }

  HxPeGroup* group(uint16_t id) { return id ? HX_PE_groupFind(engine_, id) : nullptr; }
  // The system of that name in the group itself.
  HxPeSystem* system(uint16_t groupId, const char* name) {
    HxPeGroup* g = group(groupId);
    for (HxPeSystem* s = g ? g->firstSystem : nullptr; s; s = s->next)
      if (strcasecmp(s->name, name) == 0) return s;
    return nullptr;
  }
  // Systems of that name anywhere under the effects group.
  int32_t countSystems(const char* name) {
    int32_t n = 0;
    HxPeGroup* g = group(g_enemyFx.group);
    for (HxPeSystem* s = g ? g->firstSystem : nullptr; s; s = s->next)
      if (strcasecmp(s->name, name) == 0) n++;
    return n;
  }
  HX_MTXLINK* node(EntityRec* e, const char* bone) {
    return MODEL_findLink(ext(e)->model, (std::string("Bip01 ") + bone).c_str());
  }
  static HX_MTXLINK* linkOf(HxPeOp* op) { return op ? &static_cast<HxPeLinked*>(op->data)->link : nullptr; }

  HxPeEngine* engine_ = nullptr;
};
