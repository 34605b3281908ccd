// The encounter library: each set-up once until its own close, what the
// set-ups register and load and the closes take back, the arena camera
// values, the player's magic level at the first close, the lights' init and
// close, the enemies group, and the script names.
#include <gtest/gtest.h>

#include "enemies/diemos/encounter_fixture.h"
#include "game/player/player.h"
#include "script/core/script.h"

namespace EMBER_TEST_FILE {

namespace {

using LibSetup = DiemosEncounterUp;

using encountertest::SetupCase;

// The rows are built once, on the first call, and returned by reference, so every test walks the
// same list in the same order. The Diemos3 row has both of its last lists empty.
const std::vector<SetupCase>& setupCases() {
  static const std::vector<SetupCase> cases = {
      {"Diemos1", DIEMOS_diemos1Setup, DIEMOS_diemos1Close, 1, {BOSS_ARENA_CAM, DIEMOS1_DIE_CAM},
       {DIEMOS_EVENT_TR_LIGHT, DIEMOS_EVENT_TR_END}},
      {"Diemos2", DIEMOS_diemos2Setup, DIEMOS_diemos2Close, 2, {BOSS_ARENA_CAM, DIEMOS2_DIE_CAM},
       {DIEMOS_EVENT_G2_LIGHT, DIEMOS_EVENT_G2_BIG_LIGHT, DIEMOS_EVENT_G2_END}},
      {"Diemos3", DIEMOS_diemos3Setup, DIEMOS_diemos3Close, 3, {}, {}},
  };
  return cases;
}

TEST_F(LibSetup, EachSetUpHoldsUntilItsOwnClose) {
  // The helper watches the setupDone global, which holds the kind in force and 0 when there is
  // none. The callback adds the handler check: the light message is registered under every kind,
  // the light-off message only under kind 2.
  expectSetUpsHold(setupCases(), &DIEMOS_globals()->setupDone, [](const SetupCase& c, bool inForce) {
    EXPECT_EQ(MSG_find(DIEMOS_MSG_LIGHT) != nullptr, inForce);
    EXPECT_EQ(MSG_find(DIEMOS_MSG_LIGHT_OFF) != nullptr, inForce && c.kind == 2);
  });
}

TEST_F(LibSetup, AClosesWithoutItsSetUpDoesNothing) {
  ASSERT_NE(player({0, 0, 0}), nullptr);
  expectClosesAloneDoNothing(setupCases());
}

TEST_F(LibSetup, TheHandlersComeAndGoWithTheSetUp) {
  EntityRec* boss = diemos(1);
  ASSERT_NE(boss, nullptr);
  // The handler's effect is read only after the queued messages have been delivered, so sending
  // and delivering stay together here.
  auto light = [&] {
    MSG_send(DIEMOS_MSG_LIGHT, boss, 1.0f, boss);
    msg_deliverQueued();
  };
  DIEMOS_diemos1Setup();
  light();
  EXPECT_EQ(bd(boss)->scriptState, DIEMOS_teleport);
  // The teleport and the mode are put back by hand, so that what the second message finds is a
  // Diemos1 in a known state.
  bd(boss)->scriptState = nullptr;
  bd(boss)->mode = 1;
  DIEMOS_diemos1Close();
  DIEMOS_diemos3Setup();
  // The Diemos3 form leaves Diemos1 alone.
  light();
  EXPECT_EQ(bd(boss)->mode, 1);
  DIEMOS_diemos3Close();
}

TEST_F(LibSetup, TheFirstArenaSetsTheCameraTheBridgeAndFacesThePlayersWay) {
  EntityRec* p = player({3, 4, 0});
  ASSERT_NE(p, nullptr);
  // The set-up plays the opening animation on an entity of this name, so the bridge has to exist
  // before the call.
  ASSERT_NE(boss("bridge"), nullptr);
  DIEMOS_diemos1Setup();
  const ArenaCamSettings* s = BOSS_arenaCamSettings();
  EXPECT_FLOAT_EQ(s->heightGain, 0.5f);
  EXPECT_FLOAT_EQ(s->inner, 109.0f);
  EXPECT_FLOAT_EQ(s->outer, 112.0f);
  // The stored field of view is in radians: 37 degrees is about 0.6458.
  EXPECT_NEAR(s->fov, 37.0f * 0.017453292f, 1e-5f);
  EXPECT_FLOAT_EQ(s->offset.z, -12.0f);
  EXPECT_FLOAT_EQ(BOSS_arenaCamState()->centre.y, 100.0f);
  EXPECT_TRUE(called("anim bridge $(SEGMENT)/bridge_open"));
  // The camera takes the player's place, looking the player's way.
  const MTX& pm = MODEL_getRootLink(ext(p)->model)->world;
  const MTX& cm = fakes_.camera.world;
  // The rows are swapped so that the camera looks along its negative third row. For an unrotated
  // player the camera's rows become (1, 0, 0), (0, 0, 1) and (0, -1, 0): up is world z and the
  // view runs along +y. The negation keeps the axes right-handed; row 3 copies the position.
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(cm.m[0][c], pm.m[0][c]);
    EXPECT_FLOAT_EQ(cm.m[1][c], pm.m[2][c]);
    EXPECT_FLOAT_EQ(cm.m[2][c], -pm.m[1][c]);
    EXPECT_FLOAT_EQ(cm.m[3][c], pm.m[3][c]);
  }
  DIEMOS_diemos1Close();
  DIEMOS_diemos2Setup();
  // The second arena sets its own centre height; the 100 of the first must not carry over.
  EXPECT_FLOAT_EQ(BOSS_arenaCamState()->centre.y, 0.0f);
}

TEST_F(LibSetup, OnlyTheFirstCloseGivesThePlayerFullMagic) {
  EntityRec* p = player({0, 0, 0});
  ASSERT_NE(p, nullptr);
  for (const SetupCase& c : setupCases()) {
    SCOPED_TRACE(c.title);
    // The level is reset on every pass, because the first close leaves it at 1 and would hide what
    // the later closes do.
    PLAYER_data(p)->magicDrainLevel = 0.25f;
    c.setup();
    c.close();
    EXPECT_FLOAT_EQ(PLAYER_data(p)->magicDrainLevel, c.kind == 1 ? 1.0f : 0.25f);
  }
}

TEST_F(LibSetup, TheClosesLetGoOfTheGroupAndTheLightsSlot) {
  EntityRec* group = boss("group");
  ASSERT_NE(group, nullptr);
  placeLight(1, 0.0f);
  for (const SetupCase& c : setupCases()) {
    SCOPED_TRACE(c.title);
    c.setup();
    DIEMOS_setEnemiesGroup(group);
    DIEMOS_diemos1LightsInit();
    // The set's address is kept because the close only empties the global slot and does not free
    // the lights. The test frees them itself at the end of the pass; a close that also freed them
    // would make that a double free.
    ArenaLightSet* set = DIEMOS_globals()->arenaLights;
    ASSERT_NE(set, nullptr);
    c.close();
    EXPECT_EQ(ENEMY_refGet(&DIEMOS_globals()->enemiesGroup), nullptr);
    EXPECT_EQ(DIEMOS_globals()->arenaLights, nullptr);
    BOSS_lightsFree(set);
  }
}

TEST_F(LibSetup, TheLightsInitsMakeOneOrFourLights) {
  // All four lights are placed before either init, so the count of 1 below comes from the first
  // init's own choice and not from a lack of lights.
  for (int32_t n = 1; n <= 4; ++n) placeLight(n, 3.0f * static_cast<float>(n));
  DIEMOS_diemos1LightsInit();
  ASSERT_NE(DIEMOS_globals()->arenaLights, nullptr);
  EXPECT_EQ(DIEMOS_globals()->arenaLights->count, 1);
  DIEMOS_diemos1LightsClose();
  EXPECT_EQ(DIEMOS_globals()->arenaLights, nullptr);
  DIEMOS_diemos2LightsInit();
  ASSERT_NE(DIEMOS_globals()->arenaLights, nullptr);
  EXPECT_EQ(DIEMOS_globals()->arenaLights->count, 4);
  DIEMOS_diemos2LightsClose();
  EXPECT_EQ(DIEMOS_globals()->arenaLights, nullptr);
  // Closing without lights does nothing.
  DIEMOS_diemos2LightsClose();
}

TEST_F(LibSetup, TheScriptsReachTheElevenFunctions) {
  for (const char* name : {"diemos1Setup", "diemos2Setup", "diemos3Setup", "diemos1Close", "diemos2Close",
                           "diemos3Close", "setEnemiesGroup", "diemos1LightsInit", "diemos2LightsInit",
                           "diemos1LightsClose", "diemos2LightsClose"})
    EXPECT_EQ(0, run((std::string("assert(type(DiemosLib.") + name + ") == 'function')").c_str())) << name;
  // Beyond the type checks, one pair is really called: the set-up leaves kind 2 in force and its
  // close returns the global to 0. A run that answers 0 had no script error.
  ASSERT_EQ(0, run("DiemosLib.diemos2Setup()"));
  EXPECT_EQ(DIEMOS_globals()->setupDone, 2);
  ASSERT_EQ(0, run("DiemosLib.diemos2Close()"));
  EXPECT_EQ(DIEMOS_globals()->setupDone, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
