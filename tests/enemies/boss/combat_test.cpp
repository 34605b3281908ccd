// Boss combat as tables: the stall rule, alerts, damage intake, the attack
// countdown and choice, steering, levels and the attack arbitration.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/boss/boss_fixture.h"
#include "game/combat/arbitration.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"

namespace EMBER_TEST_FILE {

namespace {

// Puts one or two bosses and sometimes a player into a prepared situation, calls a single combat
// function and checks the boss's data block, its extension record and the messages it sent. Most
// inputs, such as the target, the countdown or the probe bits, are written straight into those
// records, so a test need not play a whole fight to reach its case. Model swaps go to a hook that
// counts them in the globals below. Tables that reuse a test's fixture clear bosses and shared
// counters between rows, because leftovers would change the next result.
int g_cbSwaps = 0;
std::string g_cbLastModel;

class BossCombat : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    if (HasFatalFailure()) return;
    g_cbSwaps = 0;
    g_cbLastModel.clear();
    // The current hooks are copied and one entry is replaced, so the other level hooks stay as the
    // base set-up left them.
    GameLevelHooks level = g_gameHooks.level;
    level.GAMENT_swapModel = [](EntityRec*, const char* model, const char*) {
      g_cbSwaps++;
      g_cbLastModel = model ? model : "";
      return 1;
    };
    GAME_setLevelHooks(&level);
  }
  // An active boss at a place facing -y.
  EntityRec* fighterBoss(const char* name, VEC3 at) {
    EntityRec* e = boss(name, at);
    if (e) MSG_send(BOSS_ACTIVATE, e);
    // Drops the messages of creation and activation, so that later counts cover only what the test
    // itself causes.
    bossMessages_.clear();
    return e;
  }
  static MTX matrixOf(EntityRec* e) { return MODEL_getRootLink(ext(e)->model)->local; }
};

TEST_F(BossCombat, AnUnchangedDistanceBelowEightAttacksAfterMoreThanFiftyTestsWhateverTheReach) {
  struct Case {
    float distance;
    int attacksAt;  // the test that answers 1, 0 for none in 200
  };
  // Out of range and out of arc: only the stall rule can answer 1.
  defs_[0].rangeMin = 20.0f;
  defs_[0].rangeMax = 30.0f;
  defs_[0].swingArc = 0.0f;
  // The limit is exclusive: 7.9 still stalls into an attack, 8.0 does not within 200 tests.
  for (const Case& c : {Case{5.0f, 52}, Case{7.9f, 52}, Case{8.0f, 0}, Case{12.0f, 0}}) {
    SCOPED_TRACE(c.distance);
    // The stall state sits in g_boss and not in the boss, so it would carry over from one row to
    // the next. With the last distance at 0 the first test sees a change; the unchanged ones begin
    // with the second, and the 52nd test is the 51st of them, the first count above fifty.
    g_boss.stallCount = 0;
    g_boss.lastDistance = 0.0f;
    EntityRec* e = fighterBoss("b", {0, 0, 0});
    EntityRec* p = player({0, -c.distance, 0});
    ASSERT_TRUE(e && p);
    ENEMY_refSet(&bd(e)->target, p);
    bd(e)->targetDistance = c.distance;
    int at = 0;
    for (int i = 1; i <= 200 && !at; ++i)
      if (BOSS_canAttack(e, &defs_[0])) at = i;
    EXPECT_EQ(at, c.attacksAt);
    killAll();
  }
}

TEST_F(BossCombat, MaxAlertsPassesTheTargetEveryWaitTimeUnlimitedCountedOrNever) {
  struct Case {
    int32_t maxAlerts;
    int minPasses, maxPasses;
  };
  // Three seconds with a wait time of 0.6.
  for (const Case& c : {Case{-1, 4, 5}, Case{0, 0, 0}, Case{2, 2, 2}}) {
    SCOPED_TRACE(c.maxAlerts);
    EntityRec* a = fighterBoss("a", {0, 0, 0});
    EntityRec* b = fighterBoss("b", {2, 0, 0});
    EntityRec* p = player({0, -3, 0});
    ASSERT_TRUE(a && b && p);
    bd(a)->vars.maxAlerts = c.maxAlerts;
    // Ninety updates at 30 a second make three seconds, and 3 / 0.6 gives at most 5 passes. The
    // unlimited row accepts 4 as well, since summed frame times may reach the last wait just too
    // late.
    int passes = 0;
    for (int i = 0; i < 90; ++i) {
      BOSS_targetAndAttack(a);
      if (ENEMY_refGet(&bd(b)->target) == p) {
        ++passes;
        // Taking the target away again makes the next pass visible; left in place, it would be
        // counted on every update. Only a is updated, so b cannot find the player by itself.
        ENEMY_refSet(&bd(b)->target, nullptr);
      }
    }
    EXPECT_GE(passes, c.minPasses);
    EXPECT_LE(passes, c.maxPasses);
    EXPECT_EQ(ENEMY_refGet(&bd(a)->target), p);
    killAll();
  }
}

TEST_F(BossCombat, HitsDuringAKindTwoAttackDamageWithoutTurningPushingOrAReaction) {
  struct Case {
    bool kind2;
    bool reacts;
  };
  for (const Case& c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.kind2);
    EntityRec* e = fighterBoss("b", {0, 0, 0});
    EntityRec* p = player({3, 0, 0});
    ASSERT_TRUE(e && p);
    ext(e)->health = ext(e)->maxHealth = 10.0f;
    if (c.kind2) bd(e)->stateFlags |= BOSS_SF_KIND2;
    // A copy taken before the hit, as the byte comparison below must notice even the smallest
    // turn.
    const MTX before = matrixOf(e);
    FightDamageRecord& hit = ext(e)->pendingHit;
    hit.damage = 2.0f;
    hit.attacker = p;
    hit.attackerSerial = p->serial;
    hit.hitKind = 3;
    BOSS_hurt(e);
    EXPECT_FLOAT_EQ(ext(e)->health, 8.0f);
    EXPECT_EQ(bossCount(FMESS_GOTHURT), 1);
    // The helper cleared its own activation message, so this one was sent by the hit.
    EXPECT_EQ(bossCount(BOSS_ACTIVATE), 1);
    EXPECT_EQ(bd(e)->hurtFilter, 3);
    // The timer starts from the invulnerability time that creation sets, 0.2, and does so during a
    // kind two attack as well.
    EXPECT_FLOAT_EQ(ext(e)->invulnerabilityTimer, 0.2f);
    EXPECT_EQ((bd(e)->requests & BOSS_RQ_HURT) != 0, c.reacts);
    EXPECT_EQ(bd(e)->pushStart > 0.0f, c.reacts);
    const MTX after = matrixOf(e);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before) != 0, c.reacts);
    if (c.reacts) {
      // Turned to face the attacker: its back axis points away from it.
      EXPECT_NEAR(after.m[1][0], -1.0f, 1e-4f);
    }
    EXPECT_FLOAT_EQ(ext(e)->pendingHit.damage, 0.0f);
    killAll();
  }
}

TEST_F(BossCombat, WhileTheInvulnerabilityTimerRunsHitsVanishWithoutGotHurt) {
  EntityRec* e = fighterBoss("b", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  ext(e)->health = ext(e)->maxHealth = 10.0f;
  ext(e)->invulnerabilityTimer = 0.5f;
  ext(e)->pendingHit.damage = 4.0f;
  BOSS_hurt(e);
  EXPECT_FLOAT_EQ(ext(e)->health, 10.0f);
  EXPECT_EQ(bossCount(FMESS_GOTHURT), 0);
  EXPECT_FLOAT_EQ(ext(e)->pendingHit.damage, 0.0f);
  // The timer still loses one frame of 1/30, from 0.5 to about 0.467, in the call that discards
  // the hit.
  EXPECT_NEAR(ext(e)->invulnerabilityTimer, 0.5f - 1.0f / 30.0f, 1e-6f);
  // A hit of no damage is kept for later.
  ext(e)->invulnerabilityTimer = 0.0f;
  ext(e)->pendingHit.hitKind = 9;
  // The damage is already 0 from the discarded hit, so this call finds nothing to take and must
  // leave the record, hit kind included, as it is.
  BOSS_hurt(e);
  EXPECT_EQ(ext(e)->pendingHit.hitKind, 9);
}

TEST_F(BossCombat, AKindTwoFirstAttackIsNeverChosenWhileTheTargetHoldsNoAction) {
  defs_[0].kind = 2;
  tuning_.sequenceCount = 2;
  EntityRec* e = fighterBoss("b", {0, 0, 0});
  EntityRec* p = player({0, -2, 0});
  ASSERT_TRUE(e && p);
  // The boss holds a sequence count of its own beside the tuning's, so both are cut to 2.
  bd(e)->sequenceCount = 2;
  ENEMY_refSet(&bd(e)->target, p);
  struct Case {
    uint32_t bits;
    bool kind2Seen;
  };
  // Either of the two lowest action bits opens the kind two sequence; 0x4 alone does not.
  for (const Case& c : {Case{0x0, false}, Case{0x4, false}, Case{0x1, true}, Case{0x2, true}}) {
    SCOPED_TRACE(c.bits);
    PLAYER_data(p)->actionBits = c.bits;
    bool seen = false;
    // The choice is drawn by chance, so one draw proves little. A hundred draws make it very
    // likely that an eligible sequence turns up, while a barred one must not turn up once.
    for (int i = 0; i < 100; ++i) {
      BOSS_chooseSequence(e);
      ASSERT_NE(bd(e)->chosen, nullptr);
      seen |= bd(e)->chosen == &seqs_[0];
    }
    EXPECT_EQ(seen, c.kind2Seen);
  }
  // Below its minimum level a sequence is not eligible.
  PLAYER_data(p)->actionBits = 0;
  seqs_[1].minLevel = 2;
  // Sequence 0 is barred by the kind rule and sequence 1 by its level, as the boss is at level 1.
  // With nothing eligible the choice is null, which users of chosen have to expect.
  BOSS_chooseSequence(e);
  EXPECT_EQ(bd(e)->chosen, nullptr);
}

TEST_F(BossCombat, TheCountdownStartsAnAttackTheForcedSequenceAndTheWeightRedraw) {
  tuning_.sequenceCount = 4;
  EntityRec* e = fighterBoss("b", {0, 0, 0});
  EntityRec* p = player({0, -2, 0});
  ASSERT_TRUE(e && p);
  BossDataBlock* d = bd(e);
  d->sequenceCount = 4;
  d->vars.minAttackWeight = 0.5f;
  d->vars.maxAttackWeight = 0.7f;
  // The fraction is taken of the maximum health of 10: at 8 the boss is above one half and keeps
  // its weight, at 2 it is below and draws a new one.
  d->vars.redrawHealthFraction = 0.5f;
  d->vars.maxAttackRange = 4.5f;
  ext(e)->maxHealth = 10.0f;
  struct Case {
    float health;
    bool redraw;
  };
  for (const Case& c : {Case{8.0f, false}, Case{2.0f, true}}) {
    SCOPED_TRACE(c.health);
    ext(e)->health = c.health;
    d->requests = 0;
    d->attackCountdown = 0.0f;
    d->sequenceChosen = 0;
    // A value outside 0.5 to 0.7, so that a redraw can be told from a weight left alone.
    d->attackWeight = -1.0f;
    BOSS_targetAndAttack(e);
    EXPECT_EQ(d->requests & (BOSS_RQ_ATTACK | BOSS_RQ_ENGAGED), uint32_t{BOSS_RQ_ATTACK | BOSS_RQ_ENGAGED});
    // Nothing was chosen beforehand, so this one call both picks a sequence and requests it, then
    // drops the mark so that the next attack needs a new choice.
    EXPECT_EQ(d->sequenceChosen, 0);
    ASSERT_NE(d->chosen, nullptr);
    EXPECT_GE(d->attackCountdown, d->vars.minAttackDelay);
    EXPECT_LE(d->attackCountdown, d->vars.maxAttackDelay);
    EXPECT_FLOAT_EQ(d->attackDistance, 4.5f);
    EXPECT_EQ(d->attackWeight >= 0.5f && d->attackWeight <= 0.7f, c.redraw);
    EXPECT_EQ(bossCount(FIGHT_ATTACK_REQUEST), 1);
    bossMessages_.clear();
  }
  // While the attack request stands the countdown waits.
  const float left = d->attackCountdown;
  BOSS_targetAndAttack(e);
  EXPECT_FLOAT_EQ(d->attackCountdown, left);
  // The countdown runs down, and below the minimum delay the forced
  // sequence becomes the chosen one.
  d->requests = 0;
  d->controlFlags |= BOSS_CF_FORCED_SEQUENCE;
  // This is a zero-based index, giving seqs_[2], unlike the script calls, which count from 1.
  d->forcedSequence = 2;
  d->attackCountdown = 0.2f;
  BOSS_targetAndAttack(e);
  EXPECT_NEAR(d->attackCountdown, 0.2f - 1.0f / 30.0f, 1e-6f);
  EXPECT_EQ(d->chosen, &seqs_[2]);
  // ...and, chosen, is requested when the countdown ends.
  EXPECT_EQ(d->sequenceChosen, 1);
  // Less than one frame of 1/30, so the countdown ends within this call.
  d->attackCountdown = 0.01f;
  BOSS_targetAndAttack(e);
  EXPECT_EQ(d->requests & BOSS_RQ_ATTACK, uint32_t{BOSS_RQ_ATTACK});
  EXPECT_EQ(d->chosen, &seqs_[2]);
  d->requests = 0;
  // Above the minimum delay nothing is chosen.
  d->controlFlags &= ~BOSS_CF_FORCED_SEQUENCE;
  // Cleared so that a sequence picked too early would show.
  d->chosen = nullptr;
  d->attackCountdown = 0.4f;
  BOSS_targetAndAttack(e);
  EXPECT_EQ(d->chosen, nullptr);
  EXPECT_EQ(d->sequenceChosen, 0);
}

TEST_F(BossCombat, SteeringSumsEveryProbeBitSeparationAndTheHomePull) {
  EntityRec* e = fighterBoss("b", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  BossDataBlock* d = bd(e);
  const MTX m = matrixOf(e);
  // The expected vectors below are written in world axes and hold only while the boss is
  // unrotated.
  ASSERT_FLOAT_EQ(m.m[0][0], 1.0f);
  ASSERT_FLOAT_EQ(m.m[1][1], 1.0f);
  // Axis 1 is +x, axis 2 is +y.
  struct Case {
    uint32_t bits;
    float x, y;
  };
  // The boss faces -y, so AHEAD adds a step along its facing and BEHIND one against it. A straight
  // bit weighs 1; a diagonal one adds 0.5 on each axis, a length of about 0.707. Opposite bits
  // cancel, and the target and no-home bits add nothing.
  const Case cases[] = {
      {BOSS_PROBE_BEHIND, 0, 1},         {BOSS_PROBE_AHEAD, 0, -1},         {BOSS_PROBE_RIGHT, -1, 0},
      {BOSS_PROBE_LEFT, 1, 0},           {BOSS_PROBE_BACK_LEFT, 0.5f, 0.5f}, {BOSS_PROBE_FRONT_LEFT, 0.5f, -0.5f},
      {BOSS_PROBE_BACK_RIGHT, -0.5f, 0.5f}, {BOSS_PROBE_FRONT_RIGHT, -0.5f, -0.5f},
      {BOSS_PROBE_BEHIND | BOSS_PROBE_AHEAD, 0, 0}, {BOSS_PROBE_TARGET | BOSS_PROBE_NO_HOME, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    d->probeBits = c.bits;
    BOSS_steer(e);
    const float mag = std::sqrt(c.x * c.x + c.y * c.y);
    EXPECT_NEAR(d->steerMagnitude, mag, 1e-5f);
    if (mag > 0.0f) {
      EXPECT_NEAR(d->steerDirection.x, c.x / mag, 1e-5f);
      EXPECT_NEAR(d->steerDirection.y, c.y / mag, 1e-5f);
    } else {
      // A zero sum must give a zero direction; dividing by its length would give NaN.
      EXPECT_FLOAT_EQ(d->steerDirection.x, 0.0f);
      EXPECT_FLOAT_EQ(d->steerDirection.y, 0.0f);
    }
  }
  // Each source is tested alone: the probe bits are cleared before the home pull, and the home is
  // unset before separation.
  d->probeBits = 0;
  // The home pull: 2 beyond 2, the distance below it.
  struct Home {
    float distance, pull;
  };
  d->homeSet = 1;
  for (const Home& h : {Home{5.0f, 2.0f}, Home{2.0f, 2.0f}, Home{1.0f, 1.0f}, Home{0.0f, 0.0f}}) {
    SCOPED_TRACE(h.distance);
    d->home = {h.distance, 0.0f, 0.0f};
    BOSS_steer(e);
    EXPECT_NEAR(d->steerMagnitude, h.pull, 1e-5f);
  }
  d->homeSet = 0;
  // Separation: the neighbour's own modifier over the distance, floored at
  // 0.1; none beyond 3.
  struct Near {
    float distance, push;
  };
  // With the neighbour's modifier of 2: 2 / 1 = 2, 2 / 0.5 = 4, and 0.05 is raised to 0.1, giving
  // 2 / 0.1 = 20.
  for (const Near& n : {Near{1.0f, 2.0f}, Near{0.5f, 4.0f}, Near{0.05f, 20.0f}, Near{3.5f, 0.0f}}) {
    SCOPED_TRACE(n.distance);
    EntityRec* o = fighterBoss("o", {n.distance, 0, 0});
    ASSERT_NE(o, nullptr);
    bd(o)->vars.separationModifier = 2.0f;
    // The boss's own modifier differs on purpose: if it were used, the first row would give 7
    // instead of 2.
    d->vars.separationModifier = 7.0f;
    BOSS_steer(e);
    EXPECT_NEAR(d->steerMagnitude, n.push, 1e-3f);
    if (n.push > 0.0f) {
      EXPECT_NEAR(d->steerDirection.x, -1.0f, 1e-4f);
    }
    // Only the neighbour is removed, since the steered boss serves all rows; upkeep follows so
    // that the old neighbour no longer pushes.
    MSG_send(ET_KILL, o);
    upkeep();
  }
}

TEST_F(BossCombat, SetLevelClampsTheLevelAndSwapsTheModelOnlyOnANewName) {
  EntityRec* e = fighterBoss("b", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  struct Case {
    int32_t asked, level;
    int swaps;
    const char* model;
    float health;
  };
  // The rows depend on their order, as the swap count runs on. 0 becomes level 1 and swaps once,
  // level 2 keeps the model, 9 becomes level 3 and swaps again, 3 changes nothing, and -4 returns
  // to level 1 for the third swap.
  const Case cases[] = {{0, 1, 1, "lv1", 10.0f}, {2, 2, 1, "lv1", 20.0f}, {9, 3, 2, "lv3", 30.0f},
                        {3, 3, 2, "lv3", 30.0f}, {-4, 1, 3, "lv1", 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // Lowered first, so that the refill shows even when the level stays the same.
    ext(e)->health = 1.0f;
    BOSS_setLevel(e, c.asked);
    EXPECT_EQ(bd(e)->level, c.level);
    EXPECT_EQ(g_cbSwaps, c.swaps);
    EXPECT_EQ(g_cbLastModel, c.model);
    EXPECT_FLOAT_EQ(ext(e)->health, c.health);
    EXPECT_FLOAT_EQ(ext(e)->maxHealth, c.health);
    EXPECT_FLOAT_EQ(bd(e)->vars.damageModifier, levels_[c.level - 1].damageModifier);
    // The smaller of the two limits is the floor, whichever field holds it.
    EXPECT_GE(bd(e)->attackWeight, bd(e)->vars.maxAttackWeight < bd(e)->vars.minAttackWeight
                                       ? bd(e)->vars.maxAttackWeight
                                       : bd(e)->vars.minAttackWeight);
  }
}

TEST_F(BossCombat, TheArbitrationGrantsABossItsAttackAndHandsItItsStandPoint) {
  FIGHT_choreInit();
  EntityRec* e = fighterBoss("b", {0, -2, 0});
  EntityRec* p = player({0, 0, 0});
  ASSERT_TRUE(e && p);
  bd(e)->attackWeight = 0.1f;
  bd(e)->attackDistance = 2.5f;
  EnemyAttackInfo info;
  ASSERT_EQ(g_gameHooks.enemies.ENEMY_getAttackInfo(e, &info), 1);
  EXPECT_FLOAT_EQ(info.attackWeight, 0.1f);
  EXPECT_FLOAT_EQ(info.attackDistance, 2.5f);
  // Another kind is handed on to the answer the record held before.
  EXPECT_EQ(g_gameHooks.enemies.ENEMY_getAttackInfo(p, &info), 0);
  BOSS_targetAndAttack(e);
  ASSERT_EQ(ENEMY_refGet(&bd(e)->target), p);
  // Messages are queued, so the order counts: the boss's request is delivered, the player's
  // attackers are updated, and a second delivery brings the answer to the boss.
  msg_deliverQueued();
  FIGHT_updateAttackers(p);
  msg_deliverQueued();
  EXPECT_EQ(ext(e)->gameFlags & FIGHT_GAMEFLAG_REFUSED, 0u);
  // The stand point lies about the attack distance from the player, on the
  // boss's side.
  const VEC3 s = bd(e)->standPoint;
  // The boss stands 2 away, so 2.5 can only come from its attack distance and not from where it
  // already is.
  EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y), 2.5f, 0.05f);
  EXPECT_LT(s.y, 0.0f);
  FIGHT_choreShutdown();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
