/*
 * Sends player messages to spawned players and checks the flags, weapon kind and dormant state
 * they leave behind. The fixture spawns one player per test and reads its weapon list in the order
 * sword, axe, gauntlets, helmet. The undead message waits in a queue until it is delivered, while
 * the hide, unhide and weapon messages take effect within the send.
 */
#include <gtest/gtest.h>

#include "game/player/update.h"
#include "game/player_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class PlayerMessageTest : public PlayerUp {
 protected:
  void SetUp() override {
    PlayerUp::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check
    // spawn would run on a half-built fixture.
    if (HasFatalFailure()) return;
    p_ = spawn();
    ASSERT_NE(p_, nullptr);
  }
  // Which of sword, axe, gauntlets and helmet are shown.
  std::vector<bool> shown() {
    std::vector<bool> out;
    for (EntityRec* w : data(p_)->weapons) out.push_back(!dormant(w));
    return out;
  }
  EntityRec* p_ = nullptr;
};

TEST_F(PlayerMessageTest, UndeadMarksEveryPlayer) {
  EntityRec* second = spawn();
  ASSERT_NE(second, nullptr);
  MSG_send(PLAYER_MSG_UNDEAD);
  EXPECT_FALSE(ext(p_)->gameFlags & PLAYER_GF_RESURRECT);  // queued
  msg_deliverQueued();
  EXPECT_TRUE(ext(p_)->gameFlags & PLAYER_GF_RESURRECT);
  EXPECT_TRUE(ext(second)->gameFlags & PLAYER_GF_RESURRECT);
}

TEST_F(PlayerMessageTest, HideThenUnhideBringsBackOnlyTheCurrentWeapon) {
  EXPECT_EQ((std::vector<bool>{true, false, false, true}), shown());
  MSG_send(PCON_HIDE, p_);
  EXPECT_TRUE(dormant(p_));
  EXPECT_EQ((std::vector<bool>{false, false, false, false}), shown());
  EXPECT_FALSE(ext(p_)->gameFlags & GAMEFLAG_SHADOW);
  MSG_send(PCON_UNHIDE, p_);
  EXPECT_FALSE(dormant(p_));
  EXPECT_EQ((std::vector<bool>{true, false, false, true}), shown());
  EXPECT_TRUE(ext(p_)->gameFlags & GAMEFLAG_SHADOW);
}

TEST_F(PlayerMessageTest, AHiddenPlayerKeepsItsWeaponsAndItsFlag) {
  data(p_)->flags |= PLAYERFLAG_HIDDEN;
  MSG_send(PCON_HIDE, p_);
  EXPECT_TRUE(dormant(p_));
  // Dormant, the hidden player's weapons were hidden by its class, not again
  // by the message.
  EXPECT_EQ(1, data(p_)->weapons[0]->dormantCount);
  // The axe was already dormant at spawn, so the class's hide takes its count from 1 to 2, while
  // the sword goes from 0 to 1.
  EXPECT_EQ(2, data(p_)->weapons[1]->dormantCount);
  EXPECT_EQ(0, data(p_)->weapons[3]->dormantCount);
  MSG_send(PCON_UNHIDE, p_);
  EXPECT_TRUE(data(p_)->flags & PLAYERFLAG_HIDDEN);
  EXPECT_FALSE(dormant(p_));
}

TEST_F(PlayerMessageTest, HideAllAndUnhideAllTakeTheFirstPlayer) {
  MSG_send(PCON_HIDEALL);
  EXPECT_TRUE(dormant(p_));
  MSG_send(PCON_UNHIDEALL);
  EXPECT_FALSE(dormant(p_));
  EXPECT_EQ((std::vector<bool>{true, false, false, true}), shown());
}

TEST_F(PlayerMessageTest, SetWeaponSwitchesTheKind) {
  MSG_send(PCON_SETWEAPON, p_, 3);
  EXPECT_EQ(WEAPON_GAUNTLETS, data(p_)->weaponKind);
  EXPECT_EQ((std::vector<bool>{false, false, true, true}), shown());
}

TEST_F(PlayerMessageTest, KillIsAnsweredWithNothingDone) {
  EXPECT_EQ(0, MSG_send(ET_KILL, p_));
}

TEST_F(PlayerMessageTest, ShutdownRemovesTheHandlersItOwns) {
  PLAYER_moduleShutdown();
  // With its handler gone this message changes nothing and the sword stays. PCON_HIDEALL below
  // still hides the player, so its handler is not among those removed.
  MSG_send(PCON_SETWEAPON, p_, 3);
  EXPECT_EQ(WEAPON_SWORD, data(p_)->weaponKind);
  MSG_send(PCON_HIDEALL);
  EXPECT_TRUE(dormant(p_));
  PLAYER_messagesInit();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
