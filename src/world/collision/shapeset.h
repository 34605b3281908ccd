// Collision shape sets: numbered lists of collision volumes, each with an
// identifier and a matrix of its own, taken from two element pools made at
// game start. Every set in use is in one global list.
#pragma once
#include <cstdint>

#include "world/collision/volume.h"

struct CollShape {
  CollVolume volume;  // its matrix points at `matrix` once one is given
  int32_t id;         // 1..n within its set, compared as a byte
  CollShape* next;
  MTX matrix;
};

struct CollShapeSet {
  int32_t count;  // 1..255
  CollShape* first;  // shapes in id order 1, 2, ... n
  CollShapeSet* next;  // global list of sets
};

enum {
  COLL_SHAPES_PER_BLOCK = 254,
  COLL_SETS_PER_BLOCK = 100,
};

// Once: 0 when the pools exist already, else makes them (ending the process
// through DEBUG_halt when it cannot) and returns 1.
int COLL_initShapeSets();
// Clears the list and destroys both pools; sets still held become invalid.
void COLL_shutdownShapeSets();
// A set of n shapes (n taken as a byte; 0 gives none) numbered 1..n,
// appended to the global list. The shapes' volumes are not initialised.
CollShapeSet* COLL_newShapeSet(uint32_t n);
// Returns the shapes and the set to their pools when the set is in the
// global list; any other set is left alone.
void COLL_freeShapeSet(CollShapeSet* set);
// Copies the volume and the matrix into shape `id` and points the volume at
// the shape's matrix copy. Kind 0 gives none; an oriented box is first
// rewritten, in the caller's volume too, to position 0 and identity axes so
// that the matrix alone places it. The shape, or none for a missing id.
CollShape* COLL_setShapeWithMatrix(CollShapeSet* set, int32_t id, CollVolume* volume, const MTX* matrix);
// Copies the matrix into shape `id` and points its volume at it.
CollShape* COLL_setShapeMatrix(CollShapeSet* set, int32_t id, const MTX* matrix);
// Copies the volume with its matrix word as given; kind 0 gives none; an
// oriented box is rewritten as above.
CollShape* COLL_setShape(CollShapeSet* set, int32_t id, CollVolume* volume);
// As COLL_setShape without the kind-0 check; an oriented box keeps its
// position and gets identity axes.
CollShape* COLL_setShapeKeepCentre(CollShapeSet* set, int32_t id, CollVolume* volume);
// The shape whose id equals the low byte of id, or none.
CollShape* COLL_findShape(CollShapeSet* set, int32_t id);

// The first set of the global list (for iteration and checks).
CollShapeSet* COLL_firstShapeSet();
