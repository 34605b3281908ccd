// Node switches, nodes in a volume and nearest-node queries over a
// network's grid.
#pragma once
#include <cstdint>

#include "world/path/network.h"

struct CollVolume;

// Node switches: 1, or 0 when the index is not below the node count.
int PATH_enableNode(PathNetwork* net, int32_t node);
int PATH_disableNode(PathNetwork* net, int32_t node);
// The usable bit (0 for a bad index).
int PATH_isNodeEnabled(const PathNetwork* net, int32_t node);
// Sets or clears the usable bit of every node inside the volume (sphere,
// cylinder, axis-aligned or oriented box; other kinds do nothing).
void PATH_setNodesInVolume(PathNetwork* net, const CollVolume* volume, int usable);
void PATH_enableNodesInVolume(PathNetwork* net, const CollVolume* volume);
void PATH_disableNodesInVolume(PathNetwork* net, const CollVolume* volume);

// The grid cell of a position (column and row clamped to the grid).
int32_t PATH_cellOf(const PathNetwork* net, float x, float y);
// Distance to the nearest node (the free variant: usable node) of the
// position; `hint` is tried first when valid. No network, or one without
// nodes: out node -1 and -1. No grid: out node 0 and -1.
float PATH_findNearestNode(const PathNetwork* net, const VEC3* pos, int32_t* outNode, int32_t hint);
float PATH_findNearestFreeNode(const PathNetwork* net, const VEC3* pos, int32_t* outNode, int32_t hint);

