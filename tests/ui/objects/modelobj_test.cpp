// Model objects: the instance loaded, bound, placed and added to the
// interface context; show, hide and destroy; the animation table, playing
// by id from the start or the end, the ending test; the real frame time
// used by the draw and the game's given back; a model that does not load.
#include "ui/objects/modelobj.h"

#include <gtest/gtest.h>

#include "anim_writer.h"
#include "hxd_writer.h"
#include "render/resources/light.h"
#include "render/resources/model.h"
#include "render/scene/context.h"
#include "shell/msg/sysmsg.h"
#include "ui/objects/objects_fixture.h"
#include "wim_writer.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animfile.h"
#include "world/anim/animnode.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

class UiModel : public UiObjects {
 protected:
  void SetUp() override {
    UiObjects::SetUp();
    if (HasFatalFailure()) return;
    HX_lightsInit();
    WIM_writeBaseTextures(dir_);
    ASSERT_EQ(1, ANM_init(0, 500, 16, 300));
    writeFile("hero.hxd", HXD_write(HXD_oneObject("body")));
    ASSERT_EQ(1, ANW_writeFile(path("hero.ANI").c_str(), ANW_build(ANW_withRoot(10), AnwOptions())));
    ASSERT_EQ(1, ANW_writeFile(path("wave.ANI").c_str(), ANW_build(ANW_withRoot(20), AnwOptions())));
    std::snprintf(anims_[0].name, sizeof anims_[0].name, "%s", path("wave").c_str());
    anims_[0].id = 1;
    std::snprintf(anims_[1].name, sizeof anims_[1].name, "%s", path("hero").c_str());
    anims_[1].id = 2;
    timing_ = SYS_frameTiming;
    clock_ = g_clockTiming;
  }
  void TearDown() override {
    UI_shutdown();  // the objects and their instances go first
    SYS_frameTiming = timing_;
    g_clockTiming = clock_;
    ANM_shutdown();
    HXD_releaseAll();
    HX_lightsShutdown();
    UiObjects::TearDown();
  }
  // Whether the interface context holds the instance.
  int32_t inInterface(HX_MODEL* m) const {
    const int32_t previous = HX_contextGetCurrentId();
    HX_contextSelect(scene_);
    const int32_t there = HX_contextHasModel(m);
    HX_contextSelect(previous);
    return there;
  }
  static AnimNode* root(UiModelData* m) { return m->instance->animator->root; }

  UiModelAnim anims_[2] = {};
  FrameTiming timing_{};
  GameClockTiming clock_{};
};

TEST_F(UiModel, TheInstanceIsBoundPlacedAndInTheInterfaceContext) {
  UiObject* o = make("mdl_");
  MTX at;
  MTX_translation(1, 2, 3, &at);
  UiModelData* m = UI_createModel(o, path("hero").c_str(), nullptr, &at);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(9, o->type);
  EXPECT_EQ(1, o->visible);
  ASSERT_NE(nullptr, m->instance);
  ASSERT_NE(nullptr, m->instance->animator);
  ASSERT_NE(nullptr, root(m));
  EXPECT_EQ(10.0f, root(m)->header->length);
  // The parentless bone is the root bone.
  EXPECT_EQ(ANM_findBone(m->instance->animator, "root"), m->instance->animator->controls[0].bone);
  EXPECT_EQ(1, inInterface(m->instance));
  EXPECT_EQ(3.0f, MODEL_getRootLink(m->instance)->world.m[3][2]);
  MTX there;
  MTX_translation(7, 0, 0, &there);
  UI_setModelMatrix(m, &there);
  EXPECT_EQ(7.0f, UI_getModelMatrix(m)->m[3][0]);
  EXPECT_EQ(7.0f, MODEL_getRootLink(m->instance)->world.m[3][0]);
  // Hide and show take it out and put it back, once.
  UI_hideObject(o);
  EXPECT_EQ(0, inInterface(m->instance));
  UI_hideObject(o);
  UI_showObject(o);
  UI_showObject(o);
  EXPECT_EQ(1, inInterface(m->instance));
  HX_MODEL* instance = m->instance;
  HX_MODEL* master = instance->masterModel;
  const int16_t references = master->refCount;
  drop(o);
  EXPECT_EQ(references - 1, master->refCount);
  EXPECT_EQ(0, inInterface(instance));
}

TEST_F(UiModel, PlayingByIdFromTheStartOrTheEnd) {
  UiObject* o = make("mdl_");
  UiModelData* m = UI_createModel(o, path("hero").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, m->instance);
  AnimNode* first = root(m);
  UI_playModelAnim(m, 1, 0);  // no table yet
  EXPECT_EQ(first, root(m));
  UI_setModelAnims(o, anims_, 2);
  ASSERT_EQ(2, m->animCount);
  const UiModelAnim** table = m->anims;
  UI_setModelAnims(o, anims_, 1);  // a second table is refused
  EXPECT_EQ(table, m->anims);
  UI_playModelAnim(m, 1, 1);
  ASSERT_NE(first, root(m));
  EXPECT_EQ(nullptr, root(m)->next);
  EXPECT_EQ(20.0f, root(m)->header->length);
  EXPECT_EQ(20.0f, root(m)->time);
  UI_playModelAnim(m, 2, 0);
  EXPECT_EQ(10.0f, root(m)->header->length);
  EXPECT_EQ(0.0f, root(m)->time);
  AnimNode* playing = root(m);
  UI_playModelAnim(m, 7, 0);  // not in the table
  EXPECT_EQ(playing, root(m));
  // Ending: the next advance reaches the end of the 10 frames.
  ANM_setFrameTime(1.0f / 30.0f);
  struct Case {
    float time;
    int32_t ending;
  };
  for (const Case& c : {Case{0, 0}, Case{8, 0}, Case{8.5f, 0}, Case{9, 1}, Case{10, 1}}) {
    root(m)->time = c.time;
    EXPECT_EQ(c.ending, UI_isModelAnimEnding(m)) << c.time;
  }
}

TEST_F(UiModel, TheDrawAdvancesInRealTimeAndGivesTheGameItsFrameTime) {
  UiObject* o = make("mdl_");
  UiModelData* m = UI_createModel(o, path("hero").c_str(), path("wave").c_str(), nullptr);
  ASSERT_NE(nullptr, m->instance);
  EXPECT_EQ(20.0f, root(m)->header->length);
  g_clockTiming.step = 0.0f;  // the game is paused
  ANM_setFrameTime(0.0f);
  SYS_frameTiming.frameTime = 0.1f;
  const float before = root(m)->time;
  o->draw(o->data);
  EXPECT_FLOAT_EQ(before + 3.0f, root(m)->time);  // 0.1 s at 30 frames a second
  EXPECT_EQ(0.0f, ANM_module.frameTime);
  g_clockTiming.step = 0.025f;
  o->draw(o->data);
  EXPECT_FLOAT_EQ(before + 6.0f, root(m)->time);
  EXPECT_EQ(0.025f, ANM_module.frameTime);
}

// A model file that does not load gives an object whose operations do
// nothing: no null instance reaches the renderer.
TEST_F(UiModel, AModelThatDoesNotLoadIsInert) {
  UiObject* o = make("mdl_");
  UiModelData* m = UI_createModel(o, path("nobody").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(nullptr, m->instance);
  EXPECT_EQ(9, o->type);
  UI_setModelAnims(o, anims_, 2);
  UI_playModelAnim(m, 1, 1);
  EXPECT_EQ(0, UI_isModelAnimEnding(m));
  o->draw(o->data);
  UI_hideObject(o);
  UI_showObject(o);
  MTX there;
  MTX_translation(7, 0, 0, &there);
  UI_setModelMatrix(m, &there);
  EXPECT_EQ(7.0f, UI_getModelMatrix(m)->m[3][0]);
  drop(o);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
