// Effect objects: the object's own copy of a named system in the interface
// engine, drawing into the interface context with the interface camera;
// show, hide, end, position and destroy; a name the effect does not hold.
#include "ui/objects/effectobj.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "render/particles/opdata.h"
#include "render/particles/particles.h"
#include "ui/objects/objects_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class UiEffect : public UiObjects {
 protected:
  void SetUp() override {
    UiObjects::SetUp();
    if (HasFatalFailure()) return;
    engine_ = HX_PE_engineCreate();
    ASSERT_NE(nullptr, engine_);
    UI_setEffectEngine(engine_);
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/particles/sparks.pea", dir_ + "/sparks.pea");
    sparks_ = UI_loadEffects(path("sparks.pea").c_str());
    ASSERT_NE(nullptr, sparks_);
  }
  void TearDown() override {
    UI_shutdown();  // the objects' copies go while the engine is there
    HX_PE_engineDestroy(engine_);
    UiObjects::TearDown();
  }
  static int32_t systemsIn(const HxPeGroup* g) {
    int32_t n = 0;
    for (; g; g = g->next) {
      for (const HxPeSystem* s = g->firstSystem; s; s = s->next) ++n;
      n += systemsIn(g->firstChild);
    }
    return n;
  }
  int32_t systems() const { return systemsIn(engine_->firstGroup); }

  HxPeEngine* engine_ = nullptr;
  HxPeGroup* sparks_ = nullptr;
};

TEST_F(UiEffect, TheCopyDrawsIntoTheInterfaceAndFollowsShowAndHide) {
  const int32_t start = systems();
  UiObject* o = make("fx__");
  UiEffectData* e = UI_createEffect(o, sparks_, "HITSPARKS", 4);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(13, o->type);
  EXPECT_EQ(1, o->visible);
  EXPECT_EQ(start + 1, systems());
  ASSERT_NE(0, e->id);
  HxPeSystem* copy = HX_PE_systemFind(engine_, e->id);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(copy, e->system);
  EXPECT_NE(sparks_->firstSystem, copy);
  auto* states = static_cast<HxPeRenderStates*>(HX_PE_systemFindOp(engine_, e->id, 4)->data);
  EXPECT_EQ(scene_, states->contextId);
  EXPECT_EQ(ui_camera(), states->camera);
  // The source keeps its own states.
  EXPECT_EQ(-1, static_cast<HxPeRenderStates*>(HX_PE_systemFindOp(engine_, sparks_->firstSystem->id, 4)->data)->contextId);
  UI_hideObject(o);
  EXPECT_EQ(0, copy->active);
  UI_showObject(o);
  EXPECT_EQ(1, copy->active);
  EXPECT_EQ(1, copy->restart);
  UI_endEffect(o);
  EXPECT_EQ(1, copy->endRequested);
  UI_setEffectPos(o, 5, 6, 7);
  EXPECT_EQ(5.0f, copy->link.local.m[3][0]);
  EXPECT_EQ(7.0f, copy->link.local.m[3][2]);
  drop(o);
  EXPECT_EQ(start, systems());
}

// No id of a missing system reaches the engine: the object does nothing.
TEST_F(UiEffect, AMissingSystemNameGivesAnInertObject) {
  const int32_t start = systems();
  HxPeSystem* source = sparks_->firstSystem;
  for (const char* name : {"NOSUCH", static_cast<const char*>(nullptr)}) {
    UiObject* o = make("fx__");
    UiEffectData* e = UI_createEffect(o, sparks_, name, 4);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0, e->id);
    EXPECT_EQ(nullptr, e->system);
    EXPECT_EQ(start, systems());
    UI_hideObject(o);
    UI_showObject(o);
    UI_endEffect(o);
    UI_setEffectPos(o, 5, 6, 7);
    EXPECT_EQ(1, source->active);
    EXPECT_EQ(0, source->endRequested);
    EXPECT_EQ(0.0f, source->link.local.m[3][0]);
    drop(o);
    EXPECT_EQ(start, systems());
  }
  // Without an engine nothing is made either.
  UI_setEffectEngine(nullptr);
  UiObject* o = make("fx__");
  EXPECT_EQ(0, UI_createEffect(o, sparks_, "HITSPARKS", 4)->id);
  drop(o);
  UI_setEffectEngine(engine_);
  EXPECT_EQ(start, systems());
}

// A system whose render states cannot be found by the key would be drawn
// into the world, over the play: it is named and no copy is made.
TEST_F(UiEffect, ASystemWithoutTheKeyedRenderStatesIsNamedAndNotMade) {
  const int32_t start = systems();
  UiObject* o = make("fx__");
  testing::internal::CaptureStderr();
  UiEffectData* e = UI_createEffect(o, sparks_, "HITSPARKS", 99);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(0, e->id);
  EXPECT_EQ(nullptr, e->system);
  EXPECT_EQ(start, systems());
  EXPECT_NE(std::string::npos,
            err.find("interface effect \"HITSPARKS\" of group \"" + std::string(sparks_->name) +
                     "\": no render-state step with key 99; it is not drawn"))
      << err;
  UI_showObject(o);
  UI_endEffect(o);
  drop(o);
  EXPECT_EQ(start, systems());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
