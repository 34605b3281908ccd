// The Phobos animations' notes and the encounters' special cameras: only the
// note table's rows with a cue play, only once the player was found, and the
// walk and run notes also run their feedback files; the pillar camera looks
// down from above Phobos, tilted, and the summon camera looks at Phobos from
// the player's side; neither moves the camera without Phobos, the player or
// the camera.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/phobos/encounter_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class PhobosNotes : public PhobosEncounterUp {
 protected:
  static std::string noteSound(const char* cue) { return std::string("sound phobos Phobos ") + cue; }
};

TEST_F(PhobosNotes, OnlyTheRowsWithACuePlayAndOnlyOnceThePlayerIsFound) {
  EntityRec* e = phobos(1);
  ASSERT_NE(e, nullptr);
  struct Case {
    const char* note;
    const char* cue;       // none: nothing plays
    const char* feedback;  // the file run beside it
  };
  const Case cases[] = {
      {"slamSfx3", "SlamPt3", nullptr},
      {"walk", "Walk", "$(GLOBAL)/Chars/Phobos/Feedback/Walk.fdb"},
      {"run", "Run", "$(GLOBAL)/Chars/Phobos/Feedback/Run.fdb"},
      {"SummonGrowl", "Growl1", nullptr},
      {"stompSfx", nullptr, nullptr},  // a row without a cue
      {"Walk", nullptr, nullptr},      // compared exactly
      {"walk2", nullptr, nullptr},
  };
  for (const bool found : {false, true}) {
    PHOBOS_globals()->playerFound = found;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.note << (found ? " found" : ""));
      fakes_.calls.clear();
      feedbackFiles_.clear();
      PHOBOS_noteHandler(nullptr, 0, c.note, e);
      const bool plays = found && c.cue;
      EXPECT_EQ(sounds(), plays ? std::vector<std::string>{noteSound(c.cue)} : std::vector<std::string>{});
      EXPECT_EQ(feedbackFiles_,
                found && c.feedback ? std::vector<std::string>{c.feedback} : std::vector<std::string>{});
    }
  }
}

class PhobosCams : public PhobosEncounterUp {
 protected:
  static constexpr float kSentinel = 123.0f;
  void mark() { fakes_.camera.world.m[3][0] = kSentinel; }
  bool moved() const { return fakes_.camera.world.m[3][0] != kSentinel; }
  static VEC3 row(const MTX& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
  static float dot(const VEC3& a, const VEC3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
};

TEST_F(PhobosCams, ThePillarCameraLooksDownFromAbovePhobosTiltedFiveDegrees) {
  EntityRec* e = phobos(2, {1, 2, 0});
  ASSERT_NE(player({0, -6, 0}), nullptr);
  ASSERT_NE(e, nullptr);
  const MTX& b = MODEL_getRootLink(ext(e)->model)->world;
  const VEC3 by = row(b, 1);
  PHOBOS_lightCam();
  const MTX& m = fakes_.camera.world;
  EXPECT_NEAR(m.m[3][0], 1.0f + by.x, 1e-5f);
  EXPECT_NEAR(m.m[3][1], 2.0f + by.y, 1e-5f);
  EXPECT_NEAR(m.m[3][2], 10.0f + by.z, 1e-5f);
  // Down but for the tilt, its up axis the boss's Y axis turned by it; the
  // right axis stays level.
  const VEC3 down = {0, 0, -1};
  EXPECT_NEAR(dot(row(m, 2), down), std::cos(0.0872665f), 1e-5f);
  EXPECT_NEAR(dot(row(m, 1), by), std::cos(0.0872665f), 1e-5f);
  EXPECT_NEAR(m.m[0][2], 0.0f, 1e-5f);
  EXPECT_NEAR(dot(row(m, 1), row(m, 2)), 0.0f, 1e-5f);
}

TEST_F(PhobosCams, TheSummonCameraLooksAtPhobosFromThePlayersSide) {
  EntityRec* e = phobos(3, {2, 0, 1});
  ASSERT_NE(e, nullptr);
  ASSERT_NE(player({2, -20, 0}), nullptr);
  PHOBOS_summonCam();
  const MTX& m = fakes_.camera.world;
  EXPECT_NEAR(m.m[3][0], 2.0f, 1e-4f);
  EXPECT_NEAR(m.m[3][1], -14.0f, 1e-4f);
  EXPECT_NEAR(m.m[3][2], 4.5f, 1e-4f);
  // Toward the point 4 above Phobos, with no roll.
  const float len = std::hypot(14.0f, 0.5f);
  EXPECT_NEAR(m.m[2][0], 0.0f, 1e-5f);
  EXPECT_NEAR(m.m[2][1], 14.0f / len, 1e-5f);
  EXPECT_NEAR(m.m[2][2], 0.5f / len, 1e-5f);
  EXPECT_NEAR(m.m[0][2], 0.0f, 1e-5f);
  EXPECT_GT(m.m[1][2], 0.0f);
}

TEST_F(PhobosCams, NeitherCameraMovesWithoutPhobosThePlayerOrTheCamera) {
  struct Case {
    const char* title;
    bool boss, player, camera;
  };
  for (const Case& c : {Case{"no boss", false, true, true}, Case{"no player", true, false, true},
                        Case{"no camera", true, true, false}}) {
    SCOPED_TRACE(c.title);
    EntityRec* e = c.boss ? phobos(3, {0, 0, 0}) : nullptr;
    EntityRec* p = c.player ? player({0, -6, 0}) : nullptr;
    if (!c.camera) g_gameHooks.front.GCAM_getRenderCamera = []() -> HX_CAMERA* { return nullptr; };
    for (void (*cam)() : {PHOBOS_lightCam, PHOBOS_summonCam}) {
      mark();
      cam();
      EXPECT_FALSE(moved());
    }
    g_gameHooks.front.GCAM_getRenderCamera = []() -> HX_CAMERA* { return &encountertest::g_fakes->camera; };
    if (e) release(e);
    if (p) release(p);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
