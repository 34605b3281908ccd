// Loading and freeing waypoint networks.
#include <cmath>
#include <cstring>
#include <vector>

#include "shell/core/memory.h"

#include "shell/file/env.h"
#include "world/path_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Two regions and four nodes with every field set apart from its default.
WndNetwork sample() {
  WndNetwork net;
  WndRecord r0 = wnd::node(1, 2, 3);
  r0.index = 1;  // representative node
  r0.links = {{1, 7.5f}};
  // No check reads this word back; a value other than zero would show up in a neighbouring field
  // if the loader took the record's bytes at the wrong place.
  r0.ignored[0] = 0xDEADBEEF;
  WndRecord r1 = wnd::node(10, 2, 3);
  r1.index = 2;
  // The second link leads from region 1 to itself at no cost. A target only has to be below the
  // region count of 2, so it loads like the others.
  r1.links = {{0, 7.5f}, {1, 0.0f}};
  net.regions = {r0, r1};

  WndRecord n0 = wnd::node(0, 0, 1, 0);
  n0.g = 1.5f, n0.h = 2.5f, n0.block = -0.3f, n0.clearance = 0.5f;
  n0.parent = 3, n0.linkMask = 0x0005, n0.flags = 0x0D;
  n0.links = {{1, 1.0f}, {2, 2.0f}, {3, 3.0f}};
  n0.ignored[1] = 0x12345678;
  WndRecord n1 = wnd::node(3, 0, 1, 0);
  n1.links = {{0, 1.0f}};
  WndRecord n2 = wnd::node(9, 0, 1, 1);  // no links
  WndRecord n3 = wnd::node(9, 5, 1, 1);
  // These flags leave out 0x08, the usable bit, so the byte must come back as written even for a
  // node that starts switched off.
  n3.flags = 0xF0;
  n3.links = {{2, 0.25f}};
  net.nodes = {n0, n1, n2, n3};
  // The nodes must be in place by now, because the cells list them by index. Cells of 4 put x = 9
  // in column 2 and y = 5 in row 1.
  WND_buildGrid(&net, 4.0f);
  net.grid.third = 42.0f;
  return net;
}

// Serves regions and nodes alike, since both are written from a WndRecord and loaded as a
// PathNode. Floats are compared exactly because loading must not change a value.
void expectRecord(const WndRecord& want, const PathNode& got) {
  EXPECT_EQ(got.pos.x, want.x);
  EXPECT_EQ(got.pos.y, want.y);
  EXPECT_EQ(got.pos.z, want.z);
  EXPECT_EQ(got.g, want.g);
  EXPECT_EQ(got.h, want.h);
  EXPECT_EQ(got.block, want.block);
  EXPECT_EQ(got.clearance, want.clearance);
  EXPECT_EQ(got.parent, want.parent);
  EXPECT_EQ(got.linkMask, want.linkMask);
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.flags, want.flags);
  // A wrong count ends this helper before the loop below can index past the loaded links; the
  // calling test carries on.
  ASSERT_EQ(got.linkCount, want.links.size());
  // A record without links, such as node 2 of the sample, holds null pointers and not runs of
  // length 0.
  if (want.links.empty()) {
    EXPECT_EQ(got.linkTargets, nullptr);
    EXPECT_EQ(got.linkCosts, nullptr);
  }
  for (size_t k = 0; k < want.links.size(); ++k) {
    EXPECT_EQ(got.linkTargets[k], want.links[k].target) << "link " << k;
    EXPECT_EQ(got.linkCosts[k], want.links[k].cost) << "link " << k;
  }
}

using PathLoadTest = PathTest;

TEST_F(PathLoadTest, WhatTheWriterWritesComesBack) {
  const WndNetwork want = sample();
  PathNetwork* net = load(want);
  ASSERT_NE(net, nullptr);
  ASSERT_EQ(net->regionCount, 2);
  ASSERT_EQ(net->nodeCount, 4);
  for (size_t i = 0; i < want.regions.size(); ++i) {
    SCOPED_TRACE("region " + std::to_string(i));
    expectRecord(want.regions[i], net->regions[i]);
  }
  for (size_t i = 0; i < want.nodes.size(); ++i) {
    SCOPED_TRACE("node " + std::to_string(i));
    expectRecord(want.nodes[i], net->nodes[i]);
  }
  // Grid: origin at the smallest x and y, 3 x 2 cells of 4.
  EXPECT_EQ(net->cellSize, 4.0f);
  EXPECT_EQ(net->originX, 0.0f);
  EXPECT_EQ(net->originY, 0.0f);
  EXPECT_EQ(net->gridZ, 42.0f);
  ASSERT_EQ(net->gridWidth, 3);
  ASSERT_EQ(net->gridHeight, 2);
  ASSERT_EQ(net->cellCount, 6);
  // Cells run row by row, so a cell's index is x + 3 * y: node 2 at (9, 0) falls in 2 + 0 * 3 = 2
  // and node 3 at (9, 5) in 2 + 1 * 3 = 5.
  const std::vector<std::vector<uint16_t>> cells = {{0, 1}, {}, {2}, {}, {}, {3}};
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE("cell " + std::to_string(c));
    // The count has to match before the entries are read, or the last loop could run past the
    // cell's list.
    ASSERT_EQ(net->cellCounts[c], cells[c].size());
    if (cells[c].empty()) {
      EXPECT_EQ(net->cellNodes[c], nullptr);
    }
    for (size_t k = 0; k < cells[c].size(); ++k) EXPECT_EQ(net->cellNodes[c][k], cells[c][k]);
  }
  // Each record's links are one run of each pool.
  EXPECT_EQ(linkElementsTaken(), 2 * (1 + 2 + 3 + 1 + 1));
  // Freeing gives the link runs of regions and nodes back to both pools, which takes the count
  // from 16 to 0.
  PATH_free(net);
  loaded_.clear();
  EXPECT_EQ(linkElementsTaken(), 0);
}

TEST_F(PathLoadTest, AnEmptyNetworkLoadsWithoutGrid) {
  PathNetwork* net = load(WndNetwork());
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->regionCount, 0);
  EXPECT_EQ(net->nodeCount, 0);
  EXPECT_EQ(net->cellCount, 0);
  // No node to answer: -1, not node 0 of an empty table.
  for (bool freeOnly : {false, true}) {
    // Starts at a value that no query should answer, so the -1 below proves that the query wrote
    // its result.
    int32_t node = 7;
    const VEC3 p = {0, 0, 0};
    // The hint 0 names a node that an empty network does not have, so it must not be taken as the
    // answer either.
    EXPECT_EQ(freeOnly ? PATH_findNearestFreeNode(net, &p, &node, 0) : PATH_findNearestNode(net, &p, &node, 0), -1.0f);
    EXPECT_EQ(node, -1);
  }
}

// A grid the nearest-node queries cannot use: a cell size or origin that is
// not a finite number, a cell size that is not positive, cells over a
// network without nodes. The file is refused and named once, with why.
TEST_F(PathLoadTest, AGridTheQueriesCannotUseIsRefusedAndNamed) {
  struct Case {
    const char* what;
    // Changes a fresh sample before it is written, so each case differs from a loadable file only
    // by what its lambda sets.
    void (*breakIt)(WndNetwork*);
    const char* said;  // null: the network loads
  };
  const char* const kCellSize = "the grid's cell size is not a finite positive number";
  const char* const kOrigin = "the grid's origin is not a finite number";
  const Case cases[] = {
      {"cell size not a number", [](WndNetwork* n) { n->grid.cellSize = NAN; }, kCellSize},
      {"cell size infinite", [](WndNetwork* n) { n->grid.cellSize = INFINITY; }, kCellSize},
      {"cell size 0", [](WndNetwork* n) { n->grid.cellSize = 0.0f; }, kCellSize},
      {"cell size negative", [](WndNetwork* n) { n->grid.cellSize = -4.0f; }, kCellSize},
      {"origin x not a number", [](WndNetwork* n) { n->grid.originX = NAN; }, kOrigin},
      {"origin y infinite", [](WndNetwork* n) { n->grid.originY = -INFINITY; }, kOrigin},
      {"cells over no nodes", [](WndNetwork* n) {
         *n = WndNetwork();
         // Width times height agrees with the two cells, which leaves the missing nodes as the
         // reason for the refusal and not a wrong cell count.
         n->grid.width = 2, n->grid.height = 1;
         n->grid.cells = {{}, {}};
       }, "the grid has cells but the network has no nodes"},
      // Without cells the header's numbers are never used: kept as read.
      {"no cells, cell size not a number", [](WndNetwork* n) {
         n->grid = WndGrid();
         n->grid.cellSize = NAN, n->grid.originX = INFINITY;
       }, nullptr},
      {"the smallest positive cell size", [](WndNetwork* n) { n->grid.cellSize = 1e-45f; }, nullptr},
  };
  // Each case under a name of its own: a line already written is not
  // written again.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string map = "grid" + std::to_string(n++);
    WndNetwork net = sample();
    c.breakIt(&net);
    // The refused file is measured against this count and not against 0, so networks that other
    // cases loaded do not matter.
    const int linksBefore = linkElementsTaken();
    // The capture spans the load alone, and it has to be ended by GetCapturedStderr before the
    // next case can start another.
    testing::internal::CaptureStderr();
    PathNetwork* loaded = load(net, WndWriteOptions(), map.c_str());
    const std::string said = testing::internal::GetCapturedStderr();
    if (!c.said) {
      EXPECT_NE(loaded, nullptr);
      EXPECT_EQ(said, "");
      continue;
    }
    EXPECT_EQ(loaded, nullptr);
    // Comparing the whole text also proves that the line appears just once. The first case, for
    // example, must name "grid0.wnd" and end with the cell size reason.
    EXPECT_EQ(said, "waypoint network \"" + map + ".wnd\" not loaded: " + c.said + "\n");
    EXPECT_EQ(linkElementsTaken(), linksBefore);
  }
}

// The fuzz finding: it loaded, with 0 nodes, 2 cells and a cell size that is
// not a number, and the nearest-node query answered node 0 of the empty table.
TEST_F(PathLoadTest, TheFuzzFindingOfAnEmptyGridIsRefused) {
  // The bytes go to disk as they are, without a WndNetwork in between, and are then loaded by the
  // map name without its ending.
  ASSERT_EQ(TOOLS_writeFile("finding.wnd", WND_emptyGridFinding()), 1);
  testing::internal::CaptureStderr();
  PathNetwork* net = PATH_load("finding");
  const std::string said = testing::internal::GetCapturedStderr();
  // Runs only if the file was accepted after all: it then shows what the query answers and frees
  // the network, so that a failure here does not also report a leak.
  if (net) {
    int32_t node = 7;
    const VEC3 p = {0, 0, 0};
    PATH_findNearestNode(net, &p, &node, -1);
    EXPECT_EQ(node, -1);
    PATH_free(net);
  }
  EXPECT_EQ(net, nullptr);
  // The file has a bad cell size as well as cells without nodes; the message names the cell size.
  EXPECT_EQ(said, "waypoint network \"finding.wnd\" not loaded: the grid's cell size is not a finite positive number\n");
}

// A file that fails a check gives no network, and nothing built stays behind
// (the sanitizers see the memory, the pools their link runs).
TEST_F(PathLoadTest, BrokenFilesGiveNoNetwork) {
  // The length of the unbroken file, from which the cuts near its end are counted back.
  const size_t size = WND_build(sample()).size();
  struct Case {
    const char* what;
    // A case can damage the network itself or use the options to make the file disagree with the
    // network, as with a stated count of 3000 regions over two records.
    void (*breakIt)(WndNetwork*, WndWriteOptions*);
  };
  const Case cases[] = {
      {"region link target not below the region count", [](WndNetwork* n, WndWriteOptions*) { n->regions[1].links[1].target = 2; }},
      {"node link target not below the node count", [](WndNetwork* n, WndWriteOptions*) { n->nodes[3].links[0].target = 4; }},
      {"node's region not below the region count", [](WndNetwork* n, WndWriteOptions*) { n->nodes[2].index = 2; }},
      {"region's node not below the node count", [](WndNetwork* n, WndWriteOptions*) { n->regions[0].index = 4; }},
      {"cell count is not width x height", [](WndNetwork* n, WndWriteOptions*) { n->grid.width = 2; }},
      {"cell node not below the node count", [](WndNetwork* n, WndWriteOptions*) { n->grid.cells[5][0] = 0xFFFF; }},
      {"node count 0xFFFF", [](WndNetwork*, WndWriteOptions* o) { o->nodeCount = 0xFFFF; }},
      {"region count runs past the file", [](WndNetwork*, WndWriteOptions* o) { o->regionCount = 3000; }},
      {"node count runs past the file", [](WndNetwork*, WndWriteOptions* o) { o->nodeCount = 2000; }},
      {"cell counts run past the file", [](WndNetwork* n, WndWriteOptions* o) {
         // 100 x 100 agrees with the stated 10000 cells, so the width x height check has nothing
         // to object to and the reader runs out of file in the counts.
         n->grid.width = 100, n->grid.height = 100;
         o->cellCount = 10000;
       }},
      {"cell lists run past the file", [](WndNetwork* n, WndWriteOptions* o) {
         n->grid.cells[0].assign(300, 0);
         // Region count 2, region records 88, their three links 18, node count 2, node records
         // 176, their five links 30, grid header 22 and six cell counts 12 make 350. Ten bytes
         // more hold 5 of the 300 entries of cell 0.
         o->truncateAt = 2 + 88 + 18 + 2 + 176 + 30 + 22 + 12 + 10;
       }},
      {"link count runs past the file", [](WndNetwork* n, WndWriteOptions* o) {
         // The added links all lead to node 0, a valid target, so only the missing byte can make
         // the load fail.
         n->nodes[0].links.resize(255, WndLink{0, 1.0f});
         // Ends one byte short of node 0's 255 links of 6 bytes each. The 6 and the 12 before them
         // are the links of region 0 and region 1.
         o->truncateAt = 2 + 2 * 44 + 6 + 12 + 2 + 4 * 44 + 255 * 6 - 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WndNetwork net = sample();
    WndWriteOptions options;
    c.breakIt(&net, &options);
    EXPECT_EQ(load(net, options), nullptr);
    // No case may load, so the pools must be back at 0 each time and not just at an earlier count.
    EXPECT_EQ(linkElementsTaken(), 0);
  }
  // A file cut anywhere: in the counts, the records, the links, the grid
  // header, the cell counts or the last cell list.
  const int64_t cuts[] = {0, 1, 2, 30, 2 + 88, 2 + 88 + 5, 2 + 88 + 18 + 1, 2 + 88 + 18 + 2 + 100,
                          static_cast<int64_t>(size) - 30, static_cast<int64_t>(size) - 13,
                          static_cast<int64_t>(size) - 3, static_cast<int64_t>(size) - 1};
  // The whole sample is 358 bytes, with the grid header at 316, the cell counts at 338 and the
  // lists at 350. The last four cuts, 328, 345, 355 and 357, therefore fall in the header, the
  // counts and twice in the lists.
  for (int64_t cut : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    WndWriteOptions options;
    options.truncateAt = cut;
    EXPECT_EQ(load(sample(), options), nullptr);
    EXPECT_EQ(linkElementsTaken(), 0);
  }
  WndWriteOptions whole;
  // A cut at the full length removes nothing and must load, which shows that the cuts above fail
  // for their lost bytes and not for the option itself.
  whole.truncateAt = static_cast<int64_t>(size);
  EXPECT_NE(load(sample(), whole), nullptr);
  EXPECT_EQ(PATH_load("missing"), nullptr);
}

TEST_F(PathLoadTest, ANetworkLargerThanTheReadBufferLoads) {
  // 60 x 60 nodes with four links each: about 245 KB.
  const WndNetwork want = WND_gridNetwork(60, 60, 1.0f, 12, 3.0f);
  // Makes sure that the file cannot fit the buffer, so loading it needs several refills and some
  // records can straddle two of them.
  ASSERT_GT(WND_build(want).size(), 3u * PATH_READ_BUFFER);
  PathNetwork* net = load(want);
  ASSERT_NE(net, nullptr);
  ASSERT_EQ(net->nodeCount, 3600);
  // Regions of 12 x 12 nodes divide 60 x 60 into 5 x 5.
  ASSERT_EQ(net->regionCount, 25);
  // 97 shares no factor with the row length of 60, so the samples wander over the columns while
  // they cover the file from front to back.
  for (size_t i = 0; i < want.nodes.size(); i += 97) expectRecord(want.nodes[i], net->nodes[i]);
  expectRecord(want.nodes.back(), net->nodes[3599]);
  expectRecord(want.regions[24], net->regions[24]);
  // The last cell of size 3 covers x and y from 57 to 59, which is 3 x 3 nodes.
  EXPECT_EQ(net->cellCounts[net->cellCount - 1], 9);
}

TEST_F(PathLoadTest, WithoutRoomForTheReadBufferTheFileIsReadDirectly) {
  const WndNetwork want = sample();
  ASSERT_EQ(TOOLS_writeFile("net.wnd", WND_build(want)), 1);
  // Fill the current pool, then open a few separate holes of 16 KB: room for
  // the network, none for the 64 KB buffer.
  std::vector<void*> big, small;
  while (void* b = MEM_alloc(0x4000, 0)) big.push_back(b);
  while (void* b = MEM_alloc(0x400, 0)) small.push_back(b);
  // The loop below frees blocks 1, 3, 5 and 7, so at least eight must exist.
  ASSERT_GE(big.size(), 8u);
  // Every second block stays taken to keep the holes apart. Joined, the four of 16 KB would make
  // up the 64 KB that must not be available.
  for (size_t i = 1; i < 8; i += 2) {
    MEM_free(big[i]);
    // Marks the block as freed, so the clean-up at the end does not free it twice.
    big[i] = nullptr;
  }
  // Checks the setup itself: if this much could still be allocated, the load would use its buffer
  // and the test would prove nothing.
  void* probe = MEM_alloc(PATH_READ_BUFFER, 0);
  EXPECT_EQ(probe, nullptr);
  if (probe) MEM_free(probe);
  PathNetwork* net = PATH_load("net");
  ASSERT_NE(net, nullptr);
  for (size_t i = 0; i < want.nodes.size(); ++i) expectRecord(want.nodes[i], net->nodes[i]);
  EXPECT_EQ(net->cellNodes[5][0], 3);
  PATH_free(net);
  for (void* b : big)
    if (b) MEM_free(b);
  for (void* b : small) MEM_free(b);
}

TEST_F(PathLoadTest, FileNames) {
  const std::string work = workFolder();
  struct Case {
    std::string map;
    const char* name;  // null: the map text and ".wnd"
  };
  const Case cases[] = {
      {"levels\\one", "./levels\\one.wnd"},
      {"one", "./one.wnd"},
      {work + "nets\\abs", nullptr},
      {"/nets/abs", nullptr},
      {"C:\\nets\\abs", nullptr},
      {"$(MAPS)\\var", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    char out[FILE_PATH_SIZE];
    // Only a relative map gets "./" in front. Absolute paths and those starting with a variable
    // just gain the ending, and the variable is left unexpanded in the name.
    ASSERT_EQ(PATH_fileName(c.map.c_str(), out, sizeof out), 1);
    EXPECT_EQ(std::string(out), c.name ? std::string(c.name) : c.map + ".wnd");
  }
  char small[8];
  // "./abcd.wnd" needs 11 bytes with its terminator. With 8 the call fails and leaves an empty
  // string, not a shortened name.
  EXPECT_EQ(PATH_fileName("abcd", small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}

TEST_F(PathLoadTest, RelativeAbsoluteAndVariableMapTextsLoad) {
  ASSERT_EQ(PF_dirCreate("nets"), 1);
  ASSERT_EQ(TOOLS_writeFile("nets/a.wnd", WND_build(sample())), 1);
  ASSERT_EQ(ENV_set("MAPS", "nets"), ENV_OK);
  const std::string absolute = workFolder() + "nets\\a";
  const char* maps[] = {"nets\\a", "NETS/A", absolute.c_str(), "$(MAPS)\\a", "$(maps)/a"};
  // One file answers to all five texts: letter case does not matter in the path or the variable's
  // name, and both kinds of slash work.
  for (const char* map : maps) {
    SCOPED_TRACE(map);
    PathNetwork* net = PATH_load(map);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->nodeCount, 4);
    PATH_free(net);
  }
  // A variable that is not set gives no network.
  EXPECT_EQ(PATH_load("$(NOPE)\\a"), nullptr);
}

TEST_F(PathLoadTest, PoolsAreMadeOnceAndAgainOnlyAfterShutdown) {
  ElemPool* costs = g_pathPools.costs;
  ASSERT_NE(costs, nullptr);
  // The pools exist already, so a second call must keep them; the pointer saved above would differ
  // if they had been made anew.
  PATH_init();
  EXPECT_EQ(g_pathPools.costs, costs);
  PATH_shutdown();
  EXPECT_EQ(g_pathPools.costs, nullptr);
  EXPECT_EQ(load(sample()), nullptr);  // no pools, no network
  PATH_init();
  ASSERT_NE(g_pathPools.listNodes, nullptr);
  // Sized for entries of 2 bytes, the node and region indices that route lists hold.
  EXPECT_EQ(g_pathPools.listNodes->elemSize, POOL_listNodeSize(2));
  EXPECT_EQ(g_pathPools.listRecords->capacity, 50);
  EXPECT_EQ(g_pathPools.costs->capacity, 255);
  EXPECT_EQ(g_pathPools.targets->elemSize, 2u);
  EXPECT_NE(load(sample()), nullptr);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
