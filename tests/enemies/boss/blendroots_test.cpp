// Each boss keeps the blend root its start-walk and settle states watch; a
// reaction over an animation of length 0 has ended; a released target
// counts as none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enemies/boss/boss_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

std::vector<std::string> g_brPassed;
void brNote(const std::string& what) {
  if (std::find(g_brPassed.begin(), g_brPassed.end(), what) == g_brPassed.end()) g_brPassed.push_back(what);
}
void brWalked(EntityRec* e) { brNote(std::string("walk ") + e->name); }
void brSettled(EntityRec* e) { brNote(std::string("settled ") + e->name); }

class BossBlendRoots : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    g_brPassed.clear();
  }
  // A boss whose path walk and default entries only note that they ran.
  EntityRec* walking(const char* name, VEC3 at) {
    EntityRec* e = boss(name, at);
    if (!e) return nullptr;
    bd(e)->table->states[BOSS_PATH_WALK] = brWalked;
    bd(e)->table->states[BOSS_DEFAULT] = brSettled;
    return e;
  }
  static Animator* animator(EntityRec* e) { return ext(e)->model ? ext(e)->model->animator : nullptr; }
  // Neither boss's remembered root is the other's root.
  static void ownRoots(EntityRec* a, EntityRec* b) {
    if (bd(a)->blendRoot) {
      EXPECT_NE(bd(a)->blendRoot, BOSS_rootNode(b));
    }
    if (bd(b)->blendRoot) {
      EXPECT_NE(bd(b)->blendRoot, BOSS_rootNode(a));
    }
  }
};

TEST_F(BossBlendRoots, TwoBossesWalkingAndSettlingAtOnceKeepTheirOwnRoots) {
  EntityRec* a = walking("a", {0, 0, 0});
  EntityRec* b = walking("b", {4, 0, 0});
  ASSERT_TRUE(a && b);
  BOSS_changeState(b, BOSS_SETTLE);
  BOSS_changeState(a, BOSS_START_WALK);
  ASSERT_EQ(bd(a)->current, BOSS_startWalkState);
  ASSERT_EQ(bd(b)->current, BOSS_settleState);
  ASSERT_NE(bd(a)->blendRoot, nullptr);
  ASSERT_NE(bd(b)->blendRoot, nullptr);
  EXPECT_EQ(bd(a)->blendRoot, BOSS_rootNode(a));
  EXPECT_EQ(bd(b)->blendRoot, BOSS_rootNode(b));
  // The start-walk's idle leads over the walk; the settle's idle over the
  // old root.
  EXPECT_EQ(BOSS_rootNode(a)->id, enemystates::kIdle);
  ASSERT_NE(BOSS_rootNode(a)->chainChild, nullptr);
  EXPECT_EQ(BOSS_rootNode(a)->chainChild->id, enemystates::kWalk);
  EXPECT_EQ(BOSS_rootNode(b)->id, enemystates::kIdle);
  // b's settle cross-fades the speeds of its own chained node, never a's.
  bd(b)->crossFadeRate = 0.25f;
  BOSS_action(b);
  ASSERT_NE(BOSS_rootNode(b)->chainChild, nullptr);
  EXPECT_FLOAT_EQ(BOSS_rootNode(b)->chainChild->speed, 37.5f);
  EXPECT_FLOAT_EQ(BOSS_rootNode(a)->chainChild->speed, 30.0f);
  for (int i = 0; i < 30 && g_brPassed.size() < 2; ++i) {
    BOSS_action(a);
    BOSS_action(b);
    ownRoots(a, b);
  }
  // Each blend ended its own boss's state: the walk for a, the idle for b.
  std::sort(g_brPassed.begin(), g_brPassed.end());
  EXPECT_EQ(g_brPassed, (std::vector<std::string>{"settled b", "walk a"}));
  ASSERT_NE(BOSS_rootNode(a), nullptr);
  EXPECT_EQ(BOSS_rootNode(a)->id, enemystates::kWalk);
  ASSERT_NE(BOSS_rootNode(b), nullptr);
  EXPECT_EQ(BOSS_rootNode(b)->id, enemystates::kIdle);
}

TEST_F(BossBlendRoots, OneBossVanishingLeavesTheOtherReadingNothingFreed) {
  EntityRec* a = walking("a", {0, 0, 0});
  EntityRec* b = walking("b", {4, 0, 0});
  ASSERT_TRUE(a && b);
  BOSS_changeState(a, BOSS_START_WALK);
  BOSS_changeState(b, BOSS_START_WALK);
  ASSERT_NE(bd(b)->blendRoot, nullptr);
  // b vanishes: its animation tree is cleared, its nodes freed.
  ANM_clearTree(animator(b));
  ASSERT_EQ(BOSS_rootNode(b), nullptr);
  // b lets go of the root it remembered at once.
  BOSS_action(a);
  BOSS_action(b);
  EXPECT_NE(std::find(g_brPassed.begin(), g_brPassed.end(), "walk b"), g_brPassed.end());
  EXPECT_EQ(bd(b)->blendRoot, nullptr);
  // a walks on its own blend.
  for (int i = 0; i < 30 && g_brPassed.size() < 2; ++i) BOSS_action(a);
  std::sort(g_brPassed.begin(), g_brPassed.end());
  EXPECT_EQ(g_brPassed, (std::vector<std::string>{"walk a", "walk b"}));
}

TEST_F(BossBlendRoots, AReactionOverAnAnimationOfLengthZeroHasEndedAndPushesNothing) {
  reactions_.assign({{0, enemystates::kPose, 1.0f, 0}});
  tuning_.reactions = reactions_.data();
  tuning_.reactionCount = 1;
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  bd(e)->pushStart = 0.08f;
  bd(e)->requests |= BOSS_RQ_HURT;
  BOSS_action(e);
  EXPECT_FALSE(std::isnan(ext(e)->pushSpeed));
  EXPECT_FLOAT_EQ(ext(e)->pushSpeed, 0.0f);
  EXPECT_NE(bd(e)->current, BOSS_reactState);
  EXPECT_EQ(ext(e)->gameFlags & BOSS_GF_IN_REACTION, 0u);
  // A measurable reaction pushes by the square of what is left of it.
  reactions_[0].anim = enemystates::kHurt;
  bd(e)->requests |= BOSS_RQ_HURT;
  BOSS_action(e);
  ASSERT_EQ(bd(e)->current, BOSS_reactState);
  AnimNode* n = BOSS_rootNode(e);
  ASSERT_NE(n, nullptr);
  BOSS_action(e);
  const float f = n->time / n->header->length;
  EXPECT_GT(ext(e)->pushSpeed, 0.0f);
  EXPECT_LE(ext(e)->pushSpeed, 0.08f);
  EXPECT_GT(f, 0.0f);
}

TEST_F(BossBlendRoots, AReleasedTargetCountsAsNoneEvenWhenItsRecordIsTakenAgain) {
  EntityRec* e = boss("b");
  ASSERT_NE(e, nullptr);
  MSG_send(BOSS_ACTIVATE, e);
  EntityRec* p = player({0, -2, 0});
  ASSERT_NE(p, nullptr);
  BOSS_targetAndAttack(e);
  ASSERT_EQ(ENEMY_refGet(&bd(e)->target), p);
  // The record is taken by another entity far behind the boss (its serial
  // changes). Without a network a target the boss still held would never
  // be dropped for range.
  ECOLL_setModelPosition(p, {0, 100, 0});
  enlist(p);
  const uint32_t serial = p->serial;
  p->serial = serial + 1000;
  BOSS_targetAndAttack(e);
  EXPECT_EQ(ENEMY_refGet(&bd(e)->target), nullptr);
  EXPECT_EQ(bd(e)->requests & (BOSS_RQ_ENGAGED | BOSS_RQ_REROUTE), 0u);
  p->serial = serial;
  // A target killed and freed is none as well.
  ECOLL_setModelPosition(p, {0, -2, 0});
  enlist(p);
  BOSS_targetAndAttack(e);
  ASSERT_EQ(ENEMY_refGet(&bd(e)->target), p);
  MSG_send(ET_KILL, p);
  upkeep();
  BOSS_targetAndAttack(e);
  EXPECT_EQ(ENEMY_refGet(&bd(e)->target), nullptr);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
