// The arena's lights and breakables on Phobos: the cavern light counts its
// reels once per lighting, marks the pillar it stands for and pushes a
// slamming or resting Phobos out of its circle; a broken pillar lights its
// light once and, broken by Phobos pushed there by a magic blow, marks the
// pillar hit; "HOR" opens the closing fight's last phase; the closing
// fight's light passes to an unheld Diemos3, is taken by Phobos when its
// Diemos3 is held, and otherwise stuns Phobos until it recovers or vanishes.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/phobos/encounter_fixture.h"
#include "game/player/magic.h"
#include "game/player/player.h"

namespace EMBER_TEST_FILE {

namespace {

class PhobosLights : public PhobosEncounterUp {
 protected:
  // A lamp of the cavern: an umbra of class kind 5 named "umbra<n>" whose
  // circle lies at (x, 0, 0).
  EntityRec* lamp(int32_t n, float x, float radius = 2.0f, int32_t kind = 5) {
    EntityRec* u = obstacle(("umbra" + std::to_string(n)).c_str(), {x, 0, 0}, kind, 1.0f);
    if (u) umbraAt(u, x, radius);
    return u;
  }
  // A Phobos playing an animation of its table.
  EntityRec* playing(int32_t kind, int32_t anim, VEC3 at = {0, 0, 0}, const char* name = "phobos") {
    EntityRec* e = phobos(kind, at, name);
    if (e) BOSS_playAnim(PHOBOS_animTable(), anim, e);
    return e;
  }
  static VEC3 where(EntityRec* e) {
    VEC3 p = {};
    BOSS_position(e, &p);
    return p;
  }
};

TEST_F(PhobosLights, TheCavernLightCountsAReelOncePerLighting) {
  EntityRec* e = playing(2, PHOBOS_ANIM_HIT_STILL);
  EntityRec* u = lamp(2, 10.0f);
  EntityRec* other = lamp(3, 20.0f, 2.0f, 13);
  ASSERT_TRUE(e && u && other);
  PHOBOS_phobos2Setup();
  light(e, other);
  EXPECT_EQ(PHOBOS_globals()->lightHits, 0);
  light(e, u);
  light(e, u);
  EXPECT_EQ(PHOBOS_globals()->lightHits, 1);
  // Switched off at once, the light counts again at its next lighting.
  PHOBOS_pillarLightOffNow(1);
  light(e, u);
  EXPECT_EQ(PHOBOS_globals()->lightHits, 2);
  // The pillar sequence clears the guard too.
  PHOBOS_globals()->lightHandled = 0;
  light(e, u);
  EXPECT_EQ(PHOBOS_globals()->lightHits, 3);
}

TEST_F(PhobosLights, TheCavernLightMarksThePillarItStandsForUnlessItIsDone) {
  struct Case {
    int32_t done;     // the pillar's state before
    bool pending;     // a pillar hit pending already
    bool marks;
  };
  EntityRec* u = lamp(3, 10.0f);
  ASSERT_NE(u, nullptr);
  for (const Case& c : {Case{0, false, true}, Case{1, false, true}, Case{2, false, false}, Case{0, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.done << (c.pending ? " pending" : ""));
    EntityRec* e = playing(2, PHOBOS_ANIM_HIT_STILL);
    ASSERT_NE(e, nullptr);
    PHOBOS_phobos2Setup();
    *PHOBOS_pillarState(2) = c.done;
    PHOBOS_globals()->currentPillar = 0;
    pst(e)->flags = c.pending ? PHOBOS_F_PILLAR_HIT : 0u;
    pst(e)->pushSpeed = 12.0f;
    light(e, u);
    EXPECT_EQ(PHOBOS_globals()->currentPillar, c.marks ? 2 : 0);
    EXPECT_EQ((pst(e)->flags & PHOBOS_F_PILLAR_HIT) != 0, c.marks || c.pending);
    EXPECT_FLOAT_EQ(pst(e)->pushSpeed, c.marks ? 0.0f : 12.0f);
    PHOBOS_phobos2Close();
    release(e);
  }
}

TEST_F(PhobosLights, ASlammingOrRestingPhobosIsPushedOutOfTheLight) {
  struct Case {
    int32_t anim;
    VEC3 at;
    float x;  // after
  };
  const Case cases[] = {
      {PHOBOS_ANIM_BODY_SLAM, {1, 0, 0}, 3.0f},
      {PHOBOS_ANIM_REST, {-2, 0, 0}, -3.0f},
      {PHOBOS_ANIM_REST, {4, 0, 0}, 4.0f},   // outside radius + 1: stays
      {PHOBOS_ANIM_STOMP, {1, 0, 0}, 1.0f},  // another animation: stays
  };
  EntityRec* u = lamp(1, 0.0f, 2.0f);
  ASSERT_NE(u, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anim << " at " << c.at.x);
    EntityRec* e = playing(2, c.anim, c.at);
    ASSERT_NE(e, nullptr);
    PHOBOS_phobos2Setup();
    light(e, u);
    EXPECT_NEAR(where(e).x, c.x, 1e-4f);
    EXPECT_NEAR(where(e).y, 0.0f, 1e-4f);
    PHOBOS_phobos2Close();
    release(e);
  }
}

TEST_F(PhobosLights, ABrokenPillarLightsItsLightOnce) {
  for (int32_t n = 1; n <= 3; ++n) placeLight(n, 6.0f * static_cast<float>(n));
  EntityRec* pillar = obstacle("pillar2", {6, 0, 0}, 13, 1.0f);
  ASSERT_NE(pillar, nullptr);
  PHOBOS_phobos2Setup();
  PHOBOS_phobos2LightsInit();
  broken(pillar);
  EXPECT_EQ(PHOBOS_globals()->currentPillar, 1);
  EXPECT_EQ(*PHOBOS_pillarState(1), 1);
  EXPECT_TRUE(lit(2));
  EXPECT_FALSE(lit(1));
  // Marked already: nothing changes.
  PHOBOS_globals()->currentPillar = 0;
  broken(pillar);
  EXPECT_EQ(PHOBOS_globals()->currentPillar, 0);
  PHOBOS_phobos2LightsClose();
}

TEST_F(PhobosLights, APillarBrokenByPhobosPushedByMagicMarksThePillarHit) {
  struct Case {
    bool byBoss, magic;
    float push;
    bool hit;
  };
  const Case cases[] = {
      {true, true, 20.0f, true},
      {false, true, 20.0f, false},
      {true, false, 20.0f, false},
      {true, true, 0.0f, false},
  };
  EntityRec* pillar = obstacle("pillar1", {2, 0, 0}, 13, 1.0f);
  ASSERT_NE(pillar, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.byBoss << c.magic << c.push);
    EntityRec* e = phobos(2, {0, 0, 0}, "Phobos");
    ASSERT_NE(e, nullptr);
    PHOBOS_phobos2Setup();
    *PHOBOS_pillarState(0) = 0;
    ext(pillar)->lastAttacker = c.byBoss ? e : nullptr;
    PHOBOS_globals()->playerUsedMagicOnPush = c.magic;
    pst(e)->pushSpeed = c.push;
    broken(pillar);
    EXPECT_EQ((pst(e)->flags & PHOBOS_F_PILLAR_HIT) != 0, c.hit);
    EXPECT_FLOAT_EQ(pst(e)->pushSpeed, c.hit ? 0.0f : c.push);
    PHOBOS_phobos2Close();
    ext(pillar)->lastAttacker = nullptr;
    release(e);
  }
}

TEST_F(PhobosLights, BreakingHorOpensTheLastPhase) {
  EntityRec* p = player({0, -4, 0});
  EntityRec* hor = obstacle("HOR", {3, 0, 0}, 13, 1.0f);
  EntityRec* other = obstacle("HORN", {5, 0, 0}, 13, 1.0f);
  ASSERT_TRUE(p && hor && other);
  PHOBOS_phobos3Setup();
  PLAYER_setMagicFxLevel(p, 0.5f);
  broken(other);
  EXPECT_EQ(PHOBOS_globals()->horBroken, 0);
  EXPECT_EQ(running(PHOBOS_EVENT_CB_HOR), 0);
  broken(hor);
  EXPECT_EQ(PHOBOS_globals()->horBroken, 1);
  EXPECT_EQ(running(PHOBOS_EVENT_CB_HOR), 1);
  EXPECT_TRUE(called("camera script -"));
  EXPECT_FLOAT_EQ(PLAYER_data(p)->magicDrainLevel, 0.0f);
  SE_killAllProcesses();
}

// The closing fight's light on a reeling Phobos, by its Diemos3.
class PhobosLight3 : public PhobosLights {
 protected:
  void SetUp() override {
    PhobosLights::SetUp();
    if (HasFatalFailure()) return;
    placeLight(1, 0.0f);
    PHOBOS_phobos3LightsInit();
    PHOBOS_phobos3Setup();
    DIEMOS_diemos3Setup();
    e_ = playing(3, PHOBOS_ANIM_HIT_STILL);
    ASSERT_NE(e_, nullptr);
    BOSS_lightMark(PHOBOS_globals()->arenaLights, 0);
  }
  void TearDown() override {
    DIEMOS_diemos3Close();
    PhobosLights::TearDown();
  }
  EntityRec* summon() {
    EntityRec* d3 = diemos(3, {4, 0, 0}, "diemos3");
    if (!d3) return nullptr;
    DIEMOS_setAnchor(d3, e_);
    ENEMY_refSet(&pst(e_)->summoned, d3);
    return d3;
  }
  EntityRec* e_ = nullptr;
};

TEST_F(PhobosLight3, ThePhobosLightPassesToAnUnheldDiemos3WhilePhobosReels) {
  EntityRec* d3 = summon();
  ASSERT_NE(d3, nullptr);
  light(e_, e_, 0.5f);
  msg_deliverQueued();
  EXPECT_NE(ds(d3)->flags & DIEMOS_F_HELD, 0u);
  // Phobos goes on reeling; the light stays on.
  EXPECT_EQ(bd(e_)->mode, 1);
  EXPECT_EQ(PHOBOS_globals()->arenaLights->lights[0].on, 1);
}

TEST_F(PhobosLight3, AHeldDiemos3LetsPhobosTakeTheLightAsTheReelEnds) {
  EntityRec* d3 = summon();
  ASSERT_NE(d3, nullptr);
  ds(d3)->flags |= DIEMOS_F_HELD;
  bd(e_)->forcedSequence = 4;
  bd(e_)->encounter[PHOBOS_ENC_ATTACK_CYCLE] = 3;
  atEnd(e_);
  light(e_, e_, 0.75f);
  EXPECT_EQ(bd(e_)->table->anims[BOSS_ANIM_HURT - BOSS_ANIM_DYING], PHOBOS_ANIM_DAMAGED);
  EXPECT_EQ(slot(e_), PHOBOS_ANIM_SPIN);
  EXPECT_NE(bd(e_)->requests & BOSS_RQ_HURT, 0u);
  EXPECT_FLOAT_EQ(ext(e_)->pendingHit.damage, 0.75f);
  EXPECT_EQ(bd(e_)->forcedSequence, 0);
  EXPECT_EQ(bd(e_)->encounter[PHOBOS_ENC_ATTACK_CYCLE], 0);
  EXPECT_EQ(PHOBOS_globals()->arenaLights->lights[0].on, 0);
  EXPECT_EQ(bd(e_)->mode, 1);
}

TEST_F(PhobosLight3, WithoutADiemos3TheLightStunsPhobosUntilItRecovers) {
  // None summoned, and one summoned but gone since: both count as none.
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone);
    if (gone) {
      EntityRec* d3 = summon();
      ASSERT_NE(d3, nullptr);
      release(d3);
    }
    BOSS_playAnim(PHOBOS_animTable(), PHOBOS_ANIM_HIT_STILL, e_);
    BOSS_lightMark(PHOBOS_globals()->arenaLights, 0);
    bd(e_)->mode = 1;
    atEnd(e_);
    light(e_, e_);
    EXPECT_EQ(bd(e_)->mode, 2);
    EXPECT_EQ(bd(e_)->scriptState, PHOBOS_lightStun);
    EXPECT_NE(pst(e_)->flags & PHOBOS_F_LIGHT_STUN, 0u);
    EXPECT_EQ(PHOBOS_globals()->arenaLights->lights[0].on, 0);
    EXPECT_FLOAT_EQ(ext(e_)->pendingHit.damage, 0.0f);
    // The stun: the reaction animation, then recover, then back to mode 1.
    PHOBOS_lightStun(e_);
    EXPECT_EQ(rootId(e_), PHOBOS_ANIM_DAMAGED);
    EXPECT_EQ(pst(e_)->flags & PHOBOS_F_LIGHT_STUN, 0u);
    atEnd(e_);
    PHOBOS_lightStun(e_);
    EXPECT_EQ(rootId(e_), PHOBOS_ANIM_RECOVER);
    atEnd(e_);
    PHOBOS_lightStun(e_);
    EXPECT_EQ(bd(e_)->mode, 1);
    EXPECT_EQ(slot(e_), PHOBOS_ANIM_SPIN);
  }
}

TEST_F(PhobosLight3, AStunAfterTheSlamsVanishesPhobosAndResetsItsDiemos3sWave) {
  EntityRec* d3 = summon();
  ASSERT_NE(d3, nullptr);
  ds(d3)->spawned = 4;
  pst(e_)->slams = pst(e_)->hitsNeeded;
  bd(e_)->mode = 2;
  bd(e_)->scriptState = PHOBOS_lightStun;
  BOSS_playAnim(PHOBOS_animTable(), PHOBOS_ANIM_RECOVER, e_);
  atEnd(e_);
  PHOBOS_lightStun(e_);
  EXPECT_EQ(bd(e_)->mode, 2);
  EXPECT_EQ(bd(e_)->scriptState, PHOBOS_vanish);
  EXPECT_EQ(ds(d3)->spawned, 0);
}

TEST_F(PhobosLight3, ALightOutsideTheReelChangesNothing) {
  EntityRec* d3 = summon();
  ASSERT_NE(d3, nullptr);
  BOSS_playAnim(PHOBOS_animTable(), PHOBOS_ANIM_REST, e_);
  atEnd(e_);
  light(e_, e_);
  msg_deliverQueued();
  EXPECT_EQ(ds(d3)->flags & DIEMOS_F_HELD, 0u);
  EXPECT_EQ(bd(e_)->mode, 1);
  EXPECT_EQ(PHOBOS_globals()->arenaLights->lights[0].on, 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
