/*
 * Checks how render contexts are selected through a small stack and how entities join and leave
 * them. A push selects the context of a kind and a pop returns to the one before. An entity keeps
 * a mask with one bit for each kind, 0x1 game, 0x2 fx and 0x4 ui, and 0x10 while it is shown. Its
 * model is in the contexts of its mask only while that last bit is set, so the tests compare the
 * mask with what the contexts really hold.
 */
#include "frontend/util/contexts.h"

#include <gtest/gtest.h>

#include "frontend/util/util_fixture.h"
#include "render/resources/object.h"

namespace EMBER_TEST_FILE {

namespace {

class UtilContexts : public UtilFront {
 protected:
  // An entity whose model has one object instance.
  EntityRec* modelled() {
    // The model borrows the fixture's single object and array, so a test can have one such entity
    // at a time: a second call would point the object at another model.
    EntityRec* e = entityAt(placedAt(0, 0, 0));
    HX_MODEL* model = GAME_ext(e)->model;
    object_.model = model;
    objects_[0] = &object_;
    model->objects = objects_;
    model->objectCount = 1;
    return e;
  }
  void TearDown() override {
    // The objects belong to the fixture and not to the models, so the counts go to 0 before the
    // base class takes the entities down.
    for (EntityRec* e = list_ ? list_->first : nullptr; e; e = e->next)
      if (GAME_ext(e)->model) GAME_ext(e)->model->objectCount = 0;
    UtilFront::TearDown();
  }
  // Whether the context of the kind holds the model.
  static bool in(int32_t kind, HX_MODEL* model) {
    // The kind is the index here, so the order must stay game, fx, ui.
    const int32_t ids[] = {IV_mainState.gameContext, IV_mainState.fxContext, IV_mainState.uiContext};
    // The question can only be put to the selected context, so the former one is selected again
    // afterwards; the tests also check which context is current.
    const int32_t before = HX_contextGetCurrentId();
    HX_contextSelect(ids[kind]);
    const bool has = HX_contextHasModel(model) != 0;
    HX_contextSelect(before);
    return has;
  }
  HX_OBJECT object_ = {};
  HX_OBJECT* objects_[1] = {};
};

TEST_F(UtilContexts, PushAndPopSelectTheContexts) {
  const int32_t game = IV_mainState.gameContext, fx = IV_mainState.fxContext, ui = IV_mainState.uiContext;
  EXPECT_EQ(HX_contextGetCurrentId(), game);
  UTIL_pushRenderContext(UTIL_CONTEXT_FX);
  EXPECT_EQ(HX_contextGetCurrentId(), fx);
  UTIL_pushRenderContext(UTIL_CONTEXT_UI);
  EXPECT_EQ(HX_contextGetCurrentId(), ui);
  UTIL_popRenderContext();
  EXPECT_EQ(HX_contextGetCurrentId(), fx);
  UTIL_popRenderContext();
  EXPECT_EQ(HX_contextGetCurrentId(), game);
  EXPECT_EQ(UTIL_renderDepth(), 0);
}

// Three nested pushes fit; a fourth and a pop past the bottom change
// nothing and say so.
TEST_F(UtilContexts, StackRefusesToOverflowOrUnderflow) {
  UTIL_pushRenderContext(UTIL_CONTEXT_FX);
  UTIL_pushRenderContext(UTIL_CONTEXT_UI);
  UTIL_pushRenderContext(UTIL_CONTEXT_FX);
  testing::internal::CaptureStderr();
  UTIL_pushRenderContext(UTIL_CONTEXT_UI);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("stack is full"), std::string::npos);
  EXPECT_EQ(UTIL_renderDepth(), 3);
  EXPECT_EQ(UTIL_renderKind(), UTIL_CONTEXT_FX);
  EXPECT_EQ(HX_contextGetCurrentId(), IV_mainState.fxContext);
  // The pushes were fx, ui, fx, so the pops uncover ui, then fx, then the game context at the
  // bottom. Had the refused fourth push been stored, the first pop would give fx.
  const int32_t expected[] = {UTIL_CONTEXT_UI, UTIL_CONTEXT_FX, UTIL_CONTEXT_GAME};
  for (int32_t kind : expected) {
    UTIL_popRenderContext();
    EXPECT_EQ(UTIL_renderKind(), kind);
  }
  testing::internal::CaptureStderr();
  UTIL_popRenderContext();
  UTIL_popRenderContext();
  EXPECT_NE(testing::internal::GetCapturedStderr().find("stack is empty"), std::string::npos);
  EXPECT_EQ(UTIL_renderDepth(), 0);
  EXPECT_EQ(HX_contextGetCurrentId(), IV_mainState.gameContext);
  UTIL_pushRenderContext(7);  // no such kind: selects nothing
  EXPECT_EQ(HX_contextGetCurrentId(), IV_mainState.gameContext);
  UTIL_popRenderContext();
}

TEST_F(UtilContexts, TogglingTheFxBitOfAShownEntity) {
  EntityRec* e = modelled();
  HX_MODEL* model = GAME_ext(e)->model;
  UTIL_entityAddContext(e, UTIL_CONTEXT_GAME);
  UTIL_entityAddContext(e, UTIL_CONTEXT_FX);
  UTIL_entityShow(e, 1);
  EXPECT_TRUE(in(UTIL_CONTEXT_GAME, model));
  EXPECT_TRUE(in(UTIL_CONTEXT_FX, model));
  UTIL_entityToggleContext(e, UTIL_CONTEXT_FX);
  // Game, fx and shown made 0x13; taking out fx's 0x2 leaves 0x11.
  EXPECT_EQ(GAME_ext(e)->contextMask, 0x11);
  EXPECT_TRUE(in(UTIL_CONTEXT_GAME, model));
  EXPECT_FALSE(in(UTIL_CONTEXT_FX, model));
  // Changing the contexts of a shown entity must leave the stack and the selection as the caller
  // had them.
  EXPECT_EQ(UTIL_renderDepth(), 0);
  EXPECT_EQ(HX_contextGetCurrentId(), IV_mainState.gameContext);
}

TEST_F(UtilContexts, HiddenEntityOnlyChangesItsMask) {
  EntityRec* e = modelled();
  HX_MODEL* model = GAME_ext(e)->model;
  UTIL_entityAddContext(e, UTIL_CONTEXT_GAME);
  UTIL_entityToggleContext(e, UTIL_CONTEXT_FX);
  // The toggle sets a bit that was clear: 0x1 becomes 0x3. Without 0x10 the model enters no
  // context, which the loop checks for all three kinds.
  EXPECT_EQ(GAME_ext(e)->contextMask, 0x3);
  for (int32_t kind = 0; kind < 3; ++kind) EXPECT_FALSE(in(kind, model)) << kind;
  UTIL_entityShow(e, 0);
  EXPECT_EQ(GAME_ext(e)->contextMask, 0x3);
  UTIL_entityShow(e, 2);  // only 1 shows
  EXPECT_EQ(GAME_ext(e)->contextMask, 0x3);
}

TEST_F(UtilContexts, ShowingTwiceAddsOnceAndHidingTakesOut) {
  EntityRec* e = modelled();
  HX_MODEL* model = GAME_ext(e)->model;
  UTIL_entityAddContext(e, UTIL_CONTEXT_UI);
  UTIL_entityShow(e, 1);
  UTIL_entityShow(e, 1);
  EXPECT_EQ(GAME_ext(e)->contextMask, 0x14);
  EXPECT_TRUE(in(UTIL_CONTEXT_UI, model));
  EXPECT_FALSE(in(UTIL_CONTEXT_GAME, model));
  // One hide has to undo both shows. It clears only 0x10, so 0x14 becomes 0x4 and the entity keeps
  // its ui bit for the next show.
  UTIL_entityShow(e, 0);
  EXPECT_EQ(GAME_ext(e)->contextMask, 0x4);
  EXPECT_FALSE(in(UTIL_CONTEXT_UI, model));
  // A null entity is accepted by both calls; the test only needs them to return.
  UTIL_entityAddContext(nullptr, 0);
  UTIL_entityShow(nullptr, 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
