// World collision meshes: loading with every index checked, the walk across
// shared edges, the full search and the floor height.
#include "world/collision/wcoll.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/msg/sysmsg.h"
#include "world/loc/gamestate.h"

namespace {

// Slope thresholds of the angle between a face normal and +z (radians).
constexpr float kWallAngle = 1.553343f;    // 89 degrees
constexpr float kSteepAngle = 1.2217305f;  // 70 degrees
constexpr float kSlopeAngle = 0.7853982f;  // 45 degrees

constexpr uint32_t kVertexBytes = 20;
constexpr uint32_t kFaceBytes = 24;
constexpr uint32_t kEdgeBytes = 20;

uint32_t slopeClass(float nz) {
  const float angle = std::acos(nz);
  if (angle > kWallAngle) return WCOLL_SLOPE_WALL;
  if (angle > kSteepAngle) return WCOLL_SLOPE_STEEP;
  if (angle > kSlopeAngle) return WCOLL_SLOPE_SLOPE;
  return WCOLL_SLOPE_FLOOR;
}

float getF32(const uint8_t* p) {
  const uint32_t u = BYTES_getU32(p);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
int32_t getI32(const uint8_t* p) { return static_cast<int32_t>(BYTES_getU32(p)); }

bool finite(const VEC3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool inRange(int32_t i, int32_t count) { return i >= 0 && i < count; }

uint64_t align8(uint64_t n) { return (n + 7) & ~uint64_t(7); }

// The three half-edges of a face's cycle.
void faceEdges(const WcollMesh* m, const WcollFace* f, int32_t e[3]) {
  e[0] = f->firstEdge;
  e[1] = m->edges[e[0]].next;
  e[2] = m->edges[e[1]].next;
}

void faceVertices(const WcollMesh* m, const WcollFace* f, VEC3 v[3]) {
  int32_t e[3];
  faceEdges(m, f, e);
  for (int k = 0; k < 3; ++k) v[k] = m->vertices[m->edges[e[k]].vertex].pos;
}

// Every index of the topology lies in its table, each face is a closed cycle
// of three half-edges that name it, and twins are mutual across two faces.
bool topologyHolds(const WcollMesh* m, int32_t recordCount, bool hasTable) {
  for (int32_t i = 0; i < m->vertexCount; ++i)
    if (!finite(m->vertices[i].pos)) return false;
  for (int32_t i = 0; i < m->edgeCount; ++i) {
    const WcollHalfEdge& h = m->edges[i];
    if (!inRange(h.vertex, m->vertexCount) || !inRange(h.next, m->edgeCount) || !inRange(h.face, m->faceCount))
      return false;
    if (h.twin != -1 && !inRange(h.twin, m->edgeCount)) return false;
  }
  for (int32_t i = 0; i < m->faceCount; ++i) {
    const WcollFace& f = m->faces[i];
    if (!finite(f.normal) || !inRange(f.firstEdge, m->edgeCount)) return false;
    if (hasTable ? !inRange(f.surface, recordCount) : f.surface != -1) return false;
    int32_t e[3];
    faceEdges(m, &f, e);
    if (m->edges[e[2]].next != e[0] || e[0] == e[1] || e[1] == e[2] || e[0] == e[2]) return false;
    for (int k = 0; k < 3; ++k)
      if (m->edges[e[k]].face != i) return false;
  }
  for (int32_t i = 0; i < m->edgeCount; ++i) {
    const WcollHalfEdge& h = m->edges[i];
    int32_t e[3];
    faceEdges(m, &m->faces[h.face], e);
    if (e[0] != i && e[1] != i && e[2] != i) return false;  // not on its face's cycle
    if (h.twin == -1) continue;
    const WcollHalfEdge& t = m->edges[h.twin];
    if (t.twin != i || t.face == h.face) return false;
  }
  return true;
}

// The mesh of a geometry chunk, in its own block of whole pages, read-only;
// null when the chunk fails a check.
WcollMesh* buildMesh(const uint8_t* g, uint32_t size, WcollSurfaceTable* table) {
  if (size < 16) return nullptr;
  const uint32_t n = BYTES_getU32(g);
  const uint32_t v = BYTES_getU32(g + 4);
  const uint32_t f = BYTES_getU32(g + 8);
  const uint32_t h = BYTES_getU32(g + 12);
  const uint64_t need = 16 + 4ull * n + uint64_t(kVertexBytes) * v + uint64_t(kFaceBytes) * f +
                        uint64_t(kEdgeBytes) * h + 16;
  if (need > size) return nullptr;
  const uint8_t* name = g + 16;
  const void* end = std::memchr(name, 0, 4ull * n);
  if (!end) return nullptr;  // no terminator within its words
  const uint64_t nameLength = static_cast<const uint8_t*>(end) - name;

  const uint64_t edgesAt = align8(sizeof(WcollMesh));
  const uint64_t verticesAt = align8(edgesAt + uint64_t(sizeof(WcollHalfEdge)) * h);
  const uint64_t facesAt = align8(verticesAt + uint64_t(sizeof(WcollVertex)) * v);
  const uint64_t nameAt = align8(facesAt + uint64_t(sizeof(WcollFace)) * f);
  const uint64_t total = nameAt + nameLength + 1;
  if (total > 0x7fffffffu) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(MEM_allocPages(static_cast<uint32_t>(total), MEM_ZERO_FILL));
  if (!block) return nullptr;

  WcollMesh* m = reinterpret_cast<WcollMesh*>(block);
  m->edges = reinterpret_cast<WcollHalfEdge*>(block + edgesAt);
  m->vertices = reinterpret_cast<WcollVertex*>(block + verticesAt);
  m->faces = reinterpret_cast<WcollFace*>(block + facesAt);
  char* nameCopy = reinterpret_cast<char*>(block + nameAt);
  std::memcpy(nameCopy, name, nameLength);
  m->name = nameCopy;
  m->vertexCount = static_cast<int32_t>(v);
  m->faceCount = static_cast<int32_t>(f);
  m->edgeCount = static_cast<int32_t>(h);
  m->size = static_cast<uint32_t>(total);
  m->surfaces = table;

  const uint8_t* p = g + 16 + 4ull * n;
  for (uint32_t i = 0; i < v; ++i, p += kVertexBytes) {
    WcollVertex& out = m->vertices[i];
    out.index = static_cast<int32_t>(i);
    out.pos = VEC3{getF32(p + 8), getF32(p + 12), getF32(p + 16)};
  }
  for (uint32_t i = 0; i < f; ++i, p += kFaceBytes) {
    WcollFace& out = m->faces[i];
    out.index = static_cast<int32_t>(i);
    out.firstEdge = getI32(p + 4);
    out.normal = VEC3{getF32(p + 8), getF32(p + 12), getF32(p + 16)};
    out.surface = getI32(p + 20);
  }
  for (uint32_t i = 0; i < h; ++i, p += kEdgeBytes) {
    WcollHalfEdge& out = m->edges[i];
    out.index = static_cast<int32_t>(i);
    out.vertex = getI32(p + 4);
    out.twin = getI32(p + 8);
    out.next = getI32(p + 12);
    out.face = getI32(p + 16);
  }
  for (int k = 0; k < 4; ++k) m->extra[k] = BYTES_getU32(p + 4 * k);

  if (!topologyHolds(m, table ? table->recordCount : 0, table != nullptr)) {
    MEM_free(block);
    return nullptr;
  }
  for (uint32_t i = 0; i < f; ++i) m->faces[i].flags = slopeClass(m->faces[i].normal.z);
  MEM_protectPages(block, 1);
  return m;
}

// Height of the position above the face's plane; 0 on walls.
float heightAbove(const WcollMesh* m, const WcollFace* f, const VEC3* p) {
  if (f->flags == WCOLL_SLOPE_WALL) return 0.0f;
  const VEC3& a = m->vertices[m->edges[f->firstEdge].vertex].pos;
  const float dot = (p->x - a.x) * f->normal.x + (p->y - a.y) * f->normal.y + (p->z - a.z) * f->normal.z;
  return dot / f->normal.z;
}

void seat(WcollMesh* m, WorldCollideState* s, WcollFace* f) {
  s->face = f;
  faceVertices(m, f, s->vertices);
}

// P lies on the right of, or on, the directed edge (a, b).
bool insideEdge(const VEC3& p, const VEC3& a, const VEC3& b) {
  return (p.y - a.y) * (b.x - a.x) <= (p.x - a.x) * (b.y - a.y);
}

// The edge to cross: one P lies outside of that the segment Q-P crosses, else
// the first P lies outside of. -1 when P is inside.
int chooseEdge(const VEC3 v[3], const VEC3& q, const VEC3& p) {
  bool outside[3];
  int first = -1;
  for (int k = 0; k < 3; ++k) {
    outside[k] = !insideEdge(p, v[k], v[(k + 1) % 3]);
    if (outside[k] && first < 0) first = k;
  }
  if (first < 0) return -1;
  const float sx = p.x - q.x, sy = p.y - q.y;
  for (int k = 0; k < 3; ++k) {
    if (!outside[k]) continue;
    const VEC3& a = v[k];
    const VEC3& b = v[(k + 1) % 3];
    const float sa = sx * (a.y - q.y) - sy * (a.x - q.x);
    const float sb = sx * (b.y - q.y) - sy * (b.x - q.x);
    const bool across = (sa < 0.0f && sb > 0.0f) || (sa > 0.0f && sb < 0.0f);
    const bool qOnLine = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) == 0.0f;
    if (across || qOnLine) return k;
  }
  return first;
}

// Where Q-P meets the edge (a, b), when the lines are not nearly parallel and
// the meeting lies on both; z is interpolated along the edge.
bool crossingPoint(const VEC3& a, const VEC3& b, const VEC3& q, const VEC3& p, VEC3* out) {
  const float ex = b.x - a.x, ey = b.y - a.y;
  const float sx = p.x - q.x, sy = p.y - q.y;
  const float cross = ex * sy - ey * sx;
  if (!(((ex * ex + ey * ey) * (sx * sx + sy * sy)) * 1e-6f < cross * cross)) return false;
  const float wx = q.x - a.x, wy = q.y - a.y;
  const float u = (wx * sy - wy * sx) / cross;  // along the edge
  const float t = (wx * ey - wy * ex) / cross;  // along Q-P
  if (!(u >= 0.0f && u <= 1.0f && t >= 0.0f && t <= 1.0f)) return false;
  *out = VEC3{a.x + ex * u, a.y + ey * u, a.z + (b.z - a.z) * u};
  return true;
}

// Walks from the state's face towards P. 1 when a face was reached (also
// after giving up, when the full search at the located point re-seats the
// state), 0 when blocked.
int walk(WcollMesh* m, const VEC3* p, WorldCollideState* s, WcollWalkResult* r) {
  const VEC3 q = s->located;
  WcollFace* face = s->face;
  VEC3 v[3];
  std::memcpy(v, s->vertices, sizeof v);
  for (uint32_t step = 0; step < WCOLL_MAX_WALK; ++step) {
    const int k = chooseEdge(v, q, *p);
    if (k < 0) {
      r->face = face;
      r->status = WCOLL_LOCATED;
      return 1;
    }
    int32_t e[3];
    faceEdges(m, face, e);
    WcollHalfEdge* edge = &m->edges[e[k]];
    r->edge = edge;
    r->edgeStart = v[k];
    r->edgeEnd = v[(k + 1) % 3];
    r->face = face;
    if (edge->twin >= 0) {
      WcollFace* next = &m->faces[m->edges[edge->twin].face];
      if (WCOLL_facePassable(m, s, next->surface)) {
        face = next;
        faceVertices(m, face, v);
        continue;
      }
    }
    crossingPoint(r->edgeStart, r->edgeEnd, q, *p, &r->crossing);
    r->status = WCOLL_BLOCKED;
    return 0;
  }
  WCOLL_fullSearch(m, &q, s);
  r->face = s->face;
  r->status = WCOLL_LOCATED;
  return 1;
}

}  // namespace

WcollMesh* WCOLL_load(const char* name) {
  if (!name) return nullptr;
  char path[FILE_PATH_SIZE];
  const int written = std::snprintf(path, sizeof path, "%s.wcd", name);
  if (written < 0 || static_cast<uint32_t>(written) >= sizeof path) {
    FILE_reportNotLoaded("collision mesh", name, "the name is too long");
    return nullptr;
  }
  if (const char* why = FILE_whyUnreadable(path, nullptr)) {
    FILE_reportNotLoaded("collision mesh", path, "%s", why);
    return nullptr;
  }
  const uint32_t size = FILE_getPathSize(path);
  if (size > 0x7fffffffu) {
    FILE_reportNotLoaded("collision mesh", path, "the file is too large");
    return nullptr;
  }
  uint8_t* buffer = static_cast<uint8_t*>(MEM_alloc(size, MEM_FROM_TOP));
  if (!buffer) {
    FILE_reportNotLoaded("collision mesh", path, "no memory for %u bytes", size);
    return nullptr;
  }
  WcollMesh* mesh = nullptr;
  const char* why = FILE_CANNOT_BE_READ;
  if (FILE_readToBuffer(path, buffer, static_cast<int32_t>(size)) == static_cast<int32_t>(size)) {
    // A surface chunk that is there but cannot be read refuses the file.
    const bool hasSurfaces = GAMESTATE_findChunk(WCOLL_SURFACE_CHUNK, buffer, size, nullptr) != nullptr;
    WcollSurfaceTable* table = WCOLL_buildSurfaceTable(buffer, size);
    uint32_t geometrySize = 0;
    const void* geometry = GAMESTATE_findChunk(WCOLL_GEOMETRY_CHUNK, buffer, size, &geometrySize);
    if (!geometry)
      why = "it has no geometry chunk";
    else if (!table && hasSurfaces)
      why = "its surface chunk is damaged";
    else if (!(mesh = buildMesh(static_cast<const uint8_t*>(geometry), geometrySize, table)))
      why = "its geometry chunk is damaged";
    if (!mesh) WCOLL_freeSurfaceTable(table);
  }
  MEM_free(buffer);
  if (!mesh) FILE_reportNotLoaded("collision mesh", path, "%s", why);
  return mesh;
}

void WCOLL_free(WcollMesh* mesh) {
  if (!mesh) return;
  MEM_protectPages(mesh, 2);
  WCOLL_freeSurfaceTable(mesh->surfaces);
  MEM_free(mesh);
}

int WCOLL_pointInFace(const WcollMesh* mesh, const WcollFace* face, const VEC3* p) {
  VEC3 v[3];
  faceVertices(mesh, face, v);
  // Outside the triangle's x-y extent a point is outside it. The side tests
  // alone take an upright face (its x-y outline a line segment) to hold
  // every point of the whole line through it, however far away.
  const float x0 = std::fmin(v[0].x, std::fmin(v[1].x, v[2].x)), x1 = std::fmax(v[0].x, std::fmax(v[1].x, v[2].x));
  const float y0 = std::fmin(v[0].y, std::fmin(v[1].y, v[2].y)), y1 = std::fmax(v[0].y, std::fmax(v[1].y, v[2].y));
  if (p->x < x0 || p->x > x1 || p->y < y0 || p->y > y1) return 0;
  int below = 0, above = 0;
  for (int k = 0; k < 3; ++k) {
    const VEC3& a = v[k];
    const VEC3& b = v[(k + 1) % 3];
    const float side = (b.x - a.x) * (p->y - a.y) - (b.y - a.y) * (p->x - a.x);
    if (side < 0.0f) ++below;
    if (side > 0.0f) ++above;
  }
  return below == 0 || above == 0;
}

int WCOLL_fullSearch(WcollMesh* mesh, const VEC3* p, WorldCollideState* state) {
  WcollFace* best = nullptr;
  float bestHeight = 0.0f;
  for (int32_t i = 0; i < mesh->faceCount; ++i) {
    WcollFace* f = &mesh->faces[i];
    if (!WCOLL_pointInFace(mesh, f, p) || !WCOLL_facePassable(mesh, state, f->surface)) continue;
    const float d = std::fabs(heightAbove(mesh, f, p));
    if (!best || d < bestHeight) {
      best = f;
      bestHeight = d;
    }
  }
  if (!best) return 0;
  state->mesh = mesh;
  seat(mesh, state, best);
  state->located = *p;
  return 1;
}

int WCOLL_locate(WcollMesh* mesh, WorldCollideState* state, WcollWalkResult* result, const VEC3* position) {
  if (!state) return result->status;
  if (!state->face && !WCOLL_fullSearch(mesh, position, state)) return result->status;
  if (!walk(mesh, position, state, result)) return result->status;
  if (result->face != state->face) seat(mesh, state, result->face);
  const float d = heightAbove(mesh, state->face, position);
  state->located = VEC3{position->x, position->y, position->z - d};
  const int64_t behind = int64_t(TIME_getFrameCount()) - state->result.liftFrame;
  if (behind > 1 || behind < 0)
    state->result.lift = 0.0f;
  else
    state->located.z += state->result.lift;
  return result->status;
}

int WCOLL_locateCached(WcollMesh* mesh, WorldCollideState* state, WcollWalkResult* result, const VEC3* position) {
  if (!state || !state->face) return 0;
  walk(mesh, position, state, result);
  return result->status;
}
