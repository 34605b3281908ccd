/*
 * Checks how a player's weapons react to level changes, weapon switches and trail updates. The
 * tests start from a player spawned by the fixture, call the weapon and player functions on it,
 * and read the results from its data block, the model links and the animation tables kept per
 * weapon kind. Model swaps and trail calls come back as strings recorded by fake hooks, so
 * arguments and order are compared together. Hooks must be in place before the spawn, and
 * recordings are cleared before the step under test.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/player_fixture.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"

namespace EMBER_TEST_FILE {

namespace {

class WeaponTest : public PlayerUp {
 protected:
  void SetUp() override {
    PlayerUp::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // spawn would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // The hook lambda captures nothing and reaches this test's vector through the static pointer,
    // which therefore has to be set before anything can swap a model.
    s_swaps = &swaps_;
    // Starting from the installed hooks keeps the base fixture's checkpoint and plane mask fakes;
    // an empty struct would drop them.
    GameLevelHooks level = g_gameHooks.level;
    level.GAMENT_swapModel = [](EntityRec* e, const char* model, const char*) {
      s_swaps->push_back(std::string(e->name) + " " + model);
      return 1;
    };
    GAME_setLevelHooks(&level);
    p_ = spawn();
    ASSERT_NE(p_, nullptr);
  }
  void TearDown() override {
    // The vector dies with the test object while the static pointer lives on, so it is reset here.
    s_swaps = nullptr;
    PlayerUp::TearDown();
  }

  // The file name of each replaced entry of a weapon's table.
  static std::map<int32_t, std::string> names(int32_t kind) {
    std::map<int32_t, std::string> out;
    AnimTable* table = ANIMTAB_playerTable(kind);
    // A missing entry and one without a name both give an empty string, so the map has the same
    // six keys each time and two maps compare entry by entry.
    for (int32_t id : {32, 35, 37, 38, 40, 41}) {
      AnimTableEntry* e = ANIMTAB_find(table, id);
      out[id] = e && e->name ? e->name : "";
    }
    return out;
  }
  // The player's link the weapon's first object rides on, or none.
  static HX_MTXLINK* parentOf(EntityRec* weapon) { return MODEL_getLink(ext(weapon)->model, 0)->parent; }
  HX_MTXLINK* playerLink(const char* name) { return MODEL_findLink(ext(p_)->model, name); }

  static inline std::vector<std::string>* s_swaps = nullptr;
  std::vector<std::string> swaps_;
  EntityRec* p_ = nullptr;
};

TEST_F(WeaponTest, FourWeaponsThreeDormantAndTheHelmetActive) {
  PlayerDataBlock* d = data(p_);
  const char* const names[4] = {"player1_sword", "player1_axe", "player1_gauntlets", "player1_helmet"};
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EntityRec* w = d->weapons[i];
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(names[i], w->name);
    EXPECT_EQ(WEAPON_CLASS_TYPE, w->cls->typeCode);
    EXPECT_TRUE(ext(w)->gameFlags & WEAPON_GAMEFLAG);
    ASSERT_NE(ext(w)->model, nullptr);
  }
  // The sword is the current weapon and was woken by the switch.
  EXPECT_FALSE(dormant(d->weapons[0]));
  EXPECT_TRUE(dormant(d->weapons[1]));
  EXPECT_TRUE(dormant(d->weapons[2]));
  EXPECT_FALSE(dormant(d->weapons[3]));
  // The awake sword has a count of 0 and the sleeping axe exactly 1, so a missed wake or a doubled
  // sleep shows here even if the flags look right.
  EXPECT_EQ(0, d->weapons[0]->dormantCount);
  EXPECT_EQ(1, d->weapons[1]->dormantCount);
  // The models ride on the player's bones.
  EXPECT_EQ(playerLink("cpBipDorran Sword"), parentOf(d->weapons[0]));
  EXPECT_EQ(playerLink("cpBipDorran Head"), parentOf(d->weapons[3]));
  // If both the bone lookup and the sword's parent were null, the equality above would still hold;
  // this rules that out.
  EXPECT_NE(playerLink("cpBipDorran Sword"), nullptr);
}

TEST_F(WeaponTest, ALevelNotAboveTheCurrentChangesNothingButReattaches) {
  WEAPON_setLevel(p_, WEAPON_SWORD, 2);
  // Drops the swap recorded by the raise to 2, so the final check covers only the calls in the
  // loop.
  swaps_.clear();
  const auto before = names(WEAPON_SWORD);
  for (int32_t level : {2, 1, 0}) {
    SCOPED_TRACE(level);
    WEAPON_setLevel(p_, WEAPON_SWORD, level);
    EXPECT_EQ(2, data(p_)->weaponLevels[0]);
    EXPECT_EQ(before, names(WEAPON_SWORD));
    EXPECT_EQ(playerLink("cpBipDorran Sword"), parentOf(data(p_)->weapons[0]));
  }
  EXPECT_TRUE(swaps_.empty());
}

TEST_F(WeaponTest, RaisingAppliesTheReplacementsOfTheLevelsPassed) {
  WEAPON_setLevel(p_, WEAPON_SWORD, 1);
  swaps_.clear();
  WEAPON_setLevel(p_, WEAPON_SWORD, 3);
  EXPECT_EQ(3, data(p_)->weaponLevels[0]);
  // Five entries move to ADDMOVES files, while 41 still has the file it has at level zero.
  const std::map<int32_t, std::string> expected = {
      {32, "Sword/ADDMOVES/SpinSlash_d"},      {35, "Sword/ADDMOVES/ShoulderBarge_d"},
      {37, "Sword/ADDMOVES/OverheadStrike_b"}, {38, "Sword/ADDMOVES/SpinReverseKick_b"},
      {40, "Sword/ADDMOVES/SpinReverseStab_b"}, {41, "Sword/WebOfDeath"},
  };
  EXPECT_EQ(expected, names(WEAPON_SWORD));
  // Going from 1 to 3 swaps the model once, straight to that of the final level. File numbers run
  // one ahead of levels: level 3 gives sword04.
  EXPECT_EQ(std::vector<std::string>{"player1_sword $(GLOBAL)/chars/dorran/sword04"}, swaps_);
  EXPECT_FLOAT_EQ(4.0f, WEAPON_getDamage(p_));
  data(p_)->activeMagic = 1;
  // The speed is stored in the data block, so writing activeMagic directly takes effect only after
  // this refresh.
  PLAYER_refreshAttackSpeed(p_);
  EXPECT_FLOAT_EQ(1.265f, data(p_)->attackSpeed);
}

TEST_F(WeaponTest, TheAxeHasNoReplacements) {
  const auto before = names(WEAPON_AXE);
  WEAPON_setLevel(p_, WEAPON_AXE, 4);
  EXPECT_EQ(before, names(WEAPON_AXE));
  EXPECT_EQ(4, data(p_)->weaponLevels[1]);
  // Damage is looked up for the player's current kind, so the axe must be selected first. The
  // level set beforehand then counts: 14 instead of the 2 of its level 0 row.
  PLAYER_setWeaponKind(p_, WEAPON_AXE);
  EXPECT_FLOAT_EQ(14.0f, WEAPON_getDamage(p_));
  EXPECT_FLOAT_EQ(1.344f, data(p_)->attackSpeed);
  // The model follows the current weapon once attached.
  PLAYER_attachWeaponModels(p_);
  EXPECT_EQ(playerLink("cpBipDorran R Axe"), parentOf(data(p_)->weapons[1]));
}

TEST_F(WeaponTest, LevelsOutsideTheTableChangeNothing) {
  // Both calls go one past the end: levels run from 0 to 4 and weapon kinds from 1 to 3.
  WEAPON_setLevel(p_, WEAPON_SWORD, 5);
  WEAPON_setLevel(p_, 4, 2);
  EXPECT_EQ(0, data(p_)->weaponLevels[0]);
  EXPECT_TRUE(swaps_.empty());
}

TEST_F(WeaponTest, RestoringBaseAnimsLeavesLevelZeroFilesWithoutCopies) {
  WEAPON_setLevel(p_, WEAPON_SWORD, 4);
  WEAPON_setLevel(p_, WEAPON_GAUNTLETS, 4);
  WEAPON_restoreBaseAnims();
  const std::map<int32_t, std::string> sword = {
      {32, "Sword/SpinSlash"},       {35, "Sword/ShoulderBarge"},   {37, "Sword/OverheadStrike"},
      {38, "Sword/SpinReverseKick"}, {40, "Sword/SpinReverseStab"}, {41, "Sword/WebOfDeath"},
  };
  const std::map<int32_t, std::string> gauntlets = {
      {32, "Gauntlets/swipe3"},    {35, "Gauntlets/slash3"},           {37, "Gauntlets/Spin_slash"},
      {38, "Gauntlets/swipe3_with_kick"}, {40, "Gauntlets/Rightstab"}, {41, "Gauntlets/Uppercut"},
  };
  EXPECT_EQ(sword, names(WEAPON_SWORD));
  EXPECT_EQ(gauntlets, names(WEAPON_GAUNTLETS));
  // Goes through every entry of all three tables, not just the six that names() reads.
  for (int32_t kind = 1; kind <= 3; kind++) {
    AnimTable* table = ANIMTAB_playerTable(kind);
    for (int32_t i = 0; i < table->count; i++) EXPECT_FALSE(table->entries[i].state & ANIMTAB_OWNED) << kind << " " << i;
  }
}

TEST_F(WeaponTest, LevelDataAndDamageByKind) {
  struct Case {
    int32_t kind;
    int32_t level;
    int32_t magic;
    float damage;
    float speed;
  };
  const Case cases[] = {
      {0, 0, 0, 0.0f, 1.0f},      {1, 0, 0, 0.8f, 0.95f},   {1, 4, 1, 10.0f, 1.4375f},
      {2, 0, 0, 2.0f, 1.12f},     {3, 2, 0, 3.0f, 0.99f},   {3, 2, 1, 3.0f, 1.155f},
  };
  for (const Case& c : cases) {
    // Packs kind and level into one number for the failure message: kind 3 at level 2 shows as 32.
    SCOPED_TRACE(c.kind * 10 + c.level);
    const WeaponLevelData* row = WEAPON_levelRow(c.kind, c.level);
    EXPECT_FLOAT_EQ(c.damage, c.magic ? row->damageMagic1 : row->damage);
    EXPECT_FLOAT_EQ(c.speed, c.magic ? row->attackSpeedMagic1 : row->attackSpeed);
  }
  EXPECT_EQ(nullptr, WEAPON_levelRow(0, 0)->model);
  EXPECT_STREQ("gauntlets5", WEAPON_levelRow(3, 4)->model);
  data(p_)->weaponKind = 5;
  // The statement runs in a child process, so its exit with code 1 leaves this test running and
  // the player intact for the next check.
  EXPECT_EXIT(WEAPON_getLevelData(p_), testing::ExitedWithCode(1), "Unknown weapon type '5'\n");
  EXPECT_EXIT(WEAPON_getDamage(p_), testing::ExitedWithCode(1), "Unknown weapon type '5'\n");
  // Puts back a known kind so that teardown does not run with 5.
  data(p_)->weaponKind = 1;
}

class TrailTest : public WeaponTest {
 protected:
  void SetUp() override {
    WeaponTest::SetUp();
    if (HasFatalFailure()) return;
    // The trail update feeds nothing unless this point is valid.
    ext(p_)->tracked[0].valid = 1;
    fakes_.calls.clear();
  }
  std::vector<std::string> feed() {
    fakes_.calls.clear();
    PLAYER_updateWeaponTrails(p_);
    return fakes_.calls;
  }
  // Takes the attack key off the volume that follows the bone.
  void endSwing(const char* bone) {
    const int32_t b = ANM_findBone(ext(p_)->model->animator, bone);
    HitVolumeSet* set = ext(p_)->hitVolumes;
    ASSERT_NE(set, nullptr);
    // No break after a match, since several volumes may follow the same bone.
    for (int32_t i = 0; i < set->capacity; i++)
      if (set->volumes[i].bone == b) set->volumes[i].attackVar = -1;
  }
};

TEST_F(TrailTest, TheSwingFeedsTheTrailAndItsEndReleasesIt) {
  ASSERT_NE(ext(p_)->collisionAnim, nullptr);
  // The trailing 1 is the interpolate argument; the axe, gauntlet and blood trails get 0.
  EXPECT_EQ((std::vector<std::string>{"offsets sword_trail_1 0,0,0.3 0,0,1.3", "add sword_trail_1 1"}), feed());
  // The hit volume follows the "COLL:" bone, not the bone of the same name that the model rides
  // on.
  endSwing("COLL:cpBipDorran Sword");
  EXPECT_EQ((std::vector<std::string>{"offsets sword_trail_1 0,0,0.3 0,0,1.3", "release sword_trail_1"}), feed());
}

TEST_F(TrailTest, TheAxeAndTheGauntletsFeedTheirTrails) {
  PLAYER_setWeaponKind(p_, WEAPON_AXE);
  // Set again after each switch, so the result does not depend on what changing weapons does to
  // the point.
  ext(p_)->tracked[0].valid = 1;
  EXPECT_EQ((std::vector<std::string>{"offsets sword_trail_1 0,0,-0.2 0,0,1", "add sword_trail_1 0"}), feed());
  PLAYER_setWeaponKind(p_, WEAPON_GAUNTLETS);
  ext(p_)->tracked[0].valid = 1;
  EXPECT_EQ((std::vector<std::string>{"offsets sword_trail_1 0,0.2,0.15 0,-0.6,0.1", "add sword_trail_1 0",
                                      "offsets sword_trail_2 0,0.2,0.15 0,-0.6,0.1", "add sword_trail_2 0"}),
            feed());
}

TEST_F(TrailTest, BloodTrailsFollowWhileActiveAndEndWhenFull) {
  struct Case {
    int32_t flags;
    std::vector<std::string> blood;
  };
  const Case cases[] = {
      {0, {}},
      {1, {"add sword_blood_trail_1 0"}},
      {1 | 8, {"release sword_blood_trail_1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Index 2 is sword_blood_trail_1. Flag 1 alone adds a point; with 8 also set the trail is
    // released instead.
    fakes_.trailFlags[2] = c.flags;
    std::vector<std::string> expected = {"offsets sword_trail_1 0,0,0.3 0,0,1.3", "add sword_trail_1 1"};
    expected.insert(expected.end(), c.blood.begin(), c.blood.end());
    EXPECT_EQ(expected, feed());
  }
}

TEST_F(TrailTest, NothingWithoutAValidPointOrAWeapon) {
  ext(p_)->tracked[0].valid = 0;
  EXPECT_TRUE(feed().empty());
  PLAYER_setWeaponKind(p_, WEAPON_NONE);
  // Valid again, so the empty result can come only from having no weapon.
  ext(p_)->tracked[0].valid = 1;
  EXPECT_TRUE(feed().empty());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
