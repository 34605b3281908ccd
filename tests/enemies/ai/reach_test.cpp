// The attack test (distances, prediction, swing arc), the types' reach
// test and the chase test with its 250 ms hold.
#include <gtest/gtest.h>

#include "enemies/ai/reach.h"
#include "enemies/state_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Puts one enemy and one target at measured distances and compares the answers about attacking and
// chasing with expected values. The attack tests share one definition, 1 to 2 units with an arc of
// 45, and take the distance from where the target is placed. The chase tests write most distances
// straight into the enemy's data block, so there the target's position matters only for its
// height. The last test also moves the clock, because a chase answer depends on how long the raw
// one has held.
class EnemyReach : public EnemyStatesUp {
 protected:
  void SetUp() override {
    EnemyStatesUp::SetUp();
    if (HasFatalFailure()) return;
    def_ = EnemyAttackDef();
    def_.rangeMin = 1.0f;
    def_.rangeMax = 2.0f;
    def_.swingArc = 45.0f;
  }
  EnemyAttackDef def_;
};

TEST_F(EnemyReach, TheAttackTestAsATable) {
  struct Case {
    const char* name;
    VEC3 at;
    VEC3 movedPerFrame;
    float predictFrames;
    uint32_t bits;
  };
  // The enemy faces -y, so (1, -1.2) lies 1.56 away and about 40 degrees off its facing, inside
  // the 45, while (1.5, 0) is 90 degrees off.
  const Case cases[] = {
      {"in range", {0, -1.5f, 0}, {0, 0, 0}, 0.0f, ENEMY_REACH_NOW},
      {"at range min", {0, -1.0f, 0}, {0, 0, 0}, 0.0f, ENEMY_REACH_NOW},
      {"too close", {0, -0.5f, 0}, {0, 0, 0}, 10.0f, ENEMY_REACH_TOO_CLOSE},
      {"too far", {0, -2.5f, 0}, {0, 0, 0}, 10.0f, ENEMY_REACH_TOO_FAR},
      {"3 units a second toward it, predicted in range", {0, -2.5f, 0}, {0, 0.1f, 0}, 10.0f, ENEMY_REACH_PREDICTED},
      {"3 units a second away, predicted too far", {0, -1.5f, 0}, {0, -0.1f, 0}, 10.0f, ENEMY_REACH_NOW},
      {"moving past its back", {0, -0.9f, 0}, {0, 0.1f, 0}, 30.0f, ENEMY_REACH_OUTSIDE_ARC},
      {"beside it", {1.5f, 0, 0}, {0, 0, 0}, 0.0f, ENEMY_REACH_OUTSIDE_ARC},
      {"inside the arc", {1.0f, -1.2f, 0}, {0, 0, 0}, 0.0f, ENEMY_REACH_NOW},
  };
  for (const Case& c : cases) {
    EntityRec* e = fighter("e", true);
    EntityRec* target = standIn("target", c.at);
    ASSERT_TRUE(e && target);
    // Motion is given as the step from the previous position. For the row at y = -2.5 moving 0.1,
    // the previous y is -2.6, and ten frames ahead the target is at -1.5, inside the range.
    ext(target)->previousPosition = {c.at.x - c.movedPerFrame.x, c.at.y - c.movedPerFrame.y, c.at.z};
    ENEMY_refSet(&block(e)->target, target);
    def_.predictTime = c.predictFrames;
    EXPECT_EQ(ENEMY_testAttack(e, &def_), c.bits) << c.name;
    killAll();
  }
}

TEST_F(EnemyReach, NoTargetNoPlaceAndTheTypesReachTest) {
  EntityRec* e = fighter("e", true);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ENEMY_testAttack(e, &def_), uint32_t{ENEMY_REACH_NONE});
  EXPECT_EQ(ENEMY_testAttack(e, nullptr), uint32_t{ENEMY_REACH_NONE});
  struct Case {
    float distance;
    int reach;
  };
  // The far end is the definition's 2.0, inclusive, but the near end lies below its rangeMin of
  // 1.0: 0.6 is still in reach here.
  for (const Case& c : {Case{0.4f, 0}, Case{0.6f, 1}, Case{2.0f, 1}, Case{2.1f, 0}}) {
    EntityRec* target = standIn("target", {0, -c.distance, 0});
    ASSERT_NE(target, nullptr);
    ENEMY_refSet(&block(e)->target, target);
    EXPECT_EQ(ENEMY_inReach(e, &def_), c.reach) << c.distance;
    MSG_send(ET_KILL, target);
  }
}

TEST_F(EnemyReach, TheChaseTestAsATable) {
  struct Case {
    const char* name;
    bool waiting;
    bool playerLocked;
    float distance;
    int chase;
  };
  const Case cases[] = {
      {"admitted, within range + 0.5", false, false, 2.4f, 0},  {"admitted, beyond", false, false, 2.6f, 1},
      {"waiting, locked player, beyond range + 2.5", true, true, 4.6f, 0},
      {"waiting, locked player, within", true, true, 4.4f, 1},
      {"waiting, free player, within 5 ranges", true, false, 9.9f, 0},
      {"waiting, free player, beyond", true, false, 10.1f, 1},
  };
  for (const Case& c : cases) {
    EntityRec* e = fighter("e");
    EntityRec* player = spawn();
    ASSERT_TRUE(e && player);
    EnemyDataBlock* d = block(e);
    ENEMY_refSet(&d->target, player);
    data(player)->lockTarget = c.playerLocked ? e->script : 0;
    ext(e)->gameFlags = c.waiting ? (ext(e)->gameFlags | ENEMY_GF_NOT_ATTACKER) : (ext(e)->gameFlags & ~ENEMY_GF_NOT_ATTACKER);
    // A range of 2 puts the limits at 2.5 when admitted, 4.5 when waiting on a locked player and
    // 10 when waiting on a free one. The 4.5 limit works the other way round: the enemy chases
    // inside it and holds beyond.
    d->attackRange = 2.0f;
    d->targetDistance = c.distance;
    // Far enough to keep the close-to-goal rule, which needs less than 3, from answering first.
    d->goalDistance = 10.0f;
    EXPECT_EQ(ENEMY_chaseRaw(e), c.chase) << c.name;
    killAll();
  }
}

TEST_F(EnemyReach, CloseToTheGoalAtTheTargetsHeightHoldsTheStance) {
  EntityRec* e = fighter("e", true);
  EntityRec* target = standIn("target", {0, -6.0f, 0.5f});
  ASSERT_TRUE(e && target);
  EnemyDataBlock* d = block(e);
  ENEMY_refSet(&d->target, target);
  d->attackRange = 2.0f;
  d->targetDistance = 6.0f;
  // At 6 units the target alone would mean a chase; a goal nearer than 3 at a similar height stops
  // it. Raising the target to 1.5 or the goal distance to exactly 3 brings the chase back.
  d->goalDistance = 2.9f;
  EXPECT_EQ(ENEMY_chaseRaw(e), 0);
  ECOLL_setModelPosition(target, {0, -6.0f, 1.5f});
  EXPECT_EQ(ENEMY_chaseRaw(e), 1);
  d->goalDistance = 3.0f;
  ECOLL_setModelPosition(target, {0, -6.0f, 0.5f});
  EXPECT_EQ(ENEMY_chaseRaw(e), 1);
}

TEST_F(EnemyReach, ARawAnswerTakesEffectOnlyAfterHolding250Ms) {
  EntityRec* e = fighter("e");
  EntityRec* target = fighter("target");
  ASSERT_TRUE(e && target);
  EnemyDataBlock* d = block(e);
  d->attackRange = 2.0f;
  d->targetDistance = 1.0f;  // close: the raw answer is 0 with the target
  PF_clockAdvance(1000);
  // No target: chase, held from now.
  EXPECT_EQ(ENEMY_chaseTest(e), 0);
  PF_clockAdvance(249);
  EXPECT_EQ(ENEMY_chaseTest(e), 0);
  PF_clockAdvance(1);
  EXPECT_EQ(ENEMY_chaseTest(e), 1);
  // A raw answer that flips every frame never takes effect.
  for (int frame = 0; frame < 30; ++frame) {
    // Each flip starts a new hold at the call that first sees it, so the 300 ms before that call
    // don't count. The result is therefore the opposite of the fresh raw answer: 1 while the close
    // target is set, 0 without it.
    ENEMY_refSet(&d->target, frame % 2 ? nullptr : target);
    PF_clockAdvance(300);
    EXPECT_EQ(ENEMY_chaseTest(e), frame % 2 ? 0 : 1) << frame;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
