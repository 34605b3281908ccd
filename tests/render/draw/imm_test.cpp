/*
 * Tests immediate-mode drawing from the opening of a batch to the draws it leaves in the headless
 * device's trace. A batch is begun, filled vertex by vertex and ended, which fixes its counts and
 * render state; flushes then draw it for a context, a camera or a range of sort keys. Temporary
 * batches last for a frame, while persistent ones keep their place in a buffer until they are
 * freed or drawn with HX_immDrawBatch. Writes go to the one open batch, so each must be closed or
 * drawn before the next is begun. Most expectations are triples of primitive type, start vertex
 * and primitive count.
 */
#include "render/draw/imm.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/headless/gfx.h"
#include "render/frame_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

class Imm : public FrameUp {
 protected:
  // Draws inside a device scene.
  template <class F>
  std::vector<TracedDraw> drawn(F&& f) {
    PF_gfxBeginScene(hx_d3dDevice);
    // The draws are collected before the scene ends and only from this mark on, so earlier flushes
    // in the same test do not show up.
    const uint32_t mark = PF_gfxTraceMark();
    f();
    std::vector<TracedDraw> out = draws(mark);
    PF_gfxEndScene(hx_d3dDevice);
    return out;
  }
  // A batch's offset counts bytes from the start of the buffer it shares with others.
  static const uint8_t* bytesOf(const HX_IMM* b) { return PF_gfxVertexBufferBytes(hx_immBatchBuffer(b)) + b->offset; }
};

TEST_F(Imm, PrimitiveCountsByKind) {
  const struct {
    int32_t kind;
    uint32_t written, primitives;
  } cases[] = {{HX_IMM_TRISTRIP, 4, 2}, {HX_IMM_LINES, 5, 2},     {HX_IMM_POINTS, 3, 3},
               {HX_IMM_LINESTRIP, 3, 2}, {HX_IMM_TRIANGLES, 7, 2}, {HX_IMM_TRISTRIP, 1, 0}};
  for (const auto& c : cases) {
    HX_IMM* b = batch(c.kind, 1, c.written);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(c.written, b->written) << c.kind;
    EXPECT_EQ(c.primitives, b->primitiveCount) << c.kind << " of " << c.written;
  }
}

TEST_F(Imm, TemporaryBatchesRunOutPerFrameAndSetOneIsEmpty) {
  for (int i = 0; i < 96; i++) ASSERT_NE(nullptr, batch(HX_IMM_POINTS, 1, 1)) << i;
  // The 97th batch of a frame gets null and is not counted; swapping the buffers makes all 96
  // slots free again.
  EXPECT_EQ(nullptr, HX_immBegin(HX_IMM_POINTS, 1, 1, 0, nullptr, 0, 0, 0, __FILE__, __LINE__));
  EXPECT_EQ(96u, hx_immTemporaryCount(0));
  HX_immSwapBuffers();
  EXPECT_NE(nullptr, batch(HX_IMM_POINTS, 1, 1));
  // Set 1 has neither batches nor room.
  EXPECT_EQ(nullptr, batch(HX_IMM_POINTS, 1, 1, 0, 1));
  EXPECT_EQ(nullptr, HX_immBeginPersistent(HX_IMM_LINES, 1, 2, 0, nullptr, 0, 0, 1, __FILE__, __LINE__));
  EXPECT_EQ(0u, hx_immPersistentCount(1));
  // A half without room gives the slot back.
  EXPECT_EQ(nullptr, HX_immBegin(HX_IMM_POINTS, 1, 0x90000 / 2 / 16, 0, nullptr, 0, 0, 0, __FILE__, __LINE__));
  EXPECT_EQ(1u, hx_immTemporaryCount(0));
}

TEST_F(Imm, WrittenBytesLandInTheBuffer) {
  HX_IMM* b = HX_immBegin(HX_IMM_LINES, 0, 2, 1, nullptr, 0, 0, 0, __FILE__, __LINE__);
  ASSERT_NE(nullptr, b);
  // Position 12 + colour 4 + one texture set 8. The offsets 12 and 16 used below follow from this
  // layout.
  EXPECT_EQ(24u, b->vertexSize);
  EXPECT_EQ(PF_GFX_FVF_XYZ | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1, b->fvf);
  HX_immColour(1.0f, 0.5f, 0.0f, 1.0f);
  HX_immTexCoord(0, 0.25f, 0.75f);
  HX_immVertex(1, 2, 3);
  HX_immColourPacked(0x11223344u);
  HX_immTexCoord(0, 1, 0);
  // The 2D form fills in z = 1, as the expected second position shows.
  HX_immVertex2D(4, 5);
  HX_immEnd();
  const float v0[3] = {1, 2, 3}, uv0[2] = {0.25f, 0.75f}, v1[3] = {4, 5, 1}, uv1[2] = {1, 0};
  const uint8_t* p = bytesOf(b);
  uint32_t c0, c1;
  std::memcpy(&c0, p + 12, 4);
  std::memcpy(&c1, p + 24 + 12, 4);
  EXPECT_EQ(0, std::memcmp(p, v0, 12));
  // Packed as alpha, red, green, blue; 0.5 x 255 = 127.5 is cut to 0x7F.
  EXPECT_EQ(0xFFFF7F00u, c0);
  EXPECT_EQ(0, std::memcmp(p + 16, uv0, 8));
  EXPECT_EQ(0, std::memcmp(p + 24, v1, 12));
  EXPECT_EQ(0x11223344u, c1);
  EXPECT_EQ(0, std::memcmp(p + 24 + 16, uv1, 8));
  // Normals move the colour and the sets.
  HX_IMM* n = HX_immBegin(HX_IMM_POINTS, 0, 1, 2, nullptr, 0, HX_IMM_NORMALS, 0, __FILE__, __LINE__);
  ASSERT_NE(nullptr, n);
  // Position 12 + normal 12 + colour 4 + two sets of 8 = 44. That puts the colour at 24, set 0 at
  // 28 and set 1 at 36.
  EXPECT_EQ(44u, n->vertexSize);
  EXPECT_EQ(PF_GFX_FVF_XYZ | PF_GFX_FVF_NORMAL | PF_GFX_FVF_DIFFUSE | 2 * 256u, n->fvf);
  HX_immColourPacked(0xAABBCCDDu);
  HX_immTexCoord(1, 7, 8);
  HX_immEnd();
  std::memcpy(&c0, bytesOf(n) + 24, 4);
  EXPECT_EQ(0xAABBCCDDu, c0);
  float uv[2];
  std::memcpy(uv, bytesOf(n) + 36, 8);
  EXPECT_EQ(7.0f, uv[0]);
  // Answers the same size from the same arguments without opening a batch, so the two must agree.
  EXPECT_EQ(44u, HX_immVertexBytes(HX_IMM_POINTS, 0, 1, 2, nullptr, HX_IMM_NORMALS));
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(Imm, WritesPastTheDeclaredCountAreDropped) {
  HX_IMM* b = HX_immBegin(HX_IMM_POINTS, 1, 2, 0, nullptr, 0, 0, 0, __FILE__, __LINE__);
  ASSERT_NE(nullptr, b);
  // The third vertex would land in the 16 bytes right behind the batch. Those bytes may belong to
  // another batch, so they must still be zero after the close.
  for (int i = 0; i < 3; i++) {
    HX_immColourPacked(0xFFFFFFFFu);
    HX_immVertex(9, 9, 9);
  }
  HX_immTexCoord(0, 1, 1);  // the batch has no set
  HX_immEnd();
  EXPECT_EQ(2u, b->written);
  EXPECT_EQ(2u, b->primitiveCount);
  const uint8_t* after = bytesOf(b) + b->bytes;
  for (int i = 0; i < 16; i++) EXPECT_EQ(0, after[i]) << i;
}

TEST_F(Imm, MoreThanFourTextureSetsIsFatal) {
  EXPECT_EXIT(HX_immBegin(HX_IMM_POINTS, 1, 1, 5, nullptr, 0, 0, 0, __FILE__, __LINE__),
              ::testing::ExitedWithCode(1),
              "\\[HX\\] We dont support more than 4 texture coordinates for fixed-function imm rendering!");
}

TEST_F(Imm, AClosedBatchKeepsItsSnapshot) {
  HX_stateReset();
  HX_stateSetBlendMode(8);
  HX_stateZTestOff();
  HX_IMM* b = batch(HX_IMM_POINTS, 1, 1);
  ASSERT_NE(nullptr, b);
  // The batch is already closed here. Its snapshot must hold the values current at the close, or a
  // later change of state would alter how it is drawn.
  HX_stateSetBlendMode(3);
  HX_stateZTestOn();
  EXPECT_EQ(8, b->state.blendMode);
  EXPECT_EQ(0, b->state.zTest);
  EXPECT_EQ(0, b->state.cullMode);
  // Comes from the state reset: stage 1 reads texture set 1 unless told otherwise.
  EXPECT_EQ(1, b->state.stages[1].texCoordIndex);
}

TEST_F(Imm, ABatchWithoutContextIsDrawnByEveryContext) {
  const int32_t a = HX_contextCreate("a"), c = HX_contextCreate("c");
  batch(HX_IMM_POINTS, 1, 1);  // no context current
  HX_contextSelect(a);
  batch(HX_IMM_POINTS, 1, 2);  // a's own
  HX_contextSelect(-5);
  HX_contextSelect(a);
  HX_CONTEXT* ca = HX_contextGetCurrent();
  HX_contextSelect(c);
  HX_CONTEXT* cc = HX_contextGetCurrent();
  // Context a gets the shared point at vertex 0 and its own two points from vertex 1. For c the
  // second batch is left out, though both lie in the same buffer.
  EXPECT_EQ((std::vector<TracedDraw>{{1, 0, 1}, {1, 1, 2}}), drawn([&] { HX_immFlushAll(ca, nullptr, 1, 0); }));
  EXPECT_EQ((std::vector<TracedDraw>{{1, 0, 1}}), drawn([&] { HX_immFlushAll(cc, nullptr, 1, 0); }));
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(Imm, ScreenAndCameraPassesTakeTheirOwnBatches) {
  HX_CAMERA* cam = camera();
  batch(HX_IMM_POINTS, 1, 1);
  batch(HX_IMM_LINES, 0, 2);
  EXPECT_EQ((std::vector<TracedDraw>{{1, 0, 1}}), drawn([&] { HX_immFlushAll(nullptr, nullptr, 1, 0); }));
  // The line starts at vertex 1 because the point before it takes up one vertex of the same size.
  // Two vertices make one line.
  EXPECT_EQ((std::vector<TracedDraw>{{2, 1, 1}}), drawn([&] { HX_immFlushAll(nullptr, cam, 0, 1); }));
  // Flushing does not use up temporary batches: both were drawn above and are drawn again here.
  const std::vector<TracedDraw> both = drawn([&] { HX_immFlushAll(nullptr, cam, 1, 1); });
  EXPECT_EQ(2u, both.size());
  const PfGfxTraceDraw* d = PF_gfxTraceLastDraw();
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(0, std::memcmp(&d->state.transform[PF_gfxTransformSlot(PF_GFX_TS_VIEW)], &cam->view, sizeof(MTX)));
}

TEST_F(Imm, CameraBatchesDrawBySortKeyAndLaterFirstAmongEquals) {
  HX_CAMERA* cam = camera();
  // All four batches share one vertex size, so the start vertex in the trace tells which batch was
  // drawn.
  batch(HX_IMM_POINTS, 0, 1, 20);  // vertex 0: the earlier 20
  batch(HX_IMM_POINTS, 0, 1, 10);  // vertex 1
  batch(HX_IMM_POINTS, 0, 1, 20);  // vertex 2: the later 20
  batch(HX_IMM_POINTS, 1, 1, 5);   // screen space: not sorted
  std::vector<TracedDraw> order;
  auto take = [&](int32_t from, int32_t to) {
    for (const TracedDraw& d : drawn([&] { HX_immFlushRange(from, to); })) order.push_back(d);
  };
  // Begins the walk through the sorted list. The ranges that follow go upwards and together draw
  // each camera batch once, so other drawing can be put in between them.
  HX_immFlushBegin(nullptr, cam);
  take(INT32_MIN, 15);
  EXPECT_EQ((std::vector<TracedDraw>{{1, 1, 1}}), order);
  take(15, 25);
  // Nothing lies above 25, so this adds no draw. The screen-space batch with key 5 never appears
  // in any of the ranges.
  take(25, INT32_MAX);
  EXPECT_EQ((std::vector<TracedDraw>{{1, 1, 1}, {1, 2, 1}, {1, 0, 1}}), order);
  // A range that starts past keys skips them.
  order.clear();
  // Starting again makes all batches available once more; key 10 is below the first range and is
  // passed over, not drawn late.
  HX_immFlushBegin(nullptr, cam);
  take(15, INT32_MAX);
  EXPECT_EQ((std::vector<TracedDraw>{{1, 2, 1}, {1, 0, 1}}), order);
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

TEST_F(Imm, AOneShotBatchIsDrawnOnceUntilArmed) {
  HX_IMM* b = HX_immBeginOneShot(HX_IMM_POINTS, 1, 1, 0, nullptr, 0, 0, 0, __FILE__, __LINE__);
  ASSERT_NE(nullptr, b);
  HX_immVertex(0, 0, 0);
  HX_immEnd();
  auto flush = [&] { return drawn([&] { HX_immFlushAll(nullptr, nullptr, 1, 0); }).size(); };
  // A one-shot batch starts unarmed, and each HX_immArm allows exactly one draw. It lives among
  // the persistent batches, so it keeps its slot until it is freed.
  EXPECT_EQ(0u, flush());
  HX_immArm(b);
  EXPECT_EQ(1u, flush());
  EXPECT_EQ(0u, flush());
  HX_immArm(b);
  EXPECT_EQ(1u, flush());
  HX_immFree(b);
  EXPECT_EQ(0u, hx_immPersistentCount(0));
}

TEST_F(Imm, AGapInThePersistentBufferIsReusedAtAMultipleOfTheVertexSize) {
  // Also used where no room is left: then the begin answers null and HX_immEnd runs with no batch
  // open.
  auto persistent = [](uint32_t n, uint32_t sets, uint32_t flags) {
    HX_IMM* b = HX_immBeginPersistent(HX_IMM_POINTS, 1, n, sets, nullptr, 0, flags, 0, __FILE__, __LINE__);
    HX_immEnd();
    return b;
  };
  HX_IMM* a = persistent(4, 0, 0);  // 64 bytes at 0
  HX_IMM* b = persistent(3, 1, 0);  // 72 bytes at 72 (64 rounded up to 24)
  HX_IMM* c = persistent(2, 0, 0);  // 32 bytes at 144
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(0u, a->offset);
  EXPECT_EQ(72u, b->offset);
  EXPECT_EQ(144u, c->offset);
  HX_immFree(b);
  // Freeing b leaves the gap from 64 to 144. An offset has to be a whole number of vertices,
  // because a draw names its start vertex and not a byte; 84 + 56 = 140 still fits before c.
  HX_IMM* d = persistent(2, 0, HX_IMM_NORMALS);  // 56 bytes: 64 rounded up to 28
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(84u, d->offset);
  EXPECT_EQ(0u, d->offset % d->vertexSize);
  HX_IMM* e = persistent(3, 0, 0);  // 48 bytes: the gap before c is too small now
  ASSERT_NE(nullptr, e);
  // Only bytes 140 to 144 are left before c, so the batch goes behind c: 144 + 32 = 176, already a
  // multiple of 16.
  EXPECT_EQ(176u, e->offset);
  HX_immFree(a);
  HX_IMM* f = persistent(4, 0, 0);  // the head's gap at 0
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(0u, f->offset);
  // The whole buffer is not handed out: the end must stay below the capacity.
  EXPECT_EQ(nullptr, persistent(0x40000 / 16, 0, 0));
  EXPECT_EQ(4u, hx_immPersistentCount(0));
}

TEST_F(Imm, ReopeningRewritesOrAppends) {
  HX_IMM* b = HX_immBeginPersistent(HX_IMM_LINES, 1, 6, 0, nullptr, 0, 0, 0, __FILE__, __LINE__);
  ASSERT_NE(nullptr, b);
  HX_immEnd();
  EXPECT_EQ(0u, b->written);
  HX_stateSetBlendMode(8);
  // With 1 writing goes on behind the vertices already there; with 0 it starts over, and closing
  // without a write leaves the batch empty.
  HX_immReopen(b, 1);
  HX_immColourPacked(1);
  HX_immVertex(0, 0, 0);
  HX_immColourPacked(2);
  HX_immVertex(1, 0, 0);
  HX_immClose();
  EXPECT_EQ(2u, HX_immGetVertexCount(b));
  EXPECT_EQ(1u, b->primitiveCount);
  EXPECT_EQ(0, b->state.blendMode);  // closing does not take the state again
  HX_immReopen(b, 1);
  // The two vertices from before plus one colour give 3, even though no position was written for
  // the third.
  HX_immColourPacked(3);  // the colour cursor alone decides the count
  HX_immClose();
  EXPECT_EQ(3u, b->written);
  HX_immReopen(b, 0);
  HX_immClose();
  EXPECT_EQ(0u, b->written);
  EXPECT_EQ(0u, b->primitiveCount);
  // Sets the count outright: 7 is kept although the batch holds no vertices.
  HX_immSetPrimitiveCount(b, 7);
  EXPECT_EQ(7u, b->primitiveCount);
}

TEST_F(Imm, DrawBatchDrawsAtOnceAndLetsTheBatchGo) {
  HX_CAMERA* cam = camera();
  // Moves the camera so that its world matrix is not the identity; otherwise the comparison below
  // could not tell it from a transform that was never set.
  HX_cameraSetPosition(cam, 1, 2, 3);
  HX_IMM* t = HX_immBegin(HX_IMM_TRISTRIP, 0, 4, 0, nullptr, 0, 0, 0, __FILE__, __LINE__);
  ASSERT_NE(nullptr, t);
  for (int i = 0; i < 4; i++) HX_immVertex(0, 0, 0);
  // Needs no HX_immEnd before it: the open batch is closed, drawn and let go in one call. 4 strip
  // vertices make 2 triangles.
  EXPECT_EQ((std::vector<TracedDraw>{{5, 0, 2}}), drawn([&] { HX_immDrawBatch(cam); }));
  const PfGfxTraceDraw* d = PF_gfxTraceLastDraw();
  EXPECT_EQ(0, std::memcmp(&d->state.transform[PF_gfxTransformSlot(PF_GFX_TS_WORLD)], &cam->world, sizeof(MTX)));
  EXPECT_EQ(nullptr, hx_immOpenBatch());
  EXPECT_TRUE(drawn([&] { HX_immFlushAll(nullptr, cam, 0, 1); }).empty());  // out of its list
  HX_IMM* p = HX_immBeginPersistent(HX_IMM_POINTS, 1, 1, 0, nullptr, 0, 0, 0, __FILE__, __LINE__);
  ASSERT_NE(nullptr, p);
  HX_immVertex(0, 0, 0);
  EXPECT_EQ(1u, drawn([&] { HX_immDrawBatch(nullptr); }).size());
  // A persistent batch is freed by this call too, so the caller must not use or free it
  // afterwards.
  EXPECT_EQ(0u, hx_immPersistentCount(0));
  EXPECT_EQ(0u, PF_gfxErrorCount()) << PF_gfxLastError();
}

// A persistent buffer large enough to place vertices past index 65535.
class ImmLarge : public Imm {
 protected:
  // 0x200000 bytes hold 131072 vertices of 16 bytes, enough to start a batch just below index
  // 65535 and run past it.
  void initImm() override { HX_immInit(4, 0x1000, 0x200000, 0, 0, 0, 4); }
};

TEST_F(ImmLarge, VerticesBeyondTheIndexRangeAreNotDrawnOnAnyPath) {
  HX_CAMERA* cam = camera();
  auto place = [](int32_t screen) {
    // Only takes up room: nothing is written to it, so it draws nothing itself and cannot blur the
    // result. The second batch then covers vertices 65530 to 65539, across the limit of 65535.
    HX_IMM* pad = HX_immBeginPersistent(HX_IMM_POINTS, screen, 65530, 0, nullptr, 0, 0, 0, __FILE__, __LINE__);
    HX_immEnd();
    HX_immReopen(pad, 0);
    HX_immClose();
    HX_IMM* b = HX_immBeginPersistent(HX_IMM_POINTS, screen, 10, 0, nullptr, 0, 0, 0, __FILE__, __LINE__);
    for (int i = 0; i < 10; i++) HX_immVertex(0, 0, 0);
    // The second batch is returned still open, so the test has to end it before flushing.
    return std::make_pair(pad, b);
  };
  auto [pad, b] = place(0);
  ASSERT_TRUE(pad && b);
  EXPECT_EQ(65530u * 16, b->offset);
  HX_immEnd();
  EXPECT_TRUE(drawn([&] { HX_immFlushAll(nullptr, cam, 0, 1); }).empty());
  HX_immFlushBegin(nullptr, cam);
  EXPECT_TRUE(drawn([&] { HX_immFlushRange(INT32_MIN, INT32_MAX); }).empty());
  // HX_immDrawBatch works on the open batch, so it is reopened, with 1 to keep its 10 vertices. An
  // empty batch would draw nothing for the wrong reason.
  HX_immReopen(b, 1);
  EXPECT_TRUE(drawn([&] { HX_immDrawBatch(cam); }).empty());
  // The batch is let go even though it was not drawn; only the padding is left.
  EXPECT_EQ(1u, hx_immPersistentCount(0));
}

class ImmNoInit : public Imm {
 protected:
  // Leaves the set-up to the test, so that HX_immInit first runs with the failure prepared.
  void initImm() override {}
};

TEST_F(ImmNoInit, AVertexBufferThatCannotBeMadeIsFatal) {
  const struct {
    uint32_t tempBytes;
    const char* message;
  } cases[] = {{64, "Cannot create vertex buffer 1 for temporary immediate mode drawing"},
               {0, "Cannot create vertex buffer for persistent immediate mode drawing"}};
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          PF_headlessGfxFailNext(PF_HEADLESS_GFX_FAIL_VERTEXBUFFER, PF_GFX_E_OUTOFMEMORY);
          HX_immInit(1, c.tempBytes, 64, 0, 0, 0, 1);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
