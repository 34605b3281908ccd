// The best-first search over nodes and over regions.
#include <cmath>

#include "world/path_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Runs PATH_search over small networks and checks the cost it returns, the path it rebuilds and
// the marks it leaves in the node flags. A test describes a network, load() writes it to disk and
// reads it back, and nodeSearch or asRegions then searches the loaded records. The tests share one
// search state per fixture, so path(), the open list and the position show what the latest search
// left and have to be read before the next one. A cost of -1 means that no path was found.
class PathSearchTest : public PathTest {
 protected:
  void SetUp() override {
    // The base comes first: PATH_init runs there, and both lists below draw on g_pathPools.
    PathTest::SetUp();
    // The weight scales the straight distance to the target in the estimate. At (1, 1) with the
    // target at (2, 0) it adds 0.5 * 1.41 = 0.71 to the cost so far.
    search_.weight = 0.5f;
    // Starting at -1 lets a test see that a successful search sets the position to 0.
    search_.position = -1;
    search_.open = POOL_listCreate(g_pathPools.listRecords, g_pathPools.listNodes, 2);
    search_.path = POOL_listCreate(g_pathPools.listRecords, g_pathPools.listNodes, 2);
  }
  void TearDown() override {
    // The lists go back before the base teardown shuts the path code and the pools down.
    POOL_listDestroy(search_.open);
    POOL_listDestroy(search_.path);
    PathTest::TearDown();
  }

  float nodeSearch(PathNetwork* net, int32_t target, int32_t start, float size = 0.0f) {
    // The null node table makes this a search over nodes, which obeys each record's link mask.
    return PATH_search(net->nodes, net->nodeCount, nullptr, &search_, target, start, size);
  }
  // The node table searched as regions: each node stands for itself.
  float asRegions(PathNetwork* net, int32_t target, int32_t start, float size = 0.0f) {
    // A region search reads clearance and block through the record's index, so each index must
    // name its own node. This overwrites the region numbers in the loaded network.
    for (int32_t i = 0; i < net->nodeCount; ++i) net->nodes[i].index = static_cast<uint16_t>(i);
    return PATH_search(net->nodes, net->nodeCount, net->nodes, &search_, target, start, size);
  }
  std::vector<int> path() {
    std::vector<int> out;
    // The list holds 16-bit record indices, start first and target last.
    for (int32_t i = 0; i < search_.path->count; ++i) out.push_back(*static_cast<uint16_t*>(POOL_listGet(search_.path, i)));
    return out;
  }

  PathSearch search_ = {};
};

// 0 -> 1 -> 2 in a line, 2 apart.
WndNetwork line() {
  WndNetwork w = wnd::oneRegion({wnd::node(0, 0), wnd::node(2, 0), wnd::node(4, 0)});
  wnd::link(&w, 0, 1, 2.0f);
  wnd::link(&w, 1, 2, 2.0f);
  return w;
}

TEST_F(PathSearchTest, FindsTheCheaperOfTwoWaysAndRebuildsThePath) {
  // 0 -> 3 directly at cost 9, or 0 -> 1 -> 2 -> 3 at cost 6.
  WndNetwork w = wnd::oneRegion({wnd::node(0, 0), wnd::node(1, 1), wnd::node(2, 1), wnd::node(3, 0)});
  // The direct link already reaches the target at 9, so a search that returned at first sight of
  // it would miss 2 + 2 + 2 = 6.
  wnd::link(&w, 0, 3, 9.0f);
  wnd::link(&w, 0, 1, 2.0f);
  wnd::link(&w, 1, 2, 2.0f);
  wnd::link(&w, 2, 3, 2.0f);
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  EXPECT_FLOAT_EQ(nodeSearch(net, 3, 0), 6.0f);
  EXPECT_EQ(path(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(search_.position, 0);
  // Links are one-way: nothing leads back.
  EXPECT_EQ(nodeSearch(net, 0, 3), -1.0f);
  // A search that runs and fails empties the path, unlike one refused for its indices, which
  // leaves the old path in place.
  EXPECT_TRUE(path().empty());
}

TEST_F(PathSearchTest, MarksLeaveTheOtherFlagBitsAsRead) {
  WndNetwork w = line();
  w.nodes[1].flags = 0x08 | 0x10 | 0x04 | 0x01;
  w.nodes[2].flags = 0x08 | 0x02;
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  ASSERT_FLOAT_EQ(nodeSearch(net, 2, 0), 4.0f);
  // 0x10 + 0x08 + 0x04 + 0x01 = 0x1D: the five low bits come back as written, so the search must
  // keep its marks above them.
  EXPECT_EQ(net->nodes[1].flags & 0x1F, 0x1D);
  EXPECT_EQ(net->nodes[2].flags & 0x1F, 0x0A);
  EXPECT_EQ(net->nodes[0].flags & PATH_REACHED, 0);  // the start
  EXPECT_EQ(net->nodes[2].flags & PATH_CLOSED, PATH_ACCEPTED);
}

TEST_F(PathSearchTest, ClearanceBlockValueAndUsabilityKeepMoversOut) {
  struct Case {
    const char* what;
    float clearance, block;
    bool usable;
    float moverSize;
    float cost;  // -1: not entered
  };
  // Node 1 is the sole way from 0 to 2, so its values decide the result. A mover exactly as wide
  // as the clearance passes. Block counts by its size, not its sign: 0.24 passes and 0.25 does
  // not. A clearance of 100 keeps width out of the block cases.
  const Case cases[] = {
      {"clearance 0.5, mover 0.6", 0.5f, 0.0f, true, 0.6f, -1.0f},
      {"clearance 0.5, mover 0.5", 0.5f, 0.0f, true, 0.5f, 4.0f},
      {"block -0.3, mover 0", 100.0f, -0.3f, true, 0.0f, -1.0f},
      {"block 0.25", 100.0f, 0.25f, true, 0.0f, -1.0f},
      {"block -0.24", 100.0f, -0.24f, true, 0.0f, 4.0f},
      {"not usable", 100.0f, 0.0f, false, 0.0f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WndNetwork w = line();
    w.nodes[1].clearance = c.clearance;
    w.nodes[1].block = c.block;
    if (!c.usable) w.nodes[1].flags = 0;
    PathNetwork* net = load(w);
    ASSERT_NE(net, nullptr);
    EXPECT_FLOAT_EQ(nodeSearch(net, 2, 0, c.moverSize), c.cost);
    if (c.cost < 0) {
      // A refused node is closed so that it is not tried again, but it is not marked as reached.
      EXPECT_EQ(net->nodes[1].flags & (PATH_CLOSED | PATH_REACHED), PATH_CLOSED);  // refused
    }
  }
}

TEST_F(PathSearchTest, RegionsAreEnteredByTheirRepresentativeNodesValues) {
  // Regions 0 -> 1 -> 2; region 1's representative is node 1.
  WndNetwork w;
  w.nodes = {wnd::node(0, 0, 0, 0), wnd::node(2, 0, 0, 1), wnd::node(4, 0, 0, 2)};
  w.regions = {wnd::node(0, 0), wnd::node(2, 0), wnd::node(4, 0)};
  // A region's index names its representative node, here the node of the same number.
  for (uint16_t i = 0; i < 3; ++i) w.regions[i].index = i;
  w.regions[0].links = {{1, 2.0f}};
  w.regions[1].links = {{2, 2.0f}};
  w.regions[1].clearance = 0.1f;  // the region's own values do not count
  w.regions[1].block = 1.0f;
  // A mover of 0.5 fits this node but not the region's 0.1, so getting through proves that the
  // node's value was read.
  w.nodes[1].clearance = 0.5f;
  // The network is put together without oneRegion, so the grid has to be built here.
  WND_buildGrid(&w, 4.0f);
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  EXPECT_FLOAT_EQ(PATH_search(net->regions, 3, net->nodes, &search_, 2, 0, 0.5f), 4.0f);
  EXPECT_EQ(path(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(PATH_search(net->regions, 3, net->nodes, &search_, 2, 0, 0.6f), -1.0f);
  // The loaded record is changed in place, and the mover of 0.5 that just passed is now refused.
  net->regions[1].flags = 0;  // the region's usable bit counts
  EXPECT_EQ(PATH_search(net->regions, 3, net->nodes, &search_, 2, 0, 0.5f), -1.0f);
}

TEST_F(PathSearchTest, NodeSearchesFollowOnlyLinksInTheMaskRegionSearchesAll) {
  // Node 0's fourth link is the only way to the target 5.
  WndNetwork w = wnd::oneRegion({wnd::node(0, 0), wnd::node(1, 1), wnd::node(1, 2), wnd::node(1, 3), wnd::node(2, 0),
                                 wnd::node(3, 0)});
  for (uint16_t to : {1, 2, 3, 4}) wnd::link(&w, 0, to, 1.0f);
  wnd::link(&w, 4, 5, 1.0f);
  // Bit 3 is clear, which shuts the fourth link, 0 -> 4; bit n stands for the link at place n.
  w.nodes[0].linkMask = 0xFFF7;
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(nodeSearch(net, 5, 0), -1.0f);
  EXPECT_FLOAT_EQ(asRegions(net, 5, 0), 2.0f);
  EXPECT_EQ(path(), (std::vector<int>{0, 4, 5}));
  // Now bit 3 alone is set, so the fourth link is the one left open: 1 + 1 = 2.
  net->nodes[0].linkMask = 0x0008;
  EXPECT_FLOAT_EQ(nodeSearch(net, 5, 0), 2.0f);
}

TEST_F(PathSearchTest, LinksFromTheSeventeenthOnAreNeverFollowedByNodeSearches) {
  // 17 links from node 0; only the last reaches the target.
  std::vector<WndRecord> nodes(19, wnd::node(0, 0));
  for (int i = 1; i < 19; ++i) nodes[i].x = static_cast<float>(i);
  WndNetwork w = wnd::oneRegion(nodes);
  // The 16 mask bits cover places 0 to 15. The link to node 17 sits at place 16 and has no bit.
  for (uint16_t to = 1; to <= 17; ++to) wnd::link(&w, 0, to, 1.0f);
  wnd::link(&w, 17, 18, 1.0f);
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(nodeSearch(net, 18, 0), -1.0f);
  EXPECT_FLOAT_EQ(asRegions(net, 18, 0), 2.0f);
}

TEST_F(PathSearchTest, EqualEstimatesKeepTheirInsertionOrder) {
  // 0 links to 2, then 1; both are 1 away from 0 and equally far from the
  // target 3, with equal costs on. Node 2 goes in first, is the best
  // neighbour and is expanded first: the path runs through it.
  WndNetwork w = wnd::oneRegion({wnd::node(0, 0), wnd::node(1, 1), wnd::node(1, -1), wnd::node(2, 0)});
  wnd::link(&w, 0, 2, 1.0f);
  wnd::link(&w, 0, 1, 1.0f);
  wnd::link(&w, 1, 3, 1.0f);
  wnd::link(&w, 2, 3, 1.0f);
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  EXPECT_FLOAT_EQ(nodeSearch(net, 3, 0), 2.0f);
  EXPECT_EQ(path(), (std::vector<int>{0, 2, 3}));
  // Node 1 (g + h = 1.71) waits in the open list ahead of the target (2).
  ASSERT_EQ(search_.open->count, 2);
  EXPECT_EQ(*static_cast<uint16_t*>(POOL_listGet(search_.open, 0)), 1);
  EXPECT_EQ(*static_cast<uint16_t*>(POOL_listGet(search_.open, 1)), 3);

  // The other link order: the path runs through node 1.
  std::swap(w.nodes[0].links[0], w.nodes[0].links[1]);
  // This writes the same file again and loads a second network; the first keeps its old link order
  // until teardown.
  net = load(w);
  ASSERT_NE(net, nullptr);
  EXPECT_FLOAT_EQ(nodeSearch(net, 3, 0), 2.0f);
  EXPECT_EQ(path(), (std::vector<int>{0, 1, 3}));
}

TEST_F(PathSearchTest, ATargetTheMoverMayNotEnterIsNotFound) {
  // 0 -> 1 -> 2, links of cost 1; the mover is 0.1 wide.
  struct Case {
    const char* what;
    float block, clearance;
    bool usable;
    float cost;  // -1: not found
  };
  // These values go on node 2, the target itself, while nodes 0 and 1 stay open.
  const Case cases[] = {
      {"blocked", 0.5f, 100.0f, true, -1.0f},
      {"too narrow", 0.0f, 0.05f, true, -1.0f},
      {"switched off", 0.0f, 100.0f, false, -1.0f},
      {"open", 0.0f, 100.0f, true, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WndNetwork w = wnd::oneRegion({wnd::node(0, 0), wnd::node(1, 0), wnd::node(2, 0)});
    wnd::link(&w, 0, 1, 1.0f);
    wnd::link(&w, 1, 2, 1.0f);
    w.nodes[2].block = c.block;
    w.nodes[2].clearance = c.clearance;
    if (!c.usable) w.nodes[2].flags = 0;
    PathNetwork* net = load(w);
    ASSERT_NE(net, nullptr);
    // One loaded network serves all these searches, so marks left by one must not change the
    // result of the next.
    for (bool regions : {false, true}) {
      SCOPED_TRACE(regions ? "as regions" : "as nodes");
      const float cost = regions ? asRegions(net, 2, 0, 0.1f) : nodeSearch(net, 2, 0, 0.1f);
      EXPECT_FLOAT_EQ(cost, c.cost);
      if (c.cost < 0)
        EXPECT_TRUE(path().empty());
      else
        EXPECT_EQ(path(), (std::vector<int>{0, 1, 2}));
      // From the target to itself there is nothing to enter.
      EXPECT_EQ(nodeSearch(net, 2, 2, 0.1f), 0.0f);
      // This holds even for a target that refuses the mover, because the start is not tested for
      // entry.
      EXPECT_EQ(path(), (std::vector<int>{2}));
    }
  }
}

TEST_F(PathSearchTest, FromARecordToItselfCostsNothing) {
  WndNetwork w = line();
  w.nodes[2].links = {{1, 1.0f}};  // 2 has a link, 0 has one, the middle too
  w.nodes.push_back(wnd::node(9, 9));  // 3: no links
  // Node 3 at (9, 9) was added after line() built its grid, so the grid is built anew.
  WND_buildGrid(&w, 4.0f);
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  for (int32_t n : {0, 2, 3}) {
    SCOPED_TRACE(n);
    // Reset on each pass, or the 0 from the pass before would satisfy the check below.
    search_.position = -1;
    EXPECT_EQ(nodeSearch(net, n, n), 0.0f);
    EXPECT_EQ(path(), (std::vector<int>{n}));
    EXPECT_EQ(search_.position, 0);
    EXPECT_EQ(asRegions(net, n, n), 0.0f);
    EXPECT_EQ(path(), (std::vector<int>{n}));
  }
}

TEST_F(PathSearchTest, IndicesOutOfRangeFail) {
  PathNetwork* net = load(line());
  ASSERT_NE(net, nullptr);
  // This fills the path first, so that the last check can tell an untouched list from an emptied
  // one.
  ASSERT_FLOAT_EQ(nodeSearch(net, 2, 0), 4.0f);
  // With three nodes the valid indices are 0 to 2; each pair puts one index just outside and keeps
  // the other valid.
  for (auto [target, start] : {std::pair{3, 0}, std::pair{0, 3}, std::pair{-1, 0}, std::pair{0, -1}}) {
    SCOPED_TRACE(testing::Message() << target << " from " << start);
    EXPECT_EQ(nodeSearch(net, target, start), -1.0f);
  }
  EXPECT_EQ(path(), (std::vector<int>{0, 1, 2}));  // untouched by refused calls
}

}  // namespace

}  // namespace EMBER_TEST_FILE
