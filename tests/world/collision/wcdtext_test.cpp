// Meshes written as text, as the demo data gives them.
#include "world/wcoll_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using WcollTextTest = WcollTest;

// The square is split along 0 -> 2. Face 0 owns half-edges 0 to 2 and face 1 owns 3 to 5, in the
// order of the tri lines, and surfaces are numbered by first appearance.
TEST_F(WcollTextTest, ATextMeshLoadsWithItsTopologyAndSurfaces) {
  const char* text =
      "# a square of ground with water on its upper half\n"
      "name pond\n"
      "extra 1 2 3 0x10\n"
      "vertex 0 0 0\n"
      "vertex 1 0 0\n"
      "vertex 1 1 0.5   # raised corner\n"
      "vertex 0 1 0\n"
      "\n"
      "tri 0 2 1 surface grnd 1.0 tag rock\n"
      "tri 0 3 2 surface watr 1 pair dpth 3 surface grnd 2e0\n";
  WcdMesh mesh;
  std::string error;
  ASSERT_EQ(WCD_fromText(text, &mesh, &error), 1) << error;
  WcollMesh* m = load(mesh);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->name, "pond");
  EXPECT_EQ(m->extra[3], 0x10u);
  ASSERT_EQ(m->faceCount, 2);
  EXPECT_EQ(m->vertices[2].pos.z, 0.5f);
  EXPECT_EQ(m->edges[0].twin, 5);  // the diagonal 0 -> 2 against 2 -> 0
  // The right-hand product of 0, 2, 1 is (1, 1, 0.5) x (1, 0, 0) = (0, 0.5, -1), which points
  // down, so this pins the convention that a face wound clockwise from above looks up.
  EXPECT_GT(m->faces[0].normal.z, 0.0f);
  const WcollSurfaceTable* t = m->surfaces;
  ASSERT_NE(t, nullptr);
  // The spelling of a number decides its type: 1.0 and 2e0 become floats, a bare 1 an integer.
  ASSERT_EQ(t->surfaceCount, 3);
  EXPECT_EQ(WCOLL_surfaceFloat(&t->surfaces[0]), 1.0f);  // grnd 1.0 (a float)
  EXPECT_EQ(t->surfaces[1].value, 1u);                   // watr 1 (an integer)
  EXPECT_EQ(WCOLL_surfaceFloat(&t->surfaces[2]), 2.0f);
  EXPECT_EQ(t->records[0].surfaceMask, 1u);
  // watr is surface 1 (bit 2) and grnd 2.0 is surface 2 (bit 4), hence 2 | 4 = 6.
  EXPECT_EQ(t->records[1].surfaceMask, 6u);
  EXPECT_EQ(t->countA, 1);
  EXPECT_EQ(t->records[0].maskA, 1u);
  ASSERT_EQ(t->countB, 1);
  EXPECT_EQ(t->tagsB[0].value, 3u);
  EXPECT_EQ(t->records[1].maskB, 1u);
}

TEST_F(WcollTextTest, TheSurfaceChunkCanBeForcedInOrOut) {
  const char* square = "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\ntri 0 2 1\n";
  // The triangle carries no items, so the empty string expects the same result as "surfaces off".
  for (const char* extra : {"", "surfaces on\n", "surfaces off\n"}) {
    WcdMesh mesh;
    std::string error;
    ASSERT_EQ(WCD_fromText((std::string(square) + extra).c_str(), &mesh, &error), 1) << error;
    WcollMesh* m = load(mesh);
    ASSERT_NE(m, nullptr) << extra;
    const bool on = std::string(extra) == "surfaces on\n";
    EXPECT_EQ(m->surfaces != nullptr, on) << extra;
    // A forced chunk holds a record even for a face without items, so face 0 points at record 0.
    EXPECT_EQ(m->faces[0].surface, on ? 0 : -1) << extra;
  }
}

TEST_F(WcollTextTest, TextThatIsNotUnderstoodNamesItsLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // "tri 0 0 0" repeats the one vertex so that the indices are accepted and the error comes from
  // the words after them.
  const Case cases[] = {
      {"vertex 0 0\n", "line 1: vertex"},
      {"vertex 0 0 0\nvertex 1 x 0\n", "line 2: vertex"},
      {"vertex 0 0 0\ntri 0 0\n", "line 2: tri"},
      {"vertex 0 0 0\ntri 0 0 1\n", "line 2: tri names"},
      {"vertex 0 0 0\ntri 0 0 0 surface water 1\n", "line 2: surface"},
      {"vertex 0 0 0\ntri 0 0 0 surface watr\n", "line 2: surface"},
      {"vertex 0 0 0\ntri 0 0 0 surface watr 1.x\n", "line 2: bad value"},
      {"vertex 0 0 0\ntri 0 0 0 pair dpth 1.5\n", "line 2: bad value"},
      {"vertex 0 0 0\ntri 0 0 0 tag\n", "line 2: tag"},
      {"vertex 0 0 0\ntri 0 0 0 wet\n", "line 2: unknown word"},
      {"name a b\n", "line 1: name"},
      {"extra 1 2 3\n", "line 1: extra"},
      {"surfaces maybe\n", "line 1: surfaces"},
      {"room 1\n", "line 1: unknown statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    WcdMesh mesh;
    std::string error;
    EXPECT_EQ(WCD_fromText(c.text, &mesh, &error), 0);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
