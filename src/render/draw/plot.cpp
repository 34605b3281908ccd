/*
 * Collects debug lines in persistent batches that are created once and refilled. HX_plotInit fixes
 * each batch's depth state, HX_plotReset empties them, and HX_plotLine and HX_plotAxes append to
 * the one chosen by the mode in hx_plot. The line counts there, not the batches, decide whether
 * there is room.
 */
#include "render/draw/plot.h"

#include <cstring>
#include <initializer_list>

#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/scene/context.h"
#include "shell/core/maths.h"

HxPlot hx_plot;

namespace {

constexpr int32_t kPlotKey = 512;
constexpr int32_t kPlotSet = 1;

// Reserves two vertices per line, so a capacity of 100 takes 200. The batch is closed while still
// empty because the close copies the pending state; the caller must set the depth states first.
HX_IMM* lineBatch(uint32_t capacity, int32_t screen) {
  if (!capacity) return nullptr;
  HX_IMM* b = HX_immBeginPersistent(HX_IMM_LINES, screen, 2 * capacity, 0, nullptr, kPlotKey, 0, kPlotSet,
                                    "hx_plot", __LINE__);
  if (b) HX_immEnd();
  return b;
}

// The batch of the current mode with its count and capacity.
HX_IMM* current(uint32_t** lines, uint32_t* capacity) {
  if (hx_plot.mode) {
    *lines = &hx_plot.depthLines;
    *capacity = hx_plot.depthCapacity;
    return hx_plot.depth;
  }
  *lines = &hx_plot.noDepthLines;
  *capacity = hx_plot.noDepthCapacity;
  return hx_plot.noDepth;
}

void line(const float* p0, const float* c0, const float* p1, const float* c1) {
  HX_immColour(c0[0], c0[1], c0[2], c0[3]);
  HX_immVertex(p0[0], p0[1], p0[2]);
  HX_immColour(c1[0], c1[1], c1[2], c1[3]);
  HX_immVertex(p1[0], p1[1], p1[2]);
}

}  // namespace

void HX_plotInit(uint32_t screenCapacity, uint32_t depthCapacity, uint32_t noDepthCapacity) {
  HX_stateReset();
  // The screen and no-depth batches must be closed before depth is turned back on, or they would
  // be depth tested as well.
  HX_stateZTestOff();
  HX_stateZWriteOff();
  std::memset(&hx_plot, 0, sizeof hx_plot);
  hx_plot.screenCapacity = screenCapacity;
  hx_plot.depthCapacity = depthCapacity;
  hx_plot.noDepthCapacity = noDepthCapacity;
  hx_plot.screen = lineBatch(screenCapacity, 1);
  hx_plot.noDepth = lineBatch(noDepthCapacity, 0);
  HX_stateZTestOn();
  HX_stateZWriteOn();
  hx_plot.depth = lineBatch(depthCapacity, 0);
}

void HX_plotSetContext(HX_CONTEXT* context) {
  const int32_t id = context ? context->id : -1;
  for (HX_IMM* b : {hx_plot.noDepth, hx_plot.depth, hx_plot.screen})
    if (b) b->contextId = id;
}

// Counts and batches are emptied together, since the room checks look at the counts alone. The
// mode is kept, so HX_plotUseDepth stays in force afterwards.
void HX_plotReset() {
  for (HX_IMM* b : {hx_plot.noDepth, hx_plot.depth, hx_plot.screen}) {
    if (!b) continue;
    HX_immSetPrimitiveCount(b, 0);
    HX_immReopen(b, 0);
    HX_immClose();
  }
  hx_plot.noDepthLines = hx_plot.depthLines = hx_plot.screenLines = 0;
}

void HX_plotUseDepth() { hx_plot.mode = 1; }

void HX_plotLine(float x0, float y0, float z0, float r0, float g0, float b0, float a0, float x1, float y1, float z1,
                 float r1, float g1, float b1, float a1) {
  uint32_t* lines;
  uint32_t capacity;
  HX_IMM* b = current(&lines, &capacity);
  // With a capacity of 100, the last line is accepted at a count of 98, which makes 99.
  if (!b || *lines + 1 >= capacity) return;
  // Only one batch can be open at a time, so callers must have closed their own before plotting.
  HX_immReopen(b, 1);
  const float p0[3] = {x0, y0, z0}, c0[4] = {r0, g0, b0, a0}, p1[3] = {x1, y1, z1}, c1[4] = {r1, g1, b1, a1};
  line(p0, c0, p1, c1);
  ++*lines;
  HX_immClose();
}

void HX_plotAxes(const MTX* matrix, float length) {
  uint32_t* lines;
  uint32_t capacity;
  HX_IMM* b = current(&lines, &capacity);
  // With a capacity of 100, axes are accepted up to a count of 96, again ending at 99.
  if (!b || *lines + 3 >= capacity) return;
  static const float kColours[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
  const float* origin = matrix->m[3];
  HX_immReopen(b, 1);
  for (int axis = 0; axis < 3; axis++) {
    // The axis rows are not normalised: a row of (2, 0, 0) with length 5 ends 10 units from the
    // origin.
    const float end[3] = {origin[0] + matrix->m[axis][0] * length, origin[1] + matrix->m[axis][1] * length,
                          origin[2] + matrix->m[axis][2] * length};
    line(origin, kColours[axis], end, kColours[axis]);
  }
  *lines += 3;
  HX_immClose();
}
