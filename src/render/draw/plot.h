// Debug plotting: three persistent line batches in buffer set 1 (screen
// lines, camera lines without depth test, camera lines with depth test) to
// which code adds coloured lines and matrix axes each frame. A capacity of 0
// creates no batch, and then nothing is plotted.
#pragma once
#include <cstdint>

struct HX_CONTEXT;
struct HX_IMM;
struct MTX;

struct HxPlot {
  HX_IMM* noDepth;  // camera lines without depth test
  HX_IMM* depth;    // camera lines with depth test
  HX_IMM* screen;
  uint32_t noDepthLines, depthLines, screenLines;
  uint32_t noDepthCapacity, depthCapacity, screenCapacity;
  int32_t mode;  // 0 lines go to the batch without depth, 1 to the one with depth
};
extern HxPlot hx_plot;

void HX_plotInit(uint32_t screenCapacity, uint32_t depthCapacity, uint32_t noDepthCapacity);
// Null: drawn by every context.
void HX_plotSetContext(HX_CONTEXT* context);
// Empties the three batches for a new frame.
void HX_plotReset();
void HX_plotUseDepth();
// A batch holds one line less than its capacity.
void HX_plotLine(float x0, float y0, float z0, float r0, float g0, float b0, float a0, float x1, float y1, float z1,
                 float r1, float g1, float b1, float a1);
// Three lines from the matrix's translation along its axes, red, green and
// blue; all three or none.
void HX_plotAxes(const MTX* matrix, float length);
