// The skinning modifier's shader selection, shared with the shader generator
// and the tests.
#pragma once
#include <cstdint>

struct HX_RPASS;
struct PBATCH;

enum { HX_SKIN_SHADERS = 8 };

// The TT value of a stage in the shader names: 0 without the stage, 3 with a
// texture transform kind, else 2 with a texture-coordinate program, else 1.
int32_t hx_skinStageTT(const HX_RPASS* pass, int32_t stage);
// "<folder>\_SKINNING_S<bones>_L<lit>_TT0<a>_TT1<b>_TT2<c>_TT3<d>_F1.vso".
void hx_skinShaderName(char* out, uint32_t size, const HX_RPASS* pass, uint32_t bones, uint32_t lit);
// The shader a pass draws a batch with: (lit) + 2 (bone weights - 1).
int32_t hx_skinShaderIndex(const HX_RPASS* pass, const PBATCH* batch);
// Set between messages 0 and 1.
int32_t hx_modSkinShadowFlag();
