// The player's state machine, the damage intake, the hits sent by hand and
// the queries other modules ask of a player.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/player/update_fixture.h"
#include "platform/clock.h"
#include "platform/headless/sound.h"
#include "shell/sound/sound.h"
#include "sound_bank_writer.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"

namespace EMBER_TEST_FILE {

namespace {


// ---- A recording state table ----

std::vector<std::string> g_steps;

// Appends the callback's name with the state number joined on, such as "update1". The tests
// compare whole lists of these strings, so they check which callbacks ran, for which state and in
// what order.
void note(const char* what, int32_t state) { g_steps.push_back(what + std::to_string(state)); }
void recUpdate(EntityRec* p) { note("update", GAME_ext(p)->state); }
void recEnter(EntityRec* p) { note("enter", GAME_ext(p)->state); }
// Reads previousState, unlike the other two: when exit runs, state already holds the new state, so
// the state being left is only found here.
void recExit(EntityRec* p) { note("exit", GAME_ext(p)->previousState); }
// State 3's update moves to state 4 and steps at once, as the state code does.
void switchingUpdate(EntityRec* p) {
  // Logged before the change, so the entry names state 3 and not the state it moves to.
  note("update", GAME_ext(p)->state);
  // PLAYER_setState only sets the fields: state becomes 4 and previousState keeps 3. That
  // difference is what makes the nested step on the next line run exit3, enter4 and update4.
  PLAYER_setState(p, 4);
  PLAYER_stateStep(p);
  // Marks the change as handled. A step runs exit and enter while the two fields differ, so
  // leaving 3 here would make a later step enter state 4 a second time.
  GAME_ext(p)->previousState = GAME_ext(p)->state;
}

// A state table in which each row has the same three recorders; they take the state number from
// the entity, so they need not know their row. Row 3 alone gets an update that changes the state
// from inside the callback.
struct RecordingTable {
  // The empty initializer zeroes the row fields that the constructor does not set, such as the
  // sound list.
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
    // A failed ASSERT in the base SetUp only returns from that function, so the derived one has to
    // look for it and stop before it spawns on a half-built fixture.
    if (HasFatalFailure()) return;
    // The list is a global shared by the tests. It is emptied before the spawn, so a callback run
    // by spawning would show up as an extra entry in the exact lists below.
    g_steps.clear();
    player_ = spawnPlayer("hero", 0, 0, table_.rows);
    ASSERT_NE(nullptr, player_);
  }
  // Held by the fixture, so the rows the player was spawned with are there for the whole test.
  RecordingTable table_;
  EntityRec* player_ = nullptr;
};

TEST_F(PlayerStateMachine, StepRunsExitEnterThenUpdateOnlyOnAChange) {
  ext(player_)->previousState = 0;  // as created: the first step enters state 1
  PLAYER_stateStep(player_);
  // The step compares previousState 0 with state 1: exit is logged for the old state, then enter
  // and update for the new one.
  EXPECT_EQ(g_steps, (std::vector<std::string>{"exit0", "enter1", "update1"}));
  // The step was called by itself here, so the test levels the two fields. With both at 1 the next
  // step sees no change and runs the update alone.
  ext(player_)->previousState = ext(player_)->state;
  g_steps.clear();
  PLAYER_stateStep(player_);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"update1"}));
}

TEST_F(PlayerStateMachine, StepClearsThePendingChainAndTheReactionFlagsOnAChange) {
  PlayerDataBlock* d = data(player_);
  d->flags |= PLAYERFLAG_CHAIN_PENDING;
  // Only whether this pointer is null matters here. It is the address of the state table and not
  // of a chain row, so it must not be read through.
  d->pendingChain = reinterpret_cast<const PlayerChainRow*>(&table_);
  PLAYER_stateStep(player_);  // no change: kept
  EXPECT_NE(0u, d->flags & PLAYERFLAG_CHAIN_PENDING);
  // Makes state 2 differ from previousState 1, so the next step counts as a change and drops the
  // pending chain.
  PLAYER_setState(player_, 2);
  PLAYER_stateStep(player_);
  EXPECT_EQ(0u, d->flags & PLAYERFLAG_CHAIN_PENDING);
  EXPECT_EQ(nullptr, d->pendingChain);
}

TEST_F(PlayerStateMachine, SetStateKeepsThePreviousAndMarksTheFrameWithoutRunningAnything) {
  // Cleared first, so the 1 read below can only come from PLAYER_setState.
  PLAYER_setStateBit(player_, PSB_ACTION_FINISHED, 0);
  PLAYER_setState(player_, 9);
  EXPECT_EQ(9, ext(player_)->state);
  EXPECT_EQ(1, ext(player_)->previousState);
  EXPECT_EQ(1, PLAYER_getStateBit(player_, PSB_ACTION_FINISHED));
  // Setting a state is passive: exit, enter and update wait for the next PLAYER_stateStep.
  EXPECT_TRUE(g_steps.empty());
}

TEST_F(PlayerStateMachine, AChangeInsideACallbackRunsExitAndEnterInTheSameFrame) {
  // Both fields are set to 3, so the frame begins without a change and the first entry is update3,
  // with no exit or enter before it.
  ext(player_)->state = ext(player_)->previousState = 3;
  PLAYER_update(player_);
  // The update3 entry comes from the outer step and the other three from the step that
  // switchingUpdate calls itself, all within one PLAYER_update.
  EXPECT_EQ(g_steps, (std::vector<std::string>{"update3", "exit3", "enter4", "update4"}));
  EXPECT_EQ(4, ext(player_)->state);
  EXPECT_EQ(4, ext(player_)->previousState);
  EXPECT_EQ(1, PLAYER_getStateBit(player_, PSB_ACTION_FINISHED));
  g_steps.clear();
  PLAYER_update(player_);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"update4"}));
  // The finished bit lasts for the frame of the change only: an update without a change leaves it
  // at 0.
  EXPECT_EQ(0, PLAYER_getStateBit(player_, PSB_ACTION_FINISHED));
}

TEST_F(PlayerStateMachine, PausedOrFrozenUpdateStepsAndMovesNothing) {
  // The pause flag, and the frozen flag the pause menu and the other
  // in-game screens set.
  struct Case {
    const char* what;
    // Points at the global flag itself, so one loop can raise and lower either of them.
    int32_t* flag;
  } const cases[] = {{"paused", &IV_mainState.paused}, {"frozen", &IV_mainState.frozen}};
  // A reference into the live matrix, so m shows each later move; row 3 holds the translation.
  const MTX& m = MODEL_getRootLink(ext(player_)->model)->local;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_steps.clear();
    // Added before the flag is raised, so there is movement waiting that a stopped update must
    // neither apply nor throw away.
    const VEC3 push = {3.0f, 6.0f, 0.0f};
    PLAYER_addPush(player_, &push);
    // Read again in each round, because the first round has already moved the model.
    const float x = m.m[3][0], y = m.m[3][1];
    *c.flag = 1;
    PLAYER_update(player_);
    EXPECT_TRUE(g_steps.empty());
    // Compared exactly and not within a tolerance: a stopped update must not touch the matrix at
    // all.
    EXPECT_EQ(x, m.m[3][0]);
    EXPECT_EQ(y, m.m[3][1]);
    // Play goes on where it stood.
    *c.flag = 0;
    PLAYER_update(player_);
    EXPECT_FALSE(g_steps.empty());
    // The push added before the stop is still waiting and is applied now: 3 times a frame of 1/30
    // moves x by 0.1.
    EXPECT_NE(x, m.m[3][0]);
  }
}

TEST_F(PlayerStateMachine, NoControlStepsNothingAndClearsTheContextModel) {
  data(player_)->flags |= PLAYERFLAG_NO_CONTROL;
  // The player serves as a model here only because the field needs a non-null entity; the check is
  // that an update without control still empties it.
  data(player_)->contextModel = player_;
  PLAYER_update(player_);
  EXPECT_TRUE(g_steps.empty());
  EXPECT_EQ(nullptr, data(player_)->contextModel);
}

TEST_F(PlayerStateMachine, PushMovesTheModelOnceByFrameTimeTimesThePush) {
  const VEC3 push = {3.0f, 6.0f, 9.0f};
  PLAYER_addPush(player_, &push);
  // Pushes add up: two of (3, 6, 9) make (6, 12, 0), with z dropped.
  PLAYER_addPush(player_, &push);
  EXPECT_NE(0u, data(player_)->flags & PLAYERFLAG_PUSHED);
  EXPECT_FLOAT_EQ(0.0f, data(player_)->push.z);  // the push stays on the ground
  PLAYER_update(player_);
  const MTX& m = MODEL_getRootLink(ext(player_)->model)->local;
  // The summed push times the frame time: 6 / 30 = 0.2 on x and 12 / 30 = 0.4 on y.
  EXPECT_NEAR(6.0f / 30.0f, m.m[3][0], 1e-5f);
  EXPECT_NEAR(12.0f / 30.0f, m.m[3][1], 1e-5f);
  EXPECT_EQ(0u, data(player_)->flags & PLAYERFLAG_PUSHED);
  PLAYER_update(player_);
  // The first update used the push up and cleared its flag, so the second leaves x at 0.2 and does
  // not go on to 0.4.
  EXPECT_NEAR(6.0f / 30.0f, m.m[3][0], 1e-5f);
}

TEST_F(PlayerStateMachine, RestartAndLocationChange) {
  GameEntityExt* g = ext(player_);
  PlayerDataBlock* d = data(player_);
  g->health = 3.0f;
  // Both bits are taken off so that finding them set after the restart proves the restart sets
  // them.
  g->gameFlags &= ~(PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING);
  d->attackRequestCount = 5;
  ext(player_)->state = 30;
  PLAYER_restart(player_);
  EXPECT_EQ(PSTATE_STAND, g->state);
  EXPECT_EQ(0, d->attackRequestCount);
  EXPECT_NE(0u, d->flags & PLAYERFLAG_REFUSE_ATTACKS);
  EXPECT_EQ(PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING, g->gameFlags & (PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING));
  // Health goes from 3 back to the full 20, the value the damage tests below also start from.
  EXPECT_FLOAT_EQ(20.0f, g->health);

  // Targets are kept as script ids, where 0 means no target. Any id but 0 will do, as nothing here
  // looks it up.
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
  // The lock-mode bit is the only thing added before the second call, so it alone decides that the
  // state goes back to PSTATE_STAND.
  g->gameFlags |= PLAYER_GF_LOCK_MODE;
  PLAYER_resetOnLocationChange(player_);
  EXPECT_EQ(PSTATE_STAND, g->state);
  // Neither the restart nor the location change steps the machine, though both have changed the
  // state: no exit or enter was run for it.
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

// One hit and its outcome. The fields without a trailing underscore are set before the hit and
// those with one are compared after it.
struct IntakeCase {
  const char* what;
  float attackerY;  // the attacker on the y axis (the player faces -y); 0: no attacker
  // Not in health units: the rows show ten health per unit, so 0.5 takes 20 down to 15 and is
  // reported as 5 in FMESS_GOTHURT.
  float damage;
  int32_t hitKind;
  uint32_t hitFlags;
  float health;
  // Time left on the invulnerability timer before the hit. Above 0 the hit costs nothing and
  // starts no reaction, and the timer is left as it was.
  float invulnerable;
  // False in each row here, which keeps the bit off during the intake; hitting back has a test of
  // its own below.
  bool deadly;
  bool noDamage;
  bool instagib;
  // Expected.
  float health_;
  int32_t state_;
  int32_t anim_;
  float facing_;
  // The sign tells the direction: 1 drives the player back from the side it faces, -1 drives it
  // forward when it was hit from behind.
  float push_;
  // A hit that lands sets 0.5. A death blow leaves 0, and a timer already running at 0.3 stays at
  // 0.3.
  float timer_;
  std::vector<std::string> sent_;
};

TEST_F(PlayerDamage, Intake) {
  // Facing 0 looks along -y, so an attacker at y = -2 is in front and one at y = 2 behind. From
  // behind, kind 1 keeps the facing at 0 and kind 2 turns it to pi. In the death row 10 health
  // minus 1.0 times 10 is exactly 0, which already counts as dead: PSTATE_DYING, no reaction
  // animation, and FMESS_DEATHBLOW after FMESS_GOTHURT.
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
  // One enemy serves all the rows; it is moved through its root link instead of being spawned
  // again.
  EntityRec* enemy = spawnEnemy("enemy", 0, 1.0f);
  ASSERT_NE(nullptr, enemy);
  for (const IntakeCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameEntityExt* g = ext(player_);
    PlayerDataBlock* d = data(player_);
    MTX& at = MODEL_getRootLink(ext(enemy)->model)->local;
    at.m[3][1] = c.attackerY;
    // The local matrix was written by hand, so the link has to be updated before the intake asks
    // where the attacker stands.
    HX_mtxLinkUpdate(MODEL_getRootLink(ext(enemy)->model));
    g->health = c.health;
    g->facing = 0.0f;
    g->pushSpeed = 0.0f;
    // The same player takes each hit, so whatever an intake can change is put back first. Equal
    // states also mean that no change is waiting.
    g->state = g->previousState = PSTATE_STAND;
    g->invulnerabilityTimer = c.invulnerable;
    d->reactionAnim = 0;
    d->flags = c.noDamage ? static_cast<uint32_t>(PLAYERFLAG_NO_DAMAGE) : 0u;
    // A global, written in each round so that it does not leak into the next row; the last row
    // leaves it at 0 for the tests that follow.
    IV_mainState.instagib = c.instagib ? 1 : 0;
    PLAYER_setStateBit(player_, PSB_DEADLY_TO_ATTACK, c.deadly);
    playertest::sent().clear();
    // A y of 0 means a hit without an attacker, so a row cannot place the enemy at the origin.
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
  // Damage of 1 would cost 10 of the 20 health and start a reaction, so an intake that got through
  // would show in each check below.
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
  // The last argument is the reaction key. Key 12 asks for a named reaction, but no list is set on
  // either entity, so there is no name to find.
  injectHit(player_, enemy, 0.5f, 1, 0, 12);
  PLAYER_takeDamage(player_);
  EXPECT_EQ(PSTATE_HIT, ext(player_)->state);
  EXPECT_EQ(PLAYER_ANIM_HIT_BACK, data(player_)->reactionAnim);
  EXPECT_FLOAT_EQ(15.0f, ext(player_)->health);
}

TEST_F(PlayerDamage, AReleasedAttackerCountsAsNone) {
  EntityRec* enemy = spawnEnemy("enemy", 0, 2.0f);
  // The hit is stored while the attacker still exists, then the attacker is released, which leaves
  // the pending hit naming an entity that is gone.
  injectHit(player_, enemy, 0.5f, 1, 0, 12);
  release(enemy);
  // The record is taken again by a new entity at the same place.
  EntityRec* other = spawnEnemy("other", 0, 2.0f);
  ASSERT_NE(nullptr, other);
  // With this bit on, a live attacker would be hit back, so a silent message list shows that the
  // newcomer in the same record was not taken for the old attacker.
  PLAYER_setStateBit(player_, PSB_DEADLY_TO_ATTACK, 1);
  // It is not enough for the record to be in use: it must still belong to the entity that sent the
  // hit.
  EXPECT_EQ(nullptr, PLAYER_pendingAttacker(player_));
  // An angle that neither turning toward nor turning away from the attacker would give, so any
  // turn is noticed.
  ext(player_)->facing = 1.0f;
  PLAYER_takeDamage(player_);
  EXPECT_TRUE(playertest::sent().empty());  // no hit back, no FMESS_GOTHURT
  EXPECT_FLOAT_EQ(1.0f, ext(player_)->facing);
  EXPECT_EQ(PSTATE_STAND, ext(player_)->state);
  EXPECT_FLOAT_EQ(0.5f, ext(player_)->invulnerabilityTimer);
  // The damage itself still counts, as in the intake row without an attacker: 20 - 5 = 15, and the
  // timer starts, but there is no reaction.
  EXPECT_FLOAT_EQ(15.0f, ext(player_)->health);
}

TEST_F(PlayerDamage, PendingHitIsClearedAfterEveryIntake) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  // With 0 the hit is accepted and with 5 it is refused. Both must clear it, or a refused hit
  // would land once the timer had run out.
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
  // Each row spoils one condition and lists the three answers. A dead player, or one without
  // control, pad or input, fails all of them. The invulnerability timer blocks hits and targeting
  // but not attackability, and the death grip blocks hits only.
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and reach the player through the
    // argument.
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
    // From here the player is put back to the plain case, so that the row's own change is the only
    // difference when the queries run.
    g->invulnerabilityTimer = 0;
    g->state = PSTATE_STAND;
    g->gameFlags &= ~GAMEFLAG_DEAD;
    data(player_)->flags = 0;
    data(player_)->padIndex = 0;
    PLAYER_setStateBit(player_, PSB_NO_INPUT, 0);
    g_player.noInput = 0;
    c.set(player_);
    EXPECT_EQ(c.attackable, PLAYER_isAttackablePlayer(player_));
    // Expected to agree with PLAYER_isAttackablePlayer in each of the rows, so the two share one
    // expected value.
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
  // For an entity that is not a player the answer is 0, the same as for a null one, so callers may
  // pass either.
  EXPECT_EQ(0, PLAYER_getActiveMagic(enemy));
  EXPECT_EQ(0, PLAYER_getActiveMagic(nullptr));
}

TEST_F(PlayerDamage, ContactWeaponPartWithoutAttackerOrVolume) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  EXPECT_EQ(-1, PLAYER_getContactWeaponPart(enemy));  // no hit
  injectHit(enemy, player_, 1.0f);                     // a hit without a volume
  EXPECT_EQ(-1, PLAYER_getContactWeaponPart(enemy));
  // The answer -1 covers a null entity, an entity without a pending hit and a hit that carries no
  // volume.
  EXPECT_EQ(-1, PLAYER_getContactWeaponPart(nullptr));
}

TEST_F(PlayerDamage, GroundFacingIsTheNegatedForwardAxis) {
  VEC3 f;
  // Without rotation the forward axis is +y, so its negation (0, -1, 0) is expected: facing 0
  // looks along -y.
  PLAYER_getGroundFacing(player_, &f);
  EXPECT_NEAR(0.0f, f.x, 1e-6f);
  EXPECT_NEAR(-1.0f, f.y, 1e-6f);
  MTX& m = MODEL_getRootLink(ext(player_)->model)->local;
  // A quarter turn about z brings the axis onto x. Only the size of x is checked, so the test does
  // not fix the direction of the turn.
  MTX_rotationXYZ(0, 0, kPi / 2, &m);
  // The matrix was written directly, so the link must be updated before the facing is asked for
  // again.
  HX_mtxLinkUpdate(MODEL_getRootLink(ext(player_)->model));
  PLAYER_getGroundFacing(player_, &f);
  EXPECT_NEAR(1.0f, std::fabs(f.x), 1e-5f);
  EXPECT_NEAR(0.0f, f.y, 1e-5f);
  EXPECT_NEAR(0.0f, f.z, 1e-6f);
}


// ---- Hits sent by hand ----

TEST_F(PlayerDamage, RecordsOfTheHitsSentByHand) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  data(player_)->activeMagic = 1;
  // Set only so that it can be recognised in the records, which carry the attacker's state and
  // active magic.
  ext(player_)->state = 27;
  // A hit needs both sides: with either one null the call returns 0 and sends nothing.
  EXPECT_EQ(0, FIGHT_sendDamage(player_, nullptr, 1, 0, 0, 0));
  EXPECT_EQ(0, FIGHT_sendDamage(nullptr, enemy, 1, 0, 0, 0));
  EXPECT_TRUE(playertest::sent().empty());
  // The flags passed in are merged with those the sender adds: 0x1 comes out as 0x13, and 0 comes
  // out as 0x12 in the enemy's hit below.
  FIGHT_sendDamage(player_, enemy, 3.0f, 2, 1, 0x1);
  PLAYER_sendFakeHit(player_, enemy, 10.0f, 2, 0x20);
  PLAYER_sendKill(player_, enemy, 4, 0);
  FIGHT_sendDamage(enemy, player_, 2.0f, 1, 0, 0);  // an enemy carries no weapon or magic
  // Each hit sends two messages, FMESS_DAMAGED_INFO first. The fake hit turns 0x20 into 0x36, one
  // bit, 0x4, more than the 0x12 an ordinary hit adds. The kill is a hit of 1000 damage with death
  // kind 4.
  EXPECT_EQ(playertest::sent(),
            (std::vector<std::string>{
                "FMESS_DAMAGED_INFO enemy 3 hero",
                "FMESS_DAMAGED enemy damage 3 by hero state 27 weapon 1 magic 1 hit 2 death 1 flags 0x13 vol -1 -1",
                "FMESS_DAMAGED_INFO enemy 10 hero",
                "FMESS_DAMAGED enemy damage 10 by hero state 27 weapon 1 magic 1 hit 2 death 0 flags 0x36 vol -1 -1",
                "FMESS_DAMAGED_INFO enemy 1000 hero",
                "FMESS_DAMAGED enemy damage 1000 by hero state 27 weapon 1 magic 1 hit 0 death 4 flags 0x12 vol -1 -1",
                "FMESS_DAMAGED_INFO hero 2 enemy",
                "FMESS_DAMAGED hero damage 2 by enemy state 0 weapon 0 magic 0 hit 1 death 0 flags 0x12 vol -1 -1",
            }));
}

// One attack on a player who hits back. The reflect value, the messages and the deadly bit are
// compared after the intake; health and state must not change in any row.
struct HitBackCase {
  const char* what;
  int32_t bit;  // PSB_DEADLY_TO_ATTACK or PSB_PLUTONIAN
  // What is left to reflect, in health units: a hit of 0.5 uses 5 of it, so 20 becomes 15. From 3
  // it stops at 0, and the deadly bit and its HUD pickup go with it.
  float reflect;
  int32_t magic;
  float multiplier;
  uint32_t hitFlags;
  const char* attackerClass;
  float reflect_;
  bool deadlyAfter;
  std::vector<std::string> sent_;
};

TEST_F(PlayerDamage, AttackersAreHitBackEvenWhileInvulnerable) {
  // Shared by the first two rows: with no reflect value left, the deadly and the plutonian bit
  // send the same fixed hit of 10, whatever the attacker's damage was.
  const std::string fake = "FMESS_DAMAGED enemy damage 10 by hero state 1 weapon 1 magic 0 hit 2 death 0 flags 0x36 vol -1 -1";
  const std::vector<HitBackCase> cases = {
      {"deadly without reflect: a fake hit", PSB_DEADLY_TO_ATTACK, 0, 0, 1, 0, "FixEnemy", 0, true,
       {"FMESS_DAMAGED_INFO enemy 10 hero", fake}},
      {"plutonian: a fake hit", PSB_PLUTONIAN, 0, 0, 1, 0, "FixEnemy", 0, false,
       {"FMESS_DAMAGED_INFO enemy 10 hero", fake}},
      {"reflect: the damage goes back", PSB_DEADLY_TO_ATTACK, 20, 0, 1, 0, "FixEnemy", 15, true,
       {"FMESS_DAMAGED_INFO enemy 0.5 hero",
        "FMESS_DAMAGED enemy damage 0.5 by hero state 1 weapon 1 magic 0 hit 0 death 0 flags 0x32 vol -1 -1"}},
      {"reflect with magic 1 and a damage power-up; the reflect runs out", PSB_DEADLY_TO_ATTACK, 3, 1, 2, 0,
       "FixEnemy", 0, false,
       {"FMESS_DAMAGED_INFO enemy 2.5 hero",
        "FMESS_DAMAGED enemy damage 2.5 by hero state 1 weapon 1 magic 1 hit 2 death 2 flags 0x32 vol -1 -1",
        "HUD_REMOVE_PICKUP 0 8 4"}},
      {"a boss is not hit back", PSB_DEADLY_TO_ATTACK, 20, 0, 1, 0, "FixBoss", 20, true, {}},
      {"a hit without reward is not hit back", PSB_DEADLY_TO_ATTACK, 20, 0, 1, FIGHT_HIT_NO_REWARD, "FixEnemy", 20,
       true, {}},
  };
  int n = 0;
  for (const HitBackCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "enemy";
    // Only the entity class differs between rows; it is what exempts the boss from being hit back.
    EntityRec* attacker = spawnEnemy(name.c_str(), 0, -2.0f, 0, c.attackerClass);
    ASSERT_NE(nullptr, attacker);
    PlayerDataBlock* d = data(player_);
    d->reflectValue = c.reflect;
    d->activeMagic = c.magic;
    d->damageMultiplier = c.multiplier;
    // Both bits are cleared before the row's own is set, since a bit from the round before would
    // also hit back.
    PLAYER_setStateBit(player_, PSB_DEADLY_TO_ATTACK, 0);
    PLAYER_setStateBit(player_, PSB_PLUTONIAN, 0);
    PLAYER_setStateBit(player_, c.bit, 1);
    // The timer is running, so the player loses nothing and does not react. The messages then
    // prove that hitting back does not depend on the hit landing.
    ext(player_)->invulnerabilityTimer = 0.4f;
    playertest::sent().clear();
    injectHit(player_, attacker, 0.5f, 1, c.hitFlags);
    PLAYER_takeDamage(player_);
    EXPECT_EQ(c.sent_, playertest::sent());
    EXPECT_FLOAT_EQ(c.reflect_, d->reflectValue);
    EXPECT_EQ(c.deadlyAfter ? 1 : 0, PLAYER_getStateBit(player_, PSB_DEADLY_TO_ATTACK));
    EXPECT_FLOAT_EQ(20.0f, ext(player_)->health);  // no health lost
    EXPECT_EQ(PSTATE_STAND, ext(player_)->state);  // no reaction
    // Released each round so that only one attacker exists at a time.
    release(attacker);
    // Names in the messages are looked up by entity pointer, and the next attacker may get the
    // same record. The list is emptied to drop the old entry, and the player is put back because
    // it lives on.
    playertest::names().clear();
    playertest::names().push_back({player_, "hero"});
    ++n;
  }
  // Guards the table itself: each of the six rows has to be reached.
  EXPECT_EQ(6, n);
}

// ---- Named reactions ----

const FightReaction kAttackerReactions[] = {
    {"Grab", 12, 0, nullptr},
    {"Swipe", 13, 0, nullptr},
    {"Shove", 15, 0, nullptr},
    {nullptr, 0, 0, nullptr},
};
// The second half of a lookup in two steps. The hit's key finds a name in the attacker's list, and
// that name, compared without regard to case, finds the state here: 12 gives "Grab", "grab" and
// then PSTATE_DEATH_GRIP. A state of -1 counts as no reaction, and a row with a null name ends the
// list.
const FightReaction kPlayerReactions[] = {
    {"grab", 0, PSTATE_DEATH_GRIP, nullptr},
    {"shove", 0, -1, nullptr},  // switched off
    {nullptr, 0, 0, nullptr},
};

TEST_F(PlayerDamage, ANamedReactionTakesItsStateElseTheHitReaction) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  IV_setReactionList(enemy, kAttackerReactions);
  IV_setReactionList(player_, kPlayerReactions);
  const struct {
    int32_t key;
    int32_t state;
    float timer;
  } cases[] = {
      {12, PSTATE_DEATH_GRIP, 0.0f},  // "Grab" is the player's "grab"
      {13, PSTATE_HIT, 0.5f},         // the player has no "Swipe"
      {14, PSTATE_HIT, 0.5f},         // the attacker has no row of that key
      {15, PSTATE_HIT, 0.5f},         // the player's row is switched off
  };
  for (const auto& c : cases) {
    // Set to the standing state so that previousState can be checked afterwards: the reaction must
    // go through a normal state change that keeps where it came from.
    ext(player_)->state = ext(player_)->previousState = PSTATE_STAND;
    ext(player_)->invulnerabilityTimer = 0;
    // Taken off so that the check below sees the intake put it back, with a named reaction as well
    // as with the plain one.
    ext(player_)->gameFlags &= ~PLAYER_GF_TARGETING;
    playertest::sent().clear();
    // Small damage on purpose: 0.1 costs 1 health, so four rows take the player from 20 to 16 and
    // none turns into a death blow.
    injectHit(player_, enemy, 0.1f, 1, 0, c.key);
    PLAYER_takeDamage(player_);
    EXPECT_EQ(c.state, ext(player_)->state) << c.key;
    EXPECT_EQ(PSTATE_STAND, ext(player_)->previousState) << c.key;
    EXPECT_NE(0u, ext(player_)->gameFlags & PLAYER_GF_TARGETING) << c.key;
    // Only the plain hit reaction starts the 0.5 of invulnerability; the named one leaves the
    // timer at 0.
    EXPECT_FLOAT_EQ(c.timer, ext(player_)->invulnerabilityTimer) << c.key;
    EXPECT_EQ(1u, playertest::sent().size()) << c.key;  // FMESS_GOTHURT
  }
  // Both lists are detached again, so the entities do not keep them once the test is done.
  IV_setReactionList(enemy, nullptr);
  IV_setReactionList(player_, nullptr);
}

// ---- Queries that read the animation ----

TEST_F(PlayerDamage, TheVeryHardHitCannotBeHitAgain) {
  Animator* a = ext(player_)->model->animator;
  ASSERT_NE(nullptr, a->root);
  EXPECT_EQ(1, PLAYER_canBeHit(player_));
  // The query reads the id of the root animation node, so setting the id is enough and nothing has
  // to be played.
  ANM_nodeSetId(a->root, PLAYER_ANIM_VERY_HARD_HIT);
  EXPECT_EQ(0, PLAYER_canBeHit(player_));
  // The animation blocks hits only; the player can still be chosen as a target.
  EXPECT_EQ(1, PLAYER_isTargetable(player_));
}

TEST_F(PlayerDamage, ARollStrikesItsLockTargetInItsFirstHalf) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -2.0f);
  EntityRec* other = spawnEnemy("other", 2, -2.0f);
  AnimNode* root = ext(player_)->model->animator->root;
  ASSERT_NE(nullptr, root);
  const float length = root->header->length;
  // With a length of 0 the times below would all be 0, and the limit at half the length would test
  // nothing.
  ASSERT_GT(length, 0.0f);
  // The lock target is stored as the entity's script id and not as a pointer.
  data(player_)->lockTarget = enemy->script;
  // The first half does not include its end: 0.49 of the length still strikes and exactly 0.5 no
  // longer does. Another entity, or an animation that is not a roll, fails even at time 0.
  const struct {
    int32_t id;
    float time;
    EntityRec* target;
    int want;
  } cases[] = {
      {PLAYER_ANIM_ROLL_LEFT, 0.0f, enemy, 1},
      {PLAYER_ANIM_ROLL_RIGHT, length * 0.49f, enemy, 1},
      {PLAYER_ANIM_ROLL_LEFT, length * 0.5f, enemy, 0},
      {PLAYER_ANIM_ROLL_LEFT, 0.0f, other, 0},  // not the lock target
      {PLAYER_ANIM_HIT_BACK, 0.0f, enemy, 0},   // not a roll
  };
  for (const auto& c : cases) {
    ANM_nodeSetId(root, c.id);
    ANM_nodeSetTimeRaw(root, c.time);
    EXPECT_EQ(c.want, PLAYER_weaponPartStriking(player_, c.target)) << c.id << " at " << c.time;
  }
}

// ---- The damage hook ----

int g_champion = 0;
// Globals because the hooks are plain function pointers: a lambda that captures nothing can only
// read its answer from here, and tests change the answer between calls.
int g_killingMove = 0;

class PlayerDamageHook : public PlayerDamage {
 protected:
  void SetUp() override {
    PlayerDamage::SetUp();
    if (HasFatalFailure()) return;
    // Zeroed first, so the hooks not named here are null and not garbage.
    GameEnemyHooks hooks = {};
    hooks.ENEMY_getChampion = [](EntityRec*) -> int32_t { return g_champion; };
    hooks.ENEMY_chooseKillingMove = [](EntityRec*, int32_t, int32_t) -> int32_t { return g_killingMove; };
    GAME_setEnemyHooks(&hooks);
    g_champion = g_killingMove = 0;
    enemy_ = spawnEnemy("enemy", 0, -2.0f);
  }
  // Sends a record holding nothing but the damage through the hook and returns it, so any flag,
  // level or changed damage in the result was written by the hook.
  FightDamageRecord hit(float damage = 2.0f) {
    FightDamageRecord r = {};
    r.damage = damage;
    PLAYER_damageHook(player_, enemy_, &r);
    return r;
  }
  EntityRec* enemy_ = nullptr;
};

// The expected flags add up. Weapon level 4 gives 0x2 and level 2 gives nothing, magic 1 gives 0x2
// as well, the shield break gives 0x2 and 0x8, and animation 42 gives 0x2 and 0x4.
TEST_F(PlayerDamageHook, FlagsByWeaponMagicAndGauge) {
  PlayerDataBlock* d = data(player_);
  struct Case {
    const char* what;
    void (*set)(EntityRec* p);
    uint32_t flags;
    int32_t level;
  } cases[] = {
      {"plain sword", [](EntityRec*) {}, 0, 0},
      {"sword at level 4", [](EntityRec* p) { PLAYER_data(p)->weaponLevels[0] = 4; }, 0x2, 4},
      {"axe at level 2", [](EntityRec* p) {
         // The axe has its own entry in weaponLevels. Entry 0 stays at 0 here, so a level of 2 in
         // the record can only have come from entry 1.
         PLAYER_data(p)->weaponKind = WEAPON_AXE;
         PLAYER_data(p)->weaponLevels[1] = 2;
       }, 0, 2},
      {"no weapon", [](EntityRec* p) { PLAYER_data(p)->weaponKind = WEAPON_NONE; }, 0, 0},
      {"magic 1", [](EntityRec* p) { PLAYER_data(p)->activeMagic = 1; }, 0x2, 0},
      {"shield break", [](EntityRec* p) { PLAYER_data(p)->flags |= PLAYERFLAG_SHIELD_BREAK; }, 0xa, 0},
      {"the flip kick", [](EntityRec* p) { ANM_nodeSetId(GAME_ext(p)->model->animator->root, 42); }, 0x6, 0},
  };
  for (const Case& c : cases) {
    d->weaponKind = WEAPON_SWORD;
    d->weaponLevels[0] = d->weaponLevels[1] = 0;
    d->activeMagic = 0;
    d->flags = 0;
    // Takes the root node off id 42, which the hook would otherwise still see after the flip kick
    // row.
    ANM_nodeSetId(ext(player_)->model->animator->root, 0);
    c.set(player_);
    const FightDamageRecord r = hit();
    EXPECT_EQ(c.flags, r.flags) << c.what;
    EXPECT_EQ(c.level, r.weaponLevel) << c.what;
    // None of these cases may change the damage itself.
    EXPECT_FLOAT_EQ(2.0f, r.damage) << c.what;
  }
}

TEST_F(PlayerDamageHook, KillingMoveChance) {
  PlayerDataBlock* d = data(player_);
  ext(player_)->gameFlags |= PLAYER_GF_LOCK_MODE;
  d->lockTarget = enemy_->script;
  g_champion = 1;
  g_killingMove = 1;
  // Compared as a whole: with a plain sword and no magic the killing move is the only flag.
  EXPECT_EQ(FIGHT_HIT_KILLMOVE, hit().flags);
  // The hook also stores the victim's script id, which the update later checks the offer against.
  EXPECT_EQ(enemy_->script, d->killVictim);
  // Each row breaks one of the conditions that were all met in the hit above.
  const struct {
    const char* what;
    int champion, move, magic;
    bool lockMode;
  } misses[] = {
      {"no champion", 0, 1, 0, true},
      {"no move", 1, 0, 0, true},
      {"magic 2", 1, 1, 2, true},
      {"magic 3", 1, 1, 3, true},
      {"not in lock mode", 1, 1, 0, false},
  };
  for (const auto& m : misses) {
    g_champion = m.champion;
    g_killingMove = m.move;
    d->activeMagic = m.magic;
    // Cleared because the successful hit above has set it.
    d->killVictim = 0;
    ext(player_)->gameFlags = m.lockMode ? (ext(player_)->gameFlags | PLAYER_GF_LOCK_MODE)
                                         : (ext(player_)->gameFlags & ~PLAYER_GF_LOCK_MODE);
    // Masked, since the rows with magic are only about this one flag.
    EXPECT_EQ(0u, hit().flags & FIGHT_HIT_KILLMOVE) << m.what;
    EXPECT_EQ(0, d->killVictim) << m.what;
  }
}

TEST_F(PlayerDamageHook, TheWebOfDeathHurtsEachVictimOnce) {
  PlayerDataBlock* d = data(player_);
  ANM_nodeSetId(ext(player_)->model->animator->root, 41);
  // Equal serials mean that the current attack has already hit, so the victims listed belong to it
  // and must not be hurt again.
  d->combo.attackSerial = d->combo.lastHitSerial = 5;
  // Placed in slot 3 and not in the first, so a search that stopped early would miss it.
  d->combo.victims[3].ref = enemy_->script;
  EXPECT_FLOAT_EQ(0.0f, hit().damage);
  d->combo.lastHitSerial = 4;  // this attack has not hit yet
  // With serials 5 and 4 the list is left over from an earlier attack, so the same enemy takes the
  // full 2.0 although it is still listed.
  EXPECT_FLOAT_EQ(2.0f, hit().damage);
  d->combo.lastHitSerial = 5;
  d->combo.victims[3].ref = 0;  // not a victim of this attack
  EXPECT_FLOAT_EQ(2.0f, hit().damage);
}

TEST_F(PlayerDamageHook, OnlyEnemiesAreShaped) {
  data(player_)->activeMagic = 1;
  FightDamageRecord r = {};
  r.damage = 2.0f;
  EntityRec* boss = spawnEnemy("boss", 3, -2.0f, 0, "FixBoss");
  PLAYER_damageHook(player_, boss, &r);
  // The same magic gives an ordinary enemy the flag 0x2 in the table above; the boss's record
  // comes back without any.
  EXPECT_EQ(0u, r.flags);
}

TEST_F(PlayerDamageHook, AnUnknownWeaponKindIsFatal) {
  data(player_)->weaponKind = 5;
  // The hit runs in a child process that is expected to exit with code 1, so the test itself goes
  // on. The text is matched against what the child writes to the error output.
  EXPECT_EXIT(hit(), testing::ExitedWithCode(1), "Unknown weapon type '5'");
}


// ---- Steps of one update ----

std::vector<std::pair<EntityRec*, int32_t>> g_marks;
// The answer the cut-scene hook gives; anything but 0 means that a passive animation is running.
int g_passive = 0;

// Runs whole updates with a pad attached and the recording state table. The hooks write the marks
// they get into globals and read their answers from globals, so SetUp has to reset all of these.
class PlayerFrame : public PlayerUpdateUp {
 protected:
  void SetUp() override {
    PlayerUpdateUp::SetUp();
    if (HasFatalFailure()) return;
    attachPad();
    if (HasFatalFailure()) return;
    g_steps.clear();
    g_marks.clear();
    g_passive = 0;
    g_champion = g_killingMove = 0;
    GameEnemyHooks enemies = {};
    // Keeps each call with its enemy and its bit, in order, so a mark set twice shows as well as
    // one left out.
    enemies.ENEMY_setHitBit = [](EntityRec* e, int32_t bit) { g_marks.push_back({e, bit}); };
    enemies.ENEMY_getChampion = [](EntityRec*) -> int32_t { return g_champion; };
    enemies.ENEMY_chooseKillingMove = [](EntityRec*, int32_t, int32_t) -> int32_t { return g_killingMove; };
    GAME_setEnemyHooks(&enemies);
    GameUiHooks ui = {};
    ui.CSM_isPassiveAnimationActive = []() -> int { return g_passive; };
    GAME_setUiHooks(&ui);
    player_ = spawnPlayer("hero", 0, 0, table_.rows);
    ASSERT_NE(nullptr, player_);
  }
  // The messages of a name sent so far.
  static std::vector<std::string> sentOf(const std::string& name) {
    // The space after the name is part of the comparison; without it "FMESS_DAMAGED" would also
    // collect the FMESS_DAMAGED_INFO messages.
    std::vector<std::string> out;
    for (const std::string& m : playertest::sent())
      if (m.compare(0, name.size() + 1, name + " ") == 0) out.push_back(m);
    return out;
  }
  RecordingTable table_;
  EntityRec* player_ = nullptr;
};

TEST_F(PlayerFrame, PowerUpTimersRunOutOnceAndOnlyWhileAttackable) {
  GameEntityExt* g = ext(player_);
  PlayerDataBlock* d = data(player_);
  // Less than one frame of 1/30, about 0.033, so a single update carries each timer past its end
  // and has to stop it at 0.
  g->invulnerabilityTimer = 0.02f;
  d->damagePowerupTime = 0.02f;
  d->armourPowerupTime = 0.02f;
  d->damageMultiplier = 3.0f;
  g->damageTakenFactor = 0.5f;
  // Without input the player is not attackable, and the power-up timers must stand still.
  PLAYER_setStateBit(player_, PSB_NO_INPUT, 1);
  PLAYER_update(player_);
  EXPECT_FLOAT_EQ(0.02f, d->damagePowerupTime);
  EXPECT_TRUE(sentOf("HUD_REMOVE_PICKUP").empty());
  PLAYER_setStateBit(player_, PSB_NO_INPUT, 0);
  PLAYER_update(player_);
  EXPECT_FLOAT_EQ(0.0f, g->invulnerabilityTimer);
  EXPECT_FLOAT_EQ(0.0f, d->damagePowerupTime);
  EXPECT_FLOAT_EQ(0.0f, d->armourPowerupTime);
  // When its timer runs out, each power-up's factor goes back to 1, from 3 for the damage dealt
  // and from 0.5 for the damage taken.
  EXPECT_FLOAT_EQ(1.0f, d->damageMultiplier);
  EXPECT_FLOAT_EQ(1.0f, g->damageTakenFactor);
  EXPECT_EQ(sentOf("HUD_REMOVE_PICKUP"),
            (std::vector<std::string>{"HUD_REMOVE_PICKUP 0 8 5", "HUD_REMOVE_PICKUP 0 8 0", "HUD_REMOVE_PICKUP 0 8 2"}));
  // The timers are already at 0, so the removal must not be sent again: the count stays at three.
  PLAYER_update(player_);
  EXPECT_EQ(3u, sentOf("HUD_REMOVE_PICKUP").size());
}

TEST_F(PlayerFrame, EnemyMarks) {
  EntityRec* a = spawnEnemy("a", 0, -3);
  EntityRec* b = spawnEnemy("b", 2, -3);
  EntityRec* c = spawnEnemy("c", -2, -3);
  GameEntityExt* g = ext(player_);
  PlayerDataBlock* d = data(player_);
  g->gameFlags &= ~PLAYER_GF_TARGETING;  // the lock-on keeps the targets as set
  // The lock target gets 1, the secondary 2 and the auto target 4. An enemy in several roles gets
  // one mark, with the lock first. The auto target is marked only when no secondary is set, and
  // without a lock only while the player is not targetable.
  const struct {
    const char* what;
    EntityRec *lock, *secondary, *autoTarget;
    bool targetable;
    std::vector<std::pair<EntityRec*, int32_t>> marks;
  } cases[] = {
      {"lock and secondary", a, b, c, true, {{a, 1}, {b, 2}}},
      {"lock and auto", a, nullptr, c, true, {{a, 1}, {c, 4}}},
      {"lock is the secondary and the auto", a, a, a, true, {{a, 1}}},
      {"auto alone, the player not targetable", nullptr, nullptr, c, false, {{c, 4}}},
      {"auto alone, the player targetable", nullptr, nullptr, c, true, {}},
  };
  for (const auto& k : cases) {
    // The targets are script ids, and 0 stands for none.
    d->lockTarget = k.lock ? k.lock->script : 0;
    d->secondaryTarget = k.secondary ? k.secondary->script : 0;
    g->autoTarget = k.autoTarget ? k.autoTarget->script : 0;
    g->gameFlags = k.targetable ? (g->gameFlags | PLAYER_GF_TARGETABLE) : (g->gameFlags & ~PLAYER_GF_TARGETABLE);
    g_marks.clear();
    PLAYER_update(player_);
    EXPECT_EQ(k.marks, g_marks) << k.what;
  }
}

TEST_F(PlayerFrame, SelectChangesTheWeaponThroughTheWeaponAwayState) {
  PlayerDataBlock* d = data(player_);
  d->ownedWeapons = 1u << WEAPON_SWORD;
  d->flags |= PLAYERFLAG_FREE;
  // Presses control 9. The second argument of press lists the controls let go, so each try below
  // releases 9 first to make the next press a new one.
  press({9});
  PLAYER_update(player_);  // only the sword: nothing to change to
  EXPECT_EQ(PSTATE_STAND, ext(player_)->state);
  press({}, {9});
  d->ownedWeapons = (1u << WEAPON_SWORD) | (1u << WEAPON_GAUNTLETS);
  d->flags &= ~PLAYERFLAG_FREE;
  press({9});
  PLAYER_update(player_);  // not free
  EXPECT_EQ(PSTATE_STAND, ext(player_)->state);
  press({}, {9});
  // The refused tries ran ordinary updates that were recorded too; they are dropped so that only
  // the change is compared.
  g_steps.clear();
  press({9});
  d->flags |= PLAYERFLAG_FREE;
  PLAYER_update(player_);
  EXPECT_EQ(PSTATE_WEAPON_AWAY, ext(player_)->state);
  EXPECT_EQ(PSTATE_WEAPON_AWAY, ext(player_)->previousState);
  // The press takes effect in the same frame: the standing state is left and state 37 is entered
  // and updated within one PLAYER_update.
  EXPECT_EQ(g_steps, (std::vector<std::string>{"exit1", "enter37", "update37"}));
  EXPECT_EQ(1, PLAYER_getStateBit(player_, PSB_ACTION_FINISHED));
  // The recorder for state 37 swaps nothing, so the sword is still in hand and the gauntlets are
  // still the next weapon.
  EXPECT_EQ(WEAPON_GAUNTLETS, PLAYER_findNextOwnedWeapon(player_));
}

TEST_F(PlayerFrame, TheMagicOnOffer) {
  PlayerDataBlock* d = data(player_);
  // Bit n of owned stands for magic n, so 0xe owns 1 to 3. The offer is the highest magic that is
  // both owned and covered by the blood: 10 reaches 3, 9.99 only 2. With 0x6 even 10 gives 2, and
  // 3.33 is too little for 1.
  const struct {
    float blood;
    uint32_t owned;
    const char* want;
  } cases[] = {
      {10.0f, 0xe, "HUD_SET_MAGIC hero 3"}, {9.99f, 0xe, "HUD_SET_MAGIC hero 2"},
      {10.0f, 0x6, "HUD_SET_MAGIC hero 2"}, {6.67f, 0x2, "HUD_SET_MAGIC hero 1"},
      {3.33f, 0xe, "HUD_SET_MAGIC hero 0"}, {10.0f, 0x0, "HUD_SET_MAGIC hero 0"},
  };
  for (const auto& c : cases) {
    d->blood = c.blood;
    d->ownedMagic = c.owned;
    playertest::sent().clear();
    PLAYER_update(player_);
    EXPECT_EQ(std::vector<std::string>{c.want}, sentOf("HUD_SET_MAGIC")) << c.blood << " " << c.owned;
  }
  d->contextModel = player_;  // a context model takes the prompt
  playertest::sent().clear();
  PLAYER_update(player_);
  EXPECT_TRUE(sentOf("HUD_SET_MAGIC").empty());
}

TEST_F(PlayerFrame, AShortMagicPressStepsDownAndAHeldOneKeepsTheMagic) {
  PlayerDataBlock* d = data(player_);
  d->blood = 8.0f;
  d->ownedMagic = 0xe;
  d->activeMagic = 3;
  press({6});
  PLAYER_update(player_);
  // The frame of the press starts the timer at its full 0.3 and takes nothing off yet.
  EXPECT_FLOAT_EQ(0.3f, d->magicButtonTimer);
  for (int i = 1; i <= 3; ++i) {
    press({});
    PLAYER_update(player_);
    // Each held frame takes off 1/30, so after three of them 0.2 is left.
    EXPECT_NEAR(0.3f - i / 30.0f, d->magicButtonTimer, 1e-5f);
  }
  press({}, {6});
  PLAYER_update(player_);  // released early: stepped down
  // Counting down alone would leave 0.3 - 4/30, about 0.17, so the 0 shows that the release ended
  // the timer.
  EXPECT_FLOAT_EQ(0.0f, d->magicButtonTimer);
  // Held through the whole 0.3 s: the timer runs out and the magic goes on.
  d->activeMagic = 3;
  press({6});
  PLAYER_update(player_);
  for (int i = 0; i < 10; ++i) {  // nine steps of 1/30 leave a rounding above 0
    press({});
    PLAYER_update(player_);
  }
  EXPECT_FLOAT_EQ(0.0f, d->magicButtonTimer);
}

TEST_F(PlayerFrame, TheKillingMoveOfferHoldsOnlyWhileItsVictimCanTakeIt) {
  EntityRec* enemy = spawnEnemy("enemy", 0, -3);
  GameEntityExt* g = ext(player_);
  PlayerDataBlock* d = data(player_);
  g->gameFlags &= ~PLAYER_GF_TARGETING;
  struct Case {
    const char* what;
    // Runs after all the conditions have been set up, so each row breaks exactly one of them, on
    // the player, the victim or the hooks' answers.
    void (*spoil)(EntityRec* player, EntityRec* victim);
    bool kept;
  } cases[] = {
      {"all met", [](EntityRec*, EntityRec*) {}, true},
      {"victim alive", [](EntityRec*, EntityRec* v) { GAME_ext(v)->health = 1.0f; }, false},
      {"victim dead", [](EntityRec*, EntityRec* v) { GAME_ext(v)->gameFlags |= GAMEFLAG_DEAD; }, false},
      {"no champion", [](EntityRec*, EntityRec*) { g_champion = 0; }, false},
      {"no move", [](EntityRec*, EntityRec*) { g_killingMove = 0; }, false},
      {"not in lock mode", [](EntityRec* p, EntityRec*) { GAME_ext(p)->gameFlags &= ~PLAYER_GF_LOCK_MODE; }, false},
      {"another lock target", [](EntityRec* p, EntityRec*) { PLAYER_data(p)->lockTarget = 99; }, false},
      {"the player dying", [](EntityRec* p, EntityRec*) { GAME_ext(p)->health = 0; }, false},
  };
  for (const Case& c : cases) {
    // Set again in each round, because a dropped offer clears the flag and one row takes the
    // player out of lock mode.
    g->gameFlags |= PLAYER_GF_KILL_OFFERED | PLAYER_GF_LOCK_MODE;
    g->health = 20.0f;
    d->killVictim = d->lockTarget = enemy->script;
    d->killOffer = 0.5f;
    // The victim must have no health left and yet not carry the dead flag; the offer is good only
    // between those two points.
    ext(enemy)->health = 0.0f;
    ext(enemy)->gameFlags &= ~GAMEFLAG_DEAD;
    g_champion = g_killingMove = 1;
    c.spoil(player_, enemy);
    playertest::sent().clear();
    PLAYER_update(player_);
    EXPECT_EQ(c.kept, (g->gameFlags & PLAYER_GF_KILL_OFFERED) != 0) << c.what;
    EXPECT_EQ(c.kept ? enemy->script : 0, d->killVictim) << c.what;
    // A kept offer still has its 0.5 after the update, and a dropped one goes to 0 together with
    // its victim.
    EXPECT_FLOAT_EQ(c.kept ? 0.5f : 0.0f, d->killOffer) << c.what;
    EXPECT_EQ(c.kept, sentOf("HUD_SET_MAGIC").empty()) << c.what;  // the offer takes the magic's place
  }
}

TEST_F(PlayerFrame, APassiveCutSceneStopsTheMachine) {
  g_passive = 1;
  PLAYER_update(player_);
  EXPECT_TRUE(g_steps.empty());
  g_passive = 0;
  PLAYER_update(player_);
  // Only the update is logged: the stopped frame left no state change behind to be entered now.
  EXPECT_EQ(g_steps, (std::vector<std::string>{"update1"}));
}



// The model and the player of each activation, in the order the hook receives them.
std::vector<std::pair<EntityRec*, EntityRec*>> g_activated;
std::vector<int32_t> g_lines;

TEST_F(PlayerFrame, TheActionControlAtAContextModel) {
  GameLevelHooks level = {};
  level.HELPER_contextModelAction = [](EntityRec*) -> int32_t { return 3; };  // "Slash"
  level.HELPER_contextModelActivate = [](EntityRec* m, EntityRec* p) { g_activated.push_back({m, p}); };
  GAME_setLevelHooks(&level);
  GameFrontHooks front = {};
  front.VO_playEntityLine = [](EntityRec*, int32_t line) { g_lines.push_back(line); };
  GAME_setFrontHooks(&front);
  g_activated.clear();
  g_lines.clear();
  // An ordinary enemy does as the model, since the hooks answer for any entity.
  EntityRec* model = spawnEnemy("lever", 0, -1);
  PlayerDataBlock* d = data(player_);
  // An attack at a slash model acts as the action control.
  d->contextModel = model;
  press({1});
  PLAYER_update(player_);
  // An ASSERT, because the next lines read element 0 and must not do so on an empty list.
  ASSERT_EQ(1u, g_activated.size());
  EXPECT_EQ(model, g_activated[0].first);
  EXPECT_EQ(player_, g_activated[0].second);
  EXPECT_EQ(nullptr, d->contextModel);  // filled again by the context code each frame
  // A model that is gone is dropped before it is used.
  d->contextModel = model;
  // contextModel still points at the released entity, so the update has to notice that it is gone
  // before handing it to the hook.
  release(model);
  press({3}, {1});
  PLAYER_update(player_);
  EXPECT_EQ(1u, g_activated.size());
  // Without a model the action plays the voice line asked for this frame.
  press({}, {3});
  // Asked for before the update that uses it, as the request holds for that one frame only.
  PLAYER_requestVoiceLine(12);
  press({3});
  PLAYER_update(player_);
  EXPECT_EQ(std::vector<int32_t>{12}, g_lines);
  // Lets go of the control, so that the press on the next line is a new one and silence can only
  // mean that the request has lapsed.
  press({}, {3});
  press({3});
  PLAYER_update(player_);  // the request lasts one frame
  EXPECT_EQ(1u, g_lines.size());
}


TEST_F(PlayerFrame, MeasuredSpeedIsTheRootMotionOfTheFrameTimesTheRate) {
  Animator* a = ext(player_)->model->animator;
  if (a->controlCount == 0) {
    // The test writes controls[0] below, so an animator without any control gets one on its first
    // bone.
    ASSERT_GE(ANM_addBoneControl(a, a->boneNames[0]), 0);
  }
  // Only x is scaled, so leaving the scale out would give a different speed: 1.5 * 2 = 3 and 4 * 1
  // = 4 make a length of 5.
  a->scale = {2.0f, 1.0f, 1.0f};
  // What the root-bone control took out of the animation this frame, with
  // the animator's scale per axis: (3, 4, 0).
  a->controls[0].position = {1.5f, 4.0f, 0.0f};
  PLAYER_update(player_);
  // 5 units in a frame of 1/30 are 150 per second.
  EXPECT_NEAR(5.0f * 30.0f, ext(player_)->measuredSpeed, 1e-3f);
}

// ---- State sounds ----

constexpr uint32_t kSoundRate = 8000;
int g_voiceOvers = 0;

// Gives each state a valid update that does nothing, so what is heard comes from the sound rows
// alone.
void noUpdate(EntityRec*) {}

// Each row names a bank, a sound and the animation frame it belongs to. A frame of 0 needs no
// crossing, the others play when the animation passes them, and the PLAYER_SOUND_BANK_END row
// closes the list.
const PlayerAnimSound kSounds[] = {
    {PLAYER_SOUND_BANK_CHARACTER, PLAYER_SOUND_JUMP, 0.0f},
    {PLAYER_SOUND_BANK_CHARACTER, PLAYER_SOUND_INHALE, 3.0f},
    {PLAYER_SOUND_BANK_CHARACTER, PLAYER_SOUND_DEATH_RATTLE, 6.0f},
    {PLAYER_SOUND_BANK_WEAPONS, PLAYER_SOUND_AXE_SWISH_LONG, 0.0f},  // a bank not loaded
    {PLAYER_SOUND_BANK_END, 0, 0.0f},
};

// The character bank on the headless sound device: a second of tone under
// the cues the rows name.
class PlayerStateSounds : public PlayerUpdateUp {
 protected:
  void SetUp() override {
    // With a manual clock no time passes unless a test moves it, so a voice cannot run out between
    // two checks.
    PF_clockSetManual(1);
    PF_headlessSoundSetRate(kSoundRate);
    PlayerUpdateUp::SetUp();
    if (HasFatalFailure()) return;
    SbwWaveBank w;
    w.name = "dorranwaves";
    // As many samples as the rate has per second, so one second of a 500 Hz tone.
    w.waves = {SBW_tone(kSoundRate, 1, kSoundRate, 500.0, 8000)};
    SbwSoundBank b;
    SbwSound sound;
    sound.is3D = 1;
    SbwTrack t;
    // Refers to the wave bank by name, so this string has to match w.name above.
    t.waves = {{"dorranwaves", 0}};
    sound.tracks = {t};
    b.sounds = {sound};
    // All three cues lead to the same sound; the tests tell them apart by cue index and not by
    // what is heard.
    b.cues = {{"Jump", {0}}, {"Inhale", {0}}, {"Death-Rattle-A", {0}}};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(SBW_buildWaveBank(w, &bytes), 1);
    ASSERT_EQ(SBW_writeFile("Dorran.wwb", bytes), 1);
    ASSERT_EQ(SBW_buildSoundBank(b, &bytes), 1);
    // Both files carry the base name that SOUND_loadResidentBank is given below, and both must be
    // written before it is called.
    ASSERT_EQ(SBW_writeFile("Dorran.wsb", bytes), 1);
    SOUND_setEnabled(1);
    SOUND_init(1u << 20);
    bank_ = SOUND_loadResidentBank("Dorran");
    ASSERT_NE(nullptr, bank_) << sound_lastError();
    GameFrontHooks front = {};
    // Adds 1 for a voice-over of kind 0 and nothing for other kinds.
    front.VO_playByType = [](int32_t kind) { g_voiceOvers += kind == 0; };
    GAME_setFrontHooks(&front);
    g_voiceOvers = 0;
    for (PlayerStateRow& r : rows_) r.update = noUpdate;
    // Only the standing state, in which the player is spawned, has a sound list.
    rows_[PSTATE_STAND].sounds = kSounds;
    player_ = spawnPlayer("hero", 0, 0, rows_);
    ASSERT_NE(nullptr, player_);
    root_ = ext(player_)->model->animator->root;
    ASSERT_NE(nullptr, root_);
    // A speed of 30 times a frame time of 1/30 moves the animation by exactly one frame per
    // update; the ASSERT below holds this fixed, as the frame numbers in the tests depend on it.
    ANM_nodeSetSpeed(root_, 30.0f);
    ANM_setFrameTime(1.0f / 30.0f);  // one frame of the animation per update
    ASSERT_FLOAT_EQ(1.0f, ANM_nodeStep(root_));
  }
  // Undoes SetUp from the inside out: the sound system is shut down before the base fixture, and
  // the device rate and the clock go back last. The frame time is global and would otherwise carry
  // over into other tests.
  void TearDown() override {
    ANM_setFrameTime(0.0f);
    SOUND_shutdown();
    PlayerUpdateUp::TearDown();
    PF_headlessSoundSetRate(0);
    PF_clockSetManual(0);
  }
  // Voices in use playing the cue.
  int playing(const char* cue) {
    const int32_t index = SOUND_findCue(bank_, cue);
    int n = 0;
    // The loop has no count of its own; it ends when sound_getVoice returns null for an index past
    // the last voice.
    for (int32_t i = 0; const SoundVoice* v = sound_getVoice(i); ++i)
      if (v->inUse && v->key > 0 && v->cue == index) ++n;
    return n;
  }
  // Places the state's animation just before a frame.
  void before(float frame) { ANM_nodeSetTimeRaw(root_, frame - 0.5f * ANM_nodeStep(root_)); }

  SoundBank* bank_ = nullptr;
  PlayerStateRow rows_[PSTATE_COUNT] = {};
  EntityRec* player_ = nullptr;
  AnimNode* root_ = nullptr;
};

TEST_F(PlayerStateSounds, FramesPlayWhenCrossedAndOneVoiceAtATime) {
  // Puts the time at 0.5, so a step of 1 reaches 1.5: that passes neither 3 nor 6, and only the
  // row with frame 0 plays.
  before(1.0f);
  PLAYER_playStateSounds(player_);
  EXPECT_EQ(1, playing("Jump"));
  EXPECT_EQ(0, playing("Inhale"));
  PLAYER_playStateSounds(player_);  // the same code still plays: not again
  EXPECT_EQ(1, playing("Jump"));
  // From 2.5 the step reaches 3.5 and so passes frame 3.
  before(3.0f);
  PLAYER_playStateSounds(player_);
  EXPECT_EQ(1, playing("Inhale"));
  EXPECT_EQ(0, g_voiceOvers);
  before(6.0f);
  PLAYER_playStateSounds(player_);
  EXPECT_EQ(1, playing("Death-Rattle-A"));
  // The death rattle also asks for a voice-over of kind 0; the jump and the inhale before it did
  // not.
  EXPECT_EQ(1, g_voiceOvers);
}

TEST_F(PlayerStateSounds, NothingWhilePaused) {
  IV_mainState.paused = 1;
  before(3.0f);
  PLAYER_playStateSounds(player_);
  // The pause holds back the frame 0 row too, which would otherwise play on any call.
  EXPECT_EQ(0, playing("Jump"));
  EXPECT_EQ(0, playing("Inhale"));
}

TEST_F(PlayerStateSounds, AnAnimationWithoutLengthHasEndedAndCrossesNoFrame) {
  // The header is const to the node, so the test has to cast to change the length.
  AnimHeader* header = const_cast<AnimHeader*>(root_->header);
  const float length = header->length;
  header->length = 0.0f;
  before(3.0f);
  PLAYER_playStateSounds(player_);
  // Put back before the checks, and needed again by the second call below.
  header->length = length;
  EXPECT_EQ(0, playing("Inhale"));
  EXPECT_EQ(1, playing("Jump"));  // a frame of 0 still plays
  PLAYER_playStateSounds(player_);  // with its length the frame is crossed
  // The animation has not been moved since, so the length alone decides whether frame 3 counts as
  // crossed.
  EXPECT_EQ(1, playing("Inhale"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
