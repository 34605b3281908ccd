// The cut-scene manager with entities: the manager's fixture with the script
// core (system.lua's class constructor, the table beGameInfo.currObjList),
// the entity core with one list, the renderer's pool and one camera, and the
// game's six entity functions faked over a small actor class.
//
// Actors ("CsmActor", and "AnimCamClass" for the scenes' camera entities)
// carry a camera target, an animator of the bones bone0 to bone2 whose root
// control is on bone0, a matrix, and two models of two objects each: object
// 0 dynamic with the sphere (1, 2, 3, 0.5), object 1 static with (0, 0, 0,
// 2). The model in use is the first until the fake swap-model function
// switches to the second with a new animator.
#pragma once
#include <cstring>
#include <string>

#include "render/core/pool.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/scene/camera.h"
#include "shell/sys/plat.h"
#include "ui/cutscene/csm_manager_fixture.h"
#include "world/anim/animtree.h"
#include "world/camera/camera.h"
#include "world/camera_fixture.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace csmactor {

struct Model {
  HX_MODEL model;
  HX_OBJECT objects[2];
  HX_OBJECT* list[2];
};

struct Actor {
  CameraTarget target;  // first: the camera base reaches it by the entity
  Animator* animator;
  MTX matrix;
  Model models[2];
  int32_t current;  // the model in use
  int32_t hijacks;
  int32_t releases;
  int32_t updates;
  CsmPlacement last;  // of the last animation update
  float moveTo[3];    // where each animation update puts the entity
  int32_t attaches;   // camera cuts to it
};

inline const char* const kBones[] = {"bone0", "bone1", "bone2"};
inline const float kDynamicSphere[4] = {1.0f, 2.0f, 3.0f, 0.5f};
inline const float kStaticSphere[4] = {0.0f, 0.0f, 0.0f, 2.0f};

inline Actor* actorOf(EntityRec* e) { return static_cast<Actor*>(ENTITY_classData(e)); }
inline HX_MODEL* modelOf(EntityRec* e) { return &actorOf(e)->models[actorOf(e)->current].model; }

inline void makeModel(Model* m) {
  std::memset(m, 0, sizeof *m);
  m->objects[0].flags = HX_OBJECT_DYNAMIC;
  HX_instanceSetBoundSphere(&m->objects[0], kDynamicSphere);
  HX_instanceSetBoundSphere(&m->objects[1], kStaticSphere);
  m->list[0] = &m->objects[0];
  m->list[1] = &m->objects[1];
  m->model.objectCount = 2;
  m->model.objects = m->list;
}

inline void countAttach(CameraTarget* t, Camera*) { ++reinterpret_cast<Actor*>(t)->attaches; }

inline void init(EntityRec* e) {
  Actor* a = actorOf(e);
  std::memset(a, 0, sizeof *a);
  a->target.attach = countAttach;
  a->target.script = e->script;
  a->target.owner = e;
  a->animator = ANM_allocAnimator(3, kBones, "bone0", 0);
  MTX_identity(&a->matrix);
  makeModel(&a->models[0]);
  makeModel(&a->models[1]);
}
inline void release(EntityRec* e) { ++actorOf(e)->releases; }
inline void hijack(EntityRec* e) { ++actorOf(e)->hijacks; }
inline void freeActor(EntityRec* e) {
  ANM_freeAnimator(actorOf(e)->animator);
  actorOf(e)->animator = nullptr;
}

// The game's entity functions.
inline void* model(EntityRec* e) { return modelOf(e); }
inline Animator* animPlayer(EntityRec* e) { return actorOf(e)->animator; }
inline MTX* matrix(EntityRec* e) { return &actorOf(e)->matrix; }
inline void animUpdate(EntityRec* e, const CsmPlacement* placement) {
  Actor* a = actorOf(e);
  ++a->updates;
  a->last = *placement;
  MTX_translation(a->moveTo[0], a->moveTo[1], a->moveTo[2], &a->matrix);
}
// The second model with a new animator.
inline int swapModel(const char* name, const char*, const char*) {
  EntityRec* e = ENTITY_findGlobal(name);
  if (!e) return 0;
  Actor* a = actorOf(e);
  ANM_freeAnimator(a->animator);
  a->animator = ANM_allocAnimator(3, kBones, "bone0", 0);
  a->current = 1;
  return 1;
}
inline SoundBank* g_entityBank = nullptr;
inline void* entityInfo(EntityRec*, int32_t* out) {
  if (out) out[0] = out[1] = out[2] = 0;
  return g_entityBank;
}

inline Camera* g_camera = nullptr;
inline HX_CAMERA* g_render = nullptr;
inline HX_CAMERA* renderCamera() { return g_render; }
inline CameraTarget* targetOf(EntityRec* e) { return &actorOf(e)->target; }

}  // namespace csmactor

class CsmEntityTest : public CsmManager {
 protected:
  void SetUp() override {
    CsmManager::SetUp();
    if (HasFatalFailure()) return;
    startLua();
    if (HasFatalFailure()) return;
    const std::string system = camtest::systemScript();
    ASSERT_FALSE(system.empty());
    ASSERT_EQ(0, SCRIPT_runString(system.c_str(), "=system.lua"));
    ASSERT_EQ(0, SCRIPT_runString("beGameInfo = {currObjList = {}}", "=test"));
    ASSERT_EQ(1, ENTITY_init(16));
    list_ = ENTITY_newList(8, 8, sizeof(EntityRec) + sizeof(csmactor::Actor), "EntityClass", 0);
    ASSERT_NE(nullptr, list_);
    for (const char* name : {"CsmActor", "AnimCamClass"}) {
      EntityClassDef* cls = ENTITY_registerClass(name, "EntityClass");
      ASSERT_NE(nullptr, cls);
      cls->typeCode = 8;
      cls->init = csmactor::init;
      cls->free = csmactor::freeActor;
      cls->hijack = csmactor::hijack;
      cls->release = csmactor::release;
    }
    CSM_setModelFunc(csmactor::model);
    CSM_setAnimPlayerFunc(csmactor::animPlayer);
    CSM_setAnimUpdateFunc(csmactor::animUpdate);
    CSM_setMatrixFunc(csmactor::matrix);
    CSM_setSwapModelFunc(csmactor::swapModel);
    CSM_setEntityInfoFunc(csmactor::entityInfo);

    HX_LIBCONFIG config = {1 << 20, nullptr, 0};
    hx_setLibConfig(&config);
    ASSERT_EQ(1, HX_poolCreate());
    PLAT_requestScreenSize(640, 480);
    csmactor::g_render = HX_cameraCreate(CAM_DEFAULT_FOV, 0.0f, 1.0f, 1000.0f, 0);
    ASSERT_NE(nullptr, csmactor::g_render);
    csmactor::g_camera = CAM_new(csmactor::renderCamera, csmactor::targetOf, 8, nullptr);
    ASSERT_NE(nullptr, csmactor::g_camera);
    csmactor::g_entityBank = nullptr;
  }

  void TearDown() override {
    // Scenes and entities go before the modules they use.
    CSM_stop();
    CAM_freeAll();
    CAM_removeRenderHooks();
    csmactor::g_camera = nullptr;
    if (list_) ENTITY_destroyList(list_);
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    entityscript_clear();
    entity_clear();
    if (csmactor::g_render) HX_cameraFree(csmactor::g_render);
    csmactor::g_render = nullptr;
    HX_poolDestroy();
    hx_setLibConfig(nullptr);
    CsmManager::TearDown();
  }

  // A new actor stored as a global under its name.
  EntityRec* spawn(const char* name, const char* cls = "CsmActor") {
    MSG_send(ET_NEW, name, cls, static_cast<const char*>(nullptr));
    return ENTITY_findGlobal(name);
  }
  // The upkeep of killed entities: their classes free their parts, and
  // once their script objects are collected their records are given back.
  void upkeep() { ENTITY_updateList(list_); }
  void collect() {
    ASSERT_EQ(0, SCRIPT_runString("collectgarbage()", "=test"));
    ENTITY_updateList(list_);
  }

  // An animation section on the streamed file with the entity lines.
  static CsmwEvent animation(int64_t frame, const char* file, std::vector<std::vector<std::string>> entities,
                             const char* name = "walk") {
    CsmwEvent e = section("animation", frame, {{"animName", {name}}, {"filename", {file}}, {"maxChunkSize", {"20000"}}});
    e.entities = std::move(entities);
    return e;
  }
  // A streamed animation of bone0 to bone2 (each name after `prefix`) over
  // 120 frames.
  void writeStream(const char* file, const std::string& prefix = "") {
    AnwAnim a = animtest::chain(3, 120);
    for (AnwBone& b : a.bones) b.name = prefix + b.name;
    write(file, CSMW_streamedAnim(a, AnwOptions(), 30.0f));
  }

  EntityList* list_ = nullptr;
};
