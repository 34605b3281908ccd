// Writes scene octree files (".smd"): the tag "SCMD", two unused words and
// the node count, then the root node and its subtree depth first. Each node
// is 116 bytes (four stored words, eight box corners, the object key) and is
// followed, for child k = 0 to 7, by child word k and, when that word is not
// 0, the child's whole record at once.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "hxd_writer.h"

struct SmdNode {
  std::array<uint32_t, 4> values{};
  std::array<float, 24> box{};  // eight corners x, y, z
  int32_t key = -1;             // -1: no object
  // Child k of the tree, or none; children are written in slot order.
  struct Child {
    uint32_t slot = 0;  // 0 to 7
    std::vector<SmdNode> node;  // one node
    int64_t wordOverride = -1;  // written in place of the depth-first index when set
  };
  std::vector<Child> children;
};

struct SmdDesc {
  char tag[4] = {'S', 'C', 'M', 'D'};
  SmdNode root;
  int64_t countOverride = -1;  // written in place of the node count when set
};

std::vector<uint8_t> SMD_write(const SmdDesc& desc);
// Nodes in the tree, the root included.
uint32_t SMD_nodeCount(const SmdNode& node);
// Adds a child in the slot and answers it.
SmdNode& SMD_addChild(SmdNode& parent, uint32_t slot, const SmdNode& child);
// The eight corners of an axis-aligned box, in the renderer's corner order:
// corner c has x = max when bit 0 is set, y = min when bit 1 is set and
// z = min when bit 2 is set (else the other bound).
std::array<float, 24> SMD_box(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);

// A small scene: a model file holding a floor of `floorTriangles` triangles
// (a grid in y = 0 over -size .. size in x and z), `boxes` boxes (at most 8) standing
// on it (unnamed static objects 1, 2, ...) and one point light, with the octree
// that names them: a root over the whole floor keyed to the floor (object 0)
// and one child per box.
struct SmdScene {
  HxdDesc model;
  SmdDesc tree;
};
SmdScene SMD_scene(float size, uint32_t floorTriangles, uint32_t boxes);
// An indexed triangle list batch of position (usage 0), normal (usage 1)
// and texture coordinates, 32 bytes a vertex, from the positions given, and
// the box of the positions. Without `normals` every normal is (0, 1, 0) and
// the texture coordinates are x and z; with one normal per vertex the
// coordinates are the two axes across the normal's largest component.
HxdBatch SMD_meshBatch(const std::string& material, const std::vector<std::array<float, 3>>& positions,
                       const std::vector<uint16_t>& indices,
                       const std::vector<std::array<float, 3>>* normals = nullptr);
// An unnamed object of one batch: a box of 12 triangles, with the sphere
// around it (read when the file's objects are dynamic).
HxdObject SMD_cubeObject(const std::string& material, float x0, float y0, float z0, float x1, float y1, float z1);
