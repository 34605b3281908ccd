/*
 * Steps small particle systems through emitter and force operators and checks the slots they leave
 * behind. A test builds a system from a capacity and an ordered list of operator kinds, sets an
 * operator's data by its index in that list, may place particles by hand, then steps and reads
 * pos, vel and life. The live counter is kept apart from the slots, where a life of 0 marks a free
 * one, so a change made by hand has to touch both.
 */
#include <cmath>
#include <vector>

#include "render/particle_fixture.h"

namespace EMBER_TEST_FILE {

TEST_F(Particles, RatesAccumulateAcrossSteps) {
  struct Case {
    const char* name;
    int32_t frameComp;
    float rate, step;
    std::vector<int32_t> live;
  };
  // A fraction left by one step carries into the next: 0.5 a step sums to 0.5, 1, 1.5 and 2, hence
  // 0, 1, 1 and 2 particles. The step of 3 in the first row has no effect because frameComp is 0.
  // The last row stops at the capacity of 8, where 9 would be due.
  const Case cases[] = {
      {"half without compensation", 0, 0.5f, 3.0f, {0, 1, 1, 2}},
      {"one scaled by a half step", 1, 1.0f, 0.5f, {0, 1, 1, 2}},
      {"three per step", 1, 3.0f, 1.0f, {3, 6, 8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HxPeSystem* s = system(8, {HX_PE_POINTEMITTERS});
    op(s, 0)->frameComp = c.frameComp;
    data<HxPePointEmitter>(s, 0)->rate = c.rate;
    std::vector<int32_t> live;
    for (size_t i = 0; i < c.live.size(); i++) {
      step(s, c.step);
      live.push_back(s->live);
    }
    EXPECT_EQ(c.live, live);
  }
}

TEST_F(Particles, EmittersFillFreeSlotsFromTheCursorAndStopWhenFull) {
  HxPeSystem* s = system(4, {HX_PE_POINTEMITTERS});
  auto* e = data<HxPePointEmitter>(s, 0);
  e->rate = 3;
  e->lifespan = 7;
  e->position = {1, 2, 3};
  e->velocity = {0, 1, 0};
  place(s, 1, {0, 0, 0});
  place(s, 2, {0, 0, 0});
  // The search for a free slot starts after the cursor and wraps: from 2 it takes 3, then 0. Slots
  // 1 and 2 are occupied, so the third particle of the rate of 3 is dropped.
  s->cursor = 2;
  step(s);
  EXPECT_EQ(4, s->live);
  EXPECT_EQ(0u, s->cursor);  // slots 3 and 0; the second filled holds the cursor
  EXPECT_EQ(7.0f, s->life[3]);
  EXPECT_EQ(2.0f, s->pos[0].y);
  EXPECT_EQ(1.0f, s->vel[3].y);
  step(s);
  EXPECT_EQ(4, s->live);
  HX_PE_systemEnd(s);
  // One slot is freed by hand, since a full system would emit nothing whether it was ending or
  // not.
  s->life[0] = 0;
  s->live--;
  step(s);
  EXPECT_EQ(3, s->live);  // an ending system emits nothing
}

TEST_F(Particles, RingsEmitAroundTheCircle) {
  struct Case {
    const char* name;
    int32_t closed, degenerate;
    std::vector<float> angles;
  };
  // The angles are multiples of 1.57, a quarter of 6.28, and not exact quarter turns: cos(1.57) is
  // about 0.0008, which the radius doubles to 0.0016, far over the tolerance of 1e-5. Degenerate
  // doubles the first and the last particle, giving 4 + 2.
  const Case cases[] = {
      {"open", 0, 0, {0, 1.57f, 3.14f, 4.71f}},
      {"closed", 1, 0, {0, 1.57f, 3.14f, 4.71f, 6.28f}},
      {"degenerate", 0, 1, {0, 0, 1.57f, 3.14f, 4.71f, 4.71f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HxPeSystem* s = system(16, {HX_PE_RINGEMITTER});
    auto* r = data<HxPeRingEmitter>(s, 0);
    r->closed = c.closed;
    r->degenerate = c.degenerate;
    r->radius = 2;
    r->radial = 1;
    r->centre = {0, 0, 5};
    step(s);
    ASSERT_EQ(static_cast<int32_t>(c.angles.size()), s->live);
    for (size_t i = 0; i < c.angles.size(); i++) {
      const float a = c.angles[i];
      // d = cos(a) Y + sin(a) X with the identity frame.
      EXPECT_NEAR(2 * std::sin(a), s->pos[i].x, 1e-5);
      EXPECT_NEAR(2 * std::cos(a), s->pos[i].y, 1e-5);
      EXPECT_EQ(5.0f, s->pos[i].z);
      EXPECT_NEAR(std::cos(a), s->vel[i].y, 1e-5);
    }
  }
}

TEST_F(Particles, RingSpinTurnsByTheStepAndInertiaAddsTheSystemsMovement) {
  HxPeSystem* s = system(8, {HX_PE_RINGEMITTER});
  auto* r = data<HxPeRingEmitter>(s, 0);
  op(s, 0)->frameComp = 0;
  r->segments = 1;
  r->spin = 1;
  r->inertia = 2;
  s->delta = {1, 0, 0};
  // The ring turns by 1 x 0.5 before it emits, so even the first particle sits at 0.5, and it does
  // so with frameComp off. Inertia adds 2 x 1 to the velocity without scaling by the step.
  step(s, 0.5f);
  EXPECT_FLOAT_EQ(0.5f, r->angle);
  EXPECT_NEAR(std::sin(0.5f), s->pos[0].x, 1e-6);
  EXPECT_EQ(2.0f, s->vel[0].x);
}

TEST_F(Particles, AnArcWithEqualAnglesEmitsAtOneAngle) {
  HxPeSystem* s = system(6, {HX_PE_ARCEMITTER});
  auto* a = data<HxPeArcEmitter>(s, 0);
  a->rate = 6;
  a->from = a->to = 0.5f;
  a->tangential = 1;
  step(s);
  ASSERT_EQ(6, s->live);
  for (uint32_t i = 0; i < 6; i++) {
    EXPECT_FLOAT_EQ(std::sin(0.5f), s->pos[i].x);
    EXPECT_FLOAT_EQ(std::cos(0.5f), s->pos[i].y);
    EXPECT_FLOAT_EQ(std::cos(0.5f), s->vel[i].x);  // tangential: cos(a) X - sin(a) Y
  }
}

TEST_F(Particles, LineInertiaMeasuresTheFirstStepFromTheOrigin) {
  HxPeSystem* s = system(4, {HX_PE_LINEEMITTERS});
  auto* l = data<HxPeLineEmitter>(s, 0);
  l->p1 = {1, 0, 0};
  l->p2 = {3, 0, 4};
  // Inertia gives a particle the line's movement at the point where it was born. With the earlier
  // end points at 0, an emission halfway sits at (2, 0, 2) and takes exactly that as its velocity.
  l->inertia = 1;
  l->rate = 2;
  step(s);
  ASSERT_EQ(2, s->live);
  for (uint32_t i = 0; i < 2; i++) {  // the points moved from 0: velocity = the point itself
    EXPECT_FLOAT_EQ(s->pos[i].x, s->vel[i].x);
    EXPECT_FLOAT_EQ(s->pos[i].z, s->vel[i].z);
    EXPECT_GE(s->pos[i].x, 1.0f);
    EXPECT_LE(s->pos[i].x, 3.0f);
  }
  step(s);  // the points stay: no inertia now
  EXPECT_EQ(0.0f, s->vel[2].x);
}

TEST_F(Particles, PlanesEmitInTheBoxBetweenTheCorners) {
  HxPeSystem* s = system(50, {HX_PE_PLANEEMITTERS});
  auto* p = data<HxPePlaneEmitter>(s, 0);
  p->c1 = {-1, 2, 0};
  p->c2 = {1, 4, 0};
  p->rate = 50;
  step(s);
  ASSERT_EQ(50, s->live);
  for (uint32_t i = 0; i < 50; i++) {
    EXPECT_GE(s->pos[i].x, -1.0f);
    EXPECT_LE(s->pos[i].x, 1.0f);
    EXPECT_GE(s->pos[i].y, 2.0f);
    EXPECT_LE(s->pos[i].y, 4.0f);
  }
}

TEST_F(Particles, AGridFillsAtMostTheCapacityWithoutCounting) {
  HxPeSystem* s = system(8, {HX_PE_GRIDEMITTER});
  auto* g = data<HxPeGridEmitter>(s, 0);
  g->rows = 3;
  g->columns = 4;
  // The 12 points exceed the 8 slots, so the last four find no room. Slots run along a row first,
  // index = row x 4 + column: slot 4 has x = 1 x 2 and slot 7 has y = 3 x 3.
  g->size = {2, 3, 1};
  step(s);
  EXPECT_EQ(8, slotsInUse(s));
  EXPECT_EQ(0, s->live);
  EXPECT_EQ(2.0f, s->pos[4].x);  // row 1, column 0
  EXPECT_EQ(9.0f, s->pos[7].y);  // row 1, column 3
}

TEST_F(Particles, ForcesChangeVelocitiesAndPositions) {
  struct Case {
    const char* name;
    int32_t kind;
    float power, step;
    VEC3 vector, pos, vel;
  };
  // Drag fits the factor 1 - (1 - power) x step: power 0.5 at step 2 gives 0, where raising 0.5 to
  // the step would leave 0.25. Pull moves the position by the system's delta, 3 x 2 = 6, while
  // push adds the same 6 to the starting velocity of 1.
  const Case cases[] = {
      {"wind", HX_PE_WIND, 0, 0.5f, {0, -2, 0}, {0, 0, 0}, {1, -1, 0}},
      {"drag 1 keeps", HX_PE_DRAG, 1, 1, {}, {0, 0, 0}, {1, 0, 0}},
      {"drag 0 stops", HX_PE_DRAG, 0, 1, {}, {0, 0, 0}, {0, 0, 0}},
      {"drag half at step 2", HX_PE_DRAG, 0.5f, 2, {}, {0, 0, 0}, {0, 0, 0}},
      {"integration", HX_PE_UPDATEPOS_VEL, 0, 0.5f, {}, {0.5f, 0, 0}, {1, 0, 0}},
      {"step ignores the step", HX_PE_STEP, 0, 0.25f, {1, 0, 2}, {1, 0, 2}, {1, 0, 0}},
      {"pull along", HX_PE_PULLALONG, 2, 1, {}, {6, 0, 0}, {1, 0, 0}},
      {"push along", HX_PE_PUSHALONG, 2, 1, {}, {0, 0, 0}, {7, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HxPeSystem* s = system(1, {c.kind});
    if (c.kind == HX_PE_WIND || c.kind == HX_PE_STEP) data<HxPeVector>(s, 0)->v = c.vector;
    if (c.kind == HX_PE_DRAG || c.kind == HX_PE_PULLALONG || c.kind == HX_PE_PUSHALONG)
      data<HxPePower>(s, 0)->power = c.power;
    s->required |= HX_PE_POS | HX_PE_VEL;  // both, to read them back
    HX_PE_systemAllocStreams(s);
    s->delta = {3, 0, 0};
    place(s, 0, {0, 0, 0}, {1, 0, 0});
    step(s, c.step);
    EXPECT_FLOAT_EQ(c.pos.x, s->pos[0].x);
    EXPECT_FLOAT_EQ(c.pos.z, s->pos[0].z);
    EXPECT_FLOAT_EQ(c.vel.x, s->vel[0].x);
    EXPECT_FLOAT_EQ(c.vel.y, s->vel[0].y);
  }
}

TEST_F(Particles, DragDoesNothingAtStepZero) {
  HxPeSystem* s = system(1, {HX_PE_DRAG});
  data<HxPePower>(s, 0)->power = 0;
  place(s, 0, {0, 0, 0}, {1, 0, 0});
  step(s, 0);
  EXPECT_EQ(1.0f, s->vel[0].x);
}

TEST_F(Particles, AVortexIgnoresParticlesOutsideItsRadii) {
  HxPeSystem* s = system(3, {HX_PE_VORTEX});
  auto* v = data<HxPeVortex>(s, 0);
  v->tangential = 1;
  v->attraction = -1;
  v->inner = 1;
  // The z of 7 shows that the direction is taken across the axis: with z counted, the pull on x
  // would be 50 / 50.49, about 0.99, instead of 1.
  place(s, 0, {50, 0, 7}, {0, 0, 0});
  place(s, 1, {150, 0, 0}, {0, 0, 0});
  place(s, 2, {0.5f, 0, 0}, {0, 0, 0});
  step(s);
  // Radial x, axis z: cross(x, z) = -y; attraction -1 pulls in.
  EXPECT_FLOAT_EQ(-1.0f, s->vel[0].y);
  EXPECT_FLOAT_EQ(-1.0f, s->vel[0].x);
  EXPECT_EQ(0.0f, s->vel[1].x);
  EXPECT_EQ(0.0f, s->vel[2].x);
}

TEST_F(Particles, WindEntityBlowsFromItsLink) {
  struct Case {
    int32_t perParticle;
    float vx;
  };
  for (const Case& c : {Case{0, 2}, Case{1, -2}}) {
    HxPeSystem* s = system(1, {HX_PE_WINDENTITY});
    auto* w = data<HxPeWindEntity>(s, 0);
    w->power = 2;
    w->perParticle = c.perParticle;
    w->link.world.m[3][0] = -5;  // the source
    s->link.local.m[3][0] = 10;  // the system, away from it on +x
    // The particle and the system lie on opposite sides of the source, so the two modes blow
    // opposite ways. Their offsets are -4 and 15, yet the speed is 2 both times: the offset gives
    // the direction and power the size.
    place(s, 0, {-9, 0, 0}, {0, 0, 0});
    step(s);
    EXPECT_FLOAT_EQ(c.vx, s->vel[0].x);
  }
}

TEST_F(Particles, NoiseWindAndJitterStayWithinTheirAmplitudes) {
  HxPeSystem* s = system(16, {HX_PE_NOISE2DWIND, HX_PE_JITTER, HX_PE_WOBBLE});
  auto* n = data<HxPeNoiseWind>(s, 0);
  EXPECT_EQ(engine_->noise, n->noise);
  EXPECT_GE(n->time, 0.0f);
  EXPECT_LT(n->time, 200.0f);
  n->power = {1, 1, 1};
  data<HxPeVector>(s, 1)->v = {2, 2, 2};
  op(s, 2)->enabled = 0;
  // Odd slots stay free, to show that the operators leave their velocity alone although the noise
  // clock counts them.
  for (uint32_t i = 0; i < 16; i += 2) place(s, i, {static_cast<float>(i), 0, 0});
  const float t0 = n->time;
  step(s);
  EXPECT_FLOAT_EQ(t0 + 16.0f, n->time);  // advances for every slot, live or not
  for (uint32_t i = 0; i < 16; i += 2) {
    // noise ±0.96875, jitter (0.5 - r / 32000) x 2 in about ±1.05
    EXPECT_LE(std::fabs(s->vel[i].x), 0.96875f + 1.05f);
  }
  EXPECT_EQ(0.0f, s->vel[1].x);
}

}  // namespace EMBER_TEST_FILE
