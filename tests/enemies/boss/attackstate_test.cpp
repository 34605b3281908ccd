// The attack state: one-attack and phased sequences, loops, the held step,
// the speed factors, BOSS_DEADLY, the hits the boss deals, and sequences
// naming attacks outside the tuning's rows.
#include <gtest/gtest.h>

#include "enemies/boss/boss_fixture.h"
#include "game/combat/fight.h"
#include "shell/core/memory.h"

namespace EMBER_TEST_FILE {

namespace {

class BossAttackState : public BossUp {
 protected:
  // An active boss that starts the chosen sequence.
  EntityRec* attacker(const char* name, int32_t sequence = 0) {
    EntityRec* e = boss(name);
    if (!e) return nullptr;
    BossDataBlock* d = bd(e);
    d->stateFlags |= BOSS_SF_ACTIVE;
    d->chosen = &seqs_[sequence];
    d->requests |= BOSS_RQ_ATTACK;
    return e;
  }
  // Frames until the boss leaves the attack state (at most `limit`).
  int framesInAttack(EntityRec* e, int limit = 400) {
    int n = 0;
    while (bd(e)->current == BOSS_attackState && n < limit) {
      BOSS_action(e);
      ++n;
    }
    return n;
  }
  std::vector<int32_t> attacksSent() const {
    std::vector<int32_t> out;
    for (const auto& m : bossMessages_)
      if (m.name == BOSS_ATTACK) out.push_back(m.i);
    return out;
  }
};

TEST_F(BossAttackState, AOneAttackSequenceEndsWithItsAnimation) {
  EntityRec* e = attacker("b");
  ASSERT_NE(e, nullptr);
  BOSS_changeState(e, BOSS_ATTACK_STATE);
  ASSERT_EQ(bd(e)->current, BOSS_attackState);
  EXPECT_EQ(BOSS_anim(e, BOSS_ANIM_ATTACK), enemystates::kAttack);
  const int frames = framesInAttack(e);
  // The 30-frame clip at one frame a step.
  EXPECT_GE(frames, 28);
  EXPECT_LE(frames, 31);
  EXPECT_EQ(bd(e)->requests & BOSS_RQ_ATTACK, 0u);
  EXPECT_EQ(attacksSent(), std::vector<int32_t>{1});
  // Not engaged: the alert state passed on to the default state.
  EXPECT_EQ(bd(e)->current, BOSS_defaultState);
}

TEST_F(BossAttackState, APhasedAttackCountsAsOneStepOnlyAfterItsLeadOutAndLoopsItsCount) {
  struct Case {
    int32_t loops;
    int minFrames, maxFrames;
  };
  // Lead-in 30, loop 20 x n (at least once), lead-out 30.
  const Case cases[] = {{1, 76, 82}, {2, 95, 102}, {4, 134, 142}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loops);
    defs_[0].phased = 1;
    defs_[0].loopCount = c.loops;
    EntityRec* e = attacker("b");
    ASSERT_NE(e, nullptr);
    BOSS_changeState(e, BOSS_ATTACK_STATE);
    // The animation of each phase and loop as the boss moves through them.
    std::vector<int32_t> played = {BOSS_anim(e, BOSS_ANIM_ATTACK)};
    std::pair<int32_t, int32_t> last = {bd(e)->attackPhase, bd(e)->loopCounter};
    int n = 0;
    while (bd(e)->current == BOSS_attackState && n < 400) {
      BOSS_action(e);
      ++n;
      const std::pair<int32_t, int32_t> now = {bd(e)->attackPhase, bd(e)->loopCounter};
      if (now != last) played.push_back(BOSS_anim(e, BOSS_ANIM_ATTACK));
      last = now;
      if (bd(e)->current == BOSS_attackState) {
        EXPECT_EQ(bd(e)->step, 0);
      }
    }
    EXPECT_GE(n, c.minFrames);
    EXPECT_LE(n, c.maxFrames);
    // Lead-in, the loop count of loops, the lead-out.
    std::vector<int32_t> want = {enemystates::kAttack};
    for (int32_t i = 0; i < c.loops; ++i) want.push_back(enemystates::kHurt);
    want.push_back(enemystates::kAttack);
    EXPECT_EQ(played, want);
    EXPECT_EQ(bd(e)->attackPhase, 3);
    EXPECT_EQ(bd(e)->loopCounter, c.loops);
    MSG_send(ET_KILL, e);
    upkeep();
  }
}

TEST_F(BossAttackState, ControlFlag0x80HoldsTheStep) {
  EntityRec* e = attacker("b");
  ASSERT_NE(e, nullptr);
  bd(e)->controlFlags |= BOSS_CF_HOLD_STEP;
  BOSS_changeState(e, BOSS_ATTACK_STATE);
  EXPECT_EQ(framesInAttack(e, 90), 90);
  EXPECT_EQ(bd(e)->step, 0);
  bd(e)->controlFlags &= ~BOSS_CF_HOLD_STEP;
  // The clip, held at its end or wrapped, ends the step within one more run.
  EXPECT_LE(framesInAttack(e, 40), 31);
  EXPECT_NE(bd(e)->current, BOSS_attackState);
}

TEST_F(BossAttackState, TheSpeedFactorsApplyToEveryAttackAnimation) {
  struct Case {
    float attackSpeed, defSpeed;
  };
  for (const Case& c : {Case{1.0f, 1.0f}, Case{2.0f, 1.5f}, Case{0.5f, 1.0f}}) {
    defs_[0].speedModifier = c.defSpeed;
    EntityRec* e = attacker("b");
    ASSERT_NE(e, nullptr);
    bd(e)->vars.attackSpeedModifier = c.attackSpeed;
    BOSS_changeState(e, BOSS_ATTACK_STATE);
    AnimNode* root = BOSS_rootNode(e);
    ASSERT_NE(root, nullptr);
    EXPECT_FLOAT_EQ(root->speed, 30.0f * c.attackSpeed * c.defSpeed);
    MSG_send(ET_KILL, e);
    upkeep();
  }
}

TEST_F(BossAttackState, EveryStrikingVolumeSendsBossDeadlyWithItsStrength) {
  EntityRec* e = attacker("b");
  ASSERT_NE(e, nullptr);
  BOSS_changeState(e, BOSS_ATTACK_STATE);
  framesInAttack(e);
  // The blade's attack key is 1 from frame 10 to 20 of the clip.
  const int n = bossCount(BOSS_DEADLY);
  EXPECT_GE(n, 8);
  EXPECT_LE(n, 12);
  for (const auto& m : bossMessages_)
    if (m.name == BOSS_DEADLY) {
      EXPECT_FLOAT_EQ(m.f, 1.0f);
    }
}

TEST_F(BossAttackState, AHitDealtByTheBossCarriesItsDamageModifierAndReaction) {
  // The game hands the bosses' slot to the hit volumes.
  ASSERT_EQ(g_gameHooks.enemies.BOSS_getDamageModifier, BOSS_getDamageModifier);
  EcollHooks hooks = {};
  hooks.locationList = [](LocationBlock*) { return s_aiList; };
  hooks.bossDamageModifier = g_gameHooks.enemies.BOSS_getDamageModifier;
  ECOLL_setHooks(&hooks);
  defs_[0].reaction = 4;
  EntityRec* e = attacker("b");
  EntityRec* p = player({0, 0, 0});
  ASSERT_TRUE(e && p);
  BOSS_changeState(e, BOSS_ATTACK_STATE);
  EXPECT_EQ(ext(e)->hitKind, 4);
  HitVolumeSet* a = ext(e)->hitVolumes;
  HitVolumeSet* v = ext(p)->hitVolumes;
  for (int32_t i = 0; i < a->capacity; ++i) a->volumes[i].attack = 1.0f;
  for (int32_t i = 0; i < v->capacity; ++i) v->volumes[i].vulnerability = 1.0f;
  float damage[2];
  const float modifiers[2] = {1.0f, 3.0f};
  for (int k = 0; k < 2; ++k) {
    bd(e)->vars.damageModifier = modifiers[k];
    FightDamageRecord* r = ECOLL_bestHit(a, v);
    ASSERT_NE(r, nullptr);
    damage[k] = r->damage;
    EXPECT_EQ(r->hitKind, 4);
    MEM_free(r);
  }
  EXPECT_GT(damage[0], 0.0f);
  EXPECT_FLOAT_EQ(damage[1], 3.0f * damage[0]);
}

TEST_F(BossAttackState, ASequenceNamingAnAttackOutsideTheRowsIsNeverChosenAndEndsWhenMet) {
  // Nine attack rows: a sequence naming attack 12 (first or second) is never
  // eligible, and the attack state that meets one ends it without reading a
  // row.
  seqs_[0].attack1 = 12;
  seqs_[1].count = 2;
  seqs_[1].attack2 = 12;
  seqs_[2].attack1 = 0;
  tuning_.sequenceCount = 4;
  EntityRec* e = attacker("b");
  EntityRec* p = player({0, -1, 0});
  ASSERT_TRUE(e && p);
  bd(e)->sequenceCount = 4;
  ENEMY_refSet(&bd(e)->target, p);
  for (int i = 0; i < 200; ++i) {
    BOSS_chooseSequence(e);
    EXPECT_EQ(bd(e)->chosen, &seqs_[3]);
  }
  for (int s : {0, 1, 2}) {
    SCOPED_TRACE(s);
    bd(e)->chosen = &seqs_[s];
    bd(e)->requests |= BOSS_RQ_ATTACK;
    bd(e)->current = nullptr;
    bossMessages_.clear();
    BOSS_changeState(e, BOSS_ATTACK_STATE);
    EXPECT_NE(bd(e)->current, BOSS_attackState);
    EXPECT_EQ(bd(e)->requests & BOSS_RQ_ATTACK, 0u);
    EXPECT_EQ(bossCount(BOSS_ATTACK), 0);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
