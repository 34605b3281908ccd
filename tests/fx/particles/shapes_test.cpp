// Emitter shapes: where particles start and where they head.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/particles/memory.h"
#include "fx/particles/modellink.h"
#include "fx/particles/shapes.h"
#include "fx/psy_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// Emits particles from a hand-filled emitter shape and checks where each starts and which way it
// flies. A test sets a type, a payload pointer and modes in shape_, and emit() passes the system
// pointing at it to PART_emitFromShape, so a change to shape_ takes effect on the next particle.
// Draws vary from call to call, so the tests either hold every draw to a bound or gather counts
// and extremes over many draws. The payloads are borrowed by pointer and have to stay alive while
// their type is being emitted.
constexpr float kPi = 3.1415927f;

class PartShapes : public PartMemUp {
 protected:
  void SetUp() override {
    // The base has to run first: it starts the particle memory and fills the tables that the
    // emitter's angles go through.
    PartMemUp::SetUp();
    system_.shape = &shape_;
  }
  PartParticle emit(float speed = 1.0f) {
    // Zeroed, so a field the emitter leaves alone reads as 0 in the checks.
    PartParticle p = {};
    PART_emitFromShape(&system_, &p, speed);
    return p;
  }
  // The unit cube, C0..C3 the bottom face counter-clockwise, C4..C7 above.
  static PartShapeBox unitBox() {
    PartShapeBox box;
    for (int k = 0; k < 8; ++k) {
      // j walks round one face and k >= 4 lifts it: k = 6 gives j = 2 and the corner (1, 1, 1), k
      // = 3 gives (0, 1, 0).
      const int j = k % 4;
      box.c[k] = {float(j == 1 || j == 2), float(j >= 2), float(k >= 4)};
    }
    return box;
  }
  static float azimuth(const VEC3& v) { return std::atan2(v.y, v.x); }
  // 0 is straight up along +z and pi/2 is level; a zero vector has no polar angle, so the speed
  // must not be 0.
  static float polar(const VEC3& v) { return std::acos(v.z / VEC_length(&v)); }

  PartSystem system_ = {};
  PartEmitterShape shape_ = {};
};

TEST_F(PartShapes, ALineInMode0EmitsHalfAtEachEnd) {
  PartShapeLine line = {{0, 0, 0}, {10, 0, 0}};
  shape_.type = PART_SHAPE_LINE;
  shape_.line = &line;
  int32_t atStart = 0;
  const int32_t n = 10000;
  for (int32_t k = 0; k < n; ++k) {
    const PartParticle p = emit();
    ASSERT_TRUE(p.pos.x == 0.0f || p.pos.x == 10.0f) << p.pos.x;
    atStart += p.pos.x == 0.0f;
  }
  // For 10000 even draws the standard deviation of the share is 0.005, so 0.02 leaves four of them
  // as slack.
  EXPECT_NEAR(0.5, atStart / double(n), 0.02);
  shape_.mode = 1;  // anywhere along it
  bool inside = false;
  for (int32_t k = 0; k < 100; ++k) inside |= emit().pos.x > 0.0f && emit().pos.x < 10.0f;
  EXPECT_TRUE(inside);
}

// With centres and spreads all 0 the polar angle is 0, so the whole speed goes into z, for the
// sphere as well as for the point.
TEST_F(PartShapes, ZeroSpreadsEmitStraightUpAtTheSpeed) {
  VEC3 point = {1, 2, 3};
  shape_.point = &point;
  for (uint32_t type : {PART_SHAPE_POINT, PART_SHAPE_SPHERE}) {
    PartShapeSphere sphere = {{0, 0, 0}, 1};
    shape_.type = type;
    shape_.sphere = &sphere;
    for (int k = 0; k < 50; ++k) {
      const PartParticle p = emit(2.5f);
      EXPECT_NEAR(0.0f, p.vel.x, 1e-6f);
      EXPECT_NEAR(0.0f, p.vel.y, 1e-6f);
      EXPECT_FLOAT_EQ(2.5f, p.vel.z);
    }
  }
  shape_.type = PART_SHAPE_POINT;
  EXPECT_FLOAT_EQ(2.0f, emit().pos.y);
}

// Angles go through the whole-degree table: half a degree of slack.
TEST_F(PartShapes, ForwardDrawsLeanOneWayAndCentredDrawsBoth) {
  struct Case {
    uint32_t type;
    float lo, hi;
  };
  VEC3 point = {0, 0, 0};
  PartShapeLine line = {{0, 0, 0}, {1, 0, 0}};
  shape_.point = &point;
  shape_.line = &line;
  // The velocity must have a level part, since x and y vanish at polar angle 0 and the azimuth
  // would say nothing.
  shape_.polarCentre = kPi / 2;  // level
  shape_.azSpread = 1.0f;
  // For a spread of 1 round centre 0 the line draws from 0 to 0.5 only, while the point draws half
  // the spread to either side.
  const Case cases[] = {{PART_SHAPE_LINE, 0.0f, 0.5f}, {PART_SHAPE_POINT, -0.5f, 0.5f}};
  const float slack = 0.5f * kPi / 180.0f;
  for (const Case& c : cases) {
    shape_.type = c.type;
    // Both starts lie outside the range of atan2, so the first draw replaces them.
    float lo = 10, hi = -10;
    for (int k = 0; k < 2000; ++k) {
      const float a = azimuth(emit().vel);
      lo = std::min(lo, a);
      hi = std::max(hi, a);
    }
    EXPECT_GE(lo, c.lo - slack) << c.type;
    EXPECT_LE(hi, c.hi + slack) << c.type;
    // The bounds above would also pass for a draw that is too narrow; these two demand that 2000
    // draws come within 0.05 of both ends.
    EXPECT_LT(lo, c.lo + 0.05f) << c.type;
    EXPECT_GT(hi, c.hi - 0.05f) << c.type;
  }
}

TEST_F(PartShapes, SphereMode3FillsTheBallOthersTheSurface) {
  // Static: the fixture's shape keeps its address past this body.
  static PartShapeSphere sphere = {{5, 5, 5}, 2};
  shape_.type = PART_SHAPE_SPHERE;
  shape_.sphere = &sphere;
  for (uint32_t mode : {0u, 1u, 2u, 3u}) {
    shape_.mode = mode;
    bool inner = false;
    for (int k = 0; k < 500; ++k) {
      const PartParticle p = emit();
      const VEC3 r = {p.pos.x - 5, p.pos.y - 5, p.pos.z - 5};
      const float d = VEC_length(&r);
      ASSERT_LE(d, 2.0f + 1e-4f) << mode;
      if (mode != 3) {
        ASSERT_NEAR(2.0f, d, 1e-4f) << mode;
      }
      // The ball of radius 1.5 holds about 42% of the volume of the ball of radius 2, so 500 draws
      // through the inside are all but sure to hit it.
      inner |= d < 1.5f;
    }
    EXPECT_EQ(mode == 3, inner) << mode;
  }
}

TEST_F(PartShapes, BoxDirectionMode2AimsTheShapeAlongTheBox) {
  PartShapeBox box = unitBox();
  shape_.type = PART_SHAPE_BOX;
  shape_.box = &box;
  shape_.dirMode = 2;
  for (uint32_t mode : {0u, 1u, 2u, 3u}) {
    shape_.mode = mode;
    int changes = 0;
    float az = shape_.azCentre, pol = shape_.polarCentre;
    for (int k = 0; k < 40; ++k) {
      const PartParticle p = emit();
      ASSERT_GE(p.pos.x, -1e-6f);
      ASSERT_LE(p.pos.x, 1.0f + 1e-6f);
      // Emitting writes the chosen direction back into shape_. Consecutive draws may pick the same
      // one, so only more than 5 changes in 40 are asked for.
      changes += shape_.azCentre != az || shape_.polarCentre != pol;
      az = shape_.azCentre;
      pol = shape_.polarCentre;
    }
    EXPECT_GT(changes, 5) << mode;
  }
  // Direction mode 0 leaves the centres alone.
  shape_.dirMode = 0;
  shape_.azCentre = 0.25f;
  shape_.polarCentre = 0.5f;
  emit();
  EXPECT_EQ(0.25f, shape_.azCentre);
  EXPECT_EQ(0.5f, shape_.polarCentre);
}

// A corner aims along one of its edges.
TEST_F(PartShapes, BoxCornerAimsAlongAnEdge) {
  PartShapeBox box = unitBox();
  shape_.type = PART_SHAPE_BOX;
  shape_.box = &box;
  shape_.dirMode = 2;
  shape_.maxSpeed = 1;
  for (int k = 0; k < 100; ++k) {
    const PartParticle p = emit();
    // Along an axis: two of the three components vanish.
    int zero = 0;
    // The whole-degree table can be off by half a degree, which at speed 1 leaves about 0.009 in a
    // component that should vanish.
    for (float c : {p.vel.x, p.vel.y, p.vel.z}) zero += std::fabs(c) < 0.02f;
    ASSERT_EQ(2, zero) << p.vel.x << " " << p.vel.y << " " << p.vel.z;
  }
}

// Too few points for a spline segment or a polyline segment: point 0, or the
// origin without points.
TEST_F(PartShapes, ShortPointListsEmitAtTheirFirstPoint) {
  PartShapePoints pts = {};
  pts.p[0] = {3, 4, 5};
  pts.p[1] = {6, 7, 8};
  shape_.mode = 1;
  struct Case {
    uint32_t type;
    int32_t count;
    float x;
  };
  const Case cases[] = {{PART_SHAPE_POINTS, 2, 3}, {PART_SHAPE_POINTS, 3, 3}, {PART_SHAPE_POINTS, 0, 0},
                        {PART_SHAPE_POLYLINE, 1, 3}, {PART_SHAPE_POLYLINE, 0, 0}};
  for (const Case& c : cases) {
    shape_.type = c.type;
    // Both pointers get the same list, so either type finds its payload.
    shape_.points = shape_.polyline = &pts;
    pts.count = c.count;
    for (int k = 0; k < 20; ++k) ASSERT_EQ(c.x, emit().pos.x) << c.type << " " << c.count;
  }
  // The type is still the polyline of the last row; mode 0 without points has to fall back to the
  // origin too.
  shape_.mode = 0;
  pts.count = 0;
  EXPECT_EQ(0.0f, emit().pos.x);
}

TEST_F(PartShapes, SplineAndPolylineStayOnTheirPoints) {
  PartShapePoints pts = {};
  // The points lie on the x axis from 0 to 5, so leaving their range shows in x alone.
  for (int k = 0; k < 6; ++k) pts.p[k] = {float(k), 0, 0};
  pts.count = 6;
  shape_.points = shape_.polyline = &pts;
  shape_.mode = 1;
  for (uint32_t type : {PART_SHAPE_POINTS, PART_SHAPE_POLYLINE}) {
    shape_.type = type;
    for (int k = 0; k < 500; ++k) {
      const float x = emit().pos.x;
      ASSERT_GE(x, 0.0f);
      ASSERT_LE(x, 5.0f);
    }
  }
}

// Each corner pushes by its distance to the particle: from a corner the far
// corners weigh most and the particle heads across the quad.
TEST_F(PartShapes, QuadRadialWeighsTheCornersByDistance) {
  PartShapeQuad quad = {{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}};
  shape_.type = PART_SHAPE_QUAD;
  shape_.quad = &quad;
  shape_.dirMode = 1;
  shape_.polarCentre = kPi / 2;  // k = 1: flat outward
  shape_.mode = 0;               // corners
  for (int k = 0; k < 50; ++k) {
    const PartParticle p = emit(2.0f);
    EXPECT_NEAR(2.0f, VEC_length(&p.vel), 1e-4f);
    // From corner (-1, -1) the distances are 0, 2, 2.83 and 2. The two side corners balance, which
    // leaves a push along the diagonal with equal x and y parts.
    EXPECT_LT(p.vel.x * p.pos.x + p.vel.y * p.pos.y, 0.0f);  // toward the middle
    EXPECT_NEAR(std::fabs(p.vel.x), std::fabs(p.vel.y), 1e-4f);
    EXPECT_NEAR(0.0f, p.vel.z, 1e-5f);
  }
  shape_.polarCentre = 0;  // k = 0: straight up
  const PartParticle p = emit(2.0f);
  EXPECT_NEAR(2.0f, p.vel.z, 1e-4f);
}

TEST_F(PartShapes, EllipseOutlineAndInside) {
  static PartShapeEllipse e = {{{-2, 0, 0}, {2, 0, 0}, {0, -1, 0}, {0, 1, 0}}};
  shape_.type = PART_SHAPE_ELLIPSE;
  shape_.ellipse = &e;
  for (uint32_t mode : {0u, 2u}) {
    shape_.mode = mode;
    for (int k = 0; k < 200; ++k) {
      const VEC3 p = emit().pos;
      // The half axes are 2 and 1, so x²/4 + y² is 1 on the outline and less inside.
      const float r = (p.x * p.x) / 4 + p.y * p.y;
      if (mode == 0)
        ASSERT_NEAR(1.0f, r, 1e-3f);
      else
        ASSERT_LE(r, 1.0f + 1e-3f);
    }
  }
}

TEST_F(PartShapes, LinkedSegmentsFollowTheirPositions) {
  PartShapeLinks links = {};
  shape_.type = PART_SHAPE_LINKS;
  shape_.links = &links;
  shape_.mode = 1;
  EXPECT_EQ(0.0f, emit().pos.x);  // no pairs: the origin
  VEC3 a = {0, 0, 0}, b = {0, 0, 0};
  ASSERT_EQ(1, PART_addModelLink(&system_, &a, &b));
  // The ends move after the link was made, so the emitter must read them through the stored
  // pointers at each emission.
  a = {10, 0, 0};
  b = {10, 4, 0};
  for (int k = 0; k < 50; ++k) {
    const VEC3 p = emit().pos;
    ASSERT_EQ(10.0f, p.x);
    ASSERT_GE(p.y, 0.0f);
    ASSERT_LE(p.y, 4.0f);
  }
  // Starts at 1 because one pair is already linked; this fills the list, and the next pair is
  // refused with -1.
  for (int k = 1; k < PART_SHAPE_MAX_LINKS; ++k) ASSERT_EQ(1, PART_addModelLink(&system_, &a, &b));
  EXPECT_EQ(-1, PART_addModelLink(&system_, &a, &b));
  // A system without a shape has nowhere to keep a pair and gets 0.
  PartSystem other = {};
  EXPECT_EQ(0, PART_addModelLink(&other, &a, &b));
}

TEST_F(PartShapes, OtherTypesAreFatal) {
  for (uint32_t type : {0u, 8u, 11u}) {
    shape_.type = type;
    // The exit happens in a child process, so the loop can go on to the next type.
    EXPECT_EXIT(emit(), testing::ExitedWithCode(1), "Particle emitter shape " + std::to_string(type) + " not supported");
  }
}

TEST_F(PartShapes, AShapeWithoutItsPayloadEmitsAtTheOrigin) {
  // These are the supported types, with a gap at 8; the zeroed shape_ leaves all their payload
  // pointers null.
  for (uint32_t type : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 10u}) {
    shape_.type = type;
    shape_.mode = 1;
    const PartParticle p = emit();
    EXPECT_EQ(0.0f, p.pos.x) << type;
    EXPECT_EQ(0.0f, p.pos.z) << type;
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
