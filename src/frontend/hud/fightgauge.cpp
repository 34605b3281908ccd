/*
 * Drives the fight gauge by moving, resizing and recolouring objects of the HUD's layout. Binding
 * looks the objects up and notes their layout places in the one static record g_gauge; a refresh
 * then makes the gauge active, and the per-frame update eases the fill towards the player's value
 * and places the tape, markers and level mark from it. Whenever the player or the level table
 * gives nothing to show, both hide the gauge instead. The flash and the stage text work only while
 * it is active and shown. Marker pointers are kept in the weapons' level tables, so binding and
 * unbinding walk those too.
 */
#include "frontend/hud/fightgauge.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "frontend/hud/hud.h"
#include "game/main/gamestate.h"
#include "game/player/gauge.h"
#include "game/player/player.h"
#include "render/scene/interp.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/objects/objdraw.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"

namespace {

FightGaugeHud g_gauge;

// The pointers' outward shift, used with opposite signs for the two. Binding and the flash must
// share it, or the flash's target would not be the rest place.
constexpr float kPointerOut = 4.0f;
const char kSegmentIds[HUD_GAUGE_SEGMENTS][5] = {"BGR0", "BGR1", "BGR2", "BGR3", "BGR4"};
const char kRailIds[HUD_GAUGE_SEGMENTS][5] = {"RAI0", "RAI1", "RAI2", "RAI3", "RAI4"};
const char kLevelIds[4][5] = {"VER1", "VER2", "VER3", "VER4"};
const char kMarkerIds[HUD_GAUGE_MARKERS][5] = {"SH12", "MUL2", "SH30", "DLBL", "SHBR",
                                               "SH24", "MUQU", "SH3I", "QUBL", "ANGE"};
// Indexed by the stage itself; entry 0 only fills the place before stage 1.
const int32_t kStageStrings[10] = {0, 306, 307, 487, 310, 482, 483, 484, 485, 486};
// The gauge's title, over the stage text until a stage shows.
constexpr int32_t kTitleString = 41;

// Null for a missing object and for one that is not a shape, so the helpers below quietly skip ids
// the layout lacks.
UiShapeData* shapeOf(UiObject* o) { return o && o->type == UI_TYPE_SHAPE ? static_cast<UiShapeData*>(o->data) : nullptr; }
float widthOf(UiObject* o) {
  UiShapeData* s = shapeOf(o);
  return s ? UI_getShapeWidth(s) : 0.0f;
}
float xOf(UiObject* o) {
  float x = 0.0f, y = 0.0f;
  if (o) UI_getObjectPos(o, &x, &y);
  return x;
}
void setX(UiObject* o, float x) {
  if (!o) return;
  float ox, y;
  UI_getObjectPos(o, &ox, &y);
  UI_setObjectPos(o, x, y);
}
void setWidth(UiObject* o, float width, const float* uv) {
  if (UiShapeData* s = shapeOf(o)) {
    UI_setShapeWidth(s, width);
    if (uv) UI_setShapeUV(s, uv[0], uv[1], uv[2], uv[3]);
  }
}
void saveUv(UiObject* o, float* uv) {
  if (UiShapeData* s = shapeOf(o)) {
    uv[0] = s->uLeft;
    uv[1] = s->uRight;
    uv[2] = s->vTop;
    uv[3] = s->vBottom;
  }
}
float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Shows the pointers and the tape only. Markers and the level mark follow in the next update,
// which knows the player's level.
void showTape() {
  hud_show(g_gauge.pointer1, 1);
  hud_show(g_gauge.pointer2, 1);
  for (int32_t i = 0; i < HUD_GAUGE_SEGMENTS; ++i) {
    hud_show(g_gauge.segments[i], 1);
    hud_show(g_gauge.rails[i], 1);
  }
  g_gauge.shown = 1;
}

// The player, its gauge's reachable rows and the maximum: null when the
// gauge has nothing to show.
struct GaugeView {
  EntityRec* player;
  PlayerDataBlock* data;
  GaugeLevelTable* table;
  // Counts from 1: the current level's row is rows[level - 1], and its threshold is the gauge's
  // maximum.
  int32_t level;
  float maximum, value;
};
// A true result promises a level within the table, a maximum above zero and a value within
// 0..maximum, so callers may divide by the maximum without a check of their own.
bool viewOf(EntityRec* player, GaugeView* v) {
  v->player = player;
  v->data = hud_playerData(player);
  v->table = player ? PLAYER_gaugeLevelTable(player) : nullptr;
  v->level = player ? PLAYER_gaugeLevelIndex(player) : 0;
  if (!v->data || !v->table || v->level < 1 || v->level > v->table->rowCount) return false;
  v->maximum = v->table->rows[v->level - 1].threshold;
  // Written as a negation so that a threshold that is not a number fails as well.
  if (!(v->maximum > 0.0f)) return false;
  const float value = v->data->gauge.value;
  v->value = value < 0.0f ? 0.0f : value > v->maximum ? v->maximum : value;
  return true;
}

// Expects a scroll of 0 to one segment width. The middle segments slide left, while segment 0
// keeps its place and narrows and segment 4 widens by the same amount. With a width of 100 and a
// scroll of 25, segment 0 is 75 wide and segment 4 is 25.
void placeTape(float scroll) {
  const float w = g_gauge.segmentWidth;
  for (int32_t i = 1; i < HUD_GAUGE_SEGMENTS; ++i) {
    setX(g_gauge.segments[i], g_gauge.segmentX[i] - scroll);
    setX(g_gauge.rails[i], g_gauge.railX[i] - scroll);
  }
  const float q = w > 0.0f ? scroll / w : 0.0f;
  setWidth(g_gauge.segments[0], (1.0f - q) * w, g_gauge.segmentUv);
  setWidth(g_gauge.rails[0], (1.0f - q) * w, g_gauge.railUv);
  setWidth(g_gauge.segments[4], q * w, nullptr);
  setWidth(g_gauge.rails[4], q * w, nullptr);
  // Edge brightness from left to right. Each segment's right value equals the next one's left
  // value, so the fade runs on without a step: at q = 0.25 the edges read 0, 0.75, 1, 1, 0.25, 0.
  const float left[HUD_GAUGE_SEGMENTS] = {0.0f, 1.0f - q, 1.0f, 1.0f, q};
  const float right[HUD_GAUGE_SEGMENTS] = {1.0f - q, 1.0f, 1.0f, q, 0.0f};
  for (int32_t i = 0; i < HUD_GAUGE_SEGMENTS; ++i) {
    HUD_setCornerPairs(g_gauge.segments[i], left[i], right[i]);
    HUD_setCornerPairs(g_gauge.rails[i], left[i], right[i]);
  }
}

void placeMarkers(const GaugeView& v, float tape, float offset) {
  // The level or the weapon may have changed since the last frame, so every marker goes and only
  // the current table's reached levels come back.
  for (UiObject* m : g_gauge.markers) hud_show(m, 0);
  const float centre = g_gauge.tapeCentre, half = g_gauge.tapeSpan / 2.0f;
  for (int32_t i = 0; i < v.level; ++i) {
    const GaugeLevelRow& row = v.table->rows[i];
    auto* marker = static_cast<UiObject*>(row.marker);
    if (!marker) continue;
    // A marker is centred on the tape's centre when the fill reaches its threshold: the first term
    // then equals the offset, and half of (width + 15) less 7.5 leaves half the marker's width.
    const float x = (row.threshold / v.maximum) * tape + (centre - offset - (g_gauge.markerWidth + 15.0f) / 2.0f) + 7.5f;
    setX(marker, x);
    hud_show(marker, 1);
    // Tests the true value, not the smoothed fill, so a marker can turn white while it is still
    // sliding towards the centre.
    const bool reached = row.threshold <= v.value;
    // Fully opaque up to half way from the centre to the tape's end, then fading to nothing at the
    // end. With a half span of 200, a distance of 150 gives 2 * (1 - 0.75) = 0.5.
    const float a = half > 0.0f ? clamp01(2.0f * (1.0f - (reached ? centre - x : x - centre) / half)) : 0.0f;
    const float c = reached ? 1.0f : 0.0f;
    UI_setObjectColour(marker, c, c, c, a, UI_STATE_CURRENT, UI_CORNERS_ALL);
  }
}

void showWeaponLevel(const PlayerDataBlock* d) {
  for (UiObject* o : g_gauge.levels) hud_show(o, 0);
  if (!d || d->weaponKind < 1 || d->weaponKind > 3) return;
  // Level 1 uses mark 0, levels above 4 keep the fourth mark, and level 0 gives -1 and shows none.
  int32_t i = d->weaponLevels[d->weaponKind - 1] - 1;
  if (i > 3) i = 3;
  if (i >= 0) hud_show(g_gauge.levels[i], 1);
}

// Walks the rows of all weapon kinds that have a table. The callback is a plain function pointer
// and cannot capture, so the screen is handed through as an argument.
void forEachTableRow(void (*fn)(GaugeLevelRow* row, UiScreen* screen), UiScreen* screen) {
  for (int32_t kind = 0; kind < PLAYER_WEAPON_KINDS; ++kind)
    if (GaugeLevelTable* t = PLAYER_gaugeTableOf(kind))
      for (int32_t i = 0; i < t->rowCount; ++i) fn(&t->rows[i], screen);
}

}  // namespace

FightGaugeHud* HUD_fightGauge() { return &g_gauge; }

int32_t HUD_gaugeStageString(int32_t stage) { return stage >= 1 && stage <= 9 ? kStageStrings[stage] : 0; }

void HUD_setCornerPairs(UiObject* object, float left, float right) {
  if (!object) return;
  UI_setObjectColour(object, left, left, left, left, UI_STATE_CURRENT, 0);
  UI_setObjectColour(object, left, left, left, left, UI_STATE_CURRENT, 2);
  UI_setObjectColour(object, right, right, right, right, UI_STATE_CURRENT, 1);
  UI_setObjectColour(object, right, right, right, right, UI_STATE_CURRENT, 3);
}

void HUD_bindFightGauge(UiScreen* screen) {
  // Releases an earlier binding's curve and interpolators before the record is filled again.
  HUD_unbindFightGauge();
  if (!screen) return;
  auto find = [screen](const char* id) { return UI_findObject(UI_layoutId(id), screen); };
  for (int32_t i = 0; i < HUD_GAUGE_SEGMENTS; ++i) {
    g_gauge.segments[i] = find(kSegmentIds[i]);
    g_gauge.rails[i] = find(kRailIds[i]);
    // The layout places are read once here. The update always offsets from them, so scrolling does
    // not add up from frame to frame.
    g_gauge.segmentX[i] = xOf(g_gauge.segments[i]);
    g_gauge.railX[i] = xOf(g_gauge.rails[i]);
  }
  g_gauge.segmentWidth = widthOf(g_gauge.segments[0]);
  saveUv(g_gauge.segments[0], g_gauge.segmentUv);
  saveUv(g_gauge.rails[0], g_gauge.railUv);
  for (int32_t i = 0; i < 4; ++i) g_gauge.levels[i] = find(kLevelIds[i]);
  g_gauge.glow = find("GLOW");
  g_gauge.pointer1 = find("APT1");
  g_gauge.pointer2 = find("APT2");
  if (g_gauge.pointer1) UI_getObjectPos(g_gauge.pointer1, &g_gauge.pointer1X, &g_gauge.pointer1Y);
  if (g_gauge.pointer2) UI_getObjectPos(g_gauge.pointer2, &g_gauge.pointer2X, &g_gauge.pointer2Y);
  // Moved only after the layout places are stored, because the flash runs between those and the
  // shifted ones.
  if (g_gauge.pointer1) UI_setObjectPos(g_gauge.pointer1, g_gauge.pointer1X - kPointerOut, g_gauge.pointer1Y - kPointerOut);
  if (g_gauge.pointer2) UI_setObjectPos(g_gauge.pointer2, g_gauge.pointer2X + kPointerOut, g_gauge.pointer2Y + kPointerOut);
  if ((g_gauge.flashCurve = HX_interpTableCreate(3))) {
    g_gauge.flashCurve->entries[0] = 1.0f;
    g_gauge.flashCurve->entries[1] = 0.0f;
    g_gauge.flashCurve->entries[2] = 1.0f;
  }
  for (int32_t i = 0; i < HUD_GAUGE_MARKERS; ++i) g_gauge.markers[i] = find(kMarkerIds[i]);
  // The second marker's width stands for all of them in the spacing.
  g_gauge.markerWidth = widthOf(g_gauge.markers[1]);
  // Four widths are visible, since segments 0 and 4 share one between them. With rail 0 at 50 and
  // a width of 100, the centre is 250 and the span 400.
  g_gauge.tapeCentre = g_gauge.railX[0] + 2.0f * g_gauge.segmentWidth;
  g_gauge.tapeSpan = 4.0f * g_gauge.segmentWidth;
  forEachTableRow(
      [](GaugeLevelRow* row, UiScreen* s) {
        row->marker = row->hudId ? UI_findObject(UI_layoutId(row->hudId), s) : nullptr;
      },
      screen);
  // The stage text: centred, white, scale 0.85, hidden until a stage shows.
  if (UiObject* o = UI_createObject(UI_objectId("text"))) {
    // The text style is shared state: it is reset before use and again afterwards, so that later
    // texts do not inherit this one's.
    TEXT_initStates();
    TEXT_setJustify(TEXT_JUSTIFY_CENTRE);
    TEXT_setColour(1.0f, 1.0f, 1.0f, 1.0f);
    TEXT_setScale(0.85f);
    TEXT_setPriority(UI_DEFAULT_PRIORITY);
    if (UI_createText(o, 320.0f, 113.0f, TEXT_getStyle(), u"%s", LANG_getString(kTitleString))) {
      UI_addObject(screen, o, 0);
      UI_setObjectPriority(o, UI_DEFAULT_PRIORITY);
      UI_hideObject(o);
      g_gauge.text = o;
    } else {
      // The screen does not hold the object yet, so it must be freed here.
      ui_freeObject(o);
    }
    TEXT_initStates();
  }
  // Only segment 0 and rail 0 are required; the other objects may be missing, as their uses check
  // for null.
  g_gauge.built = g_gauge.segments[0] && g_gauge.rails[0] ? 1 : 0;
}

// The interpolators write into the objects and read the curve, so they stop before the curve is
// freed. The table rows then drop their marker pointers, and the final clear also resets the
// active and hidden flags.
void HUD_unbindFightGauge() {
  if (g_gauge.flashCurve) {
    if (g_gauge.glow)
      for (auto& corner : g_gauge.glow->colours[UI_COLOURS_SHOWN]) HX_interpStop(corner);
    for (UiObject* p : {g_gauge.pointer1, g_gauge.pointer2})
      if (p) HX_interpStop(&p->x);
    HX_interpTableFree(g_gauge.flashCurve);
  }
  if (g_gauge.text) HX_interpStop(&g_gauge.text->colours[UI_COLOURS_SHOWN][0][3]);
  forEachTableRow([](GaugeLevelRow* row, UiScreen*) { row->marker = nullptr; }, nullptr);
  std::memset(&g_gauge, 0, sizeof g_gauge);
}

void HUD_hideFightGauge() {
  // Hidden also when the gauge counts as not shown: entering the HUD shows
  // every object of its screen, the gauge's (and its stage text's) too.
  if (!g_gauge.built) return;
  hud_show(g_gauge.pointer1, 0);
  hud_show(g_gauge.pointer2, 0);
  hud_show(g_gauge.glow, 0);
  for (UiObject* o : g_gauge.levels) hud_show(o, 0);
  for (int32_t i = 0; i < HUD_GAUGE_SEGMENTS; ++i) {
    hud_show(g_gauge.segments[i], 0);
    hud_show(g_gauge.rails[i], 0);
  }
  for (UiObject* o : g_gauge.markers) hud_show(o, 0);
  hud_show(g_gauge.text, 0);
  g_gauge.shown = 0;
}

void HUD_resetFightGauge() {
  HUD_hideFightGauge();
  g_gauge.active = 0;
  // Cleared here as well, because hiding returns early when the gauge is not built.
  g_gauge.shown = 0;
}

void HUD_refreshFightGauge() {
  g_gauge.active = 1;
  GaugeView v;
  if (!g_gauge.hidden && !IV_mainState.frozen && viewOf(hud_player(0), &v)) {
    // Sets the fill straight to its target, so a gauge that has just been refreshed does not creep
    // up from an old value.
    g_gauge.fill = v.value / v.maximum;
    showTape();
  } else {
    HUD_hideFightGauge();
  }
}

void HUD_updateFightGauge() {
  GaugeView v;
  EntityRec* player = g_gauge.active && !g_gauge.hidden && !IV_mainState.frozen ? hud_player(1) : nullptr;
  if (!player || !viewOf(player, &v)) {
    HUD_hideFightGauge();
    return;
  }
  if (!g_gauge.shown) showTape();
  // One marker width plus a gap of 15 for each level: markers 45 wide at level 3 give a tape of
  // 180.
  const float tape = (g_gauge.markerWidth + 15.0f) * static_cast<float>(v.level);
  // Closes a fifth of the gap at each call: from 0 towards 1 it goes 0.2, 0.36, 0.488.
  g_gauge.fill += (v.value / v.maximum - g_gauge.fill) * 0.2f;
  const float offset = g_gauge.fill * tape;
  const float w = g_gauge.segmentWidth;
  float scroll = offset;
  // Brings the scroll down to one segment width at most, since the tape repeats. With a width of
  // 50, an offset of 120 becomes 120 - 2 * 50 = 20, while exactly 100 becomes 50. The markers do
  // not repeat, so they get the whole offset.
  if (w > 0.0f && scroll > w) scroll -= std::ceil(scroll / w - 1.0f) * w;
  if (w > 0.0f && scroll > w) scroll -= w;  // rounding at an exact multiple
  placeTape(scroll);
  placeMarkers(v, tape, offset);
  showWeaponLevel(v.data);
}

void HUD_fightGaugeFlash() {
  if (!g_gauge.active || !g_gauge.shown) return;
  const uint32_t now = TIME_getGameMs();
  if (UiObject* glow = g_gauge.glow) {
    hud_show(glow, 1);
    const float from[4] = {0.0f, 0.0f, 0.0f, 0.0f}, to[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (auto& corner : glow->colours[UI_COLOURS_SHOWN])
      HX_interpStart(corner, HX_INTERP_FLOAT4, HX_INTERP_CLOCK_GAME, now, now + 700, 1, from, to, g_gauge.flashCurve);
  }
  struct Pointer {
    UiObject* o;
    float x, y, out;
  };
  const Pointer pointers[2] = {{g_gauge.pointer1, g_gauge.pointer1X, g_gauge.pointer1Y, -kPointerOut},
                               {g_gauge.pointer2, g_gauge.pointer2X, g_gauge.pointer2Y, kPointerOut}};
  for (const Pointer& p : pointers) {
    if (!p.o) continue;
    const float from[2] = {p.x, p.y}, to[2] = {p.x + p.out, p.y + p.out};
    // Writes two floats starting at x, so the object's y must directly follow it.
    HX_interpStart(&p.o->x, HX_INTERP_FLOAT2, HX_INTERP_CLOCK_GAME, now, now + 300, 1, from, to, g_gauge.flashCurve);
  }
}

void HUD_showGaugeStage(int32_t stage) {
  UiObject* text = g_gauge.text;
  if (!g_gauge.active || !g_gauge.shown || !text) return;
  const int32_t id = HUD_gaugeStageString(stage);
  if (!id) {
    hud_show(text, 0);
    return;
  }
  const uint32_t now = TIME_getGameMs();
  const float from = 0.0f, to = 1.0f;
  // Unbinding stops the interpolator on this same address; the two must be changed together.
  HX_interpStart(&text->colours[UI_COLOURS_SHOWN][0][3], HX_INTERP_FLOAT1, HX_INTERP_CLOCK_GAME, now, now + 1000, 1,
                 &from, &to, nullptr);
  hud_setText(text, LANG_getString(id));
  hud_show(text, 1);
}

// Only stores the flag; the next refresh or update acts on it.
void HUD_setFightGaugeHidden(int32_t hidden) { g_gauge.hidden = hidden; }

void HUD_gaugeStringIds(void (*visit)(int32_t id, void* user), void* user) {
  visit(kTitleString, user);
  for (int32_t stage = 1; stage <= 9; ++stage) visit(kStageStrings[stage], user);
}
