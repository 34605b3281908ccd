// The attack state: a sequence's attacks, their waits and modifiers, the
// deadly volumes, out-of-reach stages, block-only sequences, landed attacks
// and sequences that name definitions past the type's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "enemies/state_fixture.h"
#include "game/combat/volumes.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace enemystates;

// Runs the enemy attack state call by call and follows a sequence from its first attack to the
// return to the lock stance. The fixture owns four attack definitions and one sequence, and
// attacker() points an enemy's data block at them, so a case changes seq_ or defs_ before it
// enters the state. Results are read from the recorded messages, the trace and the enemy's block.
// Cases that go round a loop kill their entities before the next round.
class EnemyAttack : public EnemyStatesUp {
 protected:
  void SetUp() override {
    EnemyStatesUp::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the setup goes on.
    if (HasFatalFailure()) return;
    // Definitions on the heap, exactly four, so that a read past them is
    // caught.
    defs_ = std::make_unique<EnemyAttackDef[]>(4);
    // Each definition gets its own values, so a check can tell which one was used: the second has
    // damage 2, pushback 0.5 and hit kind 11.
    for (int i = 0; i < 4; ++i) {
      EnemyAttackDef& def = defs_[i];
      def = EnemyAttackDef();
      // Only the fourth is of kind 2, the block.
      def.kind = i == 3 ? 2 : 0;
      def.anim = kAttack;
      def.speedModifier = 1.0f;
      def.damageModifier = 1.0f + static_cast<float>(i);
      def.pushbackModifier = 0.25f * static_cast<float>(i + 1);
      def.hitKind = 10 + i;
    }
    // Sequences number definitions from 1, so attack2 = 2 means defs_[1]. Three attacks are
    // separated by waits of 2 and 3 frames.
    seq_ = EnemyAttackSequence();
    seq_.level = 1;
    seq_.count = 3;
    seq_.attack1 = 1;
    seq_.wait1 = 2.0f;
    seq_.attack2 = 2;
    seq_.wait2 = 3.0f;
    seq_.attack3 = 3;
  }

  // Gives an enemy that has a target, a chosen sequence and the attack request, ready to enter the
  // attack state. The block holds plain pointers to the fixture's definitions and sequence.
  EntityRec* attacker(bool withModel = false) {
    EntityRec* e = fighter("e", withModel);
    EntityRec* t = fighter("target");
    if (!e || !t) return nullptr;
    EnemyDataBlock* d = block(e);
    d->attackDefs = defs_.get();
    d->attackDefCount = 4;
    d->chosen = &seq_;
    d->attackCommitted = 1;
    // A factor other than 1 shows that the level's modifier is multiplied with the definition's.
    d->level.damageModifier = 2.0f;
    ENEMY_refSet(&d->target, t);
    d->requests = ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK;
    // Cleared last, so that what was recorded while making the two fighters is not counted as part
    // of the attack.
    fakes_.trace.clear();
    messages_.clear();
    return e;
  }

  // The definition numbers of the ENEMY_ATTACK messages, in the order they were sent.
  std::vector<int32_t> attacksSent() const {
    std::vector<int32_t> out;
    for (const auto& m : messages_)
      if (m.name == ENEMY_ATTACK) out.push_back(m.i);
    return out;
  }

  std::unique_ptr<EnemyAttackDef[]> defs_;
  EnemyAttackSequence seq_;
};

TEST_F(EnemyAttack, ThreeAttacksWithTheirWaitsAndModifiers) {
  EntityRec* e = attacker();
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  ENEMY_enterState(e, ENEMY_STATE_ATTACK);
  // Without an animation each attack is over at once.
  EXPECT_EQ(attacksSent(), std::vector<int32_t>({1}));
  EXPECT_EQ(d->sequenceStage, 1);
  EXPECT_FLOAT_EQ(d->stageWait, 2.0f);
  EXPECT_TRUE(d->status & (ENEMY_ST_ATTACK_REQUEST | ENEMY_ST_ATTACKING));
  // The waits count whole frames: wait1 calls, then the second attack.
  int calls = 0;
  while (attacksSent().size() < 2 && calls < 10) {
    d->state(e);
    ++calls;
  }
  // A wait of 2 is used up by two calls, and the second of them already starts the next attack.
  EXPECT_EQ(calls, 2);
  // From defs_[1]: pushback 0.25 x 2 = 0.5, damage 2 x the level's 2 = 4, hit kind 10 + 1 = 11.
  // The third attack gives 0.75, 3 x 2 = 6 and 12 in the same way.
  EXPECT_FLOAT_EQ(ext(e)->hitPushModifier, 0.5f);
  EXPECT_FLOAT_EQ(d->damageModifier, 4.0f);
  EXPECT_EQ(ext(e)->hitKind, 11);
  d->state(e);  // the second attack's end
  EXPECT_EQ(d->sequenceStage, 2);
  calls = 0;
  while (attacksSent().size() < 3 && calls < 10) {
    d->state(e);
    ++calls;
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(attacksSent(), std::vector<int32_t>({1, 2, 3}));
  EXPECT_FLOAT_EQ(ext(e)->hitPushModifier, 0.75f);
  EXPECT_FLOAT_EQ(d->damageModifier, 6.0f);
  EXPECT_EQ(ext(e)->hitKind, 12);
  // Each later attack turns toward the target at level x 2 + 10.
  EXPECT_EQ(std::count(fakes_.trace.begin(), fakes_.trace.end(), "turn to target 10"), 2);
  d->state(e);
  // The sequence is over.
  EXPECT_EQ(d->state, ENEMY_stateLocked);
  EXPECT_FALSE(d->requests & ENEMY_RQ_ATTACK);
  EXPECT_EQ(d->attackCommitted, 0);
}

TEST_F(EnemyAttack, SpeedFactorsAndTheDeadlyVolumes) {
  // This case needs a model, because the speed is read from the animation node.
  EntityRec* e = attacker(true);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(ext(e)->model, nullptr);
  EnemyDataBlock* d = block(e);
  d->level.attackSpeedModifier = 2.0f;
  defs_[0].speedModifier = 1.5f;
  ENEMY_enterState(e, ENEMY_STATE_ATTACK);
  AnimNode* n = ENEMY_rootNode(e);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->id, kAttack);
  // The level's 2.0 and the definition's 1.5 multiply to 3, and 90 is three times 30.
  EXPECT_FLOAT_EQ(n->speed, 90.0f);
  EXPECT_EQ(ENEMY_animWord(e, ENEMY_ANIM_ATTACK), kAttack);
  // One ENEMY_DEADLY per volume with an attack strength.
  HitVolumeSet* saved = ext(e)->hitVolumes;
  HitVolume volumes[3] = {};
  volumes[0].attack = 0.5f;
  // So small a strength counts as none: this volume sends no message.
  volumes[1].attack = 1e-8f;
  volumes[2].attack = 2.0f;
  HitVolumeSet set = {};
  set.count = 3;
  set.volumes = volumes;
  // The set lives on this function's stack, so the enemy's own one is put back right after the
  // single call.
  ext(e)->hitVolumes = &set;
  messages_.clear();
  d->state(e);
  ext(e)->hitVolumes = saved;
  std::vector<float> strengths;
  for (const auto& m : messages_)
    if (m.name == ENEMY_DEADLY) strengths.push_back(m.f);
  EXPECT_EQ(strengths, std::vector<float>({0.5f, 2.0f}));
}

TEST_F(EnemyAttack, OutOfReachAtTheThirdStageKeepsTheSequence) {
  EntityRec* e = attacker();
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  ENEMY_enterState(e, ENEMY_STATE_ATTACK);
  for (int i = 0; i < 3; ++i) d->state(e);  // the second attack and its end
  ASSERT_EQ(d->sequenceStage, 2);
  // Set only once the second attack is over, so the first two go out as usual and the third is the
  // one stopped.
  s_testBits = 0x10;
  for (int i = 0; i < 3 && d->state == ENEMY_stateAttack; ++i) d->state(e);
  EXPECT_EQ(attacksSent(), std::vector<int32_t>({1, 2}));
  EXPECT_EQ(d->state, ENEMY_stateLocked);
  EXPECT_FALSE(d->requests & ENEMY_RQ_ATTACK);
  // Unlike a finished sequence, this one stays chosen and committed; only the request is dropped.
  EXPECT_EQ(d->chosen, &seq_);
  EXPECT_EQ(d->attackCommitted, 1);
  EXPECT_FALSE(d->activity & ENEMY_ACT_GUARD);
}

TEST_F(EnemyAttack, ABlockOnlySequenceBlocksOnlyWithABlockAnimation) {
  seq_.count = 1;
  // Number 4 is the definition of kind 2, and it is the whole sequence.
  seq_.attack1 = 4;
  for (int32_t blockAnim : {int32_t{kBlock}, int32_t{0}}) {
    // The table's animations start at word 25, and its events at number 1, so events[9] is event
    // 10.
    table_.anims[ENEMY_ANIM_BLOCK - 25] = blockAnim;
    table_.events[9] = [](EntityRec*) { enemytest::note("event 10"); };
    EntityRec* e = attacker();
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    ENEMY_enterState(e, ENEMY_STATE_ATTACK);
    if (blockAnim) {
      // With a block animation the enemy runs event 10 and sends no attack. Without one the same
      // definition goes out as an ordinary attack 4.
      EXPECT_TRUE(attacksSent().empty());
      EXPECT_EQ(std::count(fakes_.trace.begin(), fakes_.trace.end(), "event 10"), 1);
      EXPECT_EQ(d->attackCommitted, 0);
    } else {
      EXPECT_EQ(attacksSent(), std::vector<int32_t>({4}));
      EXPECT_EQ(std::count(fakes_.trace.begin(), fakes_.trace.end(), "event 10"), 0);
    }
    killAll();
  }
}

TEST_F(EnemyAttack, ALandedAttackRequestsATauntWhenOthersFight) {
  struct Case {
    int32_t levelIndex;
    int32_t lastTargeting;
    bool landed;
    bool taunt;
  };
  // Only the first row meets all conditions. Each other row changes one of them: one enemy
  // targeting instead of two, an attack that did not land, level index 4 instead of 3.
  const Case cases[] = {{3, 2, true, true}, {3, 1, true, false}, {3, 2, false, false}, {4, 2, true, false}};
  seq_.count = 2;
  table_.states[ENEMY_STATE_TAUNT] = slotNote<18>;
  for (const Case& c : cases) {
    EntityRec* e = attacker();
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    d->levelIndex = c.levelIndex;
    g_enemy.counters.lastTargeting = c.lastTargeting;
    ENEMY_enterState(e, ENEMY_STATE_ATTACK);
    // The second attack lands.
    if (c.landed) ENEMY_markAttackLanded(e, nullptr);
    // Two calls use up wait1 and start the second attack; the third ends it and, with a count of
    // 2, the sequence.
    d->state(e);
    d->state(e);
    d->state(e);  // the second attack's end
    // The lock stance takes the taunt request at once.
    EXPECT_EQ(c.taunt, (d->requests & ENEMY_RQ_TAUNT) != 0) << c.levelIndex << " " << c.lastTargeting;
    EXPECT_EQ(c.taunt, std::count(fakes_.trace.begin(), fakes_.trace.end(), "slot 18") == 1);
    killAll();
  }
}

TEST_F(EnemyAttack, ADefinitionPastTheRowsEndsTheAttack) {
  struct Case {
    int32_t attack1, attack2;
    std::vector<int32_t> sent;
  };
  // 40 lies past the four rows, 0 and -3 before them. A bad first attack sends nothing; a bad
  // second one ends the sequence after attack 1 has gone out.
  const Case cases[] = {{40, 2, {}}, {0, 2, {}}, {1, 40, {1}}, {1, -3, {1}}};
  for (const Case& c : cases) {
    seq_.attack1 = c.attack1;
    seq_.attack2 = c.attack2;
    EntityRec* e = attacker();
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    ENEMY_enterState(e, ENEMY_STATE_ATTACK);
    // Four calls are enough for the wait of 2 and the refused attack; the loop stops early once
    // the state is left.
    for (int i = 0; i < 4 && d->state == ENEMY_stateAttack; ++i) d->state(e);
    EXPECT_EQ(attacksSent(), c.sent) << c.attack1 << " " << c.attack2;
    EXPECT_EQ(d->state, ENEMY_stateLocked);
    EXPECT_FALSE(d->requests & ENEMY_RQ_ATTACK);
    EXPECT_EQ(d->attackCommitted, 0);
    killAll();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
