// The move and chain tests, the combo counters, the attack states, the power
// leap and the magic charge, on a player with the sword's table.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/moves_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using Moves = MovesUp;

// A row to state 2 (whose update does nothing) that keeps the animation.
PlayerMoveRow rowTo2(float from, float to, uint32_t required = 0, uint32_t alternative = 0) {
  return {2, 0, 0.0f, 1.0f, 0.0f, from, to, required, alternative, nullptr, nullptr, nullptr};
}

TEST_F(Moves, DirectionWindowsAgainstTheStickRelativeToTheFacing) {
  struct Case {
    float from, to;
    bool neutral;
    float stickYaw;  // world heading of the stick, degrees
    float facing;    // degrees
    int fires;
  } const cases[] = {
      {0, 360, true, 0, 0, 1},     // the full circle takes a neutral stick
      {0, 90, true, 0, 0, 0},      // any other window never does
      {-45, 45, true, 0, 0, 0},
      {-45, 45, false, 320, 0, 1},  // from below 0 wraps round
      {-45, 45, false, 30, 0, 1},
      {-45, 45, false, 45, 0, 0},   // the window's end is open
      {135, 225, false, 180, 0, 1},
      {135, 225, false, 90, 0, 0},
      {-45, 45, false, 120, 90, 1},  // relative to the facing: 30 degrees
      {45, 135, false, 120, 90, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to << " yaw " << c.stickYaw << " facing " << c.facing);
    enter(PSTATE_LOCKED_STAND, 8);
    ext(player_)->facing = c.facing * 3.14159265f / 180.0f;
    if (c.neutral) neutral(); else stick(c.stickYaw);
    const PlayerMoveRow row = rowTo2(c.from, c.to);
    EXPECT_EQ(PLAYER_comboTest(player_, &row, root()), c.fires);
    EXPECT_EQ(state(), c.fires ? 2 : PSTATE_LOCKED_STAND);
  }
}

TEST_F(Moves, RequiredOrAlternativeButtons) {
  const uint32_t A = ACTION_ATTACK1_PRESSED, B = ACTION_ATTACK2_PRESSED, X = ACTION_ACTION_PRESSED;
  struct Case {
    uint32_t required, alternative, bits;
    int fires;
  } const cases[] = {
      {A, 0, A, 1},          {A, 0, B, 0},       {A, B, B, 1},        {A, B, 0, 0},
      {A | X, 0, A, 0},      {A | X, 0, A | X, 1}, {A, B | X, B, 0},  {A, B | X, B | X, 1},
      {0, 0, 0, 1},  // no buttons asked
  };
  neutral();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.required << " / " << c.alternative << " with " << c.bits);
    enter(PSTATE_LOCKED_STAND, 8);
    actions(c.bits);
    const PlayerMoveRow row = rowTo2(0, 360, c.required, c.alternative);
    EXPECT_EQ(PLAYER_comboTest(player_, &row, root()), c.fires);
  }
}

TEST_F(Moves, AFailedButtonTestHintsTheMoveAndAFiredOneCountsIt) {
  HELP_setEnabled(1);
  neutral();
  enter(PSTATE_LOCKED_STAND, 8);
  PlayerMoveRow roll = rowTo2(225, 315, ACTION_ACTION_PRESSED);
  roll.animId = 13;  // "Evade left"
  stick(270);
  actions(0);
  HELP_resetLine();
  EXPECT_EQ(PLAYER_comboTest(player_, &roll, root()), 0);
  EXPECT_EQ(movetest::lines(), std::vector<std::string>{"Evade left\n"});
  EXPECT_EQ(HELP_count(0), 0);
  actions(ACTION_ACTION_PRESSED);
  EXPECT_EQ(PLAYER_comboTest(player_, &roll, root()), 1);
  EXPECT_EQ(HELP_count(0), 1);
  // The roll's animation replaces the stance as it blends in.
  EXPECT_EQ(state(), 2);
  EXPECT_EQ(root()->id, 13);
}

TEST_F(Moves, TheTimeWindowIsAFractionAndALengthOfZeroIsTheEnd) {
  enter(PSTATE_LOCKED_STAND, 8, 40.0f);  // half of 80 frames
  neutral();
  PlayerMoveRow early = rowTo2(0, 360);
  early.latest = 0.4f;
  EXPECT_EQ(PLAYER_comboTest(player_, &early, root()), 0);
  PlayerMoveRow late = rowTo2(0, 360);
  late.earliest = 0.5f;
  EXPECT_EQ(PLAYER_comboTest(player_, &late, root()), 1);
  // A single pose (length 0) stands at its end.
  enter(PSTATE_LOCKED_STAND, 66);
  EXPECT_EQ(PLAYER_comboTest(player_, &early, root()), 0);
  EXPECT_EQ(PLAYER_comboTest(player_, &late, root()), 1);
  // No node: the animation is over, only rows open to the end pass.
  enter(PSTATE_LOCKED_STAND, 0);
  EXPECT_EQ(PLAYER_comboTest(player_, &early, nullptr), 0);
  EXPECT_EQ(PLAYER_comboTest(player_, &late, nullptr), 1);
}

TEST_F(Moves, ARowThatFailsItsConditionDoesNotFire) {
  enter(PSTATE_LOCKED_STAND, 8);
  neutral();
  PlayerMoveRow row = rowTo2(0, 360);
  row.condition = PLAYER_stickMoved;
  EXPECT_EQ(PLAYER_comboTest(player_, &row, root()), 0);
  stick(0);
  EXPECT_EQ(PLAYER_comboTest(player_, &row, root()), 1);
}

// --- Chains ------------------------------------------------------------------

class Chains : public MovesUp {
 protected:
  void SetUp() override {
    MovesUp::SetUp();
    if (HasFatalFailure()) return;
    enemy_ = lockOn(0, -3);
    ASSERT_NE(enemy_, nullptr);
    neutral();
  }
  const PlayerChainRow* chain(int32_t state, int32_t i) { return PLAYER_weaponStates(1)[state].chainRows[i]; }
  EntityRec* enemy_ = nullptr;
};

TEST_F(Chains, APressBeforeTheCommitRatesItsTimingAndSwitchesWhenTheAnimationCrossesTheCommit) {
  // Opener A at frame 14: the sword's AA row waits for 3..16, commit 16.
  enter(23, 30, 14.0f);
  actions(ACTION_ATTACK1_PRESSED);
  frame();
  EXPECT_EQ(state(), 23);
  EXPECT_TRUE(data(player_)->flags & PLAYERFLAG_CHAIN_PENDING);
  EXPECT_EQ(data(player_)->pendingChain, chain(23, 0));
  EXPECT_NEAR(data(player_)->combo.timingRating, 1.0f - 2.0f / 13.0f, 1e-6);
  EXPECT_FLOAT_EQ(data(player_)->combo.ratingDecay, 0.2f);
  EXPECT_EQ(data(player_)->combo.pressCount, 1);
  // The blend into AA started at its blend start, with the row's ramp.
  AnimNode* opener = node(30);
  ASSERT_NE(opener, nullptr);
  ASSERT_NE(opener->chainChild, nullptr);
  EXPECT_EQ(opener->chainChild->id, 31);
  EXPECT_EQ(opener->ops->kind, ANM_OP_SLERP);
  EXPECT_EQ(opener->ops->done, &PLAYER_chainBlendDone);
  // The press frame's advance only reached 15: the switch waits for the
  // frame whose advance reaches the commit at 16.
  EXPECT_NEAR(node(30)->time, 15.0f, 1e-4);
  actions(0);
  frame();
  EXPECT_EQ(state(), 24);
  EXPECT_TRUE(data(player_)->flags & PLAYERFLAG_CHAIN_SWITCHED);
  EXPECT_FALSE(data(player_)->flags & PLAYERFLAG_CHAIN_PENDING);
  EXPECT_EQ(data(player_)->combo.comboStage, 1);
  EXPECT_EQ(playertest::sent().back(), "PLAYER_ATTACK hero 31");
}

TEST_F(Chains, TheWindowNarrowsWithTheCombosHits) {
  struct Case {
    int32_t hits;
    float earliest, latest;
  } const cases[] = {{0, 3, 16}, {-2, 3, 16}, {15, 16 - 0.55f * 13, 16}, {30, 16 - 0.1f * 13, 16}, {45, 14.7f, 16}};
  for (const Case& c : cases) {
    data(player_)->combo.comboHits = c.hits;
    float lo = 0, hi = 0;
    PLAYER_chainWindow(player_, chain(23, 0), &lo, &hi);
    EXPECT_NEAR(lo, c.earliest, 1e-5) << c.hits;
    EXPECT_FLOAT_EQ(hi, c.latest) << c.hits;
  }
  // A commit of 0 keeps the row's own window.
  PlayerChainRow atPress = *chain(23, 0);
  atPress.commit = 0;
  data(player_)->combo.comboHits = 15;
  float lo = 0, hi = 0;
  PLAYER_chainWindow(player_, &atPress, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 3);
  EXPECT_FLOAT_EQ(hi, 16);
  // After 15 hits a press at frame 8 is too early, one at 9 is in time.
  enter(23, 30, 8.0f);
  actions(ACTION_ATTACK1_PRESSED);
  EXPECT_EQ(PLAYER_chainTest(player_, chain(23, 0), root()), 0);
  EXPECT_FALSE(data(player_)->flags & PLAYERFLAG_CHAIN_PENDING);
  ANM_nodeSetTime(root(), 9.0f);
  PLAYER_chainTest(player_, chain(23, 0), root());
  EXPECT_TRUE(data(player_)->flags & PLAYERFLAG_CHAIN_PENDING);
}

TEST_F(Chains, OnceAPressIsAcceptedNoOtherRowOfTheStateCanBeTaken) {
  enter(23, 30, 5.0f);
  actions(ACTION_ATTACK1_PRESSED);
  frame();
  EXPECT_EQ(data(player_)->pendingChain, chain(23, 0));
  actions(ACTION_ATTACK2_PRESSED);  // the AB row's button
  frame();
  EXPECT_EQ(data(player_)->pendingChain, chain(23, 0));
  EXPECT_EQ(PLAYER_chainTest(player_, chain(23, 1), root()), 0);
  ANM_nodeSetTime(root(), 15.5f);
  actions(0);
  frame();
  EXPECT_EQ(state(), 24);  // AA, not AB
}

TEST_F(Chains, ARowWhoseCommitEqualsItsEarliestTimeRatesEveryPressOne) {
  PlayerChainRow row = *chain(23, 0);
  row.earliest = 16;
  row.latest = 20;
  enter(23, 30, 16.0f);
  actions(ACTION_ATTACK1_PRESSED);
  EXPECT_EQ(PLAYER_chainTest(player_, &row, root()), 1);
  EXPECT_FLOAT_EQ(data(player_)->combo.timingRating, 1.0f);
  EXPECT_TRUE(std::isfinite(data(player_)->combo.timingRating));
}

TEST_F(Chains, WithoutABlendTheNextMoveStandsAtTheOvershoot) {
  // Jump back (18) into the kick follow-up 36: window 3..9, commit 9, no blend.
  enter(18, 20, 8.5f);
  actions(ACTION_ATTACK1_PRESSED);
  frame();
  ASSERT_EQ(state(), 36);
  ASSERT_EQ(root()->id, 43);
  // 8.5 + 1 crosses 9 by 0.5: after this frame's advance it stands at 0.5.
  EXPECT_NEAR(root()->time, 0.5f, 1e-5);
  EXPECT_EQ(playertest::sent().back(), "PLAYER_ATTACK hero 43");
}

TEST_F(Chains, TheChainBlendEndsByUnlinkingTheOldAttack) {
  enter(23, 30, 14.0f);
  actions(ACTION_ATTACK1_PRESSED);
  frame();
  actions(0);
  frames(2);
  ASSERT_EQ(state(), 24);
  // The ramp of 4 frames from its start at 14 finishes on the frames after.
  for (int i = 0; i < 4 && node(30); ++i) ANIMTAB_update(player_);
  EXPECT_EQ(node(30), nullptr);
  ASSERT_NE(root(), nullptr);
  EXPECT_EQ(root()->id, 31);
  EXPECT_FALSE(data(player_)->flags & PLAYERFLAG_CHAIN_SWITCHED);
}

// --- Combo counters ----------------------------------------------------------

TEST_F(Chains, TwoAttacksWithoutAHitResetTheCountersAtTheNextAttack) {
  PlayerComboRecord& c = data(player_)->combo;
  c.comboAttacks = 2;
  c.comboHits = 0;
  c.lastTarget = 5;
  data(player_)->flags &= ~PLAYERFLAG_GAUGE_DRAINING;
  enter(23, 30);
  PLAYER_attackCombo(player_, chain(23, 0));
  EXPECT_EQ(c.comboAttacks, 1);
  EXPECT_EQ(c.comboHits, 0);
  EXPECT_EQ(c.lastTarget, 0);
  EXPECT_TRUE(data(player_)->flags & PLAYERFLAG_GAUGE_DRAINING);
  EXPECT_FLOAT_EQ(data(player_)->gauge.drainRate, 4.0f);
  // One unanswered attack is not enough.
  c.comboAttacks = 3;
  c.comboHits = 2;
  PLAYER_attackCombo(player_, chain(23, 0));
  EXPECT_EQ(c.comboAttacks, 4);
}

TEST_F(Chains, AnOpenerStartsAStringAndFollowUpsRaiseTheStage) {
  PlayerComboRecord& c = data(player_)->combo;
  c.stages[1] = {9, 2};
  enter(9, 8);
  const PlayerMoveRow* opener = PLAYER_weaponStates(1)[9].moveRows[2];
  ASSERT_EQ(opener->animId, 30);
  PLAYER_attackComboMove(player_, opener);
  EXPECT_EQ(c.comboString, 1);
  EXPECT_EQ(c.comboStage, 0);
  EXPECT_EQ(c.stages[0].ref, enemy_->script);
  EXPECT_EQ(c.stages[1].ref, 0);
  EXPECT_EQ(c.stages[1].flags, 0);
  EXPECT_EQ(c.attackSerial, 1);
  PLAYER_attackCombo(player_, chain(23, 0));
  EXPECT_EQ(c.comboStage, 1);
  EXPECT_EQ(c.stages[1].ref, enemy_->script);
  PLAYER_attackFinisher(player_, chain(24, 0));
  EXPECT_EQ(c.comboStage, 2);
  EXPECT_TRUE(data(player_)->flags & PLAYERFLAG_FINISHER);
  EXPECT_EQ(c.comboString, 1);
  EXPECT_EQ(c.attackSerial, 3);
  PLAYER_clearFinisher(player_);
  EXPECT_FALSE(data(player_)->flags & PLAYERFLAG_FINISHER);
}

TEST_F(Chains, AttackCallbacksSpeedTheStatesAnimationUpAndAnnounceIt) {
  data(player_)->attackSpeed = 1.5f;
  enter(24, 31);
  PLAYER_attackCombo(player_, chain(24, 0));
  EXPECT_FLOAT_EQ(node(31)->speed, 45.0f);
  EXPECT_EQ(playertest::sent().back(), "PLAYER_ATTACK hero 32");
}

TEST_F(Chains, FromTheLockedStandAnAttackPressOpensTheCombo) {
  placeEntity(enemy_, 3, -3);  // 45 degrees to the side: the turn takes frames
  enter(9, 8, 10.0f);
  actions(ACTION_ATTACK2_PRESSED);
  frame();
  EXPECT_EQ(state(), 26);
  EXPECT_EQ(root()->id, 33);
  EXPECT_EQ(data(player_)->combo.comboString, 1);
  EXPECT_TRUE(data(player_)->flags & PLAYERFLAG_TURN_TO_TARGET);
  EXPECT_EQ(playertest::sent().back(), "PLAYER_ATTACK hero 33");
}

TEST_F(Chains, AnAttackStateSetsItsValuesAndEndsInTheLockedStand) {
  enter(25, 32, 0.0f);  // AAA: 1.5 / 2 / 1 / 1
  data(player_)->damageMultiplier = 2.0f;
  frame();
  const float damage = WEAPON_getDamage(player_);
  EXPECT_FLOAT_EQ(data(player_)->attackMultiplier, damage * 2.0f * 1.5f * 0.8f);
  EXPECT_FLOAT_EQ(ext(player_)->pushStrength, 2.0f);
  EXPECT_EQ(ext(player_)->hitKind, 1);
  EXPECT_EQ(ext(player_)->deathKind, 1);
  data(player_)->activeMagic = 1;
  frame();
  EXPECT_FLOAT_EQ(data(player_)->attackMultiplier, damage * 2.0f * 1.5f * 2.5f);
  EXPECT_FLOAT_EQ(ext(player_)->pushStrength, 3.0f);
  data(player_)->activeMagic = 0;
  ANM_nodeSetTime(node(32), 39.5f);
  frame();
  EXPECT_EQ(state(), PSTATE_LOCKED_STAND);
  ASSERT_NE(node(8), nullptr);
  EXPECT_NEAR(node(8)->time, 20.0f, 1.01f);
}

TEST_F(Chains, AnAttackWhoseAnimationDidNotLoadEndsAtOnce) {
  enter(31, 0);  // AAB's animation 38 is not playing
  ANIMTAB_play(&table_, 8, player_);
  frame();
  EXPECT_EQ(state(), PSTATE_LOCKED_STAND);
}

// The locked stand's attack press whose animation is missing (33, the
// opener of the second attack): the move still switches the state, and the
// attack state, with no animation of its own, goes back to the locked stand.
// That is the end of the frame: the press held through the stand does not
// fire the move again in the same frame (which recursed until the stack ran
// out).
class ChainsMissingOpener : public Chains {
 protected:
  void SetUp() override {
    missing_ = {33};
    Chains::SetUp();
  }
};

TEST_F(ChainsMissingOpener, APressWhoseAnimationIsMissingEndsTheFrameInTheLockedStand) {
  enter(9, 8, 10.0f);
  for (int i = 0; i < 3; ++i) {
    actions(ACTION_ATTACK2_PRESSED);
    frame();
    EXPECT_TRUE(state() == PSTATE_LOCKED_STAND || state() == 26) << state();
  }
}

// --- Conditions and the leap -------------------------------------------------

TEST_F(Chains, SurfaceDistanceTakesBothBodiesOff) {
  // The fighters' bodies are cylinders of radius 0.5, 3 apart.
  EXPECT_NEAR(PLAYER_surfaceDistance(player_, enemy_, nullptr), 2.0f, 1e-5);
  const VEC3 point = {4, 0, 7};
  EXPECT_NEAR(PLAYER_surfaceDistance(player_, nullptr, &point), 3.5f, 1e-5);
}

TEST_F(Chains, LeapAndRestartConditionsFollowMagicOne) {
  const PlayerMoveRow* leap = PLAYER_weaponStates(1)[9].moveRows[0];
  EXPECT_EQ(PLAYER_canLeapSword(player_, leap), 0);  // no magic
  data(player_)->activeMagic = 1;
  EXPECT_EQ(PLAYER_canLeapSword(player_, leap), 1);
  EXPECT_EQ(PLAYER_canRestartSword(player_, leap), 0);  // far enough to leap
  placeEntity(enemy_, 0, -1.5f);
  EXPECT_EQ(PLAYER_canLeap(player_, leap), 0);
  EXPECT_EQ(PLAYER_canRestart(player_, leap), 1);
  data(player_)->activeMagic = 0;
  PlayerComboRecord& c = data(player_)->combo;
  c.comboAttacks = 1;
  c.lastTarget = enemy_->script;
  EXPECT_EQ(PLAYER_canRestart(player_, leap), 0);  // the same target
  c.lastTarget = enemy_->script + 1000;
  EXPECT_EQ(PLAYER_canRestart(player_, leap), 1);
  placeEntity(enemy_, 0, -1.02f);
  EXPECT_EQ(PLAYER_isTouching(player_, leap), 1);
  placeEntity(enemy_, 0, -1.1f);
  EXPECT_EQ(PLAYER_isTouching(player_, leap), 0);
}

TEST_F(Chains, TheLeapCoversItsDistanceInItsDurationAndOpensAtTheEntryTime) {
  struct Case {
    float targetY;
    float distance;  // min(surface distance, 8)
  } const cases[] = {{-3, 2}, {-12, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetY);
    placeEntity(enemy_, 0, c.targetY);
    data(player_)->activeMagic = 1;
    enter(9, 8, 10.0f);
    actions(ACTION_ATTACK1_PRESSED);
    frame();
    ASSERT_EQ(state(), PSTATE_LEAP_1);
    PlayerDataBlock* d = data(player_);
    const float s = c.distance * 6.6666667f;
    EXPECT_NEAR(d->leapStartSpeed, 1.5f * s, 1e-4);
    EXPECT_NEAR(d->leapEndSpeed, 0.25f * s, 1e-4);
    const float duration = c.distance / (1.5f * s + (0.25f * s - 1.5f * s) / 2);
    EXPECT_NEAR(d->leapDuration, duration, 1e-5);
    actions(0);
    while (state() == PSTATE_LEAP_1) frame();
    EXPECT_NEAR(d->leapDistance, c.distance, 1e-4);
    EXPECT_GT(d->leapElapsed, d->leapDuration);
    // In the frame after the leap has run out, the opener starts at the entry time.
    ASSERT_EQ(state(), 23);
    ASSERT_NE(node(30), nullptr);
    EXPECT_FLOAT_EQ(node(30)->time, 4.0f);
    EXPECT_EQ(data(player_)->combo.stages[0].ref, enemy_->script);
    data(player_)->activeMagic = 0;
  }
}

// --- The charge --------------------------------------------------------------

TEST_F(Chains, TheChargeSendsTheBloodAsDamageAndEmptiesIt) {
  struct Case {
    float blood, amount;
    int32_t hold;
  } const cases[] = {{1.0f, 20.0f, 0}, {5.0f, 50.0f, 0}, {12.0f, 100.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blood);
    playertest::sent().clear();
    data(player_)->blood = c.blood;
    data(player_)->scriptMagicHold = c.hold;
    enter(47, 27, 19.5f);
    PLAYER_chargeEnter(player_);
    frame();
    ASSERT_EQ(root()->id, 28);
    bool sent = false;
    for (const std::string& m : playertest::sent())
      if (m.find("FMESS_DAMAGED enemy damage " + playertest::num(c.amount) + " by hero") == 0) {
        sent = true;
        EXPECT_NE(m.find("hit 2 death 2 flags 0x52"), std::string::npos) << m;
      }
    EXPECT_TRUE(sent) << testing::PrintToString(playertest::sent());
    EXPECT_FLOAT_EQ(ext(player_)->pushStrength, 10.0f);
    // The timer runs out over the next frames; the blood goes unless held.
    frames(20);
    EXPECT_FLOAT_EQ(data(player_)->blood, c.hold ? c.blood : 0.0f);
    EXPECT_NE(state(), 47);
  }
}

TEST_F(Chains, TheChargeOpensOnlyAfterAThirdHitOnTheLockTarget) {
  PlayerComboRecord& c = data(player_)->combo;
  const PlayerMoveRow* charge = PLAYER_weaponStates(1)[25].moveRows[4];
  ASSERT_EQ(charge->nextState, 47);
  data(player_)->activeMagic = 1;
  c.comboStage = 2;
  c.stages[2] = {enemy_->script, 2};
  EXPECT_EQ(PLAYER_canCharge(player_, charge), 1);
  c.stages[2].flags = 1;
  EXPECT_EQ(PLAYER_canCharge(player_, charge), 0);
  c.stages[2] = {enemy_->script + 1000, 2};
  EXPECT_EQ(PLAYER_canCharge(player_, charge), 0);
  c.stages[2] = {enemy_->script, 2};
  c.comboStage = 1;
  EXPECT_EQ(PLAYER_canCharge(player_, charge), 0);
}

}  // namespace

namespace {

TEST_F(Chains, AMoveWithoutAnimationFadesTheOldOneOutOverTheNewStates) {
  // AA past 0.55 with the stick moved: to the strafe, the attack fading out.
  enter(24, 31, 20.0f);
  stick(0);
  frame();
  ASSERT_EQ(state(), PSTATE_LOCKED_STRAFE);
  AnimNode* old = node(31);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(root(), old);  // in front of what the strafe started
  ASSERT_NE(old->next, nullptr);
  EXPECT_EQ(old->next->id, 8);
  EXPECT_EQ(old->ops->kind, ANM_OP_SWAP);
  AnimOp* fade = old->ops;
  while (fade->next) fade = fade->next;
  EXPECT_EQ(fade->kind, ANM_OP_SLERP);
  EXPECT_EQ(fade->done, &PLAYER_fadedDone);
  EXPECT_EQ(data(player_)->combo.comboAttacks, 0);  // the combo was reset
  // Once faded, the old attack is gone and the stance is the root.
  for (int i = 0; i < 6 && node(31); ++i) frame();
  EXPECT_EQ(node(31), nullptr);
  ASSERT_NE(root(), nullptr);
  EXPECT_EQ(root()->id, 8);
}

TEST_F(Moves, TheSwordsBonePassStretchesTheBladeAndItsVolume) {
  struct Case {
    std::vector<const char*> bones;
    float blade[3], volume[3];
  } const cases[] = {
      {{"root", "cpBipDorran Sword", "COLL:cpBipDorran Sword"}, {1, 1, 1.5f}, {4, 2, 1}},
      {{"root", "COLL:cpBipDorran Sword"}, {1, 1, 1}, {1, 1, 1}},  // no blade: nothing more
      {{"root", "cpBipDorran Sword"}, {1, 1, 1.5f}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    Animator* a = ANM_allocAnimator(static_cast<int32_t>(c.bones.size()), c.bones.data(), nullptr, 0);
    ASSERT_NE(a, nullptr);
    for (size_t i = 0; i < c.bones.size(); ++i) ANM_module.current[i].scale = {1, 1, 1};
    PLAYER_swordBonePass(a, player_);
    const int32_t blade = ANM_findBone(a, "cpBipDorran Sword");
    const int32_t volume = ANM_findBone(a, "COLL:cpBipDorran Sword");
    const VEC3 b = blade >= 0 ? ANM_module.current[blade].scale : VEC3{1, 1, 1};
    const VEC3 v = volume >= 0 ? ANM_module.current[volume].scale : VEC3{1, 1, 1};
    EXPECT_FLOAT_EQ(b.x, c.blade[0]);
    EXPECT_FLOAT_EQ(b.y, c.blade[1]);
    EXPECT_FLOAT_EQ(b.z, c.blade[2]);
    EXPECT_FLOAT_EQ(v.x, c.volume[0]);
    EXPECT_FLOAT_EQ(v.y, c.volume[1]);
    EXPECT_FLOAT_EQ(v.z, c.volume[2]);
    ANM_freeAnimator(a);
  }
}

TEST_F(Moves, RootMotionCarriesTheOffsetAlongTheFacing) {
  struct Case {
    float facing;  // degrees
    float x, y;
  } const cases[] = {{0, 0, -1}, {90, -1, 0}, {180, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    placeEntity(player_, 0, 0);
    enter(44, 1);
    ext(player_)->facing = c.facing * 3.14159265f / 180.0f;
    data(player_)->rootMotionY = -1.0f;  // one unit forward
    frame();
    const MTX& m = MODEL_getRootLink(ext(player_)->model)->local;
    EXPECT_NEAR(m.m[3][0], c.x, 1e-4);
    EXPECT_NEAR(m.m[3][1], c.y, 1e-4);
    // The model looks along its facing.
    EXPECT_NEAR(-m.m[1][0], -std::sin(ext(player_)->facing), 1e-5);
    EXPECT_NEAR(-m.m[1][1], -std::cos(ext(player_)->facing), 1e-5);
    EXPECT_FLOAT_EQ(data(player_)->rootMotionY, 0.0f);
    EXPECT_FLOAT_EQ(ext(player_)->movementIntensity, 1.0f);
  }
}

TEST_F(Chains, TurningToTheTargetClosesInAndStopsWithinFiveDegrees) {
  placeEntity(enemy_, 3, -3);  // 45 degrees to the right of the facing
  enter(44, 1);
  ext(player_)->facing = ext(player_)->targetFacing = 0;
  data(player_)->flags |= PLAYERFLAG_TURN_TO_TARGET;
  const float aim = 7.0f * 3.14159265f / 4.0f;  // the heading of (3, -3)
  float previous = 0;
  int n = 0;
  while ((data(player_)->flags & PLAYERFLAG_TURN_TO_TARGET) && n < 100) {
    frame();
    ++n;
    const float off = std::fabs(std::remainder(ext(player_)->facing - aim, 6.2831853f));
    if (n > 1) {
      EXPECT_LT(off, previous);
    }
    previous = off;
  }
  EXPECT_LT(n, 100);
  EXPECT_NEAR(ext(player_)->facing, aim, 1e-4);
  // A target that is gone is let go.
  data(player_)->lockTarget = 999999;
  data(player_)->flags |= PLAYERFLAG_TURN_TO_TARGET;
  frame();
  EXPECT_EQ(data(player_)->lockTarget, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
