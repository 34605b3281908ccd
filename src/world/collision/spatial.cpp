// Spatial lists. Built with strict IEEE float arithmetic (see collision/vec.h):
// the sphere query measures the sentinels too, and relies on their squared
// distances overflowing to infinity so that they never count as near.
#include "world/collision/spatial.h"

#include <cstring>

#include "shell/core/memory.h"
#include "world/collision/vec.h"  // strict float arithmetic

namespace {

constexpr float kFar = 3.4028235e38f;

bool finitePosition(const VEC3* p) {
  return p->x > -kFar && p->x < kFar && p->y > -kFar && p->y < kFar && p->z > -kFar && p->z < kFar;
}

bool validRadius(float r) { return r >= 0.0f && r <= SPATIAL_MAX_RADIUS; }

void linkBeforeX(SpatialNode* node, SpatialNode* at) {
  node->xNext = at;
  node->xPrev = at->xPrev;
  at->xPrev->xNext = node;
  at->xPrev = node;
}
void linkBeforeY(SpatialNode* node, SpatialNode* at) {
  node->yNext = at;
  node->yPrev = at->yPrev;
  at->yPrev->yNext = node;
  at->yPrev = node;
}
void unlinkX(SpatialNode* node) {
  node->xPrev->xNext = node->xNext;
  node->xNext->xPrev = node->xPrev;
}
void unlinkY(SpatialNode* node) {
  node->yPrev->yNext = node->yNext;
  node->yNext->yPrev = node->yPrev;
}

void raiseLargest(SpatialList* list, float radius) {
  if (radius > list->largestRadius) list->largestRadius = radius;
}

}  // namespace

SpatialList* COLL_spatialCreate() {
  SpatialList* list = static_cast<SpatialList*>(MEM_alloc(sizeof(SpatialList), MEM_ZERO_FILL));
  if (!list) return nullptr;
  list->flags = SPATIAL_CREATED;
  list->low.position = VEC3{-kFar, -kFar, -kFar};
  list->high.position = VEC3{kFar, kFar, kFar};
  list->low.xNext = list->low.yNext = &list->high;
  list->high.xPrev = list->high.yPrev = &list->low;
  return list;
}

void COLL_spatialFree(SpatialList* list) {
  if (!list) return;
  while (list->low.xNext != &list->high) COLL_spatialRemove(list, list->low.xNext);
  list->flags = 0;
  MEM_free(list);
}

int COLL_spatialInsert(SpatialList* list, float radius, const VEC3* position, SpatialNode* node) {
  if (!finitePosition(position) || !validRadius(radius)) return 0;
  if (!list) return 1;
  // A node already in a list would be linked twice.
  if (node->inList || node->list) return 0;
  node->position = *position;
  node->radius = radius;
  node->mark = 0;
  node->resultNext = nullptr;
  // Before the first node whose coordinate is at least the node's own: among
  // equal values the newest comes first.
  SpatialNode* at = list->low.xNext;
  while (at->position.x < position->x) at = at->xNext;
  linkBeforeX(node, at);
  at = list->low.yNext;
  while (at->position.y < position->y) at = at->yNext;
  linkBeforeY(node, at);
  raiseLargest(list, radius);
  list->count++;
  node->list = list;
  node->inList = 1;
  return 1;
}

void COLL_spatialRemove(SpatialList* list, SpatialNode* node) {
  if (!list || node->list != list) return;
  unlinkX(node);
  unlinkY(node);
  list->count--;
  node->xNext = node->xPrev = node->yNext = node->yPrev = node->resultNext = nullptr;
  node->list = nullptr;
  node->inList = 0;
}

int COLL_spatialMove(SpatialList* list, SpatialNode* node, const VEC3* position) {
  if (!finitePosition(position) || !validRadius(node->radius)) return 0;
  if (!list || node->list != list) return 0;
  if (position->x > node->position.x) {
    SpatialNode* at = node->xNext;
    while (at->position.x < position->x) at = at->xNext;
    if (at != node->xNext) {
      unlinkX(node);
      linkBeforeX(node, at);
    }
  } else {
    SpatialNode* at = node->xPrev;
    while (at->position.x > position->x) at = at->xPrev;
    if (at != node->xPrev) {
      unlinkX(node);
      linkBeforeX(node, at->xNext);
    }
  }
  if (position->y > node->position.y) {
    SpatialNode* at = node->yNext;
    while (at->position.y < position->y) at = at->yNext;
    if (at != node->yNext) {
      unlinkY(node);
      linkBeforeY(node, at);
    }
  } else {
    SpatialNode* at = node->yPrev;
    while (at->position.y > position->y) at = at->yPrev;
    if (at != node->yPrev) {
      unlinkY(node);
      linkBeforeY(node, at->yNext);
    }
  }
  node->position = *position;
  return 1;
}

int COLL_spatialSetRadius(SpatialList* list, SpatialNode* node, float radius) {
  if (!finitePosition(&node->position) || !validRadius(radius)) return 0;
  node->radius = radius;
  if (list) raiseLargest(list, radius);
  return 1;
}

void COLL_spatialQueryNode(SpatialList* list, SpatialNode* node, float radius, SpatialCallback callback,
                           void* user) {
  if (!list) return;
  list->resultHead = nullptr;
  if (node->list != list) return;
  const float r = radius > 0.0f ? radius : node->radius;
  const float reach = r + list->largestRadius;
  const VEC3 p = node->position;

  // The x window, marking each node 1; the walks end at the sentinels.
  SpatialNode* leftmost = node;
  for (SpatialNode* q = node->xPrev; p.x - reach < q->position.x; q = q->xPrev) {
    q->mark = 1;
    leftmost = q;
  }
  SpatialNode* rightmost = node;
  for (SpatialNode* q = node->xNext; p.x + reach > q->position.x; q = q->xNext) {
    q->mark = 1;
    rightmost = q;
  }
  // The y window raises the marks of the nodes inside both to 2.
  for (SpatialNode* q = node->yPrev; p.y - reach < q->position.y; q = q->yPrev)
    if (q->mark) q->mark++;
  for (SpatialNode* q = node->yNext; p.y + reach > q->position.y; q = q->yNext)
    if (q->mark) q->mark++;
  // Collect the nodes inside both windows, clearing every mark on the way.
  for (SpatialNode* q = leftmost;; q = q->xNext) {
    if (q->mark == 2) {
      q->resultNext = list->resultHead;
      list->resultHead = q;
    }
    q->mark = 0;
    if (q == rightmost) break;
  }
  // The exact test, from the rightmost to the leftmost.
  for (SpatialNode* q = list->resultHead; q;) {
    SpatialNode* next = q->resultNext;
    const float dx = q->position.x - p.x, dy = q->position.y - p.y, dz = q->position.z - p.z;
    const float touch = r + q->radius;
    if (dx * dx + dy * dy + dz * dz < touch * touch && callback(q, node, user) == 1) return;
    q = next;
  }
}

void COLL_spatialQuerySphere(SpatialList* list, const VEC3* centre, float radius, SpatialCallback callback,
                             void* user) {
  if (!list || !(radius > 0.0f && radius <= SPATIAL_MAX_RADIUS) || !finitePosition(centre)) return;
  // Every node in x order, both sentinels included: a sentinel's squared
  // distance overflows to infinity and is never below the limit.
  for (SpatialNode* q = &list->low; q;) {
    SpatialNode* next = q == &list->high ? nullptr : q->xNext;
    const float dx = q->position.x - centre->x, dy = q->position.y - centre->y, dz = q->position.z - centre->z;
    const float touch = radius + q->radius;
    if (dx * dx + dy * dy + dz * dz < touch * touch && callback(q, nullptr, user) == 1) return;
    q = next;
  }
}
