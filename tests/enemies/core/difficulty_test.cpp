// Difficulty, aggression and the damage hook.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"

namespace {

using EnemyDifficulty = EnemyUp;

TEST_F(EnemyDifficulty, SettingsByTheNumberOfDoneFlags) {
  const int32_t table[7][3] = {{1, 1, 2}, {1, 2, 3}, {2, 3, 3}, {2, 3, 4}, {3, 4, 5}, {4, 4, 5}, {4, 5, 5}};
  EntityRec* e = enemy("e");
  ASSERT_NE(e, nullptr);
  for (int n = 0; n <= 6; ++n) {
    for (int i = 0; i < 6; ++i) fakes_.flags[i] = i < n;
    g_gameHooks.enemies.ENEMY_calcDifficulty();
    for (int s = 0; s < 3; ++s) EXPECT_EQ(table[n][s], ENEMY_getDifficulty(e, s)) << n << " " << s;
  }
}

TEST_F(EnemyDifficulty, SevenFlagsAndSetting3AreFatal) {
  EntityRec* e = enemy("e");
  ASSERT_NE(e, nullptr);
  for (int i = 0; i < 6; ++i) fakes_.flags[i] = 1;
  fakes_.flags[0] = 2;
  EXPECT_EXIT(ENEMY_calcDifficulty(), testing::ExitedWithCode(1), "This appears to be slightly impossible\n");
  EXPECT_EXIT(ENEMY_getDifficulty(e, 3), testing::ExitedWithCode(1), "Incorrect difficulty setting: 3\n");
  EXPECT_EXIT(ENEMY_getDifficulty(e, -1), testing::ExitedWithCode(1), "Incorrect difficulty setting: -1\n");
}

TEST(EnemyAggression, ClampedAndPatience) {
  struct Case {
    float value;
    float stored;
    int32_t patience;
  };
  const Case cases[] = {{1.2f, 0.95f, 19}, {0.95f, 0.95f, 19}, {0.5f, 0.5f, 10}, {0.0f, 0.0f, 0}, {-1.0f, 0.0f, 0}};
  for (const Case& c : cases) {
    ENEMY_setAggression(c.value);
    EXPECT_FLOAT_EQ(c.stored, g_enemy.aggression) << c.value;
    EXPECT_EQ(c.patience, g_enemy.patience) << c.value;
  }
  enemy_clear();
}

TEST_F(EnemyDifficulty, TheHookMarksWeakHitsOfEnemies) {
  EntityRec* e = enemy("e");
  EntityRec* player = spawn();
  ASSERT_TRUE(e && player);
  struct Case {
    EntityRec* attacker;
    float damage;
    bool weak;
  };
  const Case cases[] = {{e, 0.24f, true}, {e, 0.25f, false}, {e, 1.0f, false}, {player, 0.1f, false}};
  for (const Case& c : cases) {
    FightDamageRecord hit = {};
    hit.damage = c.damage;
    hit.flags = 0x1;
    ENEMY_damageHook(c.attacker, player, &hit);
    EXPECT_EQ(c.weak ? 0x5u : 0x1u, hit.flags) << c.damage;
  }
}

}  // namespace
