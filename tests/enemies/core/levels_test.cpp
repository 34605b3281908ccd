// Type names, levels, attack weight and range, the effective level and the
// watched-bits streak.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using EnemyLevels = EnemyUp;

// Checks type names, level rows, attack weight, attack range and the streak against exact values.
// Random results are checked by replay: this helper seeds the generator and scales its next 32-bit
// word to a fraction between 0 and 1, then the test sets the same seed again and makes the real
// call. That works only while the fraction in question is the first number the call draws. The
// level and streak tests write the inputs straight into the enemy's block or the global counters
// and compare what comes out.
float draw(uint32_t seed) {
  RAND_seed(seed);
  return static_cast<float>(RAND_next() * (1.0 / 4294967296.0));
}

TEST(EnemyTypes, NamesAndIdsBothWays) {
  struct Case {
    const char* name;
    int32_t id;
  };
  // Case does not matter, but the whole name does: "swordmanclass" is 1 while "Swordman" without
  // its ending is -1. A class that is no enemy and an empty name also give -1.
  const Case cases[] = {{"AxemanClass", 0},        {"swordmanclass", 1},     {"TWOSWORDSCLASS", 2},
                        {"SpartoiSwordClass", 7},  {"SpartoiAxemanClass", 11}, {"FetterClass", 12},
                        {"FuryClass", 13},         {"DummyClass", 15},       {"Swordman", -1},
                        {"PlayerClass", -1},       {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.id, ENEMY_typeFromClassName(c.name)) << c.name;
  EXPECT_EQ(-1, ENEMY_typeFromClassName(nullptr));
  // Going from id to name and back must give the same id for each type, which also shows that no
  // two ids share a name.
  for (int32_t id = 0; id < ENEMY_TYPE_COUNT; ++id)
    EXPECT_EQ(id, ENEMY_typeFromClassName(ENEMY_classNameFromType(id)));
  EXPECT_EQ(nullptr, ENEMY_classNameFromType(-1));
  EXPECT_EQ(nullptr, ENEMY_classNameFromType(16));
}

TEST_F(EnemyLevels, ANewEnemyHasTheDefaultsAndItsTypeRow) {
  EntityRec* e = enemy("sword1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(ENEMY_TYPE_SWORDMAN, d->type);
  EXPECT_EQ(ENEMY_ACT_WAYPOINTS, d->activity);
  EXPECT_EQ(10.0f, d->level.health);
  EXPECT_EQ(6.0f, ext(e)->invulnerabilityTime);
  EXPECT_EQ(30.0f, ext(e)->stunned);
  EXPECT_EQ(ENEMY_damageHook, ext(e)->damageHook);
  EXPECT_TRUE(ext(e)->gameFlags & GAMEFLAG_SHADOW);
  // No seed is set before the enemy is made, so only the bounds of the drawn range can be checked.
  EXPECT_GE(d->attackRange, 1.0f);
  EXPECT_LE(d->attackRange, 3.0f);
  // Making one enemy counts one use of its type's first group and binds one model, so a second
  // count here would mean the set-up ran twice.
  EXPECT_EQ(1, fakes_.groupUses[ENEMY_TYPE_SWORDMAN][0]);
  ASSERT_EQ(1u, fakes_.models.size());
  EXPECT_EQ("m0/t0", fakes_.models[0]);
}

TEST_F(EnemyLevels, LevelsClampAndHealthIsAFactorOfTheFirstRow) {
  struct Case {
    int32_t level;
    int32_t index;
    float health;
  };
  // Levels count from 1 and indices from 0, so level 2 is index 1. Anything below 1 ends at index
  // 0 and anything above 5 at index 4.
  const Case cases[] = {{0, 0, 10.0f}, {-3, 0, 10.0f}, {1, 0, 10.0f}, {2, 1, 17.0f},
                        {3, 2, 30.0f}, {5, 4, 100.0f}, {9, 4, 100.0f}};
  EntityRec* e = enemy("sword1");
  ASSERT_NE(e, nullptr);
  // One enemy goes through all the levels, so a health built on the previous level would show:
  // after 17, level 3 must give 30, three times the first row's 10, and not 51.
  for (const Case& c : cases) {
    ENEMY_setLevel(e, c.level);
    EXPECT_EQ(c.index, block(e)->levelIndex) << c.level;
    EXPECT_FLOAT_EQ(c.health, block(e)->level.health) << c.level;
    // Current and maximum health are both set, so a change of level also refills the enemy.
    EXPECT_FLOAT_EQ(c.health, ext(e)->health) << c.level;
    EXPECT_FLOAT_EQ(c.health, ext(e)->maxHealth) << c.level;
    EXPECT_FLOAT_EQ(levels_[c.index].damageModifier, block(e)->damageModifier) << c.level;
  }
}

TEST_F(EnemyLevels, AttackWeightDrawsInItsBoundsAndCapsAt099) {
  EntityRec* e = enemy("sword1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  for (uint32_t seed : {1u, 77u, 123456u}) {
    d->levelIndex = 2;
    d->champion = 0;
    // Takes the number the call will draw; the seed is then set again so that the call really
    // draws it.
    const float r = draw(seed);
    RAND_seed(seed);
    ENEMY_chooseAttackWeight(e, 0);
    // At index 2 a plain enemy gets 0.1 on top of the draw. With bounds of 0.2 and 0.3 and a draw
    // of 0.5, that is 0.25 + 0.1 = 0.35.
    EXPECT_FLOAT_EQ(d->level.minAttackWeight + r * (d->level.maxAttackWeight - d->level.minAttackWeight) + 0.1f,
                    d->attackWeight);
    // A champion at level index 4 with weights 0.45 to 0.49 always gets 0.99.
    d->level.minAttackWeight = 0.45f;
    d->level.maxAttackWeight = 0.49f;
    d->levelIndex = 4;
    d->champion = 1;
    RAND_seed(seed);
    ENEMY_chooseAttackWeight(e, 0);
    EXPECT_FLOAT_EQ(0.99f, d->attackWeight);
    // The second argument halves the weight after the cap: 0.99 / 2 = 0.495. No new seed is
    // needed, because any draw from these bounds reaches the cap.
    ENEMY_chooseAttackWeight(e, 1);
    EXPECT_FLOAT_EQ(0.495f, d->attackWeight);
    // Gives the next seed's first check a plain range again.
    d->level.minAttackWeight = 0.2f;
    d->level.maxAttackWeight = 0.3f;
  }
}

TEST_F(EnemyLevels, AttackRangeKinds) {
  EntityRec* e = enemy("sword1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  struct Case {
    int32_t kind;
    float from;
    bool chosen;
    // Works out the expected range from the starting range and the draw; rows that ignore one of
    // them leave it unnamed.
    float (*expect)(float from, float r);
  };
  // Kind 0 steps in by 0.5 to 1.0 but not below 1: from 2.5 with a draw of 0.5 it gives 1.75, and
  // from 1.2 it stops at 1. Kind 1 steps out by 0.2 to 0.5 but not above 3, so 2.9 always ends at
  // 3. Kind 2 draws afresh from 1 to 3, and so does kind 3 when no sequence is chosen. Other kinds
  // leave the range alone.
  const Case cases[] = {
      {0, 2.5f, false, [](float from, float r) { return std::max(1.0f, from - (0.5f + r * 0.5f)); }},
      {0, 1.2f, false, [](float, float) { return 1.0f; }},
      {1, 2.0f, false, [](float from, float r) { return std::min(3.0f, from + 0.2f + r * 0.3f); }},
      {1, 2.9f, false, [](float, float) { return 3.0f; }},
      {2, 0.0f, false, [](float, float r) { return 1.0f + r * 2.0f; }},
      // The chosen sequence's first attack is definition 2: 2.0 to 3.0.
      {3, 0.0f, true, [](float, float r) { return 2.0f + r * 1.0f; }},
      {3, 0.0f, false, [](float, float r) { return 1.0f + r * 2.0f; }},
      {4, 2.25f, false, [](float from, float) { return from; }},
      {-1, 2.25f, false, [](float from, float) { return from; }},
  };
  EnemyAttackSequence seq = seqs_[1];
  // The row for kind 3 expects the range of attack definition 2, so the fixture's sequence has to
  // start with that one.
  ASSERT_EQ(2, seq.attack1);
  for (uint32_t seed : {5u, 99u}) {
    for (const Case& c : cases) {
      d->attackRange = c.from;
      d->chosen = c.chosen ? &seq : nullptr;
      const float r = draw(seed);
      RAND_seed(seed);
      ENEMY_setAttackRange(e, c.kind);
      EXPECT_FLOAT_EQ(c.expect(c.from, r), d->attackRange) << "kind " << c.kind << " from " << c.from;
    }
  }
  // The pointer leads to a local sequence and must not outlive this function.
  d->chosen = nullptr;
}

TEST_F(EnemyLevels, EffectiveLevelFollowsTheStreak) {
  EntityRec* e = enemy("sword1");
  ASSERT_NE(e, nullptr);
  struct Case {
    int32_t index;
    int32_t streak;
    int32_t effective;
  };
  // The streak adds to the level index: nothing up to 18, 1 at 19 and 2 at 35, with the sum capped
  // at 4. So index 1 with 35 gives 3, and index 3 with 35 gives 4 instead of 5.
  const Case cases[] = {{0, 0, 0}, {0, 3, 0}, {0, 18, 0}, {0, 19, 1}, {0, 35, 2}, {1, 35, 3}, {3, 35, 4}, {4, 200, 4}};
  for (const Case& c : cases) {
    block(e)->levelIndex = c.index;
    g_enemy.counters.streak = c.streak;
    EXPECT_EQ(c.effective, ENEMY_effectiveLevel(e)) << c.index << " " << c.streak;
  }
}

TEST_F(EnemyLevels, TheStreakGrowsOnlyOnEqualBitsWithin2000Ms) {
  // The action bits are read from the player's block, so there has to be a player.
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  PlayerDataBlock* p = data(player);
  struct Step {
    uint32_t wait;
    uint32_t bits;
    int32_t streak;
    uint32_t watched;
  };
  const Step steps[] = {
      {0, 0x10000, 0, 0x10000},     // a new value
      {100, 0x10000, 1, 0x10000},   // equal, soon
      {1999, 0x10000, 2, 0x10000},  // equal, just in time
      {2000, 0x10000, 0, 0x10000},  // equal, too late
      {10, 0x10001, 1, 0x10000},    // bits outside the mask do not count
      {10, 0x20000, 0, 0x20000},    // other bits
      {10, 0, 0, 0x20000},          // none, soon: kept
      {1500, 0x20000, 1, 0x20000},  // equal again within 2000 ms of the last look
      {2000, 0, 0, 0},              // none for 2000 ms: reset
  };
  int i = 0;
  for (const Step& s : steps) {
    // The wait is counted from the previous step, so the steps depend on their order and cannot be
    // moved or run alone.
    PF_clockAdvance(s.wait);
    p->actionBits = s.bits;
    ENEMY_frameBegin();
    EXPECT_EQ(s.streak, g_enemy.counters.streak) << "step " << i;
    EXPECT_EQ(s.watched, g_enemy.counters.watchedBits) << "step " << i;
    ++i;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
