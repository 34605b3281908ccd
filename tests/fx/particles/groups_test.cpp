// Particle groups: status, reference matrices, copies, searches.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fx/particles/groups.h"
#include "fx/particles/system.h"
#include "fx/psy_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using psytest::listOf;

// Runs the particle group calls against a small library loaded afresh for each test. SetUp loads
// it into the global group list and makes the particles, and a_ and b_ then point into that list.
// The operations test calls SetUp again before each row, so a row may change groups, flags and
// counts freely.
class PartGroups : public PsyUp {
 public:
  // Groups "A" (one system of 4 particles) and "B" (two systems of 300 and
  // 2), in the list, particles made.
  void SetUp() override {
    PsyUp::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before loading.
    if (HasFatalFailure()) return;
    PsyLibrary lib = psyOneGroup("A", {psySystem("a1", 4)});
    PsyGroup b;
    b.name = "B";
    b.systems = {psySystem("b1", 300), psySystem("b2", 2)};
    lib.groups.push_back(b);
    *PART_groupList() = load(lib);
    ASSERT_NE(nullptr, *PART_groupList());
    // Loading only records how many particles to create; this call makes them and puts them on the
    // free lists.
    for (PartGroup* g : listOf(*PART_groupList())) PART_allocParticles(g);
    // The lower-case name finds group "A": the search ignores case.
    a_ = PART_findGroup("a");
    b_ = PART_findGroup("B");
  }
  // Moves n particles of the system to the live list.
  static void liven(PartSystem* s, int32_t n) {
    // Stops early when the free list runs out, so n may exceed what is left.
    for (int32_t k = 0; k < n && s->free; ++k) {
      PartParticle* p = s->free;
      s->free = p->next;
      // The list is linked both ways, so the new head must drop its link to the particle just
      // taken.
      if (s->free) s->free->prev = nullptr;
      PART_particleLink(p, s, 0);
      // Linking does not touch the counts, so they are moved here by hand: 100 of 300 gives 100
      // live and 200 free.
      s->liveCount++;
      s->freeCount--;
    }
  }
  PartGroup* a_ = nullptr;
  PartGroup* b_ = nullptr;
  // Each element serves as a distinct matrix address; the checks compare the pointers.
  MTX m_[24] = {};
};

TEST_F(PartGroups, SearchesFindListGroupsByNameAndIdButNotCopies) {
  EXPECT_EQ(b_, PART_findGroupById(1));
  EXPECT_EQ(nullptr, PART_findGroupById(7));
  EXPECT_EQ(1, PART_findGroupIdByName("b"));
  EXPECT_EQ(-1, PART_findGroupIdByName("copy Of B"));
  ASSERT_EQ(1, PART_makeGroupCopy(b_));
  // A copy hangs on its source's copies list, not on the group list, so the name search misses it
  // although it has a name and its source's id.
  EXPECT_EQ(nullptr, PART_findGroup("copy Of B"));
  EXPECT_STREQ("copy Of B", b_->copies->name);
  EXPECT_EQ(1, b_->copies->id);
  EXPECT_EQ(b_->systems->next, PART_findSystem("B2", "b"));
  // The system exists, but in group "A"; the second argument limits the search to one group.
  EXPECT_EQ(nullptr, PART_findSystem("a1", "B"));
  // Starts at a value no group has here, so the 0 below proves the call wrote it.
  int32_t status = 9;
  EXPECT_EQ(1, PART_getGroupStatusById(0, &status));
  EXPECT_EQ(0, status);
  EXPECT_EQ(0, PART_getGroupStatusById(5, &status));
  // A null group also returns 1, so the result alone does not show that a copy was made.
  EXPECT_EQ(1, PART_makeGroupCopy(nullptr));
}

// The group operations, one case a row: what is done, and what must hold.
TEST_F(PartGroups, Operations) {
  struct Case {
    // Names the row in failure messages. An ASSERT inside run leaves only that lambda, so the
    // later rows still run.
    const char* what;
    std::function<void(PartGroups*)> run;
  };
  const Case cases[] = {
      {"a matrix twice gives null",
       [](PartGroups* t) {
         EXPECT_EQ(t->a_, PART_addRefMatrix(t->a_, &t->m_[0]));
         EXPECT_EQ(nullptr, PART_addRefMatrix(t->a_, &t->m_[0]));
         EXPECT_EQ(&t->m_[0], t->a_->matrices[0]);
         EXPECT_EQ(nullptr, t->a_->matrices[1]);
       }},
      {"a 21st matrix gives null",
       [](PartGroups* t) {
         for (int k = 0; k < 20; ++k) ASSERT_EQ(t->a_, PART_addRefMatrix(t->a_, &t->m_[k]));
         // Slots 0 to 19 are taken and the group has no copy to pass the matrix on to.
         EXPECT_EQ(nullptr, PART_addRefMatrix(t->a_, &t->m_[20]));
       }},
      {"with one copy M1, M2, M3 give group, copy, null",
       [](PartGroups* t) {
         PART_makeGroupCopy(t->a_);
         // Once a group has a copy, each of the two takes a single matrix: the first goes to the
         // group, the second to the copy, and the third finds no holder free.
         EXPECT_EQ(t->a_, PART_addRefMatrix(t->a_, &t->m_[1]));
         EXPECT_EQ(t->a_->copies, PART_addRefMatrix(t->a_, &t->m_[2]));
         EXPECT_EQ(nullptr, PART_addRefMatrix(t->a_, &t->m_[3]));
         // A matrix already held is refused here as well.
         EXPECT_EQ(nullptr, PART_addRefMatrix(t->a_, &t->m_[1]));
         EXPECT_EQ(t->a_->copies, PART_findGroupCopy(t->a_, &t->m_[2]));
         EXPECT_EQ(t->a_, PART_findGroupCopy(t->a_, &t->m_[1]));
         EXPECT_EQ(nullptr, PART_findGroupCopy(t->a_, &t->m_[3]));
       }},
      {"removing the only matrix stops the group with all particles free",
       [](PartGroups* t) {
         PART_addRefMatrix(t->b_, &t->m_[0]);
         PART_setGroupStatus(t->b_, 1);
         liven(t->b_->systems, 100);
         ASSERT_EQ(100, t->b_->systems->liveCount);
         EXPECT_EQ(1, PART_removeRefMatrix(&t->m_[0]));
         EXPECT_EQ(0, t->b_->status);
         for (PartSystem* s : listOf(t->b_->systems)) {
           EXPECT_EQ(0, s->liveCount);
           EXPECT_EQ(nullptr, s->live);
           // Compares the counter with the length of the list as walked, so a particle lost or
           // linked twice would show.
           EXPECT_EQ(static_cast<int32_t>(listOf(s->free).size()), s->freeCount);
           EXPECT_FALSE(s->flags & PART_FL_ACTIVE);
         }
         EXPECT_EQ(300, t->b_->systems->freeCount);
         EXPECT_EQ(0, PART_removeRefMatrix(&t->m_[0]));
       }},
      {"removing one of several matrices closes the gap and keeps the group",
       [](PartGroups* t) {
         for (int k = 0; k < 3; ++k) PART_addRefMatrix(t->a_, &t->m_[k]);
         PART_setGroupStatus(t->a_, 1);
         EXPECT_EQ(1, PART_removeRefMatrix(&t->m_[1]));
         // Removing the middle of 0, 1, 2 leaves 0, 2, null: the entries stay packed from the
         // front.
         EXPECT_EQ(&t->m_[2], t->a_->matrices[1]);
         EXPECT_EQ(nullptr, t->a_->matrices[2]);
         EXPECT_EQ(1, t->a_->status);
       }},
      {"copies are not visited by the removal",
       [](PartGroups* t) {
         PART_makeGroupCopy(t->a_);
         PART_addRefMatrix(t->a_, &t->m_[1]);
         PART_addRefMatrix(t->a_, &t->m_[2]);
         // The copy holds this matrix, and the removal looks only at groups in the list, so it
         // reports 0 and the copy keeps its matrix.
         EXPECT_EQ(0, PART_removeRefMatrix(&t->m_[2]));
         EXPECT_EQ(&t->m_[2], t->a_->copies->matrices[0]);
       }},
      {"status 1 on a pending group gives off",
       [](PartGroups* t) {
         EXPECT_EQ(-1, PART_setGroupStatus(t->a_, -1));
         EXPECT_EQ(-1, t->a_->status);
         EXPECT_FALSE(t->a_->systems->flags & PART_FL_ACTIVE);
         // The result is not the new status: the call returns 1, yet the pending group goes from
         // -1 to 0 and would need another call to start.
         EXPECT_EQ(1, PART_setGroupStatus(t->a_, 1));
         EXPECT_EQ(0, t->a_->status);
       }},
      {"switching on sets active and started and the start time",
       [](PartGroups* t) {
         *PART_particleClock() = 55;
         EXPECT_EQ(1, PART_setGroupStatus(t->a_, 1));
         EXPECT_EQ(1, t->a_->status);
         EXPECT_EQ(55u, t->a_->startTime);
         EXPECT_EQ(PART_FL_ACTIVE | PART_FL_STARTED, t->a_->systems->flags & (PART_FL_ACTIVE | PART_FL_STARTED));
         EXPECT_EQ(0, PART_setGroupStatus(nullptr, 1));
       }},
      {"a stopping restart group stays 1 while its systems run out",
       [](PartGroups* t) {
         PartSystem* s = t->a_->systems;
         s->restart = 1;
         s->flags |= PART_FL_LOOP;
         PART_setGroupStatus(t->a_, 1);
         // With restart set, switching off trades the loop flag for the finishing flag and leaves
         // the status at 1.
         EXPECT_EQ(1, PART_setGroupStatus(t->a_, 0));
         EXPECT_EQ(1, t->a_->status);
         EXPECT_EQ(PART_FL_FINISHING, s->flags & (PART_FL_FINISHING | PART_FL_LOOP));
         PART_setGroupStatus(t->a_, 1);  // on again: loops again
         EXPECT_EQ(PART_FL_LOOP, s->flags & (PART_FL_FINISHING | PART_FL_LOOP));
       }},
      {"switching off freezes a looping system and resets the others",
       [](PartGroups* t) {
         PartSystem* s1 = t->b_->systems;
         PartSystem* s2 = s1->next;
         s1->flags |= PART_FL_LOOP;
         PART_setGroupStatus(t->b_, 1);
         liven(s1, 5);
         liven(s2, 2);
         PART_setGroupStatus(t->b_, 0);
         EXPECT_EQ(0, t->b_->status);
         // The looping system keeps its 5 live particles and only loses its active flag, while the
         // other system gets both of its particles back on the free list.
         EXPECT_EQ(5, s1->liveCount);
         EXPECT_FALSE(s1->flags & PART_FL_ACTIVE);
         EXPECT_EQ(0, s2->liveCount);
         EXPECT_EQ(2, s2->freeCount);
       }},
      {"a copy of 300 particles has 300, counting down to 1",
       [](PartGroups* t) {
         // Ten live particles in the source show that the copy is sized by the whole table: 300
         // free, not 290.
         liven(t->b_->systems, 10);
         PART_makeGroupCopy(t->b_);
         PART_makeGroupCopy(t->b_);
         const std::vector<PartGroup*> copies = listOf(t->b_->copies);
         ASSERT_EQ(2u, copies.size());
         EXPECT_EQ(copies[0], copies[1]->prev);
         PartSystem* c = copies[1]->systems;
         EXPECT_EQ(300, c->freeCount);
         EXPECT_EQ(0, c->liveCount);
         const std::vector<PartParticle*> free = listOf(c->free);
         ASSERT_EQ(300u, free.size());
         // Indices rise along the free list, from 1 at its head to 300 at its tail.
         EXPECT_EQ(1, free.front()->index);
         EXPECT_EQ(300, free.back()->index);
         EXPECT_EQ(t->b_->systems->shape, c->shape);
         // The copy points at its source's emission curve instead of having one of its own.
         EXPECT_EQ(t->b_->systems->emission, c->emission);
         EXPECT_EQ(2, copies[1]->systemCount);
         EXPECT_EQ(2u, listOf(copies[1]->systems).size());
       }},
      {"a copy made before the particles gets them like its source",
       [](PartGroups* t) {
         PsyUp* up = t;
         PartGroup* g = up->load(psyOneGroup("Late", {psySystem("l", 6)}), "late.psy");
         PART_makeGroupCopy(g);
         // The source has no particles yet, so the copy takes over the pending count of 6 and
         // needs its own allocation call.
         EXPECT_EQ(6, g->copies->systems->toCreate);
         PART_allocParticles(g->copies);
         EXPECT_EQ(6, g->copies->systems->freeCount);
       }},
      {"combining moves the second group's systems to the first",
       [](PartGroups* t) {
         EXPECT_EQ(0, PART_combineGroups("A", "A"));
         EXPECT_EQ(0, PART_combineGroups("A", "none"));
         EXPECT_EQ(1, PART_combineGroups("A", "B"));
         EXPECT_EQ(3u, listOf(t->a_->systems).size());
         // One system of "A" plus two of "B"; the emptied group "B" remains, and combining it
         // again returns 0.
         EXPECT_EQ(3, t->a_->systemCount);
         EXPECT_EQ(nullptr, t->b_->systems);
         EXPECT_EQ(0, PART_combineGroups("A", "B"));  // B has none left
       }},
      {"pausing turns active systems paused and back",
       [](PartGroups* t) {
         PART_setGroupStatus(t->a_, 1);
         PART_pause(1);
         EXPECT_EQ(1, PART_isPaused());
         EXPECT_EQ(PART_FL_PAUSED, t->a_->systems->flags & (PART_FL_PAUSED | PART_FL_ACTIVE));
         // Group "B" was never switched on, so pausing leaves its systems with neither flag.
         EXPECT_EQ(0u, t->b_->systems->flags & (PART_FL_PAUSED | PART_FL_ACTIVE));
         PART_pause(0);
         EXPECT_EQ(PART_FL_ACTIVE, t->a_->systems->flags & (PART_FL_PAUSED | PART_FL_ACTIVE));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from fresh groups.
    PART_memFreeAll();
    *PART_groupList() = nullptr;
    // The particle memory and the list head are cleared first, since the list points into that
    // memory; tearing down before SetUp keeps the fixture calls paired, and the test's own
    // teardown ends the last row.
    PsyUp::TearDown();
    SetUp();
    c.run(this);
  }
}

// Uses up the particle memory until fewer than 16 bytes remain: with 2000 free the first request
// is 1936, and from 1024 down each request is 16.
TEST_F(PartGroups, ACopyWithoutRoomIsFatal) {
  while (PART_memFree() >= 16) PART_memAlloc(PART_memFree() > 1024 ? PART_memFree() - 64 : 16);
  // The call runs in a child process, so its exit does not end the test run; both the exit code
  // and the message on stderr must match.
  EXPECT_EXIT(PART_makeGroupCopy(a_), testing::ExitedWithCode(1), "Couldn't allocate memory for COPY PARTSYSTEMGROUP");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
