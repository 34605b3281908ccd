/*
 * Runs the fight message handlers against entities made by the fixture and reads the outcome from
 * the entity extensions, the player's data block and the script process count. A hit travels as
 * two queued messages, its numbers and then a damage record, and lands at the next frame sync, so
 * a test strikes, may change the world, syncs and then looks. Got-hurt, death-blow and
 * entity-killed messages act during the send, so their effects are read straight after it. The
 * reaction tables and the small globals at the top are shared, and the globals are reset before
 * each fixture test. The last tests drive the death event through script globals.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/fight_fixture.h"
#include "game/combat/fight.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/gauge.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "script/se/dictionary.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/process.h"
#include "script/se/system.h"
#include "world/loc/location.h"
#include "shell/core/debug.h"
#include "shell/file/env.h"
#include "shell/msg/msg.h"

namespace EMBER_TEST_FILE {

namespace {

// Tally of kept hits. The hook receives nothing but the entity, so the count and the last receiver
// have to live outside it.
int g_received = 0;
EntityRec* g_receivedBy = nullptr;
void countReceived(EntityRec* e) {
  ++g_received;
  g_receivedBy = e;
}

// What answerTest returns for the "Grab" row: 1 lets the reaction happen, 0 refuses it. SetUp puts
// it back to 1, so a refusing case cannot leak into another test.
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
// A table that consists of its terminator alone. The row with a null name ends a table, so this
// one has zero rows although the pointer is not null.
const FightReaction kNoRows[] = {{nullptr, 0, 0, nullptr}};

// Sets up the messages around the fight code and offers the two steps of a hit: strike queues it,
// frameSync delivers it. Anything a test does between the two happens while the hit is still in
// flight.
class FightMessages : public FightUp {
 protected:
  void SetUp() override {
    FightUp::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the rest would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // Declared by the level objects: immediate, with the entity.
    MSG_declare(FMESS_ENTITY_KILLED, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
    // Comes after the declaration above, because the handler that TearDown removes listens to that
    // message.
    FIGHT_messagesInit();
    g_received = 0;
    g_receivedBy = nullptr;
    g_testAnswer = 1;
  }
  void TearDown() override {
    // The fight code takes down its own messages first. The killed message was declared by this
    // fixture, so its handler and its declaration are removed here by hand, before the base
    // fixture goes.
    FIGHT_messagesShutdown();
    MSG_removeHandler(FIGHT_entityKilledHandler, FMESS_ENTITY_KILLED);
    MSG_undeclare(FMESS_ENTITY_KILLED);
    FightUp::TearDown();
  }

  // Sends the hit as the volume test does and delivers it at a frame sync.
  static void strike(EntityRec* attacker, EntityRec* target, float damage, int32_t state = 0) {
    // Builds the record that the second message carries. With the default state 0 no row of the
    // tables above matches, so such a hit ends with attacker state -1.
    FightDamageRecord* r = hit(attacker, target, damage, state);
    // An ASSERT leaves this helper but not the calling test, which would carry on without a hit.
    ASSERT_NE(nullptr, r);
    MSG_send(FMESS_DAMAGED_INFO, target, static_cast<double>(damage), attacker);
    // The record travels as a block that is released with the message, so a test must not touch it
    // after the sync. What lasts is the copy in the target's pendingHit.
    MSG_send(FMESS_DAMAGED, target, static_cast<void*>(r));
  }
  // Delivers what is queued. Before this call a strike has changed nothing on the target.
  static void frameSync() { msg_deliverQueued(); }
};

// ---------------------------------------------------------------------------
// Reaction lists.

TEST_F(FightMessages, ReactionListCountsRowsAndStartsDisabled) {
  EntityRec* e = fighter(kEnemy);
  GameEntityExt* x = GAME_ext(e);
  IV_setReactionList(e, kTargetRows);
  // Four rows are counted; the terminating row with the null name is not one of them.
  ASSERT_EQ(x->reactionCount, 4);
  ASSERT_NE(x->reactionEnabled, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(x->reactionEnabled[i], 0);
  // Names match without regard to case: "THROW" finds "throw" at index 0 and "grab" finds "GRAB"
  // at index 2. A name or key that is not in the table gives -1.
  EXPECT_EQ(IV_findReactionByName(e, "THROW"), 0);
  EXPECT_EQ(IV_findReactionByName(e, "grab"), 2);
  EXPECT_EQ(IV_findReactionByName(e, "Missing"), -1);
  // Looks up the key and returns the row index, which differ here: key 2 belongs to "Sweep", which
  // is row 1.
  EXPECT_EQ(IV_findReactionByKey(e, 2), 1);
  EXPECT_EQ(IV_findReactionByKey(e, 9), -1);

  // killmoveon and killmoveoff switch the first row of the name, any case.
  MSG_send(FMESS_KILLMOVEON, e, "sweep");
  EXPECT_EQ(x->reactionEnabled[1], 1);
  // The negative key of "Kick" does not stop its row from being switched on. The key matters
  // later, when a hit looks for a reaction.
  MSG_send(FMESS_KILLMOVEON, e, "Kick");
  MSG_send(FMESS_KILLMOVEON, e, "Nothing");  // no row: nothing
  MSG_send(FMESS_KILLMOVEOFF, e, "SWEEP");
  EXPECT_EQ(x->reactionEnabled[1], 0);
  EXPECT_EQ(x->reactionEnabled[3], 1);
  // Clears the flag of row 3, which was still on, while the table itself stays in place.
  IV_clearReactionFlags(e);
  EXPECT_EQ(x->reactionEnabled[3], 0);

  // A table without rows clears the table; none leaves no rows.
  IV_setReactionList(e, kNoRows);
  EXPECT_EQ(x->reactions, nullptr);
  EXPECT_EQ(x->reactionCount, 0);
  EXPECT_EQ(x->reactionEnabled, nullptr);
  EXPECT_EQ(IV_findReactionByName(e, "Throw"), -1);
  // A real table goes in first, so the null that follows has rows and flags to remove.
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
  // Damage alone could not tell the two 3.0 hits apart. The attacker can: a's was delivered first,
  // and b's equal one left it in place.
  EXPECT_EQ(p.attacker, a);
  EXPECT_EQ(p.attackerState, -1);  // no reaction chosen
  // Two of the four hits were kept, 1.0 and then 3.0, and the hook ran for those alone.
  EXPECT_EQ(g_received, 2);
  EXPECT_EQ(g_receivedBy, foe);
}

// Damage normally decides, but a hit that brings a reaction may displace a stronger one that has
// none. A pending state above 0 counts as a reaction and protects its hit; 0 and -1 do not.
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
    // Enables row 0, "throw", directly. State 5 selects the attacker's "Throw", so the reaction
    // chain is complete in each case and the pending state is the one thing that varies.
    GAME_ext(target)->reactionEnabled[0] = 1;
    FightDamageRecord& p = GAME_ext(target)->pendingHit;
    // Plants a stronger pending hit by hand: 9.0 against the 1.0 struck below, so a replacement
    // can come only from the reaction.
    p.damage = 9.0f;
    p.attackerState = c.pendingState;
    strike(attacker, target, 1.0f, 5);
    frameSync();
    EXPECT_FLOAT_EQ(p.damage, c.replaced ? 1.0f : 9.0f);
    EXPECT_EQ(p.attackerState, c.replaced ? 5 : c.pendingState);
  }
}

// Follows the chain from the attacker state to the attacker's row, from its name to the target's
// row, and on to the enabled flag and the optional test. Each refusing case breaks one link and
// leaves the others whole, so a failure points at that link.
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
    // State 4 has no attacker row, so it falls to "Throw". The target's side is then ready, and
    // the missing attacker row is the sole reason for the refusal.
    const char* name = c.state == 6 ? "Sweep" : c.state == 7 ? "Grab" : "Throw";
    if (c.targetEnabled) MSG_send(FMESS_KILLMOVEON, target, name);
    g_testAnswer = c.testAnswer;
    strike(attacker, target, 2.0f, c.state);
    frameSync();
    // A broken chain does not drop the hit. It is still stored, but its attacker state becomes -1.
    EXPECT_EQ(GAME_ext(target)->pendingHit.attackerState, c.reaction ? c.state : -1);
  }
  // A row of the name with a negative key on the target never reacts.
  EntityRec* attacker = fighter(kEnemy);
  EntityRec* target = fighter(kPlayer);
  // The attacker's side is valid here, with key 8 and reaction state 3, and the target's row is
  // switched on below. That leaves the target's key of -1 as the cause of the refusal.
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
  // Swaps the class after creation, so the entity still has a full extension and differs from a
  // normal enemy in its type code alone.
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
  // The script counts the info messages that reach it, which shows whether a queued message for a
  // released entity still gets through to script handlers.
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
  // The new entity must sit at the old address. Otherwise a stale pointer would not lead to it and
  // the checks below would prove nothing.
  ASSERT_EQ(fresh, foe);
  // The hook is set again on the new entity, so a misdirected hit would show in the count as well
  // as in the damage.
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

TEST_F(FightMessages, AHitOnAnEnemyReleasedBeforeTheFrameSyncReadsNoFreedRecord) {
  // The released record stays poisoned: a handler or the script bridge that
  // read it would be reported.
  ASSERT_EQ(0, SCRIPT_runString("seen = 0 function onSeen() seen = seen + 1 end "
                                "Msg.addHandler(onSeen, 'FMESS_DAMAGED_INFO') "
                                "Msg.addHandler(onSeen, 'PLAYER_ATTACK') Msg.addHandler(onSeen, 'PLAYER_DEADLY')",
                                "=test"));
  EntityRec* hero = player();
  EntityRec* foe = fighter(kEnemy);
  strike(hero, foe, 4.0f);
  // This info message names the released entity as attacker, not as target. It must be dropped
  // too, because a handler would receive that pointer.
  strike(foe, hero, 1.0f);  // the released entity as attacker
  MSG_send(FMESS_PLAYER_ATTACK, hero, 3);
  release(foe);
  frameSync();
  // Three messages had a script handler waiting. Both info messages name foe, one as target and
  // one as attacker, and are dropped, which leaves a count of 1.
  EXPECT_EQ(eval("seen"), "1");  // only PLAYER_ATTACK, which names the player
  // The hit on the living player still counts with its full damage. What it loses is the attacker,
  // which is null by the time it is delivered.
  EXPECT_FLOAT_EQ(GAME_ext(hero)->pendingHit.damage, 1.0f);
  EXPECT_EQ(GAME_ext(hero)->pendingHit.attacker, nullptr);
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
  // The newcomer gets the same rows as the old attacker. If it were taken for the attacker, state
  // 5 would find "Throw" and be kept; the -1 below shows that it was not.
  IV_setReactionList(fresh, kAttackerRows);
  frameSync();
  const FightDamageRecord& p = GAME_ext(target)->pendingHit;
  EXPECT_FLOAT_EQ(p.damage, 3.0f);
  EXPECT_EQ(p.attacker, nullptr);
  EXPECT_EQ(p.attackerState, -1);
  // The lookup through the stored copy must agree with its attacker field and return null, not the
  // entity that now occupies the address.
  EXPECT_EQ(FIGHT_hitAttacker(&p), nullptr);
}

TEST_F(FightMessages, AKilledTargetOrARecordForAnotherSerialTakesNoHit) {
  EntityRec* hero = fighter(kPlayer);
  EntityRec* foe = fighter(kEnemy);
  strike(hero, foe, 1.0f);
  foe->flags &= ~ENTITY_LIVE;  // killed, not yet released
  frameSync();
  EXPECT_FLOAT_EQ(GAME_ext(foe)->pendingHit.damage, 0.0f);
  // The target is live again, so the second refusal can come only from the serial.
  foe->flags |= ENTITY_LIVE;
  FightDamageRecord* r = hit(hero, foe, 1.0f);
  // The pointer is right but the serial is one too high, as if the record were meant for another
  // occupant of the same entity slot.
  r->targetSerial = foe->serial + 1;
  MSG_send(FMESS_DAMAGED, foe, static_cast<void*>(r));
  frameSync();
  EXPECT_FLOAT_EQ(GAME_ext(foe)->pendingHit.damage, 0.0f);
}

// ---------------------------------------------------------------------------
// What the player's landed hits earn.

class PlayerHits : public FightMessages {
 protected:
  void SetUp() override {
    FightMessages::SetUp();
    if (HasFatalFailure()) return;
    // Both pointers belong to the current test: d is the data block of hero, so a change made
    // through d is what the handlers see for that player.
    hero = player();
    d = PLAYER_data(hero);
    // In lock mode: no automatic target step.
    GAME_ext(hero)->gameFlags |= PLAYER_GF_LOCK_MODE;
    d->combo.attackSerial = 1;
  }
  // The message takes the victim first and the attacker second. It is handled during the send, so
  // callers check the result without a frame sync.
  void hurt(EntityRec* victim, float damage) { MSG_send(FMESS_GOTHURT, victim, hero, static_cast<double>(damage)); }

  EntityRec* hero = nullptr;
  PlayerDataBlock* d = nullptr;
};

TEST_F(PlayerHits, EnergyFollowsTheWeaponFactor) {
  struct Case {
    const char* title;
    int32_t weapon, level;
    float health;
    int victimKind;
    float damage, limit;
    uint32_t hitFlags;
    bool plutonian;
    float blood;
  };
  // In the rows with damage 1 the expected blood is the factor itself, unless something caps or
  // blocks it. The row without a weapon expects 4.0 from damage 2, which is 2 x 2, as the damage
  // stands in for the factor. In the limit row a gain of 1.7 is cut to 0.5.
  const Case cases[] = {
      {"sword level 2", 1, 2, 100, kEnemy, 1, 100, 0, false, 0.3f},
      {"axe level 3", 2, 3, 100, kEnemy, 1, 100, 0, false, 0.26f},
      {"gauntlets level 0", 3, 0, 100, kEnemy, 1, 100, 0, false, 1.7f},
      {"gauntlets level 4", 3, 4, 100, kEnemy, 1, 100, 0, false, 1.7f},
      {"sword level 1 at health 10", 1, 1, 10, kEnemy, 1, 100, 0, false, 0.8f},
      {"against a boss", 2, 3, 10, kBoss, 1, 100, 0, false, 1.0f},
      {"no weapon: the damage itself", 0, 0, 100, kEnemy, 2, 100, 0, false, 4.0f},
      {"stops at the limit", 3, 0, 100, kEnemy, 1, 0.5f, 0, false, 0.5f},
      {"plutonian", 3, 0, 100, kEnemy, 1, 100, 0, true, 0.0f},
      {"damage 0", 3, 0, 100, kEnemy, 0, 100, 0, false, 0.0f},
      {"a hit sent by the fight code", 3, 0, 100, kEnemy, 1, 100, FIGHT_HIT_NO_REWARD, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // One hero serves each row, so the blood starts from zero again and the weapon, limit, health
    // and state bit are written anew.
    d->blood = 0.0f;
    d->weaponKind = c.weapon;
    // Levels are stored by weapon kind less one. Kind 0, no weapon, would index -1 and is skipped.
    if (c.weapon > 0) d->weaponLevels[c.weapon - 1] = c.level;
    d->bloodLimit = c.limit;
    GAME_ext(hero)->health = c.health;
    PLAYER_setStateBit(hero, PSB_PLUTONIAN, c.plutonian);
    EntityRec* victim = fighter(c.victimKind);
    // The no-reward mark is read from the hit pending on the victim, because the got-hurt message
    // itself carries no flags.
    GAME_ext(victim)->pendingHit.flags = c.hitFlags;
    hurt(victim, c.damage);
    EXPECT_NEAR(d->blood, c.blood, 1e-5f);
  }
}

TEST_F(PlayerHits, VictimsOfOneAttackCountOnceAndOnlyEightAreRecorded) {
  d->combo.comboAttacks = 1;
  EntityRec* first = fighter(kEnemy);
  hurt(first, 1.0f);
  hurt(first, 1.0f);  // a repeat victim
  EXPECT_EQ(d->combo.attackVictims, 1);
  // Victims are stored by script reference, not by pointer.
  EXPECT_EQ(d->combo.victims[0].ref, first->script);
  // Bit 2 marks a victim. The killed one further down has 3, which is 2 for the victim plus 1 for
  // the kill.
  EXPECT_EQ(d->combo.victims[0].flags, 2);
  EXPECT_EQ(d->combo.comboHits, 1);  // the repeat adds no hit to the combo
  EXPECT_EQ(d->combo.comboAttacks, 1);
  // With the first victim these make nine different ones for eight places. The last hit finds the
  // list full.
  for (int i = 0; i < 8; ++i) hurt(fighter(kEnemy), 1.0f);
  EXPECT_EQ(d->combo.attackVictims, 8);  // the ninth new victim is not recorded
  // The victims awards: 1, 2, 2, 3, 3, 4, 4, 5 for counts 1 to 8.
  EXPECT_FLOAT_EQ(d->gauge.value, 24.0f);

  // A kill counts as a victim and a kill; a new attack starts again.
  d->combo.attackSerial = 2;
  EntityRec* dead = fighter(kEnemy);
  GAME_ext(dead)->health = 0.0f;
  hurt(dead, 1.0f);
  EXPECT_EQ(d->combo.attackVictims, 1);
  EXPECT_EQ(d->combo.attackKills, 1);
  EXPECT_EQ(d->combo.victims[0].ref, dead->script);
  EXPECT_EQ(d->combo.victims[0].flags, 3);
  // The old list held eight entries. An empty second place shows that the new attack serial wiped
  // them and did not just reset the count.
  EXPECT_EQ(d->combo.victims[1].ref, 0);
}

TEST_F(PlayerHits, AttackersOtherThanThePlayer) {
  // Static because a lambda that captures nothing, as a function pointer needs, can still reach
  // it.
  static EntityRec* s_landed[2];
  GameEnemyHooks hooks = {};
  hooks.ENEMY_markAttackLanded = [](EntityRec* a, EntityRec* v) {
    s_landed[0] = a;
    s_landed[1] = v;
  };
  GAME_setEnemyHooks(&hooks);
  EntityRec* foe = fighter(kEnemy);
  // The roles are turned round: the player is the victim and the enemy the attacker. The enemy
  // hook is told, and the player earns no blood.
  MSG_send(FMESS_GOTHURT, hero, foe, 2.0);
  EXPECT_EQ(s_landed[0], foe);
  EXPECT_EQ(s_landed[1], hero);
  EXPECT_FLOAT_EQ(d->blood, 0.0f);
  MSG_send(FMESS_GOTHURT, hero, nullptr, 2.0);  // no attacker: nothing
}

TEST_F(PlayerHits, AKilledKillingMoveVictimOffersTheFinish) {
  EntityRec* victim = fighter(kEnemy);
  // Names the victim of the killing move by script reference. With its health at 0 as well, the
  // hit below makes the offer.
  d->killVictim = victim->script;
  GAME_ext(victim)->health = 0.0f;
  hurt(victim, 1.0f);
  EXPECT_TRUE(GAME_ext(hero)->gameFlags & PLAYER_GF_KILL_OFFERED);
  EXPECT_FLOAT_EQ(d->killOffer, 0.5f);
}

TEST_F(PlayerHits, DeathBlowsMarkTheAttacker) {
  EntityRec* victim = fighter(kEnemy);
  // The flag goes to the second entity, the attacker, whether that is the player or an enemy.
  MSG_send(FMESS_DEATHBLOW, victim, hero);
  EXPECT_TRUE(GAME_ext(hero)->gameFlags & 0x200u);
  EntityRec* foe = fighter(kEnemy);
  MSG_send(FMESS_DEATHBLOW, hero, foe);
  EXPECT_TRUE(GAME_ext(foe)->gameFlags & 0x200u);
}

using PlayerHitsDeathTest = PlayerHits;

TEST_F(PlayerHitsDeathTest, AnUnknownMagicKindIsFatal) {
  // In this style the child process runs the test again from its start, so the setup before each
  // EXPECT_EXIT must be repeatable.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The bad value stays set for both checks. Each fatal exit happens in a child process, so the
  // parent goes on to the second one.
  d->activeMagic = 4;
  EntityRec* victim = fighter(kEnemy);
  EXPECT_EXIT(hurt(victim, 1.0f), testing::ExitedWithCode(1), "Unknown magic type");
  EXPECT_EXIT(MSG_send(FMESS_DEATHBLOW, victim, hero), testing::ExitedWithCode(1), "FightMessages");
}

TEST_F(PlayerHitsDeathTest, AComboStageOutOfRangeIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One past the end: stages run from 0 to 2, and the check reports 3 >= 3.
  d->combo.comboStage = 3;
  EntityRec* victim = fighter(kEnemy);
  EXPECT_EXIT(hurt(victim, 1.0f), testing::ExitedWithCode(1),
              "pVars->comboStageNo is out of range! \\(3 >= 3\\)");
}

// ---------------------------------------------------------------------------
// The death event.

TEST_F(FightMessages, TheDeathEventRunsWhenTheLastPlayerDiesOutsideChallenges) {
  std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/game/fight/death.se", dir_ + "/death.se");
  SE_init(8);
  ASSERT_GE(SE_loadEvent("death.se"), 0);
  struct Case {
    const char* title;
    const char* segmentType;
    bool global;
    int killedKind;
    bool otherLives;
    bool runs;
  };
  const Case cases[] = {
      {"an ordinary segment", "Arena", true, kPlayer, false, true},
      {"a challenge", "Challenge", true, kPlayer, false, false},
      {"no deathEvent global", "Arena", false, kPlayer, false, false},
      {"an enemy killed", "Arena", true, kEnemy, false, false},
      {"another player lives", "Arena", true, kPlayer, true, false},
  };
  IV_globals.entityList = elist_;  // where the players are looked for
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Globals outlive a case, so without this the row that wants no deathEvent would find the one
    // added by the row before it.
    SE_clearGlobals();
    if (c.global) {
      SeArg v = {};
      v.letter = 'S';
      v.v.s = "death.se";
      SE_addGlobal("deathEvent", 'S', &v);
    }
    // Players killed in earlier rows are no longer live. In the enemy row no player lives either,
    // so the kind of the killed entity is what prevents the event.
    EntityRec* killed = c.killedKind == kPlayer ? player() : fighter(c.killedKind);
    auto* where = reinterpret_cast<LocationBlock*>(location_);
    std::snprintf(where->segmentType, sizeof where->segmentType, "%s", c.segmentType);
    killed->location = where;
    // Must precede the message: a killed player that still counted as live would look like a
    // survivor and hold the event back.
    killed->flags &= ~ENTITY_LIVE;
    EntityRec* other = c.otherLives ? player() : nullptr;
    if (other) PLAYER_data(other)->playerIndex = 1;
    const int32_t before = SE_getProcessCount();
    MSG_send(FMESS_ENTITY_KILLED, killed);
    // Compares the difference, because processes started by earlier rows may still be counted.
    EXPECT_EQ(SE_getProcessCount() - before, c.runs ? 1 : 0);
    // Retires the survivor, so that a row added after this one does not find a living player.
    if (other) other->flags &= ~ENTITY_LIVE;
  }
  // The list belongs to the fixture, so the global must not keep pointing at it after the test.
  IV_globals.entityList = nullptr;
  SE_shutdown();
}

// A death event that cannot run (a path that finds no loaded event, a
// global of another type, no global) would leave the player lying dead with
// no Die screen: it is named, at the line of Globals.se that made the
// global when one did, and the game's own death event runs instead.
TEST_F(FightMessages, ADeathEventThatCannotRunIsNamedAtItsGlobalAndTheGamesOwnRunsInstead) {
  std::filesystem::create_directories(dir_ + "/se");
  for (const char* name : {"/se/Death.se", "/se/Other.se"}) {
    std::FILE* f = std::fopen((dir_ + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("[PARAMS] who:e\nwaitFrame\n", f);
    std::fclose(f);
  }
  ENV_set("SE", "se");
  SE_init(8);
  // Death.se exists on disk but is not loaded yet. The first case depends on that.
  ASSERT_GE(SE_loadEvent("$(SE)/Other.se"), 0);
  struct Case {
    const char* title;
    int32_t type;        // of the global, 0 for none
    const char* path;    // its value
    bool placed;         // made by Globals.se line 4
    bool deathLoaded;    // the game's own death event is loaded
    bool runs;
    const char* said;    // "" for nothing
  };
  const char* const instead = "; the player's death runs \"$(SE)/Death.se\" instead\n";
  // The order matters: the row without a loaded Death.se must stay first, because the event is
  // loaded on the first row that wants it and remains loaded for the rest.
  const Case cases[] = {
      {"a misspelt path, and no death event of the game's own either", 'S', "$(SE)/Deth.se", true, false, false,
       "SE ERROR: se/Globals.se:4: the global deathEvent names \"$(SE)/Deth.se\", which is no loaded scripted "
       "event; \"$(SE)/Death.se\" is not loaded either: the game shows the Die screen itself\n"},
      {"a misspelt path", 'S', "$(SE)/Deth.se", true, true, true,
       "SE ERROR: se/Globals.se:4: the global deathEvent names \"$(SE)/Deth.se\", which is no loaded scripted "
       "event"},
      {"type letter 84", 'T', "$(SE)/Death.se", true, true, true,
       "SE ERROR: se/Globals.se:4: the global deathEvent is of type T (84) where a text (83) is wanted"},
      {"a global made natively names nothing", 'S', "", false, true, true,
       "SE ERROR: the global deathEvent names no event"},
      {"no global", 0, nullptr, false, true, true, "SE ERROR: there is no global deathEvent"},
      {"another event that is loaded", 'S', "$(SE)/Other.se", true, true, true, ""},
  };
  IV_globals.entityList = elist_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    if (c.deathLoaded && SE_findEvent("$(SE)/Death.se") < 0) {
      ASSERT_GE(SE_loadResidentEvent("$(SE)/Death.se"), 0);
    }
    SE_clearGlobals();
    // Type 0 adds no global at all, which differs from a global with an empty path and has its own
    // message.
    if (c.type) {
      const SeArg value = SE_argText(c.path);
      SeGlobal* global = SE_getGlobalRecord(SE_addGlobal("deathEvent", c.type, &value));
      ASSERT_NE(global, nullptr);
      // Gives the global a source position, which the message shows as a "se/Globals.se:4:"
      // prefix. A global made natively has none, and its message starts without one.
      if (c.placed) {
        global->file = SE_dictAdd("$(SE)/Globals.se", SE_DICT_AS_GIVEN);
        global->line = 4;
      }
    }
    EntityRec* killed = player();
    auto* where = reinterpret_cast<LocationBlock*>(location_);
    std::snprintf(where->segmentType, sizeof where->segmentType, "Arena");
    killed->location = where;
    killed->flags &= ~ENTITY_LIVE;
    const int32_t before = SE_getProcessCount();
    DEBUG_forgetOutput();
    // Captures around the send alone, so output from loading or setup cannot disturb the exact
    // comparison below.
    testing::internal::CaptureStderr();
    MSG_send(FMESS_ENTITY_KILLED, killed);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(SE_getProcessCount() - before, c.runs ? 1 : 0);
    // The closing words about the replacement belong to rows where an error was reported and an
    // event still ran. The first row has its own ending, and the last one must print nothing.
    const bool own = c.runs && c.said[0];
    EXPECT_EQ(said, std::string(c.said) + (own ? instead : ""));
  }
  IV_globals.entityList = nullptr;
  SE_shutdown();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
