// Damage intake: the pending hit through the guard, invulnerability, the
// shade rule and the hurt multiplier; recent hits, killing moves, gone
// attackers; the roar armour and push; the reaction and killing-move
// choosers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enemies/state_fixture.h"
#include "shell/core/blocklist.h"
#include "shell/sys/appinfo.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace enemystates;

// Gives each test an attacker and a single hurt reaction, and records overlays in the trace. Tests
// write a hit into the target's pending record with hit() and then run the intake, either directly
// through ENEMY_takeDamage or through ENEMY_think, which also acts on the requests it raises.
class EnemyDamage : public EnemyStatesUp {
 protected:
  void SetUp() override {
    EnemyStatesUp::SetUp();
    if (HasFatalFailure()) return;
    GameUiHooks ui = g_gameHooks.ui;
    ui.UI_showOverlay = [](const char* name, void*, int32_t) { enemytest::note((std::string("overlay ") + name).c_str()); };
    GAME_setUiHooks(&ui);
    // Static because tuning_ keeps a pointer to the rows, which must outlast SetUp.
    static const EnemyReactionRow hurt[] = {{0, kHurt, 1.0f, 0}};
    tuning_.reactions = hurt;
    tuning_.reactionCount = 1;
    attacker_ = fighter("attacker");
    ASSERT_NE(attacker_, nullptr);
  }

  // A hit of the attacker as the fight messages leave it.
  void hit(EntityRec* e, float damage, uint32_t flags = 0, int32_t weaponKind = 1, int32_t weaponLevel = 1,
           int32_t magicKind = 0) {
    // The record is reset first, so nothing of an earlier hit remains in fields that are not set
    // below.
    FightDamageRecord& r = ext(e)->pendingHit;
    r = FightDamageRecord();
    r.damage = damage;
    r.attacker = attacker_;
    // The serial goes with the pointer because a released record can be reused at the same
    // address; the pair tells the real attacker from its successor.
    r.attackerSerial = attacker_->serial;
    r.flags = flags;
    r.weaponKind = weaponKind;
    r.weaponLevel = weaponLevel;
    r.magicKind = magicKind;
  }

  // The amounts in the order sent. A guarded hit appears as 0.0, while a hit refused by
  // invulnerability leaves no entry at all.
  std::vector<float> hurts() const {
    std::vector<float> out;
    for (const auto& m : messages_)
      if (m.name == FMESS_GOTHURT) out.push_back(m.f);
    return out;
  }

  EntityRec* attacker_ = nullptr;
};

// Each row starts from 10 health. A guard turns 3.0 into a message of 0.0 and counts an ignored
// hit, unless the hit is scripted (0x10), which is stopped but not counted, or unblockable (0x2),
// which goes through. A weak hit (0x4) reports its 3.0 and asks for the reaction but takes no
// health. An invulnerability timer of 2.5 still protects, while 1.0 has run out by the time the
// hit is judged.
TEST_F(EnemyDamage, TheHitAsATable) {
  struct Case {
    const char* name;
    void (*prepare)(EnemyDataBlock* d, GameEntityExt* x);
    float damage;
    uint32_t flags;
    float health;
    std::vector<float> gotHurt;
    int32_t ignored;
    bool hurtRequest;
  };
  const Case cases[] = {
      {"a plain hit", [](EnemyDataBlock*, GameEntityExt*) {}, 3.0f, 0, 7.0f, {3.0f}, 0, true},
      {"no hit", [](EnemyDataBlock*, GameEntityExt*) {}, 0.0f, 0, 10.0f, {}, 0, false},
      {"invulnerable", [](EnemyDataBlock*, GameEntityExt* x) { x->invulnerabilityTimer = 2.5f; }, 3.0f, 0, 10.0f,
       {}, 0, false},
      {"invulnerability ran out this frame", [](EnemyDataBlock*, GameEntityExt* x) { x->invulnerabilityTimer = 1.0f; },
       3.0f, 0, 7.0f, {3.0f}, 0, true},
      {"guard up", [](EnemyDataBlock* d, GameEntityExt*) { d->activity |= ENEMY_ACT_GUARD; }, 3.0f, 0, 10.0f, {0.0f},
       1, false},
      {"guard up, scripted", [](EnemyDataBlock* d, GameEntityExt*) { d->activity |= ENEMY_ACT_GUARD; }, 3.0f, 0x10,
       10.0f, {0.0f}, 0, false},
      {"guard up, unblockable", [](EnemyDataBlock* d, GameEntityExt*) { d->activity |= ENEMY_ACT_GUARD; }, 3.0f, 0x2,
       7.0f, {3.0f}, 0, true},
      {"spawning", [](EnemyDataBlock* d, GameEntityExt*) { d->status |= ENEMY_ST_SPAWNING; }, 3.0f, 0, 10.0f, {}, 0,
       false},
      {"kill pending", [](EnemyDataBlock* d, GameEntityExt*) { d->status |= ENEMY_ST_KILL_PENDING; }, 3.0f, 0, 10.0f,
       {}, 0, false},
      {"weak", [](EnemyDataBlock*, GameEntityExt*) {}, 3.0f, 0x4, 10.0f, {3.0f}, 0, true},
  };
  for (const Case& c : cases) {
    EntityRec* e = fighter("e");
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    GameEntityExt* x = ext(e);
    x->health = x->maxHealth = 10.0f;
    c.prepare(d, x);
    hit(e, c.damage, c.flags);
    // Only the messages of the intake itself are to be compared.
    messages_.clear();
    ENEMY_takeDamage(e);
    EXPECT_FLOAT_EQ(x->health, c.health) << c.name;
    EXPECT_EQ(hurts(), c.gotHurt) << c.name;
    EXPECT_EQ(d->ignoredHits, c.ignored) << c.name;
    EXPECT_EQ(c.hurtRequest, (d->requests & ENEMY_RQ_HURT) != 0) << c.name;
    // The pending hit is used up even when it was refused; otherwise it would land on a later
    // frame, once the protection had ended.
    if (c.damage > 0.0f) {
      EXPECT_EQ(x->pendingHit.damage, 0.0f) << c.name;
    }
    // A hit that asks for the reaction also starts a new invulnerability period of the enemy's
    // full time.
    if (c.hurtRequest) {
      EXPECT_FLOAT_EQ(x->invulnerabilityTimer, x->invulnerabilityTime) << c.name;
    }
    MSG_send(ET_KILL, e);
  }
}

// For 4.0 damage, weapon kinds 1 and 3 at level 0 without magic take 2.0. Kind 2, level 2, or
// magic on the same level 0 sword take the full 4.0, so magic gives twice what the plain sword
// does, not twice the hit's damage.
TEST_F(EnemyDamage, ShadesTakeHalfFromPlainSwordsAndDoubleFromMagic) {
  struct Case {
    int32_t weaponKind, weaponLevel, magic;
    float taken;
  };
  const Case cases[] = {{1, 0, 1, 4.0f}, {2, 0, 0, 4.0f}, {1, 0, 0, 2.0f}, {1, 2, 0, 4.0f}, {3, 0, 0, 2.0f}};
  for (const Case& c : cases) {
    EntityRec* e = fighter("e");
    ASSERT_NE(e, nullptr);
    // The variant alone makes this enemy a shade for the intake; its type is left as spawned.
    block(e)->variant = ENEMY_VARIANT_SHADE;
    ext(e)->health = 10.0f;
    hit(e, 4.0f, 0, c.weaponKind, c.weaponLevel, c.magic);
    ENEMY_takeDamage(e);
    EXPECT_FLOAT_EQ(10.0f - ext(e)->health, c.taken) << c.weaponKind << " " << c.weaponLevel << " " << c.magic;
    MSG_send(ET_KILL, e);
  }
}

TEST_F(EnemyDamage, TheHurtMultiplierFallsDuringTheReactionAndReturnsAfter) {
  EntityRec* e = fighter("e", true);
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  GameEntityExt* x = ext(e);
  ENEMY_enterState(e, ENEMY_STATE_IDLE);
  x->health = 10.0f;
  x->hurtMultiplierModifier = 0.5f;
  x->minHurtMultiplier = 0.25f;
  // Without invulnerability time each of the four hits lands; otherwise an accepted hit would
  // protect the enemy from the next one.
  x->invulnerabilityTime = 0.0f;
  messages_.clear();
  for (int i = 0; i < 4; ++i) {
    hit(e, 1.0f);
    ENEMY_think(e);
    EXPECT_EQ(d->state, ENEMY_stateHurt);
  }
  EXPECT_EQ(hurts(), std::vector<float>({1.0f, 0.5f, 0.25f, 0.25f}));
  EXPECT_FLOAT_EQ(x->health, 8.0f);
  // The reaction's end.
  AnimNode* n = ENEMY_rootNode(e);
  ASSERT_NE(n, nullptr);
  // Jumps to the end of the reaction's animation, so the next think leaves the hurt state, which
  // resets the multiplier and clears the hurt flag.
  ANM_nodeSetTimeRaw(n, n->header->length);
  ENEMY_think(e);
  EXPECT_NE(d->state, ENEMY_stateHurt);
  EXPECT_FLOAT_EQ(x->hurtMultiplier, 1.0f);
  EXPECT_FALSE(x->gameFlags & ENEMY_GF_HURT);
}

TEST_F(EnemyDamage, RecentHitsCountHitsLessThanThreeSecondsApart) {
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  ext(e)->health = 100.0f;
  PF_clockAdvance(5000);
  // A stale count that the first hit must reset, as it comes more than three seconds after any
  // other. The next three each come 2999 ms after the one before and count 1, 2, 3.
  d->recentHits = 7;
  for (int i = 0; i < 4; ++i) {
    hit(e, 1.0f);
    // Each accepted hit starts the invulnerability timer, so it is cleared here to let the next
    // one through.
    ext(e)->invulnerabilityTimer = 0.0f;
    ENEMY_takeDamage(e);
    PF_clockAdvance(2999);
  }
  EXPECT_EQ(d->recentHits, 3);
  // Completes the last 2999 ms to exactly 3000, which is no longer "less than three seconds": the
  // count goes back to 0.
  PF_clockAdvance(1);
  hit(e, 1.0f);
  ext(e)->invulnerabilityTimer = 0.0f;
  ENEMY_takeDamage(e);
  EXPECT_EQ(d->recentHits, 0);
}

// A hit with flag 0x1 that leaves no health raises the killing-move request instead of the die
// request, and sends no death blow. Health stops at 0, although 5 damage was done to 2.
TEST_F(EnemyDamage, AKillingMoveHitAtNoHealthWaitsForTheMove) {
  // Cleared first so that round 0 shows the help. The flag it sets is global, not the enemy's, so
  // a new enemy in round 1 does not bring the overlay back.
  IV_globals.oneShotFlags = 0;
  for (int round = 0; round < 2; ++round) {
    EntityRec* e = fighter("e");
    ASSERT_NE(e, nullptr);
    EnemyDataBlock* d = block(e);
    d->champion = 1;
    ext(e)->health = 2.0f;
    hit(e, 5.0f, 0x1);
    ENEMY_takeDamage(e);
    EXPECT_TRUE(d->requests & ENEMY_RQ_KILLING_MOVE);
    EXPECT_FALSE(d->requests & ENEMY_RQ_DIE);
    EXPECT_EQ(ext(e)->health, 0.0f);
    EXPECT_EQ(count(FMESS_DEATHBLOW), 0);
    // Shown once per game.
    EXPECT_EQ(std::count(fakes_.trace.begin(), fakes_.trace.end(), "overlay helpexecution"), round == 0 ? 1 : 0);
    MSG_send(ET_KILL, e);
  }
  EXPECT_TRUE(IV_globals.oneShotFlags & ENEMY_ONESHOT_EXECUTION_HELP);
}

TEST_F(EnemyDamage, AKillingHitSendsTheDeathBlowToALiveAttackerOnly) {
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  ext(e)->health = 2.0f;
  hit(e, 5.0f);
  ENEMY_takeDamage(e);
  EXPECT_TRUE(block(e)->requests & ENEMY_RQ_DIE);
  ASSERT_EQ(count(FMESS_DEATHBLOW), 1);
  EXPECT_EQ(messages_.back().b, attacker_);
}

TEST_F(EnemyDamage, AnAttackerReleasedAndReusedBeforeTheThinkStillKillsWithoutADeathBlow) {
  // Poisons freed blocks, so that reading the old attacker's data would give visible rubbish
  // instead of values that happen to look right.
  BLOCKLIST_setPoisonFree(gameList_->blocks, 1);
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  ext(e)->health = 2.0f;
  hit(e, 5.0f);
  EntityRec* gone = attacker_;
  MSG_send(ET_KILL, gone);
  // The record is not freed at the kill message; it takes some rounds of upkeep and script
  // collection, limited to four here.
  for (int i = 0; i < 4 && entity_isRecord(gone); ++i) {
    upkeep();
    SCRIPT_collectGarbage();
  }
  ASSERT_FALSE(entity_isRecord(gone));
  EntityRec* fresh = nullptr;
  // Spawns until a new enemy gets the attacker's old address. From then on the stored pointer is
  // valid again but means another entity, and only the serial shows it.
  for (int i = 0; i < 8 && fresh != gone; ++i) fresh = enemy(("new" + std::to_string(i)).c_str());
  ASSERT_EQ(gone, fresh);
  messages_.clear();
  ENEMY_takeDamage(e);
  // The hit keeps its full effect on the target; only what would refer to the attacker is dropped:
  // the death blow, the sender of the hurt message and the killer reference.
  EXPECT_TRUE(block(e)->requests & ENEMY_RQ_DIE);
  EXPECT_EQ(ext(e)->health, 0.0f);
  EXPECT_EQ(count(FMESS_DEATHBLOW), 0);
  ASSERT_EQ(count(FMESS_GOTHURT), 1);
  EXPECT_EQ(messages_.front().b, nullptr);
  EXPECT_EQ(ENEMY_refGet(&block(e)->killer), nullptr);
}

TEST_F(EnemyDamage, RoarArmourAbsorbsHitsBeforeTheHitWindow) {
  EntityRec* e = fighter("e", true);
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  ENEMY_playAnim(e, kAttack);
  AnimNode* n = ENEMY_rootNode(e);
  ASSERT_NE(n, nullptr);
  float first = -1.0f;
  int32_t volume = -1;
  // Takes the last volume marked as an attack, since the loop does not stop at the first.
  for (int32_t i = 0; ext(e)->hitVolumes && i < ext(e)->hitVolumes->count; ++i)
    if (ext(e)->hitVolumes->volumes[i].flags & HITVOL_ATTACK) volume = i;
  ASSERT_GE(volume, 0);
  ASSERT_EQ(ECOLL_firstAttackTime(e, volume, &first), 1);
  EXPECT_FLOAT_EQ(first, 10.0f);
  struct Case {
    float time;
    int32_t magic;
    bool absorbed;
  };
  // The first attack time is 10, and the armour holds for 4 more: a hit at 14.0 is absorbed, one
  // at 14.5 interrupts. A magic hit interrupts at once, even at 5.0.
  const Case cases[] = {{0.0f, 0, true}, {14.0f, 0, true}, {14.5f, 0, false}, {5.0f, 1, false}};
  for (const Case& c : cases) {
    // The attack is started anew for each row, because an interrupting hit has replaced it with
    // the hurt reaction; the root node must be fetched again for the same reason.
    ENEMY_playAnim(e, kAttack);
    n = ENEMY_rootNode(e);
    ANM_nodeSetTimeRaw(n, c.time);
    d->state = ENEMY_stateAttack;
    // Assigned, not added, so a push flag from the row before cannot pass for this row's result.
    d->status = ENEMY_ST_ROAR;
    d->requests = ENEMY_RQ_HURT | ENEMY_RQ_LOCK;
    d->attackerMagicKind = c.magic;
    ENEMY_applyRequests(e);
    EXPECT_EQ(c.absorbed, d->state == ENEMY_stateAttack) << c.time << " " << c.magic;
    EXPECT_EQ(c.absorbed, (d->status & ENEMY_ST_ROAR_PUSH) != 0) << c.time;
    // A hit that interrupts plays the hurt reaction at once.
    EXPECT_EQ(c.absorbed, d->state != ENEMY_stateHurt) << c.time;
  }
}

// The push is a speed for each frame; multiplied by the frame's step and summed, it must come to
// 1.0 however the time is divided into frames.
TEST_F(EnemyDamage, TheRoarPushSumsToItsGainAndQueuesItsCue) {
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  d->status = ENEMY_ST_ROAR;
  d->requests = ENEMY_RQ_HURT;
  ENEMY_applyRequests(e);  // no volume, no animation: absorbed
  ASSERT_TRUE(d->status & ENEMY_ST_ROAR_PUSH);
  float pushed = 0.0f;
  int frames = 0;
  // Stops after 100 frames, so a push that never ends fails the checks below instead of looping
  // for ever.
  while ((d->status & ENEMY_ST_ROAR_PUSH) && frames < 100) {
    d->status |= ENEMY_ST_ROAR;
    ENEMY_roarPush(e);
    pushed += ext(e)->pushSpeed * g_clockTiming.step60;
    PF_clockAdvance(33);
    ++frames;
  }
  EXPECT_NEAR(pushed, 1.0f, 1e-5f);
  // The speed must be back at 0, or the enemy would go on sliding after the push. At 33 ms a
  // frame, the push has to last at least 15 frames, and its cue is queued once for all of them.
  EXPECT_EQ(ext(e)->pushSpeed, 0.0f);
  EXPECT_GT(frames, 14);
  EXPECT_EQ(fakes_.trace, std::vector<std::string>({"cue AttackRoar"}));
}

// In the normal variant the type chooses the cue, and some types have none. Any other variant
// listed here gives "AttackRoar" whatever the type: type 4 is silent as variant 0 but not as
// variant 1, and type 3 loses its own cue as variant 2.
TEST_F(EnemyDamage, RoarCuesByTypeAndVariant) {
  struct Case {
    int32_t type, variant;
    const char* cue;
  };
  const Case cases[] = {{0, 0, "AttackRoar"},    {3, 0, "Attack-Roar"}, {12, 0, "Attack2_Block"}, {4, 0, nullptr},
                        {8, 0, nullptr},         {13, 0, nullptr},      {14, 0, nullptr},         {15, 0, nullptr},
                        {4, 1, "AttackRoar"},    {11, 0, "AttackRoar"}, {3, 2, "AttackRoar"}};
  for (const Case& c : cases) {
    const char* cue = ENEMY_roarCue(c.type, c.variant);
    // Null becomes "-" on both sides, because a std::string must not be built from a null pointer.
    EXPECT_EQ(std::string(c.cue ? c.cue : "-"), std::string(cue ? cue : "-")) << c.type << " " << c.variant;
  }
}

// The roar with the enemies' own steps: the cue goes once onto the entity's
// anim sounds at frame 0, from the bank row of the enemy (the shared row for
// shade, flame and electric enemies); a type without a roar queues nothing.
TEST_F(EnemyDamage, TheRoarGoesOntoTheAnimSoundsFromTheEnemysBank) {
  // Puts the enemies' own steps back, so that the roar goes through the sound hooks below and not
  // through the fixture's trace.
  ENEMY_resetSteps();
  // Static so that the lambda can reach it without a capture; it is therefore emptied before each
  // row.
  static std::vector<std::string> queued;
  GameLevelHooks level = g_gameHooks.level;
  level.GAMENT_addAnimSound = [](EntityRec*, const char* bank, const char* sound, float frame) {
    queued.push_back(std::string(bank) + " " + sound + " " + std::to_string(static_cast<int>(frame)));
    return 1;
  };
  GAME_setLevelHooks(&level);
  GameFrontHooks front = g_gameHooks.front;
  front.AUDIO_bankRowName = [](int32_t row) -> const char* {
    static const std::string names[] = {"SwrdMan1", "NewCyclops", "Fetter", "Shades"};
    switch (row) {
      case 30: return names[0].c_str();
      case 32: return names[1].c_str();
      case 36: return names[2].c_str();
      case 38: return names[3].c_str();
      default: return nullptr;
    }
  };
  GAME_setFrontHooks(&front);
  struct Case {
    int32_t type, variant;
    const char* queued;
  };
  const Case cases[] = {
      {ENEMY_TYPE_SWORDMAN, ENEMY_VARIANT_NORMAL, "SwrdMan1 AttackRoar 0"},
      {ENEMY_TYPE_CYCLOPS, ENEMY_VARIANT_NORMAL, "NewCyclops Attack-Roar 0"},
      {ENEMY_TYPE_FETTER, ENEMY_VARIANT_NORMAL, "Fetter Attack2_Block 0"},
      {ENEMY_TYPE_SWORDMAN, ENEMY_VARIANT_SHADE, "Shades AttackRoar 0"},
      {ENEMY_TYPE_TRIDENTGIRL, ENEMY_VARIANT_FLAME, "Shades AttackRoar 0"},
      {ENEMY_TYPE_TRIDENTGIRL, ENEMY_VARIANT_NORMAL, nullptr},
  };
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  EnemyDataBlock* d = block(e);
  for (const Case& c : cases) {
    queued.clear();
    d->type = c.type;
    d->variant = c.variant;
    d->status = ENEMY_ST_ROAR;
    d->requests = ENEMY_RQ_HURT;
    ENEMY_applyRequests(e);
    // The push does not depend on the cue: the type that queues no sound is pushed as well.
    ASSERT_TRUE(d->status & ENEMY_ST_ROAR_PUSH) << c.type;
    // Three frames of one push, to show that the cue is queued on one of them only.
    for (int frame = 0; frame < 3; ++frame) {
      g_enemySteps.roar(e);
      PF_clockAdvance(33);
    }
    std::vector<std::string> expected;
    if (c.queued) expected.push_back(c.queued);
    EXPECT_EQ(queued, expected) << c.type << " " << c.variant;
    d->status &= ~ENEMY_ST_ROAR_PUSH;
  }
}

// The columns are the kind of reaction, the animation, the weight and the hit's type, with 0 for a
// plain row. A row that matches the type wins; failing that, the last plain row of the same kind
// is taken, so type 9 gives 15 (row 5) and not 11 (row 0).
TEST_F(EnemyDamage, ReactionsAsATableSeeded) {
  static const EnemyReactionRow rows[] = {
      {0, 11, 1.0f, 0}, {0, 12, 1.0f, 5}, {0, 13, 3.0f, 6}, {0, 14, 1.0f, 6}, {1, 21, 1.0f, 0}, {0, 15, 1.0f, 0}};
  tuning_.reactions = rows;
  tuning_.reactionCount = 6;
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(ENEMY_chooseReaction(e, 0, 5), 12);  // one match
  EXPECT_EQ(ENEMY_chooseReaction(e, 0, 9), 15);  // none: the last plain row
  EXPECT_EQ(ENEMY_chooseReaction(e, 1, 4), 21);
  EXPECT_EQ(ENEMY_chooseReaction(e, 2, 4), 11);  // no plain row: row 0
  int picks[2] = {};
  // A fixed seed makes the 400 picks repeatable. Weights 3 and 1 lead to about 300 and 100, so the
  // limits of 240 and 60 leave ample room.
  RAND_seed(7);
  for (int i = 0; i < 400; ++i) picks[ENEMY_chooseReaction(e, 0, 6) == 13 ? 0 : 1]++;
  EXPECT_GT(picks[0], 240);  // weights 3 to 1
  EXPECT_GT(picks[1], 60);
  std::vector<int32_t> indices;
  for (const auto& m : messages_)
    if (m.name == ENEMY_REACTION) indices.push_back(m.i);
  // Each choice sends one message with the index of its row: the four single calls and the 400
  // picks.
  ASSERT_EQ(indices.size(), 404u);
  EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + 4), std::vector<int32_t>({1, 5, 4, 0}));
}

// Country 0 permits the moves, 1 does not, and 2 does only when killingMovesAllowed is set. Any
// magic above 0 matches the row marked 1, so kinds 2 and 3 both give the sword's magic move. A
// weapon without a row gives no path.
TEST_F(EnemyDamage, KillingMovesByCountryWeaponAndMagic) {
  static const EnemyKillingMoveRow rows[] = {
      {"moves/sword", 1, 0, 1.0f}, {"moves/swordmagic", 1, 1, 1.0f}, {"moves/axe", 2, 0, 1.0f}};
  tuning_.killingMoves = rows;
  tuning_.killingMoveCount = 3;
  EntityRec* e = fighter("e");
  ASSERT_NE(e, nullptr);
  // The country is global to the process, so it is put back at the end. The loop uses only EXPECT,
  // which does not return early, so the restore is always reached.
  const int32_t savedCountry = SYS_getCountry();
  struct Case {
    int32_t country, allowed, weapon, magic;
    const char* path;
  };
  const Case cases[] = {{0, 0, 1, 0, "moves/sword"},   {1, 0, 1, 0, nullptr},         {2, 0, 1, 0, nullptr},
                        {2, 1, 1, 0, "moves/sword"},   {0, 0, 1, 2, "moves/swordmagic"}, {0, 0, 1, 3, "moves/swordmagic"},
                        {0, 0, 2, 0, "moves/axe"},     {0, 0, 3, 0, nullptr}};
  for (const Case& c : cases) {
    SYS_setCountry(c.country);
    IV_globals.killingMovesAllowed = c.allowed;
    const int32_t n = ENEMY_chooseKillingMove(e, c.weapon, c.magic);
    const char* path = ENEMY_killingMovePath(e, n);
    EXPECT_EQ(std::string(c.path ? c.path : "-"), std::string(path ? path : "-")) << c.country << " " << c.weapon;
    // The game's slot answers the same.
    EXPECT_EQ(n, g_gameHooks.enemies.ENEMY_chooseKillingMove(e, c.weapon, c.magic));
  }
  SYS_setCountry(savedCountry);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
