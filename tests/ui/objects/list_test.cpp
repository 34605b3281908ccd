// Lists: navigation by the menu input with wrap-around past selected items,
// the "UpDown" cue, the modal rule, values out of range, the marker's swing,
// the on-state-1, show and hide operations acting on the items, and the
// highlight restarted.
#include "ui/objects/list.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/clock.h"
#include "platform/headless/sound.h"
#include "render/scene/interp.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "sound_bank_writer.h"
#include "ui/objects/objects_fixture.h"
#include "ui/objects/shape.h"

namespace EMBER_TEST_FILE {

namespace {

// The pad word the menu input reads this frame.
uint32_t g_listPad = 0;
uint32_t listPad() { return g_listPad; }

enum : uint32_t { kListPadUp = 4, kListPadDown = 8, kListPadLeft = 1, kListPadRight = 2 };

class UiList : public UiObjects {
 protected:
  void SetUp() override {
    UiObjects::SetUp();
    if (HasFatalFailure()) return;
    g_listPad = 0;
    UI_setInputFunc(listPad);
  }
  void TearDown() override {
    g_listPad = 0;
    UiObjects::TearDown();
  }

  // `count` items at (100, 100 + 20 i), a marker, and the list over them in
  // state 1.
  UiObject* makeList(int32_t count, int32_t horizontal) {
    for (int32_t i = 0; i < count; ++i) {
      items_[i] = make("item");
      UI_createRect(items_[i], 100, 100.0f + 20.0f * static_cast<float>(i), 50, 10, 1, 1, 1, 1);
    }
    marker_ = make("mark");
    UI_createRect(marker_, 0, 0, 5, 5, 1, 1, 1, 1);
    UiObject* list = make("menu");
    EXPECT_NE(nullptr, UI_createList(list, marker_, items_, count, horizontal));
    UI_setObjectState(list, 1);
    return list;
  }
  // One draw of the list with this pad word held.
  static void press(UiObject* list, uint32_t pad) {
    g_listPad = pad;
    list->draw(list->data);
    g_listPad = 0;
  }
  std::vector<int32_t> states(int32_t count) const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(items_[i]->state);
    return out;
  }

  UiObject* items_[8] = {};
  UiObject* marker_ = nullptr;
};

TEST_F(UiList, NavigationWrapsAndSkipsSelectedItems) {
  struct Case {
    const char* name;
    int32_t count, horizontal, start;
    std::vector<int32_t> selected;
    uint32_t pad;
    int32_t value;
  };
  const Case cases[] = {
      {"one item ignores the pad", 1, 0, 0, {}, kListPadDown, 0},
      {"every item selected ignores the pad", 3, 0, 1, {0, 1, 2}, kListPadDown, 1},
      {"down", 4, 0, 0, {}, kListPadDown, 1},
      {"up from the first wraps to the last", 4, 0, 0, {}, kListPadUp, 3},
      {"down from the last wraps to the first not selected", 4, 0, 3, {0}, kListPadDown, 1},
      {"down past two selected items", 4, 0, 0, {1, 2}, kListPadDown, 3},
      {"up past two selected items", 4, 0, 3, {1, 2}, kListPadUp, 0},
      {"a vertical list ignores right", 4, 0, 0, {}, kListPadRight, 0},
      {"a horizontal list moves right", 4, 1, 0, {}, kListPadRight, 1},
      {"a horizontal list wraps left", 4, 1, 0, {}, kListPadLeft, 3},
      {"a horizontal list ignores down", 4, 1, 0, {}, kListPadDown, 0},
  };
  for (const Case& c : cases) {
    UiObject* list = makeList(c.count, c.horizontal);
    for (int32_t i : c.selected) UI_selectListItem(list, items_[i]);
    UI_setListValue(list, c.start);
    press(list, c.pad);
    EXPECT_EQ(c.value, UI_getListValue(list)) << c.name;
    // The current item is highlighted unless it is selected; no other item is.
    for (int32_t i = 0; i < c.count; ++i) {
      const bool sel = std::find(c.selected.begin(), c.selected.end(), i) != c.selected.end();
      EXPECT_EQ(sel ? 2 : i == c.value ? 1 : 0, items_[i]->state) << c.name << " item " << i;
    }
    EXPECT_EQ(items_[c.value]->y, marker_->y) << c.name;
    UI_hideScreenObjects(screen_);
    while (UiObject* o = screen_->objects) drop(o);
  }
}

TEST_F(UiList, MovesOnlyInStateOneAndVisibleAndOnOverlaysUnderAModalOverlay) {
  UiObject* list = makeList(4, 0);
  UI_setObjectState(list, 0);
  press(list, kListPadDown);
  EXPECT_EQ(0, UI_getListValue(list));
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), states(4));
  UI_setObjectState(list, 1);
  list->visible = 0;
  press(list, kListPadDown);
  EXPECT_EQ(0, UI_getListValue(list));
  list->visible = 1;
  // A modal overlay is shown: a normal screen's list ignores the pad ...
  ui_overlaySlots()->modal = 1;
  press(list, kListPadDown);
  EXPECT_EQ(0, UI_getListValue(list));
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), states(4));
  // ... while a list on an overlay's screen moves.
  int overlay = 0;
  screen_->overlay = &overlay;
  press(list, kListPadDown);
  EXPECT_EQ(1, UI_getListValue(list));
  screen_->overlay = nullptr;
  ui_overlaySlots()->modal = 0;
  press(list, kListPadDown);
  EXPECT_EQ(2, UI_getListValue(list));
  EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 0}), states(4));
}

// The game may store any value: one that cannot be an index highlights no
// item and places no marker, and a list that can move wraps it at its next
// draw.
TEST_F(UiList, AValueOutOfRangeNamesNoItem) {
  UiObject* list = makeList(4, 0);
  press(list, 0);
  EXPECT_EQ(1, items_[0]->state);
  for (int32_t i = 0; i < 4; ++i) UI_selectListItem(list, items_[i]);
  UI_setListValue(list, 9);
  UI_setObjectPos(marker_, -1, -1);
  press(list, kListPadDown);
  EXPECT_EQ(9, UI_getListValue(list));
  EXPECT_EQ((std::vector<int32_t>{2, 2, 2, 2}), states(4));
  EXPECT_EQ(-1.0f, marker_->x);
  EXPECT_EQ(-1.0f, marker_->y);
  for (int32_t i = 0; i < 4; ++i) UI_deselectListItem(list, items_[i]);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0, 0}), states(4));
  press(list, 0);
  EXPECT_EQ(0, UI_getListValue(list));
  UI_setListValue(list, -4);
  press(list, 0);
  EXPECT_EQ(3, UI_getListValue(list));
  // One item, value out of range: the same.
  UiObject* single = make("sing");
  UiObject* only = items_[0];
  UI_createList(single, marker_, &only, 1, 0);
  UI_setObjectState(single, 1);
  UI_setObjectState(only, 0);
  UI_setListValue(single, 9);
  press(single, 0);
  EXPECT_EQ(0, only->state);
  EXPECT_EQ(9, UI_getListValue(single));
}

TEST_F(UiList, TheMarkerSwingsBesideTheCurrentItem) {
  UiObject* list = makeList(3, 0);
  SYS_frameTiming.frameTime30 = 2.0f;
  press(list, kListPadDown);  // a move starts the swing again
  EXPECT_EQ(100.0f, marker_->x);
  EXPECT_EQ(120.0f, marker_->y);
  for (float phase : {2.0f, 4.0f, 6.0f}) {
    press(list, 0);
    EXPECT_FLOAT_EQ(100.0f + 0.08f * std::fabs(std::sin(phase / 6.0f)), marker_->x) << phase;
    EXPECT_EQ(120.0f, marker_->y);
  }
  SYS_frameTiming.frameTime30 = 0.0f;
}

TEST_F(UiList, StateOneColoursTheItemsAndShowAndHideActOnThem) {
  UiObject* list = makeList(3, 0);
  UI_setObjectState(list, 0);
  UI_setObjectColour(list, 0.2f, 0.4f, 0.6f, 0.8f, 1, 4);
  UI_setObjectColour(list, 1, 0, 0, 1, 1, 3);
  EXPECT_EQ(1.0f, list->colours[0][0][0]);  // the list's own colours start white
  press(list, 0);
  UI_setObjectState(list, 1);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(0.2f, items_[i]->colours[1][0][0]) << i;
    EXPECT_EQ(0.8f, items_[i]->colours[1][2][3]) << i;
    EXPECT_EQ(1.0f, items_[i]->colours[1][3][0]) << i;
  }
  press(list, 0);
  EXPECT_EQ((std::vector<int32_t>{1, 0, 0}), states(3));
  // Leaving state 1 puts every item back to 0.
  UI_setObjectState(list, 0);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), states(3));
  UI_setObjectState(list, 1);
  press(list, 0);
  UI_hideObject(list);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(0, items_[i]->visible) << i;
  EXPECT_EQ((std::vector<int32_t>{0, 0, 0}), states(3));
  UI_showObject(list);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(1, items_[i]->visible) << i;
}

// Restarting the highlight puts the current item back to its normal colour
// at once, its pulse stopped, and leaves a selected item selected; the next
// draw highlights the current item again.
TEST_F(UiList, RestartingTheHighlightShowsTheNormalColourAtOnceAndKeepsTheSelected) {
  UiObject* list = makeList(3, 0);
  UI_setObjectColour(list, 0, 0, 1, 1, 1, 4);  // highlighted blue, the items white
  UI_setObjectState(list, 0);
  UI_setObjectState(list, 1);
  UI_selectListItem(list, items_[2]);
  press(list, 0);
  ASSERT_EQ((std::vector<int32_t>{1, 0, 2}), states(3));
  PF_clockAdvance(300);
  HX_interpUpdate();
  ASSERT_LT(items_[0]->colours[UI_COLOURS_SHOWN][0][0], 0.9f);  // pulsing toward white
  UI_restartListHighlight(list);
  EXPECT_EQ((std::vector<int32_t>{0, 0, 2}), states(3));
  PF_clockAdvance(100);
  HX_interpUpdate();
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(1.0f, items_[0]->colours[UI_COLOURS_SHOWN][1][k]) << k;
  press(list, 0);
  EXPECT_EQ((std::vector<int32_t>{1, 0, 2}), states(3));
}

// The interface bank holds the cue "UpDown".
class UiListSound : public UiList {
 protected:
  void SetUp() override {
    PF_headlessSoundSetRate(8000);
    UiList::SetUp();
    if (HasFatalFailure()) return;
    SbwWaveBank w;
    w.name = "menuwaves";
    w.waves = {SBW_tone(8000, 1, 8000, 400.0, 4000)};
    SbwTrack once;
    once.waves = {{"menuwaves", 0}};
    SbwSoundBank s;
    s.sounds.resize(1);
    s.sounds[0].tracks = {once};
    s.cues = {{"UpDown", {0}}};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(SBW_buildWaveBank(w, &bytes), 1);
    ASSERT_EQ(SBW_writeFile("Menu.wwb", bytes), 1);
    ASSERT_EQ(SBW_buildSoundBank(s, &bytes), 1);
    ASSERT_EQ(SBW_writeFile("Menu.wsb", bytes), 1);
    SOUND_setEnabled(1);
    SOUND_init(1u << 20);
    bank_ = SOUND_loadResidentBank("Menu");
    ASSERT_NE(nullptr, bank_) << sound_lastError();
    // The interface again, now with its bank.
    UI_shutdown();
    UI_init(scene_, bank_);
    UI_start();
    UI_setInputFunc(listPad);
    screen_ = nullptr;
  }
  void TearDown() override {
    UI_shutdown();  // releases the bank
    SOUND_shutdown();
    UiList::TearDown();
    PF_headlessSoundSetRate(0);
  }
  int32_t playing() const {
    const int32_t cue = SOUND_findCue(bank_, "UpDown");
    int32_t n = 0;
    for (int32_t i = 0; i < SOUND_VOICES; ++i) {
      const SoundVoice* v = sound_getVoice(i);
      n += v && v->inUse && v->cue == cue;
    }
    return n;
  }

  SoundBank* bank_ = nullptr;
};

TEST_F(UiListSound, AMovePlaysUpDownOnce) {
  UiObject* list = makeList(4, 0);
  UI_selectListItem(list, items_[1]);
  UI_selectListItem(list, items_[2]);
  press(list, 0);
  EXPECT_EQ(0, playing());
  press(list, kListPadDown);
  EXPECT_EQ(3, UI_getListValue(list));
  EXPECT_EQ(1, playing());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
