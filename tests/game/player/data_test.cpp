/*
 * Checks the player's data block: weapon kind, magic, items, held actions and the killing move,
 * plus the reset of the module's shared state. Each test works on one player spawned by the
 * fixture, often writes fields of its block directly, then calls a PLAYER function and reads back
 * the block, the tracked points or g_player. Several tests are sequences in which each step starts
 * from what the last one left, so their order matters.
 */
#include <gtest/gtest.h>

#include "game/player/pending.h"
#include "game/player_fixture.h"
#include "render/resources/model.h"
#include "world/anim/animator.h"

namespace EMBER_TEST_FILE {

namespace {

class PlayerDataTest : public PlayerUp {
 protected:
  void SetUp() override {
    PlayerUp::SetUp();
    // Spawning needs the base fixture, so stop if its own assertions failed.
    if (HasFatalFailure()) return;
    p_ = spawn();
    ASSERT_NE(p_, nullptr);
  }
  Animator* animator() { return ext(p_)->model->animator; }
  int32_t bone(const char* name) { return ANM_findBone(animator(), name); }
  EntityRec* p_ = nullptr;
};

TEST_F(PlayerDataTest, EachWeaponKindSetsItsBonePartsAndMoveData) {
  struct Part {
    const char* bone;
    const char* collision;
    VEC3 offset;
  };
  // An empty Part has a null bone name and means that nothing is tracked on that side, which the
  // loop expects as -1 in both link fields.
  struct Case {
    int32_t kind;
    Part main;
    Part left;
    bool bonePass;
    int32_t table;
  };
  // The order matters: kind 0 comes right after the two-handed kind 3, so it shows that both
  // tracked points are cleared and not left over. Kind 0 has no table of its own and shares table
  // 1 with the sword.
  const Case cases[] = {
      {1, {"cpBipDorran Sword", "COLL:cpBipDorran Sword", {0.08f, 0, 0.94f}}, {}, true, 1},
      {2, {"cpBipDorran R Axe", "COLL:cpBipDorran R Axe", {0, -0.25f, 1.0f}}, {}, false, 2},
      {3,
       {"cpBipDorran R Gauntlet", "COLL:cpBipDorran R Forearm", {0, -0.66f, 0}},
       {"cpBipDorran L Gauntlet", "COLL:cpBipDorran L Forearm", {0, -0.66f, 0}},
       false,
       3},
      {0, {}, {}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    PLAYER_setWeaponKind(p_, c.kind);
    EXPECT_EQ(c.kind, data(p_)->weaponKind);
    EXPECT_EQ(ANIMTAB_playerTable(c.table), data(p_)->moves.animTable);
    EXPECT_EQ(PLAYER_weaponStates(c.table), data(p_)->moves.states);
    EXPECT_EQ(c.bonePass ? PLAYER_swordBonePass : nullptr, animator()->bonePass);
    const Part* parts[2] = {&c.main, &c.left};
    for (int i = 0; i < 2; i++) {
      const GameTrackedPoint& t = ext(p_)->tracked[i];
      if (!parts[i]->bone) {
        EXPECT_EQ(-1, t.link);
        EXPECT_EQ(-1, t.collisionNode);
        continue;
      }
      EXPECT_EQ(bone(parts[i]->bone), t.link);
      // Equality alone would also hold if both sides were the same negative number, so the link
      // must be a real index too.
      EXPECT_GE(t.link, 0);
      EXPECT_EQ(bone(parts[i]->collision), t.collisionNode);
      EXPECT_FLOAT_EQ(parts[i]->offset.x, t.offset.x);
      EXPECT_FLOAT_EQ(parts[i]->offset.y, t.offset.y);
      EXPECT_FLOAT_EQ(parts[i]->offset.z, t.offset.z);
    }
  }
}

TEST_F(PlayerDataTest, AWeaponChangeEmptiesTheGaugeAndTheSameKindKeepsIt) {
  data(p_)->gauge.value = 5.0f;
  // The player already holds the sword, so this sets the same kind again and the gauge stays at 5.
  PLAYER_setWeaponKind(p_, WEAPON_SWORD);
  EXPECT_FLOAT_EQ(5.0f, data(p_)->gauge.value);
  PLAYER_setWeaponKind(p_, WEAPON_NONE);
  EXPECT_FLOAT_EQ(0.0f, data(p_)->gauge.value);
  EXPECT_EQ(nullptr, animator()->bonePass);
  EXPECT_FLOAT_EQ(1.0f, data(p_)->attackSpeed);
  EXPECT_FLOAT_EQ(0.0f, WEAPON_getDamage(p_));
}

TEST_F(PlayerDataTest, TheWeaponSwitchWakesOnlyTheNewWeapon) {
  PlayerDataBlock* d = data(p_);
  EXPECT_FALSE(dormant(d->weapons[0]));
  PLAYER_setWeaponKind(p_, WEAPON_AXE);
  EXPECT_TRUE(dormant(d->weapons[0]));
  // Weapon entities are indexed by kind - 1: the axe, kind 2, is weapons[1].
  EXPECT_FALSE(dormant(d->weapons[1]));
  EXPECT_TRUE(dormant(d->weapons[2]));
  EXPECT_EQ(d->weapons[1], PLAYER_currentWeaponEntity(p_));
}

TEST_F(PlayerDataTest, UnknownWeaponTablesAreFatal) {
  // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test
  // program; the text is matched against what the child writes to stderr.
  EXPECT_EXIT(PLAYER_weaponAnimTable(4), testing::ExitedWithCode(1), "Unknown weapon type 4\n");
  EXPECT_EXIT(PLAYER_setWeaponAnim(0, 1, "x"), testing::ExitedWithCode(1), "Unknown weapon type 0\n");
  EXPECT_EQ(ANIMTAB_playerTable(2), PLAYER_weaponAnimTable(2));
}

TEST_F(PlayerDataTest, MagicOwnedSetsTheBloodLimit) {
  struct Case {
    int32_t kind;
    int on;
    float bloodMax;
    float limit;
  };
  // The cases build on each other. The limit follows the highest kind still owned, 3.33 per kind
  // plus 0.00001, but is capped by bloodMax: kind 3 gives 9.99001 with a maximum of 10 and 5 with
  // a maximum of 5. Taking away 3, 2 and 1 in turn steps it down to 6.66001, 3.33001 and 0.
  const Case cases[] = {
      {1, 1, 10.0f, 3.33001f}, {2, 1, 10.0f, 6.66001f}, {3, 1, 10.0f, 9.99001f}, {3, 1, 5.0f, 5.0f},
      {3, 0, 10.0f, 6.66001f}, {2, 0, 10.0f, 3.33001f}, {1, 0, 10.0f, 0.0f},
  };
  data(p_)->blood = 9.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    data(p_)->bloodMax = c.bloodMax;
    PLAYER_setMagicOwned(p_, c.kind, c.on);
    EXPECT_FLOAT_EQ(c.limit, data(p_)->bloodLimit);
  }
  EXPECT_FLOAT_EQ(9.5f, data(p_)->blood);  // blood is not clamped here
}

TEST_F(PlayerDataTest, OwnedWeaponsByBit) {
  EXPECT_EQ(1, PLAYER_ownsWeapon(p_, 2));
  // The player starts with 0xe, bits 1 to 3. Clearing bit 2 leaves 0xa, and setting it restores
  // 0xe.
  PLAYER_setWeaponOwned(p_, 2, 0);
  EXPECT_EQ(0, PLAYER_ownsWeapon(p_, 2));
  EXPECT_EQ(0xau, data(p_)->ownedWeapons);
  PLAYER_setWeaponOwned(p_, 2, 1);
  EXPECT_EQ(0xeu, data(p_)->ownedWeapons);
  EXPECT_EQ(0, PLAYER_ownsWeapon(p_, 0));
}

TEST_F(PlayerDataTest, ItemsAreCountedForThePlayerAndTheGame) {
  PlayerDataBlock* d = data(p_);
  PLAYER_giveItem(p_, 3);
  // Counts are packed four bits to a kind, so one item of kind 3 adds 1 << 12 and one of kind 15
  // adds 1 << 60. The shift needs a 64-bit operand.
  EXPECT_EQ(uint64_t{1} << 12, d->itemsHeld);
  EXPECT_EQ(uint64_t{1} << 12, g_player.gameItemsHeld);
  EXPECT_EQ(1, PLAYER_hasItem(p_, 3));
  EXPECT_EQ(0, PLAYER_hasItem(p_, 4));

  // The game already holds kind 15: the player gets none, though it holds none.
  g_player.gameItemsHeld |= uint64_t{1} << 60;
  PLAYER_giveItem(p_, 15);
  EXPECT_EQ(uint64_t{1} << 12, d->itemsHeld);
  EXPECT_EQ((uint64_t{1} << 12) | (uint64_t{1} << 60), g_player.gameItemsHeld);

  // Taking one the player does not hold takes it from the game only.
  PLAYER_takeItem(p_, 15);
  EXPECT_EQ(uint64_t{1} << 12, g_player.gameItemsHeld);
  EXPECT_EQ(uint64_t{1} << 12, d->itemsHeld);
  PLAYER_takeItem(p_, 3);
  EXPECT_EQ(0u, g_player.gameItemsHeld);
  EXPECT_EQ(0u, d->itemsHeld);
  // Nothing held: nothing taken, no borrow into the next kind.
  PLAYER_takeItem(p_, 3);
  EXPECT_EQ(0u, g_player.gameItemsHeld);
  EXPECT_EQ(0u, d->itemsHeld);
}

TEST_F(PlayerDataTest, HeldActionBitsAreReadByName) {
  data(p_)->actionBits = 0x30000;
  EXPECT_EQ(0x30000u, PLAYER_heldActionBits(p_));
  // A null player reads as no action held.
  EXPECT_EQ(0u, PLAYER_heldActionBits(nullptr));
}

TEST_F(PlayerDataTest, CountsOfTheContextValues) {
  EXPECT_EQ(19, PLAYER_contextActionCount());
  EXPECT_EQ(18, PLAYER_itemKindCount());
  EXPECT_EQ(4, PLAYER_magicKindCount());
  EXPECT_EQ(22, PLAYER_actionCount());
}

TEST_F(PlayerDataTest, TheKillingMoveAsksForTheOfferedVictimsMove) {
  // The hook is a plain function pointer, so the lambda cannot capture and needs a static to
  // report through. A static outlives the test, hence the clear.
  static std::vector<int32_t> asked;
  asked.clear();
  GameEnemyHooks enemies = {};
  enemies.ENEMY_chooseKillingMove = [](EntityRec*, int32_t weapon, int32_t magic) -> int32_t {
    asked = {weapon, magic};
    return 0;
  };
  GAME_setEnemyHooks(&enemies);
  PLAYER_startKillingMove(p_);  // no victim offered: nothing asked
  EXPECT_TRUE(asked.empty());
  EntityRec* victim = spawn();
  ASSERT_NE(victim, nullptr);
  // The victim is stored as its script handle, not as the entity pointer.
  data(p_)->killVictim = victim->script;
  data(p_)->activeMagic = 2;
  PLAYER_setWeaponKind(p_, WEAPON_AXE);
  PLAYER_startKillingMove(p_);
  // The hook receives the weapon kind first, then the active magic.
  EXPECT_EQ((std::vector<int32_t>{WEAPON_AXE, 2}), asked);
}

TEST_F(PlayerDataTest, TheLastInitStageResetsTheModule) {
  // Puts non-zero values in the shared state first, so the zeros checked below can come from the
  // restart alone.
  g_player.nextPad = 1;
  g_player.gameItemsHeld = 7;
  g_player.noInput = 1;
  PLAYER_moduleShutdown();
  // Stage 2 is the one that resets the module; the cosines of 110 and 180 degrees are in place
  // again after it.
  PLAYER_moduleInit(2);
  EXPECT_EQ(0, g_player.nextPad);
  EXPECT_EQ(0u, g_player.gameItemsHeld);
  EXPECT_EQ(0, g_player.noInput);
  EXPECT_NEAR(-0.34202f, g_player.cos110, 1e-5f);
  EXPECT_FLOAT_EQ(-1.0f, g_player.cos180);
  // The messages are declared again.
  MSG_send(PCON_SETWEAPON, p_, 2);
  EXPECT_EQ(WEAPON_AXE, data(p_)->weaponKind);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
