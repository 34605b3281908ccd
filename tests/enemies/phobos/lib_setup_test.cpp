// The Phobos encounter library: each set-up once until its own close, what
// the set-ups register, declare and load and the closes take back, the arena
// camera values, the beam's pillar colliders, the lights' init and close,
// the closing fight's camera once its boss exists, and the script names.
#include <gtest/gtest.h>

#include <algorithm>

#include "enemies/boss/arenacam.h"
#include "enemies/phobos/encounter_fixture.h"
#include "world/anim/animnotes.h"

namespace EMBER_TEST_FILE {

namespace {

using PhobosLibSetup = PhobosEncounterUp;

using encountertest::SetupCase;

const std::vector<SetupCase>& libCases() {
  static const std::vector<SetupCase> cases = {
      {"Phobos1", PHOBOS_phobos1Setup, PHOBOS_phobos1Close, 1, {BOSS_ARENA_CAM},
       {PHOBOS_EVENT_GREENHOUSE_HIT1, PHOBOS_EVENT_GREENHOUSE_HIT2}},
      {"Phobos2", PHOBOS_phobos2Setup, PHOBOS_phobos2Close, 2, {BOSS_ARENA_CAM, PHOBOS_LIGHT_CAM},
       {PHOBOS_EVENT_CAVERN_LIGHT_OFF, PHOBOS_EVENT_CAVERN_END}},
      {"Phobos3", PHOBOS_phobos3Setup, PHOBOS_phobos3Close, 3, {BOSS_ARENA_CAM, PHOBOS_SUMMON_CAM},
       {PHOBOS_EVENT_COLBOSS_HOR, PHOBOS_EVENT_CB_HOR, PHOBOS_EVENT_COLBOSS_END}},
  };
  return cases;
}

// Whether the note prefix is taken: adding it again would be refused.
bool notePrefixFree() {
  if (ANM_addNoteHandler(PHOBOS_NOTE_PREFIX, PHOBOS_noteHandler) != 1) return false;
  ANM_removeNoteHandler(PHOBOS_NOTE_PREFIX);
  return true;
}

TEST_F(PhobosLibSetup, EachSetUpHoldsUntilItsOwnClose) {
  // A second set-up adding "BOSS:" again would be fatal; the close frees it.
  expectSetUpsHold(libCases(), &PHOBOS_globals()->setupDone, [](const SetupCase&, bool inForce) {
    EXPECT_EQ(MSG_find(PHOBOS_MSG_LIGHT) != nullptr, inForce);
    EXPECT_EQ(MSG_find(PHOBOS_MSG_DROLM_TEMP) != nullptr, inForce);
    if (!inForce) {
      EXPECT_TRUE(notePrefixFree());
    }
  });
}

TEST_F(PhobosLibSetup, AClosesWithoutItsSetUpDoesNothing) {
  ASSERT_NE(player({0, 0, 0}), nullptr);
  expectClosesAloneDoNothing(libCases());
  EXPECT_TRUE(notePrefixFree());
}

TEST_F(PhobosLibSetup, EachArenaSetsItsCameraAndFacesThePlayersWay) {
  EntityRec* p = player({3, 4, 0});
  ASSERT_NE(p, nullptr);
  // {height gain, inner, outer, offset z} by set-up.
  const float values[3][4] = {{1.45f, 12.0f, 29.5f, -8.5f}, {1.45f, 12.0f, 29.5f, -9.0f}, {0.5f, 25.0f, 31.0f, -12.0f}};
  for (const SetupCase& c : libCases()) {
    SCOPED_TRACE(c.title);
    const float* v = values[c.kind - 1];
    BOSS_arenaCamReset();
    fakes_.camera.world = MTX();
    c.setup();
    const ArenaCamSettings* s = BOSS_arenaCamSettings();
    EXPECT_FLOAT_EQ(s->heightGain, v[0]);
    EXPECT_FLOAT_EQ(s->inner, v[1]);
    EXPECT_FLOAT_EQ(s->outer, v[2]);
    EXPECT_FLOAT_EQ(s->offset.z, v[3]);
    EXPECT_FLOAT_EQ(BOSS_arenaCamState()->centre.y, 0.0f);
    // Behind the player, looking the player's way.
    const MTX& pm = MODEL_getRootLink(ext(p)->model)->world;
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(fakes_.camera.world.m[2][k], -pm.m[1][k]);
      EXPECT_FLOAT_EQ(fakes_.camera.world.m[3][k], pm.m[3][k]);
    }
    c.close();
  }
}

// Each set-up adds the pillars to the beam's colliders once, however often
// it is called, and its close takes back what it added: a collider left
// behind would name the hit shape of a pillar freed with its segment.
TEST_F(PhobosLibSetup, TheCavernAddsThePillarsToTheBeamOnceAndItsCloseTakesThemBack) {
  for (const char* name : {"pillar1", "pillar2", "pillar3"}) ASSERT_NE(boss(name), nullptr);
  PHOBOS_phobos2Setup();
  PHOBOS_phobos2Setup();
  const std::vector<std::string> added = {"add pillar1", "add pillar2", "add pillar3"};
  EXPECT_EQ(seenEnc_.colliders, added);
  PHOBOS_phobos2Close();
  const std::vector<std::string> both = {"add pillar1",    "add pillar2",    "add pillar3",
                                         "remove pillar1", "remove pillar2", "remove pillar3"};
  EXPECT_EQ(seenEnc_.colliders, both);
  // Another fight's set-up touches no collider.
  seenEnc_.colliders.clear();
  PHOBOS_phobos1Setup();
  PHOBOS_phobos1Close();
  EXPECT_TRUE(seenEnc_.colliders.empty());
}

TEST_F(PhobosLibSetup, TheLightsInitsMakeThreeLightsOrOneFollowLight) {
  for (int32_t n = 1; n <= 3; ++n) placeLight(n, 4.0f * static_cast<float>(n));
  PHOBOS_phobos2LightsInit();
  ArenaLightSet* set = PHOBOS_globals()->arenaLights;
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count, 3);
  ASSERT_EQ(BOSS_lightOn(set, 1, 1.0f, 0.0f), 1);
  EXPECT_TRUE(lit(2));
  PHOBOS_phobos2LightsClose();
  EXPECT_EQ(PHOBOS_globals()->arenaLights, nullptr);
  EXPECT_FALSE(lit(2));
  PHOBOS_phobos3LightsInit();
  ASSERT_NE(PHOBOS_globals()->arenaLights, nullptr);
  EXPECT_EQ(PHOBOS_globals()->arenaLights->count, 1);
  // A second init replaces the set in force.
  PHOBOS_phobos3LightsInit();
  EXPECT_EQ(PHOBOS_globals()->arenaLights->count, 1);
  PHOBOS_phobos3LightsClose();
  EXPECT_EQ(PHOBOS_globals()->arenaLights, nullptr);
  PHOBOS_phobos3LightsClose();
}

TEST_F(PhobosLibSetup, TheCavernLightsCloseTheNodesAroundTheirBeams) {
  ASSERT_TRUE(useNetwork(9, 3));
  placeLight(1, 2.0f, 1.0f);
  placeLight(2, 20.0f, 1.0f);
  placeLight(3, 30.0f, 1.0f);
  VEC3 node;
  // Within radius 1 + 2 of the first beam every node is closed.
  PHOBOS_phobos2LightsInit();
  ASSERT_NE(PHOBOS_globals()->arenaLights, nullptr);
  for (int i = 0; i < 20; ++i) {
    ASSERT_GE(BOSS_randomNodeWithin(2.0f, 0.0f, 0.0f, 100.0f, &node), 0);
    EXPECT_GT(std::hypot(node.x - 2.0f, node.y), 3.0f) << node.x << " " << node.y;
  }
  PHOBOS_phobos2LightsClose();
}

TEST_F(PhobosLibSetup, TheClosingFightsCameraWaitsForItsBoss) {
  PHOBOS_phobos3Setup();
  fakes_.calls.clear();
  PHOBOS_phobos3Cam();
  EXPECT_TRUE(fakes_.calls.empty());
  command("PhobosCreate");
  ASSERT_NE(ENTITY_findGlobal("Phobos"), nullptr);
  PHOBOS_phobos3Cam();
  EXPECT_EQ(fakes_.calls, std::vector<std::string>{"camera special " BOSS_ARENA_CAM});
  // A new set-up forgets the boss of the last one.
  PHOBOS_phobos3Close();
  PHOBOS_phobos3Setup();
  EXPECT_EQ(PHOBOS_globals()->phobos3Created, 0);
}

TEST_F(PhobosLibSetup, TheScriptsReachTheElevenFunctionsAndTheDoorMessageIsDeclared) {
  for (const char* name : {"phobos1Setup", "phobos1Close", "phobos2Setup", "phobos2Close", "phobos3Setup",
                           "phobos3Close", "phobos3Cam", "phobos2LightsInit", "phobos3LightsInit",
                           "phobos2LightsClose", "phobos3LightsClose"})
    EXPECT_EQ(0, run((std::string("assert(type(PhobosLib.") + name + ") == 'function')").c_str())) << name;
  ASSERT_EQ(0, run("PhobosLib.phobos2Setup()"));
  EXPECT_EQ(PHOBOS_globals()->setupDone, 2);
  ASSERT_EQ(0, run("PhobosLib.phobos2Close()"));
  EXPECT_EQ(PHOBOS_globals()->setupDone, 0);
  // Scripted events close the greenhouse door by name; no Phobos code sends it.
  EXPECT_NE(MSG_find(PHOBOS_DOORCLOSE), nullptr);
  EXPECT_EQ(MSG_getParamCount(MSG_find(PHOBOS_DOORCLOSE)), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
