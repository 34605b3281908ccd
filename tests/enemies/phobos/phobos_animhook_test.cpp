// The Phobos animation hook: from which frame each attack commits Phobos,
// with and without the target seen in its special states, the playback
// speeds by frame, the whirlwind's length, the beam's damage, the swipes'
// camera yaw, the walk that turns into a run, the run's turn rates by
// distance, Phobos2's teleport after a whirlwind and the taunt's glow.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/boss/arenacam.h"
#include "enemies/boss/particlefx.h"
#include "enemies/phobos/phobos_fixture.h"
#include "game/combat/fight.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

// Each test puts a Phobos and usually a target in the world, sets the animation and frame, runs
// the hook or the taunt state for one frame, and reads back the flags, speeds, timers and
// overrides it left. The hook reads its inputs from the boss's data block, the phase state, the
// target's state and the shared PHOBOS_globals(), so a row resets whatever an earlier row could
// have changed. Table tests that need a new boss for each row end the row with killAll(). The
// arena camera, the message handlers and these counters outlive a single boss, so the tests that
// touch them set or restore them by hand.
int g_hookBeamHits = 0;
int g_hookDamaged = 0;
// Counts deliveries of FMESS_DAMAGED_INFO, not sends, so the count stays at 0 until the queue is
// delivered.
int hookCountDamaged(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_hookDamaged;
  return 0;
}

// Holds the target beside the boss, because the hook reads the target's distance and state and
// does nothing while the boss has no target.
class PhobosHook : public PhobosUp {
 protected:
  // A Phobos1 at the origin whose target stands `distance` away along -y.
  EntityRec* engaged(float distance = 4.0f) {
    EntityRec* e = phobos(1);
    // The player is only made once the boss exists, so a failure of either ends in the null return
    // and the caller's ASSERT_NE stops the test.
    target_ = e ? player({0, -distance, 0}) : nullptr;
    if (!target_) return nullptr;
    ENEMY_refSet(&bd(e)->target, target_);
    return e;
  }
  EntityRec* target_ = nullptr;
};

// Checks one frame per row. The control flags are not cleared between rows, so a row that expects
// no commitment after a committed one, such as the beam after a swipe, also shows that the hook
// drops the flag again.
TEST_F(PhobosHook, AttacksCommitAndPlayAtTheirSpeedsByFrame) {
  EntityRec* e = engaged();
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  pst(e)->stageSpeed = 0.5f;
  struct Case {
    int32_t anim;
    float t;
    int32_t playerState;
    bool committed;
    float speed;
  };
  // With stageSpeed 0.5: Body_Slam commits from 55, Stomp from 35, the
  // swipes from 47.5, Spin at once.
  const Case cases[] = {
      {PHOBOS_ANIM_BODY_SLAM, 50, 0, false, 45},  {PHOBOS_ANIM_BODY_SLAM, 53, 0, false, 15},
      {PHOBOS_ANIM_BODY_SLAM, 55, 0, true, 15},   {PHOBOS_ANIM_BODY_SLAM, 60, 0, true, 30},
      {PHOBOS_ANIM_BODY_SLAM, 10, 12, true, 45},  {PHOBOS_ANIM_STOMP, 20, 0, false, 45},
      {PHOBOS_ANIM_STOMP, 28, 0, false, 15},      {PHOBOS_ANIM_STOMP, 35, 0, true, 30},
      {PHOBOS_ANIM_STOMP, 0, 13, true, 45},       {PHOBOS_ANIM_SPIN, 5, 0, true, 30},
      {PHOBOS_ANIM_SPIN, 15, 0, true, 15},        {PHOBOS_ANIM_R_SWIPE, 30, 0, false, 65},
      {PHOBOS_ANIM_L_SWIPE, 42, 0, false, 15},    {PHOBOS_ANIM_R_SWIPE, 48, 0, true, 30},
      {PHOBOS_ANIM_L_SWIPE, 10, 12, true, 65},    {PHOBOS_ANIM_BEAM, 50, 0, false, 20},
      {PHOBOS_ANIM_BEAM, 80, 0, false, 25},       {PHOBOS_ANIM_RECOVER, 10, 0, false, 20},
      {PHOBOS_ANIM_HIT_START, 10, 0, false, 30},  {PHOBOS_ANIM_LOCK_IN_WHIRL, 5, 0, false, 12},
      {PHOBOS_ANIM_LOCK_OUT_WHIRL, 5, 0, false, 30}, {PHOBOS_ANIM_TELE_RECOVER, 5, 0, false, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "anim " << c.anim << " frame " << c.t << " state " << c.playerState);
    // The hook sets this to 1 once it meets the target in state 12 or 13. It is cleared for each
    // row so that the value read below comes from that row's frame alone.
    d->encounter[PHOBOS_ENC_STATE_SEEN] = 0;
    ext(target_)->state = c.playerState;
    hookAt(e, c.anim, c.t);
    EXPECT_EQ((d->controlFlags & PHOBOS_CF_COMMITTED) != 0, c.committed);
    EXPECT_FLOAT_EQ(rootSpeed(e), c.speed);
    EXPECT_EQ(d->encounter[PHOBOS_ENC_STATE_SEEN], c.playerState ? 1 : 0);
  }
}

// The marks record what has already run in the current animation. They start cleared, and three
// frames from 30 on must then give a single feedback run.
TEST_F(PhobosHook, TheStompsFeedbackRunsOncePerAnimation) {
  EntityRec* e = engaged();
  ASSERT_NE(e, nullptr);
  std::memset(bd(e)->attackHitMarks, 0, sizeof bd(e)->attackHitMarks);
  for (float t : {30.0f, 33.0f, 40.0f}) hookAt(e, PHOBOS_ANIM_STOMP, t);
  ASSERT_EQ(feedbackFiles_.size(), 1u);
  EXPECT_EQ(feedbackFiles_[0], "$(GLOBAL)/Chars/Phobos/Feedback/Stamp.fdb");
}

TEST_F(PhobosHook, TheWhirlwindHoldsTheAttackForItsStagesTime) {
  EntityRec* e = engaged();
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  const float dt = g_clockTiming.step;
  // With a step of zero the rows at 5.0 - dt and 5.0 would be the same case and the limit would
  // not be tested.
  ASSERT_GT(dt, 0.0f);
  struct Case {
    int32_t stage;
    float before;  // whirlTimer before the frame
    bool held;
  };
  // The whirlwind lasts stage x 0.5 + 4.5 seconds; a hit on the player
  // sets the timer to 9999.9 and ends it at once.
  const Case cases[] = {{1, 0.0f, true},         {1, 5.0f - dt, true},     {1, 5.0f, false},
                        {4, 6.5f - dt, true},    {4, 6.5f + dt, false},    {12, 10.0f, true},
                        {12, 9999.9f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << " timer " << c.before);
    *PHOBOS_stage(e) = c.stage;
    // Stage 1 lasts 1 x 0.5 + 4.5 = 5 seconds: a frame that starts at 5.0 - dt still holds the
    // attack, one that starts at 5.0 lets it go. Stage 12 lasts 10.5 seconds, so 10.0 still holds.
    pst(e)->whirlTimer = c.before;
    hookAt(e, PHOBOS_ANIM_WHIRLWIND, 5);
    // Near 9999.9 neighbouring floats lie about 0.001 apart, so the sum needs this wider
    // tolerance.
    EXPECT_NEAR(pst(e)->whirlTimer, c.before + dt, 1e-3);
    EXPECT_EQ((d->controlFlags & BOSS_CF_HOLD_STEP) != 0, c.held);
    EXPECT_TRUE(d->controlFlags & PHOBOS_CF_COMMITTED);
    EXPECT_FLOAT_EQ(d->turnRate, 0.5f);
  }
  // The lock-out ends it: timer back to 0 and whirlwindEnded noted.
  hookAt(e, PHOBOS_ANIM_LOCK_OUT_WHIRL, 1);
  EXPECT_FLOAT_EQ(pst(e)->whirlTimer, 0.0f);
  EXPECT_EQ(PHOBOS_globals()->whirlwindEnded, 1);
}

// The walk lasts (1 - stageSpeed) x 3.2 seconds, so 0.8 seconds at 0.75 and 1.92 seconds at 0.4:
// the lower stageSpeed walks longer.
TEST_F(PhobosHook, PhobosWalksForItsStagesTimeBeforeItRuns) {
  for (float stageSpeed : {0.75f, 0.4f}) {
    SCOPED_TRACE(stageSpeed);
    EntityRec* e = engaged();
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    // With the intro still pending, an idle frame would start the taunt instead of the walk.
    d->encounter[PHOBOS_ENC_INTRO_PENDING] = 0;
    pst(e)->stageSpeed = stageSpeed;
    const float walk = (1.0f - stageSpeed) * 3.2f;
    const float dt = g_clockTiming.step;
    int frames = 0;
    // The frame limit ends the loop if the run never comes, and the time checks below then fail
    // instead of the test hanging.
    while (d->encounter[PHOBOS_ENC_MOVE_MODE] != PHOBOS_MOVE_RUN && frames < 1000) {
      hookAt(e, PHOBOS_ANIM_IDLE, 0);
      ++frames;
      if (d->encounter[PHOBOS_ENC_MOVE_MODE] != PHOBOS_MOVE_RUN) {
        // The table's slots are counted from BOSS_ANIM_DYING, so an animation's slot is its id
        // less that one.
        EXPECT_EQ(d->table->anims[BOSS_ANIM_MOVE1 - BOSS_ANIM_DYING], PHOBOS_ANIM_WALK);
        EXPECT_FLOAT_EQ(rootSpeed(e), 50.0f);
        EXPECT_FLOAT_EQ(d->turnRate, 0.0872665f);
      }
    }
    // The run starts with the first frame past the walk's time.
    EXPECT_GT(static_cast<float>(frames) * dt, walk);
    EXPECT_LE(static_cast<float>(frames - 1) * dt, walk + 1e-4f);
    EXPECT_EQ(d->table->anims[BOSS_ANIM_MOVE1 - BOSS_ANIM_DYING], PHOBOS_ANIM_RUN);
    killAll();
  }
}

// The rates are in radians: 1.5 degrees at distance 12, then 2, 2.5 and 3, up to 4 degrees at
// distance 2.
TEST_F(PhobosHook, TheRunTurnsSlowerTheFartherTheTarget) {
  struct Case {
    float distance;
    float rate;
  };
  const Case cases[] = {{12.0f, 0.02617994f}, {8.0f, 0.034906585f}, {6.0f, 0.043633234f},
                        {3.0f, 0.05235988f},  {2.0f, 0.06981317f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    EntityRec* e = engaged(c.distance);
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    d->encounter[PHOBOS_ENC_INTRO_PENDING] = 0;
    d->encounter[PHOBOS_ENC_MOVE_MODE] = PHOBOS_MOVE_RUN;
    pst(e)->stageSpeed = 0.4f;
    // Starts above zero so that the zero expected below proves the run resets the timer.
    pst(e)->walkTimer = 1.0f;
    hookAt(e, PHOBOS_ANIM_RUN, 0);
    EXPECT_FLOAT_EQ(d->turnRate, c.rate);
    // This is 0.4 x 15 + 36 = 42.
    EXPECT_FLOAT_EQ(rootSpeed(e), 0.4f * 15.0f + 36.0f);
    EXPECT_FLOAT_EQ(pst(e)->walkTimer, 0.0f);
    killAll();
  }
}

TEST_F(PhobosHook, TheIntroAndTheBeamAtStages3And7StartTheTaunt) {
  struct Case {
    int32_t anim;  // played when the hook runs (the beam at its end)
    int32_t stage;
    int32_t intro;
    bool taunt;
  };
  const Case cases[] = {{PHOBOS_ANIM_IDLE, 1, 1, true},  {PHOBOS_ANIM_IDLE, 1, 0, false},
                        {PHOBOS_ANIM_BEAM, 3, 0, true},  {PHOBOS_ANIM_BEAM, 7, 0, true},
                        {PHOBOS_ANIM_BEAM, 4, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "anim " << c.anim << " stage " << c.stage << " intro " << c.intro);
    EntityRec* e = engaged();
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    d->encounter[PHOBOS_ENC_INTRO_PENDING] = c.intro;
    *PHOBOS_stage(e) = c.stage;
    // Set beforehand so that the taunt can be seen to clear it; otherwise a mark left from an
    // earlier attack would count as already run.
    d->attackHitMarks[4] = 1;
    BOSS_playAnim(PHOBOS_animTable(), c.anim, e);
    // The choice between the taunt and the run is made when the beam's animation ends, so the row
    // has to be taken there first.
    if (c.anim == PHOBOS_ANIM_BEAM) atEnd(e);
    PHOBOS_animHook(e);
    // Mode 2 means a script state drives the boss, here PHOBOS_taunt; mode 1 is the ordinary
    // fight.
    EXPECT_EQ(d->mode, c.taunt ? 2 : 1);
    if (c.taunt) {
      EXPECT_EQ(d->scriptState, PHOBOS_taunt);
      EXPECT_EQ(BOSS_rootNode(e)->id, PHOBOS_ANIM_TAUNT);
      EXPECT_EQ(d->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING], PHOBOS_ANIM_TAUNT);
      EXPECT_EQ(d->encounter[PHOBOS_ENC_INTRO_PENDING], 0);
      EXPECT_EQ(d->attackHitMarks[4], 0);
    } else if (c.anim == PHOBOS_ANIM_BEAM) {
      // After the beam Phobos runs.
      EXPECT_EQ(d->encounter[PHOBOS_ENC_MOVE_MODE], PHOBOS_MOVE_RUN);
      EXPECT_EQ(d->table->anims[BOSS_ANIM_MOVE1 - BOSS_ANIM_DYING], PHOBOS_ANIM_RUN);
    }
    // The first taunt finds the player, "player1", as the target.
    EXPECT_EQ(ENEMY_refGet(&d->target), target_);
    // Until this flag is set PHOBOS_noteHandler plays no cue and runs no feedback.
    EXPECT_EQ(PHOBOS_globals()->playerFound, c.taunt ? 1 : 0);
    killAll();
  }
}

// Runs the taunt state directly, without the hook. The field of view falls by 35 per second from
// 45 to a floor of 35, then opens to 45 again by frame 149.
TEST_F(PhobosHook, TheTauntNarrowsTheViewThenOpensItAndEndsInARun) {
  EntityRec* e = engaged();
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  PHOBOS_tauntStart(e);
  const float dt = g_clockTiming.step;
  PhobosGlobals* g = PHOBOS_globals();
  struct Case {
    float t;
    float before;  // the override before the frame
    float after;
    float speed;
  };
  const Case cases[] = {
      {10.0f, 0.0f, 45.0f - 35.0f * dt, 30.0f},  // from below 35 it jumps up
      {20.0f, 40.0f, 40.0f - 35.0f * dt, 30.0f},  // then falls
      {30.0f, 35.2f, 35.0f, 30.0f},               // never below 35
      {110.0f, 35.0f, 35.0f, 10.0f},              // slower for a few frames
      {140.0f, 35.0f, 36.0f, 30.0f},              // opening over the last frames
      {149.0f, 40.0f, 45.0f, 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    // Both overrides are written before every frame, so each row stands alone and does not build
    // on the one before.
    g->cameraFovOverride = c.before;
    g->cameraPitchOverride = 0.3f;
    BOSS_rootNode(e)->time = c.t;
    PHOBOS_taunt(e);
    EXPECT_NEAR(g->cameraFovOverride, c.after, 1e-4f);
    EXPECT_FLOAT_EQ(rootSpeed(e), c.speed);
    // The pitch override is held at zero up to frame 139 and left as it was from then on.
    EXPECT_FLOAT_EQ(g->cameraPitchOverride, c.t >= 139.0f ? 0.3f : 0.0f);
  }
  // The stamp's feedback twice, from frames 18 and 51, once each.
  EXPECT_EQ(feedbackFiles_.size(), 2u);
  // The end gives control back to the ordinary fight and zeroes both overrides. A later taunt then
  // begins below 35 and jumps to 45 again, as in the first row.
  atEnd(e);
  PHOBOS_taunt(e);
  EXPECT_EQ(d->mode, 1);
  EXPECT_EQ(d->encounter[PHOBOS_ENC_MOVE_MODE], PHOBOS_MOVE_RUN);
  EXPECT_FLOAT_EQ(g->cameraFovOverride, 0.0f);
  EXPECT_FLOAT_EQ(g->cameraPitchOverride, 0.0f);
  EXPECT_EQ(feedbackFiles_.size(), 2u);
}

// A flag set beforehand must survive and the walk timer must stay at zero, which shows that the
// hook leaves before it changes either.
TEST_F(PhobosHook, NothingRunsWithoutATarget) {
  EntityRec* e = phobos(1);
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  d->controlFlags |= PHOBOS_CF_COMMITTED;
  hookAt(e, PHOBOS_ANIM_IDLE, 0);
  EXPECT_TRUE(d->controlFlags & PHOBOS_CF_COMMITTED);
  EXPECT_FLOAT_EQ(pst(e)->walkTimer, 0.0f);
}

// Damage is counted per frame, not per collider hit: three hits in one frame still send one
// message.
TEST_F(PhobosHook, TheBeamHurtsEachFrameItHitsAPlayerOutsideStates12And13) {
  EntityRec* e = engaged();
  ASSERT_NE(e, nullptr);
  BossEffects* fx = BOSS_fx(e);
  ASSERT_NE(fx, nullptr);
  // The beam's group and colliders stand in; the collider fake answers the
  // hits of the case.
  static char beam[] = "PhobosBeam";
  // Static because the hooks below are lambdas without captures, which can name only objects of
  // static duration.
  static CollShape shape;
  fx->beam = beam;
  fx->beamColliders = beam;
  g_gameHooks.level.HELPER_playerHitShape = [](EntityRec*) -> CollShape* { return &shape; };
  g_gameHooks.fx.PART_getColliderHits = [](void*, CollShape*) -> int32_t { return g_hookBeamHits; };
  // The message has to be declared before a handler can be added to it, and it is declared here
  // only if nothing has done so yet.
  if (!MSG_find(FMESS_DAMAGED_INFO)) FIGHT_messagesInit();
  MSG_addHandler(hookCountDamaged, FMESS_DAMAGED_INFO, 0);
  struct Case {
    int32_t hits, playerState;
    bool damaged;
  };
  const Case cases[] = {{0, 0, false}, {1, 0, true}, {3, 0, true}, {1, 12, false}, {1, 13, false}, {1, 14, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hits " << c.hits << " state " << c.playerState);
    g_hookBeamHits = c.hits;
    ext(target_)->state = c.playerState;
    // The arena camera notes the player's state each frame.
    PHOBOS_cameraAdjust(e, target_, 10.0f, 0.0f, 1.0f, nullptr);
    g_hookDamaged = 0;
    // Two frames in a row, so a hurt player gets two messages and a spared one none.
    for (float t : {40.0f, 41.0f}) hookAt(e, PHOBOS_ANIM_BEAM, t);
    msg_deliverQueued();  // the frame sync hands the hits over
    EXPECT_EQ(g_hookDamaged, c.damaged ? 2 : 0);
  }
  MSG_removeHandler(hookCountDamaged, FMESS_DAMAGED_INFO);
  fx->beam = nullptr;
  fx->beamColliders = nullptr;
}

// The yaw moves by 1.45 x dt a frame, stops at 1.5 on either side and returns to zero without
// passing it: from step / 2 an idle frame gives 0, not -step / 2. A target in state 12 leaves it
// where it is during a swipe.
TEST_F(PhobosHook, TheSwipesTurnTheCameraAsideAndOtherAnimationsBringItBack) {
  EntityRec* e = engaged();
  ASSERT_NE(e, nullptr);
  // A pending intro would turn the idle rows into the start of the taunt.
  bd(e)->encounter[PHOBOS_ENC_INTRO_PENDING] = 0;
  const float step = 1.45f * g_clockTiming.step;
  struct Case {
    int32_t anim, playerState;
    float before, after;
  };
  const Case cases[] = {
      {PHOBOS_ANIM_R_SWIPE, 0, 0.0f, step},       {PHOBOS_ANIM_R_SWIPE, 0, 1.5f - step / 2, 1.5f},
      {PHOBOS_ANIM_R_SWIPE, 0, 1.5f, 1.5f},       {PHOBOS_ANIM_L_SWIPE, 0, 0.0f, -step},
      {PHOBOS_ANIM_L_SWIPE, 0, -1.5f, -1.5f},     {PHOBOS_ANIM_L_SWIPE, 12, 0.5f, 0.5f},
      {PHOBOS_ANIM_IDLE, 0, 1.0f, 1.0f - step},   {PHOBOS_ANIM_IDLE, 0, -1.0f, -1.0f + step},
      {PHOBOS_ANIM_IDLE, 0, step / 2, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "anim " << c.anim << " from " << c.before);
    bd(e)->encounter[PHOBOS_ENC_STATE_SEEN] = 0;
    ext(target_)->state = c.playerState;
    BOSS_setArenaCamOffsetX(c.before);
    hookAt(e, c.anim, 10.0f);
    EXPECT_NEAR(BOSS_getArenaCamOffsetX(), c.after, 1e-5f);
  }
  // The camera offset belongs to the arena camera, not to this boss, so it would carry over into
  // the next test.
  BOSS_arenaCamReset();
}

// Distance 12 teleports and 9 does not, and a player hurt during the whirlwind prevents it at 12
// as well.
TEST_F(PhobosHook, Phobos2TeleportsAfterAWhirlwindWhenThePlayerIsFar) {
  struct Case {
    float distance;
    int32_t hurt;
    bool teleport;
  };
  const Case cases[] = {{12.0f, 0, true}, {12.0f, 1, false}, {9.0f, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "distance " << c.distance << " hurt " << c.hurt);
    EntityRec* e = phobos(2);
    ASSERT_NE(e, nullptr);
    target_ = player({0, -c.distance, 0});
    ASSERT_NE(target_, nullptr);
    BossDataBlock* d = bd(e);
    ENEMY_refSet(&d->target, target_);
    d->encounter[PHOBOS_ENC_INTRO_PENDING] = 0;
    PhobosGlobals* g = PHOBOS_globals();
    // Set by hand here; the whirlwind's lock-out frame sets it otherwise.
    g->whirlwindEnded = 1;
    g->playerHurtByPhobos = c.hurt;
    hookAt(e, PHOBOS_ANIM_IDLE, 0.0f);
    // Both notes are used up by this one frame even when no teleport follows, so an old whirlwind
    // cannot start one later.
    EXPECT_EQ(g->whirlwindEnded, 0);
    EXPECT_EQ(g->playerHurtByPhobos, 0);
    EXPECT_EQ(d->mode, c.teleport ? 2 : 1);
    if (c.teleport) {
      EXPECT_EQ(d->scriptState, PHOBOS_teleport);
    }
    killAll();
  }
}

// Frames 97 and 98 fix the exact start of the glow, and the end of the animation must switch it
// off again, since the glow is a state of the effects and not of the animation.
TEST_F(PhobosHook, TheTauntGlowsFromFrame98UntilItEnds) {
  EntityRec* e = engaged();
  ASSERT_NE(e, nullptr);
  ASSERT_NE(BOSS_fx(e), nullptr);
  PHOBOS_tauntStart(e);
  BOSS_rootNode(e)->time = 97.0f;
  PHOBOS_taunt(e);
  EXPECT_EQ(BOSS_fx(e)->glow, 0);
  BOSS_rootNode(e)->time = 98.0f;
  PHOBOS_taunt(e);
  EXPECT_EQ(BOSS_fx(e)->glow, 1);
  atEnd(e);
  PHOBOS_taunt(e);
  EXPECT_EQ(BOSS_fx(e)->glow, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
