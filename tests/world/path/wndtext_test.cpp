// Networks written as text, as the demo data gives them.
#include <cmath>

#include "world/path_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using PathTextTest = PathTest;

// Parses networks from text with WND_fromText and checks both outcomes. Good text is sent through
// the writer and PATH_load, so the checks read the loaded records, including values the text
// leaves out: link costs, region centres, region links and grid size. Bad text must return 0 with
// a message that begins as expected.
TEST_F(PathTextTest, ATextNetworkLoadsWithItsRegionsLinksAndGrid) {
  const char* text =
      "# two rooms joined by a door\n"
      "cell 2\n"
      "node 0 0 0 0\n"
      "node 1 0 0 0   # the room's middle\n"
      "node 2 0 0 0 clear 0.5 mask 3\n"
      "node 4 0 1 1 block -0.3 off\n"
      "node 5 0 1 1\n"
      "\n"
      "both 0 1\n"
      "both 1 2 1.5\n"
      "link 2 3\n"
      "both 3 4\n";
  WndNetwork w;
  std::string error;
  ASSERT_EQ(WND_fromText(text, &w, &error), 1) << error;
  PathNetwork* net = load(w);
  ASSERT_NE(net, nullptr);
  ASSERT_EQ(net->nodeCount, 5);
  ASSERT_EQ(net->regionCount, 2);
  EXPECT_EQ(net->nodes[2].clearance, 0.5f);
  EXPECT_EQ(net->nodes[2].linkMask, 3);
  EXPECT_EQ(net->nodes[3].block, -0.3f);
  EXPECT_EQ(net->nodes[3].pos.z, 1.0f);
  EXPECT_EQ(PATH_isNodeEnabled(net, 3), 0);
  EXPECT_EQ(PATH_isNodeEnabled(net, 4), 1);
  ASSERT_EQ(net->nodes[1].linkCount, 2);
  // Nodes are numbered in the order of their lines, and "both" adds a link at each end, so node 1
  // links to 0 and then to 2.
  EXPECT_EQ(net->nodes[1].linkTargets[1], 2);
  EXPECT_EQ(net->nodes[1].linkCosts[0], 1.0f);  // the distance
  EXPECT_EQ(net->nodes[1].linkCosts[1], 1.5f);
  ASSERT_EQ(net->nodes[2].linkCount, 2);
  // No cost is given for 2 -> 3, so it is the distance from (2, 0, 0) to (4, 0, 1), the square
  // root of 4 + 1.
  EXPECT_FLOAT_EQ(net->nodes[2].linkCosts[1], std::sqrt(5.0f));
  // Region 0 sits at (1, 0, 0) on its node 1; region 1 between nodes 3 and 4.
  EXPECT_EQ(net->regions[0].index, 1);
  EXPECT_EQ(net->regions[0].pos.x, 1.0f);
  EXPECT_EQ(net->regions[1].pos.x, 4.5f);
  // Nodes 3 and 4 are both 0.5 from the centre in x; the first one represents the region.
  EXPECT_EQ(net->regions[1].index, 3);
  ASSERT_EQ(net->regions[0].linkCount, 1);  // 2 -> 3 crosses; nothing leads back
  EXPECT_EQ(net->regions[0].linkTargets[0], 1);
  // The cost runs between region centres, 4.5 - 1 = 3.5 along x and 1 along z, not along the
  // crossing link.
  EXPECT_FLOAT_EQ(net->regions[0].linkCosts[0], std::sqrt(3.5f * 3.5f + 1.0f));
  EXPECT_EQ(net->regions[1].linkCount, 0);
  EXPECT_EQ(net->cellSize, 2.0f);
  // The nodes span 5 in x, which takes three cells of 2.
  EXPECT_EQ(net->gridWidth, 3);
  EXPECT_EQ(net->gridHeight, 1);
}

TEST_F(PathTextTest, TextThatIsNotUnderstoodNamesItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The grid case fails on the whole network, 1000 / 0.001 = 1,000,000 cells a side, so its
  // message names no line.
  const Case cases[] = {
      {"node 0 0 0\n", "line 1: node"},
      {"node 0 0 0 0\nnode 1 x 0 0\n", "line 2: node"},
      {"node 0 0 0 0 clear\n", "line 1: unknown node option"},
      {"node 0 0 0 0 mask 1ffff\n", "line 1: mask"},
      {"node 0 0 0 0\nlink 0 1\n", "line 2: link"},
      {"node 0 0 0 0\nnode 1 0 0 0\nlink 0 1 cheap\n", "line 3: bad cost"},
      {"cell 0\n", "line 1: cell"},
      {"cell 0.001\nnode 0 0 0 0\nnode 1000 1000 0 0\n", "the grid"},
      {"room 1\n", "line 1: unknown keyword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WndNetwork w;
    std::string error;
    EXPECT_EQ(WND_fromText(c.text, &w, &error), 0);
    // Finding the text at position 0 makes this a prefix test; the rest of the message is free to
    // change.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
