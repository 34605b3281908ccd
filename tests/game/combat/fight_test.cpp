#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/fight_fixture.h"
#include "game/combat/fight.h"
#include "game/main/gameentity.h"
#include "shell/msg/msg.h"

namespace {

int g_received = 0;
EntityRec* g_receivedBy = nullptr;
void countReceived(EntityRec* e) {
  ++g_received;
  g_receivedBy = e;
}

int g_testAnswer = 1;
int answerTest(EntityRec*, EntityRec*) { return g_testAnswer; }

// The attacker's rows: state 5 selects "Throw", state 6 "Sweep", whose own
// row is disabled (negative reaction state), state 7 "Grab" with a test.
const FightReaction kAttackerRows[] = {
    {"Throw", 5, 30, nullptr},
    {"Sweep", 6, -1, nullptr},
    {"Grab", 7, 31, answerTest},
    {nullptr, 0, 0, nullptr},
};
// The target's rows: "throw" in other letters, "Sweep", "Grab", and "Kick"
// with a negative key.
const FightReaction kTargetRows[] = {
    {"throw", 1, 14, nullptr},
    {"Sweep", 2, 14, nullptr},
    {"GRAB", 3, 14, nullptr},
    {"Kick", -1, 14, nullptr},
    {nullptr, 0, 0, nullptr},
};
const FightReaction kNoRows[] = {{nullptr, 0, 0, nullptr}};

class FightMessages : public FightUp {
 protected:
  void SetUp() override {
    FightUp::SetUp();
    if (HasFatalFailure()) return;
    FIGHT_messagesInit();
    g_received = 0;
    g_receivedBy = nullptr;
    g_testAnswer = 1;
  }
  void TearDown() override {
    FIGHT_messagesShutdown();
    FightUp::TearDown();
  }

  // Sends the hit as the volume test does and delivers it at a frame sync.
  static void strike(EntityRec* attacker, EntityRec* target, float damage, int32_t state = 0) {
    FightDamageRecord* r = hit(attacker, target, damage, state);
    ASSERT_NE(nullptr, r);
    MSG_send(FMESS_DAMAGED_INFO, target, static_cast<double>(damage), attacker);
    MSG_send(FMESS_DAMAGED, target, static_cast<void*>(r));
  }
  static void frameSync() { msg_deliverQueued(); }
};

// ---------------------------------------------------------------------------
// Reaction lists.

TEST_F(FightMessages, ReactionListCountsRowsAndStartsDisabled) {
  EntityRec* e = fighter(kEnemy);
  GameEntityExt* x = GAME_ext(e);
  IV_setReactionList(e, kTargetRows);
  ASSERT_EQ(x->reactionCount, 4);
  ASSERT_NE(x->reactionEnabled, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x->reactionEnabled[i], 0);
  EXPECT_EQ(IV_findReactionByName(e, "THROW"), 0);
  EXPECT_EQ(IV_findReactionByName(e, "grab"), 2);
  EXPECT_EQ(IV_findReactionByName(e, "Missing"), -1);
  EXPECT_EQ(IV_findReactionByKey(e, 2), 1);
  EXPECT_EQ(IV_findReactionByKey(e, 9), -1);

  // killmoveon and killmoveoff switch the first row of the name, any case.
  MSG_send(FMESS_KILLMOVEON, e, "sweep");
  EXPECT_EQ(x->reactionEnabled[1], 1);
  MSG_send(FMESS_KILLMOVEON, e, "Kick");
  MSG_send(FMESS_KILLMOVEON, e, "Nothing");  // no row: nothing
  MSG_send(FMESS_KILLMOVEOFF, e, "SWEEP");
  EXPECT_EQ(x->reactionEnabled[1], 0);
  EXPECT_EQ(x->reactionEnabled[3], 1);
  IV_clearReactionFlags(e);
  EXPECT_EQ(x->reactionEnabled[3], 0);

  // A table without rows clears the table; none leaves no rows.
  IV_setReactionList(e, kNoRows);
  EXPECT_EQ(x->reactions, nullptr);
  EXPECT_EQ(x->reactionCount, 0);
  EXPECT_EQ(x->reactionEnabled, nullptr);
  EXPECT_EQ(IV_findReactionByName(e, "Throw"), -1);
  IV_setReactionList(e, kAttackerRows);
  IV_setReactionList(e, nullptr);
  EXPECT_EQ(x->reactionCount, 0);
  EXPECT_EQ(x->reactionEnabled, nullptr);
  MSG_send(FMESS_KILLMOVEON, e, "Throw");  // nothing to switch
}

// ---------------------------------------------------------------------------
// Keeping the stronger hit.

TEST_F(FightMessages, OfTwoHitsInAFrameTheStrongerIsKeptAndAnEqualOneDoesNotReplace) {
  EntityRec* a = fighter(kPlayer);
  EntityRec* b = fighter(kPlayer);
  EntityRec* foe = fighter(kEnemy);
  GAME_ext(foe)->hitReceived = countReceived;
  // Copies of one message are delivered last sent first: b 1.0 (kept),
  // a 3.0 (stronger: kept), b 3.0 (equal: dropped), a 2.0 (weaker: dropped).
  strike(a, foe, 2.0f);
  strike(b, foe, 3.0f);
  strike(a, foe, 3.0f);
  strike(b, foe, 1.0f);
  frameSync();
  const FightDamageRecord& p = GAME_ext(foe)->pendingHit;
  EXPECT_FLOAT_EQ(p.damage, 3.0f);
  EXPECT_EQ(p.attacker, a);
  EXPECT_EQ(p.attackerState, -1);  // no reaction chosen
  EXPECT_EQ(g_received, 2);
  EXPECT_EQ(g_receivedBy, foe);
}

TEST_F(FightMessages, AWeakerHitWithAReactionReplacesOnlyAPendingHitWithoutAttackerState) {
  struct Case {
    const char* title;
    int32_t pendingState;
    bool replaced;
  };
  const Case cases[] = {{"pending state -1", -1, true}, {"pending state 0", 0, true}, {"pending state 1", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EntityRec* attacker = fighter(kEnemy);
    EntityRec* target = fighter(kPlayer);
    IV_setReactionList(attacker, kAttackerRows);
    IV_setReactionList(target, kTargetRows);
    GAME_ext(target)->reactionEnabled[0] = 1;
    FightDamageRecord& p = GAME_ext(target)->pendingHit;
    p.damage = 9.0f;
    p.attackerState = c.pendingState;
    strike(attacker, target, 1.0f, 5);
    frameSync();
    EXPECT_FLOAT_EQ(p.damage, c.replaced ? 1.0f : 9.0f);
    EXPECT_EQ(p.attackerState, c.replaced ? 5 : c.pendingState);
  }
}

TEST_F(FightMessages, TheReactionChainDecidesWhetherTheAttackerStateIsKept) {
  struct Case {
    const char* title;
    int32_t state;        // the attacker state of the hit
    int targetEnabled;    // the target's row of the name switched on
    int testAnswer;
    bool reaction;
  };
  const Case cases[] = {
      {"key, name in another case, enabled", 5, 1, 1, true},
      {"no attacker row of that key", 4, 1, 1, false},
      {"target row not enabled", 5, 0, 1, false},
      {"attacker row of the name disabled", 6, 1, 1, false},
      {"test accepts", 7, 1, 1, true},
      {"test refuses", 7, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EntityRec* attacker = fighter(kEnemy);
    EntityRec* target = fighter(kPlayer);
    IV_setReactionList(attacker, kAttackerRows);
    IV_setReactionList(target, kTargetRows);
    const char* name = c.state == 6 ? "Sweep" : c.state == 7 ? "Grab" : "Throw";
    if (c.targetEnabled) MSG_send(FMESS_KILLMOVEON, target, name);
    g_testAnswer = c.testAnswer;
    strike(attacker, target, 2.0f, c.state);
    frameSync();
    EXPECT_EQ(GAME_ext(target)->pendingHit.attackerState, c.reaction ? c.state : -1);
  }
  // A row of the name with a negative key on the target never reacts.
  EntityRec* attacker = fighter(kEnemy);
  EntityRec* target = fighter(kPlayer);
  const FightReaction kicks[] = {{"Kick", 8, 3, nullptr}, {nullptr, 0, 0, nullptr}};
  IV_setReactionList(attacker, kicks);
  IV_setReactionList(target, kTargetRows);
  MSG_send(FMESS_KILLMOVEON, target, "Kick");
  strike(attacker, target, 2.0f, 8);
  frameSync();
  EXPECT_EQ(GAME_ext(target)->pendingHit.attackerState, -1);
}

TEST_F(FightMessages, OnlyPlayersEnemiesAndBossesTakeHits) {
  EntityRec* a = fighter(kPlayer);
  EntityRec* boss = fighter(kBoss);
  EntityRec* other = fighter(kEnemy);
  other->cls = ENTITY_findClass("GameEntityClass");  // type code 0
  strike(a, boss, 1.5f);
  strike(a, other, 1.5f);  // ignored; its record is still freed
  frameSync();
  EXPECT_FLOAT_EQ(GAME_ext(boss)->pendingHit.damage, 1.5f);
  EXPECT_FLOAT_EQ(GAME_ext(other)->pendingHit.damage, 0.0f);
}

// ---------------------------------------------------------------------------
// Entities released before the frame sync.

TEST_F(FightMessages, AHitOnAnEnemyReleasedAndReusedBeforeTheFrameSyncReachesNoOne) {
  ASSERT_EQ(0, SCRIPT_runString("infos = 0 function onInfo() infos = infos + 1 end "
                                "Msg.addHandler(onInfo, 'FMESS_DAMAGED_INFO')",
                                "=test"));
  EntityRec* hero = fighter(kPlayer);
  EntityRec* foe = fighter(kEnemy);
  GAME_ext(foe)->hitReceived = countReceived;
  strike(hero, foe, 4.0f);
  // Killed and released by the upkeep; the next entity takes its record.
  release(foe);
  EntityRec* fresh = reuse(foe, kEnemy);
  ASSERT_EQ(fresh, foe);
  GAME_ext(fresh)->hitReceived = countReceived;
  frameSync();
  EXPECT_FLOAT_EQ(GAME_ext(fresh)->pendingHit.damage, 0.0f);
  EXPECT_EQ(g_received, 0);
  EXPECT_EQ(eval("infos"), "0");
  // A hit sent after the reuse is the new entity's.
  strike(hero, fresh, 2.0f);
  frameSync();
  EXPECT_FLOAT_EQ(GAME_ext(fresh)->pendingHit.damage, 2.0f);
  EXPECT_EQ(eval("infos"), "1");
}

TEST_F(FightMessages, AnAttackerReleasedBeforeTheFrameSyncIsNoAttacker) {
  EntityRec* attacker = fighter(kEnemy);
  EntityRec* target = fighter(kPlayer);
  IV_setReactionList(attacker, kAttackerRows);
  IV_setReactionList(target, kTargetRows);
  GAME_ext(target)->reactionEnabled[0] = 1;
  // The record names the attacker inside its block: the copy is not
  // cancelled, the attacker is found gone at delivery.
  FightDamageRecord* r = hit(attacker, target, 3.0f, 5);
  MSG_send(FMESS_DAMAGED, target, static_cast<void*>(r));
  release(attacker);
  EntityRec* fresh = reuse(attacker, kEnemy);
  ASSERT_EQ(fresh, attacker);
  IV_setReactionList(fresh, kAttackerRows);
  frameSync();
  const FightDamageRecord& p = GAME_ext(target)->pendingHit;
  EXPECT_FLOAT_EQ(p.damage, 3.0f);
  EXPECT_EQ(p.attacker, nullptr);
  EXPECT_EQ(p.attackerState, -1);
  EXPECT_EQ(FIGHT_hitAttacker(&p), nullptr);
}

TEST_F(FightMessages, AKilledTargetOrARecordForAnotherSerialTakesNoHit) {
  EntityRec* hero = fighter(kPlayer);
  EntityRec* foe = fighter(kEnemy);
  strike(hero, foe, 1.0f);
  foe->flags &= ~ENTITY_LIVE;  // killed, not yet released
  frameSync();
  EXPECT_FLOAT_EQ(GAME_ext(foe)->pendingHit.damage, 0.0f);
  foe->flags |= ENTITY_LIVE;
  FightDamageRecord* r = hit(hero, foe, 1.0f);
  r->targetSerial = foe->serial + 1;
  MSG_send(FMESS_DAMAGED, foe, static_cast<void*>(r));
  frameSync();
  EXPECT_FLOAT_EQ(GAME_ext(foe)->pendingHit.damage, 0.0f);
}

}  // namespace
