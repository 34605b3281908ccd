// Spatial lists. Built with strict IEEE float arithmetic (see collision/vec.h):
// the sphere query measures the sentinels too, and relies on their squared
// distances overflowing to infinity so that they never count as near.
#include "world/collision/spatial.h"

#include <algorithm>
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
  // Outwards each sentinel links to itself, so that a walk may step past
  // the end of its window and stay at the end of the list.
  list->low.xPrev = list->low.yPrev = &list->low;
  list->high.xNext = list->high.yNext = &list->high;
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

namespace {

// Re-sorting after a move. Forward (the new coordinate above the old): past
// every node with a smaller coordinate, before the first with one at least
// the new. Otherwise backward: past every node with a larger coordinate,
// after the first with one at most the new. As the order is sorted, the node
// stays where it is in either direction exactly when its neighbours still
// bracket the new coordinate, which is one test for the usual small move.
void resortX(SpatialNode* node, float x) {
  if ((node->xPrev->position.x <= x) & (x <= node->xNext->position.x)) return;
  if (x > node->position.x) {
    SpatialNode* at = node->xNext;
    while (at->position.x < x) at = at->xNext;
    unlinkX(node);
    linkBeforeX(node, at);
  } else {
    SpatialNode* at = node->xPrev;
    while (at->position.x > x) at = at->xPrev;
    unlinkX(node);
    linkBeforeX(node, at->xNext);
  }
}

void resortY(SpatialNode* node, float y) {
  if ((node->yPrev->position.y <= y) & (y <= node->yNext->position.y)) return;
  if (y > node->position.y) {
    SpatialNode* at = node->yNext;
    while (at->position.y < y) at = at->yNext;
    unlinkY(node);
    linkBeforeY(node, at);
  } else {
    SpatialNode* at = node->yPrev;
    while (at->position.y > y) at = at->yPrev;
    unlinkY(node);
    linkBeforeY(node, at->yNext);
  }
}

}  // namespace

int COLL_spatialMove(SpatialList* list, SpatialNode* node, const VEC3* position) {
  if (!finitePosition(position) || !validRadius(node->radius)) return 0;
  if (!list || node->list != list) return 0;
  resortX(node, position->x);
  resortY(node, position->y);
  node->position = *position;
  return 1;
}

int COLL_spatialSetRadius(SpatialList* list, SpatialNode* node, float radius) {
  if (!finitePosition(&node->position) || !validRadius(radius)) return 0;
  node->radius = radius;
  if (list) raiseLargest(list, radius);
  return 1;
}

namespace {

// The windows of a query, each bound strict. A bound beyond a sentinel (an
// infinite query radius) is pulled back onto it so that every walk still
// stops at the sentinels.
struct Window {
  float xLow, xHigh, yLow, yHigh;
};

float atLeastLowest(float v) { return v < -kFar ? -kFar : v; }
float atMostHighest(float v) { return v > kFar ? kFar : v; }

// The nodes inside both windows, chained through their result links from the
// rightmost to the leftmost in x order, found by walking both orders and
// marking: 1 inside the x window, 2 inside both. Every mark is back to 0
// after the walk.
SpatialNode* collectByMarks(SpatialNode* node, const Window& w) {
  SpatialNode* leftmost = node;
  for (SpatialNode* q = node->xPrev; w.xLow < q->position.x; q = q->xPrev) {
    q->mark = 1;
    leftmost = q;
  }
  SpatialNode* rightmost = node;
  for (SpatialNode* q = node->xNext; q->position.x < w.xHigh; q = q->xNext) {
    q->mark = 1;
    rightmost = q;
  }
  for (SpatialNode* q = node->yPrev; w.yLow < q->position.y; q = q->yPrev)
    if (q->mark) q->mark++;
  for (SpatialNode* q = node->yNext; q->position.y < w.yHigh; q = q->yNext)
    if (q->mark) q->mark++;
  SpatialNode* head = nullptr;
  for (SpatialNode* q = leftmost;; q = q->xNext) {
    if (q->mark == 2) {
      q->resultNext = head;
      head = q;
    }
    q->mark = 0;
    if (q == rightmost) break;
  }
  return head;
}

// The same chain from the x window alone, testing each node's y against the
// y window instead of walking the y order. Walking y from the node reaches
// exactly the nodes before it with y above the low bound and the nodes after
// it with y below the high bound; when both bounds lie strictly on either
// side of the node's y (or both equal it), that is the same as testing
// low < y < high whichever side a node is on. The two walks in x go out
// together, so that the neighbours' loads overlap.
SpatialNode* collectByX(SpatialNode* node, const Window& w) {
  // The left side is chained nearest first, through an open end that each
  // step writes and moves on only for a node inside both windows. The right
  // side is pushed on its own front (farthest first); its nearest node, the
  // joint, later takes the left side. Both sides step on together and the
  // walk ends once both have left the x window, tested every fourth step:
  // the nodes beyond a window's end lie further out still (the order is
  // sorted and the sentinels link to themselves), so extra steps take
  // nothing, and an end test that is mostly right costs less than one that
  // is often wrong. The end test is one comparison, b - a > 0 being a < b
  // for finite floats.
  SpatialNode* leftHead = nullptr;
  SpatialNode** leftEnd = &leftHead;
  SpatialNode* rightHead = nullptr;
  SpatialNode** joint = &rightHead;
  SpatialNode* l = node->xPrev;
  SpatialNode* r = node->xNext;
  float inside;
  auto step = [&]() {
    const float lx = l->position.x, ly = l->position.y, rx = r->position.x, ry = r->position.y;
    const bool takeLeft = (w.xLow < lx) & (w.yLow < ly) & (ly < w.yHigh);
    const bool takeRight = (rx < w.xHigh) & (w.yLow < ry) & (ry < w.yHigh);
    *leftEnd = l;
    leftEnd = takeLeft ? &l->resultNext : leftEnd;
    if (takeRight) {
      r->resultNext = rightHead;
      if (joint == &rightHead) joint = &r->resultNext;
      rightHead = r;
    }
    l = l->xPrev;
    r = r->xNext;
    inside = std::max(lx - w.xLow, w.xHigh - rx);
  };
  do {
    step();
    step();
    step();
    step();
  } while (inside > 0.0f);
  *leftEnd = nullptr;
  *joint = leftHead;
  return rightHead;
}

}  // namespace

void COLL_spatialQueryNode(SpatialList* list, SpatialNode* node, float radius, SpatialCallback callback,
                           void* user) {
  if (!list) return;
  list->resultHead = nullptr;
  if (node->list != list) return;
  const float r = radius > 0.0f ? radius : node->radius;
  const float reach = r + list->largestRadius;
  const VEC3 p = node->position;
  // The windows use the largest radius for every neighbour; the exact test
  // below then filters.
  const Window w = {atLeastLowest(p.x - reach), atMostHighest(p.x + reach), atLeastLowest(p.y - reach),
                    atMostHighest(p.y + reach)};
  // Far from the origin a small reach can round away on one side of y only;
  // then which nodes of equal y are reached depends on their y order, and
  // only the walk in y gives them.
  const bool ySymmetric = (w.yLow < p.y && p.y < w.yHigh) || (w.yLow == p.y && p.y == w.yHigh);
  list->resultHead = ySymmetric ? collectByX(node, w) : collectByMarks(node, w);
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
