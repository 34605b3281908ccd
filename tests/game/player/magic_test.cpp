/*
 * Drives the player's magic calls through a recorded set of services and checks what they did to
 * energy, state bits, rings, wraiths, enemies and voices. The Magic fixture builds entities in
 * plain memory, puts them in its own entity list and installs hooks that write to one Recorder,
 * reached through g_rec. Tests start a magic, run its drain, hit or frame calls by hand, then read
 * the magic record and the Recorder. Pluto starts the wraith magic in set-up, and MagicSound swaps
 * the recorded sound calls for the real engine. Time moves only when a test advances the manual
 * clock.
 */
#include "game/player/magic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/game_fixture.h"
#include "game/hooks/defaults.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "platform/clock.h"
#include "platform/headless/sound.h"
#include "shell/sound/sound.h"
#include "sound_bank_writer.h"
#include "render/scene/mtxlink.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/gameclock.h"
#include "world/clock/task.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace EMBER_TEST_FILE {

namespace {

// The caster code also tells TearDown which bodies to hand to MAGIC_free; enemies get the other
// code and are skipped there.
constexpr int32_t kCasterKind = 1, kEnemyKind = 2;

// What the magic asked of its effects.
struct Voice {
  // The number playSound handed back; stopSound and soundPlaying find the voice by it.
  int32_t key;
  std::string cue;
  const float* followed;  // null when not following
  // Set when the voice starts and cleared only by stopSound. A recorded voice never runs out by
  // itself, so false here means the magic stopped it.
  bool playing;
};
struct Recorder {
  std::vector<Voice> voices;
  std::vector<std::string> started;
  std::vector<int32_t> feedback;
  struct Hit {
    EntityRec* target;
    float damage;
  };
  std::vector<Hit> hits;
  std::vector<std::pair<EntityRec*, int32_t>> fakeHits;
  std::vector<EntityRec*> kills;
  // Counts up by one for each voice and is not reset during a test, so two voices never share a
  // key.
  int32_t nextKey = 100;
  int32_t frozen = 0;
  int32_t unfrozen = 0;
  std::vector<std::pair<EntityRec*, int32_t>> held;
  // Share of the asked amount that the drain hook takes from an enemy and reports back; at 1.0 a
  // drain of 2 takes 2.
  float drainGives = 1.0f;
};
// The services and hooks are plain function pointers and cannot capture the fixture, so they reach
// its Recorder through this global. It must be set before a service is called and stays set until
// the magic has shut down.
Recorder* g_rec = nullptr;

// Systems are their own names.
const char* const kSystems[] = {"HercBoom1", "JoveHit1", "JoveHit2", "JoveDeath1", "PlutoDrainSpears", "0", "2"};

// Builds the table of stand-alone functions the magic calls for sound, effects and messages.
// Members not assigned here stay zero from the empty initialiser.
MagicServices recordingFx() {
  MagicServices fx = {};
  // Keeps the position pointer itself, not the coordinates, so a test can check whose memory is
  // followed. The voice is stored under the current key before the counter moves on.
  fx.playSound = [](const char*, const char* cue, const float* position, int follow) {
    g_rec->voices.push_back({g_rec->nextKey, cue, follow ? position : nullptr, true});
    return g_rec->nextKey++;
  };
  fx.stopSound = [](int32_t key) {
    for (Voice& v : g_rec->voices)
      if (v.key == key) v.playing = false;
  };
  // A key that was never handed out counts as not playing.
  fx.soundPlaying = [](int32_t key) {
    for (const Voice& v : g_rec->voices)
      if (v.key == key) return v.playing ? 1 : 0;
    return 0;
  };
  // Returns the table's own string as the system handle, which lets startSystem turn the handle
  // back into a name. A name not in the table gives null.
  fx.findSystem = [](EntityRec*, const char* name) -> void* {
    for (const char* s : kSystems)
      if (std::strcmp(s, name) == 0) return const_cast<char*>(s);
    return nullptr;
  };
  fx.startSystem = [](void* system, const MTX*, float) { g_rec->started.push_back(static_cast<const char*>(system)); };
  fx.feedback = [](int32_t key) { g_rec->feedback.push_back(key); };
  // The same 33 that frames() adds to the manual clock, so both sources of time agree on the
  // length of a frame.
  fx.frameTime = []() { return 33.0f; };
  // Only notes the target and the amount. Health is left alone, so a target stays alive and can be
  // hit again by the same wave or ring.
  fx.sendDamage = [](EntityRec*, EntityRec* target, float damage, int32_t, int32_t, uint32_t) {
    g_rec->hits.push_back({target, damage});
    return 0;
  };
  fx.sendFakeHit = [](EntityRec*, EntityRec* target, float, int32_t kind, uint32_t) {
    g_rec->fakeHits.push_back({target, kind});
    return 0;
  };
  fx.sendKill = [](EntityRec*, EntityRec* target, int32_t, uint32_t) {
    g_rec->kills.push_back(target);
    return 0;
  };
  return fx;
}

// A record of the game list's size with a transform link, in a list of its
// own.
struct Body {
  EntityClassDef cls = {};
  // Raw bytes in which body() constructs the record with placement new; the alignment has to suit
  // the types built there.
  alignas(16) unsigned char storage[GAME_ENTITY_RECORD_SIZE] = {};
  EntityRec* rec = nullptr;
  GameEntityExt* ext = nullptr;
  HX_MTXLINK link = {};
};

class Magic : public GameUp {
 protected:
  // Services, hooks, clock and entity list are in place before MAGIC_init and before the first
  // player is made, since both may already use them.
  void SetUp() override {
    GameUp::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so the failure has to
    // be checked before going on.
    if (HasFatalFailure()) return;
    g_rec = &rec_;
    MAGIC_setServices(&fx_);
    GameEnemyHooks enemies = {};
    enemies.ENEMY_freezeAll = []() { ++g_rec->frozen; };
    enemies.ENEMY_setHeld = [](EntityRec* e, int32_t held) { g_rec->held.push_back({e, held}); };
    // Takes the amount from the enemy's health and returns what was taken. Since sendDamage leaves
    // health alone, a drop in an enemy's health here comes from draining.
    enemies.ENEMY_drain = [](EntityRec* e, float amount) {
      GameEntityExt* x = GAME_ext(e);
      const float u = amount * g_rec->drainGives;
      x->health -= u;
      return u;
    };
    GAME_setEnemyHooks(&enemies);
    GameLevelHooks level = {};
    level.GAMENT_unfreezeAll = []() { ++g_rec->unfrozen; };
    GAME_setLevelHooks(&level);
    list_.first = nullptr;
    // Points a global at a member of the fixture, so TearDown has to clear it before the fixture
    // is destroyed.
    IV_globals.entityList = &list_;
    // Thirty steps a second: one step is 1/30 s, which is one 30 Hz tick or two 60 Hz ticks. The
    // expected drain times rely on this.
    g_clockTiming.rate = 30.0f;
    g_clockTiming.step = 1.0f / 30.0f;
    g_clockTiming.step30 = 1.0f;
    g_clockTiming.step60 = 2.0f;
    PF_clockSetManual(1);
    MSG_declare(ET_KILL, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
    MAGIC_init();
    // The player is the first body made, which is why tests reach its transform through
    // bodies_[0].
    player_ = player(0, 0);
  }
  // Magic records go first, then the magic system, then the data blocks the players point to.
  // g_rec is cleared late because freeing a magic can still call the recorded stopSound.
  void TearDown() override {
    // Also reaches casters that a test has already freed or never set up, so MAGIC_free has to
    // accept a player without a record.
    for (auto& b : bodies_)
      if (b->cls.typeCode == kCasterKind) MAGIC_free(b->rec);
    MAGIC_shutdown();
    for (auto& d : data_) MEM_free(d);
    IV_globals.entityList = nullptr;
    MAGIC_setServices(nullptr);
    g_rec = nullptr;
    GameUp::TearDown();
  }

  // Makes a live entity with 100 health at the given place and links it in at the head of the
  // list. The fixture owns it; the returned pointer is for use only.
  Body* body(int32_t type, float x, float y) {
    auto b = std::make_unique<Body>();
    b->cls.typeCode = type;
    b->rec = new (b->storage) EntityRec();
    b->rec->cls = &b->cls;
    b->rec->flags = ENTITY_LIVE;
    b->ext = new (GAME_ext(b->rec)) GameEntityExt();
    HX_mtxLinkInit(&b->link);
    // The translation sits in the fourth row of the matrix.
    b->link.local.m[3][0] = x;
    b->link.local.m[3][1] = y;
    b->rec->transform = &b->link;
    b->ext->health = b->ext->maxHealth = 100.0f;
    // Into the game list, at its head.
    b->rec->next = list_.first;
    // The old head must point back at the new record, or the list would be broken when walked
    // backwards.
    if (list_.first) list_.first->prev = b->rec;
    list_.first = b->rec;
    // The vector holds pointers, so when it grows the bodies stay put and the list links and rec
    // pointers remain valid.
    bodies_.push_back(std::move(b));
    return bodies_.back().get();
  }
  // Both flags are set so that rings can hit it; tests that need an enemy out of reach of magic
  // take away one condition.
  Body* enemy(float x, float y) {
    Body* e = body(kEnemyKind, x, y);
    e->ext->gameFlags = static_cast<uint32_t>(GAMEFLAG_VISIBLE) | static_cast<uint32_t>(PLAYER_GF_TARGETABLE);
    return e;
  }
  // A player facing -y (its forward axis is minus its second row).
  EntityRec* player(float x, float y) {
    // The class gets its state names in bit order and the data block is filled before
    // MAGIC_playerSetup runs, so the set-up sees a complete player. The factors of 1 leave drain
    // and damage at their plain rates.
    Body* b = body(kCasterKind, x, y);
    b->cls.stateCount = PSB_COUNT;
    for (int32_t i = 0; i < PSB_COUNT; ++i) b->cls.stateNames[i] = PLAYER_stateBitName(i);
    PlayerDataBlock* d = testPlayerData(b->rec);
    d->bloodMax = 10.0f;
    d->bloodLimit = 10.0f;
    d->bloodGain = MAGIC_GAIN_IDLE;
    d->bloodDrainFactor = 1.0f;
    d->damageMultiplier = 1.0f;
    MAGIC_playerSetup(b->rec);
    return b->rec;
  }
  // The block is zero-filled and belongs to data_, not to the Body, so it outlives the body and is
  // freed in TearDown.
  PlayerDataBlock* testPlayerData(EntityRec* rec) {
    auto* d = static_cast<PlayerDataBlock*>(MEM_alloc(sizeof(PlayerDataBlock), MEM_ZERO_FILL));
    data_.push_back(d);
    GAME_ext(rec)->classData = d;
    return d;
  }
  PlayerDataBlock* data() { return PLAYER_data(player_); }
  // Under pad control or not.
  void setControlled(bool on) {
    // The pad index and the flag are switched together, so the two never disagree about who
    // controls the player.
    data()->padIndex = on ? 0 : -1;
    if (on)
      data()->flags &= ~PLAYERFLAG_NO_CONTROL;
    else
      data()->flags |= PLAYERFLAG_NO_CONTROL;
  }
  // Null once MAGIC_free has run or when the player was never set up.
  PlayerMagicFx* magic() { return MAGIC_record(player_); }
  // Runs one step of the magic's task directly, with the player passed as the task's integer
  // argument. The clock does not move.
  void frame() { MAGIC_frameTask(reinterpret_cast<uintptr_t>(player_)); }
  // Game time passes on the manual clock with the frames.
  void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      // The clock moves and is synchronised before the task runs, so the step sees the new time.
      // Three frames make 99 ms and eight make 264 ms, on either side of the 200 ms the loop sound
      // waits.
      PF_clockAdvance(33);
      SYS_frameSync();
      frame();
    }
  }
  int32_t hitsOn(EntityRec* e) const {
    int32_t n = 0;
    for (const auto& h : rec_.hits) n += h.target == e;
    return n;
  }
  int32_t playing(const std::string& cue) const {
    int32_t n = 0;
    for (const Voice& v : rec_.voices) n += v.cue == cue && v.playing;
    return n;
  }

  Recorder rec_;
  // Filled when the fixture is built, before SetUp, so a derived fixture can change entries before
  // they are installed.
  MagicServices fx_ = recordingFx();
  EntityList list_ = {};
  std::vector<std::unique_ptr<Body>> bodies_;
  std::vector<PlayerDataBlock*> data_;
  EntityRec* player_ = nullptr;
};

}  // namespace

// Each kind lasts the energy over its drain rate (within one frame) while
// the player is under pad control, and ends itself when the energy is gone.
TEST_F(Magic, EachKindLastsItsEnergyOverItsDrainRate) {
  // With 10 energy and 30 calls a second, Herc should last about 360 calls (10 / 0.8325 = 12.01
  // s), Jove about 300 and Pluto about 450.
  struct Case {
    int32_t kind;
    float seconds;
  } cases[] = {{MAGIC_HERC, 10.0f / 0.8325f}, {MAGIC_JOVE, 10.0f / 0.999f}, {MAGIC_PLUTO, 10.0f / 0.666f}};
  for (const Case& c : cases) {
    setControlled(true);
    data()->blood = 10.0f;
    MAGIC_start(player_, c.kind);
    ASSERT_EQ(data()->activeMagic, c.kind);
    int32_t n = 0;
    // The limit is well above the longest expected run, so a magic that never ends fails the check
    // instead of hanging the test.
    while (data()->activeMagic != MAGIC_NONE && n < 2000) {
      MAGIC_drain(player_);
      ++n;
    }
    EXPECT_NEAR(n, c.seconds * 30.0f, 1.0f) << c.kind;
    EXPECT_EQ(data()->blood, 0.0f);
    EXPECT_FLOAT_EQ(data()->bloodGain, MAGIC_GAIN_IDLE);
    frames(200);  // Pluto's wraiths are banished
  }
}

// Thirty drains are one second, which would cost Jove about 1 energy under pad control; here the 5
// stays whole. Energy below zero is still noticed without control: it is set to exactly 0 and the
// magic ends.
TEST_F(Magic, NoDrainWithoutPadControlButEmptyEnergyStillEnds) {
  setControlled(false);
  data()->blood = 5.0f;
  MAGIC_start(player_, MAGIC_JOVE);
  for (int i = 0; i < 30; ++i) MAGIC_drain(player_);
  EXPECT_FLOAT_EQ(data()->blood, 5.0f);
  EXPECT_EQ(data()->activeMagic, MAGIC_JOVE);
  data()->blood = -0.5f;
  MAGIC_drain(player_);
  EXPECT_EQ(data()->blood, 0.0f);
  EXPECT_EQ(data()->activeMagic, MAGIC_NONE);
}

TEST_F(Magic, StartingTheActiveKindDoesNothingAndSwitchingEndsTheOldOne) {
  data()->blood = 10.0f;
  MAGIC_start(player_, MAGIC_HERC);
  EXPECT_FLOAT_EQ(data()->bloodGain, MAGIC_GAIN_ACTIVE);
  EXPECT_FLOAT_EQ(data()->magicDrainLevel, MAGIC_HERC_DRAIN);
  EXPECT_TRUE(PLAYER_getStateBit(player_, PSB_INVINCIBLE));
  EXPECT_TRUE(PLAYER_getStateBit(player_, PSB_PLUTONIAN));
  // Remembered first to show that a repeated start makes no sound, then used as the index of the
  // first voice added by the switch to Jove.
  const size_t voices = rec_.voices.size();
  MAGIC_start(player_, MAGIC_HERC);
  EXPECT_EQ(rec_.voices.size(), voices);

  MAGIC_start(player_, MAGIC_JOVE);
  EXPECT_EQ(magic()->hercRunning, 0);
  EXPECT_EQ(magic()->joveRunning, 1);
  EXPECT_FALSE(PLAYER_getStateBit(player_, PSB_INVINCIBLE));
  EXPECT_FALSE(PLAYER_getStateBit(player_, PSB_PLUTONIAN));
  EXPECT_FLOAT_EQ(data()->magicDrainLevel, MAGIC_JOVE_DRAIN);
  // At least two new voices: the end of Herc and something from Jove.
  ASSERT_GE(rec_.voices.size(), voices + 2);
  EXPECT_EQ(rec_.voices[voices].cue, "Magic-Herc-End");  // the old kind's end first
  MAGIC_end(player_);
  EXPECT_EQ(data()->activeMagic, MAGIC_NONE);
  EXPECT_FLOAT_EQ(data()->bloodGain, MAGIC_GAIN_IDLE);
}

TEST_F(Magic, AKindOutsideTheFourIsFatal) {
  data()->activeMagic = 4;
  // The fatal exit happens in a child process, so this process carries on with the bad kind still
  // set. It is put back below so that TearDown does not meet it.
  EXPECT_EXIT(MAGIC_update(player_, 0), ::testing::ExitedWithCode(1), "Unknown magic type!");
  data()->activeMagic = 0;
}

// The player faces -y, so the enemy at y = -5 lies ahead and the one at y = 5 behind, at equal
// distance. The one at y = -17 is ahead but beyond the final radius of 15.
TEST_F(Magic, HercShockwaveGrowsToFifteenInTwentyFiveFramesAndHitsOnlyAhead) {
  Body* ahead = enemy(0, -5);
  Body* behind = enemy(0, 5);
  Body* farAhead = enemy(0, -17);
  data()->blood = 10.0f;
  MAGIC_start(player_, MAGIC_HERC);
  MAGIC_update(player_, MAGIC_HERC);
  EXPECT_EQ(rec_.feedback.back(), 24);
  EXPECT_EQ(rec_.started.back(), "HercBoom1");
  int32_t n = 0;
  // Growth is 15 / 25 = 0.6 a frame. Only frame() is used, so the wave has to grow without the
  // manual clock moving.
  while (magic()->shockActive && n < 100) {
    frame();
    ++n;
  }
  EXPECT_EQ(n, 25);
  EXPECT_NEAR(magic()->shockRadius, 15.0f, 1e-3f);
  EXPECT_GE(hitsOn(ahead->rec), 1);
  EXPECT_EQ(hitsOn(behind->rec), 0);
  EXPECT_EQ(hitsOn(farAhead->rec), 0);
  for (const auto& h : rec_.hits) EXPECT_FLOAT_EQ(h.damage, 2.0f);
}

// The five enemies stand on the same spot, 3 away and inside the band from 2.5 to 3.5, and the
// angle is a full turn. Only the state of each can decide, and each of the first four fails one
// condition.
TEST_F(Magic, RingsSkipEnemiesThatCannotBeHit) {
  Body* dead = enemy(0, -3);
  dead->ext->gameFlags |= GAMEFLAG_DEAD;
  Body* hidden = enemy(0, -3);
  hidden->ext->gameFlags &= ~GAMEFLAG_VISIBLE;
  Body* gone = enemy(0, -3);
  gone->rec->flags &= ~ENTITY_LIVE;
  Body* dormant = enemy(0, -3);
  dormant->rec->dormantCount = 1;
  Body* live = enemy(0, -3);
  const MTX at = GAME_ext(player_)->model ? MTX{} : bodies_[0]->link.local;
  MAGIC_ringDamage(player_, &at, 2.5f, 3.5f, 2.0f * 3.14159265f, 1.0f);
  EXPECT_EQ(rec_.hits.size(), 1u);
  EXPECT_EQ(hitsOn(live->rec), 1);
}

// The loop voice follows a position the magic record owns; every voice of
// the magic is stopped when it ends and when the player goes.
TEST_F(Magic, LoopVoicesFollowTheRecordAndStopWithTheMagic) {
  struct Case {
    int32_t kind;
    bool freeInstead;
  } cases[] = {{MAGIC_HERC, false}, {MAGIC_JOVE, false}, {MAGIC_HERC, true}};
  for (const Case& c : cases) {
    if (!magic()) {
      bodies_.clear();
      list_.first = nullptr;
      player_ = player(0, 0);
    }
    rec_.voices.clear();
    data()->blood = 10.0f;
    MAGIC_start(player_, c.kind);
    // 99 ms have passed here and 264 ms after the next five frames, so the loop must start in
    // between. Jove uses the same loop cue as Herc.
    frames(3);  // under 200 ms: no loop yet
    EXPECT_EQ(playing("Magic-Herc-Loop"), 0);
    frames(5);
    ASSERT_EQ(playing("Magic-Herc-Loop"), 1) << c.kind;
    const PlayerMagicFx* m = magic();
    // Compares addresses, not coordinates: the followed position must be the one inside the magic
    // record, since the sound keeps reading it.
    for (const Voice& v : rec_.voices)
      if (v.followed) {
        EXPECT_EQ(v.followed, m->soundPosition);
      }
    frames(5);
    EXPECT_EQ(playing("Magic-Herc-Loop"), 1);  // one loop only
    if (c.freeInstead)
      MAGIC_free(player_);
    else
      MAGIC_end(player_);
    // The end cue is left out because ending a magic starts it and it may play on.
    for (const Voice& v : rec_.voices)
      if (v.cue != "Magic-Herc-End") {
        EXPECT_FALSE(v.playing) << v.cue;
      }
  }
}

TEST_F(Magic, DormantStopsEveryVoice) {
  data()->blood = 10.0f;
  MAGIC_start(player_, MAGIC_JOVE);
  frames(8);
  ASSERT_EQ(playing("Magic-Herc-Loop"), 1);
  MAGIC_dormant(player_);
  EXPECT_EQ(playing("Magic-Herc-Loop"), 0);
  EXPECT_EQ(playing("Magic-Herc-Attack"), 0);
}

// The ring is centred on the victim at (10, 0), not on the player. The four near enemies are 2
// away from it on four sides, within the outer radius 3.5; the last is 6 away.
TEST_F(Magic, JoveHitRingHitsEveryDirectionBetweenItsRadii) {
  Body* victim = enemy(10, 0);
  Body* near[4] = {enemy(12, 0), enemy(8, 0), enemy(10, 2), enemy(10, -2)};
  Body* outside = enemy(10, 6);
  data()->blood = 10.0f;
  MAGIC_start(player_, MAGIC_JOVE);
  MAGIC_hitEffect(player_, victim->rec);
  EXPECT_EQ(rec_.voices.back().cue, "JovianBoom1");
  const MagicRing& r = magic()->rings[0];
  ASSERT_EQ(r.active, 1);
  EXPECT_FLOAT_EQ(r.inner, 0.25f);
  EXPECT_FLOAT_EQ(r.outer, 3.5f);
  EXPECT_FLOAT_EQ(r.damage, 0.5f);
  // Thirty frames are enough for the ring to finish, which the zero busy count below confirms.
  frames(30);
  for (Body* b : near) EXPECT_GE(hitsOn(b->rec), 1);
  EXPECT_EQ(hitsOn(outside->rec), 0);
  EXPECT_EQ(magic()->ringsBusy, 0);
  // The second variant plays the second boom and shakes.
  MAGIC_hitEffect2(player_, victim->rec);
  EXPECT_EQ(rec_.voices.back().cue, "JovianBoom2");
  EXPECT_EQ(rec_.feedback.back(), 1);
}

// No frame runs between the calls, so no ring can end and free its slot; once the slots are used
// up the start returns 0.
TEST_F(Magic, ATwentyFirstRingIsNotStarted) {
  const MTX at = bodies_[0]->link.local;
  for (int i = 0; i < MAGIC_RINGS; ++i) EXPECT_EQ(MAGIC_startRing(player_, &at, 0, 5, 1, 1), 1) << i;
  EXPECT_EQ(MAGIC_startRing(player_, &at, 0, 5, 1, 1), 0);
}

TEST_F(Magic, DeathRingReachesFiveOrMoreWithTheDamagePowerUp) {
  Body* victim = enemy(0, -3);
  data()->blood = 10.0f;
  MAGIC_start(player_, MAGIC_JOVE);
  // The power-up widens the reach from 5 to 15, while the multiplier scales the damage: 2.2 * 2 =
  // 4.4.
  struct Case {
    float time, multiplier, reach, damage;
  } cases[] = {{0.0f, 1.0f, 5.0f, 2.2f}, {5.0f, 2.0f, 15.0f, 4.4f}};
  for (const Case& c : cases) {
    data()->damagePowerupTime = c.time;
    data()->damageMultiplier = c.multiplier;
    // Frees the slots so that the ring of the next case lands in rings[0] again, where the checks
    // look.
    for (MagicRing& r : magic()->rings) r.active = 0;
    MAGIC_deathEffect(player_, victim->rec);
    EXPECT_FLOAT_EQ(magic()->rings[0].inner, 0.5f);
    EXPECT_FLOAT_EQ(magic()->rings[0].outer, c.reach);
    EXPECT_FLOAT_EQ(magic()->rings[0].damage, c.damage);
    EXPECT_EQ(rec_.voices.back().cue, "JovianBoom3");
  }
}

class Pluto : public Magic {
 protected:
  void SetUp() override {
    Magic::SetUp();
    if (HasFatalFailure()) return;
    // Lengths are set before the magic starts, so the wraiths' timed states have something to run
    // against without loaded animations.
    for (int32_t a = 0; a < 7; ++a) MAGIC_setWraithAnimLength(a, 200.0f);
    data()->blood = 10.0f;
    // Health starts at 50 of 200, which leaves 150 points of room for the healing that the drain
    // test measures.
    GAME_ext(player_)->health = 50.0f;
    GAME_ext(player_)->maxHealth = 200.0f;
    MAGIC_start(player_, MAGIC_PLUTO);
  }
  MagicWraith& wraith(int i) { return magic()->wraiths[i]; }
};

// The second hit on the same enemy must not use up another wraith, so the other enemy gets wraith
// 1 and the last two stay free.
TEST_F(Pluto, AHitGivesTheTargetToTheFirstFreeWraithOnlyOnce) {
  frames(10);  // spawned, idle
  Body* a = enemy(3, 0);
  Body* b = enemy(-3, 0);
  MAGIC_hitEffect(player_, a->rec);
  MAGIC_hitEffect(player_, a->rec);
  MAGIC_hitEffect(player_, b->rec);
  EXPECT_EQ(wraith(0).target, a->rec);
  EXPECT_EQ(wraith(0).state, WRAITH_TO_ENEMY);
  EXPECT_EQ(wraith(1).target, b->rec);
  EXPECT_EQ(wraith(2).target, nullptr);
  EXPECT_EQ(wraith(3).target, nullptr);
  EXPECT_EQ(MAGIC_isWraithTarget(a->rec), 0);  // no scripted "player" global
}

TEST_F(Pluto, ThePlayerAndItsSeizedVictimsAreDrawnInTheEffectsContext) {
  // Pluto started in SetUp with the neutral slot: start it again through the
  // game's own context switch, the player in the game context.
  MAGIC_end(player_);
  // Copies the current hooks and replaces one entry, so the other front hooks keep working.
  GameFrontHooks front = g_gameHooks.front;
  front.UTIL_entityToggleContext = GAME_defaultEntityToggleContext;
  GAME_setFrontHooks(&front);
  GAME_ext(player_)->contextMask = 1;
  MAGIC_start(player_, MAGIC_PLUTO);
  EXPECT_EQ(2, GAME_ext(player_)->contextMask);
  // The wraiths need these frames to appear and go idle; only then can a hit hand one of them a
  // victim.
  frames(10);
  Body* a = enemy(3, 0);
  a->ext->contextMask = 1;
  MAGIC_hitEffect(player_, a->rec);
  EXPECT_EQ(2, a->ext->contextMask);
  MAGIC_end(player_);
  EXPECT_EQ(1, GAME_ext(player_)->contextMask);
}

// Wraith 0 is on its way to one enemy when a different enemy dies. The death blow must turn it to
// the kill at once, hold its target, and keep the player invincible with no energy drain until the
// kills are over.
TEST_F(Pluto, ADeathBlowFreezesEnemiesUntilTheKillsEndAndDrainHeals) {
  frames(10);
  Body* a = enemy(3, 0);
  Body* killed = enemy(-3, 0);
  MAGIC_hitEffect(player_, a->rec);
  frames(3);
  ASSERT_EQ(wraith(0).state, WRAITH_TO_ENEMY);
  MAGIC_deathEffect(player_, killed->rec);
  EXPECT_EQ(rec_.frozen, 1);
  EXPECT_EQ(magic()->deathMode, 1);
  EXPECT_EQ(wraith(0).state, WRAITH_KILL);
  EXPECT_TRUE(PLAYER_getStateBit(player_, PSB_INVINCIBLE));
  EXPECT_FLOAT_EQ(data()->magicDrainLevel, 0.0f);
  ASSERT_FALSE(rec_.held.empty());
  EXPECT_EQ(rec_.held.back(), std::make_pair(a->rec, 1));
  const float before = GAME_ext(player_)->health;
  const float enemyBefore = a->ext->health;
  int32_t n = 0;
  while (magic()->deathMode && n < 300) {
    frames(1);
    ++n;
    // The frame that ends the death mode also clears the bit, so the check applies only while the
    // mode is still on.
    if (magic()->deathMode) {
      EXPECT_TRUE(PLAYER_getStateBit(player_, PSB_INVINCIBLE));
    }
  }
  EXPECT_EQ(magic()->deathMode, 0);
  EXPECT_EQ(rec_.unfrozen, 1);
  EXPECT_FALSE(PLAYER_getStateBit(player_, PSB_INVINCIBLE));
  EXPECT_FLOAT_EQ(data()->magicDrainLevel, MAGIC_PLUTO_DRAIN);
  const float drained = enemyBefore - a->ext->health;
  EXPECT_GT(drained, 0.0f);
  // The player gains two points of health for each point drained: 10 taken from the enemy would
  // heal 20.
  EXPECT_NEAR(GAME_ext(player_)->health - before, 2.0f * drained, 1e-3f);
  EXPECT_EQ(rec_.held.back(), std::make_pair(a->rec, 0));
}

TEST_F(Pluto, AKilledTargetSendsItsWraithBackToIdle) {
  frames(10);
  Body* a = enemy(3, 0);
  MAGIC_hitEffect(player_, a->rec);
  EXPECT_EQ(MAGIC_killHandlerAdded(), 1);
  // No frame runs between the message and the checks, so the handler must release the wraith while
  // the message is being sent.
  MSG_send(ET_KILL, a->rec);
  EXPECT_EQ(wraith(0).target, nullptr);
  EXPECT_EQ(wraith(0).state, WRAITH_IDLE);
}

// Two players share one kill handler, counted by users. Ending the magic is not enough by itself:
// the wraiths go in the frame steps that follow, and the handler goes when the count reaches 0.
TEST_F(Pluto, TheWraithsAreBanishedAtTheEndAndTheHandlerGoesWithTheLastUser) {
  EntityRec* second = player(5, 5);
  PLAYER_data(second)->blood = 10.0f;
  MAGIC_start(second, MAGIC_PLUTO);
  EXPECT_EQ(MAGIC_plutoUsers(), 2);
  MAGIC_end(player_);
  frames(3);
  for (int i = 0; i < MAGIC_WRAITHS; ++i) EXPECT_EQ(wraith(i).active, 0);
  EXPECT_EQ(magic()->plutoRunning, 0);
  EXPECT_EQ(MAGIC_killHandlerAdded(), 1);  // the second player still uses it
  MAGIC_end(second);
  // frames() steps only player_, so the second player's task is run by hand.
  for (int i = 0; i < 3; ++i) MAGIC_frameTask(reinterpret_cast<uintptr_t>(second));
  EXPECT_EQ(MAGIC_plutoUsers(), 0);
  EXPECT_EQ(MAGIC_killHandlerAdded(), 0);
}

// A boss script holds Herc: no drain, full energy, no invincibility, and
// every hit throws the shockwave and a Jove ring.
TEST_F(Magic, ScriptedHercThrowsAShockwaveAndARingOnEveryHit) {
  Body* victim = enemy(0, -3);
  // Energy starts below the limit to show that the script fills it to 6.66001. Pad control is on,
  // so the thirty drains would lower it if the scripted drain level were not 0.
  data()->blood = 2.0f;
  data()->bloodLimit = 6.66001f;
  setControlled(true);
  MAGIC_startByScript(player_);
  EXPECT_EQ(data()->activeMagic, MAGIC_HERC);
  EXPECT_FLOAT_EQ(data()->blood, 6.66001f);
  EXPECT_FLOAT_EQ(data()->magicDrainLevel, 0.0f);
  EXPECT_FALSE(PLAYER_getStateBit(player_, PSB_INVINCIBLE));
  for (int i = 0; i < 30; ++i) MAGIC_drain(player_);
  EXPECT_FLOAT_EQ(data()->blood, 6.66001f);

  MAGIC_hitEffect(player_, victim->rec);
  EXPECT_EQ(magic()->shockActive, 1);
  EXPECT_EQ(magic()->rings[0].active, 1);
  // The reach is (power + 1) * 3.5, here 14; an ordinary Jove hit with power 0 gives the 3.5 seen
  // in the ring test.
  EXPECT_FLOAT_EQ(magic()->rings[0].outer, (3.0f + 1.0f) * 3.5f);  // power 3 in scripted mode
  EXPECT_EQ(rec_.voices.back().cue, "JovianBoom2");
  // Compares the whole list since set-up, so an extra, missing or reordered feedback call fails
  // too.
  EXPECT_EQ(rec_.feedback, (std::vector<int32_t>{1, 24, 8, 1}));
  frame();
  EXPECT_EQ(magic()->boom2, 1);  // cleared only by Jove's own step

  MAGIC_endByScript(player_);
  EXPECT_EQ(data()->activeMagic, MAGIC_NONE);
  EXPECT_EQ(magic()->scripted, 0);
  // The normal drain level must come back, or the zero set by the script would remain after it.
  EXPECT_FLOAT_EQ(data()->magicDrainLevel, MAGIC_HERC_DRAIN);
}

// Without a record (no set-up yet) every call does nothing.
TEST_F(Magic, CallsBeforeTheSetUpDoNothing) {
  // This caster has a data block but MAGIC_playerSetup is never called for it, so it has no magic
  // record.
  Body* bare = body(kCasterKind, 0, 0);
  PlayerDataBlock* d = testPlayerData(bare->rec);
  d->blood = 5.0f;
  MAGIC_start(bare->rec, MAGIC_JOVE);
  EXPECT_EQ(d->activeMagic, MAGIC_NONE);
  MAGIC_hitEffect(bare->rec, bare->rec);
  MAGIC_deathEffect(bare->rec, bare->rec);
  EXPECT_EQ(MAGIC_frameTask(reinterpret_cast<uintptr_t>(bare->rec)), 1);
  EXPECT_TRUE(rec_.voices.empty());
}

// The same with the shell's sound engine: the audio thread reads the
// followed position on its own; ending the magic and freeing the player
// stop every voice that reads it first (debug builds abort when a followed
// position is freed under a live voice).
class MagicSound : public Magic {
 protected:
  void SetUp() override {
    PF_clockSetManual(1);
    PF_headlessSoundSetRate(8000);
    // Cleared before the base SetUp installs the table; with no recorded sound calls the magic
    // uses the shell's engine.
    fx_.playSound = nullptr;
    fx_.stopSound = nullptr;
    fx_.soundPlaying = nullptr;
    Magic::SetUp();
    if (HasFatalFailure()) return;
    SbwWaveBank w;
    w.name = "dorranwaves";
    w.waves = {SBW_tone(8000, 1, 8000, 400.0, 4000)};
    SbwTrack once, loop;
    once.waves = {{"dorranwaves", 0}};
    // Both tracks play the same wave; only the loop flag differs.
    loop = once;
    loop.loop = 1;
    SbwSoundBank s;
    s.sounds.resize(2);
    // Both sounds are 3D so that they take a position.
    s.sounds[0].is3D = s.sounds[1].is3D = 1;
    s.sounds[0].tracks = {once};
    s.sounds[1].tracks = {loop};
    // Attack and end share the one-shot sound, and the loop cue gets the looping one.
    s.cues = {{"Magic-Herc-Attack", {0}}, {"Magic-Herc-Loop", {1}}, {"Magic-Herc-End", {0}}};
    std::vector<uint8_t> bytes;
    ASSERT_EQ(SBW_buildWaveBank(w, &bytes), 1);
    ASSERT_EQ(SBW_writeFile("Dorran.wwb", bytes), 1);
    ASSERT_EQ(SBW_buildSoundBank(s, &bytes), 1);
    ASSERT_EQ(SBW_writeFile("Dorran.wsb", bytes), 1);
    SOUND_setEnabled(1);
    SOUND_init(1u << 20);
    ASSERT_NE(SOUND_loadResidentBank("Dorran"), nullptr) << sound_lastError();
  }
  // The magic goes while the engine still runs, so its voices are stopped before the positions
  // they read are freed. The base TearDown then frees the casters again, which must do no harm.
  void TearDown() override {
    for (auto& b : bodies_)
      if (b->cls.typeCode == kCasterKind) MAGIC_free(b->rec);
    SOUND_shutdown();
    Magic::TearDown();
    PF_headlessSoundSetRate(0);
  }
  // Voices in use that follow a position.
  static int32_t following(const float* position) {
    int32_t n = 0;
    for (int32_t i = 0; i < SOUND_VOICES; ++i) {
      const SoundVoice* v = sound_getVoice(i);
      if (v && v->inUse && v->follow) n += position == nullptr || v->position == position;
    }
    return n;
  }
};

TEST_F(MagicSound, TheLoopFollowsTheRecordAndStopsBeforeThePlayerGoes) {
  for (int32_t kind : {MAGIC_HERC, MAGIC_JOVE}) {
    data()->blood = 10.0f;
    MAGIC_start(player_, kind);
    frames(10);
    // Together the two counts show that exactly one voice follows a position and that it is the
    // record's own.
    ASSERT_EQ(following(magic()->soundPosition), 1) << kind;
    EXPECT_EQ(following(nullptr), 1);
    // The player moves: the record's position follows it.
    bodies_[0]->link.local.m[3][0] = 4.0f;
    // One frame is enough for the record to copy the player's new place into the followed
    // position.
    frames(1);
    EXPECT_FLOAT_EQ(magic()->soundPosition[0], 4.0f);
    MAGIC_end(player_);
    EXPECT_EQ(following(nullptr), 0) << kind;
  }
  MAGIC_start(player_, MAGIC_HERC);
  frames(10);
  ASSERT_EQ(following(nullptr), 1);
  MAGIC_free(player_);  // the record goes with its voices stopped
  EXPECT_EQ(following(nullptr), 0);
  // The frame task still runs for a player whose record is gone, and must do so without touching
  // it.
  frames(3);
}

}  // namespace EMBER_TEST_FILE
