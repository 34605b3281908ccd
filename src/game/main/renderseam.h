// The renderer calls the game makes that the renderer does not offer yet.
// Each slot starts with a least answer; the renderer's own function fills it
// once it exists, and tests put recording fakes in.
#pragma once
#include <cstdint>

struct MemSizeClass;
struct HX_MODEL;
struct HX_ANIM;

struct GameRenderSeam {
  // Registers the renderer library with its pool size and size classes
  // (which installs the platform hooks). Least answer: nothing.
  void (*HXLib_register)(uint32_t poolSize, MemSizeClass* classes, int32_t count);
  // Binds an animation instance to a model instance as its animator's tree,
  // making the animator when the model has none. Least answer: nothing.
  void (*MODEL_bindAnimator)(HX_MODEL* instance, HX_ANIM* animation, uint32_t flags, const char* rootBone);
  // Poses the model's links from its animator. Least answer: nothing.
  void (*MODEL_applyAnimation)(HX_MODEL* instance);
};

extern GameRenderSeam IV_renderSeam;
