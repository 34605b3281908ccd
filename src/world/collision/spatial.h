// Spatial lists: sort-and-sweep lists of bounding spheres that find the
// nodes near a node. Nodes are kept in two doubly linked lists, one sorted by
// x and one by y, between two sentinels at the largest float; a query sweeps
// outwards from a node in x order, keeps the nodes inside the y window as
// well, and then checks the exact distance.
// Moving a node re-sorts it by walking its neighbours. Nothing is allocated
// after the list is made: nodes live in their owners.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct SpatialList;

struct SpatialNode {
  void* owner;      // the record the node stands for
  VEC3 position;    // centre of the bounding sphere
  float radius;     // 0..1000
  int32_t mark;     // query work mark: 0 idle, 1 in the x window, 2 in both
  SpatialList* list;  // the list the node is in, or null
  SpatialNode* xNext;
  SpatialNode* xPrev;
  SpatialNode* yNext;
  SpatialNode* yPrev;
  SpatialNode* resultNext;  // link of a query's result chain
  int32_t inList;           // 1 while in a list
};

struct SpatialList {
  uint32_t flags;  // bit 31 set at creation
  int32_t count;
  float largestRadius;  // the largest radius ever given to a node; never lowered
  // The sentinels' outward links point at themselves.
  SpatialNode low;   // at -3.4028235e38: head of both orders
  SpatialNode high;  // at +3.4028235e38: tail of both orders
  SpatialNode* resultHead;  // the last query's result chain
};

enum : uint32_t { SPATIAL_CREATED = 0x80000000u };
constexpr float SPATIAL_MAX_RADIUS = 1000.0f;

// Called with (found node, query node or null, user data); 1 stops the query.
typedef int (*SpatialCallback)(SpatialNode* found, SpatialNode* query, void* user);

SpatialList* COLL_spatialCreate();
// Removes every node, clears the flags and frees the list.
void COLL_spatialFree(SpatialList* list);
// 1 when inserted, 0 when refused: every coordinate strictly between the
// largest negative and positive float, the radius in [0, 1000], and the node
// not in a list already. Without a list only the checks are made.
int COLL_spatialInsert(SpatialList* list, float radius, const VEC3* position, SpatialNode* node);
// Only for a node of this list; the largest radius stays.
void COLL_spatialRemove(SpatialList* list, SpatialNode* node);
// 1 when moved, 0 when refused (position or radius out of range, or the node
// not in this list).
int COLL_spatialMove(SpatialList* list, SpatialNode* node, const VEC3* position);
// 1 when set, 0 when the node's position or the radius is out of range.
int COLL_spatialSetRadius(SpatialList* list, SpatialNode* node, float radius);
// The nodes whose spheres, with the query radius (0 or less: the node's
// own), touch the node's; nothing for a node not in this list.
void COLL_spatialQueryNode(SpatialList* list, SpatialNode* node, float radius, SpatialCallback callback,
                           void* user);
// Every node of the list closer to the centre than the radius plus its own;
// refused unless 0 < radius <= 1000 and the centre is finite. Walks the
// whole list.
void COLL_spatialQuerySphere(SpatialList* list, const VEC3* centre, float radius, SpatialCallback callback,
                             void* user);
