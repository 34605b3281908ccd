// The brains step: relation to the player, taunts and blocks.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Calls ENEMY_brains directly on one enemy whose target is the player and checks the relation
// bits, the relation class and the requests it leaves. The relation comes from the player's own
// references, so a case sets lockTarget or secondaryTarget to the enemy's script, or neither. The
// generator and the game clock are set by hand where the step depends on them.
class EnemyBrains : public EnemyUp {
 protected:
  void SetUp() override {
    EnemyUp::SetUp();
    if (HasFatalFailure()) return;
    player_ = spawn();
    ASSERT_NE(player_, nullptr);
    e_ = enemy("e");
    ASSERT_NE(e_, nullptr);
    d_ = block(e_);
    ENEMY_refSet(&d_->target, player_);
    d_->attackDefs = defs_;
    d_->attackDefCount = 4;
  }
  EntityRec* player_ = nullptr;
  EntityRec* e_ = nullptr;
  EnemyDataBlock* d_ = nullptr;
};

TEST_F(EnemyBrains, TheLockTargetIsRelation1And20) {
  data(player_)->lockTarget = e_->script;
  // Old bits are set first to show that the step replaces the relation and does not add to it.
  d_->relation = ENEMY_REL_SECOND | ENEMY_REL_8;
  ENEMY_brains(e_);
  EXPECT_EQ(ENEMY_REL_LOCK | ENEMY_REL_20, d_->relation);
  EXPECT_EQ(0, d_->relationClass);
}

TEST_F(EnemyBrains, TheSecondReferenceDrawsItsBits) {
  data(player_)->secondaryTarget = e_->script;
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    RAND_seed(seed);
    // The case draws the two numbers itself, first for bit 8 and then for bit 20, and reseeds so
    // that the step meets the same ones. Another order or number of draws in the step would break
    // it.
    const bool eight = RAND_next() & 0x80000000u;
    const bool twenty = RAND_next() & 0x80000000u;
    RAND_seed(seed);
    d_->relation = ENEMY_REL_LOCK;
    ENEMY_brains(e_);
    const uint32_t expected = ENEMY_REL_SECOND | (eight ? ENEMY_REL_8 : 0u) | (twenty ? ENEMY_REL_20 : 0u);
    EXPECT_EQ(expected, d_->relation) << seed;
    // Bit 20 decides first and gives class 0; without it bit 8 gives 2, and neither gives 3.
    EXPECT_EQ(twenty ? 0 : eight ? 2 : 3, d_->relationClass) << seed;
  }
}

TEST_F(EnemyBrains, AnIdleOpponentTauntsAfter30000Ms) {
  ext(e_)->health = 5.0f;
  ext(e_)->gameFlags |= ENEMY_GF_NOT_ATTACKER;
  d_->activity |= ENEMY_ACT_GUARD;
  d_->relation = ENEMY_REL_LOCK | ENEMY_REL_8;
  d_->tauntTime = TIME_getGameMs();
  // Exactly 30000 ms is not yet enough; one more millisecond brings the taunt, which also drops
  // the guard and restarts the time.
  PF_clockAdvance(30000);
  ENEMY_brains(e_);
  EXPECT_EQ(0u, d_->relation);
  EXPECT_EQ(3, d_->relationClass);
  EXPECT_FALSE(d_->requests & ENEMY_RQ_TAUNT);
  PF_clockAdvance(1);
  ENEMY_brains(e_);
  EXPECT_TRUE(d_->requests & ENEMY_RQ_TAUNT);
  EXPECT_FALSE(d_->activity & ENEMY_ACT_GUARD);
  EXPECT_EQ(TIME_getGameMs(), d_->tauntTime);
}

TEST_F(EnemyBrains, ThreeRecentHitsAtEffectiveLevel2RequestABlock) {
  struct Case {
    int32_t hits;
    int32_t levelIndex;
    int32_t defs;  // definitions the type has (the fourth is its block)
    bool block;
    int32_t relationClass;
  };
  // Three hits give class 2 in each row that has them. The block also needs level index 2 and the
  // fourth definition, so rows three and four get the class without the request.
  const Case cases[] = {{3, 2, 4, true, 2}, {2, 2, 4, false, 3}, {3, 1, 4, false, 2}, {3, 2, 3, false, 2}};
  for (const Case& c : cases) {
    d_->requests = 0;
    d_->relation = 0;
    d_->recentHits = c.hits;
    d_->levelIndex = c.levelIndex;
    d_->attackDefCount = c.defs;
    ENEMY_brains(e_);
    EXPECT_EQ(c.block, (d_->requests & ENEMY_RQ_BLOCK) != 0) << c.hits << " " << c.levelIndex << " " << c.defs;
    EXPECT_EQ(c.relationClass, d_->relationClass) << c.hits << " " << c.levelIndex << " " << c.defs;
  }
}

TEST_F(EnemyBrains, NothingWhileSpawningDeadOrOutOfPlay) {
  // The lock would give relation bits if the step ran, so a relation still at 0 shows that it
  // stopped early.
  data(player_)->lockTarget = e_->script;
  for (uint32_t status : {ENEMY_ST_SPAWNING, ENEMY_ST_DORMANT_POSE, ENEMY_ST_DEAD, ENEMY_ST_OFF, ENEMY_ST_LIMBO}) {
    d_->status = status;
    d_->relation = 0;
    ENEMY_brains(e_);
    EXPECT_EQ(0u, d_->relation) << status;
  }
  d_->status = 0;
  // With the status clear again, the game flag alone has to stop the step.
  ext(e_)->gameFlags |= GAMEFLAG_DEAD;
  ENEMY_brains(e_);
  EXPECT_EQ(0u, d_->relation);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
