// TheLost's group ambush: four TheLost enemies of the real class (their
// hide animations are absent, so each jump and landing ends at once) with a
// fixture player as their target, driven brain by brain on the manual game
// clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "enemies/core/states.h"
#include "enemies/types/lost.h"
#include "enemies/types/type_fixture.h"
#include "platform/clock.h"
#include "shell/msg/sysmsg.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

// The location hook messages the class init and shut-down send, recorded.
std::vector<std::string> g_lostHookSends;
// Turns one hook message into a line of text: the message name, then " group" if argument 0 is
// LOST_groupHook, then one word for each of the `names` arguments after it. An argument of all
// ones reads as " any", so three of them give the name followed by " group any any any". Returns
// 0.
int lostRecordHook(const char* name, MsgWord* args, int names) {
  std::string text = name;
  text += MSG_argPtr(args, 0) == reinterpret_cast<const void*>(LOST_groupHook) ? " group" : " ?";
  for (int i = 1; i <= names; ++i) text += args[i] == static_cast<MsgWord>(-1) ? " any" : " named";
  g_lostHookSends.push_back(text);
  return 0;
}
// The restart hook is recorded with no name arguments, so just its callback is checked; the free
// and remove hooks carry three more.
int lostOnRestart(MsgHandle, MsgHandlerHandle, MsgWord* args) { return lostRecordHook(BE_HOOK_RESTART, args, 0); }
int lostOnFree(MsgHandle, MsgHandlerHandle, MsgWord* args) { return lostRecordHook(BE_HOOK_FREE, args, 3); }
int lostOnRemove(MsgHandle, MsgHandlerHandle, MsgWord* args) { return lostRecordHook(BE_HOOK_REMOVE, args, 3); }

// Four pack members share the one record behind LOST_group(), and time moves only through
// PF_clockAdvance. A wave runs from RESET to WAITING, HIDING, REAPPEARING and back to RESET, and a
// phase changes when some member's brain runs after its delay has passed, so the tests must both
// advance the clock and call LOST_brain.
class LostWaves : public TypeUp {
 protected:
  void SetUp() override {
    TypeUp::SetUp();
    if (HasFatalFailure()) return;
    // The rig has to be on disk before make() runs, or the new enemies would have no model and the
    // check in the loop below would stop the test.
    writeRig(ENEMY_TYPE_THELOST, "chars/albinos_lost", "albino");
    player_ = spawn();
    ASSERT_NE(player_, nullptr);
    const char* names[4] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
      pack_[i] = make(names[i], "TheLostClass");
      ASSERT_NE(pack_[i], nullptr);
      ASSERT_NE(ext(pack_[i])->model, nullptr);
      ENEMY_refSet(&block(pack_[i])->target, player_);
      placeAt(pack_[i], 2.0f + static_cast<float>(i), 0.0f);
    }
    // The record and the counters are global, so they are set after the pack exists. A
    // lastTargeting of 3 is enough of a crowd for a wave, while 2 is not.
    LOST_clearGroup();
    g_enemy.counters.lastTargeting = 3;
    g_enemy.counters.streak = 0;
    // The first brain step opens the waiting phase; its 3000 ms pass.
    LOST_brain(pack_[0]);
    ASSERT_EQ(LOST_PHASE_WAITING, LOST_group()->phase);
    PF_clockAdvance(3000);
  }
  // Clears the shared record and counters for the next test. The record may still point at a
  // LocationBlock that was local to the test body.
  void TearDown() override {
    LOST_clearGroup();
    g_enemy.counters = EnemyCounters();
    TypeUp::TearDown();
  }

  // The lock target starts a wave.
  void lockAndHide(EntityRec* e) {
    // The lock bit stays set after this call. One brain step is enough to reach the hidden state
    // because the jump ends at once.
    block(e)->relation |= ENEMY_REL_LOCK;
    LOST_brain(e);
  }
  static bool hidden(EntityRec* e) { return block(e)->state == LOST_hiddenState; }
  // Back in the type's own states (idle, or whatever the idle state went
  // on to).
  static bool landed(EntityRec* e) {
    // Defined by exclusion, so a member that never hid also counts as landed; callers first check
    // that it was hidden.
    const EnemyStateFn s = block(e)->state;
    return s && s != LOST_hideState && s != LOST_hiddenState && s != LOST_reappearState;
  }
  static bool attacking(EntityRec* e) {
    return block(e)->state == ENEMY_typeStateTable(ENEMY_TYPE_THELOST)->states[ENEMY_STATE_ATTACK];
  }

  EntityRec* player_ = nullptr;
  EntityRec* pack_[4] = {};
};

TEST_F(LostWaves, ATheLostThinksWithTheAmbushBrain) {
  EXPECT_EQ(LOST_brain, block(pack_[0])->brain);
  EXPECT_EQ(ENEMY_typeStateTable(ENEMY_TYPE_THELOST)->states[ENEMY_STATE_IDLE], block(pack_[0])->state);
  // The ambush: level 1, two strikes of definition 2, no waits.
  const EnemyAttackSequence& s = LOST_ambushSequence;
  EXPECT_EQ(1, s.level);
  EXPECT_EQ(2, s.count);
  EXPECT_EQ(2, s.attack1);
  EXPECT_EQ(2, s.attack2);
  EXPECT_EQ(0.0f, s.wait1);
  EXPECT_EQ(0.0f, s.wait2);
  EXPECT_EQ(0, s.attack3);
}

TEST_F(LostWaves, OnlyALockedTargetInACrowdStartsAWave) {
  struct Case {
    int32_t targeting;
    bool locked;
    bool wave;
  };
  // A crowd of 2 with a lock fails and a crowd of 5 without one fails, so both conditions are
  // needed.
  const Case cases[] = {{2, true, false}, {3, true, true}, {5, false, false}};
  for (const Case& c : cases) {
    LOST_clearGroup();
    // Another member opens the waiting phase, which leaves pack_[0] untouched until the step under
    // test.
    LOST_brain(pack_[1]);
    PF_clockAdvance(3000);
    g_enemy.counters.lastTargeting = c.targeting;
    EntityRec* e = pack_[0];
    // Assigns the whole field, which also drops the lock left by the case before.
    block(e)->relation = c.locked ? static_cast<uint32_t>(ENEMY_REL_LOCK) : 0u;
    const float lurk = block(e)->level.lurkRange;
    LOST_brain(e);
    EXPECT_EQ(c.wave ? LOST_PHASE_HIDING : LOST_PHASE_WAITING, LOST_group()->phase) << c.targeting;
    EXPECT_EQ(c.wave, hidden(e)) << c.targeting;
    if (!c.wave) continue;
    // Hidden: asleep for the fight, out of reach, its lurk range halved.
    EXPECT_FALSE(ext(e)->gameFlags & ENEMY_GF_AWAKE);
    EXPECT_TRUE(ext(e)->gameFlags & ENEMY_GF_80);
    EXPECT_TRUE(block(e)->status & ENEMY_ST_KILL_PENDING);
    EXPECT_FLOAT_EQ(lurk * 0.5f, block(e)->level.lurkRange);
    // Entering the reappear state must undo the halving, otherwise the range would shrink with
    // every wave.
    ENEMY_enterStateFn(e, LOST_reappearState);
    EXPECT_FLOAT_EQ(lurk, block(e)->level.lurkRange);
    ENEMY_enterState(e, ENEMY_STATE_IDLE);
  }
}

TEST_F(LostWaves, ThePackHidesAndLandsOneEvery100Ms) {
  EntityRec *a = pack_[0], *b = pack_[1], *c = pack_[2], *d = pack_[3];
  lockAndHide(a);
  ASSERT_TRUE(hidden(a));
  // Joining: one every 100 ms, without lock or crowd.
  g_enemy.counters.lastTargeting = 0;
  PF_clockAdvance(99);
  LOST_brain(b);
  EXPECT_FALSE(hidden(b));
  PF_clockAdvance(1);
  LOST_brain(b);
  EXPECT_TRUE(hidden(b));
  // Refused although 100 ms have passed since the wave opened: b joined at this same moment and
  // restarted the gap.
  LOST_brain(c);
  EXPECT_FALSE(hidden(c));
  PF_clockAdvance(100);
  LOST_brain(c);
  EXPECT_TRUE(hidden(c));
  // Three are hidden but the count is 2, so it runs one behind the number of hidden members.
  EXPECT_EQ(2, LOST_group()->hiddenCount);
  // A late joiner within 1000 ms of the last keeps the wave open.
  PF_clockAdvance(999);
  LOST_brain(d);
  EXPECT_TRUE(hidden(d));
  // This is 1998 ms after c joined but 999 ms after d, and the wave is still open, so the 1000 ms
  // run from the latest joiner.
  PF_clockAdvance(999);
  LOST_brain(a);
  EXPECT_EQ(LOST_PHASE_HIDING, LOST_group()->phase);
  PF_clockAdvance(1);
  LOST_brain(a);
  ASSERT_EQ(LOST_PHASE_REAPPEARING, LOST_group()->phase);
  // The step that switches the phase lands nobody; a first landing needs another 100 ms.
  EXPECT_TRUE(hidden(a));
  // Landing: one every 100 ms.
  std::vector<EntityRec*> order = {a, b, c, d};
  for (EntityRec* e : order) {
    // No time has passed since the phase change or the previous landing, so this step must leave
    // the member hidden.
    LOST_brain(e);
    EXPECT_TRUE(hidden(e));
    PF_clockAdvance(100);
    LOST_brain(e);
    EXPECT_TRUE(landed(e));
    EXPECT_TRUE(ext(e)->gameFlags & ENEMY_GF_AWAKE);
    EXPECT_FALSE(block(e)->status & ENEMY_ST_KILL_PENDING);
  }
  // The wave ends 3000 ms after the last landing.
  PF_clockAdvance(2999);
  LOST_brain(a);
  EXPECT_EQ(LOST_PHASE_REAPPEARING, LOST_group()->phase);
  PF_clockAdvance(1);
  LOST_brain(a);
  EXPECT_EQ(LOST_PHASE_RESET, LOST_group()->phase);
  // Leaving RESET takes one more brain step, and the new waiting phase again holds for 3000 ms.
  LOST_brain(a);
  EXPECT_EQ(LOST_PHASE_WAITING, LOST_group()->phase);
  EXPECT_EQ(3000u, LOST_group()->stepGap);
}

TEST_F(LostWaves, ALandingGoesStraightIntoTheAmbush) {
  EntityRec* a = pack_[0];
  lockAndHide(a);
  // With nobody joining, 1000 ms close the wave on the next step, and 100 ms more allow the
  // landing.
  PF_clockAdvance(1000);
  LOST_brain(a);
  PF_clockAdvance(100);
  const uint32_t now = TIME_getGameMs();
  LOST_brain(a);
  ASSERT_TRUE(landed(a));
  EnemyDataBlock* d = block(a);
  // Straight into the two strikes of the ambush.
  EXPECT_TRUE(attacking(a));
  EXPECT_EQ(&LOST_ambushSequence, d->chosen);
  EXPECT_FALSE(d->requests & ENEMY_RQ_BLOCK);
  EXPECT_GE(d->tauntTime - now, 3000u);
  EXPECT_LE(d->tauntTime - now, 6000u);
  EXPECT_GE(g_enemy.counters.streak, 19);
  // A longer streak stays.
  g_enemy.counters.streak = 40;
  LOST_clearGroup();
  LOST_brain(pack_[1]);
  PF_clockAdvance(3000);
  lockAndHide(pack_[1]);
  PF_clockAdvance(1000);
  LOST_brain(pack_[1]);
  PF_clockAdvance(100);
  LOST_brain(pack_[1]);
  ASSERT_TRUE(landed(pack_[1]));
  EXPECT_EQ(40, g_enemy.counters.streak);
}

TEST_F(LostWaves, NobodyHidesInAChallengeSegment) {
  struct Case {
    const char* segment;
    bool hides;
  };
  // The segment name is matched without regard to case.
  const Case cases[] = {{"Challenge", false}, {"challenge", false}, {"CHALLENGE", false}, {"Arena", true}};
  for (const Case& c : cases) {
    LocationBlock where = {};
    std::snprintf(where.segmentType, sizeof where.segmentType, "%s", c.segment);
    // The whole pack moves together, since a brain in another location does not drive the wave.
    for (EntityRec* e : pack_) e->location = &where;
    LOST_clearGroup();
    LOST_brain(pack_[1]);
    PF_clockAdvance(3000);
    lockAndHide(pack_[0]);
    EXPECT_EQ(c.hides, hidden(pack_[0])) << c.segment;
    if (c.hides) {
      EXPECT_EQ(&where, LOST_group()->location);
    }
    // `where` dies with this iteration, so the members must let go of it here.
    for (EntityRec* e : pack_) {
      if (hidden(e)) ENEMY_enterState(e, ENEMY_STATE_IDLE);
      e->location = nullptr;
    }
  }
}

TEST_F(LostWaves, ARestartedLocationBringsItsHiddenBack) {
  LocationBlock where = {}, elsewhere = {};
  for (EntityRec* e : pack_) e->location = &where;
  EntityRec *a = pack_[0], *b = pack_[1];
  lockAndHide(a);
  ASSERT_TRUE(hidden(a));
  // Another location's restart, or one while waiting, changes nothing.
  LOST_groupHook(&elsewhere, nullptr);
  EXPECT_EQ(LOST_PHASE_HIDING, LOST_group()->phase);
  // The matching location resets the record but leaves a in its hidden state, which makes it the
  // straggler below.
  LOST_groupHook(&where, nullptr);
  EXPECT_EQ(LOST_PHASE_RESET, LOST_group()->phase);
  EXPECT_EQ(nullptr, LOST_group()->location);
  LOST_brain(b);
  ASSERT_EQ(LOST_PHASE_WAITING, LOST_group()->phase);
  LOST_groupHook(nullptr, nullptr);
  LOST_groupHook(&where, nullptr);
  EXPECT_EQ(LOST_PHASE_WAITING, LOST_group()->phase);
  // The straggler lands in the waiting phase.
  PF_clockAdvance(2999);
  LOST_brain(a);
  EXPECT_TRUE(landed(a));
  EXPECT_TRUE(ext(a)->gameFlags & ENEMY_GF_AWAKE);
}

TEST_F(LostWaves, AHurtTheLostSitsOutWhileTheTimerRuns) {
  EntityRec *a = pack_[0], *b = pack_[1];
  lockAndHide(a);
  PF_clockAdvance(100);
  LOST_brain(b);
  ASSERT_TRUE(hidden(b));
  PF_clockAdvance(1000);
  LOST_brain(b);
  ASSERT_EQ(LOST_PHASE_REAPPEARING, LOST_group()->phase);
  struct Case {
    uint32_t requests;
    uint32_t status;
  };
  const Case cases[] = {{ENEMY_RQ_HURT, 0}, {ENEMY_RQ_DIE, 0}, {0, ENEMY_ST_DEAD}, {0, ENEMY_ST_OFF}};
  // The landing gap has already passed, so the request or status bit is all that keeps a hidden in
  // these cases.
  PF_clockAdvance(100);
  for (const Case& c : cases) {
    block(a)->requests |= c.requests;
    block(a)->status |= c.status;
    LOST_brain(a);
    EXPECT_TRUE(hidden(a)) << c.requests << " " << c.status;
    // Each bit is taken off again so that the next case tests its own bit alone.
    block(a)->requests &= ~c.requests;
    block(a)->status &= ~c.status;
  }
  // The other lands on time.
  LOST_brain(b);
  EXPECT_TRUE(landed(b));
  const uint32_t landing = LOST_group()->start;
  EXPECT_EQ(TIME_getGameMs(), landing);
  // A brain in another location leaves the wave alone.
  LocationBlock elsewhere = {};
  a->location = &elsewhere;
  PF_clockAdvance(100);
  LOST_brain(a);
  EXPECT_TRUE(hidden(a));
  // Back in the wave's location, a lands at the same clock time, so the location alone held it
  // back.
  a->location = nullptr;
  LOST_brain(a);
  EXPECT_TRUE(landed(a));
}

TEST_F(LostWaves, TheGroupHooksOnRestartAndFreeAndLetsGoAtShutDown) {
  const MsgSignature four = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER);
  struct {
    const char* name;
    MsgHandlerFn fn;
  } const rows[] = {{BE_HOOK_RESTART, lostOnRestart}, {BE_HOOK_FREE, lostOnFree}, {BE_HOOK_REMOVE, lostOnRemove}};
  for (const auto& r : rows) {
    // A hook message that is already declared is used as it is.
    if (!MSG_find(r.name)) {
      ASSERT_TRUE(MSG_declare(r.name, nullptr, four, MSG_IMMEDIATE));
    }
    ASSERT_TRUE(MSG_addHandler(r.fn, r.name, 0));
  }
  g_lostHookSends.clear();
  // An open wave gives the class init something to clear; from a RESET record the check below
  // would prove nothing.
  lockAndHide(pack_[0]);
  ASSERT_EQ(LOST_PHASE_HIDING, LOST_group()->phase);
  ASSERT_NE(nullptr, ENEMY_typeClassInit(ENEMY_TYPE_THELOST));
  EXPECT_EQ(LOST_PHASE_RESET, LOST_group()->phase) << "the class init clears the record";
  ENEMY_moduleShutdown();
  // The vector comparison also fixes the order: restart and free first, then remove.
  EXPECT_EQ(g_lostHookSends, (std::vector<std::string>{std::string(BE_HOOK_RESTART) + " group",
                                                       std::string(BE_HOOK_FREE) + " group any any any",
                                                       std::string(BE_HOOK_REMOVE) + " group any any any"}));
  // The handlers come off before their messages are undeclared, so later tests do not add to the
  // record.
  for (const auto& r : rows) {
    MSG_removeHandler(r.fn, r.name);
    MSG_undeclare(r.name);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
