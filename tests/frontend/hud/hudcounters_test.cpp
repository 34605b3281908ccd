// The HUD's counter column: value texts, changed rows starting one slide and
// a pulse each, a pulse restarted from the layout size, full pulse slots,
// and every label back at its layout size, place and colour afterwards.
#include "frontend/hud/hudcounters.h"

#include "frontend/hud/hud_fixture.h"
#include "ui/objects/shape.h"

namespace EMBER_TEST_FILE {

namespace {

class HudCounters : public HudUp {
 protected:
  static float widthOf(UiObject* o) { return UI_getShapeWidth(static_cast<UiShapeData*>(o->data)); }
  static int busySlots() {
    int n = 0;
    for (int32_t i = 0; i < HUD_PULSE_SLOTS; ++i) n += HUD_pulseSlot(i)->object != nullptr;
    return n;
  }
  static HudPulse* slotOf(UiObject* o) {
    for (int32_t i = 0; i < HUD_PULSE_SLOTS; ++i)
      if (HUD_pulseSlot(i)->object == o) return HUD_pulseSlot(i);
    return nullptr;
  }
};

TEST_F(HudCounters, RowsReadThePlayerAndPickups) {
  data_.healthUnits = 7;
  own(4, 2);
  own(5, 1);
  own(6, 3);
  data_.weaponLevels[0] = 2;
  data_.weaponLevels[2] = 4;
  frame(16);
  const int32_t expected[HUD_COUNTER_ROWS] = {4, 2, 1, 3, 0, 2, 0, 4};
  const char* texts[HUD_COUNTER_ROWS] = {"4/12", "2/8", "1/4", "3/8", "0/1", "2/4", "0/4", "4/4"};
  const char vals[HUD_COUNTER_ROWS][5] = {"VAL1", "VAL2", "VAL3", "VAL4", "VAL5", "VAL6", "VAL7", "VAL8"};
  for (int32_t i = 0; i < HUD_COUNTER_ROWS; ++i) {
    EXPECT_EQ(expected[i], HUD_counterRow(i)->value) << i;
    EXPECT_EQ(texts[i], hudText(vals[i])) << i;
  }
}

TEST_F(HudCounters, ThreeChangesStartThreePulsesAndOneSlide) {
  own(4, 1);
  own(5, 1);
  data_.weaponLevels[1] = 1;
  frame(16);
  EXPECT_EQ(3, busySlots());
  const char pulsed[3][5] = {"TABL", "COIN", "AXEG"};
  for (const char(&id)[5] : pulsed) EXPECT_NE(nullptr, slotOf(find(id))) << id;
  EXPECT_GT(HUD_screenState()->slide, 0.0f);
  // The shown rows and the backgrounds; rows without a value stay hidden.
  EXPECT_TRUE(shown("TABL") && shown("VAL2") && shown("COIN") && shown("AXEG") && shown("REC1") && shown("REC2"));
  EXPECT_FALSE(shown("HEAL") || shown("AMUL"));
  float x, y;
  UI_getObjectPos(find("REC1"), &x, &y);
  EXPECT_EQ(130.0f - 12.0f, y);  // the first shown label at 130
  // Half-way the column is in: labels at their layout x (plus the pulse).
  frame(2000);
  UI_getObjectPos(find("HEAL"), &x, &y);
  EXPECT_NEAR(20.0f, x, 0.01f);
}

TEST_F(HudCounters, AChangeDuringAPulseRestartsItFromTheLayoutSize) {
  own(4, 1);
  frame(16);
  UiObject* label = find("TABL");
  HudPulse* p = slotOf(label);
  ASSERT_NE(nullptr, p);
  frame(150);  // a fifth into the first cycle: the label is grown
  frame(16);
  EXPECT_GT(widthOf(label), 24.0f);
  own(4, 2);
  frame(16);
  p = slotOf(label);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(1, busySlots());
  EXPECT_EQ(24.0f, p->baseWidth);
  EXPECT_EQ(24.0f, p->baseHeight);
  EXPECT_EQ(0.25f * 24.0f, p->amplitude);
}

TEST_F(HudCounters, WithEveryPulseSlotBusyTheSlideStillRuns) {
  UiObject* fillers[HUD_PULSE_SLOTS];
  UiScreen* hud = UI_findScreen("hud");
  for (int32_t i = 0; i < HUD_PULSE_SLOTS; ++i) {
    fillers[i] = UI_createObject(UI_objectId("FILL"));
    UI_addObject(hud, fillers[i], 1);
    HUD_pulseSlot(i)->object = fillers[i];
  }
  own(6, 1);
  frame(16);
  EXPECT_EQ(nullptr, slotOf(find("AMUL")));
  EXPECT_GT(HUD_screenState()->slide, 0.0f);
  frame(1000);
  EXPECT_GT(HUD_screenState()->slide, 0.1f);
  for (int32_t i = 0; i < HUD_PULSE_SLOTS; ++i) *HUD_pulseSlot(i) = HudPulse();
}

TEST_F(HudCounters, AfterThePulsesEveryLabelIsBackAtItsLayout) {
  const char labels[HUD_COUNTER_ROWS][5] = {"HEAL", "TABL", "COIN", "AMUL", "KEYI", "SWOG", "AXEG", "GAUG"};
  float colour[HUD_COUNTER_ROWS][4];
  for (int32_t i = 0; i < HUD_COUNTER_ROWS; ++i) std::memcpy(colour[i], find(labels[i])->colours[0][0], sizeof colour[i]);
  data_.healthUnits = 5;
  own(4, 1);
  own(5, 2);
  frame(16);
  frame(700);
  own(6, 1);  // a second change later
  frame(16);
  for (int i = 0; i < 60; ++i) frame(100);
  EXPECT_EQ(0, busySlots());
  EXPECT_EQ(0.0f, HUD_screenState()->slide);
  for (int32_t i = 0; i < HUD_COUNTER_ROWS; ++i) {
    SCOPED_TRACE(labels[i]);
    UiObject* o = find(labels[i]);
    float x, y;
    UI_getObjectPos(o, &x, &y);
    EXPECT_EQ(100.0f + 30.0f * static_cast<float>(i), y);
    EXPECT_EQ(24.0f, widthOf(o));
    EXPECT_EQ(24.0f, UI_getShapeHeight(static_cast<UiShapeData*>(o->data)));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(colour[i][c], o->colours[o->state][0][c]);
  }
  // The slide has ended with the column out of the screen.
  float x, y;
  UI_getObjectPos(find("TABL"), &x, &y);
  EXPECT_LT(x + 24.0f, 0.0f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
