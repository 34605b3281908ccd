// Scene octrees: the "Octree" processor that culls a scene's static objects.
// A scene file (".smd") holds a tree of boxes, each node naming at most one
// object of the scene's model by its key. Once per camera and frame the
// processor walks the tree, drops every subtree whose box is outside the
// camera's frustum and hangs the visible objects with their draw items
// under the camera element. Sixteen camera caches remember, per node and per
// draw item, the frustum plane that rejected it last, which is tried first
// the next time. The objects the tree takes over leave the context's object
// set, so that the "TFC" processor does not see them.
//
// The node array is read-only once loaded; every per-camera value lives in
// the caches. Trees deeper than HX_OCTREE_MAX_DEPTH levels are refused, so
// the walk's recursion is bounded. Main thread only.
#pragma once
#include <cstdint>

struct HX_CAMERA;
struct HX_PLANE;
struct HX_CONTEXT;
struct HX_CONTEXT_ELEMENT;
struct HX_OBJECT;
struct HX_PROCESSOR;

enum {
  HX_OCTREE_CAMERAS = 16,
  HX_OCTREE_MAX_DEPTH = 64,
  HX_OCTREE_PROCESSOR_BYTES = 40,   // the byte count of a processor without data
  HX_OCTREE_HEADER_BYTES = 204,     // added for the data header
  HX_OCTREE_NODE_BYTES = 156,       // added per node
  HX_OCTREE_FILE_RECORD = 116,      // a node's record in the file, child words apart
  HX_OCTREE_NO_HINT = 255,
};

struct HX_OCTREE_NODE {
  int32_t index;  // in reading order
  HX_OBJECT* object;
  int32_t key;  // -1: no object
  uint32_t values[4];
  float box[8][3];
  HX_OCTREE_NODE* children[8];
};

struct HX_OCTREE_NODECACHE {
  uint32_t index;
  uint8_t hint;  // the plane that last rejected the node's box, 255 none
  uint8_t* itemHints;  // one per draw item of the node's object, or null
  uint32_t itemCount;
};

struct HX_OCTREE_SLOT {
  uint32_t useCount;
  HX_CAMERA* camera;
  HX_OCTREE_NODECACHE* nodes;
  uint8_t* hintBlock;  // every item hint of the slot
};

struct HX_OCTREE_DATA {
  HX_OCTREE_NODE* nodes;  // whole pages, read-only once loaded
  uint32_t count;         // from the header
  uint32_t read;
  HX_OCTREE_SLOT slots[HX_OCTREE_CAMERAS];
  // The objects the nodes took, in node order: the masks cleared every frame.
  uint32_t objectCount;
  HX_OBJECT** objects;
};

// A new processor of kind "Octree": not loaded, pass kind 0; null when the
// renderer pool is exhausted.
HX_PROCESSOR* hx_octreeCreate();
// Runs its free callback, then frees the record.
void hx_octreeFree(HX_PROCESSOR* processor);
// Load callback: `data` is the path of the scene file. A processor loaded
// before is unloaded first and its byte count restarts. A file that cannot
// be opened or that is malformed (see hx_octreeParse) leaves the processor
// not loaded and the context's objects where they are.
void hx_octreeLoad(HX_PROCESSOR* processor, HX_CONTEXT* context, void* data, int32_t zero);
// Free callback: frees the tree, the caches and the data header; not loaded,
// not enabled.
void hx_octreeUnload(HX_PROCESSOR* processor);
// Per-camera callback.
void hx_octreeCamera(HX_PROCESSOR* processor, HX_CONTEXT* context, HX_CONTEXT_ELEMENT* cameraElement);

// Builds the node array of the data from a whole scene file in memory.
// Answers 1, or 0 with nothing allocated when the file is too short for its
// header, counts no node, has more or fewer records than its count, is
// truncated, is deeper than HX_OCTREE_MAX_DEPTH, or has a child word that
// does not name the record that follows it.
int hx_octreeParse(HX_OCTREE_DATA* data, const uint8_t* bytes, uint32_t size);
// Frees the node array (writable again first).
void hx_octreeFreeNodes(HX_OCTREE_DATA* data);

// 0 when all eight corners are outside the plane, 1 when all are inside, 2
// otherwise.
int32_t hx_octreeBoxPlane(const float (*corners)[3], const HX_PLANE* plane);
// The box against the camera's six frustum planes: 0 outside, 1 inside, 2
// intersecting; the hint is tried first and is updated.
int32_t hx_octreeBoxTest(const float (*corners)[3], const HX_CAMERA* camera, uint8_t* hint);
// Plane tests made since the start (each hx_octreeBoxPlane call counts one).
extern uint64_t hx_octreePlaneTests;
