// The Phobos attack cycle: the forced sequence each entry of the attack
// state leaves for the next attack, the stage speed factors and Rest times
// by kind and stage, and a stage past the end of Phobos1's tables.
#include <gtest/gtest.h>

#include <vector>

#include "enemies/phobos/phobos_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class PhobosCycle : public PhobosUp {
 protected:
  // A Phobos of a kind with a target.
  EntityRec* armed(int32_t kind) {
    EntityRec* e = phobos(kind);
    EntityRec* p = e ? player({0, -4, 0}) : nullptr;
    if (!p) return nullptr;
    ENEMY_refSet(&bd(e)->target, p);
    return e;
  }
};

TEST_F(PhobosCycle, TheFirstAttackIsStompAndLaterOnesFollowTheKindsCycle) {
  struct Case {
    int32_t kind;
    std::vector<int32_t> next;  // forced sequence index after each entry
  };
  const Case cases[] = {
      {1, {1, 2, 4, 3, 1, 2, 4, 3}},
      {2, {1, 2, 6, 7, 8, 4, 3, 1}},
      {3, {1, 2, 6, 7, 8, 4, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EntityRec* e = armed(c.kind);
    ASSERT_NE(e, nullptr);
    // Sequence 4 (index 3) is the single Stomp attack.
    const BossDataBlock* d = bd(e);
    ASSERT_EQ(d->forcedSequence, 3);
    EXPECT_EQ(d->tuning->attackDefs[d->sequences[3].attack1 - 1].leadIn, PHOBOS_ANIM_STOMP);
    for (size_t i = 0; i < c.next.size(); ++i) EXPECT_EQ(enterAttack(e), c.next[i]) << "entry " << i + 1;
    killAll();
  }
}

TEST_F(PhobosCycle, AForcedAttackStandsAndNoTargetMovesNothing) {
  EntityRec* e = phobos(2);
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  // Without a target the entry changes nothing.
  EXPECT_EQ(enterAttack(e), 3);
  EXPECT_EQ(d->encounter[PHOBOS_ENC_ATTACK_CYCLE], 0);
  EntityRec* p = player({0, -4, 0});
  ASSERT_NE(p, nullptr);
  ENEMY_refSet(&d->target, p);
  // The beam's forced choice: the flag is spent, the cycle does not move.
  d->forcedSequence = 5;
  d->controlFlags |= PHOBOS_CF_FORCED_ATTACK;
  EXPECT_EQ(enterAttack(e), 5);
  EXPECT_FALSE(d->controlFlags & PHOBOS_CF_FORCED_ATTACK);
  EXPECT_EQ(d->encounter[PHOBOS_ENC_ATTACK_CYCLE], 0);
  EXPECT_EQ(enterAttack(e), 1);
}

TEST_F(PhobosCycle, StageSpeedAndRestTimeByKindAndStage) {
  struct Row {
    int32_t kind;
    int32_t stage;
    float speed;
    float rest;
  };
  const Row rows[] = {
      {1, 1, 0.25f, 5.0f}, {1, 4, 0.4f, 4.4f},   {1, 8, 0.6f, 3.6f},    {1, 9, 0.6f, 3.6f},   {1, 10, 0.6f, 3.6f},
      {2, 1, 0.35f, 5.0f}, {2, 8, 0.68f, 3.6f},  {2, 11, 0.72f, 3.6f},  {2, 12, 0.72f, 3.6f},
      {3, 1, 0.35f, 5.0f}, {3, 3, 0.45f, 4.7f},  {3, 9, 0.7f, 4.1f},    {3, 12, 0.72f, 3.8f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " stage " << r.stage);
    EXPECT_FLOAT_EQ(PHOBOS_stageSpeed(r.kind, r.stage), r.speed);
    EXPECT_FLOAT_EQ(PHOBOS_restTime(r.kind, r.stage), r.rest);
  }
}

TEST_F(PhobosCycle, AnAttackAtAStagePastPhobos1sTablesTakesTheLastFactor) {
  // Phobos1's hits carry its stage past the eight entries of its tables.
  EntityRec* e = armed(1);
  ASSERT_NE(e, nullptr);
  *PHOBOS_stage(e) = 10;
  enterAttack(e);
  EXPECT_FLOAT_EQ(pst(e)->stageSpeed, 0.6f);
  *PHOBOS_stage(e) = 3;
  enterAttack(e);
  EXPECT_FLOAT_EQ(pst(e)->stageSpeed, 0.35f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
