// The pad read into the player's action bits.
#include <gtest/gtest.h>

#include "game/player/actions.h"
#include "game/player/update_fixture.h"
#include "platform/headless/input.h"
#include "shell/input/input.h"
#include "shell/input/pad.h"
#include "shell/msg/sysmsg.h"

namespace EMBER_TEST_FILE {

namespace {

// The last row sets all 32 bits and expects exactly ACTION_HELD_MASK, so buttons without an action
// add nothing to the result.
TEST(PlayerActionBits, LogicalButtonsToHeldBits) {
  const struct {
    uint32_t buttons;
    uint32_t bits;
  } cases[] = {
      {0x200, ACTION_ATTACK1},
      {0x400, ACTION_ATTACK2},
      {0x100, ACTION_ACTION},
      {0x2000, ACTION_PRIMARY_LOCK},
      {0x80, ACTION_PRIMARY_LOCK},
      {0x2000 | 0x80, ACTION_PRIMARY_LOCK},  // either button: one bit
      {0x800, ACTION_MAGIC},
      {0x1000, ACTION_SECONDARY_LOCK},
      {0x40, ACTION_SECONDARY_LOCK},
      {0x20, ACTION_SELECT},
      {0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x4000, 0},  // buttons the player does not use
      {0xffffffffu, ACTION_HELD_MASK},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bits, PLAYER_buttonsToActions(c.buttons)) << std::hex << c.buttons;
}

class PlayerPad : public PlayerUpdateUp {
 protected:
  void SetUp() override {
    PlayerUpdateUp::SetUp();
    // A failed ASSERT in a called function returns only from that function, so the set-up has to
    // stop here itself before it uses what was not made.
    if (HasFatalFailure()) return;
    attachPad();
    if (HasFatalFailure()) return;
    player_ = spawnPlayer();
    ASSERT_NE(nullptr, player_);
  }
  uint32_t bits() { return data(player_)->actionBits; }
  EntityRec* player_ = nullptr;
};

// Button 1 stays down until it is named in the second list of `press`: the empty press is a new
// frame with it still held, which drops the pressed bit and keeps the held one.
TEST_F(PlayerPad, HeldEveryFramePressedInTheFirst) {
  press({1});
  ASSERT_EQ(0x200u, PAD_getHeld(0));
  PLAYER_padToActions(player_);
  EXPECT_EQ(ACTION_ATTACK1 | ACTION_ATTACK1_PRESSED, bits());
  press({});
  PLAYER_padToActions(player_);
  EXPECT_EQ(ACTION_ATTACK1, bits());
  press({}, {1});
  PLAYER_padToActions(player_);
  EXPECT_EQ(0u, bits());
}

TEST_F(PlayerPad, BothPrimaryLockButtonsInOneFrameGiveOnePressedBit) {
  press({4, 5});
  PLAYER_padToActions(player_);
  EXPECT_EQ(ACTION_PRIMARY_LOCK | ACTION_PRIMARY_LOCK_PRESSED, bits());
  // The release and the new press share a frame, and the exact comparison below also shows that no
  // primary lock bit outlasts it.
  press({7, 8}, {4, 5});
  PLAYER_padToActions(player_);
  EXPECT_EQ(ACTION_SECONDARY_LOCK | ACTION_SECONDARY_LOCK_PRESSED, bits());
}

TEST_F(PlayerPad, IgnoreNextInputSwallowsExactlyOneFrame) {
  data(player_)->flags |= PLAYERFLAG_IGNORE_NEXT_INPUT;
  // A stale bit, so that the 0 below proves the bits were cleared and not just left alone.
  data(player_)->actionBits = ACTION_MAGIC;
  press({3});
  PLAYER_padToActions(player_);
  EXPECT_EQ(0u, bits());  // the closing press is lost
  EXPECT_EQ(0u, data(player_)->flags & PLAYERFLAG_IGNORE_NEXT_INPUT);
  // Button 3 is still down, but its press fell in the swallowed frame, so only the held bit comes
  // through.
  press({});
  PLAYER_padToActions(player_);
  EXPECT_EQ(ACTION_ACTION, bits());
}

TEST_F(PlayerPad, NoBitsWithoutInput) {
  struct Case {
    const char* what;
    // The setters capture nothing, as a plain function pointer requires, so each gets the player
    // as its argument.
    void (*set)(EntityRec* p);
  } cases[] = {
      {"hijacked", [](EntityRec* p) { PLAYER_data(p)->flags |= PLAYERFLAG_NO_CONTROL; }},
      {"dead", [](EntityRec* p) { GAME_ext(p)->gameFlags |= GAMEFLAG_DEAD; }},
      {"no input bit", [](EntityRec* p) { PLAYER_setStateBit(p, PSB_NO_INPUT, 1); }},
      {"no pad", [](EntityRec* p) { PLAYER_data(p)->padIndex = -1; }},
      {"global no input", [](EntityRec*) { g_player.noInput = 1; }},
  };
  press({1, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes what every case can set; otherwise a later case could pass because of an earlier
    // one's block.
    data(player_)->flags = 0;
    data(player_)->padIndex = 0;
    ext(player_)->gameFlags &= ~GAMEFLAG_DEAD;
    PLAYER_setStateBit(player_, PSB_NO_INPUT, 0);
    g_player.noInput = 0;
    c.set(player_);
    data(player_)->actionBits = 0xdead;
    PLAYER_padToActions(player_);
    EXPECT_EQ(0u, bits());
  }
}

TEST_F(PlayerPad, IgnoreNextInputReachesEveryPlayer) {
  EntityRec* second = spawnPlayer("second", 3, 0);
  data(second)->playerIndex = 1;
  // Set before the call, which is given no entity to start from.
  IV_globals.entityList = list_;
  PLAYER_ignoreNextInput();
  EXPECT_NE(0u, data(player_)->flags & PLAYERFLAG_IGNORE_NEXT_INPUT);
  EXPECT_NE(0u, data(second)->flags & PLAYERFLAG_IGNORE_NEXT_INPUT);
}

// Unlike the blocks in NoBitsWithoutInput, a pause keeps the old bits instead of zeroing them, and
// the ignore flag is not used up, so it still stands when play resumes.
TEST_F(PlayerPad, PausedChangesNothing) {
  press({1});
  IV_mainState.paused = 1;
  // Differs from the held button's ACTION_ATTACK1, so both a clear and a fresh read would show.
  data(player_)->actionBits = ACTION_MAGIC;
  data(player_)->flags |= PLAYERFLAG_IGNORE_NEXT_INPUT;
  PLAYER_padToActions(player_);
  EXPECT_EQ(ACTION_MAGIC, bits());
  EXPECT_NE(0u, data(player_)->flags & PLAYERFLAG_IGNORE_NEXT_INPUT);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
