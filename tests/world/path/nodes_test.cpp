// Node switches, nodes in volumes and nearest-node queries.
#include <cmath>

#include "world/path_fixture.h"
#include "world/volumes.h"

namespace EMBER_TEST_FILE {

namespace {

using PathNodesTest = PathTest;

TEST_F(PathNodesTest, SwitchesSetAndClearTheUsableBitOfValidNodesOnly) {
  WndNetwork w = wnd::oneRegion({wnd::node(0, 0), wnd::node(1, 0)});
  w.nodes[1].flags = 0x08 | 0x05;
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(PATH_isNodeEnabled(net, 1), 1);
  EXPECT_EQ(PATH_disableNode(net, 1), 1);
  EXPECT_EQ(PATH_isNodeEnabled(net, 1), 0);
  EXPECT_EQ(net->nodes[1].flags, 0x05);  // the other bits stay
  EXPECT_EQ(PATH_enableNode(net, 1), 1);
  EXPECT_EQ(net->nodes[1].flags, 0x0D);
  for (int32_t bad : {-1, 2, 0xFFFF}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(PATH_disableNode(net, bad), 0);
    EXPECT_EQ(PATH_enableNode(net, bad), 0);
    EXPECT_EQ(PATH_isNodeEnabled(net, bad), 0);
  }
  EXPECT_EQ(PATH_disableNode(nullptr, 0), 0);
  EXPECT_EQ(PATH_isNodeEnabled(nullptr, 0), 0);
}

// Cells of 4 from (0, 0): the query stands in cell (1, 1), 4..8 x 4..8.
class PathNearestTest : public PathTest {
 protected:
  float nearest(PathNetwork* net, VEC3 p, int32_t hint, int32_t* node, bool freeOnly = false) {
    return freeOnly ? PATH_findNearestFreeNode(net, &p, node, hint) : PATH_findNearestNode(net, &p, node, hint);
  }
};

TEST_F(PathNearestTest, OwnCellAndNeighboursWhoseBorderIsNearer) {
  // Node 0 sets the origin; the query at (5, 6.5).
  WndNetwork w = wnd::oneRegion({
      wnd::node(0, 0),      // 0: two cells away
      wnd::node(6, 5),      // 1: own cell, distance 1.80
      wnd::node(5, 8.5),    // 2: the cell above, distance 2 (border 1.5 away)
      wnd::node(5, 7.6),    // 3: own cell, distance 1.1
      wnd::node(11.9, 11.9) // 4: keeps the grid 3 x 3
  });
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  ASSERT_EQ(net->gridWidth, 3);
  int32_t node = -1;
  EXPECT_NEAR(nearest(net, {5, 6.5f, 0}, -1, &node), 1.1f, 1e-5);
  EXPECT_EQ(node, 3);
  // Across the border: with node 3 off, the free query finds the node above
  // nearer than the own cell's node 1; the plain query ignores usability.
  PATH_disableNode(net, 3);
  EXPECT_NEAR(nearest(net, {5, 7.9f, 0}, -1, &node), 0.3f, 1e-5);
  EXPECT_EQ(node, 3);
  EXPECT_NEAR(nearest(net, {5, 7.9f, 0}, -1, &node, true), 0.6f, 1e-5);
  EXPECT_EQ(node, 2);
  // z counts in the distance.
  EXPECT_FLOAT_EQ(nearest(net, {6, 5, 3}, -1, &node), 3.0f);
  EXPECT_EQ(node, 1);
}

TEST_F(PathNearestTest, AHintAtDistanceTwoIsKeptWhenNothingIsNearer) {
  // Query (5, 5) in cell (1, 1); the cell to its left is 1 away and searched.
  WndNetwork w = wnd::oneRegion({
      wnd::node(0, 0),        // 0
      wnd::node(7, 5),        // 1: own cell, exactly 2 away: not strictly nearer
      wnd::node(5, 5, 2),     // 2: the hint, 2 above the query
      wnd::node(5, 7.5f),     // 3: own cell, 2.5 away
      wnd::node(2.5f, 5),     // 4: the cell to the left, 2.5 away
      wnd::node(11, 11),      // 5: makes the grid 3 x 3
  });
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  int32_t node = -1;
  EXPECT_FLOAT_EQ(nearest(net, {5, 5, 0}, 2, &node), 2.0f);
  EXPECT_EQ(node, 2);
  // Without the hint the first node at 2 in the own cell answers.
  EXPECT_FLOAT_EQ(nearest(net, {5, 5, 0}, -1, &node), 2.0f);
  EXPECT_EQ(node, 1);
  // A bad hint is ignored.
  EXPECT_FLOAT_EQ(nearest(net, {5, 5, 0}, 6, &node), 2.0f);
  EXPECT_EQ(node, 1);
}

TEST_F(PathNearestTest, ANodeOfTheOwnCellAnswersWhenNoNeighbourIsSearched) {
  // Cells of 4 along x; the query stands on node 2, on the border of cells 0
  // and 1, so no neighbour is nearer than the node found.
  WndNetwork w = wnd::oneRegion({wnd::node(0, 0), wnd::node(2, 0), wnd::node(4, 0), wnd::node(6, 0)});
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  int32_t node = -1;
  EXPECT_FLOAT_EQ(nearest(net, {4, 0, 0}, -1, &node), 0.0f);
  EXPECT_EQ(node, 2);
  EXPECT_FLOAT_EQ(nearest(net, {4, 0, 0}, -1, &node, true), 0.0f);
  EXPECT_EQ(node, 2);
}

TEST_F(PathNearestTest, AnEmptyNeighbourhoodFallsBackToTheCellsWithNodes) {
  // 5 x 5 cells of 4; nodes only in the corners' cells 0, 4, 20 and 24.
  WndNetwork w = wnd::oneRegion({
      wnd::node(0, 0),      // 0: centre (2, 2)
      wnd::node(19, 0.5f),  // 1: centre (18, 2)
      wnd::node(3.9f, 19),  // 2: centre (2, 18)
      wnd::node(19, 19),    // 3: centre (18, 18)
  });
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  ASSERT_EQ(net->cellCount, 25);
  int32_t node = -1;
  // From (10.5, 14) each cell in turn has a nearer centre and is searched;
  // node 2 is the nearest of all.
  EXPECT_NEAR(nearest(net, {10.5f, 14, 0}, -1, &node), std::hypot(6.6f, 5.0f), 1e-5);
  EXPECT_EQ(node, 2);
  // Only the cells kept along the way are searched: from (10.1, 10) cell 24's
  // centre is not strictly nearer than cell 4's, so node 3 (12.66 away) is
  // never seen and node 1 (13.02) answers.
  EXPECT_NEAR(nearest(net, {10.1f, 10, 0}, -1, &node), std::hypot(8.9f, 9.5f), 1e-5);
  EXPECT_EQ(node, 1);
  // A hint does not survive the scan: its distance is forgotten.
  EXPECT_NEAR(nearest(net, {10.1f, 10, 0}, 3, &node), std::hypot(8.9f, 9.5f), 1e-5);
  EXPECT_EQ(node, 1);
}

TEST_F(PathNearestTest, TheFreeVariantScansWhenOnlyDisabledNodesAreAround) {
  WndNetwork w = wnd::oneRegion({
      wnd::node(0, 0),  // 0
      wnd::node(5, 5),  // 1: the query's own cell
      wnd::node(9, 5),  // 2: the cell to the right
      wnd::node(19, 19),
  });
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  PATH_disableNode(net, 1);
  PATH_disableNode(net, 2);
  int32_t node = -1;
  EXPECT_NEAR(nearest(net, {6, 6, 0}, -1, &node, true), std::hypot(6.0f, 6.0f), 1e-5);
  EXPECT_EQ(node, 0);
  EXPECT_NEAR(nearest(net, {6, 6, 0}, -1, &node, false), std::sqrt(2.0f), 1e-6);
  EXPECT_EQ(node, 1);
  // The plain query answers a disabled node.
  EXPECT_NEAR(nearest(net, {9, 6, 0}, 2, &node, false), 1.0f, 1e-6);
  EXPECT_EQ(node, 2);
}

// No network: no node (-1). A network without a grid: node 0, which it holds.
TEST_F(PathNearestTest, NoNetworkOrNoGridAnswersMinusOne) {
  int32_t node = 9;
  EXPECT_EQ(nearest(nullptr, {0, 0, 0}, -1, &node), -1.0f);
  EXPECT_EQ(node, -1);
  WndNetwork w = wnd::oneRegion({wnd::node(0, 0)});
  w.grid = WndGrid();
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  node = 9;
  EXPECT_EQ(nearest(net, {0, 0, 0}, 0, &node, true), -1.0f);
  EXPECT_EQ(node, 0);
}

TEST_F(PathNearestTest, PositionsOffTheGridUseTheClampedCell) {
  PathNetwork* net = load(wnd::oneRegion({wnd::node(0, 0), wnd::node(8, 8)}));
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(PATH_cellOf(net, -50, -50), 0);
  EXPECT_EQ(PATH_cellOf(net, 500, 5), 2 + 1 * 3);
  EXPECT_EQ(PATH_cellOf(net, NAN, NAN), 0);
  int32_t node = -1;
  EXPECT_NEAR(nearest(net, {30, 8, 0}, -1, &node), 22.0f, 1e-5);
  EXPECT_EQ(node, 1);
}

// 10 x 10 nodes one apart at z = 0 in cells of 2.
class PathVolumeTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    net_ = load(WND_gridNetwork(10, 10, 1.0f, 5, 2.0f));
    ASSERT_NE(net_, nullptr);
  }
  int disabled() const {
    int n = 0;
    for (int i = 0; i < net_->nodeCount; ++i) n += !PATH_isNodeEnabled(net_, i);
    return n;
  }
  static int at(int x, int y) { return x + 10 * y; }
  PathNetwork* net_ = nullptr;
};

TEST_F(PathVolumeTest, EachKindSwitchesOffExactlyTheNodesInside) {
  MTX turn, place, frame;
  MTX_rotationXYZ(0, 0, static_cast<float>(M_PI / 4), &turn);
  MTX_translation(5, 5, 0, &place);
  MTX_multiply(&turn, &place, &frame);
  MTX shift;
  MTX_translation(1, 1, 0, &shift);
  struct Case {
    const char* what;
    CollVolume volume;
    int count;
    std::vector<int> some;  // nodes among them
  };
  CollVolume movedBox = vols::box({1, 1, 0}, {3, 2, 0});
  movedBox.matrix = &shift;  // boxes are only translated: (2, 2)..(4, 3)
  CollVolume turned = vols::obox({0, 0, 0}, 1.5f, 0.5f, 1.0f);
  turned.matrix = &frame;  // long side along the diagonal through (5, 5)
  CollVolume sunk = turned;
  sunk.matrix = &place;  // unturned: 3 x 1 nodes across (5, 5)
  const Case cases[] = {
      {"sphere of radius 1: nodes at exactly 1 stay", vols::sphere({4, 4, 0}, 1.0f), 1, {at(4, 4)}},
      {"sphere of radius 1.5", vols::sphere({4, 4, 0}, 1.5f), 9, {at(3, 3), at(5, 5), at(4, 5)}},
      {"sphere above the plane", vols::sphere({4, 4, 1}, 1.0f), 0, {}},
      {"cylinder reaching z = 0 from below", vols::cylinder({4, 4, -1}, 1.0f, 1.5f), 9, {at(3, 5)}},
      {"cylinder below z = 0", vols::cylinder({4, 4, -1}, 0.5f, 1.5f), 0, {}},
      {"cylinder of radius 1: its rim stays", vols::cylinder({4, 4, 0}, 2.0f, 1.0f), 1, {at(4, 4)}},
      {"box with its corners on nodes", vols::box({2, 2, 0}, {4, 3, 0}), 6, {at(2, 2), at(4, 3)}},
      {"box placed by its matrix", movedBox, 6, {at(2, 2), at(4, 3)}},
      {"box above the plane", vols::box({2, 2, 0.1f}, {4, 3, 1}), 0, {}},
      {"oriented box turned by 45 degrees", turned, 3, {at(4, 4), at(5, 5), at(6, 6)}},
      {"oriented box placed only", sunk, 3, {at(4, 5), at(5, 5), at(6, 5)}},
      {"oriented box without matrix at the origin", vols::obox({0, 0, 0}, 1.0f, 2.0f, 1.0f), 6, {at(0, 0), at(1, 2)}},
      {"oriented box standing above the nodes", vols::obox({0, 0, 0}, 9.0f, 9.0f, -1.0f), 0, {}},
      {"a point does nothing", vols::point(4, 4, 0), 0, {}},
      {"a segment does nothing", vols::segment({0, 0, 0}, {9, 9, 0}), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PATH_disableNodesInVolume(net_, &c.volume);
    EXPECT_EQ(disabled(), c.count);
    for (int n : c.some) EXPECT_EQ(PATH_isNodeEnabled(net_, n), 0) << "node " << n;
    PATH_enableNodesInVolume(net_, &c.volume);
    EXPECT_EQ(disabled(), 0);
  }
}

TEST_F(PathVolumeTest, EnablingByVolumeTouchesOnlyTheNodesInside) {
  PATH_disableNode(net_, at(9, 9));
  const CollVolume everything = vols::box({-1, -1, -1}, {8.5f, 8.5f, 1});
  PATH_disableNodesInVolume(net_, &everything);
  EXPECT_EQ(disabled(), 9 * 9 + 1);
  const CollVolume middle = vols::sphere({4, 4, 0}, 1.5f);
  PATH_enableNodesInVolume(net_, &middle);
  EXPECT_EQ(disabled(), 9 * 9 + 1 - 9);
  PATH_enableNodesInVolume(net_, &everything);
  EXPECT_EQ(disabled(), 1);
  EXPECT_EQ(PATH_isNodeEnabled(net_, at(9, 9)), 0);
  PATH_disableNodesInVolume(nullptr, &middle);
  PATH_disableNodesInVolume(net_, nullptr);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
