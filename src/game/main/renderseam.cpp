#include "game/main/renderseam.h"

namespace {
void noLibrary(uint32_t, MemSizeClass*, int32_t) {}
}  // namespace

GameRenderSeam IV_renderSeam = {noLibrary};
