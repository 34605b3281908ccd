// Writes model files (".hxd") from a description: texture names, materials
// with their passes and stages, bones, objects with levels of detail and
// their indexed, unindexed or billboard batches, and lights, in the order the
// loader reads them: header (64 bytes), directory, texture chunk, 'MAT_'
// chunks, 'BONI', 'OBJI' with each 'OBJ_' followed by its 'PB__' chunks,
// 'LITI'. Directory sizes are whole chunk sizes, headers included; every
// chunk header has version 0 unless a description asks otherwise.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A vertex element: usage code and type code (the loader reads no more).
struct HxdElement {
  uint32_t usage = 0, type = 2;
};

struct HxdStage {
  int32_t texture = 0;  // index into the file's texture list; -5 the previous frame
  int32_t texCoord = 0, transformKind = 0, addressU = 1, addressV = 1, kept = 0;
  int32_t minFilter = 2, magFilter = 2, combine = 4;
  int32_t program = -1;  // byte offset into the material's program data
};

struct HxdPass {
  uint32_t cull = 0, blend = 0, depthTest = 1, depthWrite = 1, alphaTest = 0;
  float alphaRef = 0.5f;
  uint32_t unlit = 0, fog = 0;
  std::string modifier;            // empty: none
  std::vector<uint8_t> params;     // modifier parameters
  std::vector<uint32_t> streamValues;              // per device stream: the batch stream feeding it
  std::vector<std::vector<HxdElement>> records;    // element record i belongs to stream i
  std::vector<std::vector<uint8_t>> indices;       // per stream: indices into its record
  std::vector<HxdStage> stages;
  // Sizes written in place of the real ones when set (malformed files).
  int64_t stageCountOverride = -1;
};

struct HxdMaterial {
  std::string name;
  int32_t sortKey = 0;
  int32_t value80 = 0;
  int32_t value84 = 0;  // negative: a projection receiver
  uint32_t version = 0;
  std::vector<uint32_t> programs;  // texture-coordinate program words
  std::vector<std::vector<HxdElement>> streams;  // vertex information
  std::vector<HxdPass> passes;
  int64_t passCountOverride = -1;
};

struct HxdBatch {
  std::string material;
  uint32_t flags = 0;
  std::array<float, 24> box{};  // eight corners x, y, z
  uint32_t version = 0;
  uint32_t type = 2;           // 1 unindexed, 2 indexed, 0x80000000 billboards
  uint32_t primitiveType = 4;  // 4 list, 5 strip
  uint32_t primitiveCount = 0; // billboards: the billboard count
  std::vector<int32_t> palette;
  uint32_t vertexCount = 0;
  uint32_t skinned = 0;  // weights per vertex
  struct Stream {
    std::vector<HxdElement> elements;
    uint32_t buffer = 0;
  };
  std::vector<Stream> streams;
  std::vector<uint32_t> vertexSizes;          // per vertex buffer
  std::vector<std::vector<uint8_t>> buffers;  // per vertex buffer: vertexCount x size bytes
  std::vector<uint16_t> indices;              // 3 per triangle (list) or count + 2 (strip)
  std::vector<uint8_t> billboardInfo;
};

struct HxdObject {
  std::string name;
  std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::array<float, 4> sphere{};
  std::vector<std::vector<HxdBatch>> levels;
};

struct HxdLight {
  std::string name;
  int32_t index = 0;
  std::array<float, 16> matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  uint32_t on = 1, projector = 0;
  uint32_t type = 2;  // 1 spot, 2 directional, 3 point, 4 ambient
  std::array<float, 3> colour{1, 1, 1};
  int32_t value160 = 0;
  float fov = 0, nearRange = 1, farRange = 1000;
  uint32_t sceneProjection = 1, objectProjection = 1;
  int32_t projectorTexture = -1, attenuationTexture = -1;
  std::string material;  // projector map material, empty for none
  int32_t mapWidth = 0, mapHeight = 0;
  int32_t value264 = 0, receiver = 1, grayscale = 0;
  float aspect = 1, staticScale = 1, dynamicScale = 1;
};

struct HxdDesc {
  // A texture chunk is written when there are textures or materials, or
  // when this is set.
  bool textureChunk = false;
  std::vector<std::string> textures;
  std::vector<HxdMaterial> materials;
  bool bones = false;
  std::vector<std::string> boneNames;
  std::vector<std::array<float, 16>> boneMatrices;  // identity when missing
  bool objectsPresent = false;
  uint32_t objectFlags = 3;  // bit 0 named, bit 1 dynamic, bit 2 sphere given
  std::vector<HxdObject> objects;
  bool lightsPresent = false;
  std::vector<HxdLight> lights;
};

std::vector<uint8_t> HXD_write(const HxdDesc& desc);
// A model of one empty object of this name: what a character needs to carry
// its skeleton's links.
HxdDesc HXD_oneObject(const char* name);
// A model of every kind of content the loader reads: two textures ("wood" and
// "stone"), three materials ("bark", "rock" with a program block, "glass"),
// two bones with a frame-0 matrix, the named dynamic objects "trunk" (two
// levels) and "crown" with indexed, strip, skinned and billboard batches, and
// the lights "sun", "lamp" and the projector "beam" (on texture 0).
HxdDesc HXD_fullModel();

// The smallest model whose material the graphics device refuses: one
// material, "refused", of one pass without stages, drawn by `modifier` (empty:
// none). The pass's stream lists a position, a normal and an element of usage
// code 2, which the usage table lacks, so that it takes the previous
// element's usage: the declaration gives the normal twice, which no device
// takes. With "SUNLIGHT_1_D3D" it is the model fuzz target's finding.
HxdDesc HXD_refusedDeclaration(const std::string& modifier);

// Helpers for the usual pieces.
// One pass of one stage on texture `texture`, one stream of position,
// normal and texture coordinates.
HxdMaterial HXD_simpleMaterial(const std::string& name, int32_t texture);
// An indexed triangle list of `triangles` triangles over `vertices` vertices
// of position, normal and texture coordinates (32 bytes each); with
// `weights` above 0 a second stream carries that many weights and indices.
HxdBatch HXD_triangleBatch(const std::string& material, uint32_t vertices, uint32_t triangles, uint32_t weights = 0);
// A strip of `primitives` triangles.
HxdBatch HXD_stripBatch(const std::string& material, uint32_t vertices, uint32_t primitives);
// A billboard batch of `count` billboards: its information block holds the
// default flags (bit n has the value 1 << n, bit 1 the push distance to bit 9
// the texture extent) with the values of the bits set, in that order (the
// colour as its word's bits), no per-billboard values, and the billboards at
// (i, 0, 0). `primitiveInfo` is the facing mode and orientation word.
HxdBatch HXD_billboardBatch(const std::string& material, uint32_t count, uint32_t flags,
                            const std::vector<float>& values, uint32_t primitiveInfo = 0);

// The bounding sphere of an object: centred on the middle of the boxes of
// all its batches (every level), reaching their farthest corner: with boxes
// that hold their batches' vertices (as SMD_meshBatch gives them) it holds
// every vertex, and culling keeps the object while any of it is in view.
// Zero for an object without batches.
std::array<float, 4> HXD_sphereAroundBatches(const HxdObject& object);

// Releases every model, object, light and material of the resource database
// whatever its count, then purges: what tests, benchmarks and the fuzz
// target call between loads so that no device object stays alive.
void HXD_releaseAll();
