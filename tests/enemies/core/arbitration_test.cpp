// What the player's attack arbitration reads of an enemy and writes back:
// its weight and distance, the arcs and lurking distance of its level row,
// and the stand point that becomes its attack goal.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"
#include "game/hooks/hooks.h"

namespace EMBER_TEST_FILE {

namespace {

using EnemyArbitrationView = EnemyUp;

TEST_F(EnemyArbitrationView, TheEnemyGivesItsWeightRangeAndLevelRowsArcsAndTakesItsStandPointAsGoal) {
  EntityRec* e = enemy("e");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->attackWeight = 0.25f;
  d->attackRange = 2.5f;
  d->level.attackArcSpan = 60.0f;
  d->level.lurkRange = 3.0f;
  d->level.lurkArcSpan = 45.0f;
  EnemyAttackInfo info = {9, 9, 9, 9, 9};
  ASSERT_EQ(g_gameHooks.enemies.ENEMY_getAttackInfo(e, &info), 1);
  EXPECT_FLOAT_EQ(info.attackWeight, 0.25f);
  EXPECT_FLOAT_EQ(info.attackDistance, 2.5f);
  // The arc it takes attacking; kept waiting, where and over which arc it
  // lurks.
  EXPECT_FLOAT_EQ(info.attackHalfWidth, 60.0f);
  EXPECT_FLOAT_EQ(info.waitDistance, 3.0f);
  EXPECT_FLOAT_EQ(info.waitHalfWidth, 45.0f);
  // A hiding TheLost halves its lurking distance: the arbitration sees it.
  d->level.lurkRange *= 0.5f;
  ASSERT_EQ(g_gameHooks.enemies.ENEMY_getAttackInfo(e, &info), 1);
  EXPECT_FLOAT_EQ(info.waitDistance, 1.5f);

  const VEC3 stand = {1.0f, 2.0f, 3.0f};
  for (int32_t valid : {1, 0}) {
    g_gameHooks.enemies.ENEMY_setStandPoint(e, &stand, valid);
    EXPECT_EQ(d->goalValid, valid);
    EXPECT_FLOAT_EQ(d->goal.y, 2.0f);
  }

  // Anything but an enemy is no attacker of the arbitration's.
  MSG_send(ET_NEW, "plain", "GameEntityClass", static_cast<const char*>(nullptr));
  EntityRec* plain = ENTITY_findGlobal("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(g_gameHooks.enemies.ENEMY_getAttackInfo(plain, &info), 0);
  g_gameHooks.enemies.ENEMY_setStandPoint(plain, &stand, 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
