// Viewports: rectangles of a render target that cameras draw into. A
// viewport counts the cameras that use it; the renderer never frees one.
#pragma once
#include <cstdint>

struct HX_VIEWPORT {
  int16_t refCount;  // cameras using it
  uint32_t flags;    // stored, not read
  int16_t x, y, width, height;  // pixels of the render target
  float minZ, maxZ;
};

// A new viewport: count 0, depth range 0.0 to 1.0; null when the pool is
// exhausted.
HX_VIEWPORT* HX_viewportCreate(uint32_t flags, int16_t x, int16_t y, int16_t width, int16_t height);
