// The state machine's transition rule and the default states: idle,
// locked, lock moves, taunt, victory, block and hurt.
#include <gtest/gtest.h>

#include <algorithm>

#include "enemies/state_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace enemystates;

// Drives the real states through ENEMY_enterState and ENEMY_think and looks at where they end.
// Some tests use the normal table and compare the state pointers; others take a copy in which one
// real state remains and the rest note their slot number, so the trace shows which way the state
// was left. The two hooks here stand in the table's event entries and note that an event was
// fired. A table copied inside a test or loop is a local that the enemy only points to, so loops
// kill their enemies before the copy goes away.
class EnemyStates : public EnemyStatesUp {
 protected:
  static void idleHook(EntityRec*) { enemytest::note("event 7"); }
  static void victoryHook(EntityRec*) { enemytest::note("event 9"); }
};

TEST_F(EnemyStates, AStateEnteredTwiceDoesItsEntryWorkOnce) {
  table_.events[4] = idleHook;  // event 7
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  // The second call asks for the state the enemy is already in, so "event 7" may come only once.
  ENEMY_enterState(e, ENEMY_STATE_IDLE);
  ENEMY_enterState(e, ENEMY_STATE_IDLE);
  ENEMY_think(e);
  // The think step's AI ran; the idle entry did not come again.
  EXPECT_EQ(fakes_.trace, std::vector<std::string>({"event 7", "choose attack"}));
  EXPECT_EQ(block(e)->state, ENEMY_stateIdle);
  // Both pointers name idle once its entry is done; a state still to be entered would leave them
  // different.
  EXPECT_EQ(block(e)->previousState, ENEMY_stateIdle);
}

TEST_F(EnemyStates, AChangeInsideAStateRunsTheNewOneAtOnce) {
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  // The request is there before idle is entered, so idle wants to leave in its very first run.
  d->requests = ENEMY_RQ_LOCK;
  ENEMY_enterState(e, ENEMY_STATE_IDLE);
  // Idle handed over to locked, which did its entry in the same call.
  EXPECT_EQ(d->state, ENEMY_stateLocked);
  EXPECT_EQ(d->previousState, ENEMY_stateLocked);
  d->requests = ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK;
  // With no sequence chosen the attack has nothing to play. It drops its request and returns to
  // locked, all within the one think below.
  d->chosen = nullptr;
  ENEMY_think(e);
  // Locked left for the attack, which ended at once without a sequence.
  EXPECT_EQ(d->state, ENEMY_stateLocked);
  EXPECT_FALSE(d->requests & ENEMY_RQ_ATTACK);
}

TEST_F(EnemyStates, IdleAndLockedLeaveByTheirRequests) {
  struct Case {
    int32_t state;
    EnemyStateFn fn;
    uint32_t requests;
    uint32_t gameFlags;
    std::vector<std::string> trace;
  };
  // Most rows set a request together with a weaker one, which fixes the order. Idle prefers lock
  // to hunt, hunt to block and block to attack; locked prefers block to attack and attack to
  // moving in. Locked without a lock request leaves, to slot 6 if there is a hunt request and to
  // slot 8 if there is none.
  const Case cases[] = {
      {ENEMY_STATE_IDLE, ENEMY_stateIdle, 0, 0, {"event 7"}},
      {ENEMY_STATE_IDLE, ENEMY_stateIdle, ENEMY_RQ_LOCK | ENEMY_RQ_HUNT, 0, {"slot 11"}},
      {ENEMY_STATE_IDLE, ENEMY_stateIdle, ENEMY_RQ_HUNT | ENEMY_RQ_BLOCK, 0, {"slot 5"}},
      {ENEMY_STATE_IDLE, ENEMY_stateIdle, ENEMY_RQ_BLOCK | ENEMY_RQ_ATTACK, 0, {"slot 21"}},
      {ENEMY_STATE_IDLE, ENEMY_stateIdle, ENEMY_RQ_ATTACK, 0, {"slot 7"}},
      // The victory request first, then idle goes on.
      {ENEMY_STATE_IDLE, ENEMY_stateIdle, ENEMY_RQ_ATTACK, ENEMY_GF_VICTORY, {"slot 3", "slot 7"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, 0, 0, {"slot 8"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, ENEMY_RQ_HUNT, 0, {"slot 6"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, ENEMY_RQ_LOCK, ENEMY_GF_VICTORY, {"slot 3"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, ENEMY_RQ_LOCK | ENEMY_RQ_BLOCK | ENEMY_RQ_ATTACK, 0, {"slot 21"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK | ENEMY_RQ_MOVE_IN, 0, {"slot 7"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, ENEMY_RQ_LOCK | ENEMY_RQ_MOVE_IN, 0, {"slot 13"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, ENEMY_RQ_LOCK | ENEMY_RQ_MOVE_OUT, 0, {"slot 14"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, ENEMY_RQ_LOCK | ENEMY_RQ_MOVE_LEFT, 0, {"slot 15"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, ENEMY_RQ_LOCK | ENEMY_RQ_MOVE_RIGHT, 0, {"slot 16"}},
      {ENEMY_STATE_LOCKED, ENEMY_stateLocked, ENEMY_RQ_LOCK | ENEMY_RQ_TAUNT, 0, {"slot 18"}},
  };
  for (const Case& c : cases) {
    // Each row works on its own copy, so the fixture's table keeps its real states.
    EnemyStateTable t = table_;
    recordingTable(&t, c.state, c.fn);
    // Only the idle row without requests expects this event: an idle state that is left at once
    // does not fire it.
    t.events[4] = idleHook;
    EntityRec* e = fighter("e");
    ASSERT_NE(e, nullptr);
    block(e)->stateTable = &t;
    block(e)->requests = c.requests;
    ext(e)->gameFlags |= c.gameFlags;
    ENEMY_enterState(e, c.state);
    EXPECT_EQ(fakes_.trace, c.trace) << c.state << " " << c.requests;
    // Whichever way the state was left, the victory flag must be used up, or the victory would
    // start again.
    EXPECT_FALSE(ext(e)->gameFlags & ENEMY_GF_VICTORY);
    MSG_send(ET_KILL, e);
    killAll();
  }
}

TEST_F(EnemyStates, LockMovesPlayAtLockSpeedTimesTheClipsSpeed) {
  EntityRec* e = fighter("e", true);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(ext(e)->model, nullptr);
  EnemyDataBlock* d = block(e);
  // The expected 15 below is this 0.5 times the clip's own speed of 30.
  d->level.lockSpeed = 0.5f;
  d->requests = ENEMY_RQ_LOCK | ENEMY_RQ_MOVE_LEFT;
  ENEMY_enterState(e, ENEMY_STATE_LOCKED);
  AnimNode* n = ENEMY_rootNode(e);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->id, kWalk);
  EXPECT_FLOAT_EQ(n->speed, 15.0f);
  // The move ends with its request.
  d->requests = ENEMY_RQ_LOCK;
  ENEMY_think(e);
  EXPECT_EQ(d->state, ENEMY_stateLocked);
}

TEST_F(EnemyStates, NoTauntGoesBackToLockedAndVictoryDropsTheTarget) {
  EnemyStateTable t = table_;
  // The table's animations start at word 25, hence the subtraction. A 0 means that there is no
  // taunt to play.
  t.anims[ENEMY_ANIM_TAUNT - 25] = 0;
  t.events[0] = victoryHook;
  EntityRec* e = fighter("e");
  EntityRec* other = fighter("other");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->stateTable = &t;
  d->requests = ENEMY_RQ_LOCK | ENEMY_RQ_TAUNT;
  ENEMY_enterState(e, ENEMY_STATE_TAUNT);
  // The request must go even though nothing was played, or locked would send the enemy straight
  // back to the taunt.
  EXPECT_FALSE(d->requests & ENEMY_RQ_TAUNT);
  EXPECT_EQ(d->state, ENEMY_stateLocked);

  ENEMY_refSet(&d->target, other);
  // These three are set so that the victory has something to drop; any of them left over would
  // lead idle away again.
  d->requests = ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK | ENEMY_RQ_BLOCK;
  ext(e)->gameFlags |= ENEMY_GF_VICTORY;
  fakes_.trace.clear();
  ENEMY_think(e);
  // Without an animation the victory is over at once.
  EXPECT_EQ(ENEMY_refGet(&d->target), nullptr);
  EXPECT_EQ(d->requests & (ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK | ENEMY_RQ_BLOCK), 0u);
  EXPECT_EQ(d->state, ENEMY_stateIdle);
  // Locked, victory and idle all pass in one think, and the victory event must still come exactly
  // once.
  EXPECT_EQ(std::count(fakes_.trace.begin(), fakes_.trace.end(), "event 9"), 1);
}

TEST_F(EnemyStates, TheBlockHoldsWhileTheTargetIsCloseInFrontAndHitting) {
  struct Case {
    const char* name;
    VEC3 at;
    uint32_t sinceHit;
    int32_t targetState;
    bool holds;
    int32_t recentHits;
  };
  // The rows change one condition at a time. A distance of 2 holds and 3.5 does not. {1.0, -1.5}
  // lies about 34 degrees off the front and {1.5, -1.0} about 56, both 1.8 units away, so only the
  // angle differs. A hit 1500 ms old is too old unless the target is in state 30.
  const Case cases[] = {
      {"close, in front, hit 500 ms ago", {0, -2.0f, 0}, 500, 0, true, 0},
      {"hit exactly 1000 ms ago", {0, -2.0f, 0}, 1000, 0, true, 0},
      {"too far", {0, -3.5f, 0}, 500, 0, false, 2},
      {"outside 45 degrees", {1.5f, -1.0f, 0}, 500, 0, false, 2},
      {"inside 45 degrees", {1.0f, -1.5f, 0}, 500, 0, true, 0},
      {"hit 1500 ms ago", {0, -2.0f, 0}, 1500, 0, false, 2},
      {"hit 1500 ms ago by an attacking player", {0, -2.0f, 0}, 1500, 30, true, 0},
      {"hit 2500 ms ago", {0, -2.0f, 0}, 2500, 0, false, 0},
  };
  // Moves the clock on first, so that taking up to 2500 ms off the current time cannot fall below
  // zero.
  PF_clockAdvance(10000);
  for (const Case& c : cases) {
    EnemyStateTable t = table_;
    recordingTable(&t, ENEMY_STATE_BLOCK, ENEMY_stateBlock);
    EntityRec* e = fighter("e", true);
    EntityRec* target = standIn("target", c.at);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(target, nullptr);
    EnemyDataBlock* d = block(e);
    d->stateTable = &t;
    ENEMY_refSet(&d->target, target);
    ext(target)->state = c.targetState;
    d->lastHitTime = TIME_getGameMs() - c.sinceHit;
    d->requests = ENEMY_RQ_LOCK | ENEMY_RQ_BLOCK | ENEMY_RQ_ATTACK;
    // Starting from 5 tells three results apart: 5 if the block holds, 2 if it ends, and 0 if it
    // ends after 2500 ms without a hit.
    d->recentHits = 5;
    ENEMY_enterState(e, ENEMY_STATE_BLOCK);
    // The request is used up on entry, whether the block then holds or not.
    EXPECT_FALSE(d->requests & ENEMY_RQ_BLOCK) << c.name;
    if (c.holds) {
      EXPECT_EQ(d->state, ENEMY_stateBlock) << c.name;
      EXPECT_TRUE(d->activity & ENEMY_ACT_GUARD) << c.name;
      EXPECT_EQ(d->recentHits, 5) << c.name;
    } else {
      EXPECT_EQ(fakes_.trace.back(), "slot 11") << c.name;
      EXPECT_FALSE(d->activity & ENEMY_ACT_GUARD) << c.name;
      EXPECT_EQ(d->recentHits, c.recentHits) << c.name;
      // Ending the block sets the patience to 999 and drops the attack request, so the attack
      // asked for before the block does not follow by itself.
      EXPECT_EQ(d->attackPatience, 999) << c.name;
      EXPECT_FALSE(d->requests & ENEMY_RQ_ATTACK) << c.name;
    }
    killAll();
  }
}

TEST_F(EnemyStates, WithoutABlockAnimationTheBlockIsLockedAtOnce) {
  EnemyStateTable t = table_;
  // Without an animation the block cannot be shown, so it must hand over to locked and leave no
  // guard bit behind.
  t.anims[ENEMY_ANIM_BLOCK - 25] = 0;
  recordingTable(&t, ENEMY_STATE_BLOCK, ENEMY_stateBlock);
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  block(e)->stateTable = &t;
  block(e)->requests = ENEMY_RQ_LOCK | ENEMY_RQ_BLOCK;
  ENEMY_enterState(e, ENEMY_STATE_BLOCK);
  EXPECT_EQ(fakes_.trace, std::vector<std::string>({"slot 11"}));
  EXPECT_FALSE(block(e)->activity & ENEMY_ACT_GUARD);
}

TEST_F(EnemyStates, HurtPushFollowsTheClipAndAOnePoseClipPushesNothing) {
  // Static because the tuning keeps a pointer to the row after the loop has ended.
  static const EnemyReactionRow poseRow[] = {{0, kPose, 1.0f, 0}};
  static const EnemyReactionRow hurtRow[] = {{0, kHurt, 1.0f, 0}};
  struct Case {
    const EnemyReactionRow* row;
    float push;
  };
  for (const Case& c : {Case{hurtRow, 0.5f}, Case{poseRow, 0.0f}}) {
    tuning_.reactions = c.row;
    // With a single row in the table the choice of reaction has only one outcome.
    tuning_.reactionCount = 1;
    EntityRec* e = fighter("e", true);
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    d->knockBackSpeed = 0.5f;
    // The lock request decides where the enemy goes after the hurt state: to locked rather than
    // idle.
    d->requests = ENEMY_RQ_HURT | ENEMY_RQ_LOCK;
    ENEMY_enterState(e, ENEMY_STATE_HURT);
    EXPECT_EQ(ENEMY_animWord(e, ENEMY_ANIM_HURT), c.row->anim);
    // The running clip passes on the full knock-back speed of 0.5. The clip with one pose has no
    // length to spread a push over, so the push must be exactly 0.
    EXPECT_EQ(ext(e)->pushSpeed, c.push) << c.row->anim;
    if (c.row == poseRow) {
      // One pose has ended at once: back to the lock stance.
      EXPECT_EQ(d->state, ENEMY_stateLocked);
      EXPECT_FALSE(ext(e)->gameFlags & ENEMY_GF_HURT);
    } else {
      EXPECT_EQ(d->state, ENEMY_stateHurt);
      EXPECT_TRUE(ext(e)->gameFlags & ENEMY_GF_HURT);
    }
    killAll();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
