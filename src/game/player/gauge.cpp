/*
 * Keeps each player's fight gauge. Award functions only add to the gauge's value;
 * PLAYER_updateGauge then compares it with the value kept from its last run to grant the levels
 * passed on the way up, hold it under the cap, drain it and take levels back on the way down. The
 * levels come from one table per weapon kind, cut short by that weapon's gauge level. Awards
 * normally arrive through PLAYER_gaugeEvent, whose slots are shared by all players and are timed
 * out by PLAYER_gaugeEventsUpdate.
 */
#include "game/player/gauge.h"

#include <algorithm>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "shell/core/debug.h"
#include "shell/msg/msg.h"
#include "world/clock/gameclock.h"

namespace {

PlayerDataBlock* dataOf(EntityRec* player) { return PLAYER_data(player); }

// What reaching and losing the levels do.
void reachArmour2x(EntityRec* p) { PLAYER_applyPowerUp(p, POWERUP_ARMOUR_2X, 1.0f); }
// One second is enough because PLAYER_updateGauge calls this again every frame while the level is
// held. Once the gauge falls below the threshold the power-up is left to run out, so its row needs
// no lose function.
void reachDamage2x(EntityRec* p) { PLAYER_applyPowerUp(p, POWERUP_DAMAGE_2X, 1.0f); }
void reachReflect(EntityRec* p) { PLAYER_applyPowerUp(p, POWERUP_REFLECT, 1.0f); }
void reachArmour4x(EntityRec* p) { PLAYER_applyPowerUp(p, POWERUP_ARMOUR_4X, 1.0f); }
void reachDamage4x(EntityRec* p) { PLAYER_applyPowerUp(p, POWERUP_DAMAGE_4X, 1.0f); }
void reachInvincible(EntityRec* p) { PLAYER_applyPowerUp(p, POWERUP_INVULNERABLE, 1.0f); }

// Ends reflect at once instead of letting its last second run out.
void loseReflect(EntityRec* p) {
  if (PlayerDataBlock* d = dataOf(p)) d->reflectValue = 0.0f;
  PLAYER_setStateBit(p, PSB_DEADLY_TO_ATTACK, 0);
  MSG_send("HUD_REMOVE_PICKUP", 0, 8, 4);
}

// Writes the factor outright rather than scaling it, so the order of calls decides the result.
// Levels are reached from the bottom up, so 4X Blood overwrites the 0.5 of 2X with 0.25 every
// frame.
void setBloodDrain(EntityRec* p, float factor) {
  if (PlayerDataBlock* d = dataOf(p)) d->bloodDrainFactor = factor;
}
void reachBlood2x(EntityRec* p) { setBloodDrain(p, 0.5f); }
void loseBlood2x(EntityRec* p) { setBloodDrain(p, 1.0f); }
void reachBlood4x(EntityRec* p) { setBloodDrain(p, 0.25f); }
// Goes back to the 2X factor, not to 1, because 2X Blood sits lower than 4X in every weapon table
// and may still be held. If both are lost in one frame, loseBlood2x runs afterwards and leaves 1.
void loseBlood4x(EntityRec* p) { setBloodDrain(p, 0.5f); }

void reachShieldBreak(EntityRec* p) {
  if (PlayerDataBlock* d = dataOf(p)) d->flags |= PLAYERFLAG_SHIELD_BREAK;
}
void loseShieldBreak(EntityRec* p) {
  if (PlayerDataBlock* d = dataOf(p)) d->flags &= ~PLAYERFLAG_SHIELD_BREAK;
}

// The threshold of -1 lies under every cap, so row 0 always counts as reachable, yet a gauge that
// never goes below 0 cannot cross it.
constexpr GaugeLevelRow kEmpty = {nullptr, nullptr, nullptr, nullptr, -1.0f, nullptr, nullptr};
// The threshold of 0 in these rows is replaced by at() when a weapon table is built, so one level
// can sit at different heights: Shield Break is at 55 for the sword, 28 for the axe and 64 for the
// gauntlets.
constexpr GaugeLevelRow kArmour2x = {"2X Armour", "$(GLOBAL)/UI/FightGauge/shield1x2", "SH12", nullptr, 0.0f,
                                     reachArmour2x, nullptr};
constexpr GaugeLevelRow kDamage2x = {"2X Damage", "$(GLOBAL)/UI/FightGauge/mult2", "MUL2", nullptr, 0.0f,
                                     reachDamage2x, nullptr};
constexpr GaugeLevelRow kReflect = {"Reflect Armour", "$(GLOBAL)/UI/FightGauge/shield3", "SH30", nullptr, 0.0f,
                                    reachReflect, loseReflect};
constexpr GaugeLevelRow kBlood2x = {"2X Blood", "$(GLOBAL)/UI/FightGauge/doubleblood", "DLBL", nullptr, 0.0f,
                                    reachBlood2x, loseBlood2x};
constexpr GaugeLevelRow kShieldBreak = {"Shield Break", "$(GLOBAL)/UI/FightGauge/shieldbreak", "SHBR", nullptr, 0.0f,
                                        reachShieldBreak, loseShieldBreak};
constexpr GaugeLevelRow kArmour4x = {"4X Armour", "$(GLOBAL)/UI/FightGauge/shield2x4", "SH24", nullptr, 0.0f,
                                     reachArmour4x, nullptr};
constexpr GaugeLevelRow kDamage4x = {"4X Damage", "$(GLOBAL)/UI/FightGauge/multquad", "MUQU", nullptr, 0.0f,
                                     reachDamage4x, nullptr};
constexpr GaugeLevelRow kInvincible = {"Invincible", "$(GLOBAL)/UI/FightGauge/shield3inf", "SH3I", nullptr, 0.0f,
                                       reachInvincible, nullptr};
constexpr GaugeLevelRow kBlood4x = {"4X Blood", "$(GLOBAL)/UI/FightGauge/quadblood", "QUBL", nullptr, 0.0f,
                                    reachBlood4x, loseBlood4x};
constexpr GaugeLevelRow kAngel = {"Angel of Death", "$(GLOBAL)/UI/FightGauge/angel", "ANGE", nullptr, 0.0f,
                                  PLAYER_angelOfDeath, nullptr};

// The level with its threshold: rows 1 to 10 lie 9 apart from 19 to 100.
constexpr GaugeLevelRow at(const GaugeLevelRow& level, int32_t row) {
  GaugeLevelRow r = level;
  r.threshold = row == 10 ? 100.0f : 10.0f + 9.0f * static_cast<float>(row);
  return r;
}

GaugeLevelRow g_noWeapon[1] = {kEmpty};
// Rows must stay in rising order of threshold, since reachable() stops counting at the first one
// above the cap. The tables are not const because the marker field is filled at run time.
GaugeLevelRow g_sword[GAUGE_LEVEL_ROWS] = {
    kEmpty,             at(kArmour2x, 1),  at(kDamage2x, 2),   at(kReflect, 3), at(kBlood2x, 4), at(kShieldBreak, 5),
    at(kArmour4x, 6),   at(kDamage4x, 7),  at(kInvincible, 8), at(kBlood4x, 9), at(kAngel, 10)};
GaugeLevelRow g_axe[GAUGE_LEVEL_ROWS] = {
    kEmpty,             at(kArmour2x, 1),  at(kShieldBreak, 2), at(kReflect, 3), at(kDamage2x, 4), at(kBlood2x, 5),
    at(kArmour4x, 6),   at(kDamage4x, 7),  at(kInvincible, 8),  at(kBlood4x, 9), at(kAngel, 10)};
GaugeLevelRow g_gauntlets[GAUGE_LEVEL_ROWS] = {
    kEmpty,             at(kArmour2x, 1),    at(kReflect, 2),   at(kBlood2x, 3),    at(kDamage2x, 4), at(kArmour4x, 5),
    at(kShieldBreak, 6), at(kBlood4x, 7),    at(kDamage4x, 8),  at(kInvincible, 9), at(kAngel, 10)};

// One cap per gauge level. With the thresholds above, levels 0 to 4 open 0, 4, 7, 9 and 10
// power-up rows.
GaugeLevelTable g_tables[PLAYER_WEAPON_KINDS] = {
    {g_noWeapon, 1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {g_sword, GAUGE_LEVEL_ROWS, {0.0f, 50.0f, 77.0f, 95.0f, 100.0f}},
    {g_axe, GAUGE_LEVEL_ROWS, {0.0f, 50.0f, 77.0f, 95.0f, 100.0f}},
    {g_gauntlets, GAUGE_LEVEL_ROWS, {0.0f, 50.0f, 77.0f, 95.0f, 100.0f}},
};

// Award tables.
const float kVictimAward[] = {0, 1, 2, 2, 3, 3, 4, 4, 5};
const float kKillAward[] = {0, 2, 4, 4, 5, 5, 6, 6, 8};
// Indexed by the stage result, which is a code rather than a rising worth: result 6 earns 8,
// result 7 earns 6.
const float kStageAward[] = {0, 2, 3, 3, 3, 4, 8, 6, 12, 10};

void showNothing(EntityRec*, int32_t) {}

// The constant copy from which PLAYER_gaugeResetSlots restores the working slots. The show
// function must not be null, even when it does nothing, or PLAYER_gaugeEventsUpdate would skip the
// slot and never count it down.
const GaugeEventSlot kSlots[GAUGE_EVENT_SLOTS] = {
    {PLAYER_gaugeVictims, showNothing, showNothing, 1.0f, 0, nullptr, 0.0f},
    {PLAYER_gaugeKills, showNothing, showNothing, 1.0f, 0, nullptr, 0.0f},
    {PLAYER_gaugeStage, showNothing, showNothing, 1.0f, 0, nullptr, 0.0f},
    {PLAYER_gaugeLevelReached, showNothing, showNothing, 1.0f, 0, nullptr, 0.0f},
};
GaugeEventSlot g_slots[GAUGE_EVENT_SLOTS] = {kSlots[0], kSlots[1], kSlots[2], kSlots[3]};

// The table row count reachable under the weapon's gauge level; the table
// and the cap through the pointers.
int32_t reachable(PlayerDataBlock* d, GaugeLevelTable** table, float* cap) {
  // On a weapon kind out of range neither pointer is written, so callers must preset them and test
  // the table for null.
  const int32_t kind = d->weaponKind;
  if (kind < 0 || kind >= PLAYER_WEAPON_KINDS) return 0;
  GaugeLevelTable* t = &g_tables[kind];
  const int32_t level = std::clamp(d->gauge.levels[kind], 0, GAUGE_LEVELS - 1);
  *table = t;
  *cap = t->caps[level];
  // With a cap of 50 the rows at -1, 19, 28, 37 and 46 pass and 55 stops the loop, giving 5.
  int32_t n = 0;
  while (n < t->rowCount && t->rows[n].threshold <= *cap) ++n;
  return n;
}

// Doubles an award of the current combo string when its chain press was
// single.
bool pressedOnce(const PlayerDataBlock* d) { return d->combo.pressCount == 1; }

// The pair score of stage records i-1 and i.
int32_t pairScore(const PlayerComboEntry* r, int32_t i) {
  // Repeating the same ref scores nothing. Otherwise bit 1 of the later record picks the high
  // scores (4 or 7) or the low ones (1 or 2), and the earlier record decides within the pair: 7
  // needs its bit 1 and a non-zero ref, 2 needs its bit 2.
  const PlayerComboEntry& before = r[i - 1];
  const PlayerComboEntry& now = r[i];
  if (before.ref == now.ref) return 0;
  if (!(now.flags & 1)) return (before.flags & 2) ? 2 : 1;
  return before.ref != 0 && (before.flags & 1) ? 7 : 4;
}

}  // namespace

GaugeLevelTable* PLAYER_gaugeTableOf(int32_t weaponKind) {
  return weaponKind >= 0 && weaponKind < PLAYER_WEAPON_KINDS ? &g_tables[weaponKind] : nullptr;
}

GaugeLevelTable* PLAYER_gaugeLevelTable(EntityRec* player) {
  PlayerDataBlock* d = dataOf(player);
  return d ? PLAYER_gaugeTableOf(d->weaponKind) : nullptr;
}

GaugeLevelRow* PLAYER_gaugeLevelRow(EntityRec* player) {
  GaugeLevelTable* t = PLAYER_gaugeLevelTable(player);
  return t ? t->rows : nullptr;
}

// Depends on the weapon's gauge level, not on how full the gauge is.
int32_t PLAYER_gaugeLevelIndex(EntityRec* player) {
  PlayerDataBlock* d = dataOf(player);
  GaugeLevelTable* t = nullptr;
  float cap = 0.0f;
  return d ? reachable(d, &t, &cap) : 0;
}

// The kind need not be the weapon in hand. The higher cap counts from the next PLAYER_updateGauge,
// which reads it afresh.
void PLAYER_gaugeLevelUp(EntityRec* player, int32_t weaponKind) {
  PlayerDataBlock* d = dataOf(player);
  if (!d || weaponKind < 0 || weaponKind >= PLAYER_WEAPON_KINDS) return;
  d->gauge.levels[weaponKind] = std::min(d->gauge.levels[weaponKind] + 1, GAUGE_LEVELS - 1);
}

void PLAYER_updateGauge(EntityRec* player) {
  PlayerDataBlock* d = dataOf(player);
  if (!d) return;
  GaugeLevelTable* t = nullptr;
  float cap = 0.0f;
  const int32_t n = reachable(d, &t, &cap);
  if (!t) return;
  PlayerGauge& g = d->gauge;
  // The levels held run every frame, so timed power-ups stay on.
  for (int32_t i = 0; i < n; ++i)
    if (t->rows[i].threshold <= g.value && t->rows[i].reach) t->rows[i].reach(player);
  // A rise since the last step, from any award, stops the drain and resets its speed.
  if (g.value > g.previous) {
    d->flags &= ~PLAYERFLAG_GAUGE_DRAINING;
    g.drainRate = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
      const float threshold = t->rows[i].threshold;
      // Landing exactly on a threshold counts as reaching it, and the next frame no longer
      // matches, so each crossing fires once. Going from 17 to 29 fires rows 1 and 2 in one frame,
      // and the level slot keeps row 2.
      if (g.previous < threshold && threshold <= g.value) {
        PLAYER_gaugeEvent(player, GAUGE_SLOT_LEVEL, i);
        g_gameHooks.front.HUD_fightGaugeFlash();
      }
    }
    if (g.value > cap) g.value = cap < 0.0f ? 0.0f : cap;
  }
  // The drain speeds up by 6 per second each second: about 3 points are gone after one second and
  // 12 after two. While the player is not attackable, both value and speed stand still.
  if ((d->flags & PLAYERFLAG_GAUGE_DRAINING) && PLAYER_isAttackablePlayer(player)) {
    const float dt = g_clockTiming.step;
    g.value -= dt * g.drainRate;
    if (g.value <= 0.0f) {
      g.value = 0.0f;
      d->flags &= ~PLAYERFLAG_GAUGE_DRAINING;
      g.drainRate = 0.0f;
    } else {
      g.drainRate += dt * 6.0f;
    }
  }
  if (g.value < g.previous) {
    // Runs from the top down, so that a lower level's lose function has the last word on state it
    // shares with a higher one, such as the blood drain factor.
    for (int32_t i = n - 1; i >= 0; --i) {
      const float threshold = t->rows[i].threshold;
      if (g.value < threshold && threshold <= g.previous && t->rows[i].lose) t->rows[i].lose(player);
    }
  }
  // Must come last, after the cap and the drain, or the next frame would see a change that was
  // already handled.
  g.previous = g.value;
}

void PLAYER_gaugeEvent(EntityRec* player, int32_t slot, int32_t value) {
  if (slot < 0 || slot >= GAUGE_EVENT_SLOTS) return;
  GaugeEventSlot& s = g_slots[slot];
  // The award runs first and may refuse; the slot then keeps whatever it was showing. An accepted
  // event replaces the old one, whichever player that belonged to.
  if (!s.award || !s.award(player, value)) return;
  s.value = value;
  s.player = player;
  s.remaining = s.duration;
}

void PLAYER_gaugeEventsUpdate() {
  for (GaugeEventSlot& s : g_slots) {
    if (s.value <= 0 || !s.show) continue;
    if (s.remaining > 0.0f) s.remaining -= g_clockTiming.step;
    if (s.remaining <= 0.0f) {
      // Zeroing the value marks the slot idle, so hide runs only once.
      s.value = 0;
      s.remaining = 0.0f;
      if (s.hide) s.hide(s.player, 0);
    } else {
      s.show(s.player, s.value);
    }
  }
}

GaugeEventSlot* PLAYER_gaugeSlot(int32_t slot) {
  return slot >= 0 && slot < GAUGE_EVENT_SLOTS ? &g_slots[slot] : nullptr;
}

// Copies whole slots, so functions or durations changed through PLAYER_gaugeSlot are also put
// back.
void PLAYER_gaugeResetSlots() {
  for (int32_t i = 0; i < GAUGE_EVENT_SLOTS; ++i) g_slots[i] = kSlots[i];
}

int PLAYER_gaugeVictims(EntityRec* player, int32_t count) {
  PlayerDataBlock* d = dataOf(player);
  if (!d) return 0;
  // Counts above 8 earn the same as 8. Three victims earn 2, or 4 past the first combo stage when
  // the chain press was single. The drain stops below even when the award is 0.
  const float award = kVictimAward[std::clamp(count, 0, 8)];
  d->gauge.value += award;
  if (d->combo.comboStage > 0 && pressedOnce(d)) d->gauge.value += award;
  d->flags &= ~PLAYERFLAG_GAUGE_DRAINING;
  d->gauge.drainRate = 0.0f;
  return award > 0.0f;
}

int PLAYER_gaugeKills(EntityRec* player, int32_t count) {
  PlayerDataBlock* d = dataOf(player);
  if (!d) return 0;
  const float award = kKillAward[std::clamp(count, 0, 8)];
  d->gauge.value += award;
  if (d->combo.comboStage > 0 && pressedOnce(d)) d->gauge.value += award;
  return award > 0.0f;
}

int PLAYER_gaugeStage(EntityRec* player, int32_t result) {
  PlayerDataBlock* d = dataOf(player);
  if (!d) return 0;
  const float award = kStageAward[std::clamp(result, 0, 9)];
  d->gauge.value += award;
  // A single press doubles the award; failing that, the axe still gets half as much again. Result
  // 8 is worth 12, so 24 or 18.
  if (pressedOnce(d))
    d->gauge.value += award;
  else if (d->weaponKind == WEAPON_AXE)
    d->gauge.value += award * 0.5f;
  return award > 0.0f;
}

// Adds nothing to the gauge; it only lets the slot show the row, and refuses the empty row 0.
int PLAYER_gaugeLevelReached(EntityRec*, int32_t row) { return row > 0; }

int32_t PLAYER_gaugeStageResult(EntityRec* player) {
  PlayerDataBlock* d = dataOf(player);
  if (!d) return 0;
  const PlayerComboRecord& c = d->combo;
  const PlayerComboEntry* r = c.stages;
  switch (c.comboStage) {
    case 0:
      return 0;
    case 1:
      return pairScore(r, 1);
    case 2: {
      int32_t b = 0;
      if ((r[0].flags & 2) && (r[1].flags & 2) && (r[2].flags & 2)) {
        // Written as refs, three different ones (A B C) give 6, A B A gives 5, and A A B or A B B
        // gives 3. Bit 1 on all three records lifts any string whose last two differ to 8.
        if (r[1].ref != r[2].ref) {
          if ((r[0].flags & 1) && (r[1].flags & 1) && (r[2].flags & 1))
            b = 8;
          else if (r[1].ref != r[0].ref)
            b = r[2].ref == r[0].ref ? 5 : 6;
          else
            b = 3;
        } else {
          b = r[1].ref == r[0].ref ? 0 : 3;
        }
      }
      // The last pair may beat the whole string: A B A scores 5, but 7 if only the first record
      // lacks bit 1.
      return std::max(b, pairScore(r, 2));
    }
    default:
      DEBUG_ABORT("pVars->comboStageNo is out of range! (%d >= %d)\n", c.comboStage, PLAYER_COMBO_STAGES);
  }
}

// The HUD is told the result even when it is 0, while the slot ignores a 0 because it earns no
// award.
void PLAYER_gaugeOnHurt(EntityRec* player) {
  const int32_t result = PLAYER_gaugeStageResult(player);
  g_gameHooks.front.HUD_showGaugeStage(result);
  PLAYER_gaugeEvent(player, GAUGE_SLOT_STAGE, result);
}
