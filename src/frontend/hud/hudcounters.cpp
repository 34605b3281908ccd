/*
 * Reads the player's counter values and, when one changes, shows the non-zero rows, slides the
 * column in from the left and pulses the changed row's label. HUD_updateCounters compares new
 * values with previous ones, calls HUD_flashCounter for each difference, then places the column
 * from the screen record's slide value. A flash starts interpolators that write slide and the
 * phase of a pulse slot. HUD_applyPulses turns phases into size and position; it has to follow
 * HUD_updateCounters in a frame, because it offsets the x the slide has just written.
 * HUD_bindCounters must have found the objects beforehand.
 */
#include "frontend/hud/hudcounters.h"

#include <cmath>
#include <cstring>

#include "frontend/hud/hud.h"
#include "game/player/player.h"
#include "level/rules/pickups.h"
#include "render/scene/interp.h"
#include "shell/msg/sysmsg.h"
#include "ui/objects/objdraw.h"
#include "ui/objects/shape.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr uint32_t kSlideMs = 4000;
constexpr int32_t kPulseCycles = 5;
constexpr float kPulseFactor = 0.25f;

struct CounterDef {
  UiObjectId label, value;
  int32_t maximum;
};
// The order is shared with valueOf, which picks each value by row index, so both must change
// together.
const CounterDef kCounters[HUD_COUNTER_ROWS] = {
    {UI_objectId("HEAL"), UI_objectId("VAL1"), 12}, {UI_objectId("TABL"), UI_objectId("VAL2"), 8},
    {UI_objectId("COIN"), UI_objectId("VAL3"), 4},  {UI_objectId("AMUL"), UI_objectId("VAL4"), 8},
    {UI_objectId("KEYI"), UI_objectId("VAL5"), 1},  {UI_objectId("SWOG"), UI_objectId("VAL6"), 4},
    {UI_objectId("AXEG"), UI_objectId("VAL7"), 4},  {UI_objectId("GAUG"), UI_objectId("VAL8"), 4},
};

HudCounterRow g_rows[HUD_COUNTER_ROWS];
HudPulse g_pulses[HUD_PULSE_SLOTS];
// The layout x of row 0's label and value, taken the first time they are
// seen (0 until then), so the slide always starts from the layout.
float g_labelX = 0.0f, g_valueX = 0.0f;


// Without player data, the rows that read it give 0. Row 0 leaves out three units, so 15 health
// units show as 12, its maximum; rows 5 to 7 read weaponLevels[0] to [2].
int32_t valueOf(int32_t row, EntityRec* player, const PlayerDataBlock* d) {
  switch (row) {
    case 0: return d ? d->healthUnits - 3 : 0;
    case 1: return PUP_countOwned(4, 0);
    case 2: return PUP_countOwned(5, 0);
    case 3: return PUP_countOwned(6, 0);
    case 4: return PLAYER_hasItem(player, 1) ? 1 : 0;
    default: return d ? d->weaponLevels[row - 5] : 0;
  }
}

void setValueText(int32_t row) {
  char16_t text[HUD_TEXT_SIZE];
  HUD_formatNumbers(text, HUD_COUNTER_FORMAT, g_rows[row].value, kCounters[row].maximum);
  hud_setText(g_rows[row].valueText, text);
}

UiShapeData* shapeOf(UiObject* o) { return o && o->type == UI_TYPE_SHAPE ? static_cast<UiShapeData*>(o->data) : nullptr; }

// Puts the object back as the pulse found it and frees the slot.
void restore(HudPulse* p) {
  UiObject* o = p->object;
  if (!o) return;
  float x, y;
  UI_getObjectPos(o, &x, &y);
  // A following axis keeps its present coordinate, since the slide may have moved the label since
  // the pulse began.
  UI_setObjectPos(o, p->xFollows ? x : p->baseX, p->yFollows ? y : p->baseY);
  // The size is written back only if the object still has the shape data that was measured at the
  // start.
  if (UiShapeData* s = shapeOf(o); s && s == p->typeData) UI_setShapeSize(s, p->baseWidth, p->baseHeight);
  UI_setObjectColour(o, p->colour[0], p->colour[1], p->colour[2], p->colour[3], UI_STATE_CURRENT, UI_CORNERS_ALL);
  std::memset(p, 0, sizeof *p);
}

void stopPulse(HudPulse* p) {
  // The interpolator has to stop before the slot is cleared, or it would go on writing the phase
  // of a slot that may already serve another label.
  HX_interpStop(&p->phase);
  restore(p);
}

void pulseLabel(UiObject* label, uint32_t start, uint32_t end) {
  if (!label) return;
  HudPulse* slot = nullptr;
  for (HudPulse& p : g_pulses)
    if (p.object == label) slot = &p;
  // A pulse already running on this label is undone first, so the size and position read below are
  // the resting ones and repeated flashes don't add up. The emptied slot is then reused.
  if (slot) stopPulse(slot);
  for (HudPulse& p : g_pulses)
    if (!slot && !p.object) slot = &p;
  if (!slot) return;  // every slot busy: no pulse
  UiShapeData* shape = shapeOf(label);
  slot->object = label;
  slot->typeData = label->data;
  slot->baseWidth = shape ? UI_getShapeWidth(shape) : 0.0f;
  slot->baseHeight = shape ? UI_getShapeHeight(shape) : 0.0f;
  UI_getObjectPos(label, &slot->baseX, &slot->baseY);
  std::memcpy(slot->colour, label->colours[label->state][0], sizeof slot->colour);
  slot->xFollows = 1;
  slot->yFollows = 0;
  slot->factor = kPulseFactor;
  slot->startTime = start;
  slot->endTime = end;
  slot->cycles = kPulseCycles;
  slot->amplitude = kPulseFactor * slot->baseWidth;
  slot->phase = 0.0f;
  // The five cycles share the slide's span, so the pulse ends with it.
  const uint32_t cycle = (end - start) / static_cast<uint32_t>(kPulseCycles);
  const float from = 0.0f, to = 1.0f;
  // The slot is filled before this call because HUD_pulseDone receives it. With a 4000 ms span
  // each cycle lasts 800 ms. If the start fails, the slot is freed at once.
  if (!HX_interpStartEx(&slot->phase, HX_INTERP_FLOAT1, HX_INTERP_CLOCK_GAME, start, start + cycle, kPulseCycles,
                        &from, &to, nullptr, HUD_pulseDone, slot))
    restore(slot);
}

}  // namespace

int32_t HUD_counterMaximum(int32_t row) { return row >= 0 && row < HUD_COUNTER_ROWS ? kCounters[row].maximum : 0; }
HudCounterRow* HUD_counterRow(int32_t row) { return row >= 0 && row < HUD_COUNTER_ROWS ? &g_rows[row] : nullptr; }
HudPulse* HUD_pulseSlot(int32_t slot) { return slot >= 0 && slot < HUD_PULSE_SLOTS ? &g_pulses[slot] : nullptr; }

void HUD_bindCounters(UiScreen* screen) {
  for (int32_t i = 0; i < HUD_COUNTER_ROWS; ++i) {
    g_rows[i].label = screen ? UI_findObject(kCounters[i].label, screen) : nullptr;
    g_rows[i].valueText = screen ? UI_findObject(kCounters[i].value, screen) : nullptr;
  }
  float y;
  // After a slide the objects no longer stand at their layout x, so a later bind keeps the first
  // reading until HUD_clearCounters zeroes it.
  if (g_labelX == 0.0f && g_rows[0].label) UI_getObjectPos(g_rows[0].label, &g_labelX, &y);
  if (g_valueX == 0.0f && g_rows[0].valueText) UI_getObjectPos(g_rows[0].valueText, &g_valueX, &y);
  if (HudScreenState* s = HUD_screenState()) {
    s->labelBaseX = static_cast<int32_t>(g_labelX);
    s->valueBaseX = static_cast<int32_t>(g_valueX);
  }
}

void HUD_setCounterTexts() {
  for (int32_t i = 0; i < HUD_COUNTER_ROWS; ++i) setValueText(i);
}

void HUD_updateCounters() {
  HudScreenState* s = HUD_screenState();
  if (!s) return;
  // Copied for every row before anything is read, so without a player the values equal their
  // previous ones and nothing flashes.
  for (HudCounterRow& r : g_rows) r.previous = r.value;
  if (EntityRec* player = hud_player(0)) {
    const PlayerDataBlock* d = hud_playerData(player);
    // A text is printed again only when its value changed.
    for (int32_t i = 0; i < HUD_COUNTER_ROWS; ++i) {
      g_rows[i].value = valueOf(i, player, d);
      if (g_rows[i].value != g_rows[i].previous) setValueText(i);
    }
  }
  // Runs after all values are in, because a flash uses every row's value to decide what is shown
  // and how tall the backgrounds are.
  for (int32_t i = 0; i < HUD_COUNTER_ROWS; ++i)
    if (g_rows[i].value != g_rows[i].previous) HUD_flashCounter(i);
  if (s->slide <= 0.0f) return;
  // A slide of 0 gives 0 and 0.5 gives 200, so labels and values travel from 200 units left of
  // their base x up to the base itself.
  const float v = std::sin(s->slide * kPi) * 200.0f;
  float x, y;
  if (UiObject* o = s->rec1) {
    UI_getObjectPos(o, &x, &y);
    UI_setObjectPos(o, v - 201.0f, y);
  }
  if (UiObject* o = s->rec2) {
    UI_getObjectPos(o, &x, &y);
    UI_setObjectPos(o, v - 202.0f, y);
  }
  for (HudCounterRow& r : g_rows) {
    if (r.label) {
      UI_getObjectPos(r.label, &x, &y);
      UI_setObjectPos(r.label, static_cast<float>(s->labelBaseX) - 200.0f + v, y);
    }
    if (r.valueText) {
      UI_getObjectPos(r.valueText, &x, &y);
      UI_setObjectPos(r.valueText, static_cast<float>(s->valueBaseX) - 200.0f + v, y);
    }
  }
}

void HUD_applyPulses() {
  HudScreenState* s = HUD_screenState();
  const bool sliding = s && s->slide > 0.0f;
  for (HudPulse& p : g_pulses) {
    if (!p.object) continue;
    // One sine wave per cycle: with a base width of 40 the amplitude is 10, so the width is 50 at
    // phase 0.25 and 30 at 0.75. Moving x and y by half the change keeps the centre still.
    const float w = std::sin(p.phase * 2.0f * kPi) * p.amplitude;
    float x, y;
    UI_getObjectPos(p.object, &x, &y);
    // A follower moves with the slide, which set its x this frame; without
    // a running slide it keeps to its base.
    x = (p.xFollows && sliding ? x : p.baseX) - w / 2.0f;
    y = (p.yFollows && sliding ? y : p.baseY) - w / 2.0f;
    UI_setObjectPos(p.object, x, y);
    if (UiShapeData* shape = shapeOf(p.object); shape && shape == p.typeData)
      UI_setShapeSize(shape, p.baseWidth + w, p.baseHeight + w);
  }
}

void HUD_flashCounter(int32_t row) {
  HudScreenState* s = HUD_screenState();
  if (!s || row < 0 || row >= HUD_COUNTER_ROWS) return;
  float firstY = 0.0f, lastY = 0.0f, x, y;
  bool any = false;
  for (HudCounterRow& r : g_rows) {
    const int show = r.value != 0;
    hud_show(r.label, show);
    hud_show(r.valueText, show);
    if (!show || !r.label) continue;
    UI_getObjectPos(r.label, &x, &y);
    if (!any) firstY = y;
    lastY = y;
    any = true;
  }
  if (any) {
    // The backgrounds stretch from the first to the last visible row. With those at y 100 and 180
    // the height is 142; rec1 starts at 88, and rec2 at 92 with a height of 134.
    const float height = lastY - firstY + 62.0f;
    UiObject* rec1 = s->rec1;
    UiObject* rec2 = s->rec2;
    if (rec1) {
      UI_getObjectPos(rec1, &x, &y);
      UI_setObjectPos(rec1, x, firstY - 12.0f);
      if (UiShapeData* sh = shapeOf(rec1)) UI_setShapeHeight(sh, height);
    }
    if (rec2) {
      UI_getObjectPos(rec2, &x, &y);
      UI_setObjectPos(rec2, x, firstY - 8.0f);
      if (UiShapeData* sh = shapeOf(rec2)) UI_setShapeHeight(sh, height - 8.0f);
    }
    hud_show(rec1, 1);
    hud_show(rec2, 1);
  }
  const uint32_t now = TIME_getGameMs();
  const float from = 0.0f, to = 0.5f;
  HX_interpStartEx(&s->slide, HX_INTERP_FLOAT1, HX_INTERP_CLOCK_GAME, now, now + kSlideMs, 1, &from, &to,
                   s->slideCurve, nullptr, nullptr);
  // HUD_updateCounters tests slide right after its flashes, so a value above 0 lets it place the
  // column in this same frame.
  s->slide = 0.01f;
  pulseLabel(g_rows[row].label, now, now + kSlideMs);
}

void HUD_pulseDone(void*, void* data) { restore(static_cast<HudPulse*>(data)); }

void HUD_stopPulses() {
  for (HudPulse& p : g_pulses)
    if (p.object) stopPulse(&p);
}

void HUD_hideCounters() {
  for (HudCounterRow& r : g_rows) {
    hud_show(r.label, 0);
    hud_show(r.valueText, 0);
  }
  if (HudScreenState* s = HUD_screenState()) {
    hud_show(s->rec1, 0);
    hud_show(s->rec2, 0);
    // Still above 0, so it passes the test in HUD_updateCounters, which then places the column
    // less than one unit from its far left position.
    s->slide = 0.001f;
  }
}

// Zeroed values make the player's non-zero counters count as changed at the next update, and the
// zeroed x values let the next bind read the layout afresh.
void HUD_clearCounters() {
  std::memset(g_rows, 0, sizeof g_rows);
  g_labelX = g_valueX = 0.0f;
}
