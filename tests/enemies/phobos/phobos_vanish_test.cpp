// Phobos3's absences: the vanish out of the arena and the list of active
// bosses, and the reappear its Diemos3 asks for once the wave is spent.
#include <gtest/gtest.h>

#include "enemies/boss/combat.h"
#include "enemies/boss/registry.h"
#include "enemies/phobos/phobos_fixture.h"
#include "game/anim/animtable.h"
#include "render/resources/model.h"
#include "world/entity/entity.h"

namespace EMBER_TEST_FILE {

namespace {

class PhobosVanish : public PhobosUp {
 protected:
  static int32_t slot(EntityRec* e) { return bd(e)->table->anims[BOSS_ANIM_ATTACK - BOSS_ANIM_DYING]; }
  static VEC3 at(EntityRec* e) {
    VEC3 p = {0, 0, 0};
    BOSS_position(e, &p);
    return p;
  }
};

TEST_F(PhobosVanish, Phobos3VanishesAndItsSpentDiemos3CallsItBack) {
  EntityRec* e = phobos(3, {1, 2, 0});
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  PhobosState* s = pst(e);
  // Creation lists the boss among the active ones.
  ASSERT_EQ(BOSS_activeAt(0), e);
  ASSERT_EQ(BOSS_activeAt(1), nullptr);
  s->slams = 2;
  PhobosGlobals* g = PHOBOS_globals();
  g->summonArmed = 1;
  d->mode = 2;
  d->scriptState = PHOBOS_vanish;
  // Entry: Tele plays, the slams are spent and Phobos is no longer present.
  PHOBOS_vanish(e);
  EXPECT_EQ(slot(e), PHOBOS_ANIM_TELE);
  EXPECT_EQ(s->slams, 0);
  EXPECT_FALSE(s->flags & PHOBOS_F_PRESENT);
  // The end: 100 units along -x, out of the list, lock-on disallowed.
  atEnd(e);
  PHOBOS_vanish(e);
  EXPECT_EQ(g->summonArmed, 0);
  EXPECT_NEAR(at(e).x, 1.0f - 100.0f, 1e-3f);
  EXPECT_EQ(BOSS_activeAt(0), nullptr);
  EXPECT_FALSE(d->controlFlags & BOSS_CF_LOCK_ON);
  EXPECT_EQ(BOSS_rootNode(e), nullptr);
  // A Diemos3 anchored to it, its wave spent and its group empty: the
  // absent Phobos is called back.
  EntityRec* helper = diemos(3, {0, 0, 0}, "diemos3");
  ASSERT_NE(helper, nullptr);
  useGroup();
  DIEMOS_setAnchor(helper, e);
  DIEMOS_state(helper)->spawned = DIEMOS_waveRows(3)[0].total;
  DIEMOS_summonControl3(helper);
  EXPECT_EQ(d->mode, 2);
  EXPECT_EQ(d->scriptState, PHOBOS_reappear);
  // Entry: present again, back in the list after its Diemos3, and 100
  // units along +x.
  ASSERT_EQ(BOSS_activeAt(0), helper);
  PHOBOS_reappear(e);
  EXPECT_TRUE(s->flags & PHOBOS_F_PRESENT);
  EXPECT_EQ(BOSS_activeAt(1), e);
  EXPECT_TRUE(d->controlFlags & BOSS_CF_LOCK_ON);
  EXPECT_NEAR(at(e).x, 1.0f, 1e-3f);
  EXPECT_EQ(slot(e), PHOBOS_ANIM_RECOVER);
  // While it is present the Diemos3 calls nobody.
  d->scriptState = nullptr;
  DIEMOS_summonControl3(helper);
  EXPECT_EQ(d->scriptState, nullptr);
  d->scriptState = PHOBOS_reappear;
  // The end of recover: back to the fight, running.
  atEnd(e);
  PHOBOS_reappear(e);
  EXPECT_EQ(d->mode, 1);
  EXPECT_EQ(slot(e), PHOBOS_ANIM_SPIN);
  EXPECT_EQ(d->encounter[PHOBOS_ENC_MOVE_MODE], PHOBOS_MOVE_RUN);
  EXPECT_TRUE(d->requests & BOSS_RQ_ENGAGED);
  EXPECT_EQ(d->current, d->table->states[BOSS_ALERT]);
}

}  // namespace

namespace {

int g_summonFx = 0;

TEST_F(PhobosVanish, TheArmedSummonBringsDiemos3AQuarterSecondAfterFrame100ThenVanishes) {
  g_summonFx = 0;
  g_gameHooks.level.HELPER_fxPhobosSummon = [](EntityRec*) { ++g_summonFx; };
  EntityRec* e = phobos(3, {1, 2, 0});
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  PhobosGlobals* g = PHOBOS_globals();
  g->summonArmed = 1;
  BOSS_playAnim(PHOBOS_animTable(), PHOBOS_ANIM_SUMMON, e);
  const struct {
    float t;
    int fx;
    size_t timers;
  } frames[] = {{99.0f, 0, 0}, {100.0f, 1, 1}, {104.0f, 1, 1}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.t);
    BOSS_rootNode(e)->time = f.t;
    PHOBOS_animHook(e);
    EXPECT_EQ(g_summonFx, f.fx);
    EXPECT_EQ(seen_.timers.size(), f.timers);
  }
  ASSERT_FLOAT_EQ(seen_.timers[0].duration, 0.25f);
  EXPECT_EQ(ENTITY_findGlobal("diemos"), nullptr);
  const MTX& m = MODEL_getRootLink(ext(e)->model)->local;
  const VEC3 below = {1.0f - 2.0f * m.m[1][0], 2.0f - 2.0f * m.m[1][1], -2.0f * m.m[1][2]};
  EXPECT_EQ(fireTimers(), 1);
  EXPECT_EQ(g->summonTimer, nullptr);
  EntityRec* helper = ENTITY_findGlobal("diemos");
  ASSERT_NE(helper, nullptr);
  ASSERT_NE(DIEMOS_state(helper), nullptr);
  EXPECT_EQ(DIEMOS_state(helper)->kind, 3);
  EXPECT_EQ(ENEMY_refGet(&DIEMOS_state(helper)->anchor), e);
  EXPECT_EQ(ENEMY_refGet(&pst(e)->summoned), helper);
  EXPECT_EQ(bd(helper)->scriptState, DIEMOS_arrival);
  const VEC3 got = at(helper);
  EXPECT_NEAR(got.x, below.x, 1e-3f);
  EXPECT_NEAR(got.y, below.y, 1e-3f);
  // The end of summon: the vanish.
  atEnd(e);
  PHOBOS_animHook(e);
  EXPECT_EQ(d->mode, 2);
  EXPECT_EQ(d->scriptState, PHOBOS_vanish);
  EXPECT_EQ(slot(e), PHOBOS_ANIM_STOMP);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
