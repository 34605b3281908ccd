// Writes world collision meshes (".wcd") from vertices and triangles.
//
// The file is a run of chunks {tag, size, data} (little-endian): the geometry
// chunk 0x434F424A, then, when any triangle carries tags (or when asked), the
// surface chunk 0x4350414C.
// Geometry: N (name words), V, F, H, the name zero-terminated and padded to N
//   words; V vertices (two zero words, x, y, z); F faces (a zero word, first
//   half-edge, unit normal x, y, z, surface record index: the face's own
//   index, -1 without a surface chunk); H = 3F half-edges (a zero word, start
//   vertex, twin or -1, next, face); four extra words.
// Surface chunk: R = F, then per face its items (code 0: n keys; code 1, 2, 3:
//   n (key, value) pairs) and the end mark -1.
// Triangles are given clockwise seen from +z; face f owns half-edges 3f,
// 3f + 1 and 3f + 2, starting at its first, second and third vertex. Twins
// pair the half-edges (a, b) and (b, a).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct WcdTag {
  uint32_t key;
  uint32_t value;  // an integer, or the bits of a float (code 3)
};

// Items of one code for one face.
struct WcdItems {
  int32_t code;  // 0 (keys only), 1, 2 or 3
  std::vector<WcdTag> tags;
};

struct WcdTriangle {
  int32_t v[3];
  std::vector<WcdItems> items;
};

struct WcdMesh {
  std::string name = "mesh";
  uint32_t extra[4] = {0, 0, 0, 0};
  std::vector<float> vertices;  // x, y, z per vertex
  std::vector<WcdTriangle> triangles;
  int surfaceChunk = -1;  // -1: when any triangle has items; 0 never; 1 always
};

// The records as they go to the file; tests change them to make broken files.
struct WcdHalfEdge {
  int32_t vertex, twin, next, face;
};
struct WcdFace {
  int32_t firstEdge;
  float normal[3];
  int32_t surface;
};
struct WcdLayout {
  std::string name;
  uint32_t extra[4];
  std::vector<float> vertices;
  std::vector<WcdFace> faces;
  std::vector<WcdHalfEdge> edges;
  bool hasSurfaces;
  std::vector<uint32_t> surfaceWords;  // R, then the items
};

struct WcdWriteOptions {
  int32_t unmutualTwin = -1;   // this half-edge's twin is pointed elsewhere
  int32_t openCycleFace = -1;  // this face's third half-edge does not lead back
  uint32_t surfaceWordsDropped = 0;  // words cut from the end of the surface chunk
  int64_t nameWords = -1;  // written in place of the real counts when >= 0
  int64_t vertexCount = -1;
  int64_t faceCount = -1;
  int64_t edgeCount = -1;
  std::vector<uint8_t> leadingChunk;  // whole chunk bytes written first
};

inline uint32_t WCD_key(const char* four) {
  return (uint32_t(uint8_t(four[0])) << 24) | (uint32_t(uint8_t(four[1])) << 16) | (uint32_t(uint8_t(four[2])) << 8) |
         uint32_t(uint8_t(four[3]));
}
uint32_t WCD_floatBits(float f);

// Items helpers: code 2 (integer value) and code 3 (float value) surfaces.
WcdItems WCD_surface(const char* key, int32_t value);
WcdItems WCD_floatSurface(const char* key, float value);

WcdLayout WCD_layout(const WcdMesh& mesh);
std::vector<uint8_t> WCD_write(const WcdLayout& layout, const WcdWriteOptions& options = WcdWriteOptions());
std::vector<uint8_t> WCD_build(const WcdMesh& mesh, const WcdWriteOptions& options = WcdWriteOptions());

// A w x h grid of squares `spacing` wide from (0, 0), each split into two
// triangles along its diagonal from (x, y) to (x + 1, y + 1); vertex (i, j)
// is i + j (w + 1) at height z0 + sx x + sy y. Square (i, j) holds
// triangles 2 (i + j w) and 2 (i + j w) + 1, the lower right one first.
WcdMesh WCD_gridMesh(int32_t w, int32_t h, float spacing, float z0 = 0.0f, float sx = 0.0f, float sy = 0.0f);

// A mesh from its text form (see tools/cmd/wcdtext.cpp). 0 with a message
// naming the line in `error` when the text is not understood.
int WCD_fromText(const char* text, WcdMesh* out, std::string* error);
