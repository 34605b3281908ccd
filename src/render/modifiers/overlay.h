// The overlay modifier's per-batch data: four texture pointers per pass.
#pragma once

enum { HX_OVERLAY_TEXTURES = 4 };
