// Writes waypoint networks (".wnd"): regions and nodes with their links and
// costs, and the grid of cells that lists the nodes of each cell.
//
// Layout (little-endian, in this order):
//   region count R (u16); R records of 44 bytes; for each region with links,
//   its link targets (u16) then its link costs (f32);
//   node count N (u16); N records; node links as for regions;
//   cell size, origin x, origin y, a third float (f32); cell count M, width W,
//   height H (u16); M cell node counts (u16); for each cell with nodes, its
//   node indices (u16).
// Record: +0 and +4 two words the reader ignores, +8 g, +12 h, +16 block
//   value, +20 clearance, +24 x, y, z (f32), +36 parent, +38 link mask,
//   +40 index (u16: a node's region, a region's representative node),
//   +42 flags (u8), +43 link count (u8).
//
// The writer writes what it is given, so records with indices out of range
// make broken files; WndWriteOptions break the counts and the length.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WndLink {
  uint16_t target;
  float cost;
};

struct WndRecord {
  float x = 0, y = 0, z = 0;
  uint16_t index = 0;        // nodes: region; regions: representative node
  float block = 0.0f;        // |block| >= 0.25: never entered
  float clearance = 100.0f;  // movers larger than this do not enter
  uint16_t linkMask = 0xFFFF;
  uint8_t flags = 0x08;      // 0x08 usable
  uint16_t parent = 0;
  float g = 0.0f, h = 0.0f;
  uint32_t ignored[2] = {0, 0};  // the first two words
  std::vector<WndLink> links;    // at most 255
};

struct WndGrid {
  float cellSize = 1.0f;
  float originX = 0.0f, originY = 0.0f;
  float third = 0.0f;
  uint16_t width = 0, height = 0;
  std::vector<std::vector<uint16_t>> cells;  // written as M = cells.size()
};

struct WndNetwork {
  std::vector<WndRecord> regions;
  std::vector<WndRecord> nodes;
  WndGrid grid;
};

struct WndWriteOptions {
  int32_t regionCount = -1;  // written in place of the real count when >= 0
  int32_t nodeCount = -1;
  int32_t cellCount = -1;
  int64_t truncateAt = -1;   // bytes kept when >= 0
};

// Fills net->grid from the node positions: the origin at the smallest x and
// y, cells of `cellSize`, each listing its nodes in index order.
void WND_buildGrid(WndNetwork* net, float cellSize);
// Makes the regions from the nodes' region indices: a region sits at the
// mean of its nodes, its representative is its node nearest that point, and
// a region links to another (cost: the distance between them) when a node
// link crosses from one to the other. Regions without nodes sit at 0.
void WND_deriveRegions(WndNetwork* net);
// The file's bytes (write them with TOOLS_writeFile).
std::vector<uint8_t> WND_build(const WndNetwork& net, const WndWriteOptions& options = WndWriteOptions());

// A w x h grid of nodes `spacing` apart from (0, 0, 0), each linked to its
// four neighbours (cost: the spacing), in regions of side x side nodes
// numbered row by row; regions derived as WND_deriveRegions does, grid cells
// of `cellSize`.
WndNetwork WND_gridNetwork(int32_t w, int32_t h, float spacing, int32_t side, float cellSize);

// An input a fuzz run of the loader found, byte for byte: no regions and no
// nodes, a cell size that is not a number over 2 x 1 empty cells, and six
// bytes past the grid.
std::vector<uint8_t> WND_emptyGridFinding();

// A network from its text form (see tools/cmd/wndtext.cpp): nodes, links and
// the cell size; regions are derived and the grid built. 0 with a message
// naming the line in `error` when the text is not understood.
int WND_fromText(const char* text, WndNetwork* out, std::string* error);
