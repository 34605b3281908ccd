#include "fx/sfx/sfx.h"

// No banner exists yet: the frame and the pause switch find nothing to do.
void sfx_bannersFrame(int32_t) {}
void sfx_bannersPause(int32_t) {}
