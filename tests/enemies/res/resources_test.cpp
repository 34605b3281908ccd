// Resource groups of the enemy types: loading by group, use counts, flushes
// now and on the last free, the shared group loader and releaser over the
// written swordsman, and animation files counted across types.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "enemies/res/res_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using restest::g_rec;
using restest::text;

// Fake type callbacks of the Swordman: they record their calls and mark the
// group present or not, as the shared loader and releaser do.
void resFakeLoad(int32_t argument, int32_t group) {
  g_rec->calls.push_back(text("load", argument, group));
  ENEMY_typeResources(ENEMY_TYPE_SWORDMAN)->groups[group].present = 1;
}
void resFakeRelease(int32_t group) {
  g_rec->calls.push_back(text("release", group, 0));
  ENEMY_typeResources(ENEMY_TYPE_SWORDMAN)->groups[group].present = 0;
}

using EnemyResources = ResUp;

TEST_F(EnemyResources, LoadingAGroupRunsTheLoaderForGroupZeroAndItsCompanions) {
  struct Case {
    int32_t group;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0, {"load(7,0)"}},
      {1, {"load(7,0)", "load(7,1)", "load(7,2)"}},
      {2, {"load(7,0)", "load(7,2)"}},
      {4, {"load(7,0)", "load(7,4)"}},
  };
  for (const Case& c : cases) {
    ENEMY_resourcesClear();
    rec_.calls.clear();
    ENEMY_setTypeCallbacks(ENEMY_TYPE_SWORDMAN, resFakeLoad, resFakeRelease);
    ENEMY_loadTypeGroup(ENEMY_TYPE_SWORDMAN, 7, c.group);
    EXPECT_EQ(c.calls, rec_.calls) << "group " << c.group;
    EXPECT_EQ(1, ENEMY_isTypeGroupLoaded(ENEMY_TYPE_SWORDMAN, c.group));
    // A present group loads nothing more.
    rec_.calls.clear();
    ENEMY_loadTypeGroup(ENEMY_TYPE_SWORDMAN, 7, c.group);
    EXPECT_TRUE(rec_.calls.empty());
  }
  // Type -1 (an unknown class name) and groups out of range do nothing.
  ENEMY_loadTypeGroup(-1, 7, 0);
  ENEMY_loadTypeGroup(ENEMY_TYPE_SWORDMAN, 7, 6);
  ENEMY_flushTypeGroup(-1, 0);
  EXPECT_EQ(0, ENEMY_isTypeGroupLoaded(-1, 0));
}

TEST_F(EnemyResources, FlushingReleasesGroupsInTheirOrder) {
  struct Case {
    int32_t group;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0, {"release(5,0)", "release(4,0)", "release(3,0)", "release(2,0)", "release(1,0)", "release(0,0)"}},
      {1, {"release(1,0)", "release(2,0)"}},
      {2, {}},
      {3, {"release(3,0)"}},
  };
  for (const Case& c : cases) {
    ENEMY_resourcesClear();
    ENEMY_setTypeCallbacks(ENEMY_TYPE_SWORDMAN, resFakeLoad, resFakeRelease);
    ENEMY_loadTypeGroup(ENEMY_TYPE_SWORDMAN, 0, c.group);
    rec_.calls.clear();
    ENEMY_flushTypeGroup(ENEMY_TYPE_SWORDMAN, c.group);
    EXPECT_EQ(c.calls, rec_.calls) << "group " << c.group;
  }
}

TEST_F(EnemyResources, AFlushWhileAnEnemyLivesWaitsForTheLastFree) {
  ENEMY_setTypeCallbacks(ENEMY_TYPE_SWORDMAN, resFakeLoad, resFakeRelease);
  EntityRec* a = swordsman("a");
  EntityRec* b = swordsman("b");
  ASSERT_TRUE(a && b);
  EnemyTypeResources* t = ENEMY_typeResources(ENEMY_TYPE_SWORDMAN);
  EXPECT_EQ(2, t->alive);
  // The type's init and the common init each count a use of group 0.
  EXPECT_EQ(4, t->groups[0].uses);
  rec_.calls.clear();
  ENEMY_flushTypeGroup(ENEMY_TYPE_SWORDMAN, 0);
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(1, t->groups[0].flushPending);
  kill(a);
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(1, t->alive);
  kill(b);
  const std::vector<std::string> order = {"release(5,0)", "release(4,0)", "release(3,0)",
                                          "release(2,0)", "release(1,0)", "release(0,0)"};
  EXPECT_EQ(order, rec_.calls);
  EXPECT_EQ(0, t->alive);
  EXPECT_EQ(0, t->groups[0].uses);
  EXPECT_EQ(0, t->groups[0].flushPending);
  // The databases are purged: the model nobody holds is gone.
  EXPECT_EQ(nullptr, DB_findModel(restest::kModel));
}

TEST_F(EnemyResources, AVariantMovesTheUseToItsGroup) {
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  EnemyTypeResources* t = ENEMY_typeResources(ENEMY_TYPE_SWORDMAN);
  ENEMY_setShade(e, 1);
  EXPECT_EQ(1, t->groups[ENEMY_GROUP_SHADE].uses);
  ENEMY_setShade(e, 0);
  EXPECT_EQ(0, t->groups[ENEMY_GROUP_SHADE].uses);
  kill(e);
  EXPECT_EQ(0, t->groups[0].uses);
}

// Two fixture types' tables: both name the idle clip.
AnimTableEntry g_resEntriesA[] = {{1, "swordman_idle", 1, 30.0f, 0, 0}, {2, "swordman_walk", 1, 30.0f, 0, 0}};
AnimTableEntry g_resEntriesB[] = {{5, "swordman_idle", 1, 30.0f, 0, 0}};
AnimTable g_resTableA = {g_resEntriesA, 2, "$(GLOBAL)/chars/swordman", nullptr, 0, nullptr};
AnimTable g_resTableB = {g_resEntriesB, 1, "$(GLOBAL)/chars/swordman", nullptr, 0, nullptr};

TEST_F(EnemyResources, TwoTypesShareAnAnimationFileUntilTheLastReference) {
  const int32_t before = DB_getAniNameCount();
  ENEMY_loadGroupRows(ENEMY_TYPE_AXEMAN, restest::kSwordRows, &g_resTableA, 0);
  const int32_t afterFirst = DB_getAniNameCount();
  ENEMY_loadGroupRows(ENEMY_TYPE_TWOSWORDS, restest::kSwordRows, &g_resTableB, 0);
  // The second type reads no file the first one read.
  EXPECT_EQ(afterFirst, DB_getAniNameCount());
  EXPECT_GT(afterFirst, before);
  EXPECT_EQ(2, ENEMY_animRefCount(restest::kIdle));
  EXPECT_EQ(1, ENEMY_animRefCount(restest::kWalk));
  EXPECT_TRUE(g_resEntriesA[0].state & ANIMTAB_LOADED);
  EXPECT_TRUE(g_resEntriesB[0].state & ANIMTAB_LOADED);
  ENEMY_releaseGroupRows(ENEMY_TYPE_AXEMAN, restest::kSwordRows, &g_resTableA, 0);
  EXPECT_FALSE(g_resEntriesA[0].state & ANIMTAB_LOADED);
  EXPECT_EQ(1, ENEMY_animRefCount(restest::kIdle));
  EXPECT_NE(nullptr, DB_findAni(restest::kIdle));
  EXPECT_EQ(nullptr, DB_findAni(restest::kWalk));
  ENEMY_releaseGroupRows(ENEMY_TYPE_TWOSWORDS, restest::kSwordRows, &g_resTableB, 0);
  EXPECT_EQ(0, ENEMY_animRefCount(restest::kIdle));
  EXPECT_EQ(nullptr, DB_findAni(restest::kIdle));
}

TEST_F(EnemyResources, GroupZeroLoadsAndDropsTheTableBanksAndSpawnAnimations) {
  EnemySpawnAnim* spawn = ENEMY_addSpawnAnim(ENEMY_TYPE_AXEMAN, "$(GLOBAL)/chars/swordman/swordman_attack.ANI",
                                             "ss_upFromGround", 3);
  ASSERT_NE(spawn, nullptr);
  ENEMY_loadGroupRows(ENEMY_TYPE_AXEMAN, restest::kSwordRows, &g_resTableA, 0);
  EXPECT_EQ(1, ENEMY_isTypeGroupLoaded(ENEMY_TYPE_AXEMAN, 0));
  EXPECT_NE(nullptr, ENEMY_typeResources(ENEMY_TYPE_AXEMAN)->models[0]);
  EXPECT_EQ(1, spawn->loaded);
  EXPECT_EQ((std::vector<int32_t>{29, 38}), rec_.banksLoaded);
  EXPECT_EQ(restest::bankOf(29), ENEMY_typeBank(ENEMY_TYPE_AXEMAN));
  // A group without a row of its own loads nothing and stays absent.
  ENEMY_loadGroupRows(ENEMY_TYPE_AXEMAN, restest::kSwordRows, &g_resTableA, 3);
  EXPECT_EQ(0, ENEMY_isTypeGroupLoaded(ENEMY_TYPE_AXEMAN, 3));
  ENEMY_releaseGroupRows(ENEMY_TYPE_AXEMAN, restest::kSwordRows, &g_resTableA, 0);
  EXPECT_EQ(0, ENEMY_isTypeGroupLoaded(ENEMY_TYPE_AXEMAN, 0));
  EXPECT_EQ(0, spawn->loaded);
  EXPECT_FALSE(g_resEntriesA[0].state & ANIMTAB_LOADED);
  EXPECT_EQ(2u, rec_.banksReleased.size());
  EXPECT_EQ(nullptr, ENEMY_typeBank(ENEMY_TYPE_AXEMAN));
  DB_purgeModels();
  EXPECT_EQ(nullptr, DB_findModel(restest::kModel));
}

}  // namespace

namespace {

const EnemyVariantRow kResMissingRows[] = {{0, "$(GLOBAL)/chars/nobody/nobody", "$(GLOBAL)/chars/nobody/nobody"},
                                           {7, nullptr, nullptr}};

// The row goes without them, and one line names each file.
TEST_F(EnemyResources, AMissingModelOrAnimationFileLeavesTheRowUnbound) {
  testing::internal::CaptureStderr();
  ENEMY_loadGroupRows(ENEMY_TYPE_GIMP, kResMissingRows, &g_resTableA, 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_THAT(said, testing::ContainsRegex("model \"(.*/)?chars/nobody/nobody\\.hxd\" not loaded: the file is missing\n"));
  EXPECT_THAT(said,
              testing::ContainsRegex("enemy clip \"(.*/)?chars/nobody/nobody\\.ANI\" not loaded: the file is missing\n"));
  EnemyTypeResources* t = ENEMY_typeResources(ENEMY_TYPE_GIMP);
  EXPECT_EQ(nullptr, t->models[0]);
  EXPECT_EQ(nullptr, t->anims[0]);
  EXPECT_EQ(1, ENEMY_isTypeGroupLoaded(ENEMY_TYPE_GIMP, 0));
  ENEMY_releaseGroupRows(ENEMY_TYPE_GIMP, kResMissingRows, &g_resTableA, 0);
  EXPECT_EQ(0, ENEMY_isTypeGroupLoaded(ENEMY_TYPE_GIMP, 0));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
