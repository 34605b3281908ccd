// The Phobos stagger reactions: the reaction and recovery animations, the
// cumulative speed-up shared by the kinds, the move speed by stage, the
// teleport beside the target and the way back to the alert or default
// state; the closing fight's form that ends in the vanish; and Phobos2's
// teleport sub-state.
#include <gtest/gtest.h>

#include "enemies/boss/particlefx.h"
#include "enemies/diemos/diemos.h"
#include "enemies/phobos/phobos_fixture.h"
#include "game/anim/animtable.h"

namespace EMBER_TEST_FILE {

namespace {

int g_resets = 0;
int countReset(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_resets;
  return 0;
}

class PhobosReaction : public PhobosUp {
 protected:
  void SetUp() override {
    PhobosUp::SetUp();
    if (HasFatalFailure()) return;
    g_resets = 0;
    MSG_addHandler(countReset, GAMENT_RESET, 0);
  }
  void TearDown() override {
    MSG_removeHandler(countReset, GAMENT_RESET);
    PhobosUp::TearDown();
  }
  // A Phobos of a kind at the origin with a target at (10, 10).
  EntityRec* engaged(int32_t kind, const char* name = "phobos") {
    EntityRec* e = phobos(kind, {0, 0, 0}, name);
    target_ = e && !target_ ? player({10, 10, 0}) : target_;
    if (!e || !target_) return nullptr;
    ENEMY_refSet(&bd(e)->target, target_);
    return e;
  }
  // Enters the reaction, then runs it to the end of its two animations.
  static void react(EntityRec* e) {
    BossDataBlock* d = bd(e);
    d->previous = nullptr;
    d->current = d->table->states[BOSS_REACT];
    d->requests |= BOSS_RQ_HURT;
    d->current(e);
    d->previous = d->current;
  }
  static void endAnim(EntityRec* e) {
    atEnd(e);
    bd(e)->current(e);
  }
  static int32_t rootId(EntityRec* e) {
    AnimNode* n = BOSS_rootNode(e);
    return n ? n->id : -1;
  }
  EntityRec* target_ = nullptr;
};

TEST_F(PhobosReaction, DamagedThenRecoverThenBackToTheFight) {
  ASSERT_TRUE(useNetwork(20, 20));
  for (bool engagedFlag : {true, false}) {
    SCOPED_TRACE(engagedFlag);
    EntityRec* e = engaged(2);
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    *PHOBOS_stage(e) = 3;
    g_resets = 0;
    react(e);
    EXPECT_EQ(rootId(e), PHOBOS_ANIM_DAMAGED);
    EXPECT_FALSE(d->requests & BOSS_RQ_HURT);
    d->attackHitMarks[2] = 1;
    endAnim(e);
    // After damaged: recover, the notes cleared, faster animations and
    // moves, and Phobos 5 to 10 units from the target, 10 above the node.
    EXPECT_EQ(rootId(e), PHOBOS_ANIM_RECOVER);
    EXPECT_EQ(d->table->anims[BOSS_ANIM_HURT - BOSS_ANIM_DYING], PHOBOS_ANIM_RECOVER);
    EXPECT_EQ(d->attackHitMarks[2], 0);
    EXPECT_FLOAT_EQ(d->vars.lockSpeed, 1.05f);
    VEC3 at;
    ASSERT_TRUE(BOSS_position(e, &at));
    const float dx = at.x - 10.0f, dy = at.y - 10.0f;
    EXPECT_GE(dx * dx + dy * dy, 25.0f - 1e-3f);
    EXPECT_LE(dx * dx + dy * dy, 100.0f + 1e-3f);
    EXPECT_NEAR(at.z, 10.0f, 2.5f);
    EXPECT_EQ(g_resets, 1);
    // After recover: the requests cleared and the alert or default state.
    d->requests |= BOSS_RQ_REROUTE | BOSS_RQ_ATTACK | (engagedFlag ? BOSS_RQ_ENGAGED : 0u);
    endAnim(e);
    EXPECT_FALSE(d->requests & (BOSS_RQ_REROUTE | BOSS_RQ_ATTACK | BOSS_RQ_HURT));
    EXPECT_EQ(d->table->anims[BOSS_ANIM_HURT - BOSS_ANIM_DYING], PHOBOS_ANIM_DAMAGED);
    EXPECT_EQ(d->current, d->table->states[engagedFlag ? BOSS_ALERT : BOSS_DEFAULT]);
    release(e);
  }
}

TEST_F(PhobosReaction, TheSpeedUpAddsUpOverTheFightAcrossKindsUntilTheNextCreation) {
  AnimTable* t = PHOBOS_animTable();
  auto expectRates = [&](double product) {
    for (int32_t i = 0; i < t->count; ++i) {
      const int32_t id = t->entries[i].id;
      const bool fixed = id == PHOBOS_ANIM_WALK || id == PHOBOS_ANIM_RUN;
      EXPECT_NEAR(t->entries[i].rate, PHOBOS_baseFrameRate(id) * (fixed ? 1.0 : product), 1e-3) << id;
    }
  };
  EntityRec* first = engaged(1, "p1");
  ASSERT_NE(first, nullptr);
  for (int32_t stage : {2, 3}) {
    *PHOBOS_stage(first) = stage;
    react(first);
    endAnim(first);
    endAnim(first);
  }
  expectRates(1.05 * 1.075);
  // A Phobos of another kind plays from the same table: its creation
  // restores the compiled-in rates, and its reactions speed up both.
  EntityRec* second = engaged(2, "p2");
  ASSERT_NE(second, nullptr);
  expectRates(1.0);
  *PHOBOS_stage(second) = 4;
  react(second);
  endAnim(second);
  expectRates(1.1);
  EXPECT_EQ(bd(first)->animTable, bd(second)->animTable);
}

TEST_F(PhobosReaction, WithoutAUsableNodePhobosStaysWhereItIs) {
  EntityRec* e = engaged(1);
  ASSERT_NE(e, nullptr);
  react(e);
  endAnim(e);
  VEC3 at;
  ASSERT_TRUE(BOSS_position(e, &at));
  EXPECT_NEAR(at.x, 0.0f, 1e-4f);
  EXPECT_NEAR(at.y, 0.0f, 1e-4f);
  EXPECT_EQ(g_resets, 0);
  EXPECT_EQ(rootId(e), PHOBOS_ANIM_RECOVER);
}

TEST_F(PhobosReaction, Phobos3sReactionPutsItsLightOutAndEndsInTheVanish) {
  ASSERT_TRUE(useNetwork(20, 20));
  for (bool withDiemos : {true, false}) {
    SCOPED_TRACE(withDiemos);
    EntityRec* e = engaged(3);
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    EXPECT_EQ(d->table->states[BOSS_REACT], PHOBOS_phobos3StaggerReaction);
    EntityRec* diemos3 = withDiemos ? diemos(3, {3, 3, 0}, "diemos") : nullptr;
    if (withDiemos) {
      ASSERT_NE(diemos3, nullptr);
      ENEMY_refSet(&pst(e)->summoned, diemos3);
      DIEMOS_state(diemos3)->spawned = 7;
    }
    *PHOBOS_stage(e) = 2;
    g_resets = 0;
    react(e);
    EXPECT_EQ(rootId(e), PHOBOS_ANIM_DAMAGED);
    endAnim(e);
    // Recover with the speed-up, and no teleport.
    EXPECT_EQ(rootId(e), PHOBOS_ANIM_RECOVER);
    EXPECT_NEAR(PHOBOS_animTable()->entries[PHOBOS_ANIM_HIT_STILL - 1].rate, 30.0f * 1.05f, 1e-3f);
    VEC3 at;
    ASSERT_TRUE(BOSS_position(e, &at));
    EXPECT_NEAR(at.x, 0.0f, 1e-4f);
    EXPECT_EQ(g_resets, 0);
    d->requests |= BOSS_RQ_REROUTE | BOSS_RQ_ATTACK | BOSS_RQ_ENGAGED;
    endAnim(e);
    EXPECT_EQ(d->mode, 2);
    EXPECT_EQ(d->scriptState, PHOBOS_vanish);
    EXPECT_FALSE(d->requests & (BOSS_RQ_REROUTE | BOSS_RQ_ATTACK | BOSS_RQ_HURT));
    EXPECT_EQ(d->table->anims[BOSS_ANIM_HURT - BOSS_ANIM_DYING], PHOBOS_ANIM_DAMAGED);
    if (withDiemos) {
      EXPECT_EQ(DIEMOS_state(diemos3)->spawned, 0);
    }
    killAll();
  }
}

TEST_F(PhobosReaction, Phobos2TeleportsNearTheTargetAndRunsAtIt) {
  ASSERT_TRUE(useNetwork(20, 20));
  EntityRec* e = engaged(2);
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  d->mode = 2;
  d->scriptState = PHOBOS_teleport;
  d->controlFlags |= BOSS_CF_LOCK_ON;
  d->requests |= BOSS_RQ_ENGAGED | BOSS_RQ_ATTACK;
  PHOBOS_teleport(e);
  EXPECT_EQ(rootId(e), PHOBOS_ANIM_TELE);
  EXPECT_FLOAT_EQ(BOSS_rootNode(e)->speed, 60.0f);
  // Still playing: nothing moves.
  PHOBOS_teleport(e);
  EXPECT_EQ(g_resets, 0);
  atEnd(e);
  PHOBOS_teleport(e);
  VEC3 at;
  ASSERT_TRUE(BOSS_position(e, &at));
  const float dx = at.x - 10.0f, dy = at.y - 10.0f;
  EXPECT_LE(dx * dx + dy * dy, 25.0f + 1e-3f);
  EXPECT_NEAR(at.z, 10.0f, 2.5f);
  EXPECT_EQ(g_resets, 1);
  EXPECT_EQ(rootId(e), PHOBOS_ANIM_TELE_RECOVER);
  EXPECT_FALSE(d->controlFlags & BOSS_CF_LOCK_ON);
  EXPECT_EQ(d->mode, 2);
  atEnd(e);
  PHOBOS_teleport(e);
  EXPECT_EQ(d->mode, 1);
  EXPECT_EQ(d->encounter[PHOBOS_ENC_MOVE_MODE], PHOBOS_MOVE_RUN);
  EXPECT_EQ(d->table->anims[BOSS_ANIM_MOVE1 - BOSS_ANIM_DYING], PHOBOS_ANIM_RUN);
  EXPECT_TRUE(d->controlFlags & BOSS_CF_LOCK_ON);
  EXPECT_FALSE(d->requests & BOSS_RQ_ATTACK);
  EXPECT_EQ(d->current, d->table->states[BOSS_ALERT]);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
