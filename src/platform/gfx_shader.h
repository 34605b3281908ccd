// Shader token streams, as the vertex shader files (".vso") and pixel shader
// files ("_pc.pso") hold them: a parser into an instruction list with decoded
// operands, a validator (the device refuses what it refuses) and a
// disassembler for messages.
//
// A stream is 32-bit words: a version word (0xFFFE0000 | major << 8 | minor
// for vertex shaders, 0xFFFF0000 | ... for pixel shaders), instructions, and
// the end word 0x0000FFFF. An instruction word has the opcode in bits 0-15,
// opcode controls in bits 16-23, from version 2 its length in words (after
// the first) in bits 24-27, and bit 30 for ps 1.x co-issue. Parameter words
// have bit 31 set, the register number in bits 0-10 and the register type
// split over bits 28-30 (low three bits) and 11-12 (high two); bit 13 marks
// relative addressing. A destination has its write mask in bits 16-19, its
// result modifiers in bits 20-23 and its shift in bits 24-27; a source has
// its swizzle in bits 16-23 (two bits per component) and its modifier in bits
// 24-27. A comment is 0xFFFE | (word count << 16) followed by its words. A
// dcl has a usage word (usage in bits 0-4, index in bits 16-19, sampler type
// in bits 27-30, bit 31 set) before its destination; a def has four float
// words after its destination.
//
// The subset: vs_1_1 and vs_2_0 (mov, add, sub, mad, mul, rcp, rsq, dp3, dp4,
// min, max, slt, sge, expp, logp, lit, dst, m4x4, m4x3, m3x3, mova, dcl, def;
// c[a0.x + n]; outputs oPos, oD0, oD1, oT0 to oT7, oFog); ps_1_1 to ps_1_4 and
// ps_2_0 (tex/texld, texcoord/texcrd, add, sub, mul, mad, dp3, lrp, cnd, cmp,
// mov, def, dcl; t, v, r, c and s registers, oC and oDepth in 2.0).
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  PF_GFX_SOP_NOP = 0,
  PF_GFX_SOP_MOV = 1,
  PF_GFX_SOP_ADD = 2,
  PF_GFX_SOP_SUB = 3,
  PF_GFX_SOP_MAD = 4,
  PF_GFX_SOP_MUL = 5,
  PF_GFX_SOP_RCP = 6,
  PF_GFX_SOP_RSQ = 7,
  PF_GFX_SOP_DP3 = 8,
  PF_GFX_SOP_DP4 = 9,
  PF_GFX_SOP_MIN = 10,
  PF_GFX_SOP_MAX = 11,
  PF_GFX_SOP_SLT = 12,
  PF_GFX_SOP_SGE = 13,
  PF_GFX_SOP_LIT = 16,
  PF_GFX_SOP_DST = 17,
  PF_GFX_SOP_LRP = 18,
  PF_GFX_SOP_M4x4 = 20,
  PF_GFX_SOP_M4x3 = 21,
  PF_GFX_SOP_M3x3 = 23,
  PF_GFX_SOP_DCL = 31,
  PF_GFX_SOP_MOVA = 46,
  PF_GFX_SOP_TEXCOORD = 64,  // texcrd in ps_1_4
  PF_GFX_SOP_TEX = 66,       // texld in ps_1_4 and ps_2_0
  PF_GFX_SOP_EXPP = 78,
  PF_GFX_SOP_LOGP = 79,
  PF_GFX_SOP_CND = 80,
  PF_GFX_SOP_DEF = 81,
  PF_GFX_SOP_CMP = 88,
  PF_GFX_SOP_PHASE = 0xFFFD,
  PF_GFX_SOP_COMMENT = 0xFFFE,
  PF_GFX_SOP_END = 0xFFFF,
};

// Register types.
enum : uint32_t {
  PF_GFX_SREG_TEMP = 0,      // r
  PF_GFX_SREG_INPUT = 1,     // v
  PF_GFX_SREG_CONST = 2,     // c
  PF_GFX_SREG_ADDR = 3,      // a0 in vertex shaders
  PF_GFX_SREG_TEXTURE = 3,   // t in pixel shaders
  PF_GFX_SREG_RASTOUT = 4,   // oPos (0), oFog (1), oPts (2)
  PF_GFX_SREG_ATTROUT = 5,   // oD
  PF_GFX_SREG_TEXCRDOUT = 6, // oT
  PF_GFX_SREG_COLOROUT = 8,  // oC
  PF_GFX_SREG_DEPTHOUT = 9,  // oDepth
  PF_GFX_SREG_SAMPLER = 10,  // s
};

// Source modifiers (bits 24-27 of a source).
enum : uint32_t {
  PF_GFX_SMOD_NONE = 0,
  PF_GFX_SMOD_NEG = 1,
  PF_GFX_SMOD_BIAS = 2,
  PF_GFX_SMOD_BIASNEG = 3,
  PF_GFX_SMOD_SIGN = 4,
  PF_GFX_SMOD_SIGNNEG = 5,
  PF_GFX_SMOD_COMP = 6,
  PF_GFX_SMOD_X2 = 7,
  PF_GFX_SMOD_X2NEG = 8,
  PF_GFX_SMOD_DZ = 9,
  PF_GFX_SMOD_DW = 10,
};
// Result modifiers (bits 20-23 of a destination).
enum : uint32_t { PF_GFX_DMOD_SATURATE = 1, PF_GFX_DMOD_PARTIALPRECISION = 2, PF_GFX_DMOD_CENTROID = 4 };
// Sampler types of a dcl (bits 27-30).
enum : uint32_t { PF_GFX_STT_UNKNOWN = 0, PF_GFX_STT_2D = 2, PF_GFX_STT_CUBE = 3, PF_GFX_STT_VOLUME = 4 };

enum : uint32_t { PF_GFX_SWIZZLE_IDENTITY = 0xE4 };  // .xyzw

struct PfGfxShaderOperand {
  uint32_t type, number;
  uint32_t mask;      // destinations: write mask, bits 0-3 for x, y, z, w
  uint32_t swizzle;   // sources: two bits per component
  uint32_t modifier;  // PF_GFX_SMOD_* or PF_GFX_DMOD_* bits
  uint32_t shift;     // destinations: 4-bit shift (1 = x2, 15 = /2, ...)
  int32_t relative;   // c[a0.x + n]
  uint32_t relComponent;  // the address register's component (0 = x)
};

struct PfGfxShaderInstr {
  uint32_t opcode;
  uint32_t control;   // bits 16-23 of the instruction word
  int32_t coissue;
  uint32_t offset;    // word index of the instruction in the stream
  int32_t hasDest;
  PfGfxShaderOperand dest;
  uint32_t srcCount;
  PfGfxShaderOperand src[3];
  uint32_t usage, usageIndex, samplerType;  // dcl
  float value[4];                           // def
};

struct PfGfxShaderProgram {
  int32_t pixel;
  uint32_t major, minor;
  uint32_t version;     // the version word
  uint32_t tokenCount;  // words up to and including the end word
  uint32_t count;
  PfGfxShaderInstr* instrs;
};

// Reads a stream of at most `maxTokens` words. Answers 1 with the program
// (free it with PF_gfxShaderFree), or 0 with the reason in `error`: no end
// word, an instruction cut short, an unknown opcode, a comment running past
// the end, a bad parameter word.
int PF_gfxShaderParse(const uint32_t* tokens, size_t maxTokens, PfGfxShaderProgram* out, char* error,
                      size_t errorSize);
// Checks a parsed program against its version: the opcodes it allows,
// register types and numbers in range, operand kinds. 1 when valid, else 0
// with the reason.
int PF_gfxShaderValidate(const PfGfxShaderProgram* program, char* error, size_t errorSize);
// Writes the program as assembly text, one instruction a line; answers the
// length it needed (the text is cut to `size`).
size_t PF_gfxShaderDisassemble(const PfGfxShaderProgram* program, char* out, size_t size);
void PF_gfxShaderFree(PfGfxShaderProgram* program);
// The assembly name of an opcode for the version, or null.
const char* PF_gfxShaderOpName(uint32_t opcode, int32_t pixel, uint32_t major, uint32_t minor);
