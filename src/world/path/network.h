// Waypoint networks: their records, the module's pools, loading and freeing.
//
// A PathNetwork is loaded from a level's ".wnd" file: waypoints (nodes)
// joined by one-way links with costs, grouped into regions that form a
// coarser graph of the same kind, and a grid of cells listing the nodes in
// each cell for nearest-node queries. A mover keeps a PathRoute: the node it
// occupies, a path of regions towards its target and a path of nodes towards
// the next region (or the target itself). Both paths are found by PATH_search,
// a best-first search whose marks live in the records themselves.
//
// ".wnd" (little-endian, read in order):
//   region count R (u16); R records of 44 bytes; for each region with links:
//   its L link targets (u16) then its L link costs (f32);
//   node count N (u16, 0xFFFF refused); N records; node links as for regions;
//   grid: cell size, origin x, origin y, a third float kept as read (f32),
//   cell count M, width W, height H (u16, M = W x H); M cell node counts
//   (u16); for each cell with nodes, its node indices (u16). With cells, the
//   cell size is a finite positive number, the origin finite and N above 0.
// Record: +0 and +4 two words ignored (the link arrays in memory), +8 g,
//   +12 h, +16 block value, +20 clearance, +24 position (three f32),
//   +36 parent (u16), +38 link mask (u16), +40 index (u16: a node's region,
//   a region's representative node), +42 flags (u8), +43 link count (u8).
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct ElemPool;

enum : uint32_t {
  PATH_RECORD_BYTES = 44,
  PATH_READ_BUFFER = 0x10000,  // the loader's read buffer
  PATH_BAD_NODE_COUNT = 0xFFFF,
};

// Record flags. The other bits stay as read.
enum : uint8_t {
  PATH_USABLE = 0x08,
  PATH_OPEN = 0x20,
  PATH_ACCEPTED = 0x40,
  PATH_REACHED = 0x80,
  PATH_CLOSED = PATH_OPEN | PATH_ACCEPTED,  // expanded, or refused by the search
};

// A record at or beyond this absolute block value is never entered.
constexpr float PATH_BLOCK_LIMIT = 0.25f;
// The "no value yet" of searches and nearest-node queries.
constexpr float PATH_FAR = 9999999.0f;

// A node or a region: both share the file's record.
struct PathNode {
  float* linkCosts;       // a run of the cost pool, or null
  uint16_t* linkTargets;  // a run of the target pool, or null
  float g;                // cost so far (search work)
  float h;                // estimate to the target (search work)
  float block;            // |block| >= 0.25: not entered
  float clearance;        // below the mover's size: not entered
  VEC3 pos;
  uint16_t parent;        // search work
  uint16_t linkMask;      // nodes: bit i set when link i may be followed
  uint16_t index;         // nodes: region; regions: representative node
  uint8_t flags;
  uint8_t linkCount;
};

struct PathNetwork {
  float cellSize;
  float originX;
  float originY;
  float gridZ;  // the grid header's third float, kept as read
  uint16_t regionCount;
  uint16_t nodeCount;
  uint16_t cellCount;
  uint16_t gridWidth;
  uint16_t gridHeight;
  uint16_t* cellCounts;   // cellCount entries
  uint16_t** cellNodes;   // cellCount entries, null for an empty cell
  uint16_t* cellIndices;  // the block every cell's list lies in
  PathNode* regions;
  PathNode* nodes;
};

// The module's four element pools.
struct PathPools {
  ElemPool* listNodes;    // nodes of the open lists and paths (u16 elements)
  ElemPool* listRecords;  // the PoolList records
  ElemPool* costs;        // link costs, one run per record
  ElemPool* targets;      // link targets, one run per record
};
extern PathPools g_pathPools;

// Module life cycle: the four element pools (list nodes, list records, link
// costs, link targets). PATH_init makes them once; again only after
// PATH_shutdown.
void PATH_init();
void PATH_shutdown();

// The name of a map's network file: "./<map>.wnd", or "<map>.wnd" when the map
// text is an absolute path or starts with a path variable. 0 with an empty
// `out` when it does not fit `size`.
int PATH_fileName(const char* map, char* out, uint32_t size);
// The network of a map (see PATH_fileName), or null when the file is missing,
// short, holds a count or index out of range, or a grid its queries cannot
// use (see the format above); nothing built is kept then, and the file is
// named with what is wrong.
PathNetwork* PATH_load(const char* map);
void PATH_free(PathNetwork* net);

