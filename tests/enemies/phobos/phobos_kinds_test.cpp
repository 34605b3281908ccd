// The Phobos kinds: what creation gives each kind, the class set-up, the
// tuning, the module record's clearing and the free.
#include <gtest/gtest.h>

#include "enemies/boss/animsounds.h"
#include "enemies/boss/bosslib.h"
#include "enemies/boss/states.h"
#include "enemies/phobos/phobos_fixture.h"
#include "game/anim/animtable.h"
#include "script/core/script.h"

namespace EMBER_TEST_FILE {

namespace {

class PhobosKinds : public PhobosUp {};

TEST_F(PhobosKinds, CreationGivesEachKindItsRecordsAndValues) {
  struct Case {
    int32_t kind;
    float health;
    int32_t hitsNeeded;
    uint32_t flags;
    int32_t slotAnim;  // the animation slot (word 21)
  };
  // The family's tuning gives a health of 5, and kind 2 alone ends up with 3. Only kind 3 starts
  // with hits to take and the present flag, and only kind 1 has the Stomp in its animation slot.
  const Case cases[] = {{1, 5.0f, 0, 0, PHOBOS_ANIM_STOMP},
                        {2, 3.0f, 0, 0, PHOBOS_ANIM_BODY_SLAM},
                        {3, 5.0f, 2, PHOBOS_F_PRESENT, PHOBOS_ANIM_BODY_SLAM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EntityRec* e = phobos(c.kind, {2, 3, 0}, ("p" + std::to_string(c.kind)).c_str());
    ASSERT_NE(e, nullptr);
    BossDataBlock* d = bd(e);
    PhobosState* s = pst(e);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, c.kind);
    EXPECT_EQ(s->hitsNeeded, c.hitsNeeded);
    EXPECT_EQ(s->flags, c.flags);
    EXPECT_EQ(s->hits, 0);
    EXPECT_EQ(s->slams, 0);
    EXPECT_EQ(ENEMY_refGet(&s->summoned), nullptr);
    // The value before any attack; entering the attack state replaces it with the factor for the
    // kind and stage.
    EXPECT_FLOAT_EQ(s->stageSpeed, 0.75f);
    EXPECT_FLOAT_EQ(ext(e)->health, c.health);
    EXPECT_EQ(d->identity, BOSS_ID_PHOBOS);
    EXPECT_EQ(d->mode, 1);
    EXPECT_EQ(*PHOBOS_stage(e), 1);
    EXPECT_EQ(d->encounter[PHOBOS_ENC_INTRO_PENDING], 1);
    EXPECT_EQ(d->encounter[PHOBOS_ENC_ATTACK_CYCLE], 0);
    EXPECT_EQ(d->encounter[PHOBOS_ENC_MOVE_MODE], PHOBOS_MOVE_WALK);
    // Counted from 0, so this is the fourth sequence, the Stomp that opens the fight.
    EXPECT_EQ(d->forcedSequence, 3);
    const uint32_t set = uint32_t{BOSS_CF_FORCED_SEQUENCE} | PHOBOS_CF_10 | BOSS_CF_LOCK_ON;
    // The mask also takes in the forced-attack flag, so equality proves three flags set and that
    // one clear, while other bits are ignored. Were it set at creation, the first attack would
    // spend it and leave the cycle where it is.
    EXPECT_EQ(d->controlFlags & (set | PHOBOS_CF_FORCED_ATTACK), set);
    EXPECT_TRUE(d->stateFlags & (BOSS_SF_ACTIVE | BOSS_SF_PATHS));
    EXPECT_FALSE(ext(e)->gameFlags & GAMEFLAG_SHADOW);
    EXPECT_FLOAT_EQ(d->turnRate, 0.0872665f);
    EXPECT_FLOAT_EQ(ext(e)->initPushedSpeed, 0.09f);
    EXPECT_FLOAT_EQ(ext(e)->visualRange, 100.0f);
    EXPECT_FLOAT_EQ(ext(e)->audioRange, 100.0f);
    EXPECT_FLOAT_EQ(ext(e)->visualFov, 180.0f);
    EXPECT_EQ(d->animTable, PHOBOS_animTable());
    EXPECT_EQ(d->tuning, BOSS_getTuning("Phobos"));
    EXPECT_EQ(d->sequenceCount, 9);
    // The table: the framework's walks, the kinds' settle and attack state.
    EXPECT_EQ(d->table->states[BOSS_ATTACK_STATE], PHOBOS_attackState);
    EXPECT_EQ(d->table->states[BOSS_SETTLE], BOSS_slowSettleState);
    EXPECT_EQ(d->table->states[BOSS_START_WALK], BOSS_startWalkState);
    EXPECT_EQ(d->table->states[BOSS_PATH_WALK], BOSS_pathWalkState);
    // The thirteen animation words start at word 17 of the table, so index 4 is word 21, the only
    // one that differs between the kinds.
    const int32_t words[13] = {14, 7, 1, 1, c.slotAnim, 1, 2, 1, 1, 4, 1, 1, 1};
    for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(d->table->anims[i], words[i]) << "word " << i + 17;
    EXPECT_EQ(BOSS_findRegistered(BOSS_ID_PHOBOS), e);
    // All kinds register under the same identity, so each is released before the next is made and
    // the lookup can only find the row's own Phobos.
    release(e);
    EXPECT_EQ(BOSS_findRegistered(BOSS_ID_PHOBOS), nullptr);
  }
  // The last Phobos let go of the family's resources.
  EXPECT_EQ(g_boss.slots[0].users, 0);
}

TEST_F(PhobosKinds, TheClassSetUpRegistersTheSlotTheTableAndTheDoorMessage) {
  // The door message is declared, with no arguments, and nothing sends it.
  MsgHandle door = MSG_find(PHOBOS_DOORCLOSE);
  // Fatal because the next check uses the handle.
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(MSG_getParamCount(door), 0);
  // The script library of the arena effects.
  EXPECT_EQ(0, SCRIPT_runString("assert(type(PHOBOS) == 'table' and PHOBOS.trigger ~= nil)", "=phobos"));
  // The family's table: 28 ids under the Phobos folder.
  AnimTable* t = PHOBOS_animTable();
  // Ids run from 1 without gaps, entry i holding id i + 1; code that indexes the entries by id - 1
  // depends on this.
  ASSERT_EQ(t->count, 28);
  EXPECT_STREQ(t->basePath, "$(GLOBAL)/chars/Phobos/Ani");
  for (int32_t i = 0; i < t->count; ++i) {
    EXPECT_EQ(t->entries[i].id, i + 1);
    // The walk to WALK2 range of ids plays at 50 frames a second, the rest at 30.
    const bool fast = i + 1 >= PHOBOS_ANIM_WALK && i + 1 <= PHOBOS_ANIM_WALK2;
    EXPECT_FLOAT_EQ(t->entries[i].rate, fast ? 50.0f : 30.0f) << i + 1;
  }
  // Slot 0 loads on the first creation: the bank "Phobos" and the four
  // feedback files under key 6.
  EXPECT_FALSE(BOSS_isResourceSlotLoaded(0));
  EntityRec* e = phobos(1);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(BOSS_isResourceSlotLoaded(0));
  EXPECT_EQ(BOSS_familyOf(e), 0);
  // The sizes are asserted, not just expected, because the elements are indexed right after.
  ASSERT_EQ(banks_.size(), 1u);
  EXPECT_EQ(banks_[0], PHOBOS_BANK);
  const char* const files[4] = {"Walk", "Run", "Slam", "Stamp"};
  ASSERT_EQ(registered_.size(), 4u);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(registered_[i].path, std::string("$(GLOBAL)/Chars/Phobos/Feedback/") + files[i] + ".fdb");
    EXPECT_EQ(registered_[i].key, 6);
  }
  // A second Phobos finds the slot loaded.
  EntityRec* f = phobos(2, {5, 0, 0}, "phobos2");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(registered_.size(), 4u);
  // Both Phobos are alive here, and the slot counts its users so that the resources last until the
  // final one is released.
  EXPECT_EQ(g_boss.slots[0].users, 2);
}

TEST_F(PhobosKinds, TheTuningIsAsGiven) {
  const BossTuning* t = PHOBOS_tuning();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->levelCount, 1);
  const BossLevelVars& v = t->levels[0];
  EXPECT_STREQ(v.model, "$(GLOBAL)/chars/Phobos/Phobos");
  // The two lists pair up by position, and a failure prints the index: field 8, for example, is
  // the attack arc span, 150. A new value has to go in at the same place in both.
  const float want[] = {1.0f, 5.0f, 1.0f,  0.5f,  0.5f, 0.25f, 1.5f,  0.0f,  150.0f, 6.0f, 30.0f, 1.0f, 3.0f,
                        0.001f, 0.001f, 1.0f, 8.0f, 3.0f, 0.6f,  30.0f, 60.0f, 1.0f,   50.0f, 0.1f, 3.0f};
  const float got[] = {v.scale,          v.health,         v.speedModifier,      v.damageModifier,   v.maxAttackWeight,
                       v.minAttackWeight, v.maxAttackRange, v.minAttackRange,     v.attackArcSpan,    v.lurkRange,
                       v.lurkArcSpan,    v.walkRange,      v.lockBreakOffset,    v.minAttackDelay,   v.maxAttackDelay,
                       v.attackSpeedModifier, v.alertRadius, v.alertHeight,      v.alertWaitTime,    v.walkSpeed,
                       v.runSpeed,       v.lockSpeed,      v.attentionDistance,  v.redrawHealthFraction,
                       v.separationModifier};
  // The loop is bounded by the first list alone, so the second must not be shorter or it would be
  // read past its end.
  for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "field " << i;
  EXPECT_EQ(v.maxAlerts, 2);
  // Nine single-phase attacks of hit kind 2 over a full arc.
  const int32_t anims[9] = {17, 18, 19, 16, 15, 23, 25, 26, 27};
  const float ranges[9] = {5.0f, 3.0f, 5.0f, 2.5f, 3.0f, 12.5f, 112.5f, 112.5f, 112.5f};
  ASSERT_EQ(t->attackDefCount, 9);
  ASSERT_EQ(t->sequenceCount, 9);
  for (int32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i + 1);
    const BossAttackDef& a = t->attackDefs[i];
    EXPECT_EQ(a.leadIn, anims[i]);
    EXPECT_EQ(a.phased, 0);
    EXPECT_EQ(a.reaction, 2);
    EXPECT_FLOAT_EQ(a.rangeMin, 0.0f);
    EXPECT_FLOAT_EQ(a.rangeMax, ranges[i]);
    EXPECT_FLOAT_EQ(a.swingArc, 360.0f);
    EXPECT_FLOAT_EQ(a.speedModifier, 1.0f);
    // Only the Stomp, index 3, does a tenth of the damage.
    EXPECT_FLOAT_EQ(a.damageModifier, i == 3 ? 0.1f : 1.0f);
    const BossAttackSequence& q = t->sequences[i];
    EXPECT_EQ(q.minLevel, 1);
    EXPECT_EQ(q.count, 1);
    EXPECT_FLOAT_EQ(q.probability, 1.0f);
    // Sequences name their attack counting from 1, while the definitions are indexed from 0:
    // sequence index 3 holds 4, which leads to attackDefs[3].
    EXPECT_EQ(q.attack1, i + 1);
  }
  // Dying: 14; hurt: 7, 6, 5, 10, 11, 12.
  ASSERT_EQ(t->reactionCount, 7);
  // The first number is the key, 1 for dying and 0 for hurt, and the second the animation. Dying
  // has a single choice, and the six hurt rows carry equal weight.
  const int32_t reactions[7][2] = {{1, 14}, {0, 7}, {0, 6}, {0, 5}, {0, 10}, {0, 11}, {0, 12}};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(t->reactions[i].key, reactions[i][0]);
    EXPECT_EQ(t->reactions[i].anim, reactions[i][1]);
    EXPECT_FLOAT_EQ(t->reactions[i].weight, 1.0f);
  }
}

TEST_F(PhobosKinds, CreationClearsTheModuleRecordButItsSetUpFlags) {
  PhobosGlobals* g = PHOBOS_globals();
  // These two must survive the creation below; every other field is given a non-zero value so that
  // its return to zero shows.
  g->commandsRegistered = 1;
  g->setupDone = 1;
  g->horBroken = 1;
  g->pillarHits = 2;
  g->summonArmed = 1;
  g->cameraFovOverride = 40.0f;
  // The pillar states live in the Diemos record, yet creating a Phobos clears them too. The loop
  // variable is a reference so that the writes reach the array.
  for (int32_t& p : DIEMOS_globals()->pillarStates) p = 2;
  ASSERT_NE(phobos(2), nullptr);
  EXPECT_EQ(g->commandsRegistered, 1);
  EXPECT_EQ(g->setupDone, 1);
  EXPECT_EQ(g->horBroken, 0);
  EXPECT_EQ(g->pillarHits, 0);
  EXPECT_EQ(g->summonArmed, 0);
  EXPECT_FLOAT_EQ(g->cameraFovOverride, 0.0f);
  for (int32_t p : DIEMOS_globals()->pillarStates) EXPECT_EQ(p, 0);
}

TEST_F(PhobosKinds, FreeingAPhobosFreesAPendingSummonTimer) {
  EntityRec* e = phobos(3);
  ASSERT_NE(e, nullptr);
  PhobosGlobals* g = PHOBOS_globals();
  // Stands in for a summon still waiting. The callback is empty because the timer is to be freed,
  // not fired.
  g->summonTimer = g_gameHooks.front.UTIL_timerCreate(0.25f, [](void*) {}, nullptr);
  ENEMY_refSet(&g->summonRecord.phobos, e);
  ASSERT_EQ(seen_.timers.size(), 1u);
  release(e);
  // The free has to do three things: end the timer, null the stored pointer so that nothing frees
  // or tests a dead timer later, and leave the summon record without its Phobos.
  EXPECT_TRUE(seen_.timers[0].done);
  EXPECT_EQ(g->summonTimer, nullptr);
  EXPECT_EQ(ENEMY_refGet(&g->summonRecord.phobos), nullptr);
  EXPECT_EQ(BOSS_findRegistered(BOSS_ID_PHOBOS), nullptr);
}

TEST_F(PhobosKinds, TheSpeedUpIsCumulativeSharedAndUndoneByTheNextCreation) {
  EntityRec* first = phobos(1);
  ASSERT_NE(first, nullptr);
  AnimTable* t = PHOBOS_animTable();
  double product = 1.0;
  for (int32_t stage : {2, 3, 4}) {
    PHOBOS_speedUpAnims(stage);
    // Each stage multiplies the rate the one before it left: 1.05 * 1.075 * 1.1 is about 1.2416,
    // so a rate of 30 ends near 37.25.
    product *= 1.0 + 0.025 * stage;
  }
  for (int32_t i = 0; i < t->count; ++i) {
    const int32_t id = t->entries[i].id;
    // Walk and run keep their base rates through every speed-up.
    const bool fixed = id == PHOBOS_ANIM_WALK || id == PHOBOS_ANIM_RUN;
    // The tolerance covers rounding, since the expected product is kept in double and the table's
    // rate is compared after three separate steps.
    EXPECT_NEAR(t->entries[i].rate, PHOBOS_baseFrameRate(id) * (fixed ? 1.0 : product), 1e-3) << id;
  }
  // Every kind plays from the one table: a Phobos of another kind created
  // now starts from the compiled-in rates, and so does the first one.
  release(first);
  // A different kind on purpose: the creation itself restores the shared table, whichever kind
  // sped it up.
  EntityRec* next = phobos(3, {0, 0, 0}, "phobos3");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(bd(next)->animTable, t);
  // Back at the base rates themselves, so the close float comparison applies; a leftover from any
  // of the three stages would fail it.
  for (int32_t i = 0; i < t->count; ++i) EXPECT_FLOAT_EQ(t->entries[i].rate, PHOBOS_baseFrameRate(t->entries[i].id));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
