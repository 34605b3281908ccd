// The renderer calls of the game's pre-window set-up, kept in a slot so that
// tests can put recording fakes in.
#pragma once
#include <cstdint>

struct MemSizeClass;

struct GameRenderSeam {
  // Registers the renderer library with its pool size and size classes
  // (which installs the platform hooks).
  void (*HXLib_register)(uint32_t poolSize, MemSizeClass* classes, int32_t count);
};

extern GameRenderSeam IV_renderSeam;
