/*
 * Checks the calls that control groups and systems by id, and the searches that turn names into
 * ids. Trees are built from effect text through parse(), or by hand through system(), then changed
 * by id and inspected through the engine's own lists. An id of 0 means that nothing was found or
 * copied. Several tests build on the state left by their earlier calls, so the order of the calls
 * within them matters.
 */
#include <cstring>
#include <functional>

#include "render/particle_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Everything a by-id operation may change, to compare before and after.
struct Snapshot {
  std::vector<int32_t> words;
  // Comparing the vectors checks length and order as well as values, so a group, system or
  // operator that was added, removed or moved shows up too.
  bool operator==(const Snapshot&) const = default;
};

// Siblings are walked by the loop and children by recursion, and a null group simply ends the
// walk. Values are appended, so the caller passes an empty snapshot.
void snap(const HxPeGroup* g, Snapshot* out) {
  for (; g; g = g->next) {
    out->words.push_back(g->id);
    out->words.push_back(g->enabled);
    for (const HxPeSystem* s = g->firstSystem; s; s = s->next) {
      for (int32_t w : {static_cast<int32_t>(s->id), s->active, s->restart, s->endRequested, s->selfDestruct,
                        s->live, static_cast<int32_t>(s->present), s->matrixFlag})
        out->words.push_back(w);
      for (const HxPeOp* o = s->firstOp; o; o = o->next) out->words.push_back(o->enabled);
    }
    snap(g->firstChild, out);
  }
}

}  // namespace

TEST_F(Particles, EveryByIdOperationWithAMissingIdChangesNothing) {
  // The tree has a nested group, two systems and operators, so a call that wrongly falls back to
  // some other object has something to alter.
  HxPeGroup* g = parse(
      "GROUP NAME:A ENABLED:1\nNEWSYSTEM COUNT:4 NAME:S ENABLED:1\nADDPOP TYPE:POINTEMITTERS\n"
      "SUBGROUP NAME:B\nNEWSYSTEM COUNT:2 NAME:T\nADDPOP TYPE:TICKAGE\n");
  ASSERT_NE(nullptr, g);
  // One update moves the tree on from its freshly parsed state before the snapshots are taken.
  HX_PE_update(engine_);
  HX_MTXLINK link;
  HX_mtxLinkInit(&link);
  const uint16_t missing = 999;
  // The lambdas hold link and g by reference, so both must stay valid until the loop below has run
  // them. Most entries use an id that does not exist; one names a real system with an operator key
  // that it lacks, and others search for absent names or from no group.
  const std::pair<const char*, std::function<void()>> ops[] = {
      {"start", [&] { HX_PE_systemStartById(engine_, missing); }},
      {"stop", [&] { HX_PE_systemStopById(engine_, missing); }},
      {"end", [&] { HX_PE_systemEndById(engine_, missing); }},
      {"self-destruct", [&] { HX_PE_systemSelfDestructById(engine_, missing); }},
      {"reset", [&] { HX_PE_systemResetById(engine_, missing); }},
      {"destroy", [&] { HX_PE_systemDestroyById(engine_, missing); }},
      {"duplicate", [&] { EXPECT_EQ(0, HX_PE_systemDuplicateById(engine_, missing)); }},
      {"attach", [&] { HX_PE_systemAttachById(engine_, missing, &link); }},
      {"enable op", [&] { HX_PE_systemEnableOp(engine_, missing, 0); }},
      {"disable op", [&] { HX_PE_systemDisableOp(engine_, missing, 0); }},
      {"disable missing key", [&] { HX_PE_systemDisableOp(engine_, static_cast<uint16_t>(g->firstSystem->id), 7); }},
      {"group enable", [&] { HX_PE_groupEnableById(engine_, missing); }},
      {"group disable", [&] { HX_PE_groupDisableById(engine_, missing); }},
      {"group restart", [&] { HX_PE_groupRestartById(engine_, missing); }},
      {"group end", [&] { HX_PE_groupEndById(engine_, missing); }},
      {"group reset", [&] { HX_PE_groupResetById(engine_, missing); }},
      {"group destroy", [&] { HX_PE_groupDestroyById(engine_, missing); }},
      {"group duplicate", [&] { EXPECT_EQ(0, HX_PE_groupDuplicateById(engine_, missing)); }},
      {"group attach", [&] { HX_PE_groupAttachById(engine_, missing, &link); }},
      {"find op", [&] { EXPECT_EQ(nullptr, HX_PE_systemFindOp(engine_, missing, 0)); }},
      {"find group", [&] { EXPECT_EQ(nullptr, HX_PE_groupFind(engine_, missing)); }},
      {"find system", [&] { EXPECT_EQ(nullptr, HX_PE_systemFind(engine_, missing)); }},
      {"group by name", [&] { EXPECT_EQ(0, HX_PE_groupFindIdByName(engine_, "NONE", 0)); }},
      {"group by name from a missing start", [&] { EXPECT_EQ(0, HX_PE_groupFindIdByName(engine_, "A", missing)); }},
      {"system by name", [&] { EXPECT_EQ(0, HX_PE_systemFindIdByName(g, "NONE")); }},
      {"system by name in no group", [&] { EXPECT_EQ(0, HX_PE_systemFindIdByName(nullptr, "S")); }},
  };
  for (const auto& [name, fn] : ops) {
    SCOPED_TRACE(name);
    Snapshot before, after;
    snap(engine_->firstGroup, &before);
    fn();
    snap(engine_->firstGroup, &after);
    EXPECT_EQ(before, after);
    // The snapshot does not cover the caller's link, so this separately shows that a failed attach
    // hung nothing on it.
    EXPECT_EQ(nullptr, link.firstChild);
  }
}

TEST_F(Particles, StartStopEndAndResetByIdKeepTheirMeaning) {
  // The system has no ageing or killing operator, so its particles never expire. The live count
  // therefore changes only through emission or a reset, which makes each call's effect readable
  // from it.
  HxPeSystem* s = system(4, {HX_PE_POINTEMITTERS});
  const uint16_t id = static_cast<uint16_t>(s->id);
  HX_PE_update(engine_);
  ASSERT_EQ(1, s->live);
  HX_PE_systemStopById(engine_, id);
  HX_PE_systemEndById(engine_, id);  // ending a stopped system does nothing
  EXPECT_EQ(0, s->endRequested);
  HX_PE_update(engine_);
  EXPECT_EQ(1, s->live);  // frozen
  HX_PE_systemStartById(engine_, id);
  // Starting only requests a restart; the next update carries it out. That update adds one
  // particle to the one frozen by the stop, giving 2.
  EXPECT_EQ(1, s->restart);
  HX_PE_update(engine_);
  EXPECT_EQ(2, s->live);  // the old particle is kept
  HX_PE_systemEndById(engine_, id);
  HX_PE_update(engine_);
  EXPECT_EQ(2, s->live);  // no more emission
  HX_PE_systemResetById(engine_, id);
  // A reset drops the particles at once, with no update needed, and leaves the system inactive.
  // Ending it above only stopped the emission.
  EXPECT_EQ(0, s->live);
  EXPECT_EQ(0, s->active);
  HX_PE_systemDestroyById(engine_, id);
  EXPECT_EQ(nullptr, HX_PE_systemFind(engine_, id));
}

TEST_F(Particles, ANameSearchCoversEffectsLoadedLater) {
  HxPeGroup* first = parse("GROUP NAME:FIRST\nNEWSYSTEM COUNT:1 NAME:ONE\n");
  HxPeGroup* second = parse("GROUP NAME:SECOND\nSUBGROUP NAME:INNER\nNEWSYSTEM COUNT:1 NAME:Two\n");
  // The search starts in the first group but goes on into the effect loaded after it and down into
  // its subgroup. Letter case is ignored: "two" finds "Two".
  const uint16_t found = HX_PE_systemFindIdByName(first, "two");
  ASSERT_NE(0, found);
  EXPECT_EQ(second->firstChild, HX_PE_systemFind(engine_, found)->group);
  EXPECT_EQ(second->firstChild->id, HX_PE_groupFindIdByName(engine_, "inner", first->id));
  // A start of 0 searches from the engine's first group. Any other start is the id of the group to
  // begin with, which is why starting at the second effect misses the first.
  EXPECT_EQ(first->id, HX_PE_groupFindIdByName(engine_, "FIRST", 0));
  EXPECT_EQ(0, HX_PE_groupFindIdByName(engine_, "FIRST", second->id));  // earlier groups are not searched
  // The engine's first group holds the global chains and is already there before an effect is
  // parsed, so a search from 0 can find it by name.
  EXPECT_EQ(engine_->firstGroup->id, HX_PE_groupFindIdByName(engine_, "global op chains", 0));
}

TEST_F(Particles, DuplicatingGroupsCopiesTheirTreeUnderTheSameParent) {
  HxPeGroup* g = parse(
      "GROUP NAME:FX ENABLED:1\nNEWSYSTEM COUNT:2 NAME:A ENABLED:1\nADDPOP TYPE:TICKAGE\n"
      "SUBGROUP NAME:SUB\nNEWSYSTEM COUNT:3 NAME:B\n");
  // The call returns only the id of the copied top group; its systems and subgroups are reached
  // through that group.
  const uint16_t copyId = HX_PE_groupDuplicateById(engine_, g->id);
  HxPeGroup* copy = HX_PE_groupFind(engine_, copyId);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(nullptr, copy->parent);
  EXPECT_EQ(1, copy->duplicate);
  EXPECT_EQ(1, copy->enabled);
  EXPECT_STREQ("FX", copy->name);
  ASSERT_NE(nullptr, copy->firstSystem);
  EXPECT_EQ(copy, copy->firstSystem->group);
  // Duplicating a single system puts the copy beside its source, so a group copy has to move it
  // over. A leftover would show as a second system here.
  EXPECT_EQ(nullptr, g->firstSystem->next);  // moved out of the source group
  ASSERT_NE(nullptr, copy->firstChild);
  EXPECT_STREQ("SUB", copy->firstChild->name);
  EXPECT_EQ(3u, copy->firstChild->firstSystem->capacity);
  // The root's copy becomes a new top-level group.
  const uint16_t rootCopy = HX_PE_groupDuplicateById(engine_, engine_->firstGroup->id);
  HxPeGroup* r = HX_PE_groupFind(engine_, rootCopy);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(nullptr, r->parent);
  EXPECT_STREQ("Global Op Chains", r->name);
  // The engine's first group must stay the original one, with the copy elsewhere in the top-level
  // list.
  EXPECT_NE(engine_->firstGroup, r);
}

TEST_F(Particles, ASharedKeySwitchesOnlyTheFirstOperator) {
  // Both operators get the key 3. Lookups by key stop at the first match in chain order, so the
  // DRAG operator cannot be reached by key while TICKAGE stands before it.
  HxPeGroup* g = parse("NEWSYSTEM COUNT:1\nADDPOP TYPE:TICKAGE PID:3\nADDPOP TYPE:DRAG PID:3\n");
  HxPeSystem* s = g->firstSystem;
  const uint16_t id = static_cast<uint16_t>(s->id);
  HX_PE_systemDisableOp(engine_, id, 3);
  EXPECT_EQ(0, op(s, 0)->enabled);
  EXPECT_EQ(1, op(s, 1)->enabled);
  HX_PE_systemEnableOp(engine_, id, 3);
  EXPECT_EQ(1, op(s, 0)->enabled);
  EXPECT_EQ(op(s, 0), HX_PE_systemFindOp(engine_, id, 3));
}

TEST_F(Particles, GroupRestartWakesDescendantsWithARestart) {
  HxPeGroup* g = parse(
      "GROUP NAME:G\nNEWSYSTEM COUNT:1 NAME:OWN\nSUBGROUP NAME:C\nNEWSYSTEM COUNT:1 NAME:CHILD\n");
  HxPeSystem* own = g->firstSystem;
  HxPeSystem* child = g->firstChild->firstSystem;
  // The restart flags are cleared and an end is requested beforehand, so that the values seen
  // after the call show what it really writes.
  own->restart = 0;
  own->endRequested = 1;
  child->restart = 0;
  HX_PE_groupRestartById(engine_, g->id);
  EXPECT_EQ(1, g->enabled);
  EXPECT_EQ(0, g->firstChild->enabled);  // child groups keep their flags
  EXPECT_EQ(1, own->active);
  EXPECT_EQ(0, own->endRequested);
  // The group's own systems are activated without a restart, while those of descendant groups get
  // one.
  EXPECT_EQ(0, own->restart);  // kept
  EXPECT_EQ(1, child->active);
  EXPECT_EQ(1, child->restart);
  HX_PE_groupEndById(engine_, g->id);
  EXPECT_EQ(1, own->endRequested);
  EXPECT_EQ(0, child->endRequested);  // the group's own systems only
  // A reset reaches down to the child's system, unlike the end request just before it.
  HX_PE_groupResetById(engine_, g->id);
  EXPECT_EQ(0, own->active);
  EXPECT_EQ(0, child->active);
  HX_PE_groupDisableById(engine_, g->id);
  EXPECT_EQ(0, g->enabled);
  // The id is copied first because g must not be read once the group is destroyed.
  const uint16_t id = g->id;
  HX_PE_groupDestroyById(engine_, id);
  EXPECT_EQ(nullptr, HX_PE_groupFind(engine_, id));
}

TEST_F(Particles, AttachingFollowsTheCallersLink) {
  HxPeGroup* g = parse("NEWSYSTEM COUNT:1\nNEWSYSTEM COUNT:1\n");
  HX_MTXLINK link;
  HX_mtxLinkInit(&link);
  // One call hangs all systems of the group on the caller's link, which stays the caller's and has
  // to outlive the attachment.
  HX_PE_groupAttachById(engine_, g->id, &link);
  for (HxPeSystem* s = g->firstSystem; s; s = s->next) {
    EXPECT_EQ(&link, s->link.parent);
    EXPECT_EQ(1, s->matrixFlag);
    EXPECT_EQ(0, s->matrixUnset);
  }
  const uint16_t id = static_cast<uint16_t>(g->firstSystem->id);
  // Only the first system is detached, so the second still hangs on the link when the group is
  // destroyed.
  HX_PE_systemAttachById(engine_, id, nullptr);  // detaches
  EXPECT_EQ(nullptr, g->firstSystem->link.parent);
  HX_PE_groupDestroyById(engine_, g->id);
  // Destroying the attached system must unhook it, or the caller's link would keep a pointer to a
  // system that is gone.
  EXPECT_EQ(nullptr, link.firstChild);
}

TEST_F(Particles, ADuplicatedSystemStaysInItsGroupWithANewId) {
  HxPeSystem* s = system(2, {HX_PE_TICKAGE});
  const uint16_t copy = HX_PE_systemDuplicateById(engine_, static_cast<uint16_t>(s->id));
  ASSERT_NE(0, copy);
  EXPECT_NE(s->id, copy);
  EXPECT_EQ(s->group, HX_PE_systemFind(engine_, copy)->group);
  // The copy is placed directly after its source in the group's list, not at the end.
  EXPECT_EQ(s->next, HX_PE_systemFind(engine_, copy));
}

}  // namespace EMBER_TEST_FILE
