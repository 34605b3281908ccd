/*
 * Tests UTIL_warpToLevel, whose work comes in two parts. The call itself asks for a location with
 * BE_LOC_ACTIVATE and adds a hook; the player's set-up (weapons, magic, helmet, pickups, flags)
 * follows when that hook runs. The fixture plays the location layer: its handlers record the names
 * and keep the hook, and warp() then calls the hook and answers the calls it made, as text in
 * their order.
 */
#include "frontend/util/warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/util/util_fixture.h"
#include "level/rules/pickups.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace {

// The location layer's two messages, recorded: the activation's names and
// the hooks added and removed.
std::vector<std::string> g_activations;
BeHookCallback g_hook = nullptr;
int g_hooksRemoved = 0;
int g_difficulty = 0;

// A null name becomes "(null)", so that it shows as a mismatch in the test's output instead of
// being read as a string.
std::string text(MsgWord w) {
  const char* s = reinterpret_cast<const char*>(w);
  return s ? s : "(null)";
}
int recordActivate(MsgHandle, MsgHandlerHandle, MsgWord* a) {
  g_activations.push_back(text(a[0]) + "/" + text(a[1]) + "/" + text(a[2]) + " " + text(a[3]));
  return 0;
}
int recordHook(MsgHandle, MsgHandlerHandle, MsgWord* a) {
  EXPECT_EQ(a[1], static_cast<MsgWord>(-1));  // any world, level and location
  g_hook = reinterpret_cast<BeHookCallback>(a[0]);
  return 0;
}
// Counts a removal only if it names the very callback that was added.
int recordRemove(MsgHandle, MsgHandlerHandle, MsgWord* a) {
  if (reinterpret_cast<BeHookCallback>(a[0]) == g_hook) ++g_hooksRemoved;
  return 0;
}
void countDifficulty() { ++g_difficulty; }

class UtilWarp : public UtilFront {
 protected:
  void SetUp() override {
    UtilFront::SetUp();
    if (HasFatalFailure()) return;
    const MsgSignature four = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER);
    for (const char* name : {BE_LOC_ACTIVATE, BE_HOOK_ACTIVATE, BE_HOOK_REMOVE})
      ASSERT_NE(MSG_declare(name, nullptr, four, MSG_IMMEDIATE), nullptr);
    MSG_addHandler(recordActivate, BE_LOC_ACTIVATE, 0);
    MSG_addHandler(recordHook, BE_HOOK_ACTIVATE, 0);
    MSG_addHandler(recordRemove, BE_HOOK_REMOVE, 0);
    g_activations.clear();
    g_hook = nullptr;
    g_hooksRemoved = 0;
    g_difficulty = 0;
    g_gameHooks.enemies.ENEMY_calcDifficulty = countDifficulty;
    PUP_create();
    player_ = entityAt(placedAt(0, 0, 0));
    // The hook gets its player from the playerGlobal slot, which answers this pointer; with none
    // there is no set-up.
    utiltest::g_player = player_;
    IV_settings.weakDorran = 0;
  }
  void TearDown() override {
    PUP_free();
    UtilFront::TearDown();
    for (const char* name : {BE_LOC_ACTIVATE, BE_HOOK_ACTIVATE, BE_HOOK_REMOVE}) MSG_undeclare(name);
  }
  // Warps and lets a location activate; answers the calls made out.
  std::vector<std::string> warp(int32_t level) {
    UTIL_warpToLevel(level);
    // Drops anything the warp itself called, so that the answer holds the hook's calls alone.
    utiltest::g_calls.clear();
    if (g_hook) g_hook(nullptr, nullptr);
    return utiltest::g_calls;
  }
  // The "give" calls of a call list, by pickup names.
  static std::vector<std::string> gifts(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      int32_t type = 0, object = 0;
      // Both numbers are filled only by a line such as "give 3/0"; "helmet 1" fails at its first
      // letter and is passed over.
      if (std::sscanf(c.c_str(), "give %d/%d", &type, &object) != 2) continue;
      out.push_back(std::string(PUP_type(type)->shortName) + "#" + PUP_type(type)->objects[object].name);
    }
    return out;
  }
  static std::vector<std::string> only(const std::vector<std::string>& calls, const char* prefix) {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start, so this keeps the strings
    // that begin with the prefix.
    for (const std::string& c : calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
  EntityRec* player_ = nullptr;
};

struct TargetCase {
  int32_t level;
  const char* expected;
};

TEST_F(UtilWarp, StartLevelGivesTheLocation) {
  // 1 and 14 are the ends of the range; 0, 15 and -1 lie outside it and fall back to
  // Rome/SoR/CX00.
  const TargetCase cases[] = {
      {1, "Demo/Fight/F_HUB TP0"},
      {8, "Deroriz/Hub/E01 TP0"},
      {13, "Rome/SoR/BOSS TP0"},
      {14, "Demo/FightingTest/FIGHTINGTEST_CHAL1 TP0"},
      {0, "Rome/SoR/CX00 TP0"},
      {15, "Rome/SoR/CX00 TP0"},
      {-1, "Rome/SoR/CX00 TP0"},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.level);
    // Emptied for each case, so the comparison also proves that a warp asks for exactly one
    // location.
    g_activations.clear();
    warp(c.level);
    EXPECT_EQ(g_activations, std::vector<std::string>{c.expected});
  }
}

// The calls each set-up begins with, in this order. The helmet call follows, then the level's own
// changes, which may take back a weapon granted here.
const std::vector<std::string> kCommon = {"magic 1 0",  "magic 2 0",  "magic 3 0",
                                          "weapon 1 1", "weapon 2 1", "weapon 3 1"};

// Start levels outside 1..14 and those without a row get the common part
// only; the helmet shows for 0, 5, 12 and 13.
TEST_F(UtilWarp, CommonSetUpOnly) {
  for (int32_t level : {15, -1, 0, 1, 4, 14}) {
    SCOPED_TRACE(level);
    std::vector<std::string> expected = kCommon;
    expected.push_back(level == 0 ? "helmet 1" : "helmet 0");
    EXPECT_EQ(warp(level), expected);
  }
}

TEST_F(UtilWarp, ActivationRemovesTheHookAndDerivesTheDifficulty) {
  warp(3);
  // The hook serves one activation: left in place, it would set the player up again at the next
  // location.
  EXPECT_EQ(g_hooksRemoved, 1);
  EXPECT_EQ(g_difficulty, 1);
}

TEST_F(UtilWarp, LevelEightTakesAxeAndGauntletsAndSetsOnlyDoneSoR) {
  const std::vector<std::string> calls = warp(8);
  std::vector<std::string> expected = kCommon;
  // Weapons 2 and 3 are in the list twice, granted by the common part and then taken away. The
  // order matters, since the later call decides what the player holds.
  expected.insert(expected.end(), {"helmet 0", "weapon 2 0", "weapon 3 0", "flag doneSoR 1"});
  EXPECT_EQ(calls, expected);
}

TEST_F(UtilWarp, LevelTwoGrantsTheSameWhateverWeakDorran) {
  for (int32_t weak : {0, 1}) {
    SCOPED_TRACE(weak);
    IV_settings.weakDorran = weak;
    const std::vector<std::string> calls = warp(2);
    EXPECT_EQ(gifts(calls), (std::vector<std::string>{"Sword#Basic", "Magic#Herculean"}));
    EXPECT_EQ(only(calls, "flag"), (std::vector<std::string>{"flag doneSoR 1", "flag levelStarted 1"}));
  }
}

TEST_F(UtilWarp, LevelThreeLeavesTheFurtherGrantsOutWhenWeak) {
  // The grants made whatever the setting; with weakDorran at 0 the five inserted below follow
  // them, which makes ten.
  const std::vector<std::string> base = {"Sword#Basic", "Axe#Basic", "Magic#Herculean", "See#Limiter1",
                                         "See#Damage1"};
  std::vector<std::string> full = base;
  full.insert(full.end(), {"Sword#Level2", "HealthSlot#1", "HealthSlot#2", "Gauge#Sword", "See#HealthPartial"});
  IV_settings.weakDorran = 0;
  EXPECT_EQ(gifts(warp(3)), full);
  IV_settings.weakDorran = 1;
  const std::vector<std::string> calls = warp(3);
  EXPECT_EQ(gifts(calls), base);
  // The setting holds back pickups only: the weak run still loses weapon 3 and sets its six flags.
  EXPECT_EQ(only(calls, "weapon 3 0").size(), 1u);
  EXPECT_EQ(only(calls, "flag").size(), 6u);
}

// Every grant of every level names a real pickup, and the largest lists fit
// the pickups' frame-sync table.
TEST_F(UtilWarp, EveryGrantNamesAPickup) {
  // A grant whose name finds no pickup would show as a "no pickup" line here, so the capture spans
  // the warps to all the levels.
  testing::internal::CaptureStderr();
  for (int32_t level = 0; level <= 14; ++level) {
    SCOPED_TRACE(level);
    const size_t n = gifts(warp(level)).size();
    // One hook call makes all of a level's grants, so the whole list has to fit the table at once.
    EXPECT_LE(n, static_cast<size_t>(PUP_FRAME_SYNC_SLOTS));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("no pickup"), std::string::npos);
  // Exact counts that tie the test to the grant lists: a grant added to level 13 changes the 47.
  EXPECT_EQ(gifts(warp(13)).size(), 47u);
  const std::vector<std::string> g5 = gifts(warp(5));
  // Repeats are not merged: a pickup listed three times is given three times.
  EXPECT_EQ(std::count(g5.begin(), g5.end(), "Gauge#Axe"), 3);
  EXPECT_EQ(std::count(g5.begin(), g5.end(), "HealthSlot#11"), 1);
  EXPECT_EQ(std::count(g5.begin(), g5.end(), "HealthSlot#12"), 0);
}

TEST_F(UtilWarp, NoPlayerNoSetUp) {
  utiltest::g_player = nullptr;
  EXPECT_TRUE(warp(13).empty());
  // The difficulty is derived even without a player, though level 13's 47 gifts and the common
  // part are all left out.
  EXPECT_EQ(g_difficulty, 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
