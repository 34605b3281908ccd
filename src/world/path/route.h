// Routes: a mover's node, its target, a path of regions towards the target
// and a path of nodes towards the next region's representative node (or the
// target itself).
#pragma once
#include <cstdint>

#include "world/path/search.h"

// Route flags: bits 0-1 hold one state.
enum : uint32_t {
  PATH_ROUTE_STATE = 0x3,
  PATH_ROUTE_REPLAN = 0x1,  // a re-plan was requested
  PATH_ROUTE_FAILED = 0x2,  // the last search failed
  PATH_ROUTE_OFF = 0x4,     // routing off
};

// PATH_routeTo's result bits.
enum : int {
  PATH_RAN_REGION_SEARCH = 1,
  PATH_RAN_NODE_SEARCH = 2,
};

struct PathRoute {
  int32_t target;  // node, -1 none
  float moverSize;
  PathSearch region;
  PathSearch node;
  uint16_t current;  // the node the mover occupies
  uint32_t flags;
};

// Sets the four list references to none without freeing anything: for a
// fresh route record before PATH_routeInit.
void PATH_routeReset(PathRoute* route);
// 1, or 0 when the node is not below the count (the route then stands on
// node 0): no target, flags cleared, weights 0.5, positions -1, four empty
// lists, and the mover occupies the node (its usable bit cleared).
int PATH_routeInit(PathNetwork* net, PathRoute* route, int32_t node);
// Leaves the current node usable, forgets target and paths, and occupies the
// new node.
void PATH_routeSetNode(PathNetwork* net, PathRoute* route, int32_t node);
// Leaves the current node usable (with a network) and destroys the lists.
void PATH_routeFree(PathNetwork* net, PathRoute* route);
// Plans towards the target: PATH_RAN_* bits of the searches that ran; 0 when
// routing is off or the target is not below the node count.
int PATH_routeTo(PathNetwork* net, PathRoute* route, int32_t target);
// The node after the path position, -1 at the end or with an empty path.
int32_t PATH_routeNextNode(const PathRoute* route);
// 1 and the position moves on when another node follows, else 0.
int PATH_routeAdvance(PathNetwork* net, PathRoute* route);
// 1 with the mean position of up to n nodes after the path position (up to
// the path's end or the first unusable node), 0 when there is none.
int PATH_routeLookAhead(const PathNetwork* net, const PathRoute* route, int32_t n, VEC3* out);
// -1 with an empty path. At the last entry the distance to it; otherwise the
// nearer of the current entry and the next (the next only when strictly
// nearer). `outNode` gets the entry measured.
float PATH_routeDistance(const PathNetwork* net, const PathRoute* route, const VEC3* pos, int32_t* outNode);
