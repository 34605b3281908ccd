// The renderer calls the game makes that the renderer does not offer yet.
// Each slot starts with a least answer; the renderer's own function fills it
// once it exists, and tests put recording fakes in.
#pragma once
#include <cstdint>

struct MemSizeClass;

struct GameRenderSeam {
  // Registers the renderer library with its pool size and size classes
  // (which installs the platform hooks). Least answer: nothing.
  void (*HXLib_register)(uint32_t poolSize, MemSizeClass* classes, int32_t count);
};

extern GameRenderSeam IV_renderSeam;
