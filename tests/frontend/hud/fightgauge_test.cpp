// The HUD's fight gauge: stage markers of a faked level table placed along
// the tape, the scrolled segments, the weapon-level mark, hiding while the
// game is frozen or the gauge is hidden, the flash's pointers and the stage
// text.
#include "frontend/hud/fightgauge.h"

#include "frontend/hud/hud_fixture.h"
#include "game/player/gauge.h"
#include "ui/objects/shape.h"

namespace EMBER_TEST_FILE {

namespace {

class HudGauge : public HudUp {
 protected:
  void SetUp() override {
    HudUp::SetUp();
    if (HasFatalFailure()) return;
    table_ = PLAYER_gaugeTableOf(WEAPON_SWORD);
    ASSERT_NE(nullptr, table_);
    for (int32_t i = 0; i < table_->rowCount; ++i) saved_[i] = table_->rows[i].threshold;
    std::memcpy(savedCaps_, table_->caps, sizeof savedCaps_);
    // Rows 1 to 10 at 10 apart; a cap of 40 reaches rows 0 to 4.
    for (int32_t i = 1; i < table_->rowCount; ++i) table_->rows[i].threshold = 10.0f * static_cast<float>(i);
    for (float& c : table_->caps) c = 40.0f;
    data_.weaponKind = WEAPON_SWORD;
    data_.weaponLevels[0] = 2;
    data_.gauge.value = 25.0f;
    HUD_refreshFightGauge();
    frame(16);
  }
  void TearDown() override {
    if (table_) {
      for (int32_t i = 0; i < table_->rowCount; ++i) table_->rows[i].threshold = saved_[i];
      std::memcpy(table_->caps, savedCaps_, sizeof savedCaps_);
    }
    HudUp::TearDown();
  }
  static float xOf(UiObject* o) {
    float x, y;
    UI_getObjectPos(o, &x, &y);
    return x;
  }
  GaugeLevelTable* table_ = nullptr;
  float saved_[GAUGE_LEVEL_ROWS] = {};
  float savedCaps_[GAUGE_LEVELS] = {};
};

TEST_F(HudGauge, MarkersStandAtTheirThresholdsAlongTheTape) {
  const FightGaugeHud* g = HUD_fightGauge();
  ASSERT_EQ(1, g->shown);
  EXPECT_EQ(12.0f, g->markerWidth);
  EXPECT_EQ(300.0f, g->tapeCentre);  // 'RAI0' at 220 + 2 x 40
  const float tape = (12.0f + 15.0f) * 5.0f, offset = 25.0f / 40.0f * tape;
  for (int32_t i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    auto* marker = static_cast<UiObject*>(table_->rows[i].marker);
    ASSERT_NE(nullptr, marker);
    EXPECT_TRUE(UI_isObjectVisible(marker));
    const float x = (10.0f * static_cast<float>(i) / 40.0f) * tape + (300.0f - offset - 27.0f / 2.0f) + 7.5f;
    EXPECT_NEAR(x, xOf(marker), 0.01f);
    const bool reached = 10.0f * static_cast<float>(i) <= 25.0f;
    const float distance = reached ? 300.0f - x : x - 300.0f;
    const float alpha = std::clamp(2.0f * (1.0f - distance / 80.0f), 0.0f, 1.0f);
    EXPECT_EQ(reached ? 1.0f : 0.0f, marker->colours[UI_COLOURS_SHOWN][0][0]);
    EXPECT_NEAR(alpha, marker->colours[UI_COLOURS_SHOWN][0][3], 1e-5f);
  }
  // Rows past the reachable ones stay hidden.
  EXPECT_FALSE(UI_isObjectVisible(static_cast<UiObject*>(table_->rows[5].marker)));
  // The tape scrolled by the offset less whole segments: 84.375 - 2 x 40.
  EXPECT_NEAR(260.0f - 4.375f, xOf(find("BGR1")), 0.01f);
  EXPECT_NEAR((1.0f - 4.375f / 40.0f) * 40.0f, UI_getShapeWidth(static_cast<UiShapeData*>(find("BGR0")->data)), 0.01f);
  // Sword level 2: 'VER2'.
  EXPECT_TRUE(shown("VER2"));
  EXPECT_FALSE(shown("VER1") || shown("VER3") || shown("VER4"));
}

TEST_F(HudGauge, FrozenOrHiddenHidesTheGauge) {
  IV_mainState.frozen = 1;
  frame(16);
  EXPECT_EQ(0, HUD_fightGauge()->shown);
  EXPECT_FALSE(shown("BGR0") || shown("APT1") || shown("VER2"));
  IV_mainState.frozen = 0;
  frame(16);
  EXPECT_TRUE(shown("BGR0"));
  HUD_setFightGaugeHidden(1);
  frame(16);
  EXPECT_FALSE(shown("BGR0"));
  HUD_setFightGaugeHidden(0);
  // A maximum of 0 hides it as well.
  for (float& c : table_->caps) c = -1.0f;
  frame(16);
  EXPECT_FALSE(shown("BGR0"));
}

// Entering the HUD shows every object of its screen; a gauge that is not to
// be shown (here the game is frozen) is hidden again, its stage text (string
// 41 until a stage names its own) with it.
TEST_F(HudGauge, EnteringTheHudWhileTheGaugeIsNotShownLeavesItAndItsStageTextHidden) {
  IV_mainState.frozen = 1;
  frame(16);
  ASSERT_EQ(0, HUD_fightGauge()->shown);
  UI_gotoScreen("NULL");
  frame(16);
  UI_gotoScreen("hud");
  frame(16);
  EXPECT_EQ(0, HUD_fightGauge()->shown);
  for (const char* id : {"text", "BGR0", "RAI0", "APT1", "GLOW", "VER2"}) {
    UiObject* o = UI_findObject(UI_layoutId(id), UI_findScreen("hud"));
    ASSERT_NE(nullptr, o) << id;
    EXPECT_FALSE(UI_isObjectVisible(o)) << id;
  }
  IV_mainState.frozen = 0;
}

TEST_F(HudGauge, TheFlashReturnsThePointersOutwardAfterItsSpan) {
  const FightGaugeHud* g = HUD_fightGauge();
  EXPECT_EQ(316.0f - 4.0f, xOf(find("APT1")));  // at rest outward
  HUD_fightGaugeFlash();
  EXPECT_TRUE(shown("GLOW"));
  frame(150);  // half-way the curve is at 0: the layout places
  float x, y;
  UI_getObjectPos(find("APT1"), &x, &y);
  EXPECT_NEAR(g->pointer1X, x, 0.01f);
  EXPECT_NEAR(g->pointer1Y, y, 0.01f);
  frame(150);
  UI_getObjectPos(find("APT1"), &x, &y);
  EXPECT_EQ(316.0f - 4.0f, x);
  EXPECT_EQ(50.0f - 4.0f, y);
  UI_getObjectPos(find("APT2"), &x, &y);
  EXPECT_EQ(316.0f + 4.0f, x);
  EXPECT_EQ(76.0f + 4.0f, y);
  frame(400);  // the glow's own curve ends at full white
  for (int c = 0; c < 4; ++c) EXPECT_EQ(1.0f, find("GLOW")->colours[UI_COLOURS_SHOWN][c][3]);
}

TEST_F(HudGauge, TheStageTextShowsTheStageString) {
  struct Case {
    int32_t stage;
    const char* text;  // "" hidden
  };
  for (const Case& c : {Case{1, "s306"}, Case{3, "s487"}, Case{9, "s486"}, Case{0, ""}, Case{12, ""}}) {
    SCOPED_TRACE(c.stage);
    HUD_showGaugeStage(c.stage);
    UiObject* text = HUD_fightGauge()->text;
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(*c.text != 0, UI_isObjectVisible(text) != 0);
    if (*c.text) {
      EXPECT_EQ(c.text, hudtest::narrow(UI_getText(static_cast<UiTextData*>(text->data))));
    }
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
