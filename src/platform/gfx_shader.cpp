// Shader token streams: parser, validator and disassembler.
#include "platform/gfx_shader.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Writes a printf-style message into the caller's buffer, cut to fit and always terminated. A null
// buffer or zero size means the caller wants no text, so nothing is written. The format attribute
// lets the compiler check arguments 4 onwards against the format in argument 3.
void fail(char* error, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void fail(char* error, size_t size, const char* format, ...) {
  if (!error || !size) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(error, size, format, ap);
  va_end(ap);
}

// Gate for the parser: an opcode missing here is refused before layout() sees it, which matters
// because layout() gives any opcode it doesn't list one destination and two sources. A new opcode
// also needs entries in opAllowed() and PF_gfxShaderOpName(), and one in layout() if that default
// doesn't fit.
bool isSubsetOp(uint32_t op) {
  switch (op) {
    case PF_GFX_SOP_NOP:
    case PF_GFX_SOP_MOV:
    case PF_GFX_SOP_ADD:
    case PF_GFX_SOP_SUB:
    case PF_GFX_SOP_MAD:
    case PF_GFX_SOP_MUL:
    case PF_GFX_SOP_RCP:
    case PF_GFX_SOP_RSQ:
    case PF_GFX_SOP_DP3:
    case PF_GFX_SOP_DP4:
    case PF_GFX_SOP_MIN:
    case PF_GFX_SOP_MAX:
    case PF_GFX_SOP_SLT:
    case PF_GFX_SOP_SGE:
    case PF_GFX_SOP_LIT:
    case PF_GFX_SOP_DST:
    case PF_GFX_SOP_LRP:
    case PF_GFX_SOP_M4x4:
    case PF_GFX_SOP_M4x3:
    case PF_GFX_SOP_M3x3:
    case PF_GFX_SOP_DCL:
    case PF_GFX_SOP_MOVA:
    case PF_GFX_SOP_TEXCOORD:
    case PF_GFX_SOP_TEX:
    case PF_GFX_SOP_EXPP:
    case PF_GFX_SOP_LOGP:
    case PF_GFX_SOP_CND:
    case PF_GFX_SOP_DEF:
    case PF_GFX_SOP_CMP:
    case PF_GFX_SOP_PHASE:
      return true;
  }
  return false;
}

// Operands of an opcode in a version: a destination, and how many sources.
void layout(uint32_t op, int pixel, uint32_t major, uint32_t minor, int* dest, uint32_t* srcs) {
  *dest = 1;
  // Cases that return early override the default shape; the rest, such as add or dp3, fall out of
  // the switch to two sources. The largest source count is 3, for mad, lrp, cnd and cmp.
  switch (op) {
    case PF_GFX_SOP_NOP:
    case PF_GFX_SOP_PHASE:
      *dest = 0;
      *srcs = 0;
      return;
    case PF_GFX_SOP_MOV:
    case PF_GFX_SOP_MOVA:
    case PF_GFX_SOP_RCP:
    case PF_GFX_SOP_RSQ:
    case PF_GFX_SOP_EXPP:
    case PF_GFX_SOP_LOGP:
    case PF_GFX_SOP_LIT:
      *srcs = 1;
      return;
    case PF_GFX_SOP_MAD:
    case PF_GFX_SOP_LRP:
    case PF_GFX_SOP_CND:
    case PF_GFX_SOP_CMP:
      *srcs = 3;
      return;
    // In pixel shaders the operand count of this opcode grew with the version: none beyond the
    // destination before 1.4, one source in 1.4, two from 2.0. Vertex streams get two as well, but
    // opAllowed() refuses the opcode there later.
    case PF_GFX_SOP_TEX:
      *srcs = !pixel || major >= 2 ? 2 : (major == 1 && minor >= 4) ? 1 : 0;
      return;
    case PF_GFX_SOP_TEXCOORD:
      *srcs = (major == 1 && minor >= 4) ? 1 : 0;
      return;
    // Only the destination is counted here. The usage word of dcl and the four values of def are
    // not operands, so the parser reads and counts them itself.
    case PF_GFX_SOP_DCL:
    case PF_GFX_SOP_DEF:
      *srcs = 0;
      return;
  }
  *srcs = 2;
}

// The register type is split across the word: its low three bits sit in bits 28 to 30 and its high
// two in bits 11 and 12. For example 0xA00F0801 gives type 2 | 8 = 10, number 1 and mask 0xF. The
// swizzle is set to identity because a destination has none.
void decodeDest(uint32_t p, PfGfxShaderOperand* o) {
  std::memset(o, 0, sizeof *o);
  o->type = ((p >> 28) & 7) | ((p >> 8) & 0x18);
  o->number = p & 0x7FF;
  o->relative = (p >> 13) & 1;
  o->mask = (p >> 16) & 0xF;
  o->modifier = (p >> 20) & 0xF;
  o->shift = (p >> 24) & 0xF;
  o->swizzle = PF_GFX_SWIZZLE_IDENTITY;
}

// Shares the type, number and relative bits with decodeDest(), but bits 16 to 23 hold a swizzle of
// two bits per component, x lowest, and bits 24 to 27 a source modifier. The mask is filled in as
// 0xF since the word carries none.
void decodeSource(uint32_t p, PfGfxShaderOperand* o) {
  std::memset(o, 0, sizeof *o);
  o->type = ((p >> 28) & 7) | ((p >> 8) & 0x18);
  o->number = p & 0x7FF;
  o->relative = (p >> 13) & 1;
  o->swizzle = (p >> 16) & 0xFF;
  o->modifier = (p >> 24) & 0xF;
  o->mask = 0xF;
}

}  // namespace

// Releases the instruction array but not the program struct, which belongs to the caller.
// Resetting the pointer and count makes a repeated call harmless and leaves a program that reads
// as having no instructions.
void PF_gfxShaderFree(PfGfxShaderProgram* program) {
  std::free(program->instrs);
  program->instrs = nullptr;
  program->count = 0;
}

// Turns the words into an array of decoded instructions in one pass, returning 1 at the end word
// or 0 with a message and no array. It checks the encoding only; whether the version permits an
// opcode or register is left to PF_gfxShaderValidate(). After success the caller owns the array
// and releases it with PF_gfxShaderFree().
int PF_gfxShaderParse(const uint32_t* tokens, size_t maxTokens, PfGfxShaderProgram* out, char* error,
                      size_t errorSize) {
  // The struct is overwritten without being read, so it may hold garbage on entry but must not
  // still own an instruction array.
  std::memset(out, 0, sizeof *out);
  if (!tokens || maxTokens == 0) {
    fail(error, errorSize, "an empty stream");
    return 0;
  }
  uint32_t v = tokens[0];
  if ((v >> 16) != 0xFFFE && (v >> 16) != 0xFFFF) {
    fail(error, errorSize, "version word 0x%08x is neither a vertex nor a pixel shader's", v);
    return 0;
  }
  // The version must be stored before the loop, because operand counts, address words and the
  // length check depend on it. 0xFFFF0104, for example, gives pixel, major 1, minor 4.
  out->pixel = (v >> 16) == 0xFFFF;
  out->major = (v >> 8) & 0xFF;
  out->minor = v & 0xFF;
  out->version = v;
  uint32_t capacity = 0;
  size_t i = 1;
  // On each pass i stands on an instruction, comment or end word. It moves forward by at least one
  // word each time, so the loop ends at the end word or at the limit.
  for (;;) {
    if (i >= maxTokens) {
      fail(error, errorSize, "no end word within %zu words", maxTokens);
      PF_gfxShaderFree(out);
      return 0;
    }
    uint32_t t = tokens[i];
    uint32_t op = t & 0xFFFF;
    // The whole word is compared, not just its opcode half. Words after it are never looked at,
    // and tokenCount includes both the version and end words, so the shortest stream counts 2.
    if (t == PF_GFX_SOP_END) {
      out->tokenCount = static_cast<uint32_t>(i + 1);
      return 1;
    }
    if (op == PF_GFX_SOP_COMMENT) {
      size_t n = (t >> 16) & 0x7FFF;
      // Comparing with the words left, rather than adding n to i, cannot wrap because i is below
      // maxTokens here. With maxTokens 10 and i 4, five words remain: n = 5 passes, and the next
      // pass then reports the missing end word.
      if (n > maxTokens - i - 1) {
        fail(error, errorSize, "a comment of %zu words at word %zu runs past the end", n, i);
        PF_gfxShaderFree(out);
        return 0;
      }
      i += 1 + n;
      continue;
    }
    // Bit 31 marks parameter words. In version 1 streams, whose length field is not checked,
    // surplus operands after an instruction are caught here.
    if (t & 0x80000000u) {
      fail(error, errorSize, "a parameter word 0x%08x at word %zu where an instruction was expected", t, i);
      PF_gfxShaderFree(out);
      return 0;
    }
    if (!isSubsetOp(op)) {
      fail(error, errorSize, "unknown opcode %u at word %zu", op, i);
      PF_gfxShaderFree(out);
      return 0;
    }
    PfGfxShaderInstr in;
    // Fields that this opcode doesn't use must read as zero later, for instance the usage of
    // anything but a dcl.
    std::memset(&in, 0, sizeof in);
    in.opcode = op;
    in.control = (t >> 16) & 0xFF;
    in.coissue = (t >> 30) & 1;
    // Position in words from the start of the stream, kept so that the validator can point at the
    // instruction in its messages.
    in.offset = static_cast<uint32_t>(i);
    int hasDest;
    uint32_t srcs;
    layout(op, out->pixel, out->major, out->minor, &hasDest, &srcs);
    in.hasDest = hasDest;
    in.srcCount = srcs;
    // Words the instruction reads after its own.
    size_t want = static_cast<size_t>(hasDest) + srcs + (op == PF_GFX_SOP_DCL ? 1 : 0) + (op == PF_GFX_SOP_DEF ? 4 : 0);
    size_t at = i + 1;
    // Fetches the next word and moves past it, or returns false at the end of the stream and
    // leaves the target unchanged. It is the only reader of words after the opcode, so every
    // operand read is bounded by maxTokens.
    auto word = [&](uint32_t* w) -> bool {
      if (at >= maxTokens) return false;
      *w = tokens[at++];
      return true;
    };
    bool ok = true;
    // The reason used when word() fails; the other checks replace it with their own. After a
    // failure the decoding may still run on a leftover word, but the instruction is then dropped
    // at the common exit below.
    const char* why = "cut short";
    uint32_t w = 0;
    // The usage word comes before the register. Usage and sampler type are both decoded because
    // the register that tells which one applies hasn't been read yet. 0x80010005 gives usage 5,
    // index 1; 0x90000000 gives sampler type 2.
    if (op == PF_GFX_SOP_DCL) {
      ok = word(&w);
      if (ok && !(w & 0x80000000u)) {
        ok = false;
        why = "has a usage word without bit 31";
      }
      in.usage = w & 0x1F;
      in.usageIndex = (w >> 16) & 0xF;
      in.samplerType = (w >> 27) & 0xF;
    }
    if (ok && hasDest) {
      ok = word(&w);
      if (ok && !(w & 0x80000000u)) {
        ok = false;
        why = "has a parameter word without bit 31";
      }
      decodeDest(w, &in.dest);
      if (ok && in.dest.relative) {
        ok = false;
        why = "writes through an address register";
      }
    }
    // The four values are raw float bits, so bit 31 is a sign here and must not be tested as a
    // parameter mark: 1.0 is 0x3F800000, with that bit clear. memcpy keeps the bits without
    // breaking aliasing rules.
    if (op == PF_GFX_SOP_DEF) {
      for (int k = 0; k < 4 && ok; k++) {
        ok = word(&w);
        std::memcpy(&in.value[k], &w, 4);
      }
    }
    for (uint32_t s = 0; s < srcs && ok; s++) {
      ok = word(&w);
      if (ok && !(w & 0x80000000u)) {
        ok = false;
        why = "has a parameter word without bit 31";
      }
      decodeSource(w, &in.src[s]);
      if (ok && in.src[s].relative && out->major >= 2) {
        // From version 2 the address register follows as its own word.
        uint32_t a = 0;
        ok = word(&a);
        if (ok && !(a & 0x80000000u)) {
          ok = false;
          why = "has an address word without bit 31";
        }
        // The address word encodes its register type the same way as other operands. Only register
        // 0 of the address type is accepted, so just the chosen component needs to be stored.
        uint32_t atype = ((a >> 28) & 7) | ((a >> 8) & 0x18);
        if (ok && (atype != PF_GFX_SREG_ADDR || (a & 0x7FF) != 0)) {
          ok = false;
          why = "is addressed by a register other than a0";
        }
        in.src[s].relComponent = (a >> 16) & 3;
        // The extra word counts towards the instruction's length. A mov from c[a0.x + 4] in
        // version 2 starts at 2 words, destination and source, and ends at 3.
        want++;
      }
    }
    if (!ok) {
      fail(error, errorSize, "the instruction at word %zu %s", i, why);
      PF_gfxShaderFree(out);
      return 0;
    }
    // From version 2 the instruction word states how many words follow it, and this must agree
    // with what was read. This has to come after the operands, as want is final only once the
    // address words are known.
    if (out->major >= 2) {
      size_t length = (t >> 24) & 0xF;
      if (length != want) {
        fail(error, errorSize, "the instruction at word %zu says %zu words and has %zu", i, length, want);
        PF_gfxShaderFree(out);
        return 0;
      }
    }
    if (out->count == capacity) {
      uint32_t grown = capacity ? capacity * 2 : 16;
      // The result goes into a temporary so that on failure out->instrs still points at the old
      // array and PF_gfxShaderFree() can release it. The first call passes null, which allocates;
      // capacity then goes 16, 32, 64 and so on.
      void* p = std::realloc(out->instrs, grown * sizeof(PfGfxShaderInstr));
      if (!p) {
        fail(error, errorSize, "out of memory");
        PF_gfxShaderFree(out);
        return 0;
      }
      out->instrs = static_cast<PfGfxShaderInstr*>(p);
      capacity = grown;
    }
    out->instrs[out->count++] = in;
    // at stands just past the last word consumed, including any address words.
    i = at;
  }
}

// ---------------------------------------------------------------------------
// Validation.

namespace {

// Register counts per file, so valid numbers run from 0 to count - 1 and a count of 0 admits none.
struct Limits {
  uint32_t temp, input, constant, texture, sampler, colorOut, texcrdOut, attrOut;
};

Limits limitsOf(const PfGfxShaderProgram* p) {
  if (!p->pixel) return {12, 16, 256, 0, 0, 0, 8, 2};
  if (p->major >= 2) return {12, 2, 32, 8, 16, 4, 0, 0};
  if (p->minor >= 4) return {6, 2, 8, 6, 0, 0, 0, 0};
  return {2, 2, 8, 4, 0, 0, 0, 0};
}

// Accepts vs_1_1, vs_2_0, ps_1_1 to ps_1_4 and ps_2_0. The validator runs this first, so tests
// such as major >= 2 in the later checks stand for 2.0 alone.
bool versionKnown(const PfGfxShaderProgram* p) {
  if (!p->pixel) return (p->major == 1 && p->minor == 1) || (p->major == 2 && p->minor == 0);
  return (p->major == 1 && p->minor >= 1 && p->minor <= 4) || (p->major == 2 && p->minor == 0);
}

// Decides by opcode and version only; operands are judged in operandProblem(). An opcode without a
// case is refused.
bool opAllowed(const PfGfxShaderProgram* p, uint32_t op) {
  bool ps1 = p->pixel && p->major == 1, ps14 = ps1 && p->minor >= 4, ps2 = p->pixel && p->major >= 2;
  switch (op) {
    case PF_GFX_SOP_NOP:
    case PF_GFX_SOP_MOV:
    case PF_GFX_SOP_ADD:
    case PF_GFX_SOP_SUB:
    case PF_GFX_SOP_MAD:
    case PF_GFX_SOP_MUL:
    case PF_GFX_SOP_DP3:
    case PF_GFX_SOP_DEF:
      return true;
    case PF_GFX_SOP_RCP:
    case PF_GFX_SOP_RSQ:
    case PF_GFX_SOP_DP4:
    case PF_GFX_SOP_MIN:
    case PF_GFX_SOP_MAX:
    case PF_GFX_SOP_SLT:
    case PF_GFX_SOP_SGE:
    case PF_GFX_SOP_EXPP:
    case PF_GFX_SOP_LOGP:
    case PF_GFX_SOP_LIT:
    case PF_GFX_SOP_DST:
    case PF_GFX_SOP_M4x4:
    case PF_GFX_SOP_M4x3:
    case PF_GFX_SOP_M3x3:
      return !p->pixel;
    case PF_GFX_SOP_MOVA:
      return !p->pixel && p->major >= 2;
    case PF_GFX_SOP_DCL:
      return !p->pixel || ps2;
    case PF_GFX_SOP_TEX:
      return p->pixel;
    case PF_GFX_SOP_TEXCOORD:
    case PF_GFX_SOP_CND:
      return ps1;
    case PF_GFX_SOP_LRP:
      return p->pixel;
    case PF_GFX_SOP_CMP:
      // Admits pixel shaders from 1.2 on: ps_1_1 is the only known pixel version that fails the
      // inner test.
      return p->pixel && !(ps1 && p->minor < 2);
    case PF_GFX_SOP_PHASE:
      return ps14;
  }
  return false;
}

// Declared early because the validator's messages name registers, while the definition sits with
// the disassembler.
const char* regLetter(const PfGfxShaderProgram* p, uint32_t type);

// What is wrong with an operand for the version and the instruction (its
// register type, number, addressing, mask or modifier), or null; `dest` for
// the destination.
const char* operandProblem(const PfGfxShaderProgram* p, const PfGfxShaderInstr& in, const PfGfxShaderOperand& o,
                           bool dest) {
  Limits L = limitsOf(p);
  uint32_t limit = 0;
  bool ok = false;
  bool ps1 = p->pixel && p->major == 1;
  // Each case sets whether the type may appear in this role and how many registers it has. A type
  // without a case leaves ok false and is refused. Inputs and constants are writable only by the
  // instruction that declares or defines them.
  switch (o.type) {
    case PF_GFX_SREG_TEMP: ok = true; limit = L.temp; break;
    case PF_GFX_SREG_INPUT: ok = !dest || in.opcode == PF_GFX_SOP_DCL; limit = L.input; break;
    case PF_GFX_SREG_CONST: ok = !dest || in.opcode == PF_GFX_SOP_DEF; limit = L.constant; break;
    // Type 3 has two meanings: the address register in vertex shaders and the texture registers in
    // pixel shaders.
    case 3:
      if (!p->pixel) {
        // a0: written by mova (or mov in vs_1_1), never read directly.
        ok = dest && (in.opcode == PF_GFX_SOP_MOVA || (p->major == 1 && in.opcode == PF_GFX_SOP_MOV));
        limit = 1;
      } else {
        // Access narrows by version: 1.4 lets only tex and texcoord read these registers and
        // nothing write them, while 2.0 lets any instruction read them but only dcl write them.
        limit = L.texture;
        if (ps1 && p->minor < 4) ok = true;  // t registers are read and written in ps 1.1 to 1.3
        else if (ps1) ok = !dest && (in.opcode == PF_GFX_SOP_TEX || in.opcode == PF_GFX_SOP_TEXCOORD);
        else ok = !dest || in.opcode == PF_GFX_SOP_DCL;
      }
      break;
    // The limit of 3 matches the three names oPos, oFog and oPts that putRegister() prints.
    case PF_GFX_SREG_RASTOUT: ok = !p->pixel && dest; limit = 3; break;
    case PF_GFX_SREG_ATTROUT: ok = !p->pixel && dest; limit = L.attrOut; break;
    case PF_GFX_SREG_TEXCRDOUT: ok = !p->pixel && dest; limit = L.texcrdOut; break;
    case PF_GFX_SREG_COLOROUT: ok = dest && L.colorOut; limit = L.colorOut; break;
    case PF_GFX_SREG_DEPTHOUT: ok = dest && p->pixel && p->major >= 2; limit = 1; break;
    // A sampler is named as destination only by its dcl and as source only by tex. This doesn't
    // check which source slot it is in; the validator does that.
    case PF_GFX_SREG_SAMPLER: ok = L.sampler && (dest ? in.opcode == PF_GFX_SOP_DCL : in.opcode == PF_GFX_SOP_TEX); limit = L.sampler; break;
  }
  if (!ok) return "a register type the version does not allow here";
  // For relative addressing this covers only the fixed part: in c[a0.x + 4] the 4 is checked,
  // while the sum is known only at run time.
  if (o.number >= limit) return "a register number out of range for the version";
  if (o.relative && o.type != PF_GFX_SREG_CONST) return "relative addressing of a register other than c";
  if (dest && !o.mask && in.opcode != PF_GFX_SOP_DCL) return "an empty write mask";
  if (!dest) {
    // Both tests rely on the numeric order of the modifier constants: version 1 pixel shaders
    // accept everything up to DW, the others only up to NEG.
    bool allowed = p->pixel && p->major == 1 ? o.modifier <= PF_GFX_SMOD_DW : o.modifier <= PF_GFX_SMOD_NEG;
    if (!allowed) return "a source modifier the version does not allow";
  }
  return nullptr;
}

}  // namespace

// Checks a parsed program against its version's rules, stopping at the first problem with a
// message and 0, or returning 1. Each instruction is judged on its own; no state passes between
// them, so use before definition or total instruction counts are not examined. The program is not
// changed.
int PF_gfxShaderValidate(const PfGfxShaderProgram* p, char* error, size_t errorSize) {
  if (!versionKnown(p)) {
    fail(error, errorSize, "version %s_%u_%u is not offered", p->pixel ? "ps" : "vs", p->major, p->minor);
    return 0;
  }
  for (uint32_t i = 0; i < p->count; i++) {
    const PfGfxShaderInstr& in = p->instrs[i];
    const char* name = PF_gfxShaderOpName(in.opcode, p->pixel, p->major, p->minor);
    // This must precede the operand checks: each opcode it lets through has a name, so the
    // messages below can print name without testing for null.
    if (!opAllowed(p, in.opcode)) {
      fail(error, errorSize, "%s at word %u is not offered in %s_%u_%u", name ? name : "?", in.offset,
           p->pixel ? "ps" : "vs", p->major, p->minor);
      return 0;
    }
    if (in.coissue && !(p->pixel && p->major == 1)) {
      fail(error, errorSize, "a co-issued instruction at word %u outside ps 1.x", in.offset);
      return 0;
    }
    if (in.opcode == PF_GFX_SOP_DCL) {
      // The register type picks which half of the usage word counts: samplers need a texture type,
      // other registers a usage from 0 to 13, the range usageName() can name.
      bool sampler = in.dest.type == PF_GFX_SREG_SAMPLER;
      if (sampler && (in.samplerType < PF_GFX_STT_2D || in.samplerType > PF_GFX_STT_VOLUME)) {
        fail(error, errorSize, "a sampler dcl at word %u of type %u", in.offset, in.samplerType);
        return 0;
      }
      if (!sampler && in.usage > 13) {
        fail(error, errorSize, "a dcl at word %u of usage %u", in.offset, in.usage);
        return 0;
      }
    }
    if (in.hasDest) {
      const char* problem = operandProblem(p, in, in.dest, true);
      if (problem) {
        fail(error, errorSize, "%s at word %u writes %s%u: %s", name, in.offset, regLetter(p, in.dest.type),
             in.dest.number, problem);
        return 0;
      }
    }
    for (uint32_t s = 0; s < in.srcCount; s++) {
      const char* problem = operandProblem(p, in, in.src[s], false);
      // operandProblem() accepts a sampler in either source of tex, so the slots are told apart
      // here: source 0 holds the coordinates and source 1 the sampler. An earlier problem is kept
      // rather than replaced.
      if (!problem && p->pixel && in.opcode == PF_GFX_SOP_TEX && p->major >= 2) {
        if (s == 1 && in.src[s].type != PF_GFX_SREG_SAMPLER) problem = "a sampler is expected";
        if (s == 0 && in.src[s].type == PF_GFX_SREG_SAMPLER) problem = "coordinates are expected";
      }
      if (problem) {
        fail(error, errorSize, "%s at word %u reads %s%u: %s", name, in.offset, regLetter(p, in.src[s].type),
             in.src[s].number, problem);
        return 0;
      }
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Disassembly.

const char* PF_gfxShaderOpName(uint32_t op, int32_t pixel, uint32_t major, uint32_t minor) {
  // Two opcodes are spelled differently from ps_1_4 on. The minor test alone would miss ps_2_0,
  // whose minor is 0.
  bool ps14up = pixel && (major >= 2 || minor >= 4);
  switch (op) {
    case PF_GFX_SOP_NOP: return "nop";
    case PF_GFX_SOP_MOV: return "mov";
    case PF_GFX_SOP_ADD: return "add";
    case PF_GFX_SOP_SUB: return "sub";
    case PF_GFX_SOP_MAD: return "mad";
    case PF_GFX_SOP_MUL: return "mul";
    case PF_GFX_SOP_RCP: return "rcp";
    case PF_GFX_SOP_RSQ: return "rsq";
    case PF_GFX_SOP_DP3: return "dp3";
    case PF_GFX_SOP_DP4: return "dp4";
    case PF_GFX_SOP_MIN: return "min";
    case PF_GFX_SOP_MAX: return "max";
    case PF_GFX_SOP_SLT: return "slt";
    case PF_GFX_SOP_SGE: return "sge";
    case PF_GFX_SOP_LIT: return "lit";
    case PF_GFX_SOP_DST: return "dst";
    case PF_GFX_SOP_LRP: return "lrp";
    case PF_GFX_SOP_M4x4: return "m4x4";
    case PF_GFX_SOP_M4x3: return "m4x3";
    case PF_GFX_SOP_M3x3: return "m3x3";
    case PF_GFX_SOP_DCL: return "dcl";
    case PF_GFX_SOP_MOVA: return "mova";
    case PF_GFX_SOP_TEXCOORD: return ps14up ? "texcrd" : "texcoord";
    case PF_GFX_SOP_TEX: return ps14up ? "texld" : "tex";
    case PF_GFX_SOP_EXPP: return "expp";
    case PF_GFX_SOP_LOGP: return "logp";
    case PF_GFX_SOP_CND: return "cnd";
    case PF_GFX_SOP_DEF: return "def";
    case PF_GFX_SOP_CMP: return "cmp";
    case PF_GFX_SOP_PHASE: return "phase";
  }
  // Callers must handle null: the disassembler prints "?" instead.
  return nullptr;
}

namespace {

const char* regLetter(const PfGfxShaderProgram* p, uint32_t type) {
  switch (type) {
    case PF_GFX_SREG_TEMP: return "r";
    case PF_GFX_SREG_INPUT: return "v";
    case PF_GFX_SREG_CONST: return "c";
    case 3: return p->pixel ? "t" : "a";
    case PF_GFX_SREG_RASTOUT: return "oRast";
    case PF_GFX_SREG_ATTROUT: return "oD";
    case PF_GFX_SREG_TEXCRDOUT: return "oT";
    case PF_GFX_SREG_COLOROUT: return "oC";
    case PF_GFX_SREG_DEPTHOUT: return "oDepth";
    case PF_GFX_SREG_SAMPLER: return "s";
  }
  return "?";
}

// Output cursor over the caller's buffer. len counts all characters produced, including those that
// didn't fit, so it can exceed size.
struct Out {
  char* p;
  size_t size, len;
};

void put(Out* o, const char* format, ...) __attribute__((format(printf, 2, 3)));
void put(Out* o, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Each call formats into this buffer first, so a single piece is limited to 127 characters. The
  // loop also stops at the terminator, because n is the untruncated length and may be larger than
  // the buffer.
  char buf[128];
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return;
  for (int i = 0; i < n && buf[i]; i++) {
    // One byte is held back for the terminator. Writing "vs_2" into a size of 4 stores "vs_",
    // counts len to 4 and puts the zero at index 3. With size 0 nothing is touched, so the pointer
    // may then be null.
    if (o->len + 1 < o->size) o->p[o->len] = buf[i];
    o->len++;
  }
  if (o->size) o->p[o->len + 1 < o->size ? o->len : o->size - 1] = 0;
}

void putRegister(Out* o, const PfGfxShaderProgram* p, const PfGfxShaderOperand& r) {
  if (r.type == PF_GFX_SREG_RASTOUT) {
    static const char* const names[] = {"oPos", "oFog", "oPts"};
    put(o, "%s", r.number < 3 ? names[r.number] : "oRast?");
  } else if (r.type == PF_GFX_SREG_DEPTHOUT) {
    put(o, "oDepth");
  } else if (r.relative) {
    // Version 1 streams have no address word to name a component, so x is printed for them.
    static const char comp[] = "xyzw";
    if (r.number)
      put(o, "c[a0.%c + %u]", comp[p->major >= 2 ? r.relComponent : 0], r.number);
    else
      put(o, "c[a0.%c]", comp[p->major >= 2 ? r.relComponent : 0]);
  } else {
    put(o, "%s%u", regLetter(p, r.type), r.number);
  }
}

// A full mask is the default and is left out; otherwise bit 0 is x and bit 3 is w, so 0x5 prints
// ".xz".
void putMask(Out* o, uint32_t mask) {
  if (mask == 0xF) return;
  put(o, ".");
  for (int i = 0; i < 4; i++)
    if (mask >> i & 1) put(o, "%c", "xyzw"[i]);
}

// A modifier can print on both sides of the register, so the prefix, register, suffix and swizzle
// must be emitted in this order. X2NEG on c3, for example, gives "-c3_x2".
void putSource(Out* o, const PfGfxShaderProgram* p, const PfGfxShaderOperand& s) {
  uint32_t m = s.modifier;
  bool neg = m == PF_GFX_SMOD_NEG || m == PF_GFX_SMOD_BIASNEG || m == PF_GFX_SMOD_SIGNNEG || m == PF_GFX_SMOD_X2NEG;
  if (neg) put(o, "-");
  if (m == PF_GFX_SMOD_COMP) put(o, "1-");
  putRegister(o, p, s);
  switch (m) {
    case PF_GFX_SMOD_BIAS:
    case PF_GFX_SMOD_BIASNEG: put(o, "_bias"); break;
    case PF_GFX_SMOD_SIGN:
    case PF_GFX_SMOD_SIGNNEG: put(o, "_bx2"); break;
    case PF_GFX_SMOD_X2:
    case PF_GFX_SMOD_X2NEG: put(o, "_x2"); break;
    case PF_GFX_SMOD_DZ: put(o, "_dz"); break;
    case PF_GFX_SMOD_DW: put(o, "_dw"); break;
  }
  uint32_t sw = s.swizzle;
  if (sw == PF_GFX_SWIZZLE_IDENTITY) return;
  uint32_t c0 = sw & 3;
  // True when all four fields select the same component, which is printed once: 0x55 has c0 = 1
  // and 1 | 4 | 16 | 64 = 0x55, giving ".y". A mixed swizzle such as 0x1B prints in full as
  // ".wzyx".
  if (sw == (c0 | c0 << 2 | c0 << 4 | c0 << 6)) {
    put(o, ".%c", "xyzw"[c0]);
    return;
  }
  put(o, ".%c%c%c%c", "xyzw"[sw & 3], "xyzw"[sw >> 2 & 3], "xyzw"[sw >> 4 & 3], "xyzw"[sw >> 6 & 3]);
}

const char* usageName(uint32_t usage) {
  static const char* const names[] = {"position", "blendweight", "blendindices", "normal",  "psize",
                                      "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                      "color",    "fog",         "depth",        "sample"};
  // The fallback is needed because the disassembler may be given a program that was not validated,
  // and the parsed usage can reach 31.
  return usage < 14 ? names[usage] : "usage?";
}

}  // namespace

// Prints a version line and then one line per instruction, and returns the full text length
// without the terminator, even if the text was cut. A call with size 0 therefore measures, and a
// buffer of the result plus 1 holds everything. Stream comments don't appear, since the parser
// drops them.
size_t PF_gfxShaderDisassemble(const PfGfxShaderProgram* p, char* text, size_t size) {
  Out o = {text, size, 0};
  if (size) text[0] = 0;
  put(&o, "%s_%u_%u\n", p->pixel ? "ps" : "vs", p->major, p->minor);
  for (uint32_t i = 0; i < p->count; i++) {
    const PfGfxShaderInstr& in = p->instrs[i];
    if (in.coissue) put(&o, "+");
    const char* name = PF_gfxShaderOpName(in.opcode, p->pixel, p->major, p->minor);
    put(&o, "%s", name ? name : "?");
    if (in.opcode == PF_GFX_SOP_DCL) {
      if (in.dest.type == PF_GFX_SREG_SAMPLER) {
        static const char* const types[] = {"", "", "_2d", "_cube", "_volume"};
        // The parsed type can be as high as 15, so the index is checked against the five-entry
        // table.
        put(&o, "%s", in.samplerType <= 4 ? types[in.samplerType] : "_?");
      } else if (!p->pixel) {
        put(&o, "_%s", usageName(in.usage));
        // Index 0 is implied: usage 5 prints "dcl_texcoord", and with index 1 "dcl_texcoord1".
        if (in.usageIndex) put(&o, "%u", in.usageIndex);
      }
    }
    if (in.opcode == PF_GFX_SOP_TEX && p->pixel && p->major >= 2) {
      // The control bits select a variant of the same opcode, giving "texldp" for 1 and "texldb"
      // for 2.
      if (in.control == 1) put(&o, "p");
      if (in.control == 2) put(&o, "b");
    }
    if (in.hasDest) {
      if (in.dest.modifier & PF_GFX_DMOD_SATURATE) put(&o, "_sat");
      if (in.dest.modifier & PF_GFX_DMOD_PARTIALPRECISION) put(&o, "_pp");
      if (in.dest.modifier & PF_GFX_DMOD_CENTROID) put(&o, "_centroid");
      // The four-bit shift acts as a signed power of two: 1 to 3 multiply by 2, 4 and 8, while 15,
      // 14 and 13 stand for -1, -2 and -3 and print as division by 2, 4 and 8.
      static const char* const shifts[16] = {"", "_x2", "_x4", "_x8", "_s4", "_s5", "_s6", "_s7",
                                             "_s8", "_s9", "_s10", "_s11", "_s12", "_d8", "_d4", "_d2"};
      put(&o, "%s ", shifts[in.dest.shift & 15]);
      putRegister(&o, p, in.dest);
      putMask(&o, in.dest.mask);
    }
    if (in.opcode == PF_GFX_SOP_DEF) {
      // %g keeps six significant digits, so the printed constants may not reproduce the exact
      // float bits.
      put(&o, ", %g, %g, %g, %g", static_cast<double>(in.value[0]), static_cast<double>(in.value[1]),
          static_cast<double>(in.value[2]), static_cast<double>(in.value[3]));
    }
    for (uint32_t s = 0; s < in.srcCount; s++) {
      // A leading comma is right for every source because layout() gives no opcode sources without
      // a destination.
      put(&o, ", ");
      putSource(&o, p, in.src[s]);
    }
    put(&o, "\n");
  }
  return o.len;
}
