/*
 * Assembles shader bytecode as a list of 32-bit words in a ShaderBuilder. SB_begin has to run
 * first, since it clears the words, writes the version word and sets the major version that emit
 * reads for each instruction. Register values are built and adjusted by copy, then packed into
 * words by emit, which the instruction, declaration and constant calls share. Comments and raw
 * words are appended directly, and SB_end adds the end word and returns a copy.
 */
#include "shader_builder.h"

#include <cstring>

namespace {

uint32_t componentOf(char c) {
  switch (c) {
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
  }
  return 0;
}

// The register type is split: its low three bits go to bits 28-30 and the next two to bits 11-12.
// Type 10 gives 0x20000000 | 0x800.
uint32_t typeBits(uint32_t type) { return (type & 7) << 28 | (type & 0x18) << 8; }

uint32_t destWord(const SbReg& r) {
  return 0x80000000u | typeBits(r.type) | (r.number & 0x7FF) | (r.mask & 0xF) << 16 | (r.modifier & 0xF) << 20 |
         (r.shift & 0xF) << 24;
}

uint32_t sourceWord(const SbReg& r) {
  return 0x80000000u | typeBits(r.type) | (r.number & 0x7FF) | (r.relative ? 1u << 13 : 0) | (r.swizzle & 0xFF) << 16 |
         (r.modifier & 0xF) << 24;
}

// The first register is packed as the destination and the others as sources. Extra words go before
// the destination for declarations and after it for constants; in the latter case they are written
// only if there is a register.
void emit(ShaderBuilder* b, uint32_t opcode, uint32_t control, int32_t coissue, const SbReg* regs, size_t n,
          const uint32_t* extra, size_t extraCount, bool extraFirst) {
  std::vector<uint32_t> params;
  if (extraFirst)
    for (size_t i = 0; i < extraCount; i++) params.push_back(extra[i]);
  for (size_t i = 0; i < n; i++) {
    if (i == 0) {
      params.push_back(destWord(regs[i]));
      if (!extraFirst)
        for (size_t k = 0; k < extraCount; k++) params.push_back(extra[k]);
      continue;
    }
    params.push_back(sourceWord(regs[i]));
    // From major version 2 a relative operand takes a second word naming the address register,
    // with the chosen component repeated in all four swizzle slots: component 2 gives 0xAA.
    if (regs[i].relative && b->major >= 2) {
      uint32_t comp = regs[i].relComponent & 3;
      SbReg a = SB_a0();
      a.swizzle = comp | comp << 2 | comp << 4 | comp << 6;
      params.push_back(sourceWord(a));
    }
  }
  uint32_t word = (opcode & 0xFFFF) | (control & 0xFF) << 16 | (coissue ? 1u << 30 : 0);
  // The length counts the parameter words, address words included, but not the instruction word
  // itself. It has four bits, so it holds at most 15.
  if (b->major >= 2) word |= static_cast<uint32_t>(params.size() & 0xF) << 24;
  b->words.push_back(word);
  b->words.insert(b->words.end(), params.begin(), params.end());
}

}  // namespace

SbReg SB_reg(uint32_t type, uint32_t number) {
  return {type, number, 0xF, PF_GFX_SWIZZLE_IDENTITY, 0, 0, 0, 0};
}

SbReg SB_mask(SbReg r, const char* letters) {
  r.mask = 0;
  for (const char* p = letters; *p; p++) r.mask |= 1u << componentOf(*p);
  return r;
}

SbReg SB_swizzle(SbReg r, const char* letters) {
  uint32_t comp[4];
  size_t n = std::strlen(letters);
  // A short string repeats its last letter, so "xy" reads x, y, y, y and packs to 0x54; an empty
  // one gives x throughout.
  for (size_t i = 0; i < 4; i++) comp[i] = componentOf(letters[n ? (i < n ? i : n - 1) : 0]);
  r.swizzle = comp[0] | comp[1] << 2 | comp[2] << 4 | comp[3] << 6;
  return r;
}

SbReg SB_modifier(SbReg r, uint32_t modifier) {
  r.modifier = modifier;
  return r;
}

SbReg SB_relative(uint32_t n, uint32_t component) {
  SbReg r = SB_c(n);
  r.relative = 1;
  r.relComponent = component;
  return r;
}

void SB_begin(ShaderBuilder* b, int32_t pixel, uint32_t major, uint32_t minor) {
  b->words.clear();
  b->pixel = pixel;
  b->major = major;
  b->minor = minor;
  b->words.push_back((pixel ? 0xFFFF0000u : 0xFFFE0000u) | (major & 0xFF) << 8 | (minor & 0xFF));
}

void SB_comment(ShaderBuilder* b, const char* text) {
  size_t bytes = std::strlen(text) + 1;
  // The terminator is counted before rounding up to whole words: "abc" takes one word, "abcd" two,
  // the second padded with zeros.
  size_t count = (bytes + 3) / 4;
  b->words.push_back(PF_GFX_SOP_COMMENT | static_cast<uint32_t>(count) << 16);
  for (size_t i = 0; i < count; i++) {
    uint32_t w = 0;
    for (size_t k = 0; k < 4; k++) {
      size_t at = i * 4 + k;
      if (at < bytes) w |= static_cast<uint32_t>(static_cast<uint8_t>(text[at])) << (8 * k);
    }
    b->words.push_back(w);
  }
}

void SB_op(ShaderBuilder* b, uint32_t opcode, std::initializer_list<SbReg> operands) {
  emit(b, opcode, 0, 0, operands.begin(), operands.size(), nullptr, 0, false);
}

void SB_opEx(ShaderBuilder* b, uint32_t opcode, uint32_t control, int32_t coissue, std::initializer_list<SbReg> operands) {
  emit(b, opcode, control, coissue, operands.begin(), operands.size(), nullptr, 0, false);
}

void SB_dcl(ShaderBuilder* b, uint32_t usage, uint32_t index, SbReg dest) {
  uint32_t word = 0x80000000u | (usage & 0x1F) | (index & 0xF) << 16;
  emit(b, PF_GFX_SOP_DCL, 0, 0, &dest, 1, &word, 1, true);
}

void SB_dclSampler(ShaderBuilder* b, uint32_t samplerType, SbReg sampler) {
  uint32_t word = 0x80000000u | (samplerType & 0xF) << 27;
  emit(b, PF_GFX_SOP_DCL, 0, 0, &sampler, 1, &word, 1, true);
}

void SB_def(ShaderBuilder* b, SbReg dest, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  uint32_t words[4];
  // Copies the floats' bit patterns; a cast would convert the values to integers.
  std::memcpy(words, v, sizeof words);
  emit(b, PF_GFX_SOP_DEF, 0, 0, &dest, 1, words, 4, false);
}

void SB_raw(ShaderBuilder* b, uint32_t word) { b->words.push_back(word); }

std::vector<uint32_t> SB_end(ShaderBuilder* b) {
  b->words.push_back(PF_GFX_SOP_END);
  return b->words;
}
