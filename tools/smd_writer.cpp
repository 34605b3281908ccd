/*
 * Serialises an octree of nodes into bytes, and makes the mesh batches, boxes and sample scene
 * that go with such a tree. SMD_write puts a 16 byte header before the records that writeNode
 * emits recursively. SMD_scene builds both halves together: objects go into the model in a fixed
 * order, and the tree's keys are the indices that this order gives them.
 */
#include "smd_writer.h"

#include <cmath>
#include <cstring>

namespace {

struct Out {
  std::vector<uint8_t> bytes;
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void f32(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    u32(w);
  }
};

// Writes the node and its subtree; `next` is the depth-first index the next
// record takes.
void writeNode(Out& out, const SmdNode& node, uint32_t& next) {
  // The node claims its index before its children are written, so next is already the index of the
  // first child. For a root with two children, the first of which has one child, the indices are
  // 0, 1, 2 and then 3 for the second child.
  next++;
  for (uint32_t v : node.values) out.u32(v);
  for (float f : node.box) out.f32(f);
  out.u32(static_cast<uint32_t>(node.key));
  for (uint32_t k = 0; k < 8; ++k) {
    const SmdNode::Child* child = nullptr;
    // The search makes slot order independent of the order in which children were added. If two
    // children share a slot, the last one is written.
    for (const SmdNode::Child& c : node.children)
      if (c.slot == k && !c.node.empty()) child = &c;
    if (!child) {
      out.u32(0);
      continue;
    }
    // The root holds index 0 and is nobody's child, which leaves the word 0 free for an empty
    // slot. An override changes just this word; the child's record still follows.
    out.u32(child->wordOverride >= 0 ? static_cast<uint32_t>(child->wordOverride) : next);
    writeNode(out, child->node[0], next);
  }
}

void put(std::vector<uint8_t>& b, float f) {
  uint8_t w[4];
  std::memcpy(w, &f, 4);
  b.insert(b.end(), w, w + 4);
}

// A box of 12 triangles over its eight corners.
void addCube(std::vector<std::array<float, 3>>& p, std::vector<uint16_t>& idx, float x0, float y0, float z0,
             float x1, float y1, float z1) {
  // Indices are offset by the vertices already present, so a box can be appended to a longer list.
  const auto base = static_cast<uint16_t>(p.size());
  for (int c = 0; c < 8; ++c) p.push_back({c & 1 ? x1 : x0, c & 2 ? y1 : y0, c & 4 ? z1 : z0});
  // Bit 0 of a corner number picks x1, bit 1 y1 and bit 2 z1. Each triangle winds so that its
  // right-handed normal points out of the box: 0, 2, 1 on the z0 side faces -z.
  static const uint16_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                         {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  for (const auto& f : kFaces)
    for (uint16_t k : f) idx.push_back(static_cast<uint16_t>(base + k));
}

}  // namespace

uint32_t SMD_nodeCount(const SmdNode& node) {
  uint32_t n = 1;
  for (const SmdNode::Child& c : node.children)
    if (!c.node.empty()) n += SMD_nodeCount(c.node[0]);
  return n;
}

// The child is copied in, so later changes must go through the answered reference, not the node
// passed in. The slot is stored unchecked and has to be 0 to 7 and unused in this parent.
SmdNode& SMD_addChild(SmdNode& parent, uint32_t slot, const SmdNode& child) {
  SmdNode::Child c;
  c.slot = slot;
  c.node.push_back(child);
  parent.children.push_back(c);
  return parent.children.back().node[0];
}

std::vector<uint8_t> SMD_write(const SmdDesc& desc) {
  Out out;
  for (char c : desc.tag) out.bytes.push_back(static_cast<uint8_t>(c));
  out.u32(0);
  out.u32(0);
  // The negative default marks an unset override, so that 0 can be forced as well. A lone root
  // makes a file of 16 + 116 + 32 = 164 bytes, the 32 being its eight child words.
  out.u32(desc.countOverride >= 0 ? static_cast<uint32_t>(desc.countOverride) : SMD_nodeCount(desc.root));
  uint32_t next = 0;
  writeNode(out, desc.root, next);
  return out.bytes;
}

std::array<float, 24> SMD_box(float minX, float minY, float minZ, float maxX, float maxY, float maxZ) {
  std::array<float, 24> b{};
  for (int c = 0; c < 8; ++c) {
    b[3 * c + 0] = c & 1 ? maxX : minX;
    b[3 * c + 1] = c & 2 ? minY : maxY;
    b[3 * c + 2] = c & 4 ? minZ : maxZ;
  }
  return b;
}

HxdBatch SMD_meshBatch(const std::string& material, const std::vector<std::array<float, 3>>& positions,
                       const std::vector<uint16_t>& indices,
                       const std::vector<std::array<float, 3>>* normals) {
  HxdBatch b;
  b.material = material;
  b.type = 2;
  b.primitiveType = 4;
  b.primitiveCount = static_cast<uint32_t>(indices.size() / 3);
  b.vertexCount = static_cast<uint32_t>(positions.size());
  b.streams.push_back({{{0, 2}, {1, 2}, {6, 1}}, 0});
  b.vertexSizes.push_back(32);
  std::vector<uint8_t> bytes;
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (size_t i = 0; i < positions.size(); ++i) {
    const auto& p = positions[i];
    for (int k = 0; k < 3; ++k) {
      put(bytes, p[k]);
      // The first vertex seeds both bounds; starting from the zeros would pull the box to the
      // origin for a mesh that lies away from it.
      if (i == 0 || p[k] < lo[k]) lo[k] = p[k];
      if (i == 0 || p[k] > hi[k]) hi[k] = p[k];
    }
    if (!normals) {
      put(bytes, 0);
      put(bytes, 1);
      put(bytes, 0);
      put(bytes, p[0]);
      put(bytes, p[2]);
      continue;
    }
    // The normals must be at least as many as the positions, as they are indexed alike.
    const auto& n = (*normals)[i];
    for (int k = 0; k < 3; ++k) put(bytes, n[k]);
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    // Ties go to z first, then y. A normal of (0, 1, 0) gives axis 1, and the coordinates are then
    // x and z.
    const int across = az >= ax && az >= ay ? 2 : ay >= ax ? 1 : 0;
    put(bytes, p[across == 0 ? 1 : 0]);
    put(bytes, p[across == 2 ? 1 : 2]);
  }
  b.buffers.push_back(bytes);
  b.indices = indices;
  b.box = SMD_box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  return b;
}

SmdScene SMD_scene(float size, uint32_t floorTriangles, uint32_t boxes) {
  SmdScene s;
  HxdDesc& d = s.model;
  d.textures = {"scene"};
  d.materials = {HXD_simpleMaterial("floor", 0), HXD_simpleMaterial("crate", 0)};
  d.materials[1].sortKey = 1;
  d.objectsPresent = true;
  d.objectFlags = 0;  // unnamed static objects, keyed by their index
  // Finds the smallest grid with at least the wanted triangles: for 100, n = 7 gives 98 and n = 8
  // gives 128, so 128 are made. Vertex numbers are 16 bits wide, which limits n to 255, or 130050
  // triangles.
  uint32_t n = 1;
  while (2 * n * n < floorTriangles) n++;
  std::vector<std::array<float, 3>> p;
  std::vector<uint16_t> idx;
  const float step = 2 * size / static_cast<float>(n);
  for (uint32_t z = 0; z <= n; ++z)
    for (uint32_t x = 0; x <= n; ++x) p.push_back({-size + step * x, 0.0f, -size + step * z});
  for (uint32_t z = 0; z < n; ++z)
    for (uint32_t x = 0; x < n; ++x) {
      const auto a = static_cast<uint16_t>(z * (n + 1) + x), b = static_cast<uint16_t>(a + 1),
                 c = static_cast<uint16_t>(a + n + 1), e = static_cast<uint16_t>(c + 1);
      // Both triangles of a cell wind so that their right-handed normals point up, towards +y.
      idx.insert(idx.end(), {a, c, b, b, c, e});
    }
  HxdObject floor;
  floor.levels = {{SMD_meshBatch("floor", p, idx)}};
  d.objects.push_back(floor);
  s.tree.root.box = SMD_box(-size, -1, -size, size, size, size);
  s.tree.root.key = 0;
  // The root has eight child slots, one for each box.
  if (boxes > 8) boxes = 8;
  for (uint32_t i = 0; i < boxes; ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(boxes ? boxes : 1);
    // Centres lie evenly on a circle of radius size / 2. With size 10 the first is at x = 5, z =
    // 0, and the box is 2 wide and 2 high.
    const float cx = std::cos(angle) * size * 0.5f, cz = std::sin(angle) * size * 0.5f, h = size * 0.1f;
    d.objects.push_back(SMD_cubeObject("crate", cx - h, 0, cz - h, cx + h, 2 * h, cz + h));
    SmdNode node;
    // The floor was added first as object 0, so box i is object i + 1; adding another object ahead
    // of the boxes would shift these keys.
    node.key = static_cast<int32_t>(i + 1);
    node.box = SMD_box(cx - h, 0, cz - h, cx + h, 2 * h, cz + h);
    SMD_addChild(s.tree.root, i, node);
  }
  d.lightsPresent = true;
  HxdLight lamp;
  lamp.name = "lamp";
  lamp.type = 3;
  lamp.matrix[13] = size;
  d.lights = {lamp};
  return s;
}

HxdObject SMD_cubeObject(const std::string& material, float x0, float y0, float z0, float x1, float y1, float z1) {
  std::vector<std::array<float, 3>> p;
  std::vector<uint16_t> i;
  addCube(p, i, x0, y0, z0, x1, y1, z1);
  HxdObject o;
  o.levels = {{SMD_meshBatch(material, p, i)}};
  // The sphere is worked out from the object's batches, so the levels must be filled before this.
  o.sphere = HXD_sphereAroundBatches(o);
  return o;
}
