// Forces, the floor bounce and colliders acting on placed particles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "fx/particles/colliders.h"
#include "fx/particles/forces.h"
#include "fx/particles/memory.h"
#include "fx/sim_fixture.h"

namespace EMBER_TEST_FILE {

using namespace simtest;

namespace {

// Particles are placed by hand in a still system, one force or collider is attached, and a single
// step or a direct call of the force shows its effect on position, velocity and the live and free
// lists. Forces and colliders keep pointers to their targets, axis points and volumes, so those
// must outlive the steps that read them. The table-driven tests free all particle memory before
// each case, which ends every system and particle pointer of the case before.
PartForce* attractor(PartSystem* s, float strength, float range, uint32_t kill, float killRadius, const VEC3* target) {
  PART_setEntityLink(s, target, strength, range, 0, 0, kill, killRadius);
  return s->force;
}

// Overwrites s->force without releasing an earlier one, so it belongs on a fresh system. The
// records come from the particle memory, and PART_memFreeAll takes them back. speedLimit matters
// only when the factor is not 1.
PartForce* vortex(PartSystem* s, const VEC3* a, const VEC3* b, float factor) {
  auto* f = static_cast<PartForce*>(PART_memAlloc(sizeof(PartForce)));
  f->type = PART_FORCE_VORTEX;
  f->enabled = 1;
  f->vortex = static_cast<PartForceVortex*>(PART_memAlloc(sizeof(PartForceVortex)));
  f->vortex->axisStart = a;
  f->vortex->axisEnd = b;
  f->vortex->axial = 0.5f;
  f->vortex->swirl = 2.0f;
  f->vortex->radius = 10.0f;
  f->vortex->speedFactor = factor;
  f->vortex->speedLimit = 0.5f;
  s->force = f;
  return f;
}

// setUp is a plain function pointer, so its lambdas cannot capture and reach their target through
// the globals below; null means no force. When ended is true the wanted position and velocity are
// not checked.
struct ForceCase {
  const char* what;
  VEC3 pos, vel;
  uint32_t flags;  // of the system
  void (*setUp)(PartSystem* s);
  VEC3 wantPos, wantVel;
  bool ended;
};

VEC3 g_target, g_axisA, g_axisB;

// One frame at step 1 of a single placed particle under each set-up.
TEST_F(SimUp, ForcesAndTheFloorActOnePerFrame) {
  // The force changes the velocity first and the particle then moves with it, so a pull of 0.005
  // shows in both within one frame. A bounce mirrors the height and keeps 95% of the speed: 0.2 -
  // 0.5 = -0.3 becomes 0.3, and -0.5 becomes 0.475. Reaching exactly 0 does not count as crossing.
  const ForceCase cases[] = {
      {"attractor one unit away adds its strength", {0, 0, 5}, {0, 0, 0}, 0,
       [](PartSystem* s) {
         g_target = {1, 0, 5};
         attractor(s, 0.005f, 2, 0, 0, &g_target);
       },
       {0.005f, 0, 5}, {0.005f, 0, 0}, false},
      {"attractor beyond its range does nothing", {0, 0, 5}, {0, 0, 0}, 0,
       [](PartSystem* s) {
         g_target = {3, 0, 5};
         attractor(s, 0.005f, 2, 0, 0, &g_target);
       },
       {0, 0, 5}, {0, 0, 0}, false},
      {"a particle on its target keeps its velocity", {1, 1, 5}, {0.25f, 0, 0}, 0,
       [](PartSystem* s) {
         // At distance zero there is no direction to pull in; the particle must come through with
         // its velocity unchanged.
         g_target = {1, 1, 5};
         attractor(s, 0.005f, 2, 0, 0, &g_target);
       },
       {1.25f, 1, 5}, {0.25f, 0, 0}, false},
      {"within the kill radius the particle ends", {0, 0, 5}, {0, 0, 0}, 0,
       [](PartSystem* s) {
         // The distance of 0.25 is below the kill radius of 0.3; the next case uses 0.35 and is
         // only pulled.
         g_target = {0.25f, 0, 5};
         attractor(s, 0.005f, 2, 1, 0.3f, &g_target);
       },
       {0, 0, 5}, {0, 0, 0}, true},
      {"just outside the kill radius it is pulled", {0, 0, 5}, {0, 0, 0}, 0,
       [](PartSystem* s) {
         g_target = {0.35f, 0, 5};
         attractor(s, 0.005f, 2, 1, 0.3f, &g_target);
       },
       {0.005f, 0, 5}, {0.005f, 0, 0}, false},
      {"falling through the floor bounces up", {0, 0, 0.2f}, {0, 0, -0.5f}, FL_BOUNCE, nullptr,
       {0, 0, 0.3f}, {0, 0, 0.475f}, false},
      {"rising through the floor bounces down", {0, 0, -0.2f}, {0, 0, 0.5f}, FL_BOUNCE, nullptr,
       {0, 0, -0.3f}, {0, 0, -0.475f}, false},
      {"landing on the floor is no crossing", {0, 0, 0.5f}, {0, 0, -0.5f}, FL_BOUNCE, nullptr,
       {0, 0, 0}, {0, 0, -0.5f}, false},
  };
  for (const ForceCase& c : cases) {
    SCOPED_TRACE(c.what);
    PART_memFreeAll();
    PartSystem* s = still(1, 1)->systems;
    // A long life, so that age cannot end the particle and be mistaken for a kill.
    s->life = 100;
    s->flags |= c.flags;
    if (c.setUp) c.setUp(s);
    PartParticle* p = liven(s, c.pos, c.vel);
    step();
    if (c.ended) {
      EXPECT_EQ(0, s->liveCount);
      // An ended particle goes back to the head of its system's free list, so its record is still
      // valid memory to compare with.
      EXPECT_EQ(p, s->free);
      continue;
    }
    ASSERT_EQ(1, s->liveCount);
    EXPECT_NEAR(c.wantPos.x, p->pos.x, 1e-6);
    EXPECT_NEAR(c.wantPos.y, p->pos.y, 1e-6);
    EXPECT_NEAR(c.wantPos.z, p->pos.z, 1e-6);
    EXPECT_NEAR(c.wantVel.x, p->vel.x, 1e-6);
    EXPECT_NEAR(c.wantVel.y, p->vel.y, 1e-6);
    EXPECT_NEAR(c.wantVel.z, p->vel.z, 1e-6);
  }
}

TEST_F(SimUp, AVortexWithFactorOneKeepsAnySpeedAndOtherFactorsAreLimited) {
  g_axisA = {0, 0, 0};
  g_axisB = {0, 0, 1};
  struct Case {
    float factor, speed, want;
  };
  // Factor 1 leaves the speed alone on both sides of the limit of 0.5: 7 stays 7 and 0.1 stays
  // 0.1. With factor 2 the speed of 7 is cut to 0.5.
  for (const Case& c : {Case{1.0f, 7.0f, 7.0f}, Case{1.0f, 0.1f, 0.1f}, Case{2.0f, 7.0f, 0.5f}}) {
    SCOPED_TRACE(c.factor);
    PART_memFreeAll();
    PartSystem* s = still(1, 1)->systems;
    vortex(s, &g_axisA, &g_axisB, c.factor);
    PartParticle* p = liven(s, {1, 0, 0.5f}, {0, c.speed, 0});
    EXPECT_EQ(1, PART_forceVortex(s, p));
    EXPECT_NEAR(c.want, VEC_length(&p->vel), 1e-5);
  }
}

// The swirl turns about the axis from its start to its end, pushing a
// particle at +x toward -y; the push along the axis follows the axis too.
TEST_F(SimUp, AVortexSwirlsAboutItsAxisWithinItsRadiusOnly) {
  struct Case {
    const char* what;
    VEC3 start, end, pos;
    int32_t report;
    VEC3 wantVel;
  };
  // The wanted values are the old velocity plus the swirl times the distance plus the axial push,
  // scaled back to the old speed of 0.1. First row: (0.1, -2, 0.5) has length 2.064, which gives y
  // = -2 * 0.1 / 2.064 = -0.0969. At distance 10 the swirl is 20, so nearly all the speed turns to
  // y.
  const Case cases[] = {
      {"at +x toward -y", {0, 0, 0}, {0, 0, 1}, {1, 0, 0.5f}, 1, {0.004845f, -0.0969003f, 0.0242251f}},
      {"at -x toward +y", {0, 0, 0}, {0, 0, 1}, {-1, 0, 0.5f}, 1, {0.004845f, 0.0969003f, 0.0242251f}},
      {"at +y toward +x", {0, 0, 0}, {0, 0, 1}, {0, 1, 0.5f}, 1, {0.0972806f, 0, 0.0231621f}},
      {"the axis reversed turns the other way", {0, 0, 1}, {0, 0, 0}, {1, 0, 0.5f}, 1,
       {0.004845f, 0.0969003f, -0.0242251f}},
      {"on the radius it still acts", {0, 0, 0}, {0, 0, 1}, {10, 0, 0.5f}, 1, {0.0004998f, -0.0999675f, 0.0024992f}},
      {"beyond the radius nothing happens", {0, 0, 0}, {0, 0, 1}, {10.5f, 0, 0.5f}, 0, {0.1f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PART_memFreeAll();
    PartSystem* s = still(1, 1)->systems;
    g_axisA = c.start;
    g_axisB = c.end;
    vortex(s, &g_axisA, &g_axisB, 1.0f);
    PartParticle* p = liven(s, c.pos, {0.1f, 0, 0});
    // The force is called directly, without a step, so only the velocity changes. A report of 0
    // means that the particle was left alone.
    EXPECT_EQ(c.report, PART_forceVortex(s, p));
    EXPECT_NEAR(c.wantVel.x, p->vel.x, 1e-6);
    EXPECT_NEAR(c.wantVel.y, p->vel.y, 1e-6);
    EXPECT_NEAR(c.wantVel.z, p->vel.z, 1e-6);
  }
}

// Over frames at ages 0 to 7 the wander force turns the velocity only where
// the truncated age is a multiple of the period.
TEST_F(SimUp, WanderActsOnlyAtAgesThatAreMultiplesOfItsPeriod) {
  struct Case {
    int32_t period;
    float ageOffset;
    const char* turns;  // one letter per age 0..7: 'x' turned, '.' kept
  };
  // The offset of 0.5 tells truncation from rounding: age 2.5 must count as 2 and keep its course,
  // and age 3.5 as 3 and turn.
  const Case cases[] = {
      {3, 0.0f, "x..x..x."}, {3, 0.5f, "x..x..x."}, {4, 0.0f, "x...x..."},
      {1, 0.0f, "xxxxxxxx"}, {0, 0.0f, "xxxxxxxx"},  // a period below 1 counts as 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period << " age offset " << c.ageOffset);
    PART_memFreeAll();
    PartSystem* s = still(1, 1)->systems;
    s->life = 100;
    PartParticle* p = liven(s, {0, 0, 5}, {1, 0, 0});
    // Called with the particle already live; the check below confirms that it received its wander
    // record.
    PART_wanderSetup(s, 0.5f, 1.0f, c.period);
    ASSERT_NE(nullptr, p->wander);
    std::string turns;
    for (int32_t age = 0; age < 8; ++age) {
      // Age and velocity are set again before each step, so a result depends on this age alone and
      // not on earlier turns or on the step's own ageing.
      p->age = static_cast<float>(age) + c.ageOffset;
      p->vel = {1, 0, 0};
      step();
      // The tolerance keeps rounding from counting as a turn.
      const bool turned = std::fabs(p->vel.x - 1.0f) > 1e-4f || std::fabs(p->vel.y) > 1e-4f || std::fabs(p->vel.z) > 1e-4f;
      turns += turned ? 'x' : '.';
      EXPECT_NEAR(1.0f, VEC_length(&p->vel), 1e-4) << age;  // the speed is kept
    }
    EXPECT_EQ(c.turns, turns);
  }
}

// A sphere in front of nine particles flying at it; each test that hits
// ends its particle.
class Colliders : public SimUp {
 protected:
  void SetUp() override {
    SimUp::SetUp();
    if (HasFatalFailure()) return;
    COLL_volumeInit(&sphere_, COLL_SPHERE);
    // The particles start at x = 0 with a velocity of 2, so one step puts all nine at the centre
    // of the sphere.
    sphere_.pos = {2, 0, 0};
    sphere_.dims.x = 0.5f;
    s_ = still(1, 9)->systems;
    s_->life = 100;
    for (int32_t k = 0; k < 9; ++k) particles_.push_back(liven(s_, {0, 0, 0}, {2, 0, 0}));
    // Taken before any step, because the collider pass counts in live-list order, which need not
    // be the order of creation, and ended particles leave the list.
    order_ = psytest::listOf(s_->live);
  }
  CollVolume sphere_ = {};
  PartSystem* s_ = nullptr;
  std::vector<PartParticle*> particles_, order_;
};

TEST_F(Colliders, APeriodOfThreeTestsTheFirstFourthAndSeventhParticle) {
  // The 1 makes a hit end its particle and the 3 is the period. All nine reach the sphere, but
  // only list positions 0, 3 and 6 are tested, so six survive.
  ASSERT_EQ(1, PART_addCollider(s_, &sphere_, nullptr, 1, 3, 0.0f));
  step();
  const std::vector<PartParticle*> ended = psytest::listOf(s_->free);
  ASSERT_EQ(3u, ended.size());
  for (PartParticle* p : {order_[0], order_[3], order_[6]})
    EXPECT_NE(ended.end(), std::find(ended.begin(), ended.end(), p));
  EXPECT_EQ(6, s_->liveCount);
}

TEST_F(Colliders, TheHitFlagFollowsTheFrameAndIsReadByVolume) {
  CollVolume other = sphere_;
  ASSERT_EQ(1, PART_addCollider(s_, &sphere_, nullptr, 0, 1, 0.0f));
  ASSERT_EQ(1, PART_addCollider(s_, &other, nullptr, 0, 1, 0.0f));
  // Moved after it was added: the system keeps the pointer and reads the volume's position at each
  // step, so this one is already out of reach in the first.
  other.pos = {0, 50, 0};
  EXPECT_EQ(0, PART_getColliderHits(s_, &sphere_));
  step();
  EXPECT_EQ(1, PART_getColliderHits(s_, &sphere_));
  EXPECT_EQ(0, PART_getColliderHits(s_, &other));
  sphere_.pos = {0, -50, 0};  // nothing reaches it any more
  // The flag tells of the latest step only: a step without a hit clears it.
  step();
  EXPECT_EQ(0, PART_getColliderHits(s_, &sphere_));
  EXPECT_EQ(0, PART_getColliderHits(s_, nullptr));
}

TEST_F(Colliders, ASystemHoldsTwentyAndAZeroPeriodCountsAsOne) {
  // The period of 0 passed here is stored as 1, as the check on the first collider shows.
  for (int32_t k = 0; k < PART_MAX_COLLIDERS; ++k) ASSERT_EQ(1, PART_addCollider(s_, &sphere_, nullptr, 0, 0, 0));
  EXPECT_EQ(0, PART_addCollider(s_, &sphere_, nullptr, 0, 1, 0));
  EXPECT_EQ(0, PART_addCollider(s_, nullptr, nullptr, 0, 1, 0));
  EXPECT_EQ(0, PART_addCollider(nullptr, &sphere_, nullptr, 0, 1, 0));
  EXPECT_EQ(1, s_->colliders->period);
  // One call removes every entry of that volume and returns how many there were; the list pointer
  // is then null.
  EXPECT_EQ(PART_MAX_COLLIDERS, PART_removeCollider(s_, &sphere_));
  EXPECT_EQ(nullptr, s_->colliders);
}

// The owner frees its volume after taking it back: the collider pass never
// reads it again (AddressSanitizer watches the freed volume).
TEST_F(Colliders, ARemovedVolumeIsNeverReadAgain) {
  // On the heap, so that it can really be freed before the step and a late read would be caught.
  auto owned = std::make_unique<CollVolume>(sphere_);
  CollVolume kept = sphere_;
  ASSERT_EQ(1, PART_addCollider(s_, &kept, nullptr, 0, 1, 0));
  ASSERT_EQ(1, PART_addCollider(s_, owned.get(), nullptr, 0, 1, 0));
  EXPECT_EQ(1, PART_removeCollider(s_, owned.get()));
  owned.reset();
  step();
  // The kept volume stands in the same place, and its hit proves that the pass did run after the
  // removal.
  EXPECT_EQ(1, PART_getColliderHits(s_, &kept));
  EXPECT_EQ(9, s_->liveCount);
}

TEST_F(SimUp, EntityLinksAreMadeOnceAndTakenBack) {
  PartSystem* s = still(1, 2)->systems;
  VEC3 a = {1, 0, 0}, b = {2, 0, 0};
  PART_setEntityLink(s, &a, 0.005f, 10, 0, 0, 1, 0.3f);
  ASSERT_NE(nullptr, s->force);
  EXPECT_EQ(PART_FORCE_ATTRACT, s->force->type);
  EXPECT_EQ(1u, s->force->enabled);
  EXPECT_EQ(&a, s->force->attract->target);
  EXPECT_FLOAT_EQ(1.0f, s->force->attract->previous.x);
  // A system that has a force keeps it, whatever the new link asks for.
  PART_setEntityLink(s, &b, 1, 1, 0, 0, 0, 0);  // a force is there: kept
  EXPECT_EQ(&a, s->force->attract->target);
  // Links are cleared by the target's address. b was refused above, so nothing matches and the
  // result is 0.
  EXPECT_EQ(0, PART_clearEntityLink(s, &b));
  EXPECT_EQ(1, PART_clearEntityLink(s, &a));
  // Clearing takes only the target away; the force record stays on the system and must cope with a
  // null target in the next step.
  EXPECT_EQ(nullptr, s->force->attract->target);
  PartParticle* p = liven(s, {0, 0, 0}, {0, 0, 0});
  step();  // an attractor without a target does nothing
  EXPECT_FLOAT_EQ(0.0f, p->vel.x);
}

TEST_F(SimUp, EmitterPointsFillAPathWithinItsSegments) {
  PartSystem* s = still(1, 1)->systems;
  EXPECT_EQ(0, PART_setEmitterPoint(s, 0, &g_target));  // no path
  auto* f = static_cast<PartForce*>(PART_memAlloc(sizeof(PartForce)));
  f->type = PART_FORCE_PATH;
  f->path = static_cast<PartForcePath*>(PART_memAlloc(sizeof(PartForcePath)));
  // Two segments have three points, so indices 0 to 2 are valid and both 3 and -1 are refused.
  f->path->segments = 2;
  f->path->points = static_cast<const VEC3**>(PART_memAlloc(3 * sizeof(VEC3*)));
  s->force = f;
  EXPECT_EQ(1, PART_setEmitterPoint(s, 2, &g_target));
  EXPECT_EQ(&g_target, f->path->points[2]);
  EXPECT_EQ(0, PART_setEmitterPoint(s, 3, &g_target));
  EXPECT_EQ(0, PART_setEmitterPoint(s, -1, &g_target));
  // Clearing a link also covers path forces: the point that holds this address is set to null, so
  // its owner may go away.
  EXPECT_EQ(1, PART_clearEntityLink(s, &g_target));
  EXPECT_EQ(nullptr, f->path->points[2]);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
