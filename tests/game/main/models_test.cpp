#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "render/hxd_fixture.h"
#include "render/resources/anim.h"
#include "render/resources/model.h"
#include "world/anim/animcache.h"
#include "world/anim/animator.h"
#include "world/entity/entityclass.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<std::string> g_shown;
void addContext(EntityRec*, int32_t bit) { g_shown.push_back("context " + std::to_string(bit)); }
void show(EntityRec*, int32_t on) { g_shown.push_back("show " + std::to_string(on)); }

// Entities get models from real model and animation files.
class EntityModels : public HxdUp {
 protected:
  void SetUp() override {
    GAME_clearHooks();
    HxdUp::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(ANM_init(0, 500, 16, 300), 1);
    GameFrontHooks front;
    front.UTIL_entityAddContext = addContext;
    front.UTIL_entityShow = show;
    GAME_setFrontHooks(&front);
    g_shown.clear();
    rec_ = new (storage_) EntityRec();
    rec_->cls = &cls_;
    new (GAME_ext(rec_)) GameEntityExt();
  }
  void TearDown() override {
    ANM_shutdown();
    HxdUp::TearDown();
    GAME_clearHooks();
  }

  // A model of one named dynamic object, and its animation of three bones
  // under one root.
  void writeHero() {
    HxdDesc d;
    d.objectsPresent = true;
    HxdObject body;
    body.name = "body";
    d.objects.push_back(body);
    writeHxd("hero", d);
    AnwAnim a;
    a.length = 10;
    for (const char* name : {"hips", "spine", "head"}) {
      AnwBone b;
      b.name = name;
      b.parent = a.bones.empty() ? -1 : 0;
      b.pos.push_back(AnwKey());
      b.rot.push_back(AnwKey());
      a.bones.push_back(b);
    }
    ASSERT_EQ(ANW_writeFile(path("hero.ANI").c_str(), ANW_build(a, AnwOptions())), 1);
  }

  EntityClassDef cls_ = {};
  alignas(16) unsigned char storage_[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec_ = nullptr;
};

TEST_F(EntityModels, AModelAndItsAnimationOfTheSameName) {
  writeHero();
  IV_entitySetModel(rec_, path("hero").c_str(), 1, nullptr);
  HX_MODEL* model = GAME_ext(rec_)->model;
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->master, 0);  // an instance
  ASSERT_NE(model->animator, nullptr);
  // The one root of the animation is the root bone.
  const int32_t root = model->animator->controls[0].bone;
  ASSERT_GE(root, 0);
  EXPECT_STREQ(model->animator->boneNames[root], "hips");
  EXPECT_EQ(g_shown, (std::vector<std::string>{"context 0", "show 1"}));

  g_shown.clear();
  IV_entityFreeModel(rec_);
  EXPECT_EQ(GAME_ext(rec_)->model, nullptr);
  EXPECT_EQ(g_shown, (std::vector<std::string>{"show 0"}));
}

// Freeing an entity's model first lets every particle group go of its
// matrices: the root's and each numbered link's (the dynamic object's own
// link, which a hit's blood finds by name, and the bones').
std::vector<const MTX*> g_released;
TEST_F(EntityModels, FreeingTheModelReleasesEveryMatrixEffectsMayFollow) {
  writeHero();
  GameFxHooks fx = g_gameHooks.fx;
  fx.PART_removeRefMatrix = [](const MTX* m) { g_released.push_back(m); };
  GAME_setFxHooks(&fx);
  g_released.clear();
  IV_entitySetModel(rec_, path("hero").c_str(), 1, nullptr);
  HX_MODEL* model = GAME_ext(rec_)->model;
  ASSERT_NE(model, nullptr);
  std::vector<const MTX*> expected = {&MODEL_getRootLink(model)->world};
  for (const char* name : {"body", "hips", "spine", "head"}) {
    HX_MTXLINK* link = MODEL_findLink(model, name);
    ASSERT_NE(link, nullptr) << name;
    expected.push_back(&link->world);
  }
  IV_entityFreeModel(rec_);
  for (const MTX* m : expected)
    EXPECT_NE(std::find(g_released.begin(), g_released.end(), m), g_released.end());
}

TEST_F(EntityModels, AnInstanceWithoutBinding) {
  writeHero();
  HX_MODEL* model = IV_loadModelInstance(path("hero").c_str(), 0, nullptr);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->animator, nullptr);
  DB_releaseModel(model);
  EXPECT_EQ(IV_loadModelInstance(path("villain").c_str(), 1, nullptr), nullptr);  // no file: none, no abort
}

}  // namespace

}  // namespace EMBER_TEST_FILE
