// The Phobos recovery sub-state: Body_Slam's end into Rest, Rise after the
// stage's rest time, the hit reactions' ends per kind (the push, the pillar
// band, the Phobos3 stage cap and summon arming), the pillar sequence with
// the cavern's death after the third pillar, and what each kind does when
// recover ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "enemies/boss/particlefx.h"
#include "enemies/diemos/diemos.h"
#include "enemies/phobos/encounters.h"
#include "enemies/phobos/phobos_fixture.h"
#include "shell/file/env.h"

namespace EMBER_TEST_FILE {

namespace {

// Each test puts a Phobos into a known state by hand: a kind, a stage, counters, and an animation
// set to a chosen frame. It then calls the recovery sub-state or the animation hook directly,
// without running the game loop, and reads back the mode, the script state, the root animation and
// the stage. Stage and pillar counts are reached through shared accessors and not through the
// entity alone, so table-driven tests write the ones they depend on for each row. The pillar test
// is the one that also steps whole frames, because dying takes more than a single call.
class PhobosRecovery : public PhobosUp {
 protected:
  // A Phobos of a kind at the origin, its target 4 units away along -y.
  EntityRec* engaged(int32_t kind, const char* name = "phobos") {
    EntityRec* e = phobos(kind, {0, 0, 0}, name);
    if (!e) return nullptr;
    // The player is created on the first call and kept in target_, so a test that builds one
    // Phobos per row aims them all at the same entity.
    if (!target_) target_ = player({0, -4, 0});
    if (!target_) return nullptr;
    ENEMY_refSet(&bd(e)->target, target_);
    return e;
  }
  // Plays an animation at a frame and runs the recovery sub-state once.
  static void recoverAt(EntityRec* e, int32_t id, float t) {
    // The clip is started before the time is written, because the time belongs to the root node of
    // the clip now playing. In the other order the frame would go to the previous clip.
    BOSS_playAnim(PHOBOS_animTable(), id, e);
    BOSS_rootNode(e)->time = t;
    PHOBOS_recovery(e);
  }
  // Plays an animation at its end and runs the recovery sub-state once.
  static void recoverEnd(EntityRec* e, int32_t id) {
    BOSS_playAnim(PHOBOS_animTable(), id, e);
    atEnd(e);
    PHOBOS_recovery(e);
  }
  // A Phobos can be without a root node, so the missing node gives -1 and a failed comparison
  // instead of a null read.
  static int32_t rootId(EntityRec* e) { return BOSS_rootNode(e) ? BOSS_rootNode(e)->id : -1; }
  static int32_t moveMode(EntityRec* e) { return bd(e)->encounter[PHOBOS_ENC_MOVE_MODE]; }

  EntityRec* target_ = nullptr;
};

// Drives the slam through the animation hook alone: the hook itself has to notice the clip's end
// and hand Phobos to the recovery sub-state, so PHOBOS_recovery is never called here.
TEST_F(PhobosRecovery, BodySlamEndsInRestWithAGlowAndOneSlamMore) {
  EntityRec* e = engaged(3);
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  ASSERT_NE(BOSS_fx(e), nullptr);
  PHOBOS_clearOnce(e);
  // The stomp's glow comes with the second stamp at frame 57.
  BOSS_playAnim(PHOBOS_animTable(), PHOBOS_ANIM_BODY_SLAM, e);
  // Frame 56 is the last whole frame before the stamp. Checking 0 here and 1 at 57 pins the
  // threshold from both sides.
  BOSS_rootNode(e)->time = 56.0f;
  PHOBOS_animHook(e);
  EXPECT_EQ(BOSS_fx(e)->glow, 0);
  BOSS_rootNode(e)->time = 57.0f;
  PHOBOS_animHook(e);
  EXPECT_EQ(BOSS_fx(e)->glow, 1);
  atEnd(e);
  PHOBOS_animHook(e);
  EXPECT_EQ(d->mode, 2);
  EXPECT_EQ(d->scriptState, PHOBOS_recovery);
  EXPECT_EQ(rootId(e), PHOBOS_ANIM_REST);
  // The anims array begins at BOSS_ANIM_DYING, so a slot's index is its constant minus that one.
  EXPECT_EQ(d->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING], PHOBOS_ANIM_REST);
  EXPECT_EQ(pst(e)->slams, 1);
  EXPECT_EQ(d->attackHitMarks[1], 0);
}

// Checks the rest time to within one clock step, then follows Rise to its end for the same Phobos.
TEST_F(PhobosRecovery, RestLastsTheKindsRestTimeThenPhobosRises) {
  struct Case {
    int32_t kind, stage;
    float rest;
  };
  // Phobos1 at stage 10 reads its eighth entry.
  const Case cases[] = {{1, 1, 5.0f}, {1, 10, 3.6f}, {2, 12, 3.6f}, {3, 3, 4.7f}};
  const float dt = g_clockTiming.step;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " stage " << c.stage);
    EntityRec* e = engaged(c.kind);
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    *PHOBOS_stage(e) = c.stage;
    PHOBOS_enterRecovery(e);
    // Leaves the timer one step and a little more short of the limit. With a rest of 5.0 the first
    // call brings it to 4.9999, still resting, and the second passes 5.0 and starts Rise. The
    // 0.0001 keeps float rounding from deciding the first call.
    pst(e)->restTimer = c.rest - dt - 1e-4f;
    PHOBOS_recovery(e);
    EXPECT_EQ(rootId(e), PHOBOS_ANIM_REST);
    EXPECT_FLOAT_EQ(rootSpeed(e), 60.0f);
    EXPECT_TRUE(d->controlFlags & PHOBOS_CF_COMMITTED);
    PHOBOS_recovery(e);
    EXPECT_EQ(rootId(e), PHOBOS_ANIM_RISE);
    EXPECT_EQ(d->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING], PHOBOS_ANIM_RISE);
    // The timer must be back at zero when Rise starts, or the next rest would be cut short by the
    // time already counted.
    EXPECT_FLOAT_EQ(pst(e)->restTimer, 0.0f);
    // Slow to frame 13, then the clip's speed; its end runs Phobos.
    recoverAt(e, PHOBOS_ANIM_RISE, 10.0f);
    EXPECT_FLOAT_EQ(rootSpeed(e), 8.0f);
    recoverAt(e, PHOBOS_ANIM_RISE, 20.0f);
    EXPECT_FLOAT_EQ(rootSpeed(e), 30.0f);
    recoverEnd(e, PHOBOS_ANIM_RISE);
    EXPECT_EQ(d->mode, 1);
    EXPECT_EQ(moveMode(e), PHOBOS_MOVE_RUN);
    // Clears the entities before the next row creates another Phobos under the same name.
    killAll();
  }
}

// Ends the same reaction clip under different kinds and counters. The loop does not reset
// summonArmed itself, and the one row that arms it stands last, so a row added after it would have
// to clear the flag first.
TEST_F(PhobosRecovery, TheHitReactionsEndByKind) {
  struct Case {
    int32_t kind, stage, pillarHits;
    bool pillarHit;
    int32_t hits;
    int32_t nextAnim, nextStage, nextPillarHits;
    bool armed;
  };
  const Case cases[] = {
      {1, 2, 0, false, 0, PHOBOS_ANIM_RECOVER, 2, 0, false},
      // The cavern: the stage within the band of the pillar hits so far.
      {2, 1, 0, false, 0, PHOBOS_ANIM_RECOVER, 2, 0, false},
      {2, 4, 0, false, 0, PHOBOS_ANIM_RECOVER, 4, 0, false},
      {2, 2, 1, false, 0, PHOBOS_ANIM_RECOVER, 5, 1, false},
      {2, 8, 1, false, 0, PHOBOS_ANIM_RECOVER, 8, 1, false},
      {2, 6, 2, false, 0, PHOBOS_ANIM_RECOVER, 9, 2, false},
      {2, 12, 2, false, 0, PHOBOS_ANIM_RECOVER, 12, 2, false},
      // Against a lit pillar: the pillar sequence, one pillar more.
      {2, 3, 0, true, 0, PHOBOS_ANIM_DAMAGED, 5, 1, false},
      {2, 6, 1, true, 0, PHOBOS_ANIM_DAMAGED, 9, 2, false},
      // The closing fight: one stage up to 12; the second hit arms the
      // summon.
      {3, 4, 0, false, 1, PHOBOS_ANIM_RECOVER, 5, 0, false},
      {3, 12, 0, false, 2, PHOBOS_ANIM_RECOVER, 12, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " stage " << c.stage << " pillars " << c.pillarHits);
    EntityRec* e = engaged(c.kind);
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    PhobosGlobals* g = PHOBOS_globals();
    *PHOBOS_stage(e) = c.stage;
    g->pillarHits = c.pillarHits;
    pst(e)->hits = c.hits;
    if (c.pillarHit) pst(e)->flags |= PHOBOS_F_PILLAR_HIT;
    // The reaction flag and the hit mark below are set by hand so that the checks after the call
    // prove they were cleared, not merely never set.
    ext(e)->gameFlags |= BOSS_GF_IN_REACTION;
    d->mode = 2;
    d->scriptState = PHOBOS_recovery;
    d->attackHitMarks[0] = 1;
    recoverEnd(e, PHOBOS_ANIM_HIT_STILL);
    EXPECT_EQ(rootId(e), c.nextAnim);
    EXPECT_EQ(*PHOBOS_stage(e), c.nextStage);
    EXPECT_EQ(g->pillarHits, c.nextPillarHits);
    EXPECT_EQ(g->summonArmed, c.armed ? 1 : 0);
    EXPECT_FALSE(ext(e)->gameFlags & BOSS_GF_IN_REACTION);
    EXPECT_EQ(d->attackHitMarks[0], 0);
    EXPECT_EQ(d->mode, 2);
    killAll();
  }
}

// One call moves Phobos by push speed times one clock step, here 12 * dt along +x. The second
// call, at frame 21, expects the same x again: the push covers frame 20 and no longer acts one
// frame later.
TEST_F(PhobosRecovery, AHitPushesPhobosForTwentyFrames) {
  EntityRec* e = engaged(1);
  ASSERT_NE(e, nullptr);
  pst(e)->pushSpeed = 12.0f;
  pst(e)->pushDirection = {1.0f, 0.0f, 0.0f};
  const float dt = g_clockTiming.step;
  VEC3 at;
  recoverAt(e, PHOBOS_ANIM_HIT_STILL, 20.0f);
  ASSERT_TRUE(BOSS_position(e, &at));
  EXPECT_NEAR(at.x, 12.0f * dt, 1e-4f);
  recoverAt(e, PHOBOS_ANIM_HIT_STILL, 21.0f);
  ASSERT_TRUE(BOSS_position(e, &at));
  EXPECT_NEAR(at.x, 12.0f * dt, 1e-4f);
}

// Covers what follows the recover clip. Phobos2 with a new pillar (1 against a last count of 0)
// goes to the beam, while equal counts leave the choice to the stage: 7 taunts, 6 runs. Phobos3
// summons after two hits, and with a Diemos3 out it vanishes after two slams but runs after one.
TEST_F(PhobosRecovery, RecoverEndsByKindAndStage) {
  enum Outcome { RUN, BEAM, TAUNT, SUMMON, VANISH };
  struct Case {
    int32_t kind, stage, pillarHits, lastPillarHits, hits, slams;
    bool summoned;
    Outcome outcome;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 0, 0, false, RUN},     {1, 2, 0, 0, 0, 0, false, RUN},    {1, 3, 0, 0, 0, 0, false, TAUNT},
      {1, 4, 0, 0, 0, 0, false, RUN},     {1, 5, 0, 0, 0, 0, false, BEAM},   {1, 10, 0, 0, 0, 0, false, BEAM},
      {2, 5, 1, 0, 0, 0, false, BEAM},    {2, 7, 1, 1, 0, 0, false, TAUNT},  {2, 11, 2, 2, 0, 0, false, TAUNT},
      {2, 6, 1, 1, 0, 0, false, RUN},     {3, 2, 0, 0, 2, 0, false, SUMMON}, {3, 2, 0, 0, 1, 0, false, RUN},
      {3, 2, 0, 0, 0, 2, true, VANISH},   {3, 2, 0, 0, 0, 1, true, RUN},
  };
  for (const Case& c : cases) {
    // The row number comes from pointer subtraction, which works because c is a reference into the
    // array. Looping by value would break it.
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " stage " << c.stage << " case " << (&c - cases));
    EntityRec* e = engaged(c.kind);
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    PhobosGlobals* g = PHOBOS_globals();
    *PHOBOS_stage(e) = c.stage;
    g->pillarHits = c.pillarHits;
    g->lastPillarHits = c.lastPillarHits;
    pst(e)->hits = c.hits;
    pst(e)->slams = c.slams;
    EntityRec* diemos3 = c.summoned ? diemos(3, {3, 3, 0}, "diemos") : nullptr;
    if (c.summoned) {
      ASSERT_NE(diemos3, nullptr);
      ENEMY_refSet(&pst(e)->summoned, diemos3);
      // A nonzero count makes the reset visible: the vanish row expects it to be 0 afterwards.
      DIEMOS_state(diemos3)->spawned = 4;
    }
    d->mode = 2;
    d->scriptState = PHOBOS_recovery;
    // Walk is neither of the modes expected below, so a mode left untouched cannot pass for run or
    // beam.
    d->encounter[PHOBOS_ENC_MOVE_MODE] = PHOBOS_MOVE_WALK;
    recoverEnd(e, PHOBOS_ANIM_RECOVER);
    switch (c.outcome) {
      case RUN:
      case BEAM:
        EXPECT_EQ(d->mode, 1);
        EXPECT_EQ(moveMode(e), c.outcome == RUN ? PHOBOS_MOVE_RUN : PHOBOS_MOVE_BEAM);
        break;
      case TAUNT:
        EXPECT_EQ(d->mode, 2);
        EXPECT_EQ(d->scriptState, PHOBOS_taunt);
        EXPECT_EQ(rootId(e), PHOBOS_ANIM_TAUNT);
        break;
      case SUMMON:
        EXPECT_EQ(d->mode, 1);
        EXPECT_EQ(rootId(e), PHOBOS_ANIM_SUMMON);
        EXPECT_EQ(d->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING], PHOBOS_ANIM_SUMMON);
        break;
      case VANISH:
        EXPECT_EQ(d->mode, 2);
        EXPECT_EQ(d->scriptState, PHOBOS_vanish);
        EXPECT_EQ(DIEMOS_state(diemos3)->spawned, 0);
        break;
    }
    // The new pillar count must be remembered once it has been acted on, or the next recover would
    // see the same pillar as new again.
    if (c.kind == 2 && c.pillarHits != c.lastPillarHits) {
      EXPECT_EQ(g->lastPillarHits, c.pillarHits);
    }
    killAll();
  }
}

// Walks the sequence by setting the frame before each call, then repeats the reaction with two
// pillars already counted to reach the death.
TEST_F(PhobosRecovery, ThePillarSequenceThenTheThirdPillarKillsPhobos2) {
  const std::string dir = path("segment");
  std::filesystem::create_directories(dir);
  // The script paths start with $(SEGMENT), so the variable has to point at the scratch folder,
  // and both files have to exist, before the events are loaded.
  ENV_set("SEGMENT", dir.c_str());
  const char* const files[2] = {"$(SEGMENT)/Cavern_lightOff.se", "$(SEGMENT)/Cavern_end.se"};
  std::ofstream(dir + "/Cavern_lightOff.se") << "[PARAMS] \nwaitFrame\n";
  std::ofstream(dir + "/Cavern_end.se") << "[PARAMS] \nwaitFrame\n";
  const int32_t lightOff = SE_loadEvent(files[0]);
  const int32_t end = SE_loadEvent(files[1]);
  ASSERT_GE(lightOff, 0);
  ASSERT_GE(end, 0);
  EntityRec* e = engaged(2);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(fighter("pillar2", true, {10, 0, 0}), nullptr);
  BossDataBlock* d = bd(e);
  PhobosGlobals* g = PHOBOS_globals();
  // Pillar indices start at 0 and the names at 1, so index 1 goes with the fighter "pillar2" at x
  // = 10.
  int32_t* pillar = PHOBOS_pillarState(1);
  ASSERT_NE(pillar, nullptr);
  *pillar = 1;
  g->currentPillar = 1;
  pst(e)->flags |= PHOBOS_F_PILLAR_HIT;
  d->mode = 2;
  d->scriptState = PHOBOS_recovery;
  recoverEnd(e, PHOBOS_ANIM_HIT_STILL);
  ASSERT_EQ(rootId(e), PHOBOS_ANIM_DAMAGED);
  EXPECT_EQ(g->pillarHits, 1);
  // Placed two units before the pillar, facing it, without lock-on.
  PHOBOS_recovery(e);
  VEC3 at;
  ASSERT_TRUE(BOSS_position(e, &at));
  // The pillar's x of 10 less the two units of distance gives 8.
  EXPECT_NEAR(at.x, 8.0f, 1e-3f);
  EXPECT_NEAR(at.y, 0.0f, 1e-3f);
  EXPECT_FALSE(d->controlFlags & BOSS_CF_LOCK_ON);
  EXPECT_EQ(g->litPillar, 1);
  EXPECT_FLOAT_EQ(rootSpeed(e), 7.5f);
  // Frame 20 is where the pillar's state goes from 1 to 2, the hit flag is used up and the slow
  // 7.5 speed gives way to 30.
  BOSS_rootNode(e)->time = 20.0f;
  PHOBOS_recovery(e);
  EXPECT_EQ(*pillar, 2);
  EXPECT_FALSE(pst(e)->flags & PHOBOS_F_PILLAR_HIT);
  EXPECT_FLOAT_EQ(rootSpeed(e), 30.0f);
  BOSS_rootNode(e)->time = 27.0f;
  PHOBOS_recovery(e);
  BOSS_rootNode(e)->time = 28.0f;
  PHOBOS_recovery(e);
  // Counted after both frame 27 and frame 28, so the light-off event has to start once and not on
  // each call.
  EXPECT_EQ(eventRuns(lightOff), 1);
  BOSS_rootNode(e)->time = 43.0f;
  PHOBOS_recovery(e);
  EXPECT_EQ(rootId(e), PHOBOS_ANIM_RECOVER);
  EXPECT_TRUE(d->controlFlags & BOSS_CF_LOCK_ON);

  // The third pillar: the reaction's end hands Phobos2 to its dying.
  g->pillarHits = 2;
  pst(e)->flags |= PHOBOS_F_PILLAR_HIT;
  recoverEnd(e, PHOBOS_ANIM_HIT_STILL);
  EXPECT_TRUE(d->requests & BOSS_RQ_DYING);
  // The limit of 300 frames turns a death that never comes into a failed assertion instead of an
  // endless loop.
  for (int i = 0; i < 300 && !(ext(e)->gameFlags & GAMEFLAG_DEAD); ++i) frame(e);
  ASSERT_TRUE(ext(e)->gameFlags & GAMEFLAG_DEAD);
  // Some frames pass after death so that a second start of the end event would show up in the
  // count.
  for (int i = 0; i < 5; ++i) frame(e);
  EXPECT_EQ(eventRuns(end), 1);
  // Running scripts are stopped before the events they were started from are unloaded.
  SE_killAllProcesses();
  for (const char* f : files) SE_unloadEvent(f);
}

// Calls the band function alone, so one Phobos serves every row. The stage goes up by one and is
// then held inside the band: with one pillar, 7 becomes 8 and 8 stays 8, while 1 would become 2
// and is lifted to 5. With two pillars the band is 9 to 12, so 5 becomes 9.
TEST_F(PhobosRecovery, ThePillarBandKeepsTheStageWithinThePillarsSoFar) {
  EntityRec* e = engaged(2);
  ASSERT_NE(e, nullptr);
  struct Case {
    int32_t pillarHits, stage, next;
  };
  const Case cases[] = {{0, 1, 2}, {0, 4, 4}, {1, 1, 5}, {1, 7, 8}, {1, 8, 8}, {2, 5, 9}, {2, 11, 12}, {2, 12, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pillarHits << " " << c.stage);
    PHOBOS_globals()->pillarHits = c.pillarHits;
    *PHOBOS_stage(e) = c.stage;
    PHOBOS_stageBand(e);
    EXPECT_EQ(*PHOBOS_stage(e), c.next);
  }
}

// Both conditions are needed: two slams without a Diemos3, or a Diemos3 with one slam, send Phobos
// back to the fight.
TEST_F(PhobosRecovery, Phobos3WithItsSlamsDoneVanishesWhenItRises) {
  struct Case {
    bool summoned;
    int32_t slams;
    bool vanish;
  };
  const Case cases[] = {{true, 2, true}, {true, 1, false}, {false, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "summoned " << c.summoned << " slams " << c.slams);
    EntityRec* e = engaged(3);
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    EntityRec* diemos3 = c.summoned ? diemos(3, {3, 3, 0}, "diemos") : nullptr;
    if (c.summoned) {
      ASSERT_NE(diemos3, nullptr);
      ENEMY_refSet(&pst(e)->summoned, diemos3);
      DIEMOS_state(diemos3)->spawned = 4;
    }
    pst(e)->slams = c.slams;
    d->mode = 2;
    d->scriptState = PHOBOS_recovery;
    recoverEnd(e, PHOBOS_ANIM_RISE);
    // Expected in the vanishing row too, so the run mode is set whether or not Phobos leaves.
    EXPECT_EQ(moveMode(e), PHOBOS_MOVE_RUN);
    EXPECT_EQ(d->mode, c.vanish ? 2 : 1);
    if (c.vanish) {
      EXPECT_EQ(d->scriptState, PHOBOS_vanish);
      EXPECT_EQ(DIEMOS_state(diemos3)->spawned, 0);
    }
    killAll();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
