// The sunlight modifiers' pass data.
#pragma once
#include <cstdint>

#include "platform/gfx.h"

struct HX_LIGHT;

struct HX_SUNLIGHT_DATA {
  HX_LIGHT* light;       // the light named by the pass parameters, once looked up
  int32_t looked;        // the look-up ran
  int32_t ownsShader;    // the pass's vertex shader was made here
  PfGfxVertexDecl* declaration;  // SUNLIGHT_1_D3D: the device declaration it makes
};
