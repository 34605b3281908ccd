// Assembles shader token streams (the words of ".vso" and "_pc.pso" files)
// from a small C++ interface, for tests and the demo data's shaders:
//
//   ShaderBuilder b;
//   SB_begin(&b, 0, 1, 1);                       // vs_1_1
//   SB_comment(&b, "transform");                 // a comment block naming the program
//   SB_dcl(&b, PF_GFX_DECLUSAGE_POSITION, 0, SB_v(0));
//   SB_op(&b, PF_GFX_SOP_M4x4, {SB_oPos(), SB_v(0), SB_c(0)});
//   std::vector<uint32_t> words = SB_end(&b);
//
// The first register given to SB_op is the destination, the others sources.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/gfx_shader.h"

struct SbReg {
  uint32_t type, number;
  uint32_t mask;      // as a destination
  uint32_t swizzle;   // as a source
  uint32_t modifier;  // source modifier, or result modifier bits as a destination
  uint32_t shift;     // destination shift
  int32_t relative;   // c[a0.<relComponent> + number]
  uint32_t relComponent;
};

struct ShaderBuilder {
  std::vector<uint32_t> words;
  int32_t pixel;
  uint32_t major, minor;
};

SbReg SB_reg(uint32_t type, uint32_t number);
inline SbReg SB_r(uint32_t n) { return SB_reg(PF_GFX_SREG_TEMP, n); }
inline SbReg SB_v(uint32_t n) { return SB_reg(PF_GFX_SREG_INPUT, n); }
inline SbReg SB_c(uint32_t n) { return SB_reg(PF_GFX_SREG_CONST, n); }
inline SbReg SB_a0() { return SB_reg(PF_GFX_SREG_ADDR, 0); }
inline SbReg SB_t(uint32_t n) { return SB_reg(PF_GFX_SREG_TEXTURE, n); }
inline SbReg SB_s(uint32_t n) { return SB_reg(PF_GFX_SREG_SAMPLER, n); }
inline SbReg SB_oPos() { return SB_reg(PF_GFX_SREG_RASTOUT, 0); }
inline SbReg SB_oFog() { return SB_reg(PF_GFX_SREG_RASTOUT, 1); }
inline SbReg SB_oD(uint32_t n) { return SB_reg(PF_GFX_SREG_ATTROUT, n); }
inline SbReg SB_oT(uint32_t n) { return SB_reg(PF_GFX_SREG_TEXCRDOUT, n); }
inline SbReg SB_oC(uint32_t n) { return SB_reg(PF_GFX_SREG_COLOROUT, n); }
inline SbReg SB_oDepth() { return SB_reg(PF_GFX_SREG_DEPTHOUT, 0); }

// A write mask from letters ("xyz").
SbReg SB_mask(SbReg r, const char* letters);
// A swizzle from one to four letters ("x" replicates, "xy" repeats the last).
SbReg SB_swizzle(SbReg r, const char* letters);
SbReg SB_modifier(SbReg r, uint32_t modifier);
inline SbReg SB_neg(SbReg r) { return SB_modifier(r, PF_GFX_SMOD_NEG); }
inline SbReg SB_sat(SbReg r) { return SB_modifier(r, PF_GFX_DMOD_SATURATE); }
// c[a0.<component> + n].
SbReg SB_relative(uint32_t n, uint32_t component = 0);

void SB_begin(ShaderBuilder* b, int32_t pixel, uint32_t major, uint32_t minor);
// A comment block holding the text (padded with zeros to whole words).
void SB_comment(ShaderBuilder* b, const char* text);
void SB_op(ShaderBuilder* b, uint32_t opcode, std::initializer_list<SbReg> operands);
// The same with the instruction word's controls (bits 16-23) and co-issue.
void SB_opEx(ShaderBuilder* b, uint32_t opcode, uint32_t control, int32_t coissue, std::initializer_list<SbReg> operands);
void SB_dcl(ShaderBuilder* b, uint32_t usage, uint32_t index, SbReg dest);
void SB_dclSampler(ShaderBuilder* b, uint32_t samplerType, SbReg sampler);
void SB_def(ShaderBuilder* b, SbReg dest, float x, float y, float z, float w);
// A word as given, for malformed streams.
void SB_raw(ShaderBuilder* b, uint32_t word);
// Appends the end word and answers the stream.
std::vector<uint32_t> SB_end(ShaderBuilder* b);
