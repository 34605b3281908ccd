// The commands "DiemosSE." (the big light, the player turned to the
// origin, the spawn timers paused and resumed, the ceiling sound without
// its bank) and the two death cameras placed from the registered Diemos.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/diemos/encounter_fixture.h"
#include "game/player/playercmds.h"

namespace EMBER_TEST_FILE {

namespace {

using EncounterCommands = DiemosEncounterUp;

// A lookup that fails gives a negative handle, so each name must resolve with its prefix in front.
TEST_F(EncounterCommands, TheSevenCommandsAreRegistered) {
  for (const char* name : {"lightOn", "switchOn", "orientPlayer", "stopSpawnCounters", "startSpawnCounters",
                           "playCeilingSound", "stopCeilingSound"})
    EXPECT_GE(SE_findCommand((std::string("DiemosSE.") + name).c_str()), 0) << name;
}

// The four lights stand at x = 5, 10, 15 and 20 with umbras of radius 2, so no two circles
// overlap. Light numbers start at 1 while the lights array starts at 0, so lit(1) and lights[0]
// speak of the same light. Light 2 is checked as well, to show that the command leaves it dark.
TEST_F(EncounterCommands, LightOnSwitchesTheBigLightOn) {
  for (int32_t n = 1; n <= 4; ++n) placeLight(n, 5.0f * static_cast<float>(n));
  DIEMOS_diemos2LightsInit();
  command("lightOn");
  EXPECT_EQ(DIEMOS_globals()->bigLightOn, 1);
  EXPECT_TRUE(lit(1));
  EXPECT_FLOAT_EQ(DIEMOS_globals()->arenaLights->lights[0].nodeMargin, 1.0f);
  EXPECT_FLOAT_EQ(DIEMOS_globals()->arenaLights->lights[0].beamMargin, 2.5f);
  EXPECT_FALSE(lit(2));
}

TEST_F(EncounterCommands, OrientPlayerFacesTheOriginLikeFaceEntity) {
  // At (3, 4) the player is 5 units from the origin, so the unit direction away from it is (3/5,
  // 4/5) = (0.6, 0.8), the values expected below in the model's Y axis.
  EntityRec* p = player({3, 4, 0});
  EntityRec* mark = boss("mark", {0, 0, 0});
  ASSERT_TRUE(p && mark);
  // The reference facing comes from turning the player to a marker at the origin. It is then
  // zeroed, so that the command has to produce the same angle by itself.
  PLAYER_faceEntity(p, mark);
  const float expected = ext(p)->facing;
  ext(p)->facing = 0.0f;
  command("orientPlayer");
  EXPECT_FLOAT_EQ(ext(p)->facing, expected);
  // The model's back (its Y axis) points away from the origin, in place.
  const MTX& m = MODEL_getRootLink(ext(p)->model)->world;
  EXPECT_NEAR(m.m[1][0], 0.6f, 1e-5f);
  EXPECT_NEAR(m.m[1][1], 0.8f, 1e-5f);
  EXPECT_NEAR(m.m[3][0], 3.0f, 1e-5f);
  EXPECT_NEAR(m.m[3][1], 4.0f, 1e-5f);
}

TEST_F(EncounterCommands, TheSpawnCountersPauseAndResume) {
  // Without timers nothing happens.
  command("stopSpawnCounters");
  command("startSpawnCounters");
  DiemosGlobals* g = DIEMOS_globals();
  // The callbacks are empty because this test looks at pausing alone and the timers do not fire in
  // it.
  g->spawnTimer = g_gameHooks.front.UTIL_timerCreate(30.0f, [](void*) {}, nullptr);
  g->reinforceTimer = g_gameHooks.front.UTIL_timerCreate(30.0f, [](void*) {}, nullptr);
  command("stopSpawnCounters");
  // The fake hooks keep paused timers by their raw handle, which is the address of the timer's
  // record in seen_. The cast drops const to match the set's key type.
  for (const auto& t : seen_.timers) EXPECT_TRUE(fakes_.paused.count(const_cast<diemostest::Seen::Timer*>(&t)));
  command("startSpawnCounters");
  EXPECT_TRUE(fakes_.paused.empty());
  // Clears both handles so that the globals do not go on pointing at this test's timers during
  // teardown.
  g->spawnTimer = g->reinforceTimer = nullptr;
}

// No bank is loaded here, so no voice may be started. The stop command must also cope with having
// no voice to stop.
TEST_F(EncounterCommands, TheCeilingSoundNeedsItsBank) {
  command("playCeilingSound");
  EXPECT_EQ(DIEMOS_globals()->ceilingVoice, nullptr);
  command("stopCeilingSound");
  EXPECT_EQ(DIEMOS_globals()->ceilingVoice, nullptr);
}

// ---------------------------------------------------------------------------
// The death cameras

class EncounterDeathCams : public DiemosEncounterUp {
 protected:
  // A Diemos at (1, 2, 3) turned 30 degrees about the vertical.
  EntityRec* turnedDiemos() {
    EntityRec* e = diemos(2, {1, 2, 3});
    if (!e) return nullptr;
    HX_MTXLINK* root = MODEL_getRootLink(ext(e)->model);
    MTX r;
    MTX_rotationXYZ(0.0f, 0.0f, 0.5235988f, &r);
    // The new rotation replaces the whole local matrix, so the position row is carried over first;
    // otherwise the Diemos would lose its place at (1, 2, 3).
    for (int c = 0; c < 3; ++c) r.m[3][c] = root->local.m[3][c];
    root->local = r;
    // The cameras' results are compared with the world matrix, which follows the local one after
    // this update.
    HX_mtxLinkUpdate(root);
    return e;
  }
  static VEC3 row(const MTX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
  static float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
};

// The first set-up is closed before the second starts, because a set-up changes nothing while
// another is in force. The second is left open for closeEncounter, which picks the close by
// setupDone.
TEST_F(EncounterDeathCams, TheSetUpsRegisterTheirCamera) {
  DIEMOS_diemos1Setup();
  EXPECT_EQ(fakes_.cameras[DIEMOS1_DIE_CAM], DIEMOS_diemos1DieCam);
  EXPECT_EQ(fakes_.cameras[BOSS_ARENA_CAM], BOSS_arenaCamUpdate);
  DIEMOS_diemos1Close();
  DIEMOS_diemos2Setup();
  EXPECT_EQ(fakes_.cameras[DIEMOS2_DIE_CAM], DIEMOS_diemos2DieCam);
}

// The eye is 5 units above the boss, 3 + 5 = 8, with the same x and y. Row 2 is the view axis,
// hence -1 in z for straight down, and row 1 is the boss's own Y axis, so the picture turns with
// the boss. Row 0 must be of unit length and at right angles to row 1.
TEST_F(EncounterDeathCams, TheFirstLooksStraightDownFromAbove) {
  EntityRec* e = turnedDiemos();
  ASSERT_NE(e, nullptr);
  DIEMOS_diemos1DieCam();
  const MTX& b = MODEL_getRootLink(ext(e)->model)->world;
  const MTX& c = fakes_.camera.world;
  EXPECT_NEAR(c.m[3][0], 1.0f, 1e-5f);
  EXPECT_NEAR(c.m[3][1], 2.0f, 1e-5f);
  EXPECT_NEAR(c.m[3][2], 8.0f, 1e-5f);
  EXPECT_NEAR(c.m[2][2], -1.0f, 1e-6f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.m[1][i], b.m[1][i], 1e-6f) << i;
  EXPECT_NEAR(dot(row(c, 0), row(c, 1)), 0.0f, 1e-6f);
  EXPECT_NEAR(dot(row(c, 0), row(c, 0)), 1.0f, 1e-5f);
}

TEST_F(EncounterDeathCams, TheSecondLooksPastTheBossFromBehindItsShoulder) {
  EntityRec* e = turnedDiemos();
  ASSERT_NE(e, nullptr);
  DIEMOS_diemos2DieCam();
  const MTX& b = MODEL_getRootLink(ext(e)->model)->world;
  const MTX& c = fakes_.camera.world;
  const VEC3 x = row(b, 0), y = row(b, 1);
  // From the boss's position the eye goes back by 0.75 of its Y axis and one whole X axis, and up
  // by 1.5 (3 + 1.5 = 4.5). The target lies 0.15 along the Y axis and 0.35 up, at 3.35, so the
  // camera looks slightly down.
  const VEC3 eye = {1.0f - (0.75f * y.x + x.x), 2.0f - (0.75f * y.y + x.y), 4.5f};
  const VEC3 at = {1.0f + 0.15f * y.x, 2.0f + 0.15f * y.y, 3.35f};
  EXPECT_NEAR(c.m[3][0], eye.x, 1e-5f);
  EXPECT_NEAR(c.m[3][1], eye.y, 1e-5f);
  EXPECT_NEAR(c.m[3][2], eye.z, 1e-5f);
  VEC3 d = {at.x - eye.x, at.y - eye.y, at.z - eye.z};
  const float l = std::sqrt(dot(d, d));
  d = {d.x / l, d.y / l, d.z / l};
  // Both vectors have unit length, so a dot product of 1 means that the view axis points along the
  // line from eye to target.
  EXPECT_NEAR(dot(row(c, 2), d), 1.0f, 1e-5f);
  EXPECT_NEAR(c.m[0][2], 0.0f, 1e-6f);  // no roll
  EXPECT_GT(c.m[1][2], 0.0f);           // upright
}

// The values put in beforehand reveal any write: x = 7 is no camera position used here, and the
// first camera would turn m[2][2] from 1 to -1.
TEST_F(EncounterDeathCams, WithoutTheBossTheCamerasDoNothing) {
  MTX_identity(&fakes_.camera.world);
  fakes_.camera.world.m[3][0] = 7.0f;
  DIEMOS_diemos1DieCam();
  DIEMOS_diemos2DieCam();
  EXPECT_FLOAT_EQ(fakes_.camera.world.m[3][0], 7.0f);
  EXPECT_FLOAT_EQ(fakes_.camera.world.m[2][2], 1.0f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
