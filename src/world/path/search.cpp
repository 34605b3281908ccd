// Best-first search over regions or nodes. An accepted record's parent is
// final: it is skipped as a neighbour from then on.
#include <cmath>

#include "world/collision/pool.h"
#include "world/path/search.h"

namespace {

constexpr uint32_t kMaskedLinks = 16;  // links from 16 on are never followed by node searches

void refuse(PathNode* o) { o->flags = static_cast<uint8_t>((o->flags | PATH_CLOSED) & ~PATH_REACHED); }

float estimate(const PathNode& p) { return p.g + p.h; }

// A search that found nothing leaves no path behind.
float fail(PathSearch* search) {
  POOL_listClear(search->open);
  POOL_listClear(search->path);
  return -1.0f;
}

// Inserts the record before the first open entry whose g + h exceeds u, after
// the equal ones.
void insertOpen(PathNode* table, PoolList* open, uint16_t index, float u) {
  int32_t i = 0;
  for (PoolListNode* n = open->first; n; n = n->next, ++i) {
    if (estimate(table[*static_cast<uint16_t*>(n->data)]) > u) {
      POOL_listInsertAt(open, &index, i);
      return;
    }
  }
  POOL_listAppend(open, &index);
}

// The next record to expand from the front of the open list: the first one
// not yet expanded or refused; -1 when none is left.
int32_t takeNext(PathNode* table, PoolList* open) {
  while (open->count) {
    const uint16_t index = *static_cast<uint16_t*>(POOL_listGet(open, 0));
    POOL_listRemoveAt(open, 0);
    if ((table[index].flags & PATH_CLOSED) != PATH_CLOSED) return index;
  }
  return -1;
}

}  // namespace

float PATH_search(PathNode* table, int32_t count, const PathNode* nodes, PathSearch* search, int32_t target,
                  int32_t start, float moverSize) {
  if (!table || !search || !search->open || !search->path) return -1.0f;
  if (target < 0 || target >= count || start < 0 || start >= count) return -1.0f;
  for (int32_t i = 0; i < count; ++i) {
    table[i].g = 0.0f;
    table[i].flags = static_cast<uint8_t>((table[i].flags & 0x1F) | PATH_REACHED);
  }
  table[start].flags &= static_cast<uint8_t>(~PATH_REACHED);
  POOL_listClear(search->open);
  POOL_listClear(search->path);

  uint16_t index = static_cast<uint16_t>(start);
  if (start == target) {
    // A search from a record to itself: that record alone, at no cost.
    POOL_listAppend(search->path, &index);
    search->position = 0;
    return 0.0f;
  }

  PathNode& goal = table[target];
  int32_t e = start;
  while ((goal.flags & PATH_CLOSED) < PATH_ACCEPTED) {
    PathNode& from = table[e];
    float best = PATH_FAR;
    int32_t bestRecord = -1;
    for (uint32_t i = 0; i < from.linkCount; ++i) {
      if (!nodes && (i >= kMaskedLinks || !(from.linkMask & (1u << i)))) continue;
      const uint16_t o = from.linkTargets[i];
      if (o >= count) continue;
      PathNode& other = table[o];
      if (other.flags & PATH_ACCEPTED) continue;
      // Regions are entered by their representative node's values.
      const PathNode& gate = nodes ? nodes[other.index] : other;
      if (!(other.flags & PATH_USABLE) || std::fabs(gate.block) >= PATH_BLOCK_LIMIT || gate.clearance < moverSize) {
        refuse(&other);
        // A refused record is closed to the mover from every side: when it is
        // the target, no path leads there.
        if (o == target) return fail(search);
        continue;
      }
      const float c = from.linkCosts[i];
      const bool fresh = !(other.flags & PATH_CLOSED);
      if (fresh) other.h = VEC_distance(&goal.pos, &other.pos) * search->weight;
      const float u = from.g + other.h + c;
      if (fresh || estimate(other) > u) {
        other.parent = static_cast<uint16_t>(e);
        other.g = from.g + c;
        if (u < best) {
          best = u;
          bestRecord = o;
        }
        insertOpen(table, search->open, o, u);
      }
      other.flags = static_cast<uint8_t>((other.flags | PATH_OPEN) & ~PATH_ACCEPTED);
    }
    if (bestRecord >= 0)
      table[bestRecord].flags = static_cast<uint8_t>((table[bestRecord].flags | PATH_ACCEPTED) & ~PATH_OPEN);
    from.flags |= PATH_CLOSED;
    // The target is accepted as soon as it is marked.
    if ((goal.flags & PATH_CLOSED) >= PATH_ACCEPTED) break;
    e = takeNext(table, search->open);
    if (e < 0) return fail(search);
  }

  index = static_cast<uint16_t>(target);
  POOL_listAppend(search->path, &index);
  for (;;) {
    const uint16_t front = *static_cast<uint16_t*>(POOL_listGet(search->path, 0));
    if (!(table[front].flags & PATH_REACHED)) break;
    index = table[front].parent;
    if (!POOL_listInsertAt(search->path, &index, 0)) break;
  }
  search->position = 0;
  return goal.g;
}
