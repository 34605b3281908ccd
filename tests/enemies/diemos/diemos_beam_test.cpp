// The sag, the approach and the beam grab: the stage's sag loops, the rise
// into the approach, rematerialising near the player within 3, 10 or 100
// units, and the beam's hit or miss with what each does to the player and
// the enemies.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/diemos/diemos_fixture.h"
#include "game/player/player.h"
#include "game/player/playercmds.h"
#include "shell/msg/sysmsg.h"

namespace EMBER_TEST_FILE {

namespace {

class DiemosBeam : public DiemosUp {
 protected:
  void SetUp() override {
    DiemosUp::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be asked for here
    // before going on.
    if (HasFatalFailure()) return;
    // Supplies the nodes among which the approach looks for a place to rematerialise.
    ASSERT_TRUE(useNetwork(12, 12));
  }
  static float dist(EntityRec* a, EntityRec* b) {
    const VEC3 p = ECOLL_modelPosition(a), q = ECOLL_modelPosition(b);
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
  }
  // Starts the beam grab at once.
  void beam(EntityRec* e) {
    // Mode 2 together with a script state makes the next frame run that state, which skips the sag
    // and the approach.
    bd(e)->mode = 2;
    bd(e)->scriptState = DIEMOS_beamGrab;
  }
  // Runs the grab past the frame where Diemos stops turning.
  bool pastTurning(EntityRec* e) {
    // The limit turns an animation that never gets there into a failed assertion instead of an
    // endless loop. The time is looked at before each step, and the root node may be null.
    for (int i = 0; i < 200; ++i) {
      AnimNode* n = BOSS_rootNode(e);
      if (slotOf(e) == DIEMOS_ANIM_BEAM_IN && n && n->time > 41.0f) return true;
      frame(e);
    }
    return false;
  }
};

TEST_F(DiemosBeam, TheSagLoopsThenRisesIntoTheApproach) {
  EntityRec* e = diemos(1, {5, 5, 0});
  ASSERT_NE(e, nullptr);
  ASSERT_NE(player({9, 9, 0}), nullptr);
  useGroup();
  DiemosState* s = st(e);
  // With the whole first wave counted as spawned, the summoning has nothing left to send and hands
  // over to the sag.
  s->spawned = DIEMOS_waveRows(1)[0].total;
  DIEMOS_summonControl(e);
  EXPECT_EQ(bd(e)->mode, 2);
  EXPECT_EQ(bd(e)->scriptState, DIEMOS_sag);
  frame(e);
  EXPECT_EQ(slotOf(e), DIEMOS_ANIM_DROP);
  EXPECT_EQ(s->phase, DIEMOS_PHASE_SAG);
  // The first sag frame clears the count again, and the gauge follows it down to 0.
  EXPECT_EQ(s->spawned, 0);
  EXPECT_EQ(seen_.gauge.back(), 0);
  EXPECT_TRUE(bd(e)->controlFlags & BOSS_CF_LOCK_ON);
  ASSERT_TRUE(runUntilSlot(e, DIEMOS_ANIM_SAGGING));
  // The flag holds while the sagging loop plays and is gone once the rise begins.
  EXPECT_TRUE(s->flags & DIEMOS_F_VULNERABLE);
  // The stage's row asks for two cycles.
  int frames = 0;
  while (slotOf(e) == DIEMOS_ANIM_SAGGING && frames < 200) {
    frame(e);
    ++frames;
  }
  EXPECT_EQ(slotOf(e), DIEMOS_ANIM_RISE);
  EXPECT_EQ(s->sagLoops, 2);
  // Two cycles of ten frames make 20; the margin of 2 allows for the frames at either end of the
  // loop.
  EXPECT_NEAR(frames, 2 * 10, 2);
  EXPECT_FALSE(s->flags & DIEMOS_F_VULNERABLE);
  ASSERT_TRUE(runUntilSlot(e, DIEMOS_ANIM_DEMATERIALISE));
  EXPECT_EQ(bd(e)->scriptState, DIEMOS_approach);
}

TEST_F(DiemosBeam, RematerialisingTakesANodeWithin3Then10Then100UnitsOfThePlayer) {
  struct Case {
    VEC3 player;
    float within;
    bool grabs;
  };
  // The player moves further from the nodes each time, so the search has to widen from 3 to 10 and
  // then to 100. After the widest search Diemos does not grab.
  const Case cases[] = {{{9, 9, 0}, 3.0f, true}, {{20, 5, 0}, 10.0f, true}, {{40, 5, 0}, 100.0f, false}};
  EntityRec* p = player({0, 0, 0});
  ASSERT_NE(p, nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Each case gets a fresh Diemos under its own name, while the one player is merely moved.
    EntityRec* e = diemos(1, {2, 2, 0}, ("d" + std::to_string(n)).c_str());
    ASSERT_NE(e, nullptr);
    ECOLL_setModelPosition(p, c.player);
    bd(e)->mode = 2;
    bd(e)->scriptState = DIEMOS_approach;
    ASSERT_TRUE(runUntilSlot(e, DIEMOS_ANIM_REMATERIALISE));
    const float d = dist(e, p);
    EXPECT_LE(d, c.within + 1e-3f);
    // Landing beyond the narrower radius shows that the search had to widen, as a node within 3
    // units would have been taken first.
    if (c.within > 3.0f) {
      EXPECT_GT(d, 3.0f);
    }
    if (c.within > 10.0f) {
      EXPECT_GT(d, 10.0f);
    }
    while (slotOf(e) == DIEMOS_ANIM_REMATERIALISE) frame(e);
    if (c.grabs) {
      EXPECT_EQ(slotOf(e), DIEMOS_ANIM_BEAM_IN);
      EXPECT_EQ(bd(e)->scriptState, DIEMOS_beamGrab);
    } else {
      // Too far for the beam, Diemos goes back to mode 1 and its sweep attack, and the lock-on is
      // withdrawn.
      EXPECT_EQ(bd(e)->mode, 1);
      EXPECT_EQ(slotOf(e), DIEMOS_ANIM_SWEEP_ATTACK);
      EXPECT_FALSE(bd(e)->controlFlags & BOSS_CF_LOCK_ON);
    }
    release(e);
    ++n;
  }
}

TEST_F(DiemosBeam, WithoutANodeTheApproachLeavesDiemosWhereItIs) {
  // Without a current level there are no nodes to search, so Diemos comes back at (2, 2). The
  // player is then about 38 units away, and the sweep attack follows instead of the beam.
  ECOLL_setCurrentLevel(nullptr);
  EntityRec* e = diemos(1, {2, 2, 0});
  ASSERT_NE(player({40, 5, 0}), nullptr);
  bd(e)->mode = 2;
  bd(e)->scriptState = DIEMOS_approach;
  ASSERT_TRUE(runUntilSlot(e, DIEMOS_ANIM_REMATERIALISE));
  EXPECT_NEAR(ECOLL_modelPosition(e).x, 2.0f, 1e-4f);
  EXPECT_NEAR(ECOLL_modelPosition(e).y, 2.0f, 1e-4f);
  ASSERT_TRUE(runUntilSlot(e, DIEMOS_ANIM_SWEEP_ATTACK));
  EXPECT_EQ(bd(e)->mode, 1);
}

TEST_F(DiemosBeam, AnUnarmedApproachGrabsAPlayerWithin5AtOnce) {
  EntityRec* e = diemos(1, {5, 5, 0});
  // From (5, 5) to (5, 1) is 4 units, inside the 5 that let the approach skip the dematerialising.
  ASSERT_NE(player({5, 1, 0}), nullptr);
  bd(e)->mode = 2;
  bd(e)->scriptState = DIEMOS_approach;
  frame(e);
  EXPECT_EQ(slotOf(e), DIEMOS_ANIM_BEAM_IN);
  // Armed by a light, it dematerialises all the same.
  EntityRec* f = diemos(2, {5, 5, 0}, "armed");
  st(f)->flags |= DIEMOS_F_ARMED;
  bd(f)->mode = 2;
  bd(f)->scriptState = DIEMOS_approach;
  frame(f);
  EXPECT_EQ(slotOf(f), DIEMOS_ANIM_DEMATERIALISE);
}

TEST_F(DiemosBeam, TheBeamHitsAPlayerInFrontWithin10Units) {
  struct Case {
    float distance, degrees;
    bool control;
    bool hits;
  };
  // Each miss differs from the first hit in one thing: distance, angle or control. The beam's
  // reach thus lies between 9 and 11 units and its half angle between 15 and 30 degrees.
  const Case cases[] = {{9.0f, 0.0f, true, true},
                        {9.0f, 15.0f, true, true},
                        {11.0f, 0.0f, true, false},
                        {9.0f, 30.0f, true, false},
                        {9.0f, 0.0f, false, false}};
  EntityRec* p = player({5, -4, 0});
  ASSERT_NE(p, nullptr);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    EntityRec* e = diemos(1, {5, 5, 0}, ("d" + std::to_string(n)).c_str());
    // The case before moved the player, so he is put back 9 units from Diemos for the turning
    // part.
    ECOLL_setModelPosition(p, {5, -4, 0});
    // A player out of control is not a target.
    if (c.control)
      PLAYER_data(p)->flags &= ~PLAYERFLAG_NO_CONTROL;
    else
      PLAYER_data(p)->flags |= PLAYERFLAG_NO_CONTROL;
    // A bystander, there to show whether the beam freezes the other enemies.
    EntityRec* other = fighter(("o" + std::to_string(n)).c_str());
    ASSERT_TRUE(e && p && other);
    // Filled again for each case, since a hit before it has drained some.
    PLAYER_data(p)->blood = 5.0f;
    beam(e);
    frame(e);
    EXPECT_EQ(st(e)->phase, DIEMOS_PHASE_BEAM);
    EXPECT_EQ(seen_.groupStatus[DIEMOS_FX_PRE], 1);
    // The player may be moved only after this point; earlier Diemos would still turn after him and
    // spoil the angle.
    ASSERT_TRUE(pastTurning(e));
    EXPECT_EQ(st(e)->phase, DIEMOS_PHASE_NORMAL);
    // The player stands where the case puts him, in front of Diemos (which
    // faces along its negative Y axis).
    const MTX m = MODEL_getRootLink(ext(e)->model)->local;
    const VEC3 at = ECOLL_modelPosition(e);
    const float a = c.degrees * 3.14159265f / 180.0f;
    // Row 1 of the matrix is the Y axis, negated to point forward, and row 0 is the sideways axis.
    // Height is left out so that the player stands level with Diemos.
    const VEC3 front = {-m.m[1][0], -m.m[1][1], 0.0f}, side = {m.m[0][0], m.m[0][1], 0.0f};
    // The offset keeps its length while the angle changes: 9 units at 15 degrees is about 8.69
    // forward and 2.33 sideways.
    ECOLL_setModelPosition(p, {at.x + c.distance * (std::cos(a) * front.x + std::sin(a) * side.x),
                               at.y + c.distance * (std::cos(a) * front.y + std::sin(a) * side.y), at.z});
    while (slotOf(e) == DIEMOS_ANIM_BEAM_IN) frame(e);
    EXPECT_EQ(seen_.groupStatus[DIEMOS_FX_PRE], 0);
    // The shot's effect starts on a miss as well; only what follows depends on the hit.
    EXPECT_EQ(seen_.groupStatus[DIEMOS_FX_SHOOT], 1);
    if (c.hits) {
      EXPECT_EQ(slotOf(e), DIEMOS_ANIM_BEAM);
      EXPECT_TRUE(st(e)->flags & DIEMOS_F_PLAYER_HELD);
      EXPECT_TRUE(other->flags & ENTITY_HIJACKED) << "enemies frozen";
      EXPECT_EQ(g_player.noInput, 1);
      // The energy drains at 2.5 a second while the beam plays.
      int frames = 0;
      while (slotOf(e) == DIEMOS_ANIM_BEAM) {
        MSG_send(SYSMSG_FRAMESYNC);
        frame(e);
        ++frames;
      }
      // At 30 frames a second each frame takes about 0.083, so 30 frames would leave 2.5 of the 5.
      // The margin of 0.1 is little more than one frame.
      EXPECT_NEAR(PLAYER_data(p)->blood, 5.0f - 2.5f * static_cast<float>(frames) / 30.0f, 0.1f);
      EXPECT_EQ(seen_.groupStatus[DIEMOS_FX_DRAW], 1) << "the draw starts at the beam's frame 5";
      EXPECT_EQ(slotOf(e), DIEMOS_ANIM_BEAM_OUT);
      // The input stays locked through the whole closing animation; it, the frozen enemies and the
      // held flag are let go when that ends.
      EXPECT_EQ(g_player.noInput, 1);
      while (slotOf(e) == DIEMOS_ANIM_BEAM_OUT) frame(e);
      EXPECT_EQ(g_player.noInput, 0);
      EXPECT_FALSE(other->flags & ENTITY_HIJACKED);
      EXPECT_FALSE(st(e)->flags & DIEMOS_F_PLAYER_HELD);
      EXPECT_EQ(ext(p)->state, PlayerActionTable[7].state) << "bigHit " << ext(p)->previousState;
      EXPECT_EQ(seen_.groupStatus[DIEMOS_FX_DRAW], 0);
    } else {
      // A miss goes straight to the closing animation: nobody is held or frozen, and the energy
      // stays at 5.
      EXPECT_EQ(slotOf(e), DIEMOS_ANIM_BEAM_OUT);
      EXPECT_FALSE(st(e)->flags & DIEMOS_F_PLAYER_HELD);
      EXPECT_FALSE(other->flags & ENTITY_HIJACKED);
      EXPECT_EQ(g_player.noInput, 0);
      EXPECT_FLOAT_EQ(PLAYER_data(p)->blood, 5.0f);
      while (slotOf(e) == DIEMOS_ANIM_BEAM_OUT) frame(e);
    }
    // Both end in resume: mode 1, lock-on disallowed.
    EXPECT_EQ(bd(e)->mode, 1);
    EXPECT_EQ(slotOf(e), DIEMOS_ANIM_SWEEP_ATTACK);
    EXPECT_FALSE(bd(e)->controlFlags & BOSS_CF_LOCK_ON);
    EXPECT_FALSE(st(e)->flags & DIEMOS_F_ARMED);
    // Both are released so that the next case has no second Diemos and no bystander left over.
    release(e);
    release(other);
    ++n;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
