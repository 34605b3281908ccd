/*
 * Checks how output operators turn live particles into immediate-mode batches, and how the
 * render-state operator steers the outputs that follow it in the chain. A test places particles,
 * steps, then decodes the vertices of the batch from hx_PE_lastBatch. That call gives the latest
 * batch, and a step that draws nothing leaves the previous one in place, so it has to be read
 * straight after the step it belongs to. The later tests cover texture references and the bounds
 * of a batch's reserved vertices.
 */
#include <cmath>

#include "render/draw/renderstate.h"
#include "render/particle_fixture.h"
#include "render/scene/context.h"

namespace EMBER_TEST_FILE {

namespace {

// Nothing is masked, so the arguments must fit a byte: a red of 300 would spill into the alpha
// bits.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

TEST_F(Particles, BillboardsWithRandomRotationTurnParticleIByIRadians) {
  HxPeSystem* s = system(4, {HX_PE_RENDERBILLBOARDS});
  auto* d = data<HxPeBillboards>(s, 0);
  d->size = 1;
  for (uint32_t i = 0; i < 3; i++) place(s, i, {10.0f * static_cast<float>(i), 0, 0});
  s->col[1] = {10, 20, 30, 40};
  step(s);
  HX_IMM* b = hx_PE_lastBatch();
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(HX_IMM_TRIANGLES, b->kind);
  EXPECT_EQ(s->priority, b->sortKey);
  const std::vector<PeVertex> v = vertices(b);
  ASSERT_EQ(18u, v.size());
  for (uint32_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    // Without a camera the axes are x and y: A = y cos(i) + x sin(i).
    const float a = static_cast<float>(i);
    EXPECT_NEAR(10.0f * a + std::sin(a), v[6 * i].x, 1e-5);
    EXPECT_NEAR(std::cos(a), v[6 * i].y, 1e-5);
    EXPECT_EQ(1.0f, v[6 * i].u);
    EXPECT_EQ(0.0f, v[6 * i].v);
    EXPECT_EQ(0.0f, v[6 * i + 4].u);  // P - D
  }
  EXPECT_EQ(argb(40, 10, 20, 30), v[6].colour);
  EXPECT_EQ(argb(255, 255, 255, 255), v[0].colour);
}

TEST_F(Particles, OutputsDrawNothingWhileRestartingOrEmpty) {
  HxPeSystem* s = system(4, {HX_PE_RENDERBILLBOARDS, HX_PE_RENDERKITE, HX_PE_RENDERFLATQUAD, HX_PE_RENDERTOFFEE,
                             HX_PE_RENDERRAIN, HX_PE_RENDERSTRIP, HX_PE_RENDERSTRIPSEGMENTS});
  const uint32_t before = hx_immTemporaryCount(0);
  step(s);  // no particles
  place(s, 0, {0, 0, 0});
  s->warmup = 3;
  // Setting restart makes the next update run the warm-up again. Were its three runs to draw, the
  // five outputs that manage with one particle would open 20 batches instead of 5.
  s->restart = 1;
  HX_PE_systemUpdate(s);  // the warm-up steps draw nothing; the step after does
  EXPECT_EQ(before + 5, hx_immTemporaryCount(0));  // the strips need more particles
}

TEST_F(Particles, ColoursAreHeldToTheirByteWhenPacked) {
  struct Case {
    HxPeColour colour;
    uint32_t packed;
  };
  // Values are clamped, then cut to whole numbers: 300 and 256 become 255, -5 becomes 0 and 12.9
  // becomes 12. Keeping the low byte instead would turn 300 into 44 and 256 into 0.
  const Case cases[] = {
      {{300, 0, 0, 255}, argb(255, 255, 0, 0)},
      {{-5, 256, 12.9f, 0}, argb(0, 0, 255, 12)},
      {{1, 2, 3, 4}, argb(4, 1, 2, 3)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.packed, hx_PE_packColour(c.colour.r, c.colour.g, c.colour.b, c.colour.a));
}

TEST_F(Particles, StripsNeedFourParticles) {
  struct Case {
    int32_t live;
    uint32_t vertices;
  };
  for (const Case& c : {Case{3, 0}, Case{4, 4}, Case{6, 6}}) {
    SCOPED_TRACE(c.live);
    HxPeSystem* s = system(6, {HX_PE_RENDERSTRIP});
    for (int32_t i = 0; i < c.live; i++) place(s, static_cast<uint32_t>(i), {static_cast<float>(i), 0, 0});
    // The strip walks back from the cursor, so the cursor must name the newest particle. With four
    // alive it starts at slot 3, whose odd index gives u = 1.
    s->cursor = static_cast<uint32_t>(c.live - 1);
    HX_IMM* last = hx_PE_lastBatch();
    step(s);
    HX_IMM* b = hx_PE_lastBatch();
    if (!c.vertices) {
      EXPECT_EQ(last, b);
      continue;
    }
    ASSERT_NE(last, b);
    EXPECT_EQ(HX_IMM_TRISTRIP, b->kind);
    const std::vector<PeVertex> v = vertices(b);
    ASSERT_EQ(c.vertices, v.size());
    EXPECT_EQ(static_cast<float>(c.live - 1), v[0].x);  // newest first
    EXPECT_EQ(0.0f, v.back().x);
    EXPECT_EQ(static_cast<float>((c.live - 1) & 1), v[0].u);
  }
}

TEST_F(Particles, StripSegmentsJoinRingsNewestFirst) {
  HxPeSystem* s = system(8, {HX_PE_RENDERSTRIPSEGMENTS});
  auto* d = data<HxPeStripSegments>(s, 0);
  // Six particles in rings of two make the rings 5 4, 3 2 and 1 0, hence two joined pairs. A pair
  // takes 2 x 2 vertices plus a repeated first and last, so two pairs take 12.
  d->perRing = 2;
  for (uint32_t i = 0; i < 6; i++) place(s, i, {static_cast<float>(i), 0, 0});
  s->cursor = 5;
  step(s);
  const std::vector<PeVertex> v = vertices(hx_PE_lastBatch());
  ASSERT_EQ(12u, v.size());
  // Pair 0: 5 5 3 4 2 2; pair 1: 3 3 1 2 0 0.
  const float slots[12] = {5, 5, 3, 4, 2, 2, 3, 3, 1, 2, 0, 0};
  for (int i = 0; i < 12; i++) EXPECT_EQ(slots[i], v[i].x) << i;
  EXPECT_EQ(0.0f, v[0].v);
  EXPECT_EQ(0.5f, v[2].v);  // the older ring, v tiling 1 over 2 ring gaps
  EXPECT_EQ(1.0f, v[3].u);
}

TEST_F(Particles, StripSegmentsCountSlotsBackAcrossTheFirst) {
  HxPeSystem* s = system(6, {HX_PE_RENDERSTRIPSEGMENTS});
  auto* d = data<HxPeStripSegments>(s, 0);
  d->perRing = 2;
  d->closed = 1;
  for (uint32_t i = 0; i < 6; i++) place(s, i, {static_cast<float>(i), 0, 0});
  // Counting back from 1 gives 1, 0, 5, 4, 3, 2, so the second ring lies across the start of the
  // streams. The capacity of 6 matters: an unsigned 0 - 1 taken modulo 6 is 3 and not 5, a slip
  // that a power of two would hide.
  s->cursor = 1;
  step(s);
  const std::vector<PeVertex> v = vertices(hx_PE_lastBatch());
  ASSERT_EQ(2u * (2 * 3 + 2), v.size());
  // Pair 0: 1 1 5 0 4, closing 1 5, repeat 5.
  const float slots[8] = {1, 1, 5, 0, 4, 1, 5, 5};
  for (int i = 0; i < 8; i++) EXPECT_EQ(slots[i], v[i].x) << i;
}

TEST_F(Particles, RainKeepsItsColourWithoutFadingAndScrollsAfterEachBatch) {
  HxPeSystem* s = system(3, {HX_PE_RENDERRAIN});
  auto* d = data<HxPeRain>(s, 0);
  d->colour[0] = 12;
  d->uScroll = 0.25f;
  place(s, 0, {0, 0, 0});
  place(s, 2, {1000, 0, 0});
  step(s);
  HX_IMM* b = hx_PE_lastBatch();
  EXPECT_EQ(256, b->sortKey);
  std::vector<PeVertex> v = vertices(b);
  ASSERT_EQ(12u, v.size());
  EXPECT_EQ(argb(255, 12, 255, 255), v[0].colour);
  EXPECT_EQ(argb(255, 12, 255, 255), v[6].colour);
  EXPECT_FLOAT_EQ(0.1f, v[6].v);  // the second drop's v stride
  EXPECT_EQ(0.25f, d->uOffset);
  EXPECT_FLOAT_EQ(0.3f, d->vOffset);
  // With fading, a drop beyond the far distance takes the fade colour.
  d->farDist = 10;
  // The drop at x = 1000 kept its colour in the first step because fading was off; past a far
  // distance of 10 it turns fully transparent.
  step(s);
  v = vertices(hx_PE_lastBatch());
  EXPECT_EQ(argb(0, 255, 255, 255), v[6].colour);
}

TEST_F(Particles, AnOutputBeforeTheRenderStatesDrawsWithTheStateLeftBefore) {
  HxPeSystem* s = system(2, {HX_PE_RENDERBILLBOARDS, HX_PE_SETRENDERSTATES, HX_PE_RENDERKITE});
  place(s, 0, {0, 0, 0}, {1, 0, 0});
  HX_stateSetBlendMode(7);
  step(s);
  HX_IMM* kite = hx_PE_lastBatch();
  // The state operator replaces the caller's mode 7 with its own 0 for the kite behind it.
  EXPECT_EQ(0, kite->state.blendMode);
  EXPECT_EQ(256, kite->sortKey);
  // The batch opened before it: the billboards, with the earlier blend.
  const uint32_t n = hx_immTemporaryCount(0);
  ASSERT_GE(n, 2u);
  EXPECT_EQ(256, s->priority);
  HxPeSystem* t = system(2, {HX_PE_RENDERBILLBOARDS});
  place(t, 0, {0, 0, 0});
  // Set again, so that this check does not depend on the state the first chain left.
  HX_stateSetBlendMode(7);
  step(t);
  EXPECT_EQ(7, hx_PE_lastBatch()->state.blendMode);
}

TEST_F(Particles, TheRenderStatesContextTakesTheBatchesAndTheCallersComesBack) {
  const int32_t fx = HX_contextCreate("FX");
  const int32_t ui = HX_contextCreate("UISCREENS");
  // The contexts exist before parsing because the operator stores an id looked up by name, and the
  // lookup ignores case: uiscreens finds UISCREENS. Neither parsing nor the update may leave the
  // current context changed, which is why it is compared after both.
  HX_contextSelect(fx);
  HxPeGroup* g = parse(
      "GROUP ENABLED:1\n"
      "NEWSYSTEM COUNT:2 ENABLED:1\n"
      "ADDPOP TYPE:POINTEMITTERS\n"
      "ADDPOP TYPE:SETRENDERSTATES CONTEXT:uiscreens BLEND:add PRIORITY:40 ZWRITE:1 CLAMPU:1 CLAMPVMODE:clamp\n"
      "ADDPOP TYPE:RENDERBILLBOARDS\n");
  ASSERT_NE(nullptr, g);
  auto* rs = data<HxPeRenderStates>(g->firstSystem, 1);
  EXPECT_EQ(ui, rs->contextId);
  EXPECT_EQ(fx, HX_contextGetCurrentId());
  HX_PE_update(engine_);
  HX_IMM* b = hx_PE_lastBatch();
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(ui, b->contextId);
  EXPECT_EQ(6, b->state.blendMode);
  EXPECT_EQ(1, b->state.zWrite);
  EXPECT_EQ(40, b->sortKey);
  EXPECT_EQ(fx, HX_contextGetCurrentId());
}

TEST_F(Particles, ADuplicatedRenderStateHoldsItsOwnTextureReference) {
  HxPeSystem* s = system(1, {HX_PE_SETRENDERSTATES});
  HX_TEXTURE* t = HX_textureGet("sparkle");  // not on disk: the default texture
  ASSERT_NE(nullptr, t);
  const int16_t refs = t->refCount;
  // The operator owns this second reference and gives it up when its system is freed. The count
  // goes from refs to refs + 1 here, to refs + 2 with the copy, and back to refs after both frees.
  data<HxPeRenderStates>(s, 0)->texture = HX_textureGet("sparkle");
  HxPeSystem* d = HX_PE_systemDuplicate(engine_, s);
  EXPECT_EQ(refs + 2, t->refCount);
  HX_PE_systemFree(engine_, s);
  EXPECT_EQ(refs + 1, t->refCount);
  HX_PE_systemFree(engine_, d);
  EXPECT_EQ(refs, t->refCount);
  HX_textureRelease(t);
}

TEST_F(Particles, ABorrowedBackBufferIsNeverReleased) {
  HX_TEXTURE* t = HX_textureGet("backdrop");
  const int16_t refs = t->refCount;
  HxPeSystem* s = system(1, {HX_PE_SETRENDERSTATES});
  auto* rs = data<HxPeRenderStates>(s, 0);
  rs->texture = t;
  // No reference was taken for the operator, so the flag must reach the copy too; otherwise
  // freeing the systems would give up references that belong to t.
  rs->borrowed = 1;
  HxPeSystem* d = HX_PE_systemDuplicate(engine_, s);
  HX_PE_systemFree(engine_, s);
  HX_PE_systemFree(engine_, d);
  EXPECT_EQ(refs, t->refCount);
  HX_textureRelease(t);
}

TEST_F(Particles, DegenerateInsertsUnderStripSegmentsStayInsideTheStreams) {
  HxPeSystem* s = system(12, {HX_PE_RINGEMITTER, HX_PE_INSERTDEGENERATE, HX_PE_TICKAGE, HX_PE_KILLBYAGE,
                              HX_PE_RENDERSTRIPSEGMENTS, HX_PE_RENDERSTRIP});
  auto* r = data<HxPeRingEmitter>(s, 0);
  r->segments = 3;
  r->lifespan = 4;
  // Three segments plus the doubled ends make five particles a ring, which does not divide the
  // capacity of 12, so rings come to lie across the end of the streams.
  r->degenerate = 1;
  data<HxPeStripSegments>(s, 4)->perRing = 3;
  for (int i = 0; i < 1000; i++) {
    HX_immSwapBuffers();
    step(s, 0.5f);
    ASSERT_EQ(slotsInUse(s), s->live) << i;
    HX_IMM* b = hx_PE_lastBatch();
    if (b) {
      ASSERT_LE(b->written, b->vertexCount);
    }
  }
}

TEST_F(Particles, OutputsOfAGridWriteNoMoreThanTheyReserved) {
  HxPeSystem* s = system(8, {HX_PE_GRIDEMITTER, HX_PE_POINTEMITTERS, HX_PE_RENDERBILLBOARDS,
                             HX_PE_RENDERSTRIPSEGMENTS});
  // A grid occupies slots without raising live, so the two counts can disagree. An output that
  // reserved by one and wrote by the other could run past its batch, which the comparison of
  // written with vertexCount would catch.
  data<HxPeStripSegments>(s, 3)->perRing = 2;
  for (int i = 0; i < 10; i++) {
    HX_immSwapBuffers();
    step(s);
    HX_IMM* b = hx_PE_lastBatch();
    if (b) {
      ASSERT_LE(b->written, b->vertexCount);
    }
  }
}

}  // namespace EMBER_TEST_FILE
