// The think step's branches, the frame list and physics gating.
#include <gtest/gtest.h>

#include "enemies/enemy_fixture.h"
#include "game/combat/arbitration.h"
#include "game/hooks/defaults.h"
#include "game/main/gamestate.h"
#include "shell/core/blocklist.h"

namespace EMBER_TEST_FILE {

namespace {

// Runs the think step with its AI steps and states noted in the trace, so that a branch can be
// read as an ordered list of words. The helper "ready" makes an enemy that looks as if it had been
// active and idle for a while and clears the trace, so what follows comes from the step under
// test. The later tests run the whole entity pass, to fix when the frame list is worked off, and
// check that a kept reference does not take a new entity for the old one. Some tests change the
// global main state, so SetUp keeps a copy and TearDown puts it back.
class EnemyThink : public EnemyUp {
 protected:
  void SetUp() override {
    EnemyUp::SetUp();
    if (HasFatalFailure()) return;
    s_trace = &fakes_.trace;
    // States that are not filled in below stay empty, so a test may only lead an enemy into dying,
    // dead, idle or taunt.
    table_ = EnemyStateTable();
    table_.states[ENEMY_STATE_DYING] = [](EntityRec*) { s_trace->push_back("state dying"); };
    table_.states[ENEMY_STATE_DEAD] = [](EntityRec*) { s_trace->push_back("state dead"); };
    table_.states[ENEMY_STATE_IDLE] = [](EntityRec*) { s_trace->push_back("state idle"); };
    table_.states[ENEMY_STATE_TAUNT] = [](EntityRec*) { s_trace->push_back("state taunt"); };
    MSG_addHandler(onMessage, ENEMY_TIMETODIE, 0);
    // Delivered at once, so that its note falls between the other steps of the same think and its
    // place in the order can be checked.
    MSG_declare(FIGHT_ATTACK_REQUEST, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0),
                MSG_IMMEDIATE);
    MSG_addHandler(onMessage, FIGHT_ATTACK_REQUEST, 0);
    saved_ = IV_mainState;
  }
  void TearDown() override {
    // Puts back the frozen and segment flags that a test may have left changed, before the base
    // class takes the game down.
    IV_mainState = saved_;
    EnemyUp::TearDown();
  }

  // One handler serves both messages and tells them apart by the name it is given.
  static int onMessage(MsgHandle message, MsgHandlerHandle, MsgWord*) {
    s_trace->push_back(std::string("message ") + message->name);
    return 0;
  }

  // An active enemy in its idle state with the fake table.
  EntityRec* ready(const char* name) {
    EntityRec* e = enemy(name);
    if (!e) return nullptr;
    EnemyDataBlock* d = block(e);
    d->stateTable = &table_;
    d->activity |= ENEMY_ACT_ACTIVE;
    // Marks the enemy as already active in the frame before, so think does not see a fresh
    // activation; AwakeFollowsActivity clears this bit to get that very case.
    d->status |= ENEMY_ST_WAS_ACTIVE;
    // Equal pointers mean that idle has been entered already, so think simply runs it.
    d->state = d->previousState = table_.states[ENEMY_STATE_IDLE];
    // Drops whatever making the enemy has noted.
    fakes_.trace.clear();
    return e;
  }

  static inline std::vector<std::string>* s_trace = nullptr;
  EnemyStateTable table_;
  GameMainState saved_;
};

TEST_F(EnemyThink, BranchesAsATable) {
  struct Case {
    const char* name;
    // Changes one or two things on a ready enemy; all else stays as in the normal case.
    void (*prepare)(EntityRec* e, EnemyDataBlock* d);
    std::vector<std::string> trace;
    int32_t counted;
  };
  // Being counted as active and running the AI are separate matters. A held enemy that is not
  // pulled runs nothing but is counted, while a dead and switched-off one runs its state and is
  // not. Limbo and the global freeze stop both. Held enemies never reach their state, even when
  // they are pulled.
  const Case cases[] = {
      {"normal: the AI steps in order", [](EntityRec*, EnemyDataBlock*) {},
       {"damage", "target", "move", "decide", "alert", "attack", "requests", "state idle"}, 1},
      {"limbo counts nothing", [](EntityRec*, EnemyDataBlock* d) { d->status |= ENEMY_ST_LIMBO; }, {}, 0},
      {"frozen stops think", [](EntityRec*, EnemyDataBlock*) { IV_mainState.frozen = 1; }, {}, 0},
      {"inactive: no AI", [](EntityRec*, EnemyDataBlock* d) { d->activity &= ~ENEMY_ACT_ACTIVE; },
       {"requests", "state idle"}, 1},
      {"a die request skips the AI", [](EntityRec*, EnemyDataBlock* d) { d->requests |= ENEMY_RQ_DIE; },
       {"damage", "requests", "state idle"}, 1},
      {"the Dummy only takes damage", [](EntityRec*, EnemyDataBlock* d) { d->type = ENEMY_TYPE_DUMMY; },
       {"damage", "requests", "state idle"}, 1},
      {"dead and switched off only runs its state",
       [](EntityRec*, EnemyDataBlock* d) { d->status |= ENEMY_ST_DEAD | ENEMY_ST_OFF; }, {"state idle"}, 0},
      {"held and pulled", [](EntityRec*, EnemyDataBlock* d) { d->status |= ENEMY_ST_HELD | ENEMY_ST_PULLED; },
       {"pull", "damage", "requests"}, 1},
      {"held", [](EntityRec*, EnemyDataBlock* d) { d->status |= ENEMY_ST_HELD; }, {}, 1},
      {"roar with a die request", [](EntityRec*, EnemyDataBlock* d) {
         // The die request keeps out the roar step along with the AI, although the roar bit is
         // set. Damage is still taken, and the requests step still runs to act on the death.
         d->status |= ENEMY_ST_ROAR;
         d->requests |= ENEMY_RQ_DIE;
       }, {"damage", "requests", "state idle"}, 1},
      {"roar", [](EntityRec*, EnemyDataBlock* d) { d->status |= ENEMY_ST_ROAR; },
       {"damage", "target", "move", "decide", "alert", "attack", "roar", "requests", "state idle"}, 1},
  };
  // The pull belongs to the pulled type: here it only notes its turn.
  g_enemySteps.pullStep = [](EntityRec*) { enemytest::note("pull"); };
  int n = 0;
  for (const Case& c : cases) {
    // The frozen case sets a global flag, which would silence all the cases after it.
    IV_mainState.frozen = 0;
    // The running number gives each enemy a name of its own.
    EntityRec* e = ready(("e" + std::to_string(n++)).c_str());
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    c.prepare(e, d);
    // Starts the counters from zero, so that the count belongs to this one think.
    g_enemy.counters = EnemyCounters();
    const uint32_t flags = ext(e)->gameFlags;
    ENEMY_think(e);
    EXPECT_EQ(c.trace, fakes_.trace) << c.name;
    EXPECT_EQ(c.counted, g_enemy.counters.active) << c.name;
    // Where nothing ran, the game flags must be untouched too. A held enemy is left out of this
    // check, because it is still handled although its trace is empty.
    if (c.trace.empty() && !(d->status & ENEMY_ST_HELD)) {
      EXPECT_EQ(flags, ext(e)->gameFlags) << c.name;
    }
    MSG_send(ET_KILL, e);
  }
  IV_mainState.frozen = 0;
}

TEST_F(EnemyThink, AnAttackRequestIsSentWithATargetUnlessTheSegmentChanges) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  EntityRec* e = ready("e1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  for (int changing : {0, 1}) {
    fakes_.trace.clear();
    IV_mainState.segmentChanging = changing;
    // Target and status bits are set again in each round, because think clears the bits.
    ENEMY_refSet(&d->target, player);
    d->status |= ENEMY_ST_ATTACK_REQUEST | ENEMY_ST_ATTACKING;
    g_enemy.counters = EnemyCounters();
    ENEMY_think(e);
    // A waiting attack request takes the place of the AI: damage comes first, then the message,
    // then the requests. While the segment is changing the message is left out and the rest stays
    // the same.
    std::vector<std::string> expected = {"damage"};
    if (!changing) expected.push_back("message FIGHT:ATTACK_REQUEST");
    expected.insert(expected.end(), {"requests", "state idle"});
    EXPECT_EQ(expected, fakes_.trace) << changing;
    // The bits are cleared even when no message was sent, so the request does not wait for the new
    // segment.
    EXPECT_EQ(0u, d->status & (ENEMY_ST_ATTACK_REQUEST | ENEMY_ST_ATTACKING));
    // The enemy still counts as targeting and attacking in this frame, although its bits are gone
    // when think returns.
    EXPECT_EQ(1, g_enemy.counters.targeting);
    EXPECT_EQ(1, g_enemy.counters.attacking);
  }
}

TEST_F(EnemyThink, DormantPoseKeepsTheEnemyLifeless) {
  EntityRec* e = ready("e1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->status |= ENEMY_ST_DORMANT_POSE;
  // Hunt and lock must be cleared by the pose, while the attack request is left as it was.
  d->requests = ENEMY_RQ_HUNT | ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK;
  ext(e)->gameFlags |= uint32_t{GAMEFLAG_SHADOW} | ENEMY_GF_AWAKE;
  ENEMY_think(e);
  // Neither the AI steps nor the idle state may run in the pose.
  EXPECT_TRUE(fakes_.trace.empty());
  EXPECT_EQ(ENEMY_RQ_ATTACK, d->requests);
  EXPECT_FALSE(ext(e)->gameFlags & (uint32_t{GAMEFLAG_SHADOW} | ENEMY_GF_AWAKE | ENEMY_GF_80));
  // The mask covers bits 0x20000, 0x80 and 0x1. The first and last must be set and 0x80 clear.
  EXPECT_EQ(0x20001u, ext(e)->gameFlags & 0x20081u);
  // Without an animation playing, the pose is at its end: frozen.
  EXPECT_TRUE(d->status & ENEMY_ST_POSE_FROZEN);
}

TEST_F(EnemyThink, SpawningEndsInDeathTauntOrIdle) {
  struct Case {
    uint32_t status;
    std::vector<std::string> trace;
    uint32_t requests;
  };
  // The order shows that the state is entered by the end of the spawning and that damage is
  // handled after it. Hunt and lock are dropped in all three cases; only the taunt leaves a
  // request of its own.
  const Case cases[] = {
      {ENEMY_ST_SPAWNING | ENEMY_ST_SPAWN_DIE, {"message ENEMY_TIMETODIE", "state dead", "damage"}, 0},
      {ENEMY_ST_SPAWNING | ENEMY_ST_SPAWN_TAUNT, {"state taunt", "damage"}, ENEMY_RQ_TAUNT},
      {ENEMY_ST_SPAWNING, {"state idle", "damage"}, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    EntityRec* e = ready(("e" + std::to_string(n++)).c_str());
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    d->status |= c.status;
    d->requests = ENEMY_RQ_HUNT | ENEMY_RQ_LOCK;
    // A time still running, which the end of the spawning has to cut to 0.
    ext(e)->invulnerabilityTimer = 5.0f;
    // Taken before the think, since the taunt time is compared with it to the millisecond.
    const uint32_t now = TIME_getGameMs();
    ENEMY_think(e);
    EXPECT_EQ(c.trace, fakes_.trace) << c.status;
    EXPECT_EQ(c.requests, d->requests) << c.status;
    EXPECT_FALSE(d->status & (ENEMY_ST_SPAWNING | ENEMY_ST_SPAWN_TAUNT));
    EXPECT_EQ(0.0f, ext(e)->invulnerabilityTimer);
    // Past 0.8 of the animation: awake (also when it dies at once).
    EXPECT_TRUE(ext(e)->gameFlags & ENEMY_GF_AWAKE);
    EXPECT_TRUE(ext(e)->gameFlags & GAMEFLAG_SHADOW);
    if (c.status == ENEMY_ST_SPAWNING) {
      // Ending in idle puts the next taunt 7.5 to 22.5 seconds ahead, and the time is drawn, so
      // only its bounds are checked. Ending in the taunt itself records the present time.
      EXPECT_GE(d->tauntTime, now + 7500u);
      EXPECT_LE(d->tauntTime, now + 22500u);
    } else if (c.status & ENEMY_ST_SPAWN_TAUNT) {
      EXPECT_EQ(now, d->tauntTime);
    }
  }
}

TEST_F(EnemyThink, AShadeSpawnsWithoutAShadow) {
  EntityRec* e = ready("e1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  // The end of spawning switches the shadow on for the enemies in the test above; for this variant
  // it has to stay off.
  d->variant = ENEMY_VARIANT_SHADE;
  d->status |= ENEMY_ST_SPAWNING;
  ext(e)->gameFlags &= ~GAMEFLAG_SHADOW;
  ENEMY_think(e);
  EXPECT_FALSE(ext(e)->gameFlags & GAMEFLAG_SHADOW);
}

TEST_F(EnemyThink, AwakeFollowsActivity) {
  EntityRec* e = ready("e1");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  // Makes the first think see an enemy that has just become active.
  d->status &= ~ENEMY_ST_WAS_ACTIVE;
  ENEMY_think(e);
  EXPECT_TRUE(ext(e)->gameFlags & ENEMY_GF_AWAKE);
  EXPECT_TRUE(d->status & ENEMY_ST_WAS_ACTIVE);
  // Now the other way round: the awake flag and the remembered activity must both follow it down.
  d->activity &= ~ENEMY_ACT_ACTIVE;
  ENEMY_think(e);
  EXPECT_FALSE(ext(e)->gameFlags & ENEMY_GF_AWAKE);
  EXPECT_FALSE(d->status & ENEMY_ST_WAS_ACTIVE);
}

// Two enemies and the player in one frame of the game-entity passes: the
// frame list runs once, after the last action callback (the player's, of
// a higher priority), and before any interaction.
TEST_F(EnemyThink, TheFrameListRunsOnceAfterEveryActionCallback) {
  GAME_entityPassesInit();
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  ext(player)->action = [](EntityRec*) { s_trace->push_back("player action"); };
  ext(player)->interaction = [](EntityRec*) { s_trace->push_back("player interaction"); };
  ext(player)->brains = nullptr;
  EntityRec* a = ready("a");
  EntityRec* b = ready("b");
  ASSERT_TRUE(a && b);
  // Takes away what else could write to the trace or act in the pass. With no state table and no
  // state, each think ends at "requests" without the idle note.
  for (EntityRec* e : {a, b}) {
    ext(e)->interaction = nullptr;
    ext(e)->brains = nullptr;
    block(e)->stateTable = nullptr;
    block(e)->state = nullptr;
  }
  // Runs before the trace is cleared, so its notes do not count as part of the frame.
  upkeep();
  fakes_.trace.clear();
  GAME_defaultEntityUpdate();
  const std::vector<std::string> think = {"damage", "target", "move", "decide", "alert", "attack", "requests"};
  std::vector<std::string> expected = think;
  // The same seven steps a second time, for the second enemy. Both enemies think before the player
  // acts, and the list is worked off between the player's action and the interactions.
  expected.insert(expected.end(), think.begin(), think.end());
  expected.insert(expected.end(), {"player action", "cull", "player interaction"});
  EXPECT_EQ(expected, fakes_.trace);
  // The list and the links through the enemies must be empty after the pass, or the next frame
  // would start with old entries.
  EXPECT_EQ(nullptr, g_enemy.frameList);
  EXPECT_EQ(nullptr, block(a)->nextQueued);
  EXPECT_TRUE(ext(a)->gameFlags & GAMEFLAG_POSE_VALID);
  // A second frame: the handler was added once.
  fakes_.trace.clear();
  GAME_defaultEntityUpdate();
  // Adding the handler on every think would give more than one note here.
  EXPECT_EQ(1, std::count(fakes_.trace.begin(), fakes_.trace.end(), "cull"));
  // The module's shut-down takes the handler away: with no enemy thinking
  // to add it again, the pass ends without the list.
  ENEMY_moduleShutdown();
  // Without their actions the enemies do not think, so nothing can add the handler again during
  // this pass.
  ext(a)->action = ext(b)->action = nullptr;
  fakes_.trace.clear();
  GAME_defaultEntityUpdate();
  EXPECT_EQ(0, std::count(fakes_.trace.begin(), fakes_.trace.end(), "cull"));
  GAME_entityPassesShutdown();
}

// An enemy whose record goes back to the list and is taken by a new enemy
// before the next think: the kept target is none, read without touching
// the freed record.
TEST_F(EnemyThink, AReleasedTargetIsDroppedEvenWhenItsRecordIsReused) {
  // Freed records are overwritten, so a reference that still read one would not find the old
  // content by luck.
  BLOCKLIST_setPoisonFree(gameList_->blocks, 1);
  EntityRec* e = ready("hunter");
  EntityRec* prey = ready("prey");
  ASSERT_TRUE(e && prey);
  EnemyDataBlock* d = block(e);
  // All four references name the same enemy, to show that each kind is dropped and not just the
  // target.
  ENEMY_refSet(&d->target, prey);
  ENEMY_refSet(&d->alertRelay, prey);
  ENEMY_refSet(&d->killer, prey);
  ENEMY_refSet(&d->holder, prey);
  EXPECT_EQ(prey, ENEMY_refGet(&d->target));
  MSG_send(ET_KILL, prey);
  // The kill message does not free the record at once; it takes upkeep and a script collection,
  // and maybe more than one round. The loop stops as soon as the record is free.
  for (int i = 0; i < 4 && entity_isRecord(prey); ++i) {
    upkeep();
    SCRIPT_collectGarbage();
  }
  ASSERT_FALSE(entity_isRecord(prey));
  EXPECT_EQ(nullptr, ENEMY_refGet(&d->target));
  // The record taken again by another entity.
  EntityRec* fresh = nullptr;
  // Makes new enemies until one gets the old address. The old pointer is only compared here, not
  // followed.
  for (int i = 0; i < 8 && fresh != prey; ++i) fresh = enemy(("new" + std::to_string(i)).c_str());
  ASSERT_EQ(prey, fresh);
  // The address now holds a living enemy again, so comparing addresses alone would give the wrong
  // one. The references must still come back as null.
  for (const EnemyRef* ref : {&d->target, &d->alertRelay, &d->killer, &d->holder})
    EXPECT_EQ(nullptr, ENEMY_refGet(ref));
  g_enemy.counters = EnemyCounters();
  // A think with the dropped target must not count the enemy as having one.
  ENEMY_think(e);
  EXPECT_EQ(0, g_enemy.counters.targeting);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
