/*
 * Tests the debug line batches, the filled debug box and the debug page. The line tests read
 * colours and positions straight from a batch's vertex buffer, while the box test flushes set 1
 * and reads the traced draw, since the box call hands back no batch. The page test installs text
 * and box hooks that append to globals, so that what was printed, and where, can be compared.
 * Lines need HX_plotInit first, and HX_plotUseDepth decides which batch receives them.
 */
#include "render/draw/plot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/gfx.h"
#include "render/draw/debughooks.h"
#include "render/frame_fixture.h"
#include "shell/core/debug.h"
#include "shell/sys/plat.h"

namespace EMBER_TEST_FILE {

namespace {

// Set 1 with room, so that plot lines and debug boxes can be opened.
class Plot : public FrameUp {
 protected:
  void initImm() override { HX_immInit(96, 0x90000, 0x40000, 8, 0x1000, 0x1000, 256); }
  // The colour follows three floats of position, hence byte 12. The batch's offset is added
  // because its vertices may begin part of the way into the buffer.
  static uint32_t colourAt(const HX_IMM* b, uint32_t vertex) {
    uint32_t c;
    std::memcpy(&c, PF_gfxVertexBufferBytes(hx_immBatchBuffer(b)) + b->offset + vertex * b->vertexSize + 12, 4);
    return c;
  }
  static void positionAt(const HX_IMM* b, uint32_t vertex, float out[3]) {
    std::memcpy(out, PF_gfxVertexBufferBytes(hx_immBatchBuffer(b)) + b->offset + vertex * b->vertexSize, 12);
  }
  // White at the start and opaque black at the end, so that the two vertices can be told apart in
  // the buffer.
  static void line() { HX_plotLine(0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1); }
};

TEST_F(Plot, CapacityZeroMakesNoBatchAndLinesDoNothing) {
  HX_plotInit(0, 0, 0);
  EXPECT_EQ(nullptr, hx_plot.screen);
  EXPECT_EQ(nullptr, hx_plot.depth);
  EXPECT_EQ(nullptr, hx_plot.noDepth);
  line();
  HX_plotUseDepth();
  line();
  MTX m;
  MTX_identity(&m);
  HX_plotAxes(&m, 1);
  HX_plotReset();
  EXPECT_EQ(0u, hx_plot.depthLines + hx_plot.noDepthLines);
  EXPECT_EQ(0u, hx_immPersistentCount(1));
}

TEST_F(Plot, ABatchHoldsOneLineLessThanItsCapacity) {
  HX_plotInit(2, 4, 3);
  ASSERT_TRUE(hx_plot.screen && hx_plot.depth && hx_plot.noDepth);
  EXPECT_EQ(1, hx_plot.screen->screenSpace);
  EXPECT_EQ(0, hx_plot.noDepth->state.zTest);
  EXPECT_EQ(1, hx_plot.depth->state.zTest);
  EXPECT_EQ(8u, hx_plot.depth->vertexCount);
  // Until this call, lines go to the batch without depth.
  HX_plotUseDepth();
  // Capacity 4 makes room for 8 vertices, yet the fourth line is refused: 3 lines, 6 vertices
  // written, 3 primitives.
  for (int i = 0; i < 4; i++) line();
  EXPECT_EQ(3u, hx_plot.depthLines);
  EXPECT_EQ(6u, hx_plot.depth->written);
  EXPECT_EQ(3u, hx_plot.depth->primitiveCount);
  EXPECT_EQ(0xFFFFFFFFu, colourAt(hx_plot.depth, 0));
  EXPECT_EQ(0xFF000000u, colourAt(hx_plot.depth, 1));
  HX_plotReset();
  EXPECT_EQ(0u, hx_plot.depth->written);
  EXPECT_EQ(0u, hx_plot.depth->primitiveCount);
  for (int i = 0; i < 3; i++) line();
  EXPECT_EQ(3u, hx_plot.depthLines);
}

TEST_F(Plot, AxesNeedRoomForThreeLines) {
  MTX m;
  MTX_identity(&m);
  m.m[3][0] = 10;
  m.m[3][1] = 20;
  m.m[3][2] = 30;
  const struct {
    // One line of the capacity stays unused, and the axes are drawn whole or not at all. Capacity
    // 4 takes them from 0 lines to 3, but from 1 they would need 4 and are dropped. Capacity 5
    // takes them from 1 to 4. Capacity 6 with 3 lines would need 6 where 5 fit.
    uint32_t capacity, linesBefore, linesAfter;
  } cases[] = {{4, 0, 3}, {4, 1, 1}, {5, 1, 4}, {6, 3, 3}};
  for (const auto& c : cases) {
    HX_plotInit(0, 0, c.capacity);  // mode 0: the batch without depth
    for (uint32_t i = 0; i < c.linesBefore; i++) line();
    HX_plotAxes(&m, 2);
    EXPECT_EQ(c.linesAfter, hx_plot.noDepthLines) << c.capacity << " " << c.linesBefore;
    if (c.linesAfter == c.linesBefore + 3) {
      // A line has two vertices, so after one earlier line the axes begin at vertex 2. They follow
      // in the order X, Y, Z, each as start and end.
      const uint32_t first = 2 * c.linesBefore;
      float p[3];
      positionAt(hx_plot.noDepth, first + 1, p);  // end of the X axis
      // Length 2 from the origin (10, 20, 30) ends X at 12 and Z at 32.
      EXPECT_EQ(12.0f, p[0]);
      EXPECT_EQ(20.0f, p[1]);
      positionAt(hx_plot.noDepth, first + 5, p);  // end of the Z axis
      EXPECT_EQ(32.0f, p[2]);
      EXPECT_EQ(0xFFFF0000u, colourAt(hx_plot.noDepth, first));
      EXPECT_EQ(0xFF00FF00u, colourAt(hx_plot.noDepth, first + 2));
      EXPECT_EQ(0xFF0000FFu, colourAt(hx_plot.noDepth, first + 5));
    }
    // The next HX_plotInit makes a new batch, so this one has to be freed first.
    HX_immFree(hx_plot.noDepth);
  }
}

TEST_F(Plot, SetContextBindsAllBatches) {
  HX_plotInit(2, 2, 2);
  const int32_t id = HX_contextCreate("FX");
  HX_contextSelect(id);
  HX_plotSetContext(HX_contextGetCurrent());
  for (HX_IMM* b : {hx_plot.screen, hx_plot.depth, hx_plot.noDepth}) EXPECT_EQ(id, b->contextId);
  HX_plotSetContext(nullptr);
  for (HX_IMM* b : {hx_plot.screen, hx_plot.depth, hx_plot.noDepth}) EXPECT_EQ(-1, b->contextId);
}

TEST_F(Plot, ABoxCoversTheReferenceScreenInClipSpace) {
  // The colour goes in as 0x80FF0000 and reaches the vertices as 0x800000FF: the first and third
  // colour bytes change places.
  const DebugBoxHook box = {0, 0, 640, 480, 0x80FF0000u};
  EXPECT_EQ(1, HX_debugBox(const_cast<DebugBoxHook*>(&box)));
  ASSERT_EQ(1u, hx_immTemporaryCount(1));
  // The box is the only temporary batch of set 1: find it through a flush.
  PF_gfxBeginScene(hx_d3dDevice);
  const uint32_t mark = PF_gfxTraceMark();
  HX_immFlushAll(nullptr, nullptr, 1, 0);
  PF_gfxEndScene(hx_d3dDevice);
  EXPECT_EQ((std::vector<TracedDraw>{{PF_GFX_PT_TRIANGLESTRIP, 0, 2}}), draws(mark));
  const PfGfxTraceDraw* d = PF_gfxTraceLastDraw();
  ASSERT_NE(nullptr, d);
  const uint8_t* bytes = PF_gfxVertexBufferBytes(d->state.stream[0].buffer);
  // Strip order: top left, top right, bottom left, bottom right. Y is turned over, so row 0
  // becomes 1 and row 480 becomes -1.
  const float want[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  for (int v = 0; v < 4; v++) {
    float p[3];
    std::memcpy(p, bytes + v * 16, 12);
    EXPECT_FLOAT_EQ(want[v][0], p[0]) << v;
    EXPECT_FLOAT_EQ(want[v][1], p[1]) << v;
    EXPECT_EQ(1.0f, p[2]);
    uint32_t c;
    std::memcpy(&c, bytes + v * 16 + 12, 4);
    EXPECT_EQ(0x800000FFu, c) << v;  // bytes red 0, green 0, blue 0xFF, alpha 0x80
  }
  EXPECT_EQ(0u, d->state.renderState[PF_GFX_RS_ZENABLE]);
}

// The box call returns 1 even when no batch could be opened, so the result does not tell a caller
// that the box was dropped.
TEST_F(FrameUp, ABoxWithoutRoomInSetOneDrawsNothing) {
  const DebugBoxHook box = {10, 10, 20, 20, 0xFFFFFFFFu};
  EXPECT_EQ(1, HX_debugBox(const_cast<DebugBoxHook*>(&box)));
  EXPECT_EQ(0u, hx_immTemporaryCount(1));
  EXPECT_EQ(1, hx_debugTextHook(nullptr));
}

std::vector<std::string> g_texts;
std::vector<DebugBoxHook> g_boxes;
int captureText(void* r) {
  auto* t = static_cast<DebugTextHook*>(r);
  g_texts.push_back(t->text);
  return 1;
}
int captureBox(void* r) {
  g_boxes.push_back(*static_cast<DebugBoxHook*>(r));
  return 1;
}
int32_t g_drawnAt[2];
void drawField(void*, int32_t, int32_t x, int32_t y) {
  g_drawnAt[0] = x;
  g_drawnAt[1] = y;
}

TEST_F(FrameUp, APagePrintsItsFieldsByKind) {
  // The table is read by position: text is entry 3 and box is entry 4.
  const PlatHookFn table[PLAT_HOOK_COUNT] = {nullptr, nullptr, acceptModeChange, captureText, captureBox};
  PLAT_installHooks("HX", table);
  DEBUG_enablePrint(1);
  g_texts.clear();
  g_boxes.clear();
  int32_t on = 1, number = -7, choice = 2;
  float f = 0.5f;
  const char* const names[] = {"zero", "one", "two"};
  HX_DEBUGPAGE page = {};
  page.title = "Title";
  page.x = 100.9f;
  page.y = 50;
  page.background = 0x80000000u;
  page.selected = 1;
  page.rows = 6;
  page.fields[0] = {HX_DEBUGFIELD_ONOFF, "Light", &on, nullptr, nullptr, {}};
  page.fields[1] = {3, "Count", &number, nullptr, nullptr, {}};
  page.fields[2] = {HX_DEBUGFIELD_NAMED, "Mode", &choice, names, nullptr, {}};
  page.fields[3] = {7, "Scale", &f, nullptr, nullptr, {}};
  // An unknown kind prints nothing but still takes up its row, so the graph after it is drawn at
  // row 5.
  page.fields[4] = {99, "Nothing", &on, nullptr, nullptr, {}};
  page.fields[5] = {HX_DEBUGFIELD_DRAW, "Graph", nullptr, nullptr, drawField, {}};
  int32_t x = 0, y = 0, widest = 10;
  DebugPanelHook rec = {&page, &x, &y, &widest};
  EXPECT_EQ(1, HX_debugPageDraw(&rec));
  EXPECT_EQ((std::vector<std::string>{"Title", "Light On", "Count -7", "Mode two", "Scale 0.500000"}), g_texts);
  EXPECT_EQ(14, widest);  // the longest line printed
  // The position 100.9 is cut to 100 and the text is set in by 2. Rows are 14 high, with the title
  // above row 0.
  EXPECT_EQ(102, g_drawnAt[0]);
  EXPECT_EQ(52 + 14 + 5 * 14, g_drawnAt[1]);
  // The y handed back allows for 32 rows, whatever number the page uses.
  EXPECT_EQ(52 + 14 + 32 * 14, y);
  DEBUG_flush();
  ASSERT_EQ(2u, g_boxes.size());
  EXPECT_EQ(100, g_boxes[0].x);
  EXPECT_EQ(10 * 8 + 4, g_boxes[0].width);  // the widest from before the page
  EXPECT_EQ(6 * 14 + 18, g_boxes[0].height);
  EXPECT_EQ(0x80000000u, g_boxes[0].colour);
  // Row 1 is the selected one: 50 + 2 for the margin, 14 for the title and 14 for row 0 give 80.
  EXPECT_EQ(50 + 14 + 16, g_boxes[1].y);
  EXPECT_EQ(14, g_boxes[1].height);
  EXPECT_EQ(0xFFFF0000u, g_boxes[1].colour);
  DebugPanelHook none = {nullptr, &x, &y, &widest};
  EXPECT_EQ(1, HX_debugPageDraw(&none));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
