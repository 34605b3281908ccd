#include <gtest/gtest.h>

#include <string>

#include "game/fight_fixture.h"
#include "game/hooks/hooks.h"
#include "game/player/gauge.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

int g_flashes = 0;
int g_stageShown = -1;

class FightGauge : public FightUp {
 protected:
  void SetUp() override {
    FightUp::SetUp();
    if (HasFatalFailure()) return;
    g_flashes = 0;
    g_stageShown = -1;
    GameFrontHooks front = {};
    front.HUD_fightGaugeFlash = [] { ++g_flashes; };
    front.HUD_showGaugeStage = [](int32_t stage) { g_stageShown = stage; };
    GAME_setFrontHooks(&front);
    PLAYER_gaugeResetSlots();
    hero = player();
    d = PLAYER_data(hero);
    x = GAME_ext(hero);
  }
  void TearDown() override {
    PLAYER_gaugeResetSlots();
    FightUp::TearDown();
  }

  // The gauge at `from` (previous value too), then at `to` for one update.
  void rise(float from, float to) {
    d->gauge.value = d->gauge.previous = from;
    d->gauge.value = to;
    PLAYER_updateGauge(hero);
  }

  EntityRec* hero = nullptr;
  PlayerDataBlock* d = nullptr;
  GameEntityExt* x = nullptr;
};

TEST_F(FightGauge, TheWeaponsGaugeLevelSetsTheCap) {
  // Level 0: cap 0, nothing granted.
  d->gauge.levels[WEAPON_SWORD] = 0;
  EXPECT_EQ(PLAYER_gaugeLevelIndex(hero), 1);
  rise(0.0f, 30.0f);
  EXPECT_FLOAT_EQ(d->gauge.value, 0.0f);
  EXPECT_FLOAT_EQ(x->damageTakenFactor, 1.0f);
  EXPECT_EQ(g_flashes, 0);

  // Level 1: cap 50, up to "2X Blood" for the sword.
  d->gauge.levels[WEAPON_SWORD] = 1;
  EXPECT_EQ(PLAYER_gaugeLevelIndex(hero), 5);
  EXPECT_STREQ(PLAYER_gaugeLevelRow(hero)[4].name, "2X Blood");
  EXPECT_STREQ(PLAYER_gaugeLevelRow(hero)[4].hudId, "DLBL");
  rise(0.0f, 70.0f);
  EXPECT_FLOAT_EQ(d->gauge.value, 50.0f);
  EXPECT_EQ(g_flashes, 4);

  // The tables: no weapon has one empty row; each weapon eleven.
  EXPECT_EQ(PLAYER_gaugeTableOf(0)->rowCount, 1);
  EXPECT_EQ(PLAYER_gaugeTableOf(0)->caps[4], 0.0f);
  for (int kind = 1; kind <= 3; ++kind) {
    const GaugeLevelTable* t = PLAYER_gaugeTableOf(kind);
    ASSERT_EQ(t->rowCount, GAUGE_LEVEL_ROWS);
    EXPECT_EQ(t->rows[0].threshold, -1.0f);
    EXPECT_EQ(t->rows[10].threshold, 100.0f);
    EXPECT_STREQ(t->rows[10].name, "Angel of Death");
    EXPECT_EQ(t->caps[2], 77.0f);
  }
  EXPECT_STREQ(PLAYER_gaugeTableOf(2)->rows[2].name, "Shield Break");
  EXPECT_STREQ(PLAYER_gaugeTableOf(3)->rows[3].name, "2X Blood");
  EXPECT_EQ(PLAYER_gaugeTableOf(3)->rows[5].threshold, 55.0f);

  // Gauge pickups raise a kind's level up to 4.
  for (int i = 0; i < 6; ++i) PLAYER_gaugeLevelUp(hero, WEAPON_AXE);
  EXPECT_EQ(d->gauge.levels[WEAPON_AXE], 4);
}

TEST_F(FightGauge, RisingPastThresholdsFlashesAndGrantsTheLevels) {
  d->gauge.levels[WEAPON_SWORD] = 2;
  x->maxHealth = 80.0f;
  rise(18.0f, 38.0f);
  // Every threshold passed flashes: 19, 28 and 37 (37 <= 38).
  EXPECT_EQ(g_flashes, 3);
  EXPECT_EQ(PLAYER_gaugeSlot(GAUGE_SLOT_LEVEL)->value, 3);
  EXPECT_FLOAT_EQ(x->damageTakenFactor, 0.5f);  // 2X Armour (19)
  EXPECT_FLOAT_EQ(d->damageMultiplier, 2.0f);   // 2X Damage (28)
  EXPECT_FLOAT_EQ(d->reflectValue, 80.0f);      // Reflect Armour (37)
  EXPECT_EQ(PLAYER_getStateBit(hero, PSB_DEADLY_TO_ATTACK), 1);
  EXPECT_FLOAT_EQ(d->bloodDrainFactor, 1.0f);  // 2X Blood (46) not reached
  // The levels held run every frame: the timed power-ups stay on.
  d->damagePowerupTime = 0.0f;
  PLAYER_updateGauge(hero);
  EXPECT_FLOAT_EQ(d->damagePowerupTime, 1.0f);
  EXPECT_EQ(g_flashes, 3);
  // Rising to 36 passes only 19 and 28.
  g_flashes = 0;
  rise(18.0f, 36.0f);
  EXPECT_EQ(g_flashes, 2);
}

TEST_F(FightGauge, TheDrainAccelerates) {
  d->gauge.levels[WEAPON_SWORD] = 0;
  d->gauge.value = d->gauge.previous = 50.0f;
  d->flags |= PLAYERFLAG_GAUGE_DRAINING;
  d->gauge.drainRate = 4.0f;
  const float dt = g_clockTiming.step;
  PLAYER_updateGauge(hero);
  EXPECT_NEAR(d->gauge.value, 50.0f - 4.0f * dt, 1e-4f);
  for (int i = 1; i < 30; ++i) PLAYER_updateGauge(hero);
  // One second: 4.0 per second growing by 6 each second.
  EXPECT_NEAR(d->gauge.drainRate, 10.0f, 1e-3f);
  EXPECT_NEAR(d->gauge.value, 50.0f - dt * (30 * 4.0f + 6.0f * dt * 435), 1e-3f);
  // Down to 0 the drain stops.
  d->gauge.value = d->gauge.previous = 0.01f;
  PLAYER_updateGauge(hero);
  EXPECT_EQ(d->gauge.value, 0.0f);
  EXPECT_FALSE(d->flags & PLAYERFLAG_GAUGE_DRAINING);
  EXPECT_EQ(d->gauge.drainRate, 0.0f);
  // A player without control keeps its gauge.
  d->gauge.value = d->gauge.previous = 20.0f;
  d->flags |= PLAYERFLAG_GAUGE_DRAINING;
  d->gauge.drainRate = 4.0f;
  d->padIndex = -1;
  PLAYER_updateGauge(hero);
  EXPECT_EQ(d->gauge.value, 20.0f);
  // A victims award stops the drain.
  PLAYER_gaugeEvent(hero, GAUGE_SLOT_VICTIMS, 1);
  EXPECT_FALSE(d->flags & PLAYERFLAG_GAUGE_DRAINING);
  EXPECT_EQ(d->gauge.drainRate, 0.0f);
}

TEST_F(FightGauge, ReachingTheTopStartsTheAngelAndEmptiesTheGaugeInTheSameUpdate) {
  d->gauge.levels[WEAPON_SWORD] = 4;
  x->maxHealth = 60.0f;
  rise(90.0f, 100.0f);
  EXPECT_TRUE(d->flags & PLAYERFLAG_ANGEL_OF_DEATH);
  EXPECT_FLOAT_EQ(d->gauge.angelTimer, 20.0f);
  EXPECT_EQ(d->gauge.value, 0.0f);
  EXPECT_EQ(d->gauge.previous, 0.0f);
  // The lower levels were reached in this frame and lost in it again.
  EXPECT_FLOAT_EQ(x->invulnerabilityTimer, 1.0f);  // Invincible (82) reached
  EXPECT_EQ(d->reflectValue, 0.0f);                // Reflect Armour lost
  EXPECT_EQ(PLAYER_getStateBit(hero, PSB_DEADLY_TO_ATTACK), 0);
  EXPECT_FALSE(d->flags & PLAYERFLAG_SHIELD_BREAK);  // Shield Break lost
  EXPECT_FLOAT_EQ(d->bloodDrainFactor, 1.0f);        // 2X Blood lost
}

TEST_F(FightGauge, AwardsDoubleOnlyForASinglePressInAComboString) {
  struct Case {
    const char* title;
    int32_t slot, value, stage, presses, weapon;
    float gauge;
  };
  const Case cases[] = {
      {"victims, opener", GAUGE_SLOT_VICTIMS, 3, 0, 1, WEAPON_SWORD, 2.0f},
      {"victims, follow-up pressed once", GAUGE_SLOT_VICTIMS, 3, 1, 1, WEAPON_SWORD, 4.0f},
      {"victims, follow-up pressed twice", GAUGE_SLOT_VICTIMS, 3, 1, 2, WEAPON_SWORD, 2.0f},
      {"victims, above eight", GAUGE_SLOT_VICTIMS, 20, 0, 2, WEAPON_SWORD, 5.0f},
      {"kills, pressed once", GAUGE_SLOT_KILLS, 8, 2, 1, WEAPON_SWORD, 16.0f},
      {"kills, pressed twice", GAUGE_SLOT_KILLS, 1, 2, 2, WEAPON_SWORD, 2.0f},
      {"stage, pressed once", GAUGE_SLOT_STAGE, 6, 1, 1, WEAPON_SWORD, 16.0f},
      {"stage, pressed twice", GAUGE_SLOT_STAGE, 6, 1, 2, WEAPON_SWORD, 8.0f},
      {"stage, axe pressed twice", GAUGE_SLOT_STAGE, 8, 1, 2, WEAPON_AXE, 18.0f},
      {"stage, finished killing move", GAUGE_SLOT_STAGE, 9, 0, 3, WEAPON_SWORD, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    d->gauge.value = 0.0f;
    d->combo.comboStage = c.stage;
    d->combo.pressCount = c.presses;
    d->weaponKind = c.weapon;
    PLAYER_gaugeEvent(hero, c.slot, c.value);
    EXPECT_FLOAT_EQ(d->gauge.value, c.gauge);
    EXPECT_EQ(PLAYER_gaugeSlot(c.slot)->value, c.value);
  }
  // A slot shows its value for a second.
  GaugeEventSlot* s = PLAYER_gaugeSlot(GAUGE_SLOT_STAGE);
  EXPECT_FLOAT_EQ(s->remaining, 1.0f);
  for (int i = 0; i < 29; ++i) PLAYER_gaugeEventsUpdate();
  EXPECT_EQ(s->value, 9);
  PLAYER_gaugeEventsUpdate();
  PLAYER_gaugeEventsUpdate();
  EXPECT_EQ(s->value, 0);
  // Nothing awarded: the slot keeps what it had.
  PLAYER_gaugeEvent(hero, GAUGE_SLOT_VICTIMS, 2);
  PLAYER_gaugeEvent(hero, GAUGE_SLOT_VICTIMS, 0);
  EXPECT_EQ(PLAYER_gaugeSlot(GAUGE_SLOT_VICTIMS)->value, 2);
}

TEST_F(FightGauge, StageScoringOfTheThreeRecords) {
  enum { A = 101, B = 102, C = 103, HIT = 2, KILL = 3 };
  struct Case {
    const char* title;
    int32_t stage;
    PlayerComboEntry r[3];
    int32_t result;
  };
  const Case cases[] = {
      {"opener", 0, {{A, HIT}, {0, 0}, {0, 0}}, 0},
      {"second on another", 1, {{A, HIT}, {B, HIT}, {0, 0}}, 2},
      {"second after a miss", 1, {{A, 0}, {B, HIT}, {0, 0}}, 1},
      {"second on the same", 1, {{A, HIT}, {A, HIT}, {0, 0}}, 0},
      {"second kills after a kill", 1, {{A, KILL}, {B, KILL}, {0, 0}}, 7},
      {"second kills after a hit", 1, {{A, HIT}, {B, KILL}, {0, 0}}, 4},
      {"second kills with no first victim", 1, {{0, 0}, {B, KILL}, {0, 0}}, 4},
      {"three kills", 2, {{A, KILL}, {B, KILL}, {C, KILL}}, 8},
      {"back to the first", 2, {{A, HIT}, {B, HIT}, {A, HIT}}, 5},
      {"three opponents", 2, {{A, HIT}, {B, HIT}, {C, HIT}}, 6},
      {"twice then another", 2, {{A, HIT}, {A, HIT}, {B, HIT}}, 3},
      {"another then twice", 2, {{A, HIT}, {B, HIT}, {B, HIT}}, 3},
      {"one opponent", 2, {{A, HIT}, {A, HIT}, {A, HIT}}, 0},
      {"a miss, then a kill", 2, {{A, 0}, {B, HIT}, {C, KILL}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    d->combo.comboStage = c.stage;
    for (int i = 0; i < 3; ++i) d->combo.stages[i] = c.r[i];
    EXPECT_EQ(PLAYER_gaugeStageResult(hero), c.result);
  }
  // The result is shown and awarded.
  d->gauge.value = 0.0f;
  d->combo.pressCount = 1;
  PLAYER_gaugeOnHurt(hero);
  EXPECT_EQ(g_stageShown, 4);
  EXPECT_FLOAT_EQ(d->gauge.value, 6.0f);
}

TEST_F(FightGauge, PowerUps) {
  x->maxHealth = 70.0f;
  // 2x damage, kept at the larger time; 4x damage replaces the multiplier;
  // 2x damage after it keeps 3.0.
  PLAYER_applyPowerUp(hero, POWERUP_DAMAGE_2X, 5.0f);
  EXPECT_FLOAT_EQ(d->damageMultiplier, 2.0f);
  EXPECT_FLOAT_EQ(d->damagePowerupTime, 5.0f);
  PLAYER_applyPowerUp(hero, POWERUP_DAMAGE_4X, 0.0f);
  EXPECT_FLOAT_EQ(d->damageMultiplier, 3.0f);
  EXPECT_FLOAT_EQ(d->damagePowerupTime, 20.0f);
  PLAYER_applyPowerUp(hero, POWERUP_DAMAGE_2X, 3.0f);
  EXPECT_FLOAT_EQ(d->damageMultiplier, 3.0f);
  EXPECT_FLOAT_EQ(d->damagePowerupTime, 20.0f);
  // Armour: 4x then 2x keeps 0.333.
  PLAYER_applyPowerUp(hero, POWERUP_ARMOUR_2X, 1.0f);
  EXPECT_FLOAT_EQ(x->damageTakenFactor, 0.5f);
  EXPECT_FLOAT_EQ(d->armourPowerupTime, 1.0f);
  PLAYER_applyPowerUp(hero, POWERUP_ARMOUR_4X, 2.0f);
  EXPECT_FLOAT_EQ(x->damageTakenFactor, 0.333f);
  PLAYER_applyPowerUp(hero, POWERUP_ARMOUR_2X, 1.0f);
  EXPECT_FLOAT_EQ(x->damageTakenFactor, 0.333f);
  EXPECT_FLOAT_EQ(d->armourPowerupTime, 2.0f);
  // Reflect: the maximum health, and attackers are hit back.
  PLAYER_applyPowerUp(hero, POWERUP_REFLECT, 0.0f);
  EXPECT_FLOAT_EQ(d->reflectValue, 70.0f);
  EXPECT_EQ(PLAYER_getStateBit(hero, PSB_DEADLY_TO_ATTACK), 1);
  // Invulnerable for 20 seconds by default, never shortened.
  x->invulnerabilityTimer = 0.5f;
  PLAYER_applyPowerUp(hero, POWERUP_INVULNERABLE, -1.0f);
  EXPECT_FLOAT_EQ(x->invulnerabilityTimer, 20.0f);
  PLAYER_applyPowerUp(hero, POWERUP_INVULNERABLE, 4.0f);
  EXPECT_FLOAT_EQ(x->invulnerabilityTimer, 20.0f);
  // Another kind does nothing.
  PLAYER_applyPowerUp(hero, 6, 1.0f);
  PLAYER_applyPowerUp(nullptr, POWERUP_DAMAGE_2X, 1.0f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
