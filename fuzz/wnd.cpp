// Feeds arbitrary bytes to the waypoint network loader as a ".wnd" file. A
// network it accepts must hold only indices inside its tables, and searches,
// routes and nearest-node queries over it must stay inside them too (a
// nearest-node query answers a node of the table, or -1 when it is empty);
// freeing it must give every link run back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_setup.h"
#include "shell/file/file.h"
#include "standalone.h"
#include "world/collision/pool.h"
#include "world/collision/volume.h"
#include "world/path/network.h"
#include "world/path/nodes.h"
#include "world/path/route.h"
#include "world/path/search.h"

namespace {

uint64_t g_sink;

// The body runs once per process although every input calls it. Missing pools end the run here,
// because taken() counts a null pool as 0 and the leak check would then pass without checking
// anything.
void bringUp() {
  static bool up = false;
  if (up) return;
  fuzzsetup::startFiles("ember-fuzz-wnd", 16u << 20);
  PATH_init();
  if (!g_pathPools.costs) std::abort();
  up = true;
}

// Sums capacity minus free elements over the chained blocks of a pool. Two blocks of 64 with 60
// and 64 free give 4; a null pool gives 0.
int taken(const ElemPool* pool) {
  int n = 0;
  for (; pool; pool = pool->next) n += pool->capacity - pool->freeCount;
  return n;
}

// Serves both tables. Links stay inside the table itself, so `targets` equals `count` in both
// calls, while p.index points across into the other table: a region's into the nodes, a node's
// into the regions.
void checkTable(const PathNode* table, uint32_t count, uint32_t targets, uint32_t indices) {
  for (uint32_t i = 0; i < count; ++i) {
    const PathNode& p = table[i];
    if (p.index >= indices) __builtin_trap();
    // An entry without links may have null runs; one with links needs both before the loop below
    // reads them.
    if (p.linkCount && (!p.linkTargets || !p.linkCosts)) __builtin_trap();
    for (uint32_t k = 0; k < p.linkCount; ++k) {
      if (p.linkTargets[k] >= targets) __builtin_trap();
      g_sink += static_cast<uint64_t>(p.linkCosts[k] != 0.0f);
    }
  }
}

// A null list passes as an empty path. Each element is read as a 16-bit index.
void checkPath(const PoolList* list, uint32_t count) {
  for (const PoolListNode* n = list ? list->first : nullptr; n; n = n->next)
    if (*static_cast<const uint16_t*>(n->data) >= count) __builtin_trap();
}

// The tables and grid cells are checked before the first query, so a bad index from the loader
// traps here and not somewhere inside a search.
void exercise(PathNetwork* net) {
  checkTable(net->regions, net->regionCount, net->regionCount, net->nodeCount);
  checkTable(net->nodes, net->nodeCount, net->nodeCount, net->regionCount);
  if (static_cast<uint32_t>(net->gridWidth) * net->gridHeight != net->cellCount) __builtin_trap();
  for (uint32_t c = 0; c < net->cellCount; ++c)
    for (uint32_t k = 0; k < net->cellCounts[c]; ++k)
      if (net->cellNodes[c][k] >= net->nodeCount) __builtin_trap();

  int32_t node = -1;
  // The world origin, the grid's own origin, and a point whose coordinates are far beyond what an
  // int32_t cell number can hold.
  const VEC3 probes[3] = {{0, 0, 0}, {net->originX, net->originY, 0}, {1e30f, -1e30f, 0}};
  for (const VEC3& p : probes) {
    PATH_findNearestNode(net, &p, &node, 0);
    // With nodes the answer must lie in 0 to nodeCount - 1; without any it must still be -1.
    if (net->nodeCount ? node < 0 || node >= net->nodeCount : node != -1) __builtin_trap();
    PATH_findNearestFreeNode(net, &p, &node, -1);
    if (net->nodeCount ? node < 0 || node >= net->nodeCount : node != -1) __builtin_trap();
  }
  CollVolume sphere = {};
  COLL_volumeInit(&sphere, COLL_SPHERE);
  sphere.pos = probes[1];
  sphere.dims.x = net->cellSize * 2;
  // The same sphere is switched off and on again before any route is planned.
  PATH_disableNodesInVolume(net, &sphere);
  PATH_enableNodesInVolume(net, &sphere);
  // The routes below start at node 0 and end at nodeCount - 1, which an empty table does not have.
  if (!net->nodeCount) return;

  PathRoute route;
  PATH_routeReset(&route);
  route.flags = 0;
  route.moverSize = 0.0f;
  PATH_routeInit(net, &route, 0);
  PATH_routeTo(net, &route, net->nodeCount - 1);
  checkPath(route.region.path, net->regionCount);
  checkPath(route.node.path, net->nodeCount);
  VEC3 ahead;
  PATH_routeLookAhead(net, &route, 3, &ahead);
  while (PATH_routeAdvance(net, &route)) PATH_routeDistance(net, &route, &probes[0], &node);
  // Plans a second time on a route that the loop above has already walked to its end.
  PATH_routeTo(net, &route, net->nodeCount / 2);
  checkPath(route.node.path, net->nodeCount);
  // Must come before the caller's PATH_free and leak count, which expects the route's lists to be
  // back in the pools too.
  PATH_routeFree(net, &route);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  // Caps an input at 256 KiB, which also keeps the size within the int32_t casts below.
  if (size > 0x40000) return 0;
  // A short write aborts, since the loader would otherwise read something other than this input.
  if (FILE_save("fuzz.wnd", data, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) std::abort();
  if (PathNetwork* net = PATH_load("fuzz")) {
    exercise(net);
    PATH_free(net);
  }
  // Also runs when the load was refused: a rejected file must have returned whatever it took
  // before the refusal.
  if (taken(g_pathPools.costs) || taken(g_pathPools.targets) || taken(g_pathPools.listRecords) ||
      taken(g_pathPools.listNodes))
    __builtin_trap();
  return 0;
}
