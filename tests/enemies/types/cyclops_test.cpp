// The Cyclops types' electric charge: Cyclops enemies of the real class on a
// writer-made character (with an "attack1" clip of 60 frames), fixture
// players as targets and victims, fakes of the particle library and of
// feedback that record their calls, a world context that records decal
// requests, and, for the loop voice, a writer-made "NewCyclops" bank played
// on the headless sound device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "enemies/core/states.h"
#include "enemies/types/cyclops.h"
#include "enemies/types/type_fixture.h"
#include "game/combat/fight.h"
#include "game/main/setup.h"
#include "platform/clock.h"
#include "render/scene/context.h"
#include "render/world/worldcontext.h"
#include "shell/msg/sysmsg.h"
#include "ui/ui_sound_fixture.h"
#include "world/anim/animnode.h"

namespace EMBER_TEST_FILE {

namespace {

struct CycRecord {
  std::vector<const MTX*> removed;  // matrices taken off the particle groups
  std::vector<HX_DECAL_DESC> decals;
  std::vector<std::pair<EntityRec*, float>> damaged;  // victims and damage
  int32_t messages = 0;  // charge messages seen
  bool chargedGroup = true;  // whether the library has "CycCharged"
  void* bank = nullptr;      // what the "NewCyclops" slot answers
};
CycRecord* g_cyc = nullptr;

// Answers null to each command and keeps decal requests alone. The description is copied by value,
// so the test can read it after the caller's own storage is gone.
void* cycRecordCommand(HX_CONTEXT*, int32_t kind, void* data) {
  if (kind == HXW_ADD_DECAL) g_cyc->decals.push_back(*static_cast<HX_DECAL_DESC*>(data));
  return nullptr;
}
// Argument 0 is the victim and argument 1 the damage, kept as a pair so a test can check both
// together.
int cycDamagedInfo(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_cyc->damaged.push_back({static_cast<EntityRec*>(MSG_argPtr(args, 0)), MSG_argFloat(args, 1)});
  return 0;
}
// Counts either charge message alike; the fixture's TearDown expects the total to be zero, so each
// test here also checks that neither was sent.
int cycMessage(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_cyc->messages++;
  return 0;
}

// Sequences of one strike of a definition.
EnemyAttackSequence cycOneStrike(int32_t definition) {
  // Fields not set below stay zero, which leaves attack1 as the single strike. The result is
  // returned by value: a caller that points `chosen` at its copy must clear that pointer before
  // the copy goes out of scope.
  EnemyAttackSequence s = {};
  s.level = 1;
  s.count = 1;
  s.probability = 1.0f;
  s.attack1 = definition;
  return s;
}

// The charge is driven by hand here: tests call the step, the brain or the state function directly
// and move the clock themselves, then read the charge record and what the hooks wrote down.
class CyclopsCharges : public TypeUp {
 protected:
  void SetUp() override {
    TypeUp::SetUp();
    if (HasFatalFailure()) return;
    // Set before the hooks go in, since each of them dereferences this pointer without a check.
    g_cyc = &cyc_;
    writeRig(ENEMY_TYPE_CYCLOPS, "chars/Cyclops", "Cyclops", "attack1");
    // The written clip is also put under Ani/attack1.ANI, and this has to happen before the
    // preload below so that the file exists when the Cyclops animation table is loaded.
    std::filesystem::create_directories(path("chars/Cyclops/Ani"));
    std::filesystem::copy_file(path("chars/Cyclops/" + CHW_clipFile("Cyclops", "attack1")),
                               path("chars/Cyclops/Ani/attack1.ANI"));
    ANIMTAB_preload(&CYCLOPS_animTable, 0);
    // Starts from the hooks already installed and replaces two of them, so the base fixture's
    // other recorders stay in place.
    GameFxHooks fx = g_gameHooks.fx;
    fx.PART_findGroup = [](const char* name) -> void* {
      static const char* const known[] = {"CycHit", "CycWeapon", "CycCharged", "CycAreaEffect"};
      // The handle returned is the group's own name string. An unknown name gives null, and so
      // does "CycCharged" once a test turns chargedGroup off; the flag is read on each lookup, so
      // it can change after SetUp.
      for (const char* k : known)
        if (std::string(k) == name && (g_cyc->chargedGroup || std::string(k) != "CycCharged"))
          return const_cast<char*>(k);
      return nullptr;
    };
    fx.PART_removeRefMatrix = [](const MTX* m) { g_cyc->removed.push_back(m); };
    GAME_setFxHooks(&fx);
    GameFrontHooks front = g_gameHooks.front;
    // The bank is read at call time, not now, because the voice fixture fills it in after this
    // SetUp has finished. Until then the slot answers null and no bank is available for the loop.
    front.AUDIO_bankGet = [](const char* name) -> void* {
      return std::string(name) == "NewCyclops" ? g_cyc->bank : nullptr;
    };
    GAME_setFrontHooks(&front);
    HX_contextInit();
    // The context has to be selected before the command function is set, so that the recorder
    // lands on this world context and catches the blast's decal.
    ASSERT_EQ(1, HX_contextSelect(HX_contextCreate("World")));
    HX_contextSetCommandFn(cycRecordCommand);
    // The handler needs a declared message, but another fixture step may have declared it already;
    // the lookup avoids declaring it twice.
    if (!MSG_find(FMESS_DAMAGED_INFO)) FIGHT_messagesInit();
    MSG_addHandler(cycDamagedInfo, FMESS_DAMAGED_INFO, 0);
    for (const char* name : {CYCLOPS_ELECTRIC_CHARGE, CYCLOPS_ELECTRIC_STRIKE}) MSG_addHandler(cycMessage, name, 0);
    player_ = spawn();
    ASSERT_NE(player_, nullptr);
    placeAt(player_, 2.0f, 0.0f);
    cyclops_ = make("c", "CyclopsClass");
    ASSERT_NE(cyclops_, nullptr);
    ASSERT_NE(ext(cyclops_)->model, nullptr);
    ENEMY_refSet(&block(cyclops_)->target, player_);
    // The mace is where the physics would find it.
    ext(cyclops_)->tracked[0].valid = 1;
  }
  // Entities die first, while the hooks, the context and the record are all still live: freeing a
  // model calls the matrix hook, which writes through g_cyc. The pointer is therefore cleared
  // after everything that could use it.
  void TearDown() override {
    killAll();
    MSG_removeHandler(cycDamagedInfo, FMESS_DAMAGED_INFO);
    for (const char* name : {CYCLOPS_ELECTRIC_CHARGE, CYCLOPS_ELECTRIC_STRIKE}) MSG_removeHandler(cycMessage, name);
    EXPECT_EQ(0, cyc_.messages) << "the charge never sends its messages";
    HX_contextShutdown();
    ANIMTAB_unloadAll(&CYCLOPS_animTable);
    g_enemy.counters = EnemyCounters();
    g_cyc = nullptr;
    TypeUp::TearDown();
  }

  CyclopsCharge* charge() { return CYCLOPS_charge(cyclops_); }
  // Written straight into the data block. Level 0 and level 1 are the two sides of the rule tested
  // below: at 0 the charges neither lapse nor get lost to a hurt.
  void setLevel(int32_t level) { block(cyclops_)->levelIndex = level; }
  int32_t feedbackCount(int32_t key) const {
    int32_t n = 0;
    for (int32_t k : rec_.feedback) n += k == key;
    return n;
  }
  int32_t started(const char* group) const {
    int32_t n = 0;
    for (const std::string& g : rec_.groupsStarted) n += g == group;
    return n;
  }
  // Returns the address inside the model, not a copy, because the effect hooks are compared by
  // matrix identity. It is valid as long as the model lives.
  const MTX* headMatrix() {
    return &MODEL_getLink(ext(cyclops_)->model, static_cast<uint32_t>(ext(cyclops_)->headNode))->world;
  }

  CycRecord cyc_;
  EntityRec* player_ = nullptr;
  EntityRec* cyclops_ = nullptr;
};

TEST_F(CyclopsCharges, BothTypesCarryTheChargeBrainAndAttackState) {
  EXPECT_EQ(CYCLOPS_brain, block(cyclops_)->brain);
  ASSERT_NE(nullptr, charge());
  EXPECT_EQ(0, charge()->count);
  // Asks the type tables rather than an entity, so the second type is checked without needing a
  // rig for it.
  for (int32_t type : {ENEMY_TYPE_CYCLOPS, ENEMY_TYPE_SPARTOI_CYCLOPS})
    EXPECT_EQ(CYCLOPS_attackState, ENEMY_typeStateTable(type)->states[ENEMY_STATE_ATTACK]) << type;
  EXPECT_NE(nullptr, MSG_find(CYCLOPS_ELECTRIC_CHARGE));
  EXPECT_NE(nullptr, MSG_find(CYCLOPS_ELECTRIC_STRIKE));
  // Attaching again keeps the record.
  CyclopsCharge* before = charge();
  CYCLOPS_allocCharge(cyclops_);
  EXPECT_EQ(before, charge());
  // The forced sequences: a step in, then "attack1"; the champion's charging
  // strike.
  EXPECT_EQ(27, ENEMY_attackDef(cyclops_, CYCLOPS_closeInSequence.attack1)->anim);
  EXPECT_EQ(21, ENEMY_attackDef(cyclops_, CYCLOPS_closeInSequence.attack2)->anim);
  EXPECT_EQ(2, CYCLOPS_closeInSequence.count);
  EXPECT_EQ(26, ENEMY_attackDef(cyclops_, CYCLOPS_championSequence.attack1)->anim);
  EXPECT_EQ(1, CYCLOPS_championSequence.count);
}

TEST_F(CyclopsCharges, ThreeChargesThenTheBlast) {
  struct Step {
    int32_t result;
    int32_t count;
    int32_t charged;
    uint32_t duration;
    int32_t hits;       // "CycHit" started so far
    int32_t chargedFx;  // "CycCharged" started so far
    int32_t feedback9;
  };
  // Counts of effects are running totals. Each of the first three steps adds a hit, a weapon
  // effect and a feedback 9, while "CycCharged" starts once and stays at 1. Durations go 400, 800,
  // then 0, which means no lapse. The fourth step returns 1, empties the record and adds no hit.
  const Step steps[] = {{0, 1, 1, 400, 1, 1, 1}, {0, 2, 1, 800, 2, 1, 2}, {0, 3, 1, 0, 3, 1, 3}, {1, 0, 0, 0, 3, 1, 3}};
  for (const Step& s : steps) {
    EXPECT_EQ(s.result, CYCLOPS_chargeStep(cyclops_));
    EXPECT_EQ(s.count, charge()->count);
    EXPECT_EQ(s.charged, charge()->charged);
    EXPECT_EQ(s.duration, charge()->chargeDuration);
    EXPECT_EQ(s.hits, started("CycHit"));
    EXPECT_EQ(s.hits, started("CycWeapon"));
    EXPECT_EQ(s.chargedFx, started("CycCharged"));
    EXPECT_EQ(s.feedback9, feedbackCount(9));
  }
  // The blast stopped the charge effect on the head and showed its own.
  EXPECT_EQ(std::vector<const MTX*>{headMatrix()}, cyc_.removed);
  EXPECT_EQ(1, started("CycAreaEffect"));
  EXPECT_EQ(1, feedbackCount(6));
  EXPECT_EQ(0, charge()->loopSound);
}

TEST_F(CyclopsCharges, WithoutTheChargedGroupTheStepEndsAfterTheWeapon) {
  // The count still rises to 1 and the weapon effect still starts, but `charged` stays 0 because
  // that flag belongs to the part of the step after the missing group.
  cyc_.chargedGroup = false;
  EXPECT_EQ(0, CYCLOPS_chargeStep(cyclops_));
  EXPECT_EQ(1, charge()->count);
  EXPECT_EQ(0, charge()->charged);
  EXPECT_EQ(1, started("CycWeapon"));
  // An invalid mace point, or no record, takes no step.
  ext(cyclops_)->tracked[0].valid = 0;
  EXPECT_EQ(0, CYCLOPS_chargeStep(cyclops_));
  EXPECT_EQ(1, charge()->count);
  ext(cyclops_)->tracked[0].valid = 1;
  EXPECT_EQ(0, CYCLOPS_chargeStep(player_));
}

TEST_F(CyclopsCharges, TheBlastHurtsPlayersAndBreakablesWithinFiveUnits) {
  EntityRec* far = spawn();
  ASSERT_NE(far, nullptr);
  // The two players sit just either side of the radius: 4.9 is hit and 5.1 is not. The boxes below
  // do the same at 4 and 6.
  placeAt(player_, 4.9f, 0.0f);
  placeAt(far, 0.0f, -5.1f);
  // Breakables: game entities of class kind 13 on the Cyclops's character.
  EntityClassDef* breakable = ENTITY_registerClass("CycTestBreakableClass", "GameEntityClass");
  ASSERT_NE(breakable, nullptr);
  // Set on the class before any entity is made from it, so both boxes count as breakables.
  breakable->typeCode = 13;
  EntityRec* nearBox = make("box1", "CycTestBreakableClass");
  EntityRec* farBox = make("box2", "CycTestBreakableClass");
  ASSERT_TRUE(nearBox && farBox);
  for (EntityRec* box : {nearBox, farBox}) {
    IV_entitySetModel(box, path("chars/Cyclops/Cyclops").c_str(), 1, nullptr);
    ASSERT_NE(nullptr, ext(box)->model);
  }
  placeAt(nearBox, 0.0f, 4.0f);
  placeAt(farBox, -6.0f, 0.0f);
  // Three steps fill the charge so that the next one is the blast. The damage list is then
  // cleared, leaving the blast's own victims in it.
  for (int i = 0; i < 3; ++i) CYCLOPS_chargeStep(cyclops_);
  cyc_.damaged.clear();
  const uint32_t now = TIME_getGameMs();
  ASSERT_EQ(1, CYCLOPS_chargeStep(cyclops_));
  // Damage messages may still be queued after the step returns, so they are delivered before the
  // list is read.
  msg_deliverQueued();
  std::vector<std::pair<EntityRec*, float>> expected = {{player_, 1.0f}, {nearBox, 0.5f}};
  // The order in which victims are found is not part of the rule, so both lists are sorted. Full
  // equality then also proves that the far player, the far box and the Cyclops itself took
  // nothing.
  std::sort(expected.begin(), expected.end());
  std::sort(cyc_.damaged.begin(), cyc_.damaged.end());
  EXPECT_EQ(expected, cyc_.damaged);
  // The flash: down from the mace, 100 ms, the values in the record's order.
  ASSERT_EQ(1u, cyc_.decals.size());
  const HX_DECAL_DESC& d = cyc_.decals[0];
  const MTX& mace = MODEL_getLink(ext(cyclops_)->model, static_cast<uint32_t>(ext(cyclops_)->tracked[0].link))->world;
  EXPECT_FLOAT_EQ(mace.m[3][0], d.matrix.m[3][0]);
  EXPECT_FLOAT_EQ(mace.m[3][2], d.matrix.m[3][2]);
  EXPECT_NEAR(-1.0f, d.matrix.m[2][2], 1e-5f);  // projected downward
  EXPECT_EQ(now, d.start);
  // The start equals the time read before the blast, so the flash lives exactly 100 ms of game
  // time.
  EXPECT_EQ(now + 100, d.deadline);
  const float values[] = {d.width, d.height, d.nearFade, d.farFade, d.rayLength, d.fadeRate};
  const float wanted[] = {3.0f, 3.0f, 0.5f, 0.5f, 5.0f, 999999.0f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(wanted[i], values[i]) << i;
  EXPECT_EQ(1, d.blendMode);
}

TEST_F(CyclopsCharges, TheAttackStateStepsOncePastFrame29) {
  struct Case {
    const char* what;
    int32_t definition;  // 9: the charging strike (26), 1: "attack1" (21), 2: "attack2"
    int32_t countBefore;
    float time;
    int32_t countAfter;
  };
  // The threshold is strict: time 30 steps and time 29 does not. The charging strike takes the
  // count from 0 to 1; "attack1" acts at a count of 3, going to 0, and leaves 2 alone; "attack2"
  // leaves even a full charge at 3.
  const Case cases[] = {
      {"charging strike", 9, 0, 30.0f, 1},
      {"charging strike at frame 29", 9, 0, 29.0f, 0},
      {"attack1 with a full charge blasts", 1, 3, 30.0f, 0},
      {"attack1 with two charges", 1, 2, 30.0f, 2},
      {"attack2 with a full charge", 2, 3, 30.0f, 3},
  };
  EnemyDataBlock* d = block(cyclops_);
  for (const Case& c : cases) {
    *charge() = CyclopsCharge();
    // Written directly instead of through charge steps, so each case starts from its count without
    // effects or a lapse time.
    charge()->count = c.countBefore;
    const EnemyAttackSequence strike = cycOneStrike(c.definition);
    d->chosen = &strike;
    ENEMY_enterState(cyclops_, ENEMY_STATE_ATTACK);
    ASSERT_EQ(CYCLOPS_attackState, d->state) << c.what;
    EXPECT_EQ(0, d->word48) << c.what;
    AnimNode* node = ENEMY_rootNode(cyclops_);
    ASSERT_NE(nullptr, node) << c.what;
    // The clip is put at the wanted frame by hand and the state function called once, so the
    // result does not depend on how far a frame step would advance it.
    node->time = c.time;
    d->state(cyclops_);
    d->previousState = d->state;
    EXPECT_EQ(c.countAfter, charge()->count) << c.what;
    // Once per attack.
    if (c.countAfter != c.countBefore && d->state == CYCLOPS_attackState) {
      // word48 is 0 on entry and 1 once the step is taken. It holds off a repeat: the charging
      // strike's count goes from 0 to 1 at frame 30 and is still 1 at frame 31. The check is
      // skipped if the state has already moved on.
      EXPECT_EQ(1, d->word48) << c.what;
      node->time = 31.0f;
      d->state(cyclops_);
      EXPECT_EQ(c.countAfter, charge()->count) << c.what;
    }
    ENEMY_enterState(cyclops_, ENEMY_STATE_IDLE);
    // `strike` ends with this pass of the loop, so the pointer to it must not stay in the data
    // block.
    d->chosen = nullptr;
  }
}

TEST_F(CyclopsCharges, ChargesLapseFromEffectiveLevelOne) {
  struct Case {
    int32_t level;
    int32_t charges;
    uint32_t lapse;  // 0: never
  };
  // One charge at level 1 lasts through 400 ms and is gone at 401; two last through 800. Three
  // charges, and any at level 0, are still there after 20001 ms.
  const Case cases[] = {{1, 1, 400}, {1, 2, 800}, {1, 3, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    *charge() = CyclopsCharge();
    setLevel(c.level);
    for (int i = 0; i < c.charges; ++i) CYCLOPS_chargeStep(cyclops_);
    const uint32_t wait = c.lapse ? c.lapse : 20000;
    PF_clockAdvance(wait);
    CYCLOPS_brain(cyclops_);
    EXPECT_EQ(1, charge()->charged) << c.level << "/" << c.charges;
    PF_clockAdvance(1);
    CYCLOPS_brain(cyclops_);
    EXPECT_EQ(c.lapse == 0, charge()->charged == 1) << c.level << "/" << c.charges;
    // A lapse drops the charged state but not the count, unlike a hurt, which clears both.
    EXPECT_EQ(c.charges, charge()->count) << c.level << "/" << c.charges;
    CYCLOPS_stopCharge(cyclops_);
  }
}

TEST_F(CyclopsCharges, AHurtFromLevelOneLosesTheCharges) {
  struct Case {
    int32_t level;
    uint32_t request;
    int32_t count;
  };
  const Case cases[] = {{1, ENEMY_RQ_HURT, 0}, {1, ENEMY_RQ_DIE, 0}, {0, ENEMY_RQ_HURT, 2}};
  for (const Case& c : cases) {
    *charge() = CyclopsCharge();
    setLevel(c.level);
    CYCLOPS_chargeStep(cyclops_);
    CYCLOPS_chargeStep(cyclops_);
    // The request bit is raised for a single brain call and taken down again, so it cannot leak
    // into the next case.
    block(cyclops_)->requests |= c.request;
    CYCLOPS_brain(cyclops_);
    block(cyclops_)->requests &= ~c.request;
    EXPECT_EQ(c.count, charge()->count) << c.level;
    EXPECT_EQ(c.count != 0, charge()->charged == 1) << c.level;
    CYCLOPS_stopCharge(cyclops_);
  }
}

TEST_F(CyclopsCharges, KeptWaitingItForcesItsOwnAttack) {
  struct Case {
    int32_t level;
    int32_t champion;
    const EnemyAttackSequence* forced;
  };
  const Case cases[] = {
      {0, 0, nullptr}, {1, 1, &CYCLOPS_championSequence}, {1, 0, &CYCLOPS_closeInSequence}};
  EnemyDataBlock* d = block(cyclops_);
  for (const Case& c : cases) {
    *charge() = CyclopsCharge();
    setLevel(c.level);
    d->champion = c.champion;
    d->chosen = nullptr;
    // A mix of requests, so that the forced attack can be seen to drop the moves, the hunt and the
    // taunt while the killing move survives.
    d->requests = ENEMY_RQ_HUNT | ENEMY_RQ_MOVE_IN | ENEMY_RQ_MOVE_LEFT | ENEMY_RQ_TAUNT | ENEMY_RQ_KILLING_MOVE;
    ext(cyclops_)->gameFlags |= ENEMY_GF_NOT_ATTACKER;
    // This first call starts the wait. Nothing is forced 1500 ms later, and one more millisecond
    // tips it over.
    CYCLOPS_brain(cyclops_);
    PF_clockAdvance(1500);
    CYCLOPS_brain(cyclops_);
    EXPECT_EQ(nullptr, d->chosen) << c.level << "/" << c.champion;
    PF_clockAdvance(1);
    // Level 0 gets 6501 ms in all and still forces nothing, which shows the rule is off there and
    // not merely slower.
    if (c.level == 0) PF_clockAdvance(5000);
    CYCLOPS_brain(cyclops_);
    EXPECT_EQ(c.forced, d->chosen) << c.level << "/" << c.champion;
    if (!c.forced) continue;
    // Attack and lock on; every move and the taunt dropped, the rest kept.
    EXPECT_EQ(ENEMY_RQ_ATTACK | ENEMY_RQ_LOCK | ENEMY_RQ_KILLING_MOVE, d->requests);
    EXPECT_EQ(1, d->attackCommitted);
    EXPECT_EQ(0, d->attackPatience);
    EXPECT_EQ(0.0f, d->attackDelay);
    EXPECT_EQ(TIME_getGameMs(), d->tauntTime);
    EXPECT_EQ(0, charge()->waiting);
  }
  // Admitted to attack, it stops waiting.
  setLevel(1);
  d->chosen = nullptr;
  CYCLOPS_brain(cyclops_);
  EXPECT_EQ(1, charge()->waiting);
  // The wait ends as soon as the flag is gone, so the 2000 ms that follow, longer than the limit,
  // force no attack.
  ext(cyclops_)->gameFlags &= ~ENEMY_GF_NOT_ATTACKER;
  CYCLOPS_brain(cyclops_);
  EXPECT_EQ(0, charge()->waiting);
  PF_clockAdvance(2000);
  CYCLOPS_brain(cyclops_);
  EXPECT_EQ(nullptr, d->chosen);
}

TEST_F(CyclopsCharges, AFullChargeClosesInToDischarge) {
  setLevel(1);
  EnemyDataBlock* d = block(cyclops_);
  for (int i = 0; i < 3; ++i) CYCLOPS_chargeStep(cyclops_);
  // Sets the start of the interval by hand, so the limit is measured from a known moment: 1500 ms
  // is not enough and 1501 is.
  charge()->forceTime = TIME_getGameMs();
  PF_clockAdvance(1500);
  CYCLOPS_brain(cyclops_);
  EXPECT_EQ(nullptr, d->chosen);
  PF_clockAdvance(1);
  CYCLOPS_brain(cyclops_);
  EXPECT_EQ(&CYCLOPS_closeInSequence, d->chosen);
  // Not while it attacks.
  d->chosen = nullptr;
  PF_clockAdvance(2000);
  const EnemyAttackSequence strike = cycOneStrike(9);
  // 2000 ms is past the limit, so what holds the forced sequence back here is the attack state
  // alone: the strike already chosen must survive the brain call.
  d->chosen = &strike;
  ENEMY_enterState(cyclops_, ENEMY_STATE_ATTACK);
  ASSERT_EQ(CYCLOPS_attackState, d->state);
  CYCLOPS_brain(cyclops_);
  EXPECT_EQ(&strike, d->chosen);
  ENEMY_enterState(cyclops_, ENEMY_STATE_IDLE);
  d->chosen = nullptr;
}

// The loop voice follows the record's position: a Cyclops freed while
// charged stops it before the record goes (debug builds abort when a
// followed position is freed under a playing voice).
class CyclopsLoopVoice : public CyclopsCharges {
 protected:
  // The base goes first because it installs the bank hook and the record; the loaded bank is then
  // handed over through that record.
  void SetUp() override {
    CyclopsCharges::SetUp();
    if (HasFatalFailure()) return;
    uisound::start();
    uisound::writeBank("NewCyclops", {"ElectroLoop", "ElectroBlast"}, uisound::kRate * 20);
    cyc_.bank = SOUND_loadResidentBank("NewCyclops");
    ASSERT_NE(nullptr, cyc_.bank) << sound_lastError();
  }
  void TearDown() override {
    // Enemies go before the sound device stops, so that their voices are stopped while it is still
    // running.
    killAll();
    uisound::stop();
    CyclopsCharges::TearDown();
  }
  // Checks inUse as well as the key, since a released slot may still hold an old key. Null
  // therefore means that no playing voice has it.
  static const SoundVoice* voiceOf(int32_t key) {
    for (int32_t i = 0; i < SOUND_VOICES; ++i)
      if (sound_getVoice(i)->inUse && sound_getVoice(i)->key == key) return sound_getVoice(i);
    return nullptr;
  }
};

TEST_F(CyclopsLoopVoice, TheLoopFollowsTheHeadAndStopsWithTheCharge) {
  CYCLOPS_chargeStep(cyclops_);
  const int32_t key = charge()->loopSound;
  ASSERT_GT(key, 0);
  const SoundVoice* v = voiceOf(key);
  ASSERT_NE(nullptr, v);
  // Compares addresses: the voice reads the record's own array, which is why the record has to
  // outlive the voice.
  EXPECT_EQ(charge()->loopPosition, v->position);
  EXPECT_EQ(1, v->follow);
  // The brain keeps the position on the head.
  placeAt(cyclops_, 1.0f, 2.0f);
  // The position is a copy of the head's, so moving the Cyclops is not enough; a brain call has to
  // refresh it.
  CYCLOPS_brain(cyclops_);
  EXPECT_FLOAT_EQ(headMatrix()->m[3][0], charge()->loopPosition[0]);
  // A second charge keeps the one voice; a lapse stops it.
  CYCLOPS_chargeStep(cyclops_);
  EXPECT_EQ(key, charge()->loopSound);
  setLevel(1);
  // Two charges last 800 ms at level 1, so 801 is the first millisecond at which the brain stops
  // them.
  PF_clockAdvance(801);
  CYCLOPS_brain(cyclops_);
  EXPECT_EQ(0, charge()->loopSound);
  EXPECT_EQ(nullptr, voiceOf(key));
}

TEST_F(CyclopsLoopVoice, ACyclopsKilledWhileChargedStopsItsVoiceFirst) {
  struct Case {
    const char* cls;
  };
  const Case cases[] = {{"CyclopsClass"}, {"SpartoiCyclopsClass"}};
  // SetUp wrote the rig of the plain type alone; the second case needs its own on disk before its
  // entity is made.
  writeRig(ENEMY_TYPE_SPARTOI_CYCLOPS, "chars/skeletons", "Cyclopsskel");
  for (const Case& c : cases) {
    EntityRec* e = make("charged", c.cls);
    ASSERT_NE(e, nullptr) << c.cls;
    ext(e)->tracked[0].valid = 1;
    ASSERT_EQ(0, CYCLOPS_chargeStep(e)) << c.cls;
    const int32_t key = CYCLOPS_charge(e)->loopSound;
    ASSERT_GT(key, 0) << c.cls;
    ASSERT_NE(nullptr, voiceOf(key)) << c.cls;
    // Forgets earlier removals, so the first entry afterwards is the first matrix let go by this
    // kill.
    cyc_.removed.clear();
    // Taken before the kill because the model is freed by it. Afterwards the address is compared
    // and not read through.
    const MTX* head = &MODEL_getLink(ext(e)->model, static_cast<uint32_t>(ext(e)->headNode))->world;
    MSG_send(ET_KILL, e);
    upkeep();
    EXPECT_EQ(nullptr, voiceOf(key)) << c.cls;
    // The charge's effect let go of the head first; then the model's free
    // let go of each of its matrices.
    ASSERT_FALSE(cyc_.removed.empty()) << c.cls;
    EXPECT_EQ(head, cyc_.removed.front()) << c.cls;
    for (int32_t i = 0; i < SOUND_VOICES; ++i) EXPECT_FALSE(sound_getVoice(i)->inUse && sound_getVoice(i)->follow);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
