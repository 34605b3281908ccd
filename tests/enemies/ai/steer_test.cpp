// The hunt's speeds and the lock-move choice.
#include <gtest/gtest.h>

#include "enemies/ai/steer.h"
#include "enemies/state_fixture.h"
#include "game/combat/arbitration.h"
#include "game/main/gamestate.h"

namespace EMBER_TEST_FILE {

namespace {

// Feeds hand-written distances and move vectors into the enemy's data block, runs one steering
// step and reads back the request bits, the speed and the wanted direction. The level rows set
// here give run speeds of 10, 20, 30, 40 and 50 with a common walk speed of 1 up to 4 units, so a
// speed tells which row it came from. The derived fixture further down reuses these rows for the
// whole decision, where the chase answer picks between hunt and lock stance and an attack request
// may be sent.
class EnemySteer : public EnemyStatesUp {
 protected:
  void SetUp() override {
    EnemyStatesUp::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    for (int i = 0; i < 5; ++i) {
      levels_[i].walkRange = 4.0f;
      levels_[i].walkSpeed = 1.0f;
      levels_[i].runSpeed = 10.0f * static_cast<float>(i + 1);
    }
  }
};

// Up to 4 units the enemy walks, and over the next 3 the speed blends into its own row's run
// speed: at 5.5, halfway, 1 + 19 * 0.5 = 10.5. The streak's higher row counts only past 7, which
// is why 5.5 with a streak of 19 still gives 10.5.
TEST_F(EnemySteer, HuntSpeedsByGoalDistance) {
  struct Case {
    int32_t goalValid;
    float goalDistance;
    int32_t streak;  // the effective level rises with it
    float speed;
  };
  // Own level index 1 (run 20); a streak of 19 makes the effective row 2
  // (run 30).
  const Case cases[] = {{1, 3.9f, 0, 1.0f},  {1, 4.0f, 0, 1.0f},  {1, 5.5f, 0, 10.5f}, {1, 7.0f, 0, 20.0f},
                        {1, 7.1f, 0, 20.0f}, {1, 7.1f, 19, 30.0f}, {1, 5.5f, 19, 10.5f}, {0, 7.1f, 0, -1.0f}};
  for (const Case& c : cases) {
    EntityRec* e = fighter("e");
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    d->levelIndex = 1;
    g_enemy.counters.streak = c.streak;
    d->goalValid = c.goalValid;
    d->goalDistance = c.goalDistance;
    // A value no row produces, so the case without a valid goal shows that the speed was left
    // untouched.
    d->moveSpeed = -1.0f;
    d->move = {0.0f, 1.0f, 0.0f};
    // The hunt has to drop the lock and its sideways move but keep a pending attack.
    d->requests = ENEMY_RQ_LOCK | ENEMY_RQ_MOVE_LEFT | ENEMY_RQ_ATTACK;
    ENEMY_hunt(e);
    EXPECT_FLOAT_EQ(d->moveSpeed, c.speed) << c.goalDistance << " " << c.streak;
    if (c.goalValid) {
      EXPECT_EQ(d->requests, uint32_t{ENEMY_RQ_HUNT | ENEMY_RQ_ATTACK});
      EXPECT_FLOAT_EQ(d->wantedDirection.y, 1.0f);
    }
    killAll();
  }
  // The streak is global and not part of the enemy, so it is set back for whatever runs next.
  g_enemy.counters.streak = 0;
}

TEST_F(EnemySteer, LockMovesFromTheMoveVectorAsATable) {
  struct Case {
    const char* name;
    VEC3 move;
    float moveLength;
    bool waiting;
    float targetDistance;
    uint32_t moves;  // lock moves and 0x1 after the choice
  };
  // The model faces -y: F = (0, -1), S = (1, 0); reach 2, target-to-goal 3.
  const Case cases[] = {
      {"in: ahead and beyond the reach", {0, -1, 0}, 1.0f, false, 2.5f, ENEMY_RQ_MOVE_IN | ENEMY_RQ_HUNT},
      {"ahead within the reach: sideways test", {0.2f, -0.98f, 0}, 1.0f, false, 1.5f,
       ENEMY_RQ_MOVE_LEFT | ENEMY_RQ_HUNT},
      {"waiting: beyond target-to-goal + 1", {0, -1, 0}, 1.0f, true, 4.5f, ENEMY_RQ_MOVE_IN | ENEMY_RQ_HUNT},
      {"waiting: within it", {-0.1f, -0.99f, 0}, 1.0f, true, 3.5f, ENEMY_RQ_MOVE_RIGHT | ENEMY_RQ_HUNT},
      {"out: back and nearer than the goal", {0, 1, 0}, 1.0f, false, 2.5f, ENEMY_RQ_MOVE_OUT | ENEMY_RQ_HUNT},
      {"back but farther than the goal", {0.5f, 0.86f, 0}, 1.0f, false, 3.5f, ENEMY_RQ_MOVE_LEFT | ENEMY_RQ_HUNT},
      {"left", {1, 0, 0}, 1.0f, false, 2.5f, ENEMY_RQ_MOVE_LEFT | ENEMY_RQ_HUNT},
      {"right", {-1, 0, 0}, 1.0f, false, 2.5f, ENEMY_RQ_MOVE_RIGHT | ENEMY_RQ_HUNT},
      {"straight back beyond the goal: none", {0, 1, 0}, 1.0f, false, 3.5f, 0},
      {"too short a move", {1, 0, 0}, 0.12f, false, 2.5f, 0},
  };
  for (const Case& c : cases) {
    EntityRec* e = fighter("e", true);
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    d->level.reach = 2.0f;
    // Stepping out needs a target nearer than 3, and a waiting enemy steps in only beyond 3 + 1 =
    // 4; an admitted one compares with the reach of 2 instead.
    d->targetToGoal = 3.0f;
    d->targetDistance = c.targetDistance;
    d->move = c.move;
    d->moveLength = c.moveLength;
    d->targetDirection = {0.0f, -1.0f, 0.0f};
    if (c.waiting) ext(e)->gameFlags |= ENEMY_GF_NOT_ATTACKER;
    // Starting with the hunt bit set shows that it is cleared when no move is chosen: those rows
    // end with the lock bit alone.
    d->requests = ENEMY_RQ_HUNT;
    ENEMY_chooseLockMove(e);
    EXPECT_EQ(d->requests, c.moves | ENEMY_RQ_LOCK) << c.name;
    // The facing comes from the target direction, not from the move, so the enemy steps sideways
    // or back while looking at its target.
    EXPECT_FLOAT_EQ(d->wantedDirection.y, -1.0f) << c.name;
    killAll();
  }
}

TEST_F(EnemySteer, ANewLockMoveAtZeroAndAfterTwentyFramesOnly) {
  EntityRec* e = fighter("e", true);
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->level.reach = 2.0f;
  d->targetDistance = 2.5f;
  d->moveLength = 1.0f;
  d->move = {1, 0, 0};
  ENEMY_chooseLockMove(e);
  ASSERT_TRUE(d->requests & ENEMY_RQ_MOVE_LEFT);
  d->move = {-1, 0, 0};
  int frames = 0;
  // The first choice came at once because the timer stood at zero. Now the opposite move has to
  // wait: 20 calls bring no change and the 21st does. The cap of 40 ends the loop if the change
  // never comes.
  while (!(d->requests & ENEMY_RQ_MOVE_RIGHT) && frames < 40) {
    ENEMY_chooseLockMove(e);
    ++frames;
  }
  EXPECT_EQ(frames, 21);  // the timer passed 20 frames
  EXPECT_FLOAT_EQ(d->lockMoveTimer, 0.0f);
}

}  // namespace

namespace {

// Adds a counter for attack requests to the level rows. The message is declared only if nobody has
// done so yet, and declared_ remembers this so that TearDown removes just what SetUp added.
class EnemyDecide : public EnemySteer {
 protected:
  void SetUp() override {
    EnemySteer::SetUp();
    if (HasFatalFailure()) return;
    declared_ = !MSG_find(FIGHT_ATTACK_REQUEST);
    if (declared_)
      MSG_declare(FIGHT_ATTACK_REQUEST, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0),
                  MSG_IMMEDIATE);
    MSG_addHandler(onRequest, FIGHT_ATTACK_REQUEST, 0);
    s_requests = 0;
    // The table writes segmentChanging into this global state, so TearDown puts the saved copy
    // back.
    savedMain_ = IV_mainState;
  }
  void TearDown() override {
    IV_mainState = savedMain_;
    // The handler goes before the message it is attached to is undeclared.
    MSG_removeHandler(onRequest, FIGHT_ATTACK_REQUEST);
    if (declared_) MSG_undeclare(FIGHT_ATTACK_REQUEST);
    EnemySteer::TearDown();
  }
  static int onRequest(MsgHandle, MsgHandlerHandle, MsgWord*) {
    ++s_requests;
    return 0;
  }
  // Static because the handler is a plain function without a fixture object; it outlives a single
  // test, so it is zeroed in SetUp and before each case.
  static inline int s_requests = 0;
  bool declared_ = false;
  GameMainState savedMain_;
};

TEST_F(EnemyDecide, TheDecisionAsATable) {
  struct Case {
    const char* name;
    bool target;
    uint32_t requests;
    float distance;  // to the target along -y
    int32_t segmentChanging;
    uint32_t after;  // movement requests after the step
    int sent;
  };
  // Without a target both stances are dropped, the attack bit stays and nothing is sent. A
  // changing segment holds back only the message: the stance still switches from hunt to lock.
  const Case cases[] = {
      {"no target", false, ENEMY_RQ_HUNT | ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK, 5.0f, 0, ENEMY_RQ_ATTACK, 0},
      {"attacking faces the target", true, ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK, 5.0f, 0, ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK, 1},
      {"near: the lock stance", true, ENEMY_RQ_HUNT, 1.0f, 0, ENEMY_RQ_LOCK, 1},
      {"no request while the segment changes", true, ENEMY_RQ_HUNT, 1.0f, 1, ENEMY_RQ_LOCK, 0},
  };
  for (const Case& c : cases) {
    EntityRec* e = fighter("e", true);
    EntityRec* t = standIn("t", {0.0f, -c.distance, 0.0f});
    ASSERT_TRUE(e && t);
    EnemyDataBlock* d = block(e);
    if (c.target) ENEMY_refSet(&d->target, t);
    d->requests = c.requests;
    d->attackRange = 2.0f;
    d->targetDistance = c.distance;
    d->goalDistance = 10.0f;
    d->chaseDecision = 0;  // the raw answer held long enough
    IV_mainState.segmentChanging = c.segmentChanging;
    s_requests = 0;
    ENEMY_decide(e);
    EXPECT_EQ(d->requests, c.after) << c.name;
    EXPECT_EQ(s_requests, c.sent) << c.name;
    if ((c.requests & ENEMY_RQ_ATTACK) && c.target) {
      EXPECT_FLOAT_EQ(d->wantedDirection.y, -1.0f) << c.name;
    }
    killAll();
  }
}

TEST_F(EnemyDecide, AFarTargetIsHuntedOnceTheChaseHolds) {
  EntityRec* e = fighter("e", true);
  EntityRec* t = standIn("t", {0.0f, -8.0f, 0.0f});
  ASSERT_TRUE(e && t);
  EnemyDataBlock* d = block(e);
  ENEMY_refSet(&d->target, t);
  d->attackRange = 2.0f;
  d->targetDistance = 8.0f;
  d->goalDistance = 8.0f;
  // The hunt sets a speed only for a valid goal. At 8 units, past the blend's end at 7, that is
  // the full run speed.
  d->goalValid = 1;
  d->move = {0.0f, -1.0f, 0.0f};
  // This second doesn't count toward the hold, which starts when the first decision below sees the
  // new answer; the 250 ms after it complete the hold.
  PF_clockAdvance(1000);
  ENEMY_decide(e);
  EXPECT_FALSE(d->requests & ENEMY_RQ_HUNT);  // the new answer waits
  PF_clockAdvance(250);
  ENEMY_decide(e);
  EXPECT_TRUE(d->requests & ENEMY_RQ_HUNT);
  EXPECT_FALSE(d->requests & ENEMY_RQ_LOCK);
  EXPECT_FLOAT_EQ(d->moveSpeed, 10.0f);  // level 1's run speed
}

}  // namespace

}  // namespace EMBER_TEST_FILE
