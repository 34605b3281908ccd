// The player's state machine, the damage intake, the hits sent by hand and
// the queries other modules ask of a player.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/player/update_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

// ---- A recording state table ----

std::vector<std::string> g_steps;

void note(const char* what, int32_t state) { g_steps.push_back(what + std::to_string(state)); }
void recUpdate(EntityRec* p) { note("update", GAME_ext(p)->state); }
void recEnter(EntityRec* p) { note("enter", GAME_ext(p)->state); }
void recExit(EntityRec* p) { note("exit", GAME_ext(p)->previousState); }
// State 3's update moves to state 4 and steps at once, as the state code does.
void switchingUpdate(EntityRec* p) {
  note("update", GAME_ext(p)->state);
  PLAYER_setState(p, 4);
  PLAYER_stateStep(p);
  GAME_ext(p)->previousState = GAME_ext(p)->state;
}

struct RecordingTable {
  PlayerStateRow rows[PSTATE_COUNT] = {};
  RecordingTable() {
    for (PlayerStateRow& r : rows) {
      r.update = recUpdate;
      r.enter = recEnter;
      r.exit = recExit;
    }
    rows[3].update = switchingUpdate;
  }
};

class PlayerStateMachine : public PlayerUpdateUp {
 protected:
  void SetUp() override {
    PlayerUpdateUp::SetUp();
    if (HasFatalFailure()) return;
    g_steps.clear();
    player_ = spawnPlayer("hero", 0, 0, table_.rows);
    ASSERT_NE(nullptr, player_);
  }
  RecordingTable table_;
  EntityRec* player_ = nullptr;
};

TEST_F(PlayerStateMachine, StepRunsExitEnterThenUpdateOnlyOnAChange) {
  ext(player_)->previousState = 0;  // as created: the first step enters state 1
  PLAYER_stateStep(player_);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"exit0", "enter1", "update1"}));
  ext(player_)->previousState = ext(player_)->state;
  g_steps.clear();
  PLAYER_stateStep(player_);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"update1"}));
}

TEST_F(PlayerStateMachine, StepClearsThePendingChainAndTheReactionFlagsOnAChange) {
  PlayerDataBlock* d = data(player_);
  d->flags |= PLAYERFLAG_CHAIN_PENDING;
  d->pendingChain = reinterpret_cast<const PlayerChainRow*>(&table_);
  PLAYER_stateStep(player_);  // no change: kept
  EXPECT_NE(0u, d->flags & PLAYERFLAG_CHAIN_PENDING);
  PLAYER_setState(player_, 2);
  PLAYER_stateStep(player_);
  EXPECT_EQ(0u, d->flags & PLAYERFLAG_CHAIN_PENDING);
  EXPECT_EQ(nullptr, d->pendingChain);
}

TEST_F(PlayerStateMachine, SetStateKeepsThePreviousAndMarksTheFrameWithoutRunningAnything) {
  PLAYER_setStateBit(player_, PSB_ACTION_FINISHED, 0);
  PLAYER_setState(player_, 9);
  EXPECT_EQ(9, ext(player_)->state);
  EXPECT_EQ(1, ext(player_)->previousState);
  EXPECT_EQ(1, PLAYER_getStateBit(player_, PSB_ACTION_FINISHED));
  EXPECT_TRUE(g_steps.empty());
}

TEST_F(PlayerStateMachine, AChangeInsideACallbackRunsExitAndEnterInTheSameFrame) {
  ext(player_)->state = ext(player_)->previousState = 3;
  PLAYER_update(player_);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"update3", "exit3", "enter4", "update4"}));
  EXPECT_EQ(4, ext(player_)->state);
  EXPECT_EQ(4, ext(player_)->previousState);
  EXPECT_EQ(1, PLAYER_getStateBit(player_, PSB_ACTION_FINISHED));
  g_steps.clear();
  PLAYER_update(player_);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"update4"}));
  EXPECT_EQ(0, PLAYER_getStateBit(player_, PSB_ACTION_FINISHED));
}

TEST_F(PlayerStateMachine, PausedUpdateStepsNothing) {
  IV_mainState.paused = 1;
  PLAYER_update(player_);
  EXPECT_TRUE(g_steps.empty());
}

TEST_F(PlayerStateMachine, NoControlStepsNothingAndClearsTheContextModel) {
  data(player_)->flags |= PLAYERFLAG_NO_CONTROL;
  data(player_)->contextModel = player_;
  PLAYER_update(player_);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(nullptr, data(player_)->contextModel);
}

TEST_F(PlayerStateMachine, PushMovesTheModelOnceByFrameTimeTimesThePush) {
  const VEC3 push = {3.0f, 6.0f, 9.0f};
  PLAYER_addPush(player_, &push);
  PLAYER_addPush(player_, &push);
  EXPECT_NE(0u, data(player_)->flags & PLAYERFLAG_PUSHED);
  EXPECT_FLOAT_EQ(0.0f, data(player_)->push.z);  // the push stays on the ground
  PLAYER_update(player_);
  const MTX& m = MODEL_getRootLink(ext(player_)->model)->local;
  EXPECT_NEAR(6.0f / 30.0f, m.m[3][0], 1e-5f);
  EXPECT_NEAR(12.0f / 30.0f, m.m[3][1], 1e-5f);
  EXPECT_EQ(0u, data(player_)->flags & PLAYERFLAG_PUSHED);
  PLAYER_update(player_);
  EXPECT_NEAR(6.0f / 30.0f, m.m[3][0], 1e-5f);
}

TEST_F(PlayerStateMachine, RestartAndLocationChange) {
  GameEntityExt* g = ext(player_);
  PlayerDataBlock* d = data(player_);
  g->health = 3.0f;
  g->gameFlags &= ~(PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING);
  d->attackRequestCount = 5;
  ext(player_)->state = 30;
  PLAYER_restart(player_);
  EXPECT_EQ(PSTATE_STAND, g->state);
  EXPECT_EQ(0, d->attackRequestCount);
  EXPECT_NE(0u, d->flags & PLAYERFLAG_REFUSE_ATTACKS);
  EXPECT_EQ(PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING, g->gameFlags & (PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING));
  EXPECT_FLOAT_EQ(20.0f, g->health);

  d->lockTarget = d->secondaryTarget = g->autoTarget = 7;
  d->flags |= PLAYERFLAG_LOCK_TOGGLED;
  g->gameFlags |= PLAYER_GF_BEING_HIT;
  g->state = 10;
  PLAYER_resetOnLocationChange(player_);  // not in lock mode: the state stays
  EXPECT_EQ(10, g->state);
  EXPECT_EQ(0, d->lockTarget);
  EXPECT_EQ(0, d->secondaryTarget);
  EXPECT_EQ(0, g->autoTarget);
  EXPECT_EQ(0u, d->flags & PLAYERFLAG_LOCK_TOGGLED);
  EXPECT_NE(0u, d->flags & PLAYERFLAG_ATTACKERS_RESET);
  EXPECT_EQ(0u, g->gameFlags & PLAYER_GF_BEING_HIT);
  g->gameFlags |= PLAYER_GF_LOCK_MODE;
  PLAYER_resetOnLocationChange(player_);
  EXPECT_EQ(PSTATE_STAND, g->state);
  EXPECT_TRUE(g_steps.empty());
}

// ---- Damage intake ----

class PlayerDamage : public PlayerUpdateUp {
 protected:
  void SetUp() override {
    PlayerUpdateUp::SetUp();
    if (HasFatalFailure()) return;
    player_ = spawnPlayer();
    ASSERT_NE(nullptr, player_);
  }
  EntityRec* player_ = nullptr;
};

struct IntakeCase {
  const char* what;
  float attackerY;  // the attacker on the y axis (the player faces -y); 0: no attacker
  float damage;
  int32_t hitKind;
  uint32_t hitFlags;
  float health;
  float invulnerable;
  bool deadly;
  bool noDamage;
  bool instagib;
  // Expected.
  float health_;
  int32_t state_;
  int32_t anim_;
  float facing_;
  float push_;
  float timer_;
  std::vector<std::string> sent_;
};

TEST_F(PlayerDamage, Intake) {
  const std::vector<IntakeCase> cases = {
      {"a hit from the front plays hitback", -2.0f, 0.5f, 1, 0, 20.0f, 0, false, false, false,
       15.0f, PSTATE_HIT, PLAYER_ANIM_HIT_BACK, 0.0f, 1.0f, 0.5f, {"FMESS_GOTHURT hero enemy 5"}},
      {"a kind-1 hit from behind turns away, plays hitfront, pushes forward", 2.0f, 0.5f, 1, 0, 20.0f, 0, false,
       false, false, 15.0f, PSTATE_HIT, PLAYER_ANIM_HIT_FRONT, 0.0f, -1.0f, 0.5f, {"FMESS_GOTHURT hero enemy 5"}},
      {"a kind-2 hit from behind faces the attacker and plays 63", 2.0f, 0.5f, 2, 0, 20.0f, 0, false, false, false,
       15.0f, PSTATE_HIT, PLAYER_ANIM_VERY_HARD_HIT, kPi, 1.0f, 0.5f, {"FMESS_GOTHURT hero enemy 5"}},
      {"a hit to exactly 0 is a death blow without invulnerability", -2.0f, 1.0f, 1, 0, 10.0f, 0, false, false,
       false, 0.0f, PSTATE_DYING, 0, 0.0f, 0.0f, 0.0f, {"FMESS_GOTHURT hero enemy 10", "FMESS_DEATHBLOW hero enemy"}},
      {"no damage keeps the health, still hurts and reacts", -2.0f, 0.5f, 1, 0, 20.0f, 0, false, true, false, 20.0f,
       PSTATE_HIT, PLAYER_ANIM_HIT_BACK, 0.0f, 1.0f, 0.5f, {"FMESS_GOTHURT hero enemy 5"}},
      {"instagib keeps the health", -2.0f, 0.5f, 1, 0, 20.0f, 0, false, false, true, 20.0f, PSTATE_HIT,
       PLAYER_ANIM_HIT_BACK, 0.0f, 1.0f, 0.5f, {"FMESS_GOTHURT hero enemy 5"}},
      {"a weak hit keeps the health", -2.0f, 0.5f, 1, FIGHT_HIT_WEAK, 20.0f, 0, false, false, false, 20.0f,
       PSTATE_HIT, PLAYER_ANIM_HIT_BACK, 0.0f, 1.0f, 0.5f, {"FMESS_GOTHURT hero enemy 5"}},
      {"while invulnerable nothing is lost or played", -2.0f, 0.5f, 1, 0, 20.0f, 0.3f, false, false, false, 20.0f,
       PSTATE_STAND, 0, 0.0f, 0.0f, 0.3f, {}},
      {"without an attacker only the timer is set", 0.0f, 0.5f, 1, 0, 20.0f, 0, false, false, false, 15.0f,
       PSTATE_STAND, 0, 0.0f, 0.0f, 0.5f, {}},
  };
  EntityRec* enemy = spawnEnemy("enemy", 0, 1.0f);
  ASSERT_NE(nullptr, enemy);
  for (const IntakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameEntityExt* g = ext(player_);
    PlayerDataBlock* d = data(player_);
    MTX& at = MODEL_getRootLink(ext(enemy)->model)->local;
    at.m[3][1] = c.attackerY;
    HX_mtxLinkUpdate(MODEL_getRootLink(ext(enemy)->model));
    g->health = c.health;
    g->facing = 0.0f;
    g->pushSpeed = 0.0f;
    g->state = g->previousState = PSTATE_STAND;
    g->invulnerabilityTimer = c.invulnerable;
    d->reactionAnim = 0;
    d->flags = c.noDamage ? PLAYERFLAG_NO_DAMAGE : 0;
    IV_mainState.instagib = c.instagib ? 1 : 0;
    PLAYER_setStateBit(player_, PSB_DEADLY_TO_ATTACK, c.deadly);
    playertest::sent().clear();
    injectHit(player_, c.attackerY != 0.0f ? enemy : nullptr, c.damage, c.hitKind, c.hitFlags);
    PLAYER_takeDamage(player_);
    EXPECT_FLOAT_EQ(c.health_, g->health);
    EXPECT_EQ(c.state_, g->state);
    EXPECT_EQ(c.anim_, d->reactionAnim);
    EXPECT_NEAR(c.facing_, g->facing, 1e-5f);
    EXPECT_FLOAT_EQ(c.push_, g->pushSpeed);
    EXPECT_FLOAT_EQ(c.timer_, g->invulnerabilityTimer);
    EXPECT_EQ(c.sent_, playertest::sent());
  }
}

TEST_F(PlayerDamage, InvincibleDeathGripAndNoInputTakeNothing) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  GameEntityExt* g = ext(player_);
  PLAYER_setStateBit(player_, PSB_INVINCIBLE, 1);
  injectHit(player_, enemy, 1.0f);
  PLAYER_takeDamage(player_);
  PLAYER_setStateBit(player_, PSB_INVINCIBLE, 0);
  PLAYER_setStateBit(player_, PSB_NO_INPUT, 1);
  PLAYER_takeDamage(player_);
  EXPECT_FLOAT_EQ(20.0f, g->health);
  EXPECT_EQ(PSTATE_STAND, g->state);
  EXPECT_TRUE(playertest::sent().empty());
}

TEST_F(PlayerDamage, AReactionLookupOfMinusOneEndsInTheHitReaction) {
  // Neither the attacker nor the player lists a reaction: each lookup gives
  // -1, and the hit goes on to the plain hit reaction.
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  injectHit(player_, enemy, 0.5f, 1, 0, 12);
  PLAYER_takeDamage(player_);
  EXPECT_EQ(PSTATE_HIT, ext(player_)->state);
  EXPECT_EQ(PLAYER_ANIM_HIT_BACK, data(player_)->reactionAnim);
  EXPECT_FLOAT_EQ(15.0f, ext(player_)->health);
}

TEST_F(PlayerDamage, AReleasedAttackerCountsAsNone) {
  EntityRec* enemy = spawnEnemy("enemy", 0, 2.0f);
  injectHit(player_, enemy, 0.5f, 1, 0, 12);
  release(enemy);
  // The record is taken again by a new entity at the same place.
  EntityRec* other = spawnEnemy("other", 0, 2.0f);
  ASSERT_NE(nullptr, other);
  PLAYER_setStateBit(player_, PSB_DEADLY_TO_ATTACK, 1);
  EXPECT_EQ(nullptr, PLAYER_pendingAttacker(player_));
  ext(player_)->facing = 1.0f;
  PLAYER_takeDamage(player_);
  EXPECT_TRUE(playertest::sent().empty());  // no hit back, no FMESS_GOTHURT
  EXPECT_FLOAT_EQ(1.0f, ext(player_)->facing);
  EXPECT_EQ(PSTATE_STAND, ext(player_)->state);
  EXPECT_FLOAT_EQ(0.5f, ext(player_)->invulnerabilityTimer);
  EXPECT_FLOAT_EQ(15.0f, ext(player_)->health);
}

TEST_F(PlayerDamage, PendingHitIsClearedAfterEveryIntake) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  for (float timer : {0.0f, 5.0f}) {
    ext(player_)->invulnerabilityTimer = timer;
    injectHit(player_, enemy, 0.5f);
    PLAYER_update(player_);
    EXPECT_EQ(0.0f, ext(player_)->pendingHit.damage) << timer;
    EXPECT_EQ(nullptr, ext(player_)->pendingHit.attacker) << timer;
  }
}

// ---- Queries ----

TEST_F(PlayerDamage, AttackableHittableAndTargetable) {
  struct Case {
    const char* what;
    void (*set)(EntityRec* p);
    int attackable, hittable, targetable;
  } cases[] = {
      {"plain", [](EntityRec*) {}, 1, 1, 1},
      {"invulnerable", [](EntityRec* p) { GAME_ext(p)->invulnerabilityTimer = 0.1f; }, 1, 0, 0},
      {"death grip", [](EntityRec* p) { GAME_ext(p)->state = PSTATE_DEATH_GRIP; }, 1, 0, 1},
      {"dead", [](EntityRec* p) { GAME_ext(p)->gameFlags |= GAMEFLAG_DEAD; }, 0, 0, 0},
      {"no control", [](EntityRec* p) { PLAYER_data(p)->flags |= PLAYERFLAG_NO_CONTROL; }, 0, 0, 0},
      {"no pad", [](EntityRec* p) { PLAYER_data(p)->padIndex = -1; }, 0, 0, 0},
      {"no input", [](EntityRec* p) { PLAYER_setStateBit(p, PSB_NO_INPUT, 1); }, 0, 0, 0},
      {"global no input", [](EntityRec*) { g_player.noInput = 1; }, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameEntityExt* g = ext(player_);
    g->invulnerabilityTimer = 0;
    g->state = PSTATE_STAND;
    g->gameFlags &= ~GAMEFLAG_DEAD;
    data(player_)->flags = 0;
    data(player_)->padIndex = 0;
    PLAYER_setStateBit(player_, PSB_NO_INPUT, 0);
    g_player.noInput = 0;
    c.set(player_);
    EXPECT_EQ(c.attackable, PLAYER_isAttackablePlayer(player_));
    EXPECT_EQ(c.attackable, PLAYER_isActiveTargetable(player_));
    EXPECT_EQ(c.hittable, PLAYER_canBeHit(player_));
    EXPECT_EQ(c.targetable, PLAYER_isTargetable(player_));
  }
  EXPECT_EQ(0, PLAYER_isAttackablePlayer(nullptr));
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  EXPECT_EQ(0, PLAYER_isAttackablePlayer(enemy));
}

TEST_F(PlayerDamage, ActiveMagicOnlyOfALivePlayer) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  data(player_)->activeMagic = 2;
  EXPECT_EQ(2, PLAYER_getActiveMagic(player_));
  EXPECT_EQ(0, PLAYER_getActiveMagic(enemy));
  EXPECT_EQ(0, PLAYER_getActiveMagic(nullptr));
}

TEST_F(PlayerDamage, ContactWeaponPartWithoutAttackerOrVolume) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  EXPECT_EQ(-1, PLAYER_getContactWeaponPart(enemy));  // no hit
  injectHit(enemy, player_, 1.0f);                     // a hit without a volume
  EXPECT_EQ(-1, PLAYER_getContactWeaponPart(enemy));
  EXPECT_EQ(-1, PLAYER_getContactWeaponPart(nullptr));
}

TEST_F(PlayerDamage, GroundFacingIsTheNegatedForwardAxis) {
  VEC3 f;
  PLAYER_getGroundFacing(player_, &f);
  EXPECT_NEAR(0.0f, f.x, 1e-6f);
  EXPECT_NEAR(-1.0f, f.y, 1e-6f);
  MTX& m = MODEL_getRootLink(ext(player_)->model)->local;
  MTX_rotationXYZ(0, 0, kPi / 2, &m);
  HX_mtxLinkUpdate(MODEL_getRootLink(ext(player_)->model));
  PLAYER_getGroundFacing(player_, &f);
  EXPECT_NEAR(1.0f, std::fabs(f.x), 1e-5f);
  EXPECT_NEAR(0.0f, f.y, 1e-5f);
  EXPECT_NEAR(0.0f, f.z, 1e-6f);
}

}  // namespace
