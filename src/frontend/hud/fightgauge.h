// The HUD's fight gauge: a tape of five segments and rails that scrolls with
// the player's gauge value, the stage markers of the weapon's gauge levels
// placed along it, the weapon-level mark, the flash of a level reached and
// the stage text of a combo stage.
#pragma once
#include <cstdint>

struct InterpolatorTable;
struct UiObject;
struct UiScreen;

enum : int32_t { HUD_GAUGE_SEGMENTS = 5, HUD_GAUGE_MARKERS = 10 };

struct FightGaugeHud {
  int32_t built, active, shown, hidden;
  UiObject* segments[HUD_GAUGE_SEGMENTS];  // 'BGR0'..'BGR4'
  UiObject* rails[HUD_GAUGE_SEGMENTS];     // 'RAI0'..'RAI4'
  float segmentX[HUD_GAUGE_SEGMENTS];      // layout x (of segments 1 to 4; 0 as well)
  float railX[HUD_GAUGE_SEGMENTS];
  float segmentWidth;
  float segmentUv[4], railUv[4];           // texture rectangles of 'BGR0' and 'RAI0'
  UiObject* levels[4];                     // 'VER1'..'VER4'
  UiObject* glow;
  UiObject *pointer1, *pointer2;           // 'APT1', 'APT2'
  float pointer1X, pointer1Y, pointer2X, pointer2Y;
  InterpolatorTable* flashCurve;
  float fill;                              // smoothed
  UiObject* markers[HUD_GAUGE_MARKERS];
  float markerWidth;
  float tapeCentre;
  float tapeSpan;
  UiObject* text;                          // the stage text 'text'
};

// Finds the gauge's objects on the screen, the weapons' marker objects, makes
// the stage text and the flash curve; the pointers rest 4 units outward.
void HUD_bindFightGauge(UiScreen* screen);
// Frees what the binding made (the stage text stays with the screen).
void HUD_unbindFightGauge();
void HUD_updateFightGauge();
void HUD_refreshFightGauge();
void HUD_hideFightGauge();
void HUD_resetFightGauge();
void HUD_fightGaugeFlash();
void HUD_showGaugeStage(int32_t stage);
void HUD_setFightGaugeHidden(int32_t hidden);
// Corners 0 and 2 take `left`, 1 and 3 `right` (r = g = b = a), in the
// current state.
void HUD_setCornerPairs(UiObject* object, float left, float right);
// The stage string of a stage 1 to 9, 0 for none.
int32_t HUD_gaugeStageString(int32_t stage);

FightGaugeHud* HUD_fightGauge();

// Calls visit with every string id of the fight gauge (its title and its
// stages), for the check that each language has them all.
void HUD_gaugeStringIds(void (*visit)(int32_t id, void* user), void* user);
