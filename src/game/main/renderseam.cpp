#include "game/main/renderseam.h"

namespace {
void noLibrary(uint32_t, MemSizeClass*, int32_t) {}
void noBinding(HX_MODEL*, HX_ANIM*, uint32_t, const char*) {}
void noPose(HX_MODEL*) {}
}  // namespace

GameRenderSeam IV_renderSeam = {noLibrary, noBinding, noPose};
