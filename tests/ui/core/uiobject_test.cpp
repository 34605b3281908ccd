// Objects: temporary and permanent objects as their screen is left and
// visited again, removal (also from inside the pass), states and their
// colour blends on the millisecond clock, colours, priorities.
#include "ui/core/uiobject.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "ui/core/ui_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// The last argument of object() decides the lifetime: 0 makes a permanent object, 1 a temporary
// one that is destroyed as its screen is left.
TEST_F(UiTest, TemporaryObjectsGoWithTheirScreenAndPermanentOnesStay) {
  UiScreen* a = screen("a");
  screen("b");
  UiObject* kept = object(a, "perm", 0);
  object(a, "temp", 1);
  UI_gotoScreen("a");
  EXPECT_EQ((Log{"enter A", "update A", "draw perm", "draw temp"}), pass());
  UI_gotoScreen("b");
  // The temporary object is destroyed before the screen's exit function is called, so an exit
  // function must not count on it.
  EXPECT_EQ((Log{"destroy temp", "exit A", "enter B", "update B"}), pass());
  // The list of A now holds the permanent object alone: it is the head and nothing follows it.
  EXPECT_EQ(kept, a->objects);
  EXPECT_EQ(nullptr, kept->next);
  UI_gotoScreen("a");
  EXPECT_EQ((Log{"exit B", "enter A", "update A", "draw perm"}), pass());
}

TEST_F(UiTest, RemovingAPermanentObjectLeavesItValid) {
  UiScreen* a = screen("a");
  UiScreen* b = screen("b");
  UiObject* o = object(a, "perm", 0);
  UI_removeObject(a, o);
  EXPECT_EQ(nullptr, a->objects);
  EXPECT_EQ(nullptr, o->owner);
  // An empty log shows that removal only unlinked the permanent object. It still belongs to its
  // creator, which is why it can be added to B below.
  EXPECT_TRUE(uitest::log().empty());
  UI_addObject(b, o, 0);  // its creator may put it elsewhere
  EXPECT_EQ(o, UI_findObject(UI_objectId("perm"), b));
  EXPECT_EQ(nullptr, UI_findObject(UI_objectId("perm"), a));
  UiObject* t = object(a, "temp", 1);
  UI_removeObject(a, t);
  // Outside the pass a temporary object is destroyed within the removal call itself. The log holds
  // this one entry, so the permanent object was never destroyed along the way.
  EXPECT_EQ((Log{"destroy temp"}), uitest::log());
}

// A draw that removes the object after it, and one that removes itself: the
// walk keeps its place and the temporary objects are freed after the pass.
TEST_F(UiTest, ObjectsRemovedDuringThePassAreFreedAfterIt) {
  UiScreen* a = screen("a");
  object(a, "one_", 1);
  UiObject* two = object(a, "two_", 1);
  UiObject* three = object(a, "thre", 1);
  object(a, "four", 0);
  // The object removed here is the very next one in the walk, so a next pointer taken before this
  // draw would lead to an object that is no longer listed.
  uitest::onDraw()["one_"] = [a, two] { UI_removeObject(a, two); };
  uitest::onDraw()["thre"] = [a, three] { UI_removeObject(a, three); };
  UI_gotoScreen("a");
  // two_ goes before its turn and is not drawn, thre is already drawing when it goes, and four is
  // still reached. Both destroy entries follow the last draw.
  EXPECT_EQ((Log{"enter A", "update A", "draw one_", "draw thre", "draw four", "destroy two_", "destroy thre"}),
            pass());
  // The hooks hold pointers to the two freed objects, and one_ is still drawn in the next pass, so
  // they must go first.
  uitest::onDraw().clear();
  EXPECT_EQ((Log{"update A", "draw one_", "draw four"}), pass());
}

TEST_F(UiTest, ShowAndHideSetTheFlagAndCallTheType) {
  // Static, so that the lambdas below can use it without a capture. It outlives the test body,
  // hence the clear.
  static std::vector<std::string> calls;
  calls.clear();
  UiScreen* a = screen("a");
  UiObject* o = object(a, "obj_", 0);
  o->show = [](void*) { calls.push_back("show"); };
  o->hide = [](void*) { calls.push_back("hide"); };
  UI_setObjectVisible(o, 0);
  EXPECT_EQ(0, UI_isObjectVisible(o));
  UI_showScreenObjects(a);
  EXPECT_EQ(1, UI_isObjectVisible(o));
  UI_hideScreenObjects(a);
  EXPECT_EQ((std::vector<std::string>{"hide", "show", "hide"}), calls);
  // This object is never added to a screen, so no screen frees it and the test does so itself.
  UiObject* fresh = UI_createObject(UI_objectId("new_"));
  EXPECT_EQ(0, fresh->visible);
  EXPECT_EQ(1, fresh->depthTest);
  EXPECT_EQ(UI_DEFAULT_PRIORITY, fresh->priority);
  // The id packs the four characters with the first in the highest byte: n is 0x6E, e 0x65, w 0x77
  // and _ 0x5F.
  EXPECT_EQ(0x6E65775Fu, fresh->id);
  MEM_free(fresh);
}

// Gives the object black for state 0, white for state 1 and blue for state 2, all opaque, so the
// shown colour tells which state it comes from or whether a blend is under way.
class UiStates : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    if (HasFatalFailure()) return;
    o_ = object(screen("a"), "obj_", 0);
    UI_setObjectColour(o_, 0, 0, 0, 1, 0, UI_CORNERS_ALL);
    UI_setObjectColour(o_, 1, 1, 1, 1, 1, UI_CORNERS_ALL);
    UI_setObjectColour(o_, 0, 0, 1, 1, 2, UI_CORNERS_ALL);
  }
  // The shown colour of a corner after the interpolators step at ms from now.
  std::vector<float> shownAfter(uint32_t ms, int corner = 0) {
    // The clock moves before the interpolators step, as they work from its time. Calls add up, and
    // 0 ms takes a sample without moving time on.
    PF_clockAdvance(ms);
    HX_interpUpdate();
    const float* c = o_->colours[UI_COLOURS_SHOWN][corner];
    return {c[0], c[1], c[2], c[3]};
  }
  UiObject* o_ = nullptr;
};

TEST_F(UiStates, StateThreeAndTheCurrentStateChangeNothing) {
  static int calls = 0;
  calls = 0;
  o_->onState0 = [](void*, int32_t) { ++calls; };
  o_->onState1 = [](void*, int32_t) { ++calls; };
  UI_setObjectState(o_, 3);
  UI_setObjectState(o_, 0);
  EXPECT_EQ(0, calls);
  EXPECT_EQ(0, o_->state);
  // 300 ms is longer than the 200 ms blend, so black here means that no blend was started, not
  // that one is unfinished.
  EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), shownAfter(300));
}

TEST_F(UiStates, TheOldStateIsLeftBeforeTheNewIsEntered) {
  static std::vector<std::string> calls;
  calls.clear();
  o_->onState0 = [](void*, int32_t entering) { calls.push_back("0:" + std::to_string(entering)); };
  o_->onState2 = [](void*, int32_t entering) { calls.push_back("2:" + std::to_string(entering)); };
  UI_setObjectState(o_, 2);
  // The number after the colon is the entering flag: state 0 is called with 0 as it is left, then
  // state 2 with 1.
  EXPECT_EQ((std::vector<std::string>{"0:0", "2:1"}), calls);
  EXPECT_EQ(2, o_->state);
}

TEST_F(UiStates, HighlightPulsesWithAPeriodOfOneSecond) {
  UI_setObjectState(o_, 1);
  const std::vector<float> start = shownAfter(0);
  // The samples lie at 0, 500, 1000 and 2000 ms after the state change: white, black, white,
  // white.
  const std::vector<float> half = shownAfter(500);
  const std::vector<float> whole = shownAfter(500);
  EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), start);
  EXPECT_NE(start, half);
  EXPECT_NEAR(start[0], whole[0], 1e-3);
  EXPECT_NEAR(0.0f, half[0], 1e-2);  // back at the former shown colour
  EXPECT_NEAR(1.0f, shownAfter(1000)[0], 1e-3);
  // Another state ends the pulse.
  UI_setObjectState(o_, 2);
  EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), shownAfter(250));
  // A pulse still running would have moved the colour off blue in these further 500 ms.
  EXPECT_EQ((std::vector<float>{0, 0, 1, 1}), shownAfter(500));
}

TEST_F(UiStates, NormalAndSelectedSettleAfter200Ms) {
  // State 2 comes first because the object starts in state 0, and asking for the current state
  // does nothing.
  for (int32_t state : {2, 0}) {
    SCOPED_TRACE(state);
    UI_setObjectState(o_, state);
    const std::vector<float> midway = shownAfter(100);
    const float* target = o_->colours[state][0];
    EXPECT_NE((std::vector<float>{target[0], target[1], target[2], target[3]}), midway);
    // 100 ms and 150 ms make 250 ms, past the end of the blend, so the target must be met exactly.
    EXPECT_EQ((std::vector<float>{target[0], target[1], target[2], target[3]}), shownAfter(150));
  }
}

TEST_F(UiStates, ColourOfTheCurrentStateShowsAtOnceBaseColourOfStateOneDoesNot) {
  // The last argument is a corner index here: corner 1 takes the colour and corner 0 stays black.
  UI_setObjectColour(o_, 0.5f, 0.25f, 0, 1, UI_STATE_CURRENT, 1);
  EXPECT_EQ(0.5f, o_->colours[UI_COLOURS_SHOWN][1][0]);
  EXPECT_EQ(0.0f, o_->colours[UI_COLOURS_SHOWN][0][0]);  // one corner only
  UI_setObjectBaseColour(o_, 0.75f, 0, 0, 1, 0, UI_CORNERS_ALL);
  EXPECT_EQ(0.75f, o_->colours[UI_COLOURS_SHOWN][2][0]);
  UI_setObjectState(o_, 1);
  // In state 1 the base colour is stored in the state's row but not copied to the shown colours,
  // whereas UI_setObjectColour below does both.
  UI_setObjectBaseColour(o_, 0.1f, 0.1f, 0.1f, 1, 1, UI_CORNERS_ALL);
  EXPECT_EQ(0.1f, o_->colours[1][0][0]);
  EXPECT_NE(0.1f, o_->colours[UI_COLOURS_SHOWN][0][0]);
  UI_setObjectColour(o_, 0.3f, 0.3f, 0.3f, 1, 1, UI_CORNERS_ALL);
  EXPECT_EQ(0.3f, o_->colours[UI_COLOURS_SHOWN][3][0]);
}

TEST_F(UiTest, PrioritiesAddTheBase) {
  UiObject* o = object(screen("a"), "obj_", 0);
  UI_setPriorityBase(600);
  UI_setObjectPriority(o, 5);
  EXPECT_EQ(605, o->priority);
  // The base is added when a priority is set, so with the base at 0 the same call gives 5 where it
  // gave 600 + 5 = 605.
  UI_setPriorityBase(0);
  UI_setObjectPriority(o, 5);
  EXPECT_EQ(5, o->priority);
  float x = 0, y = 0;
  UI_setObjectPos(o, 12, 34);
  UI_getObjectPos(o, &x, &y);
  EXPECT_EQ(12.0f, x);
  EXPECT_EQ(34.0f, y);
  UI_setObjectDepthTest(o, 0);
  EXPECT_EQ(0, o->depthTest);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
