/*
 * Generates vertex shader bytecode for skinned models and projection receivers, in every variant
 * listed here, and packs it into an archive. The shader functions string together small emitters
 * that share fixed temporaries: inputs are declared first, blend leaves position and normal in r3
 * and r4, and the later steps read those. Constant register numbers are fixed by each shader
 * function, so the code that sets the constants must use the same layout. MODS_allShaders pairs
 * each shader with its file name, and MODS_writeArchive stores the result.
 */
#include "modifier_shaders.h"

#include <cstdio>

#include "mfs_writer.h"
#include "platform/gfx.h"
#include "shader_builder.h"

namespace {

const char* const kComp[4] = {"x", "y", "z", "w"};

// Temporaries: r0 scaled bone indices, r1 a bone's position, r2 a bone's
// normal, r3 position, r4 normal, r5 scratch, r6 (0, 0, 0, 0), r7
// (1, 1, 1, 1), r8 generated coordinates, r9 colour, r10 projector result.
void declareInputs(ShaderBuilder* b, uint32_t bones) {
  SB_dcl(b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
  SB_dcl(b, PF_GFX_DECLUSAGE_NORMAL, 0, SB_v(1));
  SB_dcl(b, PF_GFX_DECLUSAGE_TEXCOORD, 0, SB_v(2));
  SB_dcl(b, PF_GFX_DECLUSAGE_TEXCOORD, 1, SB_v(3));
  if (bones) {
    SB_dcl(b, PF_GFX_DECLUSAGE_BLENDWEIGHT, 0, SB_v(4));
    SB_dcl(b, PF_GFX_DECLUSAGE_BLENDINDICES, 0, SB_v(5));
  }
  // Comparing a register with itself gives 1 for "greater or equal" and 0 for "less", which makes
  // ones and zeros without spending a constant register. The later emitters rely on r6 and r7
  // staying untouched.
  SB_op(b, PF_GFX_SOP_SGE, {SB_r(7), SB_v(0), SB_v(0)});
  SB_op(b, PF_GFX_SOP_SLT, {SB_r(6), SB_v(0), SB_v(0)});
}

// r3 = position and r4 = normal in object space: blended by the palette from
// `palette` (c0 holds 4, the registers per entry) or taken as they come.
void blend(ShaderBuilder* b, uint32_t bones, uint32_t palette) {
  if (!bones) {
    SB_op(b, PF_GFX_SOP_MOV, {SB_r(3), SB_v(0)});
    SB_op(b, PF_GFX_SOP_MOV, {SB_r(4), SB_v(1)});
    return;
  }
  // Turns bone indices into register offsets: index 2 becomes 8, so with the palette at c34 the
  // bone's rows are c42, c43 and c44. The fourth register of each entry is not read.
  SB_op(b, PF_GFX_SOP_MUL, {SB_r(0), SB_v(5), SB_swizzle(SB_c(0), "x")});
  for (uint32_t i = 0; i < bones; ++i) {
    SB_op(b, PF_GFX_SOP_MOV, {SB_mask(SB_a0(), "x"), SB_swizzle(SB_r(0), kComp[i])});
    for (uint32_t k = 0; k < 3; ++k) {
      SB_op(b, PF_GFX_SOP_DP4, {SB_mask(SB_r(1), kComp[k]), SB_v(0), SB_relative(palette + k)});
      // A three-component product leaves out the row's fourth number, so the bone's translation
      // moves positions but not normals.
      SB_op(b, PF_GFX_SOP_DP3, {SB_mask(SB_r(2), kComp[k]), SB_v(1), SB_relative(palette + k)});
    }
    const SbReg w = SB_swizzle(SB_v(4), kComp[i]);
    // The first bone has to set r3 and r4, since they hold nothing to add to yet. Weights are used
    // as given and not rescaled to a sum of 1.
    if (i == 0) {
      SB_op(b, PF_GFX_SOP_MUL, {SB_mask(SB_r(3), "xyz"), SB_r(1), w});
      SB_op(b, PF_GFX_SOP_MUL, {SB_mask(SB_r(4), "xyz"), SB_r(2), w});
    } else {
      SB_op(b, PF_GFX_SOP_MAD, {SB_mask(SB_r(3), "xyz"), SB_r(1), w, SB_r(3)});
      SB_op(b, PF_GFX_SOP_MAD, {SB_mask(SB_r(4), "xyz"), SB_r(2), w, SB_r(4)});
    }
  }
  SB_op(b, PF_GFX_SOP_MOV, {SB_mask(SB_r(3), "w"), SB_swizzle(SB_r(7), "x")});
}

// Writes one component per row, so `out` must not be the register `in`: later rows would read
// components already replaced. With 3 rows, w stays unwritten.
void transform(ShaderBuilder* b, SbReg out, SbReg in, uint32_t first, uint32_t rows) {
  for (uint32_t k = 0; k < rows; ++k) SB_op(b, PF_GFX_SOP_DP4, {SB_mask(out, kComp[k]), in, SB_c(first + k)});
}

// oD0 = ambient + light colour x max(0, normal . direction) with the
// normalised normal, or white when unlit.
void light(ShaderBuilder* b, uint32_t lit, uint32_t ambient, uint32_t direction, uint32_t colour) {
  if (!lit) {
    SB_op(b, PF_GFX_SOP_MOV, {SB_oD(0), SB_r(7)});
    return;
  }
  SB_op(b, PF_GFX_SOP_DP3, {SB_mask(SB_r(5), "x"), SB_r(4), SB_r(4)});
  SB_op(b, PF_GFX_SOP_RSQ, {SB_mask(SB_r(5), "x"), SB_swizzle(SB_r(5), "x")});
  SB_op(b, PF_GFX_SOP_MUL, {SB_mask(SB_r(4), "xyz"), SB_r(4), SB_swizzle(SB_r(5), "x")});
  SB_op(b, PF_GFX_SOP_DP3, {SB_mask(SB_r(5), "x"), SB_r(4), SB_c(direction)});
  SB_op(b, PF_GFX_SOP_MAX, {SB_mask(SB_r(5), "x"), SB_swizzle(SB_r(5), "x"), SB_r(6)});
  // Ambient goes through r9 because a version 1.1 vertex shader instruction can read only one
  // constant register, and the next one already reads the light colour.
  SB_op(b, PF_GFX_SOP_MOV, {SB_r(9), SB_c(ambient)});
  SB_op(b, PF_GFX_SOP_MAD, {SB_oD(0), SB_c(colour), SB_swizzle(SB_r(5), "x"), SB_r(9)});
}

// Stage k's coordinates for its TT value.
void stageCoordinates(ShaderBuilder* b, uint32_t k, uint32_t tt) {
  if (tt == 0) return;
  if (tt == 1) {
    SB_op(b, PF_GFX_SOP_MOV, {SB_oT(k), SB_v(2)});
    return;
  }
  SbReg source = SB_v(2);
  if (tt == 3) {
    // Camera-space normal (selector x), position (y) and reflection-like
    // vector (z), chosen by the stage's selectors.
    transform(b, SB_r(5), SB_r(3), 6, 3);  // position in camera space
    SB_op(b, PF_GFX_SOP_DP3, {SB_mask(SB_r(1), "x"), SB_r(4), SB_c(6)});
    SB_op(b, PF_GFX_SOP_DP3, {SB_mask(SB_r(1), "y"), SB_r(4), SB_c(7)});
    SB_op(b, PF_GFX_SOP_DP3, {SB_mask(SB_r(1), "z"), SB_r(4), SB_c(8)});
    // Each selector weighs one source, and the three are summed: (1, 0, 0) gives the normal alone,
    // (0, 0, 1) the position minus the normal.
    SB_op(b, PF_GFX_SOP_MUL, {SB_r(8), SB_r(1), SB_swizzle(SB_c(26 + k), "x")});
    SB_op(b, PF_GFX_SOP_MAD, {SB_r(8), SB_r(5), SB_swizzle(SB_c(26 + k), "y"), SB_r(8)});
    SB_op(b, PF_GFX_SOP_ADD, {SB_r(2), SB_r(5), SB_neg(SB_r(1))});
    SB_op(b, PF_GFX_SOP_MAD, {SB_r(8), SB_r(2), SB_swizzle(SB_c(26 + k), "z"), SB_r(8)});
    // Set last, because the sums above write all of r8; a w of 1 lets the matrix rows add their
    // fourth number in full.
    SB_op(b, PF_GFX_SOP_MOV, {SB_mask(SB_r(8), "w"), SB_swizzle(SB_r(7), "x")});
    source = SB_r(8);
  }
  transform(b, SB_oT(k), source, 10 + 4 * k, 4);
}

// The projector's coordinates (matrix from `matrix`, bias c11) into oT
// `projector`, its range coordinate (near values `range`) into oT `falloff`.
void projector(ShaderBuilder* b, uint32_t matrix, uint32_t range, uint32_t projectorStage, uint32_t falloff) {
  transform(b, SB_r(10), SB_r(3), matrix, 4);
  // Computes xy * bias + w * bias and leaves the result undivided. With a bias of 0.5, x from -w
  // to w becomes 0 to w, which is 0 to 1 after division by w.
  SB_op(b, PF_GFX_SOP_MUL, {SB_mask(SB_r(1), "xy"), SB_r(10), SB_c(11)});
  SB_op(b, PF_GFX_SOP_MAD, {SB_mask(SB_r(1), "xy"), SB_swizzle(SB_r(10), "w"), SB_c(11), SB_r(1)});
  SB_op(b, PF_GFX_SOP_MOV, {SB_mask(SB_r(1), "zw"), SB_r(10)});
  SB_op(b, PF_GFX_SOP_MOV, {SB_oT(projectorStage), SB_r(1)});
  SB_op(b, PF_GFX_SOP_MUL, {SB_mask(SB_r(2), "x"), SB_swizzle(SB_r(10), "z"), SB_swizzle(SB_c(range), "y")});
  SB_op(b, PF_GFX_SOP_MOV, {SB_mask(SB_r(2), "yzw"), SB_r(6)});
  SB_op(b, PF_GFX_SOP_MOV, {SB_oT(falloff), SB_r(2)});
}

}  // namespace

// Stage matrices fill c10 to c25, selectors c26 to c29 and the position matrix c30 to c33. The
// palette comes last, at c34, as its length is open. The light step runs before the stages, so
// when lit they read a normalised r4.
std::vector<uint32_t> MODS_skinShader(uint32_t bones, uint32_t lit, const uint32_t tt[4]) {
  ShaderBuilder b;
  SB_begin(&b, 0, 1, 1);
  SB_comment(&b, "skinning");
  declareInputs(&b, bones);
  blend(&b, bones, 34);
  transform(&b, SB_oPos(), SB_r(3), 30, 4);
  light(&b, lit, 1, 3, 4);
  for (uint32_t k = 0; k < 4; ++k) stageCoordinates(&b, k, tt[k]);
  return SB_end(&b);
}

std::vector<uint32_t> MODS_receiverShader(uint32_t bones, const std::string& role) {
  ShaderBuilder b;
  SB_begin(&b, 0, 1, 1);
  SB_comment(&b, "projection receiver");
  declareInputs(&b, bones);
  blend(&b, bones, 22);
  transform(&b, SB_oPos(), SB_r(3), 18, 4);
  // The size test keeps `size() - 2` from wrapping on short roles; "P0_L1" is lit, "P1A" is not.
  const bool lit = role.size() > 3 && role.compare(role.size() - 2, 2, "L1") == 0;
  if (role == "P0_L0" || role == "P0_L1") {
    light(&b, lit, 14, 16, 17);
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oT(0), SB_v(2)});
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oT(1), SB_v(3)});
  } else if (role == "P1A_L0" || role == "P1A_L1") {
    light(&b, lit, 14, 16, 17);
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(1), SB_c(9)});
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oT(0), SB_v(2)});
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oT(1), SB_v(2)});
    projector(&b, 1, 12, 2, 3);
  } else if (role == "P1A") {
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(1), SB_c(9)});
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oT(0), SB_v(2)});
    projector(&b, 1, 12, 1, 2);
  } else if (role == "P1S") {
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(1), SB_c(9)});
    projector(&b, 1, 12, 0, 1);
  } else {  // P2S
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(0), SB_c(9)});
    SB_op(&b, PF_GFX_SOP_MOV, {SB_oD(1), SB_c(10)});
    projector(&b, 1, 12, 0, 1);
    projector(&b, 5, 13, 2, 3);
  }
  return SB_end(&b);
}

std::vector<ModShaderFile> MODS_allShaders() {
  std::vector<ModShaderFile> files;
  char name[96];
  // Stage counts 0 to 4, each present stage with TT 1 to 3.
  for (uint32_t stages = 0; stages <= 4; ++stages) {
    uint32_t combos = 1;
    for (uint32_t k = 0; k < stages; ++k) combos *= 3;
    for (uint32_t c = 0; c < combos; ++c) {
      uint32_t tt[4] = {0, 0, 0, 0};
      // Reads `c` as base-3 digits, lowest first, and adds 1 to each: with 2 stages, c = 5 gives
      // the values 3 and 2. Stages beyond the count stay 0.
      for (uint32_t k = 0, rest = c; k < stages; ++k, rest /= 3) tt[k] = 1 + rest % 3;
      for (uint32_t bones = 1; bones <= 4; ++bones)
        for (uint32_t lit = 0; lit <= 1; ++lit) {
          std::snprintf(name, sizeof name, "_SKINNING_S%u_L%u_TT0%u_TT1%u_TT2%u_TT3%u_F1.vso", bones, lit, tt[0],
                        tt[1], tt[2], tt[3]);
          files.push_back({name, MODS_skinShader(bones, lit, tt)});
        }
    }
  }
  // `kind` only enters the file name, so kinds "2" and "1" with the same role hold identical code.
  struct Receiver {
    const char* kind;
    const char* role;
  } const receivers[] = {{"2", "P0_L0"},  {"2", "P0_L1"},  {"1", "P0_L0"}, {"1", "P0_L1"}, {"1", "P1A_L0"},
                         {"1", "P1A_L1"}, {"0", "P1S"},    {"0", "P1A"},   {"0", "P2S"}};
  for (uint32_t s = 0; s <= 4; ++s)
    for (const Receiver& r : receivers) {
      std::snprintf(name, sizeof name, "_projrcvr%s_S%u_%s_F1.vso", r.kind, s, r.role);
      files.push_back({name, MODS_receiverShader(s, r.role)});
    }
  // The skinning part gives (1 + 3 + 9 + 27 + 81) * 4 * 2 = 968 files and the receivers 5 * 9 =
  // 45, 1013 in all.
  return files;
}

int MODS_writeArchive(const std::string& archivePath) {
  const std::vector<ModShaderFile> shaders = MODS_allShaders();
  std::vector<std::string> paths;
  std::vector<std::vector<uint8_t>> bytes;
  paths.reserve(shaders.size());
  bytes.reserve(shaders.size());
  std::vector<MfsWriterFile> files;
  for (const ModShaderFile& s : shaders) {
    paths.push_back("vertex shaders/" + s.name);
    std::vector<uint8_t> b;
    // Words are split low byte first, whatever the host's byte order.
    for (uint32_t w : s.words)
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(w >> (8 * k)));
    bytes.push_back(std::move(b));
  }
  // Pointers are taken only once `paths` and `bytes` are full: growing them could move short
  // strings and leave the pointers dangling. Both must outlive the write below.
  for (size_t i = 0; i < shaders.size(); ++i)
    files.push_back({paths[i].c_str(), bytes[i].data(), static_cast<uint32_t>(bytes[i].size())});
  if (MFSW_writeFile(archivePath.c_str(), files.data(), static_cast<int>(files.size()), MfsWriterOptions()) != 1)
    return 0;
  return static_cast<int>(files.size());
}
