// Routes: planning over regions and nodes, re-plans, failures and walking.
#include "world/path_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Gives each test one route on a generated grid network. A test calls start first, then drives the
// route through the PATH_route calls and reads its paths back as plain vectors. Whoever frees the
// route early must clear routed_, because TearDown frees it otherwise.
class PathRouteTest : public PathTest {
 protected:
  void TearDown() override {
    // Comes before the base class's TearDown because freeing the route hands its occupied node
    // back to the network, which must still exist.
    if (routed_) PATH_routeFree(net_, &route_);
    PathTest::TearDown();
  }
  // A w x h grid of nodes one apart in regions of 4 x 4, routed from `from`.
  void start(int32_t w, int32_t h, int32_t from) {
    net_ = load(WND_gridNetwork(w, h, 1.0f, 4, 2.0f));
    ASSERT_NE(net_, nullptr);
    width_ = w;
    PATH_routeReset(&route_);
    // A failed assertion here leaves only this helper, with routed_ still false, so TearDown does
    // not free a route that was not set up.
    ASSERT_EQ(PATH_routeInit(net_, &route_, from), 1);
    routed_ = true;
  }
  int32_t at(int32_t x, int32_t y) const { return x + y * width_; }
  // Copies a list's 16-bit entries in order. A null list gives an empty vector, so a route without
  // lists can be asked as well.
  static std::vector<int> entries(PoolList* list) {
    std::vector<int> out;
    for (int32_t i = 0; list && i < list->count; ++i) out.push_back(*static_cast<uint16_t*>(POOL_listGet(list, i)));
    return out;
  }
  std::vector<int> regionPath() { return entries(route_.region.path); }
  std::vector<int> nodePath() { return entries(route_.node.path); }
  bool nodePathHas(int32_t node) {
    for (int n : nodePath())
      if (n == node) return true;
    return false;
  }

  PathNetwork* net_ = nullptr;
  PathRoute route_ = {};
  int32_t width_ = 0;
  bool routed_ = false;
};

TEST_F(PathRouteTest, InitOccupiesTheNodeAndSetsTheRouteUp) {
  start(4, 4, 5);
  EXPECT_EQ(route_.current, 5);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 5), 0);
  EXPECT_EQ(route_.target, -1);
  EXPECT_EQ(route_.flags, 0u);
  EXPECT_EQ(route_.region.weight, 0.5f);
  EXPECT_EQ(route_.node.weight, 0.5f);
  EXPECT_EQ(route_.region.position, -1);
  EXPECT_EQ(route_.node.position, -1);
  ASSERT_NE(route_.region.open, nullptr);
  ASSERT_NE(route_.node.path, nullptr);
  EXPECT_EQ(route_.node.path->elemSize, 2u);
  EXPECT_EQ(PATH_routeNextNode(&route_), -1);

  PathRoute other;
  PATH_routeReset(&other);
  EXPECT_EQ(other.node.path, nullptr);
  // The call reports failure yet leaves the route set up on node 0 and that node occupied, so the
  // route still has to be freed to give the node back.
  EXPECT_EQ(PATH_routeInit(net_, &other, 16), 0);  // not below the count: node 0
  EXPECT_EQ(other.current, 0);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 0), 0);
  PATH_routeFree(net_, &other);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 0), 1);
  EXPECT_EQ(other.region.open, nullptr);
}

TEST_F(PathRouteTest, ARouteAcrossRegionsHeadsForTheNextRegionsRepresentative) {
  // Regions 0, 1, 2, 3 in a row; their representatives are the nodes at
  // (1, 1), (5, 1), (9, 1), (13, 1).
  start(16, 4, 0);
  const int32_t target = at(15, 3);
  // The region search finds the four regions, then the node search plans only the first leg, to
  // region 1's representative at (5, 1).
  EXPECT_EQ(PATH_routeTo(net_, &route_, target), PATH_RAN_REGION_SEARCH | PATH_RAN_NODE_SEARCH);
  EXPECT_EQ(route_.target, target);
  EXPECT_EQ(regionPath(), (std::vector<int>{0, 1, 2, 3}));
  ASSERT_EQ(nodePath().size(), 7u);  // five steps along x, one along y
  EXPECT_EQ(nodePath().front(), 0);
  EXPECT_EQ(nodePath().back(), at(5, 1));
  // The start node was switched off by the route itself; planning from it must not leave it usable
  // for others.
  EXPECT_EQ(PATH_isNodeEnabled(net_, 0), 0);  // still occupied

  // Nothing to do while the path lasts.
  EXPECT_EQ(PATH_routeTo(net_, &route_, target), 0);
  int steps = 0;
  int32_t previous = PATH_routeNextNode(&route_);
  while (PATH_routeAdvance(net_, &route_)) {
    // Seven entries take six advances. After the sixth the route stands on the last entry, so
    // there is no next node and the loop leaves by its break.
    ++steps;
    const int32_t next = PATH_routeNextNode(&route_);
    if (next < 0) break;
    EXPECT_NE(next, previous);
    previous = next;
  }
  EXPECT_EQ(steps, 6);
  EXPECT_EQ(PATH_routeAdvance(net_, &route_), 0);
  EXPECT_EQ(PATH_routeNextNode(&route_), -1);

  // Used up with four regions left from the position: the region position
  // moves on and the next leg heads for region 2.
  EXPECT_EQ(PATH_routeTo(net_, &route_, target), PATH_RAN_NODE_SEARCH);
  // The position moves from region 0 to region 1, and a leg aims one region beyond the position,
  // here region 2.
  EXPECT_EQ(route_.region.position, 1);
  EXPECT_EQ(nodePath().back(), at(9, 1));
  // Used up again with three left: the region path goes and the target is
  // the goal.
  while (PATH_routeAdvance(net_, &route_)) {
  }
  EXPECT_EQ(PATH_routeTo(net_, &route_, target), PATH_RAN_NODE_SEARCH);
  // From position 1 only regions 1, 2 and 3 are left, so the representative of region 3 is skipped
  // and the last leg goes straight to the target.
  EXPECT_TRUE(regionPath().empty());
  EXPECT_EQ(nodePath().back(), target);
}

TEST_F(PathRouteTest, RegionPathsOfTwoEntriesOrFewerAreCleared) {
  start(12, 4, 0);
  struct Case {
    int32_t target;
    int ran;
  };
  const Case cases[] = {
      {at(3, 3), PATH_RAN_REGION_SEARCH | PATH_RAN_NODE_SEARCH},  // the same region
      {at(7, 3), PATH_RAN_REGION_SEARCH | PATH_RAN_NODE_SEARCH},  // the next region
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    // Puts the route back on node 0 and forgets the target, so the second case plans from scratch
    // as the first did.
    PATH_routeSetNode(net_, &route_, 0);
    EXPECT_EQ(PATH_routeTo(net_, &route_, c.target), c.ran);
    // The region paths would be {0} and {0, 1}, too short to need a stop on the way, so the node
    // search heads for the target itself.
    EXPECT_TRUE(regionPath().empty());
    EXPECT_EQ(nodePath().back(), c.target);
  }
  // A new target in the old target's region: no region search.
  EXPECT_EQ(PATH_routeTo(net_, &route_, at(6, 0)), PATH_RAN_NODE_SEARCH);
  EXPECT_EQ(nodePath().back(), at(6, 0));
}

TEST_F(PathRouteTest, AnUnusableTargetIsMadeUsableForThePlanAndRestored) {
  start(8, 4, 0);
  const int32_t target = at(7, 2);
  PATH_disableNode(net_, target);
  EXPECT_NE(PATH_routeTo(net_, &route_, target) & PATH_RAN_NODE_SEARCH, 0);
  EXPECT_EQ(nodePath().back(), target);
  // Seven steps along x and two along y make ten entries with the start.
  EXPECT_EQ(nodePath().size(), 10u);
  // The target was usable only while the search ran; its switch must read as before, or planning
  // would free a node that something else holds.
  EXPECT_EQ(PATH_isNodeEnabled(net_, target), 0);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 0), 0);
  EXPECT_EQ(route_.flags & PATH_ROUTE_STATE, 0u);
}

TEST_F(PathRouteTest, AReplanRequestRoutesAroundANodeDisabledOnThePath) {
  start(4, 4, 0);
  const int32_t target = at(3, 0);
  ASSERT_EQ(PATH_routeTo(net_, &route_, target), PATH_RAN_REGION_SEARCH | PATH_RAN_NODE_SEARCH);
  ASSERT_EQ(nodePath(), (std::vector<int>{0, 1, 2, 3}));
  PATH_disableNode(net_, 2);
  // A route does not notice by itself that a node on its path was switched off; the path stays
  // until a re-plan is requested.
  EXPECT_EQ(PATH_routeTo(net_, &route_, target), 0);  // not asked to re-plan
  route_.flags |= PATH_ROUTE_REPLAN;
  EXPECT_EQ(PATH_routeTo(net_, &route_, target), PATH_RAN_NODE_SEARCH);
  // The plan uses up the request, so the next call does not search again.
  EXPECT_EQ(route_.flags & PATH_ROUTE_STATE, 0u);
  EXPECT_FALSE(nodePathHas(2));
  EXPECT_EQ(nodePath().front(), 0);
  EXPECT_EQ(nodePath().back(), target);
  // The way straight along the row has four entries; leaving the row and coming back adds two.
  EXPECT_EQ(nodePath().size(), 6u);
}

TEST_F(PathRouteTest, AFailedSearchEmptiesBothPathsAndTheNextCallTriesAgain) {
  // Two regions: the node search runs to the target itself, which its
  // disabled neighbours wall in.
  start(8, 4, 0);
  const int32_t target = at(7, 3);
  // The target is a corner of the grid and links run along x and y only, so these two nodes are
  // its only neighbours.
  PATH_disableNode(net_, at(6, 3));
  PATH_disableNode(net_, at(7, 2));
  const int ran = PATH_routeTo(net_, &route_, target);
  EXPECT_NE(ran & PATH_RAN_NODE_SEARCH, 0);
  EXPECT_EQ(route_.flags & PATH_ROUTE_STATE, PATH_ROUTE_FAILED);
  EXPECT_TRUE(regionPath().empty());
  EXPECT_TRUE(nodePath().empty());
  EXPECT_EQ(PATH_routeNextNode(&route_), -1);
  // The target is kept although both paths are empty. The next call with the same target therefore
  // searches again, for regions as well as nodes.
  EXPECT_EQ(route_.target, target);

  PATH_enableNode(net_, at(6, 3));
  EXPECT_EQ(PATH_routeTo(net_, &route_, target), PATH_RAN_REGION_SEARCH | PATH_RAN_NODE_SEARCH);
  EXPECT_EQ(route_.flags & PATH_ROUTE_STATE, 0u);
  EXPECT_EQ(nodePath().size(), 11u);
  // (7, 2) is still off, so the entry before the target can only be (6, 3).
  EXPECT_EQ(nodePath()[9], at(6, 3));
}

TEST_F(PathRouteTest, ATargetTheMoverMayNotEnterFailsTheRoute) {
  struct Case {
    const char* what;
    float block, clearance;
  };
  // Each case fails for one reason: the first has ample clearance but is blocked, the second is
  // not blocked but its clearance of 0.05 is below the mover's size of 0.1.
  const Case cases[] = {{"blocked", 0.5f, 100.0f}, {"too narrow", 0.0f, 0.05f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loads a new network for each case, so the node changed by the first does not affect the
    // second.
    start(4, 4, 0);
    // Has to follow start, which resets the route.
    route_.moverSize = 0.1f;
    const int32_t target = at(3, 0);
    net_->nodes[target].block = c.block;
    net_->nodes[target].clearance = c.clearance;
    EXPECT_NE(PATH_routeTo(net_, &route_, target) & PATH_RAN_NODE_SEARCH, 0);
    EXPECT_EQ(route_.flags & PATH_ROUTE_STATE, PATH_ROUTE_FAILED);
    EXPECT_TRUE(nodePath().empty());
    EXPECT_EQ(PATH_routeNextNode(&route_), -1);
    PATH_routeFree(net_, &route_);
    // The route is freed inside the loop because start sets the same object up again; clearing
    // this keeps TearDown from freeing it a second time.
    routed_ = false;
  }
}

TEST_F(PathRouteTest, RoutingOffOrABadTargetDoesNothing) {
  start(4, 4, 0);
  // The grid has 16 nodes, so 16 is the first index past the end.
  for (int32_t bad : {-1, 16}) EXPECT_EQ(PATH_routeTo(net_, &route_, bad), 0);
  EXPECT_EQ(PATH_routeTo(nullptr, &route_, 3), 0);
  route_.flags |= PATH_ROUTE_OFF;
  EXPECT_EQ(PATH_routeTo(net_, &route_, 3), 0);
  // Neither the bad targets nor the call with routing off may leave a target behind.
  EXPECT_EQ(route_.target, -1);
  EXPECT_TRUE(nodePath().empty());
}

TEST_F(PathRouteTest, LookAheadAveragesTheNextNodesUpToTheFirstUnusable) {
  start(4, 4, 0);
  ASSERT_NE(PATH_routeTo(net_, &route_, at(3, 0)), 0);
  ASSERT_EQ(nodePath(), (std::vector<int>{0, 1, 2, 3}));
  VEC3 p;
  ASSERT_EQ(PATH_routeLookAhead(net_, &route_, 2, &p), 1);
  // The current node is left out: the average is that of nodes 1 and 2, (1 + 2) / 2.
  EXPECT_FLOAT_EQ(p.x, 1.5f);
  ASSERT_EQ(PATH_routeLookAhead(net_, &route_, 10, &p), 1);  // to the path's end
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  PATH_disableNode(net_, 2);
  ASSERT_EQ(PATH_routeLookAhead(net_, &route_, 10, &p), 1);
  // Node 3 is usable but lies behind the disabled node 2, so node 1 is averaged alone.
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  PATH_disableNode(net_, 1);
  EXPECT_EQ(PATH_routeLookAhead(net_, &route_, 10, &p), 0);
  // Both nodes are switched on again so that the failures below come from the count of 0 and from
  // the path's end, not from an unusable node.
  PATH_enableNode(net_, 1);
  PATH_enableNode(net_, 2);
  EXPECT_EQ(PATH_routeLookAhead(net_, &route_, 0, &p), 0);
  while (PATH_routeAdvance(net_, &route_)) {
  }
  EXPECT_EQ(PATH_routeLookAhead(net_, &route_, 3, &p), 0);  // at the end
}

TEST_F(PathRouteTest, DistanceToTheNearerOfTheCurrentAndTheNextEntry) {
  start(4, 4, 0);
  int32_t node = -7;
  const VEC3 origin = {0, 0, 0};
  // Without a path there is nothing to measure against, and a negative distance says so.
  EXPECT_EQ(PATH_routeDistance(net_, &route_, &origin, &node), -1.0f);  // empty path
  ASSERT_NE(PATH_routeTo(net_, &route_, at(3, 0)), 0);
  struct Case {
    VEC3 pos;
    float distance;
    int32_t node;
  };
  const Case cases[] = {
      {{0.25f, 0, 0}, 0.25f, 0},
      {{0.5f, 0, 0}, 0.5f, 0},  // equally near: the current entry
      {{0.75f, 0, 0}, 0.25f, 1},
      {{-1, 0, 0}, 1.0f, 0},
  };
  // The route stands on node 0 with node 1 next. From x = 0.75 they are 0.75 and 0.25 away, so
  // node 1 answers; from x = -1 the current entry is nearer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos.x);
    EXPECT_FLOAT_EQ(PATH_routeDistance(net_, &route_, &c.pos, &node), c.distance);
    EXPECT_EQ(node, c.node);
  }
  // At the last entry: the distance to it alone.
  while (PATH_routeAdvance(net_, &route_)) {
  }
  const VEC3 back = {0, 0, 0};
  // Node 0 lies exactly at this position but is behind the route, so the answer is the 3 to the
  // last entry.
  EXPECT_FLOAT_EQ(PATH_routeDistance(net_, &route_, &back, &node), 3.0f);
  EXPECT_EQ(node, 3);
}

TEST_F(PathRouteTest, SetNodeAndFreeHandTheOccupiedNodeBack) {
  start(4, 4, 0);
  ASSERT_NE(PATH_routeTo(net_, &route_, at(3, 3)), 0);
  PATH_routeSetNode(net_, &route_, 5);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 0), 1);
  EXPECT_EQ(PATH_isNodeEnabled(net_, 5), 0);
  EXPECT_EQ(route_.current, 5);
  EXPECT_EQ(route_.target, -1);
  // Moving the route drops its plan, because the old path does not start at the new node.
  EXPECT_TRUE(nodePath().empty());
  EXPECT_EQ(route_.node.position, -1);
  EXPECT_EQ(PATH_routeNextNode(&route_), -1);

  const int listsTaken = taken(g_pathPools.listRecords);
  // The lists are emptied but still belong to the route; only freeing it returns them.
  EXPECT_EQ(listsTaken, 4);
  PATH_routeFree(net_, &route_);
  routed_ = false;
  EXPECT_EQ(PATH_isNodeEnabled(net_, 5), 1);
  EXPECT_EQ(taken(g_pathPools.listRecords), 0);
  // The entries must go back to their pool as well as the list records.
  EXPECT_EQ(taken(g_pathPools.listNodes), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
