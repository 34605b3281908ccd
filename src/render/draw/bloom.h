// Two full-screen post effects on the picture in the front buffers, which
// need off-screen rendering: bloom (the picture reduced to half size, blurred
// horizontally and vertically in two smaller targets and added back onto the
// frame in a colour) and feedback (the previous picture laid over the current
// one with an opacity, as a screen-space immediate-mode batch).
#pragma once
#include <cstdint>

struct HX_SURFACE;
struct HX_TEXTURE;
struct HX_PSHADER;

struct HxBloom {
  // Settings, kept for the whole run (zero at start: bloom off).
  int32_t mode;  // 0 off, 1 reduce without cut-off, else through the cut-off shader
  float cutOff;
  float colour[3];
  // Targets.
  int32_t created;
  HX_SURFACE* surfaces[3];
  HX_TEXTURE* textures[3];
  HX_PSHADER* shaderA;
  HX_PSHADER* shaderB;
  int32_t width, height;
  uint32_t format;
};
extern HxBloom hx_bloom;

void HX_bloomCreate();
void HX_bloomFree();
void HX_bloomApply();
void HX_bloomSetMode(int32_t mode);
void HX_bloomSetCutOff(float cutOff);
// Each value kept within 0..1.
void HX_bloomSetColour(float r, float g, float b);
// Null for a null out pointer.
float* HX_bloomGetColour(float* out);
void HX_fxFeedback(float a);

// The pre-transformed vertices of the passes, each quad drawn as a strip in
// the order top left, top right, bottom left, bottom right.
struct HxBloomReduceVertex {
  float x, y, z, rhw, u, v;
};
struct HxBloomBlurVertex {
  float x, y, z, rhw;
  float uv[4][2];  // one pair per stage
};
struct HxBloomAddVertex {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
// The reduce quad for a W x H picture: half its size, each coordinate moved
// by one texel.
void hx_bloomReduceQuad(float W, float H, HxBloomReduceVertex out[4]);
// A blur quad of w x h: the four stages read at -4, 0, 4 and 8 texels of
// the W x H picture across (or, vertical, down).
void hx_bloomBlurQuad(float w, float h, float W, float H, int32_t vertical, HxBloomBlurVertex out[4]);

// A channel as the add pass packs it: 255 at or above 1, 0 at or below 0,
// otherwise value x 255 + 0.5 truncated.
uint32_t hx_bloomChannel(float value);
