// Collision shape sets.
#include "world/collision/shapeset.h"

#include <cstring>

#include "shell/core/debug.h"
#include "world/collision/pool.h"

namespace {

// Builds numbered sets of collision shapes out of two element pools and keeps the sets in use on
// one singly linked list. The pools and both list ends sit in one file-wide record, so the pools
// must be made before a set can be had. A set is built whole or not at all, then appended at the
// tail. The setters find a shape by id and write into it in place, returning null when the id is
// missing.
struct ShapeSetState {
  ElemPool* shapes;
  ElemPool* sets;
  CollShapeSet* head;
  CollShapeSet* tail;
} g_sets;

void identityAxes(CollVolume* v) {
  v->axisX = VEC3{1, 0, 0};
  v->axisY = VEC3{0, 1, 0};
  v->axisZ = VEC3{0, 0, 1};
}

}  // namespace

// Copies a volume, matrix word included, into shape `id`; an oriented box
// first gets identity axes and, unless its centre is kept, position 0.
static CollShape* copyVolume(CollShapeSet* set, int32_t id, CollVolume* volume, bool keepCentre) {
  if (volume->kind == COLL_OBOX) {
    if (!keepCentre) volume->pos = VEC3{0, 0, 0};
    identityAxes(volume);
  }
  // The rewrite above comes before this lookup, so the caller's oriented box is changed even when
  // the id is missing.
  CollShape* shape = COLL_findShape(set, id);
  if (shape) std::memcpy(&shape->volume, volume, sizeof(CollVolume));
  return shape;
}

int COLL_initShapeSets() {
  if (g_sets.shapes || g_sets.sets) return 0;
  std::memset(&g_sets, 0, sizeof g_sets);
  g_sets.shapes = POOL_create(sizeof(CollShape), COLL_SHAPES_PER_BLOCK);
  g_sets.sets = POOL_create(sizeof(CollShapeSet), COLL_SETS_PER_BLOCK);
  if (!g_sets.shapes || !g_sets.sets) DEBUG_halt();
  return 1;
}

void COLL_shutdownShapeSets() {
  g_sets.head = g_sets.tail = nullptr;
  POOL_destroy(g_sets.shapes);
  POOL_destroy(g_sets.sets);
  // Null pool pointers let COLL_initShapeSets run again and make COLL_newShapeSet return null.
  g_sets.shapes = g_sets.sets = nullptr;
}

CollShapeSet* COLL_firstShapeSet() { return g_sets.head; }

static void freeShapes(CollShape* shape) {
  while (shape) {
    // Read before the free, as the element belongs to the pool afterwards.
    CollShape* next = shape->next;
    POOL_free(g_sets.shapes, shape);
    shape = next;
  }
}

CollShapeSet* COLL_newShapeSet(uint32_t n) {
  // Only the low byte counts: 256 becomes 0 and gives no set, 257 gives one shape.
  n &= 0xff;
  if (n == 0 || !g_sets.sets) return nullptr;
  CollShapeSet* set = static_cast<CollShapeSet*>(POOL_alloc(g_sets.sets));
  if (!set) return nullptr;
  CollShape* first = nullptr;
  // Points at the link the next shape must fill, so the chain runs 1..n with no special case for
  // the first.
  CollShape** link = &first;
  for (uint32_t i = 1; i <= n; ++i) {
    CollShape* shape = static_cast<CollShape*>(POOL_alloc(g_sets.shapes));
    if (!shape) {
      // Each shape so far was linked with a null next, so the partial chain can be walked; the set
      // is not in the global list yet.
      freeShapes(first);
      POOL_free(g_sets.sets, set);
      return nullptr;
    }
    shape->id = static_cast<int32_t>(i);
    shape->next = nullptr;
    *link = shape;
    link = &shape->next;
  }
  set->count = static_cast<int32_t>(n);
  set->first = first;
  set->next = nullptr;
  if (g_sets.tail)
    g_sets.tail->next = set;
  else
    g_sets.head = set;
  g_sets.tail = set;
  return set;
}

void COLL_freeShapeSet(CollShapeSet* set) {
  CollShapeSet* previous = nullptr;
  for (CollShapeSet* s = g_sets.head; s; previous = s, s = s->next) {
    if (s != set) continue;
    if (previous)
      previous->next = s->next;
    else
      g_sets.head = s->next;
    // When the last set goes, the tail steps back, or becomes null if the set was the only one.
    if (g_sets.tail == s) g_sets.tail = previous;
    freeShapes(s->first);
    POOL_free(g_sets.sets, s);
    return;
  }
}

CollShape* COLL_findShape(CollShapeSet* set, int32_t id) {
  if (!set) return nullptr;
  const int32_t key = id & 0xff;
  for (CollShape* s = set->first; s; s = s->next)
    if ((s->id & 0xff) == key) return s;
  return nullptr;
}

CollShape* COLL_setShapeWithMatrix(CollShapeSet* set, int32_t id, CollVolume* volume, const MTX* matrix) {
  if (volume->kind == COLL_NONE) return nullptr;
  CollShape* shape = copyVolume(set, id, volume, false);
  if (!shape) return nullptr;
  if (matrix) {
    shape->matrix = *matrix;
    // Replaces the copied matrix word, so the caller's matrix need not outlive the call.
    shape->volume.matrix = &shape->matrix;
  } else {
    shape->volume.matrix = nullptr;
  }
  return shape;
}

CollShape* COLL_setShapeMatrix(CollShapeSet* set, int32_t id, const MTX* matrix) {
  CollShape* shape = COLL_findShape(set, id);
  if (!shape || !matrix) return nullptr;
  shape->matrix = *matrix;
  shape->volume.matrix = &shape->matrix;
  return shape;
}

CollShape* COLL_setShape(CollShapeSet* set, int32_t id, CollVolume* volume) {
  if (volume->kind == COLL_NONE) return nullptr;
  return copyVolume(set, id, volume, false);
}

CollShape* COLL_setShapeKeepCentre(CollShapeSet* set, int32_t id, CollVolume* volume) {
  return copyVolume(set, id, volume, true);
}
