// The file layer, memory and the path pools for the path tests, with networks
// written by the writer into the test's working folder and loaded from there.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/file_fixture.h"
#include "streamfile.h"
#include "wnd_writer.h"
#include "world/collision/pool.h"
#include "world/path/network.h"
#include "world/path/nodes.h"
#include "world/path/route.h"
#include "world/path/search.h"

class PathTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    PATH_init();
  }
  void TearDown() override {
    for (PathNetwork* net : loaded_) PATH_free(net);
    PATH_shutdown();
    POOL_shutdown();
    FileLayerTest::TearDown();
  }

  // Writes the network as "<map>.wnd" and loads it; freed after the test.
  PathNetwork* load(const WndNetwork& net, const WndWriteOptions& options = WndWriteOptions(),
                    const char* map = "net") {
    const std::string path = std::string(map) + ".wnd";
    EXPECT_EQ(TOOLS_writeFile(path.c_str(), WND_build(net, options)), 1);
    PathNetwork* loaded = PATH_load(map);
    if (loaded) loaded_.push_back(loaded);
    return loaded;
  }

  // Elements taken from a pool chain.
  static int taken(const ElemPool* pool) {
    int n = 0;
    for (; pool; pool = pool->next) n += pool->capacity - pool->freeCount;
    return n;
  }
  static int linkElementsTaken() { return taken(g_pathPools.costs) + taken(g_pathPools.targets); }

  std::vector<PathNetwork*> loaded_;
};

// Builders of small networks.
namespace wnd {

inline WndRecord node(float x, float y, float z = 0.0f, uint16_t region = 0) {
  WndRecord r;
  r.x = x, r.y = y, r.z = z;
  r.index = region;
  return r;
}

inline void link(WndNetwork* net, uint16_t from, uint16_t to, float cost) { net->nodes[from].links.push_back({to, cost}); }

// Nodes in one region whose representative is node 0, with a grid of cells
// of `cellSize`.
inline WndNetwork oneRegion(std::vector<WndRecord> nodes, float cellSize = 4.0f) {
  WndNetwork net;
  net.nodes = std::move(nodes);
  net.regions.push_back(node(0, 0));
  net.regions[0].index = 0;
  WND_buildGrid(&net, cellSize);
  return net;
}

}  // namespace wnd
