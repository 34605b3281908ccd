// Routes: a mover's node, its target and its two paths (regions towards the
// target, nodes towards the next region's representative node or the target).
#include <cstring>

#include "world/collision/pool.h"
#include "world/path/nodes.h"
#include "world/path/route.h"

namespace {

// Plans a mover's way in two layers: a region search gives the coarse path, and a node search
// leads only to the next region's representative node, or to the target once no further region has
// to be aimed at. A fresh route goes through PATH_routeReset and PATH_routeInit before
// PATH_routeTo can plan. PATH_routeAdvance steps along the node path, and repeated PATH_routeTo
// calls extend it region by region. The occupied node's usable bit is cleared in the network
// itself, so planning sets it for the searches and puts it back afterwards.
constexpr float kWeight = 0.5f;

int32_t length(const PoolList* list) { return list ? list->count : 0; }

// Entry i of a path, -1 past its end.
int32_t entry(PoolList* list, int32_t i) {
  const void* p = list ? POOL_listGet(list, i) : nullptr;
  return p ? *static_cast<const uint16_t*>(p) : -1;
}

// Position -1 with no entries satisfies length == position + 1, so PATH_routeTo counts an emptied
// path as used up.
void clearPath(PathSearch* s) {
  if (s->open) POOL_listClear(s->open);
  if (s->path) POOL_listClear(s->path);
  s->position = -1;
}

void initSearch(PathSearch* s) {
  // PATH_search scales the straight-line distance to the goal by this: a record 10 units away gets
  // an estimate of 5.
  s->weight = kWeight;
  s->position = -1;
  // Lists already present are reused, so the references must be null or valid here.
  if (!s->open) s->open = POOL_listCreate(g_pathPools.listRecords, g_pathPools.listNodes, sizeof(uint16_t));
  if (!s->path) s->path = POOL_listCreate(g_pathPools.listRecords, g_pathPools.listNodes, sizeof(uint16_t));
  clearPath(s);
}

bool validNode(const PathNetwork* net, int32_t node) { return net && node >= 0 && node < net->nodeCount; }

// The mover stands on the node: it becomes the current node and unusable to
// others. A bad index puts the mover on node 0.
int occupy(PathNetwork* net, PathRoute* route, int32_t node) {
  const int ok = validNode(net, node);
  route->current = static_cast<uint16_t>(ok ? node : 0);
  PATH_disableNode(net, route->current);
  return ok;
}

// A result of 0 is also success: start and goal are the same node. On failure the region path goes
// too, which keeps PATH_routeTo from searching again in the same call; the failed state makes the
// next call retry even for an unchanged target.
void nodeSearch(PathNetwork* net, PathRoute* route, int32_t goal) {
  if (PATH_search(net->nodes, net->nodeCount, nullptr, &route->node, goal, route->current, route->moverSize) >= 0.0f)
    return;
  clearPath(&route->region);
  clearPath(&route->node);
  route->flags = (route->flags & ~PATH_ROUTE_STATE) | PATH_ROUTE_FAILED;
}

// The representative node of region path entry i, or `fallback` when the
// region path has no such entry.
int32_t regionGoal(PathNetwork* net, PathRoute* route, int32_t i, int32_t fallback) {
  const int32_t region = entry(route->region.path, i);
  return region >= 0 ? net->regions[region].index : fallback;
}

// The usable bits of the target and the current node, kept while a route is
// planned with both made usable.
struct Saved {
  int taken;
  uint8_t target;
  uint8_t current;
};

void makeUsable(PathNetwork* net, PathRoute* route, int32_t target, Saved* saved) {
  saved->taken = 1;
  // Both bits are read before either is set; otherwise, with target and current the same node, the
  // second read would save the bit just set.
  saved->target = net->nodes[target].flags & PATH_USABLE;
  saved->current = net->nodes[route->current].flags & PATH_USABLE;
  net->nodes[target].flags |= PATH_USABLE;
  net->nodes[route->current].flags |= PATH_USABLE;
}

void restore(PathNetwork* net, PathRoute* route, int32_t target, const Saved& saved) {
  if (!saved.taken) return;
  // When the target is the current node, both hold the same bit.
  PathNode& current = net->nodes[route->current];
  current.flags = static_cast<uint8_t>((current.flags & ~PATH_USABLE) | saved.current);
  PathNode& t = net->nodes[target];
  t.flags = static_cast<uint8_t>((t.flags & ~PATH_USABLE) | saved.target);
}

}  // namespace

void PATH_routeReset(PathRoute* route) {
  if (!route) return;
  route->region.open = route->region.path = nullptr;
  route->node.open = route->node.path = nullptr;
}

int PATH_routeInit(PathNetwork* net, PathRoute* route, int32_t node) {
  if (!route) return 0;
  route->target = -1;
  route->flags &= ~(PATH_ROUTE_STATE | PATH_ROUTE_OFF);
  initSearch(&route->region);
  initSearch(&route->node);
  return occupy(net, route, node);
}

void PATH_routeSetNode(PathNetwork* net, PathRoute* route, int32_t node) {
  if (!route) return;
  // Must precede occupy, which overwrites current; in this order, setting the same node again
  // still leaves it occupied.
  PATH_enableNode(net, route->current);
  route->target = -1;
  route->flags &= ~(PATH_ROUTE_STATE | PATH_ROUTE_OFF);
  clearPath(&route->region);
  clearPath(&route->node);
  occupy(net, route, node);
}

void PATH_routeFree(PathNetwork* net, PathRoute* route) {
  if (!route) return;
  if (net) PATH_enableNode(net, route->current);
  POOL_listDestroy(route->region.open);
  POOL_listDestroy(route->region.path);
  POOL_listDestroy(route->node.open);
  POOL_listDestroy(route->node.path);
  PATH_routeReset(route);
}

int PATH_routeTo(PathNetwork* net, PathRoute* route, int32_t target) {
  if (!net || !route || (route->flags & PATH_ROUTE_OFF)) return 0;
  if (!validNode(net, target) || !validNode(net, route->current)) return 0;
  int ran = 0;
  Saved saved;
  std::memset(&saved, 0, sizeof saved);
  PathSearch* regions = &route->region;
  PathSearch* nodes = &route->node;

  const bool failed = (route->flags & PATH_ROUTE_STATE) == PATH_ROUTE_FAILED;
  if (target != route->target || failed) {
    makeUsable(net, route, target, &saved);
    const bool settled = (route->flags & PATH_ROUTE_STATE) == 0;
    // Read before the region search replaces the path. With path A B C D at position 1 the next
    // region is C; if the new path is B C E, its entry 1 is C again and the node path is kept.
    const int32_t nextBefore = settled && length(regions->path) ? entry(regions->path, regions->position + 1) : -1;
    bool changed = false;
    const int32_t targetRegion = net->nodes[target].index;
    // The test for a negative target guards the table access after it. A new target in the same
    // region keeps the region path.
    if (failed || route->target < 0 || targetRegion != net->nodes[route->target].index) {
      PATH_search(net->regions, net->regionCount, net->nodes, regions, targetRegion,
                  net->nodes[route->current].index, route->moverSize);
      ran |= PATH_RAN_REGION_SEARCH;
      // With the same or an adjacent region the mover heads straight for the target. A failed
      // region search leaves no entries and takes this way too.
      if (length(regions->path) <= 2) clearPath(regions);
      const int32_t nextAfter = settled && length(regions->path) ? entry(regions->path, 1) : -1;
      changed = !settled || !length(regions->path) || nextAfter != nextBefore;
    }
    // Cleared before the node search, which may set the failed state.
    route->flags &= ~PATH_ROUTE_STATE;
    if (changed || !length(regions->path)) {
      nodeSearch(net, route, regionGoal(net, route, 1, target));
      ran |= PATH_RAN_NODE_SEARCH;
    }
    route->target = target;
  }

  const bool usedUp = length(nodes->path) == nodes->position + 1;
  if ((route->flags & PATH_ROUTE_STATE) == PATH_ROUTE_REPLAN || (length(regions->path) && usedUp)) {
    route->flags &= ~PATH_ROUTE_STATE;
    if (!saved.taken) makeUsable(net, route, target, &saved);
    if (usedUp) {
      // The last region's representative is never aimed at. With 4 entries, position 0 moves to 1
      // and the goal is entry 2; at position 1, 4 > 4 fails, the path is cleared and the goal
      // becomes the target.
      if (length(regions->path) > regions->position + 3)
        regions->position++;
      else
        clearPath(regions);
    }
    nodeSearch(net, route, regionGoal(net, route, regions->position + 1, target));
    ran |= PATH_RAN_NODE_SEARCH;
  }
  restore(net, route, target, saved);
  return ran;
}

int32_t PATH_routeNextNode(const PathRoute* route) {
  if (!route) return -1;
  return entry(route->node.path, route->node.position + 1);
}

// Moves only the position; the current node and the usable bits stay as they are.
int PATH_routeAdvance(PathNetwork* net, PathRoute* route) {
  (void)net;
  if (!route || PATH_routeNextNode(route) < 0) return 0;
  route->node.position++;
  return 1;
}

// Divides by the nodes taken, not by n: at position 2 of a 5-entry path, n = 3 averages entries 3
// and 4. `out` is untouched when the result is 0.
int PATH_routeLookAhead(const PathNetwork* net, const PathRoute* route, int32_t n, VEC3* out) {
  if (!net || !route || !out) return 0;
  VEC3 sum = {0.0f, 0.0f, 0.0f};
  int32_t taken = 0;
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t node = entry(route->node.path, route->node.position + k);
    if (!validNode(net, node) || !(net->nodes[node].flags & PATH_USABLE)) break;
    sum.x += net->nodes[node].pos.x;
    sum.y += net->nodes[node].pos.y;
    sum.z += net->nodes[node].pos.z;
    ++taken;
  }
  if (!taken) return 0;
  out->x = sum.x / static_cast<float>(taken);
  out->y = sum.y / static_cast<float>(taken);
  out->z = sum.z / static_cast<float>(taken);
  return 1;
}

float PATH_routeDistance(const PathNetwork* net, const PathRoute* route, const VEC3* pos, int32_t* outNode) {
  if (!net || !route || !pos) return -1.0f;
  const int32_t count = length(route->node.path);
  const int32_t at = route->node.position;
  if (count == 0 || at < 0 || at >= count) return -1.0f;
  const int32_t here = entry(route->node.path, at);
  if (at == count - 1) {
    if (outNode) *outNode = here;
    return validNode(net, here) ? VEC_distance(pos, &net->nodes[here].pos) : -1.0f;
  }
  const int32_t next = entry(route->node.path, at + 1);
  if (!validNode(net, here) || !validNode(net, next)) return -1.0f;
  const float dHere = VEC_distance(pos, &net->nodes[here].pos);
  const float dNext = VEC_distance(pos, &net->nodes[next].pos);
  // On a tie the current entry is kept.
  if (dNext < dHere) {
    if (outNode) *outNode = next;
    return dNext;
  }
  if (outNode) *outNode = here;
  return dHere;
}
