// The move vector: probe pushes, separation, obstacles and the goal pull.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/ai/ai_fixture.h"
#include "enemies/ai/move.h"

namespace EMBER_TEST_FILE {

namespace {

// Checks the vector that ENEMY_updateMove builds from ground probes, nearby enemies, obstacles and
// the goal. The result is split in two: move holds the unit direction and moveLength the size of
// the sum before normalising. Most cases isolate one source, with the others absent or cleared, so
// the expected length is that source's push alone. Neighbours are found through the fixture's
// spatial list.
class EnemyMove : public EnemyAiUp {};

// The fixture model faces -y: F = (0, -1, 0), S = (1, 0, 0).
TEST_F(EnemyMove, EachProbeBitPushesAsATable) {
  struct Case {
    uint32_t bit;
    float x, y;  // the push before normalising
  };
  // Each push points away from the probe that fired: ahead is -y, so its push is +y. A diagonal
  // splits its push over both axes, 0.125 each, for a length of about 0.177 and direction parts of
  // about 0.707. The target probe pushes nowhere.
  const Case cases[] = {
      {ENEMY_PROBE_AHEAD, 0.0f, 0.25f},          {ENEMY_PROBE_BEHIND, 0.0f, -0.25f},
      {ENEMY_PROBE_RIGHT, -0.25f, 0.0f},         {ENEMY_PROBE_LEFT, 0.25f, 0.0f},
      {ENEMY_PROBE_AHEAD_LEFT, 0.125f, 0.125f},  {ENEMY_PROBE_BEHIND_LEFT, 0.125f, -0.125f},
      {ENEMY_PROBE_AHEAD_RIGHT, -0.125f, 0.125f}, {ENEMY_PROBE_BEHIND_RIGHT, -0.125f, -0.125f},
      {ENEMY_PROBE_TARGET, 0.0f, 0.0f},
  };
  EntityRec* e = watcher("e", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  for (const Case& c : cases) {
    d->groundProbes = c.bit;
    ENEMY_updateMove(e);
    const float l = std::sqrt(c.x * c.x + c.y * c.y);
    EXPECT_NEAR(d->moveLength, l, 1e-5f) << c.bit;
    if (l > 0.0f) {
      EXPECT_NEAR(d->move.x, c.x / l, 1e-5f) << c.bit;
      EXPECT_NEAR(d->move.y, c.y / l, 1e-5f) << c.bit;
    } else {
      EXPECT_EQ(d->move.x, 0.0f);
      EXPECT_EQ(d->move.y, 0.0f);
    }
  }
  // Opposite probes cancel.
  d->groundProbes = ENEMY_PROBE_AHEAD | ENEMY_PROBE_BEHIND;
  ENEMY_updateMove(e);
  EXPECT_NEAR(d->moveLength, 0.0f, 1e-6f);
}

TEST_F(EnemyMove, CloseEnemiesPushWithTheNearestFloor) {
  EntityRec* e = watcher("e", {0, 0, 0});
  EntityRec* other = watcher("other", {0.05f, 0, 0});
  ASSERT_TRUE(e && other);
  // The strength is read from the neighbour that is being avoided, so it is set on the other enemy
  // and not on the one that moves.
  block(other)->level.separationModifier = 0.5f;
  ENEMY_updateMove(e);
  // 0.5 / 0.1 (not 0.05), away from the other: -x.
  EXPECT_NEAR(block(e)->moveLength, 5.0f, 1e-4f);
  EXPECT_NEAR(block(e)->move.x, -1.0f, 1e-5f);
  // Switched off, the enemy ignores other enemies.
  block(e)->status |= ENEMY_ST_OFF;
  ENEMY_updateMove(e);
  EXPECT_NEAR(block(e)->moveLength, 0.0f, 1e-6f);
  block(e)->status &= ~ENEMY_ST_OFF;
}

TEST_F(EnemyMove, ObstaclesByKindAndRadiusAsATable) {
  struct Case {
    const char* name;
    int32_t kind;
    float distance;
    float length;  // the push; -1: inside, probe bit 0x2 set instead
  };
  // At distance 2 kind 4 pushes with 0.25 and kind 13 with half of that. At 0.4 the enemy stands
  // within the radius of 0.5, where a probe bit is raised and no push is added.
  const Case cases[] = {
      {"kind 4 outside", 4, 2.0f, 0.5f / 2.0f},
      {"kind 13 outside", 13, 2.0f, 0.5f / 4.0f},
      {"kind 4 inside", 4, 0.4f, -1.0f},
      {"kind 13 inside", 13, 0.4f, -1.0f},
      {"kind 9 is no obstacle", 9, 2.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EntityRec* e = watcher("e", {0, 0, 0});
    EntityRec* o = obstacle("o", {c.distance, 0, 0}, c.kind, 0.5f);
    ASSERT_TRUE(e && o) << c.name;
    EnemyDataBlock* d = block(e);
    d->groundProbes = 0;
    ENEMY_updateMove(e);
    if (c.length < 0.0f) {
      EXPECT_NE(d->groundProbes & ENEMY_PROBE_GOAL, 0u) << c.name;
      EXPECT_NEAR(d->moveLength, 0.0f, 1e-6f) << c.name;
    } else {
      EXPECT_EQ(d->groundProbes & ENEMY_PROBE_GOAL, 0u) << c.name;
      EXPECT_NEAR(d->moveLength, c.length, 1e-5f) << c.name;
      if (c.length > 0.0f) {
        EXPECT_NEAR(d->move.x, -1.0f, 1e-5f) << c.name;
      }
    }
    // The obstacle gets its own class back before it is killed, because until then its class
    // pointer leads into a copy held by the fixture.
    restoreKinds();
    killAll();
  }
}

TEST_F(EnemyMove, TheGoalPullIsCapped) {
  struct Case {
    float goalY;
    uint32_t probes;
    float length;
  };
  // The pull equals the distance up to a cap of 2.5, so 1 stays 1 and 6 becomes 2.5.
  // ENEMY_PROBE_GOAL, the bit raised inside an obstacle, lowers the cap to 0.5: 6 becomes 0.5
  // while 0.2 is under it and stays. A goal at the enemy's own place gives 0.
  const Case cases[] = {{-1.0f, 0, 1.0f}, {-6.0f, 0, 2.5f}, {-6.0f, ENEMY_PROBE_GOAL, 0.5f},
                        {-0.2f, ENEMY_PROBE_GOAL, 0.2f}, {0.0f, 0, 0.0f}};
  EntityRec* e = watcher("e", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->goalValid = 1;
  for (const Case& c : cases) {
    d->goal = {0, c.goalY, 0};
    d->groundProbes = c.probes;
    ENEMY_updateMove(e);
    EXPECT_NEAR(d->moveLength, c.length, 1e-5f) << c.goalY << " " << c.probes;
    if (c.length > 0.0f) {
      EXPECT_NEAR(d->move.y, -1.0f, 1e-5f);
    }
  }
  // Without a valid goal there is no pull.
  d->goalValid = 0;
  d->groundProbes = 0;
  // The same goal pulled with 2.5 above, so a length of 0 here comes from goalValid alone.
  d->goal = {0, -6, 0};
  ENEMY_updateMove(e);
  EXPECT_NEAR(d->moveLength, 0.0f, 1e-6f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
