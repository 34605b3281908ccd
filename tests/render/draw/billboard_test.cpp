/*
 * Checks the billboard writer by packing small blocks into bytes with BB_write, running
 * hx_billboardWrite over them and comparing the vertices with values worked out by hand. The
 * fixture owns the orientation matrix and the view that points to it; a test changes these first
 * and then calls write(), which measures the block, writes it and trims the result to what was
 * drawn. The size check and the orientation function are also called directly, and unsupported
 * modes are run as exit tests.
 */
#include "render/draw/billboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "billboard_writer.h"

namespace EMBER_TEST_FILE {

namespace {

// Mirrors the writer's packed output: 12 bytes of position, 4 of colour and 8 of texture
// coordinates, 24 in all. write() hands an array of these to the writer as raw bytes, so the field
// order matters as much as the size asserted below.
struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(Vertex) == HX_BB_VERTEX_SIZE);

class Billboards : public ::testing::Test {
 protected:
  void SetUp() override {
    // The view keeps a pointer to orient_, so a test may rotate the matrix after SetUp and the
    // next write sees it.
    MTX_identity(&orient_);
    view_.orientation = &orient_;
    view_.cameraPosition = {0, 0, 10};
    view_.time = 0;
    view_.cullNone = 0;
  }
  // Writes the block's billboards; answers the vertices written.
  std::vector<Vertex> write(const BillboardBlock& b, uint32_t primitiveInfo, uint32_t* written = nullptr) {
    const std::vector<uint8_t> bytes = BB_write(b);
    const auto count = static_cast<uint32_t>(b.records.size());
    // The size check takes only the facing bits, since the facing mode decides whether a record's
    // normal takes up room.
    EXPECT_EQ(1, hx_billboardInfoCheck(bytes.data(), static_cast<uint32_t>(bytes.size()), count,
                                       primitiveInfo & HX_BB_FACING_MASK));
    // Room for one quad more than the block can need, which also keeps the array from being empty
    // when there are no records.
    std::vector<Vertex> v(4 * count + 4);
    const uint32_t n = hx_billboardWrite(bytes.data(), count, primitiveInfo, &view_, reinterpret_cast<uint8_t*>(v.data()));
    if (written) *written = n;
    // The writer answers billboards, not vertices, and culled ones are not counted. One drawn
    // billboard leaves 4 vertices, a culled one an empty vector, so callers must check before they
    // index.
    v.resize(4 * n);
    return v;
  }
  MTX orient_;
  HxBillboardView view_;
};

TEST_F(Billboards, InfoCheckMeasuresFlagsDefaultsAndRecords) {
  BillboardBlock b;
  b.defaultFlags = HX_BB_COLOUR | HX_BB_SIZE;
  b.ownFlags = HX_BB_NORMAL | HX_BB_SPIN;
  b.records.resize(3);
  // The defaults are stored once: colour 4 + size 8 = 12 bytes. Each record has a 12-byte position
  // and its own normal (12) and spin (4), so 20 + 3 x 28 = 104.
  const std::vector<uint8_t> full = BB_write(b);  // 8 + 12 + 3 x (12 + 16)
  ASSERT_EQ(104u, full.size());
  const struct {
    uint32_t size, count, facing;
    int32_t ok;
  } cases[] = {
      {104, 3, 1, 1}, {103, 3, 1, 0}, {104, 4, 1, 0}, {7, 0, 1, 0}, {8 + 12, 0, 1, 1},
      {104, 0xFFFFFFFFu, 1, 0},  // a count that would wrap a 32-bit size
      {8 + 12 + 3 * 16, 3, 0, 1},  // facing mode 0: the records carry no normal
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.ok, hx_billboardInfoCheck(full.data(), c.size, c.count, c.facing)) << c.size << " " << c.count;
  // A null block is refused even though the stated size would be ample for zero records.
  EXPECT_EQ(0, hx_billboardInfoCheck(nullptr, 100, 0, 0));
}

TEST_F(Billboards, PlainBillboardsTakeTheMatrixRowsAsRightAndUp) {
  MTX_rotationXYZ(0.0f, 0.0f, 1.5707964f, &orient_);  // first row along +Y, second along -X
  BillboardBlock b;
  b.defaultFlags = HX_BB_SIZE | HX_BB_COLOUR;
  // Sizes are full widths, so 4 by 2 gives half vectors of 2 and 1 along the first two rows.
  b.defaults.size[0] = 4;
  b.defaults.size[1] = 2;
  b.defaults.colour = 0x80FF0000u;
  b.ownFlags = HX_BB_ORIGIN | HX_BB_EXTENT;
  b.records.resize(1);
  b.records[0].position[0] = 5;
  // The own origin and extent select part of the texture: u runs from 0.5 to 0.5 + 0.25 and v from
  // 0 to 0.5.
  b.records[0].values.origin[0] = 0.5f;
  b.records[0].values.extent[0] = 0.25f;
  b.records[0].values.extent[1] = 0.5f;
  const std::vector<Vertex> v = write(b, 0);
  ASSERT_EQ(4u, v.size());
  // R = 2 along +Y, U = 1 along -X.
  const float want[4][5] = {{4, 2, 0, 0.5f, 0}, {4, -2, 0, 0.75f, 0}, {6, 2, 0, 0.5f, 0.5f}, {6, -2, 0, 0.75f, 0.5f}};
  for (int i = 0; i < 4; i++) {
    EXPECT_NEAR(want[i][0], v[i].x, 1e-5) << i;
    EXPECT_NEAR(want[i][1], v[i].y, 1e-5) << i;
    EXPECT_NEAR(want[i][2], v[i].z, 1e-5) << i;
    EXPECT_EQ(0x80FF0000u, v[i].colour);
    EXPECT_FLOAT_EQ(want[i][3], v[i].u) << i;
    EXPECT_FLOAT_EQ(want[i][4], v[i].v) << i;
  }
}

TEST_F(Billboards, WithoutColourOrSizeABillboardIsWhiteAndOneByOne) {
  BillboardBlock b;
  // Neither defaults nor record flags are set, so the writer must supply both values itself: a 1
  // by 1 quad reaches 0.5 to each side of its centre.
  b.records.resize(1);
  const std::vector<Vertex> v = write(b, 0);
  ASSERT_EQ(4u, v.size());
  EXPECT_EQ(0xFFFFFFFFu, v[0].colour);
  EXPECT_FLOAT_EQ(0.5f, v[0].x);
  EXPECT_FLOAT_EQ(0.5f, v[0].y);
  EXPECT_FLOAT_EQ(-0.5f, v[3].x);
  EXPECT_FLOAT_EQ(-0.5f, v[3].y);
}

TEST_F(Billboards, FacingModesFadeByTheAngleToTheCamera) {
  // Camera at (0, 0, 10); billboards at the origin whose normals lean away.
  const float c45 = std::sqrt(0.5f);
  // f is the cosine between the normal and the direction to the camera. It is scaled to k out of
  // 256 and multiplies each colour channel with the fraction cut off: 255 x 181 / 256 = 180.3
  // gives 0xB4, and 255 x 63 / 256 = 62.75 gives 0x3E.
  const struct {
    uint32_t facing;
    float normal[3];
    int32_t cullNone;
    bool drawn;
    uint32_t colour;
  } cases[] = {
      {1, {0, 0, 1}, 0, true, 0xFFFFFFFFu},            // facing: f = 1, k = 256
      {1, {0, c45, c45}, 0, true, 0xB4B4B4B4u},         // f = 0.7071: k = 181
      {2, {0, c45, c45}, 0, true, 0x3E3E3E3Eu},         // f^4 just below 0.25: k = 63
      {1, {0, 1, 0}, 0, false, 0},                      // a facing value of 0 counts as away
      {1, {0, 0, -1}, 0, false, 0},                     // away and culled
      {1, {0, 0, -1}, 1, true, 0xFFFFFFFFu},            // away, not culled: mirrored
  };
  for (const auto& c : cases) {
    BillboardBlock b;
    b.ownFlags = HX_BB_NORMAL;
    b.records.resize(1);
    std::memcpy(b.records[0].values.normal, c.normal, sizeof c.normal);
    view_.cullNone = c.cullNone;
    uint32_t n = 0;
    const std::vector<Vertex> v = write(b, c.facing, &n);
    EXPECT_EQ(c.drawn ? 1u : 0u, n) << c.facing << " " << c.normal[1];
    // A culled billboard leaves the vector empty, so its first vertex may be read only when
    // something was drawn.
    if (n) {
      EXPECT_EQ(c.colour, v[0].colour) << c.facing << " " << c.normal[1];
    }
  }
}

TEST_F(Billboards, SecondSizeBlendsByFacing) {
  const float c60 = 0.5f;  // normal at 60 degrees to the camera direction: f = 0.5
  BillboardBlock b;
  b.defaultFlags = HX_BB_SIZE | HX_BB_SIZE2;
  b.defaults.size[0] = b.defaults.size[1] = 2;
  b.defaults.size2[0] = b.defaults.size2[1] = 6;
  b.ownFlags = HX_BB_NORMAL;
  b.records.resize(1);
  // The x part completes a unit normal, sqrt(1 - 0.25) = 0.866, so that z alone is the cosine
  // towards the camera on the +Z axis.
  b.records[0].values.normal[0] = std::sqrt(1 - c60 * c60);
  b.records[0].values.normal[2] = c60;
  const std::vector<Vertex> v = write(b, 1);
  ASSERT_EQ(4u, v.size());
  EXPECT_NEAR(2.0f, v[0].x, 1e-5);  // half width (1 - 0.5) x 1 + 0.5 x 3
}

TEST_F(Billboards, SpinAndBaseAngleTurnTheQuad) {
  BillboardBlock b;
  b.defaultFlags = HX_BB_SPIN | HX_BB_SIZE;
  b.defaults.spin = 1.0f;  // a turn per second
  b.defaults.size[0] = 2;
  b.defaults.size[1] = 2;
  b.ownFlags = HX_BB_ANGLE | HX_BB_PUSH;
  b.records.resize(1);
  b.records[0].values.angle = 0.25f;
  b.records[0].values.push = 3.0f;
  // Both angles are counted in turns, not radians: 0.25 s x 1 turn per second + 0.25 = 0.5 turn,
  // which takes the corner (1, 1) to (-1, -1).
  view_.time = 0.25f;  // a quarter turn from the spin, a quarter from the base angle: 180 degrees
  const std::vector<Vertex> v = write(b, 0);
  ASSERT_EQ(4u, v.size());
  EXPECT_NEAR(-1.0f, v[0].x, 1e-5);  // R + U (half sizes 1) turned half way round
  EXPECT_NEAR(-1.0f, v[0].y, 1e-5);
  EXPECT_NEAR(3.0f, v[0].z, 1e-5);  // pushed along the third row
}

TEST_F(Billboards, VerticalOrientationTurnsOnlyAboutTheVerticalAxis) {
  MTX cam;
  MTX_identity(&cam);
  MTX out;
  EXPECT_EQ(1, hx_billboardOrientation(0, &cam, &out));
  cam.m[2][0] = 0;
  cam.m[2][1] = 0;
  cam.m[2][2] = 1;
  // The vertical mode needs a horizontal part in the third row to turn towards. Here it is (0, 0),
  // which has no direction, so the function answers 0.
  EXPECT_EQ(0, hx_billboardOrientation(HX_BB_ORIENT_VERTICAL, &cam, &out));  // looking straight up
  cam.m[2][0] = 3;
  cam.m[2][1] = 4;
  // The low facing bit is passed along with the orientation bits and must not disturb the choice
  // of mode.
  ASSERT_EQ(1, hx_billboardOrientation(HX_BB_ORIENT_VERTICAL | 1, &cam, &out));
  // The third row (3, 4, 1) loses its z and is divided by its length 5, giving (0.6, 0.8, 0). The
  // second row is fixed to +Z, and the first is their cross product, (-0.8, 0.6, 0).
  const float want[4][4] = {{-0.8f, 0.6f, 0, 0}, {0, 0, 1, 0}, {0.6f, 0.8f, 0, 0}, {0, 0, 0, 1}};
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_FLOAT_EQ(want[r][c], out.m[r][c]) << r << "," << c;
}

TEST(BillboardsDeath, UnsupportedFacingAndOrientationEndTheProgram) {
  BillboardBlock b;
  b.records.resize(1);
  const std::vector<uint8_t> bytes = BB_write(b);
  std::vector<uint8_t> out(96);
  MTX m;
  MTX_identity(&m);
  HxBillboardView view = {&m, {0, 0, 0}, 0, 0};
  // The exit happens in a child process, so the test goes on to the second case. Facing mode 3 is
  // rejected while writing, and the message carries the primitive info in hex.
  EXPECT_EXIT(hx_billboardWrite(bytes.data(), 1, 3, &view, out.data()), ::testing::ExitedWithCode(1),
              "\\[HX\\] Encountered unsupported BILLBOARD primitive info! \\(id=0x00000003\\)");
  MTX o;
  EXPECT_EXIT(hx_billboardOrientation(0x10, &m, &o), ::testing::ExitedWithCode(1),
              "\\[HX\\] Billboard 'Axis Lock' mode not supported yet!");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
