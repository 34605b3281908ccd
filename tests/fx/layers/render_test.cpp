// Drawing the layers into headless immediate mode: instances and culling,
// render state, colours, texture frames, the sprite quad and motion angles.
#include <gtest/gtest.h>

#include <cmath>

#include "fx/layers_fixture.h"

namespace EMBER_TEST_FILE {

using namespace layertest;

namespace {

class Drawing : public LayersUp {
 protected:
  // One group of one sprite system of n particles, its particles created.
  PartGroup* group(int32_t n, int32_t frames = 1, uint32_t src = 0, uint32_t dst = 0) {
    PsySystem s = spriteEmitter("s", n, frames);
    s.render->sprite->blendSrc = src;
    s.render->sprite->blendDst = dst;
    PartGroup* g = load(psyOneGroup("g", {s}));
    *PART_groupList() = g;
    PART_allocParticles(g);
    return g;
  }
};

TEST_F(Drawing, EachVisibleInstanceDrawsEveryParticleOnce) {
  MTX origin, right, behind;
  MTX_translation(0, 0, 0, &origin);
  MTX_translation(1, 0, 0, &right);
  MTX_translation(0, -50, 0, &behind);  // behind the camera
  struct Case {
    std::vector<const MTX*> matrices;
    uint32_t instances;
  };
  for (const Case& c : {Case{{&origin}, 1}, Case{{&origin, &right, &behind}, 2}}) {
    SCOPED_TRACE(c.matrices.size());
    PART_memFreeAll();
    PartGroup* g = group(3);
    for (const MTX* m : c.matrices) ASSERT_NE(nullptr, PART_addRefMatrix(g, m));
    PART_setGroupStatus(g, 1);
    HX_IMM* b = render();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(HX_IMM_TRIANGLES, b->kind);
    EXPECT_EQ(128, b->sortKey);
    EXPECT_EQ(6u * 3 * c.instances, b->vertexCount);
    EXPECT_EQ(b->vertexCount, b->written);
    const std::vector<Vertex> v = vertices(b);
    if (c.instances == 2) {
      EXPECT_NEAR(1.0f, v[18].x - v[0].x, 1e-5);  // the second instance one unit right
    }
  }
}

TEST_F(Drawing, AGroupOffScreenOrOffDrawsNothing) {
  PartGroup* g = group(3);
  MTX behind;
  MTX_translation(0, -50, 0, &behind);
  ASSERT_EQ(g, PART_addRefMatrix(g, &behind));
  PART_setGroupStatus(g, 1);
  render();  // the bounds follow the particles from the frame after their birth
  EXPECT_EQ(nullptr, render());
  EXPECT_EQ(3, g->systems->liveCount);  // simulated all the same
  g->status = 0;
  EXPECT_EQ(nullptr, render());
}

TEST_F(Drawing, BlendCodesPickTheRenderersBlendMode) {
  struct Case {
    uint32_t src, dst;
    int32_t mode;
  };
  // Every listed pair, then pairs that are not listed: a source code that
  // is listed with another destination gives 0 as well.
  const Case cases[] = {{1, 1, 6}, {1, 2, 10}, {2, 3, 12}, {2, 5, 13}, {4, 5, 8}, {4, 1, 11}, {5, 4, 9},
                        {6, 1, 14}, {8, 0, 1}, {3, 3, 0}, {0, 0, 0}, {1, 5, 0}, {4, 4, 0}, {8, 1, 0},
                        {5, 5, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.src << "," << c.dst);
    EXPECT_EQ(c.mode, PART_HX_blendMode(c.src, c.dst));
  }
  PartGroup* g = group(1, 1, 4, 5);
  PART_setGroupStatus(g, 1);
  HX_IMM* b = render();
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(8, b->state.blendMode);
  EXPECT_EQ(0, b->state.zWrite);
  EXPECT_EQ(g->systems->render->sprite->texture, b->state.stages[0].texture);
}

TEST_F(Drawing, BlackAndWhiteBitsOverrideTheColour) {
  struct Case {
    uint32_t bits, colour;
  };
  for (const Case& c : {Case{0, 0xffffffffu}, Case{PART_FL_BLACK, 0xff000000u},
                        Case{PART_FL_BLACK | PART_FL_WHITE, 0xffffffffu}}) {
    SCOPED_TRACE(c.bits);
    PART_memFreeAll();
    PartGroup* g = group(1);
    PART_setGroupStatus(g, 1);
    g->systems->flags |= c.bits;
    const std::vector<Vertex> v = vertices(render());
    ASSERT_EQ(6u, v.size());
    for (const Vertex& x : v) EXPECT_EQ(c.colour, x.colour);
  }
}

// Frame mode 3 with a period of 4 over three frames: frame k spans u from
// k / 4 to (k + 1) / 4; the first vertex shows the right edge.
TEST_F(Drawing, FramesAdvanceEveryPeriodAndShowTheFirstWhilePaused) {
  PartGroup* g = group(1, 3);
  PartSprite* sp = g->systems->render->sprite;
  sp->frameMode = 3;
  sp->frameStep = 4;
  PART_setGroupStatus(g, 1);
  std::vector<float> rights;
  for (int32_t frame = 1; frame <= 13; ++frame) rights.push_back(vertices(render())[0].u);
  const std::vector<float> want = {0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 0.75f, 0.75f, 0.25f, 0.25f};
  EXPECT_EQ(want, rights);
  PART_pause(1);
  render();  // the second frame's rectangle was current
  const uint32_t clock = *PART_particleClock();
  EXPECT_FLOAT_EQ(0.25f, vertices(render())[0].u);
  EXPECT_EQ(clock, *PART_particleClock());  // no step while paused
  PART_pause(0);
}

TEST_F(Drawing, AFlatSpriteAtAngleZeroHasUAlongY) {
  PartGroup* g = group(1);
  PartSprite* sp = g->systems->render->sprite;
  sp->width = 2;
  sp->height = 3;
  g->systems->flags |= FL_FLATSPRITE;
  PART_setGroupStatus(g, 1);
  const std::vector<Vertex> v = vertices(render());
  ASSERT_EQ(6u, v.size());
  // p1 = P + U - V with U = (0, 0.03, 0) and V = (0.02, 0, 0).
  EXPECT_NEAR(-0.02f, v[0].x, 1e-6);
  EXPECT_NEAR(0.03f, v[0].y, 1e-6);
  EXPECT_NEAR(0.0f, v[0].z, 1e-6);
  EXPECT_NEAR(0.02f, v[5].x, 1e-6);  // p4 = P - U + V
  EXPECT_NEAR(-0.03f, v[5].y, 1e-6);
  EXPECT_FLOAT_EQ(2.0f, sp->width);  // put back after the particle
}

// The camera looks along +y from (0, -10, 0): its x axis is the world's x,
// its y axis the world's z.
TEST_F(Drawing, ACameraFacingSpriteAt180HasUAlongTheCamerasY) {
  PartGroup* g = group(1);
  PART_setGroupStatus(g, 1);
  render();
  g->systems->live->angle = 180;
  const std::vector<Vertex> v = vertices(render());
  ASSERT_EQ(6u, v.size());
  EXPECT_NEAR(0.01f, v[0].z, 1e-6);
  EXPECT_NEAR(0.0f, v[0].y, 1e-6);
}

TEST_F(Drawing, MotionOnTheScreenGivesTheAngle) {
  PartGroup* g = group(1);
  PartSystem* s = g->systems;
  s->flags |= FL_FLATSPRITE;
  PartParticle p = {};
  struct Case {
    VEC3 vel;
    float angle;
  };
  for (const Case& c : {Case{{1, 0, 0}, 180}, Case{{0, 1, 0}, 90}, Case{{0, 0, 0}, 0}, Case{{-1, 0, 0}, 0},
                        Case{{0, -1, 0}, 270}}) {
    SCOPED_TRACE(testing::Message() << c.vel.x << "," << c.vel.y);
    p.vel = c.vel;
    p.angle = 33;
    PART_HX_alignToMotion(s, &p, g_camera);
    EXPECT_NEAR(c.angle, p.angle, 1e-3);
  }
  // Camera-facing: the world's z is the screen's y.
  s->flags &= ~FL_FLATSPRITE;
  p.pos = {0, 0, 0};
  p.vel = {0, 0, 1};
  PART_HX_alignToMotion(s, &p, g_camera);
  EXPECT_NEAR(90, p.angle, 1e-3);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
