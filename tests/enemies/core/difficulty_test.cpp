// Difficulty, aggression and the damage hook.
#include <gtest/gtest.h>

#include <string>

#include "enemies/enemy_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using EnemyDifficulty = EnemyUp;

// The row is the number of flags set, 0 to 6, and the column the setting, 0 to 2. With three flags
// done, for instance, the levels are 2, 3 and 4.
TEST_F(EnemyDifficulty, SettingsByTheNumberOfDoneFlags) {
  const int32_t table[7][3] = {{1, 1, 2}, {1, 2, 3}, {2, 3, 3}, {2, 3, 4}, {3, 4, 5}, {4, 4, 5}, {4, 5, 5}};
  EntityRec* e = enemy("e");
  ASSERT_NE(e, nullptr);
  for (int n = 0; n <= 6; ++n) {
    for (int i = 0; i < 6; ++i) fakes_.flags[i] = i < n;
    // The levels are worked out from the flags here, after the flags were changed; the calls below
    // then read them for the enemy.
    g_gameHooks.enemies.ENEMY_calcDifficulty();
    for (int s = 0; s < 3; ++s) EXPECT_EQ(table[n][s], ENEMY_getDifficulty(e, s)) << n << " " << s;
  }
}

TEST_F(EnemyDifficulty, SevenFlagsAndSetting3AreFatal) {
  EntityRec* e = enemy("e");
  ASSERT_NE(e, nullptr);
  // A count out of range names the first flag outside 0 and 1 and the file
  // that declares the flags; a flag near the top of the 32-bit range must
  // not wrap the count back into range.
  struct Case {
    int32_t flags[6];
    const char* named;
  } const cases[] = {
      {{2, 1, 1, 1, 1, 1}, "flag \"doneSoR\" holds 2 "},
      {{1, 1, 1, 0, 0, 2147483647}, "flag \"doneOrvel2\" holds 2147483647 "},
      {{0, 0, -1, 0, 0, 0}, "flag \"doneCity\" holds -1 "},
      {{2147483647, 2147483647, 2, 0, 0, 0}, "flag \"doneSoR\" holds 2147483647 "},
  };
  // The last row is the hard one: 2147483647 twice plus 2 is 4294967296, which wraps to 0 in 32
  // bits and would pass for "no flags done". In the second row the valid 1s come first, so the
  // message has to skip them and name the sixth flag.
  for (const Case& c : cases) {
    for (int i = 0; i < 6; ++i) fakes_.flags[i] = c.flags[i];
    // The call runs in a child process, so its exit does not end the test run; the text is a
    // regular expression matched against stderr, hence the escaped brackets.
    EXPECT_EXIT(ENEMY_calcDifficulty(), testing::ExitedWithCode(1),
                std::string("This appears to be slightly impossible\n\\(") + c.named +
                    "where 0 or 1 belongs; flags are declared in \"[^\"]*flags\\.se\"\\)\n");
  }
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
  // Aggression is held between 0 and 0.95, and patience is 20 times the stored value: 1.2 is
  // stored as 0.95 and gives 19, 0.5 gives 10.
  for (const Case& c : cases) {
    ENEMY_setAggression(c.value);
    EXPECT_FLOAT_EQ(c.stored, g_enemy.aggression) << c.value;
    EXPECT_EQ(c.patience, g_enemy.patience) << c.value;
  }
  // This test has no fixture to tidy up after it, so the global state is cleared here.
  enemy_clear();
}

// A hit below 0.25 gets the weak flag 0x4 if its attacker is an enemy: 0.24 does, 0.25 does not,
// and the player's 0.1 is left alone.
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
    // A flag set beforehand shows that the hook adds its own and keeps the rest: 0x1 becomes 0x5.
    hit.flags = 0x1;
    ENEMY_damageHook(c.attacker, player, &hit);
    EXPECT_EQ(c.weak ? 0x5u : 0x1u, hit.flags) << c.damage;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
