// The game's save restore: the checkpoint restore hands the game's two
// packets back while loaded packets wait. The location callbacks are the
// level objects' rules (tests/level/rules).
#include <gtest/gtest.h>

#include "game/hooks/rules.h"
#include "world/save_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using savetest::g_log;
using savetest::g_modules;

class CheckpointRestore : public savetest::SaveFixture {
 protected:
  // Modules standing in for the game state and the player, and one more that
  // the checkpoint restore does not serve, with packets loaded and waiting.
  void loadPackets(std::vector<int> playerAnswers) {
    g_modules[0].tag = "GAST";
    g_modules[1].tag = "PLAY";
    g_modules[2].tag = "XTRA";
    start();
    givePackets();
    g_modules[1].answers = std::move(playerAnswers);
    ASSERT_EQ(SAVE_capture(), 1);
    ASSERT_EQ(SAVE_requestRestore(), 1);
    run();
    ASSERT_EQ(SAVE_hasLoadedPackets(), 1);
    g_log.clear();
  }
};

TEST_F(CheckpointRestore, HandsTheGameStateAndThePlayerBackUntilBothAreDone) {
  // The player's restore takes two frames (1: not yet).
  loadPackets({1, 2});
  GAME_defaultCheckpointRestore();
  EXPECT_EQ(SAVE_hasLoadedPackets(), 1);
  GAME_defaultCheckpointRestore();
  EXPECT_EQ(SAVE_hasLoadedPackets(), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"restore GAST", "restore PLAY", "restore PLAY"}));
  EXPECT_EQ(g_modules[0].received.front(), g_modules[0].data);
  EXPECT_EQ(g_modules[1].received.back(), g_modules[1].data);
  // Nothing waits any more: further frames hand nothing back.
  GAME_defaultCheckpointRestore();
  EXPECT_EQ(g_log.size(), 3u);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
