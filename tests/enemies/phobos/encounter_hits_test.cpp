// The player's blows on Phobos in each encounter: weapons never cost health;
// the greenhouse's stage rises per blow, jumps with magic to the scripted
// moments at 5 and 9; the cavern pushes harder with magic; the closing fight
// reacts only while resting, and after "HOR" pushes hardest, counts as the
// slams that vanish it and lights its Diemos3's light. The player hurt by
// Phobos makes it laugh once and ends a whirlwind; a struck pillar rings.
#include <gtest/gtest.h>

#include "enemies/boss/particlefx.h"
#include "enemies/phobos/encounter_fixture.h"
#include "game/player/magic.h"
#include "game/player/player.h"

namespace EMBER_TEST_FILE {

namespace {

// Gives each test a player and the helpers to stage a blow. fight() makes a Phobos of one kind,
// targets the player and runs that encounter's setup; blow() delivers the hit and hurtSent() reads
// the message it caused. A test that loops over cases closes the encounter and releases the boss
// itself, so that the next pass starts with a new one.
class PhobosHits : public PhobosEncounterUp {
 protected:
  void SetUp() override {
    PhobosEncounterUp::SetUp();
    if (HasFatalFailure()) return;
    player_ = player({0, -5, 0});
    ASSERT_NE(player_, nullptr);
  }
  void setup(int32_t kind) {
    if (kind == 1) PHOBOS_phobos1Setup();
    if (kind == 2) PHOBOS_phobos2Setup();
    if (kind == 3) PHOBOS_phobos3Setup();
  }
  EntityRec* fight(int32_t kind) {
    EntityRec* e = phobos(kind);
    if (!e) return nullptr;
    ENEMY_refSet(&bd(e)->target, player_);
    setup(kind);
    // Messages sent while the boss is made and set up are dropped, so hurtSent() finds only what
    // the blow itself sends.
    bossMessages_.clear();
    return e;
  }
  // This sets the player's active magic only. The magic kind carried by a blow is a separate
  // argument of blow(), and a test may change one without the other.
  void magic(bool on) { PLAYER_data(player_)->activeMagic = on ? 1 : 0; }
  // One blow of the player, as the fight module delivers it.
  void blow(EntityRec* e, int32_t magicKind = 0) { weaponHit(e, player_, 5.0f, magicKind); }
  // Returns the value of the first hurt message, or -1 when none was sent, which is how a test
  // checks that a blow got no reaction.
  float hurtSent() const {
    for (const auto& m : bossMessages_)
      if (m.name == FMESS_GOTHURT) return m.f;
    return -1.0f;
  }
  EntityRec* player_ = nullptr;
};

TEST_F(PhobosHits, TheGreenhouseStageRisesPerBlowAndMagicJumpsToTheScriptedMoments) {
  struct Case {
    int32_t stage;
    bool magic;
    int32_t after;
    int32_t anim;  // the animation playing after the blow
    float push;
    const char* event;
  };
  // Plain blows add one to the stage, as in 1 to 2 or 9 to 10, but hold at 4 and 8 with no push.
  // Magic passes those holds: from 2 or 4 it goes to 5, and from 6 to 9, each time starting an
  // event instead of a push.
  const Case cases[] = {
      {1, false, 2, PHOBOS_ANIM_HIT_STILL, 12.0f, nullptr},
      {3, false, 4, PHOBOS_ANIM_HIT_STILL, 12.0f, nullptr},
      {4, false, 4, PHOBOS_ANIM_HIT_STILL, 0.0f, nullptr},
      {2, true, 5, PHOBOS_ANIM_RECOVER, 0.0f, PHOBOS_EVENT_GREENHOUSE_HIT1},
      {4, true, 5, PHOBOS_ANIM_RECOVER, 0.0f, PHOBOS_EVENT_GREENHOUSE_HIT1},
      {6, true, 9, PHOBOS_ANIM_IDLE, 0.0f, PHOBOS_EVENT_GREENHOUSE_HIT2},
      {8, false, 8, PHOBOS_ANIM_HIT_STILL, 0.0f, nullptr},
      {9, false, 10, PHOBOS_ANIM_HIT_STILL, 12.0f, nullptr},
      {12, false, 13, PHOBOS_ANIM_HIT_STILL, 12.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stage " << c.stage << (c.magic ? " magic" : ""));
    EntityRec* e = fight(1);
    ASSERT_NE(e, nullptr);
    BOSS_playAnim(PHOBOS_animTable(), PHOBOS_ANIM_IDLE, e);
    *PHOBOS_stage(e) = c.stage;
    magic(c.magic);
    PLAYER_setMagicFxLevel(player_, 0.5f);
    // The rest timer and the hit mark start non-zero so that the checks after the blow can see
    // them cleared.
    pst(e)->restTimer = 2.0f;
    bd(e)->attackHitMarks[0] = 1;
    const float health = ext(e)->health;
    fakes_.calls.clear();
    blow(e, c.magic ? 1 : 0);
    EXPECT_EQ(*PHOBOS_stage(e), c.after);
    EXPECT_EQ(rootId(e), c.anim);
    EXPECT_FLOAT_EQ(pst(e)->pushSpeed, c.push);
    EXPECT_FLOAT_EQ(ext(e)->pendingHit.damage, 0.0f);
    EXPECT_EQ(bd(e)->requests & BOSS_RQ_HURT, 0u);
    EXPECT_NE(ext(e)->gameFlags & BOSS_GF_IN_REACTION, 0u);
    EXPECT_FLOAT_EQ(hurtSent(), 1.1133333f);
    EXPECT_FLOAT_EQ(PLAYER_data(player_)->bloodGain, 1.0f);
    EXPECT_FLOAT_EQ(pst(e)->restTimer, 0.0f);
    EXPECT_EQ(bd(e)->attackHitMarks[0], 0);
    EXPECT_EQ(PHOBOS_lastHitMagic(), c.magic ? 1 : 0);
    // Both events are counted in every case, so a blow that started the wrong one, or both, fails
    // as well.
    for (const char* event : {PHOBOS_EVENT_GREENHOUSE_HIT1, PHOBOS_EVENT_GREENHOUSE_HIT2})
      EXPECT_EQ(running(event), c.event && std::string(c.event) == event ? 1 : 0) << event;
    // The scripted moments take the camera and the player's magic energy.
    EXPECT_EQ(called("camera script -"), c.event != nullptr);
    EXPECT_FLOAT_EQ(PLAYER_data(player_)->magicDrainLevel, c.event ? 0.0f : 0.5f);
    // Health is compared only after a frame has run, so damage applied later than the blow itself
    // would also show.
    frame(e);
    EXPECT_FLOAT_EQ(ext(e)->health, health);
    // An event left running would be counted by running() in the next case, so the processes end
    // before the boss is released.
    SE_killAllProcesses();
    PHOBOS_phobos1Close();
    release(e);
  }
}

TEST_F(PhobosHits, TheCavernPushesHarderWithMagicAndAlwaysReels) {
  for (const bool withMagic : {false, true}) {
    SCOPED_TRACE(withMagic);
    EntityRec* e = fight(2);
    ASSERT_NE(e, nullptr);
    magic(withMagic);
    bd(e)->controlFlags |= PHOBOS_CF_10;
    const int32_t stage = *PHOBOS_stage(e);
    // The blow carries magic kind 0 in both passes, so the push of 20 instead of 12 comes from the
    // player's active magic alone.
    blow(e);
    EXPECT_EQ(slot(e), PHOBOS_ANIM_HIT_STILL);
    EXPECT_EQ(rootId(e), PHOBOS_ANIM_HIT_STILL);
    EXPECT_FLOAT_EQ(pst(e)->pushSpeed, withMagic ? 20.0f : 12.0f);
    EXPECT_EQ(bd(e)->controlFlags & PHOBOS_CF_10, 0u);
    EXPECT_EQ(*PHOBOS_stage(e), stage);
    EXPECT_FLOAT_EQ(hurtSent(), 1.67f);
    EXPECT_FLOAT_EQ(ext(e)->pendingHit.damage, 0.0f);
    EXPECT_NE(ext(e)->gameFlags & BOSS_GF_IN_REACTION, 0u);
    PHOBOS_phobos2Close();
    release(e);
  }
}

TEST_F(PhobosHits, TheClosingFightReactsOnlyWhileResting) {
  struct Case {
    int32_t slot;
    bool hor;
    bool summoned;
    bool reacts;
    float push;
    bool lit;
  };
  const Case cases[] = {
      {PHOBOS_ANIM_STOMP, false, false, false, 0.0f, false},
      {PHOBOS_ANIM_REST, false, false, true, 12.0f, false},
      {PHOBOS_ANIM_REST, true, false, true, 26.0f, false},
      {PHOBOS_ANIM_REST, true, true, true, 26.0f, true},
  };
  placeLight(1, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slot << (c.hor ? " HOR" : "") << (c.summoned ? " summoned" : ""));
    // The lights are closed at the end of each pass and so must be initialised again here, while
    // the lamp placed before the loop serves all the cases.
    PHOBOS_phobos3LightsInit();
    EntityRec* e = fight(3);
    ASSERT_NE(e, nullptr);
    EntityRec* d3 = c.summoned ? diemos(3, {5, 0, 0}, "diemos3") : nullptr;
    ENEMY_refSet(&pst(e)->summoned, d3);
    PHOBOS_globals()->horBroken = c.hor;
    // The slot and the playing animation are set to the same value because both are checked after
    // the blow: a stomping boss must keep them, a resting one must change both.
    BOSS_animSlot(bd(e)) = c.slot;
    BOSS_playAnim(PHOBOS_animTable(), c.slot, e);
    blow(e);
    EXPECT_FLOAT_EQ(ext(e)->pendingHit.damage, 0.0f);
    EXPECT_EQ(bd(e)->requests & BOSS_RQ_HURT, 0u);
    EXPECT_EQ(pst(e)->hits, c.reacts ? 1 : 0);
    EXPECT_EQ(slot(e), c.reacts ? PHOBOS_ANIM_HIT_STILL : c.slot);
    EXPECT_EQ(rootId(e), c.reacts ? PHOBOS_ANIM_HIT_STILL : c.slot);
    EXPECT_FLOAT_EQ(pst(e)->pushSpeed, c.push);
    EXPECT_FLOAT_EQ(hurtSent(), c.reacts ? 1.0f : -1.0f);
    // Once "HOR" is broken, a single blow brings the slams straight up to hitsNeeded; before that
    // a blow leaves them at 0.
    EXPECT_EQ(pst(e)->slams, c.hor ? pst(e)->hitsNeeded : 0);
    EXPECT_EQ(PHOBOS_globals()->arenaLights->lights[0].on, c.lit ? 1 : 0);
    PHOBOS_phobos3Close();
    PHOBOS_phobos3LightsClose();
    release(e);
    if (d3) release(d3);
  }
}

TEST_F(PhobosHits, ThePlayerHurtByPhobosMakesItLaughOnceAndEndsAWhirlwind) {
  for (const int32_t kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    EntityRec* e = fight(kind);
    ASSERT_NE(e, nullptr);
    pst(e)->whirlTimer = 1.0f;
    PHOBOS_globals()->laughPlayed = 0;
    PHOBOS_globals()->playerHurtByPhobos = 0;
    fakes_.calls.clear();
    // The struck entity comes first and the attacker second, so here Phobos hits the player. The
    // second blow must add no second laugh.
    weaponHit(player_, e, 1.0f);
    weaponHit(player_, e, 1.0f);
    EXPECT_EQ(sounds(), std::vector<std::string>{"sound phobos Phobos Laugh1"});
    EXPECT_EQ(PHOBOS_globals()->laughPlayed, 1);
    // A whirl timer of 9999.9 marks the whirlwind as ended. In the greenhouse, kind 1, the timer
    // keeps its 1.0 and the hurt flag stays 0, though the laugh still plays.
    EXPECT_FLOAT_EQ(pst(e)->whirlTimer, kind == 1 ? 1.0f : 9999.9f);
    EXPECT_EQ(PHOBOS_globals()->playerHurtByPhobos, kind == 1 ? 0 : 1);
    switch (kind) {
      case 1: PHOBOS_phobos1Close(); break;
      case 2: PHOBOS_phobos2Close(); break;
      default: PHOBOS_phobos3Close(); break;
    }
    release(e);
  }
}

TEST_F(PhobosHits, OnlyTheCavernsPillarsRingWhenStruck) {
  // Pillar and rock share class kind 13 and differ in name and place, so the kind alone cannot
  // decide which of them rings.
  EntityRec* pillar = obstacle("pillar2", {3, 0, 0}, 13, 1.0f);
  EntityRec* rock = obstacle("rock", {6, 0, 0}, 13, 1.0f);
  ASSERT_TRUE(pillar && rock);
  for (const int32_t kind : {1, 2, 3}) {
    SCOPED_TRACE(kind);
    setup(kind);
    fakes_.calls.clear();
    weaponHit(pillar, player_, 1.0f);
    weaponHit(rock, player_, 1.0f);
    EXPECT_EQ(sounds().size(), kind == 2 ? 1u : 0u);
    if (kind == 2) {
      EXPECT_EQ(sounds()[0], "sound pillar2 Weapons Sword-Metal");
    }
    PHOBOS_phobos1Close();
    PHOBOS_phobos2Close();
    PHOBOS_phobos3Close();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
