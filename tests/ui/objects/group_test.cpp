// Groups: children drawn in order while visible, the group's show and hide
// calling only the children's hide operations and never changing their
// flags, and children freed with the group.
#include "ui/objects/group.h"

#include <gtest/gtest.h>

#include "ui/objects/objects_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class UiGroup : public UiObjects {
 protected:
  // A child of the recording type whose show and hide are logged too.
  static UiObject* child(UiGroupData* g, const char (&id)[5]) {
    UiObject* o = UI_createObject(UI_objectId(id));
    auto* r = static_cast<uitest::Recorder*>(MEM_alloc(sizeof(uitest::Recorder), 0));
    r->id = o->id;
    o->data = r;
    o->draw = uitest::drawRecorder;
    o->destroy = uitest::destroyRecorder;
    o->show = [](void* d) { uitest::log().push_back("show " + uitest::idText(static_cast<uitest::Recorder*>(d)->id)); };
    o->hide = [](void* d) { uitest::log().push_back("hide " + uitest::idText(static_cast<uitest::Recorder*>(d)->id)); };
    o->visible = 1;
    UI_groupAdd(g, o);
    return o;
  }
  static Log logOf(void (*fn)(UiObject*), UiObject* o) {
    uitest::log().clear();
    fn(o);
    return uitest::log();
  }
  static void drawOnce(UiObject* o) { o->draw(o->data); }
};

TEST_F(UiGroup, AChildHiddenOnItsOwnStaysHiddenThroughTheGroup) {
  UiObject* group = make("grup");
  UiGroupData* g = UI_createGroup(group);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(14, group->type);
  EXPECT_EQ(1, group->visible);
  child(g, "kid1");
  UiObject* hidden = child(g, "kid2");
  child(g, "kid3");
  EXPECT_EQ((Log{"draw kid1", "draw kid2", "draw kid3"}), logOf(drawOnce, group));
  UI_hideObject(hidden);
  EXPECT_EQ((Log{"draw kid1", "draw kid3"}), logOf(drawOnce, group));
  // Hiding the group: the visible children's hide, not the hidden one's.
  EXPECT_EQ((Log{"hide kid1", "hide kid3"}), logOf(UI_hideObject, group));
  EXPECT_EQ(0, group->visible);
  EXPECT_EQ(0, hidden->visible);
  // Showing it: the hidden child's hide once more, no show, and it stays
  // undrawn while the others draw again.
  EXPECT_EQ((Log{"hide kid2"}), logOf(UI_showObject, group));
  EXPECT_EQ(1, group->visible);
  EXPECT_EQ(0, hidden->visible);
  EXPECT_EQ((Log{"draw kid1", "draw kid3"}), logOf(drawOnce, group));
  // The frame pass draws the group only while it is visible.
  UI_gotoScreen("objects");
  EXPECT_EQ((Log{"draw kid1", "draw kid3"}), pass());
  UI_hideObject(group);
  EXPECT_EQ(Log{}, pass());
}

TEST_F(UiGroup, ChildrenGoWithTheGroup) {
  UiObject* group = UI_createObject(UI_objectId("grup"));
  UiGroupData* g = UI_createGroup(group);
  child(g, "kid1");
  child(g, "kid2");
  UiScreen* s = UI_registerScreen("temp", nullptr, nullptr, nullptr);
  UI_addObject(s, group, 1);
  uitest::log().clear();
  UI_removeObject(s, group);
  EXPECT_EQ((Log{"destroy kid1", "destroy kid2"}), uitest::log());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
