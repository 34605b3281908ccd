/*
 * Pins down what particle operators do to the per-particle streams, how global chains are included
 * and how the noise field is filled. The operator tests share one path: system() builds the
 * operator chain and allocates streams, data() reaches an operator's settings, place() writes
 * particles straight into slots, step() runs the chain, and the streams are read back. Operators
 * run in the order listed, so that order is part of the expected result. A slot whose life is 0 is
 * free. The noise tests work on fields directly, two of them reseeding the shared generator first.
 */
#include <cmath>
#include <cstring>

#include "render/particle_fixture.h"

namespace EMBER_TEST_FILE {

TEST_F(Particles, TickAgeHonoursFrameCompensation) {
  struct Case {
    int32_t frameComp;
    float step, age;
  };
  // With compensation on, the age grows by the step: 1 + 0.25 = 1.25. With it off, the age grows
  // by 1 whatever the step, so steps of 0.25 and 3 both give 2.
  for (const Case& c : {Case{1, 0.25f, 1.25f}, Case{0, 0.25f, 2.0f}, Case{0, 3.0f, 2.0f}}) {
    HxPeSystem* s = system(2, {HX_PE_TICKAGE});
    op(s, 0)->frameComp = c.frameComp;
    place(s, 0, {0, 0, 0}, {0, 0, 0}, 10, 1);
    step(s, c.step);
    EXPECT_FLOAT_EQ(c.age, s->age[0]);
    EXPECT_EQ(0.0f, s->age[1]);  // free slots do not age
  }
}

TEST_F(Particles, KillByAgeTakesParticlesOlderThanTheirLifespan) {
  // The kill comes before the ageing, so it judges the age left by the step before. Slot 0 passes
  // the test at 5, is then aged to 6, and falls only in the second step.
  HxPeSystem* s = system(2, {HX_PE_KILLBYAGE, HX_PE_TICKAGE});
  place(s, 0, {0, 0, 0}, {0, 0, 0}, 5, 5);  // equal: survives
  place(s, 1, {0, 0, 0}, {0, 0, 0}, 5, 5.5f);
  step(s);
  EXPECT_EQ(5.0f, s->life[0]);
  EXPECT_EQ(0.0f, s->life[1]);
  // A kill by age also clears the age, unlike the kill by distance in the next test.
  EXPECT_EQ(0.0f, s->age[1]);
  EXPECT_EQ(1, s->live);
  step(s);  // aged to 6 last step
  EXPECT_EQ(0.0f, s->life[0]);
  EXPECT_EQ(0, s->live);
}

TEST_F(Particles, KillByDistanceKeepsTheAge) {
  struct Case {
    const char* how;
    bool inside;
    int32_t survivor;
  };
  // The centre is at x = 10 with distance 5, so slot 0 is 2 away and slot 1 is 10 away. The
  // default comparison kills the far one; hx_PE_compareLess kills the near one.
  for (const Case& c : {Case{"outside", false, 0}, Case{"inside", true, 1}}) {
    SCOPED_TRACE(c.how);
    HxPeSystem* s = system(2, {HX_PE_KILLBYDISTANCE});
    // The age stream is requested by hand and the streams allocated again, because place()
    // silently skips a stream that is absent and the age check below indexes it.
    s->required |= HX_PE_AGE;
    HX_PE_systemAllocStreams(s);
    auto* d = data<HxPeKillDistance>(s, 0);
    d->distance = 5;
    d->link.local.m[3][0] = 10;  // the centre
    if (c.inside) d->compare = hx_PE_compareLess;
    place(s, 0, {12, 0, 0}, {0, 0, 0}, 10, 3);
    place(s, 1, {20, 0, 0}, {0, 0, 0}, 10, 3);
    step(s);
    const int32_t dead = 1 - c.survivor;
    EXPECT_NE(0.0f, s->life[c.survivor]);
    EXPECT_EQ(0.0f, s->life[dead]);
    EXPECT_EQ(3.0f, s->age[dead]);
    EXPECT_EQ(1, s->live);
  }
}

TEST_F(Particles, ColourFadeShorterThanUpAndDownNeverReachesTheMaximum) {
  HxPeSystem* s = system(3, {HX_PE_COLORFADEUPDOWN});
  auto* d = data<HxPeColourFade>(s, 0);
  // The two fades need 4 units but the particles live 3. At age 1 the rise gives 255 x 1/2 =
  // 127.5; at age 2.5 half a unit is left of a fall lasting 2, giving 255 x 0.5/2 = 63.75.
  d->up = 2;
  d->down = 2;
  place(s, 0, {0, 0, 0}, {0, 0, 0}, 3, 1);     // fading up
  place(s, 1, {0, 0, 0}, {0, 0, 0}, 3, 2.5f);  // already fading down
  place(s, 2, {0, 0, 0}, {0, 0, 0}, 3, 4);     // past its end: held at 0
  step(s);
  EXPECT_FLOAT_EQ(127.5f, s->col[0].g);
  EXPECT_FLOAT_EQ(63.75f, s->col[1].a);
  EXPECT_EQ(0.0f, s->col[2].r);
}

TEST_F(Particles, AlphaAndScaleFadesFollowTheirCurves) {
  HxPeSystem* s = system(3, {HX_PE_ALPHAFADEUPDOWN, HX_PE_SCALEUPDOWN});
  auto* a = data<HxPeScalarFade>(s, 0);
  a->up = 2;
  a->down = 2;
  // The alpha runs between 55 and 255: at age 1, halfway up, it is 55 + 200/2 = 155. Two units
  // past the lifespan the same line would give 55 - 200 = -145, which is held at 0.
  a->min = 55;
  data<HxPeScalarFade>(s, 1)->max = 4;
  place(s, 0, {0, 0, 0}, {0, 0, 0}, 10, 1);
  place(s, 1, {0, 0, 0}, {0, 0, 0}, 10, 5);
  place(s, 2, {0, 0, 0}, {0, 0, 0}, 10, 12);
  step(s);
  EXPECT_FLOAT_EQ(155.0f, s->col[0].a);
  EXPECT_EQ(255.0f, s->col[1].a);
  EXPECT_EQ(0.0f, s->col[2].a);  // below 0 is held at 0
  EXPECT_EQ(255.0f, s->col[0].r);  // other components untouched
  EXPECT_FLOAT_EQ(4.0f, s->scale[0]);
  EXPECT_FLOAT_EQ(4.0f, s->scale[1]);
  // This is a fall of 4 per unit of age carried on for two units past the lifespan of 10, so code
  // reading the scale has to cope with negative values.
  EXPECT_FLOAT_EQ(-8.0f, s->scale[2]);  // scale is not held
}

TEST_F(Particles, FadesToZeroEndAtTheirTimeWithoutDividingByZero) {
  struct Case {
    float age, expected;
  };
  // x - x / (T - age) with T = 4 and x = 200.
  for (const Case& c : {Case{2, 100}, Case{3, 0}, Case{4, 0}, Case{5, 0}}) {
    // Age 2 gives 200 - 200/2 = 100 and age 3 gives 200 - 200/1 = 0. At age 4 the divisor would be
    // 0 and beyond it negative, so the result has to be a plain 0 there.
    SCOPED_TRACE(c.age);
    HxPeSystem* s = system(1, {HX_PE_COLORFADEOUT, HX_PE_ALPHAFADEOUT});
    data<HxPeFadeOut>(s, 0)->end = 4;
    data<HxPeFadeOut>(s, 1)->end = 8;
    place(s, 0, {0, 0, 0}, {0, 0, 0}, 10, c.age);
    s->col[0] = {200, 200, 200, 200};
    // The colour fade alone must lower the alpha too. Left enabled, the alpha fade ending at 8
    // would take a further share and hide that.
    op(s, 1)->enabled = 0;
    step(s);
    EXPECT_FLOAT_EQ(c.expected, s->col[0].r);
    EXPECT_FLOAT_EQ(c.expected, s->col[0].a);
    EXPECT_TRUE(std::isfinite(s->col[0].b));
  }
}

TEST_F(Particles, NewbornInitialisersActOnAgeZeroOnly) {
  // Slot 2 is never placed, so its life and age are both 0. It tells operators that look only at
  // the age from those that also want a live particle.
  HxPeSystem* s = system(3, {HX_PE_RGBACOLORINIT, HX_PE_INITSCALESCALE, HX_PE_INITVELOCITYSCALE,
                             HX_PE_INITLIFESPANSCALE});
  auto* c = data<HxPeColourInit>(s, 0);
  c->colour[0] = 10;
  // Equal bounds leave the random range a single value, so the expected results are exact.
  data<HxPeInitScale>(s, 1)->min = data<HxPeInitScale>(s, 1)->max = 2;
  data<HxPeInitScale>(s, 2)->min = data<HxPeInitScale>(s, 2)->max = 3;
  data<HxPeInitScale>(s, 3)->min = data<HxPeInitScale>(s, 3)->max = 0.5f;
  place(s, 0, {0, 0, 0}, {1, 1, 1}, 10, 0);  // newborn
  place(s, 1, {0, 0, 0}, {1, 1, 1}, 10, 1);
  step(s);
  EXPECT_EQ(10.0f, s->col[0].r);
  EXPECT_EQ(255.0f, s->col[1].r);
  EXPECT_EQ(255.0f, s->col[2].r);  // free slot: no colour
  EXPECT_EQ(2.0f, s->scale[0]);
  EXPECT_EQ(1.0f, s->scale[1]);
  EXPECT_EQ(2.0f, s->scale[2]);  // age 0 and free: drawn anyway
  EXPECT_EQ(3.0f, s->vel[0].y);
  EXPECT_EQ(1.0f, s->vel[1].y);
  EXPECT_EQ(5.0f, s->life[0]);
  EXPECT_EQ(10.0f, s->life[1]);
}

TEST_F(Particles, GlobalIncludeRunsAnActiveGlobalChainOnThisSystem) {
  HxPeSystem* g = HX_PE_globalSystemCreate(engine_, 7);
  HX_PE_systemAddOp(g, HX_PE_STEP);
  data<HxPeVector>(g, 0)->v = {1, 0, 0};
  op(g, 0)->enabled = 0;  // included operators run enabled or not
  struct Case {
    int32_t id, active;
    float x;
  };
  for (const Case& c : {Case{7, 1, 1}, Case{7, 0, 0}, Case{8, 1, 0}, Case{-1, 1, 0}}) {
    SCOPED_TRACE(c.id);
    g->active = c.active;
    HxPeSystem* s = system(1, {HX_PE_GLOBALINCLUDE});
    // The including system asks for the streams the included chain works on; an include does not
    // supply them, as the last test of this group shows.
    s->required |= HX_PE_LIFE | HX_PE_POS;
    HX_PE_systemAllocStreams(s);
    data<HxPeGlobalInclude>(s, 0)->id = c.id;
    place(s, 0, {0, 0, 0});
    step(s);
    // The x position moves by 1 only when the id names an existing chain that is active. An
    // inactive chain, the unused id 8 and -1 leave the particle where it was.
    EXPECT_EQ(c.x, s->pos[0].x);
  }
}

TEST_F(Particles, AxisColliderPutsParticlesBackOnThePlaneWithBounce) {
  HxPeSystem* s = system(3, {HX_PE_AXISCOLLIDER});
  auto* d = data<HxPeAxisCollider>(s, 0);
  // Axis 1 is y, so the plane is y = 2. Slot 0 at y = -1 is lifted to 2 and its speed of -4
  // becomes 4 x 0.5 = 2, while x is left alone.
  d->axis = 1;
  d->bounce = 0.5f;
  d->position = {0, 2, 0};
  place(s, 0, {5, -1, 3}, {1, -4, 0});
  place(s, 1, {5, 7, 3}, {1, -4, 0});
  place(s, 2, {5, 2, 3}, {1, -4, 0});  // on the plane: wrong side too
  step(s);
  EXPECT_EQ(2.0f, s->pos[0].y);
  EXPECT_EQ(2.0f, s->vel[0].y);
  EXPECT_EQ(5.0f, s->pos[0].x);
  EXPECT_EQ(7.0f, s->pos[1].y);
  EXPECT_EQ(-4.0f, s->vel[1].y);
  EXPECT_EQ(2.0f, s->vel[2].y);
}

TEST_F(Particles, SphereColliderWithoutBounceStopsParticlesOnTheSurface) {
  HxPeSystem* s = system(2, {HX_PE_SPHERECOLLIDER});
  auto* d = data<HxPeSphereCollider>(s, 0);
  d->radius = 2;
  d->bounce = 0;
  place(s, 0, {1, 0, 0}, {3, 1, 0});
  place(s, 1, {0, 5, 0}, {3, 1, 0});
  step(s);
  // The particle at distance 1 from the centre is pushed outwards along its own direction to the
  // radius, 2. A bounce of 0 clears the whole velocity, including the y part that runs along the
  // surface.
  EXPECT_FLOAT_EQ(2.0f, s->pos[0].x);
  EXPECT_EQ(0.0f, s->vel[0].x);
  EXPECT_EQ(0.0f, s->vel[0].y);
  EXPECT_EQ(5.0f, s->pos[1].y);
  EXPECT_EQ(3.0f, s->vel[1].x);
  d->bounce = 1;
  place(s, 0, {1, 0, 0}, {-2, 0, 0});
  s->live--;  // re-placed, not a new particle
  step(s);
  EXPECT_FLOAT_EQ(2.0f, s->vel[0].x);  // reflected off the surface
}

TEST_F(Particles, InsertedDegeneratesLiveAndDieWithThePointTheyRepeat) {
  // The insert operator follows the emitter so that it can repeat the point emitted in the same
  // step. Ageing comes after both, which keeps the ages of the pair equal.
  HxPeSystem* s = system(4, {HX_PE_POINTEMITTERS, HX_PE_INSERTDEGENERATE, HX_PE_TICKAGE, HX_PE_KILLBYAGE});
  auto* e = data<HxPePointEmitter>(s, 0);
  e->lifespan = 2;
  e->position = {1, 2, 3};
  op(s, 0)->enabled = 0;
  step(s);  // nothing to repeat yet
  EXPECT_EQ(0, s->live);
  op(s, 0)->enabled = 1;
  step(s);
  EXPECT_EQ(2, s->live);
  EXPECT_EQ(1u, s->cursor);
  EXPECT_EQ(2.0f, s->life[1]);
  EXPECT_EQ(s->age[0], s->age[1]);
  EXPECT_EQ(3.0f, s->pos[1].z);
  // Pairs are now born and killed in only four slots. The live count is kept separately from the
  // life stream, so it is checked against the slots really in use after every step.
  for (int i = 0; i < 40; i++) {
    step(s);
    ASSERT_EQ(slotsInUse(s), s->live);
    ASSERT_LE(s->live, 4);
  }
}

TEST_F(Particles, UvPlaneProjectionMapsThePlaneOntoTextureCoordinates) {
  HxPeSystem* s = system(3, {HX_PE_UVPLANEPROJECT});
  auto* d = data<HxPeUvPlane>(s, 0);
  d->dir = {0, 0, 2};
  d->up = {0, 3, 0};
  d->width = 2;
  d->height = 4;
  // Setup turns dir and up into the unit axes of the link matrix, so it must run after they are
  // changed. Slot 0 at (4, 8) then maps to u = -4/2 = -2 and v = 8/4 = 2.
  hx_PE_uvPlaneSetup(d);
  EXPECT_FLOAT_EQ(1.0f, d->link.local.m[2][2]);
  place(s, 0, {4, 8, 0});
  place(s, 2, {2, 2, 0});
  s->cursor = 0;  // walks 2, then 1, then 0
  step(s);
  // Row 0 is cross(dir, up) = -x, row 1 is cross(row 0, dir) = y.
  EXPECT_FLOAT_EQ(-2.0f, s->uv[0].u);
  EXPECT_FLOAT_EQ(2.0f, s->uv[0].v);
  EXPECT_FLOAT_EQ(0.5f, s->uv[2].v);
}

TEST_F(Particles, TheNoiseFieldStaysInItsRangeAndRepeatsEvery255Cells) {
  HxPeNoise* n = engine_->noise;
  ASSERT_NE(nullptr, n);
  const float* field = HX_PE_noiseField(n);
  float lo = 1, hi = -1;
  for (int i = 0; i < 256 * 256; i++) {
    lo = std::fmin(lo, field[i]);
    hi = std::fmax(hi, field[i]);
  }
  // The bound is 31/32, the sum 1/2 + 1/4 + 1/8 + 1/16 + 1/32.
  EXPECT_GE(lo, -0.96875f);
  EXPECT_LE(hi, 0.96875f);
  EXPECT_LT(lo, -0.1f);  // not flat
  EXPECT_GT(hi, 0.1f);
  for (int y : {0, 17, 200}) {
    EXPECT_EQ(HX_PE_noiseSample(n, 0, y), HX_PE_noiseSample(n, 255, y));
    EXPECT_EQ(HX_PE_noiseSample(n, y, 3), HX_PE_noiseSample(n, y + 255, 3));
  }
  // Sampling at 255 gives column 0, so the stored column 255 is reached here through a negative
  // coordinate. Reading data directly is valid only because HX_PE_noiseField has already made the
  // field be worked out.
  EXPECT_EQ(n->data[5 * 256 + 255], HX_PE_noiseSample(n, -1, 5));  // negative wraps to the last column
}

TEST_F(Particles, TheNoiseFieldDependsOnlyOnTheGenerator) {
  RAND_seed(99);
  HxPeNoise* a = HX_PE_noiseCreate(256, 256);
  HX_PE_noiseFill(a, 7);
  RAND_seed(99);
  HxPeNoise* b = HX_PE_noiseCreate(256, 256);
  HX_PE_noiseFill(b, 3);  // the octave count is not used
  // Both fields are first read here, after the second seeding and fill, so the first one must
  // depend on the draws it took at its own fill.
  EXPECT_EQ(0, std::memcmp(HX_PE_noiseField(a), HX_PE_noiseField(b), 256 * 256 * sizeof(float)));
  HX_PE_noiseFree(a);
  HX_PE_noiseFree(b);
}

TEST_F(Particles, TheNoiseFieldTakesItsDrawsAtOnceAndIsWorkedOutWhenFirstRead) {
  // The five octaves' lattices of 31 x 31 draws are taken at the fill, so
  // the generator goes on from the same place whether or not the field is
  // ever read.
  RAND_seed(5);
  HxPeNoise* n = HX_PE_noiseCreate(256, 256);
  HX_PE_noiseFill(n, 7);
  // The next draw marks where the generator stands. It must equal the draw that follows 5 x 31 x
  // 31 = 4805 plain ones, or code sharing the generator would see a different sequence.
  const uint32_t after = RAND_next();
  RAND_seed(5);
  for (int i = 0; i < 5 * 31 * 31; i++) RAND_next();
  EXPECT_EQ(after, RAND_next());
  EXPECT_EQ(0, n->filled);
  // Cells of the field of seed 99, as summed sample by sample, octave by
  // octave: bit for bit.
  RAND_seed(99);
  // Filling the same object again must replace its earlier draws, and the first read then sets the
  // filled flag.
  HX_PE_noiseFill(n, 7);
  const float* field = HX_PE_noiseField(n);
  EXPECT_EQ(1, n->filled);
  const struct {
    int index;
    uint32_t bits;
  } cells[] = {{0, 0xbe152ee4u}, {257, 0x3d30ea35u}, {12345, 0xbd7ac5d0u}, {40000, 0xbdef5874u}, {65535, 0x3e5b1a9au}};
  for (const auto& c : cells) {
    uint32_t bits;
    // Comparing the bits allows no rounding tolerance, so even reordering the floating-point sums
    // could fail this test.
    std::memcpy(&bits, &field[c.index], sizeof bits);
    EXPECT_EQ(c.bits, bits) << c.index;
  }
  // Rows are 256 wide, so index 300 is row 1, column 44.
  EXPECT_EQ(field[300], HX_PE_noiseSample(n, 44, 1));
  HX_PE_noiseFree(n);
}

TEST_F(Particles, GlobalChainsThatIncludeThemselvesRunOnce) {
  HxPeSystem* a = HX_PE_globalSystemCreate(engine_, 7);
  HxPeSystem* b = HX_PE_globalSystemCreate(engine_, 8);
  for (HxPeSystem* g : {a, b}) {
    g->active = 1;
    HX_PE_systemAddOp(g, HX_PE_STEP);
    data<HxPeVector>(g, 0)->v = {1, 0, 0};
  }
  // 7 includes itself and 8; 8 includes 7.
  HX_PE_systemAddOp(a, HX_PE_GLOBALINCLUDE);
  data<HxPeGlobalInclude>(a, 1)->id = 7;
  HX_PE_systemAddOp(a, HX_PE_GLOBALINCLUDE);
  data<HxPeGlobalInclude>(a, 2)->id = 8;
  HX_PE_systemAddOp(b, HX_PE_GLOBALINCLUDE);
  data<HxPeGlobalInclude>(b, 1)->id = 7;
  HxPeSystem* s = system(1, {HX_PE_GLOBALINCLUDE});
  s->required |= HX_PE_LIFE | HX_PE_POS;
  HX_PE_systemAllocStreams(s);
  data<HxPeGlobalInclude>(s, 0)->id = 7;
  place(s, 0, {0, 0, 0});
  step(s);
  // Without that skip the chains would call each other without end.
  EXPECT_EQ(2.0f, s->pos[0].x);  // 7's step, then 8's step; each inner include of 7 is skipped
}

TEST_F(Particles, IncludedOperatorsNeedingStreamsThisSystemLacksAreLeftOut) {
  HxPeSystem* g = HX_PE_globalSystemCreate(engine_, 7);
  g->active = 1;
  HX_PE_systemAddOp(g, HX_PE_RENDERBILLBOARDS);  // needs colours
  HX_PE_systemAddOp(g, HX_PE_STEP);
  data<HxPeVector>(g, 1)->v = {1, 0, 0};
  HxPeSystem* s = system(1, {HX_PE_GLOBALINCLUDE});
  s->required |= HX_PE_LIFE | HX_PE_POS;
  HX_PE_systemAllocStreams(s);
  data<HxPeGlobalInclude>(s, 0)->id = 7;
  place(s, 0, {0, 0, 0});
  // The last batch is remembered so that an unchanged pointer shows the billboards drew nothing,
  // while the step operator after them still moves the particle.
  HX_IMM* before = hx_PE_lastBatch();
  step(s);
  EXPECT_EQ(before, hx_PE_lastBatch());
  EXPECT_EQ(1.0f, s->pos[0].x);
}

}  // namespace EMBER_TEST_FILE
