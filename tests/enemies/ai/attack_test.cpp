// The attack choice: delay, candidates, weighted pick, patience and the
// start of the first attack.
#include <gtest/gtest.h>

#include "enemies/ai/attack.h"
#include "enemies/ai/reach.h"
#include "enemies/state_fixture.h"
#include "shell/core/rand.h"

#include <vector>

namespace EMBER_TEST_FILE {

namespace {

// Sets up one enemy with hand-made attack rows and a target, calls ENEMY_chooseAttack or
// ENEMY_chooseSequence on it, and reads the outcome from its data block: requests, chosen
// sequence, delay, range and weight. The sequences name definitions by number, and the rows belong
// to the fixture, so a test may edit them before or after chooser points the enemy at them. The
// global counters, the aggression and s_testBits also steer the choice. Since chooser resets the
// block's values and s_testBits, a test changes those only after calling it.
class EnemyAttackChoice : public EnemyStatesUp {
 protected:
  void SetUp() override {
    EnemyStatesUp::SetUp();
    if (HasFatalFailure()) return;
    // The counters and the aggression are globals that outlive a test, so they are kept here
    // before being overwritten and put back in TearDown.
    savedCounters_ = g_enemy.counters;
    savedAggression_ = g_enemy.aggression;
    ENEMY_setAggression(0.95f);
    g_enemy.counters = EnemyCounters{};
    // Twelve definitions reaching 1 to 3; sequences at level 1 over the
    // first definition unless a test says otherwise.
    for (int i = 0; i < 12; ++i) {
      defs12_[i] = EnemyAttackDef();
      defs12_[i].rangeMin = 1.0f;
      defs12_[i].rangeMax = 3.0f;
    }
    for (auto& s : seqs20_) {
      s = EnemyAttackSequence();
      s.level = 1;
      s.count = 1;
      // Numbering starts at 1: attack1 = 1 means defs12_[0], so with twelve rows 1 to 12 are
      // usable and 0 names none.
      s.attack1 = 1;
      s.probability = 1.0f;
    }
    // A fixed seed makes the random draws repeat from run to run; tests that need several draws
    // seed again themselves.
    RAND_seed(7);
  }
  void TearDown() override {
    g_enemy.counters = savedCounters_;
    ENEMY_setAggression(savedAggression_);
    EnemyStatesUp::TearDown();
  }

  // An enemy with a target at a distance, on the test's rows, ready to
  // choose (delay 0).
  EntityRec* chooser(float distance, int32_t sequences) {
    // Two records are spawned per call, so the tables that call this for each case end the case
    // with killAll.
    EntityRec* e = fighter("e");
    EntityRec* t = fighter("t");
    if (!e || !t) return nullptr;
    EnemyDataBlock* d = block(e);
    ENEMY_refSet(&d->target, t);
    d->targetDistance = distance;
    d->attackDefs = defs12_.data();
    d->attackDefCount = 12;
    d->sequences = seqs20_;
    d->sequenceCount = sequences;
    d->levelIndex = 0;
    d->attackDelay = 0.0f;
    d->level.minAttackDelay = 10.0f;
    d->level.maxAttackDelay = 20.0f;
    d->level.minAttackRange = 1.0f;
    d->level.maxAttackRange = 3.0f;
    d->attackRange = 2.0f;
    // Makes the reach test answer that the attack lands now, the result under which the choice
    // goes on to request an attack. Tests wanting another answer overwrite it after this call.
    s_testBits = ENEMY_REACH_NOW;
    return e;
  }

  // On the heap at its exact size, so a read outside the rows is caught.
  std::vector<EnemyAttackDef> defs12_ = std::vector<EnemyAttackDef>(12);
  EnemyAttackSequence seqs20_[20];
  EnemyCounters savedCounters_;
  float savedAggression_ = 0.95f;
};

TEST_F(EnemyAttackChoice, ThreeTargetingEnemiesMakeItWait57Steps) {
  EntityRec* e = chooser(2.0f, 1);
  ASSERT_NE(e, nullptr);
  g_enemy.counters.lastTargeting = 3;
  int steps = 0;
  // The cap of 100 ends the loop if the request never comes. The step that raises the request is
  // counted too, so 57 means that 56 calls passed without an attack.
  while (!(block(e)->requests & ENEMY_RQ_ATTACK) && steps < 100) {
    ENEMY_chooseAttack(e);
    ++steps;
  }
  EXPECT_EQ(steps, 57);
  EXPECT_EQ(block(e)->attackPatience, 0);
  EXPECT_EQ(block(e)->attackCommitted, 1);
  EXPECT_NE(block(e)->requests & ENEMY_RQ_LOCK, 0u);
}

TEST_F(EnemyAttackChoice, AttackersLastFrameByEffectiveLevelAsATable) {
  struct Case {
    int32_t level;
    int32_t attackedLastFrame;
    bool attacks;
  };
  // Level indices 0 and 1 attack only if nobody attacked last frame, while 2 and 3 put up with one
  // attacker but not with two.
  const Case cases[] = {{0, 0, true}, {0, 1, false}, {1, 0, true}, {1, 1, false},
                        {2, 1, true}, {2, 2, false}, {3, 1, true}, {3, 2, false}};
  for (const Case& c : cases) {
    EntityRec* e = chooser(2.0f, 20);
    ASSERT_NE(e, nullptr);
    // A sequence's level is one above the enemy's level index, so the rows move along with the
    // case; otherwise no sequence would qualify and every case would end without an attack.
    for (auto& s : seqs20_) s.level = c.level + 1;
    block(e)->levelIndex = c.level;
    g_enemy.counters.lastAttacking = c.attackedLastFrame;
    ENEMY_chooseAttack(e);
    EXPECT_EQ((block(e)->requests & ENEMY_RQ_ATTACK) != 0, c.attacks) << c.level << " " << c.attackedLastFrame;
    killAll();
  }
}

TEST_F(EnemyAttackChoice, AtMostFifteenCandidates) {
  // Fifteen of no weight and a sixteenth of all the weight: were the
  // sixteenth collected it would nearly always be drawn.
  for (int i = 0; i < 15; ++i) seqs20_[i].probability = 0.0f;
  seqs20_[15].probability = 1000.0f;
  EntityRec* e = chooser(2.0f, 16);
  ASSERT_NE(e, nullptr);
  for (uint32_t seed = 1; seed < 20; ++seed) {
    RAND_seed(seed);
    ENEMY_chooseSequence(e);
    // The fifteen collected weights add up to 0, and the pick then falls on the first candidate
    // whatever the seed.
    EXPECT_EQ(block(e)->chosen, &seqs20_[0]) << seed;
  }
}

TEST_F(EnemyAttackChoice, CandidatesByLevelAndReach) {
  struct Case {
    const char* name;
    int32_t level;
    int32_t champion;
    float distance;
    bool chosen;
  };
  // Level index 0: sequences of level 1 (2 for a champion); the
  // definition reaches [1, 3] and is taken from half its minimum on.
  const Case cases[] = {{"level 1", 1, 0, 2.0f, true},          {"level 2", 2, 0, 2.0f, false},
                        {"champion level 2", 2, 1, 2.0f, true}, {"champion level 1", 1, 1, 2.0f, false},
                        {"half the minimum", 1, 0, 0.5f, true}, {"below it", 1, 0, 0.49f, false},
                        {"the maximum", 1, 0, 3.0f, true},      {"beyond", 1, 0, 3.01f, false}};
  for (const Case& c : cases) {
    seqs20_[0].level = c.level;
    EntityRec* e = chooser(c.distance, 1);
    ASSERT_NE(e, nullptr);
    block(e)->champion = c.champion;
    ENEMY_chooseSequence(e);
    EXPECT_EQ(block(e)->chosen != nullptr, c.chosen) << c.name;
    killAll();
  }
}

TEST_F(EnemyAttackChoice, TheWeightedPickFollowsTheProbabilities) {
  seqs20_[0].probability = 1.0f;
  seqs20_[1].probability = 3.0f;
  EntityRec* e = chooser(2.0f, 2);
  ASSERT_NE(e, nullptr);
  RAND_seed(12345);
  int second = 0;
  for (int i = 0; i < 400; ++i) {
    ENEMY_chooseSequence(e);
    ASSERT_NE(block(e)->chosen, nullptr);
    second += block(e)->chosen == &seqs20_[1];
  }
  // Weights 1 and 3 give the second row 3/4 of the draws, about 300 of 400. The margin of 40 is
  // more than four standard deviations (about 8.7), wide enough for another generator or seed but
  // too narrow for an even split near 200.
  EXPECT_GT(second, 260);
  EXPECT_LT(second, 340);
}

TEST_F(EnemyAttackChoice, ASequenceNamingADefinitionOutsideTheRowsIsNeverChosen) {
  // Both ends are covered: 40 is past the twelve definitions and 0 lies before the first. Their
  // weight of 1000 against 1 for the third row means that, if either were collected, the draw
  // would almost surely show it.
  seqs20_[0].attack1 = 40;
  seqs20_[0].probability = 1000.0f;
  seqs20_[1].attack1 = 0;
  seqs20_[1].probability = 1000.0f;
  EntityRec* e = chooser(2.0f, 3);
  ASSERT_NE(e, nullptr);
  for (uint32_t seed = 1; seed < 20; ++seed) {
    RAND_seed(seed);
    ENEMY_chooseSequence(e);
    EXPECT_EQ(block(e)->chosen, &seqs20_[2]) << seed;
  }
  // Alone, it leaves the choice empty and nothing starts.
  EntityRec* lone = chooser(2.0f, 1);
  ASSERT_NE(lone, nullptr);
  ENEMY_chooseAttack(lone);
  EXPECT_EQ(block(lone)->chosen, nullptr);
  EXPECT_EQ(block(lone)->requests & ENEMY_RQ_ATTACK, 0u);
}

TEST_F(EnemyAttackChoice, LowHealthHalvesTheWeightAndBacksOff) {
  EntityRec* e = chooser(2.0f, 1);
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->level.lowHealth = 0.5f;
  ext(e)->maxHealth = 100.0f;
  // 40 of 100 is a share of 0.4, under the lowHealth of 0.5, so the weight drops from 0.8 to 0.4
  // and the range grows from 2.0 by 0.2 to 0.5.
  ext(e)->health = 40.0f;
  d->attackWeight = 0.8f;
  d->attackRange = 2.0f;
  ENEMY_chooseAttack(e);
  ASSERT_NE(d->requests & ENEMY_RQ_ATTACK, 0u);
  EXPECT_FLOAT_EQ(d->attackWeight, 0.4f);
  EXPECT_GE(d->attackRange, 2.2f);
  EXPECT_LE(d->attackRange, 2.5f);
  // At full health the range is drawn anew in [min, max].
  EntityRec* well = chooser(2.0f, 1);
  ASSERT_NE(well, nullptr);
  ext(well)->maxHealth = ext(well)->health = 100.0f;
  block(well)->level.lowHealth = 0.5f;
  block(well)->attackWeight = 0.8f;
  ENEMY_chooseAttack(well);
  EXPECT_FLOAT_EQ(block(well)->attackWeight, 0.8f);
  EXPECT_GE(block(well)->attackRange, 1.0f);
  EXPECT_LE(block(well)->attackRange, 3.0f);
}

TEST_F(EnemyAttackChoice, TheDelayRestartsAtZeroWithAHighStreak) {
  for (int32_t streak : {0, 4}) {
    // The streak is a global counter that chooser leaves alone, so it can be set first. With 0 the
    // new delay is drawn between the level's 10 and 20; with 4 it is exactly 0.
    g_enemy.counters.streak = streak;
    EntityRec* e = chooser(2.0f, 1);
    ASSERT_NE(e, nullptr);
    ENEMY_chooseAttack(e);
    ASSERT_NE(block(e)->requests & ENEMY_RQ_ATTACK, 0u);
    if (streak) {
      EXPECT_EQ(block(e)->attackDelay, 0.0f);
    } else {
      EXPECT_GE(block(e)->attackDelay, 10.0f);
      EXPECT_LE(block(e)->attackDelay, 20.0f);
    }
    killAll();
  }
}

TEST_F(EnemyAttackChoice, TestResultsAsATable) {
  struct Case {
    uint32_t bits;
    uint32_t requests;  // from HUNT | MOVE_LEFT
    int32_t relationClass;
  };
  // Too far or outside the arc leaves the requests as they were. No reach keeps the hunt but swaps
  // the sideways move for a lock and sets relation class 3. Predicted and too close both clear the
  // old requests and attack.
  const Case cases[] = {
      {ENEMY_REACH_TOO_FAR, ENEMY_RQ_HUNT | ENEMY_RQ_MOVE_LEFT, 0},
      {ENEMY_REACH_OUTSIDE_ARC, ENEMY_RQ_HUNT | ENEMY_RQ_MOVE_LEFT, 0},
      {ENEMY_REACH_NONE, ENEMY_RQ_HUNT | ENEMY_RQ_LOCK, 3},
      {ENEMY_REACH_PREDICTED, ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK, 0},
      {ENEMY_REACH_TOO_CLOSE, ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK, 0},
  };
  for (const Case& c : cases) {
    EntityRec* e = chooser(2.0f, 1);
    ASSERT_NE(e, nullptr);
    s_testBits = c.bits;
    block(e)->requests = ENEMY_RQ_HUNT | ENEMY_RQ_MOVE_LEFT;
    block(e)->relationClass = 0;
    ENEMY_chooseAttack(e);
    EXPECT_EQ(block(e)->requests, c.requests) << c.bits;
    EXPECT_EQ(block(e)->relationClass, c.relationClass) << c.bits;
    EXPECT_EQ(block(e)->attackCommitted, c.requests & ENEMY_RQ_ATTACK ? 1 : 0) << c.bits;
    killAll();
  }
}

TEST_F(EnemyAttackChoice, NothingWhileBusyGuardedOrWaitingFar) {
  struct Case {
    const char* name;
    uint32_t requests;
    uint32_t activity;
    bool waiting;
    float distance;
    bool delayCounts;
  };
  const Case cases[] = {
      {"attacking", ENEMY_RQ_ATTACK, 0, false, 2.0f, false},
      {"blocking", ENEMY_RQ_BLOCK, 0, false, 2.0f, false},
      {"guard up", 0, ENEMY_ACT_GUARD, false, 2.0f, false},
      {"waiting at 2.65", 0, 0, true, 2.65f, false},
      {"waiting nearer", 0, 0, true, 2.6f, true},
      {"admitted far", 0, 0, false, 2.65f, true},
  };
  for (const Case& c : cases) {
    EntityRec* e = chooser(c.distance, 1);
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    d->requests = c.requests;
    d->activity |= c.activity;
    if (c.waiting) ext(e)->gameFlags |= ENEMY_GF_NOT_ATTACKER;
    // A delay of 30 cannot run out in one call, so no attack starts and the delay alone tells
    // whether the call got past the early exits: 29 if it did, 30 if not.
    d->attackDelay = 30.0f;
    ENEMY_chooseAttack(e);
    EXPECT_FLOAT_EQ(d->attackDelay, c.delayCounts ? 29.0f : 30.0f) << c.name;
    killAll();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
