// Dying, dead and corpse removal: the messages, the death event, the
// dropped pickup, magic deaths and shades, the frozen last frame and the
// corpse list.
#include <gtest/gtest.h>

#include <algorithm>

#include "enemies/state_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace enemystates;

// Replaces the pickup, effect, gib and death hooks with notes in the trace, so that the tests can
// check both that they ran and in which order. The only reaction row is of the death kind and
// plays the attack animation, which gives dying something that takes time.
class EnemyDeath : public EnemyStatesUp {
 protected:
  void SetUp() override {
    EnemyStatesUp::SetUp();
    if (HasFatalFailure()) return;
    GameLevelHooks level = g_gameHooks.level;
    level._pupAddFrameSyncObj = [](int32_t type, int32_t slot, EntityRec* owner, void*) {
      enemytest::note(("pickup " + std::to_string(type) + " " + std::to_string(slot) + " " +
                       (owner ? owner->name : "none"))
                          .c_str());
    };
    level.PUP_playFx = [](const VEC3*, int32_t, int32_t) { enemytest::note("pickup fx"); };
    level.GAMENT_gibQueue = [](const void*, int32_t count, EntityRec*) {
      enemytest::note(("gibs " + std::to_string(count)).c_str());
    };
    GAME_setLevelHooks(&level);
    table_.deathHook = [](EntityRec*) { enemytest::note("death hook"); };
    static const EnemyReactionRow death[] = {{1, kAttack, 1.0f, 0}};
    tuning_.reactions = death;
    tuning_.reactionCount = 1;
    // The fake reads only the count, so the rows may stay zero and "gibs 2" is the sign that the
    // gibs were queued.
    tuning_.gibs = &gibRows_;
    tuning_.gibCount = 2;
  }

  bool traced(const char* what) const {
    return std::find(fakes_.trace.begin(), fakes_.trace.end(), what) != fakes_.trace.end();
  }

  // A member, not a local of SetUp, because tuning_ keeps its address.
  int gibRows_[2] = {};
};

TEST_F(EnemyDeath, DyingSendsTheMessageRaisesTheEventAndDropsThePickup) {
  EntityRec* killer = fighter("killer");
  EntityRec* e = fighter("e", true);
  ASSERT_TRUE(killer && e);
  EnemyDataBlock* d = block(e);
  d->carriesPickup = 1;
  d->pickupType = 10;
  d->pickupItem = 3;
  ENEMY_refSet(&d->killer, killer);
  // Requests still open at death must not survive it: the check below wants the die request alone.
  d->requests = ENEMY_RQ_LOCK | ENEMY_RQ_ATTACK;
  ENEMY_enterState(e, ENEMY_STATE_DYING);
  EXPECT_EQ(sent(), std::vector<std::string>({ENEMY_REACTION, ENEMY_TIMETODIE}));
  // The order matters: the hook runs first, then the pickup is made with the killer as its owner,
  // so the killer reference may be cleared only after that.
  EXPECT_EQ(fakes_.trace, std::vector<std::string>({"death hook", "pickup 10 3 killer", "pickup fx"}));
  // The pickup mark is taken off with the drop, so the same enemy cannot drop it twice.
  EXPECT_EQ(d->carriesPickup, 0);
  EXPECT_EQ(ENEMY_refGet(&d->killer), nullptr);
  EXPECT_EQ(d->requests, uint32_t{ENEMY_RQ_DIE});
  EXPECT_TRUE(d->status & ENEMY_ST_DEAD);
  const uint32_t flags = uint32_t{GAMEFLAG_DEAD} | ENEMY_GF_80;
  // The awake bit is in the mask but not in the expected value, so this also checks that dying
  // cleared it.
  EXPECT_EQ(ext(e)->gameFlags & (flags | ENEMY_GF_AWAKE), flags);
  // The death animation plays on: still dying.
  d->state(e);
  EXPECT_EQ(d->state, ENEMY_stateDying);
}

// Magic kind 3 and shades skip the corpse list and go from dead straight to removal. The gibs
// depend on both: magic 3 gibs a normal enemy but not a shade.
TEST_F(EnemyDeath, DeathsThatLeaveNoCorpseWait) {
  struct Case {
    const char* name;
    int32_t variant;
    int32_t magic;
    bool gibs;
    bool deadAtOnce;  // at the dying state's entry
  };
  const Case cases[] = {
      {"a magic-3 kill gibs and is dead at once", ENEMY_VARIANT_NORMAL, 3, true, true},
      {"a magic-3 kill of a shade does not gib", ENEMY_VARIANT_SHADE, 3, false, true},
      {"a shade does not wait for its animation", ENEMY_VARIANT_SHADE, 0, false, false},
  };
  for (const Case& c : cases) {
    EntityRec* e = fighter("e", true);
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    d->variant = c.variant;
    d->attackerMagicKind = c.magic;
    ENEMY_enterState(e, ENEMY_STATE_DYING);
    EXPECT_EQ(c.gibs, traced("gibs 2")) << c.name;
    if (!c.deadAtOnce) {
      EXPECT_EQ(d->state, ENEMY_stateDying) << c.name;
      // A shade killed without magic stays in the dying state on entry, and one more call takes it
      // on, although its animation has only just begun.
      d->state(e);
    }
    // Dead, and on to the corpse removal without a corpse record.
    EXPECT_EQ(d->state, ENEMY_stateCorpseRemoval) << c.name;
    EXPECT_EQ(ENEMY_corpseCount(), 0) << c.name;
    killAll();
    // Otherwise the first row's "gibs 2" would still be found in the rows that must not gib.
    fakes_.trace.clear();
  }
}

TEST_F(EnemyDeath, DeadFreezesTheLastFrameSendsBothMessagesAndJoinsTheCorpses) {
  EntityRec* e = fighter("e", true);
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  ENEMY_enterState(e, ENEMY_STATE_DYING);
  // Makes sure there is an animation tree to lose; without it the null root after the dead state
  // would prove nothing.
  ASSERT_NE(ENEMY_rootNode(e), nullptr);
  messages_.clear();
  ENEMY_enterState(e, ENEMY_STATE_DEAD);
  EXPECT_EQ(sent(), std::vector<std::string>({ENEMY_DEACTIVATE, ENEMY_DEATH_ANIM_FINISHED}));
  EXPECT_EQ(ENEMY_rootNode(e), nullptr);  // the pose stays, the tree is gone
  EXPECT_EQ(d->status & (ENEMY_ST_DEAD | ENEMY_ST_OFF), uint32_t{ENEMY_ST_DEAD | ENEMY_ST_OFF});
  EXPECT_EQ(ext(e)->gameFlags & 0x20400u, 0x20400u);
  EXPECT_EQ(d->requests, 0u);
  ASSERT_EQ(ENEMY_corpseCount(), 1);
  EXPECT_EQ(ENEMY_corpseList()->enemy, e);
  // The links go both ways: the record names the enemy and the enemy's block names the record.
  EXPECT_EQ(d->corpse, ENEMY_corpseList());
  // Entered again: nothing more.
  ENEMY_enterState(e, ENEMY_STATE_DEAD);
  EXPECT_EQ(ENEMY_corpseCount(), 1);
  EXPECT_EQ(count(ENEMY_DEATH_ANIM_FINISHED), 1);
}

// Entering the dead state already runs the removal once for a shade, taking the countdown from 3
// to 2. The next two thinks bring it to 0, and the one after sends the kill.
TEST_F(EnemyDeath, AShadeIsKilledOnTheFourthCallOfTheCorpseRemoval) {
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->variant = ENEMY_VARIANT_SHADE;
  ENEMY_enterState(e, ENEMY_STATE_DEAD);  // the removal's first call
  EXPECT_EQ(d->corpseCountdown, 2);
  ENEMY_think(e);
  ENEMY_think(e);
  EXPECT_EQ(count(ET_KILL), 0);
  ENEMY_think(e);
  EXPECT_EQ(count(ET_KILL), 1);
  EXPECT_FALSE(traced("gibs 2"));  // no gibs unless the cull asked
  // A further call must not send the kill again, even though the record is still there until
  // upkeep.
  ENEMY_think(e);
  EXPECT_EQ(count(ET_KILL), 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
