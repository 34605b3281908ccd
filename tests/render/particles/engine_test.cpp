/*
 * Follows groups and systems through their lives: creation, the start with its warm-up, updates,
 * ending, reset, duplication and freeing. HX_PE_update walks the groups and steps the active
 * systems of the enabled ones; a system's restart, endRequested and selfDestruct fields decide
 * what that step does besides running the operators. Freeing can happen inside an update, so tests
 * save an id first and then ask the find functions whether the object is still there, without
 * touching the old pointer.
 */
#include <vector>

#include "render/particle_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// The preStep hook is a plain function that receives just the system, so the callbacks share their
// results and answers with the tests through these globals. A test has to clear or set them before
// it updates.
std::vector<uint32_t> g_visits;
int32_t g_preStepAnswer = 1;
int32_t recordVisit(HxPeSystem* s) {
  g_visits.push_back(s->id);
  return 1;
}
int32_t answer(HxPeSystem*) { return g_preStepAnswer; }

}  // namespace

TEST_F(Particles, EngineStartsWithTheRootGroupAndItsCounters) {
  HxPeGroup* root = engine_->firstGroup;
  ASSERT_NE(nullptr, root);
  EXPECT_STREQ("Global Op Chains", root->name);
  EXPECT_EQ(2, root->id);
  EXPECT_EQ(0, root->enabled);
  EXPECT_EQ(1.0f, engine_->step);
  EXPECT_EQ(1, HX_PE_OP_TABLE.registered);
  HxPeGroup* g = HX_PE_groupCreate(engine_, nullptr);
  EXPECT_EQ(3, g->id);
  EXPECT_STREQ("NoName", g->name);
  HxPeSystem* s = HX_PE_systemCreate(engine_, g, 8);
  EXPECT_EQ(101u, s->id);
  EXPECT_STREQ("noName", s->name);
  EXPECT_EQ(1, s->restart);
  EXPECT_EQ(0, s->active);
  EXPECT_EQ(1, s->matrixUnset);
  EXPECT_EQ(102u, HX_PE_systemCreate(engine_, g, 8)->id);
}

TEST_F(Particles, OperatorsTakeKeysInOrderAndUnknownKindsMakeNone) {
  HxPeSystem* s = system(4, {HX_PE_TICKAGE, HX_PE_KILLBYAGE, 5, 7});
  int expected = 0;
  for (HxPeOp* o = s->firstOp; o; o = o->next) EXPECT_EQ(expected++, o->key);
  EXPECT_EQ(4, expected);
  // A kind without a function still gets an operator and a key, so the chain has to skip a null
  // fn. Kinds 45 and -1 are refused outright and give a null operator.
  EXPECT_EQ(nullptr, op(s, 2)->fn);  // kinds 5 and 7 do nothing
  EXPECT_EQ(nullptr, HX_PE_systemAddOp(s, 45));
  EXPECT_EQ(nullptr, HX_PE_opCreate(s, -1));
  EXPECT_EQ(HX_PE_LIFE | HX_PE_AGE, s->required);
  step(s);  // the do-nothing kinds run without harm
}

TEST_F(Particles, WarmUpRunsTheChainAtStepOneBeforeTheFirstStep) {
  struct Case {
    float warmup;
    int32_t live;
    float oldestAge;
  };
  // Emit one per run, then age; the engine step is 0.5.
  for (const Case& c : {Case{2.5f, 4, 3.5f}, Case{1.0f, 2, 1.5f}, Case{0.0f, 1, 0.5f}, Case{-1.0f, 1, 0.5f}}) {
    SCOPED_TRACE(c.warmup);
    HxPeSystem* s = system(8, {HX_PE_POINTEMITTERS, HX_PE_TICKAGE});
    // With compensation on, the last step of 0.5 would emit half a particle; off, it emits one at
    // either step size, and live counts the runs.
    op(s, 0)->frameComp = 0;
    // A warm-up of 2.5 takes three runs at step 1, then the ordinary step of 0.5: four particles,
    // the oldest aged 3 x 1 + 0.5 = 3.5. A warm-up of 1 takes one run, and zero or a negative
    // value takes none.
    s->warmup = c.warmup;
    engine_->step = 0.5f;
    HX_PE_update(engine_);
    EXPECT_EQ(c.live, s->live);
    EXPECT_FLOAT_EQ(c.oldestAge, s->age[0]);
    EXPECT_EQ(0, s->restart);
    EXPECT_EQ(0.5f, s->step);
    s->active = 0;
  }
}

TEST_F(Particles, APreStepAnsweringZeroSkipsTheCountdownAndTheEnd) {
  HxPeSystem* s = system(4, {HX_PE_TICKAGE});
  s->selfDestruct = 1;
  s->selfDestructTime = 0.5f;
  s->endRequested = 1;
  s->preStep = answer;
  g_preStepAnswer = 0;
  HX_PE_update(engine_);
  EXPECT_EQ(0.5f, s->selfDestructTime);
  EXPECT_EQ(1, s->active);
  EXPECT_EQ(1, s->endRequested);
  g_preStepAnswer = 1;
  // The id is read now because the next update frees s. That update takes the engine step of 1
  // from the remaining 0.5, so the time runs out at once.
  const uint16_t id = static_cast<uint16_t>(s->id);
  HX_PE_update(engine_);
  EXPECT_EQ(nullptr, HX_PE_systemFind(engine_, id));  // ran down, ended empty, freed
}

TEST_F(Particles, SelfDestructInADisabledGroupIsNeverFreed) {
  HxPeSystem* s = system(4, {HX_PE_TICKAGE});
  const uint16_t id = static_cast<uint16_t>(s->id);
  HX_PE_systemSelfDestructById(engine_, id);
  s->group->enabled = 0;
  // Systems of a disabled group are not stepped, so their countdown stands still however many
  // updates pass. The first update after enabling frees this one.
  for (int i = 0; i < 3; i++) HX_PE_update(engine_);
  EXPECT_EQ(s, HX_PE_systemFind(engine_, id));
  HX_PE_groupEnableById(engine_, s->group->id);
  HX_PE_update(engine_);
  EXPECT_EQ(nullptr, HX_PE_systemFind(engine_, id));
}

TEST_F(Particles, EndingWithNoLiveParticleDeactivatesAtTheNextStep) {
  HxPeSystem* s = system(4, {HX_PE_TICKAGE});
  // Ending an active system just sets a request. The next step finds nothing alive, clears the
  // request, switches the system off and arms restart for a later start; without selfDestruct the
  // system itself stays.
  HX_PE_systemEnd(s);
  EXPECT_EQ(1, s->active);
  HX_PE_update(engine_);
  EXPECT_EQ(0, s->active);
  EXPECT_EQ(1, s->restart);
  EXPECT_EQ(0, s->endRequested);
}

TEST_F(Particles, AResetFreesTheStreamsAndTheNextStartRefillsThem) {
  HxPeSystem* s = system(4, {HX_PE_POINTEMITTERS, HX_PE_RGBACOLORINIT, HX_PE_INITSCALESCALE});
  auto* colour = data<HxPeColourInit>(s, 1);
  // A value unlike the stream's own start of 255 tells the operator's work apart from the refill
  // further down.
  for (float& c : colour->colour) c = 9.0f;
  data<HxPeInitScale>(s, 2)->min = data<HxPeInitScale>(s, 2)->max = 3.0f;
  HX_PE_update(engine_);
  ASSERT_EQ(1, s->live);
  EXPECT_EQ(9.0f, s->col[0].r);
  HX_PE_systemResetById(engine_, static_cast<uint16_t>(s->id));
  EXPECT_EQ(nullptr, s->life);
  EXPECT_EQ(nullptr, s->col);
  EXPECT_EQ(0u, s->present);
  EXPECT_EQ(0, s->live);
  EXPECT_EQ(0, s->active);
  op(s, 0)->enabled = 0;  // nothing emitted: the streams keep their initial values
  HX_PE_systemStartById(engine_, static_cast<uint16_t>(s->id));
  HX_PE_update(engine_);
  ASSERT_NE(nullptr, s->col);
  for (uint32_t i = 0; i < 4; i++) {
    EXPECT_EQ(255.0f, s->col[i].r);
    EXPECT_EQ(255.0f, s->col[i].a);
    EXPECT_EQ(0.0f, s->life[i]);
    EXPECT_EQ(0.0f, s->pos[i].x);
  }
  // Newborn-or-free slots of INITSCALESCALE take 3; the streams' own start is 1.0.
  EXPECT_EQ(3.0f, s->scale[0]);
  // With the scale operator off nothing overwrites the refilled stream, so its own starting value
  // can be read.
  op(s, 2)->enabled = 0;
  HX_PE_systemFreeStreams(s);
  s->active = 1;
  HX_PE_update(engine_);
  EXPECT_EQ(1.0f, s->scale[0]);
}

TEST_F(Particles, ASystemWhoseStreamsCannotBeHadIsNotStepped) {
  // Far more slots than the renderer pool holds.
  HxPeSystem* s = system(2000000, {HX_PE_POINTEMITTERS, HX_PE_TICKAGE});
  EXPECT_EQ(nullptr, s->pos);
  HX_PE_update(engine_);
  // A failed allocation leaves the system waiting: active and restart are both still set and no
  // operator has run on the null streams.
  EXPECT_EQ(0, s->live);
  EXPECT_EQ(1, s->restart);
  EXPECT_EQ(1, s->active);
  HX_PE_systemFree(engine_, s);
}

TEST_F(Particles, ADuplicatesLinksHangUnderTheCopyAndTheSourcesStay) {
  HxPeSystem* s = system(4, {HX_PE_KILLBYDISTANCE, HX_PE_POINTEMITTERS, HX_PE_TICKAGE});
  auto* kill = data<HxPeKillDistance>(s, 0);
  kill->linked = 1;
  HX_mtxLinkAttach(&kill->link, &s->link);
  HX_MTXLINK caller;
  HX_mtxLinkInit(&caller);
  // The two links test opposite rules. One marked as linked hangs under its own system, so the
  // copy's must hang under the copy. One attached to a foreign parent belongs to the caller, so
  // the copy's starts without a parent and the caller's child list must still begin with the
  // source's link.
  HX_mtxLinkAttach(&data<HxPePointEmitter>(s, 1)->link, &caller);  // the caller's own, not linked
  s->user = 77;
  s->warmup = 2;
  op(s, 2)->frameComp = 0;
  op(s, 2)->key = 9;
  hx_PE_systemSetName(s, "SOURCE");
  HxPeSystem* d = HX_PE_systemDuplicate(engine_, s);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(s->group, d->group);
  EXPECT_EQ(1, d->duplicate);
  EXPECT_EQ(77u, d->user);
  EXPECT_EQ(2.0f, d->warmup);
  EXPECT_STREQ("SOURCE", d->name);
  EXPECT_EQ(1, d->restart);
  EXPECT_EQ(9, op(d, 2)->key);
  EXPECT_EQ(1, op(d, 2)->frameComp);  // not copied
  EXPECT_EQ(s->required, d->required);
  EXPECT_EQ(&s->link, kill->link.parent);
  EXPECT_EQ(&d->link, data<HxPeKillDistance>(d, 0)->link.parent);
  EXPECT_EQ(&caller, data<HxPePointEmitter>(s, 1)->link.parent);
  EXPECT_EQ(nullptr, data<HxPePointEmitter>(d, 1)->link.parent);
  EXPECT_EQ(&data<HxPePointEmitter>(s, 1)->link, caller.firstChild);
  // The emitter's link hangs under caller, a local variable, so both are taken apart before it
  // goes out of scope.
  HX_PE_systemFree(engine_, s);
  HX_mtxLinkUnlink(&caller);
}

TEST_F(Particles, FreeingAGroupFreesItsDescendantsButNotItsSiblings) {
  HxPeGroup* a = HX_PE_groupCreate(engine_, nullptr);
  HxPeGroup* b = HX_PE_groupCreate(engine_, nullptr);
  HxPeGroup* child = HX_PE_groupCreate(engine_, a);
  HxPeGroup* grandchild = HX_PE_groupCreate(engine_, child);
  HxPeGroup* sibling = HX_PE_groupCreate(engine_, a);
  HX_PE_systemCreate(engine_, child, 2);
  HxPeSystem* kept = HX_PE_systemCreate(engine_, sibling, 2);
  const uint16_t gone = grandchild->id;
  // System ids rise by one for each creation, so the system made in child just before kept has the
  // id below it. Both ids are worked out before the free, which takes grandchild with it.
  const uint32_t goneSystem = kept->id - 1;
  HX_PE_groupFree(engine_, child);
  EXPECT_EQ(sibling, a->firstChild);
  EXPECT_EQ(nullptr, sibling->prev);
  EXPECT_EQ(nullptr, HX_PE_groupFind(engine_, gone));
  EXPECT_EQ(nullptr, HX_PE_systemFind(engine_, static_cast<uint16_t>(goneSystem)));
  EXPECT_EQ(kept, HX_PE_systemFind(engine_, static_cast<uint16_t>(kept->id)));
  EXPECT_EQ(b, HX_PE_groupFind(engine_, b->id));
}

// Being enabled is not inherited: with A switched off, a1 and a2 vanish from the list, but c1 and
// d1 below it are still visited. The root starts disabled and has to be switched on for r1 to
// appear.
TEST_F(Particles, GroupsAreVisitedOwnSystemsThenLaterSiblingsThenChildren) {
  // root(r1) ; A(a1, a2) { A1(c1) { A1a(d1) } } ; B(b1) { B1(e1) }
  engine_->firstGroup->enabled = 1;
  auto make = [&](HxPeGroup* g) {
    HxPeSystem* s = HX_PE_systemCreate(engine_, g, 1);
    s->active = 1;
    s->preStep = recordVisit;
    return s->id;
  };
  HxPeGroup* A = HX_PE_groupCreate(engine_, nullptr);
  HxPeGroup* B = HX_PE_groupCreate(engine_, nullptr);
  HxPeGroup* A1 = HX_PE_groupCreate(engine_, A);
  HxPeGroup* A1a = HX_PE_groupCreate(engine_, A1);
  HxPeGroup* B1 = HX_PE_groupCreate(engine_, B);
  for (HxPeGroup* g : {A, B, A1, A1a, B1}) g->enabled = 1;
  const uint32_t r1 = make(engine_->firstGroup), a1 = make(A), a2 = make(A), c1 = make(A1), d1 = make(A1a),
                 b1 = make(B), e1 = make(B1);
  g_visits.clear();
  HX_PE_update(engine_);
  // The root, then A's subtree walk: A, B (A's later sibling), B's child, then A's child.
  EXPECT_EQ((std::vector<uint32_t>{r1, a1, a2, b1, e1, c1, d1}), g_visits);
  A->enabled = 0;  // only A's own systems stop
  g_visits.clear();
  HX_PE_update(engine_);
  EXPECT_EQ((std::vector<uint32_t>{r1, b1, e1, c1, d1}), g_visits);
}

TEST_F(Particles, TheLiveCountMatchesTheSlotsAfterEveryStep) {
  HxPeSystem* s = system(
      32, {HX_PE_POINTEMITTERS, HX_PE_RINGEMITTER, HX_PE_ARCEMITTER, HX_PE_INITLIFESPANSCALE, HX_PE_TICKAGE,
           HX_PE_UPDATEPOS_VEL, HX_PE_KILLBYDISTANCE, HX_PE_KILLBYAGE, HX_PE_INSERTDEGENERATE});
  data<HxPePointEmitter>(s, 0)->rate = 3;
  data<HxPePointEmitter>(s, 0)->velocity = {1, 0, 0};
  data<HxPePointEmitter>(s, 0)->lifespan = 6;
  data<HxPeRingEmitter>(s, 1)->lifespan = 4;
  data<HxPeArcEmitter>(s, 2)->radius = 5;
  data<HxPeInitScale>(s, 3)->min = 0.5f;
  data<HxPeKillDistance>(s, 6)->distance = 4.5f;
  // Ages grow by 0.7, so they pass lifespans such as 4 and 6 between steps: 5 x 0.7 = 3.5, then
  // 4.2.
  engine_->step = 0.7f;
  for (int i = 0; i < 300; i++) {
    HX_PE_update(engine_);
    ASSERT_EQ(slotsInUse(s), s->live) << "step " << i;
    if (i == 150) HX_PE_systemEnd(s);
  }
  EXPECT_EQ(0, s->active);  // ended once the last particle died
}

TEST_F(Particles, SystemIdsAboveSixteenBitsAreNoLongerFound) {
  HxPeSystem* s = system(1, {});
  // Cut to sixteen bits, 70000 becomes 4464, and the lookup compares that with the full id, so
  // they differ. The largest id that can still be found is 65535.
  s->id = 70000;
  EXPECT_EQ(nullptr, HX_PE_systemFind(engine_, static_cast<uint16_t>(70000 & 0xffff)));
  s->id = 65535;
  EXPECT_EQ(s, HX_PE_systemFind(engine_, 65535));
}

TEST_F(Particles, AGlobalSystemReplacesOneOfTheSameIdInTheRootGroup) {
  HxPeSystem* old = system(4, {HX_PE_TICKAGE});
  old->id = 7;
  HxPeSystem* g = HX_PE_globalSystemCreate(engine_, 7);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(g, HX_PE_systemFind(engine_, 7));
  EXPECT_EQ(engine_->firstGroup, g->group);
  EXPECT_EQ(0u, g->capacity);
  // A chain of capacity 0 runs its operators on no particles.
  HX_PE_systemAddOp(g, HX_PE_POINTEMITTERS);
  HX_PE_systemAddOp(g, HX_PE_TICKAGE);
  g->active = 1;
  // Without slots the emitter has nowhere to put its particle and the ager nothing to age, so both
  // must finish without touching a stream.
  step(g);
  EXPECT_EQ(0, g->live);
}

TEST_F(Particles, MatricesKeepTheirPreviousTranslationAsADelta) {
  MTX m;
  MTX_translation(1, 2, 3, &m);
  HX_PE_setMatrix(engine_, m);
  MTX_translation(2, 4, 6, &m);
  HX_PE_setMatrix(engine_, m);
  EXPECT_EQ(1.0f, engine_->delta.x);
  EXPECT_EQ(3.0f, engine_->delta.z);
  HxPeSystem* s = system(1, {});
  // The engine's second matrix gives (2, 4, 6) - (1, 2, 3) = (1, 2, 3). This is the system's
  // first, so its delta is measured from 0 and y is the full 4.
  HX_PE_systemSetMatrix(s, &m);
  EXPECT_EQ(0, s->matrixUnset);
  EXPECT_EQ(1, s->matrixFlag);
  EXPECT_EQ(4.0f, s->delta.y);
}

}  // namespace EMBER_TEST_FILE
