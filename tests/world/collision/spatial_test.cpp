/*
 * Tests a list of spheres that is kept sorted by x and, separately, by y, between two sentinels at
 * the ends of the float range. A node query walks outwards from its node in both orders, over a
 * window of its radius plus the largest radius the list has seen. Nodes inside both windows are
 * chained, and an exact test in three dimensions decides which of them reach the callback. A
 * sphere query needs no node of its own. Later tests compare the results with a check of every
 * pair and with plain walks, including the order of the reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "world/collision/spatial.h"
#include "world/collision_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// The largest finite float. The sentinels sit at plus and minus this value, so a node's
// coordinates must lie strictly between.
constexpr float kMax = 3.4028235e38f;

// Holds one list and the nodes put into it. The list links the nodes by address and does not own
// them, so each is allocated on its own and stays in place when the vector grows. Freeing the list
// still writes to its nodes, which is why TearDown frees it while they exist.
class SpatialTest : public CollMemFixture {
 protected:
  void SetUp() override {
    CollMemFixture::SetUp();
    list = COLL_spatialCreate();
    ASSERT_NE(nullptr, list);
  }
  void TearDown() override {
    COLL_spatialFree(list);
    CollMemFixture::TearDown();
  }
  SpatialNode* add(float x, float y, float z, float r) {
    // make_unique zeroes the node, so it starts out as being in no list; a node already marked as
    // in a list would be refused.
    nodes.push_back(std::make_unique<SpatialNode>());
    SpatialNode* n = nodes.back().get();
    const VEC3 p = {x, y, z};
    EXPECT_EQ(1, COLL_spatialInsert(list, r, &p, n));
    return n;
  }
  // Answers 0 so that the query goes on; an answer of 1 would end it.
  static int collect(SpatialNode* found, SpatialNode*, void* user) {
    static_cast<std::vector<SpatialNode*>*>(user)->push_back(found);
    return 0;
  }
  std::vector<SpatialNode*> query(SpatialNode* n, float r = 0) {
    std::vector<SpatialNode*> out;
    COLL_spatialQueryNode(list, n, r, collect, &out);
    return out;
  }
  std::vector<SpatialNode*> xOrder() {
    std::vector<SpatialNode*> out;
    for (SpatialNode* q = list->low.xNext; q != &list->high; q = q->xNext) out.push_back(q);
    return out;
  }
  // Checks neighbours in both orders, sentinels included, along with the links back. Equal
  // coordinates are allowed, hence not greater instead of less. A failed ASSERT leaves only this
  // helper, not the test that called it.
  void expectSorted() {
    for (SpatialNode* q = &list->low; q != &list->high; q = q->xNext) {
      ASSERT_LE(q->position.x, q->xNext->position.x);
      ASSERT_EQ(q, q->xNext->xPrev);
    }
    for (SpatialNode* q = &list->low; q != &list->high; q = q->yNext) {
      ASSERT_LE(q->position.y, q->yNext->position.y);
      ASSERT_EQ(q, q->yNext->yPrev);
    }
  }
  SpatialList* list = nullptr;
  std::vector<std::unique_ptr<SpatialNode>> nodes;
};

TEST_F(SpatialTest, ANewListHoldsOnlyItsSentinels) {
  EXPECT_EQ(0x80000000u, list->flags);
  EXPECT_EQ(0, list->count);
  EXPECT_EQ(&list->high, list->low.xNext);
  EXPECT_EQ(&list->high, list->low.yNext);
  EXPECT_EQ(&list->low, list->high.xPrev);
  EXPECT_EQ(&list->low, list->high.yPrev);
  // Outwards the sentinels link to themselves: a walk past an end stays there.
  EXPECT_EQ(&list->low, list->low.xPrev);
  EXPECT_EQ(&list->low, list->low.yPrev);
  EXPECT_EQ(&list->high, list->high.xNext);
  EXPECT_EQ(&list->high, list->high.yNext);
  EXPECT_EQ(-kMax, list->low.position.x);
  EXPECT_EQ(kMax, list->high.position.z);
}

TEST_F(SpatialTest, InsertChecksRadiusAndPosition) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float r;
    VEC3 p;
    int want;
  } cases[] = {
      {"radius 1000", 1000.0f, {0, 0, 0}, 1},
      {"radius 0", 0.0f, {0, 0, 0}, 1},
      {"radius 1000.5", 1000.5f, {0, 0, 0}, 0},
      {"radius -0.1", -0.1f, {0, 0, 0}, 0},
      {"radius NaN", nan, {0, 0, 0}, 0},
      {"x at the largest float", 1.0f, {kMax, 0, 0}, 0},
      {"y at the lowest float", 1.0f, {0, -kMax, 0}, 0},
      {"z at the largest float", 1.0f, {0, 0, kMax}, 0},
      {"z infinite", 1.0f, {0, 0, inf}, 0},
      {"x NaN", 1.0f, {nan, 0, 0}, 0},
      {"just below the largest float", 1.0f, {std::nextafter(kMax, 0.0f), 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SpatialNode n = {};
    EXPECT_EQ(c.want, COLL_spatialInsert(list, c.r, &c.p, &n)) << c.name;
    EXPECT_EQ(c.want, n.inList) << c.name;
    EXPECT_EQ(c.want ? list : nullptr, n.list) << c.name;
    // An accepted node is already in the list here and still gets 1: without a list only the
    // radius and the position are judged.
    EXPECT_EQ(c.want, COLL_spatialInsert(nullptr, c.r, &c.p, &n)) << c.name << " (checks only)";
    // For the refused cases the node was never linked, and the removal must leave the list as it
    // is.
    COLL_spatialRemove(list, &n);
  }
  EXPECT_EQ(0, list->count);
  // The maximum comes from the first case; neither the refused 1000.5 nor any removal changed it.
  EXPECT_EQ(1000.0f, list->largestRadius);
}

TEST_F(SpatialTest, InsertWithoutAListOnlyChecks) {
  SpatialNode n = {};
  const VEC3 p = {1, 2, 3};
  EXPECT_EQ(1, COLL_spatialInsert(nullptr, 5, &p, &n));
  EXPECT_EQ(0, n.inList);
  // The node is not written to, so an answer of 1 does not mean that it was placed anywhere.
  EXPECT_EQ(0.0f, n.position.x);
}

TEST_F(SpatialTest, ANodeInAListIsNotInsertedAgain) {
  SpatialNode* a = add(1, 1, 0, 1);
  const VEC3 p = {5, 5, 0};
  EXPECT_EQ(0, COLL_spatialInsert(list, 1, &p, a));
  EXPECT_EQ(1, list->count);
  // A refused insert must not store the new position either, or the node would stand in the wrong
  // place in both orders.
  EXPECT_EQ(1.0f, a->position.x);
  expectSorted();
}

TEST_F(SpatialTest, AmongEqualCoordinatesTheNewestComesFirst) {
  SpatialNode* a = add(1, 5, 0, 1);
  SpatialNode* b = add(1, 5, 0, 1);
  SpatialNode* c = add(0, 6, 0, 1);
  EXPECT_EQ((std::vector<SpatialNode*>{c, b, a}), xOrder());
  // In y, c has the larger value and comes last, while b and a again stand newest first.
  EXPECT_EQ(b, list->low.yNext);
  EXPECT_EQ(a, b->yNext);
  EXPECT_EQ(c, a->yNext);
  EXPECT_EQ(3, list->count);
}

TEST_F(SpatialTest, QueryReportsOnlyNodesInsideBothWindowsAndTouching) {
  SpatialNode* q = add(0, 0, 0, 1);
  SpatialNode* near = add(1.5f, 0.5f, 0, 1);
  add(0.5f, 10, 0, 1);    // inside the x window, outside the y window
  add(10, 0.5f, 0, 1);    // inside the y window, outside the x window
  SpatialNode* high = add(0.5f, 0.5f, 5, 1);  // inside both windows, too high
  SpatialNode* left = add(-1, -1, 0, 0.5f);
  // The reach is 1 + 1 = 2. The near node has a squared distance of 2.5 against 4, and the left
  // one 2 against 1.5 squared, 2.25. The high one has 25.5 and is dropped.
  EXPECT_EQ((std::vector<SpatialNode*>{near, left}), query(q)) << "from the rightmost to the leftmost";
  for (const auto& n : nodes) EXPECT_EQ(0, n->mark) << "marks cleared";
  // The chain holds every node inside both windows; the exact test drops
  // the high one.
  EXPECT_EQ(near, list->resultHead);
  EXPECT_EQ(high, near->resultNext);
  EXPECT_EQ(left, high->resultNext);
  EXPECT_EQ(nullptr, left->resultNext);
}

TEST_F(SpatialTest, NodesExactlyTheirRadiiApartDoNotTouch) {
  SpatialNode* a = add(0, 0, 0, 1);
  SpatialNode* b = add(3, 0, 0, 2);
  // The squared distance 9 is not less than 3 squared; at 2.99 it is about 8.94 and the spheres
  // touch.
  EXPECT_TRUE(query(a).empty());
  const VEC3 closer = {2.99f, 0, 0};
  ASSERT_EQ(1, COLL_spatialMove(list, b, &closer));
  EXPECT_EQ(std::vector<SpatialNode*>{b}, query(a));
  EXPECT_EQ(std::vector<SpatialNode*>{a}, query(b));
}

TEST_F(SpatialTest, AQueryRadiusReplacesTheNodesOwn) {
  SpatialNode* a = add(0, 0, 0, 1);
  SpatialNode* b = add(5, 0, 0, 1);
  EXPECT_TRUE(query(a).empty());
  // 4.5 + 1 exceeds the distance of 5, whereas the node's own radius gives only 1 + 1.
  EXPECT_EQ(std::vector<SpatialNode*>{b}, query(a, 4.5f));
  EXPECT_TRUE(query(a, -3).empty()) << "0 or less: the node's own";
}

TEST_F(SpatialTest, TheLargestRadiusStaysAfterRemovalAndWidensTheWindows) {
  SpatialNode* big = add(0, 0, 0, 900);
  SpatialNode* a = add(100, 0, 0, 1);
  SpatialNode* b = add(150, 0, 0, 1);
  EXPECT_EQ(900.0f, list->largestRadius);
  COLL_spatialRemove(list, big);
  // The largest radius never shrinks on removal, so one big sphere keeps later windows wide. That
  // costs extra candidates but loses no result.
  EXPECT_EQ(900.0f, list->largestRadius);
  EXPECT_EQ(2, list->count);
  EXPECT_EQ(0, big->inList);
  EXPECT_EQ(nullptr, big->list);
  EXPECT_EQ(nullptr, big->xNext);
  // A window of 1 + 900 reaches b; the exact test then drops it.
  int reached = 0;
  COLL_spatialQueryNode(
      list, a, 0,
      [](SpatialNode*, SpatialNode*, void* user) {
        ++*static_cast<int*>(user);
        return 0;
      },
      &reached);
  // The centres are 50 apart and the radii add up to 2, so the callback is never called although
  // the chain has an entry.
  EXPECT_EQ(0, reached);
  EXPECT_EQ(nullptr, list->resultHead->resultNext);
  EXPECT_EQ(b, list->resultHead) << "b was within the widened windows";
}

TEST_F(SpatialTest, RemoveOnlyTakesNodesOfThisList) {
  SpatialList* other = COLL_spatialCreate();
  SpatialNode foreign = {};
  const VEC3 p = {0, 0, 0};
  ASSERT_EQ(1, COLL_spatialInsert(other, 1, &p, &foreign));
  SpatialNode* mine = add(0.5f, 0, 0, 1);
  // The node lies where this list would accept it, so only its list pointer tells that it belongs
  // to the other one. Unlinking it here would leave the wrong count in both lists.
  COLL_spatialRemove(list, &foreign);
  EXPECT_EQ(1, other->count);
  EXPECT_EQ(1, list->count);
  EXPECT_EQ(other, foreign.list);
  EXPECT_EQ(1, foreign.inList);
  EXPECT_TRUE(query(mine).empty()) << "the other list's node is not reached";
  SpatialNode loose = {};
  COLL_spatialRemove(list, &loose);
  EXPECT_EQ(1, list->count);
  EXPECT_EQ(0, COLL_spatialMove(list, &foreign, &p)) << "nor moved";
  COLL_spatialFree(other);
  // Freeing a list resets the nodes still in it, so they can be inserted elsewhere.
  EXPECT_EQ(0, foreign.inList);
  EXPECT_EQ(nullptr, foreign.list);
}

TEST_F(SpatialTest, MoveResortsAndRefusesBadPositions) {
  SpatialNode* a = add(0, 0, 0, 1);
  SpatialNode* b = add(5, 5, 0, 1);
  SpatialNode* c = add(10, 10, 0, 1);
  const VEC3 far = {12, -1, 0};
  EXPECT_EQ(1, COLL_spatialMove(list, a, &far));
  // With x = 12 the node passes both 5 and 10 and becomes the rightmost, while y = -1 puts it
  // first in the other order.
  EXPECT_EQ((std::vector<SpatialNode*>{b, c, a}), xOrder());
  EXPECT_EQ(a, list->low.yNext);
  expectSorted();
  const VEC3 equal = {5, 5, 0};
  EXPECT_EQ(1, COLL_spatialMove(list, c, &equal));
  // This differs from an insert, where the newest comes first among equals: c stops behind b
  // because only larger values are passed.
  EXPECT_EQ((std::vector<SpatialNode*>{b, c, a}), xOrder()) << "moving back stops after an equal x";
  const VEC3 bad = {kMax, 0, 0};
  EXPECT_EQ(0, COLL_spatialMove(list, a, &bad));
  // The refused move left the earlier position in place.
  EXPECT_EQ(12.0f, a->position.x);
  EXPECT_EQ(1, COLL_spatialSetRadius(list, a, 1000));
  EXPECT_EQ(0, COLL_spatialSetRadius(list, a, 1000.5f));
  // The refused radius changed neither the node nor the list's maximum.
  EXPECT_EQ(1000.0f, a->radius);
  EXPECT_EQ(1000.0f, list->largestRadius);
}

TEST_F(SpatialTest, ManyMovesKeepBothOrdersAndQueriesMatchEveryPair) {
  // The seed is fixed, so a failure can be repeated with the same build.
  std::mt19937 rng(35);
  std::uniform_real_distribution<float> where(-50, 50), step(-2, 2), size(0.2f, 3);
  // The order in which the arguments draw from the generator is unspecified, so another compiler
  // may build another scene; nothing below relies on particular positions.
  for (int i = 0; i < 150; ++i) add(where(rng), where(rng), where(rng) * 0.1f, size(rng));
  for (int frame = 0; frame < 40; ++frame) {
    for (const auto& n : nodes) {
      const VEC3 p = {n->position.x + step(rng), n->position.y + step(rng), n->position.z};
      ASSERT_EQ(1, COLL_spatialMove(list, n.get(), &p));
    }
    expectSorted();
    for (const auto& n : nodes) {
      std::set<SpatialNode*> want;
      for (const auto& m : nodes) {
        if (m == n) continue;
        const float dx = m->position.x - n->position.x, dy = m->position.y - n->position.y,
                    dz = m->position.z - n->position.z, t = n->radius + m->radius;
        // The same strict comparison as in the query: spheres that exactly touch do not count.
        if (dx * dx + dy * dy + dz * dz < t * t) want.insert(m.get());
      }
      const std::vector<SpatialNode*> got = query(n.get());
      ASSERT_EQ(want, std::set<SpatialNode*>(got.begin(), got.end())) << "frame " << frame;
      // Sets hide duplicates, so the sizes are compared as well to catch a node reported twice.
      ASSERT_EQ(want.size(), got.size());
    }
  }
}

// The query and the move as plain walks over the list's links, step by step
// as the list is described: the x window marked, the y window walked, the
// chain collected from the leftmost to the rightmost; a move walks past its
// neighbours one by one.
struct Walks {
  SpatialList* list;
  std::vector<SpatialNode*> xOrder() const {
    std::vector<SpatialNode*> out;
    for (SpatialNode* q = list->low.xNext; q != &list->high; q = q->xNext) out.push_back(q);
    return out;
  }
  std::vector<SpatialNode*> yOrder() const {
    std::vector<SpatialNode*> out;
    for (SpatialNode* q = list->low.yNext; q != &list->high; q = q->yNext) out.push_back(q);
    return out;
  }
  // The result chain, rightmost first.
  std::vector<SpatialNode*> chain(SpatialNode* node, float radius) const {
    // A radius of 0 or less means the node's own, as in the query under test. The sums are written
    // as they are on purpose: far from the origin, rearranging them would round differently and
    // change which nodes are found.
    const float r = radius > 0 ? radius : node->radius, reach = r + list->largestRadius;
    const VEC3 p = node->position;
    std::set<SpatialNode*> inX, inBoth;
    // The walk starts at the neighbour, so the node never finds itself. It ends because the low
    // sentinel fails the comparison, which needs a finite reach: with an infinite one the
    // condition would hold at the sentinel too, and that links to itself.
    for (SpatialNode* q = node->xPrev; p.x - reach < q->position.x; q = q->xPrev) inX.insert(q);
    for (SpatialNode* q = node->xNext; p.x + reach > q->position.x; q = q->xNext) inX.insert(q);
    for (SpatialNode* q = node->yPrev; p.y - reach < q->position.y; q = q->yPrev)
      if (inX.count(q)) inBoth.insert(q);
    for (SpatialNode* q = node->yNext; p.y + reach > q->position.y; q = q->yNext)
      if (inX.count(q)) inBoth.insert(q);
    std::vector<SpatialNode*> out;
    // Going through the nodes from left to right and putting each in front yields the rightmost
    // first.
    for (SpatialNode* q : xOrder())
      if (inBoth.count(q)) out.insert(out.begin(), q);
    return out;
  }
  // Applies the exact test to a chain and keeps its order, so the result is also the expected
  // sequence of callback calls.
  static std::vector<SpatialNode*> touching(const std::vector<SpatialNode*>& chain, SpatialNode* node, float radius) {
    const float r = radius > 0 ? radius : node->radius;
    std::vector<SpatialNode*> out;
    for (SpatialNode* q : chain) {
      const float dx = q->position.x - node->position.x, dy = q->position.y - node->position.y,
                  dz = q->position.z - node->position.z, t = r + q->radius;
      if (dx * dx + dy * dy + dz * dz < t * t) out.push_back(q);
    }
    return out;
  }
  // An order after moving `node` to `v` along one axis (`at` reads it).
  static std::vector<SpatialNode*> moved(std::vector<SpatialNode*> order, SpatialNode* node, float v,
                                         float (*at)(const SpatialNode*)) {
    // The node must be in the order, and its position must still be the old one, since the
    // direction is read from it. With x values 0, 5, 10 and the first node moving to 12, place
    // goes from 0 to 2.
    const auto it = std::find(order.begin(), order.end(), node);
    const size_t i = static_cast<size_t>(it - order.begin());
    size_t place = i;  // index in the order without the node
    // Both loops compare strictly, so a node moving up stops before its equals and one moving down
    // stops behind them. An unchanged value leaves the node where it is.
    if (v > at(node)) {
      while (place + 1 < order.size() && at(order[place + 1]) < v) ++place;
    } else {
      while (place > 0 && at(order[place - 1]) > v) --place;
    }
    // Erasing first makes place right in both directions: in the example 5 and 10 move to indices
    // 0 and 1, and the node is put in at 2, behind them.
    order.erase(it);
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), node);
    return order;
  }
  static float x(const SpatialNode* n) { return n->position.x; }
  static float y(const SpatialNode* n) { return n->position.y; }
};

// Reads the candidates that the last query left on the list, before the exact test; the next query
// replaces them.
std::vector<SpatialNode*> chainOf(const SpatialList* list) {
  std::vector<SpatialNode*> out;
  for (SpatialNode* q = list->resultHead; q; q = q->resultNext) out.push_back(q);
  return out;
}

TEST_F(SpatialTest, QueriesAndMovesFollowTheWalksStepByStep) {
  // Coordinates on a coarse grid, so that many nodes share an x or a y, and
  // one scene far from the origin, where a reach can round away on one side
  // of a coordinate only (the ulp of 2^37 is 16384 above, 8192 below).
  struct Scene {
    const char* name;
    // Added to both x and y. Around 2^37 a step of 8192 is half the spacing above the origin, so
    // cell 1 is a tie that rounds back to the origin and shares its coordinate with cell 0.
    float origin;
    float step;
    std::vector<float> queryRadii;
  } scenes[] = {
      {"near the origin", 0.0f, 0.5f, {0.0f, 0.25f, 2.5f}},
      {"far from the origin", 137438953472.0f, 8192.0f, {0.0f, 5000.0f, 20000.0f}},
  };
  for (const Scene& sc : scenes) {
    SCOPED_TRACE(sc.name);
    SpatialList* other = COLL_spatialCreate();
    // add and query work on the fixture's member, so the scene's own list takes its place until
    // the end of the loop body.
    std::swap(list, other);
    // The nodes of the scene before may go only now, after the list that linked them was freed at
    // the end of that round.
    nodes.clear();
    // Made after the swap, so that it reads the scene's list and not the fixture's empty one.
    Walks walks = {list};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> cell(-6, 6), up(0, 2), size(0, 4);
    for (int i = 0; i < 60; ++i)
      add(sc.origin + sc.step * cell(rng), sc.origin + sc.step * cell(rng), sc.step * up(rng),
          0.25f * size(rng));
    for (int frame = 0; frame < 12; ++frame) {
      for (const auto& n : nodes) {
        for (float radius : sc.queryRadii) {
          const std::vector<SpatialNode*> want = walks.chain(n.get(), radius);
          const std::vector<SpatialNode*> got = query(n.get(), radius);
          // The whole chain is compared and not only the reports, so a window that is too wide or
          // too narrow shows even where the exact test would hide it.
          ASSERT_EQ(want, chainOf(list)) << "frame " << frame << " radius " << radius;
          ASSERT_EQ(Walks::touching(want, n.get(), radius), got) << "frame " << frame << " radius " << radius;
        }
      }
      for (const auto& n : nodes) {
        const VEC3 p = {sc.origin + sc.step * cell(rng), sc.origin + sc.step * cell(rng), n->position.z};
        // Both expected orders are worked out before the move, because they are built from the
        // live links and the node's old position.
        const std::vector<SpatialNode*> wantX = Walks::moved(walks.xOrder(), n.get(), p.x, Walks::x);
        const std::vector<SpatialNode*> wantY = Walks::moved(walks.yOrder(), n.get(), p.y, Walks::y);
        ASSERT_EQ(1, COLL_spatialMove(list, n.get(), &p));
        ASSERT_EQ(wantX, walks.xOrder()) << "frame " << frame;
        ASSERT_EQ(wantY, walks.yOrder()) << "frame " << frame;
      }
    }
    // A mark left behind by one query could let a node into a later result without being in its x
    // window.
    for (const auto& n : nodes) EXPECT_EQ(0, n->mark);
    std::swap(list, other);
    // The swap gave the fixture its own list back, so this frees the scene's list while its nodes
    // still exist.
    COLL_spatialFree(other);
  }
  nodes.clear();
}

TEST_F(SpatialTest, FarFromTheOriginEqualYsAreFoundAsTheWalkInYFindsThem) {
  // At y = 2^37 a reach of 5001 rounds away above (the window's top is y
  // itself) but not below: a node of equal y is inside the window only when
  // it comes before the query node in y order.
  const float y = 137438953472.0f;
  SpatialNode* a = add(0, y, 0, 1);
  SpatialNode* b = add(0, y, 0, 1);  // the newer: before a in both orders
  EXPECT_EQ(b, a->yPrev);
  // The reach is 5000 + 1. Below y floats are 8192 apart, so y - 5001 becomes y - 8192 and b,
  // which stands before a, is inside. Above they are 16384 apart, so y + 5001 becomes y and a node
  // of equal y is not below it.
  EXPECT_EQ(std::vector<SpatialNode*>{b}, query(a, 5000));
  EXPECT_TRUE(query(b, 5000).empty());
  EXPECT_TRUE(query(b, 1).empty()) << "a reach of 2 rounds away on both sides: the windows are empty";
  // 20001 is more than half the spacing above, so the window's top becomes y + 16384 and a is
  // inside.
  EXPECT_EQ(std::vector<SpatialNode*>{a}, query(b, 20000)) << "a reach that rounds away on neither side";
}

TEST_F(SpatialTest, AnUnboundedQueryRadiusEndsItsWalksAtTheSentinels) {
  // Far out along x a window's end overflows to infinity: the walks still
  // end at the sentinels, and the exact test takes every node whose squared
  // distance stays finite.
  SpatialNode* q = add(-1e32f, 0, 0, 1);
  SpatialNode* a = add(-1e32f, 5, 0, 1);
  SpatialNode* b = add(-1e32f, -7, 2, 0);
  add(1e35f, 0, 0, 1);  // inside both windows, its squared distance infinite
  const float inf = std::numeric_limits<float>::infinity();
  for (float r : {inf, kMax}) {
    std::vector<SpatialNode*> got = query(q, r);
    // a and b share their x, so the order of the reports depends on when they were inserted;
    // sorting both sides leaves that out of the comparison.
    std::sort(got.begin(), got.end());
    std::vector<SpatialNode*> want = {a, b};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, got) << r;
    // a, b and the far node are chained. The far one has a squared distance of infinity against a
    // squared radius sum of infinity, which is not less, so it is not reported.
    EXPECT_EQ(3u, chainOf(list).size()) << r;
  }
}

TEST_F(SpatialTest, ACallbackAnsweringOneStopsTheQuery) {
  SpatialNode* q = add(0, 0, 0, 5);
  add(1, 0, 0, 1);
  add(2, 0, 0, 1);
  int calls = 0;
  auto stop = [](SpatialNode*, SpatialNode*, void* user) {
    ++*static_cast<int*>(user);
    return 1;
  };
  COLL_spatialQueryNode(list, q, 0, stop, &calls);
  // Both other nodes touch q, so a query that ignored the answer would have made two calls.
  EXPECT_EQ(1, calls);
  calls = 0;
  const VEC3 c = {0, 0, 0};
  COLL_spatialQuerySphere(list, &c, 1, stop, &calls);
  // A sphere query has no node to leave out: q and the node at x = 1 both touch the sphere, so one
  // call again proves the stop.
  EXPECT_EQ(1, calls);
}

TEST_F(SpatialTest, SphereQueryWalksTheWholeListButNeverReportsASentinel) {
  SpatialNode* a = add(0, 0, 0, 1);
  SpatialNode* b = add(3, 0, 0, 1);
  add(-100, 50, 0, 1);
  std::vector<SpatialNode*> found;
  const VEC3 c = {1.5f, 0, 0};
  COLL_spatialQuerySphere(list, &c, 0.6f, collect, &found);
  // Each centre is 1.5 away and the radii add up to 1.6. The reports run from left to right here,
  // the reverse of a node query.
  EXPECT_EQ((std::vector<SpatialNode*>{a, b}), found);
  for (SpatialNode* f : found) {
    EXPECT_NE(&list->low, f);
    EXPECT_NE(&list->high, f);
  }
  found.clear();
  COLL_spatialQuerySphere(list, &c, 0.5f, collect, &found);
  EXPECT_TRUE(found.empty()) << "exactly touching is not near";
  // The largest radius reaches as far as the sentinels' distances can be
  // measured: they overflow to infinity and stay out.
  const VEC3 edge = {std::nextafter(kMax, 0.0f), std::nextafter(kMax, 0.0f), std::nextafter(kMax, 0.0f)};
  COLL_spatialQuerySphere(list, &edge, 1000, collect, &found);
  EXPECT_TRUE(found.empty());
}

TEST_F(SpatialTest, SphereQueryRefusesBadRadiiAndCentres) {
  add(0, 0, 0, 1);
  const VEC3 c = {0, 0, 0}, bad = {0, kMax, 0};
  // A radius of 0 is refused here, although a node may be inserted with one and a node query takes
  // it to mean the node's own.
  for (float r : {0.0f, -1.0f, 1000.5f, std::numeric_limits<float>::quiet_NaN()}) {
    std::vector<SpatialNode*> found;
    COLL_spatialQuerySphere(list, &c, r, collect, &found);
    EXPECT_TRUE(found.empty()) << r;
  }
  std::vector<SpatialNode*> found;
  COLL_spatialQuerySphere(list, &bad, 1, collect, &found);
  EXPECT_TRUE(found.empty());
  // 1000 is the upper limit and still accepted, which also shows that the empty results above come
  // from the refusal and not from an empty list.
  COLL_spatialQuerySphere(list, &c, 1000, collect, &found);
  EXPECT_EQ(1u, found.size());
}

TEST_F(SpatialTest, FreeTakesEveryNodeOut) {
  SpatialNode* a = add(0, 0, 0, 1);
  SpatialNode* b = add(1, 0, 0, 1);
  COLL_spatialFree(list);
  // The list is gone, so TearDown must not be handed the old pointer again.
  list = nullptr;
  // Only the membership ends; the nodes still belong to the fixture, so they can be read here.
  EXPECT_EQ(0, a->inList);
  EXPECT_EQ(nullptr, b->list);
  EXPECT_EQ(nullptr, a->xNext);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
