// Locating movers on world collision meshes: the walk across shared edges,
// blocking at active surfaces, the give-up after 64 steps, the full search,
// the floor height and the floor lift.
#include <cmath>

#include "shell/msg/sysmsg.h"
#include "world/wcoll_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr float kZ0 = 1.0f, kSx = 0.1f, kSy = 0.2f;

class WcollLocateTest : public WcollTest {
 protected:
  // The 10 x 10 grid of 200 faces on the plane z = 1 + 0.1 x + 0.2 y; the
  // squares of column 5 carry the surface 'door'.
  WcollMesh* grid() {
    WcdMesh m = WCD_gridMesh(10, 10, 1.0f, kZ0, kSx, kSy);
    for (int32_t j = 0; j < 10; ++j)
      for (int k = 0; k < 2; ++k) m.triangles[2 * (5 + 10 * j) + k].items.push_back(WCD_floatSurface("door", 1.0f));
    return load(m);
  }

  int locate(WcollMesh* m, float x, float y, float z = 0.0f) {
    const VEC3 p{x, y, z};
    return WCOLL_locate(m, &state_, &state_.result, &p);
  }
  int32_t face() const { return state_.face ? state_.face->index : -1; }

  WorldCollideState state_ = freshState();
};

TEST_F(WcollLocateTest, APositionOnASharedEdgeIsInsideTheCurrentFace) {
  WcollMesh* m = grid();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(locate(m, 0.7f, 0.2f), WCOLL_LOCATED);
  ASSERT_EQ(face(), 0);
  struct Case {
    float x, y;
    const char* where;
  };
  const Case cases[] = {
      {0.5f, 0.5f, "the diagonal shared with face 1"},
      {1.0f, 0.5f, "the side shared with face 3"},
      {1.0f, 1.0f, "a corner"},
      {0.5f, 0.0f, "the rim"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locate(m, c.x, c.y), WCOLL_LOCATED) << c.where;
    EXPECT_EQ(face(), 0) << c.where;
  }
}

TEST_F(WcollLocateTest, AWalkAcrossFacesReachesTheTargetFaceAndItsFloorHeight) {
  WcollMesh* m = grid();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(locate(m, 0.7f, 0.2f, 9.0f), WCOLL_LOCATED);
  EXPECT_NEAR(state_.located.z, wcd::plane(0.7f, 0.2f, kZ0, kSx, kSy), 1e-5);
  EXPECT_EQ(state_.mesh, m);
  ASSERT_EQ(locate(m, 4.3f, 4.6f, -3.0f), WCOLL_LOCATED);
  EXPECT_EQ(face(), wcd::gridFace(10, 4.3f, 4.6f));
  EXPECT_EQ(state_.result.face, state_.face);
  EXPECT_EQ(state_.located.x, 4.3f);
  EXPECT_EQ(state_.located.y, 4.6f);
  EXPECT_NEAR(state_.located.z, wcd::plane(4.3f, 4.6f, kZ0, kSx, kSy), 1e-5);
  // The state holds the new face's vertices.
  const WcollHalfEdge& first = m->edges[state_.face->firstEdge];
  EXPECT_EQ(state_.vertices[0].x, m->vertices[first.vertex].pos.x);
  EXPECT_EQ(state_.vertices[1].y, m->vertices[m->edges[first.next].vertex].pos.y);
  // And back, through faces not passed before.
  ASSERT_EQ(locate(m, 0.2f, 3.9f), WCOLL_LOCATED);
  EXPECT_EQ(face(), wcd::gridFace(10, 0.2f, 3.9f));
}

TEST_F(WcollLocateTest, AnActiveSurfaceStopsTheWalkAtTheSharedEdge) {
  WcollMesh* m = grid();
  ASSERT_NE(m, nullptr);
  const SurfaceBinding bindings[] = {{WCOLL_KEY('d', 'o', 'o', 'r'), WCOLL_BIND_ACTIVE, nullptr}, {0, 0, nullptr}};
  WCOLL_bindSurfaces(m, &state_, bindings);
  ASSERT_EQ(locate(m, 4.5f, 2.3f), WCOLL_LOCATED);
  const int32_t start = face();
  ASSERT_EQ(start, 48);
  const WorldCollideState before = state_;

  ASSERT_EQ(locate(m, 6.5f, 2.3f), WCOLL_BLOCKED);
  const WcollWalkResult& r = state_.result;
  EXPECT_EQ(r.face->index, 48);
  ASSERT_NE(r.edge, nullptr);
  EXPECT_EQ(m->edges[r.edge->twin].face, 51);  // the door face beyond
  EXPECT_EQ(r.edgeStart.x, 5.0f);
  EXPECT_EQ(r.edgeStart.y, 3.0f);
  EXPECT_EQ(r.edgeEnd.x, 5.0f);
  EXPECT_EQ(r.edgeEnd.y, 2.0f);
  EXPECT_NEAR(r.crossing.x, 5.0f, 1e-6);
  EXPECT_NEAR(r.crossing.y, 2.3f, 1e-6);
  EXPECT_NEAR(r.crossing.z, wcd::plane(5.0f, 2.3f, kZ0, kSx, kSy), 1e-5);
  // The state stays where it was.
  EXPECT_EQ(face(), start);
  EXPECT_EQ(state_.located.x, before.located.x);
  EXPECT_EQ(state_.located.z, before.located.z);

  // The door opens: the walk goes through.
  WCOLL_surfaceOff(m, &state_, WCOLL_findSurface(m, WCOLL_KEY('d', 'o', 'o', 'r'), 1.0f));
  EXPECT_EQ(state_.activeMask, 0u);
  ASSERT_EQ(locate(m, 6.5f, 2.3f), WCOLL_LOCATED);
  EXPECT_EQ(face(), wcd::gridFace(10, 6.5f, 2.3f));
}

TEST_F(WcollLocateTest, AnOpenRimBlocksWithTheCrossingPointOnIt) {
  WcollMesh* m = grid();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(locate(m, 2.5f, 9.5f), WCOLL_LOCATED);
  ASSERT_EQ(locate(m, 2.5f, 12.0f), WCOLL_BLOCKED);
  EXPECT_EQ(state_.result.edge->twin, -1);
  EXPECT_NEAR(state_.result.crossing.x, 2.5f, 1e-6);
  EXPECT_EQ(state_.result.crossing.y, 10.0f);
}

TEST_F(WcollLocateTest, AWalkOfMoreThan64StepsGivesUpToTheFullSearchAtTheLastLocatedPoint) {
  WcollMesh* m = load(WCD_gridMesh(50, 1, 1.0f));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(locate(m, 0.7f, 0.2f), WCOLL_LOCATED);
  ASSERT_EQ(face(), 0);
  // 30 faces away: reached.
  ASSERT_EQ(locate(m, 15.5f, 0.4f), WCOLL_LOCATED);
  EXPECT_EQ(face(), 30);
  ASSERT_EQ(locate(m, 0.7f, 0.2f), WCOLL_LOCATED);
  ASSERT_EQ(face(), 0);
  // 70 faces away: the walk gives up, the full search at the last located
  // point seats the state again and the walk counts as reached.
  ASSERT_EQ(locate(m, 35.5f, 0.4f), WCOLL_LOCATED);
  EXPECT_EQ(face(), 0);
  EXPECT_EQ(state_.result.face, state_.face);
  EXPECT_EQ(state_.located.x, 35.5f);
  EXPECT_EQ(state_.located.y, 0.4f);
}

TEST_F(WcollLocateTest, ACachedWalkLeavesTheStateAsItWas) {
  WcollMesh* m = grid();
  ASSERT_NE(m, nullptr);
  WcollWalkResult r;
  std::memset(&r, 0, sizeof r);
  const VEC3 far{7.3f, 8.8f, 0.0f};
  EXPECT_EQ(WCOLL_locateCached(m, &state_, &r, &far), 0);  // no face yet
  EXPECT_EQ(r.face, nullptr);

  ASSERT_EQ(locate(m, 0.7f, 0.2f), WCOLL_LOCATED);
  const SurfaceBinding bindings[] = {{WCOLL_KEY('d', 'o', 'o', 'r'), WCOLL_BIND_ACTIVE, nullptr}, {0, 0, nullptr}};
  WCOLL_bindSurfaces(m, &state_, bindings);
  WorldCollideState before;
  std::memcpy(&before, &state_, sizeof before);

  const VEC3 near{3.3f, 4.1f, 0.0f};
  EXPECT_EQ(WCOLL_locateCached(m, &state_, &r, &near), WCOLL_LOCATED);
  EXPECT_EQ(r.face->index, wcd::gridFace(10, 3.3f, 4.1f));
  EXPECT_EQ(std::memcmp(&before, &state_, sizeof before), 0);

  EXPECT_EQ(WCOLL_locateCached(m, &state_, &r, &far), WCOLL_BLOCKED);  // behind the door
  EXPECT_EQ(r.face->index % 20 / 2, 4);  // stopped in column 4
  EXPECT_NEAR(r.crossing.x, 5.0f, 1e-5);
  EXPECT_EQ(std::memcmp(&before, &state_, sizeof before), 0);
}

TEST_F(WcollLocateTest, TheFloorLiftCountsOnlyWhenRaisedThisFrameOrTheLast) {
  WcollMesh* m = grid();
  ASSERT_NE(m, nullptr);
  const float floor = wcd::plane(2.5f, 2.2f, kZ0, kSx, kSy);
  struct Case {
    int32_t framesAgo;
    bool kept;
  };
  const Case cases[] = {{0, true}, {1, true}, {2, false}, {10, false}, {-1, false}};
  for (const Case& c : cases) {
    state_.result.lift = 0.03f;
    state_.result.liftFrame = TIME_getFrameCount() - c.framesAgo;
    ASSERT_EQ(locate(m, 2.5f, 2.2f), WCOLL_LOCATED);
    EXPECT_NEAR(state_.located.z, floor + (c.kept ? 0.03f : 0.0f), 1e-5) << c.framesAgo;
    EXPECT_EQ(state_.result.lift, c.kept ? 0.03f : 0.0f) << c.framesAgo;
  }
}

TEST_F(WcollLocateTest, TheFullSearchTakesTheNearestPassablePlane) {
  // Two unit squares, one at z = 0 and one at z = 5 above it; the upper one
  // carries 'roof'.
  WcdMesh lower = WCD_gridMesh(1, 1, 1.0f, 0.0f);
  WcdMesh upper = WCD_gridMesh(1, 1, 1.0f, 5.0f);
  WcdMesh both = lower;
  for (float v : upper.vertices) both.vertices.push_back(v);
  for (WcdTriangle t : upper.triangles) {
    for (int32_t& v : t.v) v += 4;
    t.items.push_back(WCD_surface("roof", 0));
    both.triangles.push_back(t);
  }
  WcollMesh* m = load(both);
  ASSERT_NE(m, nullptr);
  struct Case {
    float z;
    int32_t face;
  };
  const Case cases[] = {{4.0f, 2}, {6.0f, 2}, {1.0f, 0}, {-3.0f, 0}, {2.5f, 0}};  // ties: the first
  for (const Case& c : cases) {
    WorldCollideState s = freshState();
    const VEC3 p{0.8f, 0.3f, c.z};
    ASSERT_EQ(WCOLL_fullSearch(m, &p, &s), 1);
    EXPECT_EQ(s.face->index, c.face) << c.z;
    EXPECT_EQ(s.located.z, c.z);
  }
  // An active roof is skipped.
  WorldCollideState s = freshState();
  const SurfaceBinding bindings[] = {{WCOLL_KEY('r', 'o', 'o', 'f'), WCOLL_BIND_ACTIVE, nullptr}, {0, 0, nullptr}};
  WCOLL_bindSurfaces(m, &s, bindings);
  const VEC3 p{0.8f, 0.3f, 4.9f};
  ASSERT_EQ(WCOLL_fullSearch(m, &p, &s), 1);
  EXPECT_EQ(s.face->index, 0);
}

TEST_F(WcollLocateTest, APositionOnNoFaceLeavesTheStateWithoutOne) {
  WcollMesh* m = grid();
  ASSERT_NE(m, nullptr);
  state_.result.status = 5;
  EXPECT_EQ(locate(m, 20.0f, 3.0f), 5);
  EXPECT_EQ(state_.face, nullptr);
  WcollWalkResult r;
  r.status = 7;
  const VEC3 p{1, 1, 0};
  EXPECT_EQ(WCOLL_locate(m, nullptr, &r, &p), 7);
  // The next call searches again.
  EXPECT_EQ(locate(m, 3.5f, 3.2f), WCOLL_LOCATED);
  EXPECT_EQ(face(), wcd::gridFace(10, 3.5f, 3.2f));
}

TEST_F(WcollLocateTest, PointInFaceTakesEitherWindingAndItsEdges) {
  WcdLayout l = WCD_layout(WCD_gridMesh(1, 1, 1.0f));
  std::swap(l.edges[0].vertex, l.edges[1].vertex);  // face 0 wound the other way
  WcollMesh* m = loadBytes(WCD_write(l));
  ASSERT_NE(m, nullptr);
  struct Case {
    float x, y;
    int inside;
  };
  const Case cases[] = {{0.7f, 0.2f, 1}, {0.5f, 0.5f, 1}, {1.0f, 0.0f, 1}, {0.2f, 0.7f, 0}, {1.1f, 0.5f, 0}};
  for (const Case& c : cases) {
    const VEC3 p{c.x, c.y, 0};
    EXPECT_EQ(WCOLL_pointInFace(m, &m->faces[0], &p), c.inside) << c.x << ", " << c.y;
    EXPECT_EQ(WCOLL_pointInFace(m, &m->faces[1], &p), c.y >= c.x ? 1 : 0) << c.x << ", " << c.y;
  }
}

// A wall upright on the floor's far edge, in line with a point of the
// floor nowhere near it: the point is on the floor, not on the wall.
TEST_F(WcollLocateTest, AnUprightWallHoldsOnlyThePointsOfItsOwnExtent) {
  WcdMesh mesh = WCD_gridMesh(2, 2, 1.0f, 0.0f);
  const int32_t base = static_cast<int32_t>(mesh.vertices.size() / 3);
  // The wall along y = 0 from x = 2 to 3, height 1, off the floor's edge.
  for (float v : {2.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 3.0f, 0.0f, 1.0f, 2.0f, 0.0f, 1.0f}) mesh.vertices.push_back(v);
  mesh.triangles.push_back({{base, base + 2, base + 1}, {}});
  mesh.triangles.push_back({{base, base + 3, base + 2}, {}});
  WcollMesh* m = load(mesh);
  ASSERT_NE(m, nullptr);
  const int32_t wall = m->faceCount - 1;
  struct Case {
    float x, y;
    int inside;
  };
  const Case cases[] = {{0.0f, 0.0f, 0}, {1.5f, 0.0f, 0}, {2.5f, 0.0f, 1}, {3.5f, 0.0f, 0}, {2.5f, 0.5f, 0}};
  for (const Case& c : cases) {
    const VEC3 p{c.x, c.y, 0.0f};
    EXPECT_EQ(WCOLL_pointInFace(m, &m->faces[wall], &p), c.inside) << c.x << ", " << c.y;
  }
  WorldCollideState s = freshState();
  const VEC3 p{0.0f, 0.0f, 0.5f};
  ASSERT_EQ(WCOLL_fullSearch(m, &p, &s), 1);
  EXPECT_LT(s.face->index, wall - 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
