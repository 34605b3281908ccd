// The best-first search over regions or nodes. Its marks live in the
// records: 0x80 "not the start" (the path is rebuilt through the parents
// while it is set), 0x20 open, 0x40 accepted (the best neighbour of an
// expansion), 0x60 expanded or refused.
#pragma once
#include <cstdint>

#include "world/path/network.h"

struct PoolList;

// One level of a route's planning: the search's weight, the position along
// the path, its open list and its path (PoolLists of u16 indices).
struct PathSearch {
  float weight;
  int32_t position;
  PoolList* open;
  PoolList* path;
};

// Best-first search over `count` records from `start` to `target`, on regions
// (`nodes` given: their representative nodes decide entry, link masks are
// ignored) or on nodes (`nodes` null). Fills search->path from start to
// target and sets its position to 0; answers the target's cost, or -1.
float PATH_search(PathNode* table, int32_t count, const PathNode* nodes, PathSearch* search, int32_t target,
                  int32_t start, float moverSize);

