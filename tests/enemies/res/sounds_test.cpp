// Enemy sounds: banks by type and variant, binding the anim-sound rows, the
// rows queued on the entity when an animation or a spawn plays, full lists,
// bad list indexes and rows that outlive the script strings they came from.
#include <gtest/gtest.h>

#include "enemies/core/states.h"
#include "enemies/res/res_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using restest::bankOf;

// The Swordman's table for the anim-sound rows: ids 20 and 21.
AnimTableEntry g_sndEntries[] = {{20, "swordman_attack", 0, 30.0f, 0, 0}, {21, "swordman_walk", 1, 30.0f, 0, 0}};
AnimTable g_sndTable = {g_sndEntries, 2, "$(GLOBAL)/chars/swordman", nullptr, 0, nullptr};

class EnemySounds : public ResUp {
 protected:
  void SetUp() override {
    ResUp::SetUp();
    if (HasFatalFailure()) return;
    ENEMY_setTypeTables(ENEMY_TYPE_SWORDMAN, restest::kSwordRows, &g_sndTable);
    ENEMY_bankRefType(ENEMY_TYPE_SWORDMAN);
  }
};

TEST_F(EnemySounds, EachTypeHasItsBank) {
  const int32_t expected[ENEMY_TYPE_COUNT] = {29, 30, 37, 32, 33, 29, 34, 35, 35, 35, 35, 35, 36, -1, -1, 30};
  for (int32_t type = 0; type < ENEMY_TYPE_COUNT; ++type) EXPECT_EQ(expected[type], ENEMY_typeBankIndex(type));
  EXPECT_EQ(-1, ENEMY_typeBankIndex(-1));
}

TEST_F(EnemySounds, AShadeBindsTheSharedBankAndEntityRowsTheOwnBank) {
  ASSERT_EQ(0, run("EnemyLib.initAnimSounds('SwordmanClass', 0, 4, 0)\n"
                   "EnemyLib.initAnimSounds('SwordmanClass', 1, 4, 0)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'SWORDMAN_ATTACK', 0, 'Entity', 'swing', 5)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 1, 'Entity', 'swing', 5)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 1, 'Misc', 'clank', 9)\n"));
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(bankOf(30), block(e)->soundBank);
  EnemySoundList* normal = ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0];
  ASSERT_EQ(1, normal->count);
  EXPECT_EQ(bankOf(30), normal->rows[0].boundBank);
  EXPECT_EQ(20, normal->rows[0].anim);
  ENEMY_setShade(e, 1);
  EXPECT_EQ(bankOf(ENEMY_SHARED_BANK), block(e)->soundBank);
  EnemySoundList* shade = ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[1];
  ASSERT_EQ(2, shade->count);
  EXPECT_EQ(bankOf(ENEMY_SHARED_BANK), shade->rows[0].boundBank);
  EXPECT_EQ(&restest::g_named[0], shade->rows[1].boundBank);
  EXPECT_EQ(0, shade->rows[1].plays);
}

TEST_F(EnemySounds, APlayQueuesItsRowsAndASpawnItsSpawnRows) {
  ASSERT_EQ(0, run("EnemyLib.initAnimSounds('SwordmanClass', 0, 4, 0)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 0, 'Entity', 'swing', 5)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_walk', 0, 'Entity', 'step', 2)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 0, 'Nowhere', 'lost', 3)\n"
                   "EnemyLib.addSpawnSound('SwordmanClass', 'ss_upFromGround', 0, 'Misc', 'rumble', 1)\n"
                   "EnemyLib.addSpawnAnimName('SwordmanClass', '$(GLOBAL)/chars/swordman/swordman_idle.ANI', "
                   "'ss_upFromGround', 1)\n"));
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  ENEMY_setAnimSounds(e, 20);
  // The row of a bank that does not exist stays unbound and is not queued.
  EXPECT_EQ((std::vector<std::string>{"Entity/swing@5"}), rec_.animSounds);
  EXPECT_EQ(1, rec_.cleared);
  rec_.animSounds.clear();
  ENEMY_spawnWithAnim(e, "ss_upFromGround", 30.0f, 0, 0);
  EXPECT_EQ((std::vector<std::string>{"Misc/rumble@1"}), rec_.animSounds);
}

TEST_F(EnemySounds, AFullListAndBadArgumentsAddNothing) {
  EXPECT_EQ(1, ENEMY_initSoundList(ENEMY_TYPE_SWORDMAN, 0, 2, 7));
  EXPECT_EQ(7, ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0]->value);
  struct Case {
    int32_t type, index;
    const char* bank;
    int added;
  };
  const Case cases[] = {
      {ENEMY_TYPE_SWORDMAN, 0, "Entity", 1}, {ENEMY_TYPE_SWORDMAN, 0, "Entity", 1},
      {ENEMY_TYPE_SWORDMAN, 0, "Entity", 0},  // full
      {ENEMY_TYPE_SWORDMAN, 2, "Entity", 0},  {ENEMY_TYPE_SWORDMAN, -1, "Entity", 0},
      {ENEMY_TYPE_SWORDMAN, 1, "Entity", 0},  // never created
      {-1, 0, "Entity", 0},                   {ENEMY_TYPE_SWORDMAN, 0, nullptr, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.added, ENEMY_addSoundRow(c.type, c.index, 20, 0, 0, c.bank, "swing", 1)) << c.type << "/" << c.index;
  EXPECT_EQ(2, ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0]->count);
  EXPECT_EQ(0, ENEMY_initSoundList(ENEMY_TYPE_SWORDMAN, 2, 4, 0));
  EXPECT_EQ(0, ENEMY_initSoundList(ENEMY_TYPE_SWORDMAN, 1, 0, 0));
  EXPECT_EQ(nullptr, ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[1]);
}

TEST_F(EnemySounds, ScriptCallsWithBadIndexesOrNamesLeaveNothingBehind) {
  ASSERT_EQ(0, run("EnemyLib.initAnimSounds('SwordmanClass', 2, 4, 0)\n"
                   "EnemyLib.initAnimSounds('NoSuchClass', 0, 4, 0)\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 2, 'Entity', 'swing', 5)\n"
                   "EnemyLib.addSpawnSound('NoSuchClass', 'ss', 0, 'Entity', 'swing', 5)\n"
                   "EnemyLib.preLoad('NoSuchClass', 0, 1)\n"
                   "EnemyLib.flush('NoSuchClass', 0)\n"
                   "EnemyLib.addSpawnAnimName('NoSuchClass', 'a.ANI', 'b', 1)\n"));
  EXPECT_EQ(nullptr, ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN)[0]);
  EXPECT_EQ(nullptr, ENEMY_findSpawnAnim("b"));
}

TEST_F(EnemySounds, RowsKeepTheirNamesAfterTheScriptStringsAreCollected) {
  ASSERT_EQ(0, run("EnemyLib.initAnimSounds('SwordmanClass', 0, 4, 0)\n"
                   "local bank, sound = 'Mi' .. 'sc', 'cl' .. 'ank'\n"
                   "EnemyLib.addAnimSound('SwordmanClass', 'swordman_attack', 0, bank, sound, 4)\n"
                   "bank, sound = nil, nil\n"
                   "collectgarbage() collectgarbage()\n"
                   "local filler = {} for i = 1, 200 do filler[i] = 'x' .. i end\n"));
  EntityRec* e = swordsman("e");
  ASSERT_NE(e, nullptr);
  ENEMY_setAnimSounds(e, 20);
  EXPECT_EQ((std::vector<std::string>{"Misc/clank@4"}), rec_.animSounds);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
