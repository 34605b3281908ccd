// The scripted-event commands "PhobosSE.": the closing fight's boss made in
// its pose with the follow light on it, the beam raised to the floor, the
// cavern's change of look, the pillar light switched off at once, every
// enemy killed, and the player's magic started by a boss script.
#include <gtest/gtest.h>

#include "enemies/phobos/encounter_fixture.h"
#include "game/player/player.h"

namespace EMBER_TEST_FILE {

namespace {

using PhobosCommands = PhobosEncounterUp;

// The light set has to exist before the command runs, because the test reads the followed entity
// out of lights[0] afterwards. The closing fight uses kind 3, and the boss must start in mode 1
// with the recover animation at its root.
TEST_F(PhobosCommands, PhobosCreateMakesTheClosingFightsBossInItsPoseUnderTheFollowLight) {
  placeLight(1, 0.0f);
  PHOBOS_phobos3Setup();
  PHOBOS_phobos3LightsInit();
  ASSERT_NE(PHOBOS_globals()->arenaLights, nullptr);
  command("PhobosCreate");
  EntityRec* e = ENTITY_findGlobal("Phobos");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(pst(e), nullptr);
  EXPECT_EQ(pst(e)->kind, 3);
  EXPECT_FLOAT_EQ(ext(e)->health, 2.0f);
  EXPECT_EQ(bd(e)->mode, 1);
  EXPECT_EQ(bd(e)->stateFlags & BOSS_SF_ACTIVE, BOSS_SF_ACTIVE);
  ASSERT_NE(BOSS_rootNode(e), nullptr);
  EXPECT_EQ(BOSS_rootNode(e)->id, PHOBOS_ANIM_RECOVER);
  EXPECT_EQ(ENEMY_refGet(&PHOBOS_globals()->arenaLights->lights[0].follow), e);
  EXPECT_EQ(PHOBOS_globals()->phobos3Created, 1);
}

// The beam starts at z = -7, and only its height may change: x = 2 and y = 3 must come back as
// they were, with z at 0.
TEST_F(PhobosCommands, TheLightOnCommandPutsTheFirstBeamOnTheFloor) {
  EntityRec* beam = boss("beam1", {2, 3, -7});
  ASSERT_NE(beam, nullptr);
  command("lightOn");
  VEC3 at;
  ASSERT_TRUE(BOSS_position(beam, &at));
  EXPECT_FLOAT_EQ(at.x, 2.0f);
  EXPECT_FLOAT_EQ(at.y, 3.0f);
  EXPECT_FLOAT_EQ(at.z, 0.0f);
}

TEST_F(PhobosCommands, TheCavernsLookBlendsInOverAThirdOfASecond) {
  command("envChange");
  // The fake look hook appends to looks and lookSeconds together, so a single recorded look makes
  // index 0 valid in both.
  ASSERT_EQ(seenEnc_.looks.size(), 1u);
  const GameEnvLook& l = seenEnc_.looks[0];
  EXPECT_FLOAT_EQ(seenEnc_.lookSeconds[0], 0.3f);
  EXPECT_FLOAT_EQ(l.fogFar, 150.0f);
  const float expected[3][3] = {{0.7f, 0.75f, 0.6f}, {0.6f, 0.7f, 0.8f}, {0.3f, 0.3f, 0.3f}};
  const float* got[3] = {l.fogColour, l.bloomColour, l.ambient};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(got[i][k], expected[i][k]) << i << " " << k;
}

TEST_F(PhobosCommands, LightOffNowSwitchesTheLitPillarsLightOffAndLetsTheNextLightingCount) {
  for (int32_t n = 1; n <= 3; ++n) placeLight(n, 5.0f * static_cast<float>(n));
  PHOBOS_phobos2LightsInit();
  ArenaLightSet* set = PHOBOS_globals()->arenaLights;
  ASSERT_NE(set, nullptr);
  for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(BOSS_lightOn(set, i, 1.0f, 0.0f), 1);
  // The pillar index counts from 0 while lit() takes lamp numbers from 1, so 1 here means
  // lights[1] and lamp 2. All three lights are on beforehand, which lets the checks show that
  // lamps 1 and 3 are left alone.
  PHOBOS_globals()->litPillar = 1;
  PHOBOS_globals()->lightHandled = 1;
  command("lightOffNow");
  EXPECT_TRUE(lit(1));
  EXPECT_FALSE(lit(2));
  EXPECT_TRUE(lit(3));
  EXPECT_EQ(set->lights[1].on, 0);
  EXPECT_EQ(PHOBOS_globals()->lightHandled, 0);
}

TEST_F(PhobosCommands, KillAllEnemiesKillsEveryEnemyButNotTheBoss) {
  EntityRec* a = fighter("a");
  EntityRec* b = fighter("b");
  // The boss stands beside the two fighters when the command runs, so a kill that did not tell
  // bosses apart would clear its ENTITY_LIVE flag too.
  EntityRec* e = phobos(2);
  ASSERT_TRUE(a && b && e);
  command("KillAllEnemies");
  EXPECT_EQ(a->flags & ENTITY_LIVE, 0u);
  EXPECT_EQ(b->flags & ENTITY_LIVE, 0u);
  EXPECT_NE(e->flags & ENTITY_LIVE, 0u);
}

TEST_F(PhobosCommands, DorranLFoRStartsThePlayersMagicFromTheBossScript) {
  EntityRec* p = player({0, 0, 0});
  ASSERT_NE(p, nullptr);
  // The player goes in as the command's entity argument, and one call must set both the script's
  // hold and the active magic.
  command("DorranLFoR", {entityArg(p)});
  EXPECT_EQ(PLAYER_data(p)->scriptMagicHold, 1);
  EXPECT_EQ(PLAYER_data(p)->activeMagic, 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
