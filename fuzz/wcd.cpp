// Feeds arbitrary bytes to the world collision loader as a ".wcd" file. A mesh
// it accepts must hold only indices inside its tables; locating, walking,
// binding surfaces and sending their messages over it must stay inside them
// too, and freeing it must give every block back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_setup.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "standalone.h"
#include "world/collision/wcoll.h"

namespace {

uint64_t g_sink;

void bringUp() {
  static bool up = false;
  if (up) return;
  fuzzsetup::startFiles("ember-fuzz-wcd", 16u << 20);
  standalone::startMessages();
  up = true;
}

uint32_t usedBlocks() {
  MemTotals totals;
  MEM_getTotals(&totals);
  return totals.usedCount;
}

void check(const WcollMesh* m) {
  for (int32_t i = 0; i < m->faceCount; ++i) {
    const WcollFace& f = m->faces[i];
    if (f.firstEdge < 0 || f.firstEdge >= m->edgeCount) __builtin_trap();
    int32_t e = f.firstEdge;
    for (int k = 0; k < 3; ++k) {
      const WcollHalfEdge& h = m->edges[e];
      if (h.face != i || h.vertex < 0 || h.vertex >= m->vertexCount) __builtin_trap();
      if (h.twin != -1 && (h.twin < 0 || h.twin >= m->edgeCount || m->edges[h.twin].twin != e)) __builtin_trap();
      e = h.next;
    }
    if (e != f.firstEdge) __builtin_trap();
    if (m->surfaces && (f.surface < 0 || f.surface >= m->surfaces->recordCount)) __builtin_trap();
  }
}

void exercise(WcollMesh* m) {
  check(m);
  static const char* const kNames[] = {"FUZZ_SURF_A", "FUZZ_SURF_B"};
  SurfaceBinding bindings[3] = {};
  if (const WcollSurfaceTable* t = m->surfaces) {
    for (int k = 0; k < 2 && k < t->surfaceCount; ++k)
      bindings[k] = SurfaceBinding{t->surfaces[t->surfaceCount - 1 - k].key, k == 0 ? 3u : 1u, kNames[k]};
    if (bindings[0].key == 0) bindings[0] = SurfaceBinding{};
    if (bindings[1].key == 0) bindings[1] = SurfaceBinding{};
  }
  WorldCollideState s;
  std::memset(&s, 0, sizeof s);
  WCOLL_bindSurfaces(m, &s, bindings);

  // Probes: the vertices' own positions, centres of faces and far points.
  const int32_t n = m->faceCount < 16 ? m->faceCount : 16;
  int32_t previous = -1;
  for (int32_t i = 0; i < n; ++i) {
    const WcollFace& f = m->faces[(i * 7919) % m->faceCount];
    const VEC3& a = m->vertices[m->edges[f.firstEdge].vertex].pos;
    const VEC3 p{a.x + 0.01f, a.y - 0.01f, a.z};
    WcollWalkResult cached;
    std::memset(&cached, 0, sizeof cached);
    WCOLL_locateCached(m, &s, &cached, &p);
    WCOLL_locate(m, &s, &s.result, &p);
    const VEC3 far{-p.x * 3.0f + 1e3f, p.y * 2.0f, p.z};
    WCOLL_locate(m, &s, &s.result, &far);
    if (s.face) {
      if (s.face < m->faces || s.face >= m->faces + m->faceCount) __builtin_trap();
      g_sink += static_cast<uint64_t>(s.located.z > 0.0f);
      const int32_t record = s.face->surface;
      WCOLL_surfaceTransition(m, nullptr, &s, previous, record);
      WCOLL_surfaceContact(m, nullptr, &s, record);
      previous = record;
    }
    if (s.result.status == WCOLL_BLOCKED) g_sink += static_cast<uint64_t>(s.result.crossing.x > 0.0f);
  }
  WCOLL_unbindSurfaces(bindings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > 0x10000) return 0;
  if (FILE_save("fuzz.wcd", data, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) std::abort();
  // Blocks the message registry keeps for the declared names are not the
  // mesh's: only what loading took must come back.
  uint32_t blocks = usedBlocks();
  if (WcollMesh* m = WCOLL_load("fuzz")) {
    const uint32_t loaded = usedBlocks();
    exercise(m);
    blocks += usedBlocks() - loaded;
    WCOLL_free(m);
  }
  if (usedBlocks() != blocks) __builtin_trap();
  return 0;
}
