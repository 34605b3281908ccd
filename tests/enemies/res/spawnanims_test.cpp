// Spawn animations: records by name and path, ids, preload and flush, and
// spawning an enemy with and without a known animation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/core/states.h"
#include "enemies/res/res_fixture.h"
#include "world/anim/animnode.h"

namespace EMBER_TEST_FILE {

namespace {

using restest::g_rec;

// Carries the extension, which restest::kAttack leaves off. A record can be looked up by this path
// as well as by its name.
const char* const kSpawnAttackFile = "$(GLOBAL)/chars/swordman/swordman_attack.ANI";

int32_t g_spawnMessages;
// Counts the spawn messages in a global, since a plain handler function has no fixture to write
// to.
int spawnMessageHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_spawnMessages++;
  return 0;
}

class EnemySpawns : public ResUp {
 protected:
  void SetUp() override {
    ResUp::SetUp();
    if (HasFatalFailure()) return;
    // The global outlives a test, so it starts again from zero here.
    g_spawnMessages = 0;
    MSG_addHandler(spawnMessageHandler, ENEMY_SPAWN, 0);
  }
  void TearDown() override {
    // Taken off before the base tear-down kills the enemies. A handler left in place would go on
    // counting in later tests.
    MSG_removeHandler(spawnMessageHandler, ENEMY_SPAWN);
    ResUp::TearDown();
  }
};

TEST_F(EnemySpawns, RecordsAreFoundByNameOrPathInAnyCase) {
  EnemySpawnAnim* r = ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, kSpawnAttackFile, "ss_upFromGround", 4);
  ASSERT_NE(r, nullptr);
  // A second record of the name is the first one, unchanged.
  EXPECT_EQ(r, ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, "$(GLOBAL)/elsewhere.ANI", "ss_upFromGround", 9));
  // Still 4 and not the 9 of the second call: the first record of a name wins.
  EXPECT_EQ(4, r->id);
  EXPECT_EQ(r, ENEMY_findSpawnAnim("SS_UPFROMGROUND"));
  EXPECT_EQ(r, ENEMY_findSpawnAnim("$(global)/CHARS/swordman/swordman_attack.ani"));
  EXPECT_EQ(4, ENEMY_spawnAnimId("ss_upfromground"));
  // An unknown name gives id 0, so 0 does not tell a missing record from one made with that id.
  EXPECT_EQ(0, ENEMY_spawnAnimId("no_such_spawn"));
  EXPECT_EQ(nullptr, ENEMY_findSpawnAnim(nullptr));
  // Unknown types and missing arguments make nothing.
  EXPECT_EQ(nullptr, ENEMY_addSpawnAnim(-1, kSpawnAttackFile, "x", 1));
  EXPECT_EQ(nullptr, ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, nullptr, "x", 1));
}

TEST_F(EnemySpawns, APathLongerThanTheFileLayerAllowsIsRefused) {
  // The prefix alone adds ten characters to FILE_PATH_SIZE, so the path is too long whatever that
  // size is. It is refused whole, as a shortened path could name another file.
  const std::string longPath = "$(GLOBAL)/" + std::string(FILE_PATH_SIZE, 'a');
  EXPECT_EQ(nullptr, ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, longPath.c_str(), "long", 1));
  EXPECT_EQ(nullptr, ENEMY_findSpawnAnim("long"));
}

// A spawn whose clip file is missing stays unloaded; one line names the file.
TEST_F(EnemySpawns, APreloadOfAMissingFileNamesIt) {
  EnemySpawnAnim* r = ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, "$(GLOBAL)/chars/nobody/rise.ANI", "ss_rise", 4);
  // Making a record does not need the file; its absence shows when the clip is loaded.
  ASSERT_NE(nullptr, r);
  testing::internal::CaptureStderr();
  ENEMY_preloadSpawn(r);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::ContainsRegex("enemy clip \"(.*/)?chars/nobody/rise\\.ANI\" not loaded: the file is missing\n"));
  EXPECT_EQ(0, r->loaded);
}

// The record needs copies of both strings, because the script's joined strings have no other
// holder once the call returns.
TEST_F(EnemySpawns, ARecordOwnsItsNames) {
  // The script's strings are collected before the record is used.
  ASSERT_EQ(0, run("EnemyLib.addSpawnAnimName('SwordmanClass', '$(GLOBAL)/chars/swordman/' .. 'swordman_idle.ANI', "
                   "'ss_' .. 'intro', 12)\n"
                   "collectgarbage() collectgarbage()\n"
                   "local filler = {} for i = 1, 200 do filler[i] = 'zzzzz' .. (100 + i) end"));
  EnemySpawnAnim* r = ENEMY_findSpawnAnim("ss_intro");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ("ss_intro", r->name);
  EXPECT_EQ(12, r->id);
}

TEST_F(EnemySpawns, AFlushOfARecordInUseOnlyMarksIt) {
  EnemySpawnAnim* r = ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, kSpawnAttackFile, "ss_upFromGround", 4);
  ASSERT_NE(r, nullptr);
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  // No preload came before, so the spawn itself loads the clip and counts the enemy as a user of
  // the record.
  ENEMY_spawnWithAnim(e, "ss_upFromGround", 30.0f, 0, 0);
  EXPECT_EQ(1, r->loaded);
  EXPECT_EQ(1, r->users);
  // With one user left, the clip stays loaded and the wish to flush is noted twice, on the record
  // and on the type's list.
  ENEMY_flushAllSpawns();
  EXPECT_EQ(1, r->loaded);
  EXPECT_EQ(1, r->flushPending);
  EXPECT_EQ(1, ENEMY_spawnList(ENEMY_TYPE_SWORDMAN)->flushPending);
  // Sends the kill message and runs the upkeep, in which the enemy is freed and gives up its use
  // of the record.
  kill(e);
  // The last user gone, the pending flush runs.
  EXPECT_EQ(0, r->users);
  EXPECT_EQ(0, r->loaded);
  EXPECT_EQ(0, ENEMY_spawnList(ENEMY_TYPE_SWORDMAN)->flushPending);
  // The flush also gave back the record's reference to the clip file.
  EXPECT_EQ(0, ENEMY_animRefCount(r->path));
}

TEST_F(EnemySpawns, AnUnknownNameStillActivatesAndAnnouncesTheEnemy) {
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  // Set by hand, to show that a spawn with no clip to play ends the spawning state instead of
  // waiting for an animation.
  block(e)->status |= ENEMY_ST_SPAWNING;
  ENEMY_spawnWithAnim(e, "no_such_spawn", 30.0f, 0, 0);
  EXPECT_TRUE(block(e)->activity & ENEMY_ACT_ACTIVE);
  EXPECT_FALSE(block(e)->status & ENEMY_ST_SPAWNING);
  EXPECT_EQ(nullptr, block(e)->spawnAnim);
  EXPECT_EQ(1, g_spawnMessages);
  EXPECT_TRUE(ext(e)->gameFlags & GAMEFLAG_POSE_VALID);
  // Without a name likewise, but no spawn event: a Gimp opens no portal.
  block(e)->type = ENEMY_TYPE_GIMP;
  // The first spawn left the active bit set, so without this the next check would pass on the old
  // value.
  block(e)->activity = 0;
  ENEMY_spawnWithAnim(e, nullptr, 30.0f, 0, 0);
  EXPECT_TRUE(block(e)->activity & ENEMY_ACT_ACTIVE);
  // The count goes on from the first spawn: one message for each call, with or without a name.
  EXPECT_EQ(2, g_spawnMessages);
  EXPECT_TRUE(rec_.groupsStarted.empty());
  // A named spawn raises the spawn event, whose portal the Gimp opens.
  ENEMY_spawnWithAnim(e, "no_such_spawn", 30.0f, 0, 0);
  // Back to the type the enemy was counted under, before the tear-down frees it.
  block(e)->type = ENEMY_TYPE_SWORDMAN;
  EXPECT_EQ((std::vector<std::string>{"BlackSpawn"}), rec_.groupsStarted);
}

TEST_F(EnemySpawns, AKnownNamePlaysTheAnimationAndPlacesTheSand) {
  EnemySpawnAnim* r = ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, kSpawnAttackFile, "ss_upFromGround", 4);
  ASSERT_NE(r, nullptr);
  EntityRec* first = nullptr;
  // Seven enemies are one more than the ring holds, so the last has to reuse a matrix. Each stands
  // at x = i, which lets a matrix be traced to its enemy.
  for (int i = 0; i < 7; ++i) {
    EntityRec* e = swordsman(("e" + std::to_string(i)).c_str(), static_cast<float>(i), 0.0f);
    ASSERT_NE(e, nullptr);
    if (!first) first = e;
    // Set first so that the spawn has a dormant pose to clear.
    block(e)->status |= ENEMY_ST_DORMANT_POSE;
    ENEMY_spawnWithAnim(e, "SS_UPFROMGROUND", 15.0f, i == 0 ? ENEMY_SPAWN_TAUNT | ENEMY_SPAWN_DIE : 0, 0);
  }
  EnemyDataBlock* d = block(first);
  EXPECT_TRUE(d->status & ENEMY_ST_SPAWNING);
  EXPECT_TRUE(d->activity & ENEMY_ACT_ACTIVE);
  EXPECT_FALSE(d->status & ENEMY_ST_DORMANT_POSE);
  EXPECT_TRUE(d->status & ENEMY_ST_SPAWN_TAUNT);
  EXPECT_TRUE(d->status & ENEMY_ST_SPAWN_DIE);
  // Only the first enemy was given the flags, so the second must show neither.
  EXPECT_FALSE(block(ENTITY_findGlobal("e1"))->status & (ENEMY_ST_SPAWN_TAUNT | ENEMY_ST_SPAWN_DIE));
  EXPECT_EQ(r, d->spawnAnim);
  EXPECT_EQ(7, r->users);
  // Uses are counted per record and per type; with one record in use the two counts agree.
  EXPECT_EQ(7, ENEMY_spawnList(ENEMY_TYPE_SWORDMAN)->users);
  AnimNode* node = ENEMY_rootNode(first);
  ASSERT_NE(node, nullptr);
  EXPECT_FLOAT_EQ(15.0f, node->speed);
  // The playing node takes the record's id, 4, while its speed is the one the caller passed.
  EXPECT_EQ(4, node->id);
  EXPECT_EQ(7, g_spawnMessages);
  // The sand at each enemy's root, on a ring of six matrices.
  ASSERT_EQ(7u, rec_.refMatrices.size());
  EXPECT_EQ("SpawnSand", rec_.groupsStarted[0]);
  // The seventh spawn wraps round to slot 0, as 6 mod 6 is 0. Its x there is now 6, the place of
  // the last enemy, in place of the first one's 0.
  EXPECT_EQ(rec_.refMatrices[0], rec_.refMatrices[6]);
  for (int i = 1; i < 6; ++i) EXPECT_NE(rec_.refMatrices[0], rec_.refMatrices[i]);
  EXPECT_FLOAT_EQ(6.0f, rec_.refMatrices[6]->m[3][0]);
}

TEST_F(EnemySpawns, TheIntroPlacesTheIntroSand) {
  // The spawn's name picks the sand: the same clip under "ss_upFromGround" started "SpawnSand".
  ASSERT_NE(nullptr, ENEMY_addSpawnAnim(ENEMY_TYPE_SWORDMAN, kSpawnAttackFile, "ss_intro", 2));
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  ENEMY_spawnWithAnim(e, "ss_intro", 30.0f, 0, 0);
  ASSERT_EQ(1u, rec_.groupsStarted.size());
  EXPECT_EQ("SpawnSandIntro", rec_.groupsStarted[0]);
}

TEST_F(EnemySpawns, FacingTurnsTowardTheLastPlayer) {
  EntityRec* players[4] = {};
  // Fills all four slots; the player in slot 3 is the one moved to (5, 5) and expected to be
  // faced.
  for (int32_t slot = 0; slot < 4; ++slot) players[slot] = spawn(0, slot);
  ASSERT_NE(players[3], nullptr);
  ASSERT_NE(ext(players[3])->model, nullptr);
  MTX& p = MODEL_getRootLink(ext(players[3])->model)->local;
  p.m[3][0] = 5.0f;
  p.m[3][1] = 5.0f;
  // The position was written straight into the local matrix, so the link is updated before
  // anything reads where the player stands.
  HX_mtxLinkUpdate(MODEL_getRootLink(ext(players[3])->model));
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  // The last argument asks for the turn, which happens even without a spawn name.
  ENEMY_spawnWithAnim(e, nullptr, 30.0f, 0, 1);
  EXPECT_TRUE(block(e)->status & ENEMY_ST_FACE_PLAYER);
  // The back (row 1) points away from the player at (5, 5).
  const MTX& m = MODEL_getRootLink(ext(e)->model)->local;
  // From the enemy at (0, 0) to (5, 5) the unit direction is 5 / sqrt(50) = sqrt(0.5), about
  // 0.7071, on both axes. The back is its negative.
  const float s = std::sqrt(0.5f);
  EXPECT_NEAR(-s, m.m[1][0], 1e-4f);
  EXPECT_NEAR(-s, m.m[1][1], 1e-4f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
