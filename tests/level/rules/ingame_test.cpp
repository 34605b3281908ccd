// The in-game location rules, callback by callback over hand-made location
// blocks, with what they ask of other modules recorded in order: the
// configuration, activation, dormancy, streaming and freeing, the challenge
// and death segments' decals, the players across a switch, a push and pop and
// a restart, and the player globals at leave.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "level/level_fixture.h"
#include "level/rules/rules_fixture.h"
#include "render/particles/particles.h"
#include "shell/file/env.h"

namespace EMBER_TEST_FILE {

namespace {

using rulestest::Log;
using rulestest::segment;
using rulestest::take;

class Rules : public LevelUp {
 protected:
  void SetUp() override {
    LevelUp::SetUp();
    if (HasFatalFailure()) return;
    rulestest::install();
    engine_ = HX_PE_engineCreate();
    IV_mainState.particleEngine = engine_;
    // The folder that HERE names is where activation looks for a location's effect file, called
    // after the segment. It starts empty, so a segment has no effects until a test puts a file
    // there.
    std::filesystem::create_directories(path("here"));
    ENV_set("HERE", path("here").c_str());
  }
  void TearDown() override {
    rulestest::uninstall();
    // The shared pointer is cleared before the engine is destroyed, so the main state does not
    // point to a destroyed engine while the base class shuts down.
    IV_mainState.particleEngine = nullptr;
    HX_PE_engineDestroy(engine_);
    LevelUp::TearDown();
  }
  // The activation's steps after the scene's own: the environment settings
  // load into, and the apply reads, the location being activated (not yet
  // the current one).
  static Log activated(const std::string& map) {
    return {"envUse " + map, "envSettings 2", "envSettings 3", "envApply", "envUse none", "gauge 0"};
  }

  HxPeEngine* engine_ = nullptr;
};

// The callbacks are compared by address. Several share a signature, so two of them put in each
// other's place would compile and would show up here.
TEST_F(Rules, TheConfigurationHandedToTheLocationLayer) {
  const BeConfig c = IV_rulesConfig();
  EXPECT_STREQ(c.gameScript, "$(ROOT)/data/game.lua");
  EXPECT_EQ(c.enter, &IV_rulesLocEnter);
  EXPECT_EQ(c.leave, &IV_rulesLocLeave);
  EXPECT_EQ(c.step1Activate, nullptr);
  EXPECT_EQ(c.step2Activate, &IV_rulesLevelActivate);
  EXPECT_EQ(c.leafActivate, &IV_rulesLocActivate);
  EXPECT_EQ(c.leafFree, &IV_rulesLocFree);
  EXPECT_EQ(c.levelSwitch, &IV_rulesLevelChangePoll);
  EXPECT_EQ(c.leafDormant, &IV_rulesLocDormant);
  EXPECT_EQ(c.entitySwitch, &IV_rulesLocSwitch);
  EXPECT_EQ(c.stream, &IV_rulesLocStream);
  EXPECT_EQ(c.push, &IV_rulesPushPlayer);
  EXPECT_EQ(c.pop, &IV_rulesPopPlayer);
  // The location layer reserves these sizes for the records it passes to the callbacks, so they
  // must follow the structs when those grow.
  EXPECT_EQ(c.userDataSize, static_cast<int32_t>(sizeof(LocationGameData)));
  EXPECT_EQ(c.pushDataSize, static_cast<int32_t>(sizeof(IvPushRecord)));
  EXPECT_EQ(c.entityLists, 1);
  EXPECT_EQ(c.classCapacity, 10);
  // Fatal, because the lines below index both entries of the list.
  ASSERT_EQ(c.listCount, 2);
  EXPECT_STREQ(c.lists[0].name, "HelperClass");
  EXPECT_EQ(c.lists[0].physicalIndex, 0);
  EXPECT_EQ(c.lists[0].initialCount, 400);
  EXPECT_STREQ(c.lists[1].name, "EntityClass");
  EXPECT_EQ(c.lists[1].physicalIndex, 1);
  EXPECT_EQ(c.lists[1].initialCount, 128);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(c.lists[i].growCount, 16);
    // At least, not exactly: a record has to hold the entity and its game extension and may be
    // larger.
    EXPECT_GE(c.lists[i].recordSize, static_cast<int32_t>(sizeof(EntityRec) + sizeof(GameEntityExt)));
  }
}

TEST_F(Rules, ActivationFromNotLoadedLoadsInOrderAndTakesTheEffectFileWhenThere) {
  auto s = segment("S1");
  EXPECT_EQ(IV_rulesLocActivate(&s->block, &s->data), 1);
  Log expected = {"cmd 1 maps/S1", "openCollision", "loadNetwork maps/S1", "envNew"};
  for (const std::string& step : activated("maps/S1")) expected.push_back(step);
  EXPECT_EQ(take(), expected);
  // There is no S1.pea in the folder, so the group stays 0, the value for "no effects".
  EXPECT_EQ(s->data.effectGroup, 0);
  EXPECT_NE(s->data.waypoints, nullptr);
  EXPECT_NE(s->data.environments, nullptr);
  EXPECT_EQ(IV_rulesCurrent(), &s->block);
  // The location becomes both the current and the last activated one through this single call.
  EXPECT_EQ(IV_rulesLastActivated(), &s->block);

  std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/particles/sparks.pea", path("here/S2.pea"));
  auto with = segment("S2");
  IV_rulesLocActivate(&with->block, &with->data);
  // Fatal, because the group number is looked up in the engine next and 0 stands for none.
  ASSERT_NE(with->data.effectGroup, 0);
  EXPECT_NE(HX_PE_groupFind(engine_, static_cast<uint16_t>(with->data.effectGroup)), nullptr);
  // Loaded again, the old group goes.
  const int32_t first = with->data.effectGroup;
  IV_loadLocationFx(&with->block, &with->data);
  EXPECT_NE(with->data.effectGroup, first);
  // The new group must have another number and the old one must be gone from the engine; otherwise
  // each reload would leave a group behind.
  EXPECT_EQ(HX_PE_groupFind(engine_, static_cast<uint16_t>(first)), nullptr);
}

TEST_F(Rules, ActivationFromDormantShowsTheSceneAndFromAnotherStateRefuses) {
  auto s = segment("S1", BE_STATE_DORMANT);
  EXPECT_EQ(IV_rulesLocActivate(&s->block, &s->data), 1);
  // A dormant scene is already loaded, so cmd 3 replaces the four loading steps and just the
  // closing steps are shared with a first activation.
  Log expected = {"cmd 3 maps/S1"};
  for (const std::string& step : activated("maps/S1")) expected.push_back(step);
  EXPECT_EQ(take(), expected);
  for (uint32_t state : {BE_STATE_STREAMING, BE_STATE_STREAM_DONE}) {
    auto other = segment("S2", state);
    // While streaming or just streamed, the rule returns 0 and calls nothing, so the location is
    // left as it was.
    EXPECT_EQ(IV_rulesLocActivate(&other->block, &other->data), 0) << state;
    EXPECT_EQ(take(), Log{}) << state;
  }
  auto active = segment("S3", BE_STATE_ACTIVE);
  // An active location is no refusal: the result is 1, but none of the steps runs a second time.
  EXPECT_EQ(IV_rulesLocActivate(&active->block, &active->data), 1);
  EXPECT_EQ(take(), Log{});
}

TEST_F(Rules, DormantStreamAndFree) {
  auto s = segment("S1");
  EXPECT_EQ(IV_rulesLocDormant(&s->block, &s->data), BE_STATE_DORMANT);
  // Going dormant from not loaded means loading first and then hiding: cmd 1 comes before cmd 4,
  // and the network, collision and environment follow.
  EXPECT_EQ(take(), (Log{"cmd 1 maps/S1", "cmd 4 maps/S1", "loadNetwork maps/S1", "openCollision", "envNew"}));
  // The state is set by hand to reach the other path: an active location loads nothing, but its
  // interpolators are stopped before the scene is hidden, and a purge ends it.
  s->block.state = BE_STATE_ACTIVE;
  EXPECT_EQ(IV_rulesLocDormant(&s->block, &s->data), BE_STATE_DORMANT);
  EXPECT_EQ(take(), (Log{"stopInterpolators", "cmd 12", "cmd 4 maps/S1", "purge"}));

  auto streamed = segment("S2");
  EXPECT_EQ(IV_rulesLocStream(&streamed->block, &streamed->data), BE_STATE_DORMANT);
  // Streaming gives the same steps as going dormant from not loaded, so the two paths must stay
  // alike.
  EXPECT_EQ(take(), (Log{"cmd 1 maps/S2", "cmd 4 maps/S2", "loadNetwork maps/S2", "openCollision", "envNew"}));

  for (uint32_t state : {BE_STATE_ACTIVE, BE_STATE_DORMANT}) {
    auto f = segment("S3", state);
    // Any address that is not null will do; it is there so that the null found afterwards proves
    // that freeing cleared the pointers.
    f->data.waypoints = &f->data;
    f->data.environments = &f->data;
    EXPECT_EQ(IV_rulesLocFree(&f->block, &f->data), BE_STATE_NOT_LOADED) << state;
    EXPECT_EQ(take(), (Log{"cmd 24 S3", "cmd 2 maps/S3", "closeCollision", "freeNetwork", "envFree", "purge"})) << state;
    EXPECT_EQ(f->data.waypoints, nullptr);
    EXPECT_EQ(f->data.environments, nullptr);
  }
}

TEST_F(Rules, FreeingALocationNeitherActiveNorDormantIsFatal) {
  auto s = segment("S1", BE_STATE_STREAMING);
  // The call runs in a child process, which must end with exit code 1 and print the text, so the
  // test process itself carries on.
  EXPECT_EXIT(IV_rulesLocFree(&s->block, &s->data), testing::ExitedWithCode(1),
              "Invalid status for location free function");
}

// The challenge's decals are removed by cmd 24 CHAL1, but going dormant does not do it; the
// removal stays pending until some segment other than a death or challenge one is activated.
TEST_F(Rules, ChallengeDecalsWaitForAnotherSegmentAndDeathDecalsGoAtOnce) {
  auto chal = segment("CHAL1", BE_STATE_ACTIVE);
  auto death = segment("DEATH1", BE_STATE_ACTIVE);
  auto other = segment("S1", BE_STATE_DORMANT);
  IV_rulesLocDormant(&chal->block, &chal->data);
  // Empties the log, so the lines checked below come from the activations alone.
  take();
  // Activating the death or challenge segment keeps the challenge's decals.
  death->block.state = BE_STATE_DORMANT;
  IV_rulesLocActivate(&death->block, &death->data);
  IV_rulesLocDormant(&death->block, &death->data);
  for (const std::string& line : take()) EXPECT_NE(line, "cmd 24 CHAL1");
  chal->block.state = BE_STATE_DORMANT;
  // Coming back to the challenge itself also leaves the decals in place, as they belong to it.
  IV_rulesLocActivate(&chal->block, &chal->data);
  for (const std::string& line : take()) EXPECT_NE(line, "cmd 24 CHAL1");
  // Another segment removes them, once.
  IV_rulesLocActivate(&other->block, &other->data);
  Log log = take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "cmd 24 CHAL1"), 1);
  other->block.state = BE_STATE_DORMANT;
  // The second activation of the same segment must find nothing pending any more.
  IV_rulesLocActivate(&other->block, &other->data);
  log = take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "cmd 24 CHAL1"), 0);
  // The death segment loses its own when it goes dormant.
  death->block.state = BE_STATE_ACTIVE;
  IV_rulesLocDormant(&death->block, &death->data);
  log = take();
  EXPECT_EQ(std::count(log.begin(), log.end(), "cmd 24 DEATH1"), 1);
}

// Each saved part gets a value that differs from its default, so a part that pop failed to restore
// could not pass by chance.
TEST_F(Rules, PushThenPopPutsThePlayerBack) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  GameEntityExt* x = GAME_ext(player);
  ASSERT_NE(GAMENT_matrix(player), nullptr);
  ASSERT_NE(x->worldCollide, nullptr);
  MTX_translation(1.0f, 2.0f, 3.0f, GAMENT_matrix(player));
  x->facing = 0.75f;
  x->worldCollide->moverFlags = 3;
  x->worldCollide->located = VEC3{4.0f, 5.0f, 6.0f};
  IvPushRecord record = {};
  EXPECT_EQ(IV_rulesPushPlayer(nullptr, &record), 1);
  // Taken after the push and before the state is wiped, this copy is what pop has to reproduce
  // byte for byte.
  const WorldCollideState saved = *x->worldCollide;
  MTX_translation(9.0f, 9.0f, 9.0f, GAMENT_matrix(player));
  x->facing = -2.0f;
  *x->worldCollide = WorldCollideState();
  EXPECT_EQ(IV_rulesPopPlayer(nullptr, &record), 1);
  // The translation is in row 3 of the matrix, so x is checked at [3][0] and z at [3][2].
  EXPECT_EQ(GAMENT_matrix(player)->m[3][0], 1.0f);
  EXPECT_EQ(GAMENT_matrix(player)->m[3][2], 3.0f);
  EXPECT_EQ(x->facing, 0.75f);
  EXPECT_EQ(std::memcmp(x->worldCollide, &saved, sizeof saved), 0);
}

TEST_F(Rules, AKillingMoveSwitchLeavesThePlayersAndOthersResetThem) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  auto from = segment("S1", BE_STATE_DORMANT);
  // The third argument is the segment's kind. It decides whether the switch touches the players;
  // the name KM1 plays no part in the comparison with S2 below.
  auto killing = segment("KM1", BE_STATE_DORMANT, "Killing Move");
  auto to = segment("S2", BE_STATE_DORMANT);
  from->block.chains[1] = player;
  player->location = &to->block;
  EXPECT_EQ(IV_rulesLocSwitch(&from->block, &from->data, &killing->block, &killing->data), 1);
  EXPECT_EQ(take(), Log{});
  IV_rulesLocSwitch(&from->block, &from->data, &to->block, &to->data);
  EXPECT_EQ(take(), Log{"playerReset"});
  // The chain was linked by hand, so it is unlinked by hand before the hand-made block goes out of
  // scope.
  from->block.chains[1] = nullptr;
}

// An ordinary segment has its decals removed and then its players restarted. A segment of the kind
// "Challenge" does neither, even when it is active.
TEST_F(Rules, TheRestartHookRemovesDecalsAndPutsThePlayersBack) {
  EntityRec* player = spawn();
  ASSERT_NE(player, nullptr);
  auto s = segment("S1", BE_STATE_ACTIVE);
  auto chal = segment("C1", BE_STATE_ACTIVE, "Challenge");
  player->location = &s->block;
  IV_rulesLocRestart(&s->block, &s->data);
  EXPECT_EQ(take(), (Log{"cmd 23", "playerRestart"}));
  IV_rulesLocRestart(&chal->block, &chal->data);
  EXPECT_EQ(take(), Log{});
}

TEST_F(Rules, LeaveClearsTheSixteenPlayerGlobals) {
  // Four suffixes for each of four players make the sixteen globals; the empty one stands for the
  // player's own global.
  const char* const suffixes[] = {"", "_sword", "_axe", "_gauntlets"};
  for (int p = 1; p <= 4; ++p)
    for (const char* s : suffixes) {
      const std::string line = "player" + std::to_string(p) + s + " = 1";
      SCRIPT_runString(line.c_str(), "test");
    }
  EXPECT_EQ(IV_rulesConfig().leave(), 1);
  for (int p = 1; p <= 4; ++p)
    for (const char* s : suffixes) {
      // The evaluation writes value when the global holds a number. With all of them set to 1
      // beforehand, a -1 that survives means that the global is gone, while 1 would mean it was
      // missed.
      float value = -1.0f;
      const std::string name = "player" + std::to_string(p) + s;
      SCRIPT_evaluate(&value, 'f', name.c_str());
      EXPECT_EQ(value, -1.0f) << name;
    }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
