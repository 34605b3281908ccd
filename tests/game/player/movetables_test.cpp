// The weapons' state tables: every row leads somewhere that exists, and the
// numbers that differ per weapon sit where the move graph expects them.
#include <gtest/gtest.h>

#include "game/anim/animtable.h"
#include "game/player/actions.h"
#include "game/player/behaviours.h"
#include "game/player/moves.h"
#include "game/player/update.h"

namespace EMBER_TEST_FILE {

namespace {

// Walks each row of the tables for kinds 0 to 3 and checks only that it is consistent in itself;
// the exact numbers are left to the tests below. Kind 0 repeats the states of kind 1 but fetches
// its own animation table, so that pairing is checked too. The two traces put the kind and state
// into a failure message, since the expectations alone don't say which row broke.
TEST(MoveTables, EveryRowNamesAnAnimationOfItsWeaponAndAStateThatExists) {
  for (int32_t kind = 0; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    const PlayerStateRow* states = PLAYER_weaponStates(kind);
    AnimTable* anims = ANIMTAB_playerTable(kind);
    ASSERT_NE(states, nullptr);
    ASSERT_NE(anims, nullptr);
    for (int32_t s = 0; s < PLAYER_STATE_COUNT; ++s) {
      SCOPED_TRACE(s);
      const PlayerStateRow& row = states[s];
      EXPECT_NE(row.update, nullptr);
      // An id of 0 means the state has no animation of its own, so there is nothing to look up.
      // Move rows follow the same rule, while chain rows must name an animation that is found.
      if (row.animId) {
        EXPECT_NE(ANIMTAB_find(anims, row.animId), nullptr);
      }
      for (int32_t i = 0; i < row.chainCount; ++i) {
        const PlayerChainRow* c = row.chainRows[i];
        EXPECT_NE(ANIMTAB_find(anims, c->animId), nullptr);
        EXPECT_GE(c->nextState, 0);
        EXPECT_LT(c->nextState, PLAYER_STATE_COUNT);
        // The four times of a chain row have to be in order, or the commit would fall outside its
        // own window. The sword's row from state 23 has earliest 3, blendStart 14, commit 16 and
        // latest 16, so all three comparisons hold, the last one as an equality.
        EXPECT_LE(c->earliest, c->commit);
        EXPECT_LE(c->commit, c->latest);
        EXPECT_LE(c->blendStart, c->commit);
        EXPECT_EQ(c->blendKind, 1);
        EXPECT_EQ(c->blendCallback, &PLAYER_chainBlendDone);
        EXPECT_NE(c->condition, nullptr);
        EXPECT_NE(c->onSwitch, nullptr);
      }
      for (int32_t i = 0; i < row.moveCount; ++i) {
        const PlayerMoveRow* m = row.moveRows[i];
        if (m->animId) {
          EXPECT_NE(ANIMTAB_find(anims, m->animId), nullptr);
        }
        EXPECT_GE(m->nextState, 0);
        EXPECT_LT(m->nextState, PLAYER_STATE_COUNT);
        // Move rows give their window as fractions from 0 to 1, unlike chain rows, whose times run
        // to values such as 28. A chain time put here by mistake fails the upper bound.
        EXPECT_GE(m->earliest, 0.0f);
        EXPECT_LE(m->latest, 1.0f);
        EXPECT_LE(m->earliest, m->latest);
        // The direction bounds may be negative, so a range can run across zero, for instance from
        // -45 to 45. The strict comparison below rejects an empty or reversed range.
        EXPECT_GE(m->dirFrom, -360.0f);
        EXPECT_LE(m->dirTo, 360.0f);
        EXPECT_LT(m->dirFrom, m->dirTo);
      }
    }
  }
}

// Pins the edges of the lookup: 0 is an alias of 1, the three weapons have separate tables, and a
// kind outside 0 to 3 gives null. The helpers below index the result directly, so they need a kind
// within that range.
TEST(MoveTables, KindZeroUsesTheSwordsTableAndOtherKindsHaveNone) {
  EXPECT_EQ(PLAYER_weaponStates(0), PLAYER_weaponStates(1));
  EXPECT_NE(PLAYER_weaponStates(2), PLAYER_weaponStates(1));
  EXPECT_NE(PLAYER_weaponStates(3), PLAYER_weaponStates(2));
  EXPECT_EQ(PLAYER_weaponStates(4), nullptr);
  EXPECT_EQ(PLAYER_weaponStates(-1), nullptr);
}

// The chain rows of each weapon, by from state and button: where they lead
// and their timing.
struct ChainCase {
  int32_t kind, from;
  uint32_t press;
  int32_t to, anim;
  // The order here is that of the initialisers below, not the order in time: latest comes second
  // and commit last. A new case with its numbers in time order would still compile.
  float earliest, latest, blendStart, blend, commit;
  PlayerChainSwitchFn onSwitch;
};

// Returns the first chain row whose required or alternative mask contains the button, or null if
// none does. Row order therefore matters when two rows accept the same button.
const PlayerChainRow* chainFor(int32_t kind, int32_t from, uint32_t press) {
  const PlayerStateRow& row = PLAYER_weaponStates(kind)[from];
  for (int32_t i = 0; i < row.chainCount; ++i)
    if ((row.chainRows[i]->required & press) || (row.chainRows[i]->alternative & press)) return row.chainRows[i];
  return nullptr;
}

TEST(MoveTables, ChainsLeadToTheNextHitWithTheWeaponsTiming) {
  // Two patterns help when adding a case: each target animation is the target state plus 7 (24
  // gives 31), and each blend starts 2 before the commit, which equals the latest time (14, 16,
  // 16).
  const ChainCase cases[] = {
      {1, 18, ACTION_ATTACK1_PRESSED, 36, 43, 3, 9, 7, 0, 9, PLAYER_attackPlainChain},
      {1, 23, ACTION_ATTACK1_PRESSED, 24, 31, 3, 16, 14, 4, 16, PLAYER_attackCombo},
      {1, 24, ACTION_ATTACK2_PRESSED, 31, 38, 3, 10, 8, 4, 10, PLAYER_attackFinisher},
      {1, 32, ACTION_ATTACK1_PRESSED, 33, 40, 3, 15, 13, 4, 15, PLAYER_attackFinisher},
      {2, 23, ACTION_ATTACK2_PRESSED, 29, 36, 8, 28, 26, 4, 28, PLAYER_attackCombo},
      {2, 32, ACTION_ATTACK2_PRESSED, 33, 40, 5, 18, 16, 4, 18, PLAYER_attackFinisher},
      {2, 27, ACTION_ATTACK1_PRESSED, 34, 41, 8, 25, 23, 4, 25, PLAYER_attackFinisher},
      {3, 32, ACTION_ATTACK2_PRESSED, 33, 40, 3, 26, 24, 4, 26, PLAYER_attackFinisher},
      {3, 24, ACTION_ATTACK1_PRESSED, 25, 32, 3, 11, 9, 4, 11, PLAYER_attackFinisher},
      {3, 29, ACTION_ATTACK2_PRESSED, 30, 37, 3, 12, 10, 4, 12, PLAYER_attackFinisher},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " from " << c.from);
    const PlayerChainRow* row = chainFor(c.kind, c.from, c.press);
    // This has to be fatal because the lines below dereference the row. It ends the whole test, so
    // later cases don't run after a missing row.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->nextState, c.to);
    EXPECT_EQ(row->animId, c.anim);
    EXPECT_FLOAT_EQ(row->earliest, c.earliest);
    EXPECT_FLOAT_EQ(row->latest, c.latest);
    EXPECT_FLOAT_EQ(row->blendStart, c.blendStart);
    EXPECT_FLOAT_EQ(row->blend, c.blend);
    EXPECT_FLOAT_EQ(row->commit, c.commit);
    EXPECT_EQ(row->onSwitch, c.onSwitch);
  }
  // ABA and BAB take either button.
  const PlayerChainRow* aba = chainFor(1, 29, ACTION_ATTACK1_PRESSED);
  // Finding the row with one button is not enough, since chainFor accepts either mask. The two
  // checks below fix which button sits in which.
  ASSERT_NE(aba, nullptr);
  EXPECT_EQ(aba->required, ACTION_ATTACK1_PRESSED);
  EXPECT_EQ(aba->alternative, ACTION_ATTACK2_PRESSED);
}

// The attack values of a few states per weapon.
TEST(MoveTables, AttackStatesCarryTheirWeaponsValues) {
  struct Case {
    int32_t kind, state;
    float damage, knockback;
    int32_t hit, death;
  } const cases[] = {
      {1, 5, 0.1f, 1, 0, 0},    {3, 5, 0.1f, 1, 0, 0},     {1, 23, 0.25f, 0.6f, 0, 0}, {2, 23, 0.25f, 0.6f, 0, 2},
      {3, 23, 0.25f, 1.5f, 0, 0}, {2, 28, 2, 3.45f, 2, 2}, {1, 33, 2, 2, 4, 5},       {3, 33, 2, 1, 0, 5},
      {1, 34, 2, 0.7f, 0, 5},   {2, 34, 1, 0.75f, 0, 0},   {2, 35, 0.1f, 3, 2, 2},    {1, 36, 0.1f, 3, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " state " << c.state);
    const PlayerStateRow& row = PLAYER_weaponStates(c.kind)[c.state];
    EXPECT_FLOAT_EQ(row.damageFactor, c.damage);
    EXPECT_FLOAT_EQ(row.knockbackFactor, c.knockback);
    EXPECT_EQ(row.hitKind, c.hit);
    EXPECT_EQ(row.deathKind, c.death);
    // State 5 plays animation 4, and the other states listed play their own number plus 7, so
    // state 23 must name animation 30. A new case for a state outside this pattern needs its own
    // exception here.
    EXPECT_EQ(row.animId, c.state == 5 ? 4 : c.state + 7);
  }
}

// The earliest fraction of the move row of a state that leads to `next`
// (the first such row).
float earliestTo(int32_t kind, int32_t state, int32_t next) {
  const PlayerStateRow& row = PLAYER_weaponStates(kind)[state];
  for (int32_t i = 0; i < row.moveCount; ++i)
    if (row.moveRows[i]->nextState == next) return row.moveRows[i]->earliest;
  // No valid row can have this value, because the first test requires earliest to be at least 0. A
  // missing row therefore shows up as a mismatch with the expected fraction.
  return -1.0f;
}

TEST(MoveTables, MoveFractionsDifferPerWeapon) {
  struct Case {
    int32_t state, next;
    // One column for each of kinds 1, 2 and 3. The move from state 23 to 10, for example, opens at
    // 0.65 with the sword and the gauntlets but at 0.7 with the axe.
    float sword, axe, gauntlets;
  } const cases[] = {
      {23, 12, 0.35f, 0.4f, 0.4f},  {23, 10, 0.65f, 0.7f, 0.65f}, {24, 10, 0.55f, 0.7f, 0.65f},
      {27, 10, 0.55f, 0.75f, 0.65f}, {25, 47, 0.5f, 0.6f, 0.5f},  {33, 47, 0.5f, 0.8f, 0.5f},
      {34, 39, 0.5f, 0.6f, 0.75f},  {28, 10, 0.65f, 0.78f, 0.65f}, {34, 10, 0.65f, 0.8f, 0.8f},
      {35, 36, 0.31f, 0.31f, 0.4f}, {17, 35, 0.178f, 0.178f, 0.178f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " to " << c.next);
    EXPECT_FLOAT_EQ(earliestTo(1, c.state, c.next), c.sword);
    EXPECT_FLOAT_EQ(earliestTo(2, c.state, c.next), c.axe);
    EXPECT_FLOAT_EQ(earliestTo(3, c.state, c.next), c.gauntlets);
  }
}

TEST(MoveTables, LeapsConditionsAndEntryTimesPerWeapon) {
  for (int32_t kind = 1; kind <= 3; ++kind) {
    const PlayerStateRow* t = PLAYER_weaponStates(kind);
    // Rows are picked by position here, so inserting or reordering move rows in states 9, 25 or 39
    // breaks these checks even if the behaviour stays the same.
    const PlayerMoveRow* leap = t[9].moveRows[0];
    EXPECT_EQ(leap->nextState, 39);
    EXPECT_EQ(leap->animId, 46);
    EXPECT_EQ(leap->after, &PLAYER_leapStart);
    EXPECT_EQ(leap->condition, kind == 1 ? &PLAYER_canLeapSword : &PLAYER_canLeap);
    const PlayerMoveRow* restart = t[25].moveRows[7];
    EXPECT_EQ(restart->nextState, 23);
    EXPECT_EQ(restart->condition, kind == 1 ? &PLAYER_canRestartSword : &PLAYER_canRestart);
    EXPECT_FLOAT_EQ(t[39].entryTime, kind == 1 ? 4.0f : 3.0f);
    EXPECT_FLOAT_EQ(t[40].entryTime, 3.0f);
    EXPECT_FLOAT_EQ(t[39].moveRows[0]->blend, 2.0f);
    EXPECT_EQ(t[39].moveRows[1]->condition, &PLAYER_inLeapB);
  }
}

TEST(MoveTables, TheKickNeedsAttackTwoHeldWhileTouching) {
  const PlayerStateRow& jump = PLAYER_weaponStates(1)[17];
  // The kick is expected as the last move row of state 17, so a row appended after it would be
  // tested in its place.
  const PlayerMoveRow* kick = jump.moveRows[jump.moveCount - 1];
  EXPECT_EQ(kick->nextState, 35);
  EXPECT_EQ(kick->required, ACTION_ATTACK2);
  EXPECT_EQ(kick->condition, &PLAYER_isTouching);
  EXPECT_FLOAT_EQ(kick->latest, 0.35f);
  EXPECT_FLOAT_EQ(kick->blend, 0.0f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
