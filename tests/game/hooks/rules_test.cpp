// The game's default location rules and save restore: the checkpoint restore
// hands the game's two packets back while loaded packets wait, and a location
// freed in a state other than active or dormant is fatal. The road of a
// segment (activate, dormant, free with the scene, collision and network) runs
// in the whole-program test of tests/game/mainroad.
#include <gtest/gtest.h>

#include "game/hooks/rules.h"
#include "world/loc/location.h"
#include "world/save_fixture.h"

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

TEST(LocationRules, FreeingALocationNeitherActiveNorDormantIsFatal) {
  for (uint32_t state : {BE_STATE_NOT_LOADED, BE_STATE_STREAMING, BE_STATE_STREAM_DONE}) {
    LocationBlock block = {};
    block.state = state;
    block.flags = BE_LOC_LEAF;
    LocationGameData data = {};
    EXPECT_EXIT(GAME_defaultLocFree(&block, &data), testing::ExitedWithCode(1),
                "Invalid status for location free function")
        << state;
  }
}

}  // namespace
