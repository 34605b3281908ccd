#include "game/main/renderseam.h"

#include "render/core/hxlib.h"

namespace {
// The renderer library with the game's pool size and size classes.
void registerRenderer(uint32_t poolSize, MemSizeClass* classes, int32_t count) {
  const HX_LIBCONFIG config = {poolSize, classes, static_cast<uint32_t>(count)};
  HXLib_register(&config);
}
}  // namespace

GameRenderSeam IV_renderSeam = {registerRenderer};
