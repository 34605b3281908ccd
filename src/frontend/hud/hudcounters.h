// The HUD's counter column: eight rows of a label and a value text that slide
// in from the left when a value changes, with the changed row's label
// pulsing in size meanwhile.
#pragma once
#include <cstdint>

struct UiObject;
struct UiScreen;

enum : int32_t { HUD_COUNTER_ROWS = 8, HUD_PULSE_SLOTS = 10 };

struct HudCounterRow {
  int32_t value;
  int32_t previous;
  UiObject* label;
  UiObject* valueText;
};

struct HudPulse {
  UiObject* object;  // null when free
  void* typeData;
  float baseWidth, baseHeight;
  float baseX, baseY;
  float colour[4];  // the object's current-state colour at the start
  int32_t xFollows, yFollows;
  float factor;
  uint32_t startTime, endTime;
  int32_t cycles;
  float phase;  // 0..1, driven by the interpolator
  float amplitude;
};

// The row's maximum and its label and value ids.
int32_t HUD_counterMaximum(int32_t row);
// Finds the rows' objects on the screen and takes the first-seen x of row
// 0's label and value into the screen record.
void HUD_bindCounters(UiScreen* screen);
// Sets every value text to (value, maximum).
void HUD_setCounterTexts();
void HUD_updateCounters();
// Applies the running pulses to their labels (after the slide).
void HUD_applyPulses();
void HUD_flashCounter(int32_t row);
void HUD_pulseDone(void* target, void* data);
// Stops and restores every busy pulse.
void HUD_stopPulses();
// Hides every label and value and the two backgrounds.
void HUD_hideCounters();
void HUD_clearCounters();

HudCounterRow* HUD_counterRow(int32_t row);
HudPulse* HUD_pulseSlot(int32_t slot);
