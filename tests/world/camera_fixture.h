// A fixture for the camera tests: the animation fixture's memory, file layer
// and animation module, with the message registry, the script core (the
// class constructor of system.lua loaded), the entity core with one list,
// the renderer's pool and one renderer camera, the screen at 640 x 480 and
// the game clock at 30 frames per second.
//
// Entities of class "CamTarget" (type code 8) and "Prop" (type code 3) carry
// a CameraTarget as their class data: its owner is the entity, its script
// object the entity's object, no view function, and an attach function that
// counts its calls.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "render/core/hooks.h"
#include "render/core/pool.h"
#include "render/scene/camera.h"
#include "script/script_fixture.h"
#include "shell/msg/msg.h"
#include "shell/sys/plat.h"
#include "world/anim_fixture.h"
#include "world/camera/camera.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace camtest {

enum { kCameraType = 8, kPropType = 3 };

inline HX_CAMERA* g_render = nullptr;
inline HX_CAMERA* renderCamera() { return g_render; }

inline int g_attachCalls = 0;
inline CameraTarget* g_lastAttached = nullptr;
inline void countAttach(CameraTarget* t, Camera*) {
  ++g_attachCalls;
  g_lastAttached = t;
}

inline CameraTarget* targetOf(EntityRec* e) { return static_cast<CameraTarget*>(ENTITY_classData(e)); }

inline void init(EntityRec* e) {
  CameraTarget* t = targetOf(e);
  t->attach = countAttach;
  t->view = nullptr;
  t->script = e->script;
  t->owner = e;
}

inline std::string systemScript() {
  std::ifstream in(std::string(EMBER_TEST_DATA) + "/../../data/global/scripts/system.lua");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace camtest

class CameraTest : public AnimTest {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    if (HasFatalFailure()) return;
    msg_clear();
    MSG_init();
    L = scripttest::startScript(rows_);
    ASSERT_NE(nullptr, L);
    const std::string system = camtest::systemScript();
    ASSERT_FALSE(system.empty());
    ASSERT_EQ(0, SCRIPT_runString(system.c_str(), "=system.lua"));
    ASSERT_EQ(1, ENTITY_init(16));
    list_ = ENTITY_newList(8, 8, sizeof(EntityRec) + sizeof(CameraTarget), "EntityClass", 0);
    ASSERT_NE(nullptr, list_);
    EntityClassDef* cam = ENTITY_registerClass("CamTarget", "EntityClass");
    EntityClassDef* prop = ENTITY_registerClass("Prop", "EntityClass");
    ASSERT_TRUE(cam && prop);
    cam->typeCode = camtest::kCameraType;
    cam->init = camtest::init;
    prop->typeCode = camtest::kPropType;
    prop->init = camtest::init;

    HX_LIBCONFIG config = {1 << 20, nullptr, 0};
    hx_setLibConfig(&config);
    ASSERT_EQ(1, HX_poolCreate());
    PLAT_requestScreenSize(640, 480);
    camtest::g_render = HX_cameraCreate(CAM_DEFAULT_FOV, 0.0f, 1.0f, 1000.0f, 0);
    ASSERT_NE(nullptr, camtest::g_render);
    CLOCK_setRate(30.0f);
    camtest::g_attachCalls = 0;
    camtest::g_lastAttached = nullptr;
  }

  void TearDown() override {
    CAM_freeAll();
    CAM_removeRenderHooks();
    if (list_) ENTITY_destroyList(list_);
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    entityscript_clear();
    entity_clear();
    // Closing the state collects the CameraAnim values: the animation module
    // is still up.
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    MSG_shutdown();
    if (camtest::g_render) HX_cameraFree(camtest::g_render);
    camtest::g_render = nullptr;
    HX_poolDestroy();
    hx_setLibConfig(nullptr);
    CLOCK_clear();
    AnimTest::TearDown();
  }

  // A new entity of the class, stored as a global under its name.
  EntityRec* spawn(const char* name, const char* cls = "CamTarget") {
    MSG_send(ET_NEW, name, cls, static_cast<const char*>(nullptr));
    return ENTITY_findGlobal(name);
  }

  int run(const char* code) { return SCRIPT_runString(code, "=test"); }
  std::string eval(const std::string& expression) { return scripttest::evalLocked(L, expression); }
  float number(const std::string& expression) { return scripttest::numberLocked(L, expression); }
  static std::string lastReport() {
    return luatest::reports().empty() ? std::string() : luatest::reports().back();
  }

  Camera* newCamera(CameraTarget* target = nullptr) {
    return CAM_new(camtest::renderCamera, camtest::targetOf, camtest::kCameraType, target);
  }

  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT];
  lua_State* L = nullptr;
  EntityList* list_ = nullptr;
};
