// The tuning keys of attack definitions, sequences and level rows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "enemies/boss/boss.h"
#include "enemies/boss/tuningkeys.h"

namespace EMBER_TEST_FILE {

namespace {

// Passes keys and double values to the three tuning setters and checks the returned 1 or 0
// together with the field written. Attack definition keys must match exactly, while sequence and
// level row keys match in any case. Fields that are integers take the converted double, and the
// sequence case covers what happens at the limits of that conversion.
TEST(BossTuningKeys, AttackDefinitionKeysAreExact) {
  struct Case {
    const char* key;
    int known;
    // A pointer to member lets each row name the field its key must write; it is null for unknown
    // keys.
    float BossAttackDef::* field;
  };
  const Case cases[] = {
      {"range min", 1, &BossAttackDef::rangeMin},           {"range max", 1, &BossAttackDef::rangeMax},
      {"swing arc", 1, &BossAttackDef::swingArc},           {"speed modifier", 1, &BossAttackDef::speedModifier},
      {"predict time", 1, &BossAttackDef::predictTime},     {"damage modifier", 1, &BossAttackDef::damageModifier},
      {"pushback modifier", 1, &BossAttackDef::pushbackModifier}, {"rot speed", 1, &BossAttackDef::rotSpeed},
      {"Range Min", 0, nullptr},                            {"rangemin", 0, nullptr},
      {"kind", 0, nullptr},                                 {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A fresh definition for each key, so a value left by an earlier one cannot pass for this
    // one's.
    BossAttackDef d = {};
    EXPECT_EQ(BOSS_setAttackDefValue(&d, c.key, 2.5), c.known);
    if (c.field) {
      EXPECT_FLOAT_EQ(d.*c.field, 2.5f);
    }
  }
  BossAttackDef d = {};
  EXPECT_EQ(BOSS_setAttackDefValue(&d, nullptr, 1.0), 0);
  EXPECT_EQ(BOSS_setAttackDefValue(nullptr, "range min", 1.0), 0);
}

TEST(BossTuningKeys, SequenceKeysInAnyCaseProbabilityAFloatAttacksIntegers) {
  BossAttackSequence s = {};
  EXPECT_EQ(BOSS_setSequenceValue(&s, "PROBABILITY", 0.75), 1);
  EXPECT_FLOAT_EQ(s.probability, 0.75f);
  // Fractions are cut toward zero: 3.9 becomes 3, and the -1.5 below becomes -1, not -2.
  EXPECT_EQ(BOSS_setSequenceValue(&s, "attack2", 3.9), 1);
  EXPECT_EQ(s.attack2, 3);
  // In a sequence the two range keys fill the integers minLevel and count, not distances as in an
  // attack definition.
  EXPECT_EQ(BOSS_setSequenceValue(&s, "Range Min", 2.7), 1);
  EXPECT_EQ(s.minLevel, 2);
  EXPECT_EQ(BOSS_setSequenceValue(&s, "range max", 3.0), 1);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(BOSS_setSequenceValue(&s, "swing arc", -1.5), 1);
  EXPECT_EQ(s.swingArc, -1);
  EXPECT_EQ(BOSS_setSequenceValue(&s, "Wait1", 0.5), 1);
  EXPECT_FLOAT_EQ(s.wait1, 0.5f);
  EXPECT_EQ(BOSS_setSequenceValue(&s, "lead_out", 4.0), 1);
  EXPECT_FLOAT_EQ(s.leadOut, 4.0f);
  EXPECT_EQ(BOSS_setSequenceValue(&s, "attack4", 1.0), 0);
  // Integers beyond the range and NaN stay defined.
  EXPECT_EQ(BOSS_setSequenceValue(&s, "attack1", 1e30), 1);
  EXPECT_EQ(s.attack1, INT32_MAX);
  EXPECT_EQ(BOSS_setSequenceValue(&s, "attack1", -1e30), 1);
  EXPECT_EQ(s.attack1, INT32_MIN);
  EXPECT_EQ(BOSS_setSequenceValue(&s, "attack1", std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(s.attack1, 0);
}

TEST(BossTuningKeys, LevelVariableKeysInAnyCaseWithMaxAlertsAnInteger) {
  BossLevelVars v = BOSS_defaultLevelVars;
  EXPECT_EQ(BOSS_setLevelVarValue(&v, "max alerts", -1.0), 1);
  EXPECT_EQ(v.maxAlerts, -1);
  EXPECT_EQ(BOSS_setLevelVarValue(&v, "HEALTH", 40.0), 1);
  EXPECT_FLOAT_EQ(v.health, 40.0f);
  // The key is known only in this spelling, which differs from the field's name; data has to use
  // it as it stands.
  EXPECT_EQ(BOSS_setLevelVarValue(&v, "Seperation Modifier", 0.5), 1);
  EXPECT_FLOAT_EQ(v.separationModifier, 0.5f);
  EXPECT_EQ(BOSS_setLevelVarValue(&v, "Separation Modifier", 0.5), 0);
  // The model name, "Scale" and the redraw fraction have no key.
  EXPECT_EQ(BOSS_setLevelVarValue(&v, "Scale", 2.0), 0);
  // The refused key left the default scale that v was copied with.
  EXPECT_FLOAT_EQ(v.scale, 1.0f);
  EXPECT_EQ(BOSS_setLevelVarValue(nullptr, "Health", 1.0), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
