// Turning toward the wanted direction and the target: by at most the rate
// times the frame, the short way, never past the direction.
#include <gtest/gtest.h>

#include <cmath>

#include "enemies/ai/turn.h"
#include "enemies/state_fixture.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"

namespace EMBER_TEST_FILE {

namespace {

class EnemyTurn : public EnemyStatesUp {
 protected:
  // The heading the model faces (its -row 1), in radians from +x.
  static float facing(EntityRec* e) {
    const MTX& m = MODEL_getRootLink(GAME_ext(e)->model)->local;
    return std::atan2(-m.m[1][1], -m.m[1][0]);
  }
};

TEST_F(EnemyTurn, TurnsByTheRateTheShortWayAndNeverPastTheDirection) {
  const float kHalfPi = 1.5707963f;
  struct Case {
    VEC3 wanted;
    float rate;
    float step30;
    std::vector<float> facings;  // after each call, from facing -y
  };
  const Case cases[] = {
      {{1, 0, 0}, 0.5f, 1.0f, {-kHalfPi + 0.5f, -kHalfPi + 1.0f, -kHalfPi + 1.5f, 0.0f, 0.0f}},
      {{-1, 0, 0}, 0.5f, 1.0f, {-kHalfPi - 0.5f, -kHalfPi - 1.0f, -kHalfPi - 1.5f, -2.0f * kHalfPi}},
      {{1, 0, 0}, 0.5f, 2.0f, {-kHalfPi + 1.0f, 0.0f}},
      {{0, -1, 0}, 0.5f, 1.0f, {-kHalfPi}},
      {{0, 0, 0}, 0.5f, 1.0f, {-kHalfPi}},
      {{2, 0, 5}, 10.0f, 1.0f, {0.0f}},
  };
  for (const Case& c : cases) {
    EntityRec* e = fighter("e", true);
    ASSERT_NE(e, nullptr);
    g_clockTiming.step30 = c.step30;
    block(e)->wantedDirection = c.wanted;
    for (size_t i = 0; i < c.facings.size(); ++i) {
      ENEMY_turnToDir(e, c.rate);
      float f = facing(e);
      if (c.facings[i] == -2.0f * kHalfPi && f > 0.0f) f -= 4.0f * kHalfPi;
      EXPECT_NEAR(f, c.facings[i], 1e-4f) << c.wanted.x << " " << c.wanted.y << " call " << i;
    }
    // Only the heading changed: the model keeps its place.
    VEC3 at;
    ASSERT_TRUE(ENEMY_position(e, &at));
    EXPECT_FLOAT_EQ(at.x, 0.0f);
    killAll();
  }
}

TEST_F(EnemyTurn, TurnsToTheTargetAndWithoutOneDoesNothing) {
  EntityRec* e = fighter("e", true);
  EntityRec* target = standIn("target", {0.0f, 4.0f, 0.0f});
  ASSERT_TRUE(e && target);
  ENEMY_turnToTarget(e, 10.0f);
  EXPECT_NEAR(facing(e), -1.5707963f, 1e-4f);  // no target yet
  ENEMY_refSet(&block(e)->target, target);
  ENEMY_turnToTarget(e, 10.0f);
  EXPECT_NEAR(facing(e), 1.5707963f, 1e-4f);
  EXPECT_NEAR(block(e)->wantedDirection.y, 1.0f, 1e-6f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
