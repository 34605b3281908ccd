// Lights and weapons on a Diemos: the light that catches the end of the
// knock-back (one point of damage, the next stage and its drift), the light
// at other times (teleport, or the armed approach while sagging or
// grabbing, nothing in the reaction or while dying), weapons that never
// cost health, the hit during the sag that starts the hurt sequence, and
// the Diemos3 forms; a whole sag hit ending in the light.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/diemos/encounter_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Helpers shared by the hit tests. Several tests put a Diemos straight into a scripted state by
// setting mode 2 and scriptState, then step frames by hand, so that a light or a weapon can arrive
// at a chosen moment of an animation.
class EncounterHits : public DiemosEncounterUp {
 protected:
  void setup(int32_t kind) {
    if (kind == 1) DIEMOS_diemos1Setup();
    if (kind == 2) DIEMOS_diemos2Setup();
    if (kind == 3) DIEMOS_diemos3Setup();
  }
  // Calls all three closes without asking which kind is in force, since a close of another kind
  // changes nothing.
  void close() {
    DIEMOS_diemos1Close();
    DIEMOS_diemos2Close();
    DIEMOS_diemos3Close();
  }
  // The hurt sequence running with its knock-back about to end.
  void knockBackEnding(EntityRec* e) {
    // One frame lets the sequence start its knock-back, and runToEnd stops while that animation is
    // about to end but before the sequence has moved on. This is the moment in which a light
    // counts. A failed ASSERT leaves just this helper, not the test that called it.
    bd(e)->mode = 2;
    bd(e)->scriptState = DIEMOS_hurtSequence;
    frame(e);
    ASSERT_EQ(slot(e), DIEMOS_ANIM_KNOCK_BACK);
    runToEnd(e);
    ASSERT_TRUE(BOSS_animWillEnd(e));
  }
  // Height is left out, so the vertical part of an animation or a drift does not affect the
  // distance.
  static float distance2d(EntityRec* a, EntityRec* b) {
    VEC3 p, q;
    BOSS_position(a, &p);
    BOSS_position(b, &q);
    return std::hypot(p.x - q.x, p.y - q.y);
  }
};

TEST_F(EncounterHits, ALightAsTheKnockBackEndsCostsOnePointAndAdvancesTheStage) {
  struct Case {
    int32_t kind;
    float drift;  // at stage 2: 1.5 x 1.5 / base
  };
  // The drift at stage 2 is 1.5 times the starting speed: 1.5 x 0.05 = 0.075 for the first kind
  // and 1.5 x 0.06 = 0.09 for the second.
  for (const Case& c : {Case{1, 0.075f}, Case{2, 0.09f}}) {
    SCOPED_TRACE(c.kind);
    EntityRec* e = diemos(c.kind, {0, 0, 0}, c.kind == 1 ? "diemos1" : "diemos2");
    ASSERT_NE(e, nullptr);
    setup(c.kind);
    knockBackEnding(e);
    // Set beforehand so that the check below can show the light clearing it.
    ds(e)->flags |= DIEMOS_F_SPAWN_PENDING;
    light(e);
    EXPECT_EQ(slot(e), DIEMOS_ANIM_SWEEP_ATTACK);
    EXPECT_EQ(bd(e)->mode, 1);
    EXPECT_EQ(stage(e), 2);
    EXPECT_FLOAT_EQ(ds(e)->driftSpeed, c.drift);
    EXPECT_EQ(ds(e)->flags & DIEMOS_F_SPAWN_PENDING, 0u);
    // The light orders the hit and the next frame takes it off the health, 2 - 1 = 1. Emptying the
    // list here makes the count cover that frame's messages alone.
    bossMessages_.clear();
    frame(e);
    EXPECT_FLOAT_EQ(ext(e)->health, 1.0f);
    ASSERT_EQ(bossCount(FMESS_GOTHURT), 1);
    EXPECT_FLOAT_EQ(bossMessages_[0].f, 1.0f);
    close();
  }
}

// Two frames into the knock-back its end is still far off, so the light must leave no trace: the
// same script and stage, no hurt request and no pending damage.
TEST_F(EncounterHits, ALightWhileTheKnockBackStillPlaysWaits) {
  EntityRec* e = diemos(1);
  ASSERT_NE(e, nullptr);
  setup(1);
  bd(e)->mode = 2;
  bd(e)->scriptState = DIEMOS_hurtSequence;
  frame(e);
  frame(e);
  ASSERT_FALSE(BOSS_animWillEnd(e));
  light(e);
  EXPECT_EQ(bd(e)->mode, 2);
  EXPECT_EQ(bd(e)->scriptState, DIEMOS_hurtSequence);
  EXPECT_EQ(stage(e), 1);
  EXPECT_EQ(bd(e)->requests & BOSS_RQ_HURT, 0u);
  EXPECT_FLOAT_EQ(ext(e)->pendingHit.damage, 0.0f);
}

TEST_F(EncounterHits, ALightAtOtherTimesTeleportsApproachesOrWaits) {
  struct Case {
    const char* title;
    int32_t phase;
    bool reacting;
    bool dying;
    BossStateFn expected;  // null: nothing changes
  };
  const Case cases[] = {
      {"normal", DIEMOS_PHASE_NORMAL, false, false, DIEMOS_teleport},
      {"captured", DIEMOS_PHASE_CAPTURED, false, false, DIEMOS_teleport},
      {"sagging", DIEMOS_PHASE_SAG, false, false, DIEMOS_approach},
      {"grabbing", DIEMOS_PHASE_BEAM, false, false, DIEMOS_approach},
      {"in the reaction", DIEMOS_PHASE_NORMAL, true, false, nullptr},
      {"dying", DIEMOS_PHASE_SAG, false, true, nullptr},
  };
  // One Diemos serves all the cases, so every field that a case reads or a light may change is put
  // back at the top of the loop.
  EntityRec* e = diemos(2);
  ASSERT_NE(e, nullptr);
  setup(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    BossDataBlock* d = bd(e);
    d->mode = 1;
    d->scriptState = nullptr;
    d->current = d->table->states[c.reacting ? BOSS_REACT : BOSS_DEFAULT];
    // The dying case is in the sag phase, which would otherwise lead to the approach, so the dying
    // request alone must hold the light back.
    d->requests = c.dying ? BOSS_RQ_DYING : 0u;
    // Lock-on and the effect group start switched on, as a light that switches them off could not
    // be noticed otherwise.
    d->controlFlags |= BOSS_CF_LOCK_ON;
    ds(e)->phase = c.phase;
    ds(e)->flags = 0;
    seen_.groupStatus[DIEMOS_FX_PRE] = 1;
    light(e);
    EXPECT_EQ(d->scriptState, c.expected);
    // The expectations follow from the expected state. With none, mode stays 1 and the effect
    // stays on; with one, mode is 2 and the effect goes off. The approach alone sets the armed
    // flag, and the teleport alone drops lock-on.
    EXPECT_EQ(d->mode, c.expected ? 2 : 1);
    EXPECT_EQ(seen_.groupStatus[DIEMOS_FX_PRE], c.expected ? 0 : 1);  // "DiemosPre" off
    EXPECT_EQ((ds(e)->flags & DIEMOS_F_ARMED) != 0, c.expected == DIEMOS_approach);
    EXPECT_EQ((d->controlFlags & BOSS_CF_LOCK_ON) != 0, c.expected != DIEMOS_teleport);
  }
}

TEST_F(EncounterHits, TheTeleportLandsTenToTwentyUnitsFromThePlayer) {
  // The teleport needs the network to find a place to land; the next test shows that without one
  // the Diemos stays where it is.
  ASSERT_TRUE(useNetwork(30, 30));
  EntityRec* p = player({1, 1, 0});
  ASSERT_NE(p, nullptr);
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    // A fixed seed makes each landing place repeatable, and three seeds try more than one draw.
    RAND_seed(seed);
    EntityRec* e = diemos(1, {2, 2, 0}, ("diemos" + std::to_string(seed)).c_str());
    ASSERT_NE(e, nullptr);
    bd(e)->mode = 2;
    bd(e)->scriptState = DIEMOS_teleport;
    seen_.groupStatus[DIEMOS_FX_DRAW] = 1;
    frame(e);
    EXPECT_EQ(seen_.groupStatus[DIEMOS_FX_DRAW], 0);  // "DiemosDraw" off
    EXPECT_EQ(rootId(e), DIEMOS_ANIM_DEMATERIALISE);
    runToEnd(e);
    // The Diemos starts about 1.4 units from the player and fades out in place. The jump comes
    // with the frame that starts the rematerialising, so the distance is measured on both sides of
    // it.
    EXPECT_LT(distance2d(e, p), 5.0f);
    frame(e);
    EXPECT_EQ(slot(e), DIEMOS_ANIM_REMATERIALISE);
    const float d = distance2d(e, p);
    EXPECT_GE(d, 10.0f - 1e-4f);
    EXPECT_LE(d, 20.0f + 1e-4f);
    runToEnd(e);
    frame(e);
    EXPECT_EQ(bd(e)->mode, 1);  // resumed
  }
}

// The sequence still goes on to rematerialise when there is nowhere to go, so the Diemos does not
// stay faded out.
TEST_F(EncounterHits, WithoutANetworkTheTeleportStaysPut) {
  EntityRec* p = player({1, 1, 0});
  ASSERT_NE(p, nullptr);
  EntityRec* e = diemos(1, {2, 2, 0});
  ASSERT_NE(e, nullptr);
  bd(e)->mode = 2;
  bd(e)->scriptState = DIEMOS_teleport;
  frame(e);
  runToEnd(e);
  VEC3 before, after;
  BOSS_position(e, &before);
  frame(e);
  EXPECT_EQ(slot(e), DIEMOS_ANIM_REMATERIALISE);
  BOSS_position(e, &after);
  // No further than the frame's own drift.
  EXPECT_LT(std::hypot(after.x - before.x, after.y - before.y), 0.5f);
  EXPECT_LT(distance2d(e, p), 5.0f);
}

TEST_F(EncounterHits, WeaponsNeverCostHealthButASaggingDiemosIsKnockedBack) {
  EntityRec* p = player({0, -3, 0});
  ASSERT_NE(p, nullptr);
  for (bool sagging : {false, true}) {
    SCOPED_TRACE(sagging);
    EntityRec* e = diemos(1, {0, 0, 0}, sagging ? "sagging" : "normal");
    ASSERT_NE(e, nullptr);
    setup(1);
    ds(e)->phase = sagging ? DIEMOS_PHASE_SAG : DIEMOS_PHASE_NORMAL;
    ds(e)->flags = sagging ? DIEMOS_F_VULNERABLE : 0u;
    bossMessages_.clear();
    // The hit carries 5 damage and magic kind 2. The damage must be gone in both cases, while the
    // kind is remembered when the hit starts the hurt sequence.
    weaponHit(e, p, 5.0f, 2);
    EXPECT_FLOAT_EQ(ext(e)->pendingHit.damage, 0.0f);
    EXPECT_EQ(bd(e)->requests & BOSS_RQ_HURT, 0u);
    EXPECT_EQ(bd(e)->mode, sagging ? 2 : 1);
    EXPECT_EQ(ds(e)->flags & DIEMOS_F_VULNERABLE, 0u);
    if (sagging) {
      EXPECT_EQ(bd(e)->scriptState, DIEMOS_hurtSequence);
      EXPECT_EQ(ds(e)->phase, DIEMOS_PHASE_NORMAL);
      ASSERT_EQ(bossCount(FMESS_GOTHURT), 1);
      EXPECT_EQ(bossMessages_[0].a, e);
      EXPECT_EQ(bossMessages_[0].b, p);
      // The knock-back is still announced as a hurt, with victim and attacker, but with a damage
      // of 0.
      EXPECT_FLOAT_EQ(bossMessages_[0].f, 0.0f);
      EXPECT_EQ(DIEMOS_lastHitMagic(), 2);
    } else {
      EXPECT_EQ(bossCount(FMESS_GOTHURT), 0);
    }
    // Damage is applied in a frame, not when the message arrives, so a few frames are run before
    // the health is checked.
    for (int i = 0; i < 5; ++i) frame(e);
    EXPECT_FLOAT_EQ(ext(e)->health, 2.0f);
    close();
  }
}

// Each step of the sequence changes one frame after runToEnd stops: the laugh and the rise come in
// the frame after the knock-back, and mode 1 in the frame after the rise. No set-up is needed
// because the test sends no hit or light.
TEST_F(EncounterHits, TheHurtSequenceKnocksBackLaughsRisesAndResumes) {
  EntityRec* e = diemos(1);
  ASSERT_NE(e, nullptr);
  bd(e)->mode = 2;
  bd(e)->scriptState = DIEMOS_hurtSequence;
  bd(e)->controlFlags |= BOSS_CF_LOCK_ON;
  ds(e)->phase = DIEMOS_PHASE_SAG;
  frame(e);
  EXPECT_EQ(rootId(e), DIEMOS_ANIM_KNOCK_BACK);
  EXPECT_EQ(bd(e)->controlFlags & BOSS_CF_LOCK_ON, 0u);
  runToEnd(e);
  EXPECT_FALSE(called("sound diemos NewDiemos Laugh"));
  frame(e);
  EXPECT_TRUE(called("sound diemos NewDiemos Laugh"));
  EXPECT_EQ(rootId(e), DIEMOS_ANIM_KNOCK_BACK_RISE);
  EXPECT_EQ(ds(e)->phase, DIEMOS_PHASE_NORMAL);
  runToEnd(e);
  EXPECT_EQ(bd(e)->mode, 2);
  frame(e);
  EXPECT_EQ(bd(e)->mode, 1);
}

// The anchor is at the origin and the Diemos at (3, 4), so the hold direction is (0.6, 0.8). The
// hold distance is 2, not the 5 units at which it stood. The drift becomes 1.5 x 0.075 = 0.1125.
TEST_F(EncounterHits, ALightHoldsDiemos3BesideItsAnchorAndLengthensItsBeam) {
  EntityRec* anchor = boss("anchor", {0, 0, 0});
  ASSERT_NE(anchor, nullptr);
  EntityRec* e = diemos(3, {3, 4, 0});
  ASSERT_NE(e, nullptr);
  DIEMOS_setAnchor(e, anchor);
  setup(3);
  BossAttackDef* defs = DIEMOS_attackDefs(3);
  ASSERT_NE(defs, nullptr);
  // The attack definitions are shared by all Diemos3, so the loop count is kept here to compare
  // with and to put back at the end.
  const int32_t loops = defs[1].loopCount;
  light(e);
  EXPECT_NE(ds(e)->flags & DIEMOS_F_HELD, 0u);
  EXPECT_NEAR(ds(e)->holdDirection.x, 0.6f, 1e-5f);
  EXPECT_NEAR(ds(e)->holdDirection.y, 0.8f, 1e-5f);
  EXPECT_FLOAT_EQ(ds(e)->holdDistance, 2.0f);
  EXPECT_EQ(stage(e), 2);
  EXPECT_FLOAT_EQ(ds(e)->driftSpeed, 1.5f * 0.075f);
  EXPECT_EQ(slot(e), DIEMOS_ANIM_SWEEP_ATTACK);
  EXPECT_NE(bd(e)->requests & BOSS_RQ_HURT, 0u);
  EXPECT_FLOAT_EQ(ext(e)->pendingHit.damage, 1.0f);
  EXPECT_EQ(defs[1].loopCount, loops + 1);
  // Held already: a second light does nothing.
  light(e);
  EXPECT_EQ(stage(e), 2);
  EXPECT_EQ(defs[1].loopCount, loops + 1);
  // Its own light form leaves the other kinds alone.
  EntityRec* other = diemos(1, {9, 9, 0}, "other");
  ASSERT_NE(other, nullptr);
  // A new Diemos starts the beam from its one loop again (the shared
  // tuning kept the loops of earlier fights before).
  EXPECT_EQ(defs[1].loopCount, 1);
  // The Diemos3 set-up is in force, yet this Diemos is of kind 1, so the light must not advance
  // its stage.
  light(other);
  EXPECT_EQ(stage(other), 1);
  defs[1].loopCount = loops;
}

// Unlike the first kind, a vulnerable Diemos3 is not knocked back: mode stays 1 and the flag
// survives the hit.
TEST_F(EncounterHits, WeaponsOnDiemos3AreOnlyCancelled) {
  EntityRec* p = player({0, -3, 0});
  ASSERT_NE(p, nullptr);
  EntityRec* e = diemos(3);
  ASSERT_NE(e, nullptr);
  setup(3);
  ds(e)->flags = DIEMOS_F_VULNERABLE;
  weaponHit(e, p, 5.0f);
  EXPECT_FLOAT_EQ(ext(e)->pendingHit.damage, 0.0f);
  EXPECT_EQ(bd(e)->requests & BOSS_RQ_HURT, 0u);
  EXPECT_EQ(bd(e)->mode, 1);
  EXPECT_NE(ds(e)->flags & DIEMOS_F_VULNERABLE, 0u);
  frame(e);
  EXPECT_FLOAT_EQ(ext(e)->health, 2.0f);
}

// Runs the whole chain from the sag without forcing the steps between. The weapon's 5 damage costs
// nothing and only opens the knock-back; the light at its end takes the single point, 2 - 1 = 1.
TEST_F(EncounterHits, ASagHitThenALightAtTheKnockBacksEndCostsOnePoint) {
  EntityRec* p = player({0, -3, 0});
  ASSERT_NE(p, nullptr);
  EntityRec* e = diemos(1);
  ASSERT_NE(e, nullptr);
  setup(1);
  bd(e)->mode = 2;
  bd(e)->scriptState = DIEMOS_sag;
  ASSERT_TRUE(runUntilSlot(e, DIEMOS_ANIM_SAGGING));
  // The sag itself must have set this flag. Without it the weapon hit would not start the
  // knock-back that the rest of the test waits for.
  ASSERT_NE(ds(e)->flags & DIEMOS_F_VULNERABLE, 0u);
  weaponHit(e, p, 5.0f);
  ASSERT_TRUE(runUntilSlot(e, DIEMOS_ANIM_KNOCK_BACK));
  runToEnd(e);
  light(e);
  frame(e);
  EXPECT_FLOAT_EQ(ext(e)->health, 1.0f);
  EXPECT_EQ(stage(e), 2);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
