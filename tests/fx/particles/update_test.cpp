// The simulation step: the step factor, emission with its carried remainder,
// the end of a run, and where particles are born.
#include <gtest/gtest.h>

#include "fx/sim_fixture.h"

namespace EMBER_TEST_FILE {

using namespace simtest;

namespace {

TEST_F(SimUp, TheStepFactorFollowsTheFrameRateWithinItsClamp) {
  struct Case {
    float fps, step;
  };
  for (const Case& c : {Case{60, 1}, Case{30, 2}, Case{200, 0.5f}, Case{15, 2}, Case{90, 0.6666667f}}) {
    SCOPED_TRACE(c.fps);
    framesPerSecond(c.fps);
    EXPECT_FLOAT_EQ(c.step, PART_stepFactor());
  }
}

TEST_F(SimUp, EmissionPerFrameCarriesItsRemainder) {
  struct Case {
    float fps, rate;
    std::vector<int32_t> born;  // per frame
  };
  const Case cases[] = {
      {30, 2.5f, {5, 5, 5}},           // s = 2: D = 5
      {60, 2.5f, {2, 3, 2, 3}},        // D = 2.5
      {60, 0.3f, {0, 0, 0, 1, 0, 0, 0, 1}},  // the remainder 1.2 gives trunc(1.5) = 1
      {200, 4.0f, {2, 2}},             // s = 0.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    PART_memFreeAll();
    framesPerSecond(c.fps);
    PartGroup* g = start(load(psyOneGroup("g", {emitter("e", 100, c.rate, 1000)})));
    PartSystem* s = g->systems;
    int32_t before = 0;
    for (int32_t born : c.born) {
      step();
      EXPECT_EQ(born, s->liveCount - before);
      EXPECT_EQ(100, s->liveCount + s->freeCount);
      before = s->liveCount;
    }
  }
}

TEST_F(SimUp, TheFreeListCapsEmission) {
  PartSystem* s = start(load(psyOneGroup("g", {emitter("e", 3, 10, 1000)})))->systems;
  step();
  EXPECT_EQ(3, s->liveCount);
  EXPECT_EQ(0, s->freeCount);
  EXPECT_EQ(nullptr, s->free);
  step();
  EXPECT_EQ(3, s->liveCount);
}

// Life 10, emitting only at t = 0: the particle reaches age 10 in frame 10
// and the system is reset in frame 11, its group switched off then.
TEST_F(SimUp, ARunEndsTheFrameAfterItsLastParticleReachedItsLife) {
  PartGroup* g = start(load(psyOneGroup("g", {emitter("e", 4, 1, 0, 10)})));
  PartSystem* s = g->systems;
  for (int32_t frame = 0; frame <= 10; ++frame) {
    step();
    ASSERT_EQ(1, g->status) << frame;
    ASSERT_EQ(1, s->liveCount) << frame;
  }
  EXPECT_FLOAT_EQ(10.0f, s->live->age);
  step();
  EXPECT_EQ(0, g->status);
  EXPECT_EQ(0, s->liveCount);
  EXPECT_EQ(4, s->freeCount);
  EXPECT_FALSE(s->flags & PART_FL_ACTIVE);
}

TEST_F(SimUp, EndlessParticlesNeverEndTheirGroup) {
  PartGroup* g = start(load(psyOneGroup("g", {emitter("e", 4, 1, 0, -1)})));
  for (int32_t frame = 0; frame < 500; ++frame) step();
  EXPECT_EQ(1, g->status);
  EXPECT_EQ(1, g->systems->liveCount);
  EXPECT_FLOAT_EQ(499.0f, g->systems->live->age);
}

// A looping curve whose range end truncates to 0 wraps at once: t is 0 and
// the rate at 0 is used every frame.
TEST_F(SimUp, ALoopingCurveShorterThanOneFrameEmitsAtItsStart) {
  PartGroup* g = start(load(psyOneGroup("g", {emitter("e", 20, 2, 0.5f, 1000, PART_FL_LOOP)})));
  for (int32_t frame = 0; frame < 3; ++frame) step();
  EXPECT_EQ(6, g->systems->liveCount);
  EXPECT_EQ(1, g->status);
}

TEST_F(SimUp, OneMatrixPlacesParticlesInTheWorldTwoKeepEffectSpace) {
  MTX a, b;
  MTX_translation(5, 0, 0, &a);
  MTX_translation(0, 7, 0, &b);
  struct Case {
    std::vector<const MTX*> matrices;
    VEC3 born;
  };
  for (const Case& c : {Case{{&a}, {5, 0, 0}}, Case{{&a, &b}, {0, 0, 0}}}) {
    SCOPED_TRACE(c.matrices.size());
    PART_memFreeAll();
    PartGroup* g = load(psyOneGroup("g", {emitter("e", 4, 1, 0)}));
    for (const MTX* m : c.matrices) ASSERT_EQ(g, PART_addRefMatrix(g, m));
    start(g);
    step();
    ASSERT_EQ(1, g->systems->liveCount);
    EXPECT_FLOAT_EQ(c.born.x, g->systems->live->pos.x);
    EXPECT_FLOAT_EQ(c.born.y, g->systems->live->pos.y);
    EXPECT_FLOAT_EQ(1.0f, g->systems->live->vel.z);  // straight up at the maximum speed
  }
}

TEST_F(SimUp, SystemFlagsAreAddedRemovedAndTestedOnce) {
  PartSystem* s = still(1, 1)->systems;
  EXPECT_EQ(1, PART_systemAddFlag(s, PART_FL_BLACK));
  EXPECT_EQ(0, PART_systemAddFlag(s, PART_FL_BLACK | PART_FL_WHITE));
  EXPECT_EQ(1, PART_systemTestFlag(s, PART_FL_WHITE | PART_FL_BLACK));
  EXPECT_EQ(1, PART_systemRemoveFlag(s, PART_FL_BLACK));
  EXPECT_EQ(0, PART_systemRemoveFlag(s, PART_FL_BLACK));
  EXPECT_EQ(0, PART_systemTestFlag(s, PART_FL_BLACK));
  EXPECT_EQ(0, PART_systemAddFlag(nullptr, PART_FL_BLACK));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
