/*
 * Runs two full-screen effects on the front picture. HX_bloomApply draws at once through the
 * device: it reduces the picture into target 0, blurs 0 into 1 across and 1 into 2 down, then
 * blends target 2 onto the frame. Settings and targets share hx_bloom, but freeing the targets
 * leaves the settings alone, so they can be rebuilt whenever the display changes. HX_fxFeedback
 * uses none of this and only records an immediate-mode batch, which is drawn when the batches are
 * flushed.
 */
#include "render/draw/bloom.h"

#include <cstring>

#include "render/device/device.h"
#include "render/device/options.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/resources/shader.h"
#include "render/resources/surface.h"
#include "render/resources/texture.h"
#include "shell/sys/plat.h"

HxBloom hx_bloom;

namespace {

const char* const kStageNames[3] = {"BloomStage0", "BloomStage1", "BloomStage2"};
// Size codes of the three targets: half by half, quarter by half, quarter by
// quarter of the display.
const int16_t kStageSizes[3][2] = {
    {HX_SIZE_HALF, HX_SIZE_HALF}, {HX_SIZE_QUARTER, HX_SIZE_HALF}, {HX_SIZE_QUARTER, HX_SIZE_QUARTER}};
// Each of these formats has to match the field order of its vertex struct in the header, since the
// device reads the raw structs by it.
constexpr uint32_t kReduceFvf = PF_GFX_FVF_XYZRHW | PF_GFX_FVF_TEX1;
constexpr uint32_t kBlurFvf = PF_GFX_FVF_XYZRHW | PF_GFX_FVF_TEX4;
constexpr uint32_t kAddFvf = PF_GFX_FVF_XYZRHW | PF_GFX_FVF_DIFFUSE | PF_GFX_FVF_TEX1;
constexpr int32_t kFeedbackKey = 512;
constexpr int32_t kFeedbackLine = 157;

// The corners in drawing order: top left, top right, bottom left, bottom right.
const float kCorners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

// Two triangles of a strip use exactly four vertices, so the callers pass arrays of four.
void draw(const void* vertices, uint32_t stride) {
  PF_gfxDrawPrimitiveUP(hx_d3dDevice, PF_GFX_PT_TRIANGLESTRIP, 2, vertices, stride);
}

void pass(HX_SURFACE* target) {
  hx_rsSetRenderTarget(target);
  hx_rsSetViewport(nullptr);
  hx_rsSetBlendMode(0);
}

// Binds the same source to all four stages, so that one draw can read four places of it, each
// through its own coordinate pair. w and h are the size of the target, W and H that of the
// display, from which the sample distances follow.
void blur(int32_t from, int32_t to, float w, float h, float W, float H, int32_t vertical) {
  pass(hx_bloom.surfaces[to]);
  for (uint32_t s = 0; s < 4; s++) {
    hx_rsSetTexture(s, hx_bloom.textures[from]);
    if (vertical) {
      hx_rsSetMinFilter(s, 2);
      hx_rsSetMagFilter(s, 1);
    }
  }
  hx_rsSetFvf(kBlurFvf);
  hx_rsSetPixelShader(hx_bloom.shaderB);
  HxBloomBlurVertex q[4];
  hx_bloomBlurQuad(w, h, W, H, vertical, q);
  draw(q, sizeof(HxBloomBlurVertex));
}

}  // namespace

void hx_bloomReduceQuad(float W, float H, HxBloomReduceVertex out[4]) {
  // For a 640 x 480 picture the quad ends at x = 320, y = 240, and u runs from 1/640 to 1 + 1/640.
  for (int i = 0; i < 4; i++)
    out[i] = HxBloomReduceVertex{kCorners[i][0] * W / 2, kCorners[i][1] * H / 2, 1.0f, 1.0f,
                                 kCorners[i][0] + 1.0f / W, kCorners[i][1] + 1.0f / H};
}

void hx_bloomBlurQuad(float w, float h, float W, float H, int32_t vertical, HxBloomBlurVertex out[4]) {
  for (int i = 0; i < 4; i++) {
    const float cu = kCorners[i][0], cv = kCorners[i][1];
    out[i] = HxBloomBlurVertex{cu * w, cv * h, 1.0f, 1.0f, {}};
    for (int k = 0; k < 4; k++) {
      // Takes the values -3, -1, 1 and 3. Together with the fixed 2 / W, k = 0 gives (2 - 6) / W =
      // -4 / W and k = 3 gives (2 + 6) / W = 8 / W.
      const float step = static_cast<float>(2 * k - 3);
      if (!vertical) {
        out[i].uv[k][0] = cu + 2.0f / W + step * 2.0f / W;
        out[i].uv[k][1] = cv + 1.0f / H;
      } else {
        out[i].uv[k][0] = cu + 2.0f / W;
        out[i].uv[k][1] = cv + 2.0f / H + step * 2.0f / H;
      }
    }
  }
}

uint32_t hx_bloomChannel(float value) {
  if (value >= 1.0f) return 255;
  if (value <= 0.0f) return 0;
  // Adding a half rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
  return static_cast<uint32_t>(value * 255.0f + 0.5f);
}

void HX_bloomCreate() {
  // Lets HX_bloomApply call this on every run; only the first call after a free does any work.
  if (hx_bloom.created) return;
  // The size and format are kept so that HX_bloomApply can tell when the targets no longer suit
  // the display.
  hx_bloom.width = PLAT_getWidth();
  hx_bloom.height = PLAT_getHeight();
  hx_bloom.format = hx_preferredFormat;
  for (int i = 0; i < 3; i++) {
    HX_SURFACE_DESC desc = {HX_SURF_COLOUR | HX_SURF_RENDERTARGET, kStageSizes[i][0], kStageSizes[i][1],
                            hx_preferredFormat, 0};
    hx_bloom.surfaces[i] = HX_surfaceCreate(&desc);
    hx_bloom.textures[i] = HX_textureFromSurface(kStageNames[i], hx_bloom.surfaces[i]);
  }
  hx_bloom.shaderA = HX_pshaderGet("hx_fsbloom_a");
  hx_bloom.shaderB = HX_pshaderGet("hx_fsbloom_b");
  hx_bloom.created = 1;
}

void HX_bloomFree() {
  if (hx_bloom.created != 1) return;
  for (int i = 0; i < 3; i++) {
    // The textures were made from the surfaces, so they go first.
    if (hx_bloom.textures[i]) HX_textureDestroy(hx_bloom.textures[i]);
    if (hx_bloom.surfaces[i]) HX_surfaceRelease(hx_bloom.surfaces[i]);
    hx_bloom.textures[i] = nullptr;
    hx_bloom.surfaces[i] = nullptr;
  }
  if (hx_bloom.shaderA) HX_pshaderRelease(hx_bloom.shaderA);
  if (hx_bloom.shaderB) HX_pshaderRelease(hx_bloom.shaderB);
  hx_bloom.shaderA = hx_bloom.shaderB = nullptr;
  hx_bloom.created = 0;
}

void HX_bloomApply() {
  if (!hx_offscreenAllowed || !HX_getBloomEnabled() || !hx_bloom.mode) return;
  // A changed size or format drops the targets here, and the create call below builds them anew
  // and stores the new values.
  if (hx_bloom.created && (PLAT_getWidth() != hx_bloom.width || PLAT_getHeight() != hx_bloom.height ||
                           hx_preferredFormat != hx_bloom.format))
    HX_bloomFree();
  HX_bloomCreate();
  const float W = static_cast<float>(hx_bloom.width), H = static_cast<float>(hx_bloom.height);

  hx_rsResetAll();
  hx_rsZTestOff();
  hx_rsZWriteOff();
  hx_rsLightingOff();
  hx_rsSetAlphaTest(0);
  hx_rsSetCullMode(0);
  // All four stages are set up because the blur passes read through each of them.
  for (uint32_t s = 0; s < 4; s++) {
    hx_rsSetMinFilter(s, 2);
    hx_rsSetMagFilter(s, 1);
    hx_rsSetAddressU(s, 1);
    hx_rsSetAddressV(s, 1);
  }
  // The vertices are already in screen space (XYZRHW), so no vertex shader is wanted.
  hx_rsSetVertexShader(nullptr);

  // Reduce into the half-size target, through the cut-off unless mode 1.
  pass(hx_bloom.surfaces[0]);
  hx_rsSetTexture(0, hx_front.current.texture);
  if (hx_bloom.mode == 1) {
    hx_rsSetStageOp(0, 0);
    hx_rsSetStageOp(1, 0);
  } else {
    hx_rsSetPixelShader(hx_bloom.shaderA);
    // These are the usual luma weights and add up to 1, so the four constants sum to the cut-off
    // itself.
    const float weights[4] = {0.299f * hx_bloom.cutOff, 0.587f * hx_bloom.cutOff, 0.114f * hx_bloom.cutOff, 0};
    PF_gfxSetPixelShaderConstantF(hx_d3dDevice, 0, weights, 1);
  }
  hx_rsSetFvf(kReduceFvf);
  HxBloomReduceVertex r[4];
  hx_bloomReduceQuad(W, H, r);
  draw(r, sizeof(HxBloomReduceVertex));

  // The sizes passed here must agree with kStageSizes. A 640 x 480 display gives 160 x 240 for the
  // first blur and 160 x 120 for the second.
  blur(0, 1, W / 4, H / 2, W, H, 0);
  blur(1, 2, W / 4, H / 4, W, H, 1);

  // The blur left its source bound to stages 1 to 3; the add pass has one coordinate pair and uses
  // stage 0 alone.
  for (uint32_t s = 1; s < 4; s++) {
    hx_rsSetTexture(s, nullptr);
    hx_rsSetStageOp(s, -1);
    hx_rsSetTexTransformFlags(s, 0);
  }

  // Add the blurred picture onto the frame in the bloom colour.
  const uint32_t colour = hx_bloomChannel(hx_bloom.colour[0]) << 16 | hx_bloomChannel(hx_bloom.colour[1]) << 8 |
                          hx_bloomChannel(hx_bloom.colour[2]);
  hx_rsSetRenderTarget(nullptr);
  hx_rsSetViewport(nullptr);
  // The colour is packed without alpha, so (1, 0.5, 0) is 0xFF8000. Only when all three channels
  // pack to 255 is the other stage operation chosen.
  hx_rsSetStageOp(0, colour != 0xFFFFFF ? 1 : 0);
  hx_rsSetBlendMode(6);
  hx_rsSetTexture(0, hx_bloom.textures[2]);
  hx_rsSetMinFilter(0, 2);
  hx_rsSetMagFilter(0, 1);
  hx_rsSetAddressU(0, 1);
  hx_rsSetAddressV(0, 1);
  hx_rsSetFvf(kAddFvf);
  hx_rsSetPixelShader(nullptr);
  HxBloomAddVertex a[4];
  // Direct3D 9 puts pixel centres on whole coordinates, so the quad moves by half a pixel to line
  // texels up with pixels.
  for (int i = 0; i < 4; i++)
    a[i] = HxBloomAddVertex{kCorners[i][0] * W - 0.5f, kCorners[i][1] * H - 0.5f, 1.0f, 1.0f, colour, kCorners[i][0],
                     kCorners[i][1]};
  draw(a, sizeof(HxBloomAddVertex));

  hx_rsResetAll();
}

void HX_bloomSetMode(int32_t mode) { hx_bloom.mode = mode; }
void HX_bloomSetCutOff(float cutOff) { hx_bloom.cutOff = cutOff; }

void HX_bloomSetColour(float r, float g, float b) {
  const float in[3] = {r, g, b};
  for (int i = 0; i < 3; i++) hx_bloom.colour[i] = in[i] < 0.0f ? 0.0f : (in[i] > 1.0f ? 1.0f : in[i]);
}

// The caller's array must have room for three floats.
float* HX_bloomGetColour(float* out) {
  if (!out) return nullptr;
  std::memcpy(out, hx_bloom.colour, sizeof hx_bloom.colour);
  return out;
}

void HX_fxFeedback(float a) {
  if (!hx_offscreenAllowed || !HX_getFeedbackEnabled()) return;
  // A negative opacity draws nothing, while one above 1 counts as 1.
  if (a < 0.0f) return;
  if (a > 1.0f) a = 1.0f;
  // Half a texel in each direction, added to every corner below.
  const float du = 0.5f / static_cast<float>(PLAT_getWidth());
  const float dv = 0.5f / static_cast<float>(PLAT_getHeight());
  // The state has to be in place before HX_immEnd, which copies the render state into the batch.
  HX_stateReset();
  HX_stateZTestOff();
  HX_stateZWriteOff();
  HX_stateSetBlendMode(8);
  HX_stateSetCullMode(0);
  HX_stateSetTexture(0, hx_frontBufferTexture);
  HX_stateSetStageOp(0, 7);
  HX_stateSetAddressU(0, 1);
  HX_stateSetAddressV(0, 1);
  // Without a free batch or vertex space the effect is left out for this frame.
  if (!HX_immBegin(HX_IMM_TRISTRIP, 1, 4, 1, nullptr, kFeedbackKey, 0, 0, "hx_fx_feedback", kFeedbackLine)) return;
  // Each row is clip-space x, y and then u, v. Clip y points up and v points down, so y = 1 pairs
  // with the top of the picture.
  const float corners[4][4] = {
      {-1, -1, du, 1 + dv}, {-1, 1, du, dv}, {1, -1, 1 + du, 1 + dv}, {1, 1, 1 + du, dv}};
  for (const auto& c : corners) {
    // The opacity travels in the vertex alpha. The colour is given for every vertex because a
    // batch does not repeat the last one.
    HX_immColour(1, 1, 1, a);
    HX_immTexCoord(0, c[2], c[3]);
    HX_immVertex(c[0], c[1], 0);
  }
  HX_immEnd();
}
