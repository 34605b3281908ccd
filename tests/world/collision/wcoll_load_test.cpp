// Loading world collision meshes: what the writer wrote comes back, faces are
// classed by slope, and every inconsistent file is refused without a trace.
#include <cmath>
#include <functional>

#include "platform/system.h"
#include "shell/core/memory.h"
#include "world/wcoll_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using WcollLoadTest = WcollTest;

// The number of blocks in use across the whole allocator. The refusal test compares it before and
// after a load, so a block kept by a failed load shows up as a difference.
uint32_t usedBlocks() {
  MemTotals totals;
  MEM_getTotals(&totals);
  return totals.usedCount;
}

// A 2 x 1 grid with surfaces on every face.
WcdMesh smallMesh() {
  WcdMesh m = WCD_gridMesh(2, 1, 1.0f, 0.5f, 0.25f, 0.0f);
  m.name = "yard";
  m.extra[0] = 7, m.extra[3] = 0xDEADBEEF;
  // The value alternates between 0 and 1, so the four faces get four records but share two
  // distinct surfaces.
  for (size_t i = 0; i < m.triangles.size(); ++i) m.triangles[i].items.push_back(WCD_surface("grnd", int32_t(i % 2)));
  return m;
}

TEST_F(WcollLoadTest, TheWrittenMeshComesBackAsWritten) {
  const WcdMesh written = smallMesh();
  // The expected values come from the writer's own layout of the same mesh, so the comparisons
  // below check that the loader changes nothing on the way in.
  const WcdLayout layout = WCD_layout(written);
  WcollMesh* m = load(written);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "yard");
  EXPECT_EQ(m->extra[0], 7u);
  EXPECT_EQ(m->extra[3], 0xDEADBEEFu);
  // 2 x 1 squares have 3 x 2 corners, two triangles per square and three half-edges per triangle:
  // 6, 4 and 12.
  ASSERT_EQ(m->vertexCount, 6);
  ASSERT_EQ(m->faceCount, 4);
  ASSERT_EQ(m->edgeCount, 12);
  for (int32_t i = 0; i < m->vertexCount; ++i) {
    EXPECT_EQ(m->vertices[i].index, i);
    EXPECT_EQ(m->vertices[i].pos.x, layout.vertices[3 * i]);
    EXPECT_EQ(m->vertices[i].pos.y, layout.vertices[3 * i + 1]);
    EXPECT_EQ(m->vertices[i].pos.z, layout.vertices[3 * i + 2]);
  }
  for (int32_t i = 0; i < m->faceCount; ++i) {
    const WcollFace& f = m->faces[i];
    EXPECT_EQ(f.index, i);
    EXPECT_EQ(f.firstEdge, layout.faces[i].firstEdge);
    EXPECT_EQ(f.normal.x, layout.faces[i].normal[0]);
    EXPECT_EQ(f.normal.y, layout.faces[i].normal[1]);
    EXPECT_EQ(f.normal.z, layout.faces[i].normal[2]);
    // Every face has items, so record i belongs to face i.
    EXPECT_EQ(f.surface, i);
    // The plane rises by 0.25 per unit, which tilts the normal about 14 degrees from +z, well
    // inside the floor class.
    EXPECT_EQ(f.flags, WCOLL_SLOPE_FLOOR);
  }
  for (int32_t i = 0; i < m->edgeCount; ++i) {
    const WcollHalfEdge& h = m->edges[i];
    EXPECT_EQ(h.index, i);
    EXPECT_EQ(h.flags, 0u);
    EXPECT_EQ(h.vertex, layout.edges[i].vertex);
    EXPECT_EQ(h.twin, layout.edges[i].twin);
    EXPECT_EQ(h.next, layout.edges[i].next);
    EXPECT_EQ(h.face, layout.edges[i].face);
  }
  // The topology the writer computed: the shared diagonal of square 0 and
  // the edge between the squares are twins; the rim is open.
  // Face 0 is (0, 4, 1), face 1 (0, 3, 4), face 2 (1, 5, 2), face 3 (1, 4, 5).
  EXPECT_EQ(m->edges[0].twin, 5);   // 0 -> 4 against 4 -> 0
  EXPECT_EQ(m->edges[1].twin, 9);   // 4 -> 1 against 1 -> 4
  EXPECT_EQ(m->edges[2].twin, -1);  // 1 -> 0 on the rim
  // The normal of a tilted plane z = 0.5 + 0.25 x is unit and looks up.
  EXPECT_NEAR(m->faces[0].normal.x, -0.25f / std::sqrt(1.0625f), 1e-6);
  EXPECT_NEAR(m->faces[0].normal.z, 1.0f / std::sqrt(1.0625f), 1e-6);
  ASSERT_NE(m->surfaces, nullptr);
  EXPECT_EQ(m->surfaces->recordCount, 4);
  EXPECT_EQ(m->surfaces->surfaceCount, 2);
}

TEST_F(WcollLoadTest, FacesAreClassedBySlope) {
  struct Case {
    double degrees;  // the angle of the normal from +z
    uint32_t slope;
  };
  const Case cases[] = {
      {0.0, WCOLL_SLOPE_FLOOR}, {30.0, WCOLL_SLOPE_FLOOR}, {45.0, WCOLL_SLOPE_FLOOR},
      {60.0, WCOLL_SLOPE_SLOPE}, {80.0, WCOLL_SLOPE_STEEP}, {89.5, WCOLL_SLOPE_WALL},
      {180.0, WCOLL_SLOPE_WALL},  // (0, 0, -1): looking down
  };
  for (const Case& c : cases) {
    // Just the stored normal of face 0 is replaced while its vertices stay flat. The class must
    // therefore come from the normal in the file and not from the triangle's shape.
    WcdLayout l = WCD_layout(WCD_gridMesh(1, 1, 1.0f));
    const double a = c.degrees * 3.14159265358979323846 / 180.0;
    l.faces[0].normal[0] = 0.0f;
    // The normal is turned about the x axis: 0 degrees gives (0, 0, 1), 60 gives about (0, -0.87,
    // 0.5) and 180 gives (0, 0, -1). It stays of unit length, so z is the cosine of the angle.
    l.faces[0].normal[1] = static_cast<float>(-std::sin(a));
    l.faces[0].normal[2] = static_cast<float>(std::cos(a));
    WcollMesh* m = loadBytes(WCD_write(l));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->faces[0].flags, c.slope) << c.degrees << " degrees";
    // Face 1 keeps its upward normal, which shows that each face is classed by itself.
    EXPECT_EQ(m->faces[1].flags, WCOLL_SLOPE_FLOOR);
  }
}

TEST_F(WcollLoadTest, OtherChunksAreSkippedAndASurfaceChunkIsOptional) {
  WcdWriteOptions options;
  // An unknown chunk: a four-byte tag, the payload size 3 in little-endian order, then three
  // bytes. The next chunk starts at byte 11, so the loader can't rely on chunks being aligned.
  options.leadingChunk = {'X', 'Y', 'Z', 'W', 3, 0, 0, 0, 1, 2, 3};
  WcollMesh* m = load(WCD_gridMesh(1, 1, 1.0f), options);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->faceCount, 2);
  EXPECT_EQ(m->surfaces, nullptr);
  EXPECT_EQ(m->faces[0].surface, -1);
}

TEST_F(WcollLoadTest, TheMeshLiesInItsOwnReadOnlyPages) {
  // The two small blocks are allocated before and after the load so that they could land next to
  // the mesh. If the mesh shared a page with them, protecting it would make the writes below
  // fault.
  void* before = MEM_alloc(64, 0);
  WcollMesh* m = load(WCD_gridMesh(20, 20, 1.0f));  // well over a page
  void* after = MEM_alloc(64, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m) % PF_pageSize(), 0u);
  EXPECT_GT(m->size, PF_pageSize());
  std::memset(before, 1, 64);  // the neighbours stay writable
  std::memset(after, 2, 64);
  // The pointer isn't const, so the compiler lets the write through and the page protection has to
  // stop it. EXPECT_DEATH runs the statement in a child process, so this test goes on afterwards.
  WcollFace* face = m->faces;
  EXPECT_DEATH(face->flags = 9, "");
  MEM_free(before);
  MEM_free(after);
}

TEST_F(WcollLoadTest, MissingOrEmptyFilesGiveNone) {
  EXPECT_EQ(WCOLL_load("nothing"), nullptr);
  EXPECT_EQ(loadBytes({}), nullptr);
  // A surface chunk alone: no geometry.
  WcdMesh m = smallMesh();
  std::vector<uint8_t> bytes = WCD_build(m);
  // Bytes 4 to 7 hold the size of the first chunk's payload, without its 8-byte header. The top
  // byte is widened to unsigned first, since shifting a promoted int by 24 could reach the sign
  // bit.
  const uint32_t geometrySize = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (uint32_t(bytes[7]) << 24);
  // Dropping the header and payload of the geometry chunk leaves the surface chunk at the front of
  // the file.
  bytes.erase(bytes.begin(), bytes.begin() + 8 + geometrySize);
  EXPECT_EQ(loadBytes(bytes), nullptr);
}

// One case per check: each breaks one thing of a good file.
TEST_F(WcollLoadTest, InconsistentFilesAreRefusedAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    // A case can change the layout, for values the writer simply stores, or the write options, for
    // damage done while writing, such as a count that disagrees with the data.
    std::function<void(WcdLayout*, WcdWriteOptions*)> breakIt;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"twin out of range", [](WcdLayout* l, WcdWriteOptions*) { l->edges[2].twin = 12; }},
      {"twin below -1", [](WcdLayout* l, WcdWriteOptions*) { l->edges[2].twin = -2; }},
      {"twin not mutual", [](WcdLayout*, WcdWriteOptions* o) { o->unmutualTwin = 0; }},
      {"twin on its own face",
       [](WcdLayout* l, WcdWriteOptions*) {
         // Half-edges 0 and 1 both belong to face 0. They name each other, and their former
         // partners 5 and 9 are opened, so the twins remain mutual and the shared face is the one
         // thing wrong.
         l->edges[0].twin = 1, l->edges[1].twin = 0;
         l->edges[5].twin = -1, l->edges[9].twin = -1;
       }},
      {"open cycle", [](WcdLayout*, WcdWriteOptions* o) { o->openCycleFace = 1; }},
      {"cycle of four", [](WcdLayout* l, WcdWriteOptions*) { l->edges[2].next = 3, l->edges[3].next = 0; }},
      {"cycle of two", [](WcdLayout* l, WcdWriteOptions*) { l->edges[1].next = 0; }},
      {"face index that does not match", [](WcdLayout* l, WcdWriteOptions*) { l->edges[1].face = 1; }},
      {"face index out of range", [](WcdLayout* l, WcdWriteOptions*) { l->edges[1].face = 4; }},
      {"vertex index beyond V", [](WcdLayout* l, WcdWriteOptions*) { l->edges[4].vertex = 6; }},
      {"negative vertex index", [](WcdLayout* l, WcdWriteOptions*) { l->edges[4].vertex = -1; }},
      {"next out of range", [](WcdLayout* l, WcdWriteOptions*) { l->edges[11].next = 12; }},
      {"first half-edge out of range", [](WcdLayout* l, WcdWriteOptions*) { l->faces[3].firstEdge = -1; }},
      {"surface record beyond R", [](WcdLayout* l, WcdWriteOptions*) { l->faces[2].surface = 4; }},
      {"surface record without a surface chunk",
       [](WcdLayout* l, WcdWriteOptions*) {
         // The chunk is left out while face 0 still names record 0, which then can't exist.
         l->hasSurfaces = false;
         l->faces[0].surface = 0;
       }},
      {"too few end marks", [](WcdLayout*, WcdWriteOptions* o) { o->surfaceWordsDropped = 1; }},
      {"a surface count past the chunk", [](WcdLayout* l, WcdWriteOptions*) { l->surfaceWords[2] = 0x40000000; }},
      {"a negative record count", [](WcdLayout* l, WcdWriteOptions*) { l->surfaceWords[0] = 0xFFFFFFFF; }},
      {"vertex count past the chunk", [](WcdLayout*, WcdWriteOptions* o) { o->vertexCount = 7; }},
      {"face count past the chunk", [](WcdLayout*, WcdWriteOptions* o) { o->faceCount = 0xFFFFFFFF; }},
      {"half-edge count past the chunk", [](WcdLayout*, WcdWriteOptions* o) { o->edgeCount = 0x80000000; }},
      {"name words past the chunk", [](WcdLayout*, WcdWriteOptions* o) { o->nameWords = 0x40000000; }},
      {"name without its terminator",
       [](WcdLayout* l, WcdWriteOptions* o) {
         // Four letters fill the single name word exactly, leaving no room for the closing zero.
         l->name = "abcd";
         o->nameWords = 1;
       }},
      {"no name words", [](WcdLayout*, WcdWriteOptions* o) { o->nameWords = 0; }},
      {"NaN coordinate", [nan](WcdLayout* l, WcdWriteOptions*) { l->vertices[4] = nan; }},
      {"infinite coordinate", [](WcdLayout* l, WcdWriteOptions*) { l->vertices[17] = INFINITY; }},
      {"NaN normal", [nan](WcdLayout* l, WcdWriteOptions*) { l->faces[1].normal[2] = nan; }},
  };
  // The good file loads.
  ASSERT_NE(load(smallMesh()), nullptr);
  for (const Case& c : cases) {
    // Each case starts from a fresh layout and fresh options, so damage doesn't carry over and a
    // refusal belongs to the one change named in the case.
    WcdLayout l = WCD_layout(smallMesh());
    WcdWriteOptions o;
    c.breakIt(&l, &o);
    // Counted after the layout is built and broken, so that just the write and the load lie
    // between the two counts.
    const uint32_t blocks = usedBlocks();
    EXPECT_EQ(loadBytes(WCD_write(l, o)), nullptr) << c.what;
    EXPECT_EQ(usedBlocks(), blocks) << c.what;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
