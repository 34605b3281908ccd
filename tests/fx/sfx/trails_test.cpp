// Weapon trails: sampling steps, release, the blood trail's fill and fade,
// pause, offsets and drawing into the "FX" context.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/sfx/capture.h"
#include "fx/sfx_fixture.h"

namespace EMBER_TEST_FILE {

using namespace layertest;
using namespace sfxtest;

namespace {

constexpr float kTrailQuarter = 1.5707964f;

MTX trailTurnZ(float angle, VEC3 at = {0, 0, 0}) {
  MTX m;
  MTX_rotationXYZ(0, 0, angle, &m);
  m.m[3][0] = at.x;
  m.m[3][1] = at.y;
  m.m[3][2] = at.z;
  return m;
}

class Trails : public SfxUp {
 protected:
  SfxTrail* plain(int32_t kind = 9, int32_t capacity = 50, int32_t subdivision = 20, int8_t release = 15,
                  uint32_t flags = 0) {
    const VEC3 a = {0, 0, 0}, b = {0, 0, 1};
    return SFX_trailCreate("t", capacity, &a, &b, 0.15f, release, 0.0f, subdivision, nullptr, kind, flags);
  }
  // Samples that turn the weapon by a tenth of a turn each until the trail
  // is full or `samples` were taken.
  void swing(SfxTrail* t, int32_t samples) {
    for (int32_t k = 0; k < samples && !SFX_trailTestFlag(t, SFX_TRAIL_FULL); ++k) {
      const MTX m = trailTurnZ(0.6283f * static_cast<float>(k), {0, 0, 0});
      SFX_trailAddPoint(t, &m, 1);
    }
  }
};

TEST_F(Trails, StepsBetweenSamplesFollowTheTurn) {
  MTX aboutX;
  MTX_rotationXYZ(kTrailQuarter, 0, 0, &aboutX);
  const MTX none = trailTurnZ(0), aboutZ = trailTurnZ(kTrailQuarter), moved = trailTurnZ(0, {5, 0, 0});
  struct Case {
    const char* what;
    const MTX* second;
    int32_t subdivision, steps;
  } const cases[] = {
      {"no turn", &none, 20, 1},
      {"no turn, moved", &moved, 20, 1},
      {"quarter turn about z", &aboutZ, 20, 13},
      {"quarter turn about x", &aboutX, 20, 13},
      {"factor below 2", &aboutZ, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFX_trailShutdown();
    SFX_trailInit();
    SfxTrail* t = plain(9, 50, c.subdivision);
    SFX_trailAddPoint(t, &none, 0);
    EXPECT_EQ(1, t->count);
    EXPECT_EQ(1, SFX_trailTestFlag(t, SFX_TRAIL_SAMPLING));
    SFX_trailAddPoint(t, c.second, 1);
    EXPECT_EQ(1 + c.steps, t->count);
    // The newest segment lies on the second sample's blade.
    const VEC3 tip = apply({0, 0, 1}, *c.second);
    EXPECT_NEAR(tip.x, t->head->b.x, 1e-4);
    EXPECT_NEAR(tip.y, t->head->b.y, 1e-4);
    EXPECT_NEAR(tip.z, t->head->b.z, 1e-4);
  }
}

TEST_F(Trails, ASwordTrailDropsFifteenPerReleaseAndEndsAfterTheLastWent) {
  SFX_trailInit();
  SfxTrail* t = SFX_findTrail("sword_trail_1");
  ASSERT_NE(nullptr, t);
  swing(t, 20);
  ASSERT_EQ(49, t->count);  // reaching the capacity gives the oldest back
  for (int32_t expected : {34, 19, 4, 0}) {
    SFX_trailRelease(t);
    EXPECT_EQ(expected, t->count);
    EXPECT_EQ(1, SFX_trailTestFlag(t, SFX_TRAIL_SAMPLING));
  }
  SFX_trailRelease(t);
  EXPECT_EQ(0, SFX_trailTestFlag(t, SFX_TRAIL_SAMPLING));
  // Every segment is free again: a new stroke can fill all of them.
  swing(t, 20);
  EXPECT_EQ(49, t->count);
}

TEST_F(Trails, ABloodTrailStopsWhenFullAndEndsAfterSevenFramesOfFading) {
  SFX_trailInit();
  SfxTrail* t = SFX_findTrail("sword_blood_trail_1");
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(3, t->kind);
  swing(t, 100);
  ASSERT_EQ(1, SFX_trailTestFlag(t, SFX_TRAIL_FULL));
  EXPECT_EQ(24, t->count);
  const MTX later = trailTurnZ(1.0f);
  SFX_trailAddPoint(t, &later, 1);
  EXPECT_EQ(24, t->count);
  for (int32_t k = 0; k < 7; ++k) {
    SFX_trailRelease(t);
    ASSERT_EQ(1, SFX_trailTestFlag(t, SFX_TRAIL_SAMPLING)) << "frame " << k;
    frame();
  }
  EXPECT_FLOAT_EQ(0.0f, t->head->alpha);
  SFX_trailRelease(t);
  EXPECT_EQ(0, SFX_trailTestFlag(t, SFX_TRAIL_SAMPLING | SFX_TRAIL_FULL));
  EXPECT_EQ(0, t->count);
}

TEST_F(Trails, APausedTrailKeepsAlphaAndPlaceAndIsStillDrawn) {
  SFX_trailInit();
  SfxTrail* t = plain();
  t->sinkStep = 0.5f;
  swing(t, 2);
  const int32_t count = t->count;
  SFX_pauseAll(1);
  std::vector<Vertex> first;
  for (int32_t k = 0; k < 3; ++k) {
    frame();
    HX_IMM* b = sfx_trailLastBatch();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(2u * static_cast<uint32_t>(count), b->written);
    const std::vector<Vertex> v = vertices(b);
    if (k == 0) first = v;
    for (size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(first[i].colour, v[i].colour);
      EXPECT_FLOAT_EQ(first[i].z, v[i].z);
    }
  }
  // Paused trails neither sample nor release.
  const MTX m = trailTurnZ(2.0f);
  SFX_trailAddPoint(t, &m, 1);
  SFX_trailRelease(t);
  EXPECT_EQ(count, t->count);
  SFX_pauseAll(0);
  frame();
  EXPECT_FLOAT_EQ(0.85f, t->head->alpha);
  EXPECT_FLOAT_EQ(-0.5f, t->head->a.z);
}

TEST_F(Trails, EachKindHasItsColour) {
  SFX_trailInit();
  struct Case {
    int32_t kind;
    uint32_t rgb;
  } const cases[] = {{0, 0xffffff}, {1, 0x000000}, {2, 0xbfbfbf}, {3, 0x8c0000}, {5, 0x4c4c4c},
                     {6, 0x0000ff}, {7, 0xffff00}, {8, 0x00ff00}, {9, 0xfff2e5}, {12, 0xffffff}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    SFX_trailShutdown();
    SfxTrail* t = plain(c.kind);
    swing(t, 2);
    ASSERT_EQ(1, static_cast<int>(frame().size()));
    const std::vector<Vertex> v = vertices(sfx_trailLastBatch());
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(c.rgb, v[0].colour & 0xffffffu);
  }
  // Capture effects draw kind 4 themselves.
  SFX_trailShutdown();
  swing(plain(SFX_TRAIL_KIND_CAPTURE), 2);
  EXPECT_TRUE(frame().empty());
}

TEST_F(Trails, OffsetsMoveTheSampledEdgesFromTheNextSample) {
  SFX_trailInit();
  SfxTrail* t = plain();
  const MTX bone = trailTurnZ(kTrailQuarter, {1, 2, 3});
  SFX_trailAddPoint(t, &bone, 1);
  const VEC3 a = {1, 0, 0}, b = {0, 2, 0.5f};
  SFX_trailSetOffsets(t, &a, &b);
  EXPECT_NEAR(3.0f, t->head->a.z, 1e-6);  // the first sample keeps the old edges
  EXPECT_NEAR(4.0f, t->head->b.z, 1e-6);
  SFX_trailAddPoint(t, &bone, 1);
  // Row vectors: x turns onto y, y onto -x, then the bone's place is added.
  const struct {
    VEC3 got, want;
  } rows[] = {{t->head->a, {1, 3, 3}}, {t->head->b, {-1, 2, 3.5f}}};
  for (const auto& r : rows) {
    EXPECT_NEAR(r.want.x, r.got.x, 1e-5);
    EXPECT_NEAR(r.want.y, r.got.y, 1e-5);
    EXPECT_NEAR(r.want.z, r.got.z, 1e-5);
  }
}

TEST_F(Trails, StripsGoToTheFxContextWithTheirKindsState) {
  SFX_trailInit();
  HX_contextSelect(-1);
  SfxTrail* sword = SFX_findTrail("sword_trail_1");
  SfxTrail* blood = SFX_findTrail("sword_blood_trail_1");
  ASSERT_NE(nullptr, blood->texture);
  swing(sword, 3);
  swing(blood, 3);
  const std::vector<HX_IMM*> drawn = frame();
  ASSERT_EQ(2u, drawn.size());
  EXPECT_EQ(nullptr, HX_contextGetCurrent());  // the previous context is current again
  for (HX_IMM* b : drawn) {
    EXPECT_EQ(fxContext_, b->contextId);
    EXPECT_EQ(HX_IMM_TRISTRIP, b->kind);
    EXPECT_EQ(8, b->state.blendMode);
    EXPECT_EQ(0, b->state.zWrite);
    EXPECT_EQ(1, b->state.fog);
  }
  // The list is newest first: the blood trail, textured, then the sword's
  // strip with the frame program and no texture (this context has no frame
  // texture).
  HX_IMM* textured = drawn[0];
  HX_IMM* framed = drawn[1];
  EXPECT_EQ(130, textured->sortKey);
  EXPECT_EQ(blood->texture, textured->state.stages[0].texture);
  EXPECT_EQ(128, framed->sortKey);
  EXPECT_EQ(4, framed->state.stages[0].texTransformKind);
  EXPECT_NE(nullptr, framed->state.stages[0].texProg);
  // u runs from 0 at the newest segment toward 1 along the stroke; A at v 1.
  const std::vector<Vertex> v = vertices(textured);
  EXPECT_FLOAT_EQ(0.0f, v[0].u);
  EXPECT_FLOAT_EQ(1.0f, v[0].v);
  EXPECT_FLOAT_EQ(0.0f, v[1].v);
  for (size_t i = 2; i < v.size(); i += 2) EXPECT_GE(v[i].u, v[i - 2].u);
  EXPECT_NEAR(1.0f, v.back().u, 1e-5);  // the oldest, at the far end
}

TEST_F(Trails, AStrokeOnOnePointDrawsFiniteCoordinates) {
  SFX_trailInit();
  SfxTrail* blood = SFX_findTrail("sword_blood_trail_1");
  const MTX still = trailTurnZ(0);
  SFX_trailAddPoint(blood, &still, 0);
  SFX_trailAddPoint(blood, &still, 0);
  frame();
  for (const Vertex& v : vertices(sfx_trailLastBatch())) EXPECT_TRUE(std::isfinite(v.u));
}

TEST_F(Trails, ThePoolRunsOutWithItsFatalText) {
  SFX_trailInit();
  EXPECT_EXIT(
      {
        for (int32_t k = 0; k < 100; ++k) plain(9, 50);
      },
      testing::ExitedWithCode(1), "FX_TRAIL_MEMPOOL out of memory, too many trails\\?");
}

TEST_F(Trails, ShutDownForgetsTheTrailsAndGivesThePoolBack) {
  SFX_trailInit();
  const uint32_t used = SFX_TRAIL_POOL_BYTES - SFX_trailPoolFree();
  EXPECT_GT(used, 0u);
  EXPECT_EQ(1, sfx_frameHandlerAdded());
  const int32_t withTrails = textureReferences();
  SFX_shutdown();
  EXPECT_EQ(nullptr, SFX_findTrail("sword_trail_1"));
  EXPECT_EQ(static_cast<uint32_t>(SFX_TRAIL_POOL_BYTES), SFX_trailPoolFree());
  EXPECT_EQ(0, sfx_frameHandlerAdded());
  EXPECT_EQ(withTrails - 2, textureReferences());  // the two blood trails' references
  SFX_trailInit();
  EXPECT_EQ(SFX_TRAIL_POOL_BYTES - used, SFX_trailPoolFree());
}

// The capture-effect list starts empty and its state changes send the
// capture messages.
TEST_F(Trails, CaptureEffectsTakeTurnsAttacking) {
  EXPECT_EQ(nullptr, *SFX_captureList());
  SfxCaptureFx e[5] = {};
  for (int32_t k = 4; k >= 0; --k) {
    e[k].next = *SFX_captureList();
    *SFX_captureList() = &e[k];
  }
  for (SfxCaptureFx& x : e) SFX_captureFxSetState(&x, SFX_CAPTURE_ATTACK);
  const uint32_t states[] = {SFX_CAPTURE_ATTACK, SFX_CAPTURE_WAIT1, SFX_CAPTURE_WAIT2, SFX_CAPTURE_CAPTURED,
                             SFX_CAPTURE_CAPTURED};
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(states[k], e[k].state) << k;
  SFX_pauseAll(1);
  EXPECT_EQ(1, SFX_captureFxTestFlag(&e[2], SFX_CAPTURE_PAUSED));
  SFX_pauseAll(0);
  SFX_captureFxSetState(&e[0], SFX_CAPTURE_RELEASED);
  EXPECT_EQ(SFX_CAPTURE_RELEASED, e[0].state);
  SFX_captureForgetAll();
  EXPECT_EQ(nullptr, *SFX_captureList());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
