/*
 * Draws the player's health and magic as radial bars and switches the small HUD icons on and off.
 * HUD_makeRings builds the bars from kRings; HUD_updateRings then derives target fills from the
 * player, moves the fills stored in HudState toward them and places effects at the moving tips.
 * The context and key-slot functions hide their whole group and then show what the HUD state asks
 * for, so HUD_findIcons has to fill the icon arrays before the hiding can work.
 */
#include "frontend/hud/hudrings.h"

#include <cmath>

#include "frontend/hud/fightgauge.h"
#include "frontend/hud/hud.h"
#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "level/rules/pickups.h"
#include "shell/core/maths.h"
#include "ui/core/uisystem.h"
#include "ui/objects/effectobj.h"
#include "ui/objects/gauge.h"

namespace {

constexpr float kRingX = 529.0f, kRingY = 386.0f;
constexpr int32_t kRingSegments = 15;
constexpr int32_t kHealthPickup = 7;  // the type key of health units
// One fifteenth of a ring for each health unit: 3 units give 0.2, 6 give 0.4 and 15 fill the ring.
constexpr float kUnitFill = 0.06666667f;

// Each row spans a full turn, as 445 - 85 and 540 - 180 are both 360. Colours run from 0 to 255
// and HUD_makeRings scales them to 0 to 1.
struct RingRow {
  UiObjectId id;
  float startAngle, endAngle, inner, outer;
  float r, g, b;
  int32_t priority;
};
// Indexed by the HUD_RING_ values, so the order must match them. The first three rows share angles
// and radii and cover the same place, which leaves their order to the priorities 2, 4 and 3; the
// last three do the same with 10, 11 and 12.
const RingRow kRings[HUD_RINGS] = {
    {UI_objectId("HB11"), 85, 445, 38, 44, 255, 0, 0, 2},   {UI_objectId("CH11"), 85, 445, 38, 44, 115, 174, 255, 4},
    {UI_objectId("DB12"), 85, 445, 38, 44, 255, 0, 0, 3},   {UI_objectId("BRB1"), 180, 540, 28, 35, 227, 46, 31, 10},
    {UI_objectId("BRB2"), 180, 540, 28, 35, 8, 43, 144, 11}, {UI_objectId("BRB3"), 180, 540, 28, 35, 255, 233, 60, 12},
};

// Context bits in search order: bit, icon (0 shows nothing and stops).
struct ContextRow {
  int32_t kind;
  uint32_t bit;
  UiObjectId icon;
};
// Rows go from the lowest bit to the highest because the search takes the first match. An icon
// used here must also stand in kContextIcons, or HUD_hideContextIcons would leave it on the
// screen.
const ContextRow kContexts[] = {
    {1, 0x1, UI_objectId("JUMP")},     {2, 0x2, UI_objectId("JUMP")},     {3, 0x4, UI_objectId("ROPC")},
    {4, 0x8, UI_objectId("BEAM")},     {5, 0x10, 0},                      {6, 0x20, 0},
    {7, 0x40, UI_objectId("LEV1")},    {8, 0x80, UI_objectId("LEV2")},    {9, 0x100, UI_objectId("LEV2")},
    {10, 0x200, UI_objectId("KICK")},  {11, 0x400, UI_objectId("USEI")},  {12, 0x800, UI_objectId("ROPS")},
    {13, 0x1000, UI_objectId("UNLO")}, {14, 0x2000, UI_objectId("USEI")}, {15, 0x4000, UI_objectId("KILL")},
    {16, 0x8000, 0},                   {-1, 0x10000, 0},                  {18, 0x20000, UI_objectId("KILL")},
    {17, 0x40000, 0},
};
constexpr uint32_t kContextStop = 0x10u | 0x20u | 0x8000u;

const char kContextIcons[HUD_CONTEXT_ICONS][5] = {"BEAM", "KICK", "JUMP", "ROPC", "ROPS", "KEY1", "UNLO", "USEI", "LEV1", "LEV2", "KILL"};
// HUD_updateKeySlots picks these by number: 0 to 2 go with the three slots in turn, 3 to 5 belong
// to slot 1, 6 and 7 to slot 2, and 8 to slot 3.
const char kKeyIcons[HUD_KEY_ICONS][5] = {"PIC1", "PIC2", "PIC3", "P101", "P102", "P103", "P201", "P202", "P301"};

// Gives null until the screen state and the ring exist. The cast relies on HUD_makeRings storing
// only objects whose UI_createRadialBar succeeded.
UiRadialBarData* ring(int32_t i) {
  HudScreenState* s = HUD_screenState();
  UiObject* o = s ? s->rings[i] : nullptr;
  return o ? static_cast<UiRadialBarData*>(o->data) : nullptr;
}
void setFill(int32_t i, float fill) {
  if (UiRadialBarData* r = ring(i)) r->fill = fill;
}
UiObject* effect(int32_t i) {
  HudState* h = HUD_state();
  return h ? h->effectObjects[i] : nullptr;
}
void endEffect(int32_t i) {
  if (UiObject* o = effect(i)) UI_endEffect(o);
}
void showEffect(int32_t i) { hud_show(effect(i), 1); }
// The effect stands at the ring's tip; the object's position says where.
void effectAtTip(int32_t effectIndex, int32_t ringIndex) {
  UiObject* o = effect(effectIndex);
  UiRadialBarData* r = ring(ringIndex);
  if (!o || !r) return;
  VEC3 tip;
  UI_radialBarTip(r, &tip);
  UI_setObjectPos(o, tip.x, tip.y);
  UI_setEffectPos(o, tip.x, tip.y, tip.z);
}

// Moves `shown` toward `target`: under 0.02 of distance it takes the target.
float approach(float shown, float target, float riseRate, float fallRate) {
  // The step is a share of the distance per call, not per second: from 0.2 toward 0.4 at a rate of
  // 0.1 the first call gives 0.22. Taking the target when close lets the value settle exactly,
  // which the callers' equality tests need.
  const float d = target - shown;
  if (std::fabs(d) < 0.02f) return target;
  return shown + d * (d > 0.0f ? riseRate : fallRate);
}

void updateHealth(HudState* h, HudScreenState* s, EntityRec* player) {
  h->healthUnits = static_cast<uint32_t>(PUP_countOwned(kHealthPickup, 0) + 3);
  hud_show(s->h2ov, h->healthUnits >= 6);
  hud_show(s->h3ov, h->healthUnits >= 11);
  const float units = static_cast<float>(h->healthUnits) * kUnitFill;
  const GameEntityExt* x = GAME_ext(player);
  // A maximum of 0 (or less) leaves nothing to show.
  const float part = x && x->maxHealth > 0.0f ? x->health / x->maxHealth : 0.0f;
  // With 6 units and health at 50 of 100, units is 0.4 and current is 0.2. HB11 and CH11 take
  // these at once, while DB12 trails behind current.
  const float current = units * part;
  setFill(HUD_RING_HB11, units);
  setFill(HUD_RING_CH11, current);
  // Kept before the step, so that old and new fill tell whether the bar still moves and in which
  // direction.
  h->healthFillBefore = h->healthFill;
  h->healthFill = approach(h->healthFill, current, 0.1f, 0.06f);
  setFill(HUD_RING_DB12, h->healthFill);
  if (h->healthFill == h->healthFillBefore) {
    endEffect(HUD_EFFECT_HEALTH_GAIN);
    endEffect(HUD_EFFECT_HEALTH_LOSS);
  } else {
    const bool fell = h->healthFill < h->healthFillBefore;
    const int32_t shown = fell ? HUD_EFFECT_HEALTH_LOSS : HUD_EFFECT_HEALTH_GAIN;
    // The direction can turn while the bar is still moving, so the opposite effect is ended before
    // this one is shown.
    endEffect(fell ? HUD_EFFECT_HEALTH_GAIN : HUD_EFFECT_HEALTH_LOSS);
    showEffect(shown);
    effectAtTip(shown, HUD_RING_DB12);
  }
}

void updateMagic(HudState* h, HudScreenState* s, const PlayerDataBlock* d) {
  hud_show(s->blod, 1);
  // With no magic the stored fill also drops to 0, so magic gained later rises from an empty ring.
  if (h->magicCount == 0.0f) {
    for (int32_t i = HUD_RING_BRB1; i <= HUD_RING_BRB3; ++i) hud_show(s->rings[i], 0);
    for (int32_t i = HUD_EFFECT_BLOOD; i <= HUD_EFFECT_JOVE; ++i) hud_show(effect(i), 0);
    h->magicFill = 0.0f;
    return;
  }
  for (int32_t i = HUD_RING_BRB1; i <= HUD_RING_BRB3; ++i) hud_show(s->rings[i], 1);
  const float part = d && d->bloodLimit > 0.0f ? d->blood / d->bloodLimit : 0.0f;
  // The fill is counted in whole rings: a magicCount of 3 with blood at half its limit gives 1.5,
  // which is a full BRB1 and half of BRB2.
  const float target = part * h->magicCount;
  h->magicFillBefore = h->magicFill;
  h->magicFill = approach(h->magicFill, target, 0.05f, 0.05f);
  if (h->magicFill == h->magicFillBefore)
    endEffect(HUD_EFFECT_BLOOD);
  else
    showEffect(HUD_EFFECT_BLOOD);
  // Ended on each update, so that at most the one for the present range of f comes back below:
  // HERC from 1, PLUTO from 2, JOVE from 3.
  for (int32_t i = HUD_EFFECT_HERC; i <= HUD_EFFECT_JOVE; ++i) endEffect(i);
  const float f = h->magicFill;
  if (f < 1.0f) {
    setFill(HUD_RING_BRB1, f);
    setFill(HUD_RING_BRB2, 0.0f);
    setFill(HUD_RING_BRB3, 0.0f);
    effectAtTip(HUD_EFFECT_BLOOD, HUD_RING_BRB1);
  } else if (f < 2.0f) {
    setFill(HUD_RING_BRB1, 1.0f);
    showEffect(HUD_EFFECT_HERC);
    setFill(HUD_RING_BRB2, f - 1.0f);
    effectAtTip(HUD_EFFECT_BLOOD, HUD_RING_BRB2);
    setFill(HUD_RING_BRB3, 0.0f);
  } else if (f < 3.0f) {
    setFill(HUD_RING_BRB1, 1.0f);
    setFill(HUD_RING_BRB2, 1.0f);
    showEffect(HUD_EFFECT_PLUTO);
    setFill(HUD_RING_BRB3, f - 2.0f);
    effectAtTip(HUD_EFFECT_BLOOD, HUD_RING_BRB3);
  } else {
    for (int32_t i = HUD_RING_BRB1; i <= HUD_RING_BRB3; ++i) setFill(i, 1.0f);
    showEffect(HUD_EFFECT_JOVE);
  }
}

}  // namespace

uint32_t HUD_contextBit(int32_t kind) {
  for (const ContextRow& r : kContexts)
    if (r.kind == kind) return r.bit;
  // The same bit as kind -1, whose row has no icon.
  return 0x10000u;
}

uint32_t HUD_contextIcon(uint32_t bits) {
  for (const ContextRow& r : kContexts) {
    if (!(bits & r.bit)) continue;
    // For bits 0x210 the row of 0x10 matches first and the result is 0, although 0x200 has an
    // icon. For 0x440 the result is LEV1.
    return (r.bit & kContextStop) ? 0 : r.icon;
  }
  return 0;
}

void HUD_makeRings() {
  HudScreenState* s = HUD_screenState();
  if (!s) return;
  MTX m;
  MTX_translation(kRingX, kRingY, 0.0f, &m);
  for (int32_t i = 0; i < HUD_RINGS; ++i) {
    const RingRow& r = kRings[i];
    UiObject* o = UI_createObject(r.id);
    if (!o) continue;
    if (!UI_createRadialBar(o, r.startAngle, r.endAngle, kRingSegments, r.inner, r.outer, 0.0f, r.r / 255.0f,
                            r.g / 255.0f, r.b / 255.0f, 1.0f, 0.0f, &m)) {
      // The object is not on the screen yet, so it is freed here; its entry in rings stays as it
      // was.
      ui_freeObject(o);
      continue;
    }
    UI_addObject(s->screen, o, 1);
    UI_setObjectPriority(o, r.priority);
    s->rings[i] = o;
  }
}

void HUD_updateRings() {
  HudState* h = HUD_state();
  HudScreenState* s = HUD_screenState();
  EntityRec* player = hud_player(1);
  if (!h || !s || !player) return;
  updateHealth(h, s, player);
  updateMagic(h, s, hud_playerData(player));
}

void HUD_findIcons() {
  HudScreenState* s = HUD_screenState();
  if (!s) return;
  for (int32_t i = 0; i < HUD_CONTEXT_ICONS; ++i) s->contextIcons[i] = hud_find(kContextIcons[i]);
  for (int32_t i = 0; i < HUD_KEY_ICONS; ++i) s->keyIcons[i] = hud_find(kKeyIcons[i]);
}

void HUD_hideContextIcons() {
  if (HudScreenState* s = HUD_screenState())
    for (UiObject* o : s->contextIcons) hud_show(o, 0);
}

void HUD_updateContextIcon() {
  // Hiding comes before the enabled test, so the icon of an earlier context also goes when the HUD
  // is switched off.
  HUD_hideContextIcons();
  HudState* h = HUD_state();
  if (!h || !h->enabled) return;
  if (const uint32_t icon = HUD_contextIcon(h->contextBits)) {
    HudScreenState* s = HUD_screenState();
    hud_show(s ? UI_findObject(icon, s->screen) : nullptr, 1);
  }
}

void HUD_updateMagicIcon() {
  HudState* h = HUD_state();
  HudScreenState* s = HUD_screenState();
  if (!h || !s) return;
  // A magicKind outside 1 to 3 shows this icon alone.
  hud_show(s->magi, h->magicShown);
  hud_show(s->herc, h->magicShown && h->magicKind == 1);
  hud_show(s->plut, h->magicShown && h->magicKind == 2);
  hud_show(s->jove, h->magicShown && h->magicKind == 3);
}

void HUD_hideKeySlots() {
  if (HudScreenState* s = HUD_screenState())
    for (UiObject* o : s->keyIcons) hud_show(o, 0);
}

void HUD_updateKeySlots() {
  HUD_hideKeySlots();
  HudState* h = HUD_state();
  HudScreenState* s = HUD_screenState();
  if (!h || !s) return;
  // keyIcons: 'PIC1', 'PIC2', 'PIC3', 'P101', 'P102', 'P103', 'P201', 'P202', 'P301'.
  UiObject* const* k = s->keyIcons;
  if (h->keySlot1) {
    // Icon 1 takes P101, 2 takes P102 and any other value takes P103.
    hud_show(k[h->keySlot1Icon == 1 ? 3 : h->keySlot1Icon == 2 ? 4 : 5], 1);
    hud_show(k[0], 1);
  }
  if (h->keySlot2) {
    hud_show(k[h->keySlot2Icon == 1 ? 6 : 7], 1);
    hud_show(k[1], 1);
  }
  if (h->keySlot3) {
    hud_show(k[8], 1);
    hud_show(k[2], 1);
  }
}
