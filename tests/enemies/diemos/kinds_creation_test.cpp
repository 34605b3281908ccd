// The Diemos kinds: what creation gives each kind, the class set-up, the
// arena camera's adjustment by animation, the capture messages and the
// animation speed-up of the reactions.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/boss/animsounds.h"
#include "enemies/boss/bosslib.h"
#include "enemies/diemos/diemos_fixture.h"
#include "game/anim/animtable.h"

namespace EMBER_TEST_FILE {

namespace {

// The handlers are called directly in the capture test, so these names only pick the handler for a
// case and label its trace.
const char* const kAttacked = "DIEMOS_ATTACKED";
const char* const kCaptured = "DIEMOS_CAPTURED";
const char* const kReleased = "DIEMOS_RELEASED";

class DiemosKinds : public DiemosUp {};

// The three kinds share one boss identity, so each pass creates, checks and releases its own
// Diemos before the next one is made. Kinds 1 and 2 differ in drift, wave rows and think state;
// kind 3 also has its own think animation, reaction, pre-state, brains hook and tuning.
TEST_F(DiemosKinds, CreationGivesEachKindItsRecordsAndValues) {
  struct Case {
    int32_t kind;
    float drift;
    int32_t thinkAnim;
  };
  const Case cases[] = {{1, 0.05f, 12}, {2, 0.06f, 12}, {3, 0.075f, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The name is built per kind ("d1", "d2", "d3"); the temporary string lives until the end of
    // this full expression, so its c_str() is valid for the whole call.
    EntityRec* e = diemos(c.kind, {2, 3, 0}, ("d" + std::to_string(c.kind)).c_str());
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    DiemosState* s = st(e);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, c.kind);
    EXPECT_FLOAT_EQ(s->driftSpeed, c.drift);
    EXPECT_EQ(s->phase, DIEMOS_PHASE_NORMAL);
    EXPECT_EQ(s->waveTable, DIEMOS_waveRows(c.kind));
    EXPECT_EQ(d->identity, BOSS_ID_DIEMOS);
    EXPECT_EQ(d->mode, 1);
    EXPECT_EQ(stage(e), 1);
    EXPECT_EQ(d->forcedSequence, 0);
    EXPECT_FLOAT_EQ(ext(e)->health, 2.0f);
    EXPECT_FLOAT_EQ(ext(e)->visualRange, 100.0f);
    EXPECT_FLOAT_EQ(ext(e)->visualFov, 180.0f);
    EXPECT_FLOAT_EQ(ext(e)->initPushedSpeed, 0.09f);
    EXPECT_FLOAT_EQ(d->turnRate, 0.0872665f);
    EXPECT_TRUE(d->stateFlags & BOSS_SF_ACTIVE);
    EXPECT_FALSE(ext(e)->gameFlags & GAMEFLAG_SHADOW);
    EXPECT_TRUE(d->controlFlags & DIEMOS_CF_10);
    EXPECT_FALSE(d->controlFlags & (BOSS_CF_LOCK_ON | BOSS_CF_FORCED_SEQUENCE));
    EXPECT_EQ(d->animTable, DIEMOS_animTable());
    // The anims array starts at BOSS_ANIM_DYING: an animation's slot is its id minus that base, so
    // slot 0 is the dying entry itself. The think animation sits there, 12 for kinds 1 and 2 and 5
    // for kind 3.
    EXPECT_EQ(d->table->anims[0], c.thinkAnim);
    EXPECT_EQ(d->table->anims[1], 5);
    EXPECT_EQ(d->table->anims[BOSS_ANIM_IDLE - BOSS_ANIM_DYING], 1);
    EXPECT_EQ(d->table->anims[BOSS_ANIM_WALK - BOSS_ANIM_DYING], 2);
    EXPECT_EQ(d->tuning, DIEMOS_tuning(c.kind));
    // The kind's own think, reaction and settle; the framework's walks.
    EXPECT_EQ(d->table->states[BOSS_THINK], c.kind == 1 ? DIEMOS_dying1 : c.kind == 2 ? DIEMOS_dying2 : DIEMOS_dying3);
    EXPECT_EQ(d->table->states[BOSS_REACT], c.kind == 3 ? DIEMOS_heldReaction : DIEMOS_knockBackReaction);
    // The settle state is only required to differ from the framework's; which function replaces it
    // is not pinned down here.
    EXPECT_NE(d->table->states[BOSS_SETTLE], BOSS_settleState);
    EXPECT_EQ(d->table->states[BOSS_START_WALK], BOSS_startWalkState);
    EXPECT_EQ(d->preState, c.kind == 3 ? DIEMOS_anchorFollow : DIEMOS_lightApproach);
    EXPECT_EQ(d->brainsHook, c.kind == 3 ? DIEMOS_summonControl3 : DIEMOS_summonControl);
    EXPECT_EQ(BOSS_findRegistered(BOSS_ID_DIEMOS), e);
    EXPECT_NE(DIEMOS_globals()->handLinks[0], nullptr);
    EXPECT_NE(DIEMOS_globals()->handLinks[1], nullptr);
    // Without this release the next kind would be created while this one is still registered under
    // the same identity, and the lookup above could no longer tell them apart.
    release(e);
  }
  // Diemos1 and Diemos2 share the "Diemos1" tuning; Diemos3 has its own,
  // whose summon weighs 1.
  EXPECT_EQ(DIEMOS_tuning(1), BOSS_getTuning("Diemos1"));
  // This compares addresses, not values: kinds 1 and 2 read the very same tuning, so a change to
  // it reaches both.
  EXPECT_EQ(DIEMOS_tuning(2), DIEMOS_tuning(1));
  EXPECT_EQ(DIEMOS_tuning(3), BOSS_getTuning("Diemos3"));
  EXPECT_FLOAT_EQ(DIEMOS_tuning(1)->sequences[0].probability, 0.5f);
  EXPECT_FLOAT_EQ(DIEMOS_tuning(3)->sequences[0].probability, 1.0f);
  EXPECT_FLOAT_EQ(DIEMOS_tuning(3)->levels[0].health, 2.0f);
  // The summon's hooks; the beam's middle phase plays once.
  for (int32_t kind : {1, 3}) {
    // The indexes are fixed: 0 is the summon, 1 the beam and 2 the hover. Reordering the
    // definitions breaks what is expected of each below.
    const BossAttackDef* defs = DIEMOS_attackDefs(kind);
    EXPECT_EQ(defs[0].start, DIEMOS_summonStart);
    EXPECT_EQ(defs[0].end, DIEMOS_summonSpawn);
    EXPECT_EQ(defs[0].leadIn, DIEMOS_ANIM_SWEEP_ATTACK);
    EXPECT_EQ(defs[1].phased, 1);
    EXPECT_EQ(defs[1].loopCount, 1);
    EXPECT_EQ(defs[1].loop, DIEMOS_ANIM_BEAM);
    EXPECT_FLOAT_EQ(defs[2].swingArc, 90.0f);
    // The beam and the hover give their blows hit kind 2 and stay
    // interruptible (kind 0).
    for (int32_t d : {1, 2}) {
      EXPECT_EQ(defs[d].kind, 0) << d;
      EXPECT_EQ(defs[d].reaction, 2) << d;
    }
  }
}

TEST_F(DiemosKinds, TheWaveRowsFollowTheKindsStages) {
  struct Case {
    int32_t kind, stage, maxAlive, total, sagLoops, ground, reinforce;
  };
  const Case cases[] = {{1, 1, 5, 5, 2, 3, 2}, {1, 3, 5, 5, 2, 2, 1}, {2, 1, 5, 5, 2, 4, 0},
                        {2, 3, 5, 5, 3, 1, 0}, {3, 1, 5, 10, 3, 1, 1}, {3, 2, 5, 10, 2, 2, 1}};
  for (const Case& c : cases) {
    // Stages count from 1 and rows from 0, so kind 2 at stage 3 reads row 2: five alive, five in
    // total, three sag loops, one on the ground and no reinforcement.
    const DiemosWaveRow& r = DIEMOS_waveRows(c.kind)[c.stage - 1];
    EXPECT_EQ(r.maxAlive, c.maxAlive);
    EXPECT_EQ(r.total, c.total);
    EXPECT_EQ(r.sagLoops, c.sagLoops);
    EXPECT_EQ(r.groundCount, c.ground);
    EXPECT_EQ(r.reinforceCount, c.reinforce);
  }
  // A kind just outside 1 to 3 gives null instead of a neighbour's rows, so a caller with an
  // unchecked kind must test the pointer before indexing.
  EXPECT_EQ(DIEMOS_waveRows(0), nullptr);
  EXPECT_EQ(DIEMOS_waveRows(4), nullptr);
}

TEST_F(DiemosKinds, TheArenaCameraFollowsTheBeamAnimations) {
  EntityRec* e = diemos(1);
  ASSERT_NE(e, nullptr);
  struct Case {
    int32_t anim;
    VEC3 offset;
    float fov, blend;
  };
  // The 9s here and the 7s below are markers put in the outputs before the call; finding one
  // afterwards shows that the override left that value alone. BEAM_IN writes all three outputs,
  // BEAM keeps the blend, BEAM_OUT writes only the blend, and the last two write nothing.
  const VEC3 untouched = {9, 9, 9};
  const Case cases[] = {{DIEMOS_ANIM_BEAM_IN, {0, 2, -6}, 1.1344640f, 0.05f},
                        {DIEMOS_ANIM_BEAM, {0, 2, -4}, 1.3089969f, 7.0f},
                        {DIEMOS_ANIM_BEAM_OUT, untouched, 7.0f, 0.05f},
                        {DIEMOS_ANIM_SAGGING, untouched, 7.0f, 7.0f},
                        {DIEMOS_ANIM_SWEEP_ATTACK, untouched, 7.0f, 7.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anim);
    // The attack slot of this boss's table tells the override which animation is meant, so the
    // case is set up by writing the slot and no attack has to run.
    bd(e)->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING] = c.anim;
    // The outputs are refilled on each pass, otherwise a value written for an earlier animation
    // could pass for one written now.
    VEC3 offset = untouched;
    float fov = 7.0f, blend = 7.0f;
    DIEMOS_cameraOverride(e, &offset, &fov, &blend);
    EXPECT_FLOAT_EQ(offset.x, c.offset.x);
    EXPECT_FLOAT_EQ(offset.y, c.offset.y);
    EXPECT_FLOAT_EQ(offset.z, c.offset.z);
    EXPECT_FLOAT_EQ(fov, c.fov);
    EXPECT_FLOAT_EQ(blend, c.blend);
  }
}

TEST_F(DiemosKinds, TheCaptureMessagesFreezeCaptureAndRelease) {
  EntityRec* e = diemos(1);
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  DiemosState* s = st(e);
  // The handlers find their Diemos through the first message word, which carries the entity
  // pointer; the other two parameters are null throughout.
  MsgWord args[1] = {reinterpret_cast<MsgWord>(e)};
  struct Case {
    const char* message;
    int32_t phase, mode;
    int32_t phaseAfter, modeAfter;
  };
  // Each row gives phase and mode before, then after. An attack takes phases 2 and 4 to phase 0
  // and mode 0 but is ignored in phase 1. A capture ends in phase 1 and a release in phase 2, and
  // both leave mode 2 as it was.
  const Case cases[] = {
      {kAttacked, 2, 1, 0, 0}, {kAttacked, 1, 1, 1, 1}, {kAttacked, 4, 2, 0, 0},
      {kCaptured, 2, 1, 1, 0}, {kCaptured, 0, 0, 1, 0}, {kCaptured, 3, 2, 1, 2},
      {kReleased, 1, 0, 2, 1}, {kReleased, 0, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.message) + " from phase " + std::to_string(c.phase));
    s->phase = c.phase;
    d->mode = c.mode;
    // The requests start non-zero in every case, so a zero afterwards can only come from the
    // handler.
    d->requests = BOSS_RQ_ENGAGED | BOSS_RQ_ATTACK | BOSS_RQ_MOVE1 | BOSS_RQ_REROUTE;
    const std::string m = c.message;
    if (m == kAttacked) DIEMOS_onAttacked(nullptr, nullptr, args);
    if (m == kCaptured) DIEMOS_onCaptured(nullptr, nullptr, args);
    if (m == kReleased) DIEMOS_onReleased(nullptr, nullptr, args);
    EXPECT_EQ(s->phase, c.phaseAfter);
    EXPECT_EQ(d->mode, c.modeAfter);
    // Requests are dropped when the phase ends at 0 or when a capture comes from phase 2. A
    // capture from phase 3 also ends in phase 1 but keeps them, as does a release. The comparison
    // below checks both directions: cleared when frozen, still set when not.
    const bool froze = c.phaseAfter == 0 || (m == kCaptured && c.phase == 2);
    EXPECT_EQ(d->requests == 0u, froze);
  }
  // Another entity is left alone.
  EntityRec* other = fighter("other");
  MsgWord otherArgs[1] = {reinterpret_cast<MsgWord>(other)};
  EXPECT_EQ(DIEMOS_onAttacked(nullptr, nullptr, otherArgs), 0);
}

TEST_F(DiemosKinds, TheSpeedUpIsCumulativeAndANewDiemosStartsFromTheCompiledRates) {
  EntityRec* e = diemos(1);
  ASSERT_NE(e, nullptr);
  // This pointer is used again after the first Diemos is gone: the table is shared and not owned
  // by an entity, which is why a speed-up would outlive its boss if creation did not reset the
  // rates.
  AnimTable* t = DIEMOS_animTable();
  const int32_t stages[] = {1, 2, 2, 3};
  double product = 1.0;
  for (int32_t k : stages) {
    DIEMOS_speedUpAnims(k);
    // Each call multiplies the current rate by 1 + 0.025 * k. For 1, 2, 2, 3 that is 1.025 * 1.05
    // * 1.05 * 1.075, about 1.2148, so a base rate of 15 ends near 18.22.
    product *= 1.0 + 0.025 * k;
  }
  for (int32_t i = 0; i < t->count; ++i) {
    const AnimTableEntry& entry = t->entries[i];
    // These two idles are exempt from the speed-up and must still have their base rate after all
    // four calls.
    const bool fixed = entry.id == DIEMOS_ANIM_IDLE2 || entry.id == DIEMOS_ANIM_IDLE3;
    EXPECT_NEAR(entry.rate, DIEMOS_baseFrameRate(entry.id) * (fixed ? 1.0 : product), 1e-3) << entry.id;
  }
  release(e);
  // The second Diemos is of another kind, so the reset is shown to belong to creation in general
  // and not to kind 1.
  ASSERT_NE(diemos(2, {0, 0, 0}, "again"), nullptr);
  for (int32_t i = 0; i < t->count; ++i)
    EXPECT_FLOAT_EQ(t->entries[i].rate, DIEMOS_baseFrameRate(t->entries[i].id)) << t->entries[i].id;
  EXPECT_FLOAT_EQ(DIEMOS_baseFrameRate(DIEMOS_ANIM_BEAM_IN), 15.0f);
  EXPECT_FLOAT_EQ(DIEMOS_baseFrameRate(DIEMOS_ANIM_IDLE2), 50.0f);
}

TEST_F(DiemosKinds, TheFreeCallbackUnregistersAndReleasesTheResourceSlot) {
  EntityRec* e = diemos(1);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(BOSS_isResourceSlotLoaded(1));
  // Slot 1 counts its users, and the one Diemos holds one use. Freeing must give it back, or the
  // slot would stay claimed by a boss that no longer exists.
  EXPECT_EQ(g_boss.slots[1].users, 1);
  release(e);
  EXPECT_EQ(BOSS_findRegistered(BOSS_ID_DIEMOS), nullptr);
  EXPECT_EQ(g_boss.slots[1].users, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
