/*
 * Drives matrix links through attach, add-child, unlink and detach calls, then checks the tree
 * they form and the world matrices computed from it. The MtxLinks fixture holds eight initialised
 * links, and checkInvariants walks the parent, first-child and sibling pointers of a set of links
 * after a change. A table of operation sequences feeds one parameterised test; separate tests
 * cover matrices, refused cycles and links allocated as an array. Tests of composed matrices set
 * the locals, attach, update from a chosen link and compare, in that order.
 */
#include "render/scene/mtxlink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "render/render_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Checks every invariant of a set of links: each link with a parent is in
// that parent's list exactly once, the lists are consistent both ways, a
// first child has no previous sibling, roots have no siblings, and following
// parents from any link ends (no cycle).
void checkInvariants(const std::vector<HX_MTXLINK*>& links) {
  for (HX_MTXLINK* l : links) {
    SCOPED_TRACE(testing::Message() << "link " << l);
    if (!l->parent) {
      EXPECT_EQ(nullptr, l->prevSibling);
      EXPECT_EQ(nullptr, l->nextSibling);
    } else {
      // Counts instead of stopping at the first hit, so a link missing from the list (0) and one
      // listed twice (2) both fail.
      int seen = 0;
      for (HX_MTXLINK* c = l->parent->firstChild; c; c = c->nextSibling) {
        seen += c == l;
      }
      EXPECT_EQ(1, seen);
    }
    if (l->firstChild) {
      EXPECT_EQ(nullptr, l->firstChild->prevSibling);
    }
    // The set ends the walk at the first repeated child. ASSERT_TRUE returns from this helper
    // only, so the calling test still runs on.
    std::set<HX_MTXLINK*> children;
    for (HX_MTXLINK* c = l->firstChild; c; c = c->nextSibling) {
      ASSERT_TRUE(children.insert(c).second) << "child list loops";
      EXPECT_EQ(l, c->parent);
      if (c->nextSibling) {
        EXPECT_EQ(c, c->nextSibling->prevSibling);
      }
    }
    // The walk starts with the link itself, so a link that is its own parent already fails on the
    // second step.
    std::set<HX_MTXLINK*> up;
    for (HX_MTXLINK* p = l; p; p = p->parent) ASSERT_TRUE(up.insert(p).second) << "parent chain loops";
  }
}

std::vector<HX_MTXLINK*> childrenOf(const HX_MTXLINK* l) {
  std::vector<HX_MTXLINK*> out;
  for (HX_MTXLINK* c = l->firstChild; c; c = c->nextSibling) out.push_back(c);
  return out;
}

// Allows an absolute difference of 0.0001 per element, since composed rotations need not match to
// the last bit.
void expectMatrixNear(const MTX& a, const MTX& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << r << "," << c;
}

// Eight links that are lone roots when a test starts. They live inside the fixture and all_ holds
// their addresses, so they need no teardown.
class MtxLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& l : store_) HX_mtxLinkInit(&l);
    for (auto& l : store_) all_.push_back(&l);
  }
  HX_MTXLINK* L(int i) { return &store_[i]; }
  HX_MTXLINK store_[8];
  std::vector<HX_MTXLINK*> all_;
};

TEST_F(MtxLinks, InitGivesALoneRootWithIdentityMatrices) {
  HX_MTXLINK l;
  // A non-zero pattern goes in first, so a field the init leaves alone shows up instead of passing
  // because it was zero already.
  std::memset(&l, 0xab, sizeof l);
  HX_mtxLinkInit(&l);
  EXPECT_EQ(4u, l.flags);
  EXPECT_EQ(nullptr, l.parent);
  EXPECT_EQ(nullptr, l.firstChild);
  EXPECT_EQ(nullptr, l.prevSibling);
  EXPECT_EQ(nullptr, l.nextSibling);
  EXPECT_TRUE(MTX_isIdentity(&l.local));
  EXPECT_TRUE(MTX_isIdentity(&l.world));
}

// Operation sequences over eight links, the invariants checked after every
// step, and the child order of link 0 at the end.
enum Op { ATTACH, ADD, UNLINK, DETACH_ALL, KEEP_WORLD };
// One call of a sequence: a is the link acted on and b the parent. UNLINK, DETACH_ALL and
// KEEP_WORLD ignore b.
struct Step {
  Op op;
  int a, b;  // b = -1: null parent
};
struct Sequence {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> childrenOf0;
};

class LinkSequences : public MtxLinks, public ::testing::WithParamInterface<Sequence> {};

TEST_P(LinkSequences, KeepTheInvariantsAtEveryStep) {
  for (const Step& s : GetParam().steps) {
    HX_MTXLINK* a = L(s.a);
    HX_MTXLINK* b = s.b < 0 ? nullptr : L(s.b);
    switch (s.op) {
      case ATTACH: HX_mtxLinkAttach(a, b); break;
      // The parent comes first here, the reverse of ATTACH, so the operands are swapped to keep a
      // as the child in both.
      case ADD: HX_mtxLinkAddChild(b, a); break;
      case UNLINK: HX_mtxLinkUnlink(a); break;
      case DETACH_ALL: HX_mtxLinkDetachAll(a); break;
      case KEEP_WORLD: HX_mtxLinkDetachKeepWorld(a); break;
    }
    checkInvariants(all_);
  }
  // Comparing vectors checks the order of the children as well as which ones are there.
  std::vector<HX_MTXLINK*> want;
  for (int i : GetParam().childrenOf0) want.push_back(L(i));
  EXPECT_EQ(want, childrenOf(L(0)));
}

// Attaching puts a child in front, so 1, 2, 3 attached to 0 read 3, 2, 1. Attaching 1 to the same
// parent again leaves that order, while ADD moves it forward: 1, 3, 2. In CycleRefused, 3 hangs
// below 2, 2 below 1 and 1 below 0; both attempts to put 0 under a descendant fail, so 0 keeps
// child 1. Row names become test names and must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Tables, LinkSequences,
    ::testing::Values(
        Sequence{"NewestChildFirst", {{ATTACH, 1, 0}, {ATTACH, 2, 0}, {ATTACH, 3, 0}}, {3, 2, 1}},
        Sequence{"AttachToCurrentParentKeepsOrder",
                 {{ATTACH, 1, 0}, {ATTACH, 2, 0}, {ATTACH, 3, 0}, {ATTACH, 1, 0}},
                 {3, 2, 1}},
        Sequence{"AddChildMovesToFront", {{ATTACH, 1, 0}, {ATTACH, 2, 0}, {ATTACH, 3, 0}, {ADD, 1, 0}}, {1, 3, 2}},
        Sequence{"MiddleChildLeaves", {{ATTACH, 1, 0}, {ATTACH, 2, 0}, {ATTACH, 3, 0}, {ATTACH, 2, 4}}, {3, 1}},
        Sequence{"FirstChildLeaves", {{ATTACH, 1, 0}, {ATTACH, 2, 0}, {ATTACH, 2, -1}}, {1}},
        Sequence{"LastChildLeaves", {{ATTACH, 1, 0}, {ATTACH, 2, 0}, {ATTACH, 1, -1}}, {2}},
        Sequence{"SubtreeMovesAlong", {{ATTACH, 2, 1}, {ATTACH, 3, 2}, {ATTACH, 1, 0}, {ATTACH, 1, 4}}, {}},
        Sequence{"NullParentOfARootChangesNothing", {{ATTACH, 1, -1}, {ATTACH, 2, 0}}, {2}},
        Sequence{"UnlinkInTheMiddle",
                 {{ATTACH, 1, 0}, {ATTACH, 2, 0}, {ATTACH, 3, 0}, {ATTACH, 4, 2}, {UNLINK, 2, 0}},
                 {3, 1}},
        Sequence{"DetachAllDissolves",
                 {{ATTACH, 1, 0}, {ATTACH, 2, 1}, {ATTACH, 3, 2}, {ATTACH, 4, 1}, {DETACH_ALL, 1, 0}},
                 {}},
        Sequence{"KeepWorldLeavesSiblings", {{ATTACH, 1, 0}, {ATTACH, 2, 0}, {ATTACH, 3, 0}, {KEEP_WORLD, 2, 0}},
                 {3, 1}},
        Sequence{"SelfAttachRefused", {{ATTACH, 1, 0}, {ATTACH, 1, 1}}, {1}},
        Sequence{"CycleRefused", {{ATTACH, 1, 0}, {ATTACH, 2, 1}, {ATTACH, 3, 2}, {ATTACH, 0, 3}, {ADD, 0, 2}},
                 {1}}),
    [](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

TEST_F(MtxLinks, ARefusedCycleChangesNothingAndUpdatesEnd) {
  HX_mtxLinkAttach(L(1), L(0));
  HX_mtxLinkAttach(L(2), L(1));
  HX_mtxLinkAttach(L(0), L(2));  // would close 0 -> 1 -> 2 -> 0
  // Link 1 already stands above 2, so this would close 1 -> 2 -> 1. Both entry points have to
  // refuse a cycle.
  HX_mtxLinkAddChild(L(2), L(1));
  EXPECT_EQ(nullptr, L(0)->parent);
  EXPECT_EQ(L(0), L(1)->parent);
  EXPECT_EQ(L(1), L(2)->parent);
  EXPECT_EQ(nullptr, L(2)->firstChild);
  HX_mtxLinkUpdate(L(0));  // ends
}

TEST_F(MtxLinks, UpdateComposesLocalWithParentWorld) {
  MTX_translation(1, 2, 3, &L(0)->local);
  MTX_rotationXYZ(0, 1.5707964f, 0, &L(1)->local);
  MTX_translation(0, 0, 5, &L(2)->local);
  HX_mtxLinkAttach(L(1), L(0));
  HX_mtxLinkAttach(L(2), L(1));
  HX_mtxLinkUpdate(L(0));
  MTX want1, want2;
  // The local goes first and the parent's world second; the order matters because a rotation and a
  // translation do not commute. want2 builds on want1, not on L(1)->world, so an error at one
  // level cannot slip into the next expectation.
  MTX_multiply(&L(1)->local, &L(0)->world, &want1);
  MTX_multiply(&L(2)->local, &want1, &want2);
  expectMatrixNear(L(0)->local, L(0)->world);
  expectMatrixNear(want1, L(1)->world);
  expectMatrixNear(want2, L(2)->world);
}

TEST_F(MtxLinks, UpdateOfAnIdentityRootGivesChildrenTheirLocal) {
  MTX_translation(4, 5, 6, &L(1)->local);
  MTX_scaling(2, 2, 2, &L(2)->local);
  // Two siblings under one root make the update follow the sibling list as well as go down.
  HX_mtxLinkAttach(L(1), L(0));
  HX_mtxLinkAttach(L(2), L(0));
  HX_mtxLinkUpdate(L(0));
  expectMatrixNear(L(1)->local, L(1)->world);
  expectMatrixNear(L(2)->local, L(2)->world);
}

TEST_F(MtxLinks, UpdateTakesTheParentWorldAsItIs) {
  MTX_translation(1, 0, 0, &L(0)->local);  // not updated: world stays identity
  MTX_translation(0, 1, 0, &L(1)->local);
  HX_mtxLinkAttach(L(1), L(0));
  // The update starts at link 1 and does not climb. With the root's world still identity, the
  // result is a move by (0, 1, 0); refreshing the root first would give (1, 1, 0).
  HX_mtxLinkUpdate(L(1));
  expectMatrixNear(L(1)->local, L(1)->world);
}

TEST_F(MtxLinks, DetachKeepWorldThenUpdateKeepsTheWorldMatrix) {
  MTX_translation(1, 2, 3, &L(0)->local);
  MTX_rotationXYZ(0.3f, 0.2f, 0.1f, &L(1)->local);
  MTX_translation(0, 0, 7, &L(2)->local);
  HX_mtxLinkAttach(L(1), L(0));
  HX_mtxLinkAttach(L(2), L(1));
  HX_mtxLinkUpdate(L(0));
  // Taken by value, because the update below writes L(2)->world again.
  const MTX before = L(2)->world;
  EXPECT_EQ(L(2), HX_mtxLinkDetachKeepWorld(L(2)));
  EXPECT_EQ(nullptr, L(2)->parent);
  EXPECT_EQ(nullptr, L(1)->firstChild);
  // As a root, link 2 now gets its world from its local alone, so the match holds only if
  // detaching carried the old world into the local.
  HX_mtxLinkUpdate(L(2));
  expectMatrixNear(before, L(2)->world);
}

TEST_F(MtxLinks, UnlinkWithThreeChildrenLeavesThreeRootsWithTheirSubtrees) {
  // Link 0 gets a parent too, so the unlink has to cut upwards as well as release three children.
  HX_mtxLinkAttach(L(0), L(7));
  for (int i = 1; i <= 3; ++i) HX_mtxLinkAttach(L(i), L(0));
  HX_mtxLinkAttach(L(4), L(1));
  HX_mtxLinkAttach(L(5), L(2));
  MTX_translation(9, 9, 9, &L(1)->local);
  HX_mtxLinkUnlink(L(0));
  checkInvariants(all_);
  EXPECT_EQ(nullptr, L(0)->parent);
  EXPECT_EQ(nullptr, L(0)->firstChild);
  EXPECT_EQ(nullptr, L(7)->firstChild);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(nullptr, L(i)->parent) << i;
  EXPECT_EQ(L(1), L(4)->parent);
  EXPECT_EQ(L(2), L(5)->parent);
  // Nothing was updated, so the world of link 1 is still identity. The 9 shows that unlinking
  // keeps the local and does not copy the world over it.
  EXPECT_FLOAT_EQ(9.0f, L(1)->local.m[3][0]);
}

class MtxLinkArrays : public RenderUp {};

TEST_F(MtxLinkArrays, CreateMarksEveryLink) {
  HX_MTXLINK* a = HX_mtxLinkArrayCreate(3);
  ASSERT_NE(nullptr, a);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(4u | HX_MTXLINK_FROM_ARRAY, a[i].flags);
    EXPECT_EQ(nullptr, a[i].parent);
    EXPECT_TRUE(MTX_isIdentity(&a[i].world));
  }
  HX_mtxLinkArrayFree(a, 3);
}

TEST_F(MtxLinkArrays, FreeingLeavesLoneRootsWithoutPointersIntoTheBlock) {
  HX_MTXLINK outside[6];
  for (auto& l : outside) HX_mtxLinkInit(&l);
  HX_MTXLINK* a = HX_mtxLinkArrayCreate(2);
  ASSERT_NE(nullptr, a);
  // outside[0] holds the array; the array holds outside links with children.
  HX_mtxLinkAttach(&a[0], &outside[0]);
  HX_mtxLinkAttach(&a[1], &a[0]);
  HX_mtxLinkAttach(&outside[1], &a[0]);
  HX_mtxLinkAttach(&outside[2], &a[1]);
  HX_mtxLinkAttach(&outside[3], &outside[2]);
  HX_mtxLinkAttach(&outside[4], &outside[3]);
  HX_mtxLinkAttach(&outside[5], &outside[0]);
  // Freeing dissolves the whole tree below the array links: outside[3] and outside[4] have parents
  // outside the block, yet they also end as lone roots. outside[5] is only a sibling of a[0] and
  // stays where it is.
  HX_mtxLinkArrayFree(a, 2);
  std::vector<HX_MTXLINK*> left;
  for (auto& l : outside) left.push_back(&l);
  checkInvariants(left);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(nullptr, outside[i].parent) << i;
    EXPECT_EQ(nullptr, outside[i].firstChild) << i;
  }
  EXPECT_EQ(&outside[5], outside[0].firstChild);
  // outside[5] was attached after a[0] and stood in front of it, so this pointer led into the
  // block before the free.
  EXPECT_EQ(nullptr, outside[5].nextSibling);
  // Walking and updating touch nothing of the freed block (ASan would see it).
  for (auto& l : outside) HX_mtxLinkUpdate(&l);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
