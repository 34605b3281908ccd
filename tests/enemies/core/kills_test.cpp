// Kills, freezes, holds, drain, resurrection and the messages' handlers.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"
#include "game/combat/contact.h"

namespace EMBER_TEST_FILE {

namespace {

// Runs the enemy calls against a state table whose filled entries only write a word and the
// entity's name to the trace, so a test can see which state was asked for without that state's
// work being done. A test places enemies, changes the flags that matter, makes one call or sends
// one message, and then compares the trace, the flags or the recorded killer. Since the recording
// states set no flags, an enemy sent to dying is not marked dead by it and can be killed again in
// the same test. SetUp must have pointed the static trace at the fixture's list before any of
// these states runs.
class EnemyKills : public EnemyUp {
 protected:
  void SetUp() override {
    EnemyUp::SetUp();
    // A fatal assertion in the base set-up returns only from that function, so the failure has to
    // be asked for here before the fixture is used.
    if (HasFatalFailure()) return;
    // The state lambdas capture nothing, so they reach the trace through this static pointer,
    // which is set anew for each test.
    s_trace = &fakes_.trace;
    table_ = EnemyStateTable();
    table_.states[ENEMY_STATE_DYING] = [](EntityRec* e) { s_trace->push_back(std::string("dying ") + e->name); };
    table_.states[ENEMY_STATE_DEAD] = [](EntityRec* e) { s_trace->push_back(std::string("dead ") + e->name); };
    table_.states[ENEMY_STATE_LOCKED] = [](EntityRec* e) { s_trace->push_back(std::string("locked ") + e->name); };
    table_.states[ENEMY_STATE_HELD] = [](EntityRec* e) { s_trace->push_back(std::string("held ") + e->name); };
    table_.states[ENEMY_STATE_LIMBO] = [](EntityRec* e) { s_trace->push_back(std::string("limbo ") + e->name); };
    table_.states[ENEMY_STATE_ACTIVATED] = [](EntityRec* e) { s_trace->push_back(std::string("slot17 ") + e->name); };
  }

  // An active, visible enemy with a model at a place.
  EntityRec* placed(const char* name, VEC3 at) {
    // A null result is passed on, so callers assert on what they get before they touch it.
    EntityRec* e = enemy(name);
    if (!e) return nullptr;
    IV_entitySetModel(e, "$(GLOBAL)/chars/dorran/dorran", 1, "$(GLOBAL)/chars/dorran/dorran");
    // Without a model the place is dropped and the enemy is still returned. A test that depends on
    // distances must therefore assert the model too, as the bomb test does.
    if (ext(e)->model) ECOLL_setModelPosition(e, at);
    // The enemy keeps a pointer into the fixture, not a copy, so the table has to live as long as
    // the enemy may run a state.
    block(e)->stateTable = &table_;
    block(e)->activity |= ENEMY_ACT_ACTIVE;
    ext(e)->gameFlags |= GAMEFLAG_VISIBLE;
    return e;
  }

  // Points into the running test's fakes, so it holds good only while that fixture lives.
  static inline std::vector<std::string>* s_trace = nullptr;
  EnemyStateTable table_;
};

TEST_F(EnemyKills, BombRadiusAndWhomItSkips) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(ext(player)->model, nullptr);
  ECOLL_setModelPosition(player, {0, 0, 0});
  SeArg global = {};
  global.letter = 'E';
  global.v.p = player;
  SE_setGlobal("player", &global);
  // These two stand 0.1 on either side of 4 units from the player at the origin: 3.9 must be hit
  // and 4.1 must not.
  EntityRec* in = placed("in", {3.9f, 0, 0});
  EntityRec* out = placed("out", {4.1f, 0, 0});
  // The next four stand 1 to about 1.41 units from the player, well inside the radius, so only
  // their flags can spare them.
  EntityRec* hidden = placed("hidden", {0, 1, 0});
  EntityRec* spawning = placed("spawning", {0, 0, 1});
  EntityRec* idle = placed("idle", {1, 1, 0});
  EntityRec* dead = placed("dead", {1, 0, 1});
  ASSERT_TRUE(in && out && hidden && spawning && idle && dead);
  ASSERT_NE(ext(in)->model, nullptr);
  // Each of the four loses exactly one condition: visible, not spawning, active, not dead. If one
  // turns up in the trace, its name tells which check is gone.
  ext(hidden)->gameFlags &= ~GAMEFLAG_VISIBLE;
  block(spawning)->status |= ENEMY_ST_SPAWNING;
  block(idle)->activity &= ~ENEMY_ACT_ACTIVE;
  ext(dead)->gameFlags |= GAMEFLAG_DEAD;
  // The hook's second argument is null here, where the direct call below passes a radius; the
  // reach still has to fall between 3.9 and 4.1.
  g_gameHooks.enemies.ENEMY_bomb(player, nullptr);
  EXPECT_EQ(std::vector<std::string>{"dying in"}, fakes_.trace);
  // The entity at the centre is entered as the killer of whoever the bomb hits.
  EXPECT_EQ(player, ENEMY_refGet(&block(in)->killer));
  EXPECT_EQ(0, block(in)->deathKind);
  // Without a centre every enemy that may die dies.
  fakes_.trace.clear();
  // The radius of 4 no longer counts, so the enemy at 4.1 dies as well. The four others are still
  // spared by their flags.
  ENEMY_bomb(nullptr, 4.0f);
  EXPECT_EQ((std::vector<std::string>{"dying in", "dying out"}), fakes_.trace);
}

TEST_F(EnemyKills, FreezeSkipsTheHijackedAndUnfreezeReleasesThem) {
  // Static because the handler captures nothing, and cleared because a static keeps its content
  // when the test is repeated in one process.
  static std::vector<std::string> hijacked;
  hijacked.clear();
  EntityRec* a = enemy("a");
  EntityRec* b = enemy("b");
  EntityRec* c = enemy("c");
  ASSERT_TRUE(a && b && c);
  MSG_addHandler([](MsgHandle, MsgHandlerHandle, MsgWord* args) {
    hijacked.push_back(static_cast<EntityRec*>(MSG_argPtr(args, 0))->name);
    return 0;
  }, ET_HIJACK, MSG_HANDLER_FIRST);
  // This one is hijacked beforehand and the next is dead, so the freeze may send its message for
  // the first enemy alone.
  b->flags |= ENTITY_HIJACKED;
  ext(c)->gameFlags |= GAMEFLAG_DEAD;
  ENEMY_freezeAll();
  EXPECT_EQ(std::vector<std::string>{"a"}, hijacked);
  EXPECT_TRUE(a->flags & ENTITY_HIJACKED);
  ENEMY_unfreezeAll();
  EXPECT_FALSE(a->flags & ENTITY_HIJACKED);
  // Unfreezing does not ask who set the flag: an enemy hijacked before the freeze is released with
  // the others.
  EXPECT_FALSE(b->flags & ENTITY_HIJACKED);
}

TEST_F(EnemyKills, KillWithAndWithoutAnimation) {
  EntityRec* e = placed("e", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  // Both values are set to something other than their cleared state, so the checks below prove
  // that the kill resets them.
  block(e)->status |= ENEMY_ST_KILL_PENDING;
  block(e)->deathKind = 3;
  // With 1 the enemy goes through dying, with 0 straight to dead.
  ENEMY_kill(e, 1);
  ENEMY_kill(e, 0);
  EXPECT_EQ((std::vector<std::string>{"dying e", "dead e"}), fakes_.trace);
  EXPECT_FALSE(block(e)->status & ENEMY_ST_KILL_PENDING);
  EXPECT_EQ(0, block(e)->deathKind);
  fakes_.trace.clear();
  // Once the dead flag is set, a further kill must enter no state.
  ext(e)->gameFlags |= GAMEFLAG_DEAD;
  ENEMY_kill(e, 1);
  EXPECT_TRUE(fakes_.trace.empty());
}

TEST_F(EnemyKills, DrainOverkillSetsTheDieRequest) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  // A value other than 0, so that the copy into the enemy's block can be told from a default.
  data(player)->activeMagic = 2;
  EntityRec* e = placed("e", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  ext(e)->health = 10.0f;
  ext(e)->maxHealth = 20.0f;
  // Old hit and death kinds, which the drain has to clear.
  ext(e)->hitKind = ext(e)->deathKind = 4;
  // A drain never reports less than 0, so -1 would show that the value was not written.
  float left = -1.0f;
  // 0.5 x 20 x 0.5: 5 drained.
  EXPECT_FLOAT_EQ(5.0f, ENEMY_drain(e, 0.5f, &left, player));
  EXPECT_FLOAT_EQ(5.0f, left);
  EXPECT_FALSE(block(e)->requests & ENEMY_RQ_DIE);
  EXPECT_EQ(player, ENEMY_refGet(&block(e)->killer));
  EXPECT_EQ(data(player)->weaponKind, block(e)->hitWeaponKind);
  EXPECT_EQ(2, block(e)->attackerMagicKind);
  EXPECT_EQ(0, ext(e)->hitKind);
  EXPECT_EQ(0, ext(e)->deathKind);
  // The pointer for the remaining health may be null. This drain takes 5 from 5, and a health of
  // exactly 0 does not yet raise the die request.
  EXPECT_FLOAT_EQ(5.0f, ENEMY_drain(e, 0.5f, nullptr, player));
  EXPECT_FALSE(block(e)->requests & ENEMY_RQ_DIE);
  EXPECT_FLOAT_EQ(0.0f, ext(e)->health);
  // Past the health: 0 and the die request.
  ext(e)->health = 4.0f;
  // 4 - 5 would be -1, which is reported as 0 and raises the request. The returned amount is still
  // the full 5, not the 4 that were there, because it follows the maximum health.
  EXPECT_FLOAT_EQ(5.0f, ENEMY_drain(e, 0.5f, &left, player));
  EXPECT_FLOAT_EQ(0.0f, left);
  EXPECT_TRUE(block(e)->requests & ENEMY_RQ_DIE);
}

TEST_F(EnemyKills, ResurrectionOnlyFromAnActiveEnemy) {
  EntityRec* e = placed("e", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  block(e)->activity &= ~ENEMY_ACT_ACTIVE;
  EXPECT_EQ(nullptr, ENEMY_resurrect(e, ENEMY_TYPE_SWORDMAN, "risen", nullptr, 1));
  EXPECT_EQ(nullptr, ENTITY_findGlobal("risen"));
  // A refused resurrection must leave the old body alive as well as make no new one.
  EXPECT_TRUE(e->flags & ENTITY_LIVE);
  block(e)->activity |= ENEMY_ACT_ACTIVE;
  // The enemy is active again, so only the type can be the reason here: -1 and 16 lie just outside
  // the ids 0 to 15.
  EXPECT_EQ(nullptr, ENEMY_resurrect(e, -1, "risen", nullptr, 1));
  EXPECT_EQ(nullptr, ENEMY_resurrect(e, 16, "risen", nullptr, 1));
}

TEST_F(EnemyKills, HeldAndMoribund) {
  EntityRec* e = placed("e", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->activity |= ENEMY_ACT_GUARD;
  // Guard and hurt are set first, as taking hold of an enemy must end both.
  ext(e)->gameFlags |= ENEMY_GF_HURT;
  ENEMY_setHeld(e, 1);
  EXPECT_TRUE(d->status & ENEMY_ST_HELD);
  EXPECT_FALSE(d->activity & ENEMY_ACT_GUARD);
  EXPECT_FALSE(ext(e)->gameFlags & ENEMY_GF_HURT);
  ENEMY_setHeld(e, 0);
  // The same release now leads to dying instead of locked, because a die request is waiting.
  d->requests |= ENEMY_RQ_DIE;
  ENEMY_setHeld(e, 0);
  EXPECT_EQ((std::vector<std::string>{"held e", "locked e", "dying e"}), fakes_.trace);
  EXPECT_FALSE(d->status & ENEMY_ST_HELD);
  fakes_.trace.clear();
  ENEMY_setMoribund(e, 1);
  EXPECT_EQ(std::vector<std::string>{"limbo e"}, fakes_.trace);
  // The recording limbo state only notes its name, so the test sets the bit itself before it asks
  // for the release to clear it.
  d->status |= ENEMY_ST_LIMBO;
  ENEMY_setMoribund(e, 0);
  EXPECT_FALSE(d->status & ENEMY_ST_LIMBO);
}

TEST_F(EnemyKills, ActivateAndDeactivateMessages) {
  EntityRec* e = placed("e", {0, 0, 0});
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->activity &= ~ENEMY_ACT_ACTIVE;
  ext(e)->gameFlags &= ~GAMEFLAG_SHADOW;
  // A value of 0 switches the enemy on without entering a state. The 5 sent below is stored and
  // enters the activated state, though the enemy is already active.
  MSG_send(ENEMY_ACTIVATE, e, 0);
  EXPECT_TRUE(d->activity & ENEMY_ACT_ACTIVE);
  EXPECT_TRUE(ext(e)->gameFlags & GAMEFLAG_SHADOW);
  EXPECT_TRUE(fakes_.trace.empty());
  MSG_send(ENEMY_ACTIVATE, e, 5);
  EXPECT_EQ(5, d->activationValue);
  EXPECT_EQ(std::vector<std::string>{"slot17 e"}, fakes_.trace);
  MSG_send(ENEMY_DEACTIVATE, e);
  EXPECT_FALSE(d->activity & ENEMY_ACT_ACTIVE);
  // A dead enemy out of play stays as it is.
  d->status |= ENEMY_ST_DEAD;
  ext(e)->gameFlags |= GAMEFLAG_DEAD;
  MSG_send(ENEMY_ACTIVATE, e, 0);
  EXPECT_FALSE(d->activity & ENEMY_ACT_ACTIVE);
  // Other entities are not enemies.
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  MSG_send(ENEMY_ACTIVATE, player, 0);
  EXPECT_EQ(nullptr, ENEMY_data(player));
}

// The type of runKillingMove comes from a script: only 0 to 15 name a class.
TEST_F(EnemyKills, RunKillingMoveTakesOnlyTypeIds) {
  static int32_t chosen = 0;
  chosen = 0;
  // Counts the calls and picks move 0, so a refused type shows as a count that stays at 0.
  g_enemySteps.chooseKillingMove = [](EntityRec*, int32_t, int32_t) {
    ++chosen;
    return 0;
  };
  SeArg args[3] = {};
  for (SeArg& a : args) a.letter = 'I';
  // The last value is the smallest 32-bit integer, written as a subtraction because 2147483648
  // does not fit an int before the minus sign is applied.
  for (int32_t type : {-1, 16, 1000, -2147483647 - 1}) {
    args[0].v.i = type;
    ENEMY_cmdRunKillingMove(args, 3);
  }
  EXPECT_EQ(0, chosen);
  EXPECT_EQ(nullptr, ENTITY_findGlobal("KillingMoveBod"));
  // The body goes into the current object list.
  ASSERT_EQ(0, run("beGameInfo = {currObjList = {}}"));
  args[0].v.i = ENEMY_TYPE_SWORDMAN;
  ENEMY_cmdRunKillingMove(args, 3);
  EXPECT_EQ(1, chosen);
  EXPECT_NE(nullptr, ENEMY_data(ENTITY_findGlobal("KillingMoveBod")));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
