// World collision meshes: the walkable triangles of a level with their
// half-edges, and locating movers on them.
//
// A ".wcd" file (little-endian) is a run of chunks {tag, size, data} to the
// end of the file; the geometry chunk (WCOLL_GEOMETRY_CHUNK) and the surface
// chunk (see wcollsurface.h) are read, others skipped. Geometry chunk:
//   N (name size in words), V, F, H (vertex, face and half-edge counts),
//   the name (zero-terminated within its N words),
//   V vertices of 20 bytes: two words not read, x, y, z;
//   F faces of 24 bytes: a word not read, first half-edge, normal x, y, z,
//     surface record index;
//   H half-edges of 20 bytes: a word not read, start vertex, twin (-1 on a
//     boundary), next (around the same face), face;
//   four words kept in the mesh.
// Faces are triangles whose vertices run clockwise seen from above (+z).
//
// Every index is checked when loading: a file whose faces are not closed
// cycles of three half-edges, whose twins are not mutual, or whose vertices,
// normals or counts are out of order is refused.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"
#include "world/collision/wcollsurface.h"

enum : uint32_t {
  WCOLL_GEOMETRY_CHUNK = 0x434F424A,  // "JBOC" in file order
  WCOLL_MAX_WALK = 64,                // steps before a walk gives up
};

// Slope classes (face flags), from the angle between the normal and +z.
enum : uint32_t {
  WCOLL_SLOPE_FLOOR = 0,  // up to 45 degrees
  WCOLL_SLOPE_WALL = 2,   // above 89 degrees, and faces looking down
  WCOLL_SLOPE_STEEP = 4,  // above 70 degrees
  WCOLL_SLOPE_SLOPE = 8,  // above 45 degrees
};

// Walk status.
enum : int32_t {
  WCOLL_LOCATED = 0,
  WCOLL_BLOCKED = 1,
};

constexpr float WCOLL_MAX_LIFT = 0.05f;

struct WcollVertex {
  int32_t index;
  VEC3 pos;
};

struct WcollFace {
  int32_t index;
  VEC3 normal;
  int32_t firstEdge;
  uint32_t flags;   // slope class
  int32_t surface;  // face record index in the surface table
};

struct WcollHalfEdge {
  int32_t index;
  uint32_t flags;  // 0
  int32_t vertex;  // start vertex
  int32_t twin;    // -1 on a boundary
  int32_t next;
  int32_t face;
};

// One block of whole pages, read-only once loaded.
struct WcollMesh {
  const char* name;
  uint32_t extra[4];
  int32_t edgeCount;
  int32_t vertexCount;
  int32_t faceCount;
  WcollHalfEdge* edges;
  WcollVertex* vertices;
  WcollFace* faces;
  uint32_t size;  // bytes of the block
  WcollSurfaceTable* surfaces;  // allocated apart and writable; null without
};

// The outcome of a walk; it is the tail of a WorldCollideState, and can stand
// alone for walks that must not change a state.
struct WcollWalkResult {
  WcollFace* face;      // face reached (or the face the walk stopped on)
  WcollHalfEdge* edge;  // the edge crossed last, or the blocking one
  VEC3 edgeStart;
  VEC3 edgeEnd;
  VEC3 crossing;        // where the walk met the blocking edge
  int32_t status;       // WCOLL_LOCATED, WCOLL_BLOCKED
  float lift;           // floor lift, 0 .. WCOLL_MAX_LIFT
  int32_t liftFrame;    // the frame count when the lift was last raised
};

// A mover's record: zero when reset.
struct WorldCollideState {
  WcollMesh* mesh;
  WcollFace* face;   // null when not located
  VEC3 vertices[3];  // of the current face
  VEC3 located;      // x, y of the last located position; the floor under it
  uint32_t moverFlags;   // bit 0 standing, bit 1 falling
  uint32_t messageMask;  // surface bits whose messages are sent
  uint32_t activeMask;   // surface bits that block the walk
  WcollWalkResult result;
};

// Reads "<name>.wcd"; null when the file is missing, has no geometry chunk,
// fails a check, or memory cannot be had.
WcollMesh* WCOLL_load(const char* name);
void WCOLL_free(WcollMesh* mesh);

// Locates the position for the state: a full search when the state has no
// face (nothing more when none is found), then the walk from its face. A
// reached walk moves the state to the face and sets the located point to the
// plane's height under the position (raised by the lift when it was raised
// this frame or the last). Answers the result's status (untouched without a
// state, or when no face is found).
int WCOLL_locate(WcollMesh* mesh, WorldCollideState* state, WcollWalkResult* result, const VEC3* position);
// The walk from the state's face to the position, into `result` only; the
// state changes only when the walk gives up (its full search). 0 without a
// state or a face.
int WCOLL_locateCached(WcollMesh* mesh, WorldCollideState* state, WcollWalkResult* result, const VEC3* position);
// 1 when the x-y position lies inside the face or on its edges, either
// winding.
int WCOLL_pointInFace(const WcollMesh* mesh, const WcollFace* face, const VEC3* position);
// The full search: the passable face under or over the position whose plane
// is nearest in height (walls count as 0), taken as the state's face with
// the position as its located point. 1 when one was found.
int WCOLL_fullSearch(WcollMesh* mesh, const VEC3* position, WorldCollideState* state);
