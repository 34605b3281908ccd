/*
 * Assembles two pixel shaders as word vectors through the shader builder and saves them to disk.
 * Both shaders declare their inputs through one helper, then sample, compute in r0 and move the
 * result to the output colour. The file step builds each shader afresh, so no state is shared
 * between calls.
 */
#include "bloom_shaders.h"

#include <cstdio>

#include "platform/gfx.h"
#include "shader_builder.h"

namespace {

void samplers(ShaderBuilder* b, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    SB_dcl(b, PF_GFX_DECLUSAGE_TEXCOORD, i, SB_mask(SB_t(i), "xy"));
  }
  for (uint32_t i = 0; i < count; i++) SB_dclSampler(b, PF_GFX_STT_2D, SB_s(i));
}

bool writeWords(const std::string& path, const std::vector<uint32_t>& words) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  for (uint32_t w : words) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                                    static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)};
    ok = ok && std::fwrite(bytes, 1, 4, f) == 4;
  }
  // fclose comes first so that the file is closed even after a failed write; its result also
  // catches buffered data that could not be flushed.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

std::vector<uint32_t> BLOOM_shaderA() {
  ShaderBuilder b;
  SB_begin(&b, 1, 2, 0);
  SB_comment(&b, "bloom bright pass");
  samplers(&b, 1);
  SB_op(&b, PF_GFX_SOP_TEX, {SB_r(0), SB_t(0), SB_s(0)});
  SB_op(&b, PF_GFX_SOP_DP3, {SB_mask(SB_r(1), "x"), SB_r(0), SB_c(0)});
  // The dot product sits in r1.x alone, and the swizzle spreads it over all four channels, so
  // alpha is scaled too.
  SB_op(&b, PF_GFX_SOP_MUL, {SB_r(0), SB_r(0), SB_swizzle(SB_r(1), "x")});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_r(0)});
  return SB_end(&b);
}

std::vector<uint32_t> BLOOM_shaderB() {
  ShaderBuilder b;
  SB_begin(&b, 1, 2, 0);
  SB_comment(&b, "bloom four-tap blur");
  SB_def(&b, SB_c(1), 0.25f, 0.25f, 0.25f, 0.25f);
  samplers(&b, 4);
  for (uint32_t i = 0; i < 4; i++) SB_op(&b, PF_GFX_SOP_TEX, {SB_r(i), SB_t(i), SB_s(i)});
  SB_op(&b, PF_GFX_SOP_ADD, {SB_r(0), SB_r(0), SB_r(1)});
  SB_op(&b, PF_GFX_SOP_ADD, {SB_r(0), SB_r(0), SB_r(2)});
  SB_op(&b, PF_GFX_SOP_ADD, {SB_r(0), SB_r(0), SB_r(3)});
  // Sum first, then scale: channel values 0.2, 0.4, 0.6 and 0.8 add up to 2.0, and times 0.25 give
  // 0.5.
  SB_op(&b, PF_GFX_SOP_MUL, {SB_r(0), SB_r(0), SB_c(1)});
  SB_op(&b, PF_GFX_SOP_MOV, {SB_oC(0), SB_r(0)});
  return SB_end(&b);
}

int BLOOM_writeShaders(const std::string& folder) {
  int n = 0;
  // A failure here does not stop the second file, so a result of 1 does not tell which one was
  // written.
  if (writeWords(folder + "/hx_fsbloom_a_pc.pso", BLOOM_shaderA())) n++;
  if (writeWords(folder + "/hx_fsbloom_b_pc.pso", BLOOM_shaderB())) n++;
  return n;
}
