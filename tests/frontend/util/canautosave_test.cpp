// The autosave permission test and the level warp on the real location
// layer, over a small tree of worlds (tests/data/frontend/util/loc).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/util/util_fixture.h"
#include "frontend/util/warp.h"
#include "world/loc/loc_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

EntityRec g_someone = {};

class UtilLocations : public loctest::LocTest {
 protected:
  void SetUp() override {
    LocTest::SetUp();
    if (HasFatalFailure()) return;
    // The old folder has to go first, since a plain filesystem copy fails on a file that already
    // exists.
    std::filesystem::remove_all(folder_ + "/loc");
    std::filesystem::copy(std::string(EMBER_TEST_DATA) + "/frontend/util/loc", folder_ + "/loc");
    // The whole state is copied before inPlay and the tests change it, and TearDown puts it back
    // for whatever runs next.
    savedState_ = IV_mainState;
    utiltest::reset();
    utiltest::inPlay();
    start();
  }
  void TearDown() override {
    UTIL_setOps(nullptr);
    GAME_clearHooks();
    IV_mainState = savedState_;
    LocTest::TearDown();
  }
  GameMainState savedState_ = {};
};

// One row: the location to activate, an optional change to the state made just before the
// question, and the answer expected. A null set leaves the state as the loop prepares it.
struct AutoSaveCase {
  const char* title;
  const char* world;
  const char* level;
  const char* location;
  void (*set)();
  int32_t expected;
};

TEST_F(UtilLocations, CanAutoSaveFollowsTheRules) {
  // Rome/SoR/CX00 is allowed as it stands, so each later row on it that expects 0 shows that its
  // own change is enough to refuse. In the Deroriz hub CHAL2 is allowed while E01 and CHAL3 are
  // not.
  const AutoSaveCase cases[] = {
      {"Deroriz CHAL2", "Deroriz", "Hub", "CHAL2", nullptr, 1},
      {"Deroriz E01", "Deroriz", "Hub", "E01", nullptr, 0},
      {"Deroriz CHAL3", "Deroriz", "Hub", "CHAL3", nullptr, 0},
      {"plain segment", "Rome", "SoR", "CX00", nullptr, 1},
      {"challenge", "Rome", "SoR", "C1", nullptr, 0},
      {"killing move", "Rome", "SoR", "K1", nullptr, 0},
      {"doneSoR clear", "Rome", "SoR", "CX00", [] { utiltest::g_doneSoR = 0; }, 0},
      {"attackable player", "Rome", "SoR", "CX00", [] { utiltest::g_player = &g_someone; }, 1},
      {"player not attackable", "Rome", "SoR", "CX00",
       [] {
         utiltest::g_player = &g_someone;
         utiltest::g_attackable = 0;
       },
       0},
      {"picture held", "Rome", "SoR", "CX00", [] { IV_mainState.pictureHeld = 1; }, 0},
      {"segment change", "Rome", "SoR", "CX00", [] { IV_mainState.segmentChanging = 1; }, 0},
      {"return to hub", "Rome", "SoR", "CX00", [] { IV_mainState.hubReturnRequested = 1; }, 0},
  };
  for (const AutoSaveCase& c : cases) {
    SCOPED_TRACE(c.title);
    activate(c.world, c.level, c.location);
    ASSERT_EQ(current(), std::string(c.world) + "/" + c.level + "/" + c.location);
    // Set again for each row and after the activation, so that a doneSoR of 0 or a player left by
    // an earlier row does not decide this one.
    utiltest::g_doneSoR = 1;
    utiltest::g_player = nullptr;
    utiltest::g_attackable = 1;
    utiltest::inPlay();
    if (c.set) c.set();
    EXPECT_EQ(UTIL_canAutoSave(), c.expected);
  }
}

// Global because the hook is a plain function without captures and has no other place to count.
int g_difficulties = 0;

// The warp activates its location and sets the player up once it is there;
// the hook goes with that activation.
TEST_F(UtilLocations, WarpSetsUpOnceTheLocationActivates) {
  utiltest::g_player = &g_someone;
  g_gameHooks.enemies.ENEMY_calcDifficulty = [] { ++g_difficulties; };
  g_difficulties = 0;
  IV_settings.weakDorran = 0;
  UTIL_warpToLevel(8);
  EXPECT_TRUE(utiltest::g_calls.empty());  // nothing before the activation
  // The warp only queues its activation; this flush carries it out, and the player's setup follows
  // from it.
  BE_flushDeferred();
  EXPECT_EQ(current(), "Deroriz/Hub/E01");
  EXPECT_EQ(std::string(BE_getCurrentLoc()->startTP), "TP0");
  EXPECT_EQ(g_difficulties, 1);
  const std::vector<std::string> calls = utiltest::g_calls;
  EXPECT_EQ(calls.back(), "flag doneSoR 1");
  utiltest::g_calls.clear();
  // A second activation, not asked for by a warp, must find no hook left: no calls are recorded
  // and the count stays at 1.
  activate("Rome", "SoR", "CX00");
  EXPECT_TRUE(utiltest::g_calls.empty());
  EXPECT_EQ(g_difficulties, 1);
  // The target is the location already current, yet the setup runs again and takes the count from
  // 1 to 2.
  UTIL_warpToLevel(-1);
  BE_flushDeferred();
  EXPECT_EQ(current(), "Rome/SoR/CX00");
  EXPECT_EQ(g_difficulties, 2);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
