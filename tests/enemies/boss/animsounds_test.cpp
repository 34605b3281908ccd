// The bosses' anim sounds: the family lists filled through BossLib, bound
// to a boss on every animation it plays with use counts, the items' banks
// opened at creation and given back by the family's last boss, and the
// family banks taken by reference count (game audio and the entities' own
// lists are fakes).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "enemies/boss/animsounds.h"
#include "enemies/boss/boss_fixture.h"
#include "enemies/boss/bosslib.h"

namespace EMBER_TEST_FILE {

namespace {

// Checks the boss sound lists against fake audio and level hooks that write their calls into one
// AsAudio record, which the tests then read. A family list is first given its capacity, then
// filled by animation name. Loading a boss opens the items' banks, and each play empties the
// entity's list and binds the matching items again. The lists belong to the family and not to a
// boss, so two bosses share items, open banks and use counts. Family banks follow a separate path
// of takes and drops.
struct AsBound {
  std::string bank, cue;
  float frame;
};
struct AsAudio {
  // Counts successful opens by name. The release fake gets only a pointer, so it adds to releases
  // and leaves this map as it is.
  std::map<std::string, int> gets;  // bank name -> gets not yet released
  int releases = 0;
  std::vector<int32_t> indexLoads;
  int forceReleases = 0;
  std::vector<AsBound> bound;
  int clears = 0;
  // Stays -1 until a boss's sounds are loaded, so a load that skips the entity's list shows up.
  int32_t entityCapacity = -1;
};
// The fakes are lambdas without captures, so they reach the running test's record through this
// pointer.
AsAudio* g_asAudio = nullptr;
// Only the addresses matter, as non-null bank handles. The first letter picks the slot: 'b' is 98,
// and 98 & 3 = 2, while 'o' is 111 and gives 3.
char g_asBanks[4];

class BossAnimSounds : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be asked for
    // here.
    if (HasFatalFailure()) return;
    savedFront_ = g_gameHooks.front;
    savedLevel_ = g_gameHooks.level;
    g_asAudio = &audio_;
    // "missing" is a bank that cannot be opened.
    g_gameHooks.front.AUDIO_bankGet = [](const char* name) -> void* {
      // Returns before the count, so a failed open leaves no entry in gets.
      if (std::string(name) == "missing") return nullptr;
      g_asAudio->gets[name]++;
      return &g_asBanks[name[0] & 3];
    };
    g_gameHooks.front.AUDIO_bankRelease = [](void*) { g_asAudio->releases++; };
    g_gameHooks.front.AUDIO_bankLoadByIndex = [](int32_t index) -> void* {
      g_asAudio->indexLoads.push_back(index);
      return &g_asBanks[0];
    };
    g_gameHooks.front.AUDIO_bankForceRelease = [](void*) { g_asAudio->forceReleases++; };
    g_gameHooks.level.GAMENT_initAnimSounds = [](EntityRec*, int32_t capacity) {
      g_asAudio->entityCapacity = capacity;
    };
    // Emptying bound here, as a real clear would, lets the tests see whether a play clears before
    // it binds.
    g_gameHooks.level.GAMENT_clearAnimSounds = [](EntityRec*) {
      g_asAudio->clears++;
      g_asAudio->bound.clear();
    };
    g_gameHooks.level.GAMENT_addAnimSound = [](EntityRec*, const char* bank, const char* cue, float frame) {
      g_asAudio->bound.push_back({bank, cue, frame});
      return 1;
    };
    BOSS_setFamilyAnimTable(1, &animTable_);
  }
  void TearDown() override {
    // The bosses go while the fakes are still installed, since killing the last one releases banks
    // through the hooks. The record pointer is cleared only after the hooks are restored, because
    // the fakes use it unchecked.
    killAll();
    boss_clear();
    g_gameHooks.front = savedFront_;
    g_gameHooks.level = savedLevel_;
    g_asAudio = nullptr;
    BossUp::TearDown();
  }
  std::string lastReport() { return luatest::reports().empty() ? std::string() : luatest::reports().back(); }

  AsAudio audio_;
  GameFrontHooks savedFront_;
  GameLevelHooks savedLevel_;
};

TEST_F(BossAnimSounds, TheLibraryFillsTheFamilyListByClassAndAnimationName) {
  // No room, or more room than a script may ask for (whose size in bytes
  // would wrap to one item): no list.
  ASSERT_EQ(run("BossLib.initBossAnimSounds('Diemos2Class', 0, 4)"), 0) << lastReport();
  EXPECT_EQ(BOSS_familyAnimSounds(1), nullptr);
  // 536870913 is 2^29 + 1. If the item size is a multiple of 8, a 32-bit product drops the 2^29
  // part and leaves the size of one item.
  ASSERT_EQ(run("BossLib.initBossAnimSounds('Diemos2Class', 536870913, 4)"), 0) << lastReport();
  EXPECT_EQ(BOSS_familyAnimSounds(1), nullptr);
  ASSERT_EQ(run("BossLib.initBossAnimSounds('diemos1class', 3, 4)"), 0) << lastReport();
  // This pointer is read again after every add below, so adding must not move the list.
  BossAnimSoundList* list = BOSS_familyAnimSounds(1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->capacity, 3);
  EXPECT_EQ(list->entityCapacity, 4);
  EXPECT_EQ(BOSS_familyAnimSounds(0), nullptr);

  struct Case {
    const char* code;
    int32_t countAfter;
  };
  // The rows share one list, so their order matters. A missing cue adds nothing, while a missing
  // frame is stored as 0. A bank that cannot be opened still takes a place, since banks open only
  // at creation. The last row meets a full list, 3 of 3.
  const Case cases[] = {
      {"BossLib.addBossAnimSound('Diemos1Class', 'FIGHTER_WALK', 'bank', 'step', 12)", 1},
      {"BossLib.addBossAnimSound('Diemos1Class', 'fighter_run', 'bank', 'step', 1)", 1},
      {"BossLib.addBossAnimSound('Diemos1Class', 'fighter_idle', 'bank')", 1},
      {"BossLib.addBossAnimSound('Diemos3Class', 'fighter_idle', 'bank', 'sigh')", 2},
      {"BossLib.addBossAnimSound('Diemos1Class', 'fighter_walk', 'missing', 'step', 3)", 3},
      {"BossLib.addBossAnimSound('Diemos1Class', 'fighter_lock', 'bank', 'full', 3)", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(run(c.code), 0) << lastReport();
    EXPECT_EQ(list->count, c.countAfter);
  }
  EXPECT_EQ(list->items[0].animId, enemystates::kWalk);
  EXPECT_STREQ(list->items[0].bankName, "bank");
  EXPECT_STREQ(list->items[0].cueName, "step");
  EXPECT_EQ(list->items[0].frame, 12);
  EXPECT_EQ(list->items[1].animId, enemystates::kIdle);
  EXPECT_EQ(list->items[1].frame, 0);

  // A class of neither family fills the Phobos list.
  BOSS_setFamilyAnimTable(0, &animTable_);
  ASSERT_EQ(run("BossLib.initBossAnimSounds('SwordmanClass', 2, 1)"
                " BossLib.addBossAnimSound('SwordmanClass', 'fighter_hurt', 'b', 'c', 2)"),
            0)
      << lastReport();
  ASSERT_NE(BOSS_familyAnimSounds(0), nullptr);
  EXPECT_EQ(BOSS_familyAnimSounds(0)->count, 1);
}

TEST_F(BossAnimSounds, EachPlayBindsTheItemsOfItsAnimationAndCountsThem) {
  ASSERT_TRUE(BOSS_initAnimSounds(1, 4, 6));
  ASSERT_TRUE(BOSS_addAnimSound(1, "fighter_walk", "bank", "step", 12));
  ASSERT_TRUE(BOSS_addAnimSound(1, "fighter_walk", "bank", "scrape", 20));
  ASSERT_TRUE(BOSS_addAnimSound(1, "fighter_walk", "missing", "lost", 5));
  ASSERT_TRUE(BOSS_addAnimSound(1, "fighter_idle", "other", "sigh", 1));
  BossAnimSoundList* list = BOSS_familyAnimSounds(1);
  // A leftover count, to show that loading a boss starts the counts again from 0.
  list->items[3].useCount = 9;

  EntityRec* a = boss("a");
  ASSERT_NE(a, nullptr);
  BOSS_loadAnimSounds(a);
  EXPECT_EQ(audio_.entityCapacity, 6);
  // Each item holds its own reference.
  EXPECT_EQ(audio_.gets["bank"], 2);
  EXPECT_EQ(audio_.gets["other"], 1);
  // The item stays in the list with a null bank, and plays pass over it: walk has three items but
  // binds two, and this one's use count stays 0.
  EXPECT_EQ(list->items[2].bank, nullptr);
  EXPECT_EQ(list->items[3].useCount, 0);

  AnimTable* table = BOSS_data(a)->animTable;
  BOSS_playAnim(table, enemystates::kWalk, a);
  ASSERT_EQ(audio_.bound.size(), 2u);
  EXPECT_EQ(audio_.bound[0].cue, "step");
  EXPECT_FLOAT_EQ(audio_.bound[0].frame, 12.0f);
  EXPECT_EQ(audio_.bound[1].cue, "scrape");
  BOSS_playAnim(table, enemystates::kWalk, a);
  EXPECT_EQ(list->items[0].useCount, 2);
  EXPECT_EQ(list->items[2].useCount, 0);

  // A disabled item is left out; another animation empties the list first.
  list->items[1].disabled = 1;
  BOSS_playAnim(table, enemystates::kWalk, a);
  // Replaying the same animation clears as well: without that, the three walk plays would have
  // left 2 + 2 + 1 = 5 entries.
  EXPECT_EQ(audio_.bound.size(), 1u);
  const int clears = audio_.clears;
  BOSS_playAnim(table, enemystates::kIdle, a);
  EXPECT_EQ(audio_.clears, clears + 1);
  ASSERT_EQ(audio_.bound.size(), 1u);
  EXPECT_EQ(audio_.bound[0].cue, "sigh");
  EXPECT_EQ(list->items[3].useCount, 1);
}

TEST_F(BossAnimSounds, TheFamilysLastBossGivesTheBanksBack) {
  ASSERT_TRUE(BOSS_initAnimSounds(1, 2, 2));
  ASSERT_TRUE(BOSS_addAnimSound(1, "fighter_walk", "bank", "step", 1));
  ASSERT_TRUE(BOSS_addAnimSound(1, "fighter_idle", "other", "sigh", 1));
  EntityRec* a = boss("a");
  EntityRec* b = boss("b", {3, 0, 0});
  ASSERT_TRUE(a && b);
  BOSS_loadAnimSounds(a);
  BOSS_loadAnimSounds(b);
  // The second boss finds the banks open.
  EXPECT_EQ(audio_.gets["bank"], 1);
  MSG_send(ET_KILL, a);
  upkeep();
  EXPECT_EQ(audio_.releases, 0);
  EXPECT_NE(BOSS_familyAnimSounds(1)->items[0].bank, nullptr);
  MSG_send(ET_KILL, b);
  upkeep();
  // One release for each item, not for each boss. The list itself outlives the bosses, with its
  // bank pointers set back to null.
  EXPECT_EQ(audio_.releases, 2);
  EXPECT_EQ(BOSS_familyAnimSounds(1)->items[0].bank, nullptr);
}

TEST_F(BossAnimSounds, FamilyBanksAreTakenByReferenceCount) {
  struct Case {
    int32_t family;
    int32_t index;
  };
  for (const Case& c : {Case{0, 40}, Case{1, 39}}) {
    SCOPED_TRACE(c.family);
    // Assigned in place, so g_asAudio still points at the record and each family starts from zero
    // counts.
    audio_ = AsAudio();
    BOSS_takeFamilyBank(c.family);
    BOSS_takeFamilyBank(c.family);
    // Two takes load the bank once, so it needs two drops: the first leaves it open and the second
    // releases it.
    ASSERT_EQ(audio_.indexLoads.size(), 1u);
    EXPECT_EQ(audio_.indexLoads[0], c.index);
    EXPECT_NE(BOSS_familyBank(c.family), nullptr);
    BOSS_dropFamilyBank(c.family);
    EXPECT_EQ(audio_.forceReleases, 0);
    BOSS_dropFamilyBank(c.family);
    EXPECT_EQ(audio_.forceReleases, 1);
    EXPECT_EQ(BOSS_familyBank(c.family), nullptr);
    // A drop with nothing held must not release a second time.
    BOSS_dropFamilyBank(c.family);
    EXPECT_EQ(audio_.forceReleases, 1);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
